// The game's controller slots: button words, direction repeat, pad axes, presses
// latched between steps, slots rebuilt when controllers come and go, the old
// controller file and the key and character queues.
#include <cstring>
#include <fstream>

#include "top/boot.h"
#include "core/cleanup.h"
#include "top/boot.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "input_fixture.h"

namespace {

using inputtest::FakeClock;
using inputtest::InputTest;
using inputtest::Pad;
using inputtest::VirtualPad;
using inputtest::Wheel;

// Drives virtual controllers and a fake clock through the slot code and checks the button words,
// axes and saved controls that come out. A test plugs pads, calls Game_InitControllers to build
// the slots, then changes a pad and runs Frame, after which the slot holds that frame's result.
// Slots, player values and menu mode are shared global state, so SetUp fixes the mode and racer
// count and TearDown unwinds what was registered since. The queue test at the end needs none of
// this and runs without the fixture.
class Slots : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    depth_ = Cleanup_GetDepth();
    GameInfo_SetMenuInputMode(1);
    Session_SetLocalRacerCount(1);
    Host_UpdateFrameTime();
  }
  void TearDown() override {
    // Unwinds to the depth noted in SetUp, before the base fixture takes its own part down.
    Cleanup_Unwind(depth_);
    GameInfo_SetMenuInputMode(0);
    InputTest::TearDown();
  }
  // One frame: the clock moves on, then the slots are polled.
  void Frame(uint32_t ms = 16) {
    // The clock has to move before the poll, because direction repeat is timed by it; a test picks
    // ms to land just before or on a repeat.
    FakeClock::now += ms;
    Host_UpdateFrameTime();
    Input_PollAll();
  }
  const ControllerSlot& Slot(int i) { return *Input_GetSlot(i); }
  int depth_ = 0;
};

TEST_F(Slots, GamepadDrivesBothSlotsOfItsPlayer) {
  VirtualPad& pad = Plug(Pad());
  // Four slots are in use, 0 to 3. The next one reads as type -1 and polling it gives null, as
  // does polling number 8.
  EXPECT_EQ(Game_InitControllers(), 4);
  Input_LoadControllerFile();
  Frame();
  EXPECT_STREQ(Slot(0).name, "Keyboard");
  EXPECT_STREQ(Slot(2).name, "Player 1");
  EXPECT_STREQ(Slot(3).displayName, "Player 2");
  EXPECT_EQ(Slot(2).type, 3);  // the pad's sticks make it analogue
  EXPECT_EQ(Slot(2).hasForceFeedback, 1);
  EXPECT_EQ(Slot(4).type, -1);
  EXPECT_EQ(Input_PollSlot(4), nullptr);
  EXPECT_EQ(Input_PollSlot(8), nullptr);

  pad.Button(SDL_GAMEPAD_BUTTON_SOUTH, true);
  Frame();
  // One pad button shows up in the keyboard slot and in the player's own slot, yet the player's
  // menu presses hold it once and the other player gets nothing.
  EXPECT_EQ(Slot(0).newPress, kMenuButtonConfirm);
  EXPECT_EQ(Slot(0).held, kMenuButtonConfirm | 0x10000u);
  EXPECT_EQ(Slot(2).newPress, kMenuButtonConfirm);
  EXPECT_EQ(Input_GetMenuPresses(0), kMenuButtonConfirm);
  EXPECT_EQ(Input_GetMenuPresses(1), 0u);
  EXPECT_NE(Input_AnyButtonHeld(), 0u);
  Frame();
  EXPECT_EQ(Input_GetMenuPresses(0), 0u);  // held, not pressed again

  // Race layout: the same button is the handbrake; the axes carry stick and pedals.
  GameInfo_SetMenuInputMode(0);
  pad.Axis(SDL_GAMEPAD_AXIS_LEFTX, -32767);
  pad.Axis(SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, 32767);
  Frame();
  // Stick and trigger count as buttons too: 0x10 is the handbrake, and the two axes add 0x1 and
  // 0x4.
  EXPECT_EQ(Slot(2).held, 0x10u | 0x1u | 0x4u | 0x10000u);
  EXPECT_EQ(Slot(2).axes[0].value, -65536);
  // Pedal axes run backwards, from 65536 released to -65536 fully pressed, so a resting pedal is
  // not 0.
  EXPECT_EQ(Slot(2).axes[5].value, -65536);  // throttle fully pressed
  EXPECT_EQ(Slot(2).axes[2].value, 65536);   // brake released
  EXPECT_EQ(Input_GetRowAxis(0, 0), 0);
  // The result is an index into the slot's axes, not a value: 5 is the throttle and 2 the brake
  // checked above.
  EXPECT_EQ(Input_GetRowAxis(0, 2), 5);
  EXPECT_EQ(Input_GetRowAxis(0, 3), 2);
  EXPECT_EQ(Input_GetRowSteeringAssist(0), 1);
  EXPECT_EQ(Input_GetRowForceScaleA(0), 32768);
  // The rebuilt configurations carry no key numbers: the keyboard slots keep only
  // their pause, F1, F2 and F4 keys.
  const uint8_t keys[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 59, 60, 62, 0};
  EXPECT_EQ(std::memcmp(Slot(0).keyNumbers, keys, 16), 0);
  EXPECT_EQ(Input_GetRowButtonMask(0, 3), 8u);
  EXPECT_EQ(Input_GetRowButtonMask(0, 10), 0u);
  // The index is not the bit number: 0x30 has bit 4 as its lowest and gives 0, while 0x2 is bit 1
  // and gives 21. Since 0 is a real index, an empty word gives -1.
  EXPECT_EQ(Input_FirstButtonIndex(0x30), 0);
  EXPECT_EQ(Input_FirstButtonIndex(0x2), 21);
  EXPECT_EQ(Input_FirstButtonIndex(0), -1);
}

