// Putting a rolled car back on the route waits for the route and the ground queries.
#include "car/car_stages.h"

void Recovery_OnFade(int) {}
