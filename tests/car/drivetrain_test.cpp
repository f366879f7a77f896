// Engine and gearbox on a bare record: the drive split, the engine speed from the
// wheels and when free, over-revving, the limiter's bounce, and gear changes by hand
// and by the automatic. Expected values are worked by hand from the formulas.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "car/car.h"
#include "car/car_lists.h"
#include "car/car_records.h"
#include "car/car_stages.h"
#include "core/fxmath.h"

namespace {

constexpr int32_t U(double units) { return static_cast<int32_t>(units * 65536.0); }

class Drivetrain : public ::testing::Test {
 protected:
  void SetUp() override {
    Math_BuildTables();
    car_ = std::make_unique<CarState>();
    car_->slot = 0;
    car_->bodyMatrix = car_->frameMatrix;
    for (int k = 0; k < 3; ++k) car_->orientation[k][k] = car_->frameMatrix[5 * k] = kFxOne;
    // Road speed per engine speed g x 0.25: inverses 4.0, 2.0, 1.333, 1.0, 0.8, 0.667.
    for (int g = 1; g <= 6; ++g) {
      car_->gearRatios[g] = g * 16384;
      car_->inverseGearRatios[g] = static_cast<int32_t>((int64_t{1} << 32) / (g * 16384));
    }
    car_->gearRatios[7] = -16384;
    car_->inverseGearRatios[7] = -262144;
    car_->maxEngineSpeed = U(10);
    car_->engineDrag = 131;
    damage_ = Damage_GetCar(0);
    std::memset(static_cast<void*>(damage_), 0, sizeof *damage_);
    damage_->engineFactor = kFxOne;
    gpSimCar = car_.get();
  }
  void TearDown() override { std::memset(static_cast<void*>(damage_), 0, sizeof *damage_); }
  std::unique_ptr<CarState> car_;
  CarDamage* damage_ = nullptr;
};

TEST_F(Drivetrain, DriveTorqueSplitsBetweenTheAxles) {
  CarState* car = car_.get();
  car->throttleTorque = 19660;  // 0.3
  car->throttle = 63;           // a pedal held: no holding brake on the wheels
  car->engineSpeed = U(2);
  car->gear = 2;
  car->driveSplit = 16384;  // a quarter to the front
  Drive_ComputeWheelTorque();
  // Drag 0.002 x 2.0^2 = 524 raw; drive 19660 - 524; through 2.0: 38272; the front
  // pair shares a quarter of it, halved per wheel.
  EXPECT_EQ(car->driveTorque, 19136);
  EXPECT_EQ(car->wheelDriveTorque[0], 4784);
  EXPECT_EQ(car->wheelDriveTorque[1], 4784);
  EXPECT_EQ(car->wheelDriveTorque[2], 14352);
  EXPECT_EQ(car->wheelDriveTorque[3], 14352);

  // A change under way cuts the drive; in the step it begins the engine gains speed.
  car->clutchOut = 1;
  Drive_ComputeWheelTorque();
  EXPECT_EQ(car->driveTorque, 524);
  for (int w = 0; w < 4; ++w) EXPECT_EQ(car->wheelDriveTorque[w], 0) << w;
}

TEST_F(Drivetrain, EngineSpeedFollowsTheWheelsOrRevsFreely) {
  CarState* car = car_.get();
  car->gear = 1;  // x 4.0
  car->driveSplit = 32768;
  const int32_t wheels[4] = {U(0.5), U(0.5), U(1), U(1)};
  std::memcpy(car->wheelSpeeds, wheels, sizeof wheels);
  Engine_UpdateSpeed();
  // front 4.0, rear 8.0: 4.0 + (2.0 - 4.0) x 0.5.
  EXPECT_EQ(car->engineSpeed, U(3));
  // Rear wheels locked by the handbrake count as the front ones.
  car->handbrake = 1;
  Engine_UpdateSpeed();
  EXPECT_EQ(car->engineSpeed, U(2));

  car->gear = 0;
  car->engineSpeed = U(3);
  car->driveTorque = 3276;
  Engine_UpdateSpeed();
  EXPECT_EQ(car->engineSpeed, U(3) + 32760);
  car->driveTorque = U(-1);
  Engine_UpdateSpeed();
  EXPECT_EQ(car->engineSpeed, 0);
  EXPECT_EQ(car->overRev, 0);
}

TEST_F(Drivetrain, OverRevvingBrakesTheEngine) {
  struct Row {
    const char* what;
    int32_t excess;
    int overRev;
    int32_t drag;
  } rows[] = {
      {"one above", U(1), 1, 4194},     // (1.0 - 0.8) x 0.32 = 0.064
      {"0.8 above", 52429, 1, 0},       // the least excess that counts
      {"just under", 52428, 0, -1},     // not counted; the drag keeps its old value
      {"far above", U(5), 1, 20971},    // capped at 1.0 x 0.32
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CarState* car = car_.get();
    car->gear = 0;
    car->driveTorque = 0;
    car->overRevDrag = -1;
    car->engineSpeed = car->maxEngineSpeed + r.excess;
    Engine_UpdateSpeed();
    EXPECT_EQ(car->engineSpeed, car->maxEngineSpeed);
    EXPECT_EQ(car->overRev, r.overRev);
    EXPECT_EQ(car->overRevDrag, r.drag);
  }
  CarState* car = car_.get();
  car->overRev = 1;
  car->overRevDrag = 4194;
  car->gear = 3;
  Drive_ComputeWheelTorque();
  EXPECT_EQ(car->driveTorque, -4194);
  car->gear = 0;
  Drive_ComputeWheelTorque();
  EXPECT_EQ(car->driveTorque, 0);
}

TEST_F(Drivetrain, LimiterBouncesThroughTheLimitAndBelowIt) {
  CarState* car = car_.get();
  const int32_t max = car->maxEngineSpeed;
  const int32_t shown[6] = {max, max - 26214, max - 13107, max, max - 26214, max - 13107};
  for (int i = 0; i < 6; ++i) {
    car->engineSpeed = max;  // held at the limit
    Engine_LimitRevs();
    EXPECT_EQ(car->engineSpeedShown, shown[i]) << i;
    EXPECT_EQ(car->engineSpeed, shown[i]) << i;
  }
  // Clearly below the floor the phase runs down and the speed shows as it is.
  car->limiterPhase = 2;
  car->engineSpeed = max - U(1);
  Engine_LimitRevs();
  EXPECT_EQ(car->limiterPhase, 1);
  EXPECT_EQ(car->engineSpeedShown, max - U(1));
  // Within 0.01 under the floor counts as at it.
  car->limiterPhase = 0;
  car->engineSpeed = max - 655;
  Engine_LimitRevs();
  EXPECT_EQ(car->engineSpeed, max);
  EXPECT_EQ(car->limiterPhase, 2);
}

TEST_F(Drivetrain, ManualRequestsChooseTheTarget) {
  struct Row {
    int8_t gear;
    uint8_t request;
    int target;  // -1: no change
  } rows[] = {
      {0, 255, 7}, {7, 1, 0}, {6, 1, -1}, {7, 255, -1}, {3, 1, 4}, {3, 255, 2}, {1, 255, 0}, {5, 1, 6},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "gear " << int{r.gear} << " request " << int{r.request});
    CarState* car = car_.get();
    car->gear = r.gear;
    car->gearTarget = -1;
    car->clutchOut = 0;
    car->gearRequest = r.request;
    car->gearboxMode = 1;
    Gearbox_ChangeGears(car);
    EXPECT_EQ(car->gearTarget, r.target);
    EXPECT_EQ(car->clutchOut, r.target >= 0 ? 1 : 0);
  }
}

