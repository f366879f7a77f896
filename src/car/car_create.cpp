// Car creation, the per-slot model records and damage preparation, in their least
// forms: a car is set up at its start place and put on the ground; models and damage
// are not loaded yet.
#include <cstring>

#include "car/car.h"
#include "car/car_records.h"

namespace {
CarModelSlot gaCarModelSlots[kCarListMax];
}  // namespace

const CarModelSlot* Car_GetModelSlot(int slot) {
  return slot >= 0 && slot < kCarListMax ? &gaCarModelSlots[slot] : nullptr;
}

void Car_Create(SceneNode* primary, SceneNode* secondary, int slot, int carClass, const int16_t*,
                const FxVector* startPosition, int keepNodes) {
  CarState* car = Car_Get(slot);
  Car_Setup(car, primary, carClass, startPosition, slot, keepNodes);
  (void)secondary;
  Car_PlaceOnGround(car);
}

void Damage_PrepareCars(int, int, const int16_t*, int) {}
void Damage_ClearRange(int first, int count) {
  for (int i = first; i < first + count; ++i) {
    if (CarDamage* d = Damage_GetCar(i)) std::memset(static_cast<void*>(d), 0, sizeof *d);
  }
}
