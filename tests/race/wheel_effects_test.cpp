// Wheel dust and spray by surface, rally and gear, and the exhaust's puffs and backfire
// flames, as the particles each car hands to the particle system.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "car/car.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "host/util.h"
#include "race/imports.h"
#include "race/race.h"

namespace {

// One captured particle. Record fills it by aggregate initialisation, so the order of the fields
// matters.
struct Emitted {
  int32_t type;
  FxVector position;
  std::array<uint8_t, 3> colour;
  bool hasColour;
  int16_t car;
};
// At file scope because the emitParticle hook is a plain function pointer and Record cannot carry
// state of its own. SetUp and CountPerWheel empty it.
std::vector<Emitted> gEmitted;

// Stands in for the particle system: it keeps type, position and colour and drops the rest. A null
// colour is stored as black with hasColour false, and a null user gives car -1.
void Record(int32_t type, const FxVector* position, const FxVector*, int32_t, const FxMatrix*, const uint8_t* colour,
            uint8_t, void* user, uint8_t) {
  Emitted e{type, *position, {0, 0, 0}, colour != nullptr, user ? *static_cast<int16_t*>(user) : int16_t{-1}};
  if (colour) e.colour = {colour[0], colour[1], colour[2]};
  gEmitted.push_back(e);
}

// Long enough for the random cases to settle near their mean: an axle's two wheels get 2000
// chances, so a probability of 0.7 averages 1400, inside the 1250 to 1550 allowed below.
constexpr int kFrames = 1000;

class WheelEffectsTest : public ::testing::Test {
 protected:
  // The hook is saved before the ASSERT on allocation, because TearDown still runs after a failed
  // SetUp and must have the real pointer to put back. The fixed seed makes the random counts
  // repeat from run to run.
  void SetUp() override {
    Math_BuildTables();
    GameInfo_SetNetworkGame(0);
    GameInfo_SetGameMode(0);
    GameInfo_SetEffectsDetail(0);
    Session_SetRally(2);
    Session_SetLocalRacerCount(1);
    Session_UpdateModeFlags();
    saved_ = gsRaceImports.emitParticle;
    gsRaceImports.emitParticle = Record;
    gEmitted.clear();
    Util_SetRandomSeed(1234);
    // Nine cars, so that index 8 exists for the test of cars above seven.
    ASSERT_TRUE(Car_AllocateAll(9));
    Car_InitLists(9);
    for (int c = 0; c < 9; ++c) Prepare(c);
    // The weather is global and TearDown leaves it alone, so rain or snow set by an earlier test
    // is cleared here.
    for (ViewWeather& w : gaViewWeather) w = ViewWeather{};
    Car_ClearFlames();
  }
  void TearDown() override {
    gsRaceImports.emitParticle = saved_;
    // Exhaust points are set per outlet and car; clearing both outlets keeps one test's pipes from
    // smoking in the next.
    for (int c = 0; c < 8; ++c) Car_SetExhaustPoint(nullptr, 0, c), Car_SetExhaustPoint(nullptr, 1, c);
    Car_ReleaseAll();
    Session_SetRally(0);
  }
  // On the ground, every wheel turning at about 67 mph, on one surface.
  static void Prepare(int c) {
    CarState* car = Car_Get(c);
    car->slot = static_cast<int8_t>(c);
    car->gear = 2;
    car->orientation[0][0] = car->orientation[1][1] = car->orientation[2][2] = kFxOne;
    for (int w = 0; w < 4; ++w) {
      car->wheelOnGround[w] = 1;
      car->wheelSpeeds[w] = 4 << 16;
    }
  }
  static void Surface(int c, int type, int detail) {
    for (int w = 0; w < 4; ++w) {
      Car_Get(c)->pointSurfaceIds[w] = static_cast<int16_t>(type);
      Car_Get(c)->pointMaterials[w] = static_cast<int16_t>(detail);
    }
  }
  // Particles per wheel over the frames; wheels told apart by their contact x.
  std::array<int, 4> CountPerWheel(int c, int frames = kFrames) {
    for (int w = 0; w < 4; ++w) {
      Car_Get(c)->contactPoints[w][0] = (w + 1) * 100 * kFxOne;
      Car_Get(c)->wheelPointsPrev[w][0] = (w + 1) * 100 * kFxOne;
    }
    // Both front contacts move to x = 100 and both rear ones to x = 300, so the split at 200 below
    // separates the axles.
    Car_Get(c)->contactPoints[0][0] = Car_Get(c)->contactPoints[1][0] = 100 * kFxOne;
    Car_Get(c)->contactPoints[2][0] = Car_Get(c)->contactPoints[3][0] = 300 * kFxOne;
    gEmitted.clear();
    for (int f = 0; f < frames; ++f) {
      const size_t before = gEmitted.size();
      Car_EmitWheelDust(c);
      for (size_t i = before; i < gEmitted.size(); ++i) gEmitted[i].car = static_cast<int16_t>(c);
    }
    std::array<int, 4> n{};
    for (const Emitted& e : gEmitted) n[e.position.x < 200 * kFxOne ? 0 : 2]++;
    return n;
  }
  void (*saved_)(int32_t, const FxVector*, const FxVector*, int32_t, const FxMatrix*, const uint8_t*, uint8_t, void*,
                 uint8_t) = nullptr;
};

// Front (index 0) and rear (index 2) axle counts per case: leading wheels throw with
// probability 0.7, trailing ones every frame; nothing is random beyond that here.
struct SurfaceCase {
  const char* name;
  int surface, detail, rally, gear;
  int frontMin, frontMax, rearMin, rearMax;
  int type;  // of the trailing wheels' particles
  std::array<uint8_t, 3> colour;
};

TEST_F(WheelEffectsTest, EmissionsPerSurfaceRallyAndGear) {
  constexpr int kAll = 2 * kFrames;
  const SurfaceCase cases[] = {
      {"spray on every wheel", 19, 0, 2, 2, 1250, 1550, kAll, kAll, 4, {255, 255, 255}},
      {"spray from trailing wheels only", 17, 0, 2, 2, 0, 0, kAll, kAll, 4, {255, 255, 255}},
      {"reverse leads with the rear", 19, 0, 2, 7, kAll, kAll, 1250, 1550, 4, {255, 255, 255}},
      {"slip dust in Finland", 13, 0, 0, 2, 0, 0, kAll, kAll, 8, {144, 127, 120}},
      {"no dust in the UK", 13, 0, 7, 2, 0, 0, 0, 0, 0, {0, 0, 0}},
      {"UK spray still white", 22, 0, 7, 2, 0, 0, kAll, kAll, 4, {255, 255, 255}},
      {"Greek light dust", 6, 3, 1, 2, 0, 0, 650, 950, 8, {235, 184, 160}},
      {"Greek dark dust", 6, 40, 1, 2, 0, 0, 650, 950, 8, {156, 143, 135}},
      {"Kenyan white dust", 6, 10, 5, 2, 0, 0, 650, 950, 8, {255, 255, 255}},
      {"Kenyan dark dust", 6, 8, 5, 2, 0, 0, 650, 950, 8, {122, 113, 92}},
      {"Kenyan red dust", 6, 40, 5, 2, 0, 0, 650, 950, 8, {187, 134, 62}},
      {"Australian dust", 11, 0, 4, 2, 0, 0, 850, 1150, 8, {182, 145, 67}},
      {"mud trigger not in Finland", 6, 0, 0, 2, 0, 0, 0, 0, 0, {0, 0, 0}},
      {"plain tarmac", 1, 0, 2, 2, 0, 0, 0, 0, 0, {0, 0, 0}},
  };
  // All cases reuse car 0, so each one sets rally, surface, gear and slip again, and nothing
  // carries over from the case before.
  for (const SurfaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    Session_SetRally(c.rally);
    Surface(0, c.surface, c.detail);
    Car_Get(0)->gear = static_cast<int8_t>(c.gear);
    // Surface 13 is tested with the wheels slipping at 2.0; the other surfaces must give their
    // counts with no slip at all.
    Car_Get(0)->wheelSlipA[0] = Car_Get(0)->wheelSlipA[1] = Car_Get(0)->wheelSlipA[2] = Car_Get(0)->wheelSlipA[3] =
        c.surface == 13 ? 2 * kFxOne : 0;
    const std::array<int, 4> n = CountPerWheel(0);
    EXPECT_GE(n[0], c.frontMin);
    EXPECT_LE(n[0], c.frontMax);
    EXPECT_GE(n[2], c.rearMin);
    EXPECT_LE(n[2], c.rearMax);
    // Gear 7 is reverse, which makes the front axle the trailing one.
    const bool trailingFront = c.gear == 7;
    for (const Emitted& e : gEmitted) {
      const bool front = e.position.x < 200 * kFxOne;
      // The expected type and colour describe trailing wheels only. Cases that expect no particles
      // never reach the comparison, so their zeros are just fillers.
      if (front != trailingFront) continue;
      EXPECT_EQ(e.type, c.type);
      EXPECT_EQ(e.colour, c.colour);
    }
  }
}

TEST_F(WheelEffectsTest, RainSwallowsDustButNotSpray) {
  gaViewWeather[0].kind = 1;
  gaViewWeather[0].intensity = kFxOne;
  Session_SetRally(0);
  Surface(0, 13, 0);
  // The same set-up as the Finnish slip dust case, which gives a particle per rear wheel and frame
  // when dry; the zero below is therefore the rain's doing.
  for (int w = 0; w < 4; ++w) Car_Get(0)->wheelSlipA[w] = 2 * kFxOne;
  EXPECT_EQ(CountPerWheel(0, 100)[2], 0);
  Surface(0, 17, 0);
  EXPECT_EQ(CountPerWheel(0, 100)[2], 200);
  // The faintest drizzle (intensity x 255 below 2.0) still lets the dust fly.
  gaViewWeather[0].intensity = 500;
  Surface(0, 13, 0);
  EXPECT_EQ(CountPerWheel(0, 100)[2], 200);
}

TEST_F(WheelEffectsTest, HeavySnowAndRecordingsStopTheLeadingWheels) {
  Surface(0, 19, 0);
  gaViewWeather[0].kind = 2;
  gaViewWeather[0].intensity = 26214;  // 0.4 x 255 = 102 > 101
  std::array<int, 4> n = CountPerWheel(0, 100);
  EXPECT_EQ(n[0], 0);
  EXPECT_EQ(n[2], 200);
  // 25000 / 65536 x 255 is about 97, under the limit of 101, so the front wheels throw again.
  gaViewWeather[0].intensity = 25000;
  EXPECT_GT(CountPerWheel(0, 100)[0], 0);
  // With the weather cleared, the missing front particles can only come from recordingDriven.
  gaViewWeather[0] = ViewWeather{};
  Car_Get(0)->recordingDriven = 1;
  n = CountPerWheel(0, 100);
  EXPECT_EQ(n[0], 0);
  EXPECT_EQ(n[2], 200);
  for (const Emitted& e : gEmitted) EXPECT_EQ(e.type, 7);
  Session_SetRally(0);
  Surface(0, 13, 0);
  for (int w = 0; w < 4; ++w) Car_Get(0)->wheelSlipA[w] = 2 * kFxOne;
  CountPerWheel(0, 10);
  // Two rear wheels over 10 frames; the total also shows that the front threw nothing, and the
  // loop below cannot pass on an empty list.
  ASSERT_EQ(gEmitted.size(), 20u);
  for (const Emitted& e : gEmitted) EXPECT_EQ(e.type, 11);
}

TEST_F(WheelEffectsTest, OtherCarsThrowHalfAndCarsAboveSevenNothing) {
  Surface(1, 17, 0);
  // Car 0 would give 2000 here; half of that is 1000, give or take 150.
  const int n = CountPerWheel(1)[2];
  EXPECT_GT(n, 850);
  EXPECT_LT(n, 1150);
  Surface(8, 17, 0);
  EXPECT_EQ(CountPerWheel(8, 10)[2], 0);
  Car_UpdateEffects(8);
  Car_EmitExhaust(8);
  // CountPerWheel cleared the list, so this covers its ten frames as well as the two calls above.
  EXPECT_TRUE(gEmitted.empty());
}

TEST_F(WheelEffectsTest, SlowCarsThrowInProportionToSpeed) {
  Surface(0, 17, 0);
  // About 15 mph: half of 30.
  for (int w = 0; w < 4; ++w) Car_Get(0)->wheelSpeeds[w] = 58600;
  // Checks the speed first, so a wrong count below points at the emission and not at the
  // conversion. Prepare's 4.0 is about 67 mph, so 58600 (0.894) is about 15.
  const int32_t mph = Car_GetWheelSpeed(Car_Get(0), 0, 0);
  ASSERT_NEAR(mph / 65536.0, 15.0, 0.2);
  const int n = CountPerWheel(0)[2];
  EXPECT_GT(n, 850);
  EXPECT_LT(n, 1150);
}

TEST_F(WheelEffectsTest, EffectsOffOrGhostEmitNothing) {
  Surface(0, 19, 0);
  GameInfo_SetEffectsDetail(2);
  Car_UpdateEffects(0);
  EXPECT_TRUE(gEmitted.empty());
  GameInfo_SetEffectsDetail(0);
  Car_Get(0)->isGhost = 1;
  Car_UpdateEffects(0);
  EXPECT_TRUE(gEmitted.empty());
  Car_Get(0)->isGhost = 0;
  // The control: the same car emits once both blocks are lifted, so the empty lists above were not
  // down to the set-up.
  Car_UpdateEffects(0);
  EXPECT_FALSE(gEmitted.empty());
}

TEST_F(WheelEffectsTest, BackfireShowsOneFlameAFramePerOutlet) {
  static const int32_t kOutlets[2][3] = {{-2 * kFxOne, 0, kFxOne / 4}, {-2 * kFxOne, 0, -kFxOne / 4}};
  Car_SetExhaustPoint(kOutlets[0], 0, 0);
  Car_SetExhaustPoint(kOutlets[1], 1, 0);
  // Moving: no idle puff and no smoke along the body.
  Car_Get(0)->velocity[0] = 10 * kFxOne;
  Car_TriggerBackfire(0, 0x103);
  std::vector<int> flamesPerFrame;
  for (int f = 0; f < 5; ++f) {
    gEmitted.clear();
    Car_EmitExhaust(0);
    int flames = 0;
    for (const Emitted& e : gEmitted) flames += e.type == 3;
    // Every particle is a flame, so no puff or smoke slipped in.
    EXPECT_EQ(flames, static_cast<int>(gEmitted.size()));
    flamesPerFrame.push_back(flames);
  }
  EXPECT_EQ(flamesPerFrame, (std::vector<int>{2, 2, 2, 0, 0}));
  EXPECT_EQ(Car_GetFlamesToShow(0), 0);
}

TEST_F(WheelEffectsTest, IdlingEnginePuffsThinSmoke) {
  static const int32_t kOutlet[3] = {-2 * kFxOne, 0, 0};
  Car_SetExhaustPoint(kOutlet, 0, 0);
  Damage_GetCar(0)->engineFactor = kFxOne;
  Car_Get(0)->engineSpeed = 1000 * kFxOne;  // b = 1000 x 0.01 = 10
  Car_EmitExhaust(0);
  // Undamaged: density 380 - 350 = 30, thin puffs (type 0) and none along the body.
  ASSERT_EQ(gEmitted.size(), 1u);
  EXPECT_EQ(gEmitted[0].type, 0);
  // Prepare's identity orientation leaves the outlet's offset unrotated.
  EXPECT_EQ(gEmitted[0].position.x, -2 * kFxOne);
  // A worn engine (0.3 x 350 = 105, below 125): dense puffs and smoke along the body,
  // 0.2 below the segment between the pipes.
  gEmitted.clear();
  Damage_GetCar(0)->engineFactor = 19661;
  Car_EmitExhaust(0);
  ASSERT_EQ(gEmitted.size(), 2u);
  EXPECT_EQ(gEmitted[0].type, 1);
  EXPECT_EQ(gEmitted[1].type, 2);
  // The body smoke lands somewhere along a segment, hence ranges: x from about 1.36 to 1.62, and y
  // from 0.075 to 0.148 less the drop of 0.2 (13107).
  EXPECT_GE(gEmitted[1].position.x, 89391);
  EXPECT_LE(gEmitted[1].position.x, 106102);
  EXPECT_LE(gEmitted[1].position.y, 9699 - 13107);
  EXPECT_GE(gEmitted[1].position.y, 4915 - 13107);
  Damage_GetCar(0)->engineFactor = kFxOne;
  gEmitted.clear();
  // A healthy engine that does not turn gives no puff, even with an outlet fitted.
  Car_Get(0)->engineSpeed = 0;
  Car_EmitExhaust(0);
  EXPECT_TRUE(gEmitted.empty());
  Car_SetExhaustPoint(nullptr, 0, 0);
  // The engine turns again, so only the removed outlet can account for the silence.
  Car_Get(0)->engineSpeed = 1000 * kFxOne;
  Car_EmitExhaust(0);
  EXPECT_TRUE(gEmitted.empty());
}

}  // namespace
