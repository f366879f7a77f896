// Body sway and the ground heights under the points wait for the ground queries.
#include "car/car_stages.h"

void Car_UpdateBodySway() {}
void Car_UpdateGroundHeights(int) {}
