// The knockout road after the players menu: each entrant types a driver code and picks a
// gearbox, then the set-up menu chooses the computer drivers, the rounds and the course,
// draws the bracket and starts.
#include <bit>
#include <cstdio>

#include "core/gameinfo.h"
#include "core/knockout.h"
#include "core/session.h"
#include "frontend/frontend.h"
#include "frontend/frontend_internal.h"
#include "frontend/imports.h"
#include "frontend/player_setup.h"
#include "frontend/setup_internal.h"
#include "host/log.h"
#include "ui/ui.h"

namespace {

// Runs the knockout road from the first entrant's page to the start of the race.
// Knockout_BeginEntrants resets the entrants and links the pages; the gearbox page then stores
// each choice and goes back to the player set-up until no player is left, when it opens the set-up
// menu. That menu's enter step turns the stored level, bracket size and course into option rows,
// its update step writes the computer level back, and its start row commits the rest and draws the
// bracket. The enter step must come first, since the others read the gsView it fills.
constexpr int kWraps = 1;
constexpr int kVertical = 1;
// These ids are also the indexes into gaRowLabels, so the two must keep the same order.
enum : int16_t { kCpuRow = 0, kRoundsRow = 1, kCourseRow = 2, kStartRow = 3 };

// Derived from the player count in KnockoutSetupMenu_Enter; a later change of that count is not
// seen until the menu is entered again.
KnockoutSetupView gsView{0, 0};
// The rows are built on these buffers and UpdateLabels rewrites them in place, so they must live
// as long as the menu.
char gaRowLabels[4][96];

Menu* Find(const char* name) { return FrontEnd_FindMenu(name); }
MenuItem* Row(Menu* menu, int16_t id) { return Menu_FindItem(menu, id); }

// How many of the smallest sizes are left out of the rounds row. With 3 players the offset is 1,
// so the first option is size code 2, a bracket of 4 entrants.
int RoundOffset(int players) { return players <= 2 ? 0 : players <= 4 ? 1 : 2; }
// Humans only: the smallest bracket that holds every player.
int SizeCodeFor(int players) { return players <= 1 ? 1 : players <= 4 ? 2 : 3; }
int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The inverse of CourseOfIndex. Course 8, and a value not listed here, gives the first row.
int CourseIndexOf(int course) {
  switch (course) {
    case 1: return 1;
    case 3: return 2;
    case 5: return 3;
    case 7: return 4;
    default: return 0;
  }
}
// Index 3 gives course 5, which CourseIndexOf turns back into 3. An index out of range gives
// course 8, the one on the first row.
int CourseOfIndex(int index) {
  static const int kCourses[5] = {8, 1, 3, 5, 7};
  return index >= 0 && index < 5 ? kCourses[index] : 8;
}

// gnSetupPlayer counts the players still to come while slots count upwards: of 3 players, the
// values 2, 1 and 0 give slots 0, 1 and 2. A negative result is held at slot 0.
int SetupSlot() {
  const int s = GameInfo_GetPlayerCount() - gnSetupPlayer - 1;
  return s < 0 ? 0 : s;
}

void SetSelectable(MenuItem* item, bool on) {
  if (item) item->flags = static_cast<uint8_t>(on ? item->flags | kMenuItemSelectable : item->flags & ~kMenuItemSelectable);
}

// The CPU level from the option, and the rounds row that follows it.
void ApplyCpuOption(Menu* menu) {
  MenuItem* cpu = Row(menu, kCpuRow);
  MenuItem* rounds = Row(menu, kRoundsRow);
  if (!cpu || !rounds) return;
  // One player has no "no computer drivers" option, so there option 0 already means level 1.
  const int level = cpu->optionIndex + (gsView.onePlayer ? 1 : 0);
  GameInfo_SetKnockoutCpuLevel(level);
  // Without computer drivers the player count alone fixes the bracket, so the rounds row is locked
  // and made to follow it. For 6 players the code is 3 and the offset 2, which gives option 3 - 2
  // - 1 = 0.
  if (level == 0) {
    const int code = SizeCodeFor(GameInfo_GetPlayerCount());
    Bracket_SetSizeCode(code);
    SetSelectable(rounds, false);
    rounds->optionIndex = static_cast<uint8_t>(Clamp(code - gsView.roundOffset - 1, 0, rounds->optionCount - 1));
  } else {
    SetSelectable(rounds, true);
  }
}

void UpdateLabels(Menu* menu) {
  const MenuItem* cpu = Row(menu, kCpuRow);
  const MenuItem* rounds = Row(menu, kRoundsRow);
  const MenuItem* course = Row(menu, kCourseRow);
  if (!cpu || !rounds || !course) return;
  static const int16_t kCpuTexts[4] = {307, 67, 68, 69};
  // The table is indexed by level and not by option, hence the same shift for one player as in
  // ApplyCpuOption.
  const int cpuText = kCpuTexts[Clamp(cpu->optionIndex + (gsView.onePlayer ? 1 : 0), 0, 3)];
  std::snprintf(gaRowLabels[0], sizeof gaRowLabels[0], "%s: %s", Text_Get(322), Text_Get(cpuText));
  // The number shown is the size code itself, the same sum that KnockoutSetupMenu_OnStart commits.
  std::snprintf(gaRowLabels[1], sizeof gaRowLabels[1], "%s: %d", Text_Get(323),
                gsView.roundOffset + rounds->optionIndex + 1);
  // Options 1 to 4 use the even texts 40, 42, 44 and 46; the first option has a text outside that
  // run.
  const int courseText = course->optionIndex == 0 ? 47 : 38 + 2 * course->optionIndex;
  std::snprintf(gaRowLabels[2], sizeof gaRowLabels[2], "%s : %s", Text_Get(49), Text_Get(courseText));
  std::snprintf(gaRowLabels[3], sizeof gaRowLabels[3], "%s", Text_Get(103));
}

}  // namespace

