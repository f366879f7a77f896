// Force effects through a recording haptic port (SDL cannot make a virtual haptic):
// conversion to SDL's units, springs emulated by autocentre, effects surviving a
// reconnection, and the force test of the controls screen.
#include "input_fixture.h"

namespace {

using inputtest::InputTest;
using inputtest::RecordingHaptic;
using inputtest::VirtualPad;
using inputtest::Wheel;

// An endless effect at full gain (10000) without a trigger button. Of the types used here, 0 is a
// constant force, 1 a spring and 2 a damper.
FfbEffectParams Params(int type) {
  FfbEffectParams p{};
  p.type = type;
  p.duration = 0xFFFFFFFF;
  p.gain = 10000;
  p.triggerButton = -1;
  return p;
}

class Haptics : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    Input_SetHapticPort(&port_);
  }
  // The base class resets the devices while the recording port is still set, because the open
  // haptic handles are tokens that mean something to this port alone.
  void TearDown() override {
    InputTest::TearDown();
    Input_SetHapticPort(nullptr);
  }
  InputDevice* PlugWheel(VirtualPad** out = nullptr) {
    VirtualPad& wheel = Plug(Wheel());
    // The layer asks whether a joystick is haptic while it updates, so the wheel must be listed
    // before that call.
    port_.haptic.insert(wheel.joystick());
    Input_UpdateDevices();
    if (out) *out = &wheel;
    for (InputDevice& d : gsInputDevices.devices)
      if (d.instanceId == wheel.id()) return &d;
    return nullptr;
  }
  RecordingHaptic port_;
};

// Direction 9000 gives a full positive level, 27000 a full negative one and 0 none. Gain and
// magnitude scale it: 32767 * 5000 / 10000 is 16383.5, rounded to 16384.
TEST(HapticConversion, GameUnitsBecomeSdlUnits) {
  const struct {
    const char* name;
    int32_t direction, magnitude;
    uint32_t gain;
    int16_t level;
  } rows[] = {
      {"pushes one way", 9000, 10000, 10000, 32767}, {"pushes the other", 27000, 10000, 10000, -32767},
      {"no direction, no force", 0, 10000, 10000, 0}, {"half gain", 9000, 10000, 5000, 16384},
      {"negative magnitude", 9000, -5000, 10000, -16384},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    FfbEffectParams p = Params(0);
    p.direction = r.direction;
    p.magnitude = r.magnitude;
    p.gain = r.gain;
    const SDL_HapticEffect e = HapticEffect_Convert(p);
    EXPECT_EQ(e.type, SDL_HAPTIC_CONSTANT);
    EXPECT_EQ(e.constant.level, r.level);
    EXPECT_EQ(e.constant.length, SDL_HAPTIC_INFINITY);
    EXPECT_EQ(e.constant.direction.type, SDL_HAPTIC_CARTESIAN);
    // The axis is the same in every row; the side of the push is carried by the sign of the level.
    EXPECT_EQ(e.constant.direction.dir[0], 1);
  }
  FfbEffectParams p = Params(0);
  // Times go in as microseconds and come out as milliseconds, so 400000 becomes 400.
  p.duration = 400000;
  // Button codes start at 48, while SDL counts buttons from 1 and keeps 0 for none: 50 - 48 + 1 is
  // 3.
  p.triggerButton = 48 + 2;
  p.attackLevel = 10000;
  p.fadeTime = 250000;
  SDL_HapticEffect e = HapticEffect_Convert(p);
  EXPECT_EQ(e.constant.length, 400u);
  EXPECT_EQ(e.constant.button, 3);
  EXPECT_EQ(e.constant.attack_level, 65535);
  EXPECT_EQ(e.constant.fade_length, 250);

  FfbEffectParams c = Params(7);  // above 4: friction
  // Gain halves the coefficient to 16383.5, which is cut to 16383 here, unlike the constant level,
  // which is rounded. The saturation is not scaled by gain.
  c.gain = 5000;
  c.coefficient = 10000;
  // Out-of-range input is clamped: this offset stops at -32767, and the negative dead band below
  // becomes 0.
  c.offset = -20000;
  c.saturation = 10000;
  c.deadBand = -3;
  e = HapticEffect_Convert(c);
  EXPECT_EQ(e.type, SDL_HAPTIC_FRICTION);
  EXPECT_EQ(e.condition.left_coeff[0], 16383);
  EXPECT_EQ(e.condition.right_sat[0], 65535);
  EXPECT_EQ(e.condition.center[0], -32767);
  EXPECT_EQ(e.condition.deadband[0], 0);
  EXPECT_EQ(e.condition.left_coeff[1], 0);  // first axis only
}

