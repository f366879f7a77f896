// Collisions with the track, objects and other cars, and the knocked-over scenery:
// no stage geometry is loaded to collide with.
#include "car/car.h"
#include "car/car_stages.h"
#include "core/fxmath.h"

void Collide_StepCars(CarState*, const int16_t*, int) {}
void Phys_StepDebris() {}

