// The car against the stage's wall strips and zones: the response of each wall kind
// worked out by hand, which side of a wall touches, the height gate, end posts, the
// zones' requests, and a scripted drive into a barrier that never gets through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "car/car.h"
#include "car/car_events.h"
#include "car/car_lists.h"
#include "car/car_stages.h"
#include "car/collisions.h"
#include "car/imports.h"
#include "fixtures/car_drive.h"
#include "fixtures/wall_stage.h"

namespace {

constexpr int32_t U(double units) { return static_cast<int32_t>(units * 65536.0); }

// The showers the walls throw, counted as they reach the car's imports.
int gnSparkShowers = 0;
void CountShower(int32_t, const FxVector*, CarState*, const FxVector*, int32_t, int32_t) { ++gnSparkShowers; }

// A settled car on flat ground, moved so that its frontmost contact point is at
// `front` (x) and its previous position one unit behind.
class WallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CarEvents_Clear();
    saved_ = gsCarImports;
    gsCarImports.emitSparks = CountShower;
  }
  void TearDown() override {
    CarEvents_Clear();
    gsCarImports = saved_;
  }
  CarImports saved_{};

  static void Shift(CarState* car, int32_t dx, int32_t dz) {
    car->position[0] += dx;
    car->position[2] += dz;
    for (auto& p : car->contactPoints) {
      p[0] += dx;
      p[2] += dz;
    }
  }
  static int32_t FrontX(const CarState* car) {
    int32_t m = INT32_MIN;
    for (const auto& p : car->contactPoints) m = std::max(m, p[0]);
    return m;
  }
  // Front at x = front, came from one unit further back, z at z.
  static void Place(CarState* car, double front, double z = 0) {
    Shift(car, U(front) - FrontX(car), U(z) - car->position[2]);
    std::memcpy(car->positionPrev, car->position, sizeof car->position);
    car->positionPrev[0] -= U(1);
    car->cell = 0;
    car->cellNeighbours[0] = car->cellNeighbours[1] = car->cellNeighbours[2] = -1;
    for (CollisionBox& b : gaCollisionBoxes) b.builtLastStep = 0;
  }
  static void Collide(CarState* car) {
    const int16_t list[1] = {0};
    (void)car;
    Collide_StepCars(Car_Get(0), list, 1);
  }
};

// A wall across the road at x = 20 facing back down it; the car a quarter unit into it,
// moving 0.5 into the wall and 0.8 along it. The speed into the wall goes (type 17 sends
// 0.3 of it back), the speed along it loses the type's friction, the car is pushed out
// to the wall's plane, and the hard barriers throw sparks.
TEST_F(WallTest, WallTypesTakeTheSpeedIntoThemAndPushTheCarOut) {
  const struct {
    uint8_t type;
    int32_t across, along;
    int sparks;
  } rows[] = {
      {2, 0, 51905, 1},      // friction 0.01
      {17, -9830, 50856, 0},  // bounce 0.3, friction 0.03
      {14, 0, 51381, 1},     // friction 0.02
      {13, 0, 49808, 0},     // friction 0.05
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("type " + std::to_string(row.type));
    fixtures::DriveRun run(fixtures::DriveFlatGround(fixtures::kDriveTarmac));
    fixtures::WallStage stage({fixtures::FinStrip(20, 10, 20, -10, row.type)});
    CarState* car = run.car();
    Place(car, 20.25);
    car->velocity[0] = U(0.5);
    car->velocity[1] = 0;
    car->velocity[2] = U(0.8);
    auto square = [](const CarState* c) {
      return int64_t{c->velocity[0]} * c->velocity[0] + int64_t{c->velocity[2]} * c->velocity[2];
    };
    const int64_t speedBefore = square(car);
    CarEvents_Clear();
    gnSparkShowers = 0;
    Collide(car);
    EXPECT_NEAR(car->velocity[0], row.across, 2);
    EXPECT_NEAR(car->velocity[2], row.along, 2);
    // The box's corner stands for the front points: they end within 1/2000 of the plane.
    EXPECT_NEAR(FrontX(car), U(20), 32);
    EXPECT_EQ(gnSparkShowers, row.sparks);
    EXPECT_EQ(car->tumbling, 0);  // a change below 0.9 only spins the car
    EXPECT_EQ(car->trackImpactCooldown, 10);
    EXPECT_LT(square(car), speedBefore);
  }
}

