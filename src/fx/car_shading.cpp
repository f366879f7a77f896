// Cars darkened by the stage's light levels: the level under each wheel from the light
// table of the ground mesh's vertices, the car's mean, the sun's diffuse for the
// followed car and the strength of the car's shadow.
#include <cstdlib>
#include <cstring>

#include "car/car.h"
#include "car/car_records.h"
#include "car/ground.h"
#include "core/fxmath.h"
#include "fx/fx.h"
#include "host/archive.h"
#include "race/race.h"
#include "race/route.h"
#include "render/render.h"

// Averages the light levels under a car's wheels and applies the mean to the car. Sky_ShadeCar
// finds the ground triangle of each wheel, and Stage_InterpolateLightLevel reads the levels of its
// vertices and works out the one at the contact point. The clamped mean becomes the car's terrain
// light, sets its shadow strength and, for the view's target car, the scene light's diffuse. The
// table is looked up on demand and kept while the effects data stays at the same address, unless
// Sky_UseLightTable supplies one.
uint8_t gaWheelShadeColours[8][4][4] = {};

namespace {

constexpr int32_t kNoLevel = -65470464;  // -999.0

struct LightTable {
  const int32_t* levels;
  uint32_t count;
};
LightTable gsLightTable{};
bool gbLightTableSet = false;  // set by hand: the stage's own is not looked up
const uint8_t* gpFoundFor = nullptr;

struct Lookup {
  const uint8_t* data;
  uint32_t size;
};

bool MatchEntry(const ArchiveEntry& entry, void* user) {
  auto* l = static_cast<Lookup*>(user);
  if (entry.data != l->data) return true;
  l->size = entry.size;
  return false;
}

// The stage's table is the image the shadows registered; its length comes from the
// archive entry it lies in, so a short table is never read past its end.
const LightTable& StageTable() {
  if (gbLightTableSet) return gsLightTable;
  const uint8_t* data = Shadow_GetEffectsData();
  // The pointer is kept even when no entry matches, so the archive is searched only when it
  // changes; until then a failed search leaves a null table.
  if (data != gpFoundFor) {
    gpFoundFor = data;
    Lookup l{data, 0};
    if (data && Stage_GetArchive()) Archive_ForEachEntry(Stage_GetArchive(), MatchEntry, &l);
    gsLightTable = {l.size >= 4 ? reinterpret_cast<const int32_t*>(data) : nullptr, l.size / 4};
  }
  return gsLightTable;
}

int32_t Level(const LightTable& t, int index) {
  int32_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(t.levels) + 4 * static_cast<size_t>(index), 4);
  return v;
}

FxVector Unit(const FxVector& v) {
  const int32_t length = Math_VectorLength(&v);
  if (length <= 0) return {0, 0, 0};
  // The reciprocal in 16.16: a length of 2.0 gives 0.5. It stays 64-bit because a length of one
  // unit gives 2^32.
  const int64_t inverse = (int64_t{1} << 32) / length;
  auto scale = [inverse](int32_t c) { return static_cast<int32_t>((static_cast<int64_t>(c) * inverse) >> 16); };
  return {scale(v.x), scale(v.y), scale(v.z)};
}

int32_t Div(int32_t a, int32_t b) { return static_cast<int32_t>((static_cast<int64_t>(a) << 16) / b); }

}  // namespace

void Sky_UseLightTable(const int32_t* levels, uint32_t count) {
  gbLightTableSet = levels != nullptr;
  gsLightTable = {levels, levels ? count : 0};
  // Forgetting the pointer makes the stage's own table be looked up again once the override is
  // gone.
  gpFoundFor = nullptr;
}

