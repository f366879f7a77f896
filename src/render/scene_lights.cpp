// Scene lights and CPU shading: the device light records, the ambient and sun colours,
// the shading ramps, the light level at a stage point, pre-shading and cell relighting.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/cleanup.h"
#include "core/fxmath.h"
#include "host/host.h"
#include "render/render.h"
#include "render/scene_internal.h"
#include "render/view_internal.h"

LightRecord* gaLightSlots[kSceneLightSlots];

namespace {

int gnHeadlightsOn = 0;  // the followed car's road lights

// Lies outside the 0 to 1.0 range of levels, so Scene_PreShadeNodes can take it to mean that there
// is no previous level.
constexpr int32_t kLevelUnset = static_cast<int32_t>(0xFFFF0000u);  // -1.0
constexpr int32_t kFxMaxChannel = 0xFF0000;                          // 255.0

struct Rgb {
  int32_t r, g, b;  // 16.16
};

// rampBase is the ambient in 16.16 and rampDelta is sun minus ambient, so base plus delta times a
// fraction runs from ambient to sun. shadowStrength runs from 0 to 255.0 in 16.16.
struct ShadeState {
  uint8_t ambient[4];  // red, green, blue, alpha
  uint32_t ambientArgb;
  Rgb sun;
  uint8_t sunBytes[3];
  Rgb rampBase, rampDelta;
  uint8_t shadow[3];
  int32_t shadowStrength;
  bool rampsClean;  // false until built and after every colour change
  FxVector lightVector;  // towards the light
  bool lightReleaseRegistered;
  uint8_t shadeRamp[kShadeRampSteps][4];
  uint32_t shadeRampArgb[kShadeRampSteps];
  uint8_t shadowRamp[kShadeRampSteps][4];
  uint32_t shadowRampArgb[kShadeRampSteps];
};
ShadeState gsShade{};

// One 3-byte ambient and one 3-byte sun colour per cell, 4 bytes each.
uint8_t (*gpCellAmbientCache)[4] = nullptr;
// The two caches hold the colours a cell was last relit with and are allocated and freed as a
// pair.
uint8_t (*gpCellSunCache)[4] = nullptr;
int32_t gnCellCacheCount = 0;

float FxToFloat(int32_t v) { return Fx_FixedToFloat(v); }

// The record's slot doubles as the device's light index, so it must be set before this call.
void SendLight(const LightRecord* record) {
  Gfx_SetLight(static_cast<uint32_t>(record->slot), record->light);
  Gfx_EnableLight(static_cast<uint32_t>(record->slot), true);
  Render_ForgetLightingState();
}

// The negated vector, normalised in 16.16, as a float direction (zero stays zero).
GfxVector3 DirectionAwayFrom(int32_t x, int32_t y, int32_t z) {
  // The result points from the given position back to the origin: (0, 2.0, 0) gives (0, -1, 0).
  const FxVector negated{Math_FxSub(0, x), Math_FxSub(0, y), Math_FxSub(0, z)};
  FxVector unit;
  Math_NormalizeVector(&unit, &negated);
  return GfxVector3{FxToFloat(unit.x), FxToFloat(unit.y), FxToFloat(unit.z)};
}

// Gives null for a missing node or another node type, which turns the light setters into no-ops.
LightRecord* RecordOf(SceneNode* node) {
  if (!node || node->type != kSceneNodeLight) return nullptr;
  return static_cast<LightRecord*>(node->payload);
}

int32_t Abs(int32_t v) { return v < 0 ? Math_FxSub(0, v) : v; }

// Reads rampBase and sun, so both must be up to date first. The further the sun stands out from
// the ambient, the stronger the shadow.
void UpdateShadowColour(int darker) {
  const Rgb& a = gsShade.rampBase;
  const Rgb& s = gsShade.sun;
  const int32_t d = Math_FxAdd(Math_FxAdd(Abs(Math_FxSub(s.r, a.r)), Abs(Math_FxSub(s.g, a.g))),
                               Abs(Math_FxSub(s.b, a.b)));
  // The factor 85/65536 brings the sum of three channel differences to about 0 to 1.0. Ambient 50
  // and sun 200 in each channel give 450.0, so t is 38250 (0.58) and the strength about 148.8; the
  // darker setting doubles that and stops at 255.0.
  const int32_t t = std::min<int32_t>(static_cast<int32_t>((static_cast<int64_t>(d) * 85) >> 16), kFxOne);
  gsShade.shadowStrength = t * 255;
  Rgb shadow;
  if (darker) {
    gsShade.shadowStrength = std::min<int32_t>(t * 510, kFxMaxChannel);
    // 10924/65536 is slightly more than a sixth, so whole results survive the later truncation: 60
    // gives 10, not 9.
    auto sixth = [](int32_t v) { return static_cast<int32_t>((static_cast<int64_t>(v) * 10924) >> 16); };
    shadow = {sixth(a.r), sixth(a.g), sixth(a.b)};
  } else {
    // Taking the smallest channel from all three leaves only the ambient's tint: (60, 50, 80)
    // becomes (10, 0, 30), and a grey ambient gives black.
    int32_t smallest;
    if (a.r <= a.g && a.r <= a.b) {
      smallest = a.r;
    } else if (a.b < a.g) {
      smallest = a.b;
    } else {
      smallest = a.g;
    }
    shadow = {a.r - smallest, a.g - smallest, a.b - smallest};
  }
  gsShade.shadow[0] = static_cast<uint8_t>(shadow.r >> 16);
  gsShade.shadow[1] = static_cast<uint8_t>(shadow.g >> 16);
  gsShade.shadow[2] = static_cast<uint8_t>(shadow.b >> 16);
}

// The delta is negative where the sun is darker than the ambient. The sum is kept in 64 bits and
// clamped before it is cut to a byte.
uint8_t RampChannel(int32_t base, int32_t delta, int32_t f) {
  const int64_t sum = static_cast<int64_t>(base) + ((static_cast<int64_t>(delta) * f) >> 16);
  if (sum >= kFxMaxChannel) return 255;
  if (sum < 0) return 0;
  return static_cast<uint8_t>(sum >> 16);
}

// Does its work only after a change, so each lookup can call it first at little cost.
void BuildShadeRamps() {
  if (gsShade.rampsClean) return;
  const Rgb& b = gsShade.rampBase;
  const Rgb& d = gsShade.rampDelta;
  for (int i = 0; i < kShadeRampSteps; ++i) {
    // Step 49 gives 65513, just under 1.0, so the top step stops short of the full sun: ambient 0
    // and sun 255 end at 254.
    const int32_t f = i * 1337;
    const uint8_t r = RampChannel(b.r, d.r, f), g = RampChannel(b.g, d.g, f), bl = RampChannel(b.b, d.b, f);
    uint8_t* e = gsShade.shadeRamp[i];
    e[0] = r;
    e[1] = g;
    e[2] = bl;
    e[3] = 255;
    gsShade.shadeRampArgb[i] = 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | bl;
    // Both factors are 16.16, so the product has 32 fraction bits. A strength of 148.8 gives alpha
    // 72 at step 24 and 148 at step 49.
    const auto alpha = static_cast<uint8_t>((static_cast<int64_t>(gsShade.shadowStrength) * f) >> 32);
    uint8_t* s = gsShade.shadowRamp[i];
    s[0] = gsShade.shadow[0];
    s[1] = gsShade.shadow[1];
    s[2] = gsShade.shadow[2];
    s[3] = alpha;
    gsShade.shadowRampArgb[i] = static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(s[0]) << 16 |
                                static_cast<uint32_t>(s[1]) << 8 | s[2];
  }
  gsShade.rampsClean = true;
}

// Maps 0 to 1.0 onto steps 0 to 49 and clamps levels outside. A level of 0.5 gives 24; step 49
// needs the full 1.0.
int RampIndex(int32_t level) {
  const int64_t p = static_cast<int64_t>(level) * 49;
  if (p < 0) return 0;
  if (p >= 49LL * kFxOne) return 49;
  return static_cast<int>(p >> 16);
}

uint32_t ShadeArgbAt(int32_t level) {
  BuildShadeRamps();
  return gsShade.shadeRampArgb[RampIndex(level)];
}

// A negative vertex count is raised to 0 first; cast directly to unsigned it would let nearly any
// index pass.
bool VertexInRange(const Mesh* mesh, uint32_t index) {
  return mesh->vertices && index < static_cast<uint32_t>(std::max(mesh->vertexCount, 0));
}

// lightLevels must hold an entry for each vertex. The mesh is uploaded once, after all colours are
// written.
void RecolourByLevels(Mesh* mesh) {
  if (!mesh->vertices || !mesh->lightLevels) return;
  for (int32_t i = 0; i < mesh->vertexCount; ++i) mesh->vertices[i].diffuse = ShadeArgbAt(mesh->lightLevels[i]);
  Model_UploadVertices(mesh);
}

// The smaller value wins, so a corner facing the light is never brighter than its surroundings. A
// vertex shared by several faces gets the same result each time, because the shade depends on its
// own normal. Only levels change here, not the vertex colours.
void PreShadeMesh(Mesh* mesh, const FxVector& light, int32_t level) {
  if (!mesh->faces || !mesh->lightLevels) return;
  for (int32_t f = 0; f < mesh->faceCount; ++f) {
    const MeshFace& face = mesh->faces[f];
    for (int corner = 0; corner < 3; ++corner) {
      const uint16_t v = face.vertexIndices[corner];
      if (!VertexInRange(mesh, v)) continue;
      mesh->lightLevels[v] = std::min(Scene_CornerShade(mesh, &face, &light, corner), level);
    }
  }
}

void RelightCellMeshes(StageCell* c, uint8_t* ambient, uint8_t* sun) {
  std::memcpy(ambient, gsShade.ambient, 3);
  std::memcpy(sun, gsShade.sunBytes, 3);
  if (c->mesh) RecolourByLevels(c->mesh);
  int32_t guard = 0;
  for (StageObject* o = c->objects; o && guard < 65536; o = o->next, ++guard) {
    if (!o->mesh) continue;
    // Meshes with this flag are coloured by their own vertex levels; the others get one colour
    // from the object's level.
    if (o->mesh->flags & 0x80u) {
      RecolourByLevels(o->mesh);
    } else {
      Model_SetVertexColour(o->mesh, ShadeArgbAt(o->lightLevel));
    }
  }
}

}  // namespace

