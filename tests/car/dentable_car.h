// A car over a deformable body, set up for damage as a race sets it: one car, damage on,
// a box 4 long, 1 high and 2 wide with its roof corners, every body part prepared.
#pragma once

#include <cmath>
#include <cstdint>

#include "car/car.h"
#include "car/car_records.h"
#include "car/damage_internal.h"
#include "core/fxmath.h"

namespace cartest {

inline CarState* PrepareDentableCar(SceneNode* root) {
  const auto Fx = [](double v) { return static_cast<int32_t>(std::lround(v * 65536.0)); };
  if (!root || !Car_AllocateAll(1)) return nullptr;
  Damage_AllocateCars(1);
  Damage_SetEnabled(0, 1);
  CarState* car = Car_Get(0);
  car->slot = 0;
  for (int k = 0; k < 3; ++k) car->orientation[k][k] = car->frameMatrix[5 * k] = kFxOne;
  car->frameMatrix[15] = kFxOne;
  car->halfExtents[0] = Fx(2);
  car->halfExtents[1] = Fx(0.5);
  car->halfExtents[2] = Fx(1);
  for (int i = 0; i < 4; ++i) {
    car->bodyCorners[4 + i][0] = i < 2 ? Fx(2) : Fx(-2);
    car->bodyCorners[4 + i][1] = Fx(0.6);
    car->bodyCorners[4 + i][2] = i % 2 ? Fx(-1) : Fx(1);
  }
  car->roofInsetFront = car->roofInsetRear = Fx(0.5);
  car->roofInsetSide = Fx(0.2);
  car->frontWheelLift = car->rearWheelLift = Fx(0.3);
  car->damageApplies = 1;
  car->primaryNode = root;
  const int16_t list[1] = {0};
  Damage_PrepareCars(0, 0, list, 1);
  return car;
}

}  // namespace cartest
