// The race clock and the results: the time conversions, the clock's cap, and scripted
// cars driven along a closed route whose line clocks, laps, running order, finishing
// order and classification are checked against the script's own arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/records.h"
#include "core/session.h"
#include "fixtures/fixtures.h"
#include "fixtures/route_files.h"
#include "race/race.h"
#include "race/route.h"

namespace {

TEST(TimeConversion, HandWorkedValuesAndEveryRaceTimeRoundTrips) {
  struct Case {
    int32_t hundredths, fixed;
  };
  // (h / 100) x 65536 + (h mod 100) x 65536 / 100, worked by hand.
  const Case cases[] = {{0, 0}, {1, 655}, {100, 65536}, {150, 98304}, {12345, 8090419}, {359999, 235928944}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hundredths);
    EXPECT_EQ(Time_HundredthsToFixed(c.hundredths), c.fixed);
    EXPECT_EQ(Time_FixedToHundredths(c.fixed), c.hundredths);
  }
  EXPECT_EQ(Time_FixedToHundredths(32768), 50) << "half a second";
  EXPECT_EQ(Time_FixedToHundredths(329), 1) << "nearest hundredth, up";
  EXPECT_EQ(Time_FixedToHundredths(300), 0) << "nearest hundredth, down";
  int failures = 0;
  for (int32_t h = 0; h <= 359999 && failures < 5; ++h) {
    if (Time_FixedToHundredths(Time_HundredthsToFixed(h)) != h) {
      ADD_FAILURE() << h;
      ++failures;
    }
  }
}

TEST(TimeConversion, FormatsMinutesSecondsAndHundredths) {
  char text[16];
  EXPECT_STREQ(Race_FormatTime(0, text, sizeof text), "0:00.00");
  EXPECT_STREQ(Race_FormatTime(6123, text, sizeof text), "1:01.23");
  EXPECT_STREQ(Race_FormatTime(359999, text, sizeof text), "59:59.99");
}

class RaceClockTest : public ::testing::Test {
 protected:
  void SetUp() override { Math_BuildTables(); }
  void TearDown() override {
    Stage_SetRoute(nullptr, 0, nullptr);
    Session_SetOpponentCount(0);
    Session_SetRulesOn(0);
    GameInfo_SetGameMode(0);
    Session_UpdateModeFlags();
    RaceClock_SetCarCount(0);
  }
  // A closed 1000-point route in the game mode, `opponents` computer cars beside the player.
  void Load(int gameMode, int opponents, int laps) {
    GameInfo_SetNetworkGame(0);
    GameInfo_SetGameMode(gameMode);
    Session_SetStage(0);
    Session_SetLocalRacerCount(1);
    Session_SetOpponentCount(opponents);
    Session_SetLapCount(laps);
    Session_UpdateModeFlags();
    image_ = fixtures::BuildCat(fixtures::CatCircle(1000, 0, 0, 2000));
    ASSERT_EQ(Stage_SetRoute(image_.data(), image_.size(), "clock.cat"), 1);
    RaceClock_InitStage();
    for (int car = 0; car < 8; ++car) Stage_GetRouteProgress(car)->pointIndex = 0;
    Results_ResetAll();
    RaceClock_InitCars(1);
    RaceClock_Reset();
  }
  // One tick: each car heads for the route point after its scripted absolute point.
  void Tick(const std::vector<int>& absolute) {
    for (size_t car = 0; car < absolute.size(); ++car) {
      Stage_GetRouteProgress(static_cast<int>(car))->pointCursor = static_cast<int16_t>((absolute[car] + 1) % 1000);
      RaceClock_BeginCarTick(static_cast<int>(car));
    }
    RaceClock_Tick();
  }
  fixtures::Bytes image_;
};

