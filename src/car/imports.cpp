// The car simulation's import table with its defaults: the race's least forms.
#include "car/imports.h"

#include "car/car.h"
#include "core/fxmath.h"

namespace {
const int16_t kStartAngles[3] = {0, 0, 0};

ReplayFileHeader* NoReplay(int) { return nullptr; }
int Zero(int) { return 0; }
int ZeroNone() { return 0; }
void Nothing() {}
void NothingInt(int) {}
void AtOrigin(FxVector* out, int) { *out = FxVector{0, 0, 0}; }
const int16_t* FlatAngles() { return kStartAngles; }
void NoStageValues(int, int, int) {}
void NoCars(CarState*, const int16_t*, int) {}
int NoGhost() { return -1; }
// Every byte in the middle of its range, tyres and gears the first.
const uint8_t kMiddleSetup[7] = {0, 0, 50, 50, 50, 50, 50};
const uint8_t* MiddleSetup() { return kMiddleSetup; }
void NoDriver(int) {}
int Racing(int) { return 8; }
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
    NoReplay, Zero,     Nothing,  Nothing, Nothing, Nothing,   ZeroNone, AtOrigin, FlatAngles,
    NothingInt, NoStageValues, ZeroNone, Zero, Zero, Nothing,  NoCars,   NoCars,   NoCars,
    Zero,     ZeroNone, Nothing,
    ZeroNone, NoGhost,  ZeroNone, ZeroNone, MiddleSetup, ZeroNone, NoDriver, Racing,
    ZeroNone, NoObjects, NoObject, NoShape, NotStanding, NoStanding, NoPosition, NoEntry,
    ZeroNone, ZeroNone, NoRouteValue, NoRoutePoint, Zero, NoRouteDirection, NothingInt, NothingInt,
};
