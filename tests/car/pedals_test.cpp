// Pedals and steering response: quarter-sine ramps of the keys, direct analogue pedals,
// key steering with centring and the analogue steering lock, worked out by hand from
// the rates (0.05 throttle and brake, 0.1 handbrake, 0.075 steering, 0.2 centring).
#include <gtest/gtest.h>

#include <memory>

#include "car/car.h"
#include "car/car_events.h"
#include "car/car_stages.h"
#include "car/imports.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/session.h"

namespace {

constexpr int32_t kPower = 20972, kBrake = 52406;

class PedalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Math_BuildTables();
    SimClock_SetRate(25 << 16);  // one step is 1.0 long
    bonus_ = gsGameInfo.bonusActive;
    gsGameInfo.bonusActive = 0;
    imports_ = gsCarImports;
    session_ = *Session_GetRaceSession();
    car_ = std::make_unique<CarState>();
    CarState& c = *car_;
    for (int k = 0; k < 3; ++k) c.frameMatrix[5 * k] = kFxOne;
    c.frameMatrix[15] = kFxOne;
    c.enginePower = kPower;
    c.brakePower = kBrake;
    c.handbrakePower = 32768;
    c.throttleRate = c.brakeRate = 3276;
    c.handbrakeRate = 6553;
    c.centreRate = 13107;
    c.steerRates[0] = 4915;
    c.steerRates[1] = 21845;
    c.steerLock = 682;
    c.setupByte6Params[0] = 4585;
    c.setupByte6Params[1] = 13102;
    c.setupByte6Params[2] = kFxOne;
  }
  void TearDown() override {
    gsGameInfo.bonusActive = bonus_;
    gsCarImports = imports_;
    *Session_GetRaceSession() = session_;
  }
  CarState& car() { return *car_; }
  void Step() { Car_ApplyControls(car_.get()); }

  std::unique_ptr<CarState> car_;
  uint8_t bonus_ = 0;
  CarImports imports_{};
  RaceSession session_{};
};

TEST_F(PedalsTest, KeyThrottleRampsUpInTwentyStepsAndDownInTen) {
  for (int step = 1; step <= 20; ++step) {
    car().throttle = 63;
    Step();
    if (step == 19) {
      EXPECT_LT(car().throttleTorque, kPower);
    }
  }
  // 20 x 3276 = 65520: sine table index round(65520 x 90 / 5760) = 1024, sin 90 = 1.0.
  EXPECT_EQ(car().throttleRamp, 65520);
  EXPECT_EQ(car().throttleTorque, kPower);
  // Released it falls twice as fast; the engine pulls on and the byte reads 63 meanwhile.
  for (int step = 1; step <= 10; ++step) {
    SCOPED_TRACE(step);
    car().throttle = 0;
    Step();
    EXPECT_EQ(car().throttleRamp, 65520 - step * 6552);
    if (step < 10) {
      EXPECT_GT(car().throttleTorque, 0);
      EXPECT_EQ(car().throttle, 63);
    }
  }
  EXPECT_EQ(car().throttleTorque, 0);
  EXPECT_EQ(car().throttle, 0);
  car().throttle = 0;
  Step();
  EXPECT_EQ(car().throttleRamp, 0);
}

TEST_F(PedalsTest, RampFollowsTheQuarterSine) {
  // After 10 steps the ramp is 32760: index round(32760 x 90 / 5760) = 512, sin 45 degrees.
  for (int i = 0; i < 10; ++i) {
    car().throttle = car().brake = 63;
    car().handbrake = 1;
    Step();
  }
  const int32_t sin45 = gaSineTable[512];
  EXPECT_NEAR(sin45, 46341, 2);
  EXPECT_EQ(car().throttleTorque, Math_FxMul(sin45, kPower));
  EXPECT_EQ(car().brakeTorque, Math_FxMul(sin45, kBrake));
  EXPECT_EQ(car().handbrakeTorque, 32768);  // 10 x 0.1 passes 1.0: held at full
  EXPECT_EQ(car().braking, 1);
  // Releasing the brake and handbrake drops them at once.
  car().throttle = 63;
  car().brake = 0;
  car().handbrake = 0;
  Step();
  EXPECT_EQ(car().brakeTorque, 0);
  EXPECT_EQ(car().brakeRamp, 0);
  EXPECT_EQ(car().handbrakeTorque, 0);
  EXPECT_EQ(car().braking, 0);
}

