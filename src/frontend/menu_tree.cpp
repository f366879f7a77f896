// The front end's menu records, built in one fixed order at every entry, and the menus
// at the tree's root: language, main menu, credits, the quit question and the two
// item-less menus that end the front end. Menus whose screens come later are built with
// their title, parent and links only, so the whole tree can be walked.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/session.h"
#include "frontend/frontend.h"
#include "frontend/decorations.h"
#include "frontend/frontend_internal.h"
#include "frontend/imports.h"
#include "frontend/player_setup.h"
#include "frontend/setup_internal.h"
#include "host/host.h"
#include "input/input.h"
#include "race/race.h"
#include "ui/ui.h"

namespace {

// Every record in build order; the controller family follows its select menu.
#define SKV_FRONT_END_MENUS(X)                                                                                         \
  X(MainMenu) X(WaitingRoomMenu) X(LanguageMenu) X(ProfilesMenu) X(SpareProfileMenu) X(ProfileMenu)                     \
  X(ProfileInfoMenu) X(ProfileProgressMenu) X(RallyModeMenu) X(ChampionshipMenu) X(LoadGameMenu) X(StartRaceMenu)      \
  X(ArcadeModeMenu) X(ArcadeChampionshipPlayersMenu) X(ArcadeRacePlayersMenu) X(ArcadeChampionshipDifficultyMenu)      \
  X(ArcadeRaceDifficultyMenu) X(ArcadeChampionshipCarMenu) X(ArcadeChampionshipTransmissionMenu) X(ArcadeRaceCarMenu) \
  X(ArcadeRaceTransmissionMenu) X(ArcadeTimeTrialCarMenu) X(ArcadeTimeTrialTransmissionMenu) X(ArcadeSeriesMenu)       \
  X(ArcadeTrackMenu) X(ArcadeTimeTrialTrackMenu) X(NetConnectionMenu) X(NetSessionsMenu) X(NetHostMenu)                \
  X(NetLobbyMenu) X(NetResultsMenu) X(NetMode8SetupMenu) X(NetMode9SetupMenu) X(NetMode10SetupMenu)                    \
  X(NetMode11SetupMenu) X(NetMode12SetupMenu) X(NetMessageMenu) X(NetPasswordMenu) X(NetLeaderboardMenu)               \
  X(OptionsMenu) X(GraphicsMenu) X(AdvancedGraphicsMenu) X(VideoOptionsMenu) X(InputDeviceMenu) X(InputBindingsMenu)   \
  X(RenderQualityMenu) X(TextureOptionsMenu) X(RenderDeviceMenu) X(DisplayModeMenu) X(SoundMenu) X(RecordsMenu)        \
  X(ChampionshipRecordsMenu) X(RallyRecordsMenu) X(StageRecordsMenu) X(ArcadeRecordsMenu) X(RallyBestMenu)             \
  X(ProfileRecordsMenu) X(ProfileChampionshipRecordsMenu) X(ProfileRallyRecordsMenu) X(ProfileStageRecordsMenu)        \
  X(ProfileArcadeRecordsMenu) X(ProfileRallyBestMenu) X(ControllerSelectMenu) X(ControllerBindingsMenu)                \
  X(BindingCaptureMenu) X(ControllerSetupMenu) X(AxisCalibrationMenu) X(BonusOptionsMenu) X(CreditsMenu) X(QuitMenu)   \
  X(ChampionshipPlayersMenu) X(RallyPlayersMenu) X(StagePlayersMenu) X(TimeTrialPlayersMenu) X(KnockoutPlayersMenu)    \
  X(ChampionshipDifficultyMenu) X(RallyDifficultyMenu) X(StageDifficultyMenu) X(ChampionshipTurnsMenu)                 \
  X(RallyTurnsMenu) X(StageTurnsMenu) X(PlayerSetupMenu) X(ProfileLoadMenu) X(DriverCodeMenu) X(DriverNameMenu)        \
  X(ProfileDateMenu) X(CarSelectMenu) X(TransmissionMenu) X(KnockoutCarMenu) X(RallySelectMenu) X(StageSelectMenu)     \
  X(StageWeatherMenu) X(ArcadeRaceOptionsMenu) X(ArcadeDuelOptionsMenu) X(KnockoutLevelMenu) X(KnockoutSetupMenu)      \
  X(ExitMenu)

// The list is expanded twice, once into enum values and once into strings, so a menu's index and
// its name come from the same entry and cannot drift apart.
#define SKV_ENUM(name) k##name,
// kMenuRecords follows the last menu and so equals their number. Order matters in two places: the
// first three entries are built by hand in FrontEnd_BuildMenuTree, and the five controller pages
// must stay adjacent for InControllerFamily.
enum MenuIndex : int { SKV_FRONT_END_MENUS(SKV_ENUM) kMenuRecords, kNone = -1 };
#undef SKV_ENUM
#define SKV_NAME(name) #name,
const char* const kMenuNames[] = {SKV_FRONT_END_MENUS(SKV_NAME)};
#undef SKV_NAME
static_assert(sizeof kMenuNames / sizeof kMenuNames[0] == kMenuRecords);

// Static storage gives every record a fixed address before it is built. A builder can therefore
// link to a menu that comes later in the list, as the main menu does with the quit menu.
Menu gaMenus[kMenuRecords];

// An index outside the table, kNone included, gives null instead of a stray pointer.
// FrontEnd_GetMenuByRow relies on this for its own range check.
Menu* M(int index) { return index >= 0 && index < kMenuRecords ? &gaMenus[index] : nullptr; }

constexpr int kWraps = 1;
constexpr int kVertical = 1, kHorizontal = 0;

// A run of items with consecutive text ids leading to one target: a submenu link or a
// back item (kBackLink).
constexpr int kBackLink = -2;
// Both ends of the run are included, so {103, 103, kBackLink} is one item. {-1, -1, target} is
// also one item, with text id -1.
struct Link {
  int16_t firstText, lastText;
  int target;
};

// Links left out of a row are zero-filled, which BuildLeast takes as the end of the list. A row
// may use all six, as the options row does; the loop then ends with the array.
struct LeastRow {
  int menu;
  int16_t title;
  int parent;
  uint8_t vertical;
  Link links[6];
};

// The rows whose screens are built later: their title, parent, keys and links.
const LeastRow kLeastRows[] = {
    {kWaitingRoomMenu, 1, kMainMenu, kHorizontal, {{27, 27, kBackLink}}},
    {kOptionsMenu, 19, kMainMenu, kVertical,
     {{20, 20, kGraphicsMenu}, {21, 21, kSoundMenu}, {22, 22, kRecordsMenu}, {24, 24, kInputDeviceMenu},
      {25, 25, kLanguageMenu}, {328, 328, kBonusOptionsMenu}}},
    {kGraphicsMenu, 20, kOptionsMenu, kVertical, {{142, 142, kAdvancedGraphicsMenu}, {103, 103, kBackLink}}},
    {kAdvancedGraphicsMenu, 142, kGraphicsMenu, kVertical,
     {{-1, -1, kRenderQualityMenu}, {-1, -1, kRenderDeviceMenu}, {-1, -1, kDisplayModeMenu},
      {-1, -1, kVideoOptionsMenu}, {428, 428, kTextureOptionsMenu}}},
    {kVideoOptionsMenu, -1, kAdvancedGraphicsMenu, kVertical, {}},
    {kInputDeviceMenu, 24, kOptionsMenu, kVertical, {{101, 101, kInputBindingsMenu}}},
    {kInputBindingsMenu, 101, kInputDeviceMenu, kVertical, {}},
    {kRenderQualityMenu, 433, kAdvancedGraphicsMenu, kVertical, {}},
    {kTextureOptionsMenu, 436, kAdvancedGraphicsMenu, kVertical, {}},
    {kRenderDeviceMenu, 20, kAdvancedGraphicsMenu, kVertical, {}},
    {kDisplayModeMenu, 20, kAdvancedGraphicsMenu, kHorizontal, {}},
    {kSoundMenu, 21, kOptionsMenu, kVertical, {{103, 103, kBackLink}}},
    {kRecordsMenu, 22, kOptionsMenu, kVertical,
     {{354, 354, kChampionshipRecordsMenu}, {355, 355, kRallyRecordsMenu}, {356, 356, kStageRecordsMenu},
      {357, 357, kArcadeRecordsMenu}, {358, 358, kRallyBestMenu}}},
    {kChampionshipRecordsMenu, 354, kRecordsMenu, kHorizontal, {}},
    {kRallyRecordsMenu, 355, kRecordsMenu, kHorizontal, {}},
    {kStageRecordsMenu, 356, kRecordsMenu, kHorizontal, {}},
    {kArcadeRecordsMenu, 357, kRecordsMenu, kHorizontal, {}},
    {kRallyBestMenu, 358, kRecordsMenu, kHorizontal, {}},
    {kProfileRecordsMenu, 22, kProfileMenu, kVertical,
     {{354, 354, kProfileChampionshipRecordsMenu}, {355, 355, kProfileRallyRecordsMenu},
      {356, 356, kProfileStageRecordsMenu}, {357, 357, kProfileArcadeRecordsMenu}, {358, 358, kProfileRallyBestMenu}}},
    {kProfileChampionshipRecordsMenu, 354, kProfileRecordsMenu, kHorizontal, {}},
    {kProfileRallyRecordsMenu, 355, kProfileRecordsMenu, kHorizontal, {}},
    {kProfileStageRecordsMenu, 356, kProfileRecordsMenu, kHorizontal, {}},
    {kProfileArcadeRecordsMenu, 357, kProfileRecordsMenu, kHorizontal, {}},
    {kProfileRallyBestMenu, 358, kProfileRecordsMenu, kHorizontal, {}},
    {kControllerSelectMenu, 24, kOptionsMenu, kVertical, {{-1, -1, kControllerSetupMenu}, {-1, -1, kControllerSetupMenu}}},
    {kControllerSetupMenu, 24, kControllerSelectMenu, kVertical,
     {{-1, -1, kControllerBindingsMenu}, {-1, -1, kAxisCalibrationMenu}}},
    {kControllerBindingsMenu, 24, kControllerSetupMenu, kVertical, {{-1, -1, kBindingCaptureMenu}}},
    {kBindingCaptureMenu, 24, kControllerBindingsMenu, kVertical, {}},
    {kAxisCalibrationMenu, 24, kControllerSetupMenu, kVertical, {}},
    {kBonusOptionsMenu, 328, kOptionsMenu, kVertical, {}},
};

// Linear search by menu index; null means that the menu has no row, and BuildLeast then leaves its
// record alone.
const LeastRow* FindLeastRow(int menu) {
  for (const LeastRow& r : kLeastRows)
    if (r.menu == menu) return &r;
  return nullptr;
}

// Set when the front end ends: one choice, so that a second step cannot start twice.
bool gbFrontEndEnded = false;

// Builds a record from its table row alone: Menu_Init first, then the items, numbered from 0
// across all links of the row. The controller select row, for example, has two runs of text -1 and
// gets two items with ids 0 and 1, both leading to the controller set-up page.
void BuildLeast(int index) {
  const LeastRow* row = FindLeastRow(index);
  if (!row) return;
  Menu* menu = M(index);
  Menu_Init(menu, nullptr, row->title, 0, M(row->parent), nullptr, kWraps, 0, row->vertical);
  int16_t id = 0;
  for (const Link& link : row->links) {
    // Target 0 is also kMainMenu, so all three fields are tested. A link to the main menu would
    // still be accepted as long as one of its text ids is not 0.
    if (link.target == 0 && link.firstText == 0 && link.lastText == 0) break;
    for (int text = link.firstText; text <= link.lastText; ++text, ++id) {
      const auto t = static_cast<int16_t>(text);
      if (link.target == kBackLink) Menu_AddBackItem(menu, nullptr, t, nullptr, id);
      else Menu_AddSubmenuItem(menu, nullptr, t, M(link.target), nullptr, id);
    }
  }
  Menu_SetCallbacks(menu, nullptr, nullptr, FrontEnd_DisplaySimpleList, nullptr);
  Menu_ResetCursor(menu);
}

// ---- Main menu ----

constexpr uint32_t kAttractIdleMs = 30500;
// Host_GetTicks value, cut to 32 bits, from which the idle time is counted. MainMenu_Enter and any
// held button set it anew.
uint32_t gnMainMenuIdleStart = 0;
// Written by MainMenu_Leave, 1 for the profiles item and 0 for the others; other modules reach it
// through FrontEnd_GetFlowFlag and FrontEnd_SetFlowFlag.
uint8_t gbFlowFlag = 0;

// A test aid may shorten the wait before the demo starts.
uint32_t AttractIdleMs() {
  // The variable is read on each call. Text without leading digits parses to 0, and zero or a
  // negative number falls back to the default: "5000" gives 5000, "abc" gives 30500.
  const char* v = std::getenv("SKARVOLD_DEMO_IDLE_MS");
  const long parsed = v ? std::strtol(v, nullptr, 10) : 0;
  return parsed > 0 ? static_cast<uint32_t>(parsed) : kAttractIdleMs;
}

// Item callback for the player set-up entry of the main menu. It marks the game as a network game,
// undoing the reset made by MainMenu_Enter, and prepares a single local player.
void MainMenu_OnNetworkPlay(Menu*, MenuItem*) {
  GameInfo_SetPlayerCount(1);
  GameInfo_SetNetworkGame(1);
  GameInfo_SetTakeTurns(0);
  // One player to set up: the driver chosen there is player slot 0, whose name and car
  // the session publishes.
  PlayerSetup_SetPlayersLeft(1);
  // The set-up record is shared with other modules, so its parent is written at each entry from
  // here, whatever it held before.
  FrontEnd_GetPlayerSetupMenu()->parent = FrontEnd_GetMainMenu();
  // A mode above 7 is kept together with its rally and stage; anything lower is replaced. Mode 2
  // becomes mode 8 with rally 0 and stage 0, while mode 10 stays as it is.
  if (GameInfo_GetGameMode() <= 7) {
    GameInfo_SetGameMode(8);
    Session_SetRally(0);
    Session_SetStage(0);
    GameInfo_SetLastSelection(0, 0);
  }
}

void MainMenu_Enter(Menu* menu, int) {
  // Restarting the clock here gives a player who returns from another menu the full wait before
  // the demo.
  gnMainMenuIdleStart = static_cast<uint32_t>(Host_GetTicks());
  MenuCarousel_Start(&FrontEnd_GetCarousels()[0], menu);
  // Returning to the main menu cancels a network game; choosing the player set-up item turns it on
  // again.
  GameInfo_SetNetworkGame(0);
  MainDecor_Reset();
}

void MainMenu_Update(Menu*) {
  MenuCarousel_Update(&FrontEnd_GetCarousels()[0]);
  MainDecor_Update();
  // Both times are unsigned 32-bit values, so their difference stays right when the counter wraps:
  // a start of 0xFFFFFF00 and a present time of 0x100 give 0x200, or 512.
  const uint32_t now = static_cast<uint32_t>(Host_GetTicks());
  if (Input_AnyButtonHeld()) gnMainMenuIdleStart = now;
  // Without a race to run there is no demo to show.
  if (now - gnMainMenuIdleStart > AttractIdleMs() && Race_IsPlayable()) {
    // The flag has to be set before the start menu updates, since StartRaceMenu_Update reads it to
    // choose between demo and race. The comparison is strict: with the default wait, exactly 30500
    // is not yet enough and 30501 is.
    GameInfo_SetAttractDemo(1);
    Menu_GoTo(FrontEnd_GetStartRaceMenu());
  }
}

// 640 stays the answer if the call leaves the variable unwritten; ScreenH does the same with 480.
// Each passes null for the dimension it does not want.
int ScreenW() {
  int w = 640;
  UiScale_GetScreenSize(&w, nullptr);
  return w;
}
int ScreenH() {
  int h = 480;
  UiScale_GetScreenSize(nullptr, &h);
  return h;
}

void MainMenu_Display(Menu* menu) {
  FrontEnd_DrawTitleBar();
  // Positions are given for a 640 by 480 screen and scaled: at 1280 by 960 the point 24, 38
  // becomes 48, 76. The multiplication has to come first, because 24 / 640 in integers is 0.
  Menu_DrawBreadcrumb(menu, ScreenW() * 24 / 640, ScreenH() * 38 / 480, 1, -1, nullptr, 0);
  Menu_DrawCarousel(menu, 1, nullptr);
  MainDecor_DrawLetters();
  MainDecor_DrawComet();
  MainDecor_DrawComets();
}

// Runs the same way whether an item was chosen or the player backed out, as the second argument is
// ignored.
void MainMenu_Leave(Menu* menu, int) {
  // The highlight's own previous value is passed back in, so just the current position changes.
  FrontEnd_SetMainHighlight(menu->cursor, FrontEnd_GetMainHighlight()->previous);
  const int count = menu->itemCount;
  // The cursor is checked against the item count before it is used as an index. Id 0 belongs to
  // the first item that MainMenu_Build adds, the profiles link, so moving that entry in the table
  // would change which item sets game mode 2.
  const bool profiles = menu->cursor >= 0 && menu->cursor < count && menu->items[menu->cursor].itemId == 0;
  if (profiles) {
    FrontEnd_SetFlowFlag(1);
    GameInfo_SetGameMode(2);
  } else {
    FrontEnd_SetFlowFlag(0);
  }
  gsFrontEndImports.rosterReset();
  gsFrontEndImports.clearChatLines();
}

void MainMenu_Build() {
  Menu* menu = M(kMainMenu);
  // The quit menu is the parent, which puts the quit question above the root of the tree instead
  // of leaving the main menu without a parent.
  Menu_Init(menu, nullptr, 0, 0, M(kQuitMenu), nullptr, kWraps, 1, kHorizontal);
  const std::pair<int16_t, int> items[] = {{79, kProfilesMenu},    {80, kRallyModeMenu}, {81, kArcadeModeMenu},
                                           {82, kPlayerSetupMenu}, {83, kOptionsMenu},   {84, kCreditsMenu},
                                           {86, kQuitMenu}};
  // Ids follow the table order, 0 for profiles up to 6 for quit. The link to player set-up alone
  // gets a callback, picked by comparing its target.
  int16_t id = 0;
  for (const auto& [text, target] : items)
    Menu_AddSubmenuItem(menu, nullptr, text, M(target), target == kPlayerSetupMenu ? MainMenu_OnNetworkPlay : nullptr,
                        id++);
  Menu_SetCallbacks(menu, MainMenu_Enter, MainMenu_Update, MainMenu_Display, MainMenu_Leave);
  Menu_ResetCursor(menu);
}

// ---- Language menu ----

void LanguageMenu_Enter(Menu* menu, int) {
  // Items are added in language order, so the language number doubles as the cursor position. With
  // three items a stored language of 4 is out of range, and the cursor goes to 0 before the
  // carousel starts.
  Menu_SetCursor(menu, GameInfo_GetLanguage());
  if (menu->cursor < 0 || menu->cursor >= menu->itemCount) Menu_SetCursor(menu, 0);
  MenuCarousel_Start(&FrontEnd_GetCarousels()[3], menu);
}

void LanguageMenu_Update(Menu*) { MenuCarousel_Update(&FrontEnd_GetCarousels()[3]); }

// The flag of the highlighted language: English, French, Spanish, Italian, German.
void LanguageMenu_Display(Menu* menu) {
  MenuCarousel_Draw(&FrontEnd_GetCarousels()[3], 1);
  constexpr int kLanguageFlags[5] = {10, 2, 9, 6, 8};
  // An empty menu or a cursor outside the items gives -1, and the function then returns with the
  // carousel drawn but no flag.
  const int id = menu->cursor >= 0 && menu->cursor < menu->itemCount ? menu->items[menu->cursor].itemId : -1;
  if (id < 0 || id > 4) return;
  // c is a cell 18 units wide on a 640-unit screen. At 640 the x position is 320 - 162 + (18 - 11)
  // / 2 = 161; at 1280 it is 640 - 324 + (36 - 22) / 2 = 323.
  const int w = ScreenW(), c = w * 18 / 640;
  FrontEnd_DrawRippleBackdrop(w / 2 - 9 * c + (c - w * 11 / 640) / 2, ScreenH() * 100 / 480,
                              FrontEnd_GetFlagPicture(kLanguageFlags[id]));
}

// The language page is built without a parent and with items that lead to the main menu. This
// changes both, so that a later visit from the options menu returns there. Only the address of the
// options record is used, so it may be called before that menu is built.
void MakeLanguageAnOptionsPage(Menu* menu) {
  Menu* options = FrontEnd_GetOptionsMenu();
  menu->parent = options;
  for (int i = 0; i < menu->itemCount; ++i) menu->items[i].submenu = options;
}

void LanguageMenu_Leave(Menu* menu, int backing) {
  // Backing out keeps the current language and skips everything below, including the change into
  // an options page.
  if (backing) return;
  // The language is stored and its text selected before the credits, the cached strings and the
  // carousel widths are renewed, since those steps would otherwise work with the previous
  // language.
  GameInfo_SetLanguage(menu->cursor);
  Text_SelectLanguage(menu->cursor);
  FrontEnd_FreeCredits();
  FrontEnd_LoadCredits(0);
  // Imperial units go with language 0; choosing another language switches them off, so an earlier
  // units setting does not survive a change of language.
  GameInfo_SetImperialUnits(menu->cursor == 0 ? 1 : 0);
  Text_CacheFixedStrings();
  FrontEnd_MeasureCarousels();
  // When the language page opens the front end, FrontEnd_BuildMenuTree leaves the controller pages
  // unbuilt, and they are built here once the text is chosen. The null parent marks that case, so
  // the test must come before the next call, which fills the parent in.
  if (!menu->parent) ControllerSelectMenu_Build();
  MakeLanguageAnOptionsPage(menu);
}

void LanguageMenu_Build() {
  Menu* menu = M(kLanguageMenu);
  Menu_Init(menu, nullptr, 1, 0, nullptr, nullptr, kWraps, 0, kHorizontal);
  // Region 0 offers five languages, other regions the first three. The loop counter serves as item
  // id and language number, which lets LanguageMenu_Leave store the cursor directly. The fallback
  // text for language 2 is 6 + 2 = 8.
  const int count = GameInfo_GetRegion() == 0 ? 5 : 3;
  for (int k = 0; k < count; ++k)
    Menu_AddSubmenuItem(menu, nullptr, static_cast<int16_t>(LanguageMenu_TextIdFor(k, 6 + k)), M(kMainMenu), nullptr,
                        static_cast<int16_t>(k));
  Menu_SetCallbacks(menu, LanguageMenu_Enter, LanguageMenu_Update, LanguageMenu_Display, LanguageMenu_Leave);
  Menu_ResetCursor(menu);
}

// ---- Quit question, exit and start ----

bool gbQuitNo = false;

// The flag must be cleared on each visit: a No left over from last time would stop QuitMenu_Leave
// from going to the exit menu after a Yes. The cursor starts on item 1, the No item, so confirming
// without moving does not quit.
void QuitMenu_Enter(Menu* menu, int) {
  gbQuitNo = false;
  Menu_SetCursor(menu, 1);
}
void QuitMenu_OnNo(Menu*, MenuItem*) { gbQuitNo = true; }
void QuitMenu_Display(Menu* menu) {
  FrontEnd_DrawTitleBar();
  Menu_DrawBreadcrumb(menu, ScreenW() * 24 / 640, ScreenH() * 38 / 480, 1, 1, nullptr, 0);
  Menu_DrawList(menu, Text_Get(137), -1, -1, 0, 1);
  // The main menu's record is passed, not this one, so the main carousel stays on screen under the
  // question. The second argument is 0 here, against 1 when the main menu draws itself.
  Menu_DrawCarousel(M(kMainMenu), 0, nullptr);
}
void QuitMenu_Leave(Menu*, int backing) {
  // Exit needs both conditions: the player did not back out, and the No callback has not run since
  // the menu was entered.
  if (!backing && !gbQuitNo) Menu_GoTo(FrontEnd_GetExitMenu());
}

void QuitMenu_Build() {
  Menu* menu = M(kQuitMenu);
  Menu_Init(menu, nullptr, 3, 0, M(kMainMenu), nullptr, kWraps, 1, kVertical);
  Menu_AddSubmenuItem(menu, nullptr, 5, M(kExitMenu), nullptr, 0);
  // Both answers carry item id 0, so the id cannot tell them apart; the callback on this item is
  // what records a No.
  Menu_AddBackItem(menu, nullptr, 4, QuitMenu_OnNo, 0);
  Menu_SetCallbacks(menu, QuitMenu_Enter, FrontEnd_StepCarousel, QuitMenu_Display, QuitMenu_Leave);
  Menu_ResetCursor(menu);
}

void ExitMenu_Update(Menu*) {
  // An update may run again before the front end has closed, so the first one sets the flag and
  // later ones return. StartRaceMenu_Update shares the flag, which means that just one of the two
  // can end the front end until the tree is rebuilt.
  if (gbFrontEndEnded) return;
  gbFrontEndEnded = true;
  Log_Print("front end: exit");
  gsFrontEndImports.endFrontEnd(0, 0, 0);
}

// This menu has no items and no display callback: reaching it is enough, and its update does the
// work.
void ExitMenu_Build() {
  Menu* menu = M(kExitMenu);
  Menu_Init(menu, nullptr, -1, 0, M(kMainMenu), nullptr, kWraps, 0, kHorizontal);
  Menu_SetCallbacks(menu, nullptr, ExitMenu_Update, nullptr, nullptr);
}

void StartRaceMenu_Update(Menu*) {
  if (gbFrontEndEnded) return;
  gbFrontEndEnded = true;
  // Race rules are on just for two players in game mode 6. The demo set-up further down switches
  // them off again, so this line has to come first.
  Session_SetRulesOn(GameInfo_GetPlayerCount() == 2 && GameInfo_GetGameMode() == 6 ? 1 : 0);
  if (GameInfo_IsAttractDemo()) {
    // Chooses the demo's mode, rally and stage, so it must run before they are logged and before
    // control is handed over. The demo ends the front end with 0, 0, 1, a normal race with 1, 0,
    // 0.
    FrontEnd_SetUpAttractDemo();
    Log_Print("front end: attract demo, game mode %d, rally %d, stage %d", GameInfo_GetGameMode(), Session_GetRally(),
              Session_GetStage());
    gsFrontEndImports.endFrontEnd(0, 0, 1);
  } else {
    // Applied before the log line, so that the log shows the values after any test aid has acted.
    FrontEnd_ApplyTestAids();
    Log_Print("front end: start race, game mode %d, difficulty %d, players %d, take turns %d, rally %d, stage %d",
              GameInfo_GetGameMode(), GameInfo_GetDifficulty(), GameInfo_GetPlayerCount(), GameInfo_GetTakeTurns(),
              Session_GetRally(), Session_GetStage());
    if (GameInfo_IsNetworkGame()) NetSetup_LogAgreement();
    // Modes 5 to 7 get a second log line. Its track number is the challenge group times three plus
    // the number within the group: group 2, number 1 is track 7.
    const int mode = GameInfo_GetGameMode();
    if (mode >= 5 && mode <= 7)
      Log_Print("front end: arcade track %d, laps %d, opponents %d, rules %d, rule %d, targets %d %d, catch-up %d",
                Session_GetChallengeGroup() * 3 + Session_GetChallengeNumber(), Session_GetLapCount(),
                Session_GetOpponentCount(), Session_AreRaceRulesOn(), Session_GetRaceRule(), Session_GetRule1Target(),
                Session_GetRule2Target(), GameInfo_GetDuelCatchUp());
    gsFrontEndImports.endFrontEnd(1, 0, 0);
  }
}

void StartRaceMenu_Build() {
  Menu* menu = M(kStartRaceMenu);
  Menu_Init(menu, nullptr, 0, 0, nullptr, nullptr, kWraps, 0, kVertical);
  Menu_SetCallbacks(menu, nullptr, StartRaceMenu_Update, nullptr, nullptr);
}

// ---- Credits ----

uint32_t gnCreditsStart = 0;

void CreditsMenu_Enter(Menu*, int) { gnCreditsStart = FrontEnd_GetFrameTime(); }

// Scrolls the credits upwards by one pixel for every 30 units of frame time and starts over once
// the last row has gone. Positions are worked out afresh from the elapsed time, so a slow frame
// skips ahead and does not delay the scroll.
void CreditsMenu_Display(Menu*) {
  const int w = ScreenW(), h = ScreenH();
  const uint32_t e = (FrontEnd_GetFrameTime() - gnCreditsStart) / 30;
  const CreditEntry* entries = FrontEnd_GetCreditEntries();
  int32_t* rows = FrontEnd_GetCreditRows();
  const int count = FrontEnd_GetCreditCount();
  bool allAbove = true;
  for (int i = 0; i < count; ++i) {
    // Rows stand 40 units apart on a 480-high screen, and row 0 starts just below the bottom edge.
    // With h 480, a line height of 20 and e 300, row 3 is at 120 + 480 - 300 + 20 + 1 = 321.
    const int32_t y = i * (h * 40 / 480) + h - static_cast<int32_t>(e) + Font_GetLineHeight(2) + 1;
    // The position is stored for each row, drawn or not, provided that the row array exists.
    if (rows) rows[i] = y;
    // Rows within about 100 pixels of the screen are still drawn, so text that is partly over an
    // edge does not vanish early.
    if (y >= -99 && y < h + 100) {
      FrontEnd_DrawCreditText(entries[i].left, w / 2 - 10, y, 4 | 0x10);
      FrontEnd_DrawCreditText(entries[i].right, w / 2 + 10, y, 0x10);
    }
    if (y >= -9) allAbove = false;
  }
  // One row at -9 or lower down keeps the scroll going. When all are above that, the clock
  // restarts and the rows come up from the bottom again; an empty list restarts it on each draw.
  if (allAbove) gnCreditsStart = FrontEnd_GetFrameTime();
}

void CreditsMenu_Build() {
  Menu* menu = M(kCreditsMenu);
  Menu_Init(menu, nullptr, 52, 0, M(kMainMenu), nullptr, kWraps, 0, kHorizontal);
  Menu_AddActionItem(menu, nullptr, -1, nullptr, 0);
  Menu_SetCallbacks(menu, CreditsMenu_Enter, nullptr, CreditsMenu_Display, nullptr);
  Menu_ResetCursor(menu);
}

// Maps an index to its builder. An index whose case just returns is filled in by the builder of
// its group, so calling BuildOne for it alone changes nothing; rebuild the group's first menu
// instead.
void BuildOne(int index) {
  switch (index) {
    case kMainMenu: return MainMenu_Build();
    case kLanguageMenu: return LanguageMenu_Build();
    case kQuitMenu: return QuitMenu_Build();
    case kExitMenu: return ExitMenu_Build();
    case kCreditsMenu: return CreditsMenu_Build();
    case kStartRaceMenu: return StartRaceMenu_Build();
    case kVideoOptionsMenu: return VideoOptionsMenu_Build();
    case kOptionsMenu: return OptionsMenu_Build();
    case kGraphicsMenu: return GraphicsMenu_Build();
    case kAdvancedGraphicsMenu: return AdvancedGraphicsMenu_Build();
    case kRenderQualityMenu: return RenderQualityMenu_Build();
    case kTextureOptionsMenu: return TextureOptionsMenu_Build();
    case kSoundMenu: return SoundMenu_Build();
    case kBonusOptionsMenu: return BonusOptionsMenu_Build();
    case kDisplayModeMenu: return DisplayModeMenu_Build();
    case kRenderDeviceMenu: return RenderDeviceMenu_Build();
    // Rally game modes, profiles and driver entry.
    case kRallyModeMenu: return RallyModeMenu_Build();
    case kChampionshipMenu: return ChampionshipMenu_Build();
    case kLoadGameMenu: return LoadGameMenu_Build();
    case kChampionshipDifficultyMenu: return ChampionshipDifficultyMenu_Build();
    case kRallyDifficultyMenu: return RallyDifficultyMenu_Build();
    case kStageDifficultyMenu: return StageDifficultyMenu_Build();
    // The players and turns builders receive the player count or take-turns setting as it stands
    // when the tree is built.
    case kChampionshipPlayersMenu: return ChampionshipPlayersMenu_Build(GameInfo_GetPlayerCount());
    case kRallyPlayersMenu: return RallyPlayersMenu_Build(GameInfo_GetPlayerCount());
    case kStagePlayersMenu: return StagePlayersMenu_Build(GameInfo_GetPlayerCount());
    case kTimeTrialPlayersMenu: return TimeTrialPlayersMenu_Build(GameInfo_GetPlayerCount());
    case kKnockoutPlayersMenu: return KnockoutPlayersMenu_Build(GameInfo_GetPlayerCount());
    case kChampionshipTurnsMenu: return ChampionshipTurnsMenu_Build(GameInfo_GetTakeTurns());
    case kRallyTurnsMenu: return RallyTurnsMenu_Build(GameInfo_GetTakeTurns());
    case kStageTurnsMenu: return StageTurnsMenu_Build(GameInfo_GetTakeTurns());
    case kProfilesMenu: return ProfilesMenu_Build();
    case kSpareProfileMenu: return SpareProfileMenu_Build();
    case kProfileMenu: return ProfileMenu_Build();
    case kProfileInfoMenu: return ProfileInfoMenu_Build();
    case kProfileProgressMenu: return ProfileProgressMenu_Build();
    case kProfileLoadMenu: return ProfileLoadMenu_Build();
    case kDriverCodeMenu: return DriverCodeMenu_Build();
    case kDriverNameMenu: return DriverNameMenu_Build();
    case kProfileDateMenu: return ProfileDateMenu_Build();
    // The controls screen: the device page builds its bindings page too.
    case kInputDeviceMenu: return InputDeviceMenu_Build();
    case kInputBindingsMenu: return;
    // The record screens: built together by the options menu's records menu.
    case kRecordsMenu: return RecordsMenus_Build();
    case kChampionshipRecordsMenu: case kRallyRecordsMenu: case kStageRecordsMenu: case kArcadeRecordsMenu:
    case kRallyBestMenu: case kProfileRecordsMenu: case kProfileChampionshipRecordsMenu:
    case kProfileRallyRecordsMenu: case kProfileStageRecordsMenu: case kProfileArcadeRecordsMenu:
    case kProfileRallyBestMenu: return;
    // Rally, stage and weather choice.
    case kRallySelectMenu: return RallySelectMenu_Build();
    case kStageSelectMenu: return StageSelectMenu_Build();
    case kStageWeatherMenu: return StageWeatherMenu_Build();
    // Player set-up, car and gearbox; the knockout set-up.
    case kPlayerSetupMenu: return PlayerSetupMenu_Build();
    case kCarSelectMenu: return CarSelectMenu_Build();
    case kTransmissionMenu: return TransmissionMenu_Build();
    case kKnockoutCarMenu: return KnockoutCarMenu_Build();
    case kKnockoutLevelMenu: return KnockoutLevelMenu_Build();
    case kKnockoutSetupMenu: return KnockoutSetupMenu_Build();
    // The arcade modes.
    case kArcadeModeMenu: return ArcadeModeMenu_Build();
    case kArcadeChampionshipDifficultyMenu: return ArcadeChampionshipDifficultyMenu_Build();
    case kArcadeChampionshipPlayersMenu: return ArcadeChampionshipPlayersMenu_Build(GameInfo_GetPlayerCount());
    case kArcadeRacePlayersMenu: return ArcadeRacePlayersMenu_Build(GameInfo_GetPlayerCount());
    case kArcadeChampionshipCarMenu: return ArcadeChampionshipCarMenu_Build();
    case kArcadeChampionshipTransmissionMenu: return ArcadeChampionshipTransmissionMenu_Build();
    case kArcadeSeriesMenu: return ArcadeSeriesMenu_Build();
    case kArcadeRaceDifficultyMenu: return ArcadeRaceDifficultyMenu_Build();
    case kArcadeRaceCarMenu: return ArcadeRaceCarMenu_Build();
    case kArcadeRaceTransmissionMenu: return ArcadeRaceTransmissionMenu_Build();
    case kArcadeTrackMenu: return ArcadeTrackMenu_Build();
    case kArcadeRaceOptionsMenu: return ArcadeRaceOptionsMenu_Build();
    case kArcadeDuelOptionsMenu: return ArcadeDuelOptionsMenu_Build();
    case kArcadeTimeTrialCarMenu: return ArcadeTimeTrialCarMenu_Build();
    case kArcadeTimeTrialTransmissionMenu: return ArcadeTimeTrialTransmissionMenu_Build();
    case kArcadeTimeTrialTrackMenu: return ArcadeTimeTrialTrackMenu_Build();
    // The network set-up screens; the lobby with the results, leaderboard and message screens.
    case kNetMode8SetupMenu: return NetSetupMenus_Build();
    case kNetMode9SetupMenu: case kNetMode10SetupMenu: case kNetMode11SetupMenu: case kNetMode12SetupMenu: return;
    case kNetLobbyMenu: return NetLobbyMenus_Build();
    case kNetResultsMenu: case kNetMessageMenu: case kNetLeaderboardMenu: return;
    // The network road up to the lobby.
    case kNetConnectionMenu: return NetConnectionMenu_Build();
    case kNetSessionsMenu: return NetSessionsMenu_Build();
    case kNetPasswordMenu: return NetPasswordMenu_Build();
    case kNetHostMenu: return NetHostMenu_Build();
    // The waiting room and the five controller pages arrive here and are built from kLeastRows. A
    // new menu in the list needs a case above or a row in that table; with neither, its record
    // stays unbuilt.
    default: return BuildLeast(index);
  }
}

// Works by position in the menu list, where the five pages stand together. A menu inserted between
// them would count as family and be skipped by the loop in FrontEnd_BuildMenuTree.
bool InControllerFamily(int index) { return index >= kControllerSelectMenu && index <= kAxisCalibrationMenu; }

// ---- Attract demo ----

uint8_t gnAttractIndex = 0;

}  // namespace

