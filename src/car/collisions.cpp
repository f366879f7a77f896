// Collisions with the track, objects and other cars, and the knocked-over scenery:
// no stage geometry is loaded to collide with.
#include "car/car_stages.h"

void Collide_StepCars(CarState*, const int16_t*, int) {}
void Phys_StepDebris() {}
