// Screen fades: the time line in simulation steps, when the action runs, and what a busy
// slot does with a second start.
#include <gtest/gtest.h>

#include <vector>

#include "car/car.h"
#include "car/car_events.h"
#include "hud/hud.h"

namespace {

std::vector<int> gCalls;
void Note(int slot) { gCalls.push_back(slot); }
void NoteTwice(int slot) { gCalls.push_back(100 + slot); }

class FadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Fade_ResetAll();
    gCalls.clear();
  }
  void TearDown() override { Fade_ResetAll(); }
};

// A step is 65547/65536 of a unit: the standard half of 12.5 steps is covered on the 13th
// step (13 x 65547 >= 819200 > 12 x 65547), uncovered 13 steps later, idle one after.
TEST_F(FadeTest, OutThenInActsOnTheThirteenthStepAndEndsAfterTheTwentySeventh) {
  ASSERT_EQ(gsSimConstants.stepDt, 65547);
  Fade_StartOutIn(3, Note, 1, 0, 0x9CB4ACu, 0);
  for (int step = 1; step <= 27; ++step) {
    SCOPED_TRACE(step);
    Fade_Advance(3, 0);
    EXPECT_EQ(gCalls.size(), step >= 13 ? 1u : 0u);
    if (step < 26) {  // the finishing step has run past 0
      EXPECT_EQ(Fade_IsCovering(3) != 0, step < 13);
    }
    // The car is told, so that it holds a covered car still.
    EXPECT_EQ(Car_IsViewCovered(3), Fade_IsCovering(3));
    if (step < 26) {
      EXPECT_EQ(Car_IsViewCovered(3) != 0, step < 13);
    }
    EXPECT_EQ(Car_IsViewCovered(2), 0);
    EXPECT_EQ(Fade_IsActive(3) != 0, step < 27);
    if (step == 25) {
      Fade_Interpolate(3, 0x10000, 0);
      EXPECT_GT(Fade_GetAlpha(3), 0);
    }
    if (step == 26) {
      EXPECT_EQ(Fade_GetAlpha(3), 0);  // uncovered: finishing
    }
  }
  EXPECT_EQ(gCalls, std::vector<int>{3});
}

TEST_F(FadeTest, HalfwayIntoTheCoverTheAlphaIsHalfAndAtFullCoverOne) {
  Fade_Start(0, 4 << 16, nullptr, 1, 1, 0, 0, 0);  // a four-step fade out
  Fade_Advance(0, 0);
  Fade_Advance(0, 0);  // previous time 1.00016, time 2.00033
  Fade_Interpolate(0, 0x8000, 0);
  // v = (65547 x 0.5) + (131094 x 0.5) = 98320; alpha = 98320 x 65536 / 262144 = 24580.
  EXPECT_EQ(Fade_GetAlpha(0), 24580);
  Fade_Advance(0, 0);
  Fade_Advance(0, 0);  // 4 x 65547 >= 4.0: a fade out ends covered
  EXPECT_FALSE(Fade_IsActive(0));
  EXPECT_EQ(Fade_GetAlpha(0), 0x10000);
  Fade_Interpolate(0, 0, 0);  // an idle slot keeps its alpha: the view stays covered
  EXPECT_EQ(Fade_GetAlpha(0), 0x10000);
}

TEST_F(FadeTest, ABusySlotKeepsItsFadeUnlessRestartedWhichRunsTheFirstAction) {
  Fade_StartOutIn(1, Note, 1, 0, 0x000000u, 0);
  Fade_Advance(1, 0);
  Fade_StartOutIn(1, NoteTwice, 2, 1, 0xFFFFFFu, 0);  // ignored
  for (int i = 1; i < 13; ++i) Fade_Advance(1, 0);
  EXPECT_EQ(gCalls, std::vector<int>{1}) << "the first fade's own action at its 13th step";
  gCalls.clear();
  Fade_StartOutIn(2, Note, 1, 0, 0, 0);
  Fade_Advance(2, 0);
  Fade_StartOutIn(2, NoteTwice, 1, 0, 0, 1);  // short of full cover, the first action still runs
  EXPECT_EQ(gCalls, std::vector<int>{2});
  for (int i = 0; i < 13; ++i) Fade_Advance(2, 0);
  EXPECT_EQ(gCalls, (std::vector<int>{2, 102}));
}

