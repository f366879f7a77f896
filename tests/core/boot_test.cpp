// The boot machine's states on the sample game folder with a clock the test moves and
// keys it holds: the timed screens, the title cut short, the rally intro, leaving the
// front end, and what is saved on the way.
#include <SDL3/SDL_scancode.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "boot_fixture.h"
#include "core/sequence.h"
#include "top/game.h"
#include "core/cleanup.h"
#include "top/boot.h"
#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/session.h"
#include "fixtures/fixtures.h"
#include "frontend/frontend.h"
#include "gfx/frontend/gfx_api.h"
#include "input/input.h"
#include "race/race.h"
#include "render/draw2d.h"
#include "render/render.h"
#include "support/support.h"
#include "ui/ui.h"

namespace {

using boottest::BootTest;
using boottest::gnFakeMs;
namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(BootTest, FirstStartShowsEachScreenInTurnThenEscapeQuits) {
  testsupport::LogCapture log;
  ASSERT_EQ(StepAt(100000), 1) << log.Text();
  int showLanguage = -1, programStart = -1;
  FrontEnd_GetLastBuildArguments(&showLanguage, &programStart);
  EXPECT_EQ(showLanguage, 1) << "no GameInfo.rcf yet: the first menus are built as for a first run";
  EXPECT_EQ(programStart, 1);
  EXPECT_FALSE(Game_IsFirstStart());

  // Each legal screen stays while 5000 ms or less have passed since the mark; no key
  // shortens it.
  EXPECT_EQ(PressAt(SDL_SCANCODE_RETURN, 103000), 1);
  EXPECT_EQ(StepAt(105000), 1);
  EXPECT_EQ(StepAt(105001), 2);
  EXPECT_EQ(StepAt(110001), 2);
  EXPECT_EQ(StepAt(110002), 3);
  EXPECT_EQ(StepAt(110002), 4);
  EXPECT_EQ(StepAt(110002), 5);
  EXPECT_TRUE(Contains(log.Text(), "movie .\\FrontEnd\\Videos\\ao.bik")) << log.Text();
  EXPECT_TRUE(Contains(log.Text(), "movie .\\FrontEnd\\Videos\\Intro.bik")) << log.Text();

  // The intro (30 frames at 15 fps) kept to the test's clock.
  const uint32_t t = gnFakeMs;
  EXPECT_EQ(t, 112002u);

  // The title waits, but a confirm press ends it at once.
  EXPECT_EQ(StepAt(t + 100), 5);
  EXPECT_EQ(PressAt(SDL_SCANCODE_RETURN, t + 200), 6);
  EXPECT_EQ(StepAt(t + 300), 6);
  EXPECT_EQ(FrontEnd_GetIdleTime(), 100u);

  // A first run opens on the language menu. Confirming a language shows the main menu,
  // Escape there asks whether to quit with the cursor on "no"; Up and confirm on "yes"
  // leave the front end with nothing chosen through the exit menu: state 7 to 9, which
  // saves and ends the program from mode 0.
  EXPECT_STREQ(FrontEnd_GetMenuName(FrontEnd_GetCurrentMenu()), "LanguageMenu");
  EXPECT_EQ(PressAt(SDL_SCANCODE_RETURN, t + 310), 6);
  EXPECT_EQ(PressAt(SDL_SCANCODE_ESCAPE, t + 320), 6);
  EXPECT_STREQ(FrontEnd_GetMenuName(FrontEnd_GetCurrentMenu()), "MainMenu");
  EXPECT_EQ(StepAt(t + 330), 6);
  EXPECT_STREQ(FrontEnd_GetMenuName(FrontEnd_GetCurrentMenu()), "QuitMenu");
  EXPECT_EQ(FrontEnd_GetCurrentMenu()->cursor, 1) << "on \"no\"";
  EXPECT_EQ(PressAt(SDL_SCANCODE_UP, t + 340), 6);
  EXPECT_EQ(PressAt(SDL_SCANCODE_RETURN, t + 350), 6);
  EXPECT_EQ(StepAt(t + 400), 7);
  EXPECT_STREQ(FrontEnd_GetMenuName(FrontEnd_GetCurrentMenu()), "ExitMenu");
  EXPECT_EQ(StepAt(t + 500), 9);
  EXPECT_EQ(gbQuitRequested, 0);
  EXPECT_EQ(StepAt(t + 600), 0);
  EXPECT_EQ(gbQuitRequested, 1);
  EXPECT_EQ(gnExitCode, 0);
  EXPECT_EQ(gnTopLevelMode, 0);
  EXPECT_EQ(fs::file_size(gameInfoFile()), 14748u);
  EXPECT_EQ(fs::file_size(leaderboardFile()), 8328u);
}

// The single-stage road from the main menu by Return alone: rally modes, single stage, a
// difficulty, one player, no stored profile (a code typed on the first key), the car and
// gearbox as they stand, the rally, the stage and the weather, to a new game of a single
// stage that goes through the service area to the race.
TEST_F(BootTest, SingleStageRoadByReturnReachesTheGame) {
  struct Case {
    const char* name;
    std::vector<int> keys;  // pressed in turn in the front end
  };
  std::vector<int> road(14, SDL_SCANCODE_RETURN);
  std::vector<int> backAndAgain = road;
  // Back from the difficulty to the rally modes, then the road again.
  backAndAgain.insert(backAndAgain.begin() + 2, {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_RETURN});
  const Case cases[] = {{"straight", road}, {"back from the difficulty", backAndAgain}};
  ASSERT_EQ(StepAt(100000), 1);
  uint32_t t = 200000;
  gbRacePlayable = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gbQuitRequested = 0;
    gnTopLevelMode = 0;
    GameInfo_SetGameMode(2);
    FrontEnd_InitCarousels();
    FrontEnd_BuildMenus(0, 0);
    PutInState(6);
    ASSERT_EQ(StepAt(t += 100), 6);
    // A key counts again once a step has seen it let go.
    for (size_t k = 0; k < c.keys.size(); ++k) {
      if (k > 0) {
        ASSERT_EQ(StepAt(t += 100), 6);
      }
      ASSERT_EQ(PressAt(c.keys[k], t += 100), 6) << "key " << k;
    }
    EXPECT_EQ(StepAt(t += 100), 7);
    EXPECT_STREQ(FrontEnd_GetMenuName(FrontEnd_GetCurrentMenu()), "StartRaceMenu");
    EXPECT_EQ(StepAt(t += 100), 9) << "no rally intro";
    EXPECT_EQ(StepAt(t += 100), 0);
    EXPECT_EQ(gnTopLevelMode, 2);
    EXPECT_EQ(gbQuitRequested, 0);
    EXPECT_EQ(GameInfo_GetGameMode(), 2);
    EXPECT_EQ(Session_IsStageBasedMode(), 1) << "the stage's rival times load";
    // No profile is stored: the driver is a new player, boards and panels on, named.
    EXPECT_EQ(PlayerSlot_GetOptionBits(0), 0x3c);
    ASSERT_NE(PlayerSlot_GetName(0), nullptr);
    EXPECT_STREQ(PlayerSlot_GetName(0), "aaa");
    EXPECT_EQ(PlayerSlot_IsTemporary(0), 1) << "nothing is saved for it";
    // Back to the front end as the boot comes back to it: resources, then its pictures.
    ASSERT_TRUE(FrontEnd_LoadResources(0));
    FrontEnd_LoadSharedTextures();
  }
  gbRacePlayable = 0;
}

