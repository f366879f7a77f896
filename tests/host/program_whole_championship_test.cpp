// A championship of the easiest difficulty played by one input script on a fresh user
// directory: the language, a new profile (code, name, date), the championship and its
// difficulty, the car and gearbox, then the first two rallies stage by stage, each ordinary
// stage driven to its finish with its screens paged, the service areas between them driven
// by keys (the first within a rally changes a set-up row, repairs the body and saves the
// game), the first rally's end, the second rally's super-special loop and its end, on to
// the third rally's service. A second run on the same user directory loads the saved game
// and resumes at its stage.
// The frame clock (SKARVOLD_FRAME_MS) times the run by its frames, so it goes as fast as
// they are made; the script's steps are the same however long a frame takes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/savegame.h"
#include "fixtures/fixtures.h"
#include "support/game_run.h"

namespace {

using testsupport::LinesAfter;

using testsupport::CountOf;
using testsupport::WaitFor;

const char* const kRallies[8][2] = {{"FINLAND", "FIN"}, {"GREECE", "GRE"}, {"FRANCE", "FRA"}, {"SWEDEN", "SWE"},
                                    {"AUS", "AUS"},     {"KENYA", "KEN"},  {"ITALY", "ITA"},  {"UK", "UK"}};

constexpr int kRalliesPlayed = 2;

class Script {
 public:
  // Keys pressed (one poll or step each) from `first` on, `gap` apart, after the log
  // writes a line holding `line`.
  void After(const std::string& line, const std::vector<std::string>& keys, int first = 40, int gap = 20) {
    text_ += "wait " + line + "\n";
    Keys(keys, first, gap);
  }
  void Keys(const std::vector<std::string>& keys, int first = 40, int gap = 20) {
    for (const std::string& key : keys) {
      text_ += std::to_string(first) + " " + key + " down\n" + std::to_string(first + 1) + " " + key + " up\n";
      first += gap;
    }
  }
  void Menu(const std::string& name, const std::vector<std::string>& keys = {"Return"}) {
    After("front end: menu " + name, keys);
  }
  void Service(const std::string& state, const std::vector<std::string>& keys) {
    After("service: menu " + state, keys);
  }
  void Line(const std::string& line) { text_ += line + "\n"; }
  const std::string& text() const { return text_; }

