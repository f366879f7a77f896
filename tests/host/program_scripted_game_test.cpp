// A first run played by one input script and nothing else, on each back end: the
// script waits for each menu's log line and presses Return, drives the stage from its
// green light to the finish, pages the stage's screens and takes the stage end's first
// choice, the stage again.
// No key reaches the window: what the run shows is what the script alone makes of it,
// even on the null back end, which draws nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/game_run.h"

namespace {

using testsupport::LinesAfter;

using testsupport::CountOf;
using testsupport::WaitFor;

// The road a first run takes to a single stage: the menus the log names, in order.
const std::vector<std::string> kMenus = {
    "LanguageMenu",     "MainMenu",      "RallyModeMenu",   "StageDifficultyMenu", "StagePlayersMenu",
    "PlayerSetupMenu",  "DriverCodeMenu", "CarSelectMenu",  "TransmissionMenu",    "RallySelectMenu",
    "StageSelectMenu",  "StageWeatherMenu"};
const std::vector<std::string> kScreens = {"caption", "results", "record", "stage standings", "stage end"};

// A press 40 frames after each line the run waits for: the menu's slide is over by then.
std::string Press(const std::string& waitFor) {
  return "wait " + waitFor + "\n40 Return down\n42 Return up\n";
}

std::string FirstRunScript() {
  std::string script = "# one player's first run: the menus, the first stage and its screens\n";
  for (const std::string& menu : kMenus) {
    if (menu == "DriverCodeMenu") {
      // The driver code's keyboard: three letters on the first key, then its end key.
      script += "wait front end: menu DriverCodeMenu\n";
      for (int i = 0; i < 4; ++i)
        script += std::to_string(40 + 30 * i) + " Return down\n" + std::to_string(42 + 30 * i) + " Return up\n";
    } else {
      script += Press("front end: menu " + menu);
    }
  }
  // The stage from the green light: full throttle, right at the corner, to the finish.
  script += "next race\n125 Up down\n320 Right down\n400 Right up\n1078 Up up\n";
  for (size_t i = 0; i < kScreens.size(); ++i) script += Press("race: stage screen");
  return script;
}


void PlayAFirstRun(const char* api) {
  SCOPED_TRACE(api);
  testsupport::GameRun::Options options;
  options.api = api;
  options.firstProfile = false;
  options.inputScript = FirstRunScript();
  options.env["SKARVOLD_TRACE_INPUT"] = "1";
  testsupport::GameRun run(testsupport::GameRun::OnTheFrameClock(options));
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.WaitSeen("front end: start race, game mode 2", 240)) << run.Log();
  ASSERT_TRUE(run.WaitSeen("race: slot 0 finished at ", 240)) << run.Log();
  ASSERT_TRUE(run.WaitSeen("race: stage screen stage end", 120)) << run.Log();
  // A single stage's end offers the stage again first: the script's last press takes it.
  ASSERT_TRUE(WaitFor([&] { return CountOf(run.Log(), "race: countdown go") >= 2; }, 120)) << run.Log();
  EXPECT_EQ(run.Quit(60), 0) << run.Output();

  const std::string log = run.Log();
  std::vector<std::string> menus = LinesAfter(log, "front end: menu ");
  ASSERT_GT(menus.size(), kMenus.size()) << log;
  EXPECT_EQ(std::vector<std::string>(menus.begin(), menus.begin() + kMenus.size()), kMenus) << log;
  EXPECT_EQ(menus[kMenus.size()], "StartRaceMenu") << log;
  EXPECT_EQ(LinesAfter(log, "race: stage screen "), kScreens) << log;
  EXPECT_EQ(CountOf(log, "input: the script's next race starts"), 1u) << log;
  EXPECT_NE(log.find("race: car 0 line 1 lap 0"), std::string::npos) << "the script drove the car\n" << log;
  EXPECT_LT(log.find("front end: start race"), log.find("race: countdown go"));
  EXPECT_LT(log.find("race: slot 0 finished at "), log.find("race: stage screen caption"));
}

TEST(Program, AFirstRunIsPlayedByOneScriptOnTheNullBackEnd) { PlayAFirstRun("null"); }
TEST(Program, AFirstRunIsPlayedByOneScriptOnOpenGl) { PlayAFirstRun("opengl"); }
TEST(Program, AFirstRunIsPlayedByOneScriptOnSdlGpu) { PlayAFirstRun("sdl_gpu"); }

}  // namespace
