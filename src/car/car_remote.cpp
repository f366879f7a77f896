// A car whose motion another machine simulates: the network's proxy writes its pose in
// before the collisions, and the car's post-step lays it on the ground afterwards.
#include <cstring>

#include "car/car.h"
#include "car/car_stages.h"

const int32_t* Car_GetMatrix(CarState* car) { return Car_BodyMatrix(car); }

void Car_RecomputeContacts(CarState* car) {
  CarState* const was = gpSimCar;
  gpSimCar = car;
  Phys_ComputeContactPoints();
  gpSimCar = was;
}

void Car_TakeRemotePose(CarState* car, const FxMatrix* pose) {
  int32_t* m = Car_BodyMatrix(car);
  const int32_t height = car->position[1];  // states carry no height
  std::memcpy(m, pose->m, sizeof pose->m);
  m[13] = height;
  Car_ShiftHistories(car);
  std::memcpy(car->position, &m[12], sizeof car->position);
  for (int r = 0; r < 3; ++r) std::memcpy(car->orientation[r], &m[r * 4], sizeof car->orientation[r]);
  Car_RecomputeContacts(car);
  std::memset(car->impactSpeed, 0, sizeof car->impactSpeed);
  std::memset(car->spinImpulse, 0, sizeof car->spinImpulse);
  car->stateOverridden = 1;
}
