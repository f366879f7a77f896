// The profile, driver-entry and rally set-up screens as the program draws them, walked by
// keys from the main menu on each drawing back end: a new profile's code, name and
// date, then championship, difficulty, players and turns. Compared with goldens reviewed
// by looking at them (a quarter size; written from the build's golden-actual folder).
// The idle clock, the entry screens' row of random filler letters and the rippling
// player figures change from run to run and are left out.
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
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // past slides and the end-key jump
  run.DropDumps();
  Picture shot;
  EXPECT_TRUE(WaitFor([&] { return run.Dumps().size() >= 2; }, 30)) << "no frames dumped";
  const std::vector<std::filesystem::path> dumps = run.Dumps();
  if (!dumps.empty()) shot = testsupport::LoadBmp(dumps.front());
  return shot;
}

void Blank(Picture& p, int x0, int y0, int x1, int y1) {
  for (int y = y0; y < y1 && y < p.height; ++y)
    for (int x = x0; x < x1 && x < p.width; ++x) p.pixels[static_cast<size_t>(y) * p.width + x] = 0;
}

void ExpectScreen(const std::string& name, Picture shot) {
  SCOPED_TRACE(name);
  ASSERT_GT(shot.width, 0);
  const int w = shot.width, h = shot.height;
  Blank(shot, 539 * w / 640 - 2, 0, w, 50 * h / 480);             // the idle clock
  Blank(shot, 0, 2 * h / 8 - 40 * h / 480, w, 2 * h / 8 + 8 * h / 480);  // the filler letters
  // The player figures ripple with the game clock.
  if (name.find("players") != std::string::npos) Blank(shot, 0, 175 * h / 480, w, 305 * h / 480);
  const Picture small = testsupport::Shrink(shot, 4);
  const auto golden = testsupport::SourceDir() / "tests" / "host" / "golden" / ("setup_" + name + ".png");
  testsupport::SavePng(testsupport::GoldenActualPath(golden), small);
  const Picture expected = testsupport::LoadPng(golden);
  ASSERT_FALSE(expected.pixels.empty()) << "no golden " << golden;
  EXPECT_LT(testsupport::DifferingShare(small, expected, 8), 0.02) << "compare with " << golden;
}

void SetupScreens(const std::string& api) {
  GameRun::Options options;
  options.firstProfile = false;  // the set-up chooses the driver
  options.api = api;
  options.width = options.windowWidth = 640;
  options.height = options.windowHeight = 480;
  options.dumpEvery = 5;
  // A frame slowed by the dumps must not turn one press into a repeat.
  options.ini = "[input]\nkey_repeat_delay = 5000\n";
  GameRun run(options);
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.ToFrontEnd());
  ASSERT_TRUE(run.WaitSeen("front end: menu MainMenu", 30)) << run.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  struct Step {
    std::vector<const char*> keys;
    const char* menu;  // null: no new menu is awaited
    const char* shot;  // null: none taken
    // Wait for frames to pass after the keys: a timed move (the jump to the end key)
    // must have happened before the next key, however slow the frames.
    bool settle = false;
  } steps[] = {
      {{"Left", "Return"}, "ProfilesMenu", "profiles"},
      {{"Down", "Return"}, "DriverCodeMenu", nullptr},
      // a, b, then c moves the cursor onto the end key.
      {{"Return", "Right", "Return"}, nullptr, "code"},
      {{"Right", "Return"}, nullptr, nullptr, true},
      {{"Return"}, "DriverNameMenu", nullptr},
      {{"Up", "Return", "Down"}, nullptr, "name"},  // 't', then back on the end key
      {{"Return"}, "ProfileDateMenu", "date"},
      {{"Down", "Down", "Down", "Return"}, nullptr, nullptr},  // saved: back on the profiles
      {{"Escape"}, nullptr, nullptr},
      {{"Right", "Return"}, "RallyModeMenu", "modes"},
      {{"Up", "Up", "Return"}, "ChampionshipMenu", "championship"},
      {{"Return"}, "ChampionshipDifficultyMenu", "difficulty"},
      {{"Return"}, "ChampionshipPlayersMenu", nullptr},
      {{"Right"}, nullptr, "players"},
      {{"Return"}, "ChampionshipTurnsMenu", "turns"},
  };
  for (const Step& s : steps) {
    // Short presses: a key held over a slow frame would repeat.
    for (const char* key : s.keys) run.Press(key, 80, 400);
    if (s.menu) {
      ASSERT_TRUE(run.WaitSeen(std::string("front end: menu ") + s.menu, 30)) << run.Log();
    }
    if (s.shot) {
      ExpectScreen(api + "_" + s.shot, SettledFrame(run));
    }
    if (s.settle) SettledFrame(run);
  }
  EXPECT_EQ(run.Quit(), 0);
}

TEST(Program, SetupScreensOnOpenGl) { SetupScreens("opengl"); }
TEST(Program, SetupScreensOnSdlGpu) { SetupScreens("sdl_gpu"); }

}  // namespace
