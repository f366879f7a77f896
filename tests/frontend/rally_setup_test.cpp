// The rally game-mode set-up, the saved-game list and resuming a saved game, the profile
// screens and the driver code, name and date entry, scripted by keys on the sample
// folder with the null back end and a clock the test moves.
#include <SDL3/SDL_scancode.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "../core/boot_fixture.h"
#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/savegame.h"
#include "core/session.h"
#include "core/weather.h"
#include "fixtures/session_files.h"
#include "frontend/frontend.h"
#include "frontend/imports.h"
#include "frontend/setup_internal.h"
#include "host/clock.h"
#include "host/gamefile.h"
#include "host/install.h"
#include "host/log.h"
#include "race/race.h"
#include "service/service.h"
#include "ui/ui.h"

namespace {

using boottest::BootTest;
namespace fs = std::filesystem;

// A std::string, so that == and ASSERT_EQ in the tests compare the characters of a menu name and
// not two pointers.
std::string Shown() { return FrontEnd_GetMenuName(FrontEnd_GetCurrentMenu()); }
// The shown menu, for a test to move its cursor and options as the keys would.
Menu* Current() { return const_cast<Menu*>(FrontEnd_GetCurrentMenu()); }
Menu* Named(const char* name) { return FrontEnd_FindMenu(name); }

// The arguments of the last call to the end-of-front-end hook. Each starts at -1, a value apart
// from the 0 and 1 that the tests expect of a call, so -1 still there means that the hook never
// ran.
struct Exit {
  int newGame = -1, loadedGame = -1, demo = -1;
};
Exit gsExit;
// Takes the place of the endFrontEnd import. That import is a plain function pointer and can carry
// no state, so the arguments go to the global gsExit.
void RecordExit(int newGame, int loadedGame, int demo) { gsExit = {newGame, loadedGame, demo}; }

// Runs the front end on a clock that moves only when a test moves it. Every helper adds to t_
// before it steps, so time never goes back within a test, and the delays the tests check can be
// counted in steps of 100 ms.
class RallySetupTest : public BootTest {
 protected:
  void SetUp() override {
    BootTest::SetUp();
    // gsExit is a global and outlives a test, so without this a test would see the exit recorded
    // by the one before.
    gsExit = Exit{};
  }
  void TearDown() override {
    // The import table is global too, so the hook goes back before anything else is taken down.
    // saved_ is filled by EnterFrontEnd, which every test of this fixture calls first.
    gsFrontEndImports.endFrontEnd = saved_;
    Save_ClearList();
    Profile_ResetAll();
    BootTest::TearDown();
  }
  // Steps the boot once, builds the menus with the wanted mode already stored, then puts the
  // machine in state 6 and checks that a step stays there. Choices that a test stores after this
  // call need Rebuild or a fresh Open to show in the menus.
  void EnterFrontEnd(int gameMode) {
    ASSERT_EQ(StepAt(100000), 1);
    GameInfo_SetGameMode(gameMode);
    FrontEnd_InitCarousels();
    FrontEnd_BuildMenus(0, 0);
    PutInState(6);
    ASSERT_EQ(StepAt(t_ += 100), 6);
    // The live hook is kept before it is replaced. From here on, leaving the front end only leaves
    // three numbers in gsExit.
    saved_ = gsFrontEndImports.endFrontEnd;
    gsFrontEndImports.endFrontEnd = RecordExit;
  }
  // A key pressed for one step, then a step that lets the next menu in.
  // The game clock follows the frame time, taken here as a presented frame would.
  static void Tick(uint32_t ms) {
    // The fake time has to be set before the update, which takes the frame time from it.
    boottest::gnFakeMs = ms;
    Host_UpdateFrameTime();
  }
  // Costs 200 ms in all: the press is handled at the first 100 and the following Step runs at the
  // second. Tests that need the moment just after a press call Tick and PressAt themselves.
  void Key(int scancode) {
    Tick(t_ += 100);
    PressAt(scancode, t_);
    Step();
  }
  // One frame of 100 ms. The tests that wait for the cursor's delayed jump count these steps, so
  // another length would change how many they need.
  void Step() {
    Tick(t_ += 100);
    StepAt(t_);
  }
  // The menus built again after the stored choices changed.
  void Rebuild() {
    FrontEnd_InitCarousels();
    FrontEnd_BuildMenus(0, 0);
    Step();
  }
  // Opens a menu the way its caller does and lets its Enter run.
  void Open(const char* name) {
    Menu_GoTo(Named(name));
    Step();
    Step();
    // A failed ASSERT returns from this helper only. The calling test runs on, so its later checks
    // may fail as well.
    ASSERT_EQ(Shown(), name);
  }
  fs::path pps() const { return user() / "pps"; }
  fs::path gamesave() const { return user() / "gamesave"; }
  // The directory cache is dropped after each write, or a folder that was listed earlier could go
  // on hiding the new file.
  void WriteFile(const fs::path& path, const fixtures::Bytes& bytes) {
    fixtures::WriteFile(path, bytes);
    GameFile_ClearDirectoryCache();
  }

