// The root menus as the program draws them: the main menu at rest, then the quit question
// over it, on each drawing back end and at a small and a large screen, and the language
// menu of a first run, against goldens reviewed by looking at them (kept at a quarter
// size; scripts/update-goldens.sh with -R 'host.Program.(RootMenus|FirstRun)' writes
// them). The title bar's idle clock changes from run to run and is left out, and the
// decorations are held still. The credits roll is moving, so it is checked for its
// movement rather than against a golden.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/game_run.h"
#include "support/pictures.h"
#include "support/support.h"

namespace {

using testsupport::GameRun;
using testsupport::Picture;
using testsupport::WaitFor;

// The latest whole frame once the menu has settled: dumps from before are dropped, and
// the first of two new ones is read, so that it is written out.
Picture SettledFrame(GameRun& run) {
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // well past the 250 ms slide
  run.DropDumps();
  Picture shot;
  EXPECT_TRUE(WaitFor([&] { return run.Dumps().size() >= 2; }, 30)) << "no frames dumped";
  const std::vector<std::filesystem::path> dumps = run.Dumps();
  if (!dumps.empty()) shot = testsupport::LoadBmp(dumps.front());
  return shot;
}

// The idle clock blacked out: from x 539 of 640 to the right edge, above y 50 of 480.
Picture WithoutClock(Picture shot) {
  for (int y = 0; y < 50 * shot.height / 480; ++y)
    for (int x = 539 * shot.width / 640 - 2; x < shot.width; ++x) shot.pixels[static_cast<size_t>(y) * shot.width + x] = 0;
  return shot;
}

void ExpectMenuGolden(const std::string& name, Picture shot) {
  SCOPED_TRACE(name);
  ASSERT_GT(shot.width, 0);
  shot = WithoutClock(shot);
  const Picture small = testsupport::Shrink(shot, 4);
  const auto golden = testsupport::SourceDir() / "tests" / "host" / "golden" / ("menus_" + name + ".png");
  testsupport::SavePng(testsupport::GoldenActualPath(golden), small);
  const Picture expected = testsupport::LoadPng(golden);
  ASSERT_FALSE(expected.pixels.empty()) << "no golden " << golden << " (scripts/update-goldens.sh writes it)";
  EXPECT_LT(testsupport::DifferingShare(small, expected, 8), 0.02) << "compare with " << golden;
}

void RootMenus(const std::string& api, int width, int height) {
  GameRun::Options options;
  options.api = api;
  options.width = options.windowWidth = width;
  options.height = options.windowHeight = height;
  options.dumpEvery = 5;
  options.env["SKARVOLD_STILL_DECORATIONS"] = "1";
  GameRun run(options);
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.ToFrontEnd());
  ASSERT_TRUE(run.WaitSeen("front end: menu MainMenu", 30)) << run.Log();
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  ExpectMenuGolden(api + "_" + size + "_main", SettledFrame(run));
  run.Press("Escape");
  ASSERT_TRUE(run.WaitSeen("front end: menu QuitMenu", 30)) << run.Log();
  ExpectMenuGolden(api + "_" + size + "_quit", SettledFrame(run));
  EXPECT_EQ(run.Quit(), 0);
}

TEST(Program, RootMenusOnSdlGpuAt1920By1080) {
  SKV_SKIP_ON_WINDOWS("the wine session's screen is smaller than the test's");
  RootMenus("sdl_gpu", 1920, 1080);
}
TEST(Program, RootMenusOnOpenGlAt1920By1080) {
  SKV_SKIP_ON_WINDOWS("the wine session's screen is smaller than the test's");
  RootMenus("opengl", 1920, 1080);
}
TEST(Program, RootMenusOnSdlGpuAt800By600) { RootMenus("sdl_gpu", 800, 600); }
TEST(Program, RootMenusOnOpenGlAt800By600) { RootMenus("opengl", 800, 600); }

