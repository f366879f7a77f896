// Action values from bindings: axis shaping, hold latches and fresh presses, analogue
// modes, rumble pacing, the suspended flag and the key-number table.
#include "input_fixture.h"

namespace {

using inputtest::FakeClock;
using inputtest::InputTest;
using inputtest::Pad;
using inputtest::VirtualPad;
using inputtest::Wheel;

// Drives the input layer with virtual controllers and a fake clock and checks the values and flags
// that come out. A test plugs a pad or wheel, sets buttons and axes and calls Input_UpdateDevices,
// which takes the new state into the shared gsInputDevices; latches and the last used device are
// read after that. The shaping test evaluates hand-made profiles directly instead. Action values
// run from 0 to 65536 for full.
class Actions : public InputTest {
 protected:
  InputDevice* Record(const VirtualPad& pad) {
    for (InputDevice& d : gsInputDevices.devices)
      if (d.instanceId == pad.id()) return &d;
    return nullptr;
  }
  static ControlsProfile Profile(const char* name, int action, const char* input, int deadzone, int saturation,
                                 int curve = 0) {
    ControlsProfile p;
    // The name has to be set before the parse, because the section decides which input names are
    // taken: "button3" is refused under "gamepad" but read under "joystick".
    p.name = name;
    ControlsProfile_ParseAction(&p, action, input);
    p.deadzone = deadzone;
    p.saturation = saturation;
    p.steeringCurve = curve;
    return p;
  }
};

// Half a stick is about 32768; the 2 percent dead zone takes off about 1311, and the 31457 left of
// 64225 scales to about 32100. A wheel axis bound whole reads 32768 at its middle: curve 100 gives
// 0.5 cubed, 8192, and curve 50 the mean of the two, 20480.
TEST_F(Actions, AxisShaping) {
  VirtualPad& pad = Plug(Pad());
  VirtualPad& wheel = Plug(Wheel({0, -32768, -32768}));
  Input_UpdateDevices();
  const InputDevice* padDev = Record(pad);
  const InputDevice* wheelDev = Record(wheel);
  ASSERT_TRUE(padDev && wheelDev);

  struct Row {
    const char* name;
    const InputDevice* device;
    const char* profile;
    int action;
    const char* input;
    int deadzone, saturation, curve;
    // Axes that a row does not list keep their earlier value. The stick rows set both axis 0 and
    // axis 1, since the two are shaped together as a circle and a leftover y would change x.
    std::vector<std::pair<int, int16_t>> axes;  // axis, value
    int32_t expected;
  };
  const Row rows[] = {
      {"half stick through the dead zone", padDev, "gamepad", 1, "leftx+", 2, 100, 0, {{0, 16384}, {1, 0}}, 32100},
      {"inside the dead zone", padDev, "gamepad", 1, "leftx+", 2, 100, 0, {{0, 655}, {1, 0}}, 0},
      {"saturation below 100 gives full early", padDev, "gamepad", 1, "leftx+", 2, 50, 0, {{0, 16384}, {1, 0}}, 65536},
      {"diagonal at full throw is full on x", padDev, "gamepad", 0, "leftx-", 0, 95, 0, {{0, -32767}, {1, -32767}},
       65536},
      {"diagonal at full throw is full on y", padDev, "gamepad", 12, "lefty-", 0, 95, 0, {{0, -32767}, {1, -32767}},
       65536},
      {"negative half doubles", padDev, "gamepad", 0, "leftx-", 0, 100, 0, {{0, -16384}, {1, 0}}, 32768},
      {"trigger is not shaped to a circle", padDev, "gamepad", 2, "righttrigger", 0, 100, 0, {{5, 32767}}, 65536},
      {"curve 100 cubes a steering axis", wheelDev, "device x", 0, "axis0", 0, 100, 100, {{0, 0}}, 8192},
      {"curve 50 is halfway", wheelDev, "device x", 1, "axis0", 0, 100, 50, {{0, 0}}, 20480},
      {"curve leaves other actions alone", wheelDev, "device x", 2, "axis0", 0, 100, 100, {{0, 0}}, 32768},
      {"pedal resting low, released", wheelDev, "device x", 2, "axis1+", 0, 100, 0, {{1, -32768}}, 0},
      {"pedal resting low, pressed fully", wheelDev, "device x", 2, "axis1+", 0, 100, 0, {{1, 32767}}, 65536},
      {"pedal resting low, halfway", wheelDev, "device x", 2, "axis1+", 0, 100, 0, {{1, 0}}, 32768},
      {"pedal toward its rest gives nothing", wheelDev, "device x", 2, "axis1-", 0, 100, 0, {{1, 32767}}, 0},
      {"axis past the count reads 0", wheelDev, "device x", 2, "axis9", 0, 100, 0, {}, 0},
      {"button past the count reads 0", wheelDev, "device x", 2, "button40", 0, 100, 0, {}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    VirtualPad& v = row.device == padDev ? pad : wheel;
    for (const auto& [axis, value] : row.axes) v.Axis(axis, value);
    // No Input_UpdateDevices runs in this loop, so SDL has to take in the new axis values here.
    SDL_UpdateJoysticks();
    const ControlsProfile p = Profile(row.profile, row.action, row.input, row.deadzone, row.saturation, row.curve);
    uint8_t axisActive = 0, digitalActive = 0;
    EXPECT_EQ(Input_EvaluateAction(row.device, &p, row.action, &axisActive, &digitalActive), row.expected);
    // The axis flag needs more than a quarter of full: the curve 100 row gives 8192 and stays
    // inactive, the curve 50 row gives 20480 and counts.
    EXPECT_EQ(axisActive, row.expected > 16384);
    EXPECT_EQ(digitalActive, 0);
    // Without a device only keys count.
    EXPECT_EQ(Input_EvaluateAction(nullptr, &p, row.action, nullptr, nullptr), 0);
  }
}

// A button already down when its controller appears has its value at once but is no press, so
// plugging in with a button held changes neither the last used device nor the menu profile.
TEST_F(Actions, HeldInputsGiveNoFreshPressUntilPressedAgain) {
  VirtualPad& pad = Plug(Pad());
  pad.Button(SDL_GAMEPAD_BUTTON_SOUTH, true);  // held while plugged in
  Input_UpdateDevices();
  InputDevice* d = Record(pad);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Input_GetActionValue(0, kActionHandbrake), 65536);
  EXPECT_FALSE(d->used);
  EXPECT_EQ(gsInputDevices.players[0].lastDevice, nullptr);
  EXPECT_EQ(Controls_FindActiveMenuProfile(), -1);

  pad.Button(SDL_GAMEPAD_BUTTON_SOUTH, false);
  Input_UpdateDevices();
  pad.Button(SDL_GAMEPAD_BUTTON_SOUTH, true);
  Input_UpdateDevices();
  EXPECT_TRUE(d->used);
  EXPECT_EQ(gsInputDevices.players[0].lastDevice, d);
  EXPECT_EQ(gsInputDevices.lastUsedProfileName, "gamepad");

  // A trigger falling into 8192..16384 keeps its latch; only 8191 or below frees it.
  const struct {
    // At -20000 the trigger is about 19.5 percent down. Less the 2 percent dead zone and scaled
    // over the 93 percent up to saturation, that is about 12320, inside the band, so the next
    // 32767 is no new press. At -32768 the value is 0 and the latch is freed.
    int16_t value;
    bool fresh;
  } steps[] = {{32767, true}, {-20000, false}, {32767, false}, {-32768, false}, {32767, true}};
  // Brake on the left trigger: 2 % dead zone and 95 % saturation of the gamepad profile.
  Input_UpdateDevices();
  gsInputDevices.players[0].steeringDevice = nullptr;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.value);
    gsInputDevices.lastUsedProfileName.clear();
    pad.Axis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, step.value);
    Input_UpdateDevices();
    EXPECT_EQ(!gsInputDevices.lastUsedProfileName.empty(), step.fresh) << Input_GetActionValue(0, kActionBrake);
  }
}

