// The first stretch of the road into a rally game: the mode menu, new or saved
// championship with the saved-game list, difficulty, number of players and split screen
// or take turns. Every choice goes into the game-info block at once.
#include <cmath>
#include <cstdio>

#include "core/gameinfo.h"
#include "core/savegame.h"
#include "core/session.h"
#include "frontend/frontend.h"
#include "frontend/imports.h"
#include "frontend/player_setup.h"
#include "frontend/setup_internal.h"
#include "host/clock.h"
#include "host/log.h"
#include "input/input.h"
#include "ui/ui.h"

// Builds, steers and draws the menus between the main menu and the player set-up. Each build
// function initialises one menu, adds its items, sets its enter, update, display and leave
// callbacks in that order, and then places the cursor. Leaving the mode menu stores the game mode,
// and the later screens read it back to pick their breadcrumbs and the next menu. Choosing a
// player count leads to the knockout entrants, the turns menu or the player set-up, while loading
// a saved game ends the front end directly. The menu to return to is shared through
// gpSetupReturnMenu and the list position through gsLoadGame.
uint8_t gnSetupPlayer = 0;
int gnSetupSlot = 0;
uint8_t gbSetupNewProfile = 0;
// Set by HandToPlayerSetup to the players or turns menu from which the set-up was reached.
Menu* gpSetupReturnMenu = nullptr;
Menu* gpDriverCodeNextMenu = nullptr;
Menu* gpDriverNameNextMenu = nullptr;
int gnSetupPlayerNumber = 1;
char gsSetupLabel[64] = "";

