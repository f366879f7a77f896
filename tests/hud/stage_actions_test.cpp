// The post-stage and pause entries: each fades the screens, tells the other machines
// when this one hosts a network game, and acts once when the screens are covered.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "car/car_lists.h"
#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/records.h"
#include "core/session.h"
#include "hud/hud.h"
#include "hud/imports.h"
#include "hud/stage_menu_internal.h"
#include "race/race.h"
#include "race/race_clock_internal.h"
#include "race/race_internal.h"

namespace {

// What reached the network side, in order: message numbers and the named calls.
std::vector<std::string> gCalls;
int gnHost = 0;

// The lambdas capture nothing, so the recorded names and the host flag live in globals. Imports
// not listed here keep the value they had; TearDown puts the whole table back.
void InstallRecorder() {
  HudImports& h = gsHudImports;
  h.netIsHost = [] { return gnHost; };
  h.netSendContinue = [] { gCalls.push_back("12"); };
  h.netSendRestartStage = [] { gCalls.push_back("13"); };
  h.netSendEndStage = [] { gCalls.push_back("14"); };
  h.netSendQuitEvent = [] { gCalls.push_back("15"); };
  h.netUpdateLeaderboardNames = [] { gCalls.push_back("names"); };
  h.netDestroyLocalPlayer = [] { gCalls.push_back("destroy"); };
  h.netCloseSession = [] { gCalls.push_back("close"); };
  h.rosterClearFinishedFlags = [] { gCalls.push_back("finished"); };
  h.rosterBuildLobbyList = [] { gCalls.push_back("lobby"); };
  h.setQuitToMenuFlag = [] { gCalls.push_back("menus"); };
}

std::string Joined(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += (out.empty() ? "" : " ") + s;
  return out;
}

// Channels are packed eight bits apart, so the pale colour is 0xACB49C, with 172 as the top byte
// and 156 as the lowest.
constexpr uint32_t kPale = 156u | 180u << 8 | 172u << 16, kBlack = 0;  // red in the low byte

// Imports, car count, fades and race requests are global. Fades are reset on both sides of a test
// because one left running would still act in the next, and the request flags go back to 0.
class StageActionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = gsHudImports;
    savedCars_ = gnActiveCarCount;
    InstallRecorder();
    Fade_ResetAll();
    Session_SetLocalRacerCount(1);
  }
  void TearDown() override {
    gsHudImports = saved_;
    gnActiveCarCount = savedCars_;
    GameInfo_SetGameMode(0);
    GameInfo_SetNetworkGame(0);
    GameInfo_SetMenuInputMode(0);
    gsRaceFlow.leaveRequest = gsRaceFlow.mainMenuRequest = gsRaceFlow.continueRequest = 0;
    Fade_ResetAll();
  }
  HudImports saved_{};
  int16_t savedCars_ = 0;
};

