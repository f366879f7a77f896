// Surface classes and the per-point and per-wheel surface numbers, dry, wet and in
// between, with values worked out by hand from the class tables.
#include <gtest/gtest.h>

#include <memory>

#include "car/car_records.h"
#include "car/car_stages.h"
#include "car/ground.h"

namespace {

std::unique_ptr<CarState> CarOn(int16_t wheels, int16_t roof = 13) {
  auto car = std::make_unique<CarState>();
  for (int k = 0; k < 8; ++k) car->pointSurfaceIds[k] = k < 4 ? wheels : roof;
  return car;
}

TEST(Surface, MaterialsMapToClasses) {
  struct Case {
    uint16_t material, surfaceClass;
  };
  for (const Case c : {Case{0, 25}, Case{1, 24}, Case{17, 1}, Case{45, 16}, Case{62, 22}, Case{64, 30},
                       Case{95, 28}, Case{96, 25}, Case{127, 25}, Case{0xFFFF, 25}}) {
    EXPECT_EQ(Collide_GetSurfaceClass(c.material), c.surfaceClass) << c.material;
  }
}

TEST(Surface, GripBlendsFromDryTowardTheWetPartner) {
  // Class 1 (wet partner 31): staticGrip 14745 dry, 13434 wet; rollingDrag 0 both;
  // buildUpRate 3932 dry, 6553 wet.
  auto car = CarOn(1);
  Surface_UpdateCarParams(car.get(), 0);
  const int32_t dry[9] = {14745, 91750, 12124, 91750, 0, 13107, 3932, 9175, 5242};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(car->pointSurface[0][i], dry[i]) << i;
  Surface_UpdateCarParams(car.get(), 65536);
  const int32_t wet[9] = {13434, 91750, 10813, 91750, 0, 13107, 6553, 9175, 5242};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(car->pointSurface[3][i], wet[i]) << i;
  // Half wet: 14745 + floor(-1311 / 2) = 14089; 3932 + floor(2621 / 2) = 5242.
  Surface_UpdateCarParams(car.get(), 32768);
  EXPECT_EQ(car->pointSurface[1][0], 14089);
  EXPECT_EQ(car->pointSurface[1][6], 5242);
  // Roof points on class 13 (wet 35): staticGrip 15728 -> 13107 at full wetness.
  Surface_UpdateCarParams(car.get(), 65536);
  EXPECT_EQ(car->pointSurface[7][0], 13107);
  // Lean thresholds never blend.
  EXPECT_EQ(car->wheelSurface[2].leanStart, 75);
  EXPECT_EQ(car->wheelSurface[2].leanFull, 100);
  // A class that is its own wet partner gives the same at any wetness.
  auto same = CarOn(2);
  Surface_UpdateCarParams(same.get(), 0);
  int32_t before[9];
  for (int i = 0; i < 9; ++i) before[i] = same->pointSurface[0][i];
  Surface_UpdateCarParams(same.get(), 40000);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(same->pointSurface[0][i], before[i]) << i;
}

TEST(Surface, FilteredSlipsAddGripAndKeepTheProducts) {
  auto car = CarOn(1);
  car->wheelSlipAFiltered[0] = 32768;  // g = 0.5 x 2621 = 1310
  car->wheelSlipBFiltered[1] = 70000;  // counts as 1.0: h = 6553
  Surface_UpdateCarParams(car.get(), 0);
  EXPECT_EQ(car->pointSurface[0][0], 14745 + 1310);
  EXPECT_EQ(car->pointSurface[0][2], 12124 + 1310);
  // floor(14745 x 91750 / 65536) x 65536 / 16055 and the same for the slide pair.
  EXPECT_EQ(car->pointSurface[0][1], 84259);
  EXPECT_EQ(car->pointSurface[0][3], 82800);
  EXPECT_EQ(car->pointSurface[1][1], 91750 + 6553);
  EXPECT_EQ(car->pointSurface[1][3], 91750 + 6553);
  EXPECT_EQ(car->pointSurface[1][0], 14745);
  EXPECT_EQ(car->wheelSlipBFiltered[1], 70000);  // stored unchanged
}

TEST(Surface, TyreOffsetsAndTheCameraRate) {
  // Class 17 sits in tyre column 7: choice 0 gives -2.0 x 0.02 = -2620, choice 6 gives 0;
  // class 1 (column 5, wet 31 in column 6) with choice 1: -32768 x 0.02 = -655 both.
  auto car = CarOn(17);
  car->tyreChoice = 0;
  Surface_UpdateCarParams(car.get(), 0);
  EXPECT_EQ(car->wheelSurface[0].tyreOffset, -2620);
  car->tyreChoice = 6;
  Surface_UpdateCarParams(car.get(), 0);
  EXPECT_EQ(car->wheelSurface[0].tyreOffset, 0);
  auto wet = CarOn(1);
  wet->tyreChoice = 1;
  Surface_UpdateCarParams(wet.get(), 65536);
  EXPECT_EQ(wet->wheelSurface[3].tyreOffset, -655);

  // From 0.8 on class 1 (rate 80: 80 x 0.01 = 52400) to class 25 (rate 130: 85150),
  // 0.2 per call: the third call reaches it.
  auto cam = CarOn(1);
  Surface_UpdateCarParams(cam.get(), 0);
  Surface_UpdateCarParams(cam.get(), 0);
  Surface_UpdateCarParams(cam.get(), 0);
  Surface_UpdateCarParams(cam.get(), 0);
  EXPECT_EQ(cam->cameraSurfaceRate, 52400);
  for (int k = 0; k < 4; ++k) cam->pointSurfaceIds[k] = 25;
  const int32_t expected[3] = {52400 + 13107, 52400 + 2 * 13107, 85150};
  for (int32_t e : expected) {
    Surface_UpdateCarParams(cam.get(), 0);
    EXPECT_EQ(cam->cameraSurfaceRateTarget, 85150);
    EXPECT_EQ(cam->cameraSurfaceRate, e);
  }
}

TEST(Surface, ReflectionBlendsAndDamagedRecordsStayInTheTables) {
  EXPECT_EQ(Surface_GetReflection(1, 0), 0);
  EXPECT_EQ(Surface_GetReflection(1, 65536), 13107);
  EXPECT_EQ(Surface_GetReflection(1, 32768), 6553);
  EXPECT_EQ(Surface_GetReflection(18, 65536), 32768);
  // A class or tyre choice outside the tables reads as material 0's class and choice 0.
  auto car = CarOn(1000);
  car->tyreChoice = 200;
  Surface_UpdateCarParams(car.get(), 0);
  EXPECT_EQ(car->pointSurface[0][0], 15728);
  EXPECT_EQ(car->wheelSurface[0].tyreOffset, 0);
}

}  // namespace