TEST_F(Drivetrain, AChangeGoesThroughNeutralForTheDelay) {
  CarState* car = car_.get();
  car->gearboxMode = 1;
  struct Row {
    uint8_t delay;
    int neutralSteps;
  } rows[] = {{0, 0}, {2, 2}};
  for (const Row& r : rows) {
    SCOPED_TRACE(int{r.delay});
    damage_->gearChangeDelay = r.delay;
    car->gear = 2;
    car->clutchOut = 0;
    car->gearRequest = 1;
    Gearbox_ChangeGears(car);  // the request: the old gear stays, the drive is cut
    EXPECT_EQ(car->gear, 2);
    EXPECT_EQ(car->clutchOut, 1);
    car->gearRequest = 0;
    for (int i = 0; i < r.neutralSteps; ++i) {
      Gearbox_ChangeGears(car);
      EXPECT_EQ(car->gear, 0) << i;
    }
    Gearbox_ChangeGears(car);
    EXPECT_EQ(car->gear, 3);
    EXPECT_EQ(car->clutchOut, 0);
  }
  // Nothing moves while the launch timer runs.
  car->gearRequest = 1;
  car->launchTimer = 3;
  Gearbox_ChangeGears(car);
  EXPECT_EQ(car->clutchOut, 0);
}

