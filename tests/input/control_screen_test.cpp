// The controls screens' side of the input layer: the profile list, settings, binding
// text, and capturing a new binding with swaps, cancelling and the time-out.
#include "input_fixture.h"

namespace {

using inputtest::FakeClock;
using inputtest::InputTest;
using inputtest::Pad;
using inputtest::VirtualPad;
using inputtest::Wheel;

class ControlScreen : public InputTest {
 protected:
  std::string Text(int index, int action) {
    char buffer[128];
    Controls_GetBindingText(index, action, buffer, sizeof buffer);
    return buffer;
  }
  // Polls a running capture once per pass, as the screen does each frame.
  int Poll() {
    Input_UpdateDevices();
    return Controls_PollCapture();
  }
};

TEST_F(ControlScreen, ProfileListFollowsTheConnectedDevices) {
  EXPECT_EQ(Controls_CountMenuProfiles(), 2);
  VirtualPad& pad = Plug(Pad(0x045e, 0x028e, "Pad \xC3\xA9\xE2\x82\xAC"));  // "Pad é€"
  VirtualPad& wheel = Plug(Wheel());
  Input_UpdateDevices();
  ASSERT_EQ(Controls_CountMenuProfiles(), 4);
  EXPECT_EQ(Controls_GetMenuProfileKind(2), 2);
  EXPECT_EQ(Controls_GetMenuProfileKind(3), 3);
  EXPECT_EQ(Controls_GetMenuProfileKind(4), 0);
  EXPECT_STREQ(Controls_GetMenuProfileName(2), "Pad \xE9?");
  EXPECT_STREQ(Controls_GetMenuProfileName(3), "Test Wheel");
  EXPECT_STREQ(Controls_GetMenuProfileName(9), "");
  EXPECT_EQ(Text(3, kActionThrottle), "Axis 2");
  EXPECT_EQ(Text(3, kActionSteerLeft), "Axis 1-");
  EXPECT_EQ(Text(3, kActionMenuLeft), "Hat Left / Axis 1-");
  EXPECT_EQ(Text(2, kActionSteerLeft), "LS Left");
  EXPECT_EQ(Text(2, kActionPause), "Start / Back");
  EXPECT_EQ(Text(0, kActionMenuConfirm), "Return / Keypad Enter");
  EXPECT_EQ(Text(0, 16), "");
  char small[4];
  Controls_GetBindingText(0, kActionMenuConfirm, small, sizeof small);
  EXPECT_STREQ(small, "Ret");

  // The last controller pressed is where the device screen opens.
  pad.Button(SDL_GAMEPAD_BUTTON_SOUTH, true);
  Input_UpdateDevices();
  pad.Button(SDL_GAMEPAD_BUTTON_SOUTH, false);
  Input_UpdateDevices();
  wheel.Button(0, true);
  Input_UpdateDevices();
  EXPECT_EQ(Controls_FindActiveMenuProfile(), 3);
  EXPECT_EQ(Controls_GetActionLevel(3, kActionHandbrake), 65536);
  EXPECT_EQ(Controls_GetActionLevel(2, kActionHandbrake), 0);

  pad.Detach();
  Input_UpdateDevices();
  EXPECT_EQ(Controls_CountMenuProfiles(), 3);
}

TEST_F(ControlScreen, SettingsAreClampedMarkedAndReloadDropsThem) {
  VirtualPad& wheel = Plug(Wheel());
  Input_UpdateDevices();
  Controls_Save();
  const int w = 2;
  const struct {
    int setting, value, stored;
  } rows[] = {{0, 150, 99}, {1, -5, 0}, {2, 40, 40}, {5, 250, 200}, {3, 7, 2}, {4, 0, 0}};
  for (const auto& r : rows) {
    Controls_SetProfileSetting(w, r.setting, r.value);
    EXPECT_EQ(Controls_GetProfileSetting(w, r.setting), r.stored) << r.setting;
  }
  // Player and enabled are only for device profiles.
  Controls_SetProfileSetting(0, 3, 2);
  EXPECT_EQ(Controls_GetProfileSetting(0, 3), 0);
  EXPECT_TRUE(Controls_HaveChanged());
  const std::string formatted = Controls_FormatFile();
  EXPECT_NE(formatted.find("deadzone = 99\nsteering_curve = 0\nrumble = 40\nforce = 200\nplayer = 2\nenabled = no\n"),
            std::string::npos)
      << formatted;

  // A disabled device still drives the menu while its profile is on the screen.
  Controls_SelectMenuProfile(w);
  wheel.Button(0, true);
  Input_UpdateDevices();
  EXPECT_EQ(Input_GetActionValue(1, kActionMenuConfirm), 65536);
  EXPECT_EQ(Input_GetActionValue(1, kActionHandbrake), 0);
  Controls_SelectMenuProfile(-1);

  Controls_Reload();  // left without saving
  EXPECT_EQ(Controls_GetProfileSetting(w, 0), 0);
  EXPECT_EQ(Controls_GetProfileSetting(w, 4), 1);
  Controls_ResetProfile(w);
  EXPECT_EQ(Text(w, kActionBrake), "Axis 3");
}

TEST_F(ControlScreen, BindingASwapsWithTheActionThatHadIt) {
  ControlsProfile* kb = Controls_FindProfile("keyboard");
  ControlsProfile_ParseAction(kb, kActionThrottle, "W");
  ControlsProfile_ParseAction(kb, kActionBrake, "A");
  ControlsProfile_SetBinding(kb, kActionThrottle, {kBindKey, SDL_SCANCODE_A, 0});
  EXPECT_EQ(ControlsProfile_FormatAction(kb, kActionThrottle), "A");
  EXPECT_EQ(ControlsProfile_FormatAction(kb, kActionBrake), "W");
  // An unused key on an unbound action changes nothing else; menu actions are never touched.
  kb->bindings[kActionCamera].clear();
  ControlsProfile_SetBinding(kb, kActionCamera, {kBindKey, SDL_SCANCODE_LEFT, 0});
  EXPECT_EQ(ControlsProfile_FormatAction(kb, kActionSteerLeft), "none");
  EXPECT_EQ(ControlsProfile_FormatAction(kb, kActionMenuLeft), "Left");
  ControlsProfile_SetBinding(kb, kActionHandbrake, {kBindKey, SDL_SCANCODE_Z, 0});
  EXPECT_EQ(ControlsProfile_FormatAction(kb, kActionShiftUp), "]");
}

TEST_F(ControlScreen, CaptureOnAGamepad) {
  VirtualPad& pad = Plug(Pad());
  Input_UpdateDevices();
  const int g = 2;
  ASSERT_EQ(Controls_GetMenuProfileKind(g), 2);

  // Opened with the confirm button held: nothing is taken until it is released.
  pad.Button(SDL_GAMEPAD_BUTTON_SOUTH, true);
  Input_UpdateDevices();
  Controls_BeginCapture(g, kActionThrottle);
  EXPECT_EQ(Poll(), 0);
  EXPECT_EQ(Poll(), 0);
  pad.Button(SDL_GAMEPAD_BUTTON_SOUTH, false);
  EXPECT_EQ(Poll(), 0);  // armed
  pad.Button(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, true);
  EXPECT_EQ(Poll(), 1);
  EXPECT_EQ(Text(g, kActionThrottle), "RB");
  EXPECT_EQ(Text(g, kActionShiftUp), "RT");  // it swapped with the throttle's trigger
  EXPECT_EQ(Controls_PollCapture(), -1);  // the capture has ended
  pad.Button(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, false);

  // A stick pushed left binds both halves for steering.
  Controls_BeginCapture(g, kActionSteerLeft);
  EXPECT_EQ(Poll(), 0);
  pad.Axis(SDL_GAMEPAD_AXIS_RIGHTX, -32767);
  EXPECT_EQ(Poll(), 1);
  EXPECT_EQ(Text(g, kActionSteerLeft), "RS Left");
  EXPECT_EQ(Text(g, kActionSteerRight), "RS Right");
  pad.Axis(SDL_GAMEPAD_AXIS_RIGHTX, 0);

  // A trigger is its positive half.
  pad.Axis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, -32768);  // at rest
  Input_UpdateDevices();
  Controls_BeginCapture(g, kActionBrake);
  EXPECT_EQ(Poll(), 0);
  pad.Axis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 32767);
  EXPECT_EQ(Poll(), 1);
  const ControlsProfile* p = Controls_FindProfile("gamepad");
  EXPECT_EQ(p->bindings[kActionBrake], (std::vector<InputBinding>{{kBindPadAxis, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, 1}}));
  pad.Axis(SDL_GAMEPAD_AXIS_LEFT_TRIGGER, -32768);

  // Time-out, and a controller coming during the capture, both cancel.
  Controls_BeginCapture(g, kActionCamera);
  EXPECT_EQ(Poll(), 0);
  FakeClock::now += 10001;
  EXPECT_EQ(Poll(), kCaptureCancelled);
  EXPECT_EQ(Poll(), -1);  // and nothing is running after it
  Controls_BeginCapture(g, kActionCamera);
  EXPECT_EQ(Poll(), 0);
  VirtualPad second(Pad(0x045e, 0x0b12));
  EXPECT_EQ(Poll(), kCaptureCancelled);
  EXPECT_TRUE(Controls_HaveChanged());
}