// ---- Entering the road ----

void Knockout_BeginEntrants(Menu* playersMenu, int count) {
  // Wipes all entrants, so it has to come before any page stores a choice in them.
  KnockoutEntrants_Reset();
  GameInfo_SetTakeTurns(0);
  Menu* transmission = FrontEnd_GetTransmissionMenu();
  // The transmission menu is reused here without an update callback, and its parents are relinked
  // so that the chain leads through the driver codes to the players menu.
  transmission->update = nullptr;
  Menu_SetParent(transmission, FrontEnd_GetDriverCodeMenu());
  Menu_SetParent(FrontEnd_GetDriverCodeMenu(), playersMenu);
  PlayerSetup_SetPlayersLeft(count);
  // Called directly as though its row had been chosen; there is no row, hence the null item. The
  // count of players is set beforehand.
  PlayerSetupMenu_OnNoProfile(playersMenu, nullptr);
}

// ---- Set-up menu ----

void KnockoutSetupMenu_Enter(Menu* menu, int) {
  const int players = GameInfo_GetPlayerCount();
  // Both view fields are refreshed before anything else because the option counts and indexes
  // below are worked out from them.
  gsView.roundOffset = RoundOffset(players);
  gsView.onePlayer = players == 1 ? 1 : 0;
  MenuItem* cpu = Row(menu, kCpuRow);
  MenuItem* rounds = Row(menu, kRoundsRow);
  MenuItem* course = Row(menu, kCourseRow);
  if (!cpu || !rounds || !course) return;

  int level = GameInfo_GetKnockoutCpuLevel();
  if (gsView.onePlayer) {
    // One player always races computer drivers.
    cpu->optionCount = 3;
    // A stored level of 0 has no row for one player, so the difficulty supplies one: difficulty 1
    // gives level 2, option 1. Nothing is stored here; the next ApplyCpuOption writes it.
    if (level == 0) level = GameInfo_GetDifficulty() + 1;
    cpu->optionIndex = static_cast<uint8_t>(Clamp(level - 1, 0, 2));
  } else {
    cpu->optionCount = 4;
    cpu->optionIndex = static_cast<uint8_t>(Clamp(level, 0, 3));
  }

  // The options run from code offset + 1 up to code 4, a bracket of 16: four options for 1 or 2
  // players, three for up to 4, two beyond that.
  rounds->optionCount = static_cast<uint8_t>(4 - gsView.roundOffset);
  if (level == 0) {
    Bracket_SetSizeCode(SizeCodeFor(players));
    SetSelectable(rounds, false);
  } else {
    SetSelectable(rounds, true);
  }
  // A bracket size kept from an earlier visit may be too small for the present players. Code 1
  // with 6 players gives 1 - 2 - 1 = -2, which is held at the first option.
  rounds->optionIndex =
      static_cast<uint8_t>(Clamp(Bracket_GetSizeCode() - gsView.roundOffset - 1, 0, rounds->optionCount - 1));

  const uint32_t masks = GameInfo_GetChampProgress()[1];
  // The first course is open from the start and each of the low five bits adds one. Only their
  // number counts: two set bits open the first three rows, whichever two they are.
  course->optionCount = static_cast<uint8_t>(GameInfo_IsCheatOn(13) ? 5 : 1 + std::popcount(masks & 31u));
  course->optionIndex =
      static_cast<uint8_t>(Clamp(CourseIndexOf(Bracket_GetCourse()), 0, course->optionCount - 1));
  // Fills the labels that the build step left blank, ready for the first drawing.
  UpdateLabels(menu);
}