TEST_F(Haptics, WheelLineNamesItsForceFeatures) {
  port_.features = SDL_HAPTIC_CONSTANT | SDL_HAPTIC_SINE | SDL_HAPTIC_AUTOCENTER | SDL_HAPTIC_GAIN;
  InputDevice* d = PlugWheel();
  ASSERT_NE(d, nullptr);
  EXPECT_NE(d->haptic, nullptr);
  EXPECT_NE(Log().find("1 hats, force feedback (constant sine autocentre gain); GUID"), std::string::npos) << Log();
  // Opening a wheel that has autocentre ends with switching it off, so it does not fight the
  // game's own forces.
  EXPECT_EQ(port_.calls.back(), "autocentre 0");
  EXPECT_EQ(Input_FindFeedbackDevice(0), d);
  EXPECT_EQ(Input_GetForceScale(0), 32768);
  d->profile->force = 150;
  // The scale follows the profile's force in proportion: 32768 * 150 / 100 is 49152.
  EXPECT_EQ(Input_GetForceScale(0), 49152);
}

TEST_F(Haptics, HapticWithoutUsefulEffectsIsClosed) {
  // Sine and gain alone do not make a device useful. It is opened to read its features and closed
  // again at once.
  port_.features = SDL_HAPTIC_SINE | SDL_HAPTIC_GAIN;
  InputDevice* d = PlugWheel();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->haptic, nullptr);
  EXPECT_EQ(port_.calls, (std::vector<std::string>{"open", "close"}));
  EXPECT_EQ(Input_FindFeedbackDevice(0), nullptr);
}

TEST_F(Haptics, SpringPlayedThroughAutocentre) {
  port_.features = SDL_HAPTIC_CONSTANT | SDL_HAPTIC_AUTOCENTER;
  InputDevice* d = PlugWheel();
  FfbEffectParams p = Params(1);
  p.coefficient = 5000;
  // Drops the calls made while connecting, so the list compared below holds just those of the new
  // effect.
  port_.calls.clear();
  HapticEffect* spring = HapticEffect_New(d, p);
  ASSERT_NE(spring, nullptr);
  EXPECT_TRUE(spring->emulatedAutocentre);
  // No effect exists on the device, hence the id -1; the spring is played through the autocentre
  // strength, a percentage. A coefficient of 5000 gives 50, and a negative one gives 0.
  EXPECT_EQ(spring->sdlEffect, -1);
  EXPECT_EQ(port_.calls, (std::vector<std::string>{"autocentre 0"}));
  HapticEffect_Start(spring);
  EXPECT_EQ(port_.calls.back(), "autocentre 50");
  EXPECT_EQ(HapticEffect_IsPlaying(spring), 1);
  p.coefficient = -100;
  HapticEffect_Update(spring, p);
  EXPECT_EQ(port_.calls.back(), "autocentre 0");
  p.coefficient = 9000;
  HapticEffect_Update(spring, p);
  EXPECT_EQ(port_.calls.back(), "autocentre 90");
  InputDevice_StopEffects(d);
  EXPECT_EQ(port_.calls.back(), "autocentre 0");
  EXPECT_EQ(HapticEffect_IsPlaying(spring), 0);
  // Started again so that the deletion meets a playing spring and has to release the autocentre
  // itself.
  HapticEffect_Start(spring);
  HapticEffect_Delete(spring);
  EXPECT_EQ(port_.calls.back(), "autocentre 0");
  EXPECT_TRUE(d->effects.empty());
  EXPECT_EQ(HapticEffect_New(nullptr, p), nullptr);
}

