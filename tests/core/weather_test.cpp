// Rally weather: the roll of stage conditions, step limits, night stages, dominant kinds,
// temperatures, late-stage flags, the weather menu and stage times of day.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <vector>

#include "core/gameinfo.h"
#include "core/session.h"
#include "core/weather.h"
#include "frontend/frontend.h"
#include "host/clock.h"
#include "host/util.h"
#include "ui/ui.h"

namespace {

// Stands in for the millisecond clock. Tests change it before a roll to get different weather,
// which keeps each run repeatable.
uint32_t gnFakeMs;
uint32_t FakeTicks() { return gnFakeMs; }
// A wait moves the counter on and returns at once, so code that waits for time to pass sees it
// pass.
void FakeDelay(uint32_t ms) { gnFakeMs += ms; }
const TimeSource kFakeClock{FakeTicks, FakeDelay, 0, nullptr};

// A seed whose next Util_Random result is the value.
uint32_t SeedGiving(int32_t value) {
  // Tries seeds in turn until one step of the generator gives the value. Seed 0 gives 2531011 >>
  // 16 = 38. The value must lie in 0 to 32767, the range of the mask, or the loop never ends.
  for (uint32_t s = 0;; ++s) {
    if (static_cast<int32_t>(((s * 214013u + 2531011u) >> 16) & 32767u) == value) return s;
  }
}

class WeatherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedInfo_ = gsGameInfo;
    GameInfo_Reset();
    gsSessionSettings = SessionSettings{};
    Session_SetFixedWeather(0, 0);
    gnFakeMs = 1000;
    // The fake clock goes in after the counter is set, so each test begins at 1000 ms.
    Host_SetTimeSource(&kFakeClock);
  }
  void TearDown() override {
    Host_SetTimeSource(nullptr);
    gsGameInfo = savedInfo_;
    gsSessionSettings = SessionSettings{};
    Session_SetFixedWeather(0, 0);
    Menu_EnableSounds(1);
  }
  static void Setup(int mode, int rally, int stage = 0) {
    // The mode has to be set before the stage, since the flags are derived from it when the stage
    // is stored.
    GameInfo_SetGameMode(mode);
    Session_SetRally(rally);
    Session_SetStage(stage);  // also derives the mode flags
  }
  GameInfo savedInfo_;
};

int Start(int n) { return Session_GetStageWeather(n)[0]; }
int End(int n) { return Session_GetStageWeather(n)[1]; }
// The pointer is used without a check, so n must be a valid stage; for an index such as 20
// Session_GetWeatherKinds returns null.
int Dominant(int n) { return static_cast<int>(*Session_GetWeatherKinds(n)); }

TEST_F(WeatherTest, TimeOfDayTable) {
  struct Case {
    // which selects the start (0) or the end (1) of the stage. The rows with rally 9, stage 11 and
    // rally -1 lie outside the table and give 0.
    int rally, stage, which, expected;
  } cases[] = {
      {0, 0, 0, 600},  {0, 0, 1, 900},   {7, 7, 0, 2100}, {4, 10, 0, 900}, {5, 9, 1, 2100},
      {8, 3, 0, 1200}, {8, 10, 1, 1200}, {9, 0, 0, 0},    {0, 11, 0, 0},   {-1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Session_GetStageTimeOfDay(c.rally, c.stage, c.which), c.expected) << c.rally << " " << c.stage;
  }
}

TEST_F(WeatherTest, StageTimesFollowChallengeChampionshipEndAndTable) {
  Setup(0, 2, 4);
  EXPECT_EQ(Session_GetStageStartTime(), 800);
  EXPECT_EQ(Session_GetStageEndTime(), 900);
  // Stage 11 is past the table, where rally 0 gives 0. The championship end has its own time of
  // 2000, and the same stage in mode 1 has none.
  Setup(0, 8, 11);
  EXPECT_EQ(Session_GetStageStartTime(), 2000);
  EXPECT_EQ(Session_GetStageEndTime(), 2000);
  Setup(1, 8, 11);  // outside the championship the stage has no time
  EXPECT_EQ(Session_GetStageStartTime(), 0);
  // The table has rally 7, stage 7 starting at 2100. In mode 5 the challenge number decides
  // instead, so none of the times below is 2100.
  Setup(5, 7, 7);
  const int expected[] = {1000, 1200, 1600};
  for (int c = 0; c < 3; ++c) {
    Session_SetChallengeNumber(c);
    EXPECT_EQ(Session_GetStageStartTime(), expected[c]);
    EXPECT_EQ(Session_GetStageEndTime(), expected[c]);
  }
  Session_SetChallengeNumber(3);
  EXPECT_EQ(Session_GetStageStartTime(), 1200);
}