void KnockoutSetupMenu_Update(Menu* menu) {
  // The level goes first because it may move the rounds option that the labels then print.
  ApplyCpuOption(menu);
  UpdateLabels(menu);
}

void KnockoutSetupMenu_OnStart(Menu* menu, MenuItem*) {
  // Applied once more so that the start uses the options as they stand now, even if one changed
  // after the last update.
  ApplyCpuOption(menu);
  const MenuItem* rounds = Row(menu, kRoundsRow);
  const MenuItem* course = Row(menu, kCourseRow);
  if (!rounds || !course) return;
  // With 3 players the offset is 1, so option 1 gives code 3 and 1 << 3 = 8 entrants.
  const int code = rounds->optionIndex + gsView.roundOffset + 1;
  Bracket_SetSizeCode(code);
  Bracket_SetOption6(1);
  Bracket_SetCourse(CourseOfIndex(course->optionIndex));
  const int players = GameInfo_GetPlayerCount();
  for (int i = 0; i < players; ++i) PlayerSlot_SetCpuDriver(i, 255);
  // Size, course and the human players' slots are all set before the draw, and the session takes
  // its course after it.
  Bracket_Draw();
  Session_SetKnockoutCourse();
  Log_Print("front end: knockout of %d entrants, %d players, computer level %d, course %d", 1 << code, players,
            GameInfo_GetKnockoutCpuLevel(), Bracket_GetCourse());
  Menu_GoTo(FrontEnd_GetStartRaceMenu());
}

void KnockoutSetupMenu_Display(Menu* menu) {
  FrontEnd_DrawTitleBar();
  // A fixed trail: Menu_DrawBreadcrumb would follow the parent, which KnockoutCarMenu_OnConfirm
  // sets to the gearbox page.
  const char* crumbs[3] = {Text_Get(231), Text_Get(14), Text_Get(101)};
  FrontEnd_DrawCrumbList(FrontEnd_ScaleX(24), FrontEnd_ScaleY(38), crumbs, 3);
  Menu_DrawList(menu, nullptr, -1, -1, 0, 1);
  FrontEnd_DrawPrompt(Text_Get(87));
}

void KnockoutSetupMenu_Build() {
  Menu* menu = FrontEnd_GetKnockoutSetupMenu();
  Menu_Init(menu, nullptr, 70, 0, nullptr, nullptr, kWraps, 3, kVertical);
  for (int16_t id = kCpuRow; id <= kCourseRow; ++id) {
    Menu_AddOptionItem(menu, gaRowLabels[id], -1, 1, 0, 0, 0, nullptr, id);
    // Left and right stop at the ends; confirm steps on and goes round.
    if (MenuItem* item = Row(menu, id)) item->flags |= kMenuItemConfirmSteps;
  }
  Menu_AddActionItem(menu, gaRowLabels[3], -1, KnockoutSetupMenu_OnStart, kStartRow);
  Menu_SetCallbacks(menu, KnockoutSetupMenu_Enter, KnockoutSetupMenu_Update, KnockoutSetupMenu_Display, nullptr);
  Menu_ResetCursor(menu);
  // The texts depend on the player count and the options, so the rows stay blank until
  // KnockoutSetupMenu_Enter.
  for (auto& label : gaRowLabels) label[0] = 0;
}