TEST_F(FadeTest, AFadeInActsAtOnceAndStartsOpaque) {
  Fade_Start(4, kFadeHalfLength, Note, 2, 2, 0, 0, 0);
  EXPECT_EQ(gCalls, std::vector<int>{4});
  Fade_Interpolate(4, 0x10000, 0);
  EXPECT_EQ(Fade_GetAlpha(4), 0x10000);
  EXPECT_FALSE(Fade_IsCovering(4));
  for (int i = 0; i < 20; ++i) Fade_Advance(4, 0);
  EXPECT_EQ(gCalls, std::vector<int>{4});
  EXPECT_FALSE(Fade_IsActive(4));
}

// A race fade (hold) stands still under the pause; a menu fade goes on.
TEST_F(FadeTest, HeldFadesWaitWhileTheRaceIsPaused) {
  Fade_StartOutIn(0, nullptr, 2, 1, 0, 0);
  Fade_StartOutIn(1, nullptr, 1, 0, 0, 0);
  Fade_Advance(0, 1);
  Fade_Advance(1, 1);
  Fade_Interpolate(0, 0x10000, 1);
  Fade_Interpolate(1, 0x10000, 1);
  EXPECT_EQ(Fade_GetAlpha(0), 0);
  EXPECT_GT(Fade_GetAlpha(1), 0);
}

// The cars' events start a recovery's fade on the car's own slot, one the pause holds;
// the other kinds and an event for no car start nothing.
TEST_F(FadeTest, RecoveryEventsFadeTheirCarsView) {
  CarEvent events[4] = {};
  const CarEventKind kinds[4] = {CarEventKind::kImpact, CarEventKind::kRecoveryFade, CarEventKind::kParticleKill,
                                 CarEventKind::kRecoveryFade};
  const int8_t slots[4] = {1, 2, -1, -1};
  for (int i = 0; i < 4; ++i) {
    events[i].kind = kinds[i];
    events[i].slot = slots[i];
  }
  Fade_ReadCarEvents(events, 4);
  for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(Fade_IsActive(slot) != 0, slot == 2) << "slot " << slot;
  Fade_Advance(2, 1);
  Fade_Interpolate(2, 0x10000, 1);
  EXPECT_EQ(Fade_GetAlpha(2), 0);
  Fade_Advance(2, 0);
  Fade_Interpolate(2, 0x10000, 0);
  EXPECT_GT(Fade_GetAlpha(2), 0);
}

// Slot arguments are bytes and only 0 to 7 are slots: the rest start, step and show
// nothing and leave the eight slots alone, callback included.
TEST_F(FadeTest, SlotsPastSevenAreIgnored) {
  for (const int slot : {8, 9, 200, 255, -1}) {
    SCOPED_TRACE(slot);
    Fade_StartOutIn(slot, Note, 1, 0, 0x123456u, 1);
    Fade_Start(slot, kFadeHalfLength, Note, 2, 1, 0, 0x123456u, 1);  // a fade in would act at once
    for (int step = 0; step < 30; ++step) Fade_Advance(slot, 0);
    Fade_Interpolate(slot, 0x10000, 0);
    EXPECT_FALSE(Fade_IsActive(slot));
    EXPECT_FALSE(Fade_IsCovering(slot));
    EXPECT_EQ(Fade_GetAlpha(slot), 0);
    for (int i = 0; i < 8; ++i) EXPECT_FALSE(Fade_IsActive(i)) << "slot " << i;
  }
  EXPECT_TRUE(gCalls.empty());
  Fade_StartOutIn(256 + 5, Note, 1, 0, 0, 0);  // a byte: 261 is slot 5
  EXPECT_TRUE(Fade_IsActive(5));
}

}  // namespace