TEST_F(WeatherTest, FixedWeatherInFixedModesDrawsNothing) {
  for (int mode : {2, 9}) {
    Setup(mode, 0);
    Session_SetFixedWeather(1, 4);
    Util_SetRandomSeed(12345);
    Session_RollRallyWeather();
    // An unchanged seed proves that no random number was drawn.
    EXPECT_EQ(Util_GetRandomSeed(), 12345u);
    for (int n = 0; n < kWeatherStageCount; ++n) {
      EXPECT_EQ(Start(n), 4);
      EXPECT_EQ(End(n), 4);
      EXPECT_EQ(Dominant(n), 4);
      EXPECT_EQ(*Session_GetWeatherRangeLow(n), 0u);
      EXPECT_EQ(*Session_GetWeatherRangeHigh(n), 0u);
    }
    EXPECT_EQ(*Session_GetWeatherFlags(0), -2);  // the night stage 7 is not turned to kind 2 here
    EXPECT_EQ(Start(7), 4);
  }
  // Other modes roll in spite of a fixed weather.
  Setup(0, 0);
  Session_SetFixedWeather(1, 4);
  Util_SetRandomSeed(12345);
  Session_RollRallyWeather();
  EXPECT_EQ(Start(7), 2);
}

TEST_F(WeatherTest, Temperatures) {
  struct Case {
    int rally, kind, stage, expected;
  } cases[] = {
      {0, 0, 0, 7},    {0, 0, 1, 20},   {0, 0, 3, 20},   {0, 0, 7, 5},    {0, 0, 4, 11},
      {0, 0, 8, 11},   {0, 0, 10, 20},  {0, 0, 11, 5},   {3, 8, 0, -13},  {3, 8, 3, -13},
      {3, 8, 7, -15},  {3, 5, 7, -15},  {7, 3, 7, -1},   {0, 4, 0, -2},   {20, 1, 0, 23},
  };
  for (const Case& c : cases) {
    Session_SetRally(c.rally);
    Session_SetAllWeather(c.kind);
    EXPECT_EQ(*Session_GetWeatherFlags(c.stage), c.expected) << c.rally << " " << c.kind << " " << c.stage;
  }
}

TEST_F(WeatherTest, RolledKindsKeepToTheTableAndTheStepLimits) {
  // Indexed by the kind of the previous section before it is collapsed. After kind 2, for example,
  // the next section may lie up to 3 steps away.
  const int largestStep[] = {2, 2, 3, 2, 2, 3, 2, 2, 3};
  bool secondScale = false;
  for (int rally = 0; rally < kWeatherRallyCount; ++rally) {
    for (uint32_t ms : {1u, 77u, 5000u, 123456u, 9999999u}) {
      Setup(0, rally);
      gnFakeMs = ms;
      Session_RollRallyWeather();
      const uint8_t* table = Session_GetRallyWeatherTable();
      for (int d = 0; d < 3; ++d) {
        // Each day has ten consecutive entries in the table. The set sorts them, so its first and
        // last elements give the range that the rolled sections must stay in.
        const std::set<int> day(table + 10 * d, table + 10 * d + 10);
        const int lo = Weather_Collapse(*day.begin());
        const int hi = Weather_Collapse(*day.rbegin());
        // Two halves for each of four stages: in day 1, section 5 is the second half of stage 4 +
        // 5 / 2 = 6.
        int sections[8];
        for (int k = 0; k < 4; ++k) {
          sections[2 * k] = Start(4 * d + k);
          sections[2 * k + 1] = End(4 * d + k);
        }
        // The third day has just stages 8 and 9, so four of its eight sections are in use.
        const int used = d == 2 ? 4 : 8;
        for (int j = 0; j < used; ++j) {
          const int stage = 4 * d + j / 2;
          // Stages that start after 2000 are forced to kind 2, which need not be in the day's
          // table, so the range check would be wrong for them.
          if (Session_GetStageTimeOfDay(rally, stage, 0) > 2000) continue;
          const int c = Weather_Collapse(sections[j]);
          EXPECT_TRUE(c >= lo && c <= hi) << rally << " " << ms << " " << stage;
          if (rally == 3) {
            EXPECT_TRUE(sections[j] < 3 || sections[j] >= 6);
          }
          // Remembers whether a kind from 6 up ever came out. Without this the test could pass
          // while those kinds were never rolled.
          secondScale = secondScale || sections[j] >= 6;
          // The step is measured only between two rolled sections; a night stage before this one
          // has had its rolled kind replaced by 2.
          if (j > 0 && Session_GetStageTimeOfDay(rally, 4 * d + (j - 1) / 2, 0) <= 2000) {
            EXPECT_LE(std::abs(c - Weather_Collapse(sections[j - 1])), largestStep[sections[j - 1]]);
          }
        }
        for (int k = 0; k < 4; ++k) {
          if (d == 2 && k >= 2) {
            EXPECT_EQ(Start(4 * d + k), 0);
            EXPECT_EQ(End(4 * d + k), 0);
            EXPECT_EQ(Dominant(4 * d + k), 0);
          } else if (Session_GetStageTimeOfDay(rally, 4 * d + k, 0) > 2000) {
            EXPECT_EQ(Dominant(4 * d + k), 2);
          } else {
            EXPECT_TRUE(day.count(Dominant(4 * d + k))) << rally << " " << ms;
          }
        }
      }
    }
  }
  EXPECT_TRUE(secondScale);
}

