// The attract demo in the running program: left alone, the title gives way to the
// menu, the menu to the sample folder's demo run; a key ends it and the menu returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/game_run.h"
#include "support/pictures.h"

namespace {

using testsupport::BootTrace;
using testsupport::WaitFor;

int FrontEndEntries(const std::string& log) {
  const auto trace = BootTrace(log);
  return static_cast<int>(std::count_if(trace.begin(), trace.end(), [](const auto& s) { return s.first == 6; }));
}

// The newest dump once one has been written since the last drop.
std::filesystem::path NextDump(testsupport::GameRun& run) {
  std::vector<std::filesystem::path> shots;
  WaitFor([&] { return (shots = run.Dumps()).size() >= 2; }, 150);
  EXPECT_GE(shots.size(), 2u) << "no frames dumped";
  return shots.empty() ? std::filesystem::path() : shots.back();
}

TEST(Program, IdleOnTheMenuPlaysTheDemoRunUntilAKeyEndsIt) {
  SKV_SKIP_ON_WINDOWS("the wine session draws at its own screen size, not the test's");
  testsupport::GameRun::Options options;
  options.dumpEvery = 10;
  options.env["SKARVOLD_DEMO_IDLE_MS"] = "4000";
  testsupport::GameRun run(options);
  ASSERT_TRUE(run.ok());

  // Nothing is pressed from the start on.
  ASSERT_TRUE(WaitFor([&] { return FrontEndEntries(run.Log()) >= 1; }, 200)) << run.Log();
  run.DropDumps();
  const auto menu = testsupport::LoadBmp(NextDump(run));
  ASSERT_FALSE(menu.pixels.empty());

  ASSERT_TRUE(run.WaitSeen("slot 0 mode 13", 240)) << "the demo never started\n" << run.Log();
  EXPECT_TRUE(run.Seen("rpl loaded")) << "the demo run was not loaded\n" << run.Log();
  run.DropDumps();
  const auto early = testsupport::LoadBmp(NextDump(run));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  run.DropDumps();
  const auto later = testsupport::LoadBmp(NextDump(run));
  ASSERT_FALSE(early.pixels.empty());
  ASSERT_FALSE(later.pixels.empty());
  // The race is drawn, not the menu, and the recorded car moves the picture on.
  const double raceShare = testsupport::DifferingShare(menu, early, 24);
  EXPECT_GT(raceShare, 0.2);
  EXPECT_GT(testsupport::DifferingShare(early, later, 24), 0.01);
  EXPECT_EQ(FrontEndEntries(run.Log()), 1) << "the demo ended by itself too soon";

  run.Press("space");
  ASSERT_TRUE(WaitFor([&] { return FrontEndEntries(run.Log()) >= 2; }, 180)) << "no way back\n" << run.Log();
  run.DropDumps();
  const auto back = testsupport::LoadBmp(NextDump(run));
  ASSERT_FALSE(back.pixels.empty());
  // The menu again: far closer to the first menu than the race was (its fade may differ).
  EXPECT_LT(testsupport::DifferingShare(menu, back, 24), raceShare / 5) << "the menu did not come back";
  EXPECT_EQ(run.Quit(), 0);
}

}  // namespace
