// The championship's end in the running program on the sample folder: the end's recorded
// run replays and fireworks go up over it, rising with their trails, bursting into
// coloured sparks and flashing the scene's light. Frames from the rise and the bursts
// are dumped and compared with their reviewed goldens.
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

using testsupport::WaitFor;

struct Shot {
  const char* name;
  int step;
  int leastSparks;  // coloured pixels of shells, trails and sparks at the least
};
// The shells rise 25 steps from their launch and burst; one goes up every frame.
const Shot kShots[] = {{"rising", 20, 40}, {"bursts", 45, 200}, {"full_sky", 90, 200}};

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
  for (const Shot& s : kShots) script += std::to_string(s.step) + " dump fireworks_" + s.name + "\n";
  return script;
}

void RunChampionshipEnd(const char* api) {
  SCOPED_TRACE(api);
  testsupport::GameRun::Options options;
  options.api = api;
  options.inputScript = Script();
  options.namedDumps = true;
  options.env["SKARVOLD_CHAMPIONSHIP"] = "1";
  options.env["SKARVOLD_CHAMPIONSHIP_END"] = "1";
  testsupport::GameRun run(options);
  ASSERT_TRUE(run.ToFrontEnd());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(run.StartFromMenus());
  ASSERT_TRUE(run.WaitSeen("front end: championship", 60)) << run.Log();
  ASSERT_TRUE(run.WaitSeen("race: slot 0 mode 10", 240)) << run.Log();
  const std::filesystem::path last = run.dumps() / (std::string("fireworks_") + kShots[2].name + ".bmp");
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(last); }, 120)) << run.Log();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(run.Quit(60), 0) << run.Output();
  EXPECT_EQ(run.Log().find("is not in the archive"), std::string::npos) << "the fireworks' sounds load";
#if !defined(_WIN32)  // the wine session draws at its own screen size
  for (const Shot& s : kShots) {
    SCOPED_TRACE(s.name);
    const testsupport::Picture shot =
        testsupport::LoadBmp(run.dumps() / (std::string("fireworks_") + s.name + ".bmp"));
    ASSERT_FALSE(shot.pixels.empty()) << "no dump at step " << s.step;
    EXPECT_GE(ColouredPixels(shot), s.leastSparks);
    // The shells' headings and colours come from the frame clock's seed.
    testsupport::ExpectLikeGolden(testsupport::Shrink(shot, 4),
                                  "fireworks_" + std::string(api) + "_" + s.name, 24, 0.05);
  }
#endif
}

TEST(Program, TheChampionshipEndShowsFireworksOnOpenGl) { RunChampionshipEnd("opengl"); }
TEST(Program, TheChampionshipEndShowsFireworksOnSdlGpu) { RunChampionshipEnd("sdl_gpu"); }

}  // namespace