// ---- Light records ----

SceneNode* Scene_CreateLight(int32_t kind, int32_t red, int32_t green, int32_t blue, const FxVector* position,
                             const int16_t angles[3], SceneNode* parent) {
  if (!gsShade.lightReleaseRegistered) {
    Cleanup_Push(Scene_ReleaseLights);
    gsShade.lightReleaseRegistered = true;
  }
  int32_t slot = -1;
  for (int32_t i = 0; i < kSceneLightSlots; ++i) {
    if (!gaLightSlots[i]) {
      slot = i;
      break;
    }
  }
  // The slot is checked before allocating, so a full table leaves nothing to undo.
  if (slot < 0) return nullptr;
  auto* record = static_cast<LightRecord*>(Util_Alloc(sizeof(LightRecord)));
  if (!record) return nullptr;
  const FxVector p = position ? *position : FxVector{};
  GfxLight& l = record->light;
  const GfxColorValue colour{FxToFloat(red), FxToFloat(green), FxToFloat(blue), FxToFloat(1)};
  l.diffuse = colour;
  l.position = {FxToFloat(p.x), FxToFloat(p.y), FxToFloat(p.z)};
  l.direction = {0.0f, 0.0f, 1.0f};
  l.falloff = 1.0f;
  l.attenuation0 = 1.0f;
  l.theta = 0.5f;
  l.phi = 1.0f;
  record->slot = slot;
  // The settings before this switch are the defaults; each kind changes only what differs. Kind 2
  // alone takes its direction from the position, the others keep +z.
  switch (kind) {
    case 0:
      l.type = 1;
      l.ambient = colour;
      l.range = 60.0f;
      l.attenuation0 = 0.0f;
      l.attenuation2 = 0.1f;
      break;
    case 1:
      l.type = 2;
      l.ambient = colour;
      l.range = 100.0f;
      l.theta = 0.2f;
      l.phi = 2.0f;
      l.attenuation0 = 0.0f;
      break;
    case 2:
      l.type = 3;
      l.direction = DirectionAwayFrom(p.x, p.y, p.z);
      break;
    case 3:
      l.type = 4;
      break;
    default:
      break;
  }
  gaLightSlots[slot] = record;
  SendLight(record);
  // A null return does not mean there is no light: by now the record is in its slot and switched
  // on, and it stays until the lights are released.
  if (!parent) return nullptr;
  SceneNode* node = Scene_NewNode(parent);
  if (!node) return nullptr;  // the record stays in its slot, as without a parent
  node->type = kSceneNodeLight;
  node->payload = record;
  node->position[0] = p.x;
  node->position[1] = p.y;
  node->position[2] = p.z;
  for (int i = 0; i < 3; ++i) node->angles[i] = angles ? angles[i] : int16_t{0};
  std::memcpy(node->localMatrix, node->baseMatrix, sizeof node->localMatrix);
  Scene_TurnNode(node, position, angles);
  return node;
}

