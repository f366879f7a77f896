// The in-race pause menu: its pages as built for the race, the live option pages and
// how they restore what backing out undoes, and where the pages draw their rows.
#include <vector>

#include "../render/render_test_support.h"
#include "audio/audio.h"
#include "core/gameinfo.h"
#include "core/knockout.h"
#include "core/profile.h"
#include "core/session.h"
#include "host/clock.h"
#include "car/car.h"
#include "hud/dashboard_internal.h"
#include "hud/hud.h"
#include "hud/pause_internal.h"
#include "input/input.h"
#include "race/car_sound.h"
#include "race/race_internal.h"
#include "render/render.h"
#include "ui/screens.h"
#include "ui/ui.h"

namespace {

enum { kRoot = 0, kOptions = 5, kDisplay = 6, kCamera = 7, kSound = 8 };

std::vector<int> TextIds(const Menu* m) {
  std::vector<int> out;
  for (int i = 0; i < m->itemCount; ++i) out.push_back(m->items[i].textId);
  return out;
}

class PauseMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The option pages edit the racers' profiles: both slots bound, whatever tests run
    // before in the same process left behind.
    Profile_ResetAll();
    PlayerSlot_AssignProfile(0, 0);
    PlayerSlot_AssignProfile(1, 1);
    Configure(1, 0);
  }
  void TearDown() override {
    PauseMenu_Close();
    Session_SetLocalRacerCount(1);
    GameInfo_SetGameMode(0);
    GameInfo_SetNetworkGame(0);
    PauseMenu_SetNetworkHost(0);
    GameInfo_SetMenuInputMode(0);
  }
  static void Configure(int racers, int gameMode) {
    Session_SetLocalRacerCount(racers);
    GameInfo_SetTakeTurns(0);
    GameInfo_SetGameMode(gameMode);
    PauseMenu_BuildAll();
  }
  // One navigator step on a page, as the paused frame makes it.
  static Menu* Step(Menu* page, uint32_t mask) {
    Menu_SetInputs(page, 1, 1, 1, 1);
    return Menu_Navigate(page, mask);
  }
  // Switches the navigator to a page and runs its Enter.
  static Menu* Enter(int which) {
    Menu* page = PauseMenu_GetPage(which);
    Menu_ResetNavigator();
    Step(page, 0);
    return page;
  }
};

TEST_F(PauseMenuTest, OpeningPutsTheCursorOnResumeAndMovesSkipTheHiddenEntry) {
  PauseMenu_Open(0);
  EXPECT_TRUE(PauseMenu_IsOpen());
  EXPECT_EQ(GameInfo_GetMenuInputMode(), 1);
  Menu* root = PauseMenu_GetPage(kRoot);
  EXPECT_EQ(TextIds(root), (std::vector<int>{9, 11, 13, 37, 17, 19}));
  Step(root, 0);
  EXPECT_EQ(root->cursor, 5) << "resume";
  // Up from resume: 4, 3, then 2 is jumped to 1; down from 1 jumps it to 3.
  const struct {
    uint32_t key;
    int cursor;
  } moves[] = {{kMenuUp, 4}, {kMenuUp, 3}, {kMenuUp, 1}, {kMenuUp, 0}, {kMenuDown, 1}, {kMenuDown, 3}};
  for (const auto& m : moves) {
    Step(root, m.key);
    EXPECT_EQ(root->cursor, m.cursor);
  }
  // Resume closes the pause and the menu input mode.
  Menu_SelectItemById(root, 7);
  Step(root, kMenuConfirm);
  EXPECT_FALSE(PauseMenu_IsOpen());
  EXPECT_EQ(GameInfo_GetMenuInputMode(), 0);
}