  // In milliseconds. It starts beyond the 100000 that EnterFrontEnd uses for its first step, so
  // the clock still moves forward from there.
  uint32_t t_ = 200000;
  void (*saved_)(int, int, int) = nullptr;
};

// ---- The road from the main menu ----

TEST_F(RallySetupTest, ChampionshipForTwoPlayersReachesThePlayerSetup) {
  EnterFrontEnd(0);
  // The three stored choices start at values other than those picked below: difficulty 0 becomes
  // 1, count 1 becomes 2, and turns 0 becomes 1. Each later check therefore proves that its menu
  // stored something.
  GameInfo_SetDifficulty(0);
  GameInfo_SetPlayerCount(1);
  GameInfo_SetTakeTurns(0);
  Rebuild();
  struct KeyStep {
    int key;
    const char* shown;
  } steps[] = {
      {SDL_SCANCODE_RETURN, "RallyModeMenu"},               // the main menu's cursor stands on the rally modes
      {SDL_SCANCODE_RETURN, "ChampionshipMenu"},            // championship
      {SDL_SCANCODE_RETURN, "ChampionshipDifficultyMenu"},  // a new one
  };
  for (const KeyStep& s : steps) {
    Key(s.key);
    ASSERT_EQ(Shown(), s.shown);
  }
  EXPECT_EQ(GameInfo_GetGameMode(), 0) << "stored as the mode menu is left";
  Menu* difficulty = Named("ChampionshipDifficultyMenu");
  EXPECT_EQ(difficulty->items[2].flags & kMenuItemSelectable, 0) << "locked before the championship is won";
  // Down twice skips the locked item and wraps to the first.
  Key(SDL_SCANCODE_DOWN);
  EXPECT_EQ(difficulty->cursor, 1);
  Key(SDL_SCANCODE_DOWN);
  EXPECT_EQ(difficulty->cursor, 0);
  // The cursor wrapped to item 0, so one more step puts it on item 1, and confirming stores
  // difficulty 1.
  Key(SDL_SCANCODE_DOWN);
  Key(SDL_SCANCODE_RETURN);
  ASSERT_EQ(Shown(), "ChampionshipPlayersMenu");
  EXPECT_EQ(GameInfo_GetDifficulty(), 1);
  Menu* players = Named("ChampionshipPlayersMenu");
  EXPECT_EQ(players->cursor, 0) << "on the stored count of one";
  // The count is the cursor plus one: a step right from 0 gives cursor 1, which is stored as two
  // players.
  Key(SDL_SCANCODE_RIGHT);
  Key(SDL_SCANCODE_RETURN);
  ASSERT_EQ(Shown(), "ChampionshipTurnsMenu");
  EXPECT_EQ(GameInfo_GetPlayerCount(), 2);
  Key(SDL_SCANCODE_DOWN);
  Key(SDL_SCANCODE_RETURN);
  ASSERT_EQ(Shown(), "PlayerSetupMenu");
  EXPECT_EQ(GameInfo_GetTakeTurns(), 1);
  // The set-up counter starts at the number of players, not at 0.
  EXPECT_EQ(gnSetupPlayer, 2);
  // Backing out of the player set-up leads to the last screen that asked something. Here that is
  // the turns menu; when turns are not asked it is the players menu, as the next test checks.
  EXPECT_EQ(gpSetupReturnMenu, Named("ChampionshipTurnsMenu"));
  EXPECT_EQ(FrontEnd_GetPlayerSetupMenu()->parent, Named("ChampionshipTurnsMenu"));
  EXPECT_EQ(gsExit.newGame, -1) << "the front end goes on";
}

// Two players ask split screen or take turns in the first three modes only.
TEST_F(RallySetupTest, PlayerCountDecidesTakingTurns) {
  EnterFrontEnd(0);
  struct Case {
    int mode, count;
    const char* next;
    int takeTurns;  // -1: asked on the next screen
  } cases[] = {
      {0, 1, "PlayerSetupMenu", 0},      {0, 2, "ChampionshipTurnsMenu", -1}, {1, 2, "RallyTurnsMenu", -1},
      {2, 2, "StageTurnsMenu", -1},      {3, 2, "PlayerSetupMenu", 1},        {0, 3, "PlayerSetupMenu", 1},
      {2, 4, "PlayerSetupMenu", 1},      {3, 1, "PlayerSetupMenu", 0},
  };
  const char* const kPlayers[4] = {"ChampionshipPlayersMenu", "RallyPlayersMenu", "StagePlayersMenu",
                                   "TimeTrialPlayersMenu"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " with " + std::to_string(c.count));
    GameInfo_SetGameMode(c.mode);
    // Seeded with the opposite of the expected value, so a menu that leaves the setting alone
    // fails: an expected 0 starts from 1, an expected 1 from 0.
    GameInfo_SetTakeTurns(c.takeTurns == 0 ? 1 : 0);
    Open(kPlayers[c.mode]);
    // Kept before the key is pressed, because afterwards Current() is the next menu, while the
    // return menu has to be this one.
    Menu* menu = Current();
    Menu_SetCursor(menu, c.count - 1);
    Key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(Shown(), c.next);
    EXPECT_EQ(GameInfo_GetPlayerCount(), c.count);
    // Where the next screen still has to ask, nothing is settled yet, so the turns setting and the
    // set-up globals are checked only for the direct road.
    if (c.takeTurns >= 0) {
      EXPECT_EQ(GameInfo_GetTakeTurns(), c.takeTurns);
      EXPECT_EQ(gpSetupReturnMenu, menu);
      EXPECT_EQ(gnSetupPlayer, c.count);
    }
  }
}

