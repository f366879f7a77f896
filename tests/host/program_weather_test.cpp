// Rain and snow in the running race: the rally's weather roll, seeded, gives the first
// Finnish stage light rain and the first Swedish stage (the stage last chosen in the
// settings) snow; the drawn frames show the streaks, splashes and flakes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "fixtures/fixtures.h"
#include "support/game_run.h"
#include "support/pictures.h"
#include "support/support.h"

namespace {

// Throttle from the green light, a frame once the car is under way.
constexpr const char* kScript = "125 Up down\n200 dump weather\n";

struct WeatherRun {
  const char* name;
  const char* seed;   // the weather roll's seed: rain on the first day's first stage
  int rally;          // the stage last chosen: its rally's weather table
  const char* trace;  // the race's line for the stage's weather
  // The share of the frame that may differ. Wheel spray is thrown once per drawn frame,
  // so how many frames a machine draws before the dumped step moves it; heavier rain
  // throws much more of it.
  double share = 0.05;
};

// Seeds picked from the rallies' weather tables: 9020 draws Finland's wettest entry (light
// rain) for the first stage, 8016 Sweden's medium snow, 9000 the eighth entry of Britain's
// first day (medium rain, 0.7) kept for the whole stage.
const WeatherRun kRain{"rain", "9020", 0, "race: weather: kind 1, "};
const WeatherRun kSnow{"snow", "8016", 3, "race: weather: kind 2, ", 0.10};
const WeatherRun kHeavierRain{"heavier_rain", "9000", 7, "race: weather: kind 1, wetness 55705 to 55705", 0.15};

void PutWord(fixtures::Bytes& info, size_t at, uint32_t word) {
  for (int i = 0; i < 4; ++i) info[at + i] = static_cast<uint8_t>(word >> (8 * i));
}

fixtures::Bytes GameInfoChoosing(int rally) {
  fixtures::Bytes info = fixtures::BuildGameInfoRcf();
  PutWord(info, 20, 0x00042400u | static_cast<uint32_t>(rally) << 23);  // stage 0
  // Eight rallies opened at the first difficulty: a single stage offers only the first
  // four until then.
  PutWord(info, 156, 0x00011854u);
  return info;
}

void RunWeather(const char* api, const WeatherRun& w) {
  SCOPED_TRACE(std::string(api) + " " + w.name);
  testsupport::GameRun::Options options;
  options.api = api;
  options.inputScript = kScript;
  options.namedDumps = true;
  options.env["SKARVOLD_SEED"] = w.seed;
  options.userFiles["Configuration/GameInfo.rcf"] = GameInfoChoosing(w.rally);
  testsupport::GameRun run(testsupport::GameRun::OnTheFrameClock(options));
  ASSERT_TRUE(run.ToRace());
  const auto shot = run.dumps() / "weather.bmp";
  ASSERT_TRUE(testsupport::WaitFor([&] { return std::filesystem::exists(shot); }, 120)) << run.Log();
  const std::string log = run.Log();
  EXPECT_EQ(run.Quit(60), 0) << run.Output();
  EXPECT_NE(log.find(w.trace), std::string::npos) << log;
  const testsupport::Picture frame = testsupport::Shrink(testsupport::LoadBmp(shot), 4);
  ASSERT_FALSE(frame.pixels.empty());
  const auto golden = testsupport::SourceDir() / "tests" / "host" / "golden" /
                      ("weather_" + std::string(api) + "_" + w.name + ".png");
  testsupport::SavePng(testsupport::GoldenActualPath(golden), frame);
  const testsupport::Picture expected = testsupport::LoadPng(golden);
  ASSERT_FALSE(expected.pixels.empty()) << "no golden " << golden << " (scripts/update-goldens.sh writes it)";
  // The drops and flakes are placed by the seeded generator; the car's way down the
  // road by the frame rate, so a little of the frame may differ.
  EXPECT_LT(testsupport::DifferingShare(frame, expected, 24), w.share) << "compare with " << golden;
}

TEST(Program, RainOnTheFirstStageOnOpenGl) {
  SKV_SKIP_ON_WINDOWS("the wine session draws at its own screen size, not the test's");
  RunWeather("opengl", kRain);
}
TEST(Program, RainOnTheFirstStageOnSdlGpu) {
  SKV_SKIP_ON_WINDOWS("the wine session draws at its own screen size, not the test's");
  RunWeather("sdl_gpu", kRain);
}
TEST(Program, HeavierRainOnTheFirstBritishStageOnOpenGl) {
  SKV_SKIP_ON_WINDOWS("the wine session draws at its own screen size, not the test's");
  RunWeather("opengl", kHeavierRain);
}
TEST(Program, HeavierRainOnTheFirstBritishStageOnSdlGpu) {
  SKV_SKIP_ON_WINDOWS("the wine session draws at its own screen size, not the test's");
  RunWeather("sdl_gpu", kHeavierRain);
}
TEST(Program, SnowOnTheSwedishStageOnOpenGl) {
  SKV_SKIP_ON_WINDOWS("the wine session draws at its own screen size, not the test's");
  RunWeather("opengl", kSnow);
}
TEST(Program, SnowOnTheSwedishStageOnSdlGpu) {
  SKV_SKIP_ON_WINDOWS("the wine session draws at its own screen size, not the test's");
  RunWeather("sdl_gpu", kSnow);
}

}  // namespace
