// The road into the arcade modes: the arcade championship (a series of three tracks
// against five computer cars), the arcade race (one track, against computer cars or a
// second player under race rules) and the arcade time trial. The player set-up is
// shared with the rally modes; the car, gearbox, series, track and race-option menus
// are the arcade's own. A track is a challenge: group = track / 3, number = track % 3.
#include <cstdio>
#include <cstdlib>

#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/session.h"
#include "frontend/frontend.h"
#include "frontend/frontend_internal.h"
#include "frontend/imports.h"
#include "frontend/player_setup.h"
#include "frontend/setup_internal.h"
#include "gfx/device/device.h"
#include "race/race.h"
#include "render/draw2d.h"
#include "ui/ui.h"

namespace {

// Builds the arcade menus and turns the player's choices into session and game-info settings for
// the start-race menu. The championship goes through difficulty, player set-up, car and gearbox to
// the series menu; the race and the time trial go through the same set-up to a track menu, and the
// race adds an options menu after it. The Build functions add rows and callbacks once, the Enter
// callbacks decide which rows can be chosen from the saved progress, and the choice callbacks
// store the result before moving on. At the gearbox, gnSetupPlayer decides whether another
// player's set-up comes first. Rows are mostly read by cursor position, so the order in which they
// are added matters.
constexpr int kWraps = 1;
constexpr int kVertical = 1, kHorizontal = 0;
// Tracks 0-5 are two series of three; tracks 6 and 7 belong to neither series and are opened by
// their own progress bits.
constexpr int kTracks = 8, kSeriesTracks = 3;
constexpr int kTrackCarousel = 10;
constexpr int kAllOpenCheat = 13;
constexpr int kArcadeChampionship = 5, kArcadeRace = 6, kArcadeTimeTrial = 7;
constexpr int kSeriesLaps = 3, kTimeTrialLaps = 3, kChampionshipOpponents = 5;
constexpr int kOptionValues = 10, kOpponentValues = 5, kRules = 3;
// Layout of the progress word as used here: bit 1 opens the third difficulty, bits 2-7 hold a
// two-bit count of open series for each of the three difficulties, and bits 20 and 21 open tracks
// 6 and 7.
constexpr uint32_t kArcadeFlag = 1u << 1, kBonusTrack6 = 1u << 20, kBonusTrack7 = 1u << 21;
// Item ids of the option rows; the start row's id is none of them.
enum : int16_t { kLapsRow = 0, kOpponentsRow = 1, kCatchUpRow = 2, kRuleRow = 3, kStartRow = 7 };
// The target row's id follows the rule: laps, rule-1 target, rule-2 target.
constexpr int16_t kTargetRowOfRule[kRules] = {4, 6, 5};

Menu* Find(const char* name) { return FrontEnd_FindMenu(name); }
MenuCarousel* Carousel(int record) { return &FrontEnd_GetCarousels()[record]; }
int Mode() { return GameInfo_GetGameMode(); }

// Test aid: SKARVOLD_ARCADE_LAPS=N (1 to 9) races a series' challenges over N laps, for
// whole-program runs that draw every frame and need one race's screens, not its length.
int SeriesLaps() {
  // An unset or empty variable, text that is no number, and values outside 1-9 all end at the
  // normal three laps: "5" gives 5, "12" gives 3.
  const char* v = std::getenv("SKARVOLD_ARCADE_LAPS");
  const long n = v && *v ? std::strtol(v, nullptr, 10) : 0;
  return n >= 1 && n <= 9 ? static_cast<int>(n) : kSeriesLaps;
}
uint32_t Progress() { return GameInfo_GetChampProgress()[0]; }
bool AllOpen() { return GameInfo_IsCheatOn(kAllOpenCheat) != 0; }
// Anything outside 0-2 counts as 0, which keeps the shift in SeriesOpened on a valid field.
int StoredDifficulty() {
  const int d = GameInfo_GetDifficulty();
  return d >= 0 && d <= 2 ? d : 0;
}
// The arcade-series field of a difficulty: how many series are open there.
int SeriesOpened(int difficulty) { return static_cast<int>((Progress() >> (2 + 2 * difficulty)) & 3u); }

// Only the selectable bit changes; the item's other flags are kept.
void SetSelectable(MenuItem& item, bool on) {
  item.flags = static_cast<uint8_t>(on ? item.flags | kMenuItemSelectable : item.flags & ~kMenuItemSelectable);
}
// The index is checked before the item is read, so a cursor outside the menu simply counts as not
// selectable.
bool Selectable(const Menu* menu, int index) {
  return index >= 0 && index < menu->itemCount && (menu->items[index].flags & kMenuItemSelectable);
}
// The cursor on `wanted` pulled back into the menu, then onto the first item it may choose.
void PlaceCursor(Menu* menu, int wanted) {
  // An empty menu gives -1 here, which the last line turns into 0. If no item is selectable the
  // cursor stays on the clamped row, so the choice callbacks of the series and track menus test
  // the row again.
  int c = wanted < 0 ? 0 : wanted >= menu->itemCount ? menu->itemCount - 1 : wanted;
  if (!Selectable(menu, c))
    for (int k = 0; k < menu->itemCount; ++k)
      if (Selectable(menu, k)) {
        c = k;
        break;
      }
  Menu_SetCursor(menu, c < 0 ? 0 : c);
}
int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The player set-up starts for `count` players; backing out of it leads to `from`.
void HandToPlayerSetup(Menu* from, int count) {
  // gnSetupPlayer starts at the player count, and NextPlayer takes zero to mean that nobody is
  // left to set up. The parent and gpSetupReturnMenu must name the same menu, since both describe
  // the way back out of the set-up.
  GameInfo_SetPlayerCount(count);
  gnSetupPlayer = static_cast<uint8_t>(count);
  GameInfo_SetTakeTurns(0);
  Menu_SetParent(FrontEnd_GetPlayerSetupMenu(), from);
  gpSetupReturnMenu = from;
}

void DrawCrumbs(const Menu* menu, int second) {
  const char* labels[2] = {Text_Get(148), Text_Get(second)};
  Menu_DrawBreadcrumb(menu, FrontEnd_ScaleX(24), FrontEnd_ScaleY(38), 1, 3, labels, 2);
}

// ---- Mode menu ----

void ArcadeModeMenu_Leave(Menu* menu, int backing) {
  // Backing out must leave the mode, rally and stage alone; they are written only when a row is
  // taken. The rows map to modes by position: 0 championship, 1 race, 2 time trial.
  if (backing) return;
  GameInfo_SetTakeTurns(0);
  if (menu->cursor == 0) {
    GameInfo_SetGameMode(kArcadeChampionship);
  } else if (menu->cursor == 1) {
    GameInfo_SetGameMode(kArcadeRace);
  } else if (menu->cursor == 2) {
    GameInfo_SetGameMode(kArcadeTimeTrial);
    // The time trial has no player-count menu, so its single player is fixed here. The race leaves
    // the count to ArcadePlayersMenu_OnCount.
    GameInfo_SetPlayerCount(1);
    gnSetupPlayer = 1;
  }
  Session_SetRally(0);
  Session_SetStage(0);
}

void ArcadeModeMenu_OnTimeTrial(Menu* menu, MenuItem*) {
  // This row goes straight to the player set-up, so the hand-over has to come before the jump. The
  // mode is not set here but in ArcadeModeMenu_Leave, from cursor row 2.
  HandToPlayerSetup(menu, 1);
  Menu_GoTo(FrontEnd_GetPlayerSetupMenu());
}

void ArcadeModeMenu_Display(Menu* menu) {
  FrontEnd_DrawTitleBar();
  const char* labels[1] = {Text_Get(148)};
  Menu_DrawBreadcrumb(menu, FrontEnd_ScaleX(24), FrontEnd_ScaleY(38), 1, 2, labels, 1);
  Menu_DrawList(menu, nullptr, -1, -1, 0, 1);
  Menu_DrawCarousel(FrontEnd_GetMainMenu(), 0, nullptr);
}

// ---- Difficulty ----

void ArcadeDifficultyMenu_Enter(Menu* menu, int) {
  // The first two difficulties can always be chosen; the third needs its progress bit or the
  // cheat.
  const bool third = (Progress() & kArcadeFlag) || AllOpen();
  for (int k = 0; k < menu->itemCount; ++k) SetSelectable(menu->items[k], k < 2 || third);
  int d = GameInfo_GetDifficulty();
  // A stored third difficulty that is now locked falls back to the second. Left at 2, PlaceCursor
  // would search from the top and land on the first.
  if (d == 2 && !third) d = 1;
  PlaceCursor(menu, d);
}

void ArcadeDifficultyMenu_OnChoice(Menu* menu, MenuItem*) {
  if (menu->cursor >= 0 && menu->cursor <= 2) GameInfo_SetDifficulty(menu->cursor);
  // Only the championship asks for the difficulty before the player set-up. In the arcade race
  // this menu comes after the gearbox and leads to the tracks, so starting the set-up again here
  // would undo the finished one.
  if (Mode() != kArcadeChampionship) return;
  Session_SetOpponentCount(kChampionshipOpponents);
  HandToPlayerSetup(menu, 1);
}

// Both difficulty menus share this builder and differ only in where their rows lead. Texts 208-210
// become item ids 0-2, in the same order as the difficulty values stored from the cursor.
void BuildDifficulty(const char* name, Menu* next) {
  Menu* menu = Find(name);
  Menu_Init(menu, nullptr, 29, 0, FrontEnd_GetArcadeModeMenu(), nullptr, kWraps, 0, kVertical);
  for (int16_t t = 208; t <= 210; ++t)
    Menu_AddSubmenuItem(menu, nullptr, t, next, ArcadeDifficultyMenu_OnChoice, static_cast<int16_t>(t - 208));
  Menu_SetCallbacks(menu, ArcadeDifficultyMenu_Enter, nullptr, DifficultyMenu_Display, nullptr);
  Menu_ResetCursor(menu);
}

// ---- Number of players ----

void ArcadePlayersMenu_Enter(Menu* menu, int) {
  Session_SetOpponentCount(kChampionshipOpponents);
  const int count = GameInfo_GetPlayerCount();
  // Row 0 stands for one player and row 1 for two; any other stored count starts on row 0.
  Menu_SetCursor(menu, count == 1 || count == 2 ? count - 1 : 0);
  MenuCarousel_Start(FrontEnd_GetPlayersCarousel(), menu);
}

void ArcadePlayersMenu_OnCount(Menu* menu, MenuItem*) {
  const int count = menu->cursor == 1 ? 2 : 1;
  // The old human slots are cleared before the new count is handed over, so a change from two
  // players to one does not start from the earlier set-up. Two players race each other alone,
  // hence no computer opponents.
  PlayerSlot_ClearHumans();
  Session_SetOpponentCount(count == 1 ? kChampionshipOpponents : 0);
  HandToPlayerSetup(menu, count);
  Menu_GoTo(FrontEnd_GetPlayerSetupMenu());
}

void ArcadePlayersMenu_Update(Menu* menu) { PlayersMenu_Update(menu); }

void BuildPlayers(const char* name, Menu* parent, void (*update)(Menu*), int playerCount) {
  Menu* menu = Find(name);
  Menu_Init(menu, nullptr, 28, 0, parent, nullptr, kWraps, 0, kHorizontal);
  Menu_AddActionItem(menu, nullptr, 415, ArcadePlayersMenu_OnCount, 0);
  Menu_AddActionItem(menu, nullptr, 416, ArcadePlayersMenu_OnCount, 1);
  Menu_SetCallbacks(menu, ArcadePlayersMenu_Enter, update, PlayersMenu_Display, nullptr);
  Menu_ResetCursor(menu);
  // This has to follow Menu_ResetCursor, which would otherwise undo the row picked from the player
  // count.
  Menu_SetCursor(menu, playerCount == 2 ? 1 : 0);
}

// ---- Car and gearbox ----

bool ArcadeMode() { return Mode() >= kArcadeChampionship && Mode() <= kArcadeTimeTrial; }

void ArcadeCarMenu_Enter(Menu* menu, int returning) {
  if (ArcadeMode()) CarSelectMenu_Enter(menu, returning);
}

void ArcadeCarMenu_OnCar(Menu* menu, MenuItem* item) {
  if (menu == FrontEnd_GetArcadeRaceCarMenu()) gsFrontEndImports.setMenuPlayer(0);
  CarSelectMenu_OnCar(menu, item);
  // The rivals are picked after CarSelectMenu_OnCar has handled the player's choice, and again on
  // each new choice.
  Session_PickRivalCars();
  // With a player still to set up, backing out of the championship's next set-up leads to this car
  // menu until NextPlayer names the gearbox instead.
  if (Mode() == kArcadeChampionship && gnSetupPlayer != 0) Menu_SetParent(FrontEnd_GetPlayerSetupMenu(), menu);
}

// While players remain the next one's set-up follows, with this gearbox as its way back.
bool NextPlayer(Menu* menu) {
  // Returns true when it has already moved to the next player's set-up; the caller must then not
  // go anywhere else, or that player would be skipped.
  if (gnSetupPlayer == 0) return false;
  Menu_SetParent(FrontEnd_GetPlayerSetupMenu(), menu);
  Menu_GoTo(FrontEnd_GetPlayerSetupMenu());
  return true;
}

void ChampionshipTransmission_OnConfirm(Menu* menu, MenuItem* item) {
  // The gearbox is stored before NextPlayer runs, because that call may already leave for another
  // player's set-up.
  CarMenu_StoreGearbox(item);
  if (!NextPlayer(menu)) Menu_GoTo(FrontEnd_GetArcadeSeriesMenu());
}

void TimeTrialTransmission_OnConfirm(Menu* menu, MenuItem* item) {
  CarMenu_StoreGearbox(item);
  if (!NextPlayer(menu)) Menu_GoTo(FrontEnd_GetArcadeTimeTrialTrackMenu());
}

void RaceTransmission_OnConfirm(Menu* menu, MenuItem* item) {
  CarMenu_StoreGearbox(item);
  if (NextPlayer(menu)) return;
  // The track menu is shared by one-player and two-player races, so its parent is set anew on each
  // pass. Two players skip the difficulty and back out of the tracks to this gearbox; one player
  // backs out through the difficulty menu, whose own parent becomes this gearbox in place of the
  // one given at build time.
  Menu* tracks = FrontEnd_GetArcadeTrackMenu();
  if (GameInfo_GetPlayerCount() == 2) {
    Menu_SetParent(FrontEnd_GetPlayerSetupMenu(), menu);
    Menu_SetParent(tracks, menu);
    Menu_GoTo(tracks);
    return;
  }
  Menu* difficulty = FrontEnd_GetArcadeRaceDifficultyMenu();
  Menu_SetParent(tracks, difficulty);
  Menu_SetParent(difficulty, menu);
  Menu_GoTo(difficulty);
}

void BuildCar(const char* name, const char* transmission) {
  Menu* menu = Find(name);
  // The parent is set by the player set-up on the way in.
  Menu_Init(menu, nullptr, 51, 0, nullptr, nullptr, kWraps, 0, kHorizontal);
  // Car k takes text 152 + k and item id k, so the rows follow the car ids in order.
  for (int k = 0; k < kFrontEndCarIds; ++k)
    Menu_AddSubmenuItem(menu, nullptr, static_cast<int16_t>(152 + k), Find(transmission), ArcadeCarMenu_OnCar,
                        static_cast<int16_t>(k));
  Menu_SetCallbacks(menu, ArcadeCarMenu_Enter, CarMenu_Update, CarSelectMenu_Display, nullptr);
  Menu_ResetCursor(menu);
}

// The arcade gearbox menus are the championship's, in their own mode's road.
void ArcadeTransmissionMenu_Enter(Menu* menu, int returning) { TransmissionMenu_Enter(menu, returning); }
void ArcadeTransmissionMenu_Display(Menu* menu) { TransmissionMenu_Display(menu); }

void BuildTransmission(const char* name, const char* car, MenuItemCallback confirm) {
  Menu* menu = Find(name);
  Menu_Init(menu, nullptr, 151, 0, Find(car), nullptr, kWraps, 0, kVertical);
  // A single two-way option row; confirming it runs the mode's own callback, which is what sends
  // each mode down its own road.
  Menu_AddOptionItem(menu, nullptr, 136, 2, 0, 0, 0, confirm, 136);
  Menu_SetCallbacks(menu, ArcadeTransmissionMenu_Enter, CarMenu_Update, ArcadeTransmissionMenu_Display, nullptr);
  Menu_ResetCursor(menu);
}

// ---- Series ----

char gaSeriesLabels[2][160];

void ArcadeSeriesMenu_Enter(Menu* menu, int) {
  // The cheat counts as two open series. With one open, row 1 is locked, and a stored group of 1
  // puts the cursor back on row 0; with none open, neither row can be chosen and
  // ArcadeSeriesMenu_OnSeries refuses both.
  const int b = AllOpen() ? 2 : SeriesOpened(StoredDifficulty());
  if (menu->itemCount >= 2) {
    SetSelectable(menu->items[0], b > 0);
    SetSelectable(menu->items[1], b >= 2);
  }
  PlaceCursor(menu, Session_GetChallengeGroup());
}

void ArcadeSeriesMenu_Update(Menu* menu) {
  // The session's group follows the cursor while the menu is up, before anything is confirmed; the
  // challenge number and the laps are set only on confirmation.
  if (menu->cursor >= 0 && menu->cursor < 2) Session_SetChallengeGroup(menu->cursor);
}

void ArcadeSeriesMenu_OnSeries(Menu* menu, MenuItem*) {
  if (!Selectable(menu, menu->cursor)) return;
  Session_SetChallengeGroup(menu->cursor);
  // A series begins at its first track, whichever challenge was chosen before.
  Session_SetChallengeNumber(0);
  Session_SetLapCount(SeriesLaps());
  Menu_GoTo(FrontEnd_GetStartRaceMenu());
}

// Each series with the rallies whose names its tracks bear.
void FillSeriesLabels() {
  // The first id in a row is the series name and the other three are 39 plus the banner numbers of
  // its tracks: tracks 0-2 have banners 6, 3 and 1, giving 45, 42 and 40. A change to
  // kBannerOfTrack therefore needs the same change here.
  static const int16_t kRows[2][4] = {{233, 45, 42, 40}, {232, 43, 39, 41}};
  for (int k = 0; k < 2; ++k)
    std::snprintf(gaSeriesLabels[k], sizeof gaSeriesLabels[k], "%s  (%s, %s, %s)", Text_Get(kRows[k][0]),
                  Text_Get(kRows[k][1]), Text_Get(kRows[k][2]), Text_Get(kRows[k][3]));
}

void ArcadeSeriesMenu_Display(Menu* menu) {
  FrontEnd_DrawTitleBar();
  DrawCrumbs(menu, 12);
  FrontEnd_DrawPrompt(Text_Get(87));
  FillSeriesLabels();  // the language may have changed since the build
  Menu_DrawList(menu, nullptr, -1, -1, 0, 1);
}

// ---- Tracks ----

const int kBannerOfTrack[kTracks] = {6, 3, 1, 4, 0, 2, 5, 7};

void ArcadeTrackMenu_Enter(Menu* menu, int) {
  gsFrontEndImports.setMenuPlayer(0);
  const int mode = Mode();
  const bool pair = GameInfo_GetPlayerCount() == 2;
  // A one-player race counts the series open at its own difficulty. The time trial and two-player
  // races use the best count of the three difficulties, so a series opened at any of them is
  // available.
  int f = 0;
  if (mode == kArcadeRace && !pair) {
    f = SeriesOpened(StoredDifficulty());
  } else {
    for (int d = 0; d < 3; ++d)
      if (SeriesOpened(d) > f) f = SeriesOpened(d);
  }
  const int open = kSeriesTracks * f;
  // A one-player race at the lowest difficulty lists only the first three tracks; the other cases
  // list all eight. The count is written on every entry because an earlier visit may have cut it
  // to three.
  const bool bonus = mode == kArcadeTimeTrial || pair || StoredDifficulty() > 0;
  menu->itemCount = static_cast<int8_t>(bonus ? kTracks : kSeriesTracks);
  // Both track menus were built with eight items, so indexing past a shortened itemCount stays
  // within built items. One open series gives open = 3, which unlocks tracks 0-2; the loop's bound
  // of 6 keeps larger counts away from the bonus tracks.
  for (Menu* m : {FrontEnd_GetArcadeTrackMenu(), FrontEnd_GetArcadeTimeTrialTrackMenu()}) {
    for (int j = 0; j < kTracks; ++j) SetSelectable(m->items[j], false);
    for (int j = 0; j < 6; ++j) SetSelectable(m->items[j], j < open || AllOpen());
  }
  if (bonus) {
    SetSelectable(menu->items[6], (Progress() & kBonusTrack6) || AllOpen());
    SetSelectable(menu->items[7], (Progress() & kBonusTrack7) || AllOpen());
  }
  // This comes after the count and the flags, since it relies on both: a cursor left on track 6 is
  // pulled to 2 when only three tracks are listed. The carousel is started after that, once the
  // cursor is final.
  PlaceCursor(menu, menu->cursor);
  MenuCarousel_Start(Carousel(kTrackCarousel), menu);
}

void ArcadeTrackMenu_Update(Menu*) { MenuCarousel_Update(Carousel(kTrackCarousel)); }

void ArcadeTrackMenu_OnTrack(Menu* menu, MenuItem*) {
  const int track = menu->cursor;
  if (!Selectable(menu, track)) return;
  // Track 5 becomes group 1, number 2; bonus track 7 becomes group 2, number 1.
  Session_SetChallengeGroup(track / kSeriesTracks);
  Session_SetChallengeNumber(track % kSeriesTracks);
  const bool pair = GameInfo_GetPlayerCount() == 2;
  Session_SetOpponentCount(pair ? 0 : kChampionshipOpponents);
  if (Mode() == kArcadeRace) {
    // The race takes its laps or target from the options menu, which also replaces the opponent
    // count set above; the time trial has no such menu and goes on with fixed laps.
    Menu_GoTo(pair ? FrontEnd_GetArcadeDuelOptionsMenu() : FrontEnd_GetArcadeRaceOptionsMenu());
    return;
  }
  Session_SetLapCount(kTimeTrialLaps);
  Menu_GoTo(FrontEnd_GetStartRaceMenu());
}

// Handed to FrontEnd_DrawStageDetails as the way to find a profile's own best. Profiles index by
// group and number, while the record table uses the flat track: track 5 is [1][2] here and [5]
// there.
const ProfileStageBest* OwnTrackBest(const PlayerProfile* profile, int group, int number) {
  return &profile->records.challengeStage[group][number];
}

void DrawTrackPanel(int track) {
  if (track < 0 || track >= kTracks) return;
  if (const TextureSurface* banner = FrontEnd_GetPicture(kBannerOfTrack[track])) {
    const Draw2DRect source{0, 0, banner->width, banner->height};
    // Only the position is scaled to the screen; the banner keeps its picture's own size. With no
    // picture, the rest of the panel is still drawn.
    const Draw2DRect dest{FrontEnd_ScaleX(415), FrontEnd_ScaleY(75), banner->width, banner->height};
    Draw2D_QueueSprite(&source, &dest, banner, 1, 0, nullptr, nullptr, 0xFFFFFFFFu, 0);
  }
  FrontEnd_DrawStagePicture(track, 1);
  const RecordTable* records = GameInfo_GetRecordTable();
  const StageSurface* surfaces = nullptr;
  const int surfaceCount = ArcadeTrackInfo_GetSurfaces(&surfaces, track);
  FrontEnd_DrawStageDetails(ArcadeTrackInfo_Get(track), ArcadeTrackInfo_GetName(track), surfaces, surfaceCount,
                            records ? &records->challengeStageBest[track] : nullptr, OwnTrackBest,
                            track / kSeriesTracks, track % kSeriesTracks);
}

void ArcadeTrackMenu_Display(Menu* menu) {
  DrawCrumbs(menu, 226);
  FrontEnd_DrawTitleBar();
  MenuCarousel_Draw(Carousel(kTrackCarousel), 1);
  DrawTrackPanel(menu->cursor);
  FrontEnd_DrawPrompt(Text_Get(87));
}

void BuildTrack(const char* name, const char* parent) {
  Menu* menu = Find(name);
  // The parent given here is only the starting one: the arcade race's gearbox callback replaces it
  // to suit the number of players.
  Menu_Init(menu, nullptr, 37, 0, Find(parent), nullptr, kWraps, 0, kHorizontal);
  for (int k = 0; k < kTracks; ++k)
    Menu_AddActionItem(menu, nullptr, static_cast<int16_t>(250 + k), ArcadeTrackMenu_OnTrack, static_cast<int16_t>(k));
  Menu_SetCallbacks(menu, ArcadeTrackMenu_Enter, ArcadeTrackMenu_Update, ArcadeTrackMenu_Display, nullptr);
  Menu_ResetCursor(menu);
}

// ---- Race and duel options ----

char gaOptionLabels[5][96];  // by row: laps, opponents, catch-up, rule, target
// The rule the duel's target row is currently set up for, or -1 before the first set-up.
// ArcadeDuelOptionsMenu_Update compares it with the chosen rule to notice a change.
int gnDuelRuleSeen = -1;

// Each rule remembers its own target, so trying another rule does not lose the number set for the
// first; rule 0 uses the lap count.
int RememberedTarget(int rule) {
  if (rule == 1) return GameInfo_GetLastRule1Count();
  if (rule == 2) return GameInfo_GetLastRule2Count();
  return GameInfo_GetLastLapCount();
}

// The rule's target into the session and the remembered values.
void StoreTarget(int rule, int target) {
  // Pairs with RememberedTarget: the same rule must select the same remembered value in both, or a
  // target would come back under another rule.
  if (rule == 1) {
    Session_SetRule1Target(target);
    GameInfo_SetLastRule1Count(target);
  } else if (rule == 2) {
    Session_SetRule2Target(target);
    GameInfo_SetLastRule2Count(target);
  } else {
    Session_SetLapCount(target);
    GameInfo_SetLastLapCount(target);
  }
}

void SetOption(MenuItem& item, int count, int index) {
  item.optionCount = static_cast<uint8_t>(count);
  // Indices count from 0 while most values shown count from 1, so callers pass value - 1. A
  // remembered 0 arrives as -1 and is clamped to 0; cast unclamped to eight bits it would become
  // 255.
  item.optionIndex = static_cast<uint8_t>(Clamp(index, 0, count - 1));
}

void ArcadeRaceOptionsMenu_Enter(Menu* menu, int) {
  if (menu->itemCount < 3) return;
  // Three remembered laps give index 2, which the row shows as 3. The cursor then starts on the
  // start row, so the last settings can be accepted at once.
  SetOption(menu->items[0], kOptionValues, GameInfo_GetLastLapCount() - 1);
  menu->items[1].itemId = kOpponentsRow;
  SetOption(menu->items[1], kOpponentValues, GameInfo_GetLastOpponentCount() - 1);
  Menu_SelectItemById(menu, kStartRow);
}

void ArcadeRaceOptionsMenu_OnStart(Menu* menu, MenuItem*) {
  const int laps = menu->items[0].optionIndex + 1, opponents = menu->items[1].optionIndex + 1;
  // Both values go to the session for this race and to the remembered settings for the next visit.
  // Catch-up is a duel option, so it is switched off here in case a duel left it on.
  Session_SetLapCount(laps);
  GameInfo_SetLastLapCount(laps);
  Session_SetOpponentCount(opponents);
  GameInfo_SetLastOpponentCount(opponents);
  GameInfo_SetDuelCatchUp(0);
  Menu_GoTo(FrontEnd_GetStartRaceMenu());
}

void SetUpTarget(Menu* menu, int rule) {
  MenuItem& target = menu->items[1];
  // The row's id carries the rule, and FillOptionRow picks the caption by it: rule 1 gives id 6
  // and text 417, rule 2 gives id 5 and text 418.
  target.itemId = kTargetRowOfRule[rule];
  SetOption(target, kOptionValues, RememberedTarget(rule) - 1);
  gnDuelRuleSeen = rule;
}

void ArcadeDuelOptionsMenu_Enter(Menu* menu, int) {
  if (menu->itemCount < 4) return;
  const int rule = Clamp(Session_GetRaceRule(), 0, kRules - 1);
  SetOption(menu->items[0], kRules, rule);
  SetUpTarget(menu, rule);
  SetOption(menu->items[2], 2, GameInfo_GetDuelCatchUp());
  Menu_SelectItemById(menu, kStartRow);
}

void ArcadeDuelOptionsMenu_Update(Menu* menu) {
  if (menu->itemCount >= 4) {
    const int rule = Clamp(menu->items[0].optionIndex, 0, kRules - 1);
    // A changed rule must reload the target row before StoreTarget runs. Going from 7 laps to rule
    // 1 with a remembered 3, the row first becomes 3; stored the other way round, the 7 would
    // overwrite it.
    if (rule != gnDuelRuleSeen) SetUpTarget(menu, rule);
    StoreTarget(rule, menu->items[1].optionIndex + 1);
  }
  ArcadeTrackMenu_Update(menu);
}

void ArcadeDuelOptionsMenu_OnStart(Menu* menu, MenuItem*) {
  const int rule = Clamp(menu->items[0].optionIndex, 0, kRules - 1);
  Session_SetOpponentCount(0);
  // The rule reaches the session only here, while the target has been stored on every update.
  // Leaving the menu without starting therefore keeps the old rule.
  Session_SetRaceRule(rule);
  GameInfo_SetDuelCatchUp(menu->items[2].optionIndex);
  StoreTarget(rule, menu->items[1].optionIndex + 1);
  Menu_GoTo(FrontEnd_GetStartRaceMenu());
}

// The rows' words and values, by item id; a row with its own label shows no text id.
void FillOptionRow(MenuItem& item) {
  // The text is copied into a static buffer because the item keeps only a pointer, and the
  // caller's line is gone once the function returns. A text id of -1 lets the label stand in its
  // place.
  auto labelled = [&item](int slot, const char* text) {
    std::snprintf(gaOptionLabels[slot], sizeof gaOptionLabels[slot], "%s", text);
    item.label = gaOptionLabels[slot];
    item.textId = -1;
  };
  auto counted = [&item](int slot, int16_t text) {
    // The number shown is the index plus one, matching what the start callbacks store.
    std::snprintf(gaOptionLabels[slot], sizeof gaOptionLabels[slot], "%s: %d", Text_Get(text), item.optionIndex + 1);
    item.label = gaOptionLabels[slot];
    item.textId = -1;
  };
  char line[96];
  switch (item.itemId) {
    case kLapsRow: return counted(0, 405);
    case kOpponentsRow: return counted(1, 406);
    case kCatchUpRow:
      std::snprintf(line, sizeof line, "%s:", Text_Get(414));
      return labelled(2, line);
    case kRuleRow:
      // The rule names are consecutive texts: index 0 reads 420 and index 2 reads 422.
      std::snprintf(line, sizeof line, "%s: %s", Text_Get(419), Text_Get(420 + item.optionIndex));
      return labelled(3, line);
    // Ids 4 to 6 share one buffer because the duel menu has a single target row, which holds one
    // of these ids at a time.
    case 4: return counted(4, 405);
    case 5: return counted(4, 418);
    case 6: return counted(4, 417);
    default: item.label = nullptr;
  }
}

void OptionsDisplay(Menu* menu) {
  FrontEnd_DrawTitleBar();
  const char* crumbs[3] = {Text_Get(148), Text_Get(226), Text_Get(423)};
  FrontEnd_DrawCrumbList(FrontEnd_ScaleX(24), FrontEnd_ScaleY(38), crumbs, 3);
  FrontEnd_DrawPrompt(Text_Get(87));
  // Labels are rebuilt before the list is drawn, so a changed option, rule or language shows in
  // the same frame. The catch-up row's label ends at its colon; its value is drawn separately from
  // the two texts below.
  for (int k = 0; k < menu->itemCount; ++k) FillOptionRow(menu->items[k]);
  Menu_DrawList(menu, nullptr, -1, -1, 0, 1);
  static const int16_t kCatchUp[2] = {307, 308};
  FrontEnd_DrawValueLabels(menu, kCatchUpRow, kCatchUp, 2);
  MenuCarousel_Draw(Carousel(kTrackCarousel), 0);
}

void ArcadeRaceOptionsMenu_Display(Menu* menu) { OptionsDisplay(menu); }
void ArcadeDuelOptionsMenu_Display(Menu* menu) { OptionsDisplay(menu); }

}  // namespace

