// The service menus driven through the service machine over the sample game folder, a
// player's buttons handed to the navigator as the loop would: repairs and undo, the bar
// without a save item, finishing for two players, Back to the previous player, quitting
// and the saved-games list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/sound.h"
#include "core/boot_fixture.h"
#include "core/fxmath.h"
#include "core/profile.h"
#include "ui/ui.h"
#include "core/savegame.h"
#include "core/session.h"
#include "fixtures/fixtures.h"
#include "fixtures/session_files.h"
#include "gfx/device/device_internal.h"
#include "host/clock.h"
#include "host/gamefile.h"
#include "host/install.h"
#include "input/input.h"
#include "render/render.h"
#include "service/service.h"
#include "service/service_internal.h"
#include "service/service_panels.h"
#include "top/imports.h"
#include "ui/menu.h"

namespace {

class ServiceMenus : public boottest::BootTest {
 protected:
  void SetUp() override {
    BootTest::SetUp();
    unsetenv("SKARVOLD_SERVICE_AUTO_FINISH");
    Config_LoadInstallPaths();
    GameInfo_SetGameMode(0);
    GameInfo_SetPlayerCount(2);
    GameInfo_SetTakeTurns(1);
    Session_SetRally(0);
    Session_SetPreparedRally(0);
    Session_GetPlayerRow(0)[kRowPanels + 14] = 180;  // the gearbox
    Host_UpdateFrameTime();
    Host_GetGameClock();
  }
  void TearDown() override {
    gnTopLevelMode = 0;
    BootTest::TearDown();
  }
  static int State() { return Seq_GetState(Game_GetServiceMachine()->slots[0]); }
  static void Frame() {
    boottest::gnFakeMs += 10;
    Host_UpdateFrameTime();
    Game_RunFrame();
  }
  // Into the first turn, with its first item's panel settled.
  static void Enter() {
    gnTopLevelMode = 2;
    if (Game_GetServiceMachine()->slotCount == 0) Game_RunFrame();
    // A fresh entry: an earlier test may have left its service in a turn.
    Seq_SetState(&Game_GetServiceMachine()->slots[0], 0, 0);
    for (int i = 0; i < 200 && State() != 3; ++i) Frame();
    ASSERT_EQ(State(), 3);
    Settle();
  }
  // Long enough for a turn's start and a move's leave and enter (about five hundredths)
  // with input off.
  static void Settle() {
    for (int i = 0; i < 10 && gnTopLevelMode == 2; ++i) Frame();
  }
  // One press of the player in turn's buttons, as the loop hands them to the navigator.
  static void Press(uint32_t buttons) {
    if (ControllerSlot* slot = Input_GetSlot(Service_InputSlot())) slot->newPress = buttons;
    gpServiceMenuShown = gpServiceMenu;
    if (Menu* next = Menu_Navigate(gpServiceMenuShown, buttons)) gpServiceMenu = next;
    Settle();
  }
  static void Move(int steps) {
    for (int i = 0; i < (steps < 0 ? -steps : steps); ++i) Press(steps > 0 ? kMenuRight : kMenuLeft);
  }
  static int32_t Left(int player) { return gsServiceState.serviceTimeLeft[player]; }
};

TEST_F(ServiceMenus, RepairFinishAndBackAcrossTwoPlayers) {
  Enter();
  EXPECT_EQ(Service_GetPlayerInTurn(), 0);
  EXPECT_EQ(ServiceMenu_GetCurrentPanel(), 0);
  Move(2);
  EXPECT_EQ(ServiceMenu_GetCurrentPanel(), 2);
  Press(kMenuConfirm);  // the first repair row: the gearbox
  EXPECT_EQ(Left(0), 360000 - 96000);
  EXPECT_EQ(gaServicePlayerRows[0][kRowPanels + 14], 0);
  // Back on the repair item undoes the shown repair; the first player stays in turn.
  Press(kMenuBackButton);
  EXPECT_EQ(Left(0), 360000);
  EXPECT_EQ(gaServicePlayerRows[0][kRowPanels + 14], 180);
  EXPECT_EQ(Service_GetPlayerInTurn(), 0);
  Press(kMenuConfirm);
  ASSERT_EQ(Left(0), 264000);
  // Finish, confirmed twice in one step, hands the service to the second player once.
  Move(1);
  EXPECT_EQ(ServiceMenu_GetCurrentPanel(), 3);
  if (ControllerSlot* slot = Input_GetSlot(0)) slot->newPress = kMenuConfirm;
  gpServiceMenuShown = gpServiceMenu;
  Menu_Navigate(gpServiceMenu, kMenuConfirm);
  Menu_Navigate(gpServiceMenu, kMenuConfirm);
  Settle();
  EXPECT_EQ(Service_GetPlayerInTurn(), 1);
  EXPECT_EQ(State(), 3);
  EXPECT_EQ(ServiceMenu_GetCurrentPanel(), 0) << "each turn opens on the stages ahead";
  // Back on the second player's service returns to the first, whose repair still stands.
  Press(kMenuBackButton);
  Settle();
  EXPECT_EQ(Service_GetPlayerInTurn(), 0);
  EXPECT_EQ(Left(0), 264000);
  // Both finish: the service is left for the next stage with the repair written back.
  for (int player = 0; player < 2; ++player) {
    Move(3);
    Press(kMenuConfirm);
    Settle();
  }
  for (int i = 0; i < 100 && gnTopLevelMode == 2; ++i) Frame();
  EXPECT_EQ(gnTopLevelMode, 3);
  EXPECT_EQ(Session_GetPlayerRow(0)[kRowPanels + 14], 0);
}

// Quitting needs "yes" chosen on the quit item itself; leaving the item puts back "no".
TEST_F(ServiceMenus, QuitNeedsYesChosenOnTheItem) {
  Enter();
  Move(-1);  // the bar wraps to its last item
  ASSERT_EQ(ServiceMenu_GetCurrentPanel(), 5);
  Press(kMenuUp);  // yes
  Move(-1);
  Move(1);
  Press(kMenuConfirm);
  EXPECT_EQ(State(), 3) << "the value went back to no";
  Press(kMenuUp);
  Press(kMenuConfirm);
  for (int i = 0; i < 100 && gnTopLevelMode == 2; ++i) Frame();
  EXPECT_EQ(gnTopLevelMode, 0);
  EXPECT_EQ(Session_GetPlayerRow(0)[kRowPanels + 14], 180) << "a quit writes nothing back";
}

TEST_F(ServiceMenus, OutsideChampionshipsTheQuitItemSitsFourth) {
  const struct {
    int mode, items, lastPanel;
  } cases[] = {{0, 6, 5}, {1, 5, 5}};
  for (const auto& c : cases) {
    GameInfo_SetGameMode(c.mode);
    Enter();
    EXPECT_EQ(gsServiceMenus.main->itemCount, c.items) << c.mode;
    Move(c.items - 1);
    EXPECT_EQ(ServiceMenu_GetCurrentPanel(), c.lastPanel) << c.mode;
    Move(-1);
    EXPECT_EQ(ServiceMenu_GetCurrentPanel(), c.mode == 0 ? 4 : 3) << c.mode;
    Service_Quit(1);
    for (int i = 0; i < 100 && gnTopLevelMode == 2; ++i) Frame();
  }
}

// The overwrite list: the cursor stops on the last saved game, then the overwrite keeps
// the save's name.
TEST_F(ServiceMenus, TheOverwriteListStopsAtItsLastEntry) {
  for (const char* name : {"game00000.rcs", "game00001.rcs", "game00002.rcs"}) {
    fixtures::RcsSpec spec;
    spec.name = name;
    fixtures::WriteFile(user() / "gamesave" / name, fixtures::BuildRcs(spec));
  }
  GameFile_ClearDirectoryCache();
  Enter();
  ASSERT_EQ(Save_GetCount(), 3);
  Move(4);
  ASSERT_EQ(ServiceMenu_GetCurrentPanel(), 4);
  Press(kMenuConfirm);  // value 0: pick a save to overwrite
  ASSERT_EQ(gsServiceMenu.overwriteList, 1);
  for (int i = 0; i < 5; ++i) Press(kMenuDown);
  EXPECT_EQ(gsServiceMenu.selectedSave, 2);
  Press(kMenuUp);
  EXPECT_EQ(gsServiceMenu.selectedSave, 1);
}

// A new save: the name takes at most 30 characters of the allowed set, backspace takes
// one back, and confirming writes the game under the first free number.
TEST_F(ServiceMenus, ANewSaveIsNamedByTypingAndWritten) {
  PlayerSlot_AssignProfile(0, -1);
  Profile_ResetForSlot(0);
  std::memcpy(PlayerSlot_GetProfile(0)->name, "ABC", 4);
  GameInfo_SetPlayerCount(1);
  Enter();
  ServiceMenu_OpenItem(4);
  Settle();
  ASSERT_EQ(ServiceMenu_GetCurrentPanel(), 4);
  Press(kMenuDown);  // a new save
  // One character a frame, as typing comes.
  std::vector<int> typed(34, 'n');
  for (int c : {int{'#'}, int{'~'}, 8, int{'X'}}) typed.push_back(c);
  for (int c : typed) {
    Input_PushChar(c);
    Frame();
  }
  EXPECT_EQ(std::string(gsServiceMenu.name), std::string(29, 'n') + "X");
  Press(kMenuConfirm);
  const auto file = user() / "gamesave" / "game00000.rcs";
  ASSERT_TRUE(std::filesystem::exists(file));
  SavedSession saved{};
  const fixtures::Bytes bytes = fixtures::ReadFile(file);
  ASSERT_TRUE(Save_Parse(bytes.data(), bytes.size(), &saved));
  EXPECT_EQ(std::string(saved.name), std::string(29, 'n') + "X");
  EXPECT_EQ(std::string(gsServiceMenu.message), Text_Get(323));
  EXPECT_EQ(gsServiceMenu.name[0], 0) << "the name is emptied for the next save";
  EXPECT_EQ(gsServiceMenu.selectedSave, 0) << "the new save is selected";
}

// With a display mode set, as in the game, so that the pictures are made.
class ServiceMenusOnDevice : public ServiceMenus {
 protected:
  void SetUp() override {
    ServiceMenus::SetUp();
    setenv("SKARVOLD_HEADLESS", "1", 1);
    Render_InstallDeviceServices();
    ASSERT_TRUE(Gfx_SetMode(640, 480, false));
    Device_ResetLayer();
    ASSERT_TRUE(Device_SetMode(640, 480, 32));
    Device_ResetRenderState();
  }
  void TearDown() override {
    ServiceMenus::TearDown();
    Gfx_EndFrame(false, false);
  }
};

// Entering loads the five cues from the park's Common archive as the navigator's sounds,
// the row arrows from the front end's folder and the rally's banner from the day's
// archive; each goes again with the service, and the texts with it. When the sound layer
// already runs at entry, the cues follow its samples and only they go.
TEST_F(ServiceMenusOnDevice, CuesArrowsAndBannerComeAndGoWithTheService) {
  struct Case {
    int rally;
    const char* banner;
    bool soundRunning;
  } cases[] = {{0, "\\Textures\\Banners\\bFIN.tga", false},
               {5, "\\Textures\\Banners\\bKEN.tga", false},
               {0, "\\Textures\\Banners\\bFIN.tga", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.banner) + (c.soundRunning ? ", sound running" : ""));
    Session_SetRally(c.rally);
    Session_SetPreparedRally(c.rally);
    if (c.soundRunning) {
      ASSERT_TRUE(Sound_Init(22050, 2, 16, 0));
      ASSERT_TRUE(Sound_ReserveSample());
    }
    const int samplesBefore = Sound_IsInitialised() ? Sound_GetSampleCount() : 0;
    Enter();
    ASSERT_TRUE(Sound_IsInitialised());
    const int first = Input_GetMenuSound(0);
    ASSERT_GE(first, 0);
    EXPECT_EQ(first, samplesBefore);
    for (int cue = 0; cue < 5; ++cue) {
      EXPECT_EQ(Input_GetMenuSound(cue), first + cue) << cue;
      EXPECT_NE(Sound_GetSampleBuffer(first + cue), nullptr) << cue;
    }
    EXPECT_EQ(Menu_AreSoundsOn(), 1);

    const ServicePanelTextures& t = gsServicePanelTextures;
    ASSERT_NE(t.banner, nullptr);
    EXPECT_EQ(std::string(t.banner->name), std::string(Config_GetSetupRepDir()) + c.banner);
    EXPECT_EQ(t.banner->width, 64);
    ASSERT_NE(t.arrows[0], nullptr);
    ASSERT_NE(t.arrows[1], nullptr);
    EXPECT_EQ(std::string(t.arrows[0]->name), std::string(Config_GetFrontEndDir()) + "\\Textures\\Ar_640A.tga");
    EXPECT_EQ(std::string(t.arrows[1]->name), std::string(Config_GetFrontEndDir()) + "\\Textures\\Ar_640D.tga");

    // A move along the bar sounds the move cue, a repair the select cue (the menu is
    // re-entered), Back the back cue.
    const uint32_t moves = Menu_GetCueCount(kMenuCueMove), selects = Menu_GetCueCount(kMenuCueSelect),
                   backs = Menu_GetCueCount(kMenuCueBack);
    Move(2);
    EXPECT_EQ(Menu_GetCueCount(kMenuCueMove), moves + 2);
    Press(kMenuConfirm);
    EXPECT_EQ(Menu_GetCueCount(kMenuCueSelect), selects + 1);
    Press(kMenuBackButton);
    EXPECT_EQ(Menu_GetCueCount(kMenuCueBack), backs + 1);

    Service_Quit(1);
    for (int i = 0; i < 100 && gnTopLevelMode == 2; ++i) Frame();
    ASSERT_EQ(gnTopLevelMode, 0);
    EXPECT_EQ(gsServicePanelTextures.banner, nullptr);
    EXPECT_EQ(gsServicePanelTextures.arrows[0], nullptr);
    EXPECT_STRNE(Text_Get(323), "Game saved") << "the service's texts go with it";
    EXPECT_EQ(Sound_IsInitialised() != 0, c.soundRunning);
    EXPECT_EQ(Sound_IsInitialised() ? Sound_GetSampleCount() : 0, samplesBefore);
  }
}

