// The roster: what the players' data and messages set, the live standings, the stage and
// overall results with shared places and points, the lobby list and the marker colours.
#include <cstring>
#include <string>
#include <vector>

#include "core/progression.h"
#include "host/util.h"
#include "net/link/imports.h"
#include "netgame_fixture.h"

namespace {

using namespace netgame;

// A car state with its progress fields: percent raw value (bits 10-15 of offset 22),
// route point (bits 0-9 of offset 24), lap (bits 11-14 of offset 26).
void SetProgress(int entry, int percentRaw, int routePoint, int lap) {
  uint8_t* s = gaRosterEntries[entry].state;
  const uint16_t w22 = static_cast<uint16_t>(percentRaw << 10), w24 = static_cast<uint16_t>(routePoint),
                 w26 = static_cast<uint16_t>(lap << 11);
  s[22] = w22 & 0xFF, s[23] = w22 >> 8, s[24] = w24 & 0xFF, s[25] = w24 >> 8, s[26] = w26 & 0xFF, s[27] = w26 >> 8;
}

using RosterTest = NetGameTest;

TEST_F(RosterTest, PlayerDataFillsEntriesFromTheTopAndRestartsTheirMessageBits) {
  EXPECT_EQ(Roster_FindById(kAnn), 6);
  EXPECT_EQ(Roster_FindById(kBob), 5);
  EXPECT_EQ(Roster_FindById(kCat), 4);
  EXPECT_EQ(Roster_GetCarModel(5), 5);
  EXPECT_STREQ(Roster_GetPlayerName(5), "BOB");

  Roster_ReceiveReady(kBob);
  Roster_ReceiveStageTime(kBob, 4000, 4000);
  Roster_ReceiveStatus(kBob, 2);
  ASSERT_TRUE(Roster_IsReady(5) && Roster_HasResult(5));
  const std::vector<uint8_t> changed = PlayerData(kBob, 9 | kPlayerDataAutomatic | kPlayerDataValid);
  Roster_StorePlayerData(kBob, changed.data(), 16, 0);
  EXPECT_EQ(Roster_FindById(kBob), 5) << "the same entry takes the new data";
  EXPECT_EQ(Roster_GetCarModel(5), 9);
  EXPECT_TRUE(Roster_IsAutomatic(5));
  EXPECT_FALSE(Roster_IsReady(5));
  EXPECT_FALSE(Roster_HasResult(5));
  EXPECT_EQ(Roster_GetStatus(5), 0);

  struct Case {
    const char* name;
    uint32_t id;
    std::vector<uint8_t> data;
    int mayAdd;
  } refused[] = {
      {"the local id", kLocal, PlayerData(kLocal, 1 | kPlayerDataValid), 1},
      {"fewer than 16 bytes", 0x50001, std::vector<uint8_t>(15, 0), 1},
      {"a car model past the game's cars", 0x50001, PlayerData(0x50001, 22 | kPlayerDataValid), 1},
      {"an unknown player without adding", 0x50001, PlayerData(0x50001, 1 | kPlayerDataValid), 0},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    Roster_StorePlayerData(c.id, c.data.data(), static_cast<uint32_t>(c.data.size()), c.mayAdd);
    EXPECT_EQ(Roster_GetIdCount(), 4);
  }
  // Four more fill the roster; the eighth remote player finds no entry.
  for (uint32_t id = 0x50001; id <= 0x90001; id += 0x10000) {
    const std::vector<uint8_t> d = PlayerData(id, 1 | kPlayerDataValid);
    Roster_StorePlayerData(id, d.data(), 16, 1);
  }
  EXPECT_EQ(Roster_GetIdCount(), 8);
  EXPECT_EQ(Roster_FindById(0x90001), -1);
  Roster_RemovePlayer(kAnn);
  EXPECT_FALSE(Roster_IsActive(6));
  Roster_ReceiveStatus(kAnn, 3);
  EXPECT_EQ(Roster_GetStatus(6), 0) << "a removed player's messages change nothing";
}

TEST_F(RosterTest, SplitsAndLinesKeepTheBestAndTheLeader) {
  Roster_ReceiveSplitTime(kAnn, 8, 9000);
  Roster_ReceiveSplitTime(kBob, 8, 8500);
  Roster_ReceiveSplitTime(kCat, 8, 8700);  // slower: no change
  Roster_ReceiveSplitTime(kCat, 9, 100);   // no such split
  Roster_ReceiveSplitTime(0x77, 8, 100);   // no such player
  EXPECT_EQ(Roster_GetBestSplitTime(8), 8500u);
  EXPECT_STREQ(Roster_GetLeaderName(), "BOB");
  Roster_ReceiveSplitTime(kCat, 3, 2000);
  EXPECT_STREQ(Roster_GetLeaderName(), "BOB") << "only the last split names the leader";
  Roster_ReceiveSectorTime(kAnn, 10, 700);
  Roster_ReceiveSectorTime(kAnn, 11, 600);
  EXPECT_EQ(Roster_GetLeadingSplitTime(10), 700u);
  EXPECT_EQ(Roster_GetLeadingSplitTime(11), 0u);

  // One timing line, run after run: a local best sets the flag, a remote best clears it.
  GameInfo_SetGameMode(12);
  Roster_ClearBestTimes();
  Roster_RecordLocalLineTime(3000, 4);
  EXPECT_EQ(Roster_LocalSetNewBest(), 1);
  EXPECT_STREQ(Roster_GetLeaderName(), "ZED");
  Roster_ReceiveSectorTime(kCat, 1, 2500);
  EXPECT_EQ(Roster_LocalSetNewBest(), 0);
  EXPECT_EQ(Roster_GetLeadingSplitTime(7), 2500u);
  EXPECT_EQ(Roster_GetPreviousBestTime(), 3000u);
  EXPECT_STREQ(Roster_GetLeaderName(), "CAT");
  Roster_ReceiveSectorTime(kAnn, 1, 2800);  // between the two bests
  EXPECT_EQ(Roster_GetPreviousBestTime(), 2800u);
  Roster_RecordLocalLineTime(2600, 1);
  EXPECT_EQ(Roster_LocalSetNewBest(), 0);
}

TEST_F(RosterTest, FinishedPlayersLeadTheStandingsThenLapRoutePointAndPercent) {
  SetProgress(6, 32, 100, 2);  // ANN: lap 2, point 100, 50 %
  SetProgress(5, 0, 5, 1);     // BOB: finished, far behind on the road
  Roster_ReceiveStageTime(kBob, 9000, 9000);
  SetProgress(4, 63, 100, 2);  // CAT: lap 2, point 100, 99 %
  Roster_BuildStandings(300, 10, 1);
  const int want[] = {5, 4, 6, -2, -1, -1, -1, -1};
  for (int place = 0; place < 8; ++place) EXPECT_EQ(Roster_GetStandingSlot(place), want[place]) << place;
  EXPECT_EQ(Roster_GetProgressById(kAnn), 100);
  EXPECT_EQ(Roster_GetSegmentPercentById(kAnn), 50);
  EXPECT_EQ(Roster_GetSegmentPercentById(kCat), 99);
  EXPECT_EQ(Roster_GetProgressById(kLocal), 300);
  EXPECT_EQ(Roster_GetProgressById(0x77), 0);

  SetProgress(4, 32, 100, 2);  // CAT level with ANN: the larger id first
  Roster_BuildStandings(300, 10, 1);
  EXPECT_EQ(Roster_GetStandingSlot(1), 4);
  EXPECT_EQ(Roster_GetStandingSlot(2), 6);
}

// On the two-lane loop the race moves each row on (a far-lane car half a lap) before the
// sort, the local row too; elsewhere no row is touched.
TEST_F(RosterTest, OnTheTwoLaneLoopTheRaceShiftsEachRowBeforeTheSort) {
  SetProgress(6, 0, 100, 1);  // ANN
  SetProgress(5, 0, 60, 1);   // BOB
  SetProgress(4, 0, 10, 1);   // CAT: last on the road, but on the far lane
  static std::vector<int> asked;
  asked.clear();
  const NetLinkImports saved = gsNetLinkImports;
  gsNetLinkImports.shiftHalfLap = [](int entry, int32_t*, int32_t* point) {
    asked.push_back(entry);
    if (entry == 4) *point += 200;
  };
  Roster_BuildStandings(50, 0, 1);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(Roster_GetStandingSlot(0), 6);
  Session_SetStage(10);
  Roster_BuildStandings(50, 0, 1);
  EXPECT_EQ(asked, (std::vector<int>{4, 5, 6, -2}));
  const int want[] = {4, 6, 5, -2};
  for (int place = 0; place < 4; ++place) EXPECT_EQ(Roster_GetStandingSlot(place), want[place]) << place;
  EXPECT_EQ(Roster_GetProgressById(kCat), 210);
  gsNetLinkImports = saved;
  Session_SetStage(0);
}

TEST_F(RosterTest, ResultsShareEqualPlacesAndPoints) {
  Roster_ReceiveStageTime(kAnn, 5000, 9000);
  Roster_ReceiveStageTime(kBob, 5000, 8000);
  Roster_ReceiveStageTime(kCat, 6000, 8000);
  Join(0x50001, "DAN", 1);
  NetGame_RemovePlayer(0x50001);  // an active entry whose player has no name is left out
  Join(0x60001, "EVE", 2);        // EVE has not reported the stage: no time, last

  Roster_BuildStageResults(7000);
  EXPECT_EQ(Roster_GetResultCount(), 5);
  EXPECT_STREQ(Roster_GetResultName(4, 0), "EVE");
  EXPECT_EQ(Roster_GetResultTime(4, 0), 0xFFFFFFFFu);
  struct Row {
    const char* name;
    uint32_t time;
    int place;
  };
  const Row stage[] = {{"ANN", 5000, 1}, {"BOB", 5000, 1}, {"CAT", 6000, 2}, {"ZED", 7000, 3}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(Roster_GetResultName(i, 0), stage[i].name);
    EXPECT_EQ(Roster_GetResultTime(i, 0), stage[i].time);
    EXPECT_EQ(Roster_GetResultPlace(i, 0), stage[i].place);
  }
  EXPECT_EQ(Roster_GetResultSlot(3, 0), -2);
  EXPECT_EQ(Roster_GetResultCar(1, 0), 5);
  EXPECT_EQ(Roster_GetResultSlot(5, 0), -1);

  // Totals: this machine's grows by its stage time to 8000, level with BOB and CAT.
  Roster_BuildOverallResults(1000);
  Roster_BuildOverallResults(7000);
  EXPECT_EQ(Roster_GetLocalTotal(), 8000);
  const Row overall[] = {{"ZED", 8000, 1}, {"BOB", 8000, 1}, {"CAT", 8000, 1}, {"ANN", 9000, 2}};
  const int points[] = {3, 3, 3, 0};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(Roster_GetResultName(i, 1), overall[i].name);
    EXPECT_EQ(Roster_GetResultTime(i, 1), overall[i].time);
    EXPECT_EQ(Roster_GetResultPlace(i, 1), overall[i].place);
    EXPECT_EQ(Roster_GetResultPoints(i), points[i]);
  }
  EXPECT_STREQ(Roster_GetResultName(4, 1), "EVE");
  for (int row : {4, 8, -1}) EXPECT_EQ(Roster_GetResultPoints(row), 0) << "row " << row;
}

