// Glowing projectiles: fired from between the car's front corners along its axis at its
// forward speed plus 0.8, at most one every 16 steps per car, sliding 0.5 above the
// ground (here no stage: the fallback height 0) for 50 steps and fading over the last 5;
// only the first 4 records get glows from the option's small pool.
#include <gtest/gtest.h>

#include "car/car.h"
#include "car/car_records.h"
#include "car/imports.h"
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

// Car 1's box: centre (10, 0, 20), 2.0 either way along +z, 1.0 along +x, from -0.5 to
// 1.0 high. A projectile of car 0 at `offset` from the centre moving at `velocity`.
class GlowProjectileHits : public GlowProjectiles {
 protected:
  void SetUp() override {
    GlowProjectiles::SetUp();
    Math_BuildTables();  // the square-root table behind the unit vectors
    target_ = Car_Get(1);
    for (int k = 0; k < 16; ++k) target_->frameMatrix[k] = k % 5 == 0 ? kFxOne : 0;
  }
  GlowProjectile& Shot(int index, FxVector offset, FxVector velocity, int firingCar = 0) {
    GlowProjectile& p = gaGlowProjectiles[index];
    p.active = 1;
    p.life = 30 << 16;
    p.firingCar = static_cast<uint8_t>(firingCar);
    p.position = {box_.centre.x + offset.x, box_.centre.y + offset.y, box_.centre.z + offset.z};
    p.velocity = velocity;
    return p;
  }
  struct Effect {
    FxVector force, twist;
    int32_t lift;
  };
  Effect Hit() {
    const CarState before = *target_;
    Fx_HitCarsWithProjectiles(target_, &box_);
    return {{target_->impactSpeed[0] - before.impactSpeed[0], target_->impactSpeed[1] - before.impactSpeed[1],
             target_->impactSpeed[2] - before.impactSpeed[2]},
            {target_->spinImpulse[0] - before.spinImpulse[0], target_->spinImpulse[1] - before.spinImpulse[1],
             target_->spinImpulse[2] - before.spinImpulse[2]},
            target_->velocity[1] - before.velocity[1]};
  }
  CarState* target_ = nullptr;
  CarBoxExtent box_{2 << 16, kFxOne, kFxOne, -32768, {0, 0, kFxOne}, {kFxOne, 0, 0}, {10 << 16, 0, 20 << 16}};
};

// The car turned so that its forward axis is world +z: rows (0,0,1), (0,1,0), (-1,0,0).
// Projectile at d = (0.5, 0.5, 1.0), velocity (0, 0, 0.5): u = (0, 0, n) with n the
// square-root table's unit (the table gives 1.0 a root a little above it),
// J = (0, 6 x 0.4, 6n) = (0, 157284, 6n); r = (0.5, -3.0, 1.0); in the car
// J' = (6n, 2.4, 0), r' = (1.0, -3.0, -0.5); J' x r' = (-78642, 3n, -18n - 157284).
TEST_F(GlowProjectileHits, PushTwistAndLiftTheStruckCarAndAreSpent) {
  const int32_t n = Math_UnitVector(FxVector{0, 0, kFxOne}).z;
  ASSERT_NEAR(n, kFxOne, 32);
  int32_t* m = target_->frameMatrix;
  for (int k = 0; k < 16; ++k) m[k] = 0;
  m[2] = kFxOne;
  m[5] = kFxOne;
  m[8] = -kFxOne;
  m[15] = kFxOne;
  GlowProjectile& p = Shot(0, {32768, 32768, kFxOne}, {0, 0, 32768});
  const Effect e = Hit();
  EXPECT_EQ(e.force.x, 0);
  EXPECT_EQ(e.force.y, 157284);
  EXPECT_EQ(e.force.z, 6 * n);
  EXPECT_EQ(e.twist.x, -78642);
  EXPECT_EQ(e.twist.y, 3 * n);
  EXPECT_EQ(e.twist.z, -18 * n - 157284);
  EXPECT_EQ(e.lift, 16384);
  EXPECT_EQ(target_->tumbling, 1);
  EXPECT_EQ(target_->uprightTimer, kFxOne);
  EXPECT_EQ(p.active, 0);
  EXPECT_EQ(p.life, 0);
  EXPECT_EQ(Hit().lift, 0) << "a spent projectile strikes no more";
}

TEST_F(GlowProjectileHits, CountOnlyOtherCarsProjectilesInsideTheBox) {
  const struct {
    const char* name;
    FxVector offset;
    int firingCar;
    bool hits;
  } rows[] = {
      {"inside", {0, 0, 0}, 0, true},
      {"the car's own", {0, 0, 0}, 1, false},
      {"exactly at the top", {0, kFxOne, 0}, 0, true},
      {"exactly at the bottom", {0, -32768, 0}, 0, true},
      {"just above the top", {0, kFxOne + 1, 0}, 0, false},
      {"at the end of the box", {0, 0, 2 << 16}, 0, true},
      {"just past the end", {0, 0, (2 << 16) + 1}, 0, false},
      {"at the side", {-kFxOne, 0, 0}, 0, true},
      {"just past the side", {-kFxOne - 1, 0, 0}, 0, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    GlowProjectile& p = Shot(0, r.offset, {0, 0, 32768}, r.firingCar);
    const Effect e = Hit();
    EXPECT_EQ(e.lift != 0, r.hits);
    EXPECT_EQ(p.active == 0, r.hits);
    p.active = 0;
  }
}

// A box longer than the reach: 100.0 away along it is out, just short of it is in.
TEST_F(GlowProjectileHits, ReachNoFurtherThanAHundred) {
  box_.halfLength = 200 << 16;
  GlowProjectile& far = Shot(0, {0, 0, 100 << 16}, {0, 0, 32768});
  GlowProjectile& near = Shot(1, {0, 0, -6553599}, {0, 0, 32768});
  Hit();
  EXPECT_EQ(far.active, 1);
  EXPECT_EQ(near.active, 0);
}

// Standing still: J = (0, 2.4, 0) with the lever r = (1.0, -3.5, 0) (identity car):
// J x r = (0, 0, 0 - 2.4 x 1.0) = (0, 0, -157284). Two in one step add up.
TEST_F(GlowProjectileHits, AStillProjectileStillLiftsAndTwistsAndEachOneCounts) {
  GlowProjectile& a = Shot(0, {kFxOne, 0, 0}, {0, 0, 0});
  const Effect one = Hit();
  EXPECT_EQ(one.force.x, 0);
  EXPECT_EQ(one.force.y, 157284);
  EXPECT_EQ(one.force.z, 0);
  EXPECT_EQ(one.twist.x, 0);
  EXPECT_EQ(one.twist.y, 0);
  EXPECT_EQ(one.twist.z, -157284);
  EXPECT_EQ(a.active, 0);
  GlowProjectile& b = Shot(1, {kFxOne, 0, 0}, {0, 0, 0});
  GlowProjectile& c = Shot(2, {kFxOne, 0, 0}, {0, 0, 0}, 2);
  const Effect two = Hit();
  EXPECT_EQ(two.force.y, 2 * 157284);
  EXPECT_EQ(two.twist.z, -2 * 157284);
  EXPECT_EQ(two.lift, 2 * 16384);
  EXPECT_EQ(b.active, 0);
  EXPECT_EQ(c.active, 0);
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
