// Effects the car simulation starts. No particles exist yet: sparks only leave their
// mark on the car's damage record, which the spark-heat countdown reads.
#include "fx/fx.h"

#include "car/car.h"
#include "car/car_records.h"
#include "core/session.h"

int32_t Weather_GetCarLevel(const CarState*) { return 0; }
int Weather_GetKind(int) { return 0; }
int32_t Weather_GetIntensity(int) { return 0; }

void Fx_EmitSparks(int32_t, const FxVector*, CarState* car, const FxVector*, int32_t, int32_t) {
  if (Session_IsArcadeRace() || car->isGhost) return;
  CarDamage* damage = Damage_GetCar(car->slot);
  if (!damage) return;
  damage->sparkedThisStep = 1;
  damage->sparkHeat = static_cast<uint8_t>(damage->sparkHeat > 253 ? 255 : damage->sparkHeat + 2);
}

void Fx_ResetDirtRegions() {}

namespace {
int32_t gnStageFog = 0;
}  // namespace

void Game_SetStageFog(int32_t flag) { gnStageFog = flag; }
int32_t Game_GetStageFog() { return gnStageFog; }