// The host's points for a stage: one to the stage's winner and every row level with it,
// and on a network rally's last stage three more to each overall winner. Another machine
// scores nothing; it takes the host's table from its message.
TEST_F(RosterTest, TheHostScoresTheStageOnTheSelectedLeaderboard) {
  Leaderboard_Reset();
  Leaderboard_Create();
  Leaderboard_SetSelected(0);
  Roster_ReceiveStageTime(kAnn, 5000, 9000);
  Roster_ReceiveStageTime(kBob, 5000, 8000);
  Roster_ReceiveStageTime(kCat, 6000, 8000);
  Roster_BuildStageResults(7000);
  Roster_BuildOverallResults(8000);
  auto points = [](const char* name) {
    const LeaderboardTable* t = Leaderboard_GetTable(0);
    for (const LeaderboardEntry& e : t->entries)
      if (std::strcmp(e.name, name) == 0) return static_cast<int>(e.points);
    return -1;  // not listed
  };

  NetGame_SetIsHost(0);
  NetGame_ScoreStage();
  EXPECT_EQ(points("ANN"), -1) << "only the host scores";

  NetGame_SetIsHost(1);
  GameInfo_SetGameMode(9);
  NetGame_ScoreStage();
  const struct {
    const char* name;
    int points;
  } stage[] = {{"ANN", 1}, {"BOB", 1}, {"CAT", 0}, {"ZED", 0}};
  for (const auto& row : stage) EXPECT_EQ(points(row.name), row.points) << row.name;
  ASSERT_NE(Leaderboard_GetPending(), nullptr) << "the scored table is the one sent";

  // The rally's last stage: BOB, CAT and ZED share the overall lead at 8000.
  GameInfo_SetGameMode(8);
  Session_SetStage(Session_GetLastStageIndex(Session_GetRally(), 2));
  NetGame_ScoreStage();
  const int total[] = {points("ANN"), points("BOB"), points("CAT"), points("ZED")};
  EXPECT_EQ(total[0], 2);
  EXPECT_EQ(total[1], 5);
  EXPECT_EQ(total[2], 3);
  EXPECT_EQ(total[3], 3);
  NetGame_SetIsHost(0);
  Leaderboard_Reset();
}

