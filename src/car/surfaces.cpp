// Per-point surface parameters: the surface classes are not loaded yet.
#include "car/car_stages.h"

void Surface_UpdateCarParams(CarState*, int32_t) {}