TEST_F(RaceClockTest, ClockStopsAt5959Point99ExceptInTheEndlessTimeTrial) {
  for (int mode : {6, 7}) {
    SCOPED_TRACE(mode);
    Load(mode, 0, 3);
    RaceClock_SetCarCount(0);  // the clock alone
    int32_t last = 0;
    for (int tick = 1; tick <= 89999; ++tick) {
      RaceClock_Tick();
      const int32_t shown = RaceClock_GetTime();
      ASSERT_GE(shown - last, 1) << tick;
      ASSERT_LE(shown - last, 7) << tick;
      ASSERT_GE(shown, tick * 4 - 1) << tick;
      ASSERT_LE(shown, tick * 4 + 2) << tick;
      last = shown;
    }
    EXPECT_EQ(RaceClock_IsExpired(), 0);
    RaceClock_Tick();
    if (mode == 7) {
      RaceClock_Tick();
      EXPECT_EQ(RaceClock_IsExpired(), 0);
      EXPECT_GE(RaceClock_GetTime(), 360003) << "two ticks past the cap";
    } else {
      EXPECT_EQ(RaceClock_IsExpired(), 1);
      EXPECT_EQ(RaceClock_GetTime(), 359999);
      RaceClock_Tick();
      EXPECT_EQ(RaceClock_GetTime(), 359999);
    }
  }
}

// Car 0 runs 40 points a tick, car 1 30: every line, lap and the finish of car 0 are
// taken at the clock of the tick in which its script first reaches the line's point.
TEST_F(RaceClockTest, ScriptedChallengeRaceGivesLinesLapsFinishAndClassification) {
  Load(6, 1, 3);
  ASSERT_EQ(RaceClock_GetCarCount(), 2);
  ASSERT_EQ(Stage_GetTimingLineCount(), 4);
  EXPECT_EQ(Results_GetCarAtRunningPlace(0), 1) << "the last car starts in front";
  EXPECT_EQ(Results_GetRunningPlace(0), 1);

  std::vector<int32_t> clockAt;  // clock after each tick, index = tick
  clockAt.push_back(0);
  std::vector<int> placeOfCar0;
  int tick = 0;
  int32_t crossing[3 * 4 + 1] = {};  // clock when car 0 first reached 250 x k
  int nextLine = 1;
  while (!RaceClock_HasResult(0) && tick < 200) {
    ++tick;
    const int a0 = 40 * tick - 1, a1 = 30 * tick - 1;
    Tick({a0, a1});
    clockAt.push_back(RaceClock_GetTime());
    while (nextLine <= 12 && a0 >= 250 * nextLine) crossing[nextLine++] = RaceClock_GetTime();
    placeOfCar0.push_back(Results_GetRunningPlace(0));
  }
  ASSERT_EQ(tick, 76) << "40 x 76 - 1 is the first point past 3000";
  EXPECT_EQ(placeOfCar0.front(), 0) << "more progress from the first tick: one place up";
  EXPECT_EQ(RaceClock_GetLineTime(0, 1), crossing[9] - crossing[8]) << "line 1 of the last lap, from its start";
  EXPECT_EQ(Results_GetLapTime(0, 1), crossing[4]);
  EXPECT_EQ(Results_GetLapTime(0, 2), crossing[8] - crossing[4]);
  EXPECT_EQ(Results_GetLapTime(0, 3), crossing[12] - crossing[8]);
  EXPECT_EQ(Results_GetLastLapSplit(0, 1), crossing[9] - crossing[8]);
  EXPECT_EQ(Results_GetLastLapSplit(0, 3), crossing[11] - crossing[8]);
  EXPECT_EQ(RaceClock_GetFinishTime(0), crossing[12]);
  EXPECT_EQ(RaceClock_GetFinishingPlace(0), 0);
  EXPECT_EQ(RaceClock_GetFinishPlace(0), 1) << "the records count from 1";
  EXPECT_EQ(RaceClock_GetCarAtFinishPlace(0), 0);
  EXPECT_EQ(RaceClock_GetFinishedCount(), 1);
  EXPECT_EQ(RaceClock_HasResult(1), 0);
  EXPECT_EQ(Results_GetCarBehind(0), 1) << "car 1 followed car 0 over every line it reached";
  EXPECT_EQ(Results_GetCheckpointPlace(1), 1);
  EXPECT_EQ(Results_GetCheckpointPlace(0), 0);

  RaceClock_ClassifyUnfinished();
  EXPECT_EQ(RaceClock_GetCarAtFinishPlace(1), 1);
  EXPECT_EQ(RaceClock_GetFinishingPlace(1), 1);
  EXPECT_EQ(RaceClock_HasResult(1), 1);
  // The clock over the share covered: 2280 of 3000 points.
  const double expected = clockAt.back() * 3000.0 / 2280.0;
  EXPECT_NEAR(RaceClock_GetFinishTime(1), expected, 2.0);
}