TEST_F(WeatherTest, NightStagesAlwaysGetKindTwo) {
  for (uint32_t ms : {3u, 400u, 65537u}) {
    Setup(0, 7);
    gnFakeMs = ms;
    Session_RollRallyWeather();
    EXPECT_EQ(Start(7), 2);
    EXPECT_EQ(End(7), 2);
    EXPECT_EQ(Dominant(7), 2);
    Setup(0, 5);
    Session_RollRallyWeather();
    EXPECT_EQ(Start(9), 2);
    EXPECT_EQ(End(9), 2);
  }
}

TEST_F(WeatherTest, TimeTrialTakesEachDaysFirstEntry) {
  Setup(3, 7);
  Session_RollRallyWeather();
  // The first two days give kind 1, but night stage 7 still turns to 2. The third day gives 2 for
  // stages 8 and 9, and the unused stages 10 and 11 stay 0.
  const int expected[12] = {1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 0, 0};
  for (int n = 0; n < 12; ++n) {
    EXPECT_EQ(Start(n), expected[n]) << n;
    EXPECT_EQ(End(n), expected[n]) << n;
    EXPECT_EQ(Dominant(n), expected[n]) << n;
  }
}

TEST_F(WeatherTest, SplitScreenUsesTheStartSectionForBothHalves) {
  Setup(0, 3);
  // Set after Setup, with the roll below reading it: with two local racers the end section must
  // equal the start section in all twelve stages.
  Session_SetLocalRacerCount(2);
  for (uint32_t ms : {11u, 2222u, 333333u}) {
    gnFakeMs = ms;
    Session_RollRallyWeather();
    for (int n = 0; n < 12; ++n) EXPECT_EQ(Start(n), End(n)) << n;
  }
}

TEST_F(WeatherTest, ChallengeModesReportNoWeather) {
  Setup(0, 0);
  Session_SetAllWeather(3);
  EXPECT_EQ(Start(2), 3);
  // Kind 3 was stored for the stages just before. In a challenge mode Session_GetStageWeather
  // answers 0 for both halves instead.
  Setup(5, 0);
  EXPECT_EQ(Start(2), 0);
  EXPECT_EQ(End(2), 0);
  Setup(0, 0);
  // Out of range, Session_GetStageWeather still gives a pair that can be read, whereas the getters
  // below return null.
  EXPECT_EQ(Start(20), 0);
  EXPECT_EQ(Start(-1), 0);
  EXPECT_EQ(Session_GetWeatherKinds(20), nullptr);
  EXPECT_EQ(Session_GetWeatherFlags(-1), nullptr);
  EXPECT_EQ(Session_GetWeatherRangeLow(20), nullptr);
  EXPECT_EQ(Session_GetWeatherRangeHigh(20), nullptr);
}

