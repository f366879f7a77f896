// The stage's shadow file: checked whole, decoded into one block of its own, its groups
// tied to the stage cells and objects, and a ground shadow mesh made for each group that
// sits on a cell. Also the light-reach test that fades ground shadows near car lights.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cleanup.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/gameinfo.h"
#include "host/host.h"
#include "render/render.h"
#include "render/shadows_internal.h"
#include "render/stage_objects.h"

// Turns a stage's shadow file into ground meshes and keeps their vertex colours in step with a car
// light. Shadow_LoadStageExtras finds the data and passes it to Shadow_InitStage, which releases
// the old stage, has CheckFile measure and check the bytes, then lets Build decode them by the
// resulting TreLayout. The results hang off gsShadowStage until Shadow_ReleaseStage empties it.
// Shadow_RelightCellGround asks Light_UpdateCellReach for new caster intensities, recolours the
// cell's mesh and uploads it. The stage cells and objects must be in place before loading, because
// Build matches groups to them just once.
ShadowStage gsShadowStage;

namespace {

// Sizes of the records in the file, not of the structs: a caster takes 48 bytes there and 56 in
// memory on a 64-bit build. The header's 50 bytes are four vectors of 12 and the 16-bit group
// count at offset 48.
constexpr uint32_t kHeaderSize = 50, kGroupSize = 20, kCasterSize = 48, kMeshHeaderSize = 20, kVertexSize = 48,
                   kFaceSize = 76, kShadeSize = 4;
constexpr int32_t kObjectMatchDistance = 654;
constexpr uint32_t kGroundMeshFlags = 0x402d;

// Puts the value together byte by byte, lowest first. The header is 50 bytes long, so the records
// after it start off a four-byte boundary of the file, where a plain 32-bit load could be
// misaligned.
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
int32_t I32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
float F32(const uint8_t* p) { return std::bit_cast<float>(U32(p)); }

// Where each region of a checked file starts, and the totals the block is sized by.
struct TreLayout {
  uint32_t groups;
  uint64_t casters, vertices, faces;
  uint64_t casterAt, meshAt, vertexAt, faceAt, shadeAt, end;
};

bool Refuse(const char* name, const char* format, uint64_t a = 0, uint64_t b = 0, uint64_t c = 0) {
  char reason[160];
  std::snprintf(reason, sizeof reason, format, static_cast<unsigned long long>(a), static_cast<unsigned long long>(b),
                static_cast<unsigned long long>(c));
  Log_Print("shadows: %s refused: %s", name, reason);
  return false;
}

// Every count and every region checked before anything is built.
bool CheckFile(const uint8_t* file, uint32_t size, const char* name, TreLayout* l) {
  // Each check covers the bytes the next step reads: the header before the group count, the group
  // records before their caster counts, the mesh headers before the mesh sizes. Moving a read
  // above its check would let a short file be read past its end.
  if (size < kHeaderSize) return Refuse(name, "%llu bytes, shorter than the header", size);
  l->groups = U16(file + 48);
  if (l->groups > kShadowMaxGroups) return Refuse(name, "%llu groups (at most %llu)", l->groups, kShadowMaxGroups);
  const uint64_t groupAt = kHeaderSize;
  if (groupAt + uint64_t{l->groups} * kGroupSize > size) return Refuse(name, "group records run past the end");
  l->casters = 0;
  for (uint32_t g = 0; g < l->groups; ++g) l->casters += U16(file + groupAt + g * kGroupSize + 2);
  l->casterAt = groupAt + uint64_t{l->groups} * kGroupSize;
  // With one group of two casters, the casters start at 50 + 20 = 70, the mesh header at 70 + 2 *
  // 48 = 166 and the vertices at 166 + 20 = 186.
  l->meshAt = l->casterAt + l->casters * kCasterSize;
  const uint64_t headersEnd = l->meshAt + uint64_t{l->groups} * kMeshHeaderSize;
  if (headersEnd > size) return Refuse(name, "%llu caster records and the mesh headers run past the end", l->casters);
  l->vertices = l->faces = 0;
  for (uint32_t g = 0; g < l->groups; ++g) {
    const uint8_t* h = file + l->meshAt + g * kMeshHeaderSize;
    const uint32_t faces = U32(h), vertices = U32(h + 4);
    if (faces > kShadowMaxGroupFaces || vertices > kShadowMaxGroupVertices)
      return Refuse(name, "group %llu has %llu faces and %llu vertices (at most 65535 each)", g, faces, vertices);
    l->faces += faces;
    l->vertices += vertices;
  }
  l->vertexAt = headersEnd;
  l->faceAt = l->vertexAt + l->vertices * kVertexSize;
  l->shadeAt = l->faceAt + l->faces * kFaceSize;
  l->end = l->shadeAt + l->vertices * kShadeSize;
  if (l->end > size)
    return Refuse(name, "mesh data ends at byte %llu of %llu", l->end, size);
  // Faces may only name vertices of their own group.
  uint64_t faceAt = l->faceAt;
  for (uint32_t g = 0; g < l->groups; ++g) {
    const uint8_t* h = file + l->meshAt + g * kMeshHeaderSize;
    const uint32_t faces = U32(h), vertices = U32(h + 4);
    // faceAt runs on across the groups, since their face records lie in one unbroken region. The
    // indices count from the group's own first vertex, so a group with no vertices can have no
    // faces.
    for (uint32_t f = 0; f < faces; ++f, faceAt += kFaceSize) {
      for (int k = 0; k < 3; ++k) {
        const uint16_t v = U16(file + faceAt + 64 + 2 * k);
        if (v >= vertices) return Refuse(name, "group %llu face %llu names vertex %llu", g, f, v);
      }
    }
  }
  return true;
}

void ReadVertex(const uint8_t* p, MeshVertex* v) {
  for (int i = 0; i < 3; ++i) v->position[i] = F32(p + 4 * i);
  for (int i = 0; i < 3; ++i) v->normal[i] = F32(p + 12 + 4 * i);
  v->diffuse = U32(p + 24);
  v->specular = U32(p + 28);
  for (int i = 0; i < 2; ++i) v->uv[i] = F32(p + 32 + 4 * i);
  for (int i = 0; i < 2; ++i) v->uv2[i] = F32(p + 40 + 4 * i);
}

void ReadFace(const uint8_t* p, MeshFace* f) {
  f->group = U16(p);
  for (int i = 0; i < 10; ++i) f->textureSlots[i] = I32(p + 4 + 4 * i);
  // The drawing code indexes the slots with the variants.
  f->stage0Variant = std::clamp(I32(p + 44), 0, 9);
  f->stage1Variant = std::clamp(I32(p + 48), 0, 9);
  std::memcpy(f->cornerColours, p + 52, 12);
  for (int i = 0; i < 3; ++i) f->vertexIndices[i] = U16(p + 64 + 2 * i);
}

void ReadCaster(const uint8_t* p, ShadowCaster* c) {
  // Fills x to reserved44 as one run of twelve int32_t, so the order of those members is the
  // file's order and must not change. The intensity read from the file is then overwritten with
  // 1.0, and object stays null until Build looks it up.
  int32_t* fields = &c->x;
  for (int i = 0; i < 12; ++i) fields[i] = I32(p + 4 * i);
  c->intensity = kFxOne;
  c->object = nullptr;
}

// Needs an exact match on both axes; if two cells share a centre, the lower index wins.
int32_t CellWithCentre(int32_t x, int32_t z) {
  for (int32_t i = 0; i < gnStageCellCount && i < kStageMaxCells; ++i) {
    const StageCell* c = gaStageCells[i];
    if (c && c->centreX == x && c->centreZ == z) return i;
  }
  return -1;
}

int32_t FirstFaceTexture(const StageObject* object) {
  const Mesh* m = object ? object->mesh : nullptr;
  return m && m->faces && m->faceCount > 0 ? m->faces[0].textureSlots[0] : -1;
}

// Builds the "SHAD%d" mesh of a group; null when the mesh table is full.
Mesh* BuildGroundMesh(int32_t index, ShadowGroupMesh* h) {
  Mesh* mesh = Model_NewMesh();
  if (!mesh) return nullptr;
  char name[24];
  std::snprintf(name, sizeof name, "SHAD%d", index);  // at most "SHAD4095"
  std::memcpy(mesh->name, name, std::min(std::strlen(name), sizeof mesh->name - 1));
  mesh->vertexCount = h->vertexCount;
  // The mesh is given the group's decoded arrays themselves, not copies, so the block they lie in
  // has to outlive it.
  mesh->vertices = h->vertices;
  mesh->faceCount = h->faceCount;
  mesh->faces = h->faces;
  mesh->lightLevels = h->shades;
  mesh->flags = kGroundMeshFlags;
  Model_BuildBatches(mesh);
  Model_PlaceInVertexPool(mesh);
  return mesh;
}

// Hands out the next count elements of the block and moves at past them. It adds no padding and
// checks no end, so the caller must size the block and order the types to suit.
template <class T>
T* Carve(uint8_t*& at, uint64_t count) {
  T* p = reinterpret_cast<T*>(at);
  at += count * sizeof(T);
  return p;
}

bool Build(const uint8_t* file, const TreLayout& l) {
  ShadowStage& s = gsShadowStage;
  const uint64_t bytes = l.groups * (sizeof(ShadowGroup) + sizeof(ShadowGroupMesh) + sizeof(Mesh*)) +
                         l.casters * sizeof(ShadowCaster) + l.vertices * (sizeof(MeshVertex) + 4) +
                         l.faces * sizeof(MeshFace);
  s.block = static_cast<uint8_t*>(Util_Alloc(bytes + 1));
  if (!s.block) return false;
  uint8_t* at = s.block;
  // The first four arrays need pointer alignment. Their element sizes on a 64-bit build, 32, 32,
  // 56 and 8, keep the offset a multiple of eight for what follows.
  s.groups = Carve<ShadowGroup>(at, l.groups);
  auto* headers = Carve<ShadowGroupMesh>(at, l.groups);
  auto* casters = Carve<ShadowCaster>(at, l.casters);
  s.groupMeshes = Carve<Mesh*>(at, l.groups);
  auto* vertices = Carve<MeshVertex>(at, l.vertices);
  auto* faces = Carve<MeshFace>(at, l.faces);
  auto* shades = Carve<int32_t>(at, l.vertices);
  s.groupCount = static_cast<int32_t>(l.groups);

  // 1. Header vectors.
  float* vectors[4] = {s.light, s.normal, s.up, s.across};
  for (int v = 0; v < 4; ++v)
    for (int i = 0; i < 3; ++i) vectors[v][i] = Fx_FixedToFloat(I32(file + 12 * v + 4 * i));
  s.normalXZ[0] = I32(file + 12);
  s.normalXZ[1] = I32(file + 20);
  s.acrossXZ[0] = I32(file + 36);
  s.acrossXZ[1] = I32(file + 44);

  // 2. Groups, casters and mesh headers pointing at the decoded arrays.
  uint64_t casterIndex = 0, vertexIndex = 0, faceIndex = 0;
  for (uint32_t g = 0; g < l.groups; ++g) {
    const uint8_t* r = file + kHeaderSize + g * kGroupSize;
    ShadowGroup& group = s.groups[g];
    group.casterCount = U16(r + 2);
    group.centreX = I32(r + 4);
    group.centreZ = I32(r + 8);
    std::memcpy(group.kept, r + 12, 4);
    group.casters = casters + casterIndex;
    for (uint32_t c = 0; c < group.casterCount; ++c, ++casterIndex)
      ReadCaster(file + l.casterAt + casterIndex * kCasterSize, &casters[casterIndex]);
    ShadowGroupMesh& h = headers[g];
    const uint8_t* hr = file + l.meshAt + g * kMeshHeaderSize;
    h.faceCount = static_cast<int32_t>(U32(hr));
    h.vertexCount = static_cast<int32_t>(U32(hr + 4));
    // The running indices count over all groups, so each group's pointers land on its own stretch
    // of the shared arrays. With groups of 4 and 6 vertices, the second starts at vertex 4 and the
    // index ends at 10.
    h.vertices = vertices + vertexIndex;
    h.shades = shades + vertexIndex;
    h.faces = faces + faceIndex;
    for (int32_t v = 0; v < h.vertexCount; ++v) {
      ReadVertex(file + l.vertexAt + (vertexIndex + v) * kVertexSize, &h.vertices[v]);
      h.shades[v] = I32(file + l.shadeAt + (vertexIndex + v) * kShadeSize);
    }
    for (int32_t f = 0; f < h.faceCount; ++f) ReadFace(file + l.faceAt + (faceIndex + f) * kFaceSize, &h.faces[f]);
    vertexIndex += static_cast<uint64_t>(h.vertexCount);
    faceIndex += static_cast<uint64_t>(h.faceCount);
    group.mesh = &h;
  }

  // 3-5. Cells, casting objects, and the casters' images on the ground faces.
  for (int32_t g = 0; g < s.groupCount; ++g) {
    ShadowGroup& group = s.groups[g];
    const int32_t cell = CellWithCentre(group.centreX, group.centreZ);
    group.cell = static_cast<uint16_t>(cell < 0 ? 0xFFFF : cell);
    for (int32_t c = 0; c < group.casterCount; ++c)
      group.casters[c].object = Shadow_FindCasterObject(group.casters[c].x, group.casters[c].z);
    ShadowGroupMesh& h = *group.mesh;
    for (int32_t f = 0; f < h.faceCount; ++f) {
      // In the file this slot holds a caster index within the group; here it becomes a texture
      // slot. With three casters, a value of 2 gives the first face texture of caster 2's object,
      // while 3 gives -1.
      int32_t& texture = h.faces[f].textureSlots[0];
      // A face naming no caster of the group, or one without an object, has no image.
      texture = texture >= 0 && texture < group.casterCount ? FirstFaceTexture(group.casters[texture].object) : -1;
    }
  }

  // 6. Ground meshes by cell.
  s.cellCount = std::clamp(gnStageCellCount, 0, kStageMaxCells);
  s.cellMeshes = static_cast<Mesh**>(Util_Alloc(sizeof(Mesh*) * static_cast<uint64_t>(s.cellCount) + 1));
  s.cellGroups = static_cast<int16_t*>(Util_Alloc(sizeof(int16_t) * static_cast<uint64_t>(s.cellCount) + 1));
  if (!s.cellMeshes || !s.cellGroups) return false;
  for (int32_t i = 0; i < s.cellCount; ++i) s.cellGroups[i] = -1;
  for (int32_t g = 0; g < s.groupCount; ++g) {
    const ShadowGroup& group = s.groups[g];
    if (group.cell == 0xFFFF || group.cell >= s.cellCount) continue;
    s.groupMeshes[g] = BuildGroundMesh(g, group.mesh);
    if (!s.groupMeshes[g]) continue;
    // If two groups share a cell, the later one takes both entries. The earlier mesh stays in
    // groupMeshes, and FreeBuilt reaches it there.
    s.cellMeshes[group.cell] = s.groupMeshes[g];
    s.cellGroups[group.cell] = static_cast<int16_t>(g);
  }
  s.loaded = 1;
  return true;
}

// cellGroups is set only where a ground mesh was made, so a group found here has one.
const ShadowGroup* GroupOfCell(int32_t cell) {
  const ShadowStage& s = gsShadowStage;
  if (!s.loaded || !s.cellGroups || cell < 0 || cell >= s.cellCount) return nullptr;
  const int16_t g = s.cellGroups[cell];
  return g >= 0 && g < s.groupCount ? &s.groups[g] : nullptr;
}

// Frees what a file built: ground meshes, the decoded block and the per-cell tables.
void FreeBuilt() {
  ShadowStage& s = gsShadowStage;
  // The meshes go first, because the groupMeshes array lies inside the block freed below.
  for (int32_t g = 0; s.groupMeshes && g < s.groupCount; ++g) {
    if (!s.groupMeshes[g]) continue;
    Model_FreeMesh(s.groupMeshes[g]);
    Util_Free(s.groupMeshes[g]);
  }
  Util_Free(s.block);
  Util_Free(s.cellMeshes);
  Util_Free(s.cellGroups);
  // The pointers are cleared so that a repeated call, as from Shadow_ReleaseStage after a failed
  // build, does not free the same memory again.
  s.block = nullptr;
  s.groups = nullptr;
  s.groupMeshes = nullptr;
  s.groupCount = 0;
  s.cellMeshes = nullptr;
  s.cellGroups = nullptr;
  s.loaded = 0;
}

int32_t ToFixed(float value) { return Fx_FloatToFixed(value); }

int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

// The fading a light gives a caster's ground shadow, 0 to 1.0.
int32_t ReachIntensity(const ShadowCaster& c, int32_t x, int32_t z, int32_t range, int32_t a0, int32_t a2) {
  const int64_t dx = static_cast<int64_t>(x) - c.x, dz = static_cast<int64_t>(z) - c.z;
  // Out of range on either side in both axes leaves the shadow whole.
  if (Abs64(dx) > range && Abs64(dz) > range) return kFxOne;
  // Wide enough that no distance on a stage can wrap the products.
  const __int128 sq = ((static_cast<__int128>(dx) * dx) >> 16) + ((static_cast<__int128>(dz) * dz) >> 16);
  // Works out (2 * a0 + a2 * distance squared) / 256, then holds it to 0 to 1.0. With a0 1.0 and
  // a2 0.125, a light 32.0 away along x gives (2 + 128) / 256, about 0.51; at 64.0 it would be 514
  // / 256 and is cut to 1.0.
  const __int128 value = (2 * static_cast<__int128>(a0) + ((sq * a2) >> 16)) / 256;
  return value < 0 ? 0 : value > kFxOne ? kFxOne : static_cast<int32_t>(value);
}

int SetIntensity(ShadowCaster& c, int32_t value) {
  if (c.intensity == value) return 0;
  c.intensity = value;
  return 1;
}

}  // namespace