TEST_F(Actions, SteeringModeFollowsTheInputInUse) {
  VirtualPad& pad = Plug(Pad());
  Input_UpdateDevices();
  // A bound axis sets analogue steering before anything is pressed.
  EXPECT_EQ(Input_IsSteeringAnalog(0), 1);
  EXPECT_EQ(Input_ArePedalsAnalog(0), 1);
  pad.Button(SDL_GAMEPAD_BUTTON_DPAD_LEFT, true);  // menu only: no steering input
  Input_UpdateDevices();
  EXPECT_EQ(Input_IsSteeringAnalog(0), 1);
  pad.Axis(0, -32767);
  Input_UpdateDevices();
  EXPECT_EQ(Input_IsSteeringAnalog(0), 1);
  EXPECT_EQ(Input_HasAnalogSteeringDevice(0), 1);
  // A gamepad whose steering is a button steers digitally while the button is the input.
  Controls_FindProfile("gamepad")->bindings[kActionSteerLeft] = {{kBindPadButton, SDL_GAMEPAD_BUTTON_DPAD_LEFT, 0}};
  // The D-pad button pressed above is still down, so it steers as soon as it is bound. No axis is
  // left on either steering action, and steering turns digital.
  Controls_FindProfile("gamepad")->bindings[kActionSteerRight].clear();
  pad.Axis(0, 0);
  Input_UpdateDevices();
  EXPECT_EQ(Input_IsSteeringAnalog(0), 0);
}

