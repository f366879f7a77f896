// Where each wheel meets the ground in the drawn frame: the simulation keeps its contact
// points per step, the drawn car sits between the last two steps, so the effects laid
// at the wheels (skid marks, splashes, thrown grass) take the points at the same blend
// the drawn car takes. The simulation's own points are only read.
#include "car/car.h"
#include "car/car_records.h"
#include "core/fxmath.h"

namespace {

FxVector gaCarWheelPoints[kCarTableSize][4];

// before + (now - before) x f with a 64-bit product, as the drawn pose blends.
int32_t Blend(int32_t before, int32_t now, int32_t f) {
  const int64_t d = static_cast<int64_t>(now) - before;
  return static_cast<int32_t>(before + ((d * f) >> 16));
}

}  // namespace

void Car_UpdateWheelPoints(int c) {
  if (c < 0 || c >= kCarTableSize || c >= Car_GetStateCount()) return;
  const CarState* car = Car_Get(c);
  const int32_t f = car->renderFraction;
  for (int w = 0; w < 4; ++w) {
    const int32_t* before = car->wheelPointsPrev[w];
    const int32_t* now = car->contactPoints[w];
    gaCarWheelPoints[c][w] = FxVector{Blend(before[0], now[0], f), Blend(before[1], now[1], f),
                                      Blend(before[2], now[2], f)};
  }
}

const FxVector* Car_GetWheelPoints(int c) {
  return c >= 0 && c < kCarTableSize ? gaCarWheelPoints[c] : nullptr;
}
