// Car against car and against trackside objects: the pair impulse of two equal cars
// head on, the half-and-half push, passing through after a recovery, the touched flag,
// pushes passed along touching cars, and hard, knockable and shared-screen objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "car/car.h"
#include "car/car_stages.h"
#include "car/collisions.h"
#include "car/imports.h"
#include "core/session.h"
#include "fixtures/car_drive.h"
#include "fixtures/wall_stage.h"

namespace {

constexpr int32_t U(double units) { return static_cast<int32_t>(units * 65536.0); }

class PairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Collide_ForceCarPairs(1);
    savedRacers_ = Session_GetLocalRacerCount();
    Session_SetLocalRacerCount(1);
  }
  void TearDown() override {
    Collide_ForceCarPairs(-1);
    Session_SetLocalRacerCount(savedRacers_);
  }

  static void MoveTo(CarState* car, double x, double z) {
    const int32_t dx = U(x) - car->position[0], dz = U(z) - car->position[2];
    car->position[0] += dx;
    car->position[2] += dz;
    for (auto& p : car->contactPoints) {
      p[0] += dx;
      p[2] += dz;
    }
    std::memcpy(car->positionPrev, car->position, sizeof car->position);
    car->cell = 0;
    car->cellNeighbours[0] = car->cellNeighbours[1] = car->cellNeighbours[2] = -1;
    for (CollisionBox& b : gaCollisionBoxes) b.builtLastStep = 0;
  }
  static double HalfLength(const CarState* car) {
    int32_t m = 0;
    for (const auto& p : car->contactPoints) m = std::max(m, p[0] - car->position[0]);
    return m / 65536.0;
  }
  static void Collide(int count) {
    const int16_t list[3] = {0, 1, 2};
    Collide_StepCars(Car_Get(0), list, count);
  }
  int savedRacers_ = 0;
};

// Car 1 stands in front of car 0 overlapping it by 0.2. Equal cars meeting head on at
// +-1.0 leave with the same normal speed (0), the changes cancel; a parked car hit by
// another takes half the overlap and the hitting car the other half.
TEST_F(PairTest, HeadOnAndParkedCarsShareMomentumAndOverlap) {
  const struct {
    const char* name;
    double v0, v1;
  } rows[] = {{"head on", 1.0, -1.0}, {"parked", 0.5, 0.0}, {"same way", 0.9, 0.3}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fixtures::DriveRun run(fixtures::DriveFlatGround(fixtures::kDriveTarmac), 2);
    CarState* a = run.car(0);
    CarState* b = run.car(1);
    const double hl = HalfLength(a);
    MoveTo(a, 0, 0);
    MoveTo(b, 2 * hl - 0.2, 0);
    ASSERT_EQ(a->mass, b->mass);
    for (CarState* c : {a, b}) std::memset(c->angularVelocity, 0, sizeof c->angularVelocity);
    std::memset(a->velocity, 0, sizeof a->velocity);
    std::memset(b->velocity, 0, sizeof b->velocity);
    std::memset(a->impactSpeed, 0, sizeof a->impactSpeed);
    std::memset(b->impactSpeed, 0, sizeof b->impactSpeed);
    a->velocity[0] = U(row.v0);
    b->velocity[0] = U(row.v1);
    const int32_t ax = a->position[0], bx = b->position[0];
    Collide(2);
    EXPECT_EQ(Collide_GetCarPairTouched(), 1);
    const int32_t after0 = a->velocity[0] + a->impactSpeed[0];
    const int32_t after1 = b->velocity[0] + b->impactSpeed[0];
    // The normal is a unit vector from the square-root table, good to about 1/8000.
    EXPECT_NEAR(after0, U((row.v0 + row.v1) / 2), 16);
    EXPECT_NEAR(after1, after0, 16);
    EXPECT_NEAR(a->impactSpeed[0] + b->impactSpeed[0], 0, 2);  // momentum along the normal
    EXPECT_EQ(a->impactSpeed[2], 0);
    EXPECT_NEAR(a->position[0] - ax, U(-0.1), 16);
    EXPECT_NEAR(b->position[0] - bx, U(0.1), 16);
    EXPECT_EQ(gaCarContacts[0].count, 1);
    EXPECT_EQ(gaCarContacts[1].slots[0], 0);
  }
}

// Placed by the recovery, a car passes through the other for 50 steps and then for as
// long as their spheres overlap; the touched flag keeps its last box test's answer.
TEST_F(PairTest, PassThroughUntilClearAndTouchedFlag) {
  fixtures::DriveRun run(fixtures::DriveFlatGround(fixtures::kDriveTarmac), 2);
  CarState* a = run.car(0);
  CarState* b = run.car(1);
  const double hl = HalfLength(a);
  MoveTo(a, 0, 0);
  MoveTo(b, hl, 0);
  b->recoveryPassThrough = 1;
  b->passThroughTimer = U(50);
  b->passThroughTime = 0;
  for (int s = 0; s < 60; ++s) {
    const int32_t ax = a->position[0], bx = b->position[0];
    Collide(2);
    ASSERT_EQ(a->position[0], ax) << s;
    ASSERT_EQ(b->position[0], bx) << s;
  }
  EXPECT_EQ(b->passThroughTimer, 0);
  EXPECT_EQ(b->recoveryPassThrough, 1);
  EXPECT_EQ(b->passThroughTime, 60 * (gsSimConstants.stepDt / 4));  // a quarter step per step
  MoveTo(b, 40, 0);
  Collide(2);
  EXPECT_EQ(b->recoveryPassThrough, 0);
  EXPECT_EQ(b->passThroughTime, 0);

  // Touching, then apart: still touched until a pair is box-tested without touching.
  MoveTo(b, 2 * hl - 0.1, 0);
  Collide(2);
  EXPECT_EQ(Collide_GetCarPairTouched(), 1);
  MoveTo(b, 40, 0);
  Collide(2);
  EXPECT_EQ(Collide_GetCarPairTouched(), 1);
  MoveTo(b, 2 * hl + 0.3, 0);  // spheres overlap, boxes do not
  Collide(2);
  EXPECT_EQ(Collide_GetCarPairTouched(), 0);
}

