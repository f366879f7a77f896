// Splashes off wheels on water and grass and leaves off wheels on vegetation: which
// types and colours each rally's ground throws, how often, and when nothing is thrown.
#include <set>
#include <string>
#include <vector>

#include "car/car.h"
#include "car/car_records.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "core/weather.h"
#include "fx/fx.h"
#include "host/util.h"
#include "render/queue_test_support.h"

namespace {

// A copy of what the tests compare in a live particle, with its type turned from a pointer into an
// index so that tables can name it by number.
struct Thrown {
  int type;
  uint8_t r, g, b;
  int16_t user;
};

// The car stands unrotated with one wheel down, all wheels fast and the weather dry. Under these
// conditions the right ground is enough to make wheel 0 throw, and each test then takes away or
// changes one condition at a time.
class WheelSprayTest : public rendertest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    GameInfo_SetEffectsDetail(0);
    Session_SetRally(0);
    Particle_InitSystem(32, 400);
    Particle_DefineTypes();
    Util_SetRandomSeed(7);
    ASSERT_TRUE(Car_AllocateAll(1));
    car_ = Car_Get(0);
    car_->slot = 0;
    for (int i = 0; i < 3; ++i) car_->orientation[i][i] = kFxOne;
    car_->wheelOnGround[0] = 1;  // only the near front wheel is down
    for (int32_t& s : car_->wheelSpeeds) s = 4 * kFxOne;  // 67 mph
    gsStageWeather.kind = 0;
    gaViewWeather[0].kind = 0;
    gaViewWeather[0].intensity = 0;
  }
  void TearDown() override {
    Session_SetRally(0);
    Particle_Shutdown();
    Car_ReleaseAll();
    DeviceTest::TearDown();
  }
  static std::vector<Thrown> Live() {
    std::vector<Thrown> out;
    for (int i = 0; i < gnParticleCount; ++i) {
      const Particle& p = gaParticles[i];
      if (!p.active) continue;
      // The subtraction gives the type's index because particle types point into the
      // gaParticleTypes array.
      out.push_back({static_cast<int>(p.type - gaParticleTypes), p.colour[0], p.colour[1], p.colour[2], p.user});
    }
    return out;
  }
  CarState* car_ = nullptr;
};

// The same ground type can throw different grass by rally: ground 21 gives type 18 in rally 0 and
// type 20 in rally 1, each with its own colour.
TEST_F(WheelSprayTest, VegetationThrowsTheRallysGrassOrLeaves) {
  struct Row {
    const char* name;
    int rally, ground;
    std::set<int> types;  // near-side wheel 0
    uint8_t r, g, b;      // 0, 0, 0: any leaf colour
  };
  const Row rows[] = {
      {"rally 0 class A grass", 0, 21, {18}, 61, 64, 14},
      {"rally 0 class B grass", 0, 22, {20}, 102, 99, 74},
      {"rally 1 class A throws kind B", 1, 21, {20}, 53, 57, 45},
      {"rally 2 any grass", 2, 38, {18}, 80, 91, 66},
      {"rally 3 pale grass", 3, 39, {18}, 240, 240, 240},
      {"rally 7 ground 24", 7, 24, {18}, 65, 81, 49},
      {"leaves", 0, 25, {16}, 0, 0, 0},
  };
  // Colours packed as 0xRRGGBB.
  const std::set<uint32_t> leaves = {0x88100A, 0x87120C, 0x780E0A, 0x560D0A, 0x562C14,
                                     0x49210C, 0x351707, 0x953209, 0xB34113, 0xCB6126};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Particle_KillAll();
    Session_SetRally(row.rally);
    car_->pointMaterials[0] = static_cast<int16_t>(row.ground);
    // A wheel need not throw on every frame, so thirty are run. Particle_Update is not called in
    // between, so the throws pile up and can be checked together.
    for (int f = 0; f < 30; ++f) Fx_EmitWheelVegetation(0);
    const std::vector<Thrown> thrown = Live();
    ASSERT_FALSE(thrown.empty());
    // Grass comes three at a time in the dry, leaves one by one.
    if (row.r) {
      EXPECT_EQ(thrown.size() % 3, 0u);
    }
    for (const Thrown& t : thrown) {
      EXPECT_TRUE(row.types.count(t.type)) << t.type;
      EXPECT_EQ(t.user, 0);
      if (row.r) {
        EXPECT_EQ(std::vector<uint8_t>({t.r, t.g, t.b}), std::vector<uint8_t>({row.r, row.g, row.b}));
      } else {
        EXPECT_TRUE(leaves.count(static_cast<uint32_t>(t.r) << 16 | t.g << 8 | t.b));
      }
    }
  }
}