TEST_F(Slots, ButtonWordThresholdAndLayouts) {
  Game_InitControllers();
  PlayerInputState& st = gsInputDevices.players[0];
  // An action counts as a button from 60% of 65536, which is 39321.6: 39321 gives no bit and 39322
  // does. The mode decides which actions are looked at, so the handbrake gives nothing in a menu
  // and confirm nothing in a race, while pause gives 0x200 in one and 0x600 in the other.
  const struct {
    int menuMode, action;
    int32_t value;
    uint32_t word;
  } rows[] = {
      {1, kActionMenuConfirm, 39321, 0},      {1, kActionMenuConfirm, 39322, 0x10}, {1, kActionMenuBack, 65536, 0x20},
      {1, kActionMenuDown, 65536, 0x8},       {1, kActionPause, 65536, 0x200},      {1, kActionHandbrake, 65536, 0},
      {0, kActionHandbrake, 65536, 0x10},     {0, kActionLookBack, 65536, 0x100},   {0, kActionPause, 65536, 0x600},
      {0, kActionMenuConfirm, 65536, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.menuMode << " " << r.action << " " << r.value);
    GameInfo_SetMenuInputMode(r.menuMode);
    // Clears the row before, so that the word comes from a single action.
    std::fill(std::begin(st.values), std::end(st.values), 0);
    st.values[r.action] = r.value;
    EXPECT_EQ(Input_ReadButtons(0), r.word);
  }
  std::fill(std::begin(st.values), std::end(st.values), 0);
}