// Walks the cells in index order and returns the first object inside a square around the point,
// not the nearest one; position[1] is not compared. Coordinates are widened to 64 bits so that
// their difference cannot overflow.
StageObject* Shadow_FindCasterObject(int32_t x, int32_t z) {
  for (int32_t i = 0; i < gnStageCellCount && i < kStageMaxCells; ++i) {
    const StageCell* cell = gaStageCells[i];
    int32_t guard = 0;
    for (StageObject* o = cell ? cell->objects : nullptr; o && guard < kStageObjectTableSize; o = o->next, ++guard) {
      if (Abs64(static_cast<int64_t>(o->position[0]) - x) <= kObjectMatchDistance &&
          Abs64(static_cast<int64_t>(o->position[2]) - z) <= kObjectMatchDistance)
        return o;
    }
  }
  return nullptr;
}

int Shadow_InitStage(const uint8_t* file, uint32_t size, const char* name, const uint8_t* effects) {
  // Releasing comes first because it also frees the cell caches, which the next step allocates for
  // this stage.
  Shadow_ReleaseStage();
  ShadowStage& s = gsShadowStage;
  Scene_AllocCellCaches(gnStageCellCount);
  const int32_t cells = std::clamp(gnStageCellCount, 0, kStageMaxCells);
  s.cellReach = static_cast<int32_t*>(Util_Alloc(sizeof(int32_t) * static_cast<uint64_t>(cells) + 1));
  s.effects = effects;
  Cleanup_Push(Shadow_ReleaseStage);
  // Having no file is an ordinary case: the cell caches, cellReach and the effects pointer are set
  // up all the same, and only the ground shadows are left out.
  if (!file) return 0;
  TreLayout layout{};
  const char* shown = name ? name : "shadow file";
  if (!CheckFile(file, size, shown, &layout)) return 0;
  if (!Build(file, layout)) {
    Log_Print("shadows: %s: out of memory", shown);
    FreeBuilt();
    return 0;
  }
  return 1;
}

