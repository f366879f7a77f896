// The rival drivers' board made at stage start: ratings blended by the weather, section
// times varied within falling bounds, drivers given slots by rating, real times entered,
// the two-lane stage's heats, and the same board again after a restart.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "car/car.h"
#include "car/car_records.h"
#include "core/gameinfo.h"
#include "core/knockout.h"
#include "core/session.h"
#include "core/weather.h"
#include "fixtures/rival_files.h"
#include "fixtures/route_files.h"
#include "host/host.h"
#include "race/race.h"
#include "race/replay.h"
#include "race/route.h"

namespace {

constexpr int32_t kSecond = 65536;

class Rivals : public ::testing::Test {
 protected:
  void SetUp() override {
    savedDifficulty_ = GameInfo_GetDifficulty();
    savedArrangement_ = Session_GetRaceArrangement();
    Session_GetRaceSession()->arrangement = 0;
    Session_Reset();
    GameInfo_SetNetworkGame(0);
    SetSession(2, 1, 1);
    Weather(0, 0);
  }
  void TearDown() override {
    Rivals_SetTable(nullptr, 0, nullptr);
    Stage_SetRoute(nullptr, 0, nullptr);
    RaceClock_InitStage();
    Session_GetRaceSession()->arrangement = savedArrangement_;
    GameInfo_SetPlayerCount(1);
    GameInfo_SetDifficulty(savedDifficulty_);
    Session_Reset();
    for (int d = 0; d < 16; ++d) Standings_SetDriverTime(d, 0);
    Standings_ResortDrivers();
  }

  static void SetSession(int mode, int difficulty, int players, int stage = 0) {
    GameInfo_SetGameMode(mode);
    GameInfo_SetDifficulty(difficulty);
    GameInfo_SetPlayerCount(players);
    Session_SetRally(0);
    Session_SetStage(stage);
    Session_SetLocalRacerCount(1);
    Session_UpdateModeFlags();
  }
  static void Weather(int start, int end) {
    int32_t* codes = Session_GetStageWeather(Session_GetStage());
    codes[0] = start;
    codes[1] = end;
  }
  // An open route of `points` points with timing lines on the given points.
  void UseRoute(int points, const std::vector<int>& lines) {
    std::vector<fixtures::CatPoint> p = fixtures::CatLine(points, 0, 0, 2, 0);
    for (int l : lines) p[static_cast<size_t>(l)].flags = fixtures::kCatTimingLine;
    cat_ = fixtures::BuildCat(p);
    ASSERT_EQ(Stage_SetRoute(cat_.data(), cat_.size(), "test.cat"), 1);
    RaceClock_InitStage();
  }
  void UseTable(const fixtures::RivalFile& file) {
    const fixtures::Bytes bytes = fixtures::BuildRivalTable(file);
    ASSERT_EQ(Rivals_SetTable(bytes.data(), bytes.size(), "test.tm1"), 1);
  }

  // Every split's times by place and arrivals, the ratings and the varied sections.
  static std::vector<int32_t> Board() {
    std::vector<int32_t> b;
    for (int s = 0; s < 10; ++s) {
      b.push_back(Results_GetDriverCountAtSplit(s));
      for (int k = 0; k < 16; ++k) {
        b.push_back(Results_GetSplitTimeByPlace(k, s));
        b.push_back(Rivals_GetArrivalEntry(k, s));
        b.push_back(Rivals_GetSectionTime(s, k));
      }
    }
    for (int d = 0; d < 16; ++d) b.push_back(Rivals_GetRating(d));
    return b;
  }

