// The championship's end in the running program on the sample folder, on the real back
// ends: the end run (a championship's race made the end run by the test aid) replays and
// fireworks go up over it, rising with their trails, bursting into coloured sparks and
// flashing the scene's light; then its menu stands and reveals its caption over them, the
// title first, then its second part, then the player's place; Return leaves for the main
// menu. Frames from the rise, the bursts and each stage of the reveal are compared with
// their reviewed goldens.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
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
  int step;
  int leastSparks;  // coloured pixels of shells, trails and sparks at the least
};
// Race steps: the shells rise 25 steps from their launch and burst; one goes up every frame.
const Shot kFireworks[] = {{"fireworks_rising", 20, 40}, {"fireworks_bursts", 45, 200}, {"fireworks_full_sky", 90, 200}};
// Frames after the menu first stands; its reveal runs 200 steps.
const Shot kReveal[] = {{"champend_title", 70, 0}, {"champend_heading", 120, 0}, {"champend_caption", 230, 0}};

// Pixels far from grey and bright: the fireworks' colours, where the night sky, the
// clouds and the car are all near grey or dark.
[[maybe_unused]] int ColouredPixels(const testsupport::Picture& p) {  // unused where pictures are not compared
  int n = 0;
  for (uint32_t c : p.pixels) {
    const int r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
    const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
    n += hi >= 120 && hi - lo >= 80;
  }
  return n;
}

std::string Script() {
  std::string script = "# race step, dump, name\n";
  for (const Shot& s : kFireworks) script += std::to_string(s.step) + " dump " + s.name + "\n";
  script += "wait race: championship end menu\n";
  for (const Shot& s : kReveal) script += std::to_string(s.step) + " dump " + s.name + "\n";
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
  testsupport::GameRun::OnTheFrameClock(options, 1, 1);
  testsupport::GameRun run(options);
  ASSERT_TRUE(run.ToFrontEnd());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(run.StartFromMenus());
  ASSERT_TRUE(run.WaitSeen("front end: championship", 60)) << run.Log();
  ASSERT_TRUE(run.WaitSeen("race: championship end menu", 240)) << run.Log();
  // Return leaves the end for the main menu.
  ASSERT_TRUE(WaitFor([&] { return CountOf(run.Log(), "\nfront end: menu MainMenu") >= 2; }, 120)) << run.Log();
  EXPECT_EQ(run.Quit(60), 0) << run.Output();
  const std::string log = run.Log();
  EXPECT_EQ(log.find("is not in the archive"), std::string::npos) << "the fireworks' sounds load";
  const size_t menu = log.find("\nrace: championship end menu");
  EXPECT_LT(log.find("\nrace: replay car 0 plays entry 0"), menu) << log;
  EXPECT_LT(menu, log.find("\nrace: replay closed at step ", menu)) << log;
#if !defined(_WIN32)  // the wine session draws at its own screen size
  for (const auto* shots : {&kFireworks, &kReveal}) {
    for (const Shot& s : *shots) {
      SCOPED_TRACE(s.name);
      const testsupport::Picture shot = testsupport::LoadBmp(run.dumps() / (std::string(s.name) + ".bmp"));
      ASSERT_FALSE(shot.pixels.empty()) << "no dump at step " << s.step;
      EXPECT_GE(ColouredPixels(shot), s.leastSparks);
      // The shells' headings and colours come from the frame clock's seed.
      const std::string name = s.name;
      const size_t cut = name.find('_');
      testsupport::ExpectLikeGolden(testsupport::Shrink(shot, 4),
                                    name.substr(0, cut) + "_" + api + name.substr(cut), 24, 0.05);
    }
  }
#endif
}

TEST(Program, TheChampionshipEndShowsFireworksAndRevealsItsCaptionOnOpenGl) { RunChampionshipEnd("opengl"); }
TEST(Program, TheChampionshipEndShowsFireworksAndRevealsItsCaptionOnSdlGpu) { RunChampionshipEnd("sdl_gpu"); }

}  // namespace