TEST_F(RaceClockTest, ALeaderIsPassedOnePlacePerTick) {
  Load(6, 3, 3);
  ASSERT_EQ(RaceClock_GetCarCount(), 4);
  const std::vector<int> start = {3, 2, 1, 0};
  for (int p = 0; p < 4; ++p) EXPECT_EQ(Results_GetCarAtRunningPlace(p), start[p]);
  for (int car = 0; car < 4; ++car) RaceClock_GetTiming(car)->progress = 10;
  RaceClock_Tick();
  for (int p = 0; p < 4; ++p) EXPECT_EQ(Results_GetCarAtRunningPlace(p), start[p]) << "equal progress keeps the order";
  for (int car = 0; car < 4; ++car) RaceClock_GetTiming(car)->progress = car == 0 ? 20 : 10;
  for (int expectedPlace : {2, 1, 0}) {
    RaceClock_Tick();
    EXPECT_EQ(Results_GetRunningPlace(0), expectedPlace);
    EXPECT_EQ(Results_GetCarAtRunningPlace(expectedPlace), 0);
  }
  // Falling behind all three at once loses every place in one tick.
  RaceClock_GetTiming(0)->progress = 0;
  RaceClock_Tick();
  EXPECT_EQ(Results_GetRunningPlace(0), 3);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(Results_GetRunningPlace(Results_GetCarAtRunningPlace(p)), p);
}

TEST_F(RaceClockTest, UnfinishedCarsAreClassifiedByTheirShareOfTheRace) {
  Load(6, 3, 1);
  for (int tick = 1; tick <= 25; ++tick) RaceClock_Tick();
  const int32_t clock = RaceClock_GetTime();
  // Car 3 covered half the route, cars 1 and 2 a quarter each, car 0 nothing.
  const uint16_t best[4] = {0, 250, 250, 500};
  for (int car = 0; car < 4; ++car) RaceClock_GetTiming(car)->bestProgress = best[car];
  RaceClock_ClassifyUnfinished();
  EXPECT_EQ(RaceClock_GetCarAtFinishPlace(0), 3);
  EXPECT_EQ(RaceClock_GetCarAtFinishPlace(1), 2);
  EXPECT_EQ(RaceClock_GetCarAtFinishPlace(2), 1);
  EXPECT_EQ(RaceClock_GetCarAtFinishPlace(3), 0);
  EXPECT_NEAR(RaceClock_GetFinishTime(3), clock * 2.0, 2.0);
  EXPECT_NEAR(RaceClock_GetFinishTime(2), clock * 4.0, 3.0);
  EXPECT_EQ(RaceClock_GetFinishTime(1), RaceClock_GetFinishTime(2) + 1) << "equal progress: one hundredth behind";
  EXPECT_EQ(RaceClock_GetFinishTime(0), clock * 2) << "no progress: twice the clock";
}