bool Shadow_CheckStageFile(const uint8_t* file, uint32_t size, const char* name) {
  TreLayout layout{};
  return file && CheckFile(file, size, name ? name : "shadow file", &layout);
}

int Shadow_LoadStageExtras(const Archive* archive, const char* stageName) {
  if (!archive || !stageName) return Shadow_InitStage(nullptr, 0, nullptr, nullptr);
  char effectsName[300], name[300];
  std::snprintf(effectsName, sizeof effectsName, "%s.xhi", stageName);
  std::snprintf(name, sizeof name, "%s.tre", stageName);
  uint32_t size = 0, effectsSize = 0;
  const uint8_t* effects = Archive_FindExact(archive, effectsName, &effectsSize);
  const uint8_t* file = GameInfo_GetDisplayFlag4() ? Archive_FindExact(archive, name, &size) : nullptr;
  std::snprintf(name, sizeof name, "%s.tre", stageName);  // the lookup lower-cases in place
  return Shadow_InitStage(file, file ? size : 0, name, effects);
}

int Shadow_ReleaseStage() {
  ShadowStage& s = gsShadowStage;
  FreeBuilt();
  Shadow_ReleaseCarNodes();
  Util_Free(s.cellReach);
  Scene_FreeCellCaches();
  s = ShadowStage{};
  return 1;
}

