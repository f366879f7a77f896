// Where a car is heard from: the volume groups, the gain by distance, the Doppler shift
// and the curve lookups.
#include <cmath>
#include <utility>

#include "car_sound_test_support.h"
#include "input/input.h"

namespace carsoundtest {
namespace {

using CarSoundPlacementTest = CarSoundTest;

// Serves both as a gain of 1.0 and as one world unit in 16.16.
constexpr int32_t kUnit = 65536;

TEST_F(CarSoundPlacementTest, VolumeGroupsComeFromTheEffectsVolume) {
  struct Case {
    int effects;
    // At full volume engine and surface get a third of 1.0 and impacts two thirds. Halves are
    // truncated: 50 percent of 21845 is 10922.
    int32_t engine, surface, impact;
  } const cases[] = {{100, 21845, 21845, 43690}, {0, 0, 0, 0}, {50, 10922, 10922, 21845}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effects);
    GameInfo_SetEffectsVolume(c.effects);
    CarSound_ApplyVolumeSettings();
    EXPECT_EQ(CarSound_GetEngineVolume(), c.engine);
    EXPECT_EQ(CarSound_GetSurfaceVolume(), c.surface);
    EXPECT_EQ(CarSound_GetImpactVolume(), c.impact);
  }
}

// The race's menu cues take ids 0 to 4 and a quarter of the effects volume: 100 gives 0.25.
TEST_F(CarSoundPlacementTest, RaceMenuCuesComeFirstAtAQuarterOfTheEffectsVolume) {
  const int32_t savedVolume = Input_GetMenuSoundVolume();
  const int savedOn = Input_AreMenuSoundsOn();
  // Ids and switch are cleared first, so the checks below can only pass if the setup call writes
  // them.
  Input_SetMenuSounds(-1, -1, -1, -1, -1);
  Input_SetMenuSoundsOn(0);
  // 40 percent of a quarter is 0.1, or 6553.6, truncated to 6553.
  for (const auto& [effects, volume] : {std::pair{100, 16384}, std::pair{40, 6553}, std::pair{0, 0}}) {
    SCOPED_TRACE(effects);
    GameInfo_SetEffectsVolume(effects);
    CarSound_SetupRaceMenuCues();
    EXPECT_EQ(Input_GetMenuSoundVolume(), volume);
    for (int cue = 0; cue < 5; ++cue) EXPECT_EQ(Input_GetMenuSound(cue), cue);
    EXPECT_EQ(Input_AreMenuSoundsOn(), 1);
  }
  // Menu sounds are global state. Volume and switch go back to the saved values, and the ids to
  // -1, so a later test does not find the cues of this one.
  Input_SetMenuSounds(-1, -1, -1, -1, -1);
  Input_SetMenuSoundVolume(savedVolume);
  Input_SetMenuSoundsOn(savedOn);
}

TEST_F(CarSoundPlacementTest, ReducedMixForSharedScreensKnockoutsAndArcadeRaces) {
  struct Case {
    const char* name;
    // Modes 4 to 6 reduce the mix even for one player. In mode 0 two players reduce it only when
    // they drive at the same time; taking turns keeps the full mix.
    int mode, players, takeTurns;
    int expected;
  } const cases[] = {{"rally", 0, 1, 0, 0},          {"knockout", 4, 1, 0, 1},          {"arcade", 5, 1, 0, 1},
                     {"arcade 2", 6, 1, 0, 1},        {"split screen", 0, 2, 0, 1},      {"take turns", 0, 2, 1, 0},
                     {"time trial", 3, 1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameInfo_SetGameMode(c.mode);
    GameInfo_SetPlayerCount(c.players);
    GameInfo_SetTakeTurns(c.takeTurns);
    // The mix is asked for only after this call, once the game settings above are in place.
    CarSound_ApplyVolumeSettings();
    EXPECT_EQ(CarSound_IsReducedMix(), c.expected);
  }
  GameInfo_SetPlayerCount(1);
  GameInfo_SetTakeTurns(0);
}

TEST_F(CarSoundPlacementTest, GainFallsLinearlyFromTwoToAHundredUnits) {
  // Lengths come from the square-root table, good to a few parts in 65536 between its
  // exact points.
  struct Case {
    int32_t distance;  // 16.16 along x
    // The gain is 1 - (distance - 2) / 98, so 51 units give 1 - 49 / 98, one half. One raw step
    // past 100 units must still give 0 and not a negative gain.
    int32_t gain, tolerance;
  } const cases[] = {{130416, kUnit, 0}, {131072, kUnit, 0},       {51 * kUnit, 32768, 4},
                     {100 * kUnit, 0, 0}, {100 * kUnit + 1, 0, 0}, {0, kUnit, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    gWorld.cars[0].position = FxVector{c.distance, 0, 0};
    EXPECT_NEAR(CarSound_DistanceGain(0, 0), c.gain, c.tolerance);
  }
}

TEST_F(CarSoundPlacementTest, DopplerShiftsOnlyAlongTheLineOfSight) {
  struct Case {
    const char* name;
    int32_t carX, velocityX, velocityY;
    // 22051 is odd and a shifted frequency comes out even, so an untouched value can be told from
    // one that went through the shift.
    int frequency, expected, tolerance;
  } const cases[] = {
      {"100 units away", 100 * kUnit, 7 * kUnit, 0, 22051, 22051, 0},
      {"moving across the line", 10 * kUnit, 0, 7 * kUnit, 22051, 22051, 0},
      {"standing still", 10 * kUnit, 0, 0, 22051, 22051, 0},
      // 7 units a step towards the camera is past half the speed of sound: unshifted, even.
      {"closing fast", 10 * kUnit, -7 * kUnit, 0, 22051, 22050, 0},
      // Away at 7/13.24 of the speed of sound: 22050 / (1 + 0.5287) = 14424.
      {"receding", 10 * kUnit, 7 * kUnit, 0, 22050, 14424, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gWorld.cars[0].position = FxVector{c.carX, 0, 0};
    // Only the x part of the velocity lies along the line to the camera, so the row with 7 units
    // along y expects its frequency back unchanged.
    gWorld.cars[0].velocity = FxVector{c.velocityX, c.velocityY, 0};
    const int hz = CarSound_DopplerFrequency(0, 0, c.frequency);
    EXPECT_NEAR(hz, c.expected, c.tolerance);
    if (c.expected != c.frequency) {
      EXPECT_EQ(hz % 2, 0);
    }
  }
}

TEST_F(CarSoundPlacementTest, CurvesInterpolateInFiftiesAndNeverReadPastTheirTables) {
  const SoundCurve* idle = CarSound_GetCurve(kCurveIdle);
  const SoundCurve* whine = CarSound_GetCurve(kCurveWhine);
  const SoundCurve* on = CarSound_GetCurve(kCurveOnThrottle);
  // Entry i of a pitch table is floor(base x 2^(k i / n)).
  const auto entry = [](double base, double k, int n, int i) {
    return static_cast<int>(std::floor(base * std::exp2(k * i / n)));
  };
  struct Case {
    const char* name;
    const SoundCurve* curve;
    int32_t x;
    // Idle 2700 is entry 20 * 700 / 1000 = 14, where the volume is 72. Whine 80 is entry 193 * 80
    // / 160 = 96; its entries lie less than one unit apart, so nothing is interpolated. Outside a
    // curve the nearest end entry is expected.
    int pitch, volume;
  } const cases[] = {
      {"idle start", idle, 2000, 22050, 83},
      // Half way between entries 0 and 1, each term truncated on its own.
      {"idle 2025", idle, 2025, 22050 * 50 / 100 + 50 * entry(22050, 0.25, 20, 1) / 100, 83 * 50 / 100 + 50 * 83 / 100},
      {"idle end", idle, 3000, entry(22050, 0.25, 20, 20), 0},
      {"idle 2700", idle, 2700, entry(22050, 0.25, 20, 14), 72},
      {"whine top reads the last entry", whine, 160, 44100, 0},
      {"whine 80", whine, 80, entry(11025, 2, 193, 96), 54},
      {"on-throttle top", on, 8500, 44100, 100},
      {"above the curve", on, 9000, 44100, 100},
      {"below the curve", on, 0, 11025, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CarSound_CurvePitch(c.x, c.curve), c.pitch);
    EXPECT_EQ(CarSound_CurveVolume(c.x, c.curve), c.volume);
  }
  // The upper end belongs to the curve. The range test is stricter than the lookups, which still
  // answer beyond the end with the last entry.
  EXPECT_TRUE(CarSound_CurveCovers(3000, idle));
  EXPECT_FALSE(CarSound_CurveCovers(3001, idle));
}

}  // namespace
}  // namespace carsoundtest
