// Tyre forces and friction: no force is computed yet.
#include "car/car_stages.h"

FxVector gsFrictionCarry = {0, 0, 0};

void Phys_ComputeFrictionLimits() {}
void Phys_UpdateWheelHeadings() {}
void Phys_ApplyPointFriction() {}
