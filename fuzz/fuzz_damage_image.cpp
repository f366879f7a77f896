#include <cstddef>
#include <cstdint>
#include <cstring>

#include "car/car.h"
#include "car/car_image.h"
#include "core/fxmath.h"

// Any bytes are refused or restored onto a live car whose values and glass follow; a
// refused image leaves the record as it was.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    Math_BuildTables();
    Car_AllocateAll(1);
    ready = true;
  }
  CarState* car = Car_Get(0);
  car->slot = 0;
  car->damageApplies = size > 0 ? data[0] & 1 : 0;
  Damage_AllocateCars(1);
  Damage_SetEnabled(0, 1);
  static CarDamage before;
  std::memcpy(static_cast<void*>(&before), Damage_GetCar(0), sizeof before);
  if (!Damage_RestoreImage(car, data, size)) {
    if (std::memcmp(&before, Damage_GetCar(0), sizeof before) != 0) __builtin_trap();
    return 0;
  }
  if (size != kCarDamageImageSize) __builtin_trap();
  Damage_ApplyValues(car);
  Damage_UpdateGlass(car, 0);
  (void)Damage_DumpImage(data);
  return 0;
}
