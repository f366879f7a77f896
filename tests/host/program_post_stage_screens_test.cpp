// The screens after a stage that only the end of a rally or a game of turns shows, in the
// running program on each drawing back end, played by one input script from the first
// run's language menu: the menus by their log lines, the stage driven to its finish, its
// screens paged with Return. Each screen is dumped once it shows and the ones no other
// run shows are compared with their reviewed goldens.
// - The easiest championship's first rally ends at its fourth stage: after the stage's
//   own boards come the rally's times, its points and the players' places in it, then the
//   championship's points table and the choices with the next rally.
// - The middle championship's first rally ends at its eighth stage: the rally won opens
//   the first bonus option, and the awards screen names it after the rally's summary.
// - A time trial of two players taking turns: after the first turn the choices offer the
//   next player's turn; after the second the turns' times rank both players.
// - The first race of an arcade championship, one lap of the loop (a test aid; the null
//   back end's run races the series' three) driven by the script's pilot: the lap table,
//   the race's places, its points and the series' standings.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/game_run.h"
#include "support/pictures.h"

namespace {

using testsupport::CountOf;

// A press 40 frames after the line the script waits for: a menu's slide is over by then.
std::string PressAfter(const std::string& waitFor, const char* key = "Return") {
  return "wait " + waitFor + "\n40 " + key + " down\n42 " + key + " up\n";
}

// The first run's road to a stage: the language, the main menu, the rally modes
// (`modeKeys` from the single stage), the players (`playerKeys` from one), each player's
// code typed on the first key with the offered car and gearbox, then the rally and the
// stage (`stageKeys` from the first).
std::string Road(const std::vector<std::string>& modeKeys, const std::vector<std::string>& playerKeys, int players,
                 const std::vector<std::string>& stageKeys, bool weather) {
  std::string s = PressAfter("front end: menu LanguageMenu") + PressAfter("front end: menu MainMenu");
  auto keysThenReturn = [&](const std::string& menu, const std::vector<std::string>& keys) {
    s += "wait front end: menu " + menu + "\n";
    int at = 40;
    for (const std::string& k : keys) {
      s += std::to_string(at) + " " + k + " down\n" + std::to_string(at + 2) + " " + k + " up\n";
      at += 30;
    }
    s += std::to_string(at) + " Return down\n" + std::to_string(at + 2) + " Return up\n";
  };
  keysThenReturn("RallyModeMenu", modeKeys);
  if (modeKeys.empty()) {
    s += PressAfter("front end: menu StageDifficultyMenu");
    keysThenReturn("StagePlayersMenu", playerKeys);
  } else {
    keysThenReturn("TimeTrialPlayersMenu", playerKeys);
  }
  for (int p = 0; p < players; ++p) {
    s += PressAfter("front end: menu PlayerSetupMenu");
    s += "wait front end: menu DriverCodeMenu\n";
    for (int i = 0; i < 4; ++i)
      s += std::to_string(40 + 30 * i) + " Return down\n" + std::to_string(42 + 30 * i) + " Return up\n";
    s += PressAfter("front end: menu CarSelectMenu") + PressAfter("front end: menu TransmissionMenu");
  }
  s += PressAfter("front end: menu RallySelectMenu");
  keysThenReturn("StageSelectMenu", stageKeys);
  if (weather) s += PressAfter("front end: menu StageWeatherMenu");
  return s;
}

// The sample stage from its green light: full throttle, right at the corner, to the
// finish; the throttle let go after it (held, it would repeat as a menu move). A `lift`
// lets it go for that many steps on the last straight, which ends the stage later on the
// same road.
std::string Drive(int lift = 0) {
  std::string s = "next race\n125 Up down\n320 Right down\n400 Right up\n";
  if (lift > 0) s += "600 Up up\n" + std::to_string(600 + lift) + " Up down\n";
  return s + std::to_string(1078 + lift) + " Up up\n";
}

std::string DumpName(const std::string& prefix, const std::string& screen) {
  std::string name = prefix + screen;
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

// Each screen waited for by its trace line, dumped 30 steps on, then paged with Return;
// the last is dumped and left, unless `chooseLast` takes its first entry too.
std::string Pages(const std::string& prefix, const std::vector<std::string>& screens, bool chooseLast) {
  std::string s;
  for (size_t i = 0; i < screens.size(); ++i) {
    s += "wait race: stage screen " + screens[i] + "\n30 dump " + DumpName(prefix, screens[i]) + "\n";
    if (i + 1 < screens.size() || chooseLast) s += "40 Return down\n42 Return up\n";
  }
  return s;
}

// The trace's screens in the order they showed.
std::vector<std::string> ScreensShown(const std::string& log) {
  std::vector<std::string> out;
  const std::string key = "\nrace: stage screen ";  // the script's own trace lines quote it inside theirs
  for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
    const size_t from = at + key.size();
    out.push_back(log.substr(from, log.find('\n', from) - from));
  }
  return out;
}

struct Shot {
  std::string dump;  // the dump's name
  double share;      // of pixels that may differ: the replay behind the panel moves
};

void ExpectShots(const testsupport::GameRun& run, const char* api, const std::vector<Shot>& shots) {
#if defined(_WIN32)  // the wine session draws at its own screen size
  (void)run, (void)api, (void)shots;
#else
  for (const Shot& s : shots) {
    SCOPED_TRACE(s.dump);
    const testsupport::Picture shot = testsupport::LoadBmp(run.dumps() / (s.dump + ".bmp"));
    ASSERT_FALSE(shot.pixels.empty()) << "no dump";
    testsupport::ExpectLikeGolden(testsupport::Shrink(shot, 4), "post_" + std::string(api) + "_" + s.dump, 24,
                                  s.share);
  }
#endif
}

testsupport::GameRun::Options ScriptOptions(const char* api, const std::string& script) {
  testsupport::GameRun::Options options;
  options.api = api;
  options.firstProfile = false;  // the typed driver drives
  options.inputScript = script;
  options.namedDumps = true;
  return testsupport::GameRun::OnTheFrameClock(options);
}

// The championship's first rally at its easiest ends at its fourth stage.
const std::vector<std::string> kRallyEndScreens = {
    "caption",     "results",       "record", "stage standings", "rally standings", "rally points",
    "rally summary", "championship standings", "stage end"};

void RunRallyEnd(const char* api) {
  SCOPED_TRACE(api);
  std::string script = "# the first rally's last stage of an easiest championship\n";
  script += Road({}, {}, 1, {"Right", "Right", "Right"}, true);
  script += Drive() + Pages("", kRallyEndScreens, false);
  testsupport::GameRun::Options options = ScriptOptions(api, script);
  options.env["SKARVOLD_CHAMPIONSHIP"] = "1";
  options.env["SKARVOLD_SERVICE_AUTO_FINISH"] = "100";  // the service before the stage
  testsupport::GameRun run(options);
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.WaitSeen("front end: championship", 240)) << run.Log();
  ASSERT_TRUE(run.Seen("front end: stage 3 of rally 0")) << run.Log();
  ASSERT_TRUE(run.WaitSeen("race: slot 0 finished at ", 240)) << run.Log();
  ASSERT_TRUE(run.WaitSeen("race: stage screen stage end", 120)) << run.Log();
  ASSERT_TRUE(testsupport::WaitFor([&] { return std::filesystem::exists(run.dumps() / "stage_end.bmp"); }, 30));
  EXPECT_EQ(run.Quit(60), 0) << run.Output();
  EXPECT_EQ(ScreensShown(run.Log()), kRallyEndScreens) << run.Log();
  ExpectShots(run, api,
              {{"rally_points", 0.05},
               {"rally_summary", 0.05},
               {"championship_standings", 0.05},
               {"stage_end", 0.05}});
}