int Shadow_IsStageLoaded() { return gsShadowStage.loaded; }

const uint8_t* Shadow_GetEffectsData() { return gsShadowStage.effects; }

Mesh* Shadow_GetCellGroundMesh(int cell) {
  const ShadowStage& s = gsShadowStage;
  if (!s.cellMeshes || cell < 0 || cell >= s.cellCount) return nullptr;
  return s.cellMeshes[cell];
}

int Light_UpdateCellReach(int cellIndex, int lightSlot) {
  if (lightSlot < 0 || lightSlot >= kSceneLightSlots || !gaLightSlots[lightSlot]) return 0;
  ShadowStage& s = gsShadowStage;
  if (!s.cellReach || cellIndex < 0 || cellIndex >= s.cellCount || cellIndex >= gnStageCellCount) return 0;
  const StageCell* cell = gaStageCells[cellIndex];
  if (!cell) return 0;
  const GfxLight& light = gaLightSlots[lightSlot]->light;
  const int32_t range = ToFixed(light.range), a0 = ToFixed(light.attenuation0), a2 = ToFixed(light.attenuation2);
  const int32_t x = ToFixed(light.position.x), z = ToFixed(light.position.z);
  // The old flag is kept so that a light leaving the cell sets the casters back to 1.0 once; later
  // calls out of reach skip that branch.
  const int32_t wasReached = s.cellReach[cellIndex];
  s.cellReach[cellIndex] = 0;
  // A square test, axis by axis. With a range of 30.0 and a halfSize of 50.0, the cell counts as
  // reached up to 30 + 50 + 20 = 100.0 from its centre on both axes.
  const int64_t reach = int64_t{range} + gsStageGrid.halfSize + 20 * int64_t{kFxOne};
  const bool reached = Abs64(int64_t{x} - cell->centreX) <= reach && Abs64(int64_t{z} - cell->centreZ) <= reach;
  ShadowGroup* group = const_cast<ShadowGroup*>(GroupOfCell(cellIndex));
  int changed = 0;
  if (reached) {
    s.cellReach[cellIndex] = 1;
    for (int32_t c = 0; group && c < group->casterCount; ++c) {
      ShadowCaster& caster = group->casters[c];
      changed |= SetIntensity(caster, ReachIntensity(caster, x, z, range, a0, a2));
    }
  } else if (wasReached) {
    for (int32_t c = 0; group && c < group->casterCount; ++c) changed |= SetIntensity(group->casters[c], kFxOne);
  }
  return changed;
}

