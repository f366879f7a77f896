// The root menus as the program draws them: the main menu at rest, then the quit question
// over it, on each drawing back end and at a small and a large screen, against goldens
// reviewed by looking at them (kept at a quarter size; scripts/update-goldens.sh with
// -R host.Program.RootMenus writes them). The title bar's idle clock changes from run to
// run and is left out.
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

void ExpectMenuGolden(const std::string& name, Picture shot) {
  SCOPED_TRACE(name);
  ASSERT_GT(shot.width, 0);
  // The idle clock: from x 539 of 640 to the right edge, above y 50 of 480.
  for (int y = 0; y < 50 * shot.height / 480; ++y)
    for (int x = 539 * shot.width / 640 - 2; x < shot.width; ++x) shot.pixels[static_cast<size_t>(y) * shot.width + x] = 0;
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

}  // namespace
