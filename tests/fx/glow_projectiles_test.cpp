// Glowing projectiles: fired from between the car's front corners along its axis at its
// forward speed plus 0.8, at most one every 16 steps per car, sliding 0.5 above the
// ground (here no stage: the fallback height 0) for 50 steps and fading over the last 5;
// only the first 4 records get glows from the option's small pool.
#include <gtest/gtest.h>

#include "car/car.h"
#include "car/car_records.h"
#include "core/cleanup.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "fx/fx.h"

namespace {

class GlowProjectiles : public ::testing::Test {
 protected:
  void SetUp() override {
    GameInfo_Reset();
    gsGameInfo.bonusActive = 1;  // option 0: the projectiles' pool of 4 glows
    savedWord_ = gsSessionSettings.word0;
    gsSessionSettings.word0 = 1u << 24;  // a challenge
    depth_ = Cleanup_GetDepth();
    Fx_InitLightGlowPool(Fx_RaceLightGlowCount());
    ASSERT_TRUE(Car_AllocateAll(2));
    for (int slot = 0; slot < 2; ++slot) {
      // Facing +z, front corners at x 10 and 14, z 20; the nose lift 0.8.
      CarState* car = Car_Get(slot);
      car->slot = static_cast<int8_t>(slot);
      car->orientation[0][2] = kFxOne;
      car->orientation[1][1] = kFxOne;
      car->orientation[2][0] = kFxOne;
      car->contactPoints[0][0] = 10 << 16;
      car->contactPoints[1][0] = 14 << 16;
      car->contactPoints[0][2] = car->contactPoints[1][2] = 20 << 16;
      car->frontWheelLift = 52429;
    }
    ASSERT_TRUE(Fx_IsProjectileRace());
    Fx_ClearGlowProjectiles();
    Fx_InitGlowProjectiles();
  }
  void TearDown() override {
    Car_ReleaseAll();
    Cleanup_Unwind(depth_);
    gsSessionSettings.word0 = savedWord_;
    GameInfo_Reset();
  }
  static int Live() {
    int n = 0;
    for (const GlowProjectile& p : gaGlowProjectiles) n += p.active != 0;
    return n;
  }
  uint32_t savedWord_ = 0;
  int depth_ = 0;
};

TEST_F(GlowProjectiles, LeaveTheNoseAlongTheCarsAxisHalfAUnitAboveTheGround) {
  const struct {
    const char* name;
    int32_t carSpeed;  // along +z
    int32_t expected;  // the projectile's z speed
  } rows[] = {
      {"standing", 0, 52428},
      {"reversing at 0.8", -52428, 0},
      {"at 1.0", kFxOne, kFxOne + 52428},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Fx_ClearGlowProjectiles();
    Fx_InitGlowProjectiles();
    Car_Get(1)->velocity[2] = r.carSpeed;
    Car_Get(1)->velocity[0] = 30000;  // sideways drift is dropped
    Fx_FireGlowProjectile(1);
    const GlowProjectile& p = gaGlowProjectiles[0];
    ASSERT_EQ(p.active, 1);
    EXPECT_EQ(p.firingCar, 1);
    EXPECT_EQ(p.position.x, 12 << 16);
    EXPECT_EQ(p.position.y, 32768);
    EXPECT_EQ(p.position.z, 20 << 16);
    EXPECT_EQ(p.velocity.x, 0);
    EXPECT_EQ(p.velocity.y, 0);
    EXPECT_EQ(p.velocity.z, r.expected);
    EXPECT_EQ(p.life, 50 << 16);
  }
}

TEST_F(GlowProjectiles, OneShotEverySixteenStepsPerCar) {
  Fx_FireGlowProjectile(1);
  Fx_FireGlowProjectile(1);
  EXPECT_EQ(Live(), 1) << "the cooldown holds the second";
  Fx_FireGlowProjectile(0);
  EXPECT_EQ(Live(), 2) << "each car has its own cooldown";
  Fx_UpdateGlowProjectiles();
  EXPECT_EQ(gaGlowProjectileCooldown[1], 15 << 16);
  for (int s = 0; s < 14; ++s) Fx_UpdateGlowProjectiles();
  Fx_FireGlowProjectile(1);
  EXPECT_EQ(Live(), 2) << "15 steps are not enough";
  Fx_UpdateGlowProjectiles();
  Fx_FireGlowProjectile(1);
  EXPECT_EQ(Live(), 3) << "the 16th step after the shot fires again";
  Fx_FireGlowProjectile(-1);
  Fx_FireGlowProjectile(8);
  EXPECT_EQ(Live(), 3);
}

TEST_F(GlowProjectiles, TheHundredAndFirstIsNotFired) {
  for (int i = 0; i < kGlowProjectileCount + 1; ++i) {
    gaGlowProjectileCooldown[1] = 0;
    Fx_FireGlowProjectile(1);
  }
  EXPECT_EQ(Live(), kGlowProjectileCount);
  for (int i = 4; i < kGlowProjectileCount; ++i) EXPECT_EQ(gaGlowProjectiles[i].glow, nullptr) << "the pool holds 4";
  for (int i = 0; i < 4; ++i) EXPECT_NE(gaGlowProjectiles[i].glow, nullptr);
}

TEST_F(GlowProjectiles, SlideFiftyStepsAndFadeOverTheLastFive) {
  Fx_FireGlowProjectile(1);
  const GlowProjectile& p = gaGlowProjectiles[0];
  for (int s = 0; s < 44; ++s) Fx_UpdateGlowProjectiles();
  EXPECT_EQ(p.intensity, kFxOne);
  EXPECT_EQ(p.position.z, (20 << 16) + 44 * 52428);
  EXPECT_EQ(p.position.y, 32768) << "it follows the ground half a unit above it";
  // life 5.0 down to 1.0: 5 x 0.2 (13107) each, the last steps of the fade.
  const int32_t fade[5] = {65535, 52428, 39321, 26214, 13107};
  for (int32_t expected : fade) {
    Fx_UpdateGlowProjectiles();
    EXPECT_EQ(p.intensity, expected);
  }
  EXPECT_EQ(p.active, 1);
  Fx_UpdateGlowProjectiles();
  EXPECT_EQ(p.active, 0) << "spent on the step its life reaches 0";
}

TEST_F(GlowProjectiles, TheGlowIsPlacedBetweenTheLastTwoStepsAndGoesOutWhenSpent) {
  Fx_FireGlowProjectile(1);
  const GlowProjectile& p = gaGlowProjectiles[0];
  Fx_UpdateGlowProjectiles();
  Fx_PlaceGlowProjectiles(32768);
  ASSERT_NE(p.glow, nullptr);
  EXPECT_TRUE(p.glow->enabled);
  EXPECT_EQ(p.glow->position.z, (20 << 16) + 52428 / 2);
  EXPECT_EQ(p.glow->position.y, 32768);
  gaGlowProjectiles[0].active = 0;  // as a hit leaves it
  Fx_PlaceGlowProjectiles(32768);
  EXPECT_FALSE(p.glow->enabled);
}

TEST(GlowProjectileRaces, NeedTheOptionAndAProjectileMode) {
  const uint32_t saved = gsSessionSettings.word0;
  const struct {
    const char* name;
    int bonus;
    uint32_t word;
    int expected;
  } rows[] = {
      {"challenge", 1, 1u << 24, 1},
      {"super-special race", 1, 1u << 27, 1},
      {"plain rally stage", 1, 0, 0},
      {"challenge without the option", 0, 1u << 24, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    GameInfo_Reset();
    gsGameInfo.bonusActive = r.bonus;
    gsSessionSettings.word0 = r.word;
    EXPECT_EQ(Fx_IsProjectileRace(), r.expected);
  }
  gsSessionSettings.word0 = saved;
  GameInfo_Reset();
}

}  // namespace