TEST_F(Actions, RumbleIsPacedAndScaled) {
  VirtualPad& pad = Plug(Pad());
  Input_UpdateDevices();
  InputDevice* d = Record(pad);
  ASSERT_TRUE(d && d->hasRumble);
  EXPECT_EQ(Input_FindFeedbackDevice(0), d);
  // SDL passes on only changed strengths; the time of the last send shows the renewals.
  auto changes = [&] { return pad.rumbles.size(); };
  auto sentAt = [&] { return d->rumbleTime; };

  Input_Rumble(0, 65536, 32768);
  ASSERT_EQ(changes(), 1u);
  // Strengths of 0 to 65536 are fitted to SDL's 16-bit range: full becomes 65535 and half 32767.
  EXPECT_EQ(pad.rumbles[0].low, 65535);
  EXPECT_EQ(pad.rumbles[0].high, 32767);
  EXPECT_EQ(sentAt(), 1000u);
  FakeClock::now += 124;
  Input_Rumble(0, 65536, 32768 + 1000);  // a small change inside 125 ms: nothing
  EXPECT_EQ(sentAt(), 1000u);
  FakeClock::now += 1;
  Input_Rumble(0, 65536, 32768);  // renewed after 125 ms
  EXPECT_EQ(sentAt(), 1125u);
  FakeClock::now += 10;
  Input_Rumble(0, 65536, 49152);  // a large change goes at once
  EXPECT_EQ(sentAt(), 1135u);
  EXPECT_EQ(changes(), 2u);
  FakeClock::now += 1;
  Input_Rumble(0, 65536, 0);  // to zero goes at once
  EXPECT_EQ(changes(), 3u);
  EXPECT_EQ(pad.rumbles.back().high, 0);
  FakeClock::now += 1;
  Input_Rumble(2, 65536, 65536);  // no such player
  EXPECT_EQ(sentAt(), 1136u);

  // The profile's strength scales it; 0 % stops the motors.
  Controls_FindProfile("gamepad")->rumble = 0;
  // More than 125 ms pass, so pacing cannot hold this call back. The low motor was last sent
  // 65535, which makes the pair of zeros a change that SDL passes on.
  FakeClock::now += 200;
  Input_Rumble(0, 65536, 65536);
  ASSERT_EQ(changes(), 4u);
  EXPECT_EQ(pad.rumbles.back().low, 0);
  EXPECT_EQ(pad.rumbles.back().high, 0);
}

