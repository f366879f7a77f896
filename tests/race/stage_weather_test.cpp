// Stage weather along the route: the ramps from the stage's weather codes, the views'
// particle shares by the effects detail, covered places and closed loops.
#include <gtest/gtest.h>

#include <vector>

#include "car/car.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "core/weather.h"
#include "fixtures/route_files.h"
#include "host/util.h"
#include "fx/fx.h"
#include "race/imports.h"
#include "race/race.h"
#include "race/route.h"

namespace {

// Drives the stage weather along a thousand-point test route and checks what reaches the views,
// the cars, the sky and the lightning hooks. A test gives Start a start and an end code, which are
// written before the stage and race setup run, then puts cars on route points and steps the car
// levels or the frame. Results are read back from shared globals, so SetUp returns the session to
// one local racer and rally 0, and tests that swap hooks or the frame step restore them.
class StageWeatherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Math_BuildTables();
    GameInfo_SetNetworkGame(0);
    GameInfo_SetGameMode(0);
    GameInfo_SetEffectsDetail(0);
    Session_SetRally(0);
    Session_SetStage(0);
    Session_SetLocalRacerCount(1);
    Session_SetLapCount(1);
    Session_UpdateModeFlags();
    ASSERT_TRUE(Car_AllocateAll(2));
    Car_InitLists(2);
    for (int c = 0; c < 2; ++c) Car_Get(c)->slot = static_cast<int8_t>(c);
    SimClock_SetFrameFactor(25 << 16);
    LoadLine(1000);
  }
  void TearDown() override {
    Stage_SetRoute(nullptr, 0, nullptr);
    Car_ReleaseAll();
    Session_SetStageWeatherCodes(0, 0);
  }
  void LoadLine(int points) {
    image_ = fixtures::BuildCat(fixtures::CatLine(points, 0, 0, 10, 0));
    ASSERT_EQ(Stage_SetRoute(image_.data(), image_.size(), "test.cat"), 1);
  }
  static void Session_SetStageWeatherCodes(int start, int end) {
    int32_t* codes = Session_GetStageWeather(0);
    codes[0] = start;
    codes[1] = end;
  }
  void Start(int startCode, int endCode) {
    Session_SetStageWeatherCodes(startCode, endCode);
    Weather_SetUpStage();
    Weather_InitRace();
  }
  void PutCar(int car, int point) { Stage_SetCarRoutePoint(Car_Get(car), point); }

  fixtures::Bytes image_;
};

// The last two values are read from different places: intensity from view 0, wetness from car 1,
// with both cars standing at point.
struct RampCase {
  int startCode, endCode;
  int kind;
  int changeStart, changeEnd;
  int point;
  int32_t intensity, wetness;
};

// Rates per point by hand: 2^32 / (760 << 16) = 86; 1.0 x 86 >> 16 = 86,
// -0.7 x 86 >> 16 = -61, -0.85 x 86 >> 16 = -74.
TEST_F(StageWeatherTest, CodesRampIntensityAndWetnessBetweenTheChangePoints) {
  // The truncated rate falls short over the whole ramp, 86 x 760 = 65360, so the row at 960
  // expects the end value itself, 65536, and not the sum of the steps. Halfway down from code 4,
  // at 580, intensity is 45875 - 23180 = 22695 and wetness 55705 - 28120 = 27585. With equal
  // codes, 3 to 3, both change points are 0.
  const RampCase cases[] = {
      {0, 5, 1, 200, 960, 0, 0, 0},
      {0, 5, 1, 200, 960, 200, 0, 0},
      {0, 5, 1, 200, 960, 580, 86 * 380, 86 * 380},
      {0, 5, 1, 200, 960, 959, 86 * 759, 86 * 759},
      {0, 5, 1, 200, 960, 960, 65536, 65536},
      {4, 0, 1, 200, 960, 100, 45875, 55705},
      {4, 0, 1, 200, 960, 580, 45875 - 61 * 380, 55705 - 74 * 380},
      {4, 0, 1, 200, 960, 999, 0, 0},
      {3, 3, 1, 0, 0, 500, 26214, 45875},
      {8, 0, 2, 200, 960, 960, 0, 0},
      {1, 2, 0, 200, 960, 960, 65536, 0},
  };
  for (const RampCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.startCode << "->" << c.endCode << " at " << c.point);
    Start(c.startCode, c.endCode);
    EXPECT_EQ(gsStageWeather.kind, c.kind);
    EXPECT_EQ(gsStageWeather.changeStart, c.changeStart);
    EXPECT_EQ(gsStageWeather.changeEnd, c.changeEnd);
    EXPECT_EQ(gaViewWeather[0].kind, c.kind);
    // View 0's intensity follows car 0, while the wetness below is car 1's, so both must stand on
    // the point.
    PutCar(0, c.point);
    PutCar(1, c.point);
    Weather_UpdateCarLevels();
    Weather_UpdateFrame();
    EXPECT_EQ(Weather_GetIntensity(0), c.intensity);
    EXPECT_EQ(Weather_GetCarLevel(Car_Get(1)->slot), c.wetness);
  }
}