TEST_F(WeatherTest, DominantKindTakesTheLargerShareAndTheLowerKindOnATie) {
  const uint8_t day[10] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1};
  WeatherSection sections[8];
  // Both halves of each stage sit at percentile 50, the border between the two kinds: 49 falls on
  // entry 4, kind 0, and 50 on entry 5, kind 1.
  for (WeatherSection& s : sections) s = WeatherSection{0, 50};
  for (uint32_t seed : {1u, 2u, 99u, 4242u, 77777u}) {
    Util_SetRandomSeed(seed);
    int expected[4];
    // Repeats the draws in the order the code makes them, two for each stage, so an added or
    // reordered draw breaks the test. Shares of 7 and 12 give kind 1; 7 and 7 tie and give kind 0.
    for (int& e : expected) {
      const int below = Util_Random() % 20 + 1;  // percentiles 49 down: kind 0
      const int above = Util_Random() % 20 + 1;  // percentiles 50 up: kind 1
      e = above > below ? 1 : 0;
    }
    // The seed is set again so that the real roll gets the same numbers as the prediction above.
    // Day 1 then fills stages 4 to 7.
    Util_SetRandomSeed(seed);
    Session_RollDominantKinds(1, day, sections);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Dominant(4 + k), expected[k]) << seed;
  }
  // The top percentile stays within the day's ten entries; the third day ends in 0.
  const uint8_t top[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 4};
  for (WeatherSection& s : sections) s = WeatherSection{4, 100};
  Session_RollDominantKinds(2, top, sections);
  EXPECT_TRUE(Dominant(8) == 0 || Dominant(8) == 4);
  EXPECT_EQ(Dominant(10), 0);
  EXPECT_EQ(Dominant(11), 0);
}

TEST_F(WeatherTest, LateStageFlags) {
  Setup(0, 7);
  Session_SetAllWeather(2);
  struct Case {
    int32_t rand;
    uint32_t low, high;
  } cases[] = {{32767, 1, 1}, {0, 0, 1}, {16384, 0, 0}};
  for (const Case& c : cases) {
    // Fixes the first number drawn, which decides both flags of stage 0: the highest value sets
    // both, 0 sets just the high one, and the middle value sets neither.
    Util_SetRandomSeed(SeedGiving(c.rand));
    Session_RollRallyWeatherRanges();
    EXPECT_EQ(*Session_GetWeatherRangeLow(0), c.low) << c.rand;
    EXPECT_EQ(*Session_GetWeatherRangeHigh(0), c.high) << c.rand;
  }
  struct Stages {
    int rally;
    std::set<int> flagged;
  } rallies[] = {{7, {0, 1, 2, 3, 8, 9, 10}}, {6, {2, 5, 7}}, {0, {}}};
  for (const Stages& r : rallies) {
    Setup(0, r.rally);
    Session_SetAllWeather(2);
    for (uint32_t seed = 1; seed < 40; ++seed) {
      Util_SetRandomSeed(seed);
      Session_RollRallyWeatherRanges();
      for (int n = 0; n < kWeatherStageCount; ++n) {
        // The listed stages may come out flagged or clear depending on the draw, so only the
        // others have a sure answer: both flags 0 for any seed.
        if (r.flagged.count(n)) continue;
        EXPECT_EQ(*Session_GetWeatherRangeLow(n) | *Session_GetWeatherRangeHigh(n), 0u) << r.rally << " " << n;
      }
    }
  }
  // Other kinds leave every flag clear and draw nothing.
  Setup(0, 7);
  Session_SetAllWeather(1);
  Util_SetRandomSeed(5);
  Session_RollRallyWeatherRanges();
  EXPECT_EQ(Util_GetRandomSeed(), 5u);
  for (int n = 0; n < kWeatherStageCount; ++n) EXPECT_EQ(*Session_GetWeatherRangeHigh(n), 0u);
}