TEST_F(RallySetupTest, ThirdDifficultyOpensAfterTheWinOrByCheat) {
  EnterFrontEnd(1);
  // The 0x10 case shows that a progress word which is merely not zero does not open the item,
  // while the value 1 does.
  struct Case {
    uint32_t progress;
    bool cheat;
    bool open;
  } cases[] = {{0, false, false}, {1, false, true}, {0, true, true}, {0x10, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.progress) + (c.cheat ? " with the cheat" : ""));
    GameInfo_GetChampProgress()[0] = c.progress;
    // The cheat can only be toggled, so it is flipped just when its state differs from the one the
    // case wants.
    if (GameInfo_IsCheatOn(13) != (c.cheat ? 1 : 0)) GameInfo_ToggleCheat(13);
    // The locked difficulty is stored on purpose. On opening, the menu must either put the cursor
    // on item 2 or fall back to item 1.
    GameInfo_SetDifficulty(2);
    Open("RallyDifficultyMenu");
    const Menu* menu = Current();
    EXPECT_EQ((menu->items[2].flags & kMenuItemSelectable) != 0, c.open);
    EXPECT_EQ(menu->cursor, c.open ? 2 : 1) << "a locked difficulty is never under the cursor";
  }
  if (GameInfo_IsCheatOn(13)) GameInfo_ToggleCheat(13);
}