TEST_F(BootTest, FirstStartLoadsTheSavedBlock) {
  GameInfo_SetMusicVolume(37);
  uint8_t bytes[kGameInfoFileSize];
  GameInfo_Serialize(&gsGameInfo, bytes);
  fixtures::WriteFile(gameInfoFile(), fixtures::Bytes(bytes, bytes + sizeof bytes));
  GameInfo_Reset();

  ASSERT_EQ(StepAt(100000), 1);
  EXPECT_EQ(GameInfo_GetMusicVolume(), 37);
  int showLanguage = -1, programStart = -1;
  FrontEnd_GetLastBuildArguments(&showLanguage, &programStart);
  EXPECT_EQ(showLanguage, 0);
  EXPECT_EQ(programStart, 1);
}

TEST_F(BootTest, MissingFrontEndFileEndsTheBootWithAnError) {
  for (const char* name : {"Res640.bfl", "Res640C.bfl", "Res1024.bfl", "Res1024C.bfl"})
    fs::remove(data() / "FrontEnd" / name);
  testsupport::LogCapture log;
  EXPECT_EQ(StepAt(100000), 0);
  EXPECT_EQ(Seq_GetPendingPriority(Slot()), 0) << "nothing is posted";
  EXPECT_EQ(gbQuitRequested, 1);
  EXPECT_EQ(gnExitCode, 1);
  EXPECT_TRUE(Contains(log.Text(), "game data: a front-end file is missing: .\\FrontEnd\\Res")) << log.Text();
}