// Gives other code the banner number of a track, for example 4 for track 3, and -1 for a track
// outside 0-7.
int ArcadeTrack_GetBannerRally(int track) { return track >= 0 && track < kTracks ? kBannerOfTrack[track] : -1; }

void ArcadeModeMenu_Build() {
  Menu* menu = FrontEnd_GetArcadeModeMenu();
  Menu_Init(menu, nullptr, 88, 0, FrontEnd_GetMainMenu(), nullptr, kWraps, 1, kVertical);
  // The row order here is the one ArcadeModeMenu_Leave turns into a mode. The time trial is an
  // action row because its callback must hand over to the player set-up before going there.
  Menu_AddSubmenuItem(menu, nullptr, 12, FrontEnd_GetArcadeChampionshipDifficultyMenu(), nullptr, 0);
  Menu_AddSubmenuItem(menu, nullptr, 226, Find("ArcadeRacePlayersMenu"), nullptr, 1);
  Menu_AddActionItem(menu, nullptr, 16, ArcadeModeMenu_OnTimeTrial, 2);
  Menu_SetCallbacks(menu, nullptr, FrontEnd_StepCarousel, ArcadeModeMenu_Display, ArcadeModeMenu_Leave);
  Menu_ResetCursor(menu);
}

void ArcadeChampionshipDifficultyMenu_Build() {
  BuildDifficulty("ArcadeChampionshipDifficultyMenu", FrontEnd_GetPlayerSetupMenu());
}
void ArcadeRaceDifficultyMenu_Build() { BuildDifficulty("ArcadeRaceDifficultyMenu", FrontEnd_GetArcadeTrackMenu()); }

