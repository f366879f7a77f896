// The rally, stage and weather choice of a single-stage game as the program draws them on
// the sample folder, walked by keys from the main menu: the rallies a new player has with
// the highlighted rally's flag,
// the stage panel with its dot map, details and record, the weather kinds of the rally,
// then the start. Compared with goldens reviewed by looking at them (a quarter size;
// written from the build's golden-actual folder). The idle clock is left out.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/game_run.h"
#include "support/pictures.h"
#include "support/support.h"

namespace {

using testsupport::GameRun;
using testsupport::Picture;
using testsupport::WaitFor;

Picture SettledFrame(GameRun& run) {
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // past the carousel's slide
  run.DropDumps();
  Picture shot;
  EXPECT_TRUE(WaitFor([&] { return run.Dumps().size() >= 2; }, 30)) << "no frames dumped";
  const std::vector<std::filesystem::path> dumps = run.Dumps();
  if (!dumps.empty()) shot = testsupport::LoadBmp(dumps.front());
  return shot;
}

void ExpectScreen(const std::string& name, Picture shot) {
  SCOPED_TRACE(name);
  ASSERT_GT(shot.width, 0);
  const int w = shot.width, h = shot.height;
  for (int y = 0; y < 50 * h / 480 && y < h; ++y)  // the idle clock
    for (int x = 539 * w / 640 - 2; x < w; ++x) shot.pixels[static_cast<size_t>(y) * w + x] = 0;
  const Picture small = testsupport::Shrink(shot, 4);
  const auto golden = testsupport::SourceDir() / "tests" / "host" / "golden" / ("stages_" + name + ".png");
  testsupport::SavePng(testsupport::GoldenActualPath(golden), small);
  const Picture expected = testsupport::LoadPng(golden);
  ASSERT_FALSE(expected.pixels.empty()) << "no golden " << golden;
  EXPECT_LT(testsupport::DifferingShare(small, expected, 8), 0.02) << "compare with " << golden;
}

void StageScreens(const std::string& api) {
  GameRun::Options options;
  options.firstProfile = false;  // the set-up chooses the driver
  options.api = api;
  options.width = options.windowWidth = 640;
  options.height = options.windowHeight = 480;
  options.dumpEvery = 5;
  // A frame slowed by the dumps must not turn one press into a repeat.
  options.ini = "[input]\nkey_repeat_delay = 5000\n";
  options.env["SKARVOLD_STILL_DECORATIONS"] = "1";  // the rally's flag held still
  GameRun run(options);
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.ToFrontEnd());
  ASSERT_TRUE(run.WaitSeen("front end: menu MainMenu", 30)) << run.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  struct Step {
    std::vector<const char*> keys;
    const char* menu;  // null: no new menu is awaited
    const char* shot;  // null: none taken
  } steps[] = {
      // Rally modes, single stage, a difficulty, one player without a profile, a code on
      // the first key, the car and gearbox as offered.
      {{"Return"}, "RallyModeMenu", nullptr},
      {{"Return"}, "StageDifficultyMenu", nullptr},
      {{"Return"}, "StagePlayersMenu", nullptr},
      {{"Return"}, "PlayerSetupMenu", nullptr},
      {{"Return"}, "DriverCodeMenu", nullptr},
      {{"Return", "Return", "Return", "Return"}, "CarSelectMenu", nullptr},
      {{"Return"}, "TransmissionMenu", nullptr},
      {{"Return"}, "RallySelectMenu", "rallies"},
      {{"Return"}, "StageSelectMenu", nullptr},
      {{"Right"}, nullptr, "stages"},  // the second stage
      {{"Return"}, "StageWeatherMenu", "weather"},
      {{"Down", "Return"}, "StartRaceMenu", nullptr},
  };
  for (const Step& s : steps) {
    // Held long enough for a slow frame to see it; the repeat delay keeps it one press.
    for (const char* key : s.keys) run.Press(key, 150, 400);
    if (s.menu) {
      // A press a loaded machine's frame missed altogether is given once more.
      const std::string shown = std::string("front end: menu ") + s.menu;
      if (!run.WaitSeen(shown, 10) && s.keys.size() == 1) run.Press(s.keys.back(), 150, 400);
      ASSERT_TRUE(run.WaitSeen(shown, 30)) << run.Log();
    }
    if (s.shot) {
      ExpectScreen(api + "_" + s.shot, SettledFrame(run));
    }
  }
  // The second stage of Finland, in the first of its kinds (0, 2, 3).
  EXPECT_TRUE(run.Seen("front end: stage 1 of rally 0")) << run.Log();
  EXPECT_TRUE(run.Seen("front end: weather kind 0 fixed")) << run.Log();
  EXPECT_TRUE(run.WaitSeen("front end: start race, game mode 2", 30)) << run.Log();
  EXPECT_EQ(run.Quit(), 0);
}

TEST(Program, StageScreensOnOpenGl) { StageScreens("opengl"); }
TEST(Program, StageScreensOnSdlGpu) { StageScreens("sdl_gpu"); }

}  // namespace
