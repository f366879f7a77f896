// Collisions with the track, objects and other cars, and the knocked-over scenery:
// no stage geometry is loaded to collide with.
#include "car/car.h"
#include "car/car_stages.h"
#include "core/fxmath.h"

void Collide_StepCars(CarState*, const int16_t*, int) {}
void Phys_StepDebris() {}

// No ground mesh is loaded: the ground lies at the caller's reference height, flat.
int32_t Collide_GetGroundSurface(const FxVector*, FxVector* normal, int16_t*, int16_t* surface, int16_t*,
                                 int32_t reference) {
  if (normal) *normal = FxVector{0, kFxOne, 0};
  if (surface) *surface = 0;
  return reference;
}
