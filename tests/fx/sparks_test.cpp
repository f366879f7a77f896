// Sparks and paint chips off a car: how many, when the paint stops chipping, and the
// triangles a spark and a chip become.
#include <cmath>

#include "car/car.h"
#include "car/car_events.h"
#include "car/car_records.h"
#include "car/imports.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "fx/fx.h"
#include "host/util.h"
#include "render/queue_test_support.h"

namespace {

using queuetest::Camera;
using queuetest::CommandCount;
using queuetest::DrawsSince;

class SparksTest : public rendertest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    GameInfo_SetEffectsDetail(0);
    Particle_InitSystem(32, 400);
    // An earlier race's textures are gone with its records: draw with none.
    Particle_ForgetTextures();
    Particle_DefineTypes();
    gnParticleCursor = 0;
    ASSERT_TRUE(Car_AllocateAll(1));
    car_ = Car_Get(0);
    car_->slot = 0;
    body_.m[12] = 3 * kFxOne;
    car_->bodyMatrix = body_.m;
    *Damage_GetCar(0) = CarDamage{};
  }
  void TearDown() override {
    Particle_Shutdown();
    Car_ReleaseAll();
    DeviceTest::TearDown();
  }
  int Count(int type) const {
    int n = 0;
    for (int i = 0; i < gnParticleCount; ++i) n += gaParticles[i].active && gaParticles[i].type == &gaParticleTypes[type];
    return n;
  }
  void Impact(int32_t amount, int32_t chance) {
    const FxVector at{0, kFxOne, 0};
    const FxVector axes[3] = {{kFxOne, 0, 0}, {0, kFxOne, 0}, {0, 0, kFxOne}};
    Fx_EmitSparks(kFxOne, &at, car_, axes, amount, chance);
  }
  CarState* car_ = nullptr;
  FxMatrix body_{};
};

TEST_F(SparksTest, AnAmountOfNineThrowsOneToTenSparks) {
  int least = 99, most = 0;
  for (uint32_t k = 0; k < 300; ++k) {
    const uint32_t seed = k * 14316557u + 1;  // seeds spread over the generator's range
    Particle_KillAll();
    Util_SetRandomSeed(seed);
    // The first draw as the effects scale it, worked out here on its own.
    const double u0 = std::nearbyint(static_cast<double>(static_cast<float>(Util_Random()) / 32767.0f * 65536.0f));
    Util_SetRandomSeed(seed);
    Impact(9 * kFxOne, 0);
    const int n = Count(26);
    EXPECT_EQ(n, static_cast<int>(9.0 * u0 / 65536.0) + 1) << seed;
    least = std::min(least, n);
    most = std::max(most, n);
  }
  EXPECT_EQ(least, 1);
  EXPECT_GE(most, 9);
  EXPECT_EQ(Count(27), 0);
  // Every spark hangs off the car's body node and falls below its point by 0.1 at most.
  EXPECT_EQ(gaParticles[0].parent, &body_);
  EXPECT_EQ(gaParticles[0].groundHeight, kFxOne - 6553);
}

TEST_F(SparksTest, AfterFourImpactsThatHitThePaintOnlySparksFly) {
  const int32_t always = kFxOne + 1;
  for (int impact = 1; impact <= 6; ++impact) {
    SCOPED_TRACE(impact);
    Particle_KillAll();
    Util_SetRandomSeed(static_cast<uint32_t>(impact));
    Impact(4 * kFxOne, always);
    if (impact <= 4) {
      EXPECT_GT(Count(27), 0);
      EXPECT_EQ(Count(26), 0);
    } else {
      EXPECT_EQ(Count(27), 0);
      EXPECT_GT(Count(26), 0);
    }
    EXPECT_EQ(Damage_GetCar(0)->sparkHeat, 2 * impact);
  }
  // Ghosts and arcade races throw nothing and draw nothing from the generator.
  Particle_KillAll();
  car_->isGhost = 1;
  Util_SetRandomSeed(5);
  Impact(9 * kFxOne, 0);
  EXPECT_EQ(Util_GetRandomSeed(), 5u);
  EXPECT_EQ(Count(26), 0);
}

