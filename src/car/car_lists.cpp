// The car lists: how many cars the race drives.
#include "car/car.h"

namespace {
int gnCarListCount = 0;
}

void Car_InitLists(int carCount) { gnCarListCount = carCount < 0 ? 0 : carCount; }
int Car_GetListCount() { return gnCarListCount; }
