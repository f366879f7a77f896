// A championship's first stage played end to end in the running program, driven by the
// input script: the stage's screens over the replay are paged with Return (the caption,
// the stage's times, the new record, the stage's board, the rally's board) up to the
// stage-end choices of a rally that goes on (the next stage, leave, continue); continue
// asks for a confirmation, whose cursor starts on back, and leads to the front end. Each
// screen is dumped and compared with its reviewed golden.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/profile.h"
#include "fixtures/fixtures.h"
#include "menu_walk.h"
#include "support/game_run.h"
#include "support/pictures.h"

namespace {

using menuwalk::kProfile;
using menuwalk::ProfileBytes;

using testsupport::BootTrace;
using testsupport::WaitFor;

// The sample car finishes at the same step as on a single stage: the script and the
// stage are the same.
constexpr int kFinishStep = 1058;
constexpr int kReplayStart = kFinishStep + 100;
constexpr int kPagePress[] = {kReplayStart + 150, kReplayStart + 190, kReplayStart + 230, kReplayStart + 270,
                              kReplayStart + 310};
// On the stage-end choices: twice down to continue, Return; on the confirmation, up from
// back to continue, Return.
constexpr int kDownPress[] = {kPagePress[4] + 26, kPagePress[4] + 32};
constexpr int kChoosePress = kPagePress[4] + 50;
constexpr int kUpPress = kChoosePress + 26;
constexpr int kConfirmPress = kChoosePress + 50;

struct Screen {
  const char* name;   // the race trace's name of the screen, and the dump's
  int step;
};
const Screen kScreens[] = {{"caption", kPagePress[0] - 20},
                           {"results", kPagePress[0] + 20},
                           {"record", kPagePress[1] + 20},
                           {"stage standings", kPagePress[2] + 20},
                           {"rally standings", kPagePress[3] + 20},
                           {"stage end", kPagePress[4] + 20},
                           {"continue confirm", kChoosePress + 20}};

std::string DumpName(const char* screen) {
  std::string name = screen;
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

std::string ChampionshipScript() {
  std::vector<std::pair<int, std::string>> lines = {
      {125, "Up down"}, {320, "Right down"}, {400, "Right up"}, {kFinishStep + 20, "Up up"}};
  for (const Screen& s : kScreens) lines.emplace_back(s.step, "dump " + DumpName(s.name));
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
  lines.emplace_back(kUpPress, "Up down");
  lines.emplace_back(kUpPress + 2, "Up up");
  lines.emplace_back(kConfirmPress, "Return down");
  lines.emplace_back(kConfirmPress + 2, "Return up");
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string script = "# race step, key, down or up; or race step, dump, name\n";
  for (const auto& [step, what] : lines) script += std::to_string(step) + " " + what + "\n";
  return script;
}

// The screens in the order the race trace shows them.
std::vector<std::string> ScreensShown(const std::string& log) {
  std::vector<std::string> out;
  const std::string key = "race: stage screen ";
  for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
    const size_t from = at + key.size();
    out.push_back(log.substr(from, log.find('\n', from) - from));
  }
  return out;
}

void RunChampionshipStage(const char* api) {
  SCOPED_TRACE(api);
  testsupport::GameRun::Options options;
  options.api = api;
  options.inputScript = ChampionshipScript();
  options.namedDumps = true;
  options.env["SKARVOLD_CHAMPIONSHIP"] = "1";
  options.userFiles[kProfile] = ProfileBytes();
  testsupport::GameRun run(testsupport::GameRun::OnTheFrameClock(options));
  ASSERT_TRUE(run.ToFrontEnd());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(run.StartFromMenus());
  ASSERT_TRUE(run.WaitSeen("front end: championship", 60)) << run.Log();
  ASSERT_TRUE(run.WaitSeen("race: countdown go", 180)) << run.Log();
  ASSERT_TRUE(run.WaitSeen("race: slot 0 mode 10", 240)) << run.Log();
  const size_t bootLines = BootTrace(run.Log()).size();
  // Continue, confirmed, leads back to the front end once the screen faded out.
  ASSERT_TRUE(WaitFor([&] { return run.Seen("race: slot 0 mode 11") && BootTrace(run.Log()).size() > bootLines; }, 120))
      << run.Log();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(run.Quit(60), 0) << run.Output();

  const std::string log = run.Log();
  const std::string finished = "race: slot 0 finished at ";
  const size_t at = log.find(finished);
  ASSERT_NE(at, std::string::npos) << log;
  int finish = 0, finishStep = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + at + finished.size(), "%d step %d", &finish, &finishStep), 2) << log;
  EXPECT_EQ(finishStep, kFinishStep) << log;
  const std::vector<std::string> expected = {"caption",         "results",   "record",          "stage standings",
                                             "rally standings", "stage end", "continue confirm"};
  EXPECT_EQ(ScreensShown(log), expected) << log;
  // The confirmed entry's fade ran before the race moved on.
  const std::string closed = "race: replay closed at step ";
  const size_t closedAt = log.find(closed);
  ASSERT_NE(closedAt, std::string::npos) << log;
  const int closedStep = std::atoi(log.c_str() + closedAt + closed.size());
  EXPECT_GE(closedStep, kConfirmPress);
  EXPECT_LE(closedStep, kConfirmPress + 3);
  // The stage's time is kept in the profile and as its best of the first rally's first
  // stage; the rally goes on, so no rally result is kept yet.
  const fixtures::Bytes pps = fixtures::ReadFile(run.user() / kProfile);
  PlayerProfile profile{};
  ASSERT_TRUE(Profile_Parse(pps.data(), pps.size(), &profile));
  EXPECT_EQ(profile.results.lastStageTime, static_cast<uint32_t>(finish));
  EXPECT_EQ(profile.records.stage[0][0].time, static_cast<uint32_t>(finish));
  EXPECT_EQ(profile.results.rallyTime, 0u);

  if (std::strcmp(api, "null") == 0) {
    EXPECT_FALSE(std::filesystem::exists(run.dumps() / "caption.bmp")) << "only drawn frames are dumped";
    return;
  }
#if !defined(_WIN32)  // the wine session draws at its own screen size
  for (const Screen& s : kScreens) {
    SCOPED_TRACE(s.name);
    const testsupport::Picture shot = testsupport::LoadBmp(run.dumps() / (DumpName(s.name) + ".bmp"));
    ASSERT_FALSE(shot.pixels.empty()) << "no dump after step " << s.step;
    // The shown clock's hundredths and the replay's effects differ a little run to run;
    // the caption stands over the replay alone, whose car the dump catches a frame apart.
    const double share = std::string(s.name) == "caption" ? 0.1 : 0.05;
    testsupport::ExpectLikeGolden(testsupport::Shrink(shot, 4),
                                  "championship_" + std::string(api) + "_" + DumpName(s.name), 24, share);
  }
#endif
}

TEST(Program, AChampionshipStageWalksItsScreensOnOpenGl) { RunChampionshipStage("opengl"); }
TEST(Program, AChampionshipStageWalksItsScreensOnSdlGpu) { RunChampionshipStage("sdl_gpu"); }
TEST(Program, AChampionshipStageWalksItsScreensOnTheNullBackEnd) { RunChampionshipStage("null"); }

}  // namespace