void Scene_SetLightAttenuation(SceneNode* light, int32_t value) {
  LightRecord* r = RecordOf(light);
  if (!r) return;
  r->light.attenuation0 = FxToFloat(value);
  SendLight(r);
}

// Channels are 16.16 and limited to 0 to 255.0, so 300.0 is stored as 255.0. The light's ambient
// colour is not touched.
void Scene_SetLightDiffuse(SceneNode* light, int32_t red, int32_t green, int32_t blue) {
  LightRecord* r = RecordOf(light);
  if (!r) return;
  r->light.diffuse.r = FxToFloat(std::clamp(red, 0, kFxMaxChannel));
  r->light.diffuse.g = FxToFloat(std::clamp(green, 0, kFxMaxChannel));
  r->light.diffuse.b = FxToFloat(std::clamp(blue, 0, kFxMaxChannel));
  SendLight(r);
}

// Also aims the light back at the origin, whatever its kind. Only the record changes; the node's
// stored position and matrix stay.
void Scene_SetLightPosition(SceneNode* light, int32_t x, int32_t y, int32_t z) {
  LightRecord* r = RecordOf(light);
  if (!r) return;
  r->light.position = {FxToFloat(x), FxToFloat(y), FxToFloat(z)};
  r->light.direction = DirectionAwayFrom(x, y, z);
  SendLight(r);
}

