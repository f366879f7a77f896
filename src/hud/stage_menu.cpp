// The screens paged through with the confirm button during the replay after a stage:
// the caption, the stage's times, a new record, the stage's board and the stage-end
// choices. The set-up stores the stage's results first, so the screens show the record
// as it stood before and the files hold the new time whatever the player picks.
#include <cstdio>
#include <cstring>

#include "car/car.h"
#include "core/gameinfo.h"
#include "core/knockout.h"
#include "core/progression.h"
#include "core/records.h"
#include "core/sequence.h"
#include "core/session.h"
#include "hud/hud.h"
#include "hud/stage_menu_internal.h"
#include "input/input.h"
#include "race/imports.h"
#include "race/race.h"
#include "race/replay.h"
#include "ui/ui.h"

StageMenus gsStageMenus{};
StageMenuState gsStageMenu{};

namespace {

constexpr int16_t kLeaveItem = 1000, kMainMenuItem = 1001, kNextPlayerItem = 1002;

StageMenus& M() { return gsStageMenus; }

bool TakesTurns() { return GameInfo_GetTakeTurns() != 0; }

int StageRecordIndex() {
  const int e = Session_GetRally() * 11 + Session_GetStage();
  return e >= 0 && e <= 87 ? e : -1;
}

// The holder's three letters as the game fonts show them; empty past the table.
void CopyHolder(char out[4]) {
  out[0] = '\0';
  const int e = StageRecordIndex();
  const RecordTable* table = GameInfo_GetRecordTable();
  if (e < 0 || !table) return;
  std::memcpy(out, table->stageBest[e].name, 3);
  out[3] = '\0';
  Text_ToFontLower(out);
}

// A knockout heat's entries close the replay the way the bracket expects: the race
// itself leaves for the bracket screen.
void StageMenu_EndChosen(Menu*, MenuItem*) { gsStageMenu.ended = 1; }

constexpr uint32_t kFadePale = 156u | 180u << 8 | 172u << 16;
constexpr uint32_t kKnockoutContinueBit = 1u << 23;

void PostToRace(int event, int priority) {
  SequenceMachine* machine = Race_GetMachine();
  if (!machine) return;
  for (int i = 0; i < machine->slotCount; ++i) Seq_PostEvent(machine, static_cast<uint8_t>(i), event, priority);
}

// Leaving a single stage or a challenge fades to black; a rally's stages to the pale colour.
uint32_t LeaveColour() {
  const int mode = GameInfo_GetGameMode();
  return mode == 0 || mode == 1 || mode == 8 ? kFadePale : 0;
}

// Every racer's screen fades out and back in; the action runs once, on slot 0, when the
// screen is covered. The choice is told to the race at once so the replay takes no
// further presses.
void FadeAll(FadeCallback midpoint, uint32_t colour) {
  const int cars = Car_GetActiveCount() > 0 ? Car_GetActiveCount() : 1;
  for (int slot = 0; slot < cars && slot < 8; ++slot) {
    // A recovery fade cut short puts its car back at once.
    Fade_StartOutIn(slot, slot == 0 ? midpoint : nullptr, 1, 0, colour, 1);
    Race_NotePlacedCars();
  }
  gsStageMenu.ended = 1;
}

void MarkKnockoutContinue() {
  if (GameInfo_GetGameMode() != 4) return;
  if (KnockoutBracket* b = Bracket_GetBracket()) b->control |= kKnockoutContinueBit;
}

void LeaveAfterFade(int) {
  PostToRace(1, 3);
  Race_RequestLeave();
}

void MainMenuAfterFade(int) {
  PostToRace(1, 3);
  Race_RequestLeave();
  Race_RequestMainMenu();
}

void ContinueLeaveSessionAfterFade(int) {
  PostToRace(1, 3);
  MarkKnockoutContinue();
  Race_RequestContinue();
}

void RestartAfterFade(int) {
  StageMenu_EndReplay();
  GameInfo_SetMenuInputMode(0);
}

void StageMenu_Restart(Menu*, MenuItem*) { FadeAll(RestartAfterFade, kFadePale); }
void StageMenu_Leave(Menu*, MenuItem*) { FadeAll(LeaveAfterFade, LeaveColour()); }
void StageMenu_MainMenu(Menu*, MenuItem*) { FadeAll(MainMenuAfterFade, kFadePale); }
void StageMenu_ContinueLeaveSession(Menu*, MenuItem*) { FadeAll(ContinueLeaveSessionAfterFade, kFadePale); }

bool Knockout() { return GameInfo_GetGameMode() == 4; }
MenuItemCallback EntryAction(MenuItemCallback own) { return Knockout() ? StageMenu_EndChosen : own; }

void StageMenu_GoToNext(Menu*, MenuItem* item) { Menu_GoTo(item->submenu); }

void StandingsListMenu_Enter(Menu* menu, int) {
  int best = 16;
  for (int i = 0; i < GameInfo_GetPlayerCount(); ++i) {
    const int place = Results_GetDriverPlaceAtFinish(i);
    if (place < best) best = place;
  }
  MenuItem& list = menu->items[0];
  list.optionIndex = static_cast<uint8_t>(StageMenu_ListPosition(best, list.optionIndex));
}

void AutoFinishMenu_Enter(Menu*, int) {
  StageMenu_EndReplay();
  GameInfo_SetMenuInputMode(0);
}

void ConfirmMenu_Enter(Menu* menu, int) { Menu_SetCursor(menu, menu->itemCount - 1); }

void InitScreen(Menu* menu, Menu* parent, int vertical) {
  Menu_Init(menu, nullptr, 0, 0, parent, nullptr, 1, 0, vertical);
}

void Screen(Menu* menu, Menu* next, Menu* parent, void (*display)(Menu*)) {
  InitScreen(menu, parent, 0);
  Menu_AddSubmenuItem(menu, nullptr, -1, next, nullptr, -1);
  Menu_SetCallbacks(menu, nullptr, nullptr, display, nullptr);
  Menu_ResetCursor(menu);
}

void BuildMenus() {
  StageMenus& m = M();
  Screen(&m.caption, &m.results, nullptr, StageMenu_DrawCaption);
  Screen(&m.wait, &m.caption, nullptr, StageMenu_DrawWait);
  Screen(&m.results, &m.record, &m.caption, StageMenu_DrawResults);
  Screen(&m.record, &m.standings, &m.results, StageMenu_DrawRecord);
  m.record.enter = StandingsListMenu_Enter;
  InitScreen(&m.standings, nullptr, 0);
  Menu_AddOptionItem(&m.standings, nullptr, -1, kStageMenuListPositions, 0, 0, 0, StageMenu_GoToNext, -1);
  Menu_SetCallbacks(&m.standings, StandingsListMenu_Enter, nullptr, StageMenu_DrawStandings, nullptr);
  Menu_ResetCursor(&m.standings);
  InitScreen(&m.autoFinish, nullptr, 0);
  Menu_SetCallbacks(&m.autoFinish, AutoFinishMenu_Enter, nullptr, StageMenu_DrawEnd, nullptr);
  const int mode = GameInfo_GetGameMode();
  InitScreen(&m.leaveConfirm, &m.end, 1);
  Menu_AddSubmenuItem(&m.leaveConfirm, nullptr, -1, nullptr, EntryAction(StageMenu_Leave), kLeaveItem);
  if (mode == 2 || mode == 3)
    Menu_AddSubmenuItem(&m.leaveConfirm, nullptr, 139, nullptr, EntryAction(StageMenu_MainMenu), kMainMenuItem);
  Menu_AddBackItem(&m.leaveConfirm, nullptr, 166, nullptr, -1);
  Menu_SetCallbacks(&m.leaveConfirm, ConfirmMenu_Enter, nullptr, StageMenu_DrawEnd, nullptr);
  Menu_ResetCursor(&m.leaveConfirm);
  InitScreen(&m.continueConfirm, &m.end, 1);
  Menu_AddSubmenuItem(&m.continueConfirm, nullptr, 168, nullptr, EntryAction(StageMenu_ContinueLeaveSession),
                      kLeaveItem);
  Menu_AddBackItem(&m.continueConfirm, nullptr, 170, nullptr, -1);
  Menu_SetCallbacks(&m.continueConfirm, ConfirmMenu_Enter, nullptr, StageMenu_DrawEnd, nullptr);
  Menu_ResetCursor(&m.continueConfirm);
}

void BuildEndMenu(int restart, Menu* parent) {
  Menu* end = &M().end;
  InitScreen(end, parent, 1);
  const int mode = GameInfo_GetGameMode();
  if (restart) {
    const bool nextPlayer = TakesTurns() && !gsStageMenu.lastTurnPlayer;
    int16_t text = 31;
    if (nextPlayer) text = 33;
    else if (mode == 0 && gsStageMenu.lastStageOfRally && gsStageMenu.lastTurnPlayer) text = 128;
    else if (mode == 5) text = 149;
    Menu_AddActionItem(end, nullptr, text, EntryAction(StageMenu_Restart), nextPlayer ? kNextPlayerItem : -1);
    Menu_AddSubmenuItem(end, nullptr, -1, &M().leaveConfirm, nullptr, kLeaveItem);
    Menu_AddSubmenuItem(end, nullptr, 45, &M().continueConfirm, nullptr, -1);
  } else {
    Menu_AddSubmenuItem(end, nullptr, -1, nullptr, EntryAction(StageMenu_Leave), kLeaveItem);
    if (mode == 2 || mode == 3)
      Menu_AddSubmenuItem(end, nullptr, 139, nullptr, EntryAction(StageMenu_MainMenu), kMainMenuItem);
    Menu_AddSubmenuItem(end, nullptr, 168, nullptr, EntryAction(StageMenu_ContinueLeaveSession), -1);
  }
  Menu_SetCallbacks(end, nullptr, nullptr, StageMenu_DrawEnd, nullptr);
  Menu_ResetCursor(end);
}

void Link(Menu* from, Menu* to) {
  from->items[0].submenu = to;
  if (to) to->parent = from;
}

// Links the previous screen to a freshly built stage-end menu.
void EndAfter(Menu* previous, int restart) {
  BuildEndMenu(restart, previous);
  Link(previous, &M().end);
}

int LeaveText(int mode) {
  switch (mode) {
    case 0:
    case 1:
    case 8:
      return 37;
    case 4:
      return 39;
    case 5:
      return Session_GetChallengeGroup() == 2 ? 41 : 43;
    case 6:
    case 7:
      return 41;
    default:
      return 35;
  }
}

// The chain after the head H for the games that keep the stage's board; the rally and
// championship tables that follow it in the rally modes are not kept yet.
void ChainTail(Menu* head) {
  StageMenus& m = M();
  const int mode = GameInfo_GetGameMode();
  const bool lastTurn = gsStageMenu.lastTurnPlayer != 0;
  if (TakesTurns() && !lastTurn && mode <= 3) {
    EndAfter(head, 1);
    return;
  }
  if (mode == 3) {
    EndAfter(head, 0);
    return;
  }
  if (Session_IsChallengeMode() || GameInfo_IsNetworkGame() || mode == 4) {
    Link(head, &m.end);  // the default end: no restart entry
    return;
  }
  Link(head, &m.standings);
  if (mode == 0 || mode == 1) EndAfter(&m.standings, gsStageMenu.lastStageOfRally ? 0 : 1);
  else if (mode == 2 && TakesTurns()) Link(&m.standings, &m.end);
  else EndAfter(&m.standings, 0);
}

}  // namespace