// Leaving the mode menu, even backwards, stores the mode under the cursor.
TEST_F(RallySetupTest, ModeMenuStoresTheModeAlsoWhenBackingOut) {
  EnterFrontEnd(2);
  Session_SetRally(5);
  Session_SetStage(4);
  GameInfo_SetPlayerCount(6);
  Key(SDL_SCANCODE_RETURN);
  ASSERT_EQ(Shown(), "RallyModeMenu");
  // The cursor stands on the stored mode 2, so two steps down reach mode 4, which is then stored
  // by Escape.
  Key(SDL_SCANCODE_DOWN);
  Key(SDL_SCANCODE_DOWN);
  Key(SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(Shown(), "MainMenu");
  EXPECT_EQ(GameInfo_GetGameMode(), 4);
  EXPECT_EQ(Named("KnockoutPlayersMenu")->cursor, 5) << "six of up to eight entrants";
  // Going to mode 4 keeps the rally. Going back to the championship below sets both rally and
  // stage to 0.
  EXPECT_EQ(Session_GetRally(), 5);
  Key(SDL_SCANCODE_RETURN);
  Key(SDL_SCANCODE_DOWN);  // wraps to the championship
  Key(SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(GameInfo_GetGameMode(), 0);
  EXPECT_EQ(Session_GetRally(), 0);
  EXPECT_EQ(Session_GetStage(), 0);
  EXPECT_EQ(Named("ChampionshipPlayersMenu")->cursor, 0) << "six is not one of its counts";
}

// ---- Saved games ----

// A saved championship of two players at rally 3, stage 4: every restored table gets
// its own pattern.
fixtures::Bytes TwoPlayerSave(int difficulty) {
  fixtures::RcsSpec spec;
  spec.gameMode = 0;
  spec.difficulty = difficulty;
  spec.players = 2;
  spec.takeTurns = 1;
  spec.rally = 3;
  spec.stage = 4;
  spec.playerNames = {"ann", "bob"};
  fixtures::Bytes b = fixtures::BuildRcs(spec);
  // The player entries start at 196 and take 12 bytes each: a four-byte name, the id word at +4
  // and the summary at +8, so bob's id word is at 212. The id word holds the birth date: 0x1017E
  // is day 1, month 1 and year index 126, that is 1976.
  fixtures::Put32At(b, 196 + 4, 0x1017E);                     // ann's id word
  // Three counts in the low bytes, lowest first: 1 unlock, 2 medals and 3 awards, as the loading
  // test reads them back.
  fixtures::Put32At(b, 196 + 8, 0x00030201);                  // ann's summary
  fixtures::Put32At(b, 196 + 12 + 4, 0x1017E | 1u << 21);     // bob is temporary
  fixtures::Put32At(b, 180, 0xFFFFu);                         // ann's options
  // The car is in the low bits, the gearbox in bit 6 and the points from bit 7 up. Each entry is 8
  // bytes, this word and then a time, with the humans before the computers, so with two players
  // the first computer is entry 2 at offset 68.
  fixtures::Put32At(b, 52, 5u | 1u << 6 | 12u << 7);          // ann: car 5, gearbox, 12 points
  fixtures::Put32At(b, 56, 54321);                            // ann's rally time
  fixtures::Put32At(b, 52 + 8 * 2, 3u | 30u << 7);            // first computer: car 3, 30 points
  fixtures::Put32At(b, 52 + 8 * 2 + 4, 40000);
  // A row is 328 bytes, and four of them end at 1556, where the 7-byte set-ups begin. The pattern
  // wraps at 256; byte 10 is 10 * 7 + 1 = 71, the value the loading test looks for.
  for (size_t i = 0; i < 328; ++i) b[244 + i] = static_cast<uint8_t>(i * 7 + 1);  // ann's row
  for (size_t i = 0; i < 7; ++i) b[1556 + 7 + i] = static_cast<uint8_t>(0x40 + i);  // bob's set-up
  // The weather tables are indexed by stage, with 8 bytes a stage in this one and 4 or 1 in those
  // below. Stage 4 is therefore at 1616 here and at 1828 in the one-byte table of degrees.
  fixtures::Put32At(b, 1584 + 8 * 4, 2);          // stage 4 starts in kind 2
  fixtures::Put32At(b, 1744 + 4 * 4, 5);          // stage 4's dominant kind
  b[1824 + 4] = static_cast<uint8_t>(-7);         // stage 4 at -7 degrees
  fixtures::Put32At(b, 1844 + 4 * 4, 0x11);       // its ranges
  fixtures::Put32At(b, 1924 + 4 * 4, 0x22);
  fixtures::Put32At(b, 2004, 3);                  // prepared rally
  b[2012 + 2] = 4;                                // the first computer's stage wins
  return b;
}

TEST_F(RallySetupTest, LoadingRestoresTheWholeGame) {
  EnterFrontEnd(0);
  // Ann's own file: its full name comes back, the saved identity stays on top.
  fixtures::Bytes annFile = fixtures::BuildPps("ann", 0x1017E);
  // 17 letters and the closing zero. Offset 28 is where the full name stands in a profile file.
  std::memcpy(&annFile[28], "ann from the file", 18);
  // The file name repeats the identity in the save: code ann, day 01, month 01, year index 126 and
  // a two-digit field.
  WriteFile(pps() / "ann010112600.pps", annFile);
  GameInfo_GetChampProgress()[0] = 0;
  SavedSession record;
  const fixtures::Bytes bytes = TwoPlayerSave(1);
  ASSERT_TRUE(Save_Parse(bytes.data(), bytes.size(), &record));
  ASSERT_EQ(Save_Load(&record), 1);

  EXPECT_EQ(GameInfo_GetGameMode(), 0);
  EXPECT_EQ(GameInfo_GetDifficulty(), 1);
  EXPECT_EQ(GameInfo_GetPlayerCount(), 2);
  EXPECT_EQ(GameInfo_GetTakeTurns(), 1);
  EXPECT_EQ(Session_GetRally(), 3);
  EXPECT_EQ(Session_GetStage(), 4);
  EXPECT_EQ(Session_GetPreparedRally(), 3);

  const PlayerProfile* ann = PlayerSlot_GetProfile(0);
  ASSERT_NE(ann, nullptr);
  EXPECT_STREQ(ann->name, "ann");
  EXPECT_STREQ(ann->fullName, "ann from the file");
  EXPECT_EQ(ann->unlockCount, 1);
  EXPECT_EQ(ann->medalCount, 2);
  EXPECT_EQ(ann->awardCount, 3);
  EXPECT_EQ(PlayerSlot_GetGearbox(0), 1);
  EXPECT_NE(ann->unlockWord & 1u << 5, 0u) << "the saved car is open";
  const PlayerProfile* bob = PlayerSlot_GetProfile(1);
  ASSERT_NE(bob, nullptr);
  EXPECT_STREQ(bob->name, "bob");
  EXPECT_STREQ(bob->fullName, "") << "a temporary player has no file";
  EXPECT_EQ(PlayerSlot_GetGearbox(1), 0);

  EXPECT_EQ(PlayerSlot_GetCar(0), 5);
  EXPECT_EQ(Session_GetPlayerRow(0)[10], static_cast<uint8_t>(71));
  // The last of bob's 7 set-up bytes: 0x40 + 6. His set-up lies 7 bytes behind ann's, so a wrong
  // stride would show here.
  EXPECT_EQ(Session_GetPlayerSetup(1)[6], 0x46);
  EXPECT_EQ(Session_GetStageWeather(4)[0], 2);
  EXPECT_EQ(*Session_GetWeatherKinds(4), 5u);
  EXPECT_EQ(*Session_GetWeatherFlags(4), -7);
  EXPECT_EQ(*Session_GetWeatherRangeLow(4), 0x11u);
  EXPECT_EQ(*Session_GetWeatherRangeHigh(4), 0x22u);

  // Humans from driver 15 down, computers from driver 0 up.
  EXPECT_EQ(Standings_GetDriverPoints(15), 12);
  EXPECT_EQ(Standings_GetDriverTime(15), 54321);
  EXPECT_EQ(Standings_GetDriverPoints(0), 30);
  EXPECT_EQ(Standings_GetDriverTime(0), 40000);
  // Byte 2 of the wins is read back at index 2, without the renumbering that points and times get
  // above.
  EXPECT_EQ(Standings_GetDriverWins(2), 4);
  // Ranked by points with the most first: the computer's 30 comes before ann's 12.
  EXPECT_EQ(Standings_GetDriverByPoints(0), 0);
  EXPECT_EQ(Standings_GetDriverByPoints(1), 15);
}

TEST_F(RallySetupTest, LoadingRaisesTheProgressCounters) {
  EnterFrontEnd(0);
  // Each difficulty has a counter four bits wide, from bits 8, 12 and 16. Loading a save of
  // difficulty d raises the counters of 0 up to d to at least 4, so difficulty 2 turns 0 into
  // 0x44400 and difficulty 0 gives just 0x400.
  struct Case {
    int difficulty;
    uint32_t before, after;
  } cases[] = {
      {2, 0, 4u << 8 | 4u << 12 | 4u << 16},
      {0, 0, 4u << 8},
      {1, 6u << 8, 6u << 8 | 4u << 12},  // a counter already past stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.difficulty);
    GameInfo_GetChampProgress()[0] = c.before;
    SavedSession record;
    const fixtures::Bytes bytes = TwoPlayerSave(c.difficulty);
    ASSERT_TRUE(Save_Parse(bytes.data(), bytes.size(), &record));
    ASSERT_EQ(Save_Load(&record), 1);
    EXPECT_EQ(GameInfo_GetChampProgress()[0], c.after);
  }
}

// The list shows the valid saves only; each refused file is named in the log; a save
// resumes from the list and the front end ends as a loaded game.
TEST_F(RallySetupTest, LoadListShowsValidSavesAndResumesOne) {
  EnterFrontEnd(0);
  fixtures::RcsSpec spec;
  spec.gameMode = 0;
  const fixtures::Bytes valid = fixtures::BuildRcs(spec);
  // Copies the valid spec and changes one field, so each file made this way can be refused for
  // that field alone.
  auto variant = [&](auto change) {
    fixtures::RcsSpec s = spec;
    change(s);
    return fixtures::BuildRcs(s);
  };
  fixtures::Bytes unterminatedSave = valid;
  // Fills all 32 bytes of the save's name, leaving no closing zero; a reader that trusted the text
  // would run on past the field.
  std::memset(&unterminatedSave[16], 'N', 32);
  fixtures::Bytes unterminatedPlayer = valid;
  std::memset(&unterminatedPlayer[196], 'P', 4);
  const struct {
    const char* file;
    fixtures::Bytes bytes;
  } invalid[] = {
      {"size2035.rcs", fixtures::Bytes(valid.begin(), valid.end() - 1)},
      {"mode11.rcs", variant([](fixtures::RcsSpec& s) { s.gameMode = 11; })},
      {"difficulty3.rcs", variant([](fixtures::RcsSpec& s) { s.difficulty = 3; })},
      {"players0.rcs", variant([](fixtures::RcsSpec& s) { s.players = 0; })},
      {"players5.rcs", variant([](fixtures::RcsSpec& s) { s.players = 5; })},
      {"rally8.rcs", variant([](fixtures::RcsSpec& s) { s.rally = 8; })},
      {"stage11.rcs", variant([](fixtures::RcsSpec& s) { s.stage = 11; })},
      {"savename.rcs", unterminatedSave},
      {"playername.rcs", unterminatedPlayer},
  };
  WriteFile(gamesave() / "game00000.rcs", valid);
  for (const auto& f : invalid) WriteFile(gamesave() / f.file, f.bytes);
  const fs::path logPath = user() / "scan.log";
  ASSERT_TRUE(Log_Open(logPath.string().c_str()));
  Save_ScanFiles();
  // Closed before the file is read, so that what the scan logged has reached the disk.
  Log_Close();
  ASSERT_EQ(Save_GetCount(), 1);
  const std::string log = testsupport::ReadText(logPath);
  for (const auto& f : invalid)
    EXPECT_NE(log.find(std::string("save: ignoring invalid session ") + f.file), std::string::npos) << f.file;

  // Differs from the mode 0 in the save, so the last check proves that resuming restored the mode.
  GameInfo_SetGameMode(1);
  Open("LoadGameMenu");
  const LoadGameView* view = LoadGameMenu_GetView();
  EXPECT_EQ(view->count, 1);
  EXPECT_EQ(view->selected, 0);
  EXPECT_EQ(view->rows, 1);
  Key(SDL_SCANCODE_RETURN);
  EXPECT_EQ(gsExit.loadedGame, 1);
  // 0 and not -1: the hook was called, and it reported a loaded game, not a new one.
  EXPECT_EQ(gsExit.newGame, 0);
  EXPECT_EQ(GameInfo_GetGameMode(), 0);
}

TEST_F(RallySetupTest, RefusedRecordChangesNothing) {
  EnterFrontEnd(2);
  // Count 3 and mode 2 both differ from the save's 2 and 0, so even a partly applied record would
  // be noticed.
  GameInfo_SetPlayerCount(3);
  SavedSession record;
  const fixtures::Bytes bytes = TwoPlayerSave(1);
  // The record parses well and is spoiled only afterwards, so the refusal must come from
  // Save_Load's own check.
  ASSERT_TRUE(Save_Parse(bytes.data(), bytes.size(), &record));
  record.rallyStage = 9;  // rally 9
  EXPECT_EQ(Save_Load(&record), 0);
  EXPECT_EQ(Save_Load(nullptr), 0);
  EXPECT_EQ(GameInfo_GetGameMode(), 2);
  EXPECT_EQ(GameInfo_GetPlayerCount(), 3);
}

TEST_F(RallySetupTest, LoadListScrollsThirteenRows) {
  EnterFrontEnd(0);
  for (int i = 0; i < 20; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "game%05d.rcs", i);
    WriteFile(gamesave() / name, fixtures::BuildRcs());
  }
  Save_ScanFiles();
  ASSERT_EQ(Save_GetCount(), 20);
  Open("LoadGameMenu");
  // The view follows the menu as it changes: the same pointer is read again after the keys below.
  const LoadGameView* view = LoadGameMenu_GetView();
  EXPECT_EQ(view->rows, 13);
  for (int i = 0; i < 13; ++i) Key(SDL_SCANCODE_DOWN);
  EXPECT_EQ(view->selected, 13);
  // The list scrolls just enough to keep the selection on the last of its 13 rows: 13 - 12 = 1,
  // and at the end of the list 19 - 12 = 7.
  EXPECT_EQ(view->top, 1);
  for (int i = 0; i < 10; ++i) Key(SDL_SCANCODE_DOWN);
  EXPECT_EQ(view->selected, 19) << "never past the last";
  EXPECT_EQ(view->top, 7);
  // More presses than there are entries. The selection stops at 0 and does not wrap, unlike the
  // cursor of the difficulty and mode menus.
  for (int i = 0; i < 25; ++i) Key(SDL_SCANCODE_UP);
  EXPECT_EQ(view->selected, 0);
  EXPECT_EQ(view->top, 0);
  EXPECT_EQ(Shown(), "LoadGameMenu");
}

// ---- Driver code, name and date ----

TEST_F(RallySetupTest, NewProfileIsTypedDatedAndSaved) {
  EnterFrontEnd(2);
  Key(SDL_SCANCODE_LEFT);
  Key(SDL_SCANCODE_RETURN);
  ASSERT_EQ(Shown(), "ProfilesMenu");
  Key(SDL_SCANCODE_DOWN);
  Key(SDL_SCANCODE_RETURN);
  ASSERT_EQ(Shown(), "DriverCodeMenu");
  Menu* code = Current();
  // Typed letters wait in a queue and are taken one a step, hence the two steps below. Capitals
  // are stored as small letters.
  Input_PushChar('A');
  Input_PushChar('B');
  Step();
  Step();
  EXPECT_STREQ(PlayerSlot_GetName(0), "ab");
  EXPECT_EQ(code->cursor, 0);
  EXPECT_EQ(code->items[0].optionIndex, 1) << "the key of the last letter lights at once";
  Step();
  EXPECT_EQ(code->cursor, 0) << "0.1 s have not passed";
  Step();
  EXPECT_EQ(code->cursor, 2);
  EXPECT_EQ(code->items[2].optionIndex, 9) << "then the end key";
  Key(SDL_SCANCODE_RETURN);
  ASSERT_EQ(Shown(), "DriverNameMenu");
  for (const char* c = "Ann Lee"; *c; ++c) Input_PushChar(*c);
  for (int i = 0; i < 10; ++i) Step();  // typed, then the jump to the end key
  EXPECT_STREQ(PlayerSlot_GetFullName(0), "ann lee");
  Key(SDL_SCANCODE_RETURN);
  ASSERT_EQ(Shown(), "ProfileDateMenu");
  Menu* date = Current();
  // The options count from zero and the years from 1850. The three are set together before the
  // key, so the day is judged against February 2000, a leap year with 29 days.
  date->items[0].optionIndex = 150;  // 2000
  date->items[1].optionIndex = 1;    // February
  date->items[2].optionIndex = 28;   // the 29th
  Menu_SetCursor(date, 3);
  Key(SDL_SCANCODE_RETURN);
  EXPECT_EQ(Shown(), "ProfilesMenu");
  // Code, day, month, the year byte (150), then the random field.
  const std::string prefix = "ab2902150";
  ASSERT_TRUE(fs::exists(pps())) << "the profile folder is made";
  bool found = false;
  for (const auto& e : fs::directory_iterator(pps())) {
    const std::string name = e.path().filename().string();
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << "no half-written file stays: " << name;
    // After the prefix come two digits of the random field and the four characters of the
    // extension. rfind from position 0 matches only at the very start of the name.
    if (name.rfind(prefix, 0) == 0 && name.size() == prefix.size() + 2 + 4) {
      found = true;
      PlayerProfile back;
      const fixtures::Bytes bytes = fixtures::ReadFile(e.path());
      ASSERT_TRUE(Profile_Parse(bytes.data(), bytes.size(), &back));
      EXPECT_STREQ(back.name, "ab");
      EXPECT_STREQ(back.fullName, "ann lee");
      // The mask keeps the day in bits 16 to 20, the month in bits 8 to 11 and the year in the low
      // byte. It leaves out the other bits, among them bit 21, which marks a temporary player.
      EXPECT_EQ(back.idWord & 0x1F0FFFu, 29u << 16 | 2u << 8 | 150u);
    }
  }
  EXPECT_TRUE(found) << prefix;
}

TEST_F(RallySetupTest, CodeKeysOnScreen) {
  EnterFrontEnd(2);
  Open("ProfilesMenu");
  // Open goes straight to the menu without the main menu's keys, so the flow flag is set by hand
  // here.
  FrontEnd_SetFlowFlag(1);
  Menu_SetCursor(Current(), 1);
  Key(SDL_SCANCODE_RETURN);
  ASSERT_EQ(Shown(), "DriverCodeMenu");
  Menu* code = Current();
  // Typed full stop and space light their own keys.
  struct Typed {
    char c;
    int row, column;
  } typed[] = {{'.', 2, 6}, {' ', 2, 7}};
  // With a single step between characters, the delayed jump to the end key does not get in the
  // way. Both characters enter the code, which is why two backspaces below are needed to empty it.
  for (const Typed& t : typed) {
    Input_PushChar(t.c);
    Step();
    EXPECT_EQ(code->cursor, t.row) << t.c;
    EXPECT_EQ(code->items[t.row].optionIndex, t.column) << t.c;
  }
  Input_PushChar(8);
  Step();
  EXPECT_EQ(code->cursor, 2);
  EXPECT_EQ(code->items[2].optionIndex, 8) << "backspace lights the delete key";
  Input_PushChar(8);
  for (int i = 0; i < 3; ++i) Step();  // then the jump to the end key
  EXPECT_STREQ(PlayerSlot_GetName(0), "");
  EXPECT_EQ(code->items[2].optionIndex, 9);
  Key(SDL_SCANCODE_UP);  // rows change, the column stays
  Key(SDL_SCANCODE_UP);
  Key(SDL_SCANCODE_LEFT);  // row 0, column 8: 'i'
  Key(SDL_SCANCODE_RETURN);
  EXPECT_STREQ(PlayerSlot_GetName(0), "i");
  EXPECT_EQ(code->cursor, 0) << "an on-screen key leaves the cursor";
  Key(SDL_SCANCODE_RETURN);
  Key(SDL_SCANCODE_RETURN);
  EXPECT_STREQ(PlayerSlot_GetName(0), "iii");
  EXPECT_EQ(code->cursor, 2) << "the third letter moves to the end key at once";
  EXPECT_EQ(code->items[2].optionIndex, 9);
  // Row 0 still stands on column 8, the letter 'i', so confirming tries to add a fourth letter to
  // a code that holds three.
  Menu_SetCursor(code, 0);
  Key(SDL_SCANCODE_RETURN);
  EXPECT_STREQ(PlayerSlot_GetName(0), "iii") << "a full code refuses keys";
  Key(SDL_SCANCODE_DOWN);
  Key(SDL_SCANCODE_DOWN);  // the delete key, below the column last stood on
  Key(SDL_SCANCODE_RETURN);
  EXPECT_STREQ(PlayerSlot_GetName(0), "ii");
}

TEST_F(RallySetupTest, CheatWordTogglesAndDiscardsTheProfile) {
  EnterFrontEnd(2);
  Open("ProfilesMenu");
  FrontEnd_SetFlowFlag(1);
  Menu_SetCursor(Current(), 1);
  Key(SDL_SCANCODE_RETURN);
  ASSERT_EQ(Shown(), "DriverCodeMenu");
  Input_PushChar('z');
  for (int i = 0; i < 3; ++i) Step();  // typed, then the jump to the end key
  Key(SDL_SCANCODE_RETURN);
  ASSERT_EQ(Shown(), "DriverNameMenu");
  // The word toggles the cheat, so the result is compared with the state found here, which is also
  // put back at the end.
  const int before = GameInfo_IsCheatOn(0);
  for (const char* c = "rustpan"; *c; ++c) Input_PushChar(*c);
  // Seven steps for the seven letters, and three more for the jump to the end key.
  for (int i = 0; i < 10; ++i) Step();
  Key(SDL_SCANCODE_RETURN);
  EXPECT_EQ(Shown(), "ProfilesMenu");
  EXPECT_EQ(GameInfo_IsCheatOn(0), before ? 0 : 1);
  EXPECT_EQ(PlayerSlot_GetProfile(0), nullptr) << "the profile is discarded";
  // The folder may be missing altogether. Testing for it first keeps is_empty from throwing on a
  // path that does not exist.
  EXPECT_FALSE(fs::exists(pps()) && !fs::is_empty(pps())) << "and nothing is written";
  if (GameInfo_IsCheatOn(0) != before) GameInfo_ToggleCheat(0);
}

TEST(DriverDate, DaysFollowTheMonthAndTheWholeLeapYearRule) {
  // Months count from 0 and years from 1850. Index 50 is 1900, which divides by 100 but not by 400
  // and so has no 29th of February; index 150 is 2000, which divides by 400 and has one.
  struct Case {
    int month, yearIndex, days;
  } cases[] = {
      {0, 0, 31},  {3, 0, 30},   {10, 7, 30},  {11, 7, 31},
      {1, 0, 28},  // 1850
      {1, 2, 29},  // 1852
      {1, 50, 28},  // 1900
      {1, 150, 29},  // 2000
      {1, 250, 28},  // 2100
      {1, 254, 29},  // 2104
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProfileDateMenu_DaysIn(c.month, c.yearIndex), c.days) << c.month << " " << 1850 + c.yearIndex;
}

TEST_F(RallySetupTest, DayFollowsTheMonthsLength) {
  EnterFrontEnd(2);
  PlayerSlot_AssignProfile(0, -1);
  Profile_ResetForSlot(0);
  // The date menu is opened without the code and name screens before it, so the slot and player it
  // works on are set here.
  gnSetupSlot = 0;
  gnSetupPlayer = 0;
  Open("ProfileDateMenu");
  Menu* date = Current();
  EXPECT_EQ(date->items[0].optionIndex, 126) << "the profile's year";
  date->items[1].optionIndex = 0;
  date->items[2].optionIndex = 30;
  // The 31st is first taken in as a valid January day; the next step then has only the change of
  // month to answer. April has 30 days, so index 30 falls back to 29.
  Step();
  date->items[1].optionIndex = 3;  // April
  Step();
  EXPECT_EQ(date->items[2].optionCount, 30);
  EXPECT_EQ(date->items[2].optionIndex, 29);
}

// ---- Profile screens ----

TEST_F(RallySetupTest, ProfilesMenuOffersTheProfilesWithoutASlot) {
  EnterFrontEnd(2);
  const char* const names[3] = {"aaa", "bbb", "ccc"};
  for (int i = 0; i < 3; ++i) {
    // Entries 1 to 3 are filled, and entry 0 is left alone.
    PlayerProfile& p = gaPlayerProfiles[i + 1];
    Profile_SetDefaults(&p);
    std::strcpy(p.name, names[i]);
  }
  Open("ProfilesMenu");
  const Menu* menu = Current();
  EXPECT_EQ(menu->cursor, 2);
  for (int k = 0; k < 4; ++k) {
    // Three profiles fill items 2 to 4. The fourth line has nothing to offer, so the cursor must
    // be able neither to select nor to reach it.
    const bool shown = k < 3;
    EXPECT_EQ((menu->items[2 + k].flags & kMenuItemSelectable) != 0, shown) << k;
    EXPECT_EQ((menu->items[2 + k].flags & kMenuItemReachable) != 0, shown) << k;
    if (shown) {
      char label[64];
      std::snprintf(label, sizeof label, Text_Get(383), names[k]);
      EXPECT_STREQ(menu->items[2 + k].label, label) << k;
    }
  }
  Key(SDL_SCANCODE_DOWN);
  Key(SDL_SCANCODE_RETURN);
  ASSERT_EQ(Shown(), "ProfileMenu");
  EXPECT_STREQ(PlayerSlot_GetName(0), "bbb");
}

TEST_F(RallySetupTest, ProfileStripSlidesAndFades) {
  EnterFrontEnd(2);
  WriteFile(pps() / "aaa010112600.pps", fixtures::BuildPps("aaa"));
  WriteFile(pps() / "bbb010112600.pps", fixtures::BuildPps("bbb"));
  Open("ProfilesMenu");
  FrontEnd_SetFlowFlag(1);
  Menu_SetCursor(Current(), 0);
  Key(SDL_SCANCODE_RETURN);
  ASSERT_EQ(Shown(), "ProfileLoadMenu");
  Menu* menu = Current();
  EXPECT_EQ(menu->items[0].optionCount, 2);
  int w = 0;
  UiScale_GetScreenSize(&w, nullptr);
  const int pitch = w * 80 / 640;
  ASSERT_GT(pitch, 0);
  // Not Key, whose extra step would move the clock another 100 ms and let the strip slide before
  // its starting offset is checked.
  Tick(t_ += 100);
  PressAt(SDL_SCANCODE_RIGHT, t_);
  // Two entries: both ways are one step; the last change was an increase, so the strip
  // comes in from the right.
  EXPECT_EQ(ProfileLoadMenu_GetStripOffset(), pitch);
  // Half the way is left after 125 ms, so the whole slide takes 250 ms. The next step comes at 325
  // ms, when the offset must have stopped at 0 and not run past it.
  StepAt(t_ += 125);
  EXPECT_EQ(ProfileLoadMenu_GetStripOffset(), pitch / 2);
  StepAt(t_ += 200);
  EXPECT_EQ(ProfileLoadMenu_GetStripOffset(), 0);
  // The alpha falls by 50 for each step from the middle, the same on both sides: two steps give
  // 255 - 100 = 155. From five steps on it is 0, not the 5 that the sum would leave.
  struct Alpha {
    int step, alpha;
  } alphas[] = {{0, 255}, {1, 205}, {-2, 155}, {4, 55}, {5, 0}, {-7, 0}};
  for (const Alpha& a : alphas) EXPECT_EQ(ProfileLoadMenu_EntryAlpha(a.step), a.alpha) << a.step;
  // Loaded on the profiles road: slot 0 holds it and its page opens.
  Key(SDL_SCANCODE_RETURN);
  ASSERT_EQ(Shown(), "ProfileMenu");
  const std::string loaded = PlayerSlot_GetName(0);
  // Either name passes, because the test does not fix the order in which the two files are listed.
  EXPECT_TRUE(loaded == "aaa" || loaded == "bbb") << loaded;
}
}  // namespace
