// Two time trials of the sample stage in a row in the running program: the first, driven
// by the input script, sets the stage's record and writes its run as the ghost file in
// the user folder; back at the front end a second time trial loads that file and races
// it, the ghost car driving the first run from the green light.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/game_run.h"

namespace {

using testsupport::BootTrace;
using testsupport::WaitFor;

// The sample car's finish under the throttle and the right turn at the corner; the
// recordings stop 100 steps later and the replay begins.
constexpr int kFinishStep = 1002;
constexpr int kReplayStart = kFinishStep + 100;
// A time trial's screens over the replay: the caption, the new record and the stage's
// board (the new driver has a name), then the stage-end choices (leave, main menu,
// continue), where two presses of Down pick continue.
constexpr int kPagePress[] = {kReplayStart + 150, kReplayStart + 190, kReplayStart + 230};
constexpr int kDownPress[] = {kPagePress[2] + 26, kPagePress[2] + 32};
constexpr int kChoosePress = kPagePress[2] + 70;

std::string TimeTrialScript() {
  std::vector<std::pair<int, std::string>> lines = {
      {125, "Up down"}, {320, "Right down"}, {400, "Right up"}, {kFinishStep + 20, "Up up"}};
  for (int step : kPagePress) {
    lines.emplace_back(step, "Return down");
    lines.emplace_back(step + 2, "Return up");
  }
  for (int step : kDownPress) {
    lines.emplace_back(step, "Down down");
    lines.emplace_back(step + 2, "Down up");
  }
  lines.emplace_back(kChoosePress, "Return down");
  lines.emplace_back(kChoosePress + 2, "Return up");
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string script = "# race step, key, down or up\n";
  for (const auto& [step, what] : lines) script += std::to_string(step) + " " + what + "\n";
  return script;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(Program, ASecondTimeTrialRacesTheGhostOfTheFirst) {
  testsupport::GameRun::Options options;
  options.api = "null";
  options.inputScript = TimeTrialScript();
  options.env["SKARVOLD_TIME_TRIAL"] = "1";
  testsupport::GameRun run(testsupport::GameRun::OnTheFrameClock(options));
  ASSERT_TRUE(run.ToFrontEnd());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // The sample folder's stages are low detail: the ghost file ends in L.
  const std::filesystem::path ghostFile = run.user() / "replays" / "FIN01L.grp";
  EXPECT_FALSE(std::filesystem::exists(ghostFile));

  ASSERT_TRUE(run.StartFromMenus());
  ASSERT_TRUE(run.WaitSeen("front end: time trial with the ghost", 60)) << run.Log();
  ASSERT_TRUE(run.WaitSeen("race: countdown go", 180)) << run.Log();
  ASSERT_TRUE(run.WaitSeen("race: time trial record ", 240)) << run.Log();
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(ghostFile); }, 10)) << run.Log();
  // Continue, chosen on the stage-end screens, leads back to the front end.
  const size_t bootLines = BootTrace(run.Log()).size();
  ASSERT_TRUE(WaitFor([&] { return BootTrace(run.Log()).size() > bootLines; }, 120)) << run.Log();
  std::this_thread::sleep_for(std::chrono::seconds(1));

  ASSERT_TRUE(run.StartFromMenus());
  ASSERT_TRUE(WaitFor([&] { return Count(run.Log(), "race: countdown go") >= 2; }, 180)) << run.Log();
  // The ghost is the last car: the player's is 0, the ghost's 1.
  ASSERT_TRUE(run.WaitSeen("race: replay car 1 plays entry 0", 30)) << run.Log();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(run.Quit(60), 0) << run.Output();

  const std::string log = run.Log();
  const std::string record = "race: time trial record ";
  const size_t at = log.find(record);
  ASSERT_NE(at, std::string::npos) << log;
  const std::string finished = "race: slot 0 finished at ";
  const size_t finishAt = log.find(finished);
  ASSERT_NE(finishAt, std::string::npos) << log;
  EXPECT_EQ(std::atoi(log.c_str() + at + record.size()), std::atoi(log.c_str() + finishAt + finished.size()))
      << "the record is the first run's finish";
  EXPECT_NE(log.find("by slot 0 saved as .\\replays\\FIN01L.grp"), std::string::npos) << log;
  EXPECT_EQ(Count(log, record), 1u) << "the second run did not finish";
  // The first run had no ghost to race: the ghost plays only in the second.
  const std::string started = "front end: time trial with the ghost";
  const size_t secondStart = log.find(started, log.find(started) + 1);
  ASSERT_NE(secondStart, std::string::npos) << log;
  EXPECT_EQ(Count(log, "race: replay car 1 plays"), 1u) << log;
  EXPECT_GT(log.find("race: replay car 1 plays"), secondStart) << log;
  ASSERT_TRUE(std::filesystem::exists(ghostFile));
  EXPECT_GT(std::filesystem::file_size(ghostFile), 312u);
}

}  // namespace
