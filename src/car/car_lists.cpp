// The car lists: how many cars the race drives.
#include "car/car.h"

namespace {
int gnCarListCount = 0;
}

void Car_InitLists(int carCount) { gnCarListCount = carCount < 0 ? 0 : carCount; }
int Car_GetListCount() { return gnCarListCount; }

// No recorded run plays yet.
int Car_IsDrivenByRecording(int) { return 0; }
