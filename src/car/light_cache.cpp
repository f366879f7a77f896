// The cars' light records do not exist yet; nothing is cached to forget.
#include "car/car.h"

void Car_ResetLightCache() {}