 private:
  std::string text_ = "# a whole championship, played from the first run\n";
};

// Along the bar to the finish, and finish.
void FinishService(Script& s) {
  s.Service("0 item 0 value 0", {"Right"});
  s.Service("0 item 1 value 0", {"Right"});
  s.Service("0 item 2 value 0", {"Right"});
  s.Service("0 item 3 value 0", {"Return"});
}

// The set-up's first row one step up, the body repaired (rows the car lacks are passed
// over on the way down to it), a new save, then the finish.
void WorkingService(Script& s) {
  s.Service("0 item 0 value 0", {"Right"});
  s.Service("0 item 1 value 0", {"Return", "Right", "Return"});
  s.After("service: player 1's set-up 0 changed", {"Right"});
  s.Service("0 item 2 value 0", {"Down", "Down", "Down", "Down", "Down"});
  s.Service("0 item 2 value 5", {"Return"});
  s.After("service: player 1's component 6 repaired", {"Right"});
  s.Service("0 item 3 value 0", {"Right"});
  s.Service("0 item 4 value 0", {"Down"});
  s.Service("0 item 4 value 1", {"Return"});
  s.After("save: wrote", {"Return"});
  s.Service("0 item 4 value 1", {"Left"});
  s.Service("0 item 3 value 0", {"Return"});
}

// The pilot drives from the countdown and is switched off at the finish.
void Drive(Script& s) {
  s.Line("next race\n0 pilot on");
  s.Line("wait race: slot 0 finished at\n1 pilot off");
}

// The screens after a stage, from the caption over the replay to the stage end's first
// choice (the next stage), paged blind: which come depends on the run (a record, a rally's
// end), and a press that lands in a fade is not taken. Spare presses skip the next rally's
// intro or toggle the service map's zoom; those still due when a race starts are let go.
void PageScreens(Script& s) { s.After("race: stage screen caption", std::vector<std::string>(13, "Return"), 40, 30); }

std::string ChampionshipScript() {
  Script s;
  s.Menu("LanguageMenu");
  s.Menu("MainMenu");
  s.Menu("RallyModeMenu", {"Up", "Up", "Return"});  // from the single stage up to the championship
  s.Menu("ChampionshipMenu");
  s.Menu("ChampionshipDifficultyMenu", {"Up", "Return"});  // the easiest
  s.Menu("ChampionshipPlayersMenu");
  s.Menu("PlayerSetupMenu", {"Up", "Return"});  // a new profile
  s.Menu("DriverCodeMenu", {"Return", "Return", "Return", "Return"});  // "aaa", then the end key
  s.Menu("DriverNameMenu", {"Up", "Return", "Down", "Return"});  // "t", then the end key
  s.Menu("ProfileDateMenu", {"Down", "Down", "Down", "Return"});
  s.Menu("CarSelectMenu");
  s.Menu("TransmissionMenu");
  for (int rally = 0; rally < kRalliesPlayed; ++rally) {
    FinishService(s);  // each rally opens in the service area
    for (int stage = 0; stage < 4; ++stage) {
      if (stage == 2) rally == 0 ? WorkingService(s) : FinishService(s);
      Drive(s);
      PageScreens(s);
    }
    if (rally % 2 == 0) continue;
    // The super-special loop: the pilot keeps ahead of the computer car behind it and
    // drives the lap to its finish.
    FinishService(s);
    Drive(s);
    PageScreens(s);
  }
  FinishService(s);  // the third rally's
  return s.text();
}


std::vector<std::string> ExpectedStages() {
  std::vector<std::string> out;
  for (int rally = 0; rally < kRalliesPlayed; ++rally) {
    for (int stage = 1; stage <= 4; ++stage)
      out.push_back(std::string(".\\Game\\Tracks\\") + kRallies[rally][0] + "\\" + kRallies[rally][1] + "0" +
                    std::to_string(stage) + "lo.bfl");
    if (rally % 2 == 1)
      out.push_back(std::string(".\\Game\\Tracks\\") + kRallies[rally][0] + "\\" + kRallies[rally][1] + "11lo.bfl");
  }
  out.push_back(".\\Game\\Tracks\\FRANCE\\FRA01lo.bfl");
  return out;
}

// The stage archives the race opened, in order.
std::vector<std::string> StagesOpened(const std::string& log) {
  std::vector<std::string> out;
  for (const std::string& path : LinesAfter(log, "race: open .\\Game\\Tracks\\")) {
    const std::string full = ".\\Game\\Tracks\\" + path;
    if (full.size() > 7 && full.compare(full.size() - 7, 7, "t.bfl") != 0 &&
        full.compare(full.size() - 6, 6, "lo.bfl") == 0)
      out.push_back(full);
  }
  return out;
}

testsupport::GameRun::Options RunOptions(const std::string& script) {
  testsupport::GameRun::Options options;
  options.api = "null";
  options.firstProfile = false;
  options.inputScript = script;
  options.env["SKARVOLD_TRACE_INPUT"] = "1";
  options.env["SKARVOLD_FRAME_MS"] = "40";
  options.env["SKARVOLD_SERVICE_AUTO_FINISH"] = "0";  // the service waits for its keys
  // The super-special loop's computer car starts behind the player in the other lane.
  options.env["SKARVOLD_LANE"] = "0";
  return options;
}

TEST(Program, AWholeChampionshipIsPlayedByOneScriptAndItsSaveResumes) {
  SKV_SKIP_ON_WINDOWS("under wine the null back end has no window for the keys");
  std::filesystem::path kept;
  testsupport::TempDir keep;
  {
    testsupport::GameRun run(RunOptions(ChampionshipScript()));
    ASSERT_TRUE(run.ok());
    ASSERT_TRUE(WaitFor([&] { return run.Seen("race: open .\\Game\\Tracks\\FRANCE\\FRA01lo.bfl"); }, 240))
        << run.Log();
    EXPECT_EQ(run.Quit(60), 0) << run.Output();
    const std::string log = run.Log();
    EXPECT_EQ(StagesOpened(log), ExpectedStages()) << log;
    // Every stage and the loop driven to its finish by the pilot, never caught.
    EXPECT_EQ(CountOf(log, "\nrace: slot 0 finished at "), 9u) << log;
    EXPECT_EQ(CountOf(log, "\ninput: the pilot is on"), 9u) << log;
    EXPECT_EQ(CountOf(log, "\nrace: car 0 caught at step "), 0u) << log;
    EXPECT_NE(log.find("\nrace: car 0 finished in place 1 at "), std::string::npos) << "the loop won\n" << log;
    EXPECT_EQ(CountOf(log, "\nservice: left for the next stage"), 6u) << log;
    EXPECT_EQ(CountOf(log, "\nrace: stage screen rally summary"), 2u) << "both rallies ended\n" << log;
    // The first working service, in order: the set-up, the repair, the save.
    const size_t setup = log.find("\nservice: player 1's set-up 0 changed from ");
    const size_t repair = log.find("\nservice: player 1's component 6 repaired");
    const size_t save = log.find("\nsave: wrote .\\gamesave\\game00000.rcs");
    ASSERT_NE(setup, std::string::npos) << log;
    EXPECT_LT(setup, repair);
    EXPECT_LT(repair, save);
    EXPECT_LT(save, log.find("race: open .\\Game\\Tracks\\FINLAND\\FIN03lo.bfl"));
    // Each new rally opens with its intro.
    EXPECT_EQ(CountOf(log, "\nboot: state 7 at "), 3u) << log;
    // The save holds the new profile's championship before the first rally's third stage.
    const fixtures::Bytes pps = fixtures::ReadFile(run.user() / "gamesave" / "game00000.rcs");
    SavedSession saved{};
    ASSERT_TRUE(Save_Parse(pps.data(), pps.size(), &saved));
    EXPECT_EQ(saved.gameWord >> 10 & 15, 1u);     // one player
    EXPECT_EQ(saved.rallyStage >> 5 & 31, 2u);    // before the third stage
    EXPECT_EQ(saved.rallyStage & 31, 0u);         // of the first rally
    EXPECT_EQ(std::memcmp(saved.players[0].name, "aaa", 4), 0);
    kept = keep.path() / "user";
    std::filesystem::copy(run.user(), kept, std::filesystem::copy_options::recursive);
  }

  // The second run: the main menu, the championship's load list, the save; its service,
  // then its stage.
  Script s;
  s.Menu("MainMenu");
  s.Menu("RallyModeMenu", {"Up", "Up", "Return"});
  s.Menu("ChampionshipMenu", {"Down", "Return"});
  s.Menu("LoadGameMenu");
  FinishService(s);
  Drive(s);
  testsupport::GameRun::Options options = RunOptions(s.text());
  options.prepareUser = [&](const std::filesystem::path& user) {
    for (const auto& e : std::filesystem::directory_iterator(kept)) {
      const std::string name = e.path().filename().string();
      if (name == "skarvold.log" || name == "skarvold.lock" || name == "skarvold.ini") continue;
      std::filesystem::copy(e.path(), user / name,
                            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }
  };
  testsupport::GameRun again(options);
  ASSERT_TRUE(again.ok());
  ASSERT_TRUE(again.WaitSeen("race: slot 0 finished at ", 120)) << again.Log();
  EXPECT_EQ(again.Quit(60), 0) << again.Output();
  const std::string log = again.Log();
  EXPECT_EQ(CountOf(log, "front end: menu LanguageMenu"), 0u) << "the first run's choices were kept\n" << log;
  const size_t loaded = log.find("front end: loaded saved game game00000.rcs");
  ASSERT_NE(loaded, std::string::npos) << log;
  EXPECT_EQ(StagesOpened(log), std::vector<std::string>{".\\Game\\Tracks\\FINLAND\\FIN03lo.bfl"}) << log;
  EXPECT_LT(loaded, log.find("service: left for the next stage"));
}

}  // namespace
