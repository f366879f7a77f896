// The car lamps' glows: every light point of a car's information file carries a glow
// from the race's pool, made at race start and following its lamp's level each frame.
// The car keeps the levels; the glows stay here, so the car never reaches up for them.
#include <cstdio>
#include <cstring>

#include "car/car.h"
#include "car/car_records.h"
#include "car/dent_points.h"
#include "car/ground.h"
#include "core/fxmath.h"
#include "core/weather.h"
#include "fx/fx.h"
#include "host/archive.h"
#include "host/install.h"
#include "race/race.h"
#include "render/effects.h"
#include "render/render.h"

namespace {

constexpr int kLampCars = 8;
constexpr size_t kPointBytes = 40;
constexpr const char* kSpriteFiles[kCarLampSprites] = {"brkelite.tga", "revlite.tga", "hazdlite.tga", "hazdlite.tga",
                                                "headlite.tga"};
// Kind -> group and lamp number (0 headlight, 1 brake, 2 hazard, 3 reverse, 4 night);
// kind 9 is never lit.
constexpr int kKinds = 10;
constexpr int kKindLamp[kKinds][2] = {{0, 1}, {1, 1}, {0, 3}, {1, 3}, {0, 2}, {1, 2}, {0, 0}, {1, 0}, {1, 4}, {-1, -1}};
constexpr uint8_t kExhaustKind = 9;

struct LampGlow {
  LightGlow* glow;
  FxVector position;  // in the car's frame, for the quadrant its halo takes the ground of
  FxVector direction;
  int32_t intensity;
  uint8_t kind;
  int dentGroup, dentPoint;  // the dent point the lamp rides with; -1 on a car without dents
};
LampGlow gaLampGlows[kLampCars][kCarLampGlows];
int gaLampGlowCount[kLampCars];
int gnLitTraced = 0;  // the lit glows of the first listed car, as last traced

int32_t Le32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
FxVector Vec(const uint8_t* p) { return {Le32(p), Le32(p + 4), Le32(p + 8)}; }

// From the common archive; none (the lamp shows no glow) when it lacks the file.
TextureSurface* LoadSprite(const char* name) {
  char path[300];
  std::snprintf(path, sizeof path, "%s\\NEWIMAGE\\%s", Config_GetTexturesDir(), name);
  uint8_t found = 0;
  uint32_t size = 0;
  const uint8_t* entry = Archive_Find(Race_GetCommonArchive(), path, &found, &size, 0);
  TextureSurface* t = entry && found ? Texture_LoadFromArchiveEntry(path, entry, size, 0x10) : nullptr;
  if (t) Texture_SetKind(t, 1);
  return t;
}

// The node a lamp rides on: the damaged body part it names when the car takes dents and
// that part has a node, else the body.
SceneNode* AttachNode(const CarState* car, int8_t part) {
  const CarDamage* d = Damage_GetCar(car->slot);
  if (d && d->partCount > 0 && part >= 0 && part < kDamageParts && d->partNode[part]) return d->partNode[part];
  return car->secondaryNode;
}

// The lamp's place moved as far as the dents have pushed its nearest point of the body.
void FollowDents(const CarState* car, const LampGlow& lamp) {
  if (lamp.dentGroup < 0) return;
  const CarDamage* d = Damage_GetCar(car->slot);
  FxVector now{}, rest{};
  if (!Damage_GetDeformedPoint(d, lamp.dentGroup, lamp.dentPoint, &now) ||
      !Damage_GetRestPoint(d, lamp.dentGroup, lamp.dentPoint, &rest))
    return;
  const FxVector moved = Math_AddVectors(lamp.position, Math_SubVectors(now, rest));
  Fx_MoveLightGlow(lamp.glow, &moved, &lamp.direction);
}

// The views that draw the car near: its near model stands in for the body the lamps ride
// on, which those views hide.
uint8_t NearViews(int car) {
  uint8_t views = 0;
  for (int view = 0; view < 2; ++view) {
    const int type = Car_GetRenderType(car, view);
    if (type == 3 || type == 4) views |= static_cast<uint8_t>(1u << view);
  }
  return views;
}

}  // namespace

int Fx_ReadCarLampPoints(const uint8_t* section, CarLampPoint* out, int capacity) {
  if (!section || !out || capacity <= 0) return 0;
  const int32_t count = Le32(section);
  int n = 0;
  for (int32_t i = 0; i < count && n < capacity; ++i, ++n) {
    const uint8_t* p = section + 4 + kPointBytes * static_cast<size_t>(i);
    out[n] = CarLampPoint{Vec(p), Vec(p + 12), Le32(p + 24), Le32(p + 28), p[32], p[33],
                          static_cast<int8_t>(p[34])};
  }
  return n;
}

void Fx_ForgetCarLightGlows() {
  gnLitTraced = 0;
  std::memset(gaLampGlows, 0, sizeof gaLampGlows);
  std::memset(gaLampGlowCount, 0, sizeof gaLampGlowCount);
}