// A caught car and a car finished by its distance take the next finishing places, so
// that the classification at the end neither skips nor repeats a car.
TEST_F(RaceClockTest, CaughtAndDistanceFinishedCarsTakeTheNextPlaces) {
  struct Case {
    const char* name;
    uint16_t best;   // of car 0, on a 1000-point route
    double factor;   // its finish time over the clock
  };
  const Case cases[] = {{"over half the distance: extrapolated", 600, 1000.0 / 600.0},
                        {"half or less: twice the clock", 500, 2.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(6, 2, 1);
    for (int tick = 1; tick <= 30; ++tick) RaceClock_Tick();
    const int32_t clock = RaceClock_GetTime();
    RaceClock_RetireCar(2);
    EXPECT_EQ(RaceClock_GetFinishTime(2), clock + 18000);
    RaceClock_GetTiming(0)->bestProgress = c.best;
    RaceClock_FinishByDistance();
    EXPECT_NEAR(RaceClock_GetFinishTime(0), clock * c.factor, 2.0);
    EXPECT_EQ(RaceClock_GetFinishedCount(), 2);
    RaceClock_ClassifyUnfinished();
    EXPECT_EQ(RaceClock_GetCarAtFinishPlace(0), 2);
    EXPECT_EQ(RaceClock_GetCarAtFinishPlace(1), 0);
    EXPECT_EQ(RaceClock_GetCarAtFinishPlace(2), 1) << "the one car left comes last";
    EXPECT_EQ(RaceClock_GetFinishPlace(1), 3);
  }
}

TEST_F(RaceClockTest, SecondRuleDecidesWhenTheLeaderCompletesItsLaps) {
  Session_SetRulesOn(1);
  Session_SetRaceRule(2);
  Session_SetRule2Target(1);
  Load(6, 1, 3);
  // Car 1 leads from the start and keeps ahead: its first completed lap decides.
  int tick = 0;
  while (!RaceClock_IsRaceDecided() && tick < 100) {
    ++tick;
    Tick({30 * tick - 1, 40 * tick - 1});
  }
  EXPECT_EQ(tick, 26) << "40 x 26 - 1 is the first point past 1000";
  EXPECT_EQ(RaceClock_GetLapCount(1), 1);
  EXPECT_EQ(RaceClock_GetCarAtFinishPlace(0), 1);
  EXPECT_EQ(RaceClock_GetCarAtFinishPlace(1), 0);
  EXPECT_EQ(RaceClock_GetFinishTime(0), RaceClock_GetFinishTime(1));
}

// A local racer's lap in a challenge game goes into the records: the lap is the
// player's own best and the game's record of the challenge, which takes the lap's splits
// and the player's name. A demo driver ("DEM") or the duel catch-up keeps it out.
TEST_F(RaceClockTest, AChallengeLapGoesIntoTheRecordsUnlessItWasMadeEasier) {
  struct Case {
    const char* name;
    const char* player;
    int catchUp;
    bool kept;
  };
  const Case cases[] = {{"a player", "ABC", 0, true}, {"the demo", "DEM", 0, false}, {"duel catch-up", "ABC", 1, false}};
  const GameInfo savedInfo = gsGameInfo;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameInfo_Reset();
    Profile_ResetAll();
    PlayerSlot_AssignProfile(0, 0);
    std::memcpy(PlayerSlot_GetProfile(0)->name, c.player, 4);
    GameInfo_SetDuelCatchUp(c.catchUp);
    Load(6, 1, 3);
    Records_LoadStageBests();
    int32_t crossing[5] = {};  // the clock when car 0 first reached 250 x k
    int next = 1;
    for (int tick = 1; tick <= 26; ++tick) {
      const int a0 = 40 * tick - 1;
      Tick({a0, 30 * tick - 1});
      while (next <= 4 && a0 >= 250 * next) crossing[next++] = RaceClock_GetTime();
    }
    ASSERT_EQ(next, 5) << "car 0 completed its first lap";
    ASSERT_EQ(Results_GetLapTime(0, 1), crossing[4]);
    const ProfileStageBest& own = PlayerSlot_GetProfile(0)->records.challengeStage[0][0];
    const RecordTable* table = GameInfo_GetRecordTable();
    if (c.kept) {
      EXPECT_NE(own.flags & 0x80u, 0u);
      EXPECT_EQ(own.time, static_cast<uint32_t>(crossing[4]));
      EXPECT_EQ(table->challengeStageBest[0].word >> 7 & 0xFFFFu, static_cast<uint32_t>(crossing[4]));
      EXPECT_STREQ(table->challengeStageBest[0].name, "ABC");
      for (int line = 1; line <= 3; ++line)
        EXPECT_EQ(table->challengeSplits[0][line], crossing[line]) << "split " << line;
    } else {
      EXPECT_EQ(own.flags & 0x80u, 0u);
      EXPECT_EQ(table->challengeStageBest[0].word >> 7 & 0xFFFFu, 24000u) << "the record as reset";
    }
    EXPECT_EQ(Results_IsNewPersonalBest(0), c.kept ? 1 : 0);
    EXPECT_EQ(Results_IsNewChallengeRecord(), c.kept ? 1 : 0);
    EXPECT_EQ(Results_GetLapRecordFlag(0), c.kept ? 1 : 0);
  }
  GameInfo_SetDuelCatchUp(0);
  Profile_ResetAll();
  gsGameInfo = savedInfo;
}

