// Rally standings: points by rally-time tiers with shared tiers, wins, ties that favour
// the human, taking points back; the arcade players' points and ties.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/gameinfo.h"
#include "race/race.h"
#include "race/race_internal.h"

namespace {

class Standings : public ::testing::Test {
 protected:
  void SetUp() override {
    GameInfo_SetPlayerCount(1);  // driver 15 is the human
    Standings_ResetDriverPoints();
    Standings_ResetDriverTimes();
    Standings_ResetPlayers();
  }
  void TearDown() override {
    Standings_ResetDriverPoints();
    for (int d = 0; d < 16; ++d) Standings_SetDriverTime(d, 0);
    Standings_ResortDrivers();
    Standings_ResetPlayers();
  }
  static void SetTimes(const std::vector<int>& hundredths) {
    for (int d = 0; d < 16; ++d) Standings_SetDriverTime(d, hundredths[static_cast<size_t>(d)]);
    Standings_ResortDrivers();
  }
};

struct ScoringCase {
  const char* name;
  std::vector<int> times;   // per driver, hundredths
  std::vector<int> points;  // per driver
  std::vector<int> wins;
};

TEST_F(Standings, RallyPointsByTimeTiersWithEqualTimesSharingATier) {
  const std::vector<int> none(16, 0);
  const ScoringCase cases[] = {
      {"two share the win",
       {100, 100, 105, 110, 120, 130, 140, 150, 160, 170, 180, 190, 200, 210, 220, 230},
       {12, 12, 6, 4, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // The walk stops after the first driver of tier 5: the equal sixth scores nothing.
      {"places 5 and 6 equal",
       {100, 101, 102, 103, 104, 105, 105, 107, 108, 109, 110, 111, 112, 113, 114, 115},
       {12, 8, 6, 4, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"sixteen equal", std::vector<int>(16, 500), std::vector<int>(16, 12), std::vector<int>(16, 1)},
      {"equal from place 4",
       {100, 101, 102, 103, 104, 104, 104, 104, 104, 104, 104, 104, 104, 104, 104, 104},
       {12, 8, 6, 4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
       {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const ScoringCase& c : cases) {
    SCOPED_TRACE(c.name);
    Standings_ResetDriverPoints();
    SetTimes(c.times);
    Standings_ScoreRally();
    for (int d = 0; d < 16; ++d) {
      EXPECT_EQ(Standings_GetDriverPoints(d), c.points[static_cast<size_t>(d)]) << "driver " << d;
      EXPECT_EQ(Standings_GetDriverLastPoints(d), c.points[static_cast<size_t>(d)]) << "driver " << d;
      EXPECT_EQ(Standings_GetDriverWins(d), c.wins[static_cast<size_t>(d)]) << "driver " << d;
    }
  }
}

TEST_F(Standings, PointsAddUpOverRalliesAndARestartTakesTheLastBack) {
  SetTimes({100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 99});
  Standings_ScoreRally();
  SetTimes({101, 100, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115});
  Standings_ScoreRally();
  EXPECT_EQ(Standings_GetDriverPoints(15), 12);
  EXPECT_EQ(Standings_GetDriverPoints(0), 8 + 8);
  EXPECT_EQ(Standings_GetDriverPoints(1), 6 + 12);
  EXPECT_EQ(Standings_GetDriverByPoints(0), 1);
  EXPECT_EQ(Standings_GetDriverByPoints(1), 0);
  EXPECT_EQ(Standings_GetDriverPointsPlace(15), 2);
  Standings_TakeBackLastPoints();
  EXPECT_EQ(Standings_GetDriverPoints(1), 6);
  EXPECT_EQ(Standings_GetDriverPoints(15), 12);
  EXPECT_EQ(Standings_GetDriverWins(1), 1) << "the win stays counted";
  EXPECT_EQ(Standings_GetDriverLastPoints(1), 12);
}

TEST_F(Standings, TiesGoToMoreWinsThenToTheHuman) {
  Standings_SetDriverPoints(3, 10);
  Standings_SetDriverPoints(15, 10);
  Standings_ResortDrivers();
  EXPECT_EQ(Standings_GetDriverByPoints(0), 15);
  EXPECT_EQ(Standings_GetDriverByPoints(1), 3);
  EXPECT_EQ(Standings_GetDriverPointsPlace(15), 0);
  Standings_SetDriverWins(3, 2);
  Standings_ResortDrivers();
  EXPECT_EQ(Standings_GetDriverByPoints(0), 3);
  EXPECT_EQ(Standings_GetDriverPointsPlace(3), 0);

  std::vector<int> times(16, 900);
  times[3] = times[15] = 500;
  SetTimes(times);
  EXPECT_EQ(Standings_GetDriverByTime(0), 15);
  EXPECT_EQ(Standings_GetDriverByTime(1), 3);
  EXPECT_EQ(Standings_GetDriverTimePlace(15), 0);
  EXPECT_EQ(Standings_GetTimeOfDriverAtPlace(1), 500);
}

// h hundredths are stored as h x 655.36 truncated: 1 as 655, 100 as 65535 (one below a
// whole second), and read back as the nearest hundredth.
TEST_F(Standings, StoredRallyTimesReadBackToTheHundredth) {
  for (int h : {0, 1, 99, 100, 5015, 359999}) {
    Standings_SetDriverTime(4, h);
    EXPECT_EQ(Standings_GetDriverTime(4), h) << h;
  }
  for (int d = 0; d < 16; ++d) Standings_SetDriverTime(d, d == 4 ? 100 : d == 5 ? 0 : 100000);
  Standings_ResortDrivers();
  // Driver 5 (at place 5 of this split) gains a whole second, 65536; the rest nothing.
  int8_t order[16], slots[16];
  for (int k = 0; k < 16; ++k) {
    order[k] = static_cast<int8_t>(k);
    slots[k] = static_cast<int8_t>(k == 5 ? 0 : 1);
  }
  const int32_t times[16] = {65536};
  Standings_AddTimes(order, slots, times);
  EXPECT_EQ(Standings_GetDriverByTime(0), 4);
  EXPECT_EQ(Standings_GetDriverByTime(1), 5);
}

TEST_F(Standings, ArcadePlayersScoreByPlaceAndPlayerZeroWinsTies) {
  const int table[][2] = {{0, 6}, {1, 4}, {2, 3}, {3, 2}, {4, 1}, {5, 0}, {7, 0}, {8, 0}, {-1, 0}};
  for (const auto& row : table) EXPECT_EQ(Standings_GetPlayerPointsForPlace(row[0]), row[1]) << row[0];

  const int8_t first[8] = {3, 0, 1, 2, 4, 5, 6, 7};
  const int32_t firstTimes[8] = {1000, 1100, 1200, 900, 1300, 1400, 1500, 1600};
  Standings_ScorePlayers(first, firstTimes);
  const int afterFirst[8] = {3, 0, 1, 2, 4, 5, 6, 7};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(Standings_GetPlayerAtPlace(k), afterFirst[k]) << "place " << k;
  EXPECT_EQ(Standings_GetPlayerPoints(3), 6);
  EXPECT_EQ(Standings_GetPlayerWins(3), 1);
  Standings_MarkPlayerStartPlaces();
  EXPECT_EQ(Standings_GetPlayerStartPlace(3), 0);
  EXPECT_EQ(Standings_GetPlayerStartPlace(0), 1);

  // Players 0 and 3 level on 10 points and one win each: player 0 goes first; the three
  // pointless players keep their order.
  const int8_t second[8] = {0, 3, 1, 2, 4, 5, 6, 7};
  Standings_ScorePlayers(second, firstTimes);
  const int afterSecond[8] = {0, 3, 1, 2, 4, 5, 6, 7};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(Standings_GetPlayerAtPlace(k), afterSecond[k]) << "place " << k;
  EXPECT_EQ(Standings_GetPlayerPoints(0), 10);
  EXPECT_EQ(Standings_GetPlayerPoints(3), 10);
  EXPECT_EQ(Standings_GetPlayerPlace(0), 0);
  EXPECT_EQ(Standings_GetPlayerPlace(3), 1);
  EXPECT_EQ(Standings_GetPlayerTime(3), 1800) << "times add up by player, not by place";
  EXPECT_EQ(Standings_GetPlayerStartPlace(0), 1) << "start places stay until marked again";
}

}  // namespace
