// The service-area machine in the game frame over the sample game folder: the fades of
// 0.51 s of game clock, the turn, the ways out and what each writes back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/boot_fixture.h"
#include "car/car.h"
#include "core/session.h"
#include "host/clock.h"
#include "host/install.h"
#include "net/net.h"
#include "service/imports.h"
#include "service/service.h"
#include "service/service_internal.h"
#include "top/imports.h"

namespace {

class ServiceMachine : public boottest::BootTest {
 protected:
  void SetUp() override {
    BootTest::SetUp();
    // A turn left alone finishes after 3 s, as a player choosing finish would.
    setenv("SKARVOLD_SERVICE_AUTO_FINISH", "300", 1);
    Config_LoadInstallPaths();
    GameInfo_SetGameMode(0);
    GameInfo_SetPlayerCount(1);
    Session_SetRally(0);
    Session_SetPreparedRally(0);  // the same rally: the rows and set-ups are kept
    Session_GetPlayerRow(0)[kRowPanels + 1] = 77;
    Session_GetPlayerSetup(0)[3] = 5;
    Host_UpdateFrameTime();
    Host_GetGameClock();  // the game clock runs from here
    serviceDepth_ = Cleanup_GetDepth();
  }
  void TearDown() override {
    unsetenv("SKARVOLD_SERVICE_AUTO_FINISH");
    GameInfo_SetAutoFinish(0);
    gnTopLevelMode = 0;
    BootTest::TearDown();
  }
  static int State() { return Seq_GetState(Game_GetServiceMachine()->slots[0]); }
  // One game frame 10 ms after the last; the service state it stands in after.
  static int Frame() {
    boottest::gnFakeMs += 10;
    Host_UpdateFrameTime();
    Game_RunFrame();
    return State();
  }
  // Frames until the top-level mode leaves 2, noting each state's first frame's clock.
  struct Run {
    std::vector<int> states;          // in the order entered
    std::vector<uint32_t> enteredAt;  // game clock in hundredths
  };
  int serviceDepth_ = 0;  // the cleanup stack's depth before the service
  static Run RunOut(void (*inLoop)() = nullptr) {
    Run r;
    gnTopLevelMode = 2;
    if (Game_GetServiceMachine()->slotCount == 0) Game_RunFrame();  // sets the machine up
    for (int i = 0; i < 1000 && gnTopLevelMode == 2; ++i) {
      const int s = Frame();
      if (r.states.empty() || r.states.back() != s) {
        r.states.push_back(s);
        r.enteredAt.push_back(Host_GetGameClock());
      }
      if (s == 3 && inLoop) inLoop();
    }
    return r;
  }
  static uint32_t Entered(const Run& r, int state) {
    for (size_t i = 0; i < r.states.size(); ++i)
      if (r.states[i] == state) return r.enteredAt[i];
    return 0;
  }
  // What a turn changes in the working copies.
  static void Repair() {
    gaServicePlayerRows[0][kRowPanels + 1] = 0;
    gaServiceSetups.working[0][3] = 9;
  }
};

TEST_F(ServiceMachine, AutoFinishFadesThroughOneTurnToTheNextStage) {
  GameInfo_SetAutoFinish(1);
  const Run r = RunOut(Repair);
  EXPECT_EQ(gnTopLevelMode, 3);
  const std::vector<int> expected = {1, 2, 3, 4, 5, 0};
  EXPECT_EQ(r.states, expected);
  // Each fade lasts at least 51 hundredths of game clock.
  EXPECT_GE(Entered(r, 2) - Entered(r, 1), 51u);
  EXPECT_LT(Entered(r, 2) - Entered(r, 1), 51u + 3);
  EXPECT_GE(Entered(r, 5) - Entered(r, 4), 51u);
  // The loop ran one frame: it left on its first.
  EXPECT_EQ(Entered(r, 4) - Entered(r, 3), 1u);
  EXPECT_EQ(Session_GetPlayerRow(0)[kRowPanels + 1], 0) << "rows written back";
  EXPECT_EQ(Session_GetPlayerSetup(0)[3], 9) << "set-ups written back";
  EXPECT_EQ(gsServiceState.entryCleanupDepth, serviceDepth_);
  EXPECT_EQ(Cleanup_GetDepth(), serviceDepth_) << "everything loaded is released";
}

// The gearbox (panel byte 14) repaired in the turn and the turbo (15) left: the next
// stage's car loads the row the service wrote back, and carries the turbo's wear only.
TEST_F(ServiceMachine, ARepairInTheServiceIsWhatTheNextStagesCarCarries) {
  uint8_t* row = Session_GetPlayerRow(0);
  row[kRowPanels + 14] = 180;
  row[kRowPanels + 15] = 100;
  static bool repaired;
  repaired = false;
  RunOut([] {
    if (!repaired) repaired = ServiceRepair_TryRepair(0, 1);
    Service_EndTurn();
  });
  ASSERT_TRUE(repaired);
  ASSERT_EQ(gnTopLevelMode, 3);
  Damage_AllocateCars(1);
  ASSERT_TRUE(Damage_LoadRow(0, Session_GetPlayerRow(0), kCarDamageRowSize, 0));
  uint8_t carried[kCarDamageRowSize] = {};
  Damage_StoreRow(0, carried);
  EXPECT_EQ(carried[kRowPanels + 14], 0) << "the gearbox as repaired";
  EXPECT_EQ(carried[kRowPanels + 15], 100) << "the turbo as it was";
  EXPECT_EQ(carried[kRowPanels + 1], 77);
  Damage_FreeCars();
}

TEST_F(ServiceMachine, QuitLeadsToTheFrontEndWritingNothingBack) {
  const Run r = RunOut([] {
    Repair();
    Service_Quit(1);
  });
  EXPECT_EQ(gnTopLevelMode, 0);
  const std::vector<int> expected = {1, 2, 3, 4, 6, 0};
  EXPECT_EQ(r.states, expected);
  EXPECT_EQ(Session_GetPlayerRow(0)[kRowPanels + 1], 77);
  EXPECT_EQ(Session_GetPlayerSetup(0)[3], 5);
}

TEST_F(ServiceMachine, EachPlayerTakesATurn) {
  GameInfo_SetPlayerCount(2);
  static std::vector<int> turns;
  turns.clear();
  const Run r = RunOut([] {
    turns.push_back(Service_GetPlayerInTurn());
    Service_EndTurn();
  });
  EXPECT_EQ(gnTopLevelMode, 3);
  const std::vector<int> expectedTurns = {0, 1};
  EXPECT_EQ(turns, expectedTurns);
  const std::vector<int> expected = {1, 2, 3, 2, 3, 4, 5, 0};
  EXPECT_EQ(r.states, expected);
}

TEST_F(ServiceMachine, MoreThanFourPlayersAreHeldToFour) {
  GameInfo_SetPlayerCount(7);
  GameInfo_SetAutoFinish(1);
  gnTopLevelMode = 2;
  if (Game_GetServiceMachine()->slotCount == 0) Game_RunFrame();
  Frame();  // the entry
  EXPECT_EQ(gsServiceState.playerCount, 4);
  EXPECT_EQ(Service_GetPlayersLeft(), 4);
  EXPECT_EQ(Service_GetPlayerInTurn(), 0);
  RunOut();
  EXPECT_EQ(gnTopLevelMode, 3);
}

TEST_F(ServiceMachine, TheWorldCreatedLineNamesNoAddress) {
  GameInfo_SetAutoFinish(1);
  testing::internal::CaptureStdout();
  RunOut();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("*** WORLD CREATED ***"), std::string::npos) << out;
  EXPECT_EQ(out.find("0x"), std::string::npos) << out;
}