// The race opens the menu by pushing its screen; closing it from any page takes the
// screen off again, so the race steps on.
TEST_F(PauseMenuTest, TheScreenStackOpensAndClosesIt) {
  Screens_Reset();
  ASSERT_TRUE(Screens_Push(kScreenPause, 1));
  EXPECT_TRUE(PauseMenu_IsOpen());
  EXPECT_EQ(PauseMenu_GetPausingPlayer(), 1);
  EXPECT_TRUE(Screens_TopHolds()) << "the race stands still under it";
  Screens_Input(nullptr);
  EXPECT_EQ(PauseMenu_GetShownPage(), PauseMenu_GetPage(kRoot));
  PauseMenu_Close();
  EXPECT_EQ(Screens_Depth(), 0);
  EXPECT_FALSE(PauseMenu_IsOpen());
  EXPECT_EQ(GameInfo_GetMenuInputMode(), 0);
}

TEST_F(PauseMenuTest, RootEntriesFollowTheGameModeAndTheNetwork) {
  const struct {
    int gameMode, network, host;
    std::vector<int> texts;
  } cases[] = {
      {4, 0, 0, {9, 11, 13, 39, 17, 19}},
      {5, 0, 0, {9, 11, 13, 43, 17, 19}},
      {9, 1, 1, {9, 11, 13, 35, 246, 17, 19}},
      {12, 1, 1, {9, 11, 13, 246, 17, 19}},
      {10, 1, 0, {9, 11, 13, 35, 17, 19}},
      {9, 1, 0, {9, 11, 13, 17, 19}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gameMode);
    GameInfo_SetNetworkGame(c.network);
    PauseMenu_SetNetworkHost(c.host);
    Configure(1, c.gameMode);
    EXPECT_EQ(TextIds(PauseMenu_GetPage(kRoot)), c.texts);
    EXPECT_EQ(PauseMenu_GetPage(1)->items[0].textId, PauseMenu_LeaveText(c.gameMode));
  }
  // The leave page offers the way back to the menus in modes 2, 3, 9 and 10 only.
  GameInfo_SetNetworkGame(0);
  Configure(1, 3);
  EXPECT_EQ(TextIds(PauseMenu_GetPage(1)), (std::vector<int>{35, 139, 166}));
  Configure(1, 0);
  EXPECT_EQ(TextIds(PauseMenu_GetPage(1)), (std::vector<int>{37, 166}));
  EXPECT_EQ(Enter(1)->cursor, 1) << "confirmations open on their back item";
}

TEST_F(PauseMenuTest, TwoRacersChooseAPlayerAndCannotReachTheOrientation) {
  Configure(2, 0);
  Menu* root = PauseMenu_GetPage(kRoot);
  EXPECT_EQ(root->items[0].submenu, PauseMenu_GetPage(4));
  Menu* options = PauseMenu_GetPage(kOptions);
  EXPECT_EQ(options->parent, PauseMenu_GetPage(4));
  Enter(kOptions);
  options->cursor = 1;
  Step(options, kMenuDown);
  EXPECT_EQ(options->items[options->cursor].itemId, 4) << "the orientation is passed over";

  // The second player's choice makes the option pages edit view 1.
  Menu* player = Enter(4);
  Step(player, kMenuDown);
  Step(player, kMenuConfirm);
  PlayerSlot_SetOptionBits(1, 0x3C);
  PauseMenu_Open(1);
  Enter(kDisplay);
  Step(PauseMenu_GetPage(kDisplay), kMenuLeft);  // the first item off
  EXPECT_EQ(PlayerSlot_GetOptionBits(1) & 0x3C, 0x38);
}