TEST_F(StageWeatherTest, ParticlesWantedFollowTheEffectsDetail) {
  struct Case {
    int detail;
    int32_t rate;
    int32_t wanted;  // one view at full intensity
  };
  // Wanted is 400 particles times the rate in 16.16: at detail 1, 16384 x 400 = 6553600 = 100 <<
  // 16.
  for (const Case& c : {Case{0, 65536, 400 << 16}, Case{1, 16384, 100 << 16}, Case{2, 0, 0}}) {
    SCOPED_TRACE(c.detail);
    GameInfo_SetEffectsDetail(c.detail);
    Start(5, 5);
    EXPECT_EQ(gsStageWeather.effectsRate, c.rate);
    EXPECT_EQ(gaViewWeather[0].particleCount, 400);
    EXPECT_EQ(gaViewWeather[0].particlesWanted, c.wanted);
    EXPECT_EQ(gaViewWeather[0].particlesInUse, c.wanted);
  }
  // Without particles the road still gets wet along the route.
  Start(0, 5);
  // The loop leaves the detail at 2, where the rate is 0, so this wetness cannot come from
  // particles.
  PutCar(0, 960);
  Weather_UpdateCarLevels();
  EXPECT_EQ(Weather_GetCarLevel(Car_Get(0)->slot), 65536);
}

TEST_F(StageWeatherTest, TwoViewsShareTheParticles) {
  Session_SetLocalRacerCount(2);
  Start(4, 4);
  // The factor matches 1.0 over a view's particle count, truncated: 65536 / 200 = 327 for two
  // views, 65536 / 400 = 163 for one.
  EXPECT_EQ(gsStageWeather.particleFactor, 327);
  EXPECT_EQ(gaViewWeather[0].particleCount, 200);
  EXPECT_EQ(gaViewWeather[1].particleCount, 200);
  EXPECT_EQ(gaViewWeather[0].firstParticle, 0);
  EXPECT_EQ(gaViewWeather[1].firstParticle, 200);
  // 0.7 x 1.0 of 200 particles: 45875 x 200.
  EXPECT_EQ(gaViewWeather[1].particlesWanted, 45875 * 200);
  Session_SetLocalRacerCount(1);
  Start(4, 4);
  EXPECT_EQ(gsStageWeather.particleFactor, 163);
}

TEST_F(StageWeatherTest, AClosedLoopKeepsItsStartWeather) {
  image_ = fixtures::BuildCat(fixtures::CatCircle(1000, 0, 0, 400));
  ASSERT_EQ(Stage_SetRoute(image_.data(), image_.size(), "loop.cat"), 1);
  ASSERT_TRUE(Stage_IsRouteLoop());
  Start(0, 5);
  // On the open line point 900 would be far up the ramp, 86 x 700 = 60200, so the zeros below show
  // the end code being ignored on a loop.
  PutCar(0, 900);
  Weather_UpdateCarLevels();
  Weather_UpdateFrame();
  EXPECT_EQ(Weather_GetIntensity(0), 0);
  EXPECT_EQ(Weather_GetCarLevel(Car_Get(0)->slot), 0);
  EXPECT_EQ(gaSkyProgress[0].value, 0);
  EXPECT_EQ(gsStageWeather.sky.endPoint, 0);
}

TEST_F(StageWeatherTest, ACoveredPlaceShutsOutTheRainWithinFiveFrames) {
  Session_SetRally(6);
  Start(5, 5);
  PutCar(0, 105);
  // Exposure fades instead of dropping at once: some is left after four frames at point 105 and
  // none after the fifth.
  for (int f = 0; f < 4; ++f) Weather_UpdateFrame();
  EXPECT_GT(gaViewWeather[0].exposure, 0);
  Weather_UpdateFrame();
  EXPECT_EQ(gaViewWeather[0].exposure, 0);
  EXPECT_EQ(gaViewWeather[0].sheltered, 1);
  PutCar(0, 109);
  Weather_UpdateFrame();
  EXPECT_EQ(gaViewWeather[0].sheltered, 0);
  EXPECT_GT(gaViewWeather[0].exposure, 0);
  Session_SetRally(0);
}

