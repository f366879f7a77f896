// The stem of a car's file names in the cars folder.
#include <cstdio>

#include "car/car.h"
#include "host/install.h"

const char* Car_GetFilePrefix(int car) {
  static char stem[300];
  std::snprintf(stem, sizeof stem, "%s\\%s", Config_GetCarsDir(), Car_GetShortCode(car));
  return stem;
}
