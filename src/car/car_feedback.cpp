// The car's side of force feedback: what the wheel feels is read off the player's car
// here, and collision impulses are turned into the car's frame for the input layer.
#include "car/car.h"
#include "car/car_stages.h"
#include "core/fxmath.h"
#include "input/input.h"

namespace {

int32_t Dot(const int32_t a[3], const int32_t b[3]) {
  const int64_t s = int64_t{a[0]} * b[0] + int64_t{a[1]} * b[1] + int64_t{a[2]} * b[2];
  return static_cast<int32_t>(s >> 16);
}

}  // namespace

FfbCarInputs Car_GetFfbInputs(const CarState* car) {
  FfbCarInputs in{};
  const int32_t* side = car->orientation[2];
  for (int k = 0; k < 2; ++k) {
    in.wheelDown[k] = car->onGentleGround && car->wheelOnGround[k] ? 1 : 0;
    in.slideGrip[k] = car->pointSurface[k][2];
    in.slideGripFactor[k] = car->pointSurface[k][3];
    in.rollingDrag[k] = car->pointSurface[k][4];
    in.bumpHeight[k] = car->pointSurface[k][7];
    in.tyreOffset[k] = car->wheelSurface[k].tyreOffset;
    in.tyreSpare[k] = car->wheelSurface[k].spare;
    in.normalSide[k] = Dot(car->pointNormals[k], side);
  }
  in.velocitySide = Dot(car->velocity, side);
  in.speed = car->speed;
  return in;
}

void Car_StepForceFeedback(int player) {
  if (player >= Car_GetStateCount()) return;
  const FfbCarInputs in = Car_GetFfbInputs(Car_Get(player));
  Ffb_Step(player, &in);
}

void Car_RecordFfbImpact(CarState* car, const FxVector* impulse, int directional) {
  if (!car || !impulse) return;
  FxVector local{};
  Math_UnrotateVector(&local, impulse, reinterpret_cast<const FxMatrix*>(Car_BodyMatrix(car)));
  const int32_t v[3] = {local.x, local.y, local.z};
  Ffb_RecordImpact(car->slot, v, directional);
}
