// The light-glow pool: its size per race, replacement and release by the cleanup stack.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/cleanup.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "fx/fx.h"

namespace {

// Returned by reference so a test can also mark an entry as taken; type 0 counts as free.
int32_t& TypeOf(int i) { return gpLightGlows[i].type; }

// Glows added until the pool refuses one.
int AddUntilFull() {
  const FxVector at{0, 0, 0};
  int added = 0;
  // The cap of 300 lies above the largest pool accepted, 255, so the loop ends even if no add is
  // refused.
  while (added < 300 && Fx_AddLightGlow(2, &at, nullptr, nullptr, 0, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0))
    ++added;
  return added;
}

int FreeEntries() {
  int n = 0;
  for (int i = 0; i < gnLightGlowCount; ++i) n += TypeOf(i) == 0;
  return n;
}

TEST(LightGlowPool, RaceSizeFollowsBonusOptionZero) {
  GameInfo_Reset();
  for (int bonus : {0, 1}) {
    SCOPED_TRACE(bonus);
    gsGameInfo.bonusActive = static_cast<uint8_t>(bonus);
    ASSERT_EQ(GameInfo_IsBonusActive(0), bonus);
    // Taken before the set-up, so that unwinding to it runs the callback that releases the pool.
    const int depth = Cleanup_GetDepth();
    Fx_InitLightGlowPool(Fx_RaceLightGlowCount());
    EXPECT_EQ(gnLightGlowCount, bonus ? 4 : 160);
    EXPECT_EQ(FreeEntries(), gnLightGlowCount);
    EXPECT_EQ(AddUntilFull(), bonus ? 4 : 160);
    Cleanup_Unwind(depth);
    EXPECT_EQ(gpLightGlows, nullptr);
    EXPECT_EQ(gnLightGlowCount, 0);
  }
  // The last pass leaves the option on; later tests must not inherit it.
  GameInfo_Reset();
}

TEST(LightGlowPool, SecondSetUpReplacesThePoolAndPresetsTheBeamCorners) {
  const int depth = Cleanup_GetDepth();
  const int slot = Fx_InitLightGlowPool(160);
  EXPECT_EQ(slot, depth);
  // First and last of 160: a reused entry 0 would leave only 3 of the next 4 free.
  TypeOf(0) = 2;
  TypeOf(159) = 2;
  EXPECT_EQ(Fx_InitLightGlowPool(4), slot) << "the callback is pushed once";
  EXPECT_EQ(gnLightGlowCount, 4);
  EXPECT_EQ(FreeEntries(), 4) << "glows added before are gone";
  EXPECT_EQ(AddUntilFull(), 4);
  // The pool of 4 is full here, so a used count carried over would let only 4 of 8 in.
  Fx_InitLightGlowPool(8);
  EXPECT_EQ(AddUntilFull(), 8) << "the new pool has none handed out";
  const int32_t corners[4][2] = {{0, 0}, {65529, 0}, {65529, 65529}, {0, 65529}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(gaGlowBeamQuad[i].u, corners[i][0]) << i;
    EXPECT_EQ(gaGlowBeamQuad[i].v, corners[i][1]) << i;
  }
  // Counts outside 1 to 255 also drop the pool already there.
  for (int count : {0, -1, 256}) {
    SCOPED_TRACE(count);
    Fx_InitLightGlowPool(count);
    EXPECT_EQ(gpLightGlows, nullptr);
    EXPECT_EQ(gnLightGlowCount, 0);
  }
  Fx_InitLightGlowPool(255);
  EXPECT_EQ(gnLightGlowCount, 255);
  Cleanup_Unwind(depth);
  EXPECT_EQ(gpLightGlows, nullptr);
}

}  // namespace
