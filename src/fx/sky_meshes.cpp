// The environment mesh table and what writes into it: vertex colours and fog factors of
// the dome, clouds, ground and sky parts, the dome's skirt lowered to the ground line,
// the sun light's place, the scene's ambient and fog, the lightning spot on the clouds,
// and the upload of every mesh that changed.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/gameinfo.h"
#include "core/session.h"
#include "fx/fx.h"
#include "fx/sky_internal.h"
#include "race/route.h"
#include "render/render.h"

// Zero counts turn the painting loops and uploads into no-ops until Sky_InitMeshes fills the
// table. The mesh pointers are borrowed from the models, so reloaded models need a new
// Sky_InitMeshes.
SkyMeshTable gsSkyMeshes{};

namespace {

// Packs alpha, red, green, blue from the top byte down: {255, 128, 0, 255} becomes 0xFFFF8000.
uint32_t Word(const uint8_t c[4]) {
  return static_cast<uint32_t>(c[3]) << 24 | static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 |
         c[2];
}

FxVector FixedPosition(const MeshVertex& v) {
  return FxVector{Sky_ToFixed(v.position[0]), Sky_ToFixed(v.position[1]), Sky_ToFixed(v.position[2])};
}

// Exact comparison works because both sides went through the same rounding in Sky_ToFixed.
bool Same(const FxVector& a, const FxVector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

Mesh* MeshOf(SceneNode* node) { return node && node->type == kSceneNodeMesh ? static_cast<Mesh*>(node->payload) : nullptr; }

// A missing node, another node type or a mesh without vertices gives count 0, and the loops rely
// on that count rather than on the pointer. The default limit is the largest value the 16-bit
// count holds.
void Fill(SkyMeshSlot slot, SceneNode* node, int limit = 32767) {
  Mesh* mesh = MeshOf(node);
  int32_t count = mesh && mesh->vertices ? Model_GetVertexCount(mesh) : 0;
  if (count < 0) count = 0;
  if (count > limit) count = limit;
  gsSkyMeshes.mesh[slot] = mesh;
  gsSkyMeshes.count[slot] = static_cast<int16_t>(count);
}

// Every vertex of a slot one colour word, the fog factor in the next word's top byte.
void Paint(SkyMeshSlot slot, uint32_t word, uint8_t fog) {
  Mesh* mesh = gsSkyMeshes.mesh[slot];
  for (int i = 0; i < gsSkyMeshes.count[slot]; ++i) {
    mesh->vertices[i].diffuse = word;
    mesh->vertices[i].specular = static_cast<uint32_t>(fog) << 24;
  }
}

// The count test also covers slots whose mesh is null.
void Upload(SkyMeshSlot slot) {
  if (gsSkyMeshes.count[slot] > 0) Model_UploadVertices(gsSkyMeshes.mesh[slot]);
}

// The colour of a height fraction f between horizon and zenith, per channel.
int32_t DomeChannel(uint8_t horizon, uint8_t zenith, int32_t f) {
  // With horizon 188 and zenith 95, a fraction of one half gives 141.5 in 16.16.
  const int32_t h = static_cast<int32_t>(horizon) << 16;
  const int32_t delta = (static_cast<int32_t>(zenith) - horizon) * 65536;
  return h + static_cast<int32_t>((static_cast<int64_t>(f) * delta) >> 16);
}

int32_t HeightFraction(int32_t h) {
  const int64_t f = (static_cast<int64_t>(h) - gsSkyMeshes.domeLowest) * gsSkyMeshes.domeScale >> 16;
  return f < 0 ? 0 : f > 65536 ? 65536 : static_cast<int32_t>(f);
}

}  // namespace

int32_t Sky_ToFixed(float v) {
  const double f = std::nearbyint(static_cast<double>(v) * 65536.0);
  // Written as a negated range test so that NaN, which fails both comparisons, also returns 0.
  if (!(f >= -2147483648.0 && f <= 2147483647.0)) return 0;
  return static_cast<int32_t>(f);
}

// Requires the sky models to be loaded. The sun disc, lightning and second disc are found purely
// by their order as children of the dome.
void Sky_InitMeshes() {
  SkyMeshTable& t = gsSkyMeshes;
  SceneNode *sky, *ground, *cloud, *topCloud;
  Sky_GetSkyModel(&sky);
  Sky_GetGroundModel(&ground);
  Sky_GetCloudModels(&cloud, &topCloud);
  SceneNode* sun = sky ? sky->firstChild : nullptr;
  SceneNode* lightning = sun ? sun->nextSibling : nullptr;
  SceneNode* second = lightning ? lightning->nextSibling : nullptr;
  for (int i = 0; i < kSkySlots; ++i) {
    t.mesh[i] = nullptr;
    t.count[i] = 0;
  }
  t.sunDiscNode = sun;
  t.secondDiscNode = second;
  // The dome is capped at the size of domeHeight, which gets one entry per counted vertex.
  Fill(kSkyDome, sky, kDomeHeightLimit);
  Fill(kSkyGround, ground);
  Fill(kSkyCloud, cloud);
  Fill(kSkyTopCloud, topCloud);
  Fill(kSkyLightning, lightning);
  Fill(kSkySunDisc, sun);
  Fill(kSkySecondDisc, second);
  std::memset(t.changed, 0, sizeof t.changed);
  // Used by the colouring calls as long as Sky_SetFog has not run.
  t.groundFog = t.skyFog = 255;

  // The heights are recorded before Sky_SetHeightOffsets moves any vertex, because it later
  // compares against these original values.
  if (const int n = t.count[kSkyDome]; n > 0) {
    const MeshVertex* v = t.mesh[kSkyDome]->vertices;
    int32_t lowest = Sky_ToFixed(v[n - 1].position[1]), highest = lowest;
    for (int i = n - 1; i >= 0; --i) {
      const int32_t h = Sky_ToFixed(v[i].position[1]);
      // A dome with fewer vertices leaves the earlier sun point in place.
      if (i == 104) gsSkyModels.sunPoint = FxVector{Sky_ToFixed(v[i].position[0]), h, Sky_ToFixed(v[i].position[2])};
      t.domeHeight[i] = h;
      if (h < lowest) lowest = h;
      if (h > highest) highest = h;
    }
    // A flat dome would divide by zero, so it keeps the earlier lowest height and scale.
    if (highest != lowest) {
      t.domeLowest = lowest;
      t.domeScale = static_cast<int32_t>((int64_t{1} << 32) / (static_cast<int64_t>(highest) - lowest));
    }
  }
  if (const int n = t.count[kSkyGround]; n > 0) {
    const MeshVertex* v = t.mesh[kSkyGround]->vertices;
    if (n > 50) t.groundReference = FixedPosition(v[50]);
    int32_t lowest = Sky_ToFixed(v[0].position[1]), highest = lowest;
    for (int i = 0; i < n; ++i) {
      const int32_t y = Sky_ToFixed(v[i].position[1]);
      if (y < lowest) lowest = y;
      if (y > highest) highest = y;
    }
    // Three quarters of the way up the ground's height range: from -40 to 0 gives -10.
    t.groundThreshold = lowest + static_cast<int32_t>((static_cast<int64_t>(highest) - lowest) * 3 >> 2);
  }
  // Alpha 0 keeps the lightning part invisible until it is coloured; the flag gets this uploaded.
  for (int i = 0; i < t.count[kSkyLightning]; ++i) t.mesh[kSkyLightning]->vertices[i].diffuse = 0;
  t.changed[kChangedLightning] = 1;
}

// Stores the three offsets, sets the dome vertices below the ground line to that line, and moves
// the scene's light with the sun. Needs the heights and threshold from Sky_InitMeshes.
void Sky_SetHeightOffsets(int32_t sky, int32_t ground, int32_t cloud) {
  SkyMeshTable& t = gsSkyMeshes;
  SkyModels& m = gsSkyModels;
  // The ground threshold expressed in the dome's own frame: threshold -10, ground -38 and sky -5
  // give -43.
  const int32_t line = t.groundThreshold + ground - sky;
  const float y = static_cast<float>(line) / 65536.0f;
  for (int i = 0; i < t.count[kSkyDome]; ++i) {
    MeshVertex& v = t.mesh[kSkyDome]->vertices[i];
    // Tests the original height, not the current one. A vertex from -60 already set to -43 can
    // thus follow the line to -45. The sun point stays put because Sky_ColourDome finds it by
    // position.
    if (t.domeHeight[i] >= line || Same(FixedPosition(v), m.sunPoint)) continue;
    v.position[1] = y;
  }
  t.changed[kChangedDome] = 1;
  m.skyOffset = sky;
  m.groundOffset = ground;
  m.cloudOffset = cloud;
  FxVector v;
  Sky_GetSunPosition(&v);
  v.y += sky;
  if (SceneNode* light = Race_GetSceneLight()) Scene_SetLightPosition(light, v.x, v.y, v.z);
}

// Only the sun point's vertex takes the sun colour, and interpolation across its triangles spreads
// it over the sky. Weights must stay within 0 to 1.0, or the byte would wrap.
void Sky_ColourDome(const uint8_t horizon[4], const uint8_t zenith[4], const uint8_t sun[4], int32_t sunWeight) {
  SkyMeshTable& t = gsSkyMeshes;
  const FxVector& sp = gsSkyModels.sunPoint;
  const int32_t o = HeightFraction(sp.y);
  uint8_t atSun[4] = {0, 0, 0, 255};
  for (int c = 0; c < 3; ++c) {
    int32_t g = DomeChannel(horizon[c], zenith[c], o);
    // Moves the gradient's colour toward the sun by the weight: 140 toward 255 at one half gives
    // 197.
    g += static_cast<int32_t>((static_cast<int64_t>(sunWeight) * ((static_cast<int32_t>(sun[c]) << 16) - g)) >> 16);
    atSun[c] = static_cast<uint8_t>(g >> 16);
  }
  const uint32_t sunWord = Word(atSun), fog = static_cast<uint32_t>(t.skyFog) << 24;
  for (int i = 0; i < t.count[kSkyDome]; ++i) {
    MeshVertex& v = t.mesh[kSkyDome]->vertices[i];
    v.specular = fog;
    if (Same(FixedPosition(v), sp)) {
      v.diffuse = sunWord;
      continue;
    }
    // Uses the present height, so vertices moved to the ground line take the gradient colour of
    // that line.
    const int32_t f = HeightFraction(Sky_ToFixed(v.position[1]));
    uint8_t rgba[4] = {0, 0, 0, 255};
    for (int c = 0; c < 3; ++c) {
      const int32_t value = DomeChannel(horizon[c], zenith[c], f);
      rgba[c] = static_cast<uint8_t>(value < 65536 ? 0 : (value >> 16) > 255 ? 255 : value >> 16);
    }
    v.diffuse = Word(rgba);
  }
  t.changed[kChangedDome] = 1;
}

// The spot colour goes to lower cloud vertices at the place Sky_FindLightningSpot stored; the top
// cloud gets the plain colour throughout. One flag covers both meshes.
void Sky_ColourClouds(const uint8_t cloud[4], const uint8_t spot[4]) {
  SkyMeshTable& t = gsSkyMeshes;
  const uint32_t fog = static_cast<uint32_t>(t.skyFog) << 24;
  for (int i = 0; i < t.count[kSkyCloud]; ++i) {
    MeshVertex& v = t.mesh[kSkyCloud]->vertices[i];
    v.diffuse = Same(FixedPosition(v), t.lightningSpot) ? Word(spot) : Word(cloud);
    v.specular = fog;
  }
  Paint(kSkyTopCloud, Word(cloud), t.skyFog);
  t.changed[kChangedClouds] = 1;
}

// The centre is matched by position, so duplicate vertices at that place get the same colour and
// no seam shows.
void Sky_ColourGround(const uint8_t ground[4], const uint8_t centre[4]) {
  SkyMeshTable& t = gsSkyMeshes;
  const uint32_t fog = static_cast<uint32_t>(t.groundFog) << 24;
  for (int i = 0; i < t.count[kSkyGround]; ++i) {
    MeshVertex& v = t.mesh[kSkyGround]->vertices[i];
    v.diffuse = Same(FixedPosition(v), t.groundReference) ? Word(centre) : Word(ground);
    v.specular = fog;
  }
  t.changed[kChangedGround] = 1;
}

void Sky_ColourSunDisc(const uint8_t colour[4]) {
  Paint(kSkySunDisc, Word(colour), gsSkyMeshes.skyFog);
  gsSkyMeshes.changed[kChangedSunDisc] = 1;
}

void Sky_ColourSecondDisc(const uint8_t colour[4]) {
  if (!gsSkyMeshes.secondDiscNode) return;
  Paint(kSkySecondDisc, Word(colour), gsSkyMeshes.skyFog);
  gsSkyMeshes.changed[kChangedSecondDisc] = 1;
}

// Takes a fixed fog byte, so stage fog does not alter the bolt.
void Sky_ColourLightning(const uint8_t colour[4]) {
  Paint(kSkyLightning, Word(colour), 255);
  gsSkyMeshes.changed[kChangedLightning] = 1;
}

// The scene's colour has red in the lowest byte, the reverse of Word. The fog byte is only stored
// here and reaches the vertices with the next colouring calls.
void Sky_SetFog(const uint8_t colour[3], int32_t start, int32_t end) {
  Scene_SetFog(start, end, start, end,
               static_cast<uint32_t>(colour[0]) | static_cast<uint32_t>(colour[1]) << 8 |
                   static_cast<uint32_t>(colour[2]) << 16);
  gsSkyMeshes.groundFog = gsSkyMeshes.skyFog = Sky_FogByte(start, end, GameInfo_GetDrawDistance());
}

// Skips the scene call when red, green and blue already match; a change in alpha alone is not
// passed on. At the championship end the flash base is set regardless, which also drops a running
// flash to level 0.
void Sky_SetAmbient(const uint8_t colour[4]) {
  uint8_t current[4];
  Scene_GetAmbient(current);
  if (current[0] != colour[0] || current[1] != colour[1] || current[2] != colour[2])
    Scene_SetAmbient(colour[0], colour[1], colour[2], colour[3], Session_GetRally() != 3 ? 1 : 0);
  if (Session_IsChampionshipEnd()) Fx_SetFlashBase(colour);
}

// Reads the stored sky offset, so it must follow Sky_SetHeightOffsets when that changes. A sun at
// the origin yields a zero direction.
void Sky_UpdateSunDirection() {
  FxVector v;
  Sky_GetSunPosition(&v);
  int32_t skyOffset, groundOffset, cloudOffset;
  Sky_GetHeightOffsets(&skyOffset, &groundOffset, &cloudOffset);
  v.y += skyOffset;
  FxVector out{0, 0, 0};
  // Dividing by the largest component first keeps the squares small: their sum is at most 3.0. For
  // (0, 300, 400) this gives (0, 0.75, 1), length 1.25 and direction (0, 0.6, 0.8).
  const int64_t big = std::max({std::llabs(v.x), std::llabs(v.y), std::llabs(v.z)});
  if (big != 0) {
    const FxVector u{static_cast<int32_t>((int64_t{v.x} << 16) / big), static_cast<int32_t>((int64_t{v.y} << 16) / big),
                     static_cast<int32_t>((int64_t{v.z} << 16) / big)};
    const int64_t sq = (int64_t{u.x} * u.x >> 16) + (int64_t{u.y} * u.y >> 16) + (int64_t{u.z} * u.z >> 16);
    const int64_t length = Math_TableSqrt(static_cast<uint32_t>(sq));
    if (length != 0)
      out = FxVector{static_cast<int32_t>((int64_t{u.x} << 16) / length),
                     static_cast<int32_t>((int64_t{u.y} << 16) / length),
                     static_cast<int32_t>((int64_t{u.z} << 16) / length)};
  }
  gsSkyMeshes.sunDirection = out;
  Shadow_SetSunDirection(&out);
}

FxVector Sky_GetSunDirection() { return gsSkyMeshes.sunDirection; }

// Looks for a lower cloud vertex within 100 units of the sun and returns its index, or -1 with the
// old spot kept. The new spot shows once Sky_ColourClouds runs again.
int Sky_FindLightningSpot() {
  SkyMeshTable& t = gsSkyMeshes;
  if (t.count[kSkyCloud] <= 0) return -1;
  // The clouds turn, so the sun point is rotated back into the cloud model's frame, where the
  // vertices can be compared directly.
  FxVector s = gsSkyModels.sunPoint;
  if (gsSkyModels.cloud)
    Math_UnrotateVector(&s, &gsSkyModels.sunPoint, reinterpret_cast<const FxMatrix*>(gsSkyModels.cloud->localMatrix));
  int64_t bound = 100 << 16;
  int best = -1;
  for (int i = 0; i < t.count[kSkyCloud]; ++i) {
    const FxVector p = FixedPosition(t.mesh[kSkyCloud]->vertices[i]);
    const int64_t dx = std::llabs(int64_t{p.x} - s.x), dy = std::llabs(int64_t{p.y} - s.y),
                  dz = std::llabs(int64_t{p.z} - s.z);
    // A per-axis test that discards far vertices before any squaring. The bound starts at 100.0
    // and becomes the distance of the last accepted vertex.
    if (dx > bound || dy > bound || dz > bound) continue;
    const int64_t sq = (dx * dx >> 16) + (dy * dy >> 16) + (dz * dz >> 16);
    // The square of 100: the box test alone would let corners up to about 173 units away through.
    if (sq > int64_t{10000} << 16) continue;
    best = i;
    bound = sq == 0 ? 0 : Math_TableSqrt(static_cast<uint32_t>(sq));
  }
  if (best != -1) t.lightningSpot = FixedPosition(t.mesh[kSkyCloud]->vertices[best]);
  return best;
}

void Sky_SwitchLightningTexture() {}

// Several changes since the last call cost one upload per mesh. As the views share the meshes,
// this has to run for one view before the next recolours them.
void Sky_UploadMeshes() {
  int32_t* changed = gsSkyMeshes.changed;
  // Reads and clears a flag in one go, so a mesh is not sent again until something marks it.
  auto take = [changed](SkyChanged which) {
    const bool was = changed[which] != 0;
    changed[which] = 0;
    return was;
  };
  if (take(kChangedClouds)) {
    Upload(kSkyCloud);
    Upload(kSkyTopCloud);
  }
  if (take(kChangedLightning)) Upload(kSkyLightning);
  if (take(kChangedGround)) Upload(kSkyGround);
  if (take(kChangedDome)) Upload(kSkyDome);
  if (take(kChangedSunDisc)) Upload(kSkySunDisc);
  if (take(kChangedSecondDisc)) Upload(kSkySecondDisc);
}

int Sky_GetMeshVertexCount(int slot) { return slot >= 0 && slot < kSkySlots ? gsSkyMeshes.count[slot] : 0; }
