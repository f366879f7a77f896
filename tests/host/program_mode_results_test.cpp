// Each game mode the first run can choose, played by one input script on the null back end
// from the language menu to its results: the menus by their log lines, the stages driven by
// keys or by the script's pilot, the screens after each race paged by their trace lines.
// - A rally on its own: the first rally's four stages with their service areas, to the
//   rally's end and its summary, then back to the front end.
// - A time trial of one player: the stage, its record and its end.
// - A single stage of two players on a split screen: both cars finish and are ranked.
// - The arcade race and the arcade championship's three races, to the series' final.
// - The arcade time trial, whose laps are timed without end, left from the pause menu.
// - A knockout, the human winning every heat up to the final.
// The frame clock (SKARVOLD_FRAME_MS) times the runs by their frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/game_run.h"
#include "support/support.h"

namespace {

using testsupport::CountOf;
using testsupport::LinesAfter;

class Script {
 public:
  // Keys pressed (one poll or step each) from `first` on, `gap` apart, after the log
  // writes a line holding `line`.
  void After(const std::string& line, const std::vector<std::string>& keys, int first = 40, int gap = 20) {
    text_ += "wait " + line + "\n";
    Keys(keys, first, gap);
  }
  void Menu(const std::string& name, const std::vector<std::string>& keys = {"Return"}) {
    After("front end: menu " + name, keys);
  }
  void Keys(const std::vector<std::string>& keys, int first, int gap) {
    for (const std::string& key : keys) {
      text_ += std::to_string(first) + " " + key + " down\n" + std::to_string(first + 1) + " " + key + " up\n";
      first += gap;
    }
  }
  void Line(const std::string& line) { text_ += line + "\n"; }
  const std::string& text() const { return text_; }