namespace {

constexpr int kWraps = 1;
constexpr int kVertical = 1, kHorizontal = 0;
constexpr int kCentre = 2;
// With rows 20 units apart starting at 100, the thirteenth row is drawn at 340.
constexpr int kVisibleRows = 13;

Menu* Find(const char* name) { return FrontEnd_FindMenu(name); }


// ---- Breadcrumbs ----

int GroupText(int mode) { return mode >= 5 && mode <= 7 ? 148 : 231; }
// A mode outside 0 to 7 gets text 12, the same as mode 0, so a stray value still gives a label.
int ModeText(int mode) {
  static const int kTexts[8] = {12, 13, 15, 16, 17, 12, 226, 16};
  return mode >= 0 && mode < 8 ? kTexts[mode] : 12;
}

// Group, mode, then the menu's own title.
void DrawRoadCrumbs(const Menu* menu) {
  // The labels follow the stored mode and not the menu being drawn, so RallyModeMenu_Leave must
  // have stored the mode before a menu on this road is shown.
  const int mode = GameInfo_GetGameMode();
  const char* labels[2] = {Text_Get(GroupText(mode)), Text_Get(ModeText(mode))};
  Menu_DrawBreadcrumb(menu, FrontEnd_ScaleX(24), FrontEnd_ScaleY(38), 1, 3, labels, 2);
}

// ---- Mode menu ----

Menu* PlayersMenuOfMode(int mode) {
  // Indexed by game mode, so the order must match the items in RallyModeMenu_Build. Modes 5 and up
  // give null, which PutPlayersCursor accepts.
  static Menu* (*const kMenus[5])() = {FrontEnd_GetChampionshipPlayersMenu, FrontEnd_GetRallyPlayersMenu,
                                       FrontEnd_GetStagePlayersMenu, FrontEnd_GetTimeTrialPlayersMenu,
                                       FrontEnd_GetKnockoutPlayersMenu};
  return mode >= 0 && mode < 5 ? kMenus[mode]() : nullptr;
}

// The cursor is zero-based and the count is not: 3 players put it on item 2. A count outside 1 to
// most falls back to the first item, so 6 gives item 5 when most is 8 but item 0 when most is 4.
void PutPlayersCursor(Menu* menu, int count, int most) {
  if (menu) Menu_SetCursor(menu, count >= 1 && count <= most ? count - 1 : 0);
}

// Runs on every entry, whether forwards or on the way back, so the lap count is 1 again before any
// mode is picked.
void RallyModeMenu_Enter(Menu*, int) { Session_SetLapCount(1); }

void RallyModeMenu_Display(Menu* menu) {
  FrontEnd_DrawTitleBar();
  const char* labels[1] = {Text_Get(217)};
  Menu_DrawBreadcrumb(menu, FrontEnd_ScaleX(24), FrontEnd_ScaleY(38), 1, 2, labels, 1);
  Menu_DrawList(menu, nullptr, -1, -1, 0, 1);
  Menu_DrawCarousel(FrontEnd_GetMainMenu(), 0, nullptr);
}

// Runs also when going back to the main menu: the mode under the cursor is stored.
void RallyModeMenu_Leave(Menu* menu, int) {
  // The cursor position is used directly as the mode number, which ties the mode values 0 to 4 to
  // the order of the items.
  const int mode = menu->cursor;
  if (mode < 0 || mode > 4) return;
  GameInfo_SetGameMode(mode);
  // Mode 0 starts from the first rally and stage. Mode 1 resets just the stage and keeps the rally
  // chosen earlier, and the other modes leave both alone.
  if (mode == 0) {
    Session_SetRally(0);
    Session_SetStage(0);
  } else if (mode == 1) {
    Session_SetStage(0);
  }
  // The next players menu opens on the stored count. Mode 4 allows 8 players and the others 4, so
  // a count of 6 left over from mode 4 puts the cursor of another mode on its first item.
  PutPlayersCursor(PlayersMenuOfMode(mode), GameInfo_GetPlayerCount(), mode == 4 ? 8 : 4);
}

// ---- New or load ----

void ChampionshipMenu_Display(Menu* menu) {
  FrontEnd_DrawTitleBar();
  // The same two texts that DrawRoadCrumbs gives for mode 0, written out here because this menu
  // belongs to that mode alone.
  const char* labels[2] = {Text_Get(231), Text_Get(12)};
  Menu_DrawBreadcrumb(menu, FrontEnd_ScaleX(24), FrontEnd_ScaleY(38), 1, 3, labels, 2);
  Menu_DrawList(menu, nullptr, -1, -1, 0, 1);
  Menu_DrawCarousel(FrontEnd_GetMainMenu(), 0, nullptr);
}

// State shared by the update, load and display callbacks of the saved-game list. A selection of -1
// means that there is nothing to select.
LoadGameView gsLoadGame{0, -1, 0, 0};

void LoadGameMenu_Enter(Menu*, int) {
  gsLoadGame.count = Save_GetCount();
  // The selection starts at 0 even when the list is empty; the update then turns it into -1.
  gsLoadGame.selected = gsLoadGame.top = gsLoadGame.rows = 0;
}

void LoadGameMenu_Update(Menu* menu) {
  LoadGameView& v = gsLoadGame;
  // The count is read again on each update, and the selection is fitted to it below before any key
  // is handled.
  v.count = Save_GetCount();
  Menu_SetInputs(menu, 0, 0, 1, 1);
  if (v.count <= 0) {
    v.selected = -1;
    v.top = 0;
    v.rows = 0;
    return;
  }
  // Brings the selection back from -1 once there is a game to select, and the next line pulls it
  // back if the list has become shorter.
  if (v.selected < 0) v.selected = 0;
  if (v.selected > v.count - 1) v.selected = v.count - 1;
  const ControllerSlot* slot = Input_GetSlot(0);
  // Without a controller slot this counts as no key pressed, and the list is still kept in range.
  const uint32_t pressed = slot ? slot->newPress : 0;
  // Bit 0x04 moves up and 0x08 moves down, with 0x04 winning if both arrive together. The
  // selection stops at both ends and does not wrap round.
  if (pressed & 0x04) {
    if (v.selected > 0) --v.selected;
  } else if (pressed & 0x08) {
    if (v.selected < v.count - 1) ++v.selected;
  }
  // The window follows the selection by one row per update, which is enough because a key moves
  // the selection by one. With top at 0, selecting entry 13 moves top to 1, so that entries 1 to
  // 13 are shown.
  if (v.selected < v.top) v.top = v.top - 1 > 0 ? v.top - 1 : 0;
  if (v.selected >= v.top + kVisibleRows) ++v.top;
  v.rows = v.count < kVisibleRows ? v.count : kVisibleRows;
}

void LoadGameMenu_OnLoad(Menu*, MenuItem*) {
  const LoadGameView& v = gsLoadGame;
  // On an empty list the press does nothing, without even the error cue, and the selection of -1
  // is never used as an index.
  if (v.count <= 0) return;
  const SavedSession* record = Save_GetRecord(v.selected);
  // A missing record and a failed load are treated alike: the failure is logged, the error cue is
  // played and the player stays in the list.
  if (!record || !Save_Load(record)) {
    Log_Print("front end: saved game %s refused", Save_GetFileName(v.selected));
    Menu_PlayCue(kMenuCueError);
    return;
  }
  Log_Print("front end: loaded saved game %s", Save_GetFileName(v.selected));
  // Reached only after Save_Load has succeeded, so the front end is not left with a session that
  // failed to load.
  gsFrontEndImports.endFrontEnd(0, 1, 0);
}

void LoadGameMenu_Display(Menu*) {
  FrontEnd_DrawTitleBar();
  const char* crumbs[3] = {Text_Get(231), Text_Get(12), Text_Get(138)};
  FrontEnd_DrawCrumbList(FrontEnd_ScaleX(24), FrontEnd_ScaleY(38), crumbs, 3);
  const LoadGameView& v = gsLoadGame;
  if (v.count <= 0) {
    FrontEnd_DrawText(0, Text_Get(525), FrontEnd_ScreenWidth() / 2, FrontEnd_ScreenHeight() / 2, gaMenuColours[1], kCentre);
  } else {
    for (int i = 0; i < v.rows; ++i) {
      const int n = v.top + i;
      // The window can briefly reach past the end after the list has shrunk, because the update
      // moves top by one row at a time.
      if (n >= v.count) break;
      const uint32_t colour = gaMenuColours[n == v.selected ? 0 : 1];
      const int y = FrontEnd_ScaleY(100 + 20 * i);
      FrontEnd_DrawText(0, Save_GetFileName(n), FrontEnd_ScaleX(50), y, colour, 0);
      const int stage = Save_GetStage(n);
      // Twelve bytes hold the longest 32-bit number, 11 characters with its sign, and the
      // terminator.
      char stageLabel[12];
      // Stage 10 is shown as "SS"; the others are numbered from one, so stage 0 reads "1" and
      // stage 9 reads "10".
      if (stage == 10) std::snprintf(stageLabel, sizeof stageLabel, "SS");
      else std::snprintf(stageLabel, sizeof stageLabel, "%d", stage + 1);
      char info[160];
      // Text 528 serves as the format string, so every version of it must take one integer and
      // then two strings, in this order.
      std::snprintf(info, sizeof info, Text_Get(528), Save_GetPlayerCount(n), Text_Get(39 + Save_GetRally(n)),
                    stageLabel);
      FrontEnd_DrawText(0, info, FrontEnd_ScaleX(155), y, colour, 0);
      FrontEnd_DrawText(0, Save_GetName(n), FrontEnd_ScaleX(255), y, colour, 0);
    }
  }
  Menu_DrawCarousel(FrontEnd_GetMainMenu(), 0, nullptr);
}

// ---- Difficulty ----

void DifficultyMenu_Enter(Menu* menu, int) {
  // The third difficulty opens with bit 0 of the first progress entry or with cheat 13. It is
  // worked out on each entry, so a change in either shows the next time the menu opens.
  const bool open = (GameInfo_GetChampProgress()[0] & 1u) || GameInfo_IsCheatOn(13);
  if (menu->itemCount >= 3) {
    MenuItem& third = menu->items[2];
    // Changes just the selectable bit and keeps the item's other flags. The cast is needed because
    // the arithmetic is done in int.
    third.flags = static_cast<uint8_t>(open ? third.flags | kMenuItemSelectable
                                            : third.flags & ~kMenuItemSelectable);
  }
  int difficulty = GameInfo_GetDifficulty();
  // Lowers the cursor only. The stored difficulty stays 2 until the player makes a choice here.
  if (difficulty == 2 && !open) difficulty = 1;
  Menu_SetCursor(menu, difficulty >= 0 && difficulty <= 2 ? difficulty : 0);
}

// The cursor is the difficulty value, so the items must stay in the order in which BuildDifficulty
// adds them.
void DifficultyMenu_OnChoice(Menu* menu, MenuItem*) {
  if (menu->cursor >= 0 && menu->cursor <= 2) GameInfo_SetDifficulty(menu->cursor);
}

}  // namespace

