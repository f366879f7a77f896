// The wheel points of the drawn frame: blended between the last two steps' contact
// points by the render fraction, without touching the car's record.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "car/car.h"
#include "car/car_records.h"
#include "core/fxmath.h"

namespace {

constexpr int32_t kOne = 65536;

TEST(WheelPoints, BlendTheLastTwoStepsByTheRenderFraction) {
  ASSERT_TRUE(Car_AllocateAll(2));
  CarState* car = Car_Get(1);
  // Wheel w one step ago at (2 + w, 1.0, -4.0), now at (3 + w, 0.5, -6.0); every wheel
  // keeps its 1.0 apart at any fraction. The fraction is rounded to the nearest step, so
  // it runs from -0.5 to 0.5 as well as to 1.0.
  for (int w = 0; w < 4; ++w) {
    const int32_t before[3] = {2 * kOne + w * kOne, kOne, -4 * kOne};
    const int32_t now[3] = {3 * kOne + w * kOne, kOne / 2, -6 * kOne};
    std::memcpy(car->wheelPointsPrev[w], before, sizeof before);
    std::memcpy(car->contactPoints[w], now, sizeof now);
  }
  struct Row {
    const char* name;
    int32_t fraction;
    FxVector wheel0;
  };
  const Row rows[] = {
      {"at the earlier step", 0, {2 * kOne, kOne, -4 * kOne}},
      {"at the last step", kOne, {3 * kOne, kOne / 2, -6 * kOne}},
      {"half way", kOne / 2, {163840, 49152, -327680}},
      {"half a step before the earlier one", -kOne / 2, {98304, 81920, -196608}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    car->renderFraction = r.fraction;
    const std::vector<uint8_t> record(reinterpret_cast<const uint8_t*>(car),
                                      reinterpret_cast<const uint8_t*>(car) + sizeof *car);
    Car_UpdateWheelPoints(1);
    EXPECT_EQ(std::memcmp(record.data(), car, sizeof *car), 0) << "the car's record is only read";
    const FxVector* p = Car_GetWheelPoints(1);
    ASSERT_NE(p, nullptr);
    for (int w = 0; w < 4; ++w) {
      SCOPED_TRACE(w);
      EXPECT_EQ(p[w].x, r.wheel0.x + w * kOne);
      EXPECT_EQ(p[w].y, r.wheel0.y);
      EXPECT_EQ(p[w].z, r.wheel0.z);
    }
  }
  // A car past the race's records is not read (it has no record) and keeps its points;
  // outside the table there are none.
  const FxVector kept = Car_GetWheelPoints(2)[0];
  for (int outside : {-1, 2, kCarTableSize}) Car_UpdateWheelPoints(outside);
  EXPECT_EQ(Car_GetWheelPoints(2)[0].x, kept.x);
  EXPECT_EQ(Car_GetWheelPoints(-1), nullptr);
  EXPECT_EQ(Car_GetWheelPoints(kCarTableSize), nullptr);
  Car_ReleaseAll();
}

}  // namespace