TEST(Program, TheEndOfARallyShowsItsStandingsOnOpenGl) { RunRallyEnd("opengl"); }
TEST(Program, TheEndOfARallyShowsItsStandingsOnSdlGpu) { RunRallyEnd("sdl_gpu"); }

const std::vector<std::string> kRallyWonScreens = {
    "caption",       "results", "record",                 "stage standings", "rally standings", "rally points",
    "rally summary", "awards",  "championship standings", "stage end"};

void RunRallyWon(const char* api) {
  SCOPED_TRACE(api);
  std::string script = "# the first rally's last stage of a championship at the middle difficulty\n";
  script += Road({}, {}, 1, std::vector<std::string>(7, "Right"), false);  // no weather to choose there
  script += Drive() + Pages("", kRallyWonScreens, false);
  testsupport::GameRun::Options options = ScriptOptions(api, script);
  options.env["SKARVOLD_CHAMPIONSHIP"] = "2";
  options.env["SKARVOLD_SERVICE_AUTO_FINISH"] = "100";
  testsupport::GameRun run(options);
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.WaitSeen("front end: championship at difficulty 1", 240)) << run.Log();
  ASSERT_TRUE(run.Seen("front end: stage 7 of rally 0")) << run.Log();
  ASSERT_TRUE(run.WaitSeen("race: slot 0 finished at ", 240)) << run.Log();
  ASSERT_TRUE(run.WaitSeen("race: stage screen stage end", 120)) << run.Log();
  ASSERT_TRUE(testsupport::WaitFor([&] { return std::filesystem::exists(run.dumps() / "stage_end.bmp"); }, 30));
  EXPECT_EQ(run.Quit(60), 0) << run.Output();
  EXPECT_EQ(ScreensShown(run.Log()), kRallyWonScreens) << run.Log();
  ExpectShots(run, api, {{"awards", 0.05}});
}