// Stands outside the unnamed namespace, so other files can link to it.
void DifficultyMenu_Display(Menu* menu) {
  FrontEnd_DrawTitleBar();
  DrawRoadCrumbs(menu);
  Menu_DrawList(menu, nullptr, -1, -1, 0, 1);
  Menu_DrawCarousel(FrontEnd_GetMainMenu(), 0, nullptr);
}

namespace {

// The three difficulty menus differ in their parent and in the players menu that a choice leads
// to; items and callbacks are the same.
void BuildDifficulty(const char* name, Menu* parent, Menu* players) {
  Menu* menu = Find(name);
  Menu_Init(menu, nullptr, 29, 0, parent, nullptr, kWraps, 0, kVertical);
  // Text and item id rise together: text 208 has id 0, 209 has 1 and 210 has 2.
  for (int16_t t = 208; t <= 210; ++t)
    Menu_AddSubmenuItem(menu, nullptr, t, players, DifficultyMenu_OnChoice, static_cast<int16_t>(t - 208));
  Menu_SetCallbacks(menu, DifficultyMenu_Enter, nullptr, DifficultyMenu_Display, nullptr);
  Menu_ResetCursor(menu);
}

// ---- Number of players ----

Menu* TurnsMenuOfMode(int mode) {
  // Indexed by mode like the players menus, but modes 3 and 4 have no entry because
  // PlayersMenu_OnCount settles them without this question.
  static Menu* (*const kMenus[3])() = {FrontEnd_GetChampionshipTurnsMenu, FrontEnd_GetRallyTurnsMenu,
                                       FrontEnd_GetStageTurnsMenu};
  return mode >= 0 && mode < 3 ? kMenus[mode]() : nullptr;
}

// The players or turns menu that led here becomes the way back from the player set-up.
void HandToPlayerSetup(Menu* from, int count) {
  gpSetupReturnMenu = from;
  // The set-up menu is shared by several roads, so its parent is set anew each time. Otherwise
  // going back could lead into the menu of an earlier choice.
  Menu_SetParent(FrontEnd_GetPlayerSetupMenu(), from);
  // Holds the number of players at this point, not the index of one.
  gnSetupPlayer = static_cast<uint8_t>(count);
}

// Stores the count and then picks the next screen. One player never takes turns, and mode 3 always
// does with more than one. In modes 0 to 2, two players are asked in the turns menu, while three
// or four take turns without being asked.
void PlayersMenu_OnCount(Menu* menu, MenuItem*) {
  const int count = menu->cursor + 1;
  const int mode = GameInfo_GetGameMode();
  GameInfo_SetPlayerCount(count);
  // Clears the human slots before either the knockout entrants or the player set-up begins, so
  // players from an earlier choice do not linger.
  PlayerSlot_ClearHumans();
  // Mode 4 leaves here, before the transmission menu and the take-turns setting are touched.
  if (mode == 4) {
    Knockout_BeginEntrants(menu, count);
    return;
  }
  Menu* transmission = FrontEnd_GetTransmissionMenu();
  // The update callback and the parent are set on each choice, replacing whatever an earlier road
  // left in this shared menu.
  transmission->update = CarMenu_Update;
  Menu_SetParent(transmission, FrontEnd_GetCarSelectMenu());
  if (count == 1) {
    GameInfo_SetTakeTurns(0);
  } else if (mode == 3) {
    GameInfo_SetTakeTurns(1);
  } else if (count == 2 && mode <= 2) {
    // Returns without HandToPlayerSetup, because TurnsMenu_OnChoice calls it with the turns menu
    // as the way back.
    Menu_GoTo(TurnsMenuOfMode(mode));
    return;
  } else {
    GameInfo_SetTakeTurns(1);
  }
  HandToPlayerSetup(menu, count);
  Menu_GoTo(FrontEnd_GetPlayerSetupMenu());
}

void PlayersMenu_Enter(Menu* menu, int) { MenuCarousel_Start(FrontEnd_GetPlayersCarousel(), menu); }
// Does the same as PlayersMenu_Enter; the separate name changes nothing in the behaviour.
void KnockoutPlayersMenu_Enter(Menu* menu, int returning) { PlayersMenu_Enter(menu, returning); }
}  // namespace

