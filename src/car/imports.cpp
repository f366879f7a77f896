// The car simulation's import table with its defaults: the race's least forms.
#include "car/imports.h"

#include "car/car.h"
#include "core/fxmath.h"

namespace {
const int16_t kStartAngles[3] = {0, 0, 0};

int Zero(int) { return 0; }
int ZeroNone() { return 0; }
void Nothing() {}
void NothingInt(int) {}
void AtOrigin(FxVector* out, int) { *out = FxVector{0, 0, 0}; }
const int16_t* FlatAngles() { return kStartAngles; }
void NoStageValues(int, int, int) {}
void NoSparks(int32_t, const FxVector*, CarState*, const FxVector*, int32_t, int32_t) {}
int32_t NoWeather(const CarState*) { return 0; }
void NoFade(int, void (*)(int), int, int, uint32_t, int) {}
void* const* NoObjects(int, int, int* count) {
  *count = 0;
  return nullptr;
}
StageObject* NoObject(const void*) { return nullptr; }
const CollisionShape* NoShape(const void*) { return nullptr; }
int NotStanding(const void*, int) { return 0; }
void NoStanding(void*, int, int) {}
void NoPosition(FxVector* out, const void*) { *out = FxVector{0, 0, 0}; }
void NoEntry(void*) {}
int NoRouteValue(const CarState*) { return 0; }
void NoRoutePoint(int, FxVector* out) { *out = FxVector{0, 0, 0}; }
void NoRouteDirection(FxVector* out, int) { *out = FxVector{0, 0, 0}; }
}  // namespace

CarImports gsCarImports = {
    AtOrigin, FlatAngles, NothingInt, NoStageValues,
    NoSparks, Nothing,  Nothing,  NoWeather, NoFade, Zero,
    ZeroNone,
    ZeroNone, NoObjects, NoObject, NoShape, NotStanding, NoStanding, NoPosition, NoEntry,
    ZeroNone, ZeroNone, NoRouteValue, NoRoutePoint, Zero, NoRouteDirection, NothingInt, NothingInt,
};

namespace {
int32_t ClockStill() { return 0; }
void NoSound(int, int32_t) {}
void NoSound3(int, int32_t, int) {}
void NoSoundKind(int, int) {}
void NoEffect(CarState*, int) {}
void NoGlass(int, int, int) {}
int NoViews(int32_t*, int32_t*) { return 0; }
void NoWind(int32_t* speed, FxVector* direction) {
  *speed = 0;
  *direction = FxVector{kFxOne, 0, 0};
}
SceneNode* NoRoot() { return nullptr; }
void NoServiceGlass(int, int) {}
}  // namespace

DamageImports gsDamageImports = {ClockStill, NoSound, NoSound3, NoSoundKind, NoEffect, NoGlass,
                                 NothingInt, Car_RecordFfbImpact, NoViews, NoWind, NoRoot, NoServiceGlass};