// The menus read keys once a frame: on a loaded machine a short press may fall between
// frames and a long one repeats. So the walk checks itself by the log: Return opens
// whichever main-menu item is highlighted, the log names it, and Escape comes back.
int MenuSwitches(const GameRun& run) {
  const std::string log = run.Log();
  int n = 0;
  for (size_t at = log.find("front end: menu "); at != std::string::npos; at = log.find("front end: menu ", at + 1)) ++n;
  return n;
}
std::string LastMenu(const GameRun& run) {
  const std::string log = run.Log(), mark = "front end: menu ";
  const size_t at = log.rfind(mark);
  if (at == std::string::npos) return "";
  const size_t end = log.find_first_of("\r\n", at);
  return log.substr(at + mark.size(), end == std::string::npos ? std::string::npos : end - at - mark.size());
}
// Presses the key until the log shows another menu; that menu's name ("" when none came).
std::string PressIntoMenu(GameRun& run, const char* key) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const int before = MenuSwitches(run);
    run.Press(key, 300);
    if (WaitFor([&] { return MenuSwitches(run) > before; }, 4)) return LastMenu(run);
  }
  return "";
}

// From the main menu into the named one of its seven items.
bool OpenMainMenuItem(GameRun& run, const std::string& wanted) {
  const std::vector<std::string> items = {"ProfilesMenu", "RallyModeMenu", "ArcadeModeMenu", "PlayerSetupMenu",
                                          "OptionsMenu",  "CreditsMenu",   "QuitMenu"};
  const auto want = std::find(items.begin(), items.end(), wanted) - items.begin();
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string opened = PressIntoMenu(run, "Return");
    if (opened == wanted) return true;
    const auto at = std::find(items.begin(), items.end(), opened) - items.begin();
    if (at == static_cast<long>(items.size()) || PressIntoMenu(run, "Escape") != "MainMenu") return false;
    for (long step = 0; step < (want - at + 7) % 7; ++step) run.Press("Right", 300, 600);
  }
  return false;
}

// The upward shift (in rows) that best lays `later` over `earlier`, searched up to `most`
// rows, with the share of differing pixels it leaves; a frame that did not move gives 0.
std::pair<int, double> BestUpwardShift(const Picture& earlier, const Picture& later, int most) {
  std::pair<int, double> best{-1, 2.0};
  for (int shift = 0; shift <= most && shift < earlier.height; ++shift) {
    const int rows = earlier.height - shift;
    const Picture a = testsupport::Crop(earlier, 0, shift, earlier.width, rows);
    const Picture b = testsupport::Crop(later, 0, 0, later.width, rows);
    const double share = testsupport::DifferingShare(a, b, 8);
    if (share < best.second) best = {shift, share};
  }
  return best;
}

// A first run (no saved game information) opens on the language menu; confirming it
// leads to the main menu, whose credits item rolls the sample folder's credits upwards.
void FirstRunLanguageThenCredits(const std::string& api, int width = 800, int height = 600) {
  GameRun::Options options;
  options.api = api;
  // A first run has no saved display mode: it takes the whole screen.
  options.width = width;
  options.height = height;
  options.dumpEvery = 5;
  options.env["SKARVOLD_STILL_DECORATIONS"] = "1";
  GameRun run(options);
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.ToFrontEnd());
  ASSERT_TRUE(run.WaitSeen("front end: menu LanguageMenu", 30)) << run.Log();
  // Compared only on the test's own screen: the wine session's has another size.
  const Picture language = SettledFrame(run);
  if (language.width == width && language.height == height)
    ExpectMenuGolden(api + "_" + std::to_string(width) + "x" + std::to_string(height) + "_language", language);
  else
    std::printf("language menu drawn at %dx%d, on the session's screen: no golden\n", language.width, language.height);
  ASSERT_EQ(PressIntoMenu(run, "Return"), "MainMenu") << run.Log();
  ASSERT_TRUE(OpenMainMenuItem(run, "CreditsMenu")) << run.Log();
  Picture first = SettledFrame(run);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  Picture second = SettledFrame(run);
  ASSERT_GT(first.width, 0);
  ASSERT_GT(second.width, 0);
  // Large screens are compared at a quarter of their size: the search stays quick.
  const int shrink = width > 800 ? 4 : 1;
  if (shrink > 1) first = testsupport::Shrink(first, shrink), second = testsupport::Shrink(second, shrink);
  // One row of 480 per 30 ms: the second frame lies at least a second, some 33 of those
  // rows (41 real rows at 600 high), further up.
  const auto [shift, share] = BestUpwardShift(first, second, 300 / shrink);
  EXPECT_GE(shift, 20 * height / 600 / shrink) << "the credits did not roll upwards";
  EXPECT_LT(share, 0.02) << "the later frame is not the earlier one moved up";
  EXPECT_GT(testsupport::DifferingShare(first, second, 8), 0.001) << "nothing drawn moved";
  EXPECT_EQ(run.Quit(), 0);
}

