// The body's motion over one step, in its plainest form: the car coasts along its
// velocity. Forces, spin and impulses join with the full integration.
#include "car/car_lists.h"
#include "car/car_stages.h"

void Phys_IntegrateBody() {
  CarState* car = gpSimCar;
  const int32_t dt = gsSimConstants.stepDt;
  for (int k = 0; k < 3; ++k) {
    car->previousVelocity[k] = car->velocity[k];
    car->position[k] = Math_FxAdd(car->position[k], Math_FxMul(car->velocity[k], dt));
  }
}