// Confirm on the stages item zooms the map into the chosen stage as the loop runs: it
// stands at full zoom 50 hundredths after the press, the menu takes no press meanwhile,
// and a second confirm zooms out again.
TEST_F(ServiceMenus, TheStagesItemZoomsTheMapInAndOut) {
  constexpr int32_t kOne = 0x10000;
  Math_BuildTables();  // the square roots of the ease
  GameInfo_SetPlayerCount(1);
  Enter();
  ASSERT_EQ(gsRallyMap.selected, 0);
  const RallyMapSection& s = gsRallyMap.sections[0];
  Press(kMenuConfirm);
  ASSERT_EQ(s.animating, 1);
  EXPECT_GT(s.zoom, 0);
  EXPECT_LT(s.zoom, kOne);
  const int32_t started = s.zoomStartTime;
  // Neither a move along the bar nor a second confirm is taken while it zooms.
  Press(kMenuRight);
  Press(kMenuConfirm);
  EXPECT_EQ(gpServiceMenu->cursor, 0);
  EXPECT_EQ(s.zoomTarget, kOne);
  for (int i = 0; i < 100 && s.animating; ++i) Frame();
  EXPECT_EQ(s.zoom, kOne);
  EXPECT_GE(s.fullZoomTime - started, 50);
  EXPECT_LE(s.fullZoomTime - started, 51);
  for (int i = 0; i < 200 && s.insetFade < kOne; ++i) Frame();
  EXPECT_EQ(s.overlayFade, kOne);
  EXPECT_EQ(s.insetFade, kOne);
  Press(kMenuConfirm);
  EXPECT_EQ(s.zoomTarget, 0);
  for (int i = 0; i < 100 && s.animating; ++i) Frame();
  EXPECT_EQ(s.zoom, 0);
  EXPECT_EQ(s.insetFade, 0);
}

}  // namespace
