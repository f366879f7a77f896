// The input script: what it accepts, what it refuses and why, and keys held from their
// step on.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/log.h"
#include "input/input.h"
#include "support/support.h"

namespace {

class InputScriptTest : public ::testing::Test {
 protected:
  void SetUp() override { Input_ClearScript(); }
  void TearDown() override {
    Input_ClearScript();
    Input_ReleaseHeldKeys();
  }
  static bool Down(int scancode) {
    int n = 0;
    const bool* keys = Input_ReadKeyboard(&n);
    return scancode < n && keys[scancode];
  }
  static bool Parse(const std::string& text, std::string* why = nullptr) {
    char error[128] = {};
    const bool ok = Input_ParseScript(text.data(), text.size(), error, sizeof error);
    if (why) *why = error;
    return ok;
  }
};

// Comments, blank lines and Windows line ends are allowed; each key goes down at its step
// and not before, and up again at its own.
TEST_F(InputScriptTest, KeysGoDownAndUpAtTheirSteps) {
  ASSERT_TRUE(Parse("# a drive\r\n\r\n2 Up down\r\n2 Left down  # both at once\n5 Left up\n"));
  EXPECT_EQ(Input_GetScriptEventCount(), 3);
  Input_RunScript(1);
  EXPECT_FALSE(Down(SDL_SCANCODE_UP));
  Input_RunScript(2);
  EXPECT_TRUE(Down(SDL_SCANCODE_UP));
  EXPECT_TRUE(Down(SDL_SCANCODE_LEFT));
  Input_RunScript(4);
  EXPECT_TRUE(Down(SDL_SCANCODE_LEFT));
  Input_RunScript(9);  // a step skipped over still lets the key go
  EXPECT_FALSE(Down(SDL_SCANCODE_LEFT));
  EXPECT_TRUE(Down(SDL_SCANCODE_UP));
}

struct Refusal {
  const char* text;
  const char* why;
};

// A text that is not a script is refused with its line and reason, and the script loaded
// before stays.
TEST_F(InputScriptTest, ABadLineIsNamedAndTheScriptBeforeStays) {
  ASSERT_TRUE(Parse("7 Return down\n"));
  const Refusal cases[] = {
      {"1 Up", "line 1: not \"STEP KEY|pad:BUTTON down|up\", \"STEP dump NAME\", \"next race\" or \"wait TEXT\""},
      {"1 Up down now", "line 1: not \"STEP KEY|pad:BUTTON down|up\", \"STEP dump NAME\", \"next race\" or \"wait TEXT\""},
      {"next lap", "line 1: not \"STEP KEY|pad:BUTTON down|up\", \"STEP dump NAME\", \"next race\" or \"wait TEXT\""},
      {"wait   # nothing", "line 1: a wait for no text"},
      {"wait 0123456789012345678901234567890123456789012345678901234567890123", "line 1: a wait text longer than 63 characters"},
      {"1 pad:trigger down", "line 1: an unknown gamepad button name"},
      {"1 pad: down", "line 1: an unknown gamepad button name"},
      {"1 pad:a sideways", "line 1: neither down nor up"},
      {"1 dump ../x", "line 1: a dump name of other than letters, digits, '-' and '_'"},
      {"1 dump abcdefghijklmnopqrstuvwxyz", "line 1: a dump name longer than 23 characters"},
      {"# ok\nx Up down", "line 2: the step is not a number 0-2147483647"},
      {"-1 Up down", "line 1: the step is not a number 0-2147483647"},
      {"2147483648 Up down", "line 1: the step is not a number 0-2147483647"},
      {"5 Up down\n3 Up up", "line 2: the step is before the line above"},
      {"1 NoSuchKey down", "line 1: an unknown key name"},
      {"1 Up sideways", "line 1: neither down nor up"},
      {"1 Up " "dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd", "line 1: a word longer than 63 characters"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.text);
    std::string why;
    EXPECT_FALSE(Parse(c.text, &why));
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(Input_GetScriptEventCount(), 1);
  }
  std::string zero("1 Up do\0wn", 10), why;
  EXPECT_FALSE(Parse(zero, &why));
  EXPECT_EQ(why, "line 1: a zero byte");
  std::string many;
  for (int i = 0; i <= kInputScriptMaxEvents; ++i) many += "1 Up down\n";
  EXPECT_FALSE(Parse(many, &why));
  EXPECT_EQ(why, "line 4097: more than 4096 events");
  EXPECT_EQ(Input_GetScriptEventCount(), 1);
}

// A file that cannot be read or is refused says so in the log and loads nothing.
TEST_F(InputScriptTest, AFileIsReadOrRefused) {
  testsupport::TempDir dir;
  const auto good = dir / "good.txt", bad = dir / "bad.txt";
  std::ofstream(good) << "0 Right down\n";
  std::ofstream(bad) << "0 Right\n";
  EXPECT_FALSE(Input_LoadScript(testsupport::PathUtf8(dir / "none.txt").c_str()));
  EXPECT_FALSE(Input_LoadScript(testsupport::PathUtf8(bad).c_str()));
  EXPECT_EQ(Input_GetScriptEventCount(), 0);
  ASSERT_TRUE(Input_LoadScript(testsupport::PathUtf8(good).c_str()));
  Input_RunScript(0);
  EXPECT_TRUE(Down(SDL_SCANCODE_RIGHT));
}

// Pad lines press the buttons of one virtual gamepad, attached when first needed and
// gone with the script.
TEST_F(InputScriptTest, PadLinesPressAVirtualGamepad) {
  ASSERT_TRUE(Parse("3 pad:dpdown down\n4 pad:start down\n6 pad:dpdown up\n"));
  const auto padButton = [](SDL_GamepadButton b) {
    int n = 0;
    SDL_JoystickID* ids = SDL_GetJoysticks(&n);
    bool down = false, found = false;
    for (int i = 0; i < n; ++i) {
      const char* name = SDL_GetJoystickNameForID(ids[i]);
      if (!name || std::string(name) != "Scripted Pad") continue;
      found = true;
      SDL_Gamepad* pad = SDL_OpenGamepad(ids[i]);
      SDL_UpdateGamepads();
      down = pad && SDL_GetGamepadButton(pad, b);
      if (pad) SDL_CloseGamepad(pad);
    }
    SDL_free(ids);
    return found ? (down ? 1 : 0) : -1;
  };
  Input_RunScript(3);
  EXPECT_EQ(padButton(SDL_GAMEPAD_BUTTON_DPAD_DOWN), 1);
  EXPECT_EQ(padButton(SDL_GAMEPAD_BUTTON_START), 0);
  EXPECT_EQ(padButton(SDL_GAMEPAD_BUTTON_LEFT_SHOULDER), 0);
  Input_RunScript(9);
  EXPECT_EQ(padButton(SDL_GAMEPAD_BUTTON_DPAD_DOWN), 0);
  EXPECT_EQ(padButton(SDL_GAMEPAD_BUTTON_START), 1);
  Input_ClearScript();
  EXPECT_EQ(padButton(SDL_GAMEPAD_BUTTON_START), -1) << "the pad leaves with its script";
}

// Under a pause the race's step stands still and each paused frame moves the script on;
// the race's steps after it count from where the paused frames left the clock.
TEST_F(InputScriptTest, PausedFramesMoveTheScriptOn) {
  ASSERT_TRUE(Parse("10 Up down\n12 Up up\n13 Down down\n15 Down up\n"));
  Input_RunScript(9);
  Input_RunScriptPausedFrame();  // 10
  EXPECT_TRUE(Down(SDL_SCANCODE_UP));
  Input_RunScriptPausedFrame();  // 11
  EXPECT_TRUE(Down(SDL_SCANCODE_UP));
  Input_RunScriptPausedFrame();  // 12
  EXPECT_FALSE(Down(SDL_SCANCODE_UP));
  Input_RunScript(10);  // resumed: race step 10 is the script's 13
  EXPECT_TRUE(Down(SDL_SCANCODE_DOWN));
  Input_RunScript(11);
  EXPECT_TRUE(Down(SDL_SCANCODE_DOWN));
  Input_RunScript(12);
  EXPECT_FALSE(Down(SDL_SCANCODE_DOWN));
}

// "next race" holds the lines after it until the next race's countdown starts; they then
// count from that race's own start, whatever the paused frames before it.
TEST_F(InputScriptTest, NextRaceLinesCountFromTheNextStart) {
  ASSERT_TRUE(Parse("100 Up down\n300 Up up\nnext race\n20 Left down\n40 Left up\n"));
  Input_NoteRaceStart();  // the first race: no marker is next, so nothing is passed
  Input_RunScript(100);
  EXPECT_TRUE(Down(SDL_SCANCODE_UP));
  Input_RunScript(500);
  Input_RunScriptPausedFrame();
  Input_RunScriptPausedFrame();
  Input_RunScript(900);  // the first race goes on: nothing of the next is due
  EXPECT_FALSE(Down(SDL_SCANCODE_UP));
  EXPECT_FALSE(Down(SDL_SCANCODE_LEFT));
  Input_NoteRaceStart();
  Input_RunScript(19);
  EXPECT_FALSE(Down(SDL_SCANCODE_LEFT));
  Input_RunScript(20);
  EXPECT_TRUE(Down(SDL_SCANCODE_LEFT));
  Input_NoteRaceStart();  // a third race: no marker waits, so the clock runs on
  Input_RunScript(40);
  EXPECT_FALSE(Down(SDL_SCANCODE_LEFT));
}

// "wait TEXT" holds the lines after it until a log line holding TEXT is written; they
// then count input polls and race steps. A wait watches from when the lines above it start their clock,
// so a menu's line written between a press and its release counts, one written before
// the wait above was met does not.
TEST_F(InputScriptTest, WaitLinesCountPollsFromTheLogLine) {
  ASSERT_TRUE(Parse("wait front end: menu MainMenu  # the root\n2 Return down\n3 Return up\n"
                    "wait  front end: menu RallyModeMenu\nnext race\n1 Left down\n"));
  Log_Print("front end: menu RallyModeMenu");  // the second wait is not up yet
  Input_RunScriptPoll();
  Input_RunScriptPoll();
  Log_Print("front end: menu LanguageMenu");
  Input_RunScriptPoll();
  EXPECT_FALSE(Down(SDL_SCANCODE_RETURN));
  Log_Print("front end: menu MainMenu");
  Input_RunScriptPoll();  // tick 0
  Input_RunScriptPoll();  // 1
  EXPECT_FALSE(Down(SDL_SCANCODE_RETURN));
  Input_RunScript(400);  // 2: a race step counts as a poll does (the race does not poll)
  EXPECT_TRUE(Down(SDL_SCANCODE_RETURN));
  Log_Print("front end: menu RallyModeMenu");  // the press's menu, before the release
  Input_NoteRaceStart();  // the wait is not passed yet, so no race is
  Input_RunScriptPoll();  // 3: up, and the wait passes
  EXPECT_FALSE(Down(SDL_SCANCODE_RETURN));
  Input_RunScript(1);
  EXPECT_FALSE(Down(SDL_SCANCODE_LEFT));
  Input_NoteRaceStart();
  Input_RunScript(1);
  EXPECT_TRUE(Down(SDL_SCANCODE_LEFT));
}

// A menu press whose release is still due when the race it started begins (the menu went
// before polling for it) is let go then, and the race's own lines still count from its start.
TEST_F(InputScriptTest, AMenuReleaseStillDueAtTheStartDoesNotHoldTheRaceBack) {
  ASSERT_TRUE(Parse("wait service: menu 0 item 3\n40 Return down\n42 Return up\nnext race\n125 Up down\n"));
  Log_Print("service: menu 0 item 3 value 0");
  for (int i = 0; i < 41; ++i) Input_RunScriptPoll();  // the wait's poll, then 40 more
  EXPECT_TRUE(Down(SDL_SCANCODE_RETURN));
  Input_NoteRaceStart();  // the service left on the press
  EXPECT_FALSE(Down(SDL_SCANCODE_RETURN));
  Input_RunScript(124);
  EXPECT_FALSE(Down(SDL_SCANCODE_UP));
  Input_RunScript(125);
  EXPECT_TRUE(Down(SDL_SCANCODE_UP));
}

}  // namespace