TEST_F(ServiceMachine, TheSampleCarIsLoadedWithItsParts) {
  GameInfo_SetAutoFinish(1);
  testing::internal::CaptureStderr();
  gnTopLevelMode = 2;
  if (Game_GetServiceMachine()->slotCount == 0) Game_RunFrame();
  Frame();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(gaServiceCars[0].main, nullptr) << log;
  EXPECT_NE(gaServiceCars[0].body, nullptr);
  EXPECT_EQ(gaServiceCarParts[0].built, 1);
  EXPECT_GE(gaServiceCarParts[0].count, 1);
  RunOut();
  EXPECT_EQ(gaServiceCars[0].main, nullptr) << "the leave unloads the cars";
}

TEST_F(ServiceMachine, AMissingModelIsRefusedByName) {
  std::filesystem::remove(data() / "Game" / "Cars" / "FocA1N.c3d");
  std::filesystem::remove(data() / "Game" / "Cars" / "focA1N.c3d");
  GameFile_ClearDirectoryCache();
  PlayerSlot_SetCar(0, 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ServiceCar_Load(0), 0);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("FocA1N.c3d"), std::string::npos) << log;
  EXPECT_EQ(gaServiceCars[0].main, nullptr);
  ServiceCar_Unload();
}

// In game mode 10 the host whose session time limit ran out ends the session: the rows
// are written back (an abort, not a quit) and the game goes back to the front end.
TEST_F(ServiceMachine, TheHostsSessionTimeLimitAbortsToTheFrontEnd) {
  GameInfo_SetGameMode(10);
  GameInfo_SetNetworkGame(1);
  GameInfo_SetNetTimeLimit(1);
  static std::vector<int> sent;
  static int leaderboardUpdates;
  sent.clear();
  leaderboardUpdates = 0;
  const ServiceImports saved = gsServiceImports;
  gsServiceImports.netIsHost = [] { return 1; };
  gsServiceImports.netSendStatus = [](int) { sent.push_back(kNetMsgStatus); };
  gsServiceImports.netSendTimeUp = [] { sent.push_back(kNetMsgTimeUp); };
  gsServiceImports.netUpdateLeaderboardNames = [] { ++leaderboardUpdates; };
  boottest::gnFakeMs += 6001 * 10;  // past one minute since the stage's start
  Host_UpdateFrameTime();
  const Run r = RunOut(Repair);
  gsServiceImports = saved;
  EXPECT_EQ(gnTopLevelMode, 0);
  const std::vector<int> expected = {1, 2, 3, 4, 5, 0};
  EXPECT_EQ(r.states, expected);
  EXPECT_EQ(Session_GetPlayerRow(0)[kRowPanels + 1], 0) << "an abort writes back";
  const std::vector<int> expectedSent = {kNetMsgStatus, kNetMsgTimeUp};
  EXPECT_EQ(sent, expectedSent);
  EXPECT_EQ(leaderboardUpdates, 1);
  GameInfo_SetNetTimeLimit(0);
  GameInfo_SetNetworkGame(0);
}

