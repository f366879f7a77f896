// The game frame and the race machine's set-up: arrangement choice, restart and pause.
#include <gtest/gtest.h>

#include "boot_fixture.h"

#include "car/car.h"
#include "core/sequence.h"
#include "top/game.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "host/clock.h"
#include "host/install.h"
#include "hud/hud.h"
#include "ui/screens.h"
#include "ui/ui.h"

namespace {

TEST(RaceSetup, ArrangementChoice) {
  struct Case {
    RaceSetupInputs in;  // mode, players, take turns, championship end, round, both human
    int arrangement, slots;
  } cases[] = {
      {{1, 1, 0, 0, 0, 0}, 0, 1},
      {{1, 2, 0, 1, 0, 0}, 0, 1},  // championship-end run
      {{1, 2, 0, 0, 0, 0}, 1, 2},
      {{1, 3, 0, 0, 0, 0}, 4, 1},
      {{3, 2, 0, 0, 0, 0}, 4, 1},  // time trial
      {{2, 2, 1, 0, 0, 0}, 4, 1},  // take turns
      {{4, 1, 0, 0, 2, 0}, 2, 1},  // knockout heat against a computer car
      {{4, 2, 0, 0, 1, 1}, 3, 2},
      {{4, 1, 0, 0, 0, 0}, 3, 2},  // no valid round: two slots
      {{4, 1, 0, 0, 5, 0}, 3, 2},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    int slots = -1;
    EXPECT_EQ(Race_ChooseArrangement(cases[i].in, &slots), cases[i].arrangement) << "case " << i;
    EXPECT_EQ(slots, cases[i].slots) << "case " << i;
  }
}

TEST(RaceSetup, ReadsTheGameInfoBlock) {
  const GameInfo saved = gsGameInfo;
  RaceSession* rs = Session_GetRaceSession();
  gnTopLevelMode = 3;
  struct Case {
    int mode, players, takeTurns, slots, arrangement;
  } cases[] = {{1, 2, 0, 2, 1}, {1, 3, 0, 1, 4}, {1, 2, 1, 1, 4}, {2, 1, 0, 1, 0}};
  for (const Case& c : cases) {
    GameInfo_SetGameMode(c.mode);
    GameInfo_SetPlayerCount(c.players);
    GameInfo_SetTakeTurns(c.takeTurns);
    Session_InvalidateRaceSetup();
    Game_RunFrame();
    EXPECT_EQ(rs->machine.slotCount, c.slots) << c.mode << "/" << c.players;
    EXPECT_EQ(Session_GetLocalRacerCount(), c.slots);
    EXPECT_EQ(Session_GetRaceArrangement(), c.arrangement);
    for (int i = 0; i < c.slots; ++i) EXPECT_EQ(Seq_GetSubState(rs->slots[i]), c.arrangement);
  }
  gsGameInfo = saved;
  Session_InvalidateRaceSetup();
  gnTopLevelMode = 0;
}

TEST(RaceSetup, BuildRestartAndPause) {
  RaceSession* rs = Session_GetRaceSession();
  Session_InvalidateRaceSetup();
  Session_AdvanceTurnPlayer(0);
  gnTopLevelMode = 3;

  Game_RunFrame();  // set-up only
  EXPECT_EQ(rs->setupDone, 1);
  EXPECT_EQ(Session_GetTurnPlayer(), 0) << "a fresh set-up resets the turn player";
  EXPECT_EQ(rs->machine.slotCount, 1);
  EXPECT_EQ(Seq_GetState(rs->slots[0]), 0);
  EXPECT_EQ(Seq_GetSubState(rs->slots[0]), Session_GetRaceArrangement());
  EXPECT_EQ(UiScale_GetMenuDepth(), 0);

  // The pause menu holds the state handlers but not its own transitions.
  ASSERT_TRUE(Screens_Push(kScreenPause, 0));
  ASSERT_EQ(Seq_PostEvent(&rs->machine, 0, 1, 3), 1);
  Game_RunFrame();
  EXPECT_EQ(Seq_GetState(rs->slots[0]), 11);
  Seq_SkipNextRender();
  Game_RunFrame();
  EXPECT_EQ(gbSkipRender, 1) << "a paused race leaves the skip request alone";
  const int gameMode = GameInfo_GetGameMode();
  GameInfo_SetGameMode(2);  // a single stage, whose results lead to the front end
  PauseMenu_Close();
  Game_RunFrame();
  GameInfo_SetGameMode(gameMode);
  EXPECT_EQ(gbSkipRender, 0);
  // Unpaused, the results mode ends the race for the front end.
  EXPECT_EQ(gnTopLevelMode, 0);
  EXPECT_EQ(rs->setupDone, 0);
  gnTopLevelMode = 3;
  rs->setupDone = 1;  // the restart below starts from a race that is set up

  // A restart rebuilds in state 5 and re-initialises two car lists.
  Car_InitLists(0);
  Session_AdvanceTurnPlayer(0);
  Session_RequestRaceRestart();
  Game_RunFrame();
  EXPECT_EQ(Seq_GetState(rs->slots[0]), 5);
  EXPECT_EQ(Session_WasRaceRebuilt(), 1);
  EXPECT_EQ(Session_GetTurnPlayer(), 1) << "a restart keeps the turn player";
  EXPECT_EQ(Car_GetListCount(), 2);
  EXPECT_EQ(rs->restartRequest, 0);
  Session_ClearRaceRebuilt();

  // A take-turns rebuild starts the machine again from state 0.
  Session_AdvanceTurnPlayer(1);
  Game_RunFrame();
  EXPECT_EQ(Seq_GetState(rs->slots[0]), 0);
  EXPECT_EQ(rs->rebuildRequest, 0);
  EXPECT_EQ(Session_GetTurnPlayer(), 2);
  gnTopLevelMode = 0;
}

// The boot needs a game folder to get past its first state.
class GameFrameBoot : public boottest::BootTest {};

TEST_F(GameFrameBoot, UnknownModeRunsNothingAndBootStartsOnSecondFrame) {
  if (Game_GetBootMachine()->slotCount != 0) GTEST_SKIP() << "the boot machine is set up once per process";
  gnTopLevelMode = 1;
  Game_RunFrame();
  SequenceMachine* boot = Game_GetBootMachine();
  EXPECT_EQ(boot->slotCount, 0) << "mode 1 must not touch the boot machine";

  gnTopLevelMode = 0;
  Game_RunFrame();  // set-up only: Game_InitState has not run
  ASSERT_EQ(boot->slotCount, 1);
  EXPECT_EQ(Seq_GetState(boot->slots[0]), 0);
  EXPECT_EQ(Seq_GetPendingPriority(boot->slots[0]), 0);
  EXPECT_EQ(Seq_GetSubState(boot->slots[0]), 255);
  Game_RunFrame();  // first start: on to the legal screens
  EXPECT_EQ(Seq_GetState(boot->slots[0]), 1);
  EXPECT_EQ(UiScale_GetMenuDepth(), 0) << "menu scaling is left after the frame";
}

// A new single stage or the next stage of a rally passes through the service area to
// the race: with auto-finish set, after its fades and one turn.
TEST_F(GameFrameBoot, TheServiceAreaPassesOnToTheStage) {
  Config_LoadInstallPaths();
  GameInfo_SetAutoFinish(1);
  gnTopLevelMode = 2;
  for (int i = 0; i < 400 && gnTopLevelMode == 2; ++i) {
    boottest::gnFakeMs += 10;
    Host_UpdateFrameTime();
    Game_RunFrame();
  }
  EXPECT_EQ(gnTopLevelMode, 3);
  GameInfo_SetAutoFinish(0);
  gnTopLevelMode = 0;
}

}  // namespace