// An arcade series of three or more cars starts each race in the order of the series'
// standings, the leader of the standings last; other races start by car index.
TEST_F(RaceClockTest, AnArcadeSeriesStartsInTheOrderOfItsStandings) {
  Standings_ResetPlayers();
  const int8_t order[8] = {1, 2, 0, -1, -1, -1, -1, -1};
  const int32_t times[8] = {};
  Standings_ScorePlayers(order, times);  // 6, 4 and 3 points: places 1, 2, 0
  Standings_MarkPlayerStartPlaces();
  struct Case {
    int mode, opponents;
    int atPlace[3];
  };
  const Case cases[] = {{5, 2, {0, 2, 1}}, {6, 2, {2, 1, 0}}, {5, 1, {1, 0, -1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", cars " << c.opponents + 1);
    Load(c.mode, c.opponents, 3);
    for (int place = 0; place <= c.opponents; ++place)
      EXPECT_EQ(Results_GetCarAtRunningPlace(place), c.atPlace[place]) << "place " << place;
  }
  Standings_ResetPlayers();
}

// The end of an arcade series race scores its finishing order: 6, 4, 3 points and the
// win, and each player's finish time; places past the race's cars score nothing, whatever
// an earlier race left in the finishing order.
TEST_F(RaceClockTest, AnArcadeRaceScoresItsFinishingOrder) {
  Standings_ResetPlayers();
  // A five-car race before leaves cars 1 and 0 at finishing places 3 and 4.
  Load(5, 4, 3);
  for (int car : {4, 3, 2, 1, 0}) RaceClock_FinishCar(car);
  Load(5, 2, 3);
  int32_t finish[3] = {};
  for (int car : {2, 0}) {
    for (int i = 1; i <= 5; ++i) Tick({i, i, i});
    RaceClock_FinishCar(car);
    finish[car] = RaceClock_GetTime();
  }
  Tick({10, 300, 10});
  RaceClock_ClassifyUnfinished();
  finish[1] = RaceClock_GetFinishTime(1);
  ASSERT_EQ(RaceClock_GetCarAtFinishPlace(2), 1);
  Standings_ScoreRaceResults();
  const int points[3] = {4, 3, 6};
  for (int p = 0; p < 3; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(Standings_GetPlayerPoints(p), points[p]);
    EXPECT_EQ(Standings_GetPlayerTime(p), finish[p]);
    EXPECT_EQ(Standings_GetPlayerWins(p), p == 2 ? 1 : 0);
  }
  for (int p = 3; p < 8; ++p) EXPECT_EQ(Standings_GetPlayerPoints(p), 0) << p;
  EXPECT_EQ(Standings_GetPlayerAtPlace(0), 2);
  Standings_ResetPlayers();
}

}  // namespace