// One-sided walls touch only a car that came from their normal's side; a two-sided
// wall pushes the car back to the side it came from; strips wholly above the car's
// points and ignored types leave it alone.
TEST_F(WallTest, SidesHeightsAndIgnoredTypes) {
  const struct {
    const char* name;
    fixtures::FinRecord wall;
    uint8_t flags;
    int32_t moved;  // expected x change of the car
  } rows[] = {
      {"facing the car", fixtures::FinStrip(20, 10, 20, -10, 2), 0, U(-0.25)},
      {"facing away", fixtures::FinStrip(20, -10, 20, 10, 2), 0, 0},
      {"facing away, two-sided", fixtures::FinStrip(20, -10, 20, 10, 2), 1, U(-0.25)},
      {"above the car", fixtures::FinStrip(20, 10, 20, -10, 2, 6, 9), 0, 0},
      {"type 0", fixtures::FinStrip(20, 10, 20, -10, 0), 0, 0},
      {"sound trigger", fixtures::FinStrip(20, 10, 20, -10, 9), 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fixtures::DriveRun run(fixtures::DriveFlatGround(fixtures::kDriveTarmac));
    fixtures::FinRecord wall = row.wall;
    wall.flags = row.flags;
    fixtures::WallStage stage({wall});
    CarState* car = run.car();
    Place(car, 20.25);
    car->velocity[0] = U(0.2);
    const int32_t x = car->position[0];
    Collide(car);
    EXPECT_NEAR(car->position[0] - x, row.moved, 32);
  }
}

// A post at the end of a strip inside the car's box pushes the car off it; the post
// ends up on the box's edge.
TEST_F(WallTest, EndPostPushesTheCarOffIt) {
  fixtures::DriveRun run(fixtures::DriveFlatGround(fixtures::kDriveTarmac));
  CarState* car = run.car();
  Place(car, 0.3, 0.3);  // the strip's end lies 0.3 inside the front, 0.3 left of centre
  car->positionPrev[0] = car->position[0] - U(1);
  const double front = car->position[0] / 65536.0 + (FrontX(car) - car->position[0]) / 65536.0;
  fixtures::FinRecord strip = fixtures::FinStrip(front - 0.3, 0.3, front - 0.3, 20, 2);
  strip.flags = 1;
  fixtures::WallStage stage({strip});
  car->velocity[0] = U(0.4);
  const int32_t x = car->position[0];
  Collide(car);
  EXPECT_NEAR(car->position[0] - x, U(-0.3), 4);
  EXPECT_NEAR(FrontX(car), U(front - 0.3), 4);
}

// Zones: type 6 asks for a recovery at once, type 24 starts a 25-step countdown that
// ends in one (frozen while the car is outside the grid), type 23 shakes the wheels and
// takes 3 % of the speed.
TEST_F(WallTest, ZonesRequestRecoveryCountDownAndShake) {
  {
    fixtures::DriveRun run(fixtures::DriveFlatGround(fixtures::kDriveTarmac));
    fixtures::WallStage stage({fixtures::FinStrip(20, 10, 20, -10, 6)});
    CarState* car = run.car();
    Place(car, 20.25);
    Collide(car);
    EXPECT_EQ(car->recoveryRequested, 1);
    EXPECT_NEAR(FrontX(car), U(20.25), 1);  // a zone never pushes
  }
  {
    fixtures::DriveRun run(fixtures::DriveFlatGround(fixtures::kDriveTarmac));
    fixtures::WallStage stage({fixtures::FinStrip(20, 10, 20, -10, 24)});
    CarState* car = run.car();
    Place(car, 20.25);
    Collide(car);
    EXPECT_EQ(car->surfaceHazardTimer, U(24));  // started at 25.0, one step counted
    Place(car, 10);                              // out of the zone: the countdown goes on
    car->cell = 0xFFFF;
    Collide(car);
    EXPECT_EQ(car->surfaceHazardTimer, U(24));  // outside the grid it pauses
    car->cell = 0;
    for (int i = 0; i < 23; ++i) Collide(car);
    EXPECT_EQ(car->surfaceHazardTimer, U(1));
    EXPECT_EQ(car->recoveryRequested, 0);
    Collide(car);
    EXPECT_EQ(car->surfaceHazardTimer, 0);
    EXPECT_EQ(car->recoveryRequested, 1);
  }
  {
    fixtures::DriveRun run(fixtures::DriveFlatGround(fixtures::kDriveTarmac));
    fixtures::WallStage stage({fixtures::FinStrip(20, 10, 20, -10, 23)});
    CarState* car = run.car();
    Place(car, 20.25);
    car->velocity[0] = U(1);
    car->speed = U(1);
    Collide(car);
    EXPECT_EQ(car->velocity[0], 63569);
    for (int w = 0; w < 4; ++w) {
      EXPECT_EQ(car->wheelOnObject[w], 1);
      EXPECT_LE(car->objectBump[w], 26214);  // at most 0.4 x the clamped speed
    }
  }
}

// Scripted: full throttle at a barrier 30 units ahead. Every step ends with the car on
// its side of the wall, and it comes to rest against it instead of bouncing off.
TEST_F(WallTest, ScriptedDriveIntoABarrierNeverGetsThrough) {
  fixtures::DriveRun run(fixtures::DriveFlatGround(fixtures::kDriveTarmac));
  fixtures::WallStage stage({fixtures::FinStrip(30, 10, 30, -10, 2), fixtures::FinStrip(-30, -10, -30, 10, 17)});
  fixtures::DriveControls c;
  c.throttle = 63;
  run.Set(c);
  int32_t fastest = 0;
  for (int s = 0; s < 150; ++s) {
    run.Step();
    const CarState* car = run.car();
    fastest = std::max(fastest, car->velocity[0]);
    ASSERT_LE(FrontX(car), U(30.05)) << "step " << s;
  }
  EXPECT_GT(fastest, U(0.5));
  EXPECT_LT(run.car()->velocity[0], U(0.1));
  EXPECT_GT(run.car()->velocity[0], U(-0.1));
}

// The sample stage's barriers face the road only, so a car that got behind one would drive
// through it from there. Reversing flat out from the start, the car meets the barrier
// across the road's start at x = -16 and never gets round behind the side barriers.
TEST_F(WallTest, ReversingFromTheSampleStartMeetsTheBarrierBehindIt) {
  fixtures::DriveRun run(fixtures::DriveFlatGround(fixtures::kDriveTarmac), 1, -4);
  fixtures::WallStage stage(fixtures::SampleStageWalls());
  fixtures::DriveControls c;
  c.brake = 63;  // held at a standstill, the automatic box reverses
  run.Set(c);
  int32_t fastest = 0;
  for (int s = 0; s < 200; ++s) {
    run.Step();
    const CarState* car = run.car();
    fastest = std::min(fastest, car->velocity[0]);
    int32_t rear = INT32_MAX;
    for (const auto& p : car->contactPoints) rear = std::min(rear, p[0]);
    ASSERT_GE(rear, U(-16.05)) << "step " << s;
  }
  EXPECT_LT(fastest, U(-0.2)) << "the car reversed";
}

}  // namespace