void ArcadeChampionshipPlayersMenu_Build(int playerCount) {
  BuildPlayers("ArcadeChampionshipPlayersMenu", FrontEnd_GetArcadeChampionshipDifficultyMenu(), ArcadePlayersMenu_Update,
               playerCount);
}
void ArcadeRacePlayersMenu_Build(int playerCount) {
  BuildPlayers("ArcadeRacePlayersMenu", FrontEnd_GetArcadeModeMenu(), ArcadePlayersMenu_Update, playerCount);
}

void ArcadeChampionshipCarMenu_Build() { BuildCar("ArcadeChampionshipCarMenu", "ArcadeChampionshipTransmissionMenu"); }
void ArcadeRaceCarMenu_Build() { BuildCar("ArcadeRaceCarMenu", "ArcadeRaceTransmissionMenu"); }
void ArcadeTimeTrialCarMenu_Build() { BuildCar("ArcadeTimeTrialCarMenu", "ArcadeTimeTrialTransmissionMenu"); }

void ArcadeChampionshipTransmissionMenu_Build() {
  BuildTransmission("ArcadeChampionshipTransmissionMenu", "ArcadeChampionshipCarMenu",
                    ChampionshipTransmission_OnConfirm);
}
void ArcadeRaceTransmissionMenu_Build() {
  BuildTransmission("ArcadeRaceTransmissionMenu", "ArcadeRaceCarMenu", RaceTransmission_OnConfirm);
}
void ArcadeTimeTrialTransmissionMenu_Build() {
  BuildTransmission("ArcadeTimeTrialTransmissionMenu", "ArcadeTimeTrialCarMenu", TimeTrialTransmission_OnConfirm);
}

