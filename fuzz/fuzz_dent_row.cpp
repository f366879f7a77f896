/*
 * Requires the row check and the row loader to give the same verdict, then restores an accepted
 * row onto car 0 and stores it back. The model is built once and shared by later runs, while the
 * car's fields and the damage setup are repeated on each run.
 */
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "car/car.h"
#include "core/fxmath.h"
#include "fixtures/damage_models.h"
#include "host/util.h"
#include "render/render.h"

// A carried-damage row is refused, or rebuilds a deformable body from its dents; the
// body never leaves the limits its vertices allow.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SceneNode* model = nullptr;
  if (!model) {
    Math_BuildTables();
    Car_AllocateAll(1);
    const fixtures::Bytes bytes = fixtures::BuildContainer(fixtures::DeformableCarModel(15, 150, 60));
    auto* image = static_cast<uint8_t*>(Util_Alloc(bytes.size() + 1));
    std::memcpy(image, bytes.data(), bytes.size());
    model = Model_LoadContainer(image, static_cast<uint32_t>(bytes.size()), nullptr, nullptr);
    if (!model) __builtin_trap();
  }
  CarState* car = Car_Get(0);
  car->slot = 0;
  car->damageApplies = 1;
  car->primaryNode = model;
  // Sets both diagonals to kFxOne: entries 0, 5 and 10 of the frame matrix, and the orientation's
  // own three.
  for (int k = 0; k < 3; ++k) car->frameMatrix[5 * k] = car->orientation[k][k] = kFxOne;
  car->halfExtents[0] = 2 * kFxOne;
  car->halfExtents[1] = kFxOne / 2;
  car->halfExtents[2] = kFxOne;
  Damage_AllocateCars(1);
  Damage_SetEnabled(0, 1);
  const int16_t list[1] = {0};
  Damage_PrepareCars(0, 0, list, 1);
  char error[64];
  const bool ok = Damage_CheckRow(data, size, error, sizeof error);
  if (Damage_LoadRow(0, data, size, size > 0 ? data[0] & 1 : 0) != ok) __builtin_trap();
  if (!ok) return 0;
  Damage_RestoreCar(car);
  const CarDamage* d = Damage_GetCar(0);
  // The 15 is the first argument given to the model builder above.
  if (d->partCount != 15) __builtin_trap();
  uint8_t row[kCarDamageRowSize];
  Damage_StoreRow(0, row);
  if (!Damage_CheckRow(row, sizeof row, error, sizeof error)) __builtin_trap();
  return 0;
}
