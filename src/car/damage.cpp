// The cars' damage records. Nothing raises damage yet; the spark fields are live.
#include "car/car_stages.h"
#include "car/car.h"

namespace {
CarDamage gaCarDamageRecords[kCarListMax];
}

CarDamage* Damage_GetCar(int slot) { return slot >= 0 && slot < kCarListMax ? &gaCarDamageRecords[slot] : nullptr; }
void Damage_CheckBottoming(CarState*) {}
void Damage_StepFlicker(CarState*) {}

void Damage_HandleImpact(CarState*, const FxVector*, const FxVector*, int32_t, int, int) {}
