// The light-glow pool: its size per race, replacement and release by the cleanup stack.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/core.h"
#include "core/gameinfo.h"
#include "fx/fx.h"

namespace {

int32_t& TypeOf(int i) { return *reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(gpLightGlows) + i * kLightGlowSize); }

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
    const int depth = Cleanup_GetDepth();
    Fx_InitLightGlowPool(Fx_RaceLightGlowCount());
    EXPECT_EQ(gnLightGlowCount, bonus ? 4 : 160);
    EXPECT_EQ(FreeEntries(), gnLightGlowCount);
    Cleanup_Unwind(depth);
    EXPECT_EQ(gpLightGlows, nullptr);
    EXPECT_EQ(gnLightGlowCount, 0);
  }
  GameInfo_Reset();
}

TEST(LightGlowPool, SecondSetUpReplacesThePoolAndPresetsTheBeamCorners) {
  const int depth = Cleanup_GetDepth();
  const int slot = Fx_InitLightGlowPool(160);
  EXPECT_EQ(slot, depth);
  TypeOf(0) = 2;
  TypeOf(159) = 2;
  EXPECT_EQ(Fx_InitLightGlowPool(4), slot) << "the callback is pushed once";
  EXPECT_EQ(gnLightGlowCount, 4);
  EXPECT_EQ(FreeEntries(), 4) << "glows added before are gone";
  const int32_t corners[4][2] = {{0, 0}, {65529, 0}, {65529, 65529}, {0, 65529}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(gaGlowBeamQuad[i].u, corners[i][0]) << i;
    EXPECT_EQ(gaGlowBeamQuad[i].v, corners[i][1]) << i;
  }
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
