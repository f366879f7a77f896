// Particles from emission to death: the slot search, the spread's draws, gravity, drag,
// fading, the ground and the frame's interpolation.
#include <gtest/gtest.h>

#include "core/fxmath.h"
#include "fx/fx.h"
#include "host/util.h"

namespace {

class ParticleMotionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Math_BuildTables();
    Particle_InitSystem(4, 3);
    ASSERT_EQ(gnParticleCount, 3);
    // Tests name slots outright, so the search must begin at slot 0: the first emission lands
    // there and the next, while the first is live, in slot 1.
    gnParticleCursor = 0;
  }
  void TearDown() override { Particle_Shutdown(); }
  static void Define(int index, int32_t life, int32_t gravity, int32_t drag) {
    Particle_BeginType(index);
    Particle_SetMotion(life, gravity, drag, 0, 0, 0, 0);
    Particle_SetSize(kFxOne, kFxOne, 0);
    Particle_EndType();
  }
  // The fourth argument is the ground height; at -100 it lies far below any path here, so only the
  // ground test, which passes 0, meets it.
  static void Emit(int type, FxVector at, FxVector v) {
    Particle_Emit(type, &at, &v, -100 * kFxOne, nullptr, nullptr, 0, nullptr, 1);
  }
};

TEST_F(ParticleMotionTest, GravityFollowsTheExactStepAndLifeRunsOut) {
  Define(0, 3 * kFxOne, kFxOne / 2, 0);
  Emit(0, {0, 10 * kFxOne, 0}, {kFxOne, 0, 0});
  const Particle& p = gaParticles[0];
  ASSERT_TRUE(p.active);
  // y = 10 - 0.25 t^2, x = t.
  Particle_Update(nullptr);
  // 9.75 in 16.16 fixed point: 10 - 0.25 after one tick, 9.75 x 65536 = 638976.
  EXPECT_EQ(p.position.y, 638976);
  EXPECT_EQ(p.position.x, kFxOne);
  Particle_Update(nullptr);
  EXPECT_EQ(p.position.y, 9 * kFxOne);
  EXPECT_EQ(p.tickEnd.y, 9 * kFxOne);
  EXPECT_EQ(p.previous.y, 638976);
  // Half-way from previous (9.75) to tickEnd (9) gives a drawn height of 9.375, written to render.
  Particle_Interpolate(kFxOne / 2);
  EXPECT_EQ(p.render.y, (638976 + 9 * kFxOne) / 2);
  // The third tick uses up the life of 3.
  Particle_Update(nullptr);
  EXPECT_FALSE(p.active);
}

TEST_F(ParticleMotionTest, DragTakesAboutOnePercentPerTick) {
  Define(0, 10 * kFxOne, 0, kFxOne);
  Emit(0, {0, 0, 0}, {kFxOne, 0, 0});
  Particle_Update(nullptr);
  // 1.0 less 656 units, just over a hundredth of 65536.
  EXPECT_EQ(gaParticles[0].velocity.x, 64880);
}

TEST_F(ParticleMotionTest, FadeEndsTheParticleWhenAsked) {
  Particle_BeginType(1);
  // A life of 100 ticks leaves the fade as the only thing that can end this particle within three.
  Particle_SetMotion(100 * kFxOne, 0, 0, 0, 0, 0, 0);
  Particle_SetFade(30, 0, 10, 1);
  Particle_EndType();
  Emit(1, {0, 0, 0}, {0, 0, 0});
  const Particle& p = gaParticles[0];
  EXPECT_EQ(p.alpha, 30);
  Particle_Update(nullptr);
  Particle_Update(nullptr);
  // Alpha goes 30, 20, 10 in steps of 10; the next step reaches the end value 0 and, with the kill
  // argument set, the particle dies.
  EXPECT_EQ(p.alpha, 10);
  EXPECT_TRUE(p.active);
  Particle_Update(nullptr);
  EXPECT_FALSE(p.active);
}