TEST_F(PauseMenuTest, SoundPageIsHeardAtOnceAndBackRestoresIt) {
  GameInfo_SetMusicVolume(70);
  GameInfo_SetEffectsVolume(40);
  Sound_SetMusicVolume(70);
  Menu* sound = Enter(kSound);
  EXPECT_EQ(sound->items[0].optionIndex, 7);
  EXPECT_EQ(sound->items[1].optionIndex, 4);
  Step(sound, kMenuLeft);
  Step(sound, kMenuLeft);
  EXPECT_EQ(GameInfo_GetMusicVolume(), 50);
  EXPECT_EQ(Sound_GetMusicVolume(), 50);
  Step(sound, kMenuDown);
  Step(sound, kMenuRight);
  EXPECT_EQ(GameInfo_GetEffectsVolume(), 50);
  EXPECT_EQ(Input_GetMenuSoundVolume(), 50 * 65536 / 400);
  // The cars' groups at once: a third of 32768 for engines and wheels, two thirds for impacts.
  EXPECT_EQ(CarSound_GetEngineVolume(), 10922);
  EXPECT_EQ(CarSound_GetSurfaceVolume(), 10922);
  EXPECT_EQ(CarSound_GetImpactVolume(), 21845);

  EXPECT_EQ(Step(sound, kMenuBackButton), PauseMenu_GetPage(kRoot));
  EXPECT_EQ(GameInfo_GetMusicVolume(), 70);
  EXPECT_EQ(Sound_GetMusicVolume(), 70);
  EXPECT_EQ(GameInfo_GetEffectsVolume(), 40);
  EXPECT_EQ(Input_GetMenuSoundVolume(), 40 * 65536 / 400);
  EXPECT_EQ(CarSound_GetEngineVolume(), 8737);  // 26214 x 21845 >> 16
  EXPECT_EQ(CarSound_GetSurfaceVolume(), 8737);
  EXPECT_EQ(CarSound_GetImpactVolume(), 17475);

  // Leaving through its last item keeps what was chosen.
  Enter(kSound);
  sound->cursor = 0;
  Step(sound, kMenuLeft);
  Menu_SelectItemById(sound, 4);
  Step(sound, kMenuConfirm);
  EXPECT_EQ(GameInfo_GetMusicVolume(), 60);
}

TEST_F(PauseMenuTest, DisplayPageChangesTheHudLiveAndBackRestoresIt) {
  PlayerSlot_SetOptionBits(0, 0xC2);  // bits 6-7 kept; mode 2 shows as index 0
  PauseMenu_Open(0);
  Menu* display = Enter(kDisplay);
  EXPECT_EQ(display->items[2].optionIndex, 0);
  EXPECT_EQ(display->items[4].optionIndex, 0);
  display->cursor = 2;
  Step(display, kMenuRight);
  EXPECT_EQ(PlayerSlot_GetOptionBits(0), 0xD2) << "the dashboard bit at once";
  Step(display, kMenuBackButton);
  EXPECT_EQ(PlayerSlot_GetOptionBits(0), 0xC2);

  // Defaults, then out through the last item: kept and copied into the option word.
  Enter(kDisplay);
  Menu_SelectItemById(display, 5);
  Step(display, kMenuConfirm);
  EXPECT_EQ(PlayerSlot_GetOptionBits(0), 0xFC);
  EXPECT_EQ(display->items[4].optionIndex, 1);
  Menu_SelectItemById(display, 6);
  Step(display, kMenuConfirm);
  EXPECT_EQ(PlayerSlot_GetOptionBits(0), 0xFC);
  EXPECT_EQ((gsGameInfo.optionsWord >> 24) & 0x3F, 0x3Cu);
}

// Applying a new speed unit runs the dashboard's step for the options' player at once
// (its gear flash counts down by one); applying the same unit leaves the dashboard be.
TEST_F(PauseMenuTest, ANewSpeedUnitStepsTheDashboardAtOnce) {
  ASSERT_TRUE(Car_AllocateAll(1));
  GameInfo_SetImperialUnits(0);
  struct Row {
    const char* name;
    int unitIndex;
    int32_t flashAfter;
  } rows[] = {{"same unit", 0, 3}, {"miles per hour", 1, 2}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    gaDashPlayers[0].flash = 3;
    PauseMenu_Open(0);
    Menu* options = Enter(kOptions);
    for (int i = 0; i < options->itemCount; ++i) {
      if (options->items[i].itemId == 4) options->items[i].optionIndex = static_cast<uint8_t>(r.unitIndex);
    }
    Menu_SelectItemById(options, -1);
    Step(options, kMenuConfirm);
    EXPECT_EQ(GameInfo_GetImperialUnits() != 0, r.unitIndex == 1);
    EXPECT_EQ(gaDashPlayers[0].flash, r.flashAfter);
    PauseMenu_Close();
  }
  GameInfo_SetImperialUnits(0);
  Car_ReleaseAll();
}