TEST_F(StageWeatherTest, ResetPutsViewsAndCarsBackToTheStart) {
  Start(0, 5);
  PutCar(0, 960);
  Weather_UpdateCarLevels();
  Weather_UpdateFrame();
  // The ramp must have reached its end first, or the zeros after the reset would prove nothing.
  ASSERT_EQ(Weather_GetIntensity(0), 65536);
  Weather_ResetViews();
  EXPECT_EQ(Weather_GetIntensity(0), 0);
  EXPECT_EQ(gaViewWeather[0].particlesInUse, 0);
  EXPECT_EQ(Weather_GetCarLevel(Car_Get(0)->slot), 0);
}

// The clouds turn by a quarter degree per step for each 1.0 of the air flow's horizontal
// length (a 3-4-5 flow of length 5.0 turns them 1.25 degrees), and a turn past 360
// wraps with the previous angle, so the drawn angle moves on by the same step.
TEST_F(StageWeatherTest, CloudsDriftWithTheAirFlow) {
  struct Case {
    int32_t startAngle;
    FxVector flow;
    int32_t angle, previousAngle;
  };
  // In the first row the vertical 7.0 does not count. In the last, 359.5 + 1.0 = 360.5 wraps to
  // 0.5 (32768) and the previous angle becomes 359.5 - 360 = -0.5 (-32768).
  const Case cases[] = {
      {0, {3 * 65536, 7 * 65536, 4 * 65536}, 81920, 0},
      {10 * 65536, {0, 0, 0}, 10 * 65536, 10 * 65536},
      {359 * 65536 + 32768, {0, 0, -4 * 65536}, 32768, -32768},
  };
  // Static because the hook is a lambda without captures, which could not reach an ordinary local.
  static FxVector flow;
  const RaceImports saved = gsRaceImports;
  gsRaceImports.airFlow = [](FxVector* out) { *out = flow; };
  Start(0, 0);
  const int32_t frameStep = gnFrameFactorInverse;
  gnFrameFactorInverse = kFxOne;  // one step a frame
  for (const Case& c : cases) {
    flow = c.flow;
    gaSkyProgress[0].angle = c.startAngle;
    Weather_UpdateFrame();
    EXPECT_EQ(gaSkyProgress[0].angle, c.angle) << c.startAngle;
    EXPECT_EQ(gaSkyProgress[0].previousAngle, c.previousAngle) << c.startAngle;
  }
  // The loop checks with EXPECT, not ASSERT, so even a failing run gets here and hands the globals
  // back.
  gnFrameFactorInverse = frameStep;
  gsRaceImports = saved;
}

// Lightning: after a quiet spell of 125 to 500 steps a strike picks the flash's spot;
// for the next 20 to 40 steps heavy rain in view 0 shows it on about three frames in
// ten, anything else never.
TEST_F(StageWeatherTest, LightningStrikesAfterAQuietSpellAndFlashesOnlyInHeavyRain) {
  static int strikes, firstStrike, frame, flashes;
  const RaceImports saved = gsRaceImports;
  gsRaceImports.lightningStrike = [] {
    if (strikes++ == 0) firstStrike = frame;
    return 42;
  };
  gsRaceImports.showLightning = [](int16_t index) {
    if (index != -1) {
      EXPECT_EQ(index, 42);
      ++flashes;
    }
  };
  const int32_t frameStep = gnFrameFactorInverse;
  gnFrameFactorInverse = kFxOne;  // one step a frame
  // The strike counts are checked in the dry row too: rain decides whether a flash is shown, not
  // whether lightning strikes.
  const struct {
    const char* name;
    int code;
    bool flashes;
  } rows[] = {{"heavy rain", 5, true}, {"light rain", 3, false}, {"dry", 0, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    Util_SetRandomSeed(99);
    Start(r.code, r.code);
    strikes = firstStrike = frame = flashes = 0;
    for (frame = 1; frame <= 3000; ++frame) Weather_UpdateFrame();
    EXPECT_GE(firstStrike, 126);
    EXPECT_LE(firstStrike, 502);
    // Each strike is followed by at least 145 and at most 540 steps to the next.
    EXPECT_GE(strikes, 3000 / 541);
    // Integer division makes the two bounds 5 and 21 strikes.
    EXPECT_LE(strikes, 3000 / 145 + 1);
    if (r.flashes) {
      EXPECT_GT(flashes, 0);
      // At one step a frame a strike has at most 40 frames to flash in, so 41 per strike is out of
      // reach.
      EXPECT_LT(flashes, strikes * 41);
    } else {
      EXPECT_EQ(flashes, 0);
    }
  }
  gnFrameFactorInverse = frameStep;
  gsRaceImports = saved;
}

}  // namespace
