// The simulation clock: steps per frame, the five-step cap, dropped intervals and the
// render fraction's single-precision rounding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "car/car.h"
#include "car/car_lists.h"
#include "core/exact_single.h"
#include "fixtures/car_run.h"
#include "host/clock.h"

namespace {

TEST(SimClockRate, StepLengthAndRateFactor) {
  struct Row {
    int32_t rate, factor, dt;
  };
  for (const Row& r : {Row{25 << 16, 65525, 65547}, Row{10 << 16, 39321, 109228}, Row{50 << 16, 131050, 32773}}) {
    SCOPED_TRACE(r.rate >> 16);
    SimClock_SetRate(r.rate);
    EXPECT_EQ(gsSimConstants.rateFactor, r.factor);
    EXPECT_EQ(gsSimConstants.stepDt, r.dt);
  }
  SimClock_SetRate(25 << 16);
}

TEST(SimClockRate, FrameFactorFloorsAtFifteenFramesPerSecond) {
  struct Row {
    int32_t fps, factor;
  };
  for (const Row& r : {Row{10 << 16, 39321}, Row{983215, 39321}, Row{983216, 39322}, Row{50 << 16, 131050},
                       Row{0, 39321}}) {
    SCOPED_TRACE(r.fps);
    SimClock_SetFrameFactor(r.fps);
    EXPECT_EQ(gnFrameFactor, r.factor);
    EXPECT_EQ(gnFrameFactorInverse, static_cast<int32_t>((int64_t{1} << 32) / r.factor));
  }
}

// Fresh cars (two at 25 steps a second) on the clock's grid.
class SimClockTest : public ::testing::Test {
 protected:
  fixtures::CarRun run{2};
  void SetUp() override { Car_Get(1)->stepRate = 25.0f; }
  int Pending(int car) { return Car_Get(car)->pendingSteps; }
};

TEST_F(SimClockTest, FortyMillisecondFramesAverageOneStep) {
  int total = 0;
  for (int frame = 0; frame < 100; ++frame) {
    const int n = run.Count(40);
    EXPECT_LE(n, 2);
    total += n;
    EXPECT_EQ(Pending(1), Pending(0)) << "the same rate copies car 0";
    EXPECT_EQ(Car_Get(1)->renderFraction, Car_Get(0)->renderFraction);
  }
  EXPECT_EQ(total, 100);
}

TEST_F(SimClockTest, LongFrameCappedAtFiveAndTheRestLost) {
  EXPECT_EQ(run.Count(280), 5);
  EXPECT_EQ(run.Count(40), 1) << "the two steps beyond the cap are not carried";
  EXPECT_EQ(run.Count(2000), 5);
}

TEST_F(SimClockTest, PauseAndResyncDropTheInterval) {
  run.Pause();
  EXPECT_EQ(run.Count(10000), 0);
  EXPECT_EQ(run.Count(40), 1);
  run.Resync();
  EXPECT_EQ(run.Count(2000), 0);
  EXPECT_EQ(run.Count(40), 1);
}

TEST_F(SimClockTest, FasterCarGetsMoreStepsAndOwnFraction) {
  Car_Get(1)->stepRate = 30.0f;
  int steps[2] = {0, 0};
  int most = 0;
  for (int frame = 0; frame < 5; ++frame) {
    most = run.Count(40);
    steps[0] += Pending(0);
    steps[1] += Pending(1);
    EXPECT_EQ(most, std::max(Pending(0), Pending(1)));
  }
  EXPECT_EQ(steps[0], 5);
  EXPECT_EQ(steps[1], 6);
}

// A frame cut short after its first step (a mode ended there) owes the rest to the next;
// a car copying car 0's count gets its own owed steps, not car 0's as well.
TEST_F(SimClockTest, StepsOwedByACutFrameRunOnceForEveryCar) {
  EXPECT_EQ(run.Count(200), 5);
  const int16_t cars[2] = {0, 1};
  SimClock_ConsumeStep(cars, 2);
  SimClock_OweRest(cars, 2);
  EXPECT_EQ(run.Count(40), 5) << "one due step and the four owed";
  EXPECT_EQ(Pending(0), 5);
  EXPECT_EQ(Pending(1), 5);
  EXPECT_EQ(run.Count(40), 1) << "owed steps are paid once";
  EXPECT_EQ(Pending(1), 1);
}

// The fraction is the frame's distance past its nearest step: rnd((b - rnd(b)) x 65536),
// with b = single(single(0.001 x ms) x rate) rounded once per product.
TEST_F(SimClockTest, RenderFractionRoundsOncePerProduct) {
  uint32_t start = 0;
  ASSERT_TRUE(SimClock_GetStartTime(&start));
  int exp;
  const double scale = std::frexp(static_cast<double>(0.001f), &exp);
  const auto scaleMantissa = static_cast<int64_t>(std::ldexp(scale, 24));
  for (uint32_t ms : {20u, 1u, 19u, 7u, 333u, 123457u}) {
    SCOPED_TRACE(ms);
    run.Count(ms);
    const uint32_t since = Host_GetFrameTime() - start;
    const long double seconds = RoundToSingleExactly(static_cast<__int128>(since) * scaleMantissa, exp - 24);
    const long double b = RoundToSingleExactly(static_cast<__int128>(std::ldexp(seconds, 40)) * 25, -40);
    const long double nb = std::nearbyint(b);
    EXPECT_EQ(Car_Get(0)->renderFraction, static_cast<int32_t>(std::nearbyint((b - nb) * 65536.0L)));
    EXPECT_EQ(run.fraction(), Car_Get(0)->renderFraction);
    EXPECT_LE(std::abs(run.fraction()), 32768);
  }
}

}  // namespace