int32_t Stage_InterpolateLightLevel(const int vertices[3], const FxVector corners[3], const FxVector* point) {
  const LightTable& t = StageTable();
  if (!t.levels || !vertices || !corners || !point) return kNoLevel;
  for (int k = 0; k < 3; ++k) {
    if (vertices[k] < 0 || static_cast<uint32_t>(vertices[k]) >= t.count) return kNoLevel;
  }
  const int32_t l0 = Level(t, vertices[0]), l1 = Level(t, vertices[1]), l2 = Level(t, vertices[2]);
  // Each edge carries the level difference as its y, so the cross product is the normal of a plane
  // of levels; the corners' real heights play no part.
  const FxVector e1 = Unit({corners[1].x - corners[0].x, l1 - l0, corners[1].z - corners[0].z});
  const FxVector e2 = Unit({corners[2].x - corners[0].x, l2 - l0, corners[2].z - corners[0].z});
  const FxVector raw = Math_CrossProduct(e1, e2);
  if (Math_SquareSum(raw) == 0) return kNoLevel;
  const FxVector n = Unit(raw);
  // An upright plane has no single level at a point, and Div would divide by zero.
  if (n.y == 0) return kNoLevel;
  // Solves the plane for y at the point. Corners at x, z of (0, 0), (2, 0) and (0, 2) with levels
  // 0.25, 0.75 and 0.25 give 0.5 at x = 1. The normal's sign cancels in the division.
  const int32_t sum = Math_FxMul(n.y, l0) + Math_FxMul(n.x, corners[0].x) + Math_FxMul(n.z, corners[0].z) -
                      Math_FxMul(n.x, point->x) - Math_FxMul(n.z, point->z);
  return Div(sum, n.y);
}

void Sky_SetSunDiffuse(const int32_t difference[3]) {
  int32_t c[3];
  for (int i = 0; i < 3; ++i) {
    c[i] = Math_FxMul(difference[i], 262);
    // 262 is about 0.004, so a difference of 100.0 becomes about 0.4, while 255.0 lands just over
    // 1.0 and is cut.
    c[i] = c[i] < 0 ? 0 : (c[i] > kFxOne ? kFxOne : c[i]);
  }
  if (SceneNode* sun = Race_GetSceneLight()) Scene_SetLightDiffuse(sun, c[0], c[1], c[2]);
}

void Sky_ShadeCar(int carIndex, int view) {
  if (carIndex < 0 || carIndex >= Car_GetStateCount()) return;
  CarState* car = Car_Get(carIndex);
  const int slot = car->slot;
  int counted = 0;
  int64_t sum = 0;
  for (int w = 0; w < 4; ++w) {
    const int triangle = car->pointGroundTriangle[w];
    if (triangle < 0) continue;
    int v[3], unused, kind;
    if (!Stage_GetCollisionTriangle(triangle, &v[0], &v[1], &v[2], &unused, &kind)) continue;
    uint8_t record[6];
    for (int k = 0; k < 3; ++k) {
      record[2 * k] = static_cast<uint8_t>(v[k]);
      record[2 * k + 1] = static_cast<uint8_t>(v[k] >> 8);
    }
    FxVector corners[3];
    if (!Stage_GetTriangleCorners(corners, record)) continue;
    const FxVector at{car->contactPoints[w][0], car->contactPoints[w][1], car->contactPoints[w][2]};
    const int32_t level = Stage_InterpolateLightLevel(v, corners, &at);
    if (level == kNoLevel) continue;
    if (slot >= 0 && slot < 8) {
      uint8_t colour[4];
      Scene_ShadeColour(colour, level);
      for (int c = 0; c < 3; ++c) gaWheelShadeColours[slot][w][c] = colour[c];
    }
    ++counted;
    sum += level;
  }
  // With no level under any wheel the car keeps its earlier terrain light and shadow strength.
  if (counted == 0) return;
  int64_t mean = (sum << 16) / (static_cast<int64_t>(counted) << 16);
  mean = mean < 0 ? 0 : (mean > kFxOne ? kFxOne : mean);
  uint8_t ramp[4], ambient[4];
  Scene_ShadeColour(ramp, static_cast<int32_t>(mean));
  Scene_GetAmbient(ambient);
  int32_t d[3];
  for (int c = 0; c < 3; ++c) d[c] = (ramp[c] - ambient[c]) * 65536;
  if (Cam_GetTargetCar(view) == carIndex) Sky_SetSunDiffuse(d);
  car->terrainLight = static_cast<int32_t>(mean);
  const int64_t total = static_cast<int64_t>(std::abs(d[0])) + std::abs(d[1]) + std::abs(d[2]);
  // Differences count by size in either direction: 100, 80 and 60 add up to 240, and 240 x 85 =
  // 20400 is a strength of about 0.31.
  const int64_t strength = (total * 85) >> 16;
  Shadow_SetCarStrength(carIndex, static_cast<int32_t>(strength > kFxOne ? kFxOne : strength));
}
