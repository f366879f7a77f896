// Replays in the running program: left alone, the title gives way to the menu, the menu
// to the sample folder's demo run, which a key ends; then a stage is recorded from the
// green light and plays back after the finish, where the viewer keys move the camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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

// A dump written since the last drop: the one before the newest, which may still be
// being written.
std::filesystem::path NextDump(testsupport::GameRun& run) {
  std::vector<std::filesystem::path> shots;
  WaitFor([&] { return (shots = run.Dumps()).size() >= 2; }, 150);
  EXPECT_GE(shots.size(), 2u) << "no frames dumped";
  return shots.size() < 2 ? std::filesystem::path() : shots[shots.size() - 2];
}

// The log from the first `marker` on; empty until it is written.
std::string LogFrom(const testsupport::GameRun& run, const std::string& marker) {
  const std::string log = run.Log();
  const size_t at = log.find(marker);
  return at == std::string::npos ? std::string() : log.substr(at);
}

// The camera of view 0 the trace last reported (it reports changes), -1 when none.
int LastCamera(const std::string& text) {
  const std::string key = "race: view 0 camera ";
  const size_t at = text.rfind(key);
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size());
}

// Throttle and the right turn at the sample stage's corner, which bring the car to the
// finish: late after the green light, as the demo's steps run the same script first and
// must not reach it.
constexpr const char* kRaceScript = "600 Up down\n795 Right down\n875 Right up\n";

TEST(Program, IdleOnTheMenuPlaysTheDemoThenAStagePlaysBackUnderTheViewerKeys) {
  SKV_SKIP_ON_WINDOWS("the wine session draws at its own screen size, not the test's");
  testsupport::GameRun::Options options;
  options.dumpEvery = 10;
  options.inputScript = kRaceScript;
  options.env["SKARVOLD_DEMO_IDLE_MS"] = "4000";
  testsupport::GameRun run(options);
  ASSERT_TRUE(run.ok());

  // A first run: a language is chosen, then nothing is pressed on the main menu.
  ASSERT_TRUE(WaitFor([&] { return FrontEndEntries(run.Log()) >= 1; }, 200)) << run.Log();
  ASSERT_TRUE(run.WaitSeen("front end: menu LanguageMenu", 30)) << run.Log();
  run.Press("Return");
  ASSERT_TRUE(run.WaitSeen("front end: menu MainMenu", 30)) << run.Log();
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
  EXPECT_FALSE(run.Seen("race: replay car 0 records")) << "the demo records nothing";

  run.Press("space");
  ASSERT_TRUE(WaitFor([&] { return FrontEndEntries(run.Log()) >= 2; }, 180)) << "no way back\n" << run.Log();
  run.DropDumps();
  const auto back = testsupport::LoadBmp(NextDump(run));
  ASSERT_FALSE(back.pixels.empty());
  // The menu again: far closer to the first menu than the race was (its fade may differ).
  EXPECT_LT(testsupport::DifferingShare(menu, back, 24), raceShare / 5) << "the menu did not come back";

  // A stage, recorded from the green light; the script steers it home.
  ASSERT_TRUE(run.StartFromMenus());
  ASSERT_TRUE(WaitFor([&] { run.DropDumps(); return run.Seen("race: countdown go"); }, 180)) << run.Log();
  EXPECT_TRUE(run.Seen("race: replay car 0 records")) << run.Log();
  const std::string replayStart = "race: slot 0 mode 10";
  ASSERT_TRUE(WaitFor([&] { run.DropDumps(); return run.Seen(replayStart); }, 300)) << run.Log();
  ASSERT_TRUE(WaitFor([&] { return LogFrom(run, replayStart).find("race: replay car 0 plays entry 0") !=
                                    std::string::npos; }, 30))
      << "the recording does not play back\n" << run.Log();
  EXPECT_TRUE(run.Seen("race: replay car 0 recorded 1 entries")) << run.Log();

  // The finish put the camera trackside; the viewer's camera key takes it to the chase
  // camera and back.
  EXPECT_EQ(LastCamera(run.Log()), 7) << LogFrom(run, replayStart);
  run.Press("F1");
  EXPECT_TRUE(WaitFor([&] { return LastCamera(run.Log()) == 4; }, 20)) << LogFrom(run, replayStart);
  run.Press("F1");
  EXPECT_TRUE(WaitFor([&] { return LastCamera(run.Log()) == 7; }, 20)) << LogFrom(run, replayStart);
  // The next-car key has no other car to follow in a one-car stage: the view stays.
  run.Press("F2", 300, 500);
  EXPECT_EQ(LastCamera(run.Log()), 7);
  run.DropDumps();
  EXPECT_EQ(run.Quit(), 0);
}

}  // namespace