TEST_F(WeatherTest, CollectedKindsAndTable) {
  Setup(0, 3);
  Session_CollectWeatherKinds();
  const uint8_t swe[] = {0, 1, 2, 6, 7, 8};
  ASSERT_EQ(Session_GetWeatherKindCount(), 6);
  EXPECT_TRUE(std::equal(swe, swe + 6, Session_GetWeatherKindList()));
  EXPECT_EQ(Session_GetRallyWeatherTable()[29], 8);
  Session_SetRally(20);
  Session_CollectWeatherKinds();
  // A rally outside the table gives a list with the single kind 1, not an empty list.
  EXPECT_EQ(Session_GetWeatherKindCount(), 1);
  EXPECT_EQ(Session_GetWeatherKindList()[0], 1);
}

TEST_F(WeatherTest, WeatherMenuItems) {
  struct Case {
    int rally, stage, flag;
    std::vector<int> kinds;
  } cases[] = {
      {1, 0, 1, {0, 1}},      {8, 2, 0, {1}},         {0, 1, 1, {0, 2, 3}},
      {6, 3, 0, {0, 3, 5}},   {3, 0, 1, {0, 6, 8}},   {0, 11, 1, {0, 2, 3}},
  };
  Menu* menu = FrontEnd_GetStageWeatherMenu();
  for (const Case& c : cases) {
    Setup(0, c.rally, c.stage);
    // A fixed weather is set beforehand to show that building the menu removes it, since the
    // player is about to choose again.
    Session_SetFixedWeather(1, 3);
    // The cue counter is compared before and after, so cues from earlier cases do not matter.
    const uint32_t cues = Menu_GetSelectCueCount();
    Session_BuildWeatherMenu(nullptr, nullptr, c.flag);
    EXPECT_FALSE(Session_IsWeatherFixed());
    EXPECT_EQ(Menu_GetPending(), menu);
    EXPECT_EQ(Menu_GetSelectCueCount() - cues, c.flag ? 1u : 0u);
    EXPECT_TRUE(Menu_AreSoundsOn());
    // One item comes before the kinds, hence the plus one. The assertion ends the test on a wrong
    // count, before the loops index the items.
    ASSERT_EQ(menu->itemCount, static_cast<int>(c.kinds.size()) + 1) << c.rally;
    EXPECT_EQ(menu->items[0].textId, 342);
    for (int i = 0; i < menu->itemCount; ++i) EXPECT_EQ(menu->items[i].flags & 1, c.flag);
    for (size_t i = 0; i < c.kinds.size(); ++i) {
      // Text and item id both follow from the kind: rally 3 at stage 0 offers kinds 0, 6 and 8, so
      // the texts are 343, 349 and 351.
      EXPECT_EQ(menu->items[i + 1].textId, 343 + c.kinds[i]);
      EXPECT_EQ(menu->items[i + 1].itemId, c.kinds[i]);
    }
  }
}

TEST_F(WeatherTest, NightAndSuperSpecialStagesSkipTheWeatherMenu) {
  struct Case {
    int rally, stage, kind;
  } cases[] = {{7, 7, 2}, {5, 9, 2}, {0, 10, 0}};
  for (const Case& c : cases) {
    Setup(0, c.rally, c.stage);
    const uint32_t cues = Menu_GetSelectCueCount();
    // There is nothing to choose here: the weather is fixed at once, kind 2 at night and 0 for
    // stage 10, and the start-race menu comes next. The flag of 1 gives no select cue in this
    // case.
    Session_BuildWeatherMenu(nullptr, nullptr, 1);
    EXPECT_TRUE(Session_IsWeatherFixed());
    EXPECT_EQ(Session_GetFixedWeatherKind(), c.kind);
    EXPECT_EQ(FrontEnd_GetStageWeatherMenu()->itemCount, 0);
    EXPECT_EQ(Menu_GetPending(), FrontEnd_GetStartRaceMenu());
    EXPECT_EQ(Menu_GetSelectCueCount(), cues);
    EXPECT_TRUE(Menu_AreSoundsOn());
  }
}

TEST_F(WeatherTest, MultiplyRounded) {
  // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, and -4.5 below gives -4. Adding
  // a half and cutting off would turn 2.5 into 3.
  EXPECT_EQ(Session_MultiplyRounded(2.5f, 1.0f), 2);
  EXPECT_EQ(Session_MultiplyRounded(3.5f, 1.0f), 4);
  EXPECT_EQ(Session_MultiplyRounded(1.5f, -3.0f), -4);
  EXPECT_EQ(Session_MultiplyRounded(100.0f, 0.333f), 33);
}

}  // namespace