void ArcadeSeriesMenu_Build() {
  Menu* menu = FrontEnd_GetArcadeSeriesMenu();
  Menu_Init(menu, nullptr, 38, 0, Find("ArcadeChampionshipTransmissionMenu"), nullptr, kWraps, 0, kVertical);
  FillSeriesLabels();
  // The rows are given the static label buffers, so the refill in ArcadeSeriesMenu_Display renews
  // their text without rebuilding the menu. The series is taken from the row position, not from
  // the item id passed last.
  Menu_AddActionItem(menu, gaSeriesLabels[0], -1, ArcadeSeriesMenu_OnSeries, 1);
  Menu_AddActionItem(menu, gaSeriesLabels[1], -1, ArcadeSeriesMenu_OnSeries, 0);
  Menu_SetCallbacks(menu, ArcadeSeriesMenu_Enter, ArcadeSeriesMenu_Update, ArcadeSeriesMenu_Display, nullptr);
  Menu_ResetCursor(menu);
}

void ArcadeTrackMenu_Build() { BuildTrack("ArcadeTrackMenu", "ArcadeRaceDifficultyMenu"); }
void ArcadeTimeTrialTrackMenu_Build() { BuildTrack("ArcadeTimeTrialTrackMenu", "ArcadeTimeTrialTransmissionMenu"); }

