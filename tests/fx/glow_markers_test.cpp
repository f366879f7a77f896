// Glowing markers: dropped on the ground under the middle of a car's wheels, at most one
// every 16 steps per car, shining 50 steps and fading over the last 5; only with the
// option that makes the small glow pool do the markers get glows.
#include <gtest/gtest.h>

#include "car/car.h"
#include "car/car_records.h"
#include "core/cleanup.h"
#include "core/gameinfo.h"
#include "fx/fx.h"

namespace {

class GlowMarkers : public ::testing::Test {
 protected:
  void SetUp() override {
    GameInfo_Reset();
    gsGameInfo.bonusActive = 1;  // option 0: the markers' pool of 4
    depth_ = Cleanup_GetDepth();
    Fx_InitLightGlowPool(Fx_RaceLightGlowCount());
    ASSERT_TRUE(Car_AllocateAll(2));
    // Wheels at x 10 / 14 and z 20 / 24 over ground 3.0 high (the mean of 2.0 and 4.0).
    CarState* car = Car_Get(1);
    const int32_t xs[4] = {14, 14, 10, 10}, zs[4] = {24, 20, 24, 20}, hs[4] = {2, 4, 2, 4};
    for (int w = 0; w < 4; ++w) {
      car->contactPoints[w][0] = xs[w] << 16;
      car->contactPoints[w][2] = zs[w] << 16;
      car->groundHeights[w] = hs[w] << 16;
    }
    car->groundNormal[1] = kFxOne;
    Fx_InitGlowMarkers();
  }
  void TearDown() override {
    Car_ReleaseAll();
    Cleanup_Unwind(depth_);
    GameInfo_Reset();
  }
  static int Shining() {
    int n = 0;
    for (int i = 0; i < kGlowMarkerCount; ++i) n += Fx_GetGlowMarker(i)->life > 0;
    return n;
  }
  int depth_ = 0;
};

TEST_F(GlowMarkers, ADropLiesOnTheGroundUnderTheCarAndGlows) {
  Fx_DropGlowMarker(1);
  const GlowMarker* m = Fx_GetGlowMarker(0);
  EXPECT_EQ(m->life, 50);
  EXPECT_EQ(m->position.x, 12 << 16);
  EXPECT_EQ(m->position.y, (3 << 16) + 32768);
  EXPECT_EQ(m->position.z, 22 << 16);
  ASSERT_NE(m->glow, nullptr);
  EXPECT_EQ(m->glow->enabled, 1);
  EXPECT_EQ(m->glow->position.y, m->position.y);
  EXPECT_EQ(m->glow->groundPoint.y, 3 << 16);
  EXPECT_EQ(m->glow->intensity, kFxOne);
  for (int i = 4; i < kGlowMarkerCount; ++i) EXPECT_EQ(Fx_GetGlowMarker(i)->glow, nullptr) << "the pool holds 4";
}

TEST_F(GlowMarkers, OneDropEverySixteenStepsPerCar) {
  Fx_DropGlowMarker(1);
  Fx_DropGlowMarker(1);
  EXPECT_EQ(Shining(), 1) << "the second within the cooldown";
  Fx_DropGlowMarker(0);
  EXPECT_EQ(Shining(), 2) << "another car has its own";
  for (int s = 0; s < 15; ++s) Fx_StepGlowMarkers();
  Fx_DropGlowMarker(1);
  EXPECT_EQ(Shining(), 2) << "15 steps on";
  Fx_StepGlowMarkers();
  Fx_DropGlowMarker(1);
  EXPECT_EQ(Shining(), 3) << "16 steps on";
  // Out of range slots drop nothing.
  Fx_DropGlowMarker(-1);
  Fx_DropGlowMarker(8);
  EXPECT_EQ(Shining(), 3);
}

TEST_F(GlowMarkers, AMarkerFadesOverItsLastFiveStepsAndGoesOut) {
  Fx_DropGlowMarker(1);
  const GlowMarker* m = Fx_GetGlowMarker(0);
  for (int s = 0; s < 45; ++s) Fx_StepGlowMarkers();
  EXPECT_EQ(m->glow->intensity, kFxOne) << "5 steps left";
  const int32_t fading[] = {52428, 39321, 26214, 13107, 0};  // 4/5 ... 0 of full
  for (int32_t want : fading) {
    Fx_StepGlowMarkers();
    EXPECT_EQ(m->glow->intensity, want);
  }
  EXPECT_EQ(m->life, 0);
  EXPECT_EQ(m->glow->enabled, 0);
}

TEST(GlowMarkersWithoutTheOption, TakeNoGlows) {
  GameInfo_Reset();
  const int depth = Cleanup_GetDepth();
  Fx_InitLightGlowPool(Fx_RaceLightGlowCount());
  Fx_InitGlowMarkers();
  for (int i = 0; i < kGlowMarkerCount; ++i) EXPECT_EQ(Fx_GetGlowMarker(i)->glow, nullptr);
  EXPECT_EQ(gnLightGlowsUsed, 0) << "the car and start lights keep the pool";
  Cleanup_Unwind(depth);
}

}  // namespace
