// Pedals and steering: the control bytes are not turned into drive and steering yet.
#include "car/car_stages.h"

void Car_ApplyControls(CarState*) {}