TEST_F(PedalsTest, DirectPedals) {
  struct Row {
    const char* name;
    int reverseSwap;
    uint8_t throttle, brake;
    int32_t brakeBefore, throttleTorque, brakeTorque;
  } rows[] = {
      // fraction(32) = 33280: throttle 33280 x 20972 >> 16.
      {"half throttle", 0, 32, 0, 0, 10649, 0},
      // brake 63 -> target 52406, far from 0: 0.14 of the way (9175).
      {"brake from rest", 0, 0, 63, 0, 0, 7336},
      // within 5 % of the brake power: straight to the target.
      {"brake near target", 0, 0, 63, 50000, 0, 52406},
      // automatic reverse: the brake pedal drives, the brake is off.
      {"reverse", 1, 0, 63, 30000, kPower, 0},
      {"released", 0, 0, 0, 30000, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    car().throttleDirect = car().brakeDirect = 1;
    car().reverseSwap = r.reverseSwap;
    car().throttle = r.throttle;
    car().brake = r.brake;
    car().brakeTorque = r.brakeBefore;
    Step();
    EXPECT_EQ(car().throttleTorque, r.throttleTorque);
    EXPECT_EQ(car().brakeTorque, r.brakeTorque);
  }
}

TEST_F(PedalsTest, KeySteeringMovesAtItsRateAndCentresExactly) {
  // Bit 1 clear: a flat 0.075 a step; bit 0 clear: the full lock of 682 steps.
  car().handlingFlags = 0;
  int16_t last = 0;
  for (int step = 1; step <= 30; ++step) {
    SCOPED_TRACE(step);
    car().steerLeft = 63;
    Step();
    const int32_t expected = step * 4915 < kFxOne ? step * 4915 : kFxOne;
    EXPECT_EQ(car().steerPosition, expected);
    // The angle follows at no more than 34 steps a step; left is negative.
    EXPECT_LE(last - car().steerAngle, 34);
    EXPECT_LE(car().steerAngle, 0);
    last = car().steerAngle;
  }
  EXPECT_EQ(car().steerAngle, -682);
  EXPECT_EQ(car().steerAngleDrawn, -682);  // twice the angle, within the lock
  // Released: 0.2 a step back, stopping at 0 (65536 - 5 x 13107 = 1, then 0).
  for (int step = 1; step <= 6; ++step) {
    car().steerLeft = 0;
    Step();
  }
  EXPECT_EQ(car().steerPosition, 0);
  car().steerLeft = 0;
  Step();
  EXPECT_EQ(car().steerPosition, 0);
}

TEST_F(PedalsTest, BothSteeringBytesSteerRight) {
  car().handlingFlags = 0;
  car().steerLeft = car().steerRight = 63;
  Step();
  EXPECT_EQ(car().steerPosition, -4915);
  EXPECT_GT(car().steerAngle, 0);
}

TEST_F(PedalsTest, SurfaceSlowsKeySteering) {
  car().handlingFlags = 0;
  car().pointSurface[0][5] = car().pointSurface[1][5] = 13107;  // s = 0.2
  car().steerLeft = 63;
  Step();
  EXPECT_EQ(car().steerPosition, Math_FxMul(4915, 52429));  // 0.075 x (1 - 0.2)
}

TEST_F(PedalsTest, AnalogueLockFallsWithForwardSpeed) {
  struct Row {
    int32_t forwardSpeed;
    int16_t angle;
  } rows[] = {
      {0, 682},
      {65536, 455},       // lock x (1 - 0.3333): 43691 x 682 x 5760 / 65536 / 5760 = 454.7
      {2 << 16, 227},     // 1 - 0.6666
      {3 << 16, 205},     // limited to 0.7 off: 19661 x 682 / 65536 = 204.6
      {-(3 << 16), 205},  // backwards as forwards
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.forwardSpeed);
    car().handlingFlags = 1;
    car().steerMode = 2;
    car().velocity[0] = r.forwardSpeed;
    car().steerRight = 63;
    car().steerLeft = 0;
    Step();
    EXPECT_EQ(car().steerAngle, r.angle);
  }
}

TEST_F(PedalsTest, AssistedStickTurnsAtTheSetupRate) {
  car().handlingFlags = 0;
  car().steerMode = 1;
  car().steerRight = 63;
  Step();
  // o = 0 - 682; from the centre the turn rate 4585: 682 x 4585 / 65536 = 47.7 -> 48.
  EXPECT_EQ(car().steerAngle, 48);
  // Back toward the centre the return rate applies: o = 48 - 0, 48 x 13102 / 65536 = 9.6 -> 10.
  car().steerRight = 0;
  Step();
  EXPECT_EQ(car().steerAngle, 38);
  // Within 32 of the target it snaps.
  car().steerAngle = 20;
  Step();
  EXPECT_EQ(car().steerAngle, 0);
}

