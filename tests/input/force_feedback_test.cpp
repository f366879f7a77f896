// The race's force feedback: effects set up at race start, strengths from scripted car
// states, only changed strengths sent, jolts and impacts, muting, and gamepad rumble.
#include "core/cleanup.h"
#include "core/fxmath.h"
#include "core/session.h"
#include "top/boot.h"
#include "input_fixture.h"

namespace {

using inputtest::InputTest;
using inputtest::Pad;
using inputtest::RecordingHaptic;
using inputtest::VirtualPad;
using inputtest::Wheel;

constexpr int32_t kOne = 65536;

// Both front wheels down on a grippy surface (slide grip 0.5, factor 1.0).
FfbCarInputs OnTheGround(int32_t speed) {
  FfbCarInputs c{};
  for (int k = 0; k < 2; ++k) {
    c.wheelDown[k] = 1;
    c.slideGrip[k] = kOne / 2;
    c.slideGripFactor[k] = kOne;
  }
  c.speed = speed;
  return c;
}

class ForceFeedback : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    depth_ = Cleanup_GetDepth();
    Input_SetHapticPort(&port_);
    Session_SetLocalRacerCount(1);
    Math_BuildTables();  // impact lengths
  }
  void TearDown() override {
    Cleanup_Unwind(depth_);
    InputTest::TearDown();
    Input_SetHapticPort(nullptr);
  }
  // A wheel with spring, damper and constant force as player 1's controller, then the
  // race start and the racing phase.
  void StartWithWheel() {
    VirtualPad& wheel = Plug(Wheel());
    port_.haptic.insert(wheel.joystick());
    Input_UpdateDevices();
    Game_InitControllers();
    Input_LoadControllerFile();
    Input_PollAll();
    const int controllers[1] = {Input_GetRowDevice(0)};
    Ffb_StartRace(1, controllers);
    Ffb_Activate();
    Util_SetRandomSeed(400);
  }
  int Updates() const {
    int n = 0;
    for (const std::string& c : port_.calls) n += c.rfind("update", 0) == 0;
    return n;
  }
  std::vector<int32_t> Targets() const {
    int32_t t[3];
    Ffb_GetTargets(0, t);
    return {t[0], t[1], t[2]};
  }
  RecordingHaptic port_;
  int depth_ = 0;
};

TEST_F(ForceFeedback, RaceStartRunsThreeEffectsAtZeroStrength) {
  StartWithWheel();
  ASSERT_EQ(port_.effects.size(), 3u);
  EXPECT_EQ(port_.effects[0].type, SDL_HAPTIC_SPRING);
  EXPECT_EQ(port_.effects[1].type, SDL_HAPTIC_DAMPER);
  EXPECT_EQ(port_.effects[2].type, SDL_HAPTIC_CONSTANT);
  EXPECT_EQ(port_.effects[0].condition.right_coeff[0], 0);
  EXPECT_EQ(port_.effects[1].condition.right_coeff[0], 0);
  EXPECT_EQ(port_.effects[2].constant.level, 0);
  EXPECT_EQ(port_.effects[0].condition.length, SDL_HAPTIC_INFINITY);
  for (const char* run : {"run 0", "run 1", "run 2"})
    EXPECT_NE(std::find(port_.calls.begin(), port_.calls.end(), run), port_.calls.end()) << run;
}

