// Fireworks: a main shell rises 25 steps under gravity, its trail growing 4 points a
// step to 19, then bursts (flashing the ambient light) and shrinks its trail 4 a step;
// the burst's colours fade and change by its time; drawing queues a shell, its trail
// and the enabled sparks of every quadrant.
#include <gtest/gtest.h>

#include <cstring>

#include "core/cleanup.h"
#include "fx/fx.h"
#include "gfx/device/device.h"
#include "host/util.h"
#include "render/render.h"

namespace {

// Each test starts from a pool of 20 shell records and a fixed random seed, launches into it, then
// steps or draws. Launches and updates work on the shared array gpFireworks, so a test reads the
// records directly to see what a call did. In state 1 a shell rises, in state 2 it has burst.
// TearDown unwinds the cleanup stack to the depth noted before the pool was made.
class Fireworks : public ::testing::Test {
 protected:
  void SetUp() override {
    depth_ = Cleanup_GetDepth();
    Util_SetRandomSeed(7);
    Fx_InitFireworks(20);
    // Stops the test here on a short pool, since the tests index records up to 19.
    ASSERT_EQ(gnFireworkCount, 20);
  }
  void TearDown() override { Cleanup_Unwind(depth_); }
  static int InState(int state) {
    int n = 0;
    for (int i = 0; i < gnFireworkCount; ++i) n += gpFireworks[i].state == state;
    return n;
  }
  int depth_ = 0;
};

TEST_F(Fireworks, TheFourLaunchSitesStandInARow) {
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(gaFireworkLaunchSites[i].x, 1257 << 16);
    EXPECT_EQ(gaFireworkLaunchSites[i].y, 2 << 16);
    // z runs 255, 267, 279, 291.
    EXPECT_EQ(gaFireworkLaunchSites[i].z, (255 + 12 * i) << 16);
  }
}

TEST_F(Fireworks, AMainShellRisesTwentyFiveStepsThenBurstsAndFlashes) {
  const FxVector at{100 << 16, 2 << 16, 50 << 16}, up{0, kFxOne, 0};
  Fx_LaunchFirework(&at, &up, 0);
  // A reference into the pool, so each later read sees the record as the last update left it.
  const Firework& f = gpFireworks[0];
  ASSERT_EQ(f.state, 1);
  EXPECT_EQ(f.shellTime, 25 << 16);
  Fx_UpdateFireworks();
  // 0.04 x 65536 = 2621.44, cut to 2621; gravity already counts in the first step.
  EXPECT_EQ(f.shellPosition.y, (2 << 16) + kFxOne - 2621) << "gravity 0.04 a step";
  EXPECT_EQ(f.trailLength, 4);
  for (int s = 1; s < 5; ++s) Fx_UpdateFireworks();
  // 4, 8, 12, 16, then 19: the fifth step is capped short of 20.
  EXPECT_EQ(f.trailLength, 19) << "19 points after 5 steps";
  // Brings the total to 24 steps (1 + 4 + 19), the last on which the shell still rises.
  for (int s = 5; s < 24; ++s) Fx_UpdateFireworks();
  EXPECT_EQ(f.state, 1);
  Fx_UpdateFireworks();
  EXPECT_EQ(f.state, 2) << "bursts on its 25th step";
  EXPECT_EQ(Fx_GetBurstFlashLevel(), kFxOne);
  // The length is signed and ends below zero: 3 - 4 = -1, not clamped to 0.
  const int8_t shrink[5] = {15, 11, 7, 3, -1};
  for (int8_t expected : shrink) {
    Fx_UpdateFireworks();
    EXPECT_EQ(f.trailLength, expected);
  }
}

TEST_F(Fireworks, ALaunchWithEveryShellBusyDoesNothing) {
  const FxVector at{0, 0, 0}, up{0, kFxOne, 0};
  // The 21st launch finds no free record and must not overwrite one in use.
  for (int i = 0; i < 21; ++i) Fx_LaunchFirework(&at, &up, 0);
  EXPECT_EQ(InState(1), 20);
  for (int i = 0; i < 5; ++i) Fx_LaunchRandomFirework();
  EXPECT_EQ(InState(1), 20);
}

TEST_F(Fireworks, ASubShellRisesFiveToFifteenStepsAndBurstsIntoSparks) {
  const FxVector at{0, 0, 0}, up{0, kFxOne, 0};
  for (int i = 0; i < 20; ++i) {
    Fx_LaunchFirework(&at, &up, 1);
    // No update runs between launches, so none frees a record and launch i lands in record i.
    const Firework& f = gpFireworks[i];
    EXPECT_GE(f.shellTime, 5 << 16);
    EXPECT_LE(f.shellTime, 15 << 16);
    EXPECT_EQ(f.burstKind, 1);
    EXPECT_EQ(f.pattern, 1);
  }
}

