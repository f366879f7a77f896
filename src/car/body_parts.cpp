// Hinged body parts and panels: no part is loaded to move.
#include "car/car_stages.h"

void BodyPart_StepCars(CarState*, const int16_t*, int) {}
void BodyPart_UpdateCars(CarState*, const int16_t*, int) {}
