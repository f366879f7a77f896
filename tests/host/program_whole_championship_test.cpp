// A championship of the easiest difficulty played by one input script on a fresh user
// directory: the language, a new profile (code, name, date), the championship and its
// difficulty, the car and gearbox, then all eight rallies stage by stage, each stage and
// each even rally's super-special loop driven to its finish by the scripted pilot with its
// screens paged, the service areas between them driven by keys (the first within the
// first rally changes a set-up row, repairs the body and saves the game), each rally's
// end, then the championship's last screens, its end run with the fireworks over its
// replay, its end menu, and the main menu. The profile, records and leaderboards it leaves
// are whole; a second run on the same user directory reads them, loads the saved game and
// resumes at its stage.
// The frame clock (SKARVOLD_FRAME_MS) times the run by its frames, so it goes as fast as
// they are made; the script's steps are the same however long a frame takes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/gameinfo.h"
#include "core/leaderboard.h"
#include "core/profile.h"
#include "core/savegame.h"
#include "fixtures/fixtures.h"
#include "support/game_run.h"
#include "support/pictures.h"

namespace {

using testsupport::LinesAfter;

using testsupport::CountOf;
using testsupport::WaitFor;

const char* const kRallies[8][2] = {{"FINLAND", "FIN"}, {"GREECE", "GRE"}, {"FRANCE", "FRA"}, {"SWEDEN", "SWE"},
                                    {"AUS", "AUS"},     {"KENYA", "KEN"},  {"ITALY", "ITA"},  {"UK", "UK"}};

constexpr int kRalliesPlayed = 8;

class Script {
 public:
  explicit Script(bool dumps = false) : dumps_(dumps) {}
  // Keys pressed (one poll or step each) from `first` on, `gap` apart, after the log
  // writes a line holding `line`.
  void After(const std::string& line, const std::vector<std::string>& keys, int first = 40, int gap = 20) {
    text_ += "wait " + line + "\n";
    Keys(keys, first, gap);
  }
  // The same with the frame at `step` dumped first, in the runs that dump frames.
  void After(const std::string& line, const char* dump, int step, const std::vector<std::string>& keys,
             int first = 40) {
    text_ += "wait " + line + "\n";
    Dump(step, dump);
    Keys(keys, first);
  }
  void Dump(int step, const char* name) {
    if (dumps_ && name) text_ += std::to_string(step) + " dump " + name + "\n";
  }
  bool dumps() const { return dumps_; }
  void Keys(const std::vector<std::string>& keys, int first = 40, int gap = 20) {
    for (const std::string& key : keys) {
      text_ += std::to_string(first) + " " + key + " down\n" + std::to_string(first + 1) + " " + key + " up\n";
      first += gap;
    }
  }
  void Menu(const std::string& name, const std::vector<std::string>& keys = {"Return"}, const char* dump = nullptr) {
    After("front end: menu " + name, dump, 30, keys);
  }
  void Service(const std::string& state, const std::vector<std::string>& keys, const char* dump = nullptr) {
    After("service: menu " + state, dump, 30, keys);
  }
  void Line(const std::string& line) { text_ += line + "\n"; }
  const std::string& text() const { return text_; }

