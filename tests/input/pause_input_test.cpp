// The pause menu driven through the controller slots: a gamepad's pause button opens it
// and, pressed again, closes it; the keyboard moves through it and resumes.
#include "core/cleanup.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "top/boot.h"
#include "hud/hud.h"
#include "input_fixture.h"
#include "ui/menu.h"

namespace {

using inputtest::FakeClock;
using inputtest::InputTest;
using inputtest::Pad;
using inputtest::VirtualPad;

class PauseInput : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    depth_ = Cleanup_GetDepth();
    Session_SetLocalRacerCount(1);
    GameInfo_SetMenuInputMode(0);
    PauseMenu_BuildAll();
  }
  void TearDown() override {
    PauseMenu_Close();
    Input_ReleaseHeldKeys();
    Cleanup_Unwind(depth_);
    GameInfo_SetMenuInputMode(0);
    InputTest::TearDown();
  }
  static void Tick() {
    FakeClock::now += 16;
    Host_UpdateFrameTime();
  }
  // A racing frame: the slots polled, then the pause test of row 0.
  static int RaceFrame() {
    Tick();
    Input_PollAll();
    return PauseMenu_IsPausePressed(0);
  }
  static void PausedFrame() {
    Tick();
    PauseMenu_RunFrame(nullptr);
  }
  static int RootCursor() { return PauseMenu_GetPage(0)->cursor; }
  int depth_ = 0;
};

TEST_F(PauseInput, GamepadOpensMovesAndClosesWithItsPauseButton) {
  VirtualPad& pad = Plug(Pad());
  Game_InitControllers();
  Input_LoadControllerFile();
  RaceFrame();
  EXPECT_EQ(RaceFrame(), 0);
  pad.Button(SDL_GAMEPAD_BUTTON_START, true);
  ASSERT_EQ(RaceFrame(), 1);
  PauseMenu_Open(0);
  pad.Button(SDL_GAMEPAD_BUTTON_START, false);
  PausedFrame();
  EXPECT_EQ(PauseMenu_GetShownPage(), PauseMenu_GetPage(0));
  EXPECT_EQ(RootCursor(), 5) << "on resume";
  pad.Button(SDL_GAMEPAD_BUTTON_DPAD_UP, true);
  PausedFrame();
  pad.Button(SDL_GAMEPAD_BUTTON_DPAD_UP, false);
  PausedFrame();
  EXPECT_EQ(RootCursor(), 4);
  EXPECT_TRUE(PauseMenu_IsOpen());
  pad.Button(SDL_GAMEPAD_BUTTON_START, true);
  PausedFrame();
  EXPECT_FALSE(PauseMenu_IsOpen());
  EXPECT_EQ(GameInfo_GetMenuInputMode(), 0);
}

TEST_F(PauseInput, KeyboardOpensMovesIntoAPageBacksOutAndResumes) {
  Game_InitControllers();
  Input_LoadControllerFile();
  RaceFrame();
  auto tap = [](int scancode) {
    Input_HoldKey(scancode, 1);
    PausedFrame();
    Input_HoldKey(scancode, 0);
    PausedFrame();
  };
  Input_HoldKey(SDL_SCANCODE_ESCAPE, 1);
  ASSERT_EQ(RaceFrame(), 1);
  PauseMenu_Open(0);
  Input_HoldKey(SDL_SCANCODE_ESCAPE, 0);
  PausedFrame();
  EXPECT_EQ(RootCursor(), 5);
  // Up three times: 4, 3, then over the hidden entry to 1 (the sound page).
  for (int i = 0; i < 3; ++i) tap(SDL_SCANCODE_UP);
  EXPECT_EQ(RootCursor(), 1);
  tap(SDL_SCANCODE_RETURN);
  PausedFrame();
  EXPECT_EQ(PauseMenu_GetShownPage(), PauseMenu_GetPage(8));
  // Escape is the menu's back key here: one page up, the pause stays open.
  tap(SDL_SCANCODE_ESCAPE);
  PausedFrame();
  EXPECT_EQ(PauseMenu_GetShownPage(), PauseMenu_GetPage(0));
  EXPECT_TRUE(PauseMenu_IsOpen());
  for (int i = 0; i < 3; ++i) tap(SDL_SCANCODE_DOWN);
  EXPECT_EQ(RootCursor(), 5);
  tap(SDL_SCANCODE_RETURN);
  EXPECT_FALSE(PauseMenu_IsOpen());
}

}  // namespace
