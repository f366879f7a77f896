// Body motion, tipping and rolling over: no catch-up, wheel turning or drawn tilt yet.
#include "car/car_stages.h"

void Phys_ApplyDuelCatchUp(CarState*, const int16_t*, int) {}
void Phys_UpdateWheelAngles() {}
void Phys_TiltDrawnBody() {}