TEST_F(PauseMenuTest, CameraPageMapsSlidersAndBackRestoresTheView) {
  const FxVector offset{0, 0x18000, 0x68000};
  Cam_SetChaseOffset(0, &offset);
  Cam_SetChaseDistance(0, 14 * 0x10000);
  Cam_SetChasePitch(0, 45);
  Menu* camera = Enter(kCamera);
  // Hand-worked: y (1.5 - 1.2) x 20 / 0.8 = 7.5 -> 8; distance 10 x 30 / 12 = 25 (z too);
  // pitch 45 x 20 / 284 = 3.17 -> 3.
  const int indices[4] = {camera->items[0].optionIndex, camera->items[1].optionIndex, camera->items[2].optionIndex,
                          camera->items[3].optionIndex};
  EXPECT_EQ(indices[0], 8);
  EXPECT_EQ(indices[1], 25);
  EXPECT_EQ(indices[2], 25);
  EXPECT_EQ(indices[3], 3);
  EXPECT_EQ(gsPause.targetOffset.y, 78643 + 8 * 52429 / 20);
  EXPECT_EQ(gsPause.targetOffset.z, 0x28000 + 25 * 0x78000 / 30);
  EXPECT_EQ(gsPause.targetDistance, 14 * 0x10000);
  EXPECT_EQ(gsPause.targetPitch, 42);

  camera->cursor = 2;
  Step(camera, kMenuRight);
  EXPECT_EQ(gsPause.targetDistance, 0x40000 + 26 * 0xC0000 / 30);
  Cam_SetChaseDistance(0, gsPause.targetDistance);  // as the preview moves it
  Step(camera, kMenuBackButton);
  FxVector back;
  Cam_GetChaseOffset(&back, 0);
  EXPECT_EQ(back.y, offset.y);
  EXPECT_EQ(Cam_GetChaseDistance(0), 14 * 0x10000);
  EXPECT_EQ(Cam_GetChasePitch(0), 45);

  // Leaving through the last item keeps the values and makes them the defaults.
  Enter(kCamera);
  camera->cursor = 3;
  Step(camera, kMenuLeft);
  Menu_SelectItemById(camera, 5);
  Step(camera, kMenuConfirm);
  EXPECT_EQ(Cam_GetChasePitch(0), 2 * 284 / 20);
  int32_t values[3];
  uint16_t angle = 0;
  int32_t distance = 0;
  GameInfo_GetCameraDefaults(values, &angle, &distance);
  EXPECT_EQ(angle, 2 * 284 / 20);
  EXPECT_EQ(values[1], 78643 + 8 * 52429 / 20);
  EXPECT_EQ(distance, 14 * 0x10000);
}

// The live preview moves the chase camera a tenth of the way to the sliders' values once
// in a frame whatever the 60 Hz steps due, and sets the distance at once.
uint32_t gnFakeNow = 1000;
uint32_t FakeTicks() { return gnFakeNow; }
void FakeDelay(uint32_t ms) { gnFakeNow += ms; }

