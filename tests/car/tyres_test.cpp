// Tyres on a bare record: normal loads and limits, the holding brake, pair equalising,
// the start in first gear, and the force of a tyre that grips or slides. Expected
// values are worked by hand from the formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "car/car.h"
#include "car/car_lists.h"
#include "car/car_records.h"
#include "car/car_stages.h"
#include "core/fxmath.h"

namespace {

constexpr int32_t U(double units) { return static_cast<int32_t>(units * 65536.0); }

class Tyres : public ::testing::Test {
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
    for (int k = 0; k < 3; ++k) car->orientation[k][k] = car->frameMatrix[5 * k] = kFxOne;
    car->groundNormal[1] = kFxOne;
    for (int p = 0; p < 8; ++p) car->pointNormals[p][1] = car->pointNormalsPrev[p][1] = kFxOne;
    car->trailHeading[0] = car->steerHeading[0] = kFxOne;
    car->steerSide[2] = kFxOne;
    damage_ = Damage_GetCar(0);
    std::memset(static_cast<void*>(damage_), 0, sizeof *damage_);
    damage_->brakeFactor[0] = damage_->brakeFactor[1] = kFxOne;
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

TEST_F(Tyres, NormalLoadsOnlyWhenOtherThanFourPointsTouch) {
  CarState* car = car_.get();
  car->mass = U(1200);
  struct Row {
    int touching;
    int32_t load;  // 0.5 x (1200 / n + 30.0)
  } rows[] = {{3, U(215)}, {4, 0}, {5, U(135)}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.touching);
    std::memset(car->pointNormalForces, 0, sizeof car->pointNormalForces);
    car->touchCount = static_cast<int8_t>(r.touching);
    for (int k = 0; k < 8; ++k) car->pointFlags[k] = k < r.touching ? 0 : 1;
    Phys_ComputeFrictionLimits();
    EXPECT_EQ(car->pointWeight, U(1200) / r.touching);
    for (int k = 0; k < 8; ++k) {
      EXPECT_EQ(car->pointNormalForces[k][1], k < r.touching ? r.load : 0) << k;
      EXPECT_EQ(car->pointNormalForces[k][0], 0) << k;
    }
  }
}

TEST_F(Tyres, WheelLimitsFromTheLoadAndTheTyreOffset) {
  CarState* car = car_.get();
  car->mass = U(1200);
  car->touchCount = 4;
  car->onGentleGround = 1;
  car->wheelOnGround[0] = 1;
  car->wheelLoad[0] = U(270);
  car->pointSurface[0][0] = 16384;  // 0.25
  car->pointSurface[0][2] = 13107;  // 0.2
  car->wheelSurface[0].tyreOffset = -1310;
  Phys_ComputeFrictionLimits();
  // Load (270 + 30) x 1.0 / 2 = 150.0.
  EXPECT_EQ(car->wheelGripLimit[0], 15074 * 150);
  EXPECT_EQ(car->wheelSlideLimit[0], 11797 * 150);
  // A wheel neither touching nor near the ground has no limits.
  car->pointFlags[1] = 1;
  car->wheelGripLimit[1] = car->wheelSlideLimit[1] = 77;
  Phys_ComputeFrictionLimits();
  EXPECT_EQ(car->wheelGripLimit[1], 0);
  EXPECT_EQ(car->wheelSlideLimit[1], 0);
}

TEST_F(Tyres, HoldingBrakeNearStandstillInGear) {
  struct Row {
    const char* what;
    int8_t gear;
    uint8_t throttle;
    int32_t speed, balance, front, rear;
  } rows[] = {
      {"even, standing", 1, 0, 6552, 32768, 3276, 3276},
      {"front biased", 1, 0, 0, 49152, 4914, 1638},
      {"at 0.1", 1, 0, 6553, 32768, 0, 0},
      {"neutral", 0, 0, 0, 32768, 0, 0},
      {"throttle held", 1, 63, 0, 32768, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CarState* car = car_.get();
    car->wheelsOnGround = 0;  // spin in the air, where only the brakes act
    car->gear = r.gear;
    car->throttle = r.throttle;
    car->speed = r.speed;
    car->setupByte4Value = r.balance;
    for (int w = 0; w < 4; ++w) {
      car->wheelSpeeds[w] = U(1);
      car->wheelDriveTorque[w] = 0;
    }
    Phys_ComputeTyreForces();
    EXPECT_EQ(car->wheelDriveTorque[0], -r.front);
    EXPECT_EQ(car->wheelDriveTorque[1], -r.front);
    EXPECT_EQ(car->wheelDriveTorque[2], -r.rear);
    EXPECT_EQ(car->wheelDriveTorque[3], -r.rear);
  }
}

TEST_F(Tyres, BrakesStopAWheelRatherThanReverseIt) {
  CarState* car = car_.get();
  car->wheelsOnGround = 0;
  car->gear = 0;
  car->brake = 63;
  car->brakeTorque = U(1);
  car->setupByte4Value = 32768;
  // 0.5 x 1.0 brake against a spin of 0.1: 10 x dt x 0.5 would take it to -4.9.
  for (int w = 0; w < 4; ++w) car->wheelSpeeds[w] = w < 2 ? 6553 : -6553;
  Phys_ComputeTyreForces();
  for (int w = 0; w < 4; ++w) EXPECT_EQ(car->wheelSpeeds[w], 0) << w;
}

TEST_F(Tyres, PairsWithSpinsApartAreEqualised) {
  struct Row {
    int32_t gap;
    bool equal;
  } rows[] = {{6553, false}, {6554, true}, {-U(1), true}};
  for (const Row& r : rows) {
    CarState* car = car_.get();
    car->wheelsOnGround = 0;
    car->gear = 0;
    car->brake = 0;
    car->brakeTorque = 0;
    car->wheelSpeeds[0] = U(1);
    car->wheelSpeeds[1] = U(1) + r.gap;
    car->wheelSpeeds[2] = car->wheelSpeeds[3] = U(2);
    Phys_ComputeTyreForces();
    const int32_t mean = static_cast<int32_t>((int64_t{U(1)} * 2 + r.gap) >> 1);
    EXPECT_EQ(car->wheelSpeeds[0], r.equal ? mean : U(1)) << r.gap;
    EXPECT_EQ(car->wheelSpeeds[1], r.equal ? mean : U(1) + r.gap) << r.gap;
    EXPECT_EQ(car->wheelSpeeds[2], U(2));
  }
}

// A wheel rolling freely while the ground slides sideways under it at 0.1: no demand
// along it; across it, 0.1 x the weight 300.0 = 30.0. Within the grip limit the whole
// demand acts; above it the sliding force does. Axes normalised through the root table
// come out 65520 long, so the speeds along them are read as 65520/65536 of the
// velocity's components, and the forces hold to about that much.
TEST_F(Tyres, AFreeRollingWheelFeelsOnlyTheSideDemand) {
  struct Row {
    const char* what;
    int32_t grip, slide, force;
  } rows[] = {{"grips", U(100), U(15), U(30)}, {"slides", U(20), U(15), U(15)}};
  constexpr int32_t kAlong = 32760;  // 0.5 along an axis 65520 long
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CarState* car = car_.get();
    car->wheelsOnGround = 1;
    car->onGentleGround = 1;
    car->wheelOnGround[0] = 1;
    car->wheelWeight = U(300);
    car->pointVelocities[0][0] = U(0.5);
    car->pointVelocities[0][2] = U(0.1);
    car->wheelSpeeds[0] = car->wheelSpeeds[1] = 4 * kAlong;
    for (int32_t& t : car->wheelDriveTorque) t = 0;
    car->pointSurface[0][1] = car->pointSurface[0][3] = kFxOne;
    car->wheelGripLimit[0] = r.grip;
    car->wheelSlideLimit[0] = r.slide;
    std::memset(car->pointFrictionForces, 0, sizeof car->pointFrictionForces);
    Phys_ComputeTyreForces();
    EXPECT_EQ(car->wheelSlipA[0], 0);
    EXPECT_EQ(car->wheelSpeeds[0], 4 * kAlong);
    EXPECT_EQ(car->wheelSlipB[0], 6551);
    EXPECT_EQ(car->pointFrictionForces[0][0], 0);
    EXPECT_EQ(car->pointFrictionForces[0][1], 0);
    EXPECT_NEAR(car->pointFrictionForces[0][2], -r.force, r.force / 400);
  }
}

TEST_F(Tyres, FirstGearSpinsTheDrivenWheels) {
  struct Row {
    int32_t split;
    bool front, rear;
  } rows[] = {{kFxOne, true, false}, {0, false, true}, {32768, true, true}};
  for (const Row& r : rows) {
    CarState* car = car_.get();
    car->driveSplit = r.split;
    car->engineSpeed = U(3);
    car->inverseGearRatios[1] = U(2);
    for (int32_t& s : car->wheelSpeeds) s = 7;
    Car_EngageFirstGear(car);
    EXPECT_EQ(car->gear, 1);
    EXPECT_EQ(car->launchTimer, 10);
    EXPECT_EQ(car->engineSpeedShown, U(3));
    for (int w = 0; w < 4; ++w) {
      EXPECT_EQ(car->wheelSpeeds[w], (w < 2 ? r.front : r.rear) ? U(6) : 7) << r.split << " " << w;
    }
  }
}

// A wheel running from level ground onto a face 30 degrees steeper is pushed back along
// the new face: 20.0 x the weight for the one flagged point, times (30 - 10) / 50 of
// the full push, along the face's rising direction scaled by the point's speed up it
// (0.5): about 20 x 300 x 0.4 x 0.5 = 1200 against the motion. Moving away from the
// face, onto a face turned by under 10 degrees, or onto a gentler one, nothing pushes.
TEST_F(Tyres, PushedBackWhenRunningOntoASteeperFace) {
  const double a30 = 30 * M_PI / 180, a5 = 5 * M_PI / 180;
  struct Row {
    const char* what;
    double oldTilt, newTilt;  // radians, the face rising toward +x
    int32_t speed;
    bool pushed;
  } rows[] = {
      {"onto a steeper face", 0, a30, U(0.5), true},
      {"moving away from it", 0, a30, -U(0.5), false},
      {"turned by 5 degrees", 0, a5, U(0.5), false},
      {"onto a gentler face", a30, 0, U(0.5), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CarState* car = car_.get();
    car->wheelOnGround[0] = 1;
    car->pointNormalsPrev[0][0] = U(-std::sin(r.oldTilt));
    car->pointNormalsPrev[0][1] = U(std::cos(r.oldTilt));
    car->pointNormals[0][0] = U(-std::sin(r.newTilt));
    car->pointNormals[0][1] = U(std::cos(r.newTilt));
    car->pointVelocities[0][0] = r.speed;
    std::memset(car->pointFrictionForces, 0, sizeof car->pointFrictionForces);
    Phys_PushBackAtEdges(U(300));
    if (r.pushed) {
      EXPECT_NEAR(car->pointFrictionForces[0][0] / 65536.0, -1200, 1200 * 0.02);
    } else {
      EXPECT_EQ(car->pointFrictionForces[0][0], 0);
    }
    EXPECT_EQ(car->pointFrictionForces[0][1], 0);
    EXPECT_EQ(car->pointFrictionForces[0][2], 0);
  }
}

}  // namespace
