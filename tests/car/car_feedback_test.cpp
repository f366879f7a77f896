// What the force-feedback step reads of a car: the front wheels' surfaces and contact,
// and the car's side row for camber and sliding, on a car turned a quarter turn.
#include <gtest/gtest.h>

#include "car/car.h"
#include "car/car_stages.h"

namespace {

constexpr int32_t kOne = 65536;

TEST(CarFeedback, FrontWheelsAndSideRowOfATurnedCar) {
  ASSERT_TRUE(Car_AllocateAll(1));
  CarState* car = Car_Get(0);
  // Forward along world z, side along world -x.
  const int32_t rows[3][3] = {{0, 0, kOne}, {0, kOne, 0}, {-kOne, 0, 0}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) car->orientation[r][c] = rows[r][c];
  car->onGentleGround = 1;
  car->wheelOnGround[0] = 1;
  car->wheelOnGround[1] = 0;
  for (int k = 0; k < 4; ++k)
    for (int f = 0; f < 9; ++f) car->pointSurface[k][f] = (k + 1) * 100 + f;
  car->wheelSurface[0].tyreOffset = 7;
  car->wheelSurface[1].tyreOffset = 9;
  // Wheel 0 stands on ground leaning towards world +x: against the car's side row.
  car->pointNormals[0][0] = kOne / 2;
  car->pointNormals[0][1] = kOne;
  car->pointNormals[1][0] = -kOne / 4;
  car->velocity[0] = 3 * kOne;
  car->velocity[2] = 5 * kOne;
  car->speed = 2 * kOne;

  const FfbCarInputs in = Car_GetFfbInputs(car);
  EXPECT_EQ(in.wheelDown[0], 1);
  EXPECT_EQ(in.wheelDown[1], 0);
  EXPECT_EQ(in.slideGrip[0], 102);
  EXPECT_EQ(in.slideGripFactor[1], 203);
  EXPECT_EQ(in.rollingDrag[0], 104);
  EXPECT_EQ(in.bumpHeight[1], 207);
  EXPECT_EQ(in.tyreOffset[1], 9);
  EXPECT_EQ(in.normalSide[0], -kOne / 2);
  EXPECT_EQ(in.normalSide[1], kOne / 4);
  EXPECT_EQ(in.velocitySide, -3 * kOne);
  EXPECT_EQ(in.speed, 2 * kOne);

  car->onGentleGround = 0;
  EXPECT_EQ(Car_GetFfbInputs(car).wheelDown[0], 0) << "rough ground: no wheel counts as down";
  Car_ReleaseAll();
}

}  // namespace
