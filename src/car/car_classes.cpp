// Car classes: the rival-car choice compares them. Stand-in table until the car data
// tables arrive: the twelve ordinary cars in pairs of classes 0-5, then the bonus cars.
#include "car/car.h"

namespace {
const signed char kCarClasses[22] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 9, 9, 9, 12, 13};
}  // namespace

int Car_GetClass(int car) { return car >= 0 && car < 22 ? kCarClasses[car] : -1; }
