// Recovery after a roll: a car left on its roof gets its trigger, counts down, fades
// and is put back on the route upright, still and in first gear; a car standing on
// the point reached sends it further back; afterwards it passes through other cars.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "car/car.h"
#include "car/car_events.h"
#include "car/car_lists.h"
#include "car/car_stages.h"
#include "car/collisions.h"
#include "car/imports.h"
#include "fixtures/car_drive.h"
#include "fixtures/route_files.h"
#include "race/imports.h"
#include "race/route.h"

namespace {

constexpr int32_t U(double units) { return static_cast<int32_t>(units * 65536.0); }

// The route: 30 points every 5 units along +x from x = -50, so point k is at 5k - 50.
int NearestPoint(const CarState* car) {
  const int k = (car->position[0] + U(52.5)) / U(5);
  return k < 0 ? 0 : k > 29 ? 29 : k;
}
// The race's progress row tells the recovery which point the car has reached.
void Reach(const CarState* car, int point) { Stage_GetRouteProgress(car->slot)->pointIndex = point; }

// The recovery fades the race hands up after each step, in place of the screen's fade.
struct PendingFade {
  int calls = 0;
  int slot = -1;
};
PendingFade gsFade;
void RecordFades(const CarEvent* events, int count) {
  for (int i = 0; i < count; ++i) {
    if (events[i].kind != CarEventKind::kRecoveryFade) continue;
    ++gsFade.calls;
    gsFade.slot = events[i].slot;
  }
}

class RecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = gsCarImports;
    savedRace_ = gsRaceImports;
    gsRaceImports.carEvents = RecordFades;
    Collide_ForceCarPairs(1);
    gsFade = PendingFade{};
    Math_BuildTables();  // the route's directions are worked out when it is set
    route_ = fixtures::BuildCat(fixtures::CatLine(30, -50, 0, 5, 0));
    ASSERT_EQ(Stage_SetRoute(route_.data(), route_.size(), "recovery.cat"), 1);
  }
  void TearDown() override {
    Stage_SetRoute(nullptr, 0, nullptr);
    Collide_ForceCarPairs(-1);
    gsCarImports = saved_;
    gsRaceImports = savedRace_;
  }
  static void MoveTo(CarState* car, double x, double z) {
    const int32_t dx = U(x) - car->position[0], dz = U(z) - car->position[2];
    car->position[0] += dx;
    car->position[2] += dz;
    for (auto& p : car->contactPoints) {
      p[0] += dx;
      p[2] += dz;
    }
    int32_t* m = Car_BodyMatrix(car);
    m[12] = car->position[0];
    m[14] = car->position[2];
  }
  CarImports saved_{};
  RaceImports savedRace_{};
  fixtures::Bytes route_;
};

TEST_F(RecoveryTest, UpsideDownCarIsPutBackOnTheRouteAfterItsCountdown) {
  fixtures::DriveRun run(fixtures::DriveFlatGround(fixtures::kDriveTarmac));
  CarState* car = run.car();
  MoveTo(car, 11, 0.7);
  // On its roof: turned half a turn about its forward axis, a little above the ground.
  const int32_t rows[3][3] = {{U(1), 0, 0}, {0, U(-1), 0}, {0, 0, U(-1)}};
  std::memcpy(car->orientation, rows, sizeof rows);
  int32_t* m = Car_BodyMatrix(car);
  for (int r = 0; r < 3; ++r) std::memcpy(&m[4 * r], rows[r], sizeof rows[r]);
  car->position[1] += U(1.5);
  m[13] = car->position[1];
  gpSimCar = car;
  Phys_ComputeContactPoints();
  // The rolled timer counts from the first step on the roof; the trigger is set in the
  // 11th, the countdown runs 20 steps, and the fade starts in the last of them.
  int rolledStep = -1, triggerStep = -1, fadeStep = -1;
  for (int s = 1; s <= 80 && fadeStep < 0; ++s) {
    run.Step();
    if (rolledStep < 0 && car->recoveryCountdowns[0] > 0) rolledStep = s;
    if (triggerStep < 0 && car->recoveryTriggers[0]) triggerStep = s;
    if (gsFade.calls > 0) fadeStep = s;
  }
  ASSERT_GT(rolledStep, 0);
  ASSERT_GT(fadeStep, 0);
  EXPECT_EQ(triggerStep - rolledStep + 1, 11);
  EXPECT_EQ(fadeStep - triggerStep, 20);
  EXPECT_EQ(gsFade.slot, 0);
  car->velocity[0] = U(0.3);
  car->gear = 3;
  Reach(car, NearestPoint(car));
  Recovery_OnFade(gsFade.slot);
  // Point 12 (x = 10) is the nearest: the car stands on it, facing along the route.
  EXPECT_EQ(car->position[0], U(10));
  EXPECT_EQ(car->position[2], 0);
  EXPECT_GE(car->orientation[1][1], 64881);  // upright on the level ground
  EXPECT_NEAR(car->orientation[0][0], U(1), 8);
  EXPECT_EQ(car->gear, 1);
  EXPECT_EQ(car->velocity[0], 0);
  EXPECT_EQ(car->tumbling, 0);
  EXPECT_EQ(car->recoveryRequested, 0);
  EXPECT_EQ(car->recoveryPassThrough, 1);
  EXPECT_EQ(car->passThroughTimer, U(50));
  // Resting on the ground: no point below it, the wheels on it.
  for (int p = 0; p < 4; ++p) EXPECT_NEAR(car->contactPoints[p][1], car->groundHeights[p], U(0.15)) << p;
}