TEST_F(Haptics, SpringWithoutSpringOrAutocentreIsLoggedAndNeverPlays) {
  port_.features = SDL_HAPTIC_CONSTANT;
  InputDevice* d = PlugWheel();
  HapticEffect* spring = HapticEffect_New(d, Params(1));
  // An unsupported effect still yields an object, so callers can start and delete it as usual
  // while nothing reaches the device.
  ASSERT_NE(spring, nullptr);
  EXPECT_EQ(spring->sdlEffect, -1);
  EXPECT_FALSE(spring->emulatedAutocentre);
  EXPECT_NE(Log().find("force feedback: Test Wheel has no spring: effect not supported"), std::string::npos) << Log();
  port_.calls.clear();
  HapticEffect_Start(spring);
  EXPECT_TRUE(port_.calls.empty());
  HapticEffect_Delete(spring);
}

TEST_F(Haptics, StartedEffectsRunAgainAfterReconnection) {
  VirtualPad* wheel = nullptr;
  InputDevice* d = PlugWheel(&wheel);
  HapticEffect* constant = HapticEffect_New(d, Params(0));
  HapticEffect* damper = HapticEffect_New(d, Params(2));
  // The damper is created but left stopped, so the reconnection can show that it is not started.
  HapticEffect_Start(constant);
  EXPECT_EQ(constant->sdlEffect, 0);
  EXPECT_EQ(damper->sdlEffect, 1);

  wheel->Detach();
  Input_UpdateDevices();
  EXPECT_EQ(constant->sdlEffect, -1);
  EXPECT_EQ(d->haptic, nullptr);
  FfbEffectParams p = Params(0);
  p.magnitude = 5000;
  p.direction = 9000;
  HapticEffect_Update(constant, p);  // kept for when the wheel comes back

  wheel->Attach();
  // Attach opened a new joystick handle, and the port knows haptic joysticks by handle, so the
  // wheel is listed again.
  port_.haptic.insert(wheel->joystick());
  port_.calls.clear();
  Input_UpdateDevices();
  EXPECT_EQ(d->instanceId, wheel->id());
  // Ids 0 and 1 are spent, so the constant force returns as 2 and runs again; the damper (SDL type
  // 256) is created without a run.
  EXPECT_EQ(port_.calls, (std::vector<std::string>{"open", "autocentre 0", "create 1", "run 2", "create 256"}));
  // The magnitude of 5000 set while the wheel was away was kept and used for the new effect.
  EXPECT_EQ(port_.effects[2].constant.level, 16384);
  HapticEffect_Delete(constant);
  EXPECT_EQ(port_.calls.back(), "destroy 2");
  HapticEffect_Delete(damper);
}

TEST_F(Haptics, ForceTestOfTheControlsScreen) {
  port_.features = SDL_HAPTIC_CONSTANT | SDL_HAPTIC_SINE;
  InputDevice* d = PlugWheel();
  const int index = Controls_CountMenuProfiles() - 1;
  ASSERT_EQ(Controls_GetMenuProfileKind(index), 3);
  EXPECT_EQ(Controls_HasForceFeedback(index), 1);
  port_.calls.clear();
  // Setting 5 is the force. The test is a sine (SDL type 2) lasting 900 ms; at force 50 its
  // magnitude is a quarter of 32767, about 8192.
  Controls_SetProfileSetting(index, 5, 50);  // force 50 %: a test plays at once
  EXPECT_EQ(d->profile->force, 50);
  EXPECT_EQ(port_.calls, (std::vector<std::string>{"create 2", "run 0"}));
  EXPECT_EQ(port_.effects[0].periodic.magnitude, 8192);
  EXPECT_EQ(port_.effects[0].periodic.length, 900u);
  Controls_PlayForceTest(index);  // the same effect again
  EXPECT_EQ(port_.calls.back(), "run 0");
  EXPECT_EQ(port_.calls[port_.calls.size() - 2], "update 0");

  port_.features = SDL_HAPTIC_CONSTANT;
  // The record keeps its own copy of the features, so changing the port alone would not affect a
  // wheel already connected.
  d->hapticFeatures = SDL_HAPTIC_CONSTANT;
  // With -1 the record has no test effect to update, which forces the creation that the port then
  // refuses.
  d->testEffect = -1;
  port_.refuseCreate = true;
  Controls_PlayForceTest(index);
  EXPECT_NE(Log().find("force feedback: Test Wheel cannot play a test: effect not supported"), std::string::npos);
  EXPECT_EQ(d->testEffect, -1);
}

}  // namespace
