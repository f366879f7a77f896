// The car simulation's import table with its defaults: the race's least forms.
#include "car/imports.h"

#include "car/car.h"
#include "core/fxmath.h"

namespace {
ReplayFileHeader* NoReplay(int) { return nullptr; }
int Zero(int) { return 0; }
int ZeroNone() { return 0; }
void Nothing() {}
void NothingInt(int) {}
void NoCars(CarState*, const int16_t*, int) {}
void NoSparks(int32_t, const FxVector*, CarState*, const FxVector*, int32_t, int32_t) {}
int32_t NoWeather(const CarState*) { return 0; }
int NoGhost() { return -1; }
// Every byte in the middle of its range, tyres and gears the first.
const uint8_t kMiddleSetup[7] = {0, 0, 50, 50, 50, 50, 50};
const uint8_t* MiddleSetup() { return kMiddleSetup; }
void NoDriver(int) {}
int Racing(int) { return 8; }
void NoFade(int, void (*)(int), int, int, uint32_t, int) {}
}  // namespace

CarImports gsCarImports = {
    NoReplay, Zero,     Nothing,  Nothing, Nothing, Nothing,   ZeroNone,
    ZeroNone, Zero, Zero, Nothing,  NoCars,   NoCars,   NoCars,
    NoSparks, Nothing,  Nothing,  NoWeather, NoFade, Zero,    ZeroNone, Nothing,
    ZeroNone, NoGhost,  ZeroNone, ZeroNone, MiddleSetup, ZeroNone, NoDriver, Racing,
    NothingInt,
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