void PlayersMenu_Update(Menu*) { MenuCarousel_Update(FrontEnd_GetPlayersCarousel()); }

void PlayersMenu_Display(Menu* menu) {
  FrontEnd_DrawTitleBar();
  DrawRoadCrumbs(menu);
  MenuCarousel_Draw(FrontEnd_GetPlayersCarousel(), 1);
  // Previews the choice under the cursor, before it is stored: item 2 draws three figures.
  FrontEnd_DrawPlayerFigure(menu->cursor + 1);
  FrontEnd_DrawPrompt(Text_Get(87));
}

namespace {

void BuildPlayers(Menu* menu, int16_t title, Menu* parent, int most, int playerCount) {
  Menu_Init(menu, nullptr, title, 0, parent, nullptr, kWraps, 0, kHorizontal);
  // Texts run from 197, one per count, so 4 items end at 200 and 8 items at 204.
  // PlayersMenu_OnCount relies on item k meaning k + 1 players.
  for (int k = 0; k < most; ++k)
    Menu_AddActionItem(menu, nullptr, static_cast<int16_t>(197 + k), PlayersMenu_OnCount, static_cast<int16_t>(k));
  // The item count doubles as the sign of the knockout menu, so giving another mode 8 players
  // would also give it the knockout callback.
  const bool knockout = most == 8;
  Menu_SetCallbacks(menu, knockout ? KnockoutPlayersMenu_Enter : PlayersMenu_Enter, PlayersMenu_Update,
                    PlayersMenu_Display, nullptr);
  Menu_ResetCursor(menu);
  // Must follow the reset, which would otherwise undo the position.
  PutPlayersCursor(menu, playerCount, most);
}

// ---- Split screen or take turns ----

void TurnsMenu_OnChoice(Menu* menu, MenuItem*) {
  GameInfo_SetTakeTurns(menu->cursor == 1 ? 1 : 0);
  // The item itself leads on to the player set-up, so this handler only prepares the way back and
  // the count.
  HandToPlayerSetup(menu, GameInfo_GetPlayerCount());
}

// Keeps the first item selectable by setting the flag again on every update.
void TurnsMenu_Update(Menu* menu) {
  if (menu->itemCount > 0) menu->items[0].flags |= kMenuItemSelectable;
}

void TurnsMenu_Display(Menu* menu) {
  FrontEnd_DrawTitleBar();
  DrawRoadCrumbs(menu);
  Menu_DrawList(menu, nullptr, -1, -1, 0, 1);
  // This menu neither starts nor steps the strip, so it shows the one that the players menu
  // started.
  MenuCarousel_Draw(FrontEnd_GetPlayersCarousel(), 0);
  FrontEnd_DrawPrompt(Text_Get(87));
}

// Item 0 stores take-turns off and item 1 stores it on, which is why the stored setting can be
// turned straight into a cursor position.
void BuildTurns(Menu* menu, Menu* parent, int takeTurns) {
  Menu_Init(menu, nullptr, 30, 0, parent, nullptr, kWraps, 0, kVertical);
  Menu_AddSubmenuItem(menu, nullptr, 211, FrontEnd_GetPlayerSetupMenu(), TurnsMenu_OnChoice, 0);
  Menu_AddSubmenuItem(menu, nullptr, 212, FrontEnd_GetPlayerSetupMenu(), TurnsMenu_OnChoice, 1);
  Menu_SetCallbacks(menu, nullptr, TurnsMenu_Update, TurnsMenu_Display, nullptr);
  Menu_ResetCursor(menu);
  Menu_SetCursor(menu, takeTurns ? 1 : 0);
}

// 15 rows of 7 dots, a non-zero byte a dot.
const uint8_t gaPlayerFigure[15 * 7] = {
    0, 0, 0, 0, 0, 0, 0,  //
    0, 0, 1, 1, 1, 0, 0,  //
    0, 0, 1, 1, 1, 0, 0,  //
    0, 0, 1, 1, 1, 0, 0,  //
    0, 0, 0, 1, 0, 0, 0,  //
    0, 1, 1, 1, 1, 1, 0,  //
    1, 0, 1, 1, 1, 0, 1,  //
    1, 0, 1, 1, 1, 0, 1,  //
    1, 0, 1, 1, 1, 0, 1,  //
    0, 0, 1, 1, 1, 0, 0,  //
    0, 1, 1, 1, 1, 1, 0,  //
    0, 1, 1, 0, 1, 1, 0,  //
    0, 1, 1, 0, 1, 1, 0,  //
    0, 1, 1, 0, 1, 1, 0,  //
    1, 1, 1, 0, 1, 1, 1,  //
};

}  // namespace