// Points at the live state, so its values change when the menu is entered again.
const KnockoutSetupView* KnockoutSetupMenu_GetView() { return &gsView; }

// ---- Gearbox through the player set-up ----

void KnockoutCarMenu_Enter(Menu* menu, int) {
  // Any gearbox value other than 0 shows as option 1.
  if (menu->itemCount > 0) menu->items[0].optionIndex = PlayerSlot_GetGearbox(SetupSlot()) != 0 ? 1 : 0;
}

void KnockoutCarMenu_OnConfirm(Menu* menu, MenuItem* item) {
  PlayerSlot_SetGearbox(SetupSlot(), item ? item->optionIndex : 1);
  // More players to come: back to the player set-up, with this page as its parent.
  if (gnSetupPlayer != 0) {
    Menu* setup = FrontEnd_GetPlayerSetupMenu();
    Menu_SetParent(setup, menu);
    Menu_GoTo(setup);
    return;
  }
  FrontEnd_OpenRallies();
  Menu* knockout = FrontEnd_GetKnockoutSetupMenu();
  // The parent is set on each pass, since the set-up menu is built without one.
  Menu_SetParent(knockout, menu);
  Menu_GoTo(knockout);
}

void KnockoutCarMenu_Build() {
  Menu* menu = FrontEnd_GetKnockoutCarMenu();
  Menu_Init(menu, nullptr, 51, 0, FrontEnd_GetPlayerSetupMenu(), nullptr, kWraps, 0, kVertical);
  Menu_AddOptionItem(menu, nullptr, 136, 2, 0, 0, 0, KnockoutCarMenu_OnConfirm, 0);
  Menu_SetCallbacks(menu, KnockoutCarMenu_Enter, nullptr, KnockoutCarMenu_Display, nullptr);
  Menu_ResetCursor(menu);
}

// ---- Computer level (built, linked from nowhere) ----

void KnockoutLevelMenu_Enter(Menu* menu, int) { Menu_SetCursor(menu, Clamp(GameInfo_GetKnockoutCpuLevel(), 0, 3)); }

// The cursor serves as the level because the build step adds the rows in level order, 0 to 3.
void KnockoutLevelMenu_OnChoice(Menu* menu, MenuItem*) { GameInfo_SetKnockoutCpuLevel(Clamp(menu->cursor, 0, 3)); }

void KnockoutLevelMenu_Display(Menu* menu) {
  FrontEnd_DrawTitleBar();
  Menu_DrawBreadcrumb(menu, FrontEnd_ScaleX(24), FrontEnd_ScaleY(38), 1, -1, nullptr, 0);
  Menu_DrawList(menu, nullptr, -1, -1, 0, 1);
  // The main menu passed here is only tested for null; what is drawn is whatever carousel record 0
  // holds, without highlight.
  Menu_DrawCarousel(FrontEnd_GetMainMenu(), 0, nullptr);
}

void KnockoutLevelMenu_Build() {
  Menu* menu = Find("KnockoutLevelMenu");
  Menu_Init(menu, nullptr, 65, 0, FrontEnd_GetRallyModeMenu(), nullptr, kWraps, 0, kVertical);
  const int16_t texts[4] = {66, 208, 209, 210};
  for (int16_t k = 0; k < 4; ++k)
    Menu_AddSubmenuItem(menu, nullptr, texts[k], FrontEnd_GetKnockoutSetupMenu(), KnockoutLevelMenu_OnChoice, k);
  Menu_SetCallbacks(menu, KnockoutLevelMenu_Enter, nullptr, KnockoutLevelMenu_Display, nullptr);
  Menu_ResetCursor(menu);
}
