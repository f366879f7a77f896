#include <gtest/gtest.h>

#include <vector>

#include "core/cleanup.h"
#include "host/host.h"

namespace {

uint32_t gFakeMs = 0;
std::vector<uint32_t> gDelays;

uint32_t FakeTicks() { return gFakeMs; }
double FakePrecise() { return gFakeMs + 0.25; }
void FakeDelay(uint32_t ms) {
  gDelays.push_back(ms);
  gFakeMs += ms;
}

const TimeSource kFake{FakeTicks, FakeDelay, 1700000000u, nullptr};
const TimeSource kFakePrecise{FakeTicks, FakeDelay, 42u, FakePrecise};

// Installs the fake clock for one test and puts the real one back afterwards.
class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gFakeMs = 1000;
    gDelays.clear();
    Host_SetTimeSource(&kFake);
    cleanupDepth_ = Cleanup_GetDepth();
  }
  void TearDown() override {
    Cleanup_Unwind(cleanupDepth_);  // the game clock's restart callback goes again
    Host_SetTimeSource(nullptr);
  }

  // A presented frame at the given fake time.
  static void PresentAt(uint32_t ms) {
    gFakeMs = ms;
    Host_UpdateFrameTime();
  }

  int cleanupDepth_ = 0;
};

TEST_F(ClockTest, EveryClockFollowsTheTimeSource) {
  gFakeMs = 12345;
  EXPECT_EQ(Host_GetTicks(), 12345u);
  // Without a precise function the ticks serve, as a whole number.
  EXPECT_EQ(Host_GetTicksPrecise(), 12345.0);
  EXPECT_EQ(Host_GetWallClock(), 1700000000);
  Host_Delay(40);
  EXPECT_EQ(gDelays, std::vector<uint32_t>{40});

  Host_SetTimeSource(&kFakePrecise);
  EXPECT_EQ(Host_GetTicksPrecise(), 12385.25);
  EXPECT_EQ(Host_GetWallClock(), 42);

  Host_SetTimeSource(nullptr);
  EXPECT_GT(Host_GetWallClock(), 1600000000);  // the real wall clock again
  Host_Delay(0);
  EXPECT_EQ(gDelays.size(), 1u);
}

TEST_F(ClockTest, FrameTimeHoldsUntilTheNextPresentedFrame) {
  gFakeMs = 5000;
  EXPECT_EQ(Host_UpdateFrameTime(), 5000u);
  gFakeMs = 5033;
  EXPECT_EQ(Host_GetFrameTime(), 5000u);
  EXPECT_EQ(Host_UpdateFrameTime(), 5033u);
  EXPECT_EQ(Host_GetFrameTime(), 5033u);
}

TEST_F(ClockTest, StepAccumulatorCarriesOnlyTheFractionOfAStep) {
  struct Call {
    uint32_t advanceMs;
    int32_t steps;
    uint32_t remainder;
  };
  // 60 steps per second, at most 5 per call.
  const Call calls[] = {
      {0, 1, 0},      // first call: one step
      {16, 0, 960},   {16, 1, 920}, {16, 1, 880}, {16, 1, 840},
      {300, 1, 0},    // a long pause restarts: one step, nothing carried
      {250, 5, 0},    // 15 steps due, capped to 5, the rest dropped
      {251, 1, 0},    // just past the limit restarts as well
      {100, 5, 0},    // 6 due, capped
      {33, 1, 980},   {1, 1, 40},
  };
  StepAccumulator acc{};
  for (size_t i = 0; i < std::size(calls); ++i) {
    gFakeMs += calls[i].advanceMs;
    EXPECT_EQ(Host_StepAccumulator(&acc, 60, 5), calls[i].steps) << "call " << i;
    EXPECT_EQ(acc.remainder, calls[i].remainder) << "call " << i;
    EXPECT_LT(acc.remainder, 1000u);
    EXPECT_EQ(acc.lastTick, gFakeMs);
  }
  EXPECT_EQ(Host_StepAccumulator(nullptr, 60, 5), 0);
}

TEST_F(ClockTest, GameClockCountsHundredthsAndNeverGoesBack) {
  Host_ResetGameClock();
  PresentAt(20000);
  EXPECT_EQ(Host_GetGameClock(), 0u);  // starts from 0 at first use
  PresentAt(21234);
  EXPECT_EQ(Host_GetGameClock(), 123u);
  EXPECT_EQ(Host_GetGameClock(), 123u);  // still within the same frame

  // Another time source whose time lies behind: the clock holds, then advances
  // with it from there.
  PresentAt(21000);
  EXPECT_EQ(Host_GetGameClock(), 123u);
  PresentAt(21500);
  EXPECT_EQ(Host_GetGameClock(), 173u);

  // A timestamp far behind the clock's whole value must not leap it forward.
  PresentAt(10);
  EXPECT_EQ(Host_GetGameClock(), 173u);
  PresentAt(110);
  EXPECT_EQ(Host_GetGameClock(), 183u);
}

TEST_F(ClockTest, UnwindingTheCleanupStackRestartsTheGameClock) {
  Host_ResetGameClock();
  const int depth = Cleanup_GetDepth();
  PresentAt(50000);
  Host_GetGameClock();
  EXPECT_EQ(Cleanup_GetDepth(), depth + 1);  // the clock arranged its own restart
  PresentAt(52000);
  EXPECT_EQ(Host_GetGameClock(), 200u);

  Cleanup_Unwind(depth);
  PresentAt(90000);
  EXPECT_EQ(Host_GetGameClock(), 0u);
}

}  // namespace
