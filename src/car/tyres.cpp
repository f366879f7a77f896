// Tyre forces and friction: no tyre force is computed yet. The ground already carries
// the part of gravity along its normal, and on gentle ground most of the rest.
#include "car/car_lists.h"
#include "car/car_stages.h"

FxVector gsFrictionCarry = {0, 0, 0};

void Phys_ComputeFrictionLimits() {
  CarState* car = gpSimCar;
  if (car->touchCount <= 0) return;
  const int32_t* n = car->groundNormal;
  int32_t* g = car->gravityForce;
  const int32_t along = Math_FxAdd(Math_FxAdd(Math_FxMul(g[0], n[0]), Math_FxMul(g[1], n[1])), Math_FxMul(g[2], n[2]));
  const int32_t keep = Math_FxSub(kFxOne, gnSlopeGrip);
  for (int c = 0; c < 3; ++c) g[c] = Math_FxMul(Math_FxSub(g[c], Math_FxMul(along, n[c])), keep);
}
void Phys_UpdateWheelHeadings() {}
void Phys_ApplyPointFriction() {}