TEST(FireworkColours, FollowTheBurstTime) {
  Firework f{};
  // The odd alphas 17 and 18 tell the paths apart: a colour passed through as stored keeps its
  // alpha, a blended or faded one comes out as 255.
  const uint8_t c1[4] = {200, 255, 0, 17}, c2[4] = {100, 0, 255, 18};
  // burstTime counts down. The fade covers the last 10 steps, so 5 left gives half: 200 becomes 99
  // after fixed-point truncation. A double burst blends around halfTime, the first colour's share
  // being 0.5 there and 0.1 more per step before: at 27 against 25 it is 0.7, and 200 x 0.7 + 100
  // x 0.3 = 170, truncated to 169.
  const struct {
    const char* name;
    int doubleBurst;
    int32_t time, half;
    uint8_t rgba[4];
  } rows[] = {
      {"plain, before the fade: the first as stored", 0, 20 << 16, 0, {200, 255, 0, 17}},
      {"plain, half way through the fade", 0, 5 << 16, 0, {99, 127, 0, 255}},
      {"plain, at the fade's start", 0, 10 << 16, 0, {199, 254, 0, 255}},
      {"double, well before the half time", 1, 40 << 16, 25 << 16, {200, 255, 0, 17}},
      {"double, at the half time: half way", 1, 25 << 16, 25 << 16, {150, 127, 127, 255}},
      {"double, 2 steps before: 0.7 of the first", 1, 27 << 16, 25 << 16, {169, 178, 76, 255}},
      {"double, well after: the second as stored", 1, 15 << 16, 25 << 16, {100, 0, 255, 18}},
      {"double, fading: from the second", 1, 5 << 16, 25 << 16, {49, 0, 127, 255}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // One record serves all rows, so each row sets all three inputs.
    f.doubleBurst = r.doubleBurst;
    f.burstTime = r.time;
    f.halfTime = r.half;
    uint8_t out[4];
    Fx_GetBurstColour(&f, out, c1, c2);
    EXPECT_EQ(0, std::memcmp(out, r.rgba, 4)) << int(out[0]) << " " << int(out[1]) << " " << int(out[2]) << " "
                                              << int(out[3]);
  }
}

TEST_F(Fireworks, DrawingQueuesTheShellTheTrailAndEveryEnabledSpark) {
  TextureSurface texture{};
  Fx_SetFireworkTexture(&texture);
  Render_InitSpriteBatch();
  const FxVector at{0, 0, 0}, up{0, kFxOne, 0};
  Fx_LaunchFirework(&at, &up, 0);
  Firework& f = gpFireworks[0];
  Fx_InterpolateFireworks(kFxOne);
  Fx_DrawFireworks();
  EXPECT_EQ(Render_GetQueuedSpriteCount(), 1) << "the shell, no trail yet";
  // Emptied and set up again so that the next count starts from zero.
  Render_ClearSpriteBatch();
  Render_InitSpriteBatch();
  for (int s = 0; s < 5; ++s) Fx_UpdateFireworks();
  Fx_DrawFireworks();
  EXPECT_EQ(Render_GetQueuedSpriteCount(), 1 + 20) << "a trail of 19 draws five groups of four";
  Render_ClearSpriteBatch();
  Render_InitSpriteBatch();
  // A burst with every spark of the first two points on and a trail of 3.
  f.state = 2;
  f.pattern = 1;
  f.burstTime = 20 << 16;
  f.trailLength = 3;
  // Clears the sparks chosen at random or left over, so only those set below are counted.
  std::memset(f.sparkEnabled, 0, sizeof f.sparkEnabled);
  // Four quadrants to a point: entries 0 to 7 are points 0 and 1.
  for (int s = 0; s < 8; ++s) f.sparkEnabled[s] = 1;
  // 30 = 4 x 7 + 2, so point 7 has a single quadrant lit and draws one sprite, not four.
  f.sparkEnabled[30] = 1;  // one quadrant of a later point
  Fx_DrawFireworks();
  EXPECT_EQ(Render_GetQueuedSpriteCount(), 9 + 4) << "nine sparks, then one group of four trail points";
  Render_ClearSpriteBatch();
  // The texture is a local, so the pointer must be dropped before the test returns.
  Fx_SetFireworkTexture(nullptr);
}

// Runs without the fixture, whose SetUp would make 20 records, and so keeps its own cleanup depth.
// With a null array, launch, update and draw must each return without touching a record.
TEST(FireworksNone, WithNoRecordsNothingLaunchesOrSteps) {
  const int depth = Cleanup_GetDepth();
  Fx_InitFireworks(0);
  EXPECT_EQ(gpFireworks, nullptr);
  const FxVector at{0, 0, 0}, up{0, kFxOne, 0};
  Fx_LaunchFirework(&at, &up, 0);
  Fx_UpdateFireworks();
  Fx_DrawFireworks();
  Cleanup_Unwind(depth);
}

}  // namespace
