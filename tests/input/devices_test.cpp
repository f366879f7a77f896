// Controllers coming and going: device records, profiles made from resting axes, the
// log lines, players and the pause forced by unplugging a pad in use.
#include <fstream>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "input_fixture.h"

namespace {

using inputtest::InputTest;
using inputtest::Pad;
using inputtest::VirtualPad;
using inputtest::Wheel;

class Devices : public InputTest {
 protected:
  // The search goes by the current SDL id. Once an update has seen an unplug, the record's id is 0
  // and this returns null, so a test that needs the record afterwards must keep the pointer from
  // before.
  InputDevice* Record(const VirtualPad& pad) {
    for (InputDevice& d : gsInputDevices.devices)
      if (d.instanceId == pad.id()) return &d;
    return nullptr;
  }
  // A GUID prints as 32 hex digits, and the 33rd byte holds the terminator. The pad must be
  // attached, because Detach clears the handle read here.
  static std::string Guid(const VirtualPad& pad) {
    char text[33] = {};
    SDL_GUIDToString(SDL_GetJoystickGUID(pad.joystick()), text, sizeof text);
    return text;
  }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The next search starts one character after the last match, so overlapping matches would
    // count too.
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
  }
};

// The resting values decide the bindings. Axis 0 rests at 0 and is split into two steering halves,
// while axes 1 and 2 rest at -32768 and become pedals read over their whole travel.
TEST_F(Devices, WheelGetsItsOwnProfileFromRestingAxesAndKeepsItsRecord) {
  VirtualPad& wheel = Plug(Wheel());
  Input_UpdateDevices();
  InputDevice* d = Record(wheel);
  ASSERT_NE(d, nullptr);
  const std::string section = "device " + Guid(wheel);
  ASSERT_NE(d->profile, nullptr);
  EXPECT_EQ(d->profile->name, section);
  EXPECT_TRUE(d->isWheel);
  EXPECT_EQ(d->profile->deadzone, 0);
  EXPECT_EQ(ControlsProfile_FormatAction(d->profile, kActionSteerLeft), "axis0-");
  EXPECT_EQ(ControlsProfile_FormatAction(d->profile, kActionSteerRight), "axis0+");
  EXPECT_EQ(ControlsProfile_FormatAction(d->profile, kActionThrottle), "axis1");
  EXPECT_EQ(ControlsProfile_FormatAction(d->profile, kActionBrake), "axis2");
  // Menu actions take the hat and, as a second binding, the steering half for the same direction.
  EXPECT_EQ(ControlsProfile_FormatAction(d->profile, kActionMenuLeft), "hat0left | axis0-");
  const std::string log = Log();
  EXPECT_NE(log.find("controller: Test Wheel (1234:0001), wheel, 3 axes, 8 buttons, 1 hats; GUID " + Guid(wheel) +
                     ", no path; [" + section + "]"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("controls: new profile for Test Wheel [" + section +
                     "]: steering axis0- / axis0+, throttle axis1, brake axis2"),
            std::string::npos)
      << log;

  Controls_Save();
  const std::string text = ControlsText();
  // One unbroken string pins the order of the keys as well as their values. The leading newline
  // makes sure that the section starts on a line of its own.
  EXPECT_NE(text.find("\n[" + section + "]\nname = Test Wheel\nsteer_left = axis0-\nsteer_right = axis0+\n"
                      "throttle = axis1\nbrake = axis2\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("player = auto\n"), std::string::npos);

  // Unplugged and plugged again: the same record, a new sequence, no second profile.
  const size_t records = gsInputDevices.devices.size();
  // The record is updated in place on reconnection, so the old sequence has to be copied before
  // the unplug.
  const int32_t sequence = d->sequence;
  ControlsProfile* profile = d->profile;
  Unplug(wheel);
  Input_UpdateDevices();
  // The record outlives the device. An id of 0, which SDL gives to no joystick, marks it as
  // disconnected.
  EXPECT_EQ(d->instanceId, 0u);
  EXPECT_NE(Log().find("controller: Test Wheel disconnected"), std::string::npos);
  // Attach gives the same pad a new SDL id, so finding d again below shows that the record was
  // matched by something other than the id.
  wheel.Attach();
  Input_UpdateDevices();
  EXPECT_EQ(Record(wheel), d);
  EXPECT_EQ(gsInputDevices.devices.size(), records);
  EXPECT_GT(d->sequence, sequence);
  EXPECT_EQ(d->profile, profile);
  EXPECT_EQ(Count(Log(), "controls: new profile"), 1u);
  // The log covers the whole test, hence one line for each connection. The vendor and product in
  // the pattern keep the disconnection line out of the count.
  EXPECT_EQ(Count(Log(), "controller: Test Wheel (1234:0001)"), 2u);
}

// Three axes resting at the minimum leave axis1 unused and put throttle and brake on axis2 and
// axis3. A rest at the maximum gives an inverted binding, written with a tilde. A centred second
// axis is halved between throttle and brake, and its upper half also serves the menu.
TEST_F(Devices, ProfilesFromAxesByRestPosition) {
  const struct {
    const char* name;
    // One value per axis; Wheel() also takes the number of axes from the length.
    std::vector<int16_t> rest;
    const char* steering;
    const char* throttle;
    const char* brake;
    const char* menuUp;
  } rows[] = {
      {"three pedals: the first is the clutch", {0, -32768, -32768, -32768}, "axis0- / axis0+", "axis2", "axis3",
       "hat0up"},
      {"pedals released at the maximum", {0, 32767, 32767}, "axis0- / axis0+", "~axis1", "~axis2", "hat0up"},
      {"stick with centred axes", {0, 0, 0}, "axis0- / axis0+", "axis1-", "axis1+", "hat0up | axis1-"},
      {"one pedal keeps no brake", {0, -32768, 0}, "axis0- / axis0+", "axis1", "none", "hat0up"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    VirtualPad::Spec spec = Wheel(row.rest);
    // This must follow Wheel(), which sets the wheel type. The other type is why the dead zone
    // below is 2 and not 0.
    spec.type = SDL_JOYSTICK_TYPE_FLIGHT_STICK;
    // Profiles are named after the GUID, which contains the product id. The third row gets 0x102,
    // for instance; with a shared id the later rows would find the profile made for the first.
    spec.product = static_cast<uint16_t>(0x100 + (&row - rows));  // a model of its own
    VirtualPad& pad = Plug(spec);
    Input_UpdateDevices();
    const InputDevice* d = Record(pad);
    ASSERT_NE(d, nullptr);
    const ControlsProfile* p = d->profile;
    EXPECT_EQ(ControlsProfile_FormatAction(p, kActionSteerLeft) + " / " +
                  ControlsProfile_FormatAction(p, kActionSteerRight),
              row.steering);
    EXPECT_EQ(ControlsProfile_FormatAction(p, kActionThrottle), row.throttle);
    EXPECT_EQ(ControlsProfile_FormatAction(p, kActionBrake), row.brake);
    EXPECT_EQ(ControlsProfile_FormatAction(p, kActionMenuUp), row.menuUp);
    EXPECT_EQ(p->deadzone, 2);  // not a wheel
  }
}

TEST_F(Devices, AxesWithoutRestAreFoundLater) {
  VirtualPad::Spec spec = Wheel({});
  // Wheel() counted no axes in the empty list, so the number is set by hand. Attach then has no
  // resting value to send.
  spec.axes = 3;
  VirtualPad& wheel = Plug(spec);  // no axis reported yet
  Input_UpdateDevices();
  InputDevice* d = Record(wheel);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->awaitingAxes);
  EXPECT_EQ(ControlsProfile_FormatAction(d->profile, kActionSteerLeft), "none");
  // Another pass without axis values must not make the layer guess a layout.
  Input_UpdateDevices();
  EXPECT_EQ(Log().find("axes found"), std::string::npos);

  // A steering axis need not rest at exactly 0: a value of 100 still counts as centred.
  wheel.Axis(0, 100);
  wheel.Axis(1, -32768);
  wheel.Axis(2, -32768);
  Input_UpdateDevices();
  EXPECT_FALSE(d->awaitingAxes);
  EXPECT_EQ(ControlsProfile_FormatAction(d->profile, kActionThrottle), "axis1");
  EXPECT_NE(Log().find("controls: axes found for Test Wheel"), std::string::npos) << Log();
}

TEST_F(Devices, GamepadsUseTheSharedProfileUnlessTheirModelHasASection) {
  VirtualPad& pad = Plug(Pad());
  Input_UpdateDevices();
  const InputDevice* d = Record(pad);
  ASSERT_NE(d, nullptr);
  // The pointers are compared, so the pad must use the shared profile itself and not a copy of it.
  EXPECT_EQ(d->profile, Controls_FindProfile("gamepad"));
  EXPECT_TRUE(d->hasRumble);
  EXPECT_NE(Log().find("controller: Test Pad (045e:028e), gamepad, 6 axes, 21 buttons, 0 hats, rumble; GUID"),
            std::string::npos)
      << Log();
  EXPECT_EQ(Controls_GetProfiles().size(), 4u);

  // A section for its model wins.
  char guid[33] = {};
  SDL_GUIDToString(SDL_GetJoystickGUID(pad.joystick()), guid, sizeof guid);
  // The stream is a temporary that closes at the end of this statement, so the text is on disk
  // before the reload reads it.
  std::ofstream(UserPath("controls.ini")) << "[device " << guid << "]\nhandbrake = x\ndeadzone = 9\n";
  Controls_Reload();
  EXPECT_EQ(d->profile->name, std::string("device ") + guid);
  EXPECT_EQ(d->profile->deadzone, 9);
  // The section does not mention saturation, so this is the value a missing key gets.
  EXPECT_EQ(d->profile->saturation, 100);
}

TEST_F(Devices, PlayersByConnectionOrderAndPauseOnUnplug) {
  VirtualPad& first = Plug(Wheel());
  VirtualPad::Spec secondSpec = Wheel();
  // Separate product ids give each wheel its own profile; otherwise the player set for the third
  // one below would apply to all three.
  secondSpec.product = 2;
  VirtualPad& second = Plug(secondSpec);
  VirtualPad::Spec thirdSpec = Wheel();
  thirdSpec.product = 3;
  VirtualPad& third = Plug(thirdSpec);
  Input_SetPlayerCount(2);
  Input_UpdateDevices();
  EXPECT_EQ(InputDevice_GetPlayer(Record(first)), 0);
  EXPECT_EQ(InputDevice_GetPlayer(Record(second)), 1);
  // With two players the third controller wraps round to the first player.
  EXPECT_EQ(InputDevice_GetPlayer(Record(third)), 0);
  // The profile counts players from 1 and InputDevice_GetPlayer from 0, so 2 here becomes 1 below.
  Record(third)->profile->player = 2;
  EXPECT_EQ(InputDevice_GetPlayer(Record(third)), 1);

  // Only a controller that was pressed pauses its player when unplugged.
  first.Axis(0, 32767);  // a fresh press needs a first pass to prime the device
  Input_UpdateDevices();
  first.Axis(0, 0);
  Input_UpdateDevices();
  first.Axis(0, 32767);
  Input_UpdateDevices();
  InputDevice* used = Record(first);
  EXPECT_TRUE(used->used);
  EXPECT_FALSE(Record(second)->used);
  // The unused wheel goes first, so a pause for player 1 could come from nothing else.
  Unplug(second);
  Input_UpdateDevices();
  EXPECT_EQ(Input_GetActionValue(1, kActionPause), 0);
  Unplug(first);
  Input_UpdateDevices();
  EXPECT_EQ(Input_GetActionValue(0, kActionPause), 65536);
  EXPECT_EQ(Input_GetActionValue(1, kActionPause), 0);
  // The pause lasts for the update that notices the unplug and the one after it, then clears by
  // itself on the third.
  Input_UpdateDevices();
  EXPECT_EQ(Input_GetActionValue(0, kActionPause), 65536);
  Input_UpdateDevices();
  EXPECT_EQ(Input_GetActionValue(0, kActionPause), 0);
}

TEST_F(Devices, SteamVariablesAreOnlyReported) {
  testsupport::ScopedEnv ignore("SDL_GAMECONTROLLER_IGNORE_DEVICES", "0x1234/0x5678");
  testsupport::ScopedEnv info("SteamVirtualGamepadInfo", nullptr);
  Input_UpdateDevices();
  EXPECT_NE(Log().find("controllers: SDL_GAMECONTROLLER_IGNORE_DEVICES=0x1234/0x5678"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("controllers: SteamVirtualGamepadInfo"), std::string::npos);
  EXPECT_STREQ(SDL_GetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS), "1");
}

TEST_F(Devices, GamepadFamiliesGetTheirButtonNames) {
  const struct {
    uint16_t vendor, product;
    const char* south;
    const char* west;
    const char* leftTrigger;
  } rows[] = {
      {0x045e, 0x028e, "A", "X", "LT"},
      {0x054c, 0x09cc, "Cross", "Square", "L2"},
      {0x057e, 0x2009, "B", "Y", "ZL"},
  };
  EXPECT_EQ(Controls_GetClearButtonName(), nullptr);  // no gamepad: no erase hint
  for (const auto& row : rows) {
    SCOPED_TRACE(row.south);
    // The pad is local to the loop and not kept by Plug, so just one gamepad is connected in each
    // row.
    VirtualPad pad(Pad(row.vendor, row.product));
    Input_UpdateDevices();
    EXPECT_STREQ(Controls_GetClearButtonName(), row.west);
    // The profile of the connected gamepad is the last in the menu; the assertion on its kind
    // guards that assumption.
    const int index = Controls_CountMenuProfiles() - 1;
    ASSERT_EQ(Controls_GetMenuProfileKind(index), 2);
    char text[64];
    Controls_GetBindingText(index, kActionHandbrake, text, sizeof text);
    EXPECT_STREQ(text, row.south);
    Controls_GetBindingText(index, kActionBrake, text, sizeof text);
    EXPECT_STREQ(text, row.leftTrigger);
    pad.Detach();
    // The layer has to see the removal before the next row attaches another family.
    Input_UpdateDevices();
  }
}

}  // namespace

#if defined(_WIN32)
// SDL frees XInput as its joystick subsystem stops; the program's own reference keeps it
// mapped, so a worker thread of the library never returns into unmapped code at quit.
TEST(ControllerLibrary, StaysLoadedAfterTheJoystickSubsystemStops) {
  // The reference must be taken before SDL starts and stops its subsystem, or there would be
  // nothing left to hold.
  Input_HoldControllerLibrary();
  ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMEPAD)) << SDL_GetError();
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMEPAD);
  // GetModuleHandleW neither loads a library nor adds a reference, so a handle here means the
  // library is still mapped. Which of the three names is present depends on the system.
  EXPECT_TRUE(GetModuleHandleW(L"xinput1_4.dll") || GetModuleHandleW(L"xinput1_3.dll") ||
              GetModuleHandleW(L"xinput9_1_0.dll"));
}
#endif