// The return path writes the block whether or not it changed, then opens the front
// end (or the rally intro when a race asked to go back to the menus).
TEST_F(BootTest, ReturnFromAGameSavesOnceAndPicksTheNextState) {
  ASSERT_EQ(StepAt(100000), 1);
  for (int returnToMenus : {0, 1}) {
    SCOPED_TRACE(returnToMenus);
    fs::remove(gameInfoFile());
    GameInfo_SetAttractDemo(1);
    GameInfo_SetGameMode(6);
    GameInfo_SaveBeforeDemo();
    GameInfo_SetGameMode(2);  // as the demo set-up would
    Game_SetReturnToMenus(returnToMenus);
    PutInState(0);
    EXPECT_EQ(StepAt(200000), returnToMenus ? 7 : 6);
    EXPECT_TRUE(fs::exists(gameInfoFile()));
    EXPECT_EQ(GameInfo_IsAttractDemo(), 0);
    EXPECT_EQ(GameInfo_GetGameMode(), 6) << "the player's settings come back after the demo";
    EXPECT_EQ(Game_GetReturnToMenus(), 0);
    EXPECT_EQ(GameInfo_GetIdleMark(), 200000u);
  }
}

TEST_F(BootTest, LeavingTheFrontEndPicksTheNextMachine) {
  ASSERT_EQ(StepAt(100000), 1);
  struct Case {
    int newGame, savedGame, demoStart, mode;
    int topLevel, quits, saves;
  } cases[] = {
      {1, 0, 0, 0, 2, 0, 1},  {1, 0, 0, 1, 2, 0, 1},  {1, 0, 0, 2, 2, 0, 1},  {1, 0, 0, 3, 2, 0, 1},
      {1, 0, 0, 8, 2, 0, 1},  {1, 0, 0, 9, 2, 0, 1},  {1, 0, 0, 10, 2, 0, 1}, {1, 0, 0, 4, 3, 0, 1},
      {1, 0, 0, 5, 3, 0, 1},  {1, 0, 0, 6, 3, 0, 1},  {1, 0, 0, 7, 3, 0, 1},  {1, 0, 0, 11, 3, 0, 1},
      {1, 0, 0, 12, 3, 0, 1}, {0, 1, 0, 0, 2, 0, 0},  {0, 0, 1, 2, 3, 0, 0},  {0, 0, 0, 0, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("new " + std::to_string(c.newGame) + " saved " + std::to_string(c.savedGame) + " demo " +
                 std::to_string(c.demoStart) + " mode " + std::to_string(c.mode));
    ASSERT_TRUE(FrontEnd_LoadResources(0));
    fs::remove(gameInfoFile());
    gnTopLevelMode = 0;
    gbQuitRequested = 0;
    GameInfo_SetGameMode(c.mode);
    GameInfo_SetAttractDemo(c.demoStart);  // the demo start runs the attract demo
    GameInfo_SetLastSelection(3, 4);
    Session_SetRally(5);
    Session_SetStage(2);
    Game_StoreFrontEndExit(c.newGame, c.savedGame, c.demoStart);
    PutInState(9);
    gnFakeMs = 300000;
    Game_RunBootMachine();
    EXPECT_EQ(State(), 0) << "the boot machine waits in state 0 for the return";
    EXPECT_EQ(gnTopLevelMode, c.topLevel);
    EXPECT_EQ(gbQuitRequested, c.quits);
    EXPECT_EQ(fs::exists(gameInfoFile()), c.saves != 0);
    int rally = -1, stage = -1;
    GameInfo_GetLastSelection(&rally, &stage);
    EXPECT_EQ(rally, c.newGame ? 5 : 3);
    EXPECT_EQ(stage, c.newGame ? 2 : 4);
    EXPECT_EQ(Game_IsGameInfoSaveAllowed(), 0);
    EXPECT_EQ(Cleanup_GetDepth(), FrontEnd_GetCleanupMark()) << "the front end's resources are released";
  }
}

// The intro shows only when a championship or rally starts at its first stage; it
// plays the country movie after 4 s, or gives way to a confirm press without it.
TEST_F(BootTest, RallyIntroOnlyAtTheFirstStageOfARally) {
  ASSERT_EQ(StepAt(100000), 1);
  struct Case {
    int mode, stage, newGame, shown;
  } cases[] = {{0, 0, 1, 1}, {1, 0, 1, 1}, {1, 3, 1, 0}, {2, 0, 1, 0}, {5, 0, 1, 0}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " stage " + std::to_string(c.stage));
    GameInfo_SetGameMode(c.mode);
    Session_SetRally(2);
    Session_SetStage(c.stage);
    Game_StoreFrontEndExit(c.newGame, 0, 0);
    gnFakeMs = 400000;
    GameInfo_MarkIdleTime();
    PutInState(7);
    testsupport::LogCapture log;
    if (!c.shown) {
      EXPECT_EQ(StepAt(400000), 9);
      EXPECT_EQ(Game_IsRallyIntroShown(), 0);
      EXPECT_EQ(FrontEnd_IsRallyMovieShown(), 0);
      continue;
    }
    EXPECT_EQ(StepAt(404000), 7);
    EXPECT_EQ(Game_IsRallyIntroShown(), 1);
    EXPECT_EQ(FrontEnd_IsRallyMovieShown(), 1);  // what the front end sees of it
    // "Next rally" and "france" in the sample font, a glyph (two triangles) per letter,
    // and the bar between them.
    EXPECT_EQ(Game_GetOtherPolygonCount(), 2 * (9 + 6) + 2);
    EXPECT_FALSE(Contains(log.Text(), "movie ."));
    EXPECT_EQ(StepAt(404001), 9);
    EXPECT_TRUE(Contains(log.Text(), "movie .\\CountrySpecific\\\\Europe\\\\FRA.bik")) << log.Text();
  }

  // Confirm skips the movie.
  GameInfo_SetGameMode(0);
  Session_SetStage(0);
  Game_StoreFrontEndExit(1, 0, 0);
  gnFakeMs = 500000;
  GameInfo_MarkIdleTime();
  PutInState(7);
  testsupport::LogCapture log;
  EXPECT_EQ(PressAt(SDL_SCANCODE_RETURN, 500100), 9);
  EXPECT_FALSE(Contains(log.Text(), "movie ."));
}

