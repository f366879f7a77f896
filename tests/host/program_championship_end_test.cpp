// The championship's end screens on the real back ends: the end run (a championship's race
// made the end run by the test aid) replays under the fireworks, then its menu stands and
// reveals its caption over them, the title first, then its second part, then the player's
// place; Return leaves for the main menu. A frame at each stage of the reveal is compared
// with its reviewed golden.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/game_run.h"
#include "support/pictures.h"

namespace {

using testsupport::CountOf;
using testsupport::WaitFor;

struct Shot {
  const char* name;
  int step;  // frames after the menu first stands; its reveal runs 200 steps
};
const Shot kShots[] = {{"title", 70}, {"heading", 120}, {"caption", 230}};

std::string Script() {
  std::string script = "wait race: championship end menu\n";
  for (const Shot& s : kShots) script += std::to_string(s.step) + " dump champend_" + s.name + "\n";
  return script + "260 Return down\n262 Return up\n";
}

void RunChampionshipEnd(const char* api) {
  SCOPED_TRACE(api);
  testsupport::GameRun::Options options;
  options.api = api;
  options.inputScript = Script();
  options.namedDumps = true;
  options.env["SKARVOLD_CHAMPIONSHIP"] = "1";
  options.env["SKARVOLD_CHAMPIONSHIP_END"] = "1";
  // Frames are steps however long they take to draw: the end's replay is long.
  options.env["SKARVOLD_FRAME_MS"] = "40";
  options.env["SKARVOLD_DEMO_IDLE_MS"] = "600000";  // the frame clock must not start the demo
  testsupport::GameRun run(options);
  ASSERT_TRUE(run.ToFrontEnd());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(run.StartFromMenus());
  ASSERT_TRUE(run.WaitSeen("race: championship end menu", 240)) << run.Log();
  // Return leaves the end for the main menu.
  ASSERT_TRUE(WaitFor([&] { return CountOf(run.Log(), "\nfront end: menu MainMenu") >= 2; }, 120)) << run.Log();
  EXPECT_EQ(run.Quit(60), 0) << run.Output();
  const std::string log = run.Log();
  const size_t menu = log.find("\nrace: championship end menu");
  EXPECT_LT(log.find("\nrace: replay car 0 plays entry 0"), menu) << log;
  EXPECT_LT(menu, log.find("\nrace: replay closed at step ", menu)) << log;
#if !defined(_WIN32)  // the wine session draws at its own screen size
  for (const Shot& s : kShots) {
    SCOPED_TRACE(s.name);
    const testsupport::Picture shot = testsupport::LoadBmp(run.dumps() / (std::string("champend_") + s.name + ".bmp"));
    ASSERT_FALSE(shot.pixels.empty()) << "no dump at step " << s.step;
    // The fireworks' shells come from the frame clock's seed.
    testsupport::ExpectLikeGolden(testsupport::Shrink(shot, 4), "champend_" + std::string(api) + "_" + s.name, 24,
                                  0.05);
  }
#endif
}

TEST(Program, TheChampionshipEndRevealsItsCaptionOnOpenGl) { RunChampionshipEnd("opengl"); }
TEST(Program, TheChampionshipEndRevealsItsCaptionOnSdlGpu) { RunChampionshipEnd("sdl_gpu"); }

}  // namespace