TEST_F(Actions, SuspendedInputReadsNothing) {
  VirtualPad& pad = Plug(Pad());
  pad.Button(SDL_GAMEPAD_BUTTON_SOUTH, true);
  Input_UpdateDevices();
  EXPECT_EQ(Input_GetActionValue(0, kActionMenuConfirm), 65536);
  // The return value is the state before the call. The 5 is kept as a plain 1, which the call with
  // 0 below gives back.
  EXPECT_EQ(Input_SetSuspended(5), 0);
  EXPECT_EQ(Input_GetActionValue(0, kActionMenuConfirm), 0);
  uint8_t keys[256];
  // A mark in the buffer: while suspended, the state must be written as zeros and not left
  // untouched.
  keys[0] = 1;
  EXPECT_EQ(Input_GetKeyboardState(keys), 1);
  EXPECT_EQ(keys[0], 0);
  EXPECT_EQ(Input_SetSuspended(0), 1);
  EXPECT_EQ(Input_GetActionValue(0, kActionMenuConfirm), 65536);
  EXPECT_EQ(Input_GetActionValue(2, kActionMenuConfirm), 0);
  EXPECT_EQ(Input_GetActionValue(0, 16), 0);
}

// A key held by a script reads as a real one everywhere: actions, key state, latches.
TEST_F(Actions, HeldKeysReadAsTheKeyboard) {
  // The holding calls take SDL scancodes, while Input_IsKeyDown and the state array go by game key
  // numbers. 203 is the number for SDL_SCANCODE_LEFT, and 128 in the array means down.
  Input_HoldKey(SDL_SCANCODE_LEFT, 1);
  Input_UpdateDevices();
  EXPECT_EQ(Input_GetActionValue(0, kActionSteerLeft), 65536);
  EXPECT_EQ(Input_IsKeyDown(203), 1);
  uint8_t keys[256];
  Input_GetKeyboardState(keys);
  EXPECT_EQ(keys[203], 128);

  // A latched key waits for its release, also when the script lets it go.
  Input_LatchKey(SDL_SCANCODE_LEFT);
  Input_GetKeyboardState(keys);
  EXPECT_EQ(keys[203], 0);
  // The latch hides the key from the game's key state only; the host still has it down.
  EXPECT_EQ(Input_IsKeyHeldByHost(SDL_SCANCODE_LEFT), 1);
  Input_HoldKey(SDL_SCANCODE_LEFT, 1);  // holding twice needs one release
  Input_HoldKey(SDL_SCANCODE_LEFT, 0);
  EXPECT_EQ(Input_IsKeyHeldByHost(SDL_SCANCODE_LEFT), 0);
  Input_UpdateDevices();
  EXPECT_EQ(Input_GetActionValue(0, kActionSteerLeft), 0);
  EXPECT_EQ(Input_IsKeyDown(203), 0);

  for (int scancode : {-1, 0, int(SDL_SCANCODE_COUNT), 100000}) Input_HoldKey(scancode, 1);  // ignored
  Input_HoldKey(SDL_SCANCODE_RETURN, 1);
  Input_HoldKey(SDL_SCANCODE_ESCAPE, 1);
  Input_ReleaseHeldKeys();
  int count = 0;
  const bool* state = Input_ReadKeyboard(&count);
  ASSERT_NE(state, nullptr);
  for (int sc = 0; sc < count; ++sc) EXPECT_FALSE(state[sc]) << sc;
}

TEST(KeyNumbers, TableRoundTripsBothWays) {
  int pairs = 0;
  for (int key = 0; key < 256; ++key) {
    const int sc = Key_ToScancode(key);
    // 0 means that the key number has no scancode. Skipping it would also hide a lost entry, which
    // the count of 105 below catches.
    if (sc == 0) continue;
    ++pairs;
    EXPECT_EQ(Key_FromScancode(sc), key) << key;
    EXPECT_EQ(Input_ScancodeToGameKey(sc), key);
  }
  EXPECT_EQ(pairs, 105);
  const struct {
    int key, scancode;
  } rows[] = {{0, 0}, {84, 0}, {255, 0}, {86, 100}, {197, 72}, {184, 230}, {69, 83}, {57, 44}, {156, 88}};
  for (const auto& r : rows) EXPECT_EQ(Key_ToScancode(r.key), r.scancode) << r.key;
  EXPECT_EQ(Key_FromScancode(50), 0);  // the non-US hash key has no number
  EXPECT_STREQ(Key_GetName(84), "");
  EXPECT_STRNE(Key_GetName(57), "");
}

}  // namespace
