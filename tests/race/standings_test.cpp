// Rally standings: points by rally-time tiers with shared tiers, wins, ties that favour
// the human, taking points back; the arcade players' points and ties.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/gameinfo.h"
#include "race/race.h"
#include "race/race_internal.h"

namespace {

// Checks two sets of standings: sixteen rally drivers ranked by points and by time, and eight
// arcade players. Driver tests write times or points, call Standings_ResortDrivers and then score
// or read places; SetTimes joins the writing and the sorting. Player tests feed finishing orders
// to Standings_ScorePlayers, which adds up points, wins and times from race to race. Both sets are
// shared state, so SetUp and TearDown clear them, while the award test clears its own records.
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
  // Needs sixteen entries, since indexes 0 to 15 are read without a check. The sort follows the
  // last write, so the places never rest on a mix of old and new times.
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
  // The tiers pay 12, 8, 6, 4, 2 and 1, and a shared tier uses up the places its drivers fill:
  // after two winners at 100, the driver at 105 is third and gets 6, not 8. Sharing does not split
  // the amount, so sixteen equal times bring 12 points and a win each.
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
    // Totals start from 0 in each case, so total and last points must agree.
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
  // Driver 15 wins with 99 for 12 points, ahead of driver 0 with 8 and driver 1 with 6. In the
  // second rally driver 1 wins, driver 0 is second again and driver 15 comes last with 0, which
  // makes 18, 16 and 12.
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
  // Just the latest rally's points are subtracted: driver 1 drops from 18 to 6, while driver 15
  // loses its 0. The win and the last-points record stay as they were.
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
  // Driver 3 still has its two wins here, yet the human goes first: wins play no part in the order
  // by time.
  SetTimes(times);
  EXPECT_EQ(Standings_GetDriverByTime(0), 15);
  EXPECT_EQ(Standings_GetDriverByTime(1), 3);
  EXPECT_EQ(Standings_GetDriverTimePlace(15), 0);
  EXPECT_EQ(Standings_GetTimeOfDriverAtPlace(1), 500);
}

// h hundredths are stored as h x 655.36 truncated: 1 as 655, 100 as 65535 (one below a
// whole second), and read back as the nearest hundredth.
TEST_F(Standings, StoredRallyTimesReadBackToTheHundredth) {
  // Reading back has to round: 5015 is stored as 3286630, which is 5014.9994 hundredths and would
  // come out as 5014 if cut off.
  for (int h : {0, 1, 99, 100, 5015, 359999}) {
    Standings_SetDriverTime(4, h);
    EXPECT_EQ(Standings_GetDriverTime(4), h) << h;
  }
  // Driver 4 holds 65535 and driver 5 nothing; the others get 1000 seconds to keep them out of the
  // comparison.
  for (int d = 0; d < 16; ++d) Standings_SetDriverTime(d, d == 4 ? 100 : d == 5 ? 0 : 100000);
  Standings_ResortDrivers();
  // Driver 5 (at place 5 of this split) gains a whole second, 65536; the rest nothing.
  int8_t order[16], slots[16];
  for (int k = 0; k < 16; ++k) {
    order[k] = static_cast<int8_t>(k);
    slots[k] = static_cast<int8_t>(k == 5 ? 0 : 1);
  }
  // The initializer leaves the other entries at 0, so slot 1 adds nothing and slot 0 adds 65536.
  const int32_t times[16] = {65536};
  Standings_AddTimes(order, slots, times);
  // Driver 5 now has 65536 against driver 4's 65535, so a single stored unit, far below a
  // hundredth, decides the order.
  EXPECT_EQ(Standings_GetDriverByTime(0), 4);
  EXPECT_EQ(Standings_GetDriverByTime(1), 5);
}

