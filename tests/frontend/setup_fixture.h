// The front end on the sample folder with the null back end and a clock the test moves,
// driven by keys through the game-mode set-up roads.
#pragma once

#include <SDL3/SDL_scancode.h>
#include <gtest/gtest.h>

#include <string>

#include "../core/boot_fixture.h"
#include "core/gameinfo.h"
#include "core/profile.h"
#include "frontend/frontend.h"
#include "frontend/imports.h"
#include "frontend/player_setup.h"
#include "frontend/setup_internal.h"
#include "host/clock.h"
#include "input/input.h"
#include "top/boot.h"
#include "ui/ui.h"

namespace setuptest {

using boottest::BootTest;

inline std::string Shown() { return FrontEnd_GetMenuName(FrontEnd_GetCurrentMenu()); }
inline Menu* Current() { return const_cast<Menu*>(FrontEnd_GetCurrentMenu()); }
inline Menu* Named(const char* name) { return FrontEnd_FindMenu(name); }

inline int gnStarts = 0;
inline void RecordExit(int newGame, int, int) { gnStarts += newGame; }

class PlayerSetupTest : public BootTest {
 protected:
  void SetUp() override {
    BootTest::SetUp();
    gnStarts = 0;
    gnTemporaryPlayers = 0;
    saved_ = gsFrontEndImports;
  }
  void TearDown() override {
    gsFrontEndImports = saved_;
    Game_SetMenuPlayer(0);
    Profile_ResetAll();
    BootTest::TearDown();
  }
  void EnterFrontEnd(int gameMode) {
    ASSERT_EQ(StepAt(100000), 1);
    GameInfo_SetGameMode(gameMode);
    FrontEnd_InitCarousels();
    FrontEnd_BuildMenus(0, 0);
    PutInState(6);
    ASSERT_EQ(StepAt(t_ += 100), 6);
    gsFrontEndImports.endFrontEnd = RecordExit;
    // The game's own menu player: the front end reads the controller it names.
    gsFrontEndImports.setMenuPlayer = Game_SetMenuPlayer;
    gsFrontEndImports.menuPlayer = Game_GetMenuPlayer;
  }
  static void Tick(uint32_t ms) {
    boottest::gnFakeMs = ms;
    Host_UpdateFrameTime();
  }
  void Key(int scancode) {
    Tick(t_ += 100);
    PressAt(scancode, t_);
    Step();
  }
  void Step() {
    Tick(t_ += 100);
    StepAt(t_);
  }
  void Open(const char* name) {
    Menu_GoTo(Named(name));
    Step();
    Step();
    ASSERT_EQ(Shown(), name);
  }
  // Types a driver code and takes the end key once the cursor has jumped there.
  void TypeCode(const char* code) {
    ASSERT_EQ(Shown(), "DriverCodeMenu");
    for (const char* c = code; *c; ++c) Input_PushChar(*c);
    for (int i = 0; i < 8; ++i) Step();  // one letter a step, then the jump to the end key
    Key(SDL_SCANCODE_RETURN);
  }
  // From a players menu of the current mode: the count, then split screen or turns.
  void ChoosePlayers(const char* playersMenu, int count, int takeTurns) {
    Open(playersMenu);
    Menu_SetCursor(Current(), count - 1);
    Key(SDL_SCANCODE_RETURN);
    if (Shown() != "PlayerSetupMenu" && Shown() != "DriverCodeMenu") {
      Menu_SetCursor(Current(), takeTurns);
      Key(SDL_SCANCODE_RETURN);
    }
  }
  // One player without a stored profile: code, the car `right` steps along, the gearbox.
  // The car and gearbox menus are the mode's.
  void SetUpPlayer(const char* code, int right, int gearbox, const char* carMenu = "CarSelectMenu",
                   const char* gearboxMenu = "TransmissionMenu") {
    ASSERT_EQ(Shown(), "PlayerSetupMenu");
    Menu_SelectItemById(Current(), 2);  // no profile
    Key(SDL_SCANCODE_RETURN);
    TypeCode(code);
    ASSERT_EQ(Shown(), carMenu);
    for (int i = 0; i < right; ++i) Key(SDL_SCANCODE_RIGHT);
    Key(SDL_SCANCODE_RETURN);
    ASSERT_EQ(Shown(), gearboxMenu);
    Current()->items[0].optionIndex = static_cast<uint8_t>(gearbox);
    Key(SDL_SCANCODE_RETURN);
  }

  uint32_t t_ = 200000;
  FrontEndImports saved_{};
};

}  // namespace setuptest