void Shadow_RelightCellGround(int cell, int changed) {
  Mesh* mesh = Shadow_GetCellGroundMesh(cell);
  const ShadowGroup* group = GroupOfCell(cell);
  if (!mesh || !group || !mesh->vertices || !mesh->lightLevels) return;
  const int carLights = Render_GetExtraLights();
  // The reach test runs first so that a relit cell takes the current intensities.
  const int reachChanged = carLights ? Light_UpdateCellReach(cell, 1) : 0;
  if (!changed && !reachChanged) return;
  uint32_t argb = 0;
  if (carLights) {
    int32_t v = 0;
    for (int32_t c = 0; c < group->casterCount; ++c) {
      const ShadowCaster& caster = group->casters[c];
      // Casters own consecutive runs of the mesh's vertices: counts of 4 and 6 give 0 to 3 and 4
      // to 9. A negative count is taken as zero and the end is held to the mesh's vertex count, so
      // a count from the file cannot lead past the array.
      const int32_t end = static_cast<int32_t>(std::min<int64_t>(int64_t{v} + std::max(caster.vertexCount, 0),
                                                                  mesh->vertexCount));
      for (; v < end; ++v) {
        int32_t level = mesh->lightLevels[v];
        // Only the local level is faded; lightLevels keeps its value, so fading does not build up
        // from one call to the next.
        if (caster.intensity != kFxOne) level = Math_FxMul(level, caster.intensity);
        Scene_ShadowColourArgb(&argb, level);
        mesh->vertices[v].diffuse = argb;
      }
    }
  } else {
    // Without extra lights the stored intensities are ignored and each vertex gets its full level.
    for (int32_t v = 0; v < mesh->vertexCount; ++v) {
      Scene_ShadowColourArgb(&argb, mesh->lightLevels[v]);
      mesh->vertices[v].diffuse = argb;
    }
  }
  Model_UploadVertices(mesh);
}
