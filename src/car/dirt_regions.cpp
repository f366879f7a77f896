// The body-dirt texture's regions of each car layout: where mud may land on the body,
// handed to the effects when a car's files load.
#include "car/car.h"
#include "car/imports.h"

void Car_SetupDirtRegions(const void* unused, int car, int layout) {
  // x, y, width, height in texels of the low-detail texture; all zero: no region.
  static constexpr int16_t kLayouts[3][kCarDirtRegions][4] = {
      {{0, 198, 256, 58}, {0, 0, 256, 58}, {0, 59, 93, 52}, {}, {}, {}, {}, {}, {234, 184, 22, 13}, {},
       {212, 184, 22, 13}},
      {{0, 0, 256, 47}, {0, 209, 256, 47}, {156, 47, 100, 52}},
      {{0, 0, 256, 50}, {0, 206, 256, 50}, {59, 72, 102, 32}, {40, 50, 106, 22}},
  };
  const int l = layout >= 0 && layout <= 2 ? layout : 0;
  gsCarImports.resetDirt(unused, car, l);
  for (const auto& rect : kLayouts[l]) gsCarImports.addDirtRegion(rect);
}