TEST_F(WheelSprayTest, NoVegetationWhenSlowOffTheGroundOrOnOtherGround) {
  struct Row {
    const char* name;
    int ground;
    int32_t wheelSpeed;
    uint8_t onGround;
  };
  // 2 x 1.0 at the wheel is about 33.5 mph, 0.8 about 13.4.
  const Row rows[] = {{"below 15 mph", 21, 3277 * 16, 1},
                      {"off the ground", 21, 4 * kFxOne, 0},
                      {"gravel is no vegetation", 13, 4 * kFxOne, 1}};
  // Ground, speed and contact are all set again for each row, so one row's failing condition
  // cannot hide the next one's.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Particle_KillAll();
    car_->pointMaterials[0] = static_cast<int16_t>(row.ground);
    for (int32_t& s : car_->wheelSpeeds) s = row.wheelSpeed;
    car_->wheelOnGround[0] = row.onGround;
    for (int f = 0; f < 30; ++f) Fx_EmitWheelVegetation(0);
    EXPECT_TRUE(Live().empty());
  }
}

TEST_F(WheelSprayTest, RainThinsTheGrass) {
  car_->pointMaterials[0] = 21;  // rally 0: grass of kind A only
  struct Row {
    const char* name;
    int kind;
    int32_t intensity;
    size_t perThrow;
  };
  // The numbers in brackets are the intensity on a scale of 255: a quarter of it is 63.75, cut to
  // 63.
  const Row rows[] = {{"dry", 0, 0, 3}, {"light rain (63)", 1, kFxOne / 4, 2}, {"heavy rain (255)", 1, kFxOne, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Particle_KillAll();
    gaViewWeather[0].kind = row.kind;
    gaViewWeather[0].intensity = row.intensity;
    // Collects the size of each throw and skips frames that add nothing. Matching a set of one
    // value proves that at least one throw happened and that all had the same size.
    std::set<size_t> throws;
    for (int f = 0; f < 60; ++f) {
      const size_t before = Live().size();
      Fx_EmitWheelVegetation(0);
      if (Live().size() != before) throws.insert(Live().size() - before);
    }
    EXPECT_EQ(throws, std::set<size_t>({row.perThrow}));
  }
}

// Water is recognised by the surface id under the wheel, unlike vegetation, which goes by the
// point's material.
TEST_F(WheelSprayTest, SplashesOnlyOffWaterAndOnlyFromDownWheels) {
  struct Row {
    const char* name;
    int surface;
    uint8_t onGround;
    int8_t gear;
    bool splashes;
  };
  const Row rows[] = {
      {"water, the front wheel leading", 14, 1, 2, true},
      {"water, reversing: the front wheel trails", 15, 1, 7, true},
      {"water, wheel up", 14, 0, 2, false},
      {"tarmac", 1, 1, 2, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Particle_KillAll();
    car_->pointSurfaceIds[0] = static_cast<int16_t>(row.surface);
    car_->wheelOnGround[0] = row.onGround;
    car_->gear = row.gear;
    for (int f = 0; f < 40; ++f) Fx_EmitWheelSpray(0);
    const std::vector<Thrown> thrown = Live();
    EXPECT_EQ(!thrown.empty(), row.splashes);
    // Either splash type passes, since which one comes up is not fixed by the row. The colour must
    // stay plain white.
    for (const Thrown& t : thrown) {
      EXPECT_TRUE(t.type == 14 || t.type == 15) << t.type;
      EXPECT_EQ(std::vector<uint8_t>({t.r, t.g, t.b}), std::vector<uint8_t>({255, 255, 255}));
    }
  }
}

// Calls the emitter directly, past the checks on ground, speed and interval, so one call gives one
// particle. Odd wheels take the odd type of a pair: 16 or 17 without the grass flag, 18 or 19 with
// it, 20 or 21 with the second flag, 22 or 23 with the third. The third wins over the second, as
// wheel 1 with all flags set gives 23.
TEST_F(WheelSprayTest, DebrisPicksItsTypeByFlagsAndWheelSide) {
  struct Row {
    int wheel, grass, second, third, type;
  };
  const Row rows[] = {{1, 0, 0, 0, 17}, {0, 0, 0, 0, 16}, {1, 1, 0, 0, 19}, {3, 1, 1, 0, 21},
                      {2, 1, 1, 0, 20}, {1, 1, 1, 1, 23}, {0, 1, 0, 1, 22}};
  const uint8_t green[3] = {1, 200, 2};
  const FxVector at{0, 0, 0}, velocity{kFxOne, 0, 0};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "wheel " << row.wheel << " flags " << row.grass << row.second << row.third);
    Particle_KillAll();
    Fx_EmitWheelDebris(0, row.wheel, &at, &velocity, row.grass, row.second, row.third, green);
    const std::vector<Thrown> thrown = Live();
    ASSERT_EQ(thrown.size(), 1u);
    EXPECT_EQ(thrown[0].type, row.type);
    // The colour passed in is checked for the grass types alone.
    if (row.grass) {
      EXPECT_EQ(thrown[0].g, 200);
    }
  }
}

}  // namespace