 private:
  bool dumps_;
  std::string text_ = "# a whole championship, played from the first run\n";
};

// Along the bar to the finish, and finish.
void FinishService(Script& s, const char* dump = nullptr) {
  s.Service("0 item 0 value 0", {"Right"}, dump);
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
void Drive(Script& s, bool dumps = false) {
  s.Line("next race\n0 pilot on");
  if (dumps) {
    s.Dump(60, "stage_countdown");
    s.Dump(400, "stage_racing");
  }
  s.Line("wait race: slot 0 finished at\n1 pilot off");
}

// The screens after a stage, from the caption over the replay to the stage end's first
// choice (the next stage), paged blind: which come depends on the run (a record, a rally's
// end), and a press that lands in a fade is not taken. Spare presses skip the next rally's
// intro or toggle the service map's zoom; those still due when a race starts are let go.
void PageScreens(Script& s) { s.After("race: stage screen caption", std::vector<std::string>(13, "Return"), 40, 30); }

// With `dumps`, the runs on the drawing back ends also dump one frame of each kind of
// screen (the names in kShots); without, the script has no dump line.
std::string ChampionshipScript(bool dumps = false) {
  Script s(dumps);
  s.Menu("LanguageMenu", {"Return"}, "language_menu");
  s.Menu("MainMenu");
  s.Menu("RallyModeMenu", {"Up", "Up", "Return"});  // from the single stage up to the championship
  s.Menu("ChampionshipMenu", {"Return"}, "championship_menu");
  s.Menu("ChampionshipDifficultyMenu", {"Up", "Return"});  // the easiest
  s.Menu("ChampionshipPlayersMenu");
  s.Menu("PlayerSetupMenu", {"Up", "Return"});  // a new profile
  s.Menu("DriverCodeMenu", {"Return", "Return", "Return"});  // "aaa"
  s.Dump(90, "driver_code");
  s.Keys({"Return"}, 100);  // the end key
  s.Menu("DriverNameMenu", {"Up", "Return", "Down", "Return"});  // "t", then the end key
  s.Menu("ProfileDateMenu", {"Down", "Down", "Down", "Return"});
  s.Menu("CarSelectMenu", {"Return"}, "car_select");
  s.Menu("TransmissionMenu");
  for (int rally = 0; rally < kRalliesPlayed; ++rally) {
    FinishService(s, rally == 0 ? "service_menu" : nullptr);  // each rally opens in the service area
    for (int stage = 0; stage < 4; ++stage) {
      if (stage == 2) rally == 0 ? WorkingService(s) : FinishService(s);
      Drive(s, dumps && rally == 0 && stage == 0);
      PageScreens(s);
    }
    if (rally % 2 == 0) continue;
    // The super-special loop: the computer car ahead drives off along the first straight;
    // the pilot drives the lap to its finish.
    FinishService(s);
    Drive(s);
    if (rally + 1 < kRalliesPlayed) PageScreens(s);
  }
  // The championship's last screens, one press each: the last of them starts its end run.
  const std::pair<const char*, const char*> screens[] = {
      {"caption", nullptr},        {"results", "stage_results"},
      {"record", nullptr},         {"stage standings", nullptr},
      {"rally standings", "rally_standings"},
      {"rally points", nullptr},   {"rally summary", nullptr},
      {"awards", nullptr},         {"championship standings", "championship_standings"},
      {"championship result", "championship_result"}};
  for (const auto& [screen, dump] : screens) s.After(std::string("race: stage screen ") + screen, dump, 30, {"Return"});
  if (dumps) {
    s.Line("wait race: replay car 0 plays entry 0");
    s.Dump(90, "fireworks");
  }
  // The end run's replay, then its menu with the caption revealed over the fireworks; its
  // confirm leaves for the main menu.
  s.After("race: championship end menu", "end_caption", 230, {"Return"}, 260);
  if (dumps) {
    s.Line("wait front end: menu MainMenu");
    s.Dump(30, "main_menu_end");
  }
  return s.text();
}

// The drawing back ends' frames, one of each kind of screen, in the order they come.
const char* const kShots[] = {"language_menu",   "championship_menu", "driver_code",   "car_select",
                              "service_menu",    "stage_countdown",   "stage_racing",  "stage_results",
                              "rally_standings", "championship_standings", "championship_result",
                              "fireworks",       "end_caption",       "main_menu_end"};


std::vector<std::string> ExpectedStages() {
  std::vector<std::string> out;
  for (int rally = 0; rally < kRalliesPlayed; ++rally) {
    for (int stage = 1; stage <= 4; ++stage)
      out.push_back(std::string(".\\Game\\Tracks\\") + kRallies[rally][0] + "\\" + kRallies[rally][1] + "0" +
                    std::to_string(stage) + "lo.bfl");
    if (rally % 2 == 1)
      out.push_back(std::string(".\\Game\\Tracks\\") + kRallies[rally][0] + "\\" + kRallies[rally][1] + "11lo.bfl");
  }
  out.push_back(".\\Game\\Tracks\\JAPAN\\JAP12lo.bfl");  // the championship's end run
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

testsupport::GameRun::Options RunOptions(const std::string& script, const char* api = "null") {
  testsupport::GameRun::Options options;
  options.api = api;
  options.firstProfile = false;
  options.inputScript = script;
  options.env["SKARVOLD_TRACE_INPUT"] = "1";
  options.env["SKARVOLD_SERVICE_AUTO_FINISH"] = "0";  // the service waits for its keys
  // The super-special loop's computer car starts ahead of the player, in the other lane.
  options.env["SKARVOLD_LANE"] = "1";
  return testsupport::GameRun::OnTheFrameClock(options, 1, 1);  // the drawn runs draw fewer
}

// Where each line stands in the log, each found after the one before; npos from the
// first missing on.
std::vector<size_t> FoundInOrder(const std::string& log, const std::vector<std::string>& lines) {
  std::vector<size_t> out;
  size_t at = 0;
  for (const std::string& line : lines) {
    at = at == std::string::npos ? at : log.find("\n" + line, at);
    out.push_back(at);
  }
  return out;
}

fixtures::Bytes OnlyFileIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path());
  return files.size() == 1 ? fixtures::ReadFile(files[0]) : fixtures::Bytes{};
}

// The language menu's flag ripples its dots differently from run to run: blacked out (of
// the 800 x 600 screen) before the comparison, which then holds the menu's texts.
void BlackOutFlag(testsupport::Picture* p) {
  for (int y = 104; y < 400 && y < p->height; ++y)
    for (int x = 192; x < 616 && x < p->width; ++x) p->pixels[static_cast<size_t>(y) * p->width + x] = 0;
}

// The first run: the whole championship on `api` and the checks of its log and files; its
// user folder is copied to `kept` when that is not empty. The drawing back ends draw one
// frame in `drawEvery` and dump each of kShots.
void PlayWholeChampionship(const char* api, int drawEvery, const std::filesystem::path& kept) {
  SCOPED_TRACE(api);
  const bool drawn = std::strcmp(api, "null") != 0;
  testsupport::GameRun::Options options = RunOptions(ChampionshipScript(drawn), api);
  if (drawn) {
    options.namedDumps = true;
    options.env["SKARVOLD_DRAW_EVERY"] = std::to_string(drawEvery);
  }
  {
    const auto start = std::chrono::steady_clock::now();
    testsupport::GameRun run(options);
    ASSERT_TRUE(run.ok());
    ASSERT_TRUE(WaitFor([&] { return CountOf(run.Log(), "\nfront end: menu MainMenu") >= 2; }, 480)) << run.Log();
    if (drawn) {
      // The main menu's dump comes a second after it shows.
      ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(run.dumps() / "main_menu_end.bmp"); }, 60)) << run.Log();
    }
    EXPECT_EQ(run.Quit(60), 0) << run.Output();
    std::printf("the championship on %s took %.0f s\n", api,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    const std::string log = run.Log();
    EXPECT_EQ(StagesOpened(log), ExpectedStages()) << log;
    // Every stage and every loop driven to its finish by the pilot, each loop won.
    EXPECT_EQ(CountOf(log, "\nrace: slot 0 finished at "), 36u) << log;
    EXPECT_EQ(CountOf(log, "\ninput: the pilot is on"), 36u) << log;
    EXPECT_EQ(CountOf(log, "\nrace: car 0 caught at step "), 0u) << log;
    EXPECT_EQ(CountOf(log, "\nrace: car 0 finished in place 1 at "), 4u) << "the loops won\n" << log;
    // Each rally's first service and the one between its second and third stage.
    EXPECT_EQ(CountOf(log, "\nservice: left for the next stage"), 20u) << log;
    EXPECT_EQ(CountOf(log, "\nrace: stage screen rally summary"), 8u) << "every rally ended\n" << log;
    // Each new rally opens with its intro.
    EXPECT_EQ(CountOf(log, "\nboot: state 7 at "), 8u) << log;
    // The first working service, in order: the set-up, the repair, the save.
    const std::vector<size_t> service =
        FoundInOrder(log, {"service: player 1's set-up 0 changed from ", "service: player 1's component 6 repaired",
                           "save: wrote .\\gamesave\\game00000.rcs", "race: open .\\Game\\Tracks\\FINLAND\\FIN03lo.bfl"});
    EXPECT_NE(service.back(), std::string::npos) << log;
    // The last rally's loop, the championship's last screens, the end run with its
    // fireworks and replay, its menu, and the main menu after its confirm.
    const std::vector<std::string> end = {"race: open .\\Game\\Tracks\\UK\\UK11lo.bfl",
                                          "race: stage screen awards",
                                          "race: stage screen championship standings",
                                          "race: stage screen championship result",
                                          "race: stage screen championship end",
                                          "race: open .\\Game\\BigFiles\\FireWork.bfl",
                                          "race: open .\\Game\\Tracks\\JAPAN\\JAP12lo.bfl",
                                          "race: slot 0 mode 10",
                                          "race: replay car 0 plays entry 0",
                                          "race: championship end menu",
                                          "race: replay closed at step ",
                                          "race: slot 0 mode 11",
                                          "front end: menu MainMenu"};
    const std::vector<size_t> found = FoundInOrder(log, end);
    for (size_t i = 0; i < end.size(); ++i) EXPECT_NE(found[i], std::string::npos) << end[i] << "\n" << log;

    // The save holds the new profile's championship before the first rally's third stage.
    const fixtures::Bytes pps = fixtures::ReadFile(run.user() / "gamesave" / "game00000.rcs");
    SavedSession saved{};
    ASSERT_TRUE(Save_Parse(pps.data(), pps.size(), &saved));
    EXPECT_EQ(saved.gameWord >> 10 & 15, 1u);     // one player
    EXPECT_EQ(saved.rallyStage >> 5 & 31, 2u);    // before the third stage
    EXPECT_EQ(saved.rallyStage & 31, 0u);         // of the first rally
    EXPECT_EQ(std::memcmp(saved.players[0].name, "aaa", 4), 0);
    // The profile keeps the championship and every rally of it; the records and the
    // leaderboards are whole files the next run reads.
    const fixtures::Bytes profileBytes = OnlyFileIn(run.user() / "pps");
    PlayerProfile profile{};
    ASSERT_TRUE(Profile_Parse(profileBytes.data(), profileBytes.size(), &profile));
    EXPECT_EQ(std::memcmp(profile.name, "aaa", 4), 0);
    int championships = 0, rallies = 0;
    for (int d = 0; d < 3; ++d) {
      championships += (profile.records.championship[d].flags & 0x80) != 0;
      for (int r = 0; r < 8; ++r) rallies += (profile.records.rally[r][d].flags & 0x80) != 0;
    }
    EXPECT_EQ(championships, 1);
    EXPECT_EQ(rallies, 8);
    const fixtures::Bytes info = fixtures::ReadFile(run.user() / "Configuration" / "GameInfo.rcf");
    auto gameInfo = std::make_unique<GameInfo>();
    EXPECT_TRUE(GameInfo_Parse(info.data(), info.size(), gameInfo.get()));
    const fixtures::Bytes boards = fixtures::ReadFile(run.user() / "NetworkLeaderboards" / "leaderboards.nlb");
    auto leaderboards = std::make_unique<LeaderboardFile>();
    EXPECT_TRUE(Leaderboard_Parse(boards.data(), boards.size(), leaderboards.get()));
    if (!kept.empty()) std::filesystem::copy(run.user(), kept, std::filesystem::copy_options::recursive);
    if (!drawn) return;
    EXPECT_NE(log.find("gfx: drawing one frame in " + std::to_string(drawEvery)), std::string::npos) << log;
    for (const char* shot : kShots) {
      SCOPED_TRACE(shot);
      testsupport::Picture picture = testsupport::LoadBmp(run.dumps() / (std::string(shot) + ".bmp"));
      ASSERT_FALSE(picture.pixels.empty()) << "no dump";
      if (std::strcmp(shot, "language_menu") == 0) BlackOutFlag(&picture);
      testsupport::ExpectLikeGolden(testsupport::Shrink(picture, 4),
                                    std::string("whole_championship_") + api + "_" + shot, 24, 0.05);
    }
  }
}

TEST(Program, AWholeChampionshipIsPlayedByOneScriptAndItsSaveResumes) {
  testsupport::TempDir keep;
  const std::filesystem::path kept = keep.path() / "user";
  PlayWholeChampionship("null", 1, kept);
  if (HasFatalFailure()) return;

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
  // The profile, the records and the leaderboards were taken as the first run left them.
  for (const auto& e : std::filesystem::recursive_directory_iterator(again.user()))
    EXPECT_EQ(e.path().filename().string().find(".damaged"), std::string::npos) << e.path();
}

// The same championship drawn: one frame in so many, every dumped one among them. The
// software renderers take their time, SDL_GPU's the most. Not under wine: its session
// draws at its own screen size, and the null run already plays the championship there.
TEST(Program, AWholeChampionshipIsPlayedByOneScriptOnOpenGl) {
  SKV_SKIP_ON_WINDOWS("the wine session draws at its own screen size");
  PlayWholeChampionship("opengl", 32, {});
}
TEST(Program, AWholeChampionshipIsPlayedByOneScriptOnSdlGpu) {
  SKV_SKIP_ON_WINDOWS("the wine session draws at its own screen size");
  PlayWholeChampionship("sdl_gpu", 128, {});
}

}  // namespace