TEST_F(ParticleMotionTest, GroundKillAndGroundStop) {
  Particle_BeginType(2);
  Particle_SetMotion(100 * kFxOne, 0, 0, kFxOne / 2, kFxOne / 4, 1, 0);
  Particle_EndType();
  // One tick takes y from 0.5 to -0.5, through the ground at 0, for both types below.
  FxVector at{0, kFxOne / 2, 0}, v{kFxOne, -kFxOne, 0};
  Particle_Emit(2, &at, &v, 0, nullptr, nullptr, 0, nullptr, 1);
  Particle_Update(nullptr);
  const Particle& p = gaParticles[0];
  // Below the ground: half the fall speed back up, a quarter of the slide gone.
  EXPECT_EQ(p.position.y, 0);
  EXPECT_EQ(p.velocity.y, kFxOne / 2);
  // 0.75: the speed of 1.0 less the quarter set as the type's fifth motion value.
  EXPECT_EQ(p.velocity.x, 49152);
  EXPECT_FALSE(p.landed);
  Particle_BeginType(3);
  // The last argument makes touching the ground fatal, so the same fall ends this one in its first
  // tick.
  Particle_SetMotion(100 * kFxOne, 0, 0, 0, 0, 0, 1);
  Particle_EndType();
  Particle_Emit(3, &at, &v, 0, nullptr, nullptr, 0, nullptr, 1);
  const Particle& q = gaParticles[1];
  ASSERT_TRUE(q.active);
  Particle_Update(nullptr);
  EXPECT_FALSE(q.active);
}

TEST_F(ParticleMotionTest, AFullPoolReusesItsOldestParticle) {
  Define(0, 10 * kFxOne, 0, 0);
  // Positions of 1 to 4 raw units, with no velocity, serve as tags showing which emission holds
  // each slot. The first has aged two ticks when the fourth arrives, so slot 0 is the one given
  // up.
  Emit(0, {1, 0, 0}, {0, 0, 0});
  Particle_Update(nullptr);
  Emit(0, {2, 0, 0}, {0, 0, 0});
  Particle_Update(nullptr);
  Emit(0, {3, 0, 0}, {0, 0, 0});
  Emit(0, {4, 0, 0}, {0, 0, 0});
  EXPECT_EQ(gaParticles[0].position.x, 4);
  EXPECT_EQ(gaParticles[1].position.x, 2);
  EXPECT_EQ(gaParticles[2].position.x, 3);
}

TEST_F(ParticleMotionTest, EveryEmissionDrawsThreeSpreadsAndUndefinedTypesNothing) {
  Define(0, 10 * kFxOne, 0, 0);
  Util_SetRandomSeed(77);
  // Three draws by hand give the seed an emission must leave behind, even for a type whose spread
  // is zero.
  for (int i = 0; i < 3; ++i) Util_Random();
  const uint32_t afterThree = Util_GetRandomSeed();
  Util_SetRandomSeed(77);
  Emit(0, {0, 0, 0}, {0, 0, 0});
  EXPECT_EQ(Util_GetRandomSeed(), afterThree);
  Emit(3, {0, 0, 0}, {0, 0, 0});
  Emit(-1, {0, 0, 0}, {0, 0, 0});
  EXPECT_EQ(Util_GetRandomSeed(), afterThree);
  EXPECT_FALSE(gaParticles[1].active);
  // A spread along x only: s1 in -0.5..0.5 of it.
  Particle_BeginType(1);
  Particle_SetMotion(10 * kFxOne, 0, 0, 0, 0, 0, 0);
  Particle_SetSpread(2 * kFxOne, 0, 0, 0);
  Particle_EndType();
  Emit(1, {0, 0, 0}, {0, 0, 0});
  // Half of the 2.0 spread either way, so at most 1.0.
  EXPECT_LE(std::abs(gaParticles[1].velocity.x), kFxOne);
  EXPECT_EQ(gaParticles[1].velocity.y, 0);
  EXPECT_EQ(gaParticles[1].velocity.z, 0);
}

}  // namespace