// Installed as the mode service restoreLights: it sends the occupied slots again, then a white
// material, and last the ambient colour.
void Scene_RestoreLights() {
  for (const LightRecord* r : gaLightSlots) {
    if (r) SendLight(r);
  }
  GfxMaterial material{};
  material.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  material.ambient = {1.0f, 1.0f, 1.0f, 1.0f};
  Gfx_SetMaterial(material);
  const uint8_t* a = gsShade.ambient;
  // The bytes are stored as red, green, blue, alpha but packed with alpha on top: (10, 20, 30,
  // 255) becomes 0xFF0A141E.
  gsShade.ambientArgb = static_cast<uint32_t>(a[3]) << 24 | static_cast<uint32_t>(a[0]) << 16 |
                        static_cast<uint32_t>(a[1]) << 8 | a[2];
  Gfx_SetAmbient(gsShade.ambientArgb);
  Render_ForgetLightingState();
}

// Frees only a record found in a slot, so one already released with the table is not looked into.
void Scene_FreeLightRecord(LightRecord* record) {
  if (!record) return;
  for (LightRecord*& slot : gaLightSlots) {
    if (slot == record) {
      slot = nullptr;
      Util_Free(record);
      return;
    }
  }
}

int Scene_ReleaseLights() {
  for (LightRecord*& slot : gaLightSlots) {
    Util_Free(slot);
    slot = nullptr;
  }
  gsShade.lightReleaseRegistered = false;
  return 1;
}