TEST(Program, WinningARallyShowsItsAwardsOnOpenGl) { RunRallyWon("opengl"); }
TEST(Program, WinningARallyShowsItsAwardsOnSdlGpu) { RunRallyWon("sdl_gpu"); }

const std::vector<std::string> kFirstTurnScreens = {"caption", "results", "record", "stage end"};
const std::vector<std::string> kSecondTurnScreens = {"caption", "results", "turn times", "stage end"};

void RunTakeTurns(const char* api) {
  SCOPED_TRACE(api);
  std::string script = "# a time trial of two players taking turns on the first stage\n";
  script += Road({"Down"}, {"Right"}, 2, {}, false);
  script += Drive() + Pages("first_turn_", kFirstTurnScreens, true);
  // The second player lifts on the last straight: a time of its own, and no new record.
  script += Drive(50) + Pages("second_turn_", kSecondTurnScreens, false);
  testsupport::GameRun run(ScriptOptions(api, script));
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.WaitSeen("front end: start race, game mode 3", 240)) << run.Log();
  ASSERT_TRUE(run.WaitSeen("race: slot 0 finished at ", 240)) << run.Log();
  ASSERT_TRUE(testsupport::WaitFor([&] { return CountOf(run.Log(), "race: slot 0 finished at ") >= 2; }, 240))
      << run.Log();
  ASSERT_TRUE(testsupport::WaitFor([&] { return std::filesystem::exists(run.dumps() / "second_turn_stage_end.bmp"); },
                                   120))
      << run.Log();
  EXPECT_EQ(run.Quit(60), 0) << run.Output();
  std::vector<std::string> expected = kFirstTurnScreens;
  expected.insert(expected.end(), kSecondTurnScreens.begin(), kSecondTurnScreens.end());
  EXPECT_EQ(ScreensShown(run.Log()), expected) << run.Log();
  ExpectShots(run, api, {{"first_turn_stage_end", 0.05}, {"second_turn_turn_times", 0.05}});
}