void StageMenu_FormatTime(int32_t t, char* out, size_t size) {
  if (t < 0) t = 0;
  std::snprintf(out, size, "%02d:%02d.%02d", static_cast<int>(t / 6000), static_cast<int>(t % 6000 / 100),
                static_cast<int>(t % 100));
}

int StageMenu_ListPosition(int bestPlace, int current) {
  if (bestPlace < kStageMenuListRows) return current > kStageMenuListPositions - 1 ? kStageMenuListPositions - 1 : current;
  const int top = bestPlace - (kStageMenuListRows - 1);
  return top > kStageMenuListPositions - 1 ? kStageMenuListPositions - 1 : top;
}

void StageMenu_StoreResults() {
  StageMenuState& s = gsStageMenu;
  s.newRecord = s.bestRun = 0;
  const char* first = PlayerSlot_GetName(0);
  if (GameInfo_GetGameMode() == 4 || GameInfo_GetActiveBonusMask() != 0 || GameInfo_GetDuelCatchUp() ||
      RaceClock_IsExpired() || (first && std::strncmp(first, "DEM", 3) == 0))
    return;
  // The challenge modes' results are not kept yet.
  if (Session_IsChallengeMode()) return;
  const int mode = GameInfo_GetGameMode();
  const int turn = Session_GetTurnPlayer();
  for (int i = 0; i < Session_GetLocalRacerCount(); ++i) {
    const int slot = turn + i;
    const int32_t t = RaceClock_GetFinishTime(i);
    if (t <= 0) continue;
    const int place = Results_GetDriverPlaceAtFinish(slot);
    Results_SetStageTime(slot, t);
    if (mode == 0 || mode == 1) {
      if (Session_GetStage() == 0) Results_ClearStageCounter(slot);
      Results_CountStage(slot, place != 0);
    }
    Records_UpdateStageBest(slot, Records_GetFlags(slot));
    const char* name = PlayerSlot_GetName(slot);
    int splits[10];
    for (int line = 0; line < 10; ++line) splits[line] = RaceClock_GetLineTime(i, line);
    if (Records_UpdateStageTable(slot, name ? name : "", splits)) s.newRecord = 1;
    if (Records_IsGameBestStage(slot)) s.bestRun = 1;
  }
}