// ---- Colours and ramps ----

void Scene_SetAmbient(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha, int darker) {
  uint8_t* a = gsShade.ambient;
  // Has to compare before the new bytes are stored. Alpha is left out because neither ramp uses
  // it.
  if (a[0] != red || a[1] != green || a[2] != blue) gsShade.rampsClean = false;
  a[0] = red;
  a[1] = green;
  a[2] = blue;
  a[3] = alpha;
  gsShade.ambientArgb = static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(red) << 16 |
                        static_cast<uint32_t>(green) << 8 | blue;
  gsShade.rampBase = {red << 16, green << 16, blue << 16};
  gsShade.rampDelta = {gsShade.sun.r - gsShade.rampBase.r, gsShade.sun.g - gsShade.rampBase.g,
                       gsShade.sun.b - gsShade.rampBase.b};
  // Must follow the rampBase update above, which it reads.
  UpdateShadowColour(darker);
  Gfx_SetAmbient(gsShade.ambientArgb);
  Render_ForgetLightingState();
}

void Scene_SetLightColour(int32_t red, int32_t green, int32_t blue, int darker) {
  Rgb& s = gsShade.sun;
  if (s.r != red || s.g != green || s.b != blue) gsShade.rampsClean = false;
  s = {red, green, blue};
  // Only the whole part is kept, 200.5 becoming 200, and cell relighting compares just these
  // bytes.
  gsShade.sunBytes[0] = static_cast<uint8_t>(red >> 16);
  gsShade.sunBytes[1] = static_cast<uint8_t>(green >> 16);
  gsShade.sunBytes[2] = static_cast<uint8_t>(blue >> 16);
  gsShade.rampDelta = {Math_FxSub(s.r, gsShade.rampBase.r), Math_FxSub(s.g, gsShade.rampBase.g),
                       Math_FxSub(s.b, gsShade.rampBase.b)};
  UpdateShadowColour(darker);
}

void Scene_GetAmbient(uint8_t out[4]) { std::memcpy(out, gsShade.ambient, 4); }

uint32_t Scene_GetAmbientArgb() { return gsShade.ambientArgb; }

// Writes three bytes; the fourth keeps what the caller had there.
void Scene_GetLightColour(uint8_t out[4]) { std::memcpy(out, gsShade.sunBytes, 3); }

void Scene_GetShadowColour(uint8_t out[4], int32_t* strength) {
  std::memcpy(out, gsShade.shadow, 3);
  if (strength) *strength = gsShade.shadowStrength;
}

void Scene_ShadeColour(uint8_t out[4], int32_t level) {
  BuildShadeRamps();
  std::memcpy(out, gsShade.shadeRamp[RampIndex(level)], 4);
}

void Scene_ShadeColourArgb(uint32_t* out, int32_t level) { *out = ShadeArgbAt(level); }

void Scene_ShadowColourArgb(uint32_t* out, int32_t level) {
  BuildShadeRamps();
  *out = gsShade.shadowRampArgb[RampIndex(level)];
}