TEST_F(PauseMenuTest, CameraPreviewApproachesTheTargetsOncePerFrame) {
  static const TimeSource source{FakeTicks, FakeDelay, 0, nullptr};
  Host_SetTimeSource(&source);
  const FxVector before{0, 0x20000, 0x50000};
  PlayerSlot_SetCameraSetupFrom(&before, 12, 0x60000, 0);
  const FxVector start{0, 0x10000, 0x30000};
  Cam_SetChaseOffset(0, &start);
  Cam_SetChaseDistance(0, 0x50000);
  Cam_SetChasePitch(0, 100);
  PauseMenu_Open(0);
  Menu* camera = Enter(kCamera);
  camera->items[0].optionIndex = 20;  // offset y 2.0 (78643 + 52429)
  camera->items[3].optionIndex = 0;   // pitch 0
  Step(camera, 0);
  gsPause.shown = gsPause.current = camera;

  PauseMenu_RunFrame(nullptr);
  FxVector now;
  Cam_GetChaseOffset(&now, 0);
  // 1.0 towards 2.0: 65536 + 65536 x 6553 / 65536; pitch 100 towards 0 loses 9.99, truncated.
  EXPECT_EQ(now.y, 72089);
  EXPECT_EQ(Cam_GetChasePitch(0), 91);
  EXPECT_EQ(Cam_GetChaseDistance(0), gsPause.targetDistance);

  gnFakeNow += 50;  // three steps due: still one move
  PauseMenu_RunFrame(nullptr);
  Cam_GetChaseOffset(&now, 0);
  EXPECT_EQ(now.y, 72089 + 5897);
  FxVector own{};
  PlayerSlot_GetCameraSetup(&own, nullptr, nullptr, 0);
  EXPECT_EQ(own.y, 72089 + 5897) << "the chase camera reads the player's set-up when placed";

  Step(camera, kMenuBackButton);
  PlayerSlot_GetCameraSetup(&own, nullptr, nullptr, 0);
  EXPECT_EQ(own.y, 0x20000) << "back puts the player's own set-up back";
  Host_SetTimeSource(nullptr);
}

// The confirmation pages' entries fade the screens over the paused race and act only
// once they are covered: the pause closes then, with the race told what comes next.
TEST_F(PauseMenuTest, ConfirmationEntriesActWhenTheScreenIsCovered) {
  enum { kLeave = 1, kHost = 2, kRetire = 3 };
  const struct {
    const char* name;
    int mode, page, cursor;
    bool leave, mainMenu, carryOn, knockoutMark;
  } cases[] = {
      {"rally, leave", 0, kLeave, 0, true, false, false, false},
      {"single stage, to the menus", 2, kLeave, 1, true, true, false, false},
      {"rally, retire", 0, kRetire, 0, false, false, true, false},
      {"knockout, retire", 4, kRetire, 0, false, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gsRaceFlow.leaveRequest = gsRaceFlow.mainMenuRequest = gsRaceFlow.continueRequest = 0;
    Bracket_GetBracket()->control = 0;
    Fade_ResetAll();
    Configure(1, c.mode);
    PauseMenu_Open(0);
    Menu* page = Enter(c.page);
    Menu_SetCursor(page, c.cursor);
    Step(page, kMenuConfirm);
    ASSERT_TRUE(Fade_IsActive(0));
    EXPECT_TRUE(PauseMenu_IsOpen()) << "the menu stays until the screen is covered";
    EXPECT_EQ(gsRaceFlow.leaveRequest + gsRaceFlow.mainMenuRequest + gsRaceFlow.continueRequest, 0);
    for (int step = 0; step < 13; ++step) Fade_Advance(0, 1);  // the paused frame's steps
    EXPECT_FALSE(PauseMenu_IsOpen());
    EXPECT_EQ(gsRaceFlow.leaveRequest != 0, c.leave);
    EXPECT_EQ(gsRaceFlow.mainMenuRequest != 0, c.mainMenu);
    EXPECT_EQ(gsRaceFlow.continueRequest != 0, c.carryOn);
    EXPECT_EQ((Bracket_GetBracket()->control >> 23 & 1u) != 0, c.knockoutMark);
  }
  gsRaceFlow.leaveRequest = gsRaceFlow.mainMenuRequest = gsRaceFlow.continueRequest = 0;
  Bracket_GetBracket()->control = 0;
  Fade_ResetAll();
}

TEST_F(PauseMenuTest, HiddenPageReturnsToTheRoot) {
  Menu* hidden = Enter(9);
  EXPECT_EQ(Step(hidden, 0), PauseMenu_GetPage(kRoot));
}

// ---- Drawing at 1280 by 960 ----

class PauseDrawTest : public rendertest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Draw2D_InitSprites();
    Draw2D_InitTriangles();
    gpDisplaySettings->width = 1280;
    gpDisplaySettings->height = 960;
    arrow_.width = 300;
    arrow_.height = 40;
    gsPause.arrow = gsPause.dimArrow = &arrow_;
    Session_SetLocalRacerCount(1);
    GameInfo_SetGameMode(0);
    PauseMenu_BuildAll();
    PauseMenu_Open(0);
  }
  void TearDown() override {
    PauseMenu_Close();
    gsPause.arrow = gsPause.dimArrow = nullptr;
    Session_SetLocalRacerCount(1);
    gpDisplaySettings->width = 640;
    gpDisplaySettings->height = 480;
    DeviceTest::TearDown();
  }
  // The arrows' top edges and colours on sprite layer 2.
  static std::vector<std::pair<int, uint32_t>> Arrows() {
    std::vector<std::pair<int, uint32_t>> out;
    const SpriteQueueEntry* e = Draw2D_GetSpriteEntries(2);
    for (int i = 0; i < Draw2D_GetQueuedSpriteCount(2); ++i) {
      EXPECT_EQ(e[i].dest[0], 224);
      EXPECT_EQ(e[i].dest[2], 300);
      const uint32_t rgba =
          uint32_t{e[i].colour[0]} << 24 | e[i].colour[1] << 16 | e[i].colour[2] << 8 | e[i].colour[3];
      out.emplace_back(e[i].dest[1], rgba);
    }
    return out;
  }
  TextureSurface arrow_{};
};