// The arcade modes' road from the main menu (a saved display mode has the language too):
// the arcade championship, its difficulty, one player's code typed on the first key with
// the offered car and gearbox, the first series.
std::string ArcadeRoad() {
  std::string s = "wait front end: menu MainMenu\n40 Right down\n42 Right up\n70 Return down\n72 Return up\n";
  s += "wait front end: menu ArcadeModeMenu\n40 Up down\n42 Up up\n70 Return down\n72 Return up\n";
  s += PressAfter("front end: menu ArcadeChampionshipDifficultyMenu") + PressAfter("front end: menu PlayerSetupMenu");
  s += "wait front end: menu DriverCodeMenu\n";
  for (int i = 0; i < 4; ++i)
    s += std::to_string(40 + 30 * i) + " Return down\n" + std::to_string(42 + 30 * i) + " Return up\n";
  s += PressAfter("front end: menu ArcadeChampionshipCarMenu") +
       PressAfter("front end: menu ArcadeChampionshipTransmissionMenu") + PressAfter("front end: menu ArcadeSeriesMenu");
  return s;
}

const std::vector<std::string> kArcadeScreens = {"caption", "results", "circuit results", "circuit points",
                                                    "arcade standings", "stage end"};
// The series' last race adds the awards and the series' final standings.
const std::vector<std::string> kArcadeLastScreens = {"caption",          "results", "circuit results", "circuit points",
                                                        "arcade standings", "awards",  "arcade final",    "stage end"};

// The whole series of three races, each driven by the pilot, its screens dumped as they
// show; the stage end's first entry goes on to the next race. `stepsPerFrame` race steps
// go into each frame on the frame clock: on a back end that draws slowly fewer frames make
// the lap. The screens' dumps, 30 steps on, are past their two blank frames either way.
void RunArcadeChampionship(const char* api, int stepsPerFrame) {
  SCOPED_TRACE(api);
  std::string script = "# an arcade championship, driven by the pilot\n" + ArcadeRoad();
  std::vector<std::string> expected;
  for (int race = 1; race <= 3; ++race) {
    const std::vector<std::string>& screens = race < 3 ? kArcadeScreens : kArcadeLastScreens;
    const char* prefix = race == 1 ? "series_" : race == 2 ? "next_" : "last_";
    script += "next race\n0 pilot on\nwait race: slot 0 finished at\n1 pilot off\n" + Pages(prefix, screens, race < 3);
    expected.insert(expected.end(), screens.begin(), screens.end());
  }
  testsupport::GameRun::Options options = ScriptOptions(api, script);
  // One lap a race at the layout's own 640 by 480: three laps a race would take minutes.
  options.env["SKARVOLD_ARCADE_LAPS"] = "1";
  testsupport::GameRun::OnTheFrameClock(options, stepsPerFrame);
  options.width = options.windowWidth = 640;
  options.height = options.windowHeight = 480;
  testsupport::GameRun run(options);
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.WaitSeen("front end: start race, game mode 5", 240)) << run.Log();
  const std::string last = DumpName("last_", kArcadeLastScreens.back()) + ".bmp";
  ASSERT_TRUE(testsupport::WaitFor([&] { return std::filesystem::exists(run.dumps() / last); }, 480)) << run.Log();
  EXPECT_EQ(run.Quit(60), 0) << run.Output();
  EXPECT_EQ(ScreensShown(run.Log()), expected) << run.Log();
  ExpectShots(run, api, {{"series_results", 0.05},
                         {"series_circuit_results", 0.05},
                         {"series_circuit_points", 0.05},
                         {"series_arcade_standings", 0.05},
                         {"last_arcade_final", 0.05}});
}

TEST(Program, AnArcadeChampionshipShowsItsPlacesPointsStandingsAndFinalOnOpenGl) { RunArcadeChampionship("opengl", 1); }
// Software Vulkan draws the six cars' loop a few frames a second: five steps a frame,
// the clock's most.
TEST(Program, AnArcadeChampionshipShowsItsPlacesPointsStandingsAndFinalOnSdlGpu) { RunArcadeChampionship("sdl_gpu", 5); }

TEST(Program, TwoPlayersTakingTurnsAreRankedByTheirTimesOnOpenGl) { RunTakeTurns("opengl"); }
TEST(Program, TwoPlayersTakingTurnsAreRankedByTheirTimesOnSdlGpu) { RunTakeTurns("sdl_gpu"); }

}  // namespace