TEST_F(Slots, DirectionsRepeatAfterTheDelay) {
  VirtualPad& pad = Plug(Pad());
  Game_InitControllers();
  Frame();
  pad.Button(SDL_GAMEPAD_BUTTON_DPAD_LEFT, true);
  Frame();
  EXPECT_EQ(Slot(0).newPress, kMenuButtonLeft);
  // Counted from the press, these frames fall at 749, 750, 849, 850 and 950 ms: the first repeat
  // comes after 750 ms, the later ones 100 ms apart.
  const struct {
    uint32_t ms;
    uint32_t presses;
  } steps[] = {{749, 0}, {1, kMenuButtonLeft}, {99, 0}, {1, kMenuButtonLeft}, {100, kMenuButtonLeft}};
  for (const auto& s : steps) {
    Frame(s.ms);
    EXPECT_EQ(Slot(0).newPress, s.presses) << s.ms;
  }
  // A second direction restarts the delay and fires alone.
  pad.Button(SDL_GAMEPAD_BUTTON_DPAD_UP, true);
  Frame(50);
  EXPECT_EQ(Slot(0).newPress, kMenuButtonUp);
  // Left alone would have repeated by now; the new direction pushed the shared repeat time back to
  // 750 ms after its own press, which the next 50 ms reach for both.
  Frame(700);
  EXPECT_EQ(Slot(0).newPress, 0u);
  Frame(50);
  EXPECT_EQ(Slot(0).newPress, kMenuButtonLeft | kMenuButtonUp);
  pad.Button(SDL_GAMEPAD_BUTTON_DPAD_UP, false);
  pad.Button(SDL_GAMEPAD_BUTTON_DPAD_LEFT, false);
  Frame();
  EXPECT_EQ(Slot(0).repeat, 0u);
  EXPECT_EQ(Slot(0).nextRepeatTime, 0);
}

TEST_F(Slots, PressBetweenStepsIsLatchedForTheNextStep) {
  VirtualPad& pad = Plug(Pad());
  Game_InitControllers();
  Frame();
  pad.Button(SDL_GAMEPAD_BUTTON_SOUTH, true);
  // The mask names the slots the coming step reads. Slot 0 is not among them, so its press is kept
  // back and newPress stays empty.
  Input_LatchNewPresses(0);  // a step that does not read slot 0
  EXPECT_EQ(Slot(0).newPress, 0u);
  pad.Button(SDL_GAMEPAD_BUTTON_SOUTH, false);
  Input_LatchNewPresses(0);
  // The button is already up, but the kept press is handed over now, and once: the same call again
  // gives nothing.
  Input_LatchNewPresses(1u << 0);
  EXPECT_EQ(Slot(0).newPress, kMenuButtonConfirm);
  Input_LatchNewPresses(1u << 0);
  EXPECT_EQ(Slot(0).newPress, 0u);
}

TEST_F(Slots, ControllersComingAndGoingRebuildTheSlotsAndSaveTheControls) {
  Game_InitControllers();
  Input_LoadControllerFile();
  const std::string before = ControlsText();
  ASSERT_NE(before.find("[joystick]"), std::string::npos);
  EXPECT_EQ(Slot(2).hasForceFeedback, 0);

  VirtualPad& wheel = Plug(Wheel());
  Frame();
  Frame();  // the frame after a change rebuilds the slots and saves
  char guid[33] = {};
  SDL_GUIDToString(SDL_GetJoystickGUID(wheel.joystick()), guid, sizeof guid);
  EXPECT_NE(ControlsText().find(std::string("[device ") + guid + "]\nname = Test Wheel\n"), std::string::npos);
  EXPECT_EQ(Slot(2).type, 3);
  EXPECT_EQ(Input_GetRowSteeringAssist(0), 0);  // a wheel, not a stick

  // Used, then unplugged: the player's pause is pressed.
  VirtualPad& pad = Plug(Pad());
  Frame();
  pad.Button(SDL_GAMEPAD_BUTTON_SOUTH, true);
  Frame();
  Frame();
  ASSERT_EQ(gsInputDevices.devices.back().used, 1) << gsInputDevices.devices.back().name;
  Unplug(pad);
  Frame();
  EXPECT_EQ(Slot(0).held & kMenuButtonPause, kMenuButtonPause);
  EXPECT_EQ(Slot(0).newPress & kMenuButtonPause, kMenuButtonPause);
  // Nobody released anything: the pause press made for the lost controller ends by itself.
  Frame();
  Frame();
  EXPECT_EQ(Slot(0).held & kMenuButtonPause, 0u);
  EXPECT_NE(Log().find("controller: Test Pad disconnected"), std::string::npos);
}

