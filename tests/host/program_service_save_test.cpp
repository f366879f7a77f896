// A championship played through a save in the running program: started at its second
// stage, which the input script drives to its finish and pages on to the next stage; the
// service area before the third stage saves the game through its save item and quits to
// the front end, whose load-game list loads the save back. The loaded game's service
// repairs the body and leads on to the third stage, whose car the same script drives
// through its first line: the loaded game takes the player's keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/profile.h"
#include "core/savegame.h"
#include "fixtures/fixtures.h"
#include "menu_walk.h"
#include "support/game_run.h"

namespace {

using menuwalk::kProfile;
using menuwalk::ProfileBytes;
using menuwalk::MoveCursor;

using testsupport::CountOf;
using testsupport::WaitFor;

// The stage as the championship's own run drives it: its finish step, then the
// stage's five screens paged with Return and the first stage-end choice (the next stage).
constexpr int kFinishStep = 1058;
constexpr int kReplayStart = kFinishStep + 100;
constexpr int kPagePress[] = {kReplayStart + 150, kReplayStart + 190, kReplayStart + 230, kReplayStart + 270,
                              kReplayStart + 310};
constexpr int kChoosePress = kPagePress[4] + 50;
constexpr int kDriveStart = 125;

// The drive of one stage: from the green light, a right turn at the corner, to the finish.
void Drive(std::vector<std::pair<int, std::string>>* lines) {
  lines->emplace_back(kDriveStart, "Up down");
  lines->emplace_back(320, "Right down");
  lines->emplace_back(400, "Right up");
  lines->emplace_back(kFinishStep + 20, "Up up");
}

// The second stage driven and paged to the next stage's choice; the loaded game's stage
// driven the same way from its own start.
std::string Script() {
  std::vector<std::pair<int, std::string>> lines;
  Drive(&lines);
  for (int step : kPagePress) {
    lines.emplace_back(step, "Return down");
    lines.emplace_back(step + 2, "Return up");
  }
  lines.emplace_back(kChoosePress, "Return down");
  lines.emplace_back(kChoosePress + 2, "Return up");
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string script = "# race step, key, down or up\n";
  for (const auto& [step, what] : lines) script += std::to_string(step) + " " + what + "\n";
  script += "next race\n";
  lines.clear();
  Drive(&lines);
  for (const auto& [step, what] : lines) script += std::to_string(step) + " " + what + "\n";
  return script;
}

// Presses `key` until the service logs `state` ("menu M item I value V"), a few times at most:
// a press that lands while a panel moves is not taken.
bool ServiceKey(testsupport::GameRun& run, const char* key, const std::string& state) {
  const std::string line = "service: " + state + "\n";
  const size_t before = CountOf(run.Log(), line);
  for (int tries = 0; tries < 5; ++tries) {
    run.Press(key, 150, 0);
    if (WaitFor([&] { return CountOf(run.Log(), line) > before; }, 3)) return true;
  }
  return false;
}

// Return until the front end shows `menu`, waiting for each menu a press leads to.
bool ReturnUntil(testsupport::GameRun& run, const std::string& menu, int presses) {
  for (int i = 0; i < presses && testsupport::ShownMenu(run.Log()) != menu; ++i) {
    const size_t shown = CountOf(run.Log(), "front end: menu ");
    run.Press("Return", 200, 100);
    WaitFor([&] { return CountOf(run.Log(), "front end: menu ") > shown; }, 15);
  }
  return testsupport::ShownMenu(run.Log()) == menu;
}

size_t Finishes(const std::string& log) { return CountOf(log, "race: slot 0 finished at "); }

TEST(Program, AChampionshipSavedInTheServiceIsLoadedAndDrivenOnOnOpenGl) {
  testsupport::GameRun::Options options;
  options.api = "opengl";
  options.inputScript = Script();
  options.env["SKARVOLD_CHAMPIONSHIP"] = "1";
  options.env["SKARVOLD_SERVICE_AUTO_FINISH"] = "0";  // the turns wait for their keys
  options.env["SKARVOLD_SERVICE_ITEM"] = "3";         // and open on the finish item
  options.env["SKARVOLD_TRACE_INPUT"] = "1";
  options.userFiles[kProfile] = ProfileBytes();
  testsupport::GameRun run(options);
  ASSERT_TRUE(run.ToFrontEnd());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Return through the menus; on the stages, right once to the second.
  bool moved = false;
  ASSERT_TRUE(testsupport::ReturnToStart(
      [&] {
        if (!moved && testsupport::ShownMenu(run.Log()) == "StageSelectMenu") {
          std::this_thread::sleep_for(std::chrono::milliseconds(1500));
          run.Press("Right", 150, 1000);
          moved = true;
        }
        run.Press("Return", 200, 100);
      },
      [&] { return run.Log(); }));
  ASSERT_TRUE(run.Seen("front end: stage 1 of rally 0")) << run.Log();

  // A service before the championship's first stage is finished at once.
  ASSERT_TRUE(WaitFor([&] { return run.Seen("service: menu 0 item 3 value 0") || run.Seen("race: countdown go"); }, 180))
      << run.Log();
  for (int tries = 0; tries < 5 && !run.Seen("race: countdown go") && !run.Seen("service: left for the next stage");
       ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    run.Press("Return", 150, 0);
    run.WaitSeen("service: left for the next stage", 5);
  }
  const size_t servicesBefore = CountOf(run.Log(), "service: turn of player 0");

  // The second stage, driven and paged by the script, on to the service.
  ASSERT_TRUE(WaitFor([&] { return Finishes(run.Log()) >= 1; }, 240)) << run.Log();
  ASSERT_TRUE(WaitFor([&] { return CountOf(run.Log(), "service: turn of player 0") > servicesBefore; }, 120))
      << run.Log();
  ASSERT_TRUE(WaitFor([&] { return CountOf(run.Log(), "service: menu 0 item 3 value 0\n") > servicesBefore; }, 30))
      << run.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  // Right to the save item, down to a new save (its name left empty), Return.
  ASSERT_TRUE(ServiceKey(run, "Right", "menu 0 item 4 value 0")) << run.Log();
  ASSERT_TRUE(ServiceKey(run, "Down", "menu 0 item 4 value 1")) << run.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(ServiceKey(run, "Return", "menu 2 item -1 value 0")) << run.Log();
  ASSERT_TRUE(run.Seen("save: wrote ")) << run.Log();
  // The message goes back to the bar; Right to quit, on round to its yes, Return.
  ASSERT_TRUE(ServiceKey(run, "Return", "menu 0 item 4 value 1")) << run.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(ServiceKey(run, "Right", "menu 0 item 5 value 1")) << run.Log();
  ASSERT_TRUE(ServiceKey(run, "Down", "menu 0 item 5 value 0")) << run.Log();
  const size_t menus = CountOf(run.Log(), "front end: menu ");
  run.Press("Return", 150, 0);
  ASSERT_TRUE(run.WaitSeen("service: quit to the front end", 30)) << run.Log();

  // The front end's load-game list holds the save and loads it.
  // The rally modes open on the game's own mode, the championship.
  ASSERT_TRUE(WaitFor([&] { return CountOf(run.Log(), "front end: menu ") > menus; }, 60)) << run.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(ReturnUntil(run, "RallyModeMenu", 4)) << run.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(ReturnUntil(run, "ChampionshipMenu", 1)) << run.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(MoveCursor(run, 1)) << run.Log();
  ASSERT_TRUE(ReturnUntil(run, "LoadGameMenu", 1)) << run.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  run.Press("Return", 200, 100);
  ASSERT_TRUE(run.WaitSeen("front end: loaded saved game game00000.rcs", 10)) << run.Log();

  // The loaded game's service, then the second stage driven to its finish.
  ASSERT_TRUE(WaitFor([&] { return CountOf(run.Log(), "service: turn of player 0") > servicesBefore + 1; }, 120))
      << run.Log();
  ASSERT_TRUE(WaitFor([&] { return CountOf(run.Log(), "service: menu 0 item 3 value 0\n") > servicesBefore + 1; }, 30))
      << run.Log();
  // Left to the repairs, down to the body (component 6), Return; right to finish.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  ASSERT_TRUE(ServiceKey(run, "Left", "menu 0 item 2 value 0")) << run.Log();
  // Rows of components the car lacks are passed over.
  for (int tries = 0; tries < 8 && !run.Seen("service: menu 0 item 2 value 5\n"); ++tries) {
    run.Press("Down", 150, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  }
  ASSERT_TRUE(run.Seen("service: menu 0 item 2 value 5\n")) << run.Log();
  for (int tries = 0; tries < 5 && !run.Seen("service: player 1's component 6 repaired"); ++tries) {
    run.Press("Return", 150, 0);
    run.WaitSeen("service: player 1's component 6 repaired", 3);
  }
  ASSERT_TRUE(run.Seen("service: player 1's component 6 repaired")) << run.Log();
  ASSERT_TRUE(ServiceKey(run, "Right", "menu 0 item 3 value 0")) << run.Log();
  const size_t leftBefore = CountOf(run.Log(), "service: left for the next stage");
  for (int tries = 0; tries < 5 && CountOf(run.Log(), "service: left for the next stage") == leftBefore; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    run.Press("Return", 150, 0);
    WaitFor([&] { return CountOf(run.Log(), "service: left for the next stage") > leftBefore; }, 5);
  }
  ASSERT_GT(CountOf(run.Log(), "service: left for the next stage"), leftBefore) << run.Log();
  ASSERT_TRUE(WaitFor([&] { return CountOf(run.Log(), "race: car 0 line 1 lap 0") >= 2; }, 180)) << run.Log();
  EXPECT_EQ(run.Quit(60), 0) << run.Output();

  const std::string log = run.Log();
  const size_t load = log.find("front end: loaded saved game game00000.rcs");
  const size_t third = log.find("race: open .\\Game\\Tracks\\FINLAND\\FIN03");
  ASSERT_NE(third, std::string::npos) << "the third stage is loaded\n" << log;
  EXPECT_LT(load, third);
  // The save holds the one player's championship before its third stage (index 2).
  const fixtures::Bytes bytes = fixtures::ReadFile(run.user() / "gamesave" / "game00000.rcs");
  ASSERT_EQ(bytes.size(), static_cast<size_t>(kSavedSessionSize));
  SavedSession saved{};
  ASSERT_TRUE(Save_Parse(bytes.data(), bytes.size(), &saved));
  EXPECT_STREQ(saved.name, "");
  EXPECT_EQ(saved.gameWord >> 10 & 15, 1u);
  EXPECT_EQ(saved.rallyStage >> 5 & 31, 2u);
  EXPECT_EQ(std::memcmp(saved.players[0].name, "ABC", 4), 0);
}

}  // namespace