// Three cars touching in a loop: a push of the first moves the other two by the same
// vector, each once, and not the pushed car itself.
TEST_F(PairTest, PushMovesEveryTouchingCarOnce) {
  fixtures::DriveRun run(fixtures::DriveFlatGround(fixtures::kDriveTarmac), 3);
  for (CarContacts& c : gaCarContacts) c = CarContacts{};
  gaCarContacts[0] = CarContacts{2, {1, 2}};
  gaCarContacts[1] = CarContacts{2, {0, 2}};
  gaCarContacts[2] = CarContacts{2, {1, 0}};
  int32_t before[3][3];
  for (int i = 0; i < 3; ++i) std::memcpy(before[i], run.car(i)->position, sizeof before[i]);
  const FxVector v{U(0.5), 0, U(-0.25)};
  Collide_PushCar(0, -1, &v, 0);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(run.car(i)->position[0] - before[i][0], i == 0 ? 0 : v.x);
    EXPECT_EQ(run.car(i)->position[2] - before[i][2], i == 0 ? 0 : v.z);
  }
  for (CarContacts& c : gaCarContacts) c = CarContacts{};
}

// A post of radius 0.5 overlapping the car's front by 0.2, met at different normal
// speeds: below 0.5 the car only spins, up to 1.342 it starts tumbling, above that it
// also hops by 0.25. It is pushed out fully and its speed into the post goes.
TEST_F(PairTest, HardPostsStopTheCarAndTipItByNormalSpeed) {
  const struct {
    double speed;
    int tumbling;
    int32_t hop;
  } rows[] = {{0.4, 0, 0}, {1.0, 1, 0}, {1.5, 1, 0x4000}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.speed);
    fixtures::DriveRun run(fixtures::DriveFlatGround(fixtures::kDriveTarmac));
    CarState* car = run.car();
    MoveTo(car, 0, 0);
    const double hl = HalfLength(car);
    fixtures::WallStage stage({}, {fixtures::StageProp{hl + 0.3, 0, 0, 0.5}});
    std::memset(car->velocity, 0, sizeof car->velocity);
    std::memset(car->angularVelocity, 0, sizeof car->angularVelocity);
    std::memset(car->impactSpeed, 0, sizeof car->impactSpeed);
    car->tumbling = 0;
    car->velocity[0] = U(row.speed);
    const int32_t x = car->position[0];
    Collide(1);
    // Unit vectors from the square-root table are good to about 1/8000.
    EXPECT_NEAR(car->position[0] - x, U(-0.2), 16);
    EXPECT_NEAR(car->impactSpeed[0], -U(row.speed), U(row.speed) / 4000);
    EXPECT_EQ(car->tumbling, row.tumbling);
    EXPECT_EQ(car->velocity[1], row.hop);
    EXPECT_EQ(car->objectTouchCountPrev, 1);
  }
}

// Knockable objects, round or box: the car is not moved and loses 1 % of its normal
// speed; the object goes down for the car, is lowered out of the single view, and a
// debris record takes it. With two players on one screen only objects flagged for it
// collide.
TEST_F(PairTest, KnockableObjectsAndTheSharedScreen) {
  for (bool box : {false, true}) {
    SCOPED_TRACE(box ? "box" : "round");
    fixtures::DriveRun run(fixtures::DriveFlatGround(fixtures::kDriveTarmac));
    CarState* car = run.car();
    MoveTo(car, 0, 0);
    const double hl = HalfLength(car);
    fixtures::StageProp cone{hl + 0.3, 0, 0, 0.5, true, box};
    fixtures::WallStage stage({}, {cone});
    std::memset(car->velocity, 0, sizeof car->velocity);
    std::memset(car->angularVelocity, 0, sizeof car->angularVelocity);
    std::memset(car->impactSpeed, 0, sizeof car->impactSpeed);
    car->velocity[0] = U(1.0);
    car->speed = U(1.0);
    const int32_t x = car->position[0];
    Collide(1);
    EXPECT_EQ(car->position[0], x);
    EXPECT_NEAR(car->impactSpeed[0], -655, 2);
    EXPECT_EQ(Stage_IsObjectStandingForCar(stage.entry(0), 0), 0);
    EXPECT_EQ(stage.object(0)->position[1], -U(1000));
    EXPECT_EQ(stage.object(0)->visible, 0);
    EXPECT_EQ(gnDebrisCount, 1);
    // The round cone is thrown (the car is faster than 0.75); the tall thin box topples.
    EXPECT_EQ(gaDebris[0].state, box ? 1 : 2);
  }
  for (uint32_t flags : {0u, 0x8000u}) {
    SCOPED_TRACE(flags);
    Session_SetLocalRacerCount(2);
    fixtures::DriveRun run(fixtures::DriveFlatGround(fixtures::kDriveTarmac));
    CarState* car = run.car();
    MoveTo(car, 0, 0);
    fixtures::WallStage stage({}, {fixtures::StageProp{HalfLength(car) + 0.3, 0, 0, 0.5, false, false, flags}});
    car->velocity[0] = U(0.3);
    const int32_t x = car->position[0];
    Collide(1);
    EXPECT_EQ(car->position[0] != x, flags != 0);
  }
}

}  // namespace