// The host's orders read by the service's own pump in a network game: 12 leaves for the
// front end without writing back, 16 (time up) writes back first, both in one frame is a
// quit; the same orders from another machine's player, chat and the post-stage choices
// leave the turn to end as it would.
TEST_F(ServiceMachine, TheHostsOrdersInTheServiceArea) {
  struct Row {
    const char* name;
    std::vector<uint8_t> types;
    int fromHost;
    std::vector<int> states;
    int topLevelMode;
    bool writtenBack;
  };
  const Row rows[] = {
      {"12 leaves without write-back", {kNetMsgContinue}, 1, {1, 2, 3, 4, 6, 0}, 0, false},
      {"16 writes back, then the front end", {kNetMsgTimeUp}, 1, {1, 2, 3, 4, 5, 0}, 0, true},
      {"12 and 16 together: the quit wins", {kNetMsgTimeUp, kNetMsgContinue}, 1, {1, 2, 3, 4, 6, 0}, 0, false},
      {"orders from a player not on the host's machine", {kNetMsgContinue, kNetMsgTimeUp}, 0, {1, 2, 3, 4, 5, 0}, 3,
       true},
      {"chat and the post-stage choices",
       {kNetMsgChat, kNetMsgRestartStage, kNetMsgEndStage, kNetMsgQuitEvent},
       1,
       {1, 2, 3, 4, 5, 0},
       3,
       true},
  };
  static const Row* row;
  GameInfo_SetNetworkGame(1);
  const ServiceImports saved = gsServiceImports;
  gsServiceImports.netSendStatus = [](int) {};
  gsServiceImports.netIsHost = [] { return 0; };
  // The pump's queue is this row's messages, once, in the loop's first frame.
  static bool delivered;
  gsServiceImports.netPumpMessages = [] {
    if (delivered) return;
    delivered = true;
    for (uint8_t type : row->types) {
      std::vector<uint8_t> m(NetGame_MessageSize(type), 0);
      m[0] = type;
      Service_DispatchNetMessage(0x20001, row->fromHost, m.data(), static_cast<uint32_t>(m.size()));
    }
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    row = &r;
    delivered = false;
    Session_GetPlayerRow(0)[kRowPanels + 1] = 77;
    const Run run = RunOut(Repair);
    EXPECT_EQ(run.states, r.states);
    EXPECT_EQ(gnTopLevelMode, r.topLevelMode);
    EXPECT_EQ(Session_GetPlayerRow(0)[kRowPanels + 1], r.writtenBack ? 0 : 77);
  }
  gsServiceImports = saved;
  GameInfo_SetNetworkGame(0);
}

TEST(ServiceImportTable, TheTopFillsEveryEntry) {
  const ServiceImports saved = gsServiceImports;
  Top_InstallImports();
  using Entry = void (*)();
  Entry filled[sizeof(ServiceImports) / sizeof(Entry)], defaults[sizeof(ServiceImports) / sizeof(Entry)];
  std::memcpy(filled, &gsServiceImports, sizeof filled);
  std::memcpy(defaults, &kServiceImportsDefault, sizeof defaults);
  for (size_t i = 0; i < sizeof filled / sizeof filled[0]; ++i) EXPECT_NE(filled[i], defaults[i]) << "entry " << i;
  gsServiceImports = saved;
}

}  // namespace