TEST_F(PedalsTest, BoostOptionTakesTheHandbrake) {
  gsGameInfo.bonusActive = 1 << 5;
  Seq_SetState(&Session_GetRaceSession()->slots[0], 8, 0);  // the race is running
  struct Row {
    int32_t speed, fade, push;
  } rows[] = {
      {2 << 16, 65536, 16384},     // full boost: a quarter of 1.0 along the forward row
      {0x2e000, 32768, 8192},      // 12 - 4 x 2.875 = 0.5
      {0x38000, 0, 0},             // 3.5: no boost and no braking
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.speed);
    car().speed = r.speed;
    car().impactSpeed[0] = 0;
    car().handbrake = 1;
    car().handbrakeTorque = 0;
    Step();
    EXPECT_EQ(car().boostFade, r.fade);
    EXPECT_EQ(car().impactSpeed[0], r.push);
    EXPECT_EQ(car().handbrake, 0);
    EXPECT_EQ(car().handbrakeTorque, 0);
  }
  // Outside the running race the handbrake works as usual.
  Seq_SetState(&Session_GetRaceSession()->slots[0], 7, 0);
  car().handbrake = 1;
  Step();
  EXPECT_GT(car().handbrakeTorque, 0);
}

// A local racer's run played back after it was recorded while racing boosts as it did;
// a recording made in another mode, or another car's, brakes with the handbrake.
TEST_F(PedalsTest, BoostInThePlaybackOfARunRecordedWhileRacing) {
  gsGameInfo.bonusActive = 1 << 5;
  Seq_SetState(&Session_GetRaceSession()->slots[0], 10, 0);  // the after-run replay
  const int savedRacers = Session_GetLocalRacerCount();
  Session_SetLocalRacerCount(1);
  const struct {
    const char* name;
    int8_t slot;
    uint32_t recordedRacing;
    bool boosts;
  } rows[] = {
      {"own run recorded racing", 0, 1u << 0, true},
      {"own run recorded in another mode", 0, 0, false},
      {"another racer's car", 1, 1u << 1, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Car_SetRecordedRacingCars(r.recordedRacing);
    car().slot = r.slot;
    car().speed = 2 << 16;
    car().impactSpeed[0] = 0;
    car().handbrake = 1;
    car().handbrakeTorque = car().handbrakeRamp = 0;
    Step();
    EXPECT_EQ(car().impactSpeed[0], r.boosts ? 16384 : 0);
    EXPECT_EQ(car().handbrakeTorque > 0, !r.boosts);
  }
  Car_SetRecordedRacingCars(0);
  Session_SetLocalRacerCount(savedRacers);
}

// The marker option: the handbrake never brakes, and in the runs that have markers a
// held handbrake asks for one once the car may move.
TEST_F(PedalsTest, MarkerOptionTurnsTheHandbrakeIntoAMarkerButton) {
  gsGameInfo.bonusActive = 1 << 0;
  const uint32_t savedWord = gsSessionSettings.word0;
  const struct {
    const char* name;
    uint32_t sessionBits;
    int gearsEnabled;
    int32_t handbrake;
    int markers;
  } rows[] = {
      {"challenge", 1u << 24, 1, 1, 1},
      {"super-special race", 1u << 27, 1, 1, 1},
      {"plain rally", 0, 1, 1, 0},
      {"waiting at the start", 1u << 24, 0, 1, 0},
      {"button up", 1u << 24, 1, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    gsSessionSettings.word0 = r.sessionBits;
    CarEvents_Clear();
    car().slot = 1;
    car().gearsEnabled = r.gearsEnabled;
    car().handbrake = r.handbrake;
    car().handbrakeTorque = car().handbrakeRamp = 0;
    Step();
    int markers = 0;
    for (int e = 0; e < CarEvents_Count(); ++e)
      if (CarEvents_Get()[e].kind == CarEventKind::kFireProjectile && CarEvents_Get()[e].slot == 1) ++markers;
    EXPECT_EQ(markers, r.markers);
    EXPECT_EQ(car().handbrake, 0);
    EXPECT_EQ(car().handbrakeTorque, 0);
  }
  CarEvents_Clear();
  gsSessionSettings.word0 = savedWord;
}

}  // namespace