// A placed car has the same handedness as a car set on the grid (side = forward x up,
// determinant +1), so it drives away on its wheels instead of flipping onto its roof.
TEST_F(RecoveryTest, PlacedCarIsRightHandedAndDrivesAway) {
  fixtures::DriveRun run(fixtures::DriveFlatGround(fixtures::kDriveTarmac));
  CarState* car = run.car();
  // Set down facing -z from the grid's +x: a turned frame, not a copy of the start one.
  const FxVector at{U(20), 0, U(30)};
  gpSimCar = car;
  Recovery_PlaceCar(&at, 0, U(-1));
  const auto& o = car->orientation;
  const double r[3][3] = {{o[0][0] / 65536.0, o[0][1] / 65536.0, o[0][2] / 65536.0},
                          {o[1][0] / 65536.0, o[1][1] / 65536.0, o[1][2] / 65536.0},
                          {o[2][0] / 65536.0, o[2][1] / 65536.0, o[2][2] / 65536.0}};
  const double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                     r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                     r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
  EXPECT_NEAR(det, 1.0, 0.01);
  EXPECT_NEAR(r[0][2], -1.0, 0.01);  // forward -z
  EXPECT_NEAR(r[2][0], 1.0, 0.01);   // side = (-z) x (+y) = +x
  const int32_t startZ = car->position[2];
  run.Set({.throttle = 63});
  for (int s = 0; s < 100; ++s) {
    run.Step();
    ASSERT_EQ(car->tumbling, 0) << "step " << s;
    ASSERT_GT(car->orientation[1][1], U(0.9)) << "step " << s;
    ASSERT_EQ(car->recoveryRequested, 0) << "step " << s;
  }
  EXPECT_EQ(gsFade.calls, 0);
  EXPECT_LT(car->position[2], startZ - U(20));  // driven well along its forward row
  EXPECT_NEAR(car->position[0], U(20), U(3));
}

// Another car on the point reached sends the car one point back (two when the one
// behind is taken too); an open route's point 0 is never taken.
TEST_F(RecoveryTest, OccupiedPointsSendTheCarFurtherBack) {
  const struct {
    const char* name;
    int reached;
    std::vector<double> others;  // x of the other cars
    int32_t placedX;
  } rows[] = {
      {"free", 12, {40}, U(10)},
      {"taken", 12, {10}, U(5)},
      {"two taken", 12, {10, 5}, U(0)},
      {"start", 0, {-50}, U(-50)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const int cars = 1 + static_cast<int>(row.others.size());
    fixtures::DriveRun run(fixtures::DriveFlatGround(fixtures::kDriveTarmac), cars);
    for (size_t i = 0; i < row.others.size(); ++i) MoveTo(run.car(static_cast<int>(i) + 1), row.others[i], 0);
    Reach(run.car(0), row.reached);
    Recovery_OnFade(0);
    EXPECT_EQ(run.car(0)->position[0], row.placedX);
  }
}

// Placed onto another car it passes through it, then is solid again once clear.
TEST_F(RecoveryTest, PlacedCarPassesThroughUntilClear) {
  fixtures::DriveRun run(fixtures::DriveFlatGround(fixtures::kDriveTarmac), 2);
  CarState* a = run.car(0);
  CarState* b = run.car(1);
  MoveTo(b, 11, 1);
  Reach(a, 12);
  Collide_ForceCarPairs(0);  // the point is not tested for others
  Recovery_OnFade(0);
  Collide_ForceCarPairs(1);
  ASSERT_EQ(a->recoveryPassThrough, 1);
  const int16_t list[2] = {0, 1};
  for (CarState* c : {a, b}) {
    c->cell = 0;
    c->cellNeighbours[0] = c->cellNeighbours[1] = c->cellNeighbours[2] = -1;
  }
  for (int s = 0; s < 70; ++s) {
    const int32_t bx = b->position[0], bz = b->position[2];
    Collide_StepCars(Car_Get(0), list, 2);
    ASSERT_EQ(b->position[0], bx);
    ASSERT_EQ(b->position[2], bz);
  }
  EXPECT_EQ(a->recoveryPassThrough, 1);  // still over the other car
  MoveTo(b, 60, 0);
  Collide_StepCars(Car_Get(0), list, 2);
  EXPECT_EQ(a->recoveryPassThrough, 0);
}

// A roof on the ground counts towards a recovery, unless a fade covers the car's view:
// then the car is held where it was before the step and the count waits.
TEST(RolloverUnderAFade, ACoveredCarIsHeldStillAndItsRoofTimeWaits) {
  static CarState car{};
  car = CarState{};
  car.slot = 2;
  for (auto& f : car.pointFlags) f = 1;
  car.pointFlags[5] = 0;  // a roof point touches the ground
  car.position[0] = U(4);
  car.positionPrev[0] = U(3);
  car.orientation[0][0] = U(1);
  car.orientationPrev[0] = U(0.5);
  gpSimCar = &car;
  for (int covered : {1, 0}) {
    SCOPED_TRACE(covered);
    Car_SetViewCovered(2, covered);
    car.roofContactTime = U(10);
    car.orientation[0][0] = U(1);
    Phys_RolloverBeforeContact();
    EXPECT_EQ(car.roofContactTime, covered ? U(10) : U(10) + gsSimConstants.stepDt);
    EXPECT_EQ(car.position[0], covered ? U(3) : U(4));
    EXPECT_EQ(car.orientation[0][0], covered ? U(0.5) : U(1));
    car.position[0] = U(4);
  }
  Car_SetViewCovered(2, 0);
  gpSimCar = nullptr;
}

}  // namespace