TEST_F(ControlScreen, CaptureOnAJoystickByRestPosition) {
  VirtualPad& wheel = Plug(Wheel({0, -32768, -32768, 0}));
  Input_UpdateDevices();
  const int w = 2;
  // A pedal binds as a pedal, a centred axis as the half it moved to, a hat by direction.
  const struct {
    const char* name;
    int action;
    int axis;
    int16_t value;
    Uint8 hat;
    const char* text;
  } rows[] = {
      {"pedal", kActionHandbrake, 2, 32767, 0, "Axis 3"},
      {"centred axis", kActionCamera, 3, -32767, 0, "Axis 4-"},
      {"hat", kActionLookBack, -1, 0, SDL_HAT_RIGHTUP, "Hat Up"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Controls_BeginCapture(w, r.action);
    ASSERT_EQ(Poll(), 0);
    if (r.axis >= 0) wheel.Axis(r.axis, r.value);
    if (r.hat) wheel.Hat(0, r.hat);
    EXPECT_EQ(Poll(), 1);
    EXPECT_EQ(Text(w, r.action), r.text);
    if (r.axis >= 0) wheel.Axis(r.axis, r.axis == 2 ? -32768 : 0);
    wheel.Hat(0, SDL_HAT_CENTERED);
    Input_UpdateDevices();
  }
  // A pedal whose rest was never reported is bound by where it started.
  InputBinding found{};
  InputDevice* d = &gsInputDevices.devices.back();
  d->axisRest.assign(d->axisRest.size(), 0);
  wheel.Axis(1, 32767);
  SDL_UpdateJoysticks();
  ASSERT_TRUE(Controls_DetectInput(d, {0, -32768, -32768, 0}, false, &found));
  EXPECT_EQ(found, (InputBinding{kBindJoyAxis, 1, 2}));
}

}  // namespace
