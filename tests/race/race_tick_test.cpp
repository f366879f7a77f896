// The race tick: the due steps of a frame, each one announced to the observer, and the
// placement after the steps that runs even when none was due.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "car/car.h"
#include "core/session.h"
#include "fixtures/car_run.h"
#include "host/host.h"
#include "race/imports.h"
#include "race/race.h"

namespace {

struct CountingObserver : Diagnostics::Observer {
  int begins = 0, steps = 0, ends = 0;
  std::vector<int> modes;
  void OnTickBegin(uint8_t mode) override {
    ++begins;
    modes.push_back(mode);
  }
  void OnSimulationStep() override { ++steps; }
  void OnTickEnd() override { ++ends; }
};

class RaceTick : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = gpFrameObserver;
    gpFrameObserver = &observer_;
  }
  void TearDown() override { gpFrameObserver = saved_; }
  CountingObserver observer_;
  Diagnostics::Observer* saved_ = nullptr;
};

struct FrameCase {
  uint32_t ms;
  int steps;
  int32_t fraction;  // of a step past the nearest whole one, 16.16
};

// 25 steps a second from a whole step: 10 ms is a quarter step, 300 ms seven and a half
// (five run, the rest is lost), 40 ms one.
TEST_F(RaceTick, DueStepsOfAFrameAndTheFractionAfterThem) {
  fixtures::CarRun run(1);
  observer_ = CountingObserver{};
  const uint32_t ticksBefore = Race_GetTickCount();
  const FrameCase frames[] = {{10, 0, 0x4000}, {300, 5, -0x4000}, {40, 1, -0x4000}, {10, 0, 0}};
  int total = 0;
  for (const FrameCase& f : frames) {
    SCOPED_TRACE(f.ms);
    const int before = observer_.begins;
    EXPECT_EQ(run.Frame(f.ms), f.steps);
    EXPECT_EQ(observer_.begins - before, f.steps) << "one begin per step";
    EXPECT_EQ(Race_GetStepFraction(), f.fraction) << "placed after the steps, with or without any";
    EXPECT_EQ(run.fraction(), f.fraction);
    total += f.steps;
  }
  EXPECT_EQ(observer_.steps, total);
  EXPECT_EQ(observer_.ends, total);
  EXPECT_EQ(Race_GetTickCount() - ticksBefore, static_cast<uint32_t>(total)) << "car 0 steps every time";
  for (int m : observer_.modes) EXPECT_EQ(m, 8);
}

// Within a step the local racer's gauges and HUD timing come before the cars move, so
// they show what the last step left.
std::vector<std::string> gStepLog;
struct OrderObserver : Diagnostics::Observer {
  void OnTickBegin(uint8_t) override { gStepLog.push_back("begin"); }
  void OnSimulationStep() override { gStepLog.push_back("physics"); }
  void OnTickEnd() override { gStepLog.push_back("end"); }
};

TEST_F(RaceTick, GaugesAndHudStepBeforeTheCarsMove) {
  fixtures::CarRun run(1);
  const int localRacers = Session_GetLocalRacerCount();
  Session_SetLocalRacerCount(1);  // one local racer, whatever the last run left
  OrderObserver order;
  gpFrameObserver = &order;
  const RaceImports saved = gsRaceImports;
  gsRaceImports.dashUpdate = [](int player) { gStepLog.push_back("dash " + std::to_string(player)); };
  gsRaceImports.hudUpdatePlayer = [](int player, int frozen) {
    gStepLog.push_back("hud " + std::to_string(player) + " " + std::to_string(frozen));
  };
  gStepLog.clear();
  EXPECT_EQ(run.Frame(80), 2);
  gsRaceImports = saved;
  gpFrameObserver = &observer_;
  Session_SetLocalRacerCount(localRacers);
  const std::vector<std::string> step = {"begin", "dash 0", "hud 0 0", "physics", "end"};
  std::vector<std::string> expected = step;
  expected.insert(expected.end(), step.begin(), step.end());
  EXPECT_EQ(gStepLog, expected);
}

// Race time of a player from the tick counter: four hundredths a step.
TEST_F(RaceTick, PlayerTimeFollowsTheTicks) {
  fixtures::CarRun run(1);
  Race_ResetPlayerTime(1);
  Race_MarkPlayerStart(1);
  run.Frame(40);
  run.Frame(80);
  Race_UpdatePlayerTime(1);
  EXPECT_EQ(Race_GetPlayerTime(1), 12);
  Race_AddPlayerSeconds(1, 3);
  EXPECT_EQ(Race_GetPlayerTime(1), 312);
  EXPECT_EQ(Race_GetTickTime(), Race_GetTickCount() * 4);
  EXPECT_EQ(Race_GetPlayerTime(4), 0);
  EXPECT_EQ(Race_GetPlayerTime(-1), 0);
}

}  // namespace
