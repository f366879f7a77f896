// A racer's car that leaves the stage's ground: with no ground under it the car counts
// its lost steps, its view fades, and it is put back on the route on the ground, still,
// while the race runs on.
#include "race_test_support.h"

#include <cstdlib>

#include "car/car_stages.h"
#include "race/route.h"

namespace {

using racetest::RaceTest;

TEST_F(RaceTest, ACarRollingOffTheGroundIsPutBackOnTheRoute) {
  ASSERT_TRUE(RunUntilMode(8));
  CarState* car = Car_Get(0);
  // Behind the start, 6 short of the ground's west edge (x = -32), rolling back at 0.8
  // a step: it leaves the ground in a few steps.
  gpSimCar = car;
  const FxVector behind{-26 << 16, 0, 0};
  Recovery_PlaceCar(&behind, 1 << 16, 0);
  car->velocity[0] = -52428;
  bool left = false, back = false;
  for (int f = 0; f < 150 && !back; ++f) {
    Frame(40);
    if (car->position[0] < (-33 << 16)) left = true;
    back = left && car->position[0] > (-32 << 16);
  }
  ASSERT_TRUE(left) << "the car rolled off the ground";
  ASSERT_TRUE(back) << "the car came back, x " << car->position[0] / 65536.0;
  EXPECT_EQ(SlotMode(0), 8);
  // On a route point, facing along the route, on the ground and still.
  bool onPoint = false;
  for (int p = 0; p < Race_GetRoutePointCount() && !onPoint; ++p) {
    FxVector at{};
    Race_GetRoutePoint(p, &at);
    onPoint = car->position[0] == at.x && car->position[2] == at.z;
  }
  EXPECT_TRUE(onPoint) << car->position[0] / 65536.0 << ", " << car->position[2] / 65536.0;
  EXPECT_GT(car->orientation[1][1], 64881);
  for (int f = 0; f < 25; ++f) Frame(40);
  EXPECT_EQ(car->stuckTime, 0) << "on the ground again";
  EXPECT_EQ(car->recoveryRequested, 0);
  EXPECT_LT(std::abs(car->velocity[0]), 6553) << "it did not carry its old motion";
}

}  // namespace