// Finds the text id whose string is language k's own name, so the menu follows the order of the
// loaded texts and not a fixed one. In the name table, the French literal is split after \xE7
// because the following "a" would otherwise be read as another hex digit.
int LanguageMenu_TextIdFor(int k, int fallback) {
  // The languages' own names, ISO 8859-1.
  static const char* const kNames[5] = {"english", "fran\xE7" "ais", "espa\xF1" "ol", "italiano", "deutsch"};
  // The two Text_Get results are compared as pointers. If id 6 gives the same string as the
  // invalid id -1, there are no names to search and the fallback is used.
  if (k < 0 || k >= 5 || Text_Get(6) == Text_Get(-1)) return fallback;
  for (int id = 6; id <= 10; ++id) {
    const char* text = Text_Get(id);
    const char* name = kNames[k];
    size_t i = 0;
    for (; text[i] && name[i]; ++i) {
      auto lower = [](unsigned char c) {
        // Lowers A to Z and the accented capitals 0xC0 to 0xDE by adding 32, so 0xC7 becomes 0xE7.
        // 0xD7 is left out because it is the multiplication sign, not a letter.
        return static_cast<unsigned char>((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ? c + 32 : c);
      };
      if (lower(static_cast<unsigned char>(text[i])) != lower(static_cast<unsigned char>(name[i]))) break;
    }
    // Both strings must end at the same place, so a name that is just the beginning of the other
    // does not match.
    if (!text[i] && !name[i]) return id;
  }
  return fallback;
}

// The family's pages are never shown, but building it is where the controller
// configurations are made afresh.
void ControllerSelectMenu_Build() {
  BuildOne(kControllerSelectMenu);
  BuildOne(kControllerBindingsMenu);
  BuildOne(kBindingCaptureMenu);
  // The configurations are remade before the working copy is loaded, so the copy does not come
  // from the previous ones. Both steps are done before the set-up and calibration pages are built.
  Input_RebuildControllerConfigs();
  ControllerMenus_LoadWorkingCopy();
  BuildOne(kControllerSetupMenu);
  BuildOne(kAxisCalibrationMenu);
  // Done last, when the three records it receives have been through Menu_Init and hold their
  // items.
  ControllerMenus_Attach(M(kControllerSelectMenu), M(kControllerSetupMenu), M(kControllerBindingsMenu));
}

// Builds the first three menus by hand, settles the text language, then builds the rest in list
// order. Clearing the end flag lets the front end be closed again after a new entry.
void FrontEnd_BuildMenuTree(int showLanguage) {
  gbFrontEndEnded = false;
  BuildOne(kMainMenu);
  BuildOne(kWaitingRoomMenu);
  BuildOne(kLanguageMenu);
  const int region = GameInfo_GetRegion();
  // Regions 2 and 3 use text language 0 whatever the caller asks for, and build the controller
  // pages at once.
  if (region == 2 || region == 3) {
    Text_SelectLanguage(0);
    ControllerSelectMenu_Build();
  } else if (showLanguage) {
    // Language 0 serves until the player has chosen. The controller pages wait for
    // LanguageMenu_Leave.
    Text_SelectLanguage(0);
  } else {
    Text_SelectLanguage(GameInfo_GetLanguage());
    Menu* language = M(kLanguageMenu);
    // No language page is shown first on this path, so it becomes an options page now, with the
    // cursor on the stored language.
    MakeLanguageAnOptionsPage(language);
    Menu_SetCursor(language, GameInfo_GetLanguage());
  }
  for (int i = kLanguageMenu + 1; i < kMenuRecords; ++i) {
    if (InControllerFamily(i)) {
      // The whole family is built at its first index, and just when the stored language was used.
      // With region 0 and showLanguage 0 that happens here; in the other cases it was done above
      // or is left to LanguageMenu_Leave.
      if (i == kControllerSelectMenu && !(showLanguage || region == 2 || region == 3)) ControllerSelectMenu_Build();
      continue;
    }
    BuildOne(i);
  }
}

int FrontEnd_GetMenuCount() { return kMenuRecords; }
Menu* FrontEnd_GetMenuByRow(int row) { return M(row); }
const char* FrontEnd_GetMenuName(const Menu* menu) {
  // The subtraction below is valid only for a pointer into the table, so null and menus from
  // elsewhere get an empty name.
  if (!menu || menu < gaMenus || menu >= gaMenus + kMenuRecords) return "";
  return kMenuNames[menu - gaMenus];
}
// Compares names one by one, letter case included; a null or unknown name gives null.
Menu* FrontEnd_FindMenu(const char* name) {
  for (int i = 0; i < kMenuRecords; ++i)
    if (name && std::strcmp(kMenuNames[i], name) == 0) return &gaMenus[i];
  return nullptr;
}

Menu* FrontEnd_GetFirstMenu(int showLanguage) {
  const int region = GameInfo_GetRegion();
  // The region test must agree with FrontEnd_BuildMenuTree: in regions 2 and 3 the main menu comes
  // first even if showLanguage is set.
  return showLanguage && region != 2 && region != 3 ? FrontEnd_GetLanguageMenu() : FrontEnd_GetMainMenu();
}

Menu* FrontEnd_GetMainMenu() { return M(kMainMenu); }
Menu* FrontEnd_GetLanguageMenu() { return M(kLanguageMenu); }
Menu* FrontEnd_GetStartRaceMenu() { return M(kStartRaceMenu); }
Menu* FrontEnd_GetStageWeatherMenu() { return M(kStageWeatherMenu); }
Menu* FrontEnd_GetExitMenu() { return M(kExitMenu); }
Menu* FrontEnd_GetRallyModeMenu() { return M(kRallyModeMenu); }
Menu* FrontEnd_GetArcadeModeMenu() { return M(kArcadeModeMenu); }
Menu* FrontEnd_GetPlayerSetupMenu() { return M(kPlayerSetupMenu); }
Menu* FrontEnd_GetProfilesMenu() { return M(kProfilesMenu); }
Menu* FrontEnd_GetProfileMenu() { return M(kProfileMenu); }
Menu* FrontEnd_GetProfileDateMenu() { return M(kProfileDateMenu); }
Menu* FrontEnd_GetOptionsMenu() { return M(kOptionsMenu); }
Menu* FrontEnd_GetNetLobbyMenu() { return M(kNetLobbyMenu); }
Menu* FrontEnd_GetNetResultsMenu() { return M(kNetResultsMenu); }
Menu* FrontEnd_GetNetSessionsMenu() { return M(kNetSessionsMenu); }
Menu* FrontEnd_GetVideoOptionsMenu() { return M(kVideoOptionsMenu); }
Menu* FrontEnd_GetAdvancedGraphicsMenu() { return M(kAdvancedGraphicsMenu); }

int FrontEnd_GetFlowFlag() { return gbFlowFlag; }
// Stored in eight bits, so a flag of 256 would read back as 0.
void FrontEnd_SetFlowFlag(int flag) { gbFlowFlag = static_cast<uint8_t>(flag); }

// FrontEnd_SetUpAttractDemo advances the index as it starts, so after that call this is the number
// of the next demo.
int FrontEnd_GetAttractDemoIndex() { return gnAttractIndex; }

void FrontEnd_SetUpAttractDemo() {
  const int d = gnAttractIndex;
  // Steps through 0, 1, 2, 3 and back to 0, so d is a valid index into the four races below.
  // Rebuilding the menus does not reset it.
  gnAttractIndex = static_cast<uint8_t>((d + 1) % 4);
  PlayerSlot_AssignProfile(0, -1);
  // The slot is reset before the name, car and gearbox are set, so that the reset cannot wipe the
  // demo's values.
  Profile_ResetForSlot(0);
  PlayerSlot_SetTemporary(0, 1);
  PlayerSlot_SetCpuDriver(0, 255);
  PlayerSlot_SetName(0, "DEM");
  PlayerSlot_SetCar(0, 0);
  // The demo driver uses gearbox choice 1.
  PlayerSlot_SetGearbox(0, 1);
  // Must come before the mode, player count and difficulty are changed below, or the demo's
  // settings would be saved in place of the player's.
  GameInfo_SaveBeforeDemo();
  struct DemoRace {
    int mode, difficulty, rally, stage;
  };
  // Fields are mode, difficulty, rally and stage. Demo 3 is the one in mode 6, with difficulty 2,
  // rally 5 and stage 2; the first three use mode 2.
  static const DemoRace kRaces[4] = {{2, 1, 5, 2}, {2, 1, 3, 0}, {2, 1, 2, 0}, {6, 2, 5, 2}};
  const DemoRace& r = kRaces[d];
  GameInfo_SetGameMode(r.mode);
  GameInfo_SetPlayerCount(1);
  GameInfo_SetDifficulty(r.difficulty);
  Session_SetRulesOn(0);
  Session_SetLapCount(1);
  if (r.mode == 6) {
    Session_SetOpponentCount(5);
    Session_SetChallengeGroup(0);
    Session_SetChallengeNumber(0);
    // Called after the opponent count and challenge are set, so the choice of rivals is made with
    // this demo's values in place.
    Session_PickRivalCars();
  } else {
    Session_SetFixedWeather(1, 0);
  }
  Session_SetRally(r.rally);
  Session_SetStage(r.stage);
}
