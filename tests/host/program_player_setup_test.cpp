// Every local road that reaches the start through the player set-up, walked by keys from
// the main menu in the running program: championship and rally for one and two players
// (two taking turns: the keyboard is the first controller only), and knockouts of one,
// four and eight players. The start line and the per-player lines of the log carry the
// game-info and session values the walk chose. The car, gearbox and knockout screens
// are compared with goldens reviewed by looking at them (a quarter size).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/game_run.h"
#include "support/pictures.h"
#include "support/support.h"

namespace {

using testsupport::GameRun;
using testsupport::Picture;
using testsupport::WaitFor;

using testsupport::CountOf;

// One press, or a menu to wait for (its next showing), or a picture to take.
struct Act {
  enum Kind { kPress, kMenu, kShot } kind;
  std::string what;
};
using Walk = std::vector<Act>;

void Press(Walk& w, const char* key, int times = 1) {
  for (int i = 0; i < times; ++i) w.push_back({Act::kPress, key});
}
void Menu(Walk& w, const char* name) { w.push_back({Act::kMenu, name}); }
void Shot(Walk& w, const char* name) { w.push_back({Act::kShot, name}); }

// A three-letter code typed on the on-screen keys: three presses on the first key, after
// which the cursor stands on the end key.
void TypeCode(Walk& w) {
  Menu(w, "DriverCodeMenu");
  Press(w, "Return", 3);
  Press(w, "Return");
}

// From the profile screen: no profile, a code, the car `right` steps along, the gearbox.
void SetUpPlayer(Walk& w, int right, bool shots) {
  Menu(w, "PlayerSetupMenu");
  Press(w, "Return");  // it opens on the no profile item

  TypeCode(w);
  Menu(w, "CarSelectMenu");
  Press(w, "Right", right);
  if (shots) Shot(w, "car_select");
  Press(w, "Return");
  Menu(w, "TransmissionMenu");
  Press(w, "Left");  // manual
  if (shots) Shot(w, "transmission");
  Press(w, "Return");
}

struct Road {
  const char* name;
  Walk walk;
  std::vector<std::string> lines;  // each must be in the log once the start is reached
};

Road Championship(int players) {
  Road r{players == 1 ? "championship_one" : "championship_two_in_turns", {}, {}};
  Walk& w = r.walk;
  Press(w, "Return");
  Menu(w, "RallyModeMenu");
  Press(w, "Up", 2);
  Press(w, "Return");
  Menu(w, "ChampionshipMenu");
  Press(w, "Return");
  Menu(w, "ChampionshipDifficultyMenu");
  Press(w, "Return");  // the stored difficulty, 1
  Menu(w, "ChampionshipPlayersMenu");
  Press(w, "Right", players - 1);
  Press(w, "Return");
  if (players == 2) {
    Menu(w, "ChampionshipTurnsMenu");
    Press(w, "Down");
    Press(w, "Return");
  }
  for (int p = 0; p < players; ++p) SetUpPlayer(w, 1 + p, players == 1);
  r.lines = {"front end: start race, game mode 0, difficulty 1, players " + std::to_string(players) + ", take turns " +
                 std::to_string(players - 1) + ", rally 0, stage 0",
             // A new profile opens cars 0, 4, 8, 9, 10 and 11.
             "front end: slot 0 aaa, car 4, gearbox 0, controller 0"};
  if (players == 2) r.lines.push_back("front end: slot 1 aaa, car 8, gearbox 0, controller 0");
  return r;
}

Road Rally(int players) {
  Road r{players == 1 ? "rally_one" : "rally_two_in_turns", {}, {}};
  Walk& w = r.walk;
  Press(w, "Return");
  Menu(w, "RallyModeMenu");
  Press(w, "Up");
  Press(w, "Return");
  Menu(w, "RallyDifficultyMenu");
  Press(w, "Up");  // the easiest
  Press(w, "Return");
  Menu(w, "RallyPlayersMenu");
  Press(w, "Right", players - 1);
  Press(w, "Return");
  if (players == 2) {
    Menu(w, "RallyTurnsMenu");
    Press(w, "Down");
    Press(w, "Return");
  }
  for (int p = 0; p < players; ++p) SetUpPlayer(w, 2 + p, false);
  Menu(w, "RallySelectMenu");
  Press(w, "Return");  // the remembered rally, the first
  r.lines = {"front end: start race, game mode 1, difficulty 0, players " + std::to_string(players) + ", take turns " +
                 std::to_string(players - 1) + ", rally 0, stage 0",
             "front end: slot 0 aaa, car 8, gearbox 0, controller 0"};
  if (players == 2) r.lines.push_back("front end: slot 1 aaa, car 9, gearbox 0, controller 0");
  return r;
}

// `setup` are the keys on the knockout screen before the start.
Road Knockout(const char* name, int players, const std::vector<const char*>& setup, const std::string& expected) {
  Road r{name, {}, {}};
  Walk& w = r.walk;
  Press(w, "Return");
  Menu(w, "RallyModeMenu");
  Press(w, "Down", 2);
  Press(w, "Return");
  Menu(w, "KnockoutPlayersMenu");
  Press(w, "Right", players - 1);
  Press(w, "Return");
  for (int p = 0; p < players; ++p) {
    TypeCode(w);
    Menu(w, "TransmissionMenu");
    Press(w, "Return");  // automatic, as the entrants start
  }
  Menu(w, "KnockoutSetupMenu");
  for (const char* key : setup) Press(w, key);
  if (players == 4) Shot(w, "knockout_setup");
  Press(w, "Return");
  r.lines = {"front end: start race, game mode 4, difficulty 1, players " + std::to_string(players) + ", take turns 0",
             expected};
  return r;
}

std::vector<Road> Roads() {
  return {
      Championship(1),
      Championship(2),
      Rally(1),
      Rally(2),
      // One player: computer drivers of the first level (Left stops there), one round.
      Knockout("knockout_one", 1, {"Down", "Left", "Left", "Left", "Down", "Left", "Left", "Left", "Up", "Up"},
               "front end: knockout of 2 entrants, 1 players, computer level 1, course 8"),
      // Four humans only, as stored: two rounds, the rounds row fixed.
      Knockout("knockout_four", 4, {}, "front end: knockout of 4 entrants, 4 players, computer level 0, course 8"),
      // Eight with the hardest computer drivers and the most rounds.
      Knockout("knockout_eight", 8, {"Down", "Right", "Right", "Right", "Down", "Right", "Up", "Up"},
               "front end: knockout of 16 entrants, 8 players, computer level 3, course 8"),
  };
}

Picture SettledFrame(GameRun& run) {
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // past the carousel's slide
  run.DropDumps();
  Picture shot;
  EXPECT_TRUE(WaitFor([&] { return run.Dumps().size() >= 2; }, 30)) << "no frames dumped";
  const std::vector<std::filesystem::path> dumps = run.Dumps();
  if (!dumps.empty()) shot = testsupport::LoadBmp(dumps.front());
  return shot;
}

void ExpectScreen(const std::string& name, Picture shot) {
  SCOPED_TRACE(name);
  ASSERT_GT(shot.width, 0);
  const int w = shot.width, h = shot.height;
  for (int y = 0; y < 50 * h / 480 && y < h; ++y)  // the idle clock
    for (int x = 539 * w / 640 - 2; x < w; ++x) shot.pixels[static_cast<size_t>(y) * w + x] = 0;
  const Picture small = testsupport::Shrink(shot, 4);
  const auto golden = testsupport::SourceDir() / "tests" / "host" / "golden" / ("setup_" + name + ".png");
  testsupport::SavePng(testsupport::GoldenActualPath(golden), small);
  const Picture expected = testsupport::LoadPng(golden);
  ASSERT_FALSE(expected.pixels.empty()) << "no golden " << golden;
  EXPECT_LT(testsupport::DifferingShare(small, expected, 8), 0.02) << "compare with " << golden;
}

class PlayerSetupRoad : public ::testing::TestWithParam<int> {};

TEST_P(PlayerSetupRoad, ReachesTheStartWithItsSettings) {
  const Road road = Roads()[static_cast<size_t>(GetParam())];
  SCOPED_TRACE(road.name);
  GameRun::Options options;
  options.firstProfile = false;  // the set-up chooses the driver
  options.width = options.windowWidth = 640;
  options.height = options.windowHeight = 480;
  options.dumpEvery = 5;
  // A frame slowed by the dumps must not turn one press into a repeat.
  options.ini = "[input]\nkey_repeat_delay = 5000\n";
  GameRun run(options);
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.ToFrontEnd());
  ASSERT_TRUE(run.WaitSeen("front end: menu MainMenu", 30)) << run.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  std::map<std::string, size_t> shown;
  for (const Act& a : road.walk) {
    switch (a.kind) {
      case Act::kPress:
        run.Press(a.what.c_str(), 80, 400);  // short: a key held over a slow frame would repeat
        break;
      case Act::kMenu: {
        const std::string line = "front end: menu " + a.what;
        const size_t n = ++shown[a.what];
        ASSERT_TRUE(WaitFor([&] { return CountOf(run.Log(), line) >= n; }, 30))
            << "showing " << n << " of " << a.what << "\n" << run.Log();
        break;
      }
      case Act::kShot: ExpectScreen(a.what, SettledFrame(run)); break;
    }
  }
  ASSERT_TRUE(run.WaitSeen("front end: menu StartRaceMenu", 30)) << run.Log();
  ASSERT_TRUE(run.WaitSeen("front end: start race", 30)) << run.Log();
  const std::string log = run.Log();
  for (const std::string& line : road.lines) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_EQ(run.Quit(60), 0) << run.Output();
}

INSTANTIATE_TEST_SUITE_P(Program, PlayerSetupRoad, ::testing::Range(0, 7), [](const auto& info) {
  return std::string(Roads()[static_cast<size_t>(info.param)].name);
});

}  // namespace