TEST_F(ForceFeedback, StrengthsFollowTheFrontWheels) {
  StartWithWheel();
  const struct {
    const char* name;
    FfbCarInputs car;
    int32_t spring, damper, force;
  } rows[] = {
      // At a standstill the spring is gone and the damper holds 0.3 m + 0.5, here doubled past 1.0.
      {"standing still", OnTheGround(0), 0, 10000, 0},
      // Wheel 1 grips less (0.357 against 0.6): the wheel pulls towards wheel 0.
      {"uneven grip", [] {
         FfbCarInputs c = OnTheGround(kOne);
         c.slideGrip[1] = kOne / 4;
         return c;
       }(), 5829, 2872, -1941},
      // Sliding sideways at 0.5 softens both; the damper goes below zero.
      {"sliding", [] {
         FfbCarInputs c = OnTheGround(kOne);
         c.slideGrip[1] = kOne / 4;
         c.velocitySide = -kOne / 2;
         return c;
       }(), 0, -3128, -1941},
      // Slower than 0.5 the grip difference does not steer.
      {"slow", [] {
         FfbCarInputs c = OnTheGround(kOne / 2);
         c.slideGrip[1] = kOne / 4;
         return c;
       }(), 5829, 2872, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Ffb_Step(0, &r.car);
    EXPECT_EQ(Targets(), (std::vector<int32_t>{r.spring, r.damper, r.force}));
  }
}

TEST_F(ForceFeedback, OnlyChangedStrengthsReachTheWheel) {
  StartWithWheel();
  FfbCarInputs car = OnTheGround(kOne);
  car.slideGrip[1] = kOne / 4;
  const int before = Updates();
  Ffb_Step(0, &car);
  EXPECT_EQ(Updates(), before + 3);
  // What SDL receives: coefficients scaled to its range, the force as a signed level.
  EXPECT_EQ(port_.effects[0].condition.right_coeff[0], 19099);
  EXPECT_EQ(port_.effects[2].constant.level, 6360);
  Ffb_Step(0, &car);
  EXPECT_EQ(Updates(), before + 3) << "the same targets again send nothing";

  // The pause mutes; the next step sends the forces again.
  Ffb_Mute();
  EXPECT_EQ(Updates(), before + 6);
  EXPECT_EQ(port_.effects[2].constant.level, 0);
  Ffb_Step(0, &car);
  EXPECT_EQ(Updates(), before + 9);
  EXPECT_EQ(port_.effects[2].constant.level, 6360);

  // Deactivated, steps compute and send nothing.
  Ffb_Deactivate();
  const int off = Updates();
  Ffb_Step(0, &car);
  EXPECT_EQ(Updates(), off);
  EXPECT_EQ(Targets(), (std::vector<int32_t>{0, 0, 0}));
}

TEST_F(ForceFeedback, SideImpactJoltsTheWheelUntilTheEleventhStep) {
  StartWithWheel();
  const FfbCarInputs car = OnTheGround(0);
  const int32_t impulse[3] = {0, 0, kOne / 2};
  Ffb_RecordImpact(0, impulse, 1);
  std::vector<int32_t> forces;
  for (int s = 0; s < 12; ++s) {
    Ffb_Step(0, &car);
    forces.push_back(Targets()[2]);
  }
  // The road noise rides on the impact, never above the jolt that pulls the other way.
  // The eleventh step still feels what is left; after it both are gone.
  EXPECT_LT(forces[0], -5000);
  for (int s = 0; s < 11; ++s) EXPECT_LE(forces[s], 0) << s;
  EXPECT_EQ(forces[11], 0);

  // Impacts of cars without a local player change nothing.
  Ffb_RecordImpact(5, impulse, 1);
  Ffb_Step(0, &car);
  EXPECT_EQ(Targets()[2], 0);
}

TEST_F(ForceFeedback, RoadNoiseChangesSignEveryStep) {
  StartWithWheel();
  FfbCarInputs car = OnTheGround(kOne);
  car.bumpHeight[0] = car.bumpHeight[1] = kOne / 4;
  int previous = 0;
  for (int s = 0; s < 6; ++s) {
    Ffb_Step(0, &car);
    const int32_t force = Targets()[2];
    ASSERT_NE(force, 0) << s;
    if (s > 0) {
      EXPECT_NE(force > 0, previous > 0) << s;
    }
    previous = force;
  }
}

TEST_F(ForceFeedback, ImpactsRumbleAGamepad) {
  VirtualPad& pad = Plug(Pad());
  Input_UpdateDevices();
  Game_InitControllers();
  Input_LoadControllerFile();
  Input_PollAll();
  const int controllers[1] = {Input_GetRowDevice(0)};
  Ffb_StartRace(1, controllers);
  Ffb_Activate();
  const int32_t impulse[3] = {kOne, 0, 0};
  Ffb_RecordImpact(0, impulse, 0);
  const FfbCarInputs car = OnTheGround(0);
  Ffb_Step(0, &car);
  ASSERT_FALSE(pad.rumbles.empty());
  // Impact 1.0 less one step's decay: 0.9 on the low motor, half that on the high one.
  EXPECT_EQ(pad.rumbles.back().low, 58982);
  EXPECT_EQ(pad.rumbles.back().high, 29490);
}

}  // namespace