void Fx_AddCarLampGlows(int car, int entry, const CarLampPoint* points, int n,
                        TextureSurface* const sprites[kCarLampSprites]) {
  CarState* state = car >= 0 && car < kLampCars && car < Car_GetStateCount() ? Car_Get(car) : nullptr;
  if (!state || !points) return;
  gaLampGlowCount[car] = 0;
  int exhausts = 0;
  for (int k = 0; k < n && k < kCarLampGlows; ++k) {
    const CarLampPoint& p = points[k];
    LampGlow& lamp = gaLampGlows[car][gaLampGlowCount[car]++];
    lamp = LampGlow{nullptr, p.position, p.direction, p.intensity, p.kind, -1, -1};
    const CarDamage* damage = Damage_GetCar(state->slot);
    if (damage && damage->partCount > 0) Damage_FindNearestPoint(damage, p.position, &lamp.dentGroup, &lamp.dentPoint);
    // The exhaust reads its outlets (x, y, z in the car's frame) for the whole race.
    if (p.kind == kExhaustKind && exhausts < 2) Car_SetExhaustPoint(&lamp.position, exhausts++, entry);
    TextureSurface* sprite = sprites && p.sprite < kCarLampSprites ? sprites[p.sprite] : nullptr;
    // A lamp without its sprite would show an untextured square.
    if (!sprite) continue;
    lamp.glow = Fx_AddLightGlow(2, &p.position, &p.direction, nullptr, p.halfSize, p.halfSize, sprite, sprite,
                                p.intensity, AttachNode(state, p.part), p.kind == kExhaustKind ? 255 : 0, nullptr,
                                kFxOne);
    Fx_SetLightGlowOn(lamp.glow, 1);
  }
}

void Fx_AddCarLightGlows(const int16_t* list, int count) {
  Fx_ForgetCarLightGlows();
  TextureSurface* sprites[kCarLampSprites] = {};
  bool loaded = false;
  for (int i = 0; list && i < count; ++i) {
    const int car = list[i];
    const CarState* state = car >= 0 && car < kLampCars && car < Car_GetStateCount() ? Car_Get(car) : nullptr;
    if (!state || state->isGhost) continue;
    CarLampPoint points[kCarLampGlows];
    const int n = Fx_ReadCarLampPoints(static_cast<const uint8_t*>(Car_GetInfoSection(state, 0)), points,
                                       kCarLampGlows);
    if (n > 0 && !loaded) {
      for (int s = 0; s < kCarLampSprites; ++s) sprites[s] = s == 3 ? sprites[2] : LoadSprite(kSpriteFiles[s]);
      loaded = true;
    }
    Fx_AddCarLampGlows(car, i, points, n, sprites);
  }
}

void Fx_UpdateCarLightGlows(const int16_t* list, int count) {
  for (int i = 0; list && i < count; ++i) {
    const int car = list[i];
    const CarState* state = car >= 0 && car < kLampCars && car < Car_GetStateCount() ? Car_Get(car) : nullptr;
    if (!state || state->isGhost) continue;
    const int32_t wetness = Weather_GetCarLevel(state->slot);
    const FxVector ground{state->contactPoints[0][0], state->groundHeights[0], state->contactPoints[0][2]};
    const FxVector normal{state->groundNormal[0], state->groundNormal[1], state->groundNormal[2]};
    const uint8_t near = NearViews(car);
    int lit = 0;
    for (int k = 0; k < gaLampGlowCount[car]; ++k) {
      LampGlow& lamp = gaLampGlows[car][k];
      if (!lamp.glow) continue;
      // A lamp on a part of its own keeps that part's visibility (a torn-off part hides it).
      Fx_SetLightGlowStandInViews(lamp.glow, lamp.glow->attach == state->secondaryNode ? near : 0);
      const int group = lamp.kind < kKinds ? kKindLamp[lamp.kind][0] : -1;
      const int level = state->hiddenFromAll || group < 0 ? 0 : CarLights_GetLevel(car, group, kKindLamp[lamp.kind][1]);
      if (level > 0) {
        ++lit;
        Fx_SetLightGlowOn(lamp.glow, 1);
        Fx_SetLightGlowIntensity(lamp.glow, Math_FxMul(lamp.intensity, level << 8));
      } else {
        Fx_SetLightGlowOn(lamp.glow, 0);
      }
      // The halo takes the wet shine of the ground under the wheel on the lamp's side.
      const int wheel = (lamp.position.x < 0 ? 2 : 0) + (lamp.position.z < 0 ? 1 : 0);
      const int32_t halo = Surface_GetReflection(state->pointSurfaceIds[wheel], wetness);
      Fx_SetLightGlowBeam(lamp.glow, &ground, &normal, halo);
      FollowDents(state, lamp);
    }
    if (i == 0 && lit != gnLitTraced) {
      gnLitTraced = lit;
      RaceTrace_Line("lamps car %d glows lit %d", car, lit);
    }
  }
}

LightGlow* Fx_GetCarLightGlow(int car, int point) {
  if (car < 0 || car >= kLampCars || point < 0 || point >= gaLampGlowCount[car]) return nullptr;
  return gaLampGlows[car][point].glow;
}