void FrontEnd_DrawPlayerFigure(int count) {
  if (count <= 0) return;
  const int w = FrontEnd_ScreenWidth(), h = FrontEnd_ScreenHeight();
  // Whole-pixel steps: a 640 by 480 screen gives 8 by 8, so seven columns less the 2-pixel gap
  // after the last are 54 pixels wide, the figure width used below.
  const int stepX = w / 80, stepY = h / 60;
  const int figure = FrontEnd_ScaleX(54), gap = FrontEnd_ScaleX(10);
  // The gaps lie between figures, one fewer than their number. At 640 wide with unscaled units,
  // two figures take 2 * 54 + 10 = 118 and start at 261.
  const int total = count * figure + (count - 1) * gap;
  const int left = (w - total) / 2, top = FrontEnd_ScaleY(181);
  // One full wave takes 2 * pi * 25, about 157 clock units.
  const double phase = static_cast<double>(Host_GetGameClock()) / 25.0;
  for (int p = 0; p < count; ++p) {
    const int x0 = left + p * (figure + gap);
    for (int r = 0; r < 15; ++r) {
      for (int c = 0; c < 7; ++c) {
        if (!gaPlayerFigure[r * 7 + c]) continue;
        const int x = x0 + c * stepX, y = top + r * stepY;
        // A ripple running across the dots, amplitude 20 units.
        const double wave = std::sin(phase + (x + y) / 20.0);
        // The sine runs from -1 to 1, so the factor runs from 0.5 to 1 and the grey from 127 to
        // 255; the dots never go dark.
        const auto grey = static_cast<uint32_t>(255.0 * (0.75 + wave / 4.0));
        const uint32_t colour = grey << 24 | grey << 16 | grey << 8 | 0xFFu;
        // Dots are 2 pixels smaller than the step to leave a gap, but at least 1: a step of 8
        // gives 6, and a step of 2 gives 1.
        FrontEnd_QueueRect(x, y, stepX > 2 ? stepX - 2 : 1, stepY > 2 ? stepY - 2 : 1, colour, 1);
      }
    }
  }
}