// The car's impact writer throws at once through its imports, inside the step, and the
// chip count rises only for showers that hit the paint.
TEST_F(SparksTest, TheCarsImpactsThrowAtOnceAndOnlyPaintCounts) {
  const FxVector at{0, kFxOne, 0};
  const FxVector axes[3] = {{kFxOne, 0, 0}, {0, kFxOne, 0}, {0, 0, kFxOne}};
  ASSERT_EQ(gsCarImports.emitSparks, &Fx_EmitSparks);
  Util_SetRandomSeed(7);
  CarEvents_AddSparks(car_, kFxOne, &at, axes, 4 * kFxOne, 0);
  EXPECT_GT(Count(26), 0);
  EXPECT_EQ(CarEvents_Count(), 0);
  EXPECT_EQ(Damage_GetCar(0)->sparkHeat, 0);
  EXPECT_EQ(Damage_GetCar(0)->sparkedThisStep, 0);
  CarEvents_AddSparks(car_, kFxOne, &at, axes, 4 * kFxOne, kFxOne + 1);
  EXPECT_GT(Count(27), 0);
  EXPECT_EQ(Damage_GetCar(0)->sparkHeat, 2);
  EXPECT_EQ(Damage_GetCar(0)->sparkedThisStep, 1);
}

TEST_F(SparksTest, ASparkIsATriangleShorterAndThinnerWhenSlow) {
  // Seen from the origin, a spark at (0, 0, 10) moving along x: the side is along y.
  const struct {
    const char* name;
    FxVector velocity;
    float tip, half;
  } cases[] = {
      {"fast: capped", {2 * kFxOne, 0, 0}, 2 * 22937 / 65536.0f, 5734 / 65536.0f},
      {"slow: its own speed", {6553, 0, 0}, 2 * 6553 / 65536.0f, 1638 / 65536.0f},
      {"motionless", {0, 0, 0}, 0.0f, 0.0f},
  };
  SceneNode camera = Camera();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Particle p{};
    p.type = &gaParticleTypes[26];
    p.render = {0, 0, 10 * kFxOne};
    p.velocity = c.velocity;
    p.renderAlpha = 186;
    p.life = 19 * kFxOne;  // its first step: not shown yet
    const size_t before = CommandCount();
    Fx_DrawSpark(&p, p.type, &camera);
    EXPECT_EQ(Render_GetQueuedEffectTriangles(kEffectQueueB), 0);
    p.life = 18 * kFxOne;
    Fx_DrawSpark(&p, p.type, &camera);
    Render_FlushEffectTriangles(kEffectQueueB);
    const auto draws = DrawsSince(before);
    ASSERT_EQ(draws.size(), 1u);
    const auto& v = draws[0].vertices;
    ASSERT_EQ(v.size(), 3u);
    EXPECT_NEAR(v[0].x, c.tip, 5e-4f);  // the unit vector from the square-root table
    EXPECT_NEAR(v[1].y, -c.half, 1e-4f);
    EXPECT_NEAR(v[2].y, c.half, 1e-4f);
    EXPECT_EQ(v[0].diffuse >> 24, 186u);
  }
}

TEST_F(SparksTest, ASparkHoldsItsAlphaUntilItsLastSteps) {
  // Life 20: full until 7.5 steps are left, then 34 less each step.
  const FxVector at{0, 10 * kFxOne, 0}, still{0, 0, 0};
  Particle_Emit(26, &at, &still, -100 * kFxOne, nullptr, nullptr, 0, nullptr, 1);
  const int expected[] = {254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 220, 186, 152, 118};
  for (int step = 0; step < 16; ++step) {
    Particle_Update(nullptr);
    EXPECT_EQ(gaParticles[0].alpha, expected[step]) << step;
  }
}

}  // namespace