 private:
  std::string text_ = "# a game mode from the first run to its results\n";
};

// No profile: the code "aaa" on the first key, the car and gearbox as offered.
void Player(Script& s) {
  s.Menu("PlayerSetupMenu");
  s.Menu("DriverCodeMenu", {"Return", "Return", "Return", "Return"});
  s.Menu("CarSelectMenu");
  s.Menu("TransmissionMenu");
}

// Along the service area's bar to its finish.
void LeaveService(Script& s) {
  s.After("service: menu 0 item 0 value 0", {"Right"});
  s.After("service: menu 0 item 1 value 0", {"Right"});
  s.After("service: menu 0 item 2 value 0", {"Right"});
  s.After("service: menu 0 item 3 value 0", {"Return"});
}

// Full throttle from the green light, right at the corner, let go at the finish: the
// first stage by keys alone.
void Drive(Script& s) { s.Line("next race\n125 Up down\n320 Right down\n400 Right up\n1078 Up up"); }

// The pilot from the countdown to the player's finish.
void Pilot(Script& s) { s.Line("next race\n0 pilot on\nwait race: slot 0 finished at\n1 pilot off"); }

// Each screen waited for by its trace line and paged with Return; the last is taken too
// when `takeLast`.
void Pages(Script& s, const std::vector<std::string>& screens, bool takeLast) {
  for (size_t i = 0; i < screens.size(); ++i) {
    if (i + 1 < screens.size() || takeLast) s.After("race: stage screen " + screens[i], {"Return"});
    else s.Line("wait race: stage screen " + screens[i]);
  }
}

// The trace's screens in the order they showed.
std::vector<std::string> ScreensShown(const std::string& log) { return LinesAfter(log, "race: stage screen "); }

struct ModeRun {
  const char* name;
  int gameMode;
  std::string script;
  std::vector<std::string> screens;  // every stage's, in order
  int finishes;                      // the races the player finished
  std::string last;                  // the log line the run ends on, after the last screen
  int players = 1;                   // local players racing at once
  bool pressReturn = false;          // Return pressed now and then until the end
  std::string after = {};            // the line `last` follows; "": the last screen's
};

const std::vector<std::string> kStageScreens = {"caption", "results", "record", "stage standings", "stage end"};

ModeRun Rally() {
  ModeRun m{"rally", 1, "", {}, 4, "front end: menu "};
  Script s;
  s.Menu("LanguageMenu");
  s.Menu("MainMenu");
  s.Menu("RallyModeMenu", {"Up", "Return"});
  s.Menu("RallyDifficultyMenu", {"Up", "Return"});  // the easiest: the sample's four stages
  s.Menu("RallyPlayersMenu");
  Player(s);
  s.Menu("RallySelectMenu");
  LeaveService(s);
  for (int stage = 0; stage < 4; ++stage) {
    if (stage == 2) LeaveService(s);
    Pilot(s);
    const std::vector<std::string> screens =
        stage < 3 ? std::vector<std::string>{"caption", "results", "record", "stage standings", "rally standings", "stage end"}
                  : std::vector<std::string>{"caption", "results", "record", "stage standings", "rally standings",
                                             "rally summary", "stage end"};
    Pages(s, screens, stage < 3);
    m.screens.insert(m.screens.end(), screens.begin(), screens.end());
  }
  // The rally's end offers it again first; the second entry goes back to the front end.
  s.Keys({"Down", "Return"}, 40, 20);
  m.script = s.text();
  return m;
}

ModeRun TimeTrial() {
  ModeRun m{"time_trial", 3, "", {"caption", "results", "record", "stage end"}, 1,
            "race: stage screen stage end"};
  Script s;
  s.Menu("LanguageMenu");
  s.Menu("MainMenu");
  s.Menu("RallyModeMenu", {"Down", "Return"});
  s.Menu("TimeTrialPlayersMenu");
  Player(s);
  s.Menu("RallySelectMenu");
  s.Menu("StageSelectMenu");
  LeaveService(s);
  Drive(s);
  Pages(s, m.screens, false);
  m.last = "race: stage screen stage end";
  m.script = s.text();
  return m;
}

ModeRun SplitScreen() {
  ModeRun m{"split_screen", 2, "", {"caption", "results", "record", "stage standings", "stage end"}, 1, "race: stage screen stage end"};
  m.players = 2;
  Script s;
  s.Menu("LanguageMenu");
  s.Menu("MainMenu");
  s.Menu("RallyModeMenu");
  s.Menu("StageDifficultyMenu");
  s.Menu("StagePlayersMenu", {"Right", "Return"});
  s.Menu("StageTurnsMenu");
  Player(s);
  Player(s);
  s.Menu("RallySelectMenu");
  s.Menu("StageSelectMenu");
  s.Menu("StageWeatherMenu");
  LeaveService(s);
  LeaveService(s);
  s.Line("next race\n0 pilot on\nwait race: stage screen caption\n1 pilot off");
  s.Line("40 Return down\n41 Return up");
  Pages(s, std::vector<std::string>(m.screens.begin() + 1, m.screens.end()), false);
  m.script = s.text();
  return m;
}

ModeRun ArcadeRace() {
  ModeRun m{"arcade_race", 6, "", {"caption", "results", "circuit results", "stage end"}, 1, "race: stage screen stage end"};
  Script s;
  s.Menu("LanguageMenu");
  s.Menu("MainMenu", {"Right", "Return"});
  s.Menu("ArcadeModeMenu");
  s.Menu("ArcadeRacePlayersMenu");
  s.Menu("PlayerSetupMenu");
  s.Menu("DriverCodeMenu", {"Return", "Return", "Return", "Return"});
  s.Menu("ArcadeRaceCarMenu");
  s.Menu("ArcadeRaceTransmissionMenu");
  s.Menu("ArcadeRaceDifficultyMenu");
  s.Menu("ArcadeTrackMenu");
  s.Menu("ArcadeRaceOptionsMenu");
  Pilot(s);
  Pages(s, m.screens, false);
  m.script = s.text();
  return m;
}

// Its laps are timed without end: after two the player retires from the pause menu (the
// entry above the resume it opens on) and takes the confirmation's first entry (above
// the way back it opens on), which goes back to the front end without a result screen.
ModeRun ArcadeTimeTrial() {
  ModeRun m{"arcade_time_trial", 7, "", {}, 0, "front end: menu "};
  m.after = "race: pause opened";
  Script s;
  s.Menu("LanguageMenu");
  s.Menu("MainMenu", {"Right", "Return"});
  s.Menu("ArcadeModeMenu", {"Down", "Return"});
  s.Menu("PlayerSetupMenu");
  s.Menu("DriverCodeMenu", {"Return", "Return", "Return", "Return"});
  s.Menu("ArcadeTimeTrialCarMenu");
  s.Menu("ArcadeTimeTrialTransmissionMenu");
  s.Menu("ArcadeTimeTrialTrackMenu");
  s.Line("next race\n0 pilot on\nwait race: car 0 lap 0 at\nwait race: car 0 lap 0 at\n1 pilot off");
  s.Keys({"Escape", "Up", "Return", "Up", "Return"}, 20, 40);
  m.script = s.text();
  return m;
}

ModeRun ArcadeChampionship() {
  ModeRun m{"arcade_championship", 5, "", {}, 3, "race: stage screen stage end"};
  Script s;
  s.Menu("LanguageMenu");
  s.Menu("MainMenu", {"Right", "Return"});
  s.Menu("ArcadeModeMenu", {"Up", "Return"});
  s.Menu("ArcadeChampionshipDifficultyMenu");
  s.Menu("PlayerSetupMenu");
  s.Menu("DriverCodeMenu", {"Return", "Return", "Return", "Return"});
  s.Menu("ArcadeChampionshipCarMenu");
  s.Menu("ArcadeChampionshipTransmissionMenu");
  s.Menu("ArcadeSeriesMenu");
  // The series' three races, each driven by the pilot; the stage end's first choice goes
  // on to the next.
  for (int race = 0; race < 3; ++race) {
    const std::vector<std::string> screens =
        race < 2 ? std::vector<std::string>{"caption", "results", "circuit results", "circuit points",
                                            "arcade standings", "stage end"}
                 : std::vector<std::string>{"caption", "results", "circuit results", "circuit points",
                                            "arcade standings", "awards", "arcade final", "stage end"};
    Pilot(s);
    Pages(s, screens, race < 2);
    m.screens.insert(m.screens.end(), screens.begin(), screens.end());
  }
  m.script = s.text();
  return m;
}

// A knockout of sixteen entrants: the human's heats on the super-special loop, driven by
// the pilot, which must win each of them for the tournament to reach its final. The
// bracket's screens and the heats' screens are paged by the test's own presses.
ModeRun Knockout() {
  ModeRun m{"knockout", 4, "", {}, 4, "knockout: the tournament is over"};
  m.pressReturn = true;
  Script s;
  s.Menu("LanguageMenu");
  s.Menu("MainMenu");
  s.Menu("RallyModeMenu", {"Down", "Down", "Return"});
  s.Menu("KnockoutPlayersMenu");
  s.Menu("DriverCodeMenu", {"Return", "Return", "Return", "Return"});
  s.Menu("TransmissionMenu");
  s.Menu("KnockoutSetupMenu");
  for (int heat = 0; heat < 4; ++heat) {
    Pilot(s);
    m.screens.insert(m.screens.end(), {"caption", "results", "knockout heat", "stage end"});
  }
  m.script = s.text();
  return m;
}

std::vector<ModeRun> Runs() {
  return {Rally(), TimeTrial(), SplitScreen(), ArcadeRace(), ArcadeTimeTrial(), ArcadeChampionship(), Knockout()};
}

class ModeResults : public ::testing::TestWithParam<int> {};

TEST_P(ModeResults, ReachesItsResults) {
  const ModeRun mode = Runs()[static_cast<size_t>(GetParam())];
  testsupport::GameRun::Options options;
  options.api = "null";
  options.firstProfile = false;
  options.inputScript = mode.script;
  options.env["SKARVOLD_TRACE_INPUT"] = "1";
  testsupport::GameRun::OnTheFrameClock(options, 1, 1);
  options.env["SKARVOLD_SERVICE_AUTO_FINISH"] = "0";  // the service waits for its keys
  options.ini = "[input]\nkey_repeat_delay = 5000\n";    // a slow frame must not repeat a press
  testsupport::GameRun run(options);
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.WaitSeen("front end: start race, game mode " + std::to_string(mode.gameMode) + ",", 120))
      << run.Log();
  ASSERT_TRUE(testsupport::WaitFor(
      [&] {
        if (mode.pressReturn) run.Press("Return", 200, 1000);
        const std::string log = run.Log();
        const size_t from =
            log.rfind(mode.after.empty() ? "\nrace: stage screen " + mode.screens.back() : "\n" + mode.after);
        return CountOf(log, "\nrace: stage screen ") >= mode.screens.size() && from != std::string::npos &&
               log.find(mode.last, from) != std::string::npos;
      },
      240))
      << run.Log();
  EXPECT_EQ(run.Quit(60), 0) << run.Output();
  const std::string log = run.Log();
  EXPECT_EQ(ScreensShown(log), mode.screens) << log;
  EXPECT_EQ(CountOf(log, "\nrace: slot 0 finished at "), static_cast<size_t>(mode.finishes)) << log;
  EXPECT_EQ(CountOf(log, "\nrace: slot 1 finished at "), static_cast<size_t>(mode.players == 2 ? mode.finishes : 0))
      << log;
  if (mode.gameMode == 7) {
    EXPECT_EQ(CountOf(log, "\nrace: car 0 lap 0 at "), 2u) << "laps timed\n" << log;
  }
  if (mode.gameMode == 4) {
    // The final, the tournament's last heat, is the human's (entrant 0).
    const size_t final = log.rfind("\nknockout: round ");
    ASSERT_NE(final, std::string::npos) << log;
    const std::string line = log.substr(final + 1, log.find('\n', final + 1) - final - 1);
    EXPECT_TRUE(line.find(": 0 against ") != std::string::npos || line.find(" against 0,") != std::string::npos)
        << line;
  }
}

INSTANTIATE_TEST_SUITE_P(Program, ModeResults, ::testing::Range(0, 7), [](const auto& info) {
  return std::string(Runs()[static_cast<size_t>(info.param)].name);
});

}  // namespace
