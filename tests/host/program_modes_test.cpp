// Every local game mode started from the main menu by keys in the running program on the
// sample folder, and raced until the player's car crosses its first timing line: the
// championship, rally, single stage, time trial and knockout of the rally modes and the
// three arcade modes. One player each, without a stored profile (a code typed on the
// first key), the null back end: nothing is drawn, only the roads and the race run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/session_files.h"
#include "support/game_run.h"
#include "support/support.h"

namespace {

using testsupport::GameRun;
using testsupport::WaitFor;

using testsupport::CountOf;

// A key to press, or a menu to wait for (its next showing).
struct Act {
  bool press;
  std::string what;
};
using Walk = std::vector<Act>;

void Keys(Walk& w, std::initializer_list<const char*> keys) {
  for (const char* k : keys) w.push_back({true, k});
}
void Shows(Walk& w, const char* menu) { w.push_back({false, menu}); }

// No profile, the code "aaa" on the first key, then the car and gearbox as offered.
void Player(Walk& w, const char* carMenu, const char* gearboxMenu) {
  Shows(w, "PlayerSetupMenu");
  Keys(w, {"Return"});
  Shows(w, "DriverCodeMenu");
  Keys(w, {"Return", "Return", "Return", "Return"});
  Shows(w, carMenu);
  Keys(w, {"Return"});
  Shows(w, gearboxMenu);
  Keys(w, {"Return"});
}
void Player(Walk& w) { Player(w, "CarSelectMenu", "TransmissionMenu"); }

struct Mode {
  const char* name;
  int gameMode;
  Walk walk;               // from the main menu, its cursor on the rally modes
  bool bracket = false;    // Return pages the knockout's screens up to the heat
};

std::vector<Mode> Modes() {
  std::vector<Mode> modes;
  {
    Mode m{"championship", 0, {}};
    Keys(m.walk, {"Return"});
    Shows(m.walk, "RallyModeMenu");
    Keys(m.walk, {"Up", "Up", "Return"});
    Shows(m.walk, "ChampionshipMenu");
    Keys(m.walk, {"Return"});
    Shows(m.walk, "ChampionshipDifficultyMenu");
    Keys(m.walk, {"Return"});
    Shows(m.walk, "ChampionshipPlayersMenu");
    Keys(m.walk, {"Return"});
    Player(m.walk);
    modes.push_back(m);
  }
  {
    Mode m{"rally", 1, {}};
    Keys(m.walk, {"Return"});
    Shows(m.walk, "RallyModeMenu");
    Keys(m.walk, {"Up", "Return"});
    Shows(m.walk, "RallyDifficultyMenu");
    Keys(m.walk, {"Return"});
    Shows(m.walk, "RallyPlayersMenu");
    Keys(m.walk, {"Return"});
    Player(m.walk);
    Shows(m.walk, "RallySelectMenu");
    Keys(m.walk, {"Return"});
    modes.push_back(m);
  }
  {
    Mode m{"single_stage", 2, {}};
    Keys(m.walk, {"Return"});
    Shows(m.walk, "RallyModeMenu");
    Keys(m.walk, {"Return"});
    Shows(m.walk, "StageDifficultyMenu");
    Keys(m.walk, {"Return"});
    Shows(m.walk, "StagePlayersMenu");
    Keys(m.walk, {"Return"});
    Player(m.walk);
    Shows(m.walk, "RallySelectMenu");
    Keys(m.walk, {"Return"});
    Shows(m.walk, "StageSelectMenu");
    Keys(m.walk, {"Return"});
    Shows(m.walk, "StageWeatherMenu");
    Keys(m.walk, {"Return"});
    modes.push_back(m);
  }
  {
    Mode m{"time_trial", 3, {}};
    Keys(m.walk, {"Return"});
    Shows(m.walk, "RallyModeMenu");
    Keys(m.walk, {"Down", "Return"});
    Shows(m.walk, "TimeTrialPlayersMenu");
    Keys(m.walk, {"Return"});
    Player(m.walk);
    Shows(m.walk, "RallySelectMenu");
    Keys(m.walk, {"Return"});
    Shows(m.walk, "StageSelectMenu");
    Keys(m.walk, {"Return"});
    modes.push_back(m);
  }
  {
    Mode m{"knockout", 4, {}, true};
    Keys(m.walk, {"Return"});
    Shows(m.walk, "RallyModeMenu");
    Keys(m.walk, {"Down", "Down", "Return"});
    Shows(m.walk, "KnockoutPlayersMenu");
    Keys(m.walk, {"Return"});
    Shows(m.walk, "DriverCodeMenu");
    Keys(m.walk, {"Return", "Return", "Return", "Return"});
    Shows(m.walk, "TransmissionMenu");
    Keys(m.walk, {"Return"});
    Shows(m.walk, "KnockoutSetupMenu");
    Keys(m.walk, {"Return"});  // the cursor opens on the start
    modes.push_back(m);
  }
  {
    Mode m{"arcade_championship", 5, {}};
    Keys(m.walk, {"Right", "Return"});
    Shows(m.walk, "ArcadeModeMenu");
    Keys(m.walk, {"Up", "Return"});
    Shows(m.walk, "ArcadeChampionshipDifficultyMenu");
    Keys(m.walk, {"Return"});
    Player(m.walk, "ArcadeChampionshipCarMenu", "ArcadeChampionshipTransmissionMenu");
    Shows(m.walk, "ArcadeSeriesMenu");
    Keys(m.walk, {"Return"});
    modes.push_back(m);
  }
  {
    Mode m{"arcade_race", 6, {}};
    Keys(m.walk, {"Right", "Return"});
    Shows(m.walk, "ArcadeModeMenu");
    Keys(m.walk, {"Return"});
    Shows(m.walk, "ArcadeRacePlayersMenu");
    Keys(m.walk, {"Return"});
    Player(m.walk, "ArcadeRaceCarMenu", "ArcadeRaceTransmissionMenu");
    Shows(m.walk, "ArcadeRaceDifficultyMenu");
    Keys(m.walk, {"Return"});
    Shows(m.walk, "ArcadeTrackMenu");
    Keys(m.walk, {"Return"});
    Shows(m.walk, "ArcadeRaceOptionsMenu");
    Keys(m.walk, {"Return"});
    modes.push_back(m);
  }
  {
    Mode m{"arcade_time_trial", 7, {}};
    Keys(m.walk, {"Right", "Return"});
    Shows(m.walk, "ArcadeModeMenu");
    Keys(m.walk, {"Down", "Return"});
    Player(m.walk, "ArcadeTimeTrialCarMenu", "ArcadeTimeTrialTransmissionMenu");
    Shows(m.walk, "ArcadeTimeTrialTrackMenu");
    Keys(m.walk, {"Return"});
    modes.push_back(m);
  }
  return modes;
}

// Presses the keys, each menu waited for in turn.
void Follow(GameRun& run, const Walk& walk) {
  std::map<std::string, size_t> shown;
  for (const Act& a : walk) {
    if (a.press) {
      run.Press(a.what.c_str(), 80, 300);
      continue;
    }
    const std::string line = "front end: menu " + a.what;
    const size_t n = ++shown[a.what];
    ASSERT_TRUE(WaitFor([&] { return CountOf(run.Log(), line) >= n; }, 30))
        << "showing " << n << " of " << a.what << "\n" << run.Log();
  }
}

// The null back end at 640 by 480, driven by keys; the set-up chooses the driver.
GameRun::Options KeyRunOptions() {
  GameRun::Options options;
  options.firstProfile = false;
  options.api = "null";
  options.width = options.windowWidth = 640;
  options.height = options.windowHeight = 480;
  // A slow frame must not turn one press into a repeat.
  options.ini = "[input]\nkey_repeat_delay = 5000\n";
  return options;
}

class ModeRace : public ::testing::TestWithParam<int> {};

TEST_P(ModeRace, ReachesTheFirstTimingLine) {
  SKV_SKIP_ON_WINDOWS("under wine each walk by keys takes a minute or more; ModeResults plays every mode there");
  const Mode mode = Modes()[static_cast<size_t>(GetParam())];
  GameRun run(KeyRunOptions());
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.ToFrontEnd());
  ASSERT_TRUE(run.WaitSeen("front end: menu MainMenu", 30)) << run.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  ASSERT_NO_FATAL_FAILURE(Follow(run, mode.walk));
  ASSERT_TRUE(run.WaitSeen("front end: start race, game mode " + std::to_string(mode.gameMode) + ",", 30)) << run.Log();
  if (mode.bracket) {
    // The bracket's screens, paged until the human's heat counts down.
    ASSERT_TRUE(WaitFor([&] {
      if (run.Seen("race: countdown go")) return true;
      run.Press("Return", 200, 1200);
      return false;
    }, 180)) << run.Log();
  }
  ASSERT_TRUE(run.WaitSeen("race: countdown go", 240)) << run.Log();
  run.KeyDown("Up");
  const bool crossed = run.WaitSeen("race: car 0 line ", 90);
  run.KeyUp("Up");
  EXPECT_TRUE(crossed) << run.Log();
  EXPECT_EQ(run.Quit(60), 0) << run.Output();
}