TEST_F(StageActionTest, EachEntryTellsTheOthersOnceAndActsWhenCovered) {
  using Action = void (*)(Menu*, MenuItem*);
  // Each row chooses one entry in a given mode, alone or on a network, as host or client. The same
  // action may send nothing in another mode: leaving as host sends finished and 14 in modes 8 and
  // 9 but nothing in 10 and 12.
  const struct {
    const char* name;
    Action action;
    int mode;
    bool network, host;
    const char* atOnce;  // sent as the entry is chosen
    // This text repeats what atOnce holds, since the record is not cleared in between: an equal
    // pair means that covering the screens sent nothing more.
    const char* atCover;  // everything by the time the screens are covered
    // True when the fade runs on a slot for each of the 3 active cars; false when slot 0 fades
    // alone.
    bool allSlots;
    uint32_t colour;
    bool leave, mainMenu, carryOn;
  } cases[] = {
      {"single stage, leave", StageMenu_Leave, 2, false, false, "", "", true, kBlack, true, false, false},
      {"rally, leave", StageMenu_Leave, 0, false, false, "", "", true, kPale, true, false, false},
      {"network rally, host leaves", StageMenu_Leave, 8, true, true, "finished 14", "finished 14", true, kPale, true,
       false, false},
      {"network stage, host leaves", StageMenu_Leave, 9, true, true, "finished 14", "finished 14", true, kBlack, true,
       false, false},
      {"lobby game, host leaves", StageMenu_Leave, 10, true, true, "", "", true, kBlack, true, false, false},
      {"network challenge, host leaves", StageMenu_Leave, 12, true, true, "", "", true, kBlack, true, false, false},
      {"network stage, client leaves", StageMenu_Leave, 9, true, false, "", "", true, kBlack, true, false, false},
      {"network stage, host to the menus", StageMenu_MainMenu, 9, true, true, "15", "15", true, kPale, true, true,
       false},
      {"lobby game, host to the menus", StageMenu_MainMenu, 10, true, true, "", "", true, kPale, true, true, false},
      {"single stage, restart", StageMenu_Restart, 2, false, false, "", "", true, kPale, false, false, false},
      {"network stage, host restarts", StageMenu_Restart, 9, true, true, "13", "13", false, kPale, false, false,
       false},
      {"network stage, client restarts", StageMenu_Restart, 9, true, false, "", "", false, kPale, false, false,
       false},
      {"network rally, host continues", StageMenu_Continue, 8, true, true, "names 12", "names 12", true, kPale, false,
       false, true},
      {"network rally, client continues", StageMenu_Continue, 8, true, false, "", "", true, kPale, false, false,
       true},
      {"network rally, host continues from the stage end", StageMenu_NetworkContinue, 8, true, true, "",
       "names 12 lobby", false, kPale, false, false, true},
      {"network rally, client continues from the stage end", StageMenu_NetworkContinue, 8, true, false, "", "lobby",
       false, kPale, false, false, true},
      {"network rally, host ends the event", StageMenu_EndEvent, 8, true, true, "finished 14", "finished 14", true,
       kPale, true, false, false},
      {"lobby game, host ends the event", StageMenu_EndEvent, 10, true, true, "", "", true, kBlack, true, false,
       false},
      {"single stage, end the event", StageMenu_EndEvent, 2, false, false, "", "", true, kBlack, true, false, false},
      {"network stage, host quits to the menus", StageMenu_QuitToMenus, 9, true, true, "15", "15", true, kPale, true,
       true, false},
      {"lobby game, host quits to the menus", StageMenu_QuitToMenus, 10, true, true, "", "", true, kPale, true, true,
       false},
      {"network rally, continue offline", StageMenu_ContinueOffline, 8, true, false, "", "destroy close menus", true,
       kPale, false, false, true},
      {"single stage, continue offline", StageMenu_ContinueOffline, 2, false, false, "", "", true, kPale, false, false,
       true},
      {"network stage, continue leaving the session", StageMenu_ContinueLeaveSession, 9, true, true, "",
       "destroy close menus", true, kPale, false, false, true},
      {"single stage, continue", StageMenu_ContinueLeaveSession, 2, false, false, "", "", true, kPale, false, false,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gsRaceFlow.leaveRequest = gsRaceFlow.mainMenuRequest = gsRaceFlow.continueRequest = 0;
    gCalls.clear();
    Fade_ResetAll();
    gnActiveCarCount = 3;
    GameInfo_SetGameMode(c.mode);
    GameInfo_SetNetworkGame(c.network);
    gnHost = c.host;
    c.action(nullptr, nullptr);
    EXPECT_EQ(Joined(gCalls), c.atOnce);
    // With 3 cars, slots 0 to 2 are expected to fade for an allSlots row and slot 0 otherwise;
    // slots 3 to 7 must stay idle.
    for (int slot = 0; slot < 8; ++slot)
      EXPECT_EQ(Fade_IsActive(slot) != 0, slot == 0 || (c.allSlots && slot < 3)) << "slot " << slot;
    EXPECT_EQ(gsRaceFlow.leaveRequest + gsRaceFlow.mainMenuRequest + gsRaceFlow.continueRequest, 0)
        << "nothing is asked of the race before the screens are covered";
    // The run of 27 steps is split at 12: there the colour can be read while the requests are
    // still 0, and by the end the fade is over and has acted.
    for (int step = 1; step <= 12; ++step) Fade_Advance(0, 0);
    EXPECT_EQ(Fade_GetColour(0), c.colour);
    for (int slot = 1; slot < 3 && c.allSlots; ++slot) EXPECT_EQ(Fade_GetColour(slot), c.colour);
    EXPECT_EQ(gsRaceFlow.leaveRequest + gsRaceFlow.mainMenuRequest + gsRaceFlow.continueRequest, 0);
    for (int step = 13; step <= 27; ++step) Fade_Advance(0, 0);
    EXPECT_FALSE(Fade_IsActive(0));
    EXPECT_EQ(Joined(gCalls), c.atCover) << "each message goes out once";
    // All three requests are compared, so an action that asks for more than its own fails too;
    // going to the menus sets both leave and mainMenu.
    EXPECT_EQ(gsRaceFlow.leaveRequest != 0, c.leave);
    EXPECT_EQ(gsRaceFlow.mainMenuRequest != 0, c.mainMenu);
    EXPECT_EQ(gsRaceFlow.continueRequest != 0, c.carryOn);
  }
}

// While an entry's fade runs, the stage-end screens take no presses: a second entry
// cannot be chosen over the first.
TEST_F(StageActionTest, NothingElseCanBeChosenWhileTheFadeRuns) {
  GameInfo_SetGameMode(9);
  GameInfo_SetNetworkGame(1);
  gnHost = 1;
  gnActiveCarCount = 1;
  StageMenu_SetupPostStage(0);
  // The test stands on the network end screen; any change of next would mean that an input got
  // through.
  gsStageMenu.next = &gsStageMenus.networkEnd;
  StageMenu_Leave(nullptr, nullptr);
  Menu_ResetNavigator();
  for (int step = 0; step < 27; ++step) {
    // Input is read before each advance, so the first check comes with the fade just begun and the
    // last before the 27th step.
    StageMenu_Input();
    EXPECT_EQ(gsStageMenu.next, &gsStageMenus.networkEnd);
    Fade_Advance(0, 0);
  }
  EXPECT_EQ(Joined(gCalls), "finished 14");
}

// A new host builds the chain again from the wait screen with its own entries; the
// stage's penalty and its results were settled by the first set-up and are not counted
// a second time.
TEST_F(StageActionTest, ANewHostRebuildsTheChainWithoutCountingTheStageAgain) {
  GameInfo_SetGameMode(9);
  GameInfo_SetNetworkGame(1);
  Session_SetRally(0);
  Session_SetStage(2);
  gnHost = 0;
  RecordTable* table = GameInfo_GetRecordTable();
  std::memcpy(table->stageBest[2].name, "ABC", 4);
  // The time lies above the low 7 bits, in hundredths: 60000 is 10 minutes, and the finish of
  // 12345, 2 minutes 3.45 seconds, beats it.
  table->stageBest[2].word = 60000u << 7;
  PlayerSlot_AssignProfile(0, 0);  // the results are kept in player 1's profile
  Records_ResetStageStats();
  gsRaceClock.finishTime[0] = 12345;  // beats the record
  Race_ResetPlayerTime(1);
  // Read after the reset, so both later checks measure the penalty from the same start: before +
  // 18000 once, where a second count would give before + 36000.
  const int32_t before = Race_GetPlayerTime(1);
  gsRaceFlow.caughtCar = 1;
  StageMenu_SetupPostStage(0);
  EXPECT_EQ(Race_GetPlayerTime(1), before + 18000) << "three minutes for the caught car";
  ASSERT_EQ(gsStageMenu.newRecord, 1);
  // The holder's name is that of the old record, in lower case, although the table already holds
  // the new time.
  EXPECT_STREQ(gsStageMenu.recordHolder, "abc");
  EXPECT_EQ(table->stageBest[2].word >> 7 & 0xFFFFu, 12345u);
  EXPECT_EQ(Menu_FindItem(&gsStageMenus.networkEnd, kStageMenuLeaveItem), nullptr) << "a client has no leave entry";

  gnHost = 1;
  // The argument 1 asks for a rebuild: the menus are made anew for the host, but the penalty and
  // the record comparison are not repeated. Comparing again would set 12345 against itself and
  // lose the new record.
  StageMenu_SetupPostStage(1);
  EXPECT_EQ(Race_GetPlayerTime(1), before + 18000) << "the penalty is added once";
  EXPECT_EQ(gsStageMenu.newRecord, 1) << "the record screen stays in the chain";
  EXPECT_STREQ(gsStageMenu.recordHolder, "abc") << "the record as it stood before this stage";
  EXPECT_EQ(gsStageMenus.results.items[0].submenu, &gsStageMenus.record);
  // The chain starts over: wait leads to caption, and results lead on to the record screen.
  EXPECT_EQ(gsStageMenu.next, &gsStageMenus.wait);
  EXPECT_EQ(gsStageMenus.wait.items[0].submenu, &gsStageMenus.caption);
  EXPECT_NE(Menu_FindItem(&gsStageMenus.networkEnd, kStageMenuLeaveItem), nullptr) << "the host's leave entry";
  // The fixture does not reset these values, so the test undoes them itself; a finish time or
  // record left behind would change what the next set-up finds.
  gsRaceFlow.caughtCar = 255;
  gsRaceClock.finishTime[0] = 0;
  Race_ResetPlayerTime(1);
  table->stageBest[2] = {};
  Session_SetStage(0);
}

}  // namespace