TEST_F(RosterTest, TheLobbyListPutsPlayersWithoutATimeLast) {
  Roster_ReceiveStageTime(kAnn, 5000, 5000);
  Roster_ReceiveStageTime(kAnn, 5200, 10200);  // the best stays 5000
  Roster_ReceiveStageTime(kCat, 4000, 4000);
  Roster_ReceiveStatus(kBob, 2);
  Roster_ReceiveStatus(kLocal, 1);  // the local row always reads 3
  Roster_BuildLobbyList();
  ASSERT_EQ(Roster_GetLobbyCount(), 4);
  struct Row {
    const char* name;
    int32_t time;
    int status;
  };
  const Row want[] = {{"CAT", 4000, 0}, {"ANN", 5000, 0}, {"ZED", -1, 3}, {"BOB", -1, 2}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(Roster_GetLobbyName(i), want[i].name);
    EXPECT_EQ(Roster_GetLobbyTime(i), want[i].time);
    EXPECT_EQ(Roster_GetLobbyStatus(i), want[i].status);
  }
  EXPECT_EQ(Roster_GetLocalLobbyRow(), 2);
  EXPECT_STREQ(Roster_GetLobbyName(4), "");
  EXPECT_EQ(Roster_GetLobbyTime(4), -1);
}

TEST_F(RosterTest, ColoursFollowTheSortedIdsAndStrangersGetFreshOnesWithoutTheGameGenerator) {
  Roster_BuildSortedIds();
  EXPECT_EQ(Roster_GetIdCount(), 4);
  const uint32_t want[][2] = {{kLocal, 0xFFA43B1Au}, {kAnn, 0xFF0F0FB2u}, {kBob, 0xFF156F2Cu}, {kCat, 0xFF86236Cu}};
  for (const auto& w : want) EXPECT_EQ(Roster_GetPlayerColour(w[0]), w[1]) << std::hex << w[0];
  Util_SetRandomSeed(1234);
  const uint32_t a = Roster_GetPlayerColour(0x77), b = Roster_GetPlayerColour(0x77);
  EXPECT_EQ(a >> 24, 0xFFu);
  EXPECT_NE(a, b);
  EXPECT_EQ(Util_GetRandomSeed(), 1234u) << "drawing moved the game's shared generator";
}

}  // namespace