// The load item of the player set-up, on a profile stored at start-up and one the player
// stored (by another copy of the game, say) while the front end was running: the second,
// chosen, drives; the set-up goes on to the rallies with one player set up.
TEST(Program, ProfileLoadedInThePlayerSetUpDrives) {
  GameRun::Options options = KeyRunOptions();
  options.userFiles["pps/ann010112600.pps"] = fixtures::BuildPps("ann");
  GameRun run(options);
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.ToFrontEnd());
  ASSERT_TRUE(run.WaitSeen("front end: menu MainMenu", 30)) << run.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  Walk walk;
  Keys(walk, {"Return"});
  Shows(walk, "RallyModeMenu");
  Keys(walk, {"Return"});
  Shows(walk, "StageDifficultyMenu");
  Keys(walk, {"Return"});
  Shows(walk, "StagePlayersMenu");
  Keys(walk, {"Return"});
  Shows(walk, "PlayerSetupMenu");
  Keys(walk, {"Up", "Up", "Return"});  // from "no profile" up to the load item
  Shows(walk, "ProfileLoadMenu");
  Keys(walk, {"Escape"});
  Shows(walk, "PlayerSetupMenu");
  ASSERT_NO_FATAL_FAILURE(Follow(run, walk));
  // Stored while the list was open once: the next visit lists it.
  fixtures::WriteFile(run.user() / "pps" / "bob010112600.pps", fixtures::BuildPps("bob"));
  walk.clear();
  Keys(walk, {"Up", "Up", "Return"});
  Shows(walk, "ProfileLoadMenu");
  Keys(walk, {"Right", "Return"});  // the strip lists by name: ann, then bob
  Shows(walk, "CarSelectMenu");
  Keys(walk, {"Return"});
  Shows(walk, "TransmissionMenu");
  Keys(walk, {"Return"});
  Shows(walk, "RallySelectMenu");
  ASSERT_NO_FATAL_FAILURE(Follow(run, walk));
  const std::string log = run.Log();
  EXPECT_NE(log.find("front end: slot 0 bob, car "), std::string::npos) << log;
  EXPECT_EQ(CountOf(log, "front end: menu PlayerSetupMenu"), 2u) << "no second player is asked for\n" << log;
  EXPECT_EQ(run.Quit(60), 0) << run.Output();
}

INSTANTIATE_TEST_SUITE_P(Program, ModeRace, ::testing::Range(0, 8), [](const auto& info) {
  return std::string(Modes()[static_cast<size_t>(info.param)].name);
});

}  // namespace