TEST_F(Standings, ArcadePlayersScoreByPlaceAndPlayerZeroWinsTies) {
  const int table[][2] = {{0, 6}, {1, 4}, {2, 3}, {3, 2}, {4, 1}, {5, 0}, {7, 0}, {8, 0}, {-1, 0}};
  for (const auto& row : table) EXPECT_EQ(Standings_GetPlayerPointsForPlace(row[0]), row[1]) << row[0];

  const int8_t first[8] = {3, 0, 1, 2, 4, 5, 6, 7};
  // Indexed by player: player 3 has 900 in both races, 1800 together. Read by place it would have
  // been 1000 + 1100.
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
  // The win takes player 0 from 4 to 10 points, and second place takes player 3 from 6 to 10.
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

// Three races of eight: player 2 (one win, 6 + 1 + 1) and player 1 (no win, 4 + 4 + 0)
// end level on 8 points, and the win puts player 2 ahead although the sort met player 1
// first.
TEST_F(Standings, ChallengeTableBreaksEqualPointsByWins) {
  const int8_t races[3][8] = {{2, 1, 0, 3, 4, 5, 6, 7}, {0, 1, 3, 4, 2, 5, 6, 7}, {0, 3, 4, 5, 2, 1, 6, 7}};
  // All zero, so the total times are level as well and cannot settle the order of players 1 and 2.
  const int32_t times[8] = {};
  for (const auto& order : races) Standings_ScorePlayers(order, times);
  struct Row {
    int player, points, wins;
  };
  const Row table[8] = {{0, 15, 2}, {3, 9, 0}, {2, 8, 1}, {1, 8, 0}, {4, 6, 0}, {5, 2, 0}, {6, 0, 0}, {7, 0, 0}};
  for (int k = 0; k < 8; ++k) {
    // Place to player and player to place are checked against each other, so the two mappings must
    // stay inverse.
    const Row& r = table[k];
    EXPECT_EQ(Standings_GetPlayerAtPlace(k), r.player) << "place " << k;
    EXPECT_EQ(Standings_GetPlayerPlace(r.player), k) << "player " << r.player;
    EXPECT_EQ(Standings_GetPlayerPoints(r.player), r.points) << "player " << r.player;
    EXPECT_EQ(Standings_GetPlayerWins(r.player), r.wins) << "player " << r.player;
  }
}

// A place or driver outside the tables is refused: -1 for a place's driver, player or
// time, 0 for a driver's points.
TEST_F(Standings, ScreenQueriesRefuseIndexesOutsideTheTables) {
  SetTimes({100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115});
  Standings_ScoreRally();
  struct Case {
    const char* name;
    int (*query)(int);
    int index, expected;
  };
  // Driver d finished at place d, and with no arcade race scored player 7 is still at place 7. For
  // points a 0 is ambiguous: driver 6 is real and scored nothing, driver 16 does not exist.
  const Case cases[] = {
      {"time at place 0", Standings_GetTimeOfDriverAtPlace, 0, 100},
      {"time at place 15", Standings_GetTimeOfDriverAtPlace, 15, 115},
      {"time at place 16", Standings_GetTimeOfDriverAtPlace, 16, -1},
      {"time at place -1", Standings_GetTimeOfDriverAtPlace, -1, -1},
      {"driver at time place 16", Standings_GetDriverByTime, 16, -1},
      {"driver at points place -1", Standings_GetDriverByPoints, -1, -1},
      {"player at place 7", Standings_GetPlayerAtPlace, 7, 7},
      {"player at place 8", Standings_GetPlayerAtPlace, 8, -1},
      {"player at place -1", Standings_GetPlayerAtPlace, -1, -1},
      {"rally points of driver 5", Standings_GetDriverLastPoints, 5, 1},
      {"rally points of driver 6", Standings_GetDriverLastPoints, 6, 0},
      {"rally points of driver 16", Standings_GetDriverLastPoints, 16, 0},
      {"rally points of driver -1", Standings_GetDriverLastPoints, -1, 0},
      {"points of place 5", Standings_GetPlayerPointsForPlace, 5, 0},
      {"points of place 4", Standings_GetPlayerPointsForPlace, 4, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.query(c.index), c.expected) << c.name;
}

// The award word joins the two flag bytes (the first low); the car and item awards read
// back per player, and a player outside 0-3 has none.
TEST_F(Standings, AwardQueriesReadEachPlayersTable) {
  Results_ClearAwards();
  PlayerAwards* a = Results_GetPlayerAwards(1);
  ASSERT_NE(a, nullptr);
  a->flags[0] = 0x80;
  a->flags[1] = 0x20;
  // The car query, Race_GetPlayerAwardId, returns unlockedItem and the item query,
  // Race_GetPlayerUnlock, returns notedBonus; the names do not pair up the way they sound.
  a->unlockedItem = 12;
  a->notedBonus = 4;
  struct Case {
    int player;
    uint32_t word;
    int car, item;
  };
  const Case cases[] = {{1, 0x2080u, 12, 4}, {0, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0}, {-1, 0, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(Race_GetPlayerAwards(c.player), c.word) << "player " << c.player;
    EXPECT_EQ(Race_GetPlayerAwardId(c.player), c.car) << "player " << c.player;
    EXPECT_EQ(Race_GetPlayerUnlock(c.player), c.item) << "player " << c.player;
  }
  // The fixture's TearDown does not touch the awards, so the test clears what it wrote.
  Results_ClearAwards();
}

}  // namespace