void StageMenu_SetupPostStage(int rebuild) {
  StageMenuState& s = gsStageMenu;
  CopyHolder(s.recordHolder);
  for (int i = 0; i < 10; ++i) s.recordSplits[i] = Records_GetLastSplit(i);
  const int e = StageRecordIndex();
  const RecordTable* table = GameInfo_GetRecordTable();
  s.recordSplits[9] = e >= 0 && table ? static_cast<int32_t>(table->stageBest[e].word >> 7 & 0xFFFF) : 0;
  if (!rebuild) GameInfo_SetMenuInputMode(1);
  Menu_ResetNavigator();
  const int mode = GameInfo_GetGameMode();
  s.lastStageOfRally = (mode == 0 || mode == 1) &&
                       Session_GetStage() == Session_GetLastStageIndex(Session_GetRally(), GameInfo_GetDifficulty());
  s.lastTurnPlayer = !TakesTurns() || Session_GetTurnPlayer() + 1 == GameInfo_GetPlayerCount();
  s.ended = 0;
  BuildEndMenu(0, nullptr);
  BuildMenus();
  StageMenu_StoreResults();
  if (mode != 4) CopyHolder(s.newRecordHolder);
  else s.newRecordHolder[0] = '\0';

  StageMenus& m = M();
  Menu* head = s.newRecord ? &m.record : &m.results;
  if (Session_IsTimeTrial() && GameInfo_GetGhostEnabled() && s.bestRun) Ghost_SetPendingSwap(0);
  ChainTail(head);
  for (Menu* menu : {&m.end, &m.leaveConfirm})
    if (MenuItem* leave = Menu_FindItem(menu, kLeaveItem)) leave->textId = static_cast<int16_t>(LeaveText(mode));
  s.next = GameInfo_GetAutoFinish() ? &m.autoFinish : rebuild ? &m.wait : &m.caption;
  s.current = nullptr;
  s.drawn = nullptr;
  s.blankFrames = 0;
}