// The menus follow a later player's controller only while that player's own set-up is
// edited: never when the players take turns or in a knockout.
TEST_F(BootTest, MenuPlayerIsAPlayerOfTheirOwnSetUp) {
  struct Case {
    int asked, takeTurns, mode, player;
  } cases[] = {{1, 0, 0, 1}, {3, 0, 8, 3}, {0, 0, 0, 0}, {4, 0, 0, 0}, {-1, 0, 0, 0}, {2, 1, 0, 0}, {2, 0, 4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("player " + std::to_string(c.asked) + " turns " + std::to_string(c.takeTurns) + " mode " +
                 std::to_string(c.mode));
    GameInfo_SetTakeTurns(c.takeTurns);
    GameInfo_SetGameMode(c.mode);
    Game_SetMenuPlayer(3);  // a stale choice is replaced, never kept
    Game_SetMenuPlayer(c.asked);
    EXPECT_EQ(Game_GetMenuPlayer(), c.player);
  }
  GameInfo_SetTakeTurns(0);
  Game_SetMenuPlayer(0);
}

// The bar beside the rally intro's text is laid out in the virtual space the menus draw
// in (480 high, as wide as the display's aspect: 853 at 1920 by 1080); outside menu
// scaling it follows the display's pixels.
TEST_F(BootTest, FadingTextBarFollowsTheSpaceItIsDrawnIn) {
  ASSERT_EQ(StepAt(100000), 1);
  ASSERT_NE(gpDisplaySettings, nullptr);
  const int32_t savedSize[2] = {gpDisplaySettings->width, gpDisplaySettings->height};
  gpDisplaySettings->width = 1920;
  gpDisplaySettings->height = 1080;
  const int textWidth = Font_MeasureLine(2, "ab");
  struct Case {
    bool menu;
    float left, top, bottom;  // the bar's first triangle: (left, top), ..., (left, bottom)
    int returned;
  } cases[] = {
      // Scaled, a rectangle covers its whole virtual cells: its near edges lie half a cell out.
      {true, 30.0f + textWidth + 13 - 0.5f, 199.5f, 259.5f, 30 + textWidth + 26},  // 10 x 853 / 640, 200, 60
      {false, 30.0f + textWidth + 30, 450.0f, 584.5f, 30 + textWidth + 60},  // 10 x 1920 / 640, 450, 135
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menu ? "inside menu scaling" : "outside");
    if (c.menu) UiScale_BeginMenu();
    Draw2D_FlushTriangles(1);
    EXPECT_EQ(Game_DrawFadingText(30, 240, "ab", 0), c.returned);
    ASSERT_EQ(Draw2D_GetQueuedTriangleCount(1), 2);
    const GfxScreenVertex* v = Draw2D_GetTriangleVertices(1);
    EXPECT_EQ(v[0].x, c.left);
    EXPECT_EQ(v[0].y, c.top);
    EXPECT_EQ(v[2].y, c.bottom);
    Draw2D_FlushTriangles(1);
    if (c.menu) UiScale_EndMenu();
  }
  // The text's glyphs are queued too: drawn now, while their font still stands, so that no
  // later test draws them from freed pages.
  for (int layer = 1; layer <= 4; ++layer) Draw2D_FlushSprites(layer);
  gpDisplaySettings->width = savedSize[0];
  gpDisplaySettings->height = savedSize[1];
}

