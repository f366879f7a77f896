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
  // A lap race's first timing line is the start line, crossed coming round the loop; the
  // sample's challenge road is open, so no car comes round. There the computer cars
  // passing the route point of the road's first line stand for it.
  bool laps = false;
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
    Mode m{"arcade_championship", 5, {}, false, true};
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
    Mode m{"arcade_race", 6, {}, false, true};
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

class ModeRace : public ::testing::TestWithParam<int> {};

TEST_P(ModeRace, ReachesTheFirstTimingLine) {
  SKV_SKIP_ON_WINDOWS("under wine the null back end has no window for the keys");
  const Mode mode = Modes()[static_cast<size_t>(GetParam())];
  GameRun::Options options;
  options.firstProfile = false;  // the set-up chooses the driver
  options.api = "null";
  options.width = options.windowWidth = 640;
  options.height = options.windowHeight = 480;
  // A slow frame must not turn one press into a repeat.
  options.ini = "[input]\nkey_repeat_delay = 5000\n";
  GameRun run(options);
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.ToFrontEnd());
  ASSERT_TRUE(run.WaitSeen("front end: menu MainMenu", 30)) << run.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  std::map<std::string, size_t> shown;
  for (const Act& a : mode.walk) {
    if (a.press) {
      run.Press(a.what.c_str(), 80, 300);
      continue;
    }
    const std::string line = "front end: menu " + a.what;
    const size_t n = ++shown[a.what];
    ASSERT_TRUE(WaitFor([&] { return CountOf(run.Log(), line) >= n; }, 30))
        << "showing " << n << " of " << a.what << "\n" << run.Log();
  }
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
  if (mode.laps) {
    // "race: ai car C step S point P passed N": a computer car 12 points on, where the
    // first of the four lines stands on the sample's 49-point road.
    const bool passed = WaitFor([&] {
      const std::string log = run.Log();
      for (size_t at = log.find(" passed "); at != std::string::npos; at = log.find(" passed ", at + 1))
        if (std::atoi(log.c_str() + at + 8) >= 12) return true;
      return false;
    }, 90);
    EXPECT_TRUE(passed) << run.Log();
    EXPECT_EQ(run.Quit(60), 0) << run.Output();
    return;
  }
  run.KeyDown("Up");
  const bool crossed = run.WaitSeen("race: car 0 line ", 90);
  run.KeyUp("Up");
  EXPECT_TRUE(crossed) << run.Log();
  EXPECT_EQ(run.Quit(60), 0) << run.Output();
}

INSTANTIATE_TEST_SUITE_P(Program, ModeRace, ::testing::Range(0, 8), [](const auto& info) {
  return std::string(Modes()[static_cast<size_t>(info.param)].name);
});

}  // namespace