int StageMenu_Input() {
  StageMenuState& s = gsStageMenu;
  s.current = s.next;
  if (!s.current) return 0;
  // While a chosen entry's fade runs nothing else can be chosen.
  if (Fade_IsActive(0)) return 0;
  uint32_t slots = 1u;  // player 1's keyboard and pad: their presses since the last step
  const int device = Input_GetRowDevice(0);
  if (device >= 0 && device < 8) slots |= 1u << device;
  Input_LatchNewPresses(slots);
  Input_PostPoll();
  ControllerSlot* slot = Input_GetSlot(0);
  if (slot) Input_MergeRowIntoSlot(0, slot);
  uint32_t mask = slot && slot->type != -1 ? slot->newPress : 0;
  if (s.current == &M().caption) mask &= ~kMenuBackButton;
  if (s.current == &M().standings) mask &= kMenuUp | kMenuDown | kMenuConfirm | kMenuBackButton;
  Menu_SetInputs(s.current, 1, 1, 1, 1);
  if (Menu* next = Menu_Navigate(s.current, mask)) s.next = next;
  if (!s.ended) return 0;
  s.ended = 0;
  return 1;
}

void StageMenu_EndReplay() {
  for (int i = 0; i < Session_GetLocalRacerCount(); ++i) Damage_SaveToPlayer(i);
  if (SequenceMachine* machine = Race_GetMachine()) {
    for (int i = 0; i < machine->slotCount; ++i) {
      Seq_PostEvent(machine, static_cast<uint8_t>(i), 0, 2);
      Replay_StopPlayback(Replay_GetSlot(i));
    }
  }
  if (Session_IsTimeTrial() && GameInfo_GetGhostEnabled()) Ghost_StopPlayback();
  if (GameInfo_GetGameMode() == 4) {
    const KnockoutBracket* b = Bracket_GetBracket();
    if (b && (b->control & kKnockoutContinueBit)) Race_RequestContinue();
    else Race_RequestLeave();
  }
}

int StageMenu_IsReplayCaption() { return gsStageMenu.current == &M().caption; }

void StageMenu_Draw() {
  StageMenuState& s = gsStageMenu;
  UiScale_BeginMenuOverlay();
  if (s.current != s.drawn && s.current != &M().caption) {
    s.drawn = s.current;
    s.blankFrames = 2;
  }
  if (s.current == s.drawn && s.blankFrames > 0) {
    StageMenu_DrawPanel();
    Font_SetLayer(2);
    --s.blankFrames;
  } else if (s.current) {
    Menu_CallDisplay(s.current);
  }
  UiScale_EndMenuOverlay();
}
