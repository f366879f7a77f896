// Body motion on a bare record: the sideways lean and its tip-over, steep ground, the
// rolled timers, the upright test, the drawn body on its wheels and the drawn wheel
// angles. Expected values are worked by hand from the formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "car/car.h"
#include "car/car_lists.h"
#include "car/car_records.h"
#include "car/car_stages.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/session.h"

namespace {

constexpr int32_t U(double units) { return static_cast<int32_t>(units * 65536.0); }

class BodyMotion : public ::testing::Test {
 protected:
  void SetUp() override {
    Math_BuildTables();
    // dt and the rate factor exactly 1.0, so the figures below are worked simply.
    saved_ = gsSimConstants;
    gsSimConstants.stepDt = gsSimConstants.rateFactor = kFxOne;
    car_ = std::make_unique<CarState>();
    CarState* car = car_.get();
    car->slot = 0;
    car->bodyMatrix = car->frameMatrix;
    car->drawMatrix = car->drawnBodyMatrix;
    for (int k = 0; k < 3; ++k) car->orientation[k][k] = car->frameMatrix[5 * k] = kFxOne;
    car->groundNormal[1] = kFxOne;
    car->inverseMass = 54;
    damage_ = Damage_GetCar(0);
    std::memset(static_cast<void*>(damage_), 0, sizeof *damage_);
    gpSimCar = car;
  }
  void TearDown() override {
    std::memset(static_cast<void*>(damage_), 0, sizeof *damage_);
    gsSimConstants = saved_;
  }
  SimConstants saved_{};
  std::unique_ptr<CarState> car_;
  CarDamage* damage_ = nullptr;
};

// Lean thresholds 75 and 100 per wheel: the lean starts at a side speed of 300 x 244.25
// (73275 raw) and is full at 97700. At 2.0 sideways the target is full, so the lean grows
// by 0.1 a step and tips the car on the ninth, past 0.8.
TEST_F(BodyMotion, SideSpeedLeansTheCarUntilItTips) {
  CarState* car = car_.get();
  car->wheelsOnGround = 4;
  car->touchCount = 4;
  for (CarWheelSurface& w : car->wheelSurface) {
    w.leanStart = 75;
    w.leanFull = 100;
  }
  car->velocity[2] = U(2);
  for (int step = 1; step <= 8; ++step) {
    Phys_CheckTipping();
    EXPECT_EQ(car->leanAmount, 6553 * step) << step;
    EXPECT_EQ(car->tumbling, 0) << step;
    // The drawn lean is the angle of (lean, 2.0): atan(lean / 2) in 4096ths of a turn.
    const double expected = std::atan(6553.0 * step / 65536 / 2) * 4096 / (2 * M_PI);
    EXPECT_NEAR(car->leanAngle, expected, 1.5) << step;
  }
  Phys_CheckTipping();
  EXPECT_EQ(car->tumbling, 1);
  EXPECT_EQ(car->leanAngle, 0);
  EXPECT_EQ(car->uprightTimer, kFxOne);
  // 2.0 across the side axis (65520 long through the root table) x -10.0.
  EXPECT_EQ(car->spinImpulse[0], -1310400);

  // Below the start speed the lean returns toward 0 at the same rate.
  car_ = std::make_unique<CarState>();
  car = car_.get();
  gpSimCar = car;
  car->wheelsOnGround = 4;
  car->groundNormal[1] = kFxOne;
  car->orientation[2][2] = kFxOne;
  for (CarWheelSurface& w : car->wheelSurface) {
    w.leanStart = 75;
    w.leanFull = 100;
  }
  car->leanAmount = 10000;
  car->velocity[2] = 73275;
  Phys_CheckTipping();
  EXPECT_EQ(car->leanAmount, 10000 - 6553);
  Phys_CheckTipping();
  EXPECT_EQ(car->leanAmount, 0);
  EXPECT_EQ(car->leanAngle, 0);
}

TEST_F(BodyMotion, SteepGroundTipsTheCarAndCountsItsTime) {
  struct Row {
    const char* what;
    double degrees;
    bool steep;
  } rows[] = {{"35 degrees", 35, true}, {"25 degrees", 25, false}, {"level", 0, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CarState* car = car_.get();
    car->tumbling = 0;
    car->steepSlopeTime = 0;
    car->touchCount = 4;
    car->wheelsOnGround = 4;
    std::memset(car->spinImpulse, 0, sizeof car->spinImpulse);
    const double a = r.degrees * M_PI / 180;
    car->groundNormal[0] = U(-std::sin(a));
    car->groundNormal[1] = U(std::cos(a));
    car->gravityForce[1] = -U(100);
    for (int i = 0; i < 250; ++i) Phys_CheckTipping();
    EXPECT_EQ(car->tumbling, r.steep ? 1 : 0);
    EXPECT_EQ(car->steepSlopeTime, r.steep ? 200 : 0);
    if (r.steep) {
      EXPECT_NE(car->spinImpulse[2], 0);
    }
  }
}

TEST_F(BodyMotion, RolledTimersSetTheirTriggers) {
  struct Row {
    const char* what;
    int row;       // orientation row laid along the ground normal
    int32_t size;  // its component along the normal
    int trigger;   // -1: none
  } rows[] = {
      {"on its side", 2, kFxOne, 1},
      {"upside down", 1, -kFxOne, 0},
      {"on its end at 0.9", 0, 58982, -1},
      {"on its end above 0.9", 0, 58983, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    car_ = std::make_unique<CarState>();
    CarState* car = car_.get();
    gpSimCar = car;
    car->bodyMatrix = car->frameMatrix;
    car->groundNormal[1] = kFxOne;
    car->orientation[r.row][1] = r.size;
    car->upVector[r.row] = r.size;
    // At dt 1.0 the timer grows by 10 a step and passes 100 on the eleventh.
    for (int i = 0; i < 10; ++i) Phys_RollContact();
    for (int k = 0; k < 3; ++k) EXPECT_EQ(car->recoveryTriggers[k], 0) << k;
    Phys_RollContact();
    for (int k = 0; k < 3; ++k) EXPECT_EQ(car->recoveryTriggers[k], k == r.trigger ? 1 : 0) << k;
  }
  // One step out of the position starts the count again.
  CarState* car = car_.get();
  car->orientation[2][1] = kFxOne;
  car->upVector[2] = kFxOne;
  for (int i = 0; i < 10; ++i) Phys_RollContact();
  car->orientation[2][1] = 0;
  Phys_RollContact();
  EXPECT_EQ(car->recoveryCountdowns[1], 0);
}

TEST_F(BodyMotion, UprightTestWaitsForTheSpinAfterBeingUpsideDown) {
  struct Row {
    const char* what;
    int32_t upside, spin, up;
    uint8_t wheels;
    bool ends;
  } rows[] = {
      {"upright", 0, U(1), kFxOne, 4, true},
      {"was upside down, spinning", 1, 655, kFxOne, 4, false},
      {"was upside down, spin settled", 1, 654, kFxOne, 4, true},
      {"leaning", 0, 0, 64552, 4, false},
      {"no wheel near the ground", 0, 0, kFxOne, 0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CarState* car = car_.get();
    car->tumbling = 1;
    car->upsideDown = r.upside;
    car->uprightTimer = 7864;  // runs out this step
    car->angularVelocity[0] = r.spin;
    car->upVector[1] = r.up;
    car->wheelsOnGround = r.wheels;
    Phys_RolloverAfterContact();
    EXPECT_EQ(car->uprightTimer, 0);
    EXPECT_EQ(car->tumbling, r.ends ? 0 : 1);
  }
  CarState* car = car_.get();
  car->upVector[1] = -1;
  Phys_RolloverAfterContact();
  EXPECT_EQ(car->upsideDown, 1);
  EXPECT_EQ(car->wasUpsideDown, 1);
}

TEST_F(BodyMotion, DrawnBodySitsOnItsWheelHeights) {
  CarState* car = car_.get();
  car->position[1] = U(3);
  const int32_t corners[4][3] = {{U(2), 0, U(1)}, {U(2), 0, -U(1)}, {-U(2), 0, U(1)}, {-U(2), 0, -U(1)}};
  std::memcpy(car->bodyCorners, corners, sizeof corners);
  struct Row {
    const char* what;
    int32_t spring[4];
    int32_t lift;
  } rows[] = {{"level", {U(0.25), U(0.25), U(0.25), U(0.25)}, U(0.25)},
              {"hanging wheels stop at -0.1", {-U(1), -U(1), -U(1), -U(1)}, -6553}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::memcpy(car->wheelSpringPos, r.spring, sizeof r.spring);
    Phys_PlaceDrawnBody();
    const int32_t* m = car->drawnBodyMatrix;
    EXPECT_EQ(m[13], U(3) + r.lift);
    EXPECT_NEAR(m[5], kFxOne, 20);  // up stays up, to the root table's precision
    EXPECT_NEAR(m[0], kFxOne, 20);
  }
  // Front wheels 0.4 higher than the rear over a wheelbase of 4.0: the body pitches
  // nose up by about atan(0.1).
  const int32_t pitched[4] = {U(0.4), U(0.4), 0, 0};
  std::memcpy(car->wheelSpringPos, pitched, sizeof pitched);
  Phys_PlaceDrawnBody();
  EXPECT_NEAR(car->drawnBodyMatrix[4] / 65536.0, -std::sin(std::atan(0.1)), 0.002);
  EXPECT_NEAR(car->drawnBodyMatrix[1] / 65536.0, std::sin(std::atan(0.1)), 0.002);
}

TEST_F(BodyMotion, DrawnWheelsTurnWithTheirSpin) {
  CarState* car = car_.get();
  const int32_t spins[4] = {U(2), -U(2), 0, U(1)};
  std::memcpy(car->wheelSpeeds, spins, sizeof spins);
  Phys_UpdateWheelAngles();
  EXPECT_EQ(car->wheelAngles[0], static_cast<uint16_t>(-651));
  EXPECT_EQ(car->wheelAngles[1], 651);
  EXPECT_EQ(car->wheelAngles[2], 0);
  // 1.0 radian per step: 4096 / (2 pi) steps, turned backwards.
  EXPECT_EQ(static_cast<int16_t>(car->wheelAngles[3]), -652);
  for (int w = 0; w < 4; ++w) {
    EXPECT_EQ(car->wheelWobble[w][0], 0) << w;
    EXPECT_EQ(car->wheelWobble[w][1], 0) << w;
  }
  // A bent wheel's centre circles by 0.04 per unit of damage.
  damage_->value[2] = kFxOne;
  car->wheelAngles[2] = 0;
  Phys_UpdateWheelAngles();
  EXPECT_EQ(car->wheelWobble[2][0], 0);
  EXPECT_EQ(car->wheelWobble[2][1], -2621);
  car->wheelAngles[2] = 1024;  // a quarter turn
  car->wheelSpeeds[2] = 0;
  Phys_UpdateWheelAngles();
  EXPECT_EQ(car->wheelWobble[2][0], 2621);
  EXPECT_EQ(car->wheelWobble[2][1], 0);
}

}  // namespace

// The duel's catch-up: two local racers in a challenge with the option on; the one
// ahead by d route points loses ((d - 3) / 12 x 0.05, in fixed point) of full engine
// power, from 0 at 3 points to 0.05 (3276) at 15 and beyond, and the other gains it.
TEST(DuelCatchUp, TrimsEnginePowerByTheGapBetweenTheTwoRacers) {
  const SessionSettings savedSession = gsSessionSettings;
  const int savedOption = GameInfo_GetDuelCatchUp();
  auto cars = std::make_unique<CarState[]>(3);
  for (int i = 0; i < 3; ++i) cars[i].slot = static_cast<int8_t>(i);
  const int16_t list[3] = {1, 2, 0};  // cars 1 and 2 race; their slots index the progress
  constexpr int32_t kBase = U(3);
  const struct {
    const char* name;
    int16_t progress1, progress2;
    int localRacers, challenge, option, count;
    int32_t power1, power2;
  } rows[] = {
      {"level", 40, 40, 2, 1, 1, 2, kBase, kBase},
      {"3 ahead: no trim yet", 43, 40, 2, 1, 1, 2, kBase, kBase},
      {"7 ahead", 47, 40, 2, 1, 1, 2, kBase - 1091, kBase + 1091},
      {"10 ahead", 50, 40, 2, 1, 1, 2, kBase - 1910, kBase + 1910},
      {"second 15 ahead", 40, 55, 2, 1, 1, 2, kBase + 3276, kBase - 3276},
      {"second 40 ahead", -5, 35, 2, 1, 1, 2, kBase + 3276, kBase - 3276},
      {"option off", 50, 40, 2, 1, 0, 2, U(9), U(9)},
      {"not a challenge", 50, 40, 2, 0, 1, 2, U(9), U(9)},
      {"one local racer", 50, 40, 1, 1, 1, 2, U(9), U(9)},
      {"three cars", 50, 40, 2, 1, 1, 3, U(9), U(9)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    int16_t progress[kCarListMax] = {};
    progress[1] = row.progress1;
    progress[2] = row.progress2;
    Car_SetRaceProgress(progress);
    gsSessionSettings.word0 = row.challenge ? 1u << 24 : 0u;
    Session_SetLocalRacerCount(row.localRacers);
    GameInfo_SetDuelCatchUp(row.option);
    for (int i = 0; i < 3; ++i) {
      cars[i].enginePowerBase = kBase;
      cars[i].enginePower = U(9);  // left alone when the catch-up does not apply
    }
    Phys_ApplyDuelCatchUp(cars.get(), list, row.count);
    EXPECT_EQ(cars[1].enginePower, row.power1);
    EXPECT_EQ(cars[2].enginePower, row.power2);
  }
  Car_SetRaceProgress(nullptr);
  gsSessionSettings = savedSession;
  GameInfo_SetDuelCatchUp(savedOption);
}

// Free flight: gravity acts at 0.8 of its force, and at half that with the low-gravity
// option. Force -100.0, inverse mass 0.01, the step's 0.2 and dt 1.0 give dv = -0.16.
TEST_F(BodyMotion, LowGravityHalvesTheFallInFreeFlight) {
  const uint8_t savedBonus = gsGameInfo.bonusActive;
  for (const auto& [bonus, dv] : {std::pair{0, -0.16}, std::pair{2, -0.08}}) {
    SCOPED_TRACE(bonus);
    CarState* car = car_.get();
    std::memset(car->velocity, 0, sizeof car->velocity);
    car->speed = 0;
    gsGameInfo.bonusActive = static_cast<uint8_t>(bonus);  // bit 1: low gravity
    car->mass = U(100);
    car->inverseMass = U(0.01);
    car->gravityForce[1] = U(-100);
    car->touchCount = 0;
    Phys_IntegrateBody();
    EXPECT_NEAR(car->velocity[1] / 65536.0, dv, 0.001);
    EXPECT_EQ(car->velocity[0], 0);
  }
  gsGameInfo.bonusActive = savedBonus;
}