TEST_F(PauseDrawTest, RowsStartAt340AndStepBy108Or84) {
  const uint32_t hi = kPauseHighlight, dim = kPauseDim;
  Menu* root = PauseMenu_GetPage(kRoot);
  Menu_SelectItemById(root, 7);
  root->display(root);
  // Five rows: the hidden third entry leaves no gap; the arrow sits 26 above the row.
  EXPECT_EQ(Arrows(), (std::vector<std::pair<int, uint32_t>>{
                          {314, dim}, {422, dim}, {530, dim}, {638, dim}, {746, hi}}));

  Draw2D_InitSprites();
  Menu* camera = PauseMenu_GetPage(kCamera);
  camera->cursor = 0;
  camera->display(camera);
  const auto rows = Arrows();
  ASSERT_EQ(rows.size(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(rows[i].first, 314 + 84 * i);
  EXPECT_EQ(rows[0].second, hi);
}

TEST_F(PauseDrawTest, SharedScreenOptionsMoveTheRowsUp) {
  Session_SetLocalRacerCount(2);
  PauseMenu_BuildAll();
  Menu* options = PauseMenu_GetPage(kOptions);
  options->display(options);
  // Four reachable items: the orientation takes no row.
  const auto rows = Arrows();
  ASSERT_EQ(rows.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rows[i].first, 314 + 108 * i);
}

TEST_F(PauseDrawTest, BackdropAndSlidersUseTheirListsAndColours) {
  Menu* display = PauseMenu_GetPage(kDisplay);
  display->display(display);
  EXPECT_EQ(Draw2D_GetQueuedTriangleCount(4), 2) << "the display page's backdrop lies under the HUD";
  Draw2D_InitTriangles();

  Menu* camera = PauseMenu_GetPage(kCamera);
  camera->cursor = 5;
  camera->display(camera);
  // Backdrop, header lines (2), four sliders of four edges and a knob.
  EXPECT_EQ(Draw2D_GetQueuedTriangleCount(2), 2 * (1 + 2 + 4 * 5));
  const GfxScreenVertex* v = Draw2D_GetTriangleVertices(2);
  EXPECT_EQ(v[0].diffuse, 0x737280AEu) << "the camera page's backdrop alpha";
}

}  // namespace