namespace {

// "pilot on|off" switches the pilot at its step (a line without a step takes the step of
// the line above, or the start of the clock after a wait or "next race"); while it is on,
// the controls the race hands down are read back for that player only, and switching it
// off empties the device.
TEST_F(InputScriptTest, PilotLinesHandTheCarToTheDevice) {
  ASSERT_TRUE(Parse("5 Up down\npilot on\n8 Up up\nnext race\npilot on # again\n30 pilot off\n"));
  const PilotControls full{0, 63, 63, 0, 1};
  PilotControls read{};
  Input_RunScript(4);
  EXPECT_EQ(Input_IsPilotOn(), 0);
  Input_SetPilotControls(0, &full);
  EXPECT_EQ(Input_ReadPilotControls(0, &read), 0) << "nothing is taken while the pilot is off";
  Input_RunScript(5);
  EXPECT_EQ(Input_IsPilotOn(), 1);
  EXPECT_EQ(Input_ReadPilotControls(0, &read), 0) << "the race has not filled the device yet";
  Input_SetPilotControls(0, &full);
  ASSERT_EQ(Input_ReadPilotControls(0, &read), 1);
  EXPECT_EQ(read.steerRight, 63);
  EXPECT_EQ(read.throttle, 63);
  EXPECT_EQ(read.handbrake, 1);
  EXPECT_EQ(Input_ReadPilotControls(1, &read), 0) << "the other player's device is empty";
  EXPECT_EQ(Input_ReadPilotControls(2, &read), 0);
  Input_RunScript(8);
  EXPECT_EQ(Input_IsPilotOn(), 1) << "on across races";
  Input_NoteRaceStart();
  Input_RunScript(29);
  EXPECT_EQ(Input_IsPilotOn(), 1);
  Input_RunScript(30);
  EXPECT_EQ(Input_IsPilotOn(), 0);
  EXPECT_EQ(Input_ReadPilotControls(0, &read), 0);
  Input_ClearScript();
  EXPECT_EQ(Input_IsPilotOn(), 0);
}

TEST_F(InputScriptTest, ABadPilotLineIsRefused) {
  const Refusal cases[] = {
      {"1 pilot sideways", "line 1: a pilot neither on nor off"},
      {"pilot", "line 1: not \"STEP KEY|pad:BUTTON down|up\", \"STEP dump NAME\", \"next race\" or \"wait TEXT\""},
      {"5 Up down\n3 pilot on", "line 2: the step is before the line above"},
      {"x pilot on", "line 1: the step is not a number 0-2147483647"},
  };
  for (const Refusal& c : cases) {
    std::string why;
    EXPECT_FALSE(Parse(c.text, &why)) << c.text;
    EXPECT_EQ(why, c.why) << c.text;
  }
}

}  // namespace
