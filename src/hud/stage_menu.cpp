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
#include "hud/imports.h"
#include "hud/post_screens_internal.h"
#include "hud/stage_menu_internal.h"
#include "input/input.h"
#include "race/imports.h"
#include "race/race.h"
#include "race/replay.h"
#include "race/route.h"
#include "ui/ui.h"

StageMenus gsStageMenus{};
StageMenuState gsStageMenu{};

namespace {

constexpr int16_t kLeaveItem = kStageMenuLeaveItem, kMainMenuItem = kStageMenuMainMenuItem,
                  kNextPlayerItem = kStageMenuNextPlayerItem, kChatItem = kStageMenuChatItem;

StageMenus& M() { return gsStageMenus; }

bool TakesTurns() { return GameInfo_GetTakeTurns() != 0; }
bool NetworkGame() { return GameInfo_IsNetworkGame() != 0; }
// The host's side of an entry: only a network game's host tells the other machines.
bool NetworkHost() { return NetworkGame() && gsHudImports.netIsHost(); }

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
constexpr uint32_t kFadeBlack = 0;
constexpr uint32_t kKnockoutContinueBit = 1u << 23;

void PostToRace(int event, int priority) {
  SequenceMachine* machine = Race_GetMachine();
  if (!machine) return;
  for (int i = 0; i < machine->slotCount; ++i) Seq_PostEvent(machine, static_cast<uint8_t>(i), event, priority);
}

// Ending the event or leaving fades to black, but for a rally's or a championship's stages.
uint32_t LeaveColour() {
  const int mode = GameInfo_GetGameMode();
  return mode == 0 || mode == 1 || mode == 8 ? kFadePale : kFadeBlack;
}

// The screens fade out and back in; the action runs once, on slot 0, when they are
// covered. Every racer's screen, or only this machine's first one. The choice is told
// to the replay at once so that it takes no further presses.
void Fade(FadeCallback midpoint, uint32_t colour, bool allSlots) {
  const int cars = allSlots && Car_GetActiveCount() > 0 ? Car_GetActiveCount() : 1;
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

void LeaveNetworkSession() {
  if (!NetworkGame()) return;
  gsHudImports.netDestroyLocalPlayer();
  gsHudImports.netCloseSession();
  gsHudImports.setQuitToMenuFlag();
}

// ---- What happens once the screen is covered ----

void StageMenu_QuitToMenusAfterFade(int) {
  PostToRace(1, 3);
  Race_RequestLeave();
  Race_RequestMainMenu();
  PauseMenu_Close();
}

void StageMenu_EndEventAfterFade(int) {
  PostToRace(1, 3);
  Race_RequestLeave();
  PauseMenu_Close();
}

void StageMenu_ContinueOfflineAfterFade(int) {
  PostToRace(1, 3);
  MarkKnockoutContinue();
  Race_RequestContinue();
  PauseMenu_Close();
  LeaveNetworkSession();
}

void StageMenu_ContinueAfterFade(int) {
  PostToRace(1, 3);
  MarkKnockoutContinue();
  Race_RequestContinue();
  PauseMenu_Close();
}

void StageMenu_ContinueLeaveSessionAfterFade(int) {
  PostToRace(1, 3);
  MarkKnockoutContinue();
  LeaveNetworkSession();
  Race_RequestContinue();
}

void StageMenu_LeaveRaceAfterFade(int) {
  if (PauseMenu_IsOpen()) PauseMenu_Close();
  PostToRace(1, 3);
  if (NetworkHost()) {
    gsHudImports.netUpdateLeaderboardNames();
    gsHudImports.netSendContinue();
  }
  gsHudImports.rosterBuildLobbyList();
  Race_RequestContinue();
}

void StageMenu_LeaveAfterFade(int) {
  PostToRace(1, 3);
  Race_RequestLeave();
}

void StageMenu_MainMenuAfterFade(int) {
  PostToRace(1, 3);
  Race_RequestLeave();
  Race_RequestMainMenu();
}

void StageMenu_RestartAfterFade(int) {
  StageMenu_EndReplay();
  Race_ClearEndReplayStarted();
  GameInfo_SetMenuInputMode(0);
}

bool Knockout() { return GameInfo_GetGameMode() == 4; }
MenuItemCallback EntryAction(MenuItemCallback own) { return Knockout() ? StageMenu_EndChosen : own; }

void StageMenu_GoToNext(Menu*, MenuItem* item) { Menu_GoTo(item->submenu); }

void AutoFinishMenu_Enter(Menu*, int) {
  StageMenu_EndReplay();
  GameInfo_SetMenuInputMode(0);
}

// The championship is over: its last screen starts the restart (into the end run) as soon
// as it shows. In the end run itself the screen stands until its confirm.
void ChampionshipEndMenu_Enter(Menu*, int) {
  if (!Session_IsChampionshipEnd()) StageMenu_Restart(nullptr, nullptr);
}

void ConfirmMenu_Enter(Menu* menu, int) { Menu_SetCursor(menu, menu->itemCount - 1); }

void InitScreen(Menu* menu, Menu* parent, int vertical) {
  Menu_Init(menu, nullptr, 0, 0, parent, nullptr, 1, 0, vertical);
}

using Display = void (*)(Menu*);
using Enter = void (*)(Menu*, int);

void Screen(Menu* menu, Menu* next, Menu* parent, Display display, Enter enter = nullptr,
            MenuItemCallback confirm = nullptr) {
  InitScreen(menu, parent, 0);
  Menu_AddSubmenuItem(menu, nullptr, -1, next, confirm, -1);
  Menu_SetCallbacks(menu, enter, nullptr, display, nullptr);
  Menu_ResetCursor(menu);
}

// A list screen: up and down move the list, confirm goes on to the next screen.
void ListScreen(Menu* menu, int positions, Menu* parent, Display display, Enter enter) {
  InitScreen(menu, parent, 0);
  Menu_AddOptionItem(menu, nullptr, -1, positions, 0, 0, 0, StageMenu_GoToNext, -1);
  Menu_SetCallbacks(menu, enter, nullptr, display, nullptr);
  Menu_ResetCursor(menu);
}

Menu* StageEndFor() { return NetworkGame() ? &M().networkEnd : &M().end; }

void Link(Menu* from, Menu* to) {
  from->items[0].submenu = to;
  if (to) to->parent = from;
}

// The chain as it is built: each screen added follows the last and goes back to it.
struct Chain {
  Menu* last;
  void Then(Menu* menu) {
    Link(last, menu);
    last = menu;
  }
  // A freshly built stage-end menu after the last screen; back leads to `parent`.
  void End(int restart, Menu* parent) {
    StageMenu_BuildEndMenu(restart, parent);
    last->items[0].submenu = &M().end;
  }
  void NetEnd(int restart, Menu* parent) {
    StageMenu_BuildNetworkEndMenu(restart, parent);
    last->items[0].submenu = &M().networkEnd;
  }
  // The stage-end menu of the set-up's start: no restart entry.
  void DefaultEnd() { Link(last, &M().end); }
};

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

// The players hold the driver numbers from 15 down, one each.
bool PlayerWithinFirstSix() {
  int best = 16;
  for (int i = 0; i < GameInfo_GetPlayerCount() && i < 16; ++i) {
    const int place = Standings_GetDriverTimePlace(15 - i);
    if (place < best) best = place;
  }
  return best < 6;
}

// The last screen before the first list screen, linked to that list screen.
Menu* ResultHead() {
  StageMenus& m = M();
  const StageMenuState& s = gsStageMenu;
  Menu* list = nullptr;
  Menu* head = s.newRecord ? &m.record : &m.results;
  if (!Session_IsChallengeMode()) {
    list = !NetworkGame() ? &m.standings : GameInfo_GetGameMode() == 10 ? &m.networkLobby : &m.networkResults;
  } else if (NetworkGame()) {
    list = &m.networkCircuitResults;
  } else {
    list = &m.circuitResults;
    const int rule = Session_GetRaceRule();
    const bool skipsResults = rule == 1 || rule == 2;
    // Without a new record the rule alone leaves the stage's times out; with one, only
    // when the rules are on.
    if (skipsResults && (!s.newRecord || Session_AreRaceRulesOn())) head = &m.caption;
  }
  if (s.newRecord) m.results.items[0].submenu = &m.record;
  Link(head, list);
  return head;
}

// Awards follow the anchor screen when the awards were earned and the anchor leads on.
void InsertAwards(Menu* anchor) {
  Menu* after = anchor->items[0].submenu;
  if (!gsStageMenu.award || !after) return;
  Menu* awards = &M().awards;
  awards->items[0].submenu = after;
  after->parent = awards;
  awards->parent = anchor;
  anchor->items[0].submenu = awards;
}

void RallyChain(Menu* head, int mode) {
  StageMenus& m = M();
  StageMenuState& s = gsStageMenu;
  Chain c{head};
  if (!s.lastTurnPlayer) {
    c.End(1, head);
    return;
  }
  c.Then(&m.standings);
  c.Then(&m.rallyStandings);
  if (!s.lastStageOfRally) {
    c.End(1, &m.rallyStandings);
    return;
  }
  const bool firstSix = PlayerWithinFirstSix();
  if (mode == 1) {
    if (firstSix) c.Then(&m.rallySummary);
    c.End(0, &m.rallyStandings);
  } else if (!firstSix) {
    c.Then(&m.rallyPoints);
    c.Then(&m.rallySummary);
    c.End(0, &m.rallySummary);
  } else {
    c.Then(&m.rallyPoints);
    c.Then(&m.rallySummary);
    c.Then(&m.championshipStandings);
    if (Session_GetRally() == 7) {
      c.Then(&m.championshipResult);
      c.Then(&m.championshipEnd);
      StageMenu_BuildEndMenu(0, &m.championshipResult);  // built, but the chain ends in the restart
      s.championshipEndReveal = 0;
    } else {
      c.End(1, &m.championshipStandings);
    }
  }
  InsertAwards(&m.rallySummary);
}

// The chain after the result head for the game mode.
void ChainTail(Menu* head, int mode) {
  StageMenus& m = M();
  StageMenuState& s = gsStageMenu;
  Chain c{head};
  switch (mode) {
    case 0:
    case 1:
      RallyChain(head, mode);
      break;
    case 2:
      if (TakesTurns() && !s.lastTurnPlayer) {
        c.End(1, head);
      } else {
        c.Then(&m.standings);
        if (TakesTurns()) c.DefaultEnd();
        else c.End(0, &m.standings);
      }
      break;
    case 3:
      if (!TakesTurns()) {
        c.End(0, head);
        break;
      }
      {
        const int turn = Session_GetTurnPlayer();
        if (turn >= 0 && turn < 4) {
          s.turnTimes[turn] = RaceClock_GetLineTime(0, Stage_GetFinishLineIndex());
          s.turnOrder[turn] = static_cast<uint8_t>(turn);
        }
      }
      if (!s.lastTurnPlayer) {
        c.End(1, head);
      } else {
        StageMenu_SortTurnTimes();
        c.Then(&m.takeTurnsResults);
        c.End(0, &m.takeTurnsResults);
      }
      break;
    case 4: {
      // The race stored the heat's result before the set-up, and the bracket has moved on.
      s.knockoutHeat = Knockout_GetFinishedHeat();
      const KnockoutBracket* b = Bracket_GetBracket();
      const uint32_t both = 0x20u | 0x400000u;
      const int restart = b && (b->control & both) == both ? 0 : Bracket_IsHumanStillIn() != 0;
      c = Chain{&m.results};
      Link(&m.caption, &m.results);
      c.Then(&m.knockoutHeat);
      c.End(restart, &m.knockoutHeat);
      break;
    }
    case 5:
      c.Then(&m.circuitResults);
      if (Session_GetChallengeGroup() == 2) {
        c.DefaultEnd();
      } else {
        c.Then(&m.circuitPoints);
        c.Then(&m.arcadeStandings);
        if (Session_GetChallengeNumber() == 2) {
          c.Then(&m.arcadeFinal);
          c.DefaultEnd();
        } else {
          c.End(1, &m.arcadeStandings);
        }
      }
      InsertAwards(&m.arcadeStandings);
      break;
    case 6:
    case 7:
      c.Then(&m.circuitResults);
      c.DefaultEnd();
      break;
    case 8:
      c.Then(&m.networkResults);
      c.Then(&m.networkOverall);
      if (Session_GetStage() == Session_GetLastStageIndex(Session_GetRally(), 2)) {
        c.Then(&m.networkRallyStandings);
        c.NetEnd(0, &m.networkRallyStandings);
      } else {
        c.NetEnd(1, &m.networkOverall);
      }
      break;
    case 9:
      c.Then(&m.networkResults);
      c.NetEnd(0, &m.networkResults);
      break;
    case 10:
      c.Then(&m.networkLobby);
      m.networkLobby.parent = &m.results;
      c.NetEnd(0, &m.networkLobby);
      break;
    case 11:
    case 12:
      c.Then(&m.networkCircuitResults);
      c.NetEnd(0, &m.networkCircuitResults);
      break;
    default:
      c.DefaultEnd();
      break;
  }
}

// The screen's name for the race trace, which follows the chain as it is paged.
const char* ScreenName(const Menu* menu) {
  const StageMenus& m = M();
  const struct {
    const Menu* menu;
    const char* name;
  } names[] = {
      {&m.caption, "caption"}, {&m.wait, "wait"}, {&m.results, "results"},
      {&m.takeTurnsResults, "turn times"}, {&m.record, "record"}, {&m.standings, "stage standings"},
      {&m.networkResults, "network results"}, {&m.networkLobby, "network lobby"},
      {&m.rallyStandings, "rally standings"}, {&m.networkOverall, "network overall"},
      {&m.rallyPoints, "rally points"}, {&m.rallySummary, "rally summary"},
      {&m.networkRallyStandings, "network rally standings"}, {&m.championshipStandings, "championship standings"},
      {&m.championshipResult, "championship result"}, {&m.championshipEnd, "championship end"},
      {&m.circuitResults, "circuit results"}, {&m.networkCircuitResults, "network circuit results"},
      {&m.circuitPoints, "circuit points"}, {&m.arcadeStandings, "arcade standings"},
      {&m.arcadeFinal, "arcade final"}, {&m.knockoutHeat, "knockout heat"}, {&m.awards, "awards"},
      {&m.end, "stage end"}, {&m.networkEnd, "network stage end"}, {&m.autoFinish, "auto finish"},
      {&m.leaveConfirm, "leave confirm"}, {&m.continueConfirm, "continue confirm"},
      {&m.networkContinueConfirm, "network continue confirm"},
  };
  for (const auto& n : names)
    if (n.menu == menu) return n.name;
  return "other";
}

const Menu* gpTracedScreen = nullptr;

// An entry was chosen since the last step: the race stops taking presses for the replay.
int TakeEnded() {
  if (!gsStageMenu.ended) return 0;
  gsStageMenu.ended = 0;
  return 1;
}

}  // namespace

// ---- Entry actions ----

void StageMenu_EndEvent(Menu*, MenuItem*) {
  Fade(StageMenu_EndEventAfterFade, LeaveColour(), true);
  if (NetworkHost() && GameInfo_GetGameMode() != 10) {
    gsHudImports.rosterClearFinishedFlags();
    gsHudImports.netSendEndStage();
  }
}

void StageMenu_QuitToMenus(Menu*, MenuItem*) {
  Fade(StageMenu_QuitToMenusAfterFade, kFadePale, true);
  if (NetworkHost() && GameInfo_GetGameMode() != 10) gsHudImports.netSendQuitEvent();
}

void StageMenu_ContinueOffline(Menu*, MenuItem*) { Fade(StageMenu_ContinueOfflineAfterFade, kFadePale, true); }

void StageMenu_Continue(Menu*, MenuItem*) {
  Fade(StageMenu_ContinueAfterFade, kFadePale, true);
  if (NetworkHost()) {
    gsHudImports.netUpdateLeaderboardNames();
    gsHudImports.netSendContinue();
  }
}

void StageMenu_ContinueLeaveSession(Menu*, MenuItem*) {
  Fade(StageMenu_ContinueLeaveSessionAfterFade, kFadePale, true);
}

// The host's continue message goes out with the action itself, once the screen is covered.
void StageMenu_NetworkContinue(Menu*, MenuItem*) { Fade(StageMenu_LeaveRaceAfterFade, kFadePale, false); }

// A network game restarts on each machine by its own fade: the host's message starts
// the others'.
void StageMenu_Restart(Menu*, MenuItem*) {
  Fade(StageMenu_RestartAfterFade, kFadePale, !NetworkGame());
  if (NetworkHost()) gsHudImports.netSendRestartStage();
}

void StageMenu_Leave(Menu*, MenuItem*) {
  Fade(StageMenu_LeaveAfterFade, LeaveColour(), true);
  const int mode = GameInfo_GetGameMode();
  if (NetworkHost() && mode != 10 && mode != 12) {
    gsHudImports.rosterClearFinishedFlags();
    gsHudImports.netSendEndStage();
  }
}

void StageMenu_MainMenu(Menu*, MenuItem*) {
  Fade(StageMenu_MainMenuAfterFade, kFadePale, true);
  if (NetworkHost() && GameInfo_GetGameMode() != 10) gsHudImports.netSendQuitEvent();
}

// ---- Building ----

void StageMenu_BuildMenus() {
  StageMenus& m = M();
  Screen(&m.caption, &m.results, nullptr, ReplayCaptionMenu_Display);
  Screen(&m.wait, &m.caption, nullptr, ReplayWaitMenu_Display);
  Screen(&m.results, &m.record, &m.caption, StageResultsMenu_Display);
  Screen(&m.takeTurnsResults, &m.end, &m.caption, TakeTurnsResultsMenu_Display);
  Screen(&m.record, &m.standings, &m.results, StageRecordMenu_Display, StandingsListMenu_Enter);
  ListScreen(&m.standings, kStageMenuListPositions, nullptr, StageStandingsMenu_Display, StandingsListMenu_Enter);
  ListScreen(&m.networkResults, 8, nullptr, NetworkStageResultsMenu_Display, NetworkResultsListMenu_Enter);
  Screen(&m.networkLobby, nullptr, nullptr, NetworkLobbyMenu_Display);
  ListScreen(&m.rallyStandings, kStageMenuListPositions, &m.standings, RallyStandingsMenu_Display,
             StandingsListMenu_Enter);
  ListScreen(&m.networkOverall, kStageMenuListPositions, &m.networkResults, NetworkOverallResultsMenu_Display,
             NetworkResultsListMenu_Enter);
  ListScreen(&m.rallyPoints, kStageMenuListPositions, &m.rallyStandings, RallyPointsMenu_Display,
             StandingsListMenu_Enter);
  Screen(&m.rallySummary, nullptr, &m.rallyPoints, RallySummaryMenu_Display);
  Screen(&m.networkRallyStandings, nullptr, &m.networkOverall, NetworkRallyStandingsMenu_Display);
  ListScreen(&m.championshipStandings, kStageMenuListPositions, &m.rallySummary, ChampionshipStandingsMenu_Display,
             StandingsListMenu_Enter);
  Screen(&m.championshipResult, &m.championshipEnd, &m.championshipStandings, ChampionshipResultMenu_Display);
  Screen(&m.championshipEnd, nullptr, &m.championshipResult, ChampionshipResultMenu_Display,
         ChampionshipEndMenu_Enter, StageMenu_Restart);
  Screen(&m.circuitResults, nullptr, nullptr, CircuitResultsMenu_Display);
  Screen(&m.networkCircuitResults, nullptr, nullptr, NetworkCircuitResultsMenu_Display);
  Screen(&m.circuitPoints, nullptr, &m.circuitResults, CircuitResultsMenu_Display);
  Screen(&m.arcadeStandings, nullptr, &m.circuitPoints, ArcadeStandingsMenu_Display);
  Screen(&m.arcadeFinal, &m.end, &m.arcadeStandings, ArcadeFinalMenu_Display);
  const int mode = GameInfo_GetGameMode();
  if (mode == 4) Screen(&m.knockoutHeat, &m.end, &m.results, KnockoutHeatMenu_Display);
  Screen(&m.awards, &m.end, nullptr, AwardsMenu_Display);

  Menu* stageEnd = StageEndFor();
  InitScreen(&m.leaveConfirm, stageEnd, 1);
  Menu_AddSubmenuItem(&m.leaveConfirm, nullptr, -1, nullptr, EntryAction(StageMenu_Leave), kLeaveItem);
  if (mode == 2 || mode == 3)
    Menu_AddSubmenuItem(&m.leaveConfirm, nullptr, 139, nullptr, EntryAction(StageMenu_MainMenu), kMainMenuItem);
  Menu_AddBackItem(&m.leaveConfirm, nullptr, 166, nullptr, -1);
  Menu_SetCallbacks(&m.leaveConfirm, ConfirmMenu_Enter, nullptr, StageEndMenu_Display, nullptr);
  Menu_ResetCursor(&m.leaveConfirm);
  InitScreen(&m.continueConfirm, stageEnd, 1);
  Menu_AddSubmenuItem(&m.continueConfirm, nullptr, 168, nullptr, EntryAction(StageMenu_ContinueLeaveSession),
                      kLeaveItem);
  Menu_AddBackItem(&m.continueConfirm, nullptr, 170, nullptr, -1);
  Menu_SetCallbacks(&m.continueConfirm, ConfirmMenu_Enter, nullptr, StageEndMenu_Display, nullptr);
  Menu_ResetCursor(&m.continueConfirm);
  InitScreen(&m.networkContinueConfirm, &m.networkEnd, 1);
  Menu_AddSubmenuItem(&m.networkContinueConfirm, nullptr, 246, nullptr, StageMenu_NetworkContinue, kLeaveItem);
  Menu_AddBackItem(&m.networkContinueConfirm, nullptr, 170, nullptr, -1);
  Menu_SetCallbacks(&m.networkContinueConfirm, ConfirmMenu_Enter, nullptr, StageEndMenu_Display, nullptr);
  Menu_ResetCursor(&m.networkContinueConfirm);
  InitScreen(&m.autoFinish, nullptr, 0);
  Menu_SetCallbacks(&m.autoFinish, AutoFinishMenu_Enter, nullptr, StageEndMenu_Display, nullptr);
}

void StageMenu_BuildEndMenu(int restart, Menu* parent) {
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
  Menu_SetCallbacks(end, nullptr, nullptr, StageEndMenu_Display, nullptr);
  Menu_ResetCursor(end);
}

void StageMenu_BuildNetworkEndMenu(int restart, Menu* parent) {
  StageMenus& m = M();
  gsStageMenu.chatLastCursor = -1;
  Menu* end = &m.networkEnd;
  InitScreen(end, parent, 1);
  Menu_AddActionItem(end, nullptr, -1, nullptr, kChatItem);  // the chat line
  const bool host = gsHudImports.netIsHost() != 0;
  const int mode = GameInfo_GetGameMode();
  if (restart) {
    if (host) {
      Menu_AddActionItem(end, nullptr, 31, StageMenu_Restart, -1);
      Menu_AddSubmenuItem(end, nullptr, -1, &m.leaveConfirm, nullptr, kLeaveItem);
      Menu_AddSubmenuItem(end, nullptr, 246, &m.networkContinueConfirm, nullptr, -1);
    }
    Menu_AddSubmenuItem(end, nullptr, 45, &m.continueConfirm, nullptr, -1);
  } else {
    if (host) {
      if (mode != 12) Menu_AddSubmenuItem(end, nullptr, -1, nullptr, StageMenu_Leave, kLeaveItem);
      if (mode == 9 || mode == 10) Menu_AddSubmenuItem(end, nullptr, 139, nullptr, StageMenu_MainMenu, kMainMenuItem);
      Menu_AddSubmenuItem(end, nullptr, 246, nullptr, StageMenu_NetworkContinue, -1);
    } else if (mode == 10) {
      Menu_AddSubmenuItem(end, nullptr, -1, nullptr, StageMenu_Leave, kLeaveItem);
      Menu_AddSubmenuItem(end, nullptr, 139, nullptr, StageMenu_MainMenu, kMainMenuItem);
    }
    Menu_AddSubmenuItem(end, nullptr, 168, nullptr, StageMenu_ContinueLeaveSession, -1);
  }
  Menu_SetCallbacks(end, NetworkStageEndMenu_Enter, NetworkStageEndMenu_Update, NetworkStageEndMenu_Display,
                    nullptr);
  Menu_ResetCursor(end);
}

void StageMenu_SortTurnTimes() {
  StageMenuState& s = gsStageMenu;
  const auto timed = [](int32_t t) { return t != 0 && t < 65535; };
  const int last = Session_GetTurnPlayer() < 3 ? Session_GetTurnPlayer() : 3;
  for (int i = 0; i <= last; ++i) {
    int best = -1;
    for (int j = i; j <= last; ++j)
      if (timed(s.turnTimes[j]) && (best < 0 || s.turnTimes[j] < s.turnTimes[best])) best = j;
    if (best < 0) break;
    // Moving the pick up keeps the untimed turns in their order behind the timed ones.
    const int32_t t = s.turnTimes[best];
    const uint8_t who = s.turnOrder[best];
    for (int j = best; j > i; --j) {
      s.turnTimes[j] = s.turnTimes[j - 1];
      s.turnOrder[j] = s.turnOrder[j - 1];
    }
    s.turnTimes[i] = t;
    s.turnOrder[i] = who;
  }
}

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

namespace {
// The award bits that show the awards screen after a challenge.
bool HasChallengeAward(int player) {
  return (Race_GetPlayerAwards(player) & (0x80u | 0x2000u | 0x1800u | 0x300u | 0x400u)) != 0;
}
bool HasRallyAward(int player) { return (Race_GetPlayerAwards(player) & (0x80u | 0x2000u)) != 0; }
}  // namespace

void StageMenu_StoreResults() {
  StageMenuState& s = gsStageMenu;
  s.newRecord = s.bestRun = s.award = 0;
  const char* first = PlayerSlot_GetName(0);
  if (GameInfo_GetGameMode() == 4 || GameInfo_GetActiveBonusMask() != 0 || GameInfo_GetDuelCatchUp() ||
      RaceClock_IsExpired() || (first && std::strncmp(first, "DEM", 3) == 0))
    return;
  const int mode = GameInfo_GetGameMode();
  const int turn = Session_GetTurnPlayer();
  for (int i = 0; i < Session_GetLocalRacerCount(); ++i) {
    const int slot = turn + i;
    const int32_t t = RaceClock_GetFinishTime(i);
    if (t <= 0) continue;
    if (!Session_IsChallengeMode()) {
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
    if (mode == 5) {
      // The group's last challenge settles its standings.
      if (Session_GetChallengeNumber() == 2) {
        Results_SetChallenge(slot, Standings_GetPlayerPlace(i), Standings_GetPlayerPoints(i),
                             Standings_GetPlayerTime(i));
        Records_UpdateChallengeBest(slot, Records_GetFlags(slot));
        const char* name = PlayerSlot_GetName(slot);
        Records_UpdateChallengeTable(slot, name ? name : "");
      }
      if (HasChallengeAward(i)) s.award = 1;
    }
  }
  if (!s.lastTurnPlayer || !s.lastStageOfRally) return;
  // The rally is over for every player: its result, and at the championship's last rally
  // the championship's, go into the profiles and the tables.
  const bool championshipOver = mode == 0 && Session_GetRally() == 7;
  for (int i = 0; i < GameInfo_GetPlayerCount(); ++i) {
    const int driver = Results_GetPlayerDriver(i);
    const int time = Standings_GetDriverTime(driver), place = Standings_GetDriverTimePlace(driver);
    const char* name = PlayerSlot_GetName(i);
    Results_SetRally(i, time, place, Standings_GetDriverPoints(driver));
    if (mode == 0) {
      if (Session_GetRally() == 0) Results_ClearChampPoints(i);
      Results_AddChampPoints(i, time, place);
    }
    Records_UpdateRallyBest(i, Records_GetFlags(i));
    Records_UpdateRallyTable(i, name ? name : "");
    if (HasRallyAward(i)) s.award = 1;
    if (championshipOver) {
      Results_SetChampionship(i, Standings_GetDriverPointsPlace(driver), Standings_GetDriverPoints(driver));
      Records_UpdateChampBest(i, Records_GetFlags(i));
      Records_UpdateChampTable(i, name ? name : "");
    }
  }
}

void StageMenu_SetupPostStage(int rebuild) {
  StageMenuState& s = gsStageMenu;
  StageMenus& m = M();
  const int mode = GameInfo_GetGameMode();
  // A new host builds the chain again for its own entries: the stage's penalty, its
  // results and what they were measured against were all settled the first time, and
  // storing them again would count the run twice in the profiles.
  if (!rebuild) {
    const int caught = Race_GetCaughtCar();
    if (caught != 255) Race_AddPlayerSeconds(caught, 180);  // the catch's penalty on its race time
    CopyHolder(s.recordHolder);
    for (int i = 0; i < 10; ++i) s.recordSplits[i] = Records_GetLastSplit(i);
    const int e = StageRecordIndex();
    const RecordTable* table = GameInfo_GetRecordTable();
    s.recordSplits[9] = e >= 0 && table ? static_cast<int32_t>(table->stageBest[e].word >> 7 & 0xFFFF) : 0;
    GameInfo_SetMenuInputMode(1);
  }
  Menu_ResetNavigator();
  s.lastStageOfRally = (mode == 0 || mode == 1) &&
                       Session_GetStage() == Session_GetLastStageIndex(Session_GetRally(), GameInfo_GetDifficulty());
  s.lastTurnPlayer = !TakesTurns() || Session_GetTurnPlayer() + 1 == GameInfo_GetPlayerCount();
  s.ended = 0;
  s.endMenuShown = 0;
  StageMenu_BuildEndMenu(0, nullptr);
  StageMenu_BuildMenus();
  if (!rebuild) {
    StageMenu_StoreResults();
    if (mode != 4) CopyHolder(s.newRecordHolder);
    else s.newRecordHolder[0] = '\0';
    if (Session_IsTimeTrial() && GameInfo_GetGhostEnabled() && s.bestRun) Ghost_SetPendingSwap(0);
  }

  ChainTail(ResultHead(), mode);
  const int16_t leaveText = static_cast<int16_t>(LeaveText(mode));
  for (Menu* menu : {&m.leaveConfirm, &m.end, &m.networkEnd})
    if (MenuItem* leave = Menu_FindItem(menu, kLeaveItem)) leave->textId = leaveText;
  s.next = GameInfo_GetAutoFinish() ? &m.autoFinish : rebuild ? &m.wait : &m.caption;
  s.current = nullptr;
  gpTracedScreen = nullptr;
  s.drawn = nullptr;
  s.blankFrames = 0;
}

int StageMenu_Input() {
  StageMenuState& s = gsStageMenu;
  s.current = s.next;
  if (!s.current) return 0;
  if (s.current != gpTracedScreen) {
    gpTracedScreen = s.current;
    RaceTrace_Line("stage screen %s", ScreenName(s.current));
  }
  uint32_t slots = 1u;  // player 1's keyboard and pad: their presses since the last step
  const int device = Input_GetRowDevice(0);
  if (device >= 0 && device < 8) slots |= 1u << device;
  Input_LatchNewPresses(slots);
  Input_PostPoll();
  ControllerSlot* slot = Input_GetSlot(0);
  if (slot) Input_MergeRowIntoSlot(0, slot);
  // While any local racer's fade covers or uncovers the screen the presses are dropped,
  // not kept for later; a chosen entry's fade runs on slot 0.
  if (Fade_IsActive(0)) return 0;
  for (int i = 1; i < Session_GetLocalRacerCount() && i < 8; ++i)
    if (Fade_IsActive(i)) return 0;
  uint32_t mask = slot && slot->type != -1 ? slot->newPress : 0;
  if (Session_IsChampionshipEnd()) {
    mask &= kMenuConfirm;
    // The caption over the finished end replay reveals itself once.
    if (!Replay_IsActive(0)) StageMenu_StartChampionshipEndTween();
  }
  if (s.current == &M().caption) mask &= ~kMenuBackButton;
  mask = StageMenu_ScrollInput(s.current, mask);
  // Typing into the chat line keeps the menu's own inputs off.
  if (!(s.current == &M().networkEnd && gsChat.active)) Menu_SetInputs(s.current, 1, 1, 1, 1);
  if (Menu* next = Menu_Navigate(s.current, mask)) s.next = next;
  return TakeEnded();
}

void StageMenu_EndReplay() {
  for (int i = 0; i < Session_GetLocalRacerCount(); ++i) Damage_SaveToPlayer(i);
  if (SequenceMachine* machine = Race_GetMachine()) {
    for (int i = 0; i < machine->slotCount; ++i) {
      Seq_PostEvent(machine, static_cast<uint8_t>(i), 0, 2);
      Replay_Stop(Replay_GetSlot(i));
    }
  }
  if (Session_IsTimeTrial() && GameInfo_GetGhostEnabled()) Ghost_StopPlayback();
  if (GameInfo_GetGameMode() == 4) {
    const KnockoutBracket* b = Bracket_GetBracket();
    if (b && (b->control & kKnockoutContinueBit)) {
      Race_RequestContinue();
    } else {
      Race_SetKnockoutLeave();
      Race_RequestLeave();
    }
  }
}

int StageMenu_IsReplayCaption() { return gsStageMenu.current == &M().caption; }

void StageMenu_StartEndMenu() {
  StageMenuState& s = gsStageMenu;
  StageMenus& m = M();
  if (s.next != &m.championshipEnd) {
    // Reached without the last rally's chain before it (its screens were never built):
    // the end screen alone, its reveal from the start.
    if (!m.championshipEnd.display) {
      StageMenu_BuildMenus();
      s.championshipEndReveal = 0;
    }
    s.next = &m.championshipEnd;
    s.current = nullptr;
    s.drawn = nullptr;
    s.blankFrames = 0;
  }
  if (!s.endMenuShown) {
    s.endMenuShown = 1;
    GameInfo_SetMenuInputMode(1);  // confirm is read as the menus' button
    RaceTrace_Line("championship end menu");
  }
  StageMenu_StartChampionshipEndTween();
}
int StageMenu_IsEndMenu() { return gsStageMenu.current && gsStageMenu.current == StageEndFor(); }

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
    if (Session_IsChampionshipEnd()) StageMenu_DrawChampionshipEnd();
  }
  gsPostScroll.rowGap = 0;
  UiScale_EndMenuOverlay();
}