const LoadGameView* LoadGameMenu_GetView() { return &gsLoadGame; }

void RallyModeMenu_Build() {
  Menu* menu = FrontEnd_GetRallyModeMenu();
  Menu_Init(menu, nullptr, 88, 0, FrontEnd_GetMainMenu(), nullptr, kWraps, 2, kVertical);
  // The order here is the game mode that RallyModeMenu_Leave stores. The first entry goes through
  // new or load, the next two through a difficulty menu, and the last two straight to their
  // players menu.
  const struct {
    int16_t text;
    Menu* target;
  } items[] = {{12, Find("ChampionshipMenu")},
               {13, Find("RallyDifficultyMenu")},
               {15, Find("StageDifficultyMenu")},
               {16, FrontEnd_GetTimeTrialPlayersMenu()},
               {17, FrontEnd_GetKnockoutPlayersMenu()}};
  int16_t id = 0;
  for (const auto& item : items) Menu_AddSubmenuItem(menu, nullptr, item.text, item.target, nullptr, id++);
  Menu_SetCallbacks(menu, RallyModeMenu_Enter, FrontEnd_StepCarousel, RallyModeMenu_Display, RallyModeMenu_Leave);
  Menu_ResetCursor(menu);
}

void ChampionshipMenu_Build() {
  Menu* menu = Find("ChampionshipMenu");
  Menu_Init(menu, nullptr, 218, 0, FrontEnd_GetRallyModeMenu(), nullptr, kWraps, 0, kVertical);
  Menu_AddSubmenuItem(menu, nullptr, 149, Find("ChampionshipDifficultyMenu"), nullptr, 0);
  Menu_AddSubmenuItem(menu, nullptr, 138, Find("LoadGameMenu"), nullptr, -1);
  Menu_SetCallbacks(menu, nullptr, FrontEnd_StepCarousel, ChampionshipMenu_Display, nullptr);
  Menu_ResetCursor(menu);
}