TEST(Program, FirstRunLanguageThenCreditsOnOpenGl) { FirstRunLanguageThenCredits("opengl"); }
TEST(Program, FirstRunLanguageThenCreditsOnSdlGpu) { FirstRunLanguageThenCredits("sdl_gpu"); }
TEST(Program, FirstRunLanguageThenCreditsOnOpenGlAt1920By1080) {
  SKV_SKIP_ON_WINDOWS("the wine session's screen is smaller than the test's");
  FirstRunLanguageThenCredits("opengl", 1920, 1080);
}
TEST(Program, FirstRunLanguageThenCreditsOnSdlGpuAt1920By1080) {
  SKV_SKIP_ON_WINDOWS("the wine session's screen is smaller than the test's");
  FirstRunLanguageThenCredits("sdl_gpu", 1920, 1080);
}

// From the options menu into the named one of its first five items: Return opens the
// highlighted one and the log names it; a wrong one is left and the cursor moved one row
// towards the wanted one (a press may be seen twice on a loaded machine, so one at a time).
bool OpenOptionsItem(GameRun& run, const std::string& wanted) {
  const std::vector<std::string> items = {"GraphicsMenu", "SoundMenu", "RecordsMenu", "InputDeviceMenu", "LanguageMenu"};
  const auto want = std::find(items.begin(), items.end(), wanted) - items.begin();
  for (int attempt = 0; attempt < 12; ++attempt) {
    const std::string opened = PressIntoMenu(run, "Return");
    if (opened == wanted) return true;
    if (opened == "MainMenu") {  // the done item: the row after it is the first
      if (!OpenMainMenuItem(run, "OptionsMenu")) return false;
      run.Press("Down", 150, 600);
      continue;
    }
    const auto at = std::find(items.begin(), items.end(), opened) - items.begin();
    if (at == static_cast<long>(items.size()) || PressIntoMenu(run, "Escape") != "OptionsMenu") return false;
    run.Press(want > at ? "Down" : "Up", 150, 600);
  }
  return false;
}

// The controls page and the game-wide championship records as the program draws them,
// reached from the main menu by keys (scripts/update-goldens.sh with
// -R 'host.Program.ControlsAndRecordsPages' writes the goldens).
void ControlsAndRecordsPages(const std::string& api) {
  GameRun::Options options;
  options.api = api;
  options.width = options.windowWidth = 800;
  options.height = options.windowHeight = 600;
  options.dumpEvery = 5;
  GameRun run(options);
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.ToFrontEnd());
  ASSERT_TRUE(run.WaitSeen("front end: menu MainMenu", 30)) << run.Log();
  ASSERT_TRUE(OpenMainMenuItem(run, "OptionsMenu")) << run.Log();
  ASSERT_TRUE(OpenOptionsItem(run, "InputDeviceMenu")) << run.Log();
  ExpectMenuGolden(api + "_controls", SettledFrame(run));
  ASSERT_EQ(PressIntoMenu(run, "Escape"), "OptionsMenu") << run.Log();
  ASSERT_TRUE(OpenOptionsItem(run, "RecordsMenu")) << run.Log();
  ASSERT_EQ(PressIntoMenu(run, "Return"), "ChampionshipRecordsMenu") << run.Log();
  ExpectMenuGolden(api + "_championship_records", SettledFrame(run));
  EXPECT_EQ(run.Quit(), 0);
}

TEST(Program, ControlsAndRecordsPagesOnOpenGl) { ControlsAndRecordsPages("opengl"); }
TEST(Program, ControlsAndRecordsPagesOnSdlGpu) { ControlsAndRecordsPages("sdl_gpu"); }

}  // namespace