// Takes the direction in which the light travels and stores its opposite, so that a normal facing
// the light gives a positive product in Scene_CornerShade.
void Scene_SetLightVector(const FxVector* v) {
  gsShade.lightVector = {Math_FxSub(0, v->x), Math_FxSub(0, v->y), Math_FxSub(0, v->z)};
}

// ---- Levels at points and pre-shading ----

uint32_t Scene_LightAtPoint(const FxVector* point, int32_t* level) {
  *level = kFxOne;
  const int32_t cell = Grid_CellOfPoint(point);
  const StageCell* c = cell >= 0 && cell < gnStageCellCount ? gaStageCells[cell] : nullptr;
  const Mesh* mesh = c ? c->mesh : nullptr;
  // Without a usable cell mesh the answer is white at level 1.0.
  if (!mesh || !mesh->vertices || mesh->vertexCount <= 0) return 0xFFFFFFu;
  const float px = FxToFloat(point->x), pz = FxToFloat(point->z);
  int32_t best = -1;
  // Distances are squared and measured in x and z only, so height plays no part. The limit of
  // 32000 is about 179 units; if no vertex is nearer, the result is white as well.
  float bestDistance = 32000.0f;
  for (int32_t i = 0; i < mesh->vertexCount; ++i) {
    const float dx = Fx_SubF(mesh->vertices[i].position[0], px);
    const float dz = Fx_SubF(mesh->vertices[i].position[2], pz);
    const float d = Fx_AddF(Fx_MulF(dx, dx), Fx_MulF(dz, dz));
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  if (best < 0) return 0xFFFFFFu;
  if (mesh->lightLevels) *level = mesh->lightLevels[best];
  const uint32_t argb = mesh->vertices[best].diffuse;
  // Swaps red and blue and drops alpha: 0xFF102030 comes back as 0x302010.
  return (argb & 0xFFu) << 16 | (argb & 0xFF00u) | (argb >> 16 & 0xFFu);
}

int32_t Scene_CornerShade(const Mesh* mesh, const MeshFace* face, const FxVector* light, int corner) {
  if (!mesh || !face || !light || corner < 0 || corner > 2) return 0;
  const uint16_t v = face->vertexIndices[corner];
  if (!VertexInRange(mesh, v)) return 0;
  const float* n = mesh->vertices[v].normal;
  const int32_t nx = Fx_FloatToFixed(n[0]), ny = Fx_FloatToFixed(n[1]), nz = Fx_FloatToFixed(n[2]);
  const int32_t dot =
      Math_FxAdd(Math_FxAdd(Math_FxMul(nx, light->x), Math_FxMul(ny, light->y)), Math_FxMul(nz, light->z));
  // The factor 4 makes the shade reach full brightness early: a product of 0.125 gives 0.5, and
  // 0.25 already gives 1.0. Multiplying as unsigned avoids signed overflow, and negative results,
  // from normals facing away, end at 0.
  const int32_t s = static_cast<int32_t>(static_cast<uint32_t>(dot) * 4u);
  if (s <= 3) return 0;
  if (s >= 0xFFFD) return kFxOne;
  return s;
}

// Follows the chain of first children, without visiting their siblings, and returns the last level
// found for the caller to pass in next time. A skipped node does not end the chain.
int32_t Scene_PreShadeNodes(SceneNode* node, int32_t previousLevel) {
  const bool first = previousLevel == kLevelUnset;
  int32_t level = previousLevel;
  for (int32_t guard = 0; node && guard < kSceneNodePoolSize; node = node->firstChild, ++guard) {
    Mesh* mesh = node->type == kSceneNodeMesh ? static_cast<Mesh*>(node->payload) : nullptr;
    if (!node->enabled || !mesh || !(mesh->flags & 0x800u)) continue;
    const auto* m = reinterpret_cast<const FxMatrix*>(first ? node->localMatrix : node->worldMatrix);
    FxVector turned, light;
    // Turning the light into the mesh's own space once saves turning each vertex normal into the
    // world.
    Math_UnrotateVector(&turned, &gsShade.lightVector, m);
    Math_NormalizeVector(&light, &turned);
    const FxVector at{m->m[12], m->m[13], m->m[14]};
    Scene_LightAtPoint(&at, &level);
    if (!first) {
      const int32_t change = Math_FxSub(level, previousLevel);
      // A jump of about 0.05 or more is taken only halfway, so the level does not leap: from 1.0
      // to 0.5 the result is 0.75. Smaller changes are taken whole.
      if (Abs(change) >= 0xCCD) level = Math_FxAdd(previousLevel, change >> 1);
    }
    PreShadeMesh(mesh, light, level);
  }
  return level;
}

// ---- Cell relighting ----

void Scene_AllocCellCaches(int32_t cellCount) {
  Scene_FreeCellCaches();
  if (cellCount <= 0) return;
  gpCellAmbientCache = static_cast<uint8_t(*)[4]>(Util_Alloc(static_cast<uint64_t>(cellCount) * 4));
  gpCellSunCache = static_cast<uint8_t(*)[4]>(Util_Alloc(static_cast<uint64_t>(cellCount) * 4));
  // If either allocation fails both are dropped, which lets the relighting functions test just the
  // ambient pointer.
  if (!gpCellAmbientCache || !gpCellSunCache) {
    Scene_FreeCellCaches();
    return;
  }
  gnCellCacheCount = cellCount;
}

int Scene_FreeCellCaches() {
  Util_Free(gpCellAmbientCache);
  Util_Free(gpCellSunCache);
  gpCellAmbientCache = nullptr;
  gpCellSunCache = nullptr;
  gnCellCacheCount = 0;
  return 1;
}

void Scene_RelightCell(int32_t cell) {
  if (!gpCellAmbientCache || cell < 0 || cell >= gnCellCacheCount || cell >= gnStageCellCount) return;
  StageCell* c = gaStageCells[cell];
  if (!c) return;
  uint8_t* ambient = gpCellAmbientCache[cell];
  uint8_t* sun = gpCellSunCache[cell];
  const bool changed = std::memcmp(ambient, gsShade.ambient, 3) != 0 || std::memcmp(sun, gsShade.sunBytes, 3) != 0;
  if (changed) RelightCellMeshes(c, ambient, sun);
  // Called even when the colours match, with a flag saying whether they changed.
  Shadow_RelightCellGround(cell, changed ? 1 : 0);
}

void Scene_RelightStage() {
  if (!gpCellAmbientCache) return;
  for (int32_t i = 0; i < gnStageCellCount && i < gnCellCacheCount; ++i) {
    StageCell* c = gaStageCells[i];
    if (!c) continue;
    uint8_t& red = gpCellAmbientCache[i][0];
    // Moves the cached red by 10, so a cell that matched the current colours no longer does and
    // gets relit. Near the top it goes down through byte wrap-around: 100 becomes 110, but 240
    // becomes 230.
    red = static_cast<uint8_t>(red >= 240 ? red + 246 : red + 10);
    int32_t guard = 0;
    for (SceneNode* n = c->nodes; n && guard < kSceneNodePoolSize; n = n->cellNext, ++guard) {
      // Without a previous level, the nodes use their local matrix and take the new level
      // unsmoothed.
      Scene_PreShadeNodes(n, kLevelUnset);
    }
    Scene_RelightCell(i);
  }
}

void Scene_ResetLightState() {
  gnHeadlightsOn = 0;
  Scene_ReleaseLights();
  Scene_FreeCellCaches();
  // Also clears rampsClean, so the next lookup rebuilds the ramps from black. The headlight switch
  // lies outside this state and is reset separately.
  gsShade = ShadeState{};
  Render_ForgetLightingState();  // the ambient is black again
}

void Scene_SetHeadlightsOn(int on) { gnHeadlightsOn = on ? 1 : 0; }
int Scene_AreHeadlightsOn() { return gnHeadlightsOn; }
