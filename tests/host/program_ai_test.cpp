// An arcade race against computer cars in the running program: started from the front
// end, the three computer cars drive off along the course while the player waits on the
// line; the race trace follows their progress and two frames show them on the way.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "support/game_run.h"
#include "support/pictures.h"

namespace {

using testsupport::WaitFor;

// "ai car C step S point P passed N" lines: car -> step -> points passed.
std::map<int, std::map<int, int>> Progress(const std::string& log) {
  std::map<int, std::map<int, int>> out;
  const std::string key = "race: ai car ";
  for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
    int car = 0, step = 0, point = 0, passed = 0;
    if (std::sscanf(log.c_str() + at + key.size(), "%d step %d point %d passed %d", &car, &step, &point, &passed) == 4)
      out[car][step] = passed;
  }
  return out;
}

TEST(Program, AnArcadeRaceShowsTheComputerCarsDriving) {
  testsupport::GameRun::Options options;
  options.env["SKARVOLD_ARCADE_RACE"] = "3";
  // The player pulls away and rolls to a stop; the computer cars pass it, in view of
  // its chase camera.
  options.inputScript = "125 Up down\n140 Up up\n200 dump passing\n300 dump ahead\n";
  options.namedDumps = true;
  testsupport::GameRun run(testsupport::GameRun::OnTheFrameClock(options));
  ASSERT_TRUE(run.ToFrontEnd());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(run.StartFromMenus());
  ASSERT_TRUE(run.WaitSeen("front end: arcade race against 3 computer cars", 30)) << run.Log();
  ASSERT_TRUE(run.WaitSeen("race: countdown go", 180)) << run.Log();
  ASSERT_TRUE(run.WaitSeen("race: ai car 3 step 450 ", 120)) << run.Log();
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(run.dumps() / "ahead.bmp"); }, 30));
  const std::string log = run.Log();
  EXPECT_EQ(run.Quit(60), 0) << run.Output();

  // Cars 1-3 are driven. By step 400 they have moved on from where they were at step
  // 200; one car may still be caught behind the player's, which stopped in its way.
  const auto progress = Progress(log);
  EXPECT_EQ(progress.count(0), 0u) << "the player's car has no driver";
  int moving = 0;
  for (int car = 1; car <= 3; ++car) {
    SCOPED_TRACE(car);
    ASSERT_EQ(progress.count(car), 1u) << log;
    const auto& steps = progress.at(car);
    ASSERT_TRUE(steps.count(200) && steps.count(400)) << log;
    moving += steps.at(400) > steps.at(200) + 5 ? 1 : 0;
  }
  EXPECT_GE(moving, 2) << log;
  EXPECT_EQ(progress.count(4), 0u) << "three computer cars";

  // The goldens are of the Linux screen; the Windows session's differs in size.
#ifndef _WIN32
  // The frames, shrunk, against their goldens: the computer cars going past the player
  // and, later, further down the road.
  for (const char* name : {"passing", "ahead"}) {
    SCOPED_TRACE(name);
    const testsupport::Picture frame = testsupport::LoadBmp(run.dumps() / (std::string(name) + ".bmp"));
    ASSERT_FALSE(frame.pixels.empty());
    // Frames differ a little run to run (interpolation, software renderers).
    testsupport::ExpectLikeGolden(testsupport::Shrink(frame, 4), "arcade_" + std::string(name), 24, 0.05);
  }
#endif
}

}  // namespace