void LoadGameMenu_Build() {
  Menu* menu = Find("LoadGameMenu");
  Menu_Init(menu, nullptr, 218, 0, Find("ChampionshipMenu"), nullptr, kWraps, 0, kHorizontal);
  // The single item carries the load action. The saved games are not menu items, so the chosen one
  // comes from gsLoadGame.selected and not from the menu's cursor.
  Menu_AddOptionItem(menu, nullptr, -1, 1, 0, 0, 0, LoadGameMenu_OnLoad, 0);
  Menu_SetCallbacks(menu, LoadGameMenu_Enter, LoadGameMenu_Update, LoadGameMenu_Display, nullptr);
  Menu_ResetCursor(menu);
  // Forgets any earlier list position, so rebuilding the menus starts with an empty view.
  gsLoadGame = LoadGameView{0, -1, 0, 0};
}

void ChampionshipDifficultyMenu_Build() {
  BuildDifficulty("ChampionshipDifficultyMenu", Find("ChampionshipMenu"), FrontEnd_GetChampionshipPlayersMenu());
}
void RallyDifficultyMenu_Build() {
  BuildDifficulty("RallyDifficultyMenu", FrontEnd_GetRallyModeMenu(), FrontEnd_GetRallyPlayersMenu());
}
void StageDifficultyMenu_Build() {
  BuildDifficulty("StageDifficultyMenu", FrontEnd_GetRallyModeMenu(), FrontEnd_GetStagePlayersMenu());
}

void ChampionshipPlayersMenu_Build(int playerCount) {
  BuildPlayers(FrontEnd_GetChampionshipPlayersMenu(), 28, Find("ChampionshipDifficultyMenu"), 4, playerCount);
}
void RallyPlayersMenu_Build(int playerCount) {
  BuildPlayers(FrontEnd_GetRallyPlayersMenu(), 28, Find("RallyDifficultyMenu"), 4, playerCount);
}
void StagePlayersMenu_Build(int playerCount) {
  BuildPlayers(FrontEnd_GetStagePlayersMenu(), 28, Find("StageDifficultyMenu"), 4, playerCount);
}
// There is no difficulty menu on this road, so back leads to the mode menu.
void TimeTrialPlayersMenu_Build(int playerCount) {
  BuildPlayers(FrontEnd_GetTimeTrialPlayersMenu(), 28, FrontEnd_GetRallyModeMenu(), 4, playerCount);
}
// The 8 both sets the number of items and selects the knockout callback in BuildPlayers.
void KnockoutPlayersMenu_Build(int playerCount) {
  BuildPlayers(FrontEnd_GetKnockoutPlayersMenu(), 64, FrontEnd_GetRallyModeMenu(), 8, playerCount);
}

void ChampionshipTurnsMenu_Build(int takeTurns) {
  BuildTurns(FrontEnd_GetChampionshipTurnsMenu(), FrontEnd_GetChampionshipPlayersMenu(), takeTurns);
}
void RallyTurnsMenu_Build(int takeTurns) {
  BuildTurns(FrontEnd_GetRallyTurnsMenu(), FrontEnd_GetRallyPlayersMenu(), takeTurns);
}
void StageTurnsMenu_Build(int takeTurns) {
  BuildTurns(FrontEnd_GetStageTurnsMenu(), FrontEnd_GetStagePlayersMenu(), takeTurns);
}
