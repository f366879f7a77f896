// The running race's effects: the particle pool and the wheel types set up at the start
// from the sample folder's textures, and dust thrown by car 0 shown behind the car.
#include "race_test_support.h"

#include <cmath>

#include "fx/fx.h"

namespace {

using racetest::RaceTest;

TEST_F(RaceTest, DustFromTheCarsWheelsFollowsTheCar) {
  ASSERT_TRUE(RunUntilMode(8));
  ASSERT_EQ(gnParticleCount, 400);
  ASSERT_GE(gnParticleTypeCount, 12);
  for (int type : {0, 1, 2, 3, 4, 6, 7, 8, 11}) {
    SCOPED_TRACE(type);
    EXPECT_TRUE(gaParticleTypes[type].flags & kParticleDefined);
  }
  ASSERT_NE(gaParticleTypes[8].frames, nullptr);
  for (int i = 0; i < gaParticleTypes[8].frameCount; ++i) EXPECT_NE(gaParticleTypes[8].frames[i], nullptr);
  EXPECT_NE(gaParticleTypes[4].texture, nullptr);

  // Car 0 spinning its wheels on a slippery surface in the first rally: dust from the rear.
  CarState* car = Car_Get(0);
  for (int w = 0; w < 4; ++w) {
    car->pointSurfaceIds[w] = 13;
    car->wheelSlipA[w] = 2 << 16;
    car->wheelOnGround[w] = 1;
    car->wheelSpeeds[w] = 4 << 16;
  }
  Particle_KillAll();
  Car_EmitWheelDust(0);
  int dust = 0;
  for (int i = 0; i < gnParticleCount; ++i) dust += gaParticles[i].active && gaParticles[i].type == &gaParticleTypes[8];
  EXPECT_EQ(dust, 2);
  Frame(40);
  Frame(40);
  const FxVector at{car->position[0], car->position[1], car->position[2]};
  int near = 0;
  for (int i = 0; i < gnParticleCount; ++i) {
    const Particle& p = gaParticles[i];
    if (!p.active || p.type != &gaParticleTypes[8]) continue;
    const double dx = (p.render.x - at.x) / 65536.0, dz = (p.render.z - at.z) / 65536.0;
    near += std::sqrt(dx * dx + dz * dz) < 6.0;
  }
  EXPECT_EQ(near, 2) << "the dust is drawn where the car is, not about the world's origin";
}

}  // namespace