void ArcadeRaceOptionsMenu_Build() {
  Menu* menu = FrontEnd_GetArcadeRaceOptionsMenu();
  Menu_Init(menu, nullptr, 423, 0, FrontEnd_GetArcadeTrackMenu(), nullptr, kWraps, 0, kVertical);
  // The callbacks read laps from row 0 and opponents from row 1, so these rows must stay in this
  // order; the start row is found by its id.
  Menu_AddOptionItem(menu, nullptr, 405, kOptionValues, 0, 0, 0, nullptr, kLapsRow);
  Menu_AddOptionItem(menu, nullptr, 406, kOpponentValues, 0, 0, 0, nullptr, kOpponentsRow);
  Menu_AddActionItem(menu, nullptr, 103, ArcadeRaceOptionsMenu_OnStart, kStartRow);
  Menu_SetCallbacks(menu, ArcadeRaceOptionsMenu_Enter, ArcadeTrackMenu_Update, ArcadeRaceOptionsMenu_Display,
                    nullptr);
  Menu_ResetCursor(menu);
}

void ArcadeDuelOptionsMenu_Build() {
  Menu* menu = FrontEnd_GetArcadeDuelOptionsMenu();
  Menu_Init(menu, nullptr, 423, 0, FrontEnd_GetArcadeTrackMenu(), nullptr, kWraps, 0, kVertical);
  // The callbacks expect rule, target and catch-up in rows 0 to 2. The target row is built for
  // rule 0 and takes another id and value when the rule changes.
  Menu_AddOptionItem(menu, nullptr, 419, kRules, 0, 0, 0, nullptr, kRuleRow);
  Menu_AddOptionItem(menu, nullptr, 405, kOptionValues, 0, 0, 0, nullptr, kTargetRowOfRule[0]);
  Menu_AddOptionItem(menu, nullptr, 414, 2, 0, 0, 0, nullptr, kCatchUpRow);
  Menu_AddActionItem(menu, nullptr, 103, ArcadeDuelOptionsMenu_OnStart, kStartRow);
  Menu_SetCallbacks(menu, ArcadeDuelOptionsMenu_Enter, ArcadeDuelOptionsMenu_Update, ArcadeDuelOptionsMenu_Display,
                    nullptr);
  Menu_ResetCursor(menu);
  // No rule has been set up for the rebuilt target row yet, so the next set-up or update fills it
  // whatever the rule was before.
  gnDuelRuleSeen = -1;
}