  int savedDifficulty_ = 0;
  int savedArrangement_ = 0;
  fixtures::Bytes cat_;
};

fixtures::RivalFile EvenTable(int32_t sectionTime) {
  fixtures::RivalFile f;
  for (auto& row : f.dry)
    for (int32_t& t : row) t = sectionTime;
  for (auto& row : f.wet)
    for (int32_t& t : row) t = sectionTime;
  return f;
}

struct RatingCase {
  const char* name;
  int startCode, endCode, rally;
  int32_t expected;
};

// Base 10, spread fixed at +2, dry 4, wet 8 on a 1000-point route: the change runs
// from point 200 to 960, so the shares before, after and inside are 13107, 2621 and
// 49808 (of 65536).
TEST_F(Rivals, RatingLeansToTheWetRatingByTheRoadWetness) {
  const RatingCase cases[] = {
      // 10 + 2 + 4: all dry.
      {"dry", 0, 0, 0, 16 * kSecond},
      // 12 + 0.2 x 4 + 0.04 x 8 + 0.76 x (4 + 8) / 2, each product truncated.
      {"rain begins", 0, 5, 0, 655360 + 131072 + 52428 + 20968 + 99616 + 199232},
      // Rally 3 is always dry.
      {"rain begins on rally 3", 0, 5, 3, 16 * kSecond},
  };
  UseRoute(1000, {0, 500, 999});
  fixtures::RivalFile f = EvenTable(60 * kSecond);
  for (auto& d : f.drivers) d = {10, 2, 2, 4, 8};
  UseTable(f);
  for (const RatingCase& c : cases) {
    SCOPED_TRACE(c.name);
    Session_SetRally(c.rally);
    Weather(c.startCode, c.endCode);
    Rivals_BeginStage(1);
    for (int d = 0; d < 16; ++d) EXPECT_EQ(Rivals_GetRating(d), c.expected) << "driver " << d;
  }
}

struct BoundCase {
  int difficulty;
  std::vector<int> lines;
  std::vector<double> percent;  // at splits 1 to the finish
};

// Sections of 100 s for every slot: the running time at split s stays within the bound
// of s x 100 s, and over many seeds reaches it.
TEST_F(Rivals, RunningTimesStayWithinBoundsFallingToTheFinish) {
  const BoundCase cases[] = {
      {1, {0, 10, 20, 30, 40, 50}, {3.0, 2.5, 2.0, 1.5, 1.0}},
      {2, {0, 10, 20, 30, 40, 50}, {1.98, 1.65, 1.32, 0.99, 0.66}},
      {0, {0, 10, 20, 30, 40, 50}, {4.8, 4.0, 3.2, 2.4, 1.6}},
      {1, {0, 50}, {3.0}},  // a single section keeps the widest bound
  };
  for (const BoundCase& c : cases) {
    SCOPED_TRACE("difficulty " + std::to_string(c.difficulty) + ", sections " + std::to_string(c.percent.size()));
    SetSession(2, c.difficulty, 1);
    UseRoute(51, c.lines);
    UseTable(EvenTable(100 * kSecond));
    std::vector<double> widest(c.percent.size(), 0.0);
    for (int seed = 1; seed <= 40; ++seed) {
      Rivals_SetSeed(seed * 7919);
      Rivals_BeginStage(0);
      for (int slot = 0; slot < 16; ++slot) {
        double running = 0;
        for (size_t s = 0; s < c.percent.size(); ++s) {
          running += Rivals_GetSectionTime(static_cast<int>(s), slot);
          const double table = 100.0 * kSecond * static_cast<double>(s + 1);
          widest[s] = std::max(widest[s], std::fabs(running - table) * 100.0 / table);
        }
      }
    }
    for (size_t s = 0; s < c.percent.size(); ++s) {
      EXPECT_LE(widest[s], c.percent[s] + 1e-3) << "split " << s + 1;
      EXPECT_GE(widest[s], c.percent[s] * 0.9) << "split " << s + 1;
    }
  }
}

// Ratings 1, 5, 5, 9 for drivers 0-3 and lower ones after: the exchange order puts
// driver 2 before driver 1 (an earlier swap moved them). Slot k is 10 s per section
// slower than slot k - 1, more than the variation can close.
TEST_F(Rivals, DriversTakeSlotsByRatingInTheExchangeOrder) {
  UseRoute(1000, {0, 500, 999});
  fixtures::RivalFile f;
  const int8_t base[4] = {1, 5, 5, 9};
  for (int d = 0; d < 16; ++d) f.drivers[d].base = d < 4 ? base[d] : static_cast<int8_t>(-10 - d);
  for (int s = 0; s < 2; ++s)
    for (int slot = 0; slot < 16; ++slot) f.dry[s][slot] = f.wet[s][slot] = (100 + 10 * slot) * kSecond;
  UseTable(f);
  Rivals_BeginStage(1);
  const int expected[16] = {3, 2, 1, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  for (int split : {1, 2}) {
    SCOPED_TRACE("split " + std::to_string(split));
    EXPECT_EQ(Results_GetDriverCountAtSplit(split), 15);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(Rivals_GetArrivalEntry(k, split), expected[k]) << "place " << k;
    EXPECT_EQ(Results_GetSplitArrival(15, split), -1) << "the player has not arrived";
  }
  // The finish line's order as the standings screens read it.
  for (int k = 0; k < 15; ++k) EXPECT_EQ(Rivals_GetFinishDriver(k), expected[k]) << "place " << k;
  EXPECT_EQ(Results_GetDriverPlaceAtFinish(0), 15);
  // The fastest slot's two sections of 100 s, within the 1 % bound at the finish; place k
  // holds slot k, 20 s slower per place.
  EXPECT_NEAR(Rivals_GetFinishTimeByPlace(0), 20000, 200);
  EXPECT_NEAR(Rivals_GetFinishTimeByPlace(14), 20000 + 14 * 2000, 600);
  EXPECT_EQ(Rivals_GetDriverFinishTime(3), Rivals_GetFinishTimeByPlace(0));
  for (int place : {-1, 16, 255}) {
    EXPECT_EQ(Rivals_GetFinishDriver(place), -1) << place;
    EXPECT_EQ(Rivals_GetFinishTimeByPlace(place), -1) << place;
  }
}

// Two players enter real times at split 1 of the same board: each goes before the
// first time it does not beat, an equal time ahead of the one already there.
TEST_F(Rivals, EnteredTimesTakeTheirPlacesAndEqualTimesGoAhead) {
  SetSession(2, 1, 2);
  UseRoute(1000, {0, 500, 999});
  fixtures::RivalFile f;
  for (int d = 0; d < 16; ++d) f.drivers[d].base = static_cast<int8_t>(20 - d);
  for (int s = 0; s < 2; ++s)
    for (int slot = 0; slot < 16; ++slot) f.dry[s][slot] = f.wet[s][slot] = (100 + 10 * slot) * kSecond;
  UseTable(f);
  Rivals_BeginStage(1);
  ASSERT_EQ(Results_GetDriverCountAtSplit(1), 14);
  const int clock = (Results_GetSplitTimeByPlace(2, 1) + Results_GetSplitTimeByPlace(3, 1)) / 2;
  Rivals_EnterTime(15, clock, 1);
  Rivals_EnterTime(14, clock, 1);
  const int expected[16] = {0, 1, 2, 14, 15, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  for (int k = 0; k < 16; ++k) EXPECT_EQ(Results_GetSplitArrival(k, 1), expected[k]) << "place " << k;
  EXPECT_EQ(Results_GetDriverCountAtSplit(1), 16);
  EXPECT_EQ(Results_GetDriverPlaceAtSplit(0, 1), 4);
  EXPECT_EQ(Results_GetDriverPlaceAtSplit(1, 1), 3);
  EXPECT_EQ(Results_GetSplitTimeByPlace(3, 1), clock);
  // Outside the tables nothing is entered.
  Rivals_EnterTime(15, 100, 10);
  Rivals_EnterTime(16, 100, 1);
  Rivals_EnterTime(-1, 100, 1);
  EXPECT_EQ(Results_GetSplitArrival(0, 1), 0);
}

TEST_F(Rivals, RestartWithTheKeptSeedGivesTheSameBoard) {
  SetSession(1, 0, 2);
  UseRoute(1000, {0, 300, 600, 999});
  Weather(1, 7);
  UseTable(fixtures::SampleRivalTable(0));
  Host_UpdateFrameTime();
  Rivals_BeginStage(1);
  const std::vector<int32_t> first = Board();
  const int32_t seed = Rivals_GetSeed();
  Rivals_EnterTime(15, 4000, 1);
  Rivals_EnterTime(14, 9000, 2);
  for (int i = 0; i < 5; ++i) Util_Random();
  Rivals_BeginStage(0);
  EXPECT_EQ(Board(), first);
  EXPECT_EQ(Rivals_GetSeed(), seed);
  Rivals_SetSeed(seed + 1);
  Rivals_BeginStage(0);
  EXPECT_NE(Board(), first) << "another seed, another board";
}

// In a rally the finish split's times go into the rally standings; a single stage keeps none.
TEST_F(Rivals, StageTimesGoIntoTheRallyStandingsInRallyGames) {
  UseRoute(1000, {0, 500, 999});
  fixtures::RivalFile f;
  for (int d = 0; d < 16; ++d) f.drivers[d].base = static_cast<int8_t>(d);
  for (int s = 0; s < 2; ++s)
    for (int slot = 0; slot < 16; ++slot) f.dry[s][slot] = f.wet[s][slot] = (100 + 10 * slot) * kSecond;
  UseTable(f);
  for (int mode : {1, 2}) {
    SCOPED_TRACE("game mode " + std::to_string(mode));
    SetSession(mode, 1, 1);
    Standings_ResetDriverTimes();
    for (int d = 0; d < 16; ++d) Standings_SetDriverTime(d, 0);
    Rivals_BeginStage(1);
    Standings_AddStageTimes();
    // The player entered no time: the slowest slot's table time stands as its own.
    if (mode == 1) {
      EXPECT_EQ(Standings_GetDriverByTime(15), 15);
    }
    for (int k = 0; k < 15; ++k) {
      const int d = Rivals_GetFinishDriver(k);
      EXPECT_EQ(Standings_GetDriverTime(d), mode == 1 ? Rivals_GetFinishTimeByPlace(k) : 0) << "place " << k;
      if (mode == 1) {
        EXPECT_EQ(Standings_GetDriverByTime(k), d) << "place " << k;
      }
    }
  }
}

struct RefusalCase {
  const char* name;
  fixtures::Bytes table;
  std::vector<int> lines;
  const char* reason;
};

TEST_F(Rivals, DamagedOrShortTablesAndRoutesBeyondThemAreRefused) {
  const fixtures::Bytes good = fixtures::BuildRivalTable(fixtures::SampleRivalTable(1));
  fixtures::RivalFile negative = fixtures::SampleRivalTable(1);
  negative.wet[1][7] = -1;
  fixtures::RivalFile huge = fixtures::SampleRivalTable(1);
  huge.dry[0][3] = kRivalMaxSectionTime + 1;
  fixtures::RivalFile unread = fixtures::SampleRivalTable(1);
  unread.dry[5][0] = -1;  // a row the two-section route never reads
  const RefusalCase cases[] = {
      {"short", fixtures::Bytes(good.begin(), good.end() - 1), {0, 20, 40}, "1423 bytes"},
      {"empty", {}, {0, 20, 40}, "0 bytes"},
      {"negative section", fixtures::BuildRivalTable(negative), {0, 20, 40}, "section 1 slot 7"},
      {"section too long", fixtures::BuildRivalTable(huge), {0, 20, 40}, "section 0 slot 3"},
      {"no timing lines", good, {}, "finish lies outside"},
      {"damage in an unread row", fixtures::BuildRivalTable(unread), {0, 20, 40}, nullptr},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    UseRoute(41, c.lines);
    char why[128] = "";
    const bool ok = Rivals_ParseTable(c.table.data(), c.table.size(), Stage_GetFinishLineIndex(), nullptr, why,
                                      sizeof why);
    EXPECT_EQ(ok, c.reason == nullptr);
    if (c.reason) {
      EXPECT_NE(std::strstr(why, c.reason), nullptr) << why;
    }
    EXPECT_EQ(Rivals_SetTable(c.table.data(), c.table.size(), "test.tm1"), ok ? 1 : 0);
    EXPECT_EQ(Results_HasStageTimeTable(), ok ? 1 : 0);
  }
}

// The stage's finish moved outside the table after it was read: the board stays empty.
TEST_F(Rivals, AFinishBeyondTheTableAtStageStartLeavesNoBoard) {
  UseRoute(41, {0, 20, 40});
  UseTable(fixtures::SampleRivalTable(1));
  UseRoute(41, {});
  Rivals_BeginStage(1);
  EXPECT_EQ(Results_HasStageTimeTable(), 0);
  EXPECT_EQ(Results_GetSplitArrival(0, 1), -1);
}

struct PairingCase {
  const char* name;
  int players;
  std::vector<int> timeOrder;  // drivers by rally time, fastest first
  std::vector<std::pair<int, int>> heats;
};

// On the two-lane stage of a rally each human meets the nearest computer driver below
// it in the rally times; the opponents leave the split lists.
TEST_F(Rivals, TwoLaneHeatsPairHumansWithComputersBelowThem) {
  const PairingCase cases[] = {
      {"humans first and second", 2, {15, 14, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, {{15, 0}, {14, 1}}},
      {"one human last", 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {{15, 14}}},
      // The human at place 7 takes the computer just above it (place 6), the one at
      // place 1 the computer at place 0.
      {"humans apart", 2, {3, 15, 0, 1, 2, 4, 5, 14, 6, 7, 8, 9, 10, 11, 12, 13}, {{15, 3}, {14, 5}}},
  };
  for (const PairingCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetSession(1, 1, c.players, 10);
    ASSERT_EQ(Session_IsSuperSpecialRace(), 1);
    for (size_t place = 0; place < c.timeOrder.size(); ++place)
      Standings_SetDriverTime(c.timeOrder[place], 10000 + 100 * static_cast<int>(place));
    Standings_ResortDrivers();
    UseRoute(41, {0, 40});
    fixtures::RivalFile f = fixtures::SampleRivalTable(1);
    f.dry[9][0] = 60 * kSecond;  // lane 0's recorded run
    f.wet[0][0] = 80 * kSecond;  // lane 1's, also wet row 0 of slot 0
    UseTable(f);
    Rivals_BeginStage(1);
    EXPECT_EQ(Rivals_GetReferenceTime(0), 6000);
    EXPECT_EQ(Rivals_GetReferenceTime(1), 8000);
    const int computers = 16 - c.players;
    for (size_t k = 0; k < c.heats.size(); ++k) {
      const int heat = 15 - c.heats[k].first;
      EXPECT_EQ(Results_GetHeatDriver(heat, 0), c.heats[k].first);
      const int opponent = Rivals_GetHeatOpponent(heat);
      EXPECT_EQ(opponent, c.heats[k].second) << "heat " << heat;
      for (int split = 1; split <= 2; ++split) {
        EXPECT_EQ(Results_GetDriverCountAtSplit(split), computers - c.players);
        for (int n = 0; n < computers - c.players; ++n) EXPECT_NE(Results_GetSplitArrival(n, split), opponent);
      }
      // Played at this pace, lane L's recorded run takes the opponent's table time: the
      // time of the slot it held, to the nearest hundredth.
      const int slot = Rivals_GetOpponentSlot(heat);
      const double t = std::llround(
          (static_cast<double>(Rivals_GetSectionTime(0, slot)) + Rivals_GetSectionTime(1, slot)) * 100.0 / kSecond);
      EXPECT_NEAR(Rivals_GetHeatPace(heat, 0), 25.0 * 6000.0 / t, 1e-3);
      EXPECT_NEAR(Rivals_GetHeatPace(heat, 1), 25.0 * 8000.0 / t, 1e-3);
    }
  }
}

// The recorded computer run of a one-human heat is placed on the road at the pace of the
// lane it is not on, so that it finishes in its driver's table time; the human's car,
// a network race, two humans and a time trial keep the car's own rate.
TEST_F(Rivals, ARecordedComputerRunPlaysAtItsHeatsPace) {
  SetSession(1, 1, 1, 10);
  ASSERT_EQ(Session_IsSuperSpecialRace(), 1);
  UseRoute(41, {0, 40});
  fixtures::RivalFile f = fixtures::SampleRivalTable(1);
  f.dry[9][0] = 60 * kSecond;
  f.wet[0][0] = 80 * kSecond;
  UseTable(f);
  Rivals_BeginStage(1);
  ASSERT_TRUE(Car_AllocateAll(2));
  uint8_t image[kCarStateImageSize];
  Car_StoreImage(image, Car_Get(1));
  const float lane0 = Rivals_GetHeatPace(0, 0), lane1 = Rivals_GetHeatPace(0, 1);
  ASSERT_GT(lane0, 0.0f);
  ASSERT_NE(lane0, lane1);
  struct Case {
    const char* name;
    int car, laneZeroCar, network, racers, mode;
    float rate;
  };
  const Case cases[] = {
      {"computer car, car 0 on lane 0", 1, 0, 0, 1, 1, lane1},
      {"computer car, car 1 on lane 0", 1, 1, 0, 1, 1, lane0},
      {"the human's car", 0, 0, 0, 1, 1, 20.0f},
      {"network race", 1, 0, 1, 1, 1, 20.0f},
      {"two humans", 1, 0, 0, 2, 1, 20.0f},
      {"time trial", 1, 0, 0, 1, 3, 25.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameInfo_SetGameMode(c.mode);
    GameInfo_SetNetworkGame(c.network);
    Session_SetLocalRacerCount(c.racers);
    Session_UpdateModeFlags();
    Race_SetLaneZeroCar(c.laneZeroCar);
    CarState* car = Car_Get(c.car);
    car->slot = static_cast<int8_t>(c.car);
    car->stepRate = 20.0f;
    Replay_RestoreCarState(image, c.car);
    EXPECT_FLOAT_EQ(car->stepRate, c.rate);
    EXPECT_EQ(car->slot, c.car);
  }
  GameInfo_SetNetworkGame(0);
  Race_SetLaneZeroCar(0);
  Car_ReleaseAll();
}

// A knockout round's heats take their drivers from the bracket, and setting them up
// prints nothing: standard output is the tools' alone.
TEST_F(Rivals, KnockoutHeatsComeFromTheBracketQuietly) {
  SetSession(4, 1, 1, 10);
  ASSERT_EQ(Session_IsSuperSpecialRace(), 1);
  KnockoutBracket* bracket = Bracket_GetBracket();
  const KnockoutBracket saved = *bracket;
  std::memset(bracket, 0, sizeof *bracket);
  bracket->control = 1u << 3;  // round 1
  for (KnockoutHeat& h : bracket->round1) h.word = kBracketEmpty | (kBracketEmpty << 5);
  bracket->round1[0].word = 0u | (3u << 5);  // the player against slot 3
  bracket->round1[1].word = 2u | (5u << 5);  // two computers: no heat
  // A named entrant is a human.
  KnockoutEntrant savedEntrants[6];
  for (int e = 0; e < 6; ++e) {
    savedEntrants[e] = *FrontEnd_GetKnockoutEntrant(e);
    std::memset(FrontEnd_GetKnockoutEntrant(e)->name, 0, sizeof savedEntrants[e].name);
  }
  std::memcpy(FrontEnd_GetKnockoutEntrant(0)->name, "YOU", 4);
  UseRoute(41, {0, 40});
  UseTable(fixtures::SampleRivalTable(1));
  ::testing::internal::CaptureStdout();
  Rivals_BeginStage(1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(Results_GetHeatDriver(0, 1), 2) << "slot 3 is the third computer driver";
  EXPECT_NE(Results_GetHeatDriver(1, 1), 4) << "a heat of two computers is not raced";
  for (int e = 0; e < 6; ++e) *FrontEnd_GetKnockoutEntrant(e) = savedEntrants[e];
  *bracket = saved;
}

TEST_F(Rivals, TwoHumansOnTheTwoLaneStageRaceEachOtherAndKeepTheListsFull) {
  Session_GetRaceSession()->arrangement = 1;
  SetSession(2, 1, 2, 10);
  UseRoute(41, {0, 40});
  UseTable(fixtures::SampleRivalTable(1));
  Rivals_BeginStage(1);
  EXPECT_EQ(Results_GetHeatDriver(0, 0), 15);
  EXPECT_EQ(Results_GetHeatDriver(0, 1), 14);
  EXPECT_EQ(Results_GetDriverCountAtSplit(1), 14);
  EXPECT_EQ(Results_GetDriverCountAtSplit(2), 14);
}

// The sample stage's tables as the stage loader finds them: the difficulty's own table.
TEST_F(Rivals, SampleTablesFitTheSampleStage) {
  const std::vector<fixtures::CatPoint> route = fixtures::SampleStageRoute();
  cat_ = fixtures::BuildCat(route);
  ASSERT_EQ(Stage_SetRoute(cat_.data(), cat_.size(), "sample.cat"), 1);
  RaceClock_InitStage();
  for (const fixtures::BflEntry& e : fixtures::SampleRivalEntries("ita01")) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(Rivals_SetTable(e.data.data(), e.data.size(), e.name.c_str()), 1);
    Rivals_BeginStage(1);
    EXPECT_GT(Rivals_GetFinishTimeByPlace(0), 8000);
    EXPECT_LT(Rivals_GetFinishTimeByPlace(14), 13000);
  }
}

TEST(RivalNames, SurnamesAndCodesByGameMode) {
  const int savedMode = GameInfo_GetGameMode();
  const int savedDifficulty = GameInfo_GetDifficulty();
  GameInfo_SetGameMode(1);
  std::vector<std::string> names;
  for (int d = 0; d < 16; ++d) names.push_back(Results_GetDriverSurname(d));
  EXPECT_EQ(names[15], "");
  EXPECT_EQ(Results_GetDriverSurname(16), names[0]) << "outside the table: entry 0";
  for (int d = 1; d < 15; ++d) {
    const char* code = Rivals_GetDriverCode(d);
    SCOPED_TRACE(names[d]);
    ASSERT_EQ(std::strlen(code), 3u);
    ASSERT_LT(names[d].size(), 20u);
    // The code's letters stand in the surname in order.
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
      at = names[d].find(code[i], at);
      ASSERT_NE(at, std::string::npos);
      ++at;
    }
  }
  EXPECT_STREQ(Rivals_GetDriverCode(0), "zep");
  EXPECT_STREQ(Rivals_GetDriverCode(15), "");
  // Challenge games: the opponent after the local racers, shifted by difficulty.
  GameInfo_SetGameMode(5);
  Session_SetLocalRacerCount(1);
  const int shift[3] = {10, 5, 0};
  for (int difficulty = 0; difficulty < 3; ++difficulty) {
    SCOPED_TRACE(difficulty);
    GameInfo_SetDifficulty(difficulty);
    EXPECT_EQ(Results_GetRivalIndex(2), 2 + shift[difficulty]);
    EXPECT_EQ(Results_GetRivalIndex(6), shift[difficulty]);
    EXPECT_EQ(Results_GetRivalIndex(-1), shift[difficulty]);
    EXPECT_EQ(Results_GetDriverSurname(3), names[2 + shift[difficulty]]);
    EXPECT_EQ(Results_GetDriverSurname(9), names[shift[difficulty]]) << "opponent 8 reads as opponent 0";
  }
  GameInfo_SetGameMode(savedMode);
  GameInfo_SetDifficulty(savedDifficulty);
}

}  // namespace