TEST(BootFadingText, BrightnessFallsFromTwoAndAHalfToFourSeconds) {
  struct Case {
    uint32_t ms;
    int brightness;
  } cases[] = {
      {0, 255}, {2500, 255}, {2501, 255},
      {3250, 127},  // 127.5 rounds to the even 128
      {4000, 0},    {4001, 0}, {3000, 170},
  };
  for (const Case& c : cases) EXPECT_EQ(Game_FadingTextBrightness(c.ms), c.brightness) << c.ms << " ms";
}

TEST_F(BootTest, GameInfoIsSavedOnlyWhenAllowedChangedAndNoDemoRuns) {
  ASSERT_TRUE(Config_LoadInstallPaths());
  Game_CommitGameInfo();
  GameInfo_SetMusicVolume(11);
  Game_SaveGameInfoIfChanged();
  EXPECT_FALSE(fs::exists(gameInfoFile())) << "saving is not allowed outside the front end";

  Game_AllowGameInfoSave();
  GameInfo_SetAttractDemo(1);
  Game_SaveGameInfoIfChanged();
  EXPECT_FALSE(fs::exists(gameInfoFile())) << "nothing is saved while the attract demo runs";
  GameInfo_SetAttractDemo(0);

  // A dirty, named, lasting profile goes with the block.
  PlayerProfile& p = gaPlayerProfiles[0];
  Profile_SetDefaults(&p);
  std::memcpy(p.name, "ABC", 4);
  gabProfileDirty[0] = 1;
  Game_SaveGameInfoIfChanged();
  EXPECT_EQ(fs::file_size(gameInfoFile()), 14748u);
  EXPECT_EQ(gabProfileDirty[0], 0);
  EXPECT_TRUE(fs::exists(user() / "pps")) << "the profile file is written";

  fs::remove(gameInfoFile());
  Game_SaveGameInfoIfChanged();
  EXPECT_FALSE(fs::exists(gameInfoFile())) << "an unchanged block is not written again";

  // A write that fails is tried again at the next save.
  fs::remove_all(user() / "Configuration");
  fixtures::WriteFile(user() / "Configuration", fixtures::FromString("in the way"));
  GameInfo_SetMusicVolume(12);
  Game_SaveGameInfoIfChanged();
  fs::remove(user() / "Configuration");
  GameFile_ClearDirectoryCache();
  Game_SaveGameInfoIfChanged();
  EXPECT_EQ(fs::file_size(gameInfoFile()), 14748u);
  Game_ForbidGameInfoSave();
}

}  // namespace
