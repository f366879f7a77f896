// Stones and mud from the wheels: the throw's arc, which ground types of which rally
// throw what, and how often a wheel throws in the dry and the wet.
#include "car/car.h"
#include "car/car_records.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "core/weather.h"
#include "fx/fx.h"
#include "host/util.h"
#include "render/queue_test_support.h"

namespace {

class WheelGravelTest : public rendertest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    GameInfo_SetEffectsDetail(0);
    Session_SetRally(0);
    Particle_InitSystem(32, 400);
    Particle_DefineTypes();
    Util_SetRandomSeed(11);
    ASSERT_TRUE(Car_AllocateAll(1));
    car_ = Car_Get(0);
    car_->slot = 0;
    for (int i = 0; i < 4; ++i) car_->frameMatrix[i * 5] = kFxOne;
    car_->onGentleGround = 1;
    car_->wheelOnGround[0] = 1;  // only the near front wheel is down
    car_->wheelSpinning[0] = 1;
    car_->wheelSlipA[0] = kFxOne;
    gaCarWeather[0].wetness = 0;
  }
  void TearDown() override {
    gaCarWeather[0].wetness = 0;
    Session_SetRally(0);
    Particle_Shutdown();
    Car_ReleaseAll();
    DeviceTest::TearDown();
  }
  // Particles of the stone and mud types thrown over the frames.
  int Throws(int frames) {
    for (int f = 0; f < frames; ++f) Fx_EmitWheelGravel(0);
    int n = 0;
    for (int i = 0; i < gnParticleCount; ++i)
      n += gaParticles[i].active && (gaParticles[i].type == &gaParticleTypes[29] ||
                                     gaParticles[i].type == &gaParticleTypes[30]);
    return n;
  }
  CarState* car_ = nullptr;
};

TEST_F(WheelGravelTest, TheRaceStartArcIsAFifthOfASecondHigh) {
  // Height 1.0 over 25.0: S = 4 / 25, gravity 8 / 625, in 16.16.
  EXPECT_EQ(Fx_SetGravelArc(kFxOne, 25 * kFxOne), 838);
  int32_t arc[4];
  Fx_GetGravelArc(arc);
  EXPECT_EQ(arc[0], 10485);
  EXPECT_EQ(arc[1], 5242);
  EXPECT_EQ(arc[2], 3494);
}

TEST_F(WheelGravelTest, GroundTypesThrowByRally) {
  struct Row {
    int rally, ground, effect;
  };
  const Row rows[] = {{0, 13, 2},  {0, 19, 1},  {0, 26, 0}, {0, 3, -1}, {1, 3, 6},   {1, 12, 10}, {1, 27, 1},
                      {2, 34, 0},  {3, 26, -1}, {4, 71, 5}, {4, 83, 4}, {5, 28, 3},  {6, 26, -1}, {7, 20, 11},
                      {7, 31, 12}, {8, 13, -1}, {9, 26, -1}};
  for (const Row& r : rows) {
    Session_SetRally(r.rally);
    Fx_SetGravelArc(kFxOne, 25 * kFxOne);  // forgets the last answer
    EXPECT_EQ(Fx_GetSurfaceEffect(static_cast<int16_t>(r.ground)), r.effect) << "rally " << r.rally << " ground "
                                                                             << r.ground;
  }
  // The answer for the same ground type is kept until the arc is set again.
  Session_SetRally(0);
  Fx_SetGravelArc(kFxOne, 25 * kFxOne);
  EXPECT_EQ(Fx_GetSurfaceEffect(13), 2);
  Session_SetRally(3);
  EXPECT_EQ(Fx_GetSurfaceEffect(13), 2);
}

TEST_F(WheelGravelTest, ThrowsFollowTheIntervalsOfDryAndWetGround) {
  struct Row {
    const char* name;
    int ground;       // rally 0: 13 stones (every 4 frames), 26 mud (10 dry to 2 wet)
    int32_t wetness;
    int spinning;
    int32_t slide;
    int throws;       // in 12 frames, the first frame throwing
  };
  const Row rows[] = {
      {"stones in the dry", 13, 0, 1, kFxOne, 3},
      {"mud on a dry stage", 26, 0, 1, kFxOne, 0},
      {"mud fully wet: every second frame", 26, kFxOne, 1, kFxOne, 6},
      {"mud half wet: every sixth frame", 26, kFxOne / 2, 1, kFxOne, 2},
      {"a wheel not spinning", 13, 0, 0, kFxOne, 0},
      {"sliding less than 0.35", 13, 0, 1, 22937, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Particle_KillAll();
    Fx_SetGravelArc(kFxOne, 25 * kFxOne);
    car_->pointMaterials[0] = static_cast<int16_t>(r.ground);
    gaCarWeather[0].wetness = r.wetness;
    car_->wheelSpinning[0] = r.spinning;
    car_->wheelSlipA[0] = r.slide;
    EXPECT_EQ(Throws(12), r.throws);
  }
  // Nothing while the car is off gentle ground.
  Particle_KillAll();
  Fx_SetGravelArc(kFxOne, 25 * kFxOne);
  car_->pointMaterials[0] = 13;
  car_->onGentleGround = 0;
  EXPECT_EQ(Throws(12), 0);
}

}  // namespace
