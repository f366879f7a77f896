// The car simulation's import table with its defaults: the race's least forms.
#include "car/imports.h"

#include "car/car.h"
#include "car/car_records.h"
#include "core/session.h"

namespace {
int ZeroNone() { return 0; }
void NoProjectiles(CarState*, const CarBoxExtent*) {}
void NoDirtReset(const void*, int, int) {}
void NoDirtRegion(const int16_t*) {}
// The least form throws nothing but keeps the car's own count: +2 a shower, at most 255.
void CountSparks(int32_t, const FxVector*, CarState* car, const FxVector*, int32_t, int32_t) {
  if (Session_IsArcadeRace() || car->isGhost) return;
  if (CarDamage* damage = Damage_GetCar(car->slot)) {
    damage->sparkedThisStep = 1;
    damage->sparkHeat = static_cast<uint8_t>(damage->sparkHeat > 253 ? 255 : damage->sparkHeat + 2);
  }
}
}  // namespace

constexpr CarImports kCarImportsDefault = {
    .carCountWithGhost = ZeroNone,
    .hitCarWithProjectiles = NoProjectiles,
    .resetDirt = NoDirtReset,
    .addDirtRegion = NoDirtRegion,
    .emitSparks = CountSparks,
};

CarImports gsCarImports = kCarImportsDefault;