TEST_F(Drivetrain, AutomaticTakesTheLowestGearUnderTheShiftPoint) {
  struct Row {
    const char* what;
    int8_t gear;
    int32_t engine;
    int target;  // -1: no change
  } rows[] = {
      // Road speed 2.475: first would give 9.9, above 0.98 x 10.0; second 4.95.
      {"upshift at 98%", 1, U(9.9), 2},
      {"under the point", 1, U(9.7), -1},
      // Road speed 2.0 in fourth: first gives 8.0 and fits.
      {"downshift", 4, U(2), 1},
      // Road speed 15.0: every gear up to fifth over the point, sixth gives 10.0.
      {"none fits", 1, U(60), 6},
      {"neutral to first", 0, U(3), 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CarState* car = car_.get();
    car->gearboxMode = 2;
    car->gearsEnabled = 1;
    car->clutchOut = 0;
    car->shiftHold = 0;
    car->gearTarget = -1;
    car->gear = r.gear;
    car->engineSpeed = r.engine;
    Gearbox_ChangeGears(car);
    EXPECT_EQ(car->gearTarget, r.target);
    if (r.target >= 0) {
      EXPECT_EQ(car->shiftHold, 10);
      EXPECT_EQ(car->shiftDirection, r.target > r.gear ? 2 : 1);
    }
  }
}

TEST_F(Drivetrain, AutomaticRefusesChanges) {
  struct Row {
    const char* what;
    uint8_t hold, direction, throttle;
    int32_t slip;
    int32_t engine;
    uint8_t flags;  // all four wheel points off the ground
    int32_t enabled;
  } rows[] = {
      {"wheel spinning under throttle", 0, 0, 63, 32768, U(9.9), 0, 1},
      {"spinning the other way", 0, 0, 63, -32768, U(9.9), 0, 1},
      {"upshift within the hold after a downshift", 5, 1, 0, 0, U(9.9), 0, 1},
      {"all wheels in the air", 0, 0, 0, 0, U(9.9), 1, 1},
      {"gears not yet enabled", 0, 0, 0, 0, U(9.9), 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CarState* car = car_.get();
    car->gearboxMode = 2;
    car->gearsEnabled = r.enabled;
    car->clutchOut = 0;
    car->gearTarget = -1;
    car->gear = 1;
    car->shiftHold = r.hold;
    car->shiftDirection = r.direction;
    car->throttle = r.throttle;
    car->wheelSlipA[0] = r.slip;
    car->engineSpeed = r.engine;
    for (int w = 0; w < 4; ++w) car->pointFlags[w] = r.flags;
    Gearbox_ChangeGears(car);
    EXPECT_EQ(car->gearTarget, -1);
    EXPECT_EQ(car->clutchOut, 0);
  }
  // A slip just under 0.5 lets the upshift through.
  CarState* car = car_.get();
  car->gearsEnabled = 1;
  car->shiftHold = 0;
  car->throttle = 63;
  car->wheelSlipA[0] = 32767;
  for (int w = 0; w < 4; ++w) car->pointFlags[w] = 0;
  Gearbox_ChangeGears(car);
  EXPECT_EQ(car->gearTarget, 2);
}

TEST_F(Drivetrain, BrakeAtRestSelectsReverseAndTheThrottleBringsFirstBack) {
  CarState* car = car_.get();
  car->gearboxMode = 2;
  car->gearsEnabled = 1;
  car->gear = 1;
  car->brake = 63;
  car->velocity[0] = 6552;  // forward speed at most 0.1
  Gearbox_ChangeGears(car);
  EXPECT_EQ(car->gearTarget, 7);
  EXPECT_EQ(car->reverseSwap, 1);
  Gearbox_ChangeGears(car);
  EXPECT_EQ(car->gear, 7);
  // In reverse the automatic does not choose, and holding the brake stays in reverse.
  Gearbox_ChangeGears(car);
  EXPECT_EQ(car->clutchOut, 0);
  car->brake = 0;
  car->throttle = 63;
  Gearbox_ChangeGears(car);
  EXPECT_EQ(car->gearTarget, 1);
  EXPECT_EQ(car->reverseSwap, 0);

  // Moving forward, or with the engine turning, the brake only brakes.
  struct Row {
    int32_t forward, engine;
  } rows[] = {{6553, 0}, {0, 6553}};
  for (const Row& r : rows) {
    car->gear = 1;
    car->clutchOut = 0;
    car->gearTarget = -1;
    car->reverseSwap = 0;
    car->throttle = 0;
    car->brake = 63;
    car->velocity[0] = r.forward;
    car->engineSpeed = r.engine;
    Gearbox_ChangeGears(car);
    EXPECT_NE(car->gearTarget, 7) << r.forward << " " << r.engine;
    EXPECT_EQ(car->reverseSwap, 0);
  }
}

TEST_F(Drivetrain, AWornGearboxMaySkipAGear) {
  CarState* car = car_.get();
  car->gearboxMode = 1;
  damage_->value[14] = kFxOne;  // p = min(0.3 x 3.333, 1.0) x 0.3 = 19658
  struct Row {
    int32_t x, z;
    int target;
  } rows[] = {
      {0, 0, 3},    // r = 0 < p: skips
      {307, 0, 3},  // r = 307 x 64 = 19648 < p
      {308, 0, 2},  // r = 19712: no skip
  };
  for (const Row& r : rows) {
    car->gear = 1;
    car->clutchOut = 0;
    car->gearRequest = 1;
    car->contactPoints[0][0] = r.x;
    car->contactPoints[0][2] = r.z;
    Gearbox_ChangeGears(car);
    EXPECT_EQ(car->gearTarget, r.target) << r.x;
  }
  // Never from fifth.
  car->gear = 5;
  car->clutchOut = 0;
  car->contactPoints[0][0] = 0;
  Gearbox_ChangeGears(car);
  EXPECT_EQ(car->gearTarget, 6);
}

TEST_F(Drivetrain, WheelSpeedForDisplay) {
  CarState* car = car_.get();
  car->wheelSpeeds[2] = U(4);
  EXPECT_EQ(Car_GetWheelSpeed(car, 2, 2), U(1));
  const int32_t mph = Car_GetWheelSpeed(car, 2, 0), kmh = Car_GetWheelSpeed(car, 2, 1);
  EXPECT_EQ(mph, 4395368);
  EXPECT_EQ(kmh, 7076511);
  EXPECT_NEAR(static_cast<double>(kmh) / mph, 1.609, 0.001);
  EXPECT_EQ(Car_GetWheelSpeed(car, 4, 0), 0);
  EXPECT_EQ(Car_GetWheelSpeed(nullptr, 0, 0), 0);
}

}  // namespace