TEST_F(Slots, OldControllerFileGivesTheKeysOnlyOnce) {
  const struct {
    size_t size;
    bool imported;
  } rows[] = {{4515, false}, {4517, false}, {4516, true}};
  // Only a file of exactly 4516 bytes is imported; one byte less or more is ignored with a log
  // line. Removing controls.ini makes each row a first start.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.size);
    Reset();
    std::filesystem::remove(UserPath("controls.ini"));
    std::filesystem::create_directories(UserPath("Configuration"));
    // Each player has one byte per action, in the order of the saved lines, from 318 and from
    // 1070. A zero byte leaves the default, so steer_right of player 1 stays Right.
    std::vector<char> bytes(r.size, 0);
    bytes[318] = 30;       // A: steer_left of player 1
    bytes[318 + 2] = 17;   // W: throttle
    bytes[318 + 4] = 84;   // no such key: the default stays
    bytes[1070 + 1] = 32;  // D: steer_right of player 2
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is loaded.
    std::ofstream(UserPath("Configuration") / "Controller.rcf", std::ios::binary).write(bytes.data(), bytes.size());
    Game_InitControllers();
    Input_LoadControllerFile();
    const std::string text = ControlsText();
    EXPECT_EQ(text.find("[keyboard]\nsteer_left = A\nsteer_right = Right\nthrottle = W\nbrake = Down\n"
                        "handbrake = Space\n") != std::string::npos,
              r.imported)
        << text;
    EXPECT_EQ(text.find("[keyboard2]\nsteer_left = Keypad 4\nsteer_right = D\n") != std::string::npos,
              r.imported);
    EXPECT_EQ(Log().find("Controller.rcf of " + std::to_string(r.size) + " bytes ignored") != std::string::npos,
              !r.imported);
  }
  // Once controls.ini exists, it wins over the old file.
  std::ofstream(UserPath("controls.ini"), std::ios::binary) << "[keyboard]\nsteer_left = Z\n";
  // Forgets the bindings in memory, so that Z can only come from the file; the exact comparison
  // below also shows that loading does not rewrite it.
  Reset();
  Game_InitControllers();
  Input_LoadControllerFile();
  EXPECT_EQ(ControlsText(), "[keyboard]\nsteer_left = Z\n");
  EXPECT_EQ(ControlsProfile_FormatAction(Controls_FindProfile("keyboard"), kActionSteerLeft), "Z");
}

TEST(InputQueues, PopShiftsAndFullQueuesDrop) {
  Input_ClearCharQueue();
  // Pushes one more than fits. With 30 places, popping 1 moves 2 to 30 down a place and leaves a 0
  // at the end.
  for (int c = 1; c <= kInputQueueLength + 1; ++c) Input_PushChar(c);
  int32_t c = 0;
  ASSERT_EQ(Input_PopChar(&c), 1);
  EXPECT_EQ(c, 1);
  EXPECT_EQ(Input_GetCharQueue()[0], 2);
  EXPECT_EQ(Input_GetCharQueue()[kInputQueueLength - 2], 30);  // the 31st was dropped
  EXPECT_EQ(Input_GetCharQueue()[kInputQueueLength - 1], 0);
  Input_ClearCharQueue();
  EXPECT_EQ(Input_PopChar(&c), 0);

  Input_ClearKeyQueue();
  Input_PushKey(30);
  Input_PushKey(0);
  Input_PushKey(31);
  char name[8];
  // Gives the key pushed last and drops the earlier 30 with it, so the next call finds nothing and
  // returns an empty name.
  Input_PopKeyName(name, sizeof name);
  EXPECT_STREQ(name, Key_GetName(31));
  EXPECT_EQ(Input_GetKeyQueue()[0], 0);
  Input_PopKeyName(name, sizeof name);
  EXPECT_STREQ(name, "");
  Input_PushKey(57);
  Input_PopKeyName(name, 3);  // cut, and terminated
  EXPECT_EQ(std::string(name), std::string(Key_GetName(57)).substr(0, 2));
}

}  // namespace
