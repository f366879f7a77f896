// The post-stage screens' records and state, shared between their set-up, input and
// drawing files and the tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/menu.h"

struct KnockoutHeat;

struct StageMenus {
  Menu caption;     // the replay's caption, no panel
  Menu wait;        // the caption with the wait line, after a host change
  Menu results;     // the stage's own times against the record's
  Menu takeTurnsResults;  // every turn's time, sorted
  Menu record;      // a new stage record
  Menu standings;   // the stage's board of 16 drivers, six rows at a time
  Menu networkResults;    // the network stage's board
  Menu networkLobby;
  Menu rallyStandings;
  Menu networkOverall;
  Menu rallyPoints;
  Menu rallySummary;
  Menu networkRallyStandings;
  Menu championshipStandings;
  Menu championshipResult;
  Menu championshipEnd;  // entering it restarts at once: the championship is over
  Menu circuitResults;
  Menu networkCircuitResults;
  Menu circuitPoints;
  Menu arcadeStandings;
  Menu arcadeFinal;
  Menu knockoutHeat;
  Menu awards;
  Menu end;         // the stage-end choices
  Menu networkEnd;  // the network game's stage-end choices with the chat line
  Menu autoFinish;  // auto-finish: ends the replay on entry
  Menu leaveConfirm;     // leave (and the main menu) or back
  Menu continueConfirm;  // continue or back
  Menu networkContinueConfirm;
};
extern StageMenus gsStageMenus;

struct StageMenuState {
  Menu* current;  // shown and navigated; null right after a set-up
  Menu* next;     // becomes current at the next input step
  Menu* drawn;    // whose showing last started
  int32_t blankFrames;
  char recordHolder[4];     // before this stage's results were stored
  char newRecordHolder[4];  // after
  int32_t recordSplits[10];  // the record's splits as they stood; the tenth its stage time
  uint8_t lastStageOfRally, lastTurnPlayer;
  uint8_t newRecord, bestRun, award;
  uint8_t ended;  // a stage-end entry was chosen: its fade runs, the replay takes no presses
  int32_t turnTimes[4];   // take-turns: each turn's finish-line time in hundredths
  uint8_t turnOrder[4];   // the player of each turn, sorted with the times
  KnockoutHeat* knockoutHeat;  // the heat just run
  int32_t championshipEndReveal;
  uint8_t endMenuShown;  // the championship end's menu stands after its replay
  int32_t chatLastCursor;
};
extern StageMenuState gsStageMenu;

inline constexpr int kStageMenuListRows = 6;
inline constexpr int kStageMenuListPositions = 11;  // first visible row 0-10 of 16
inline constexpr int16_t kStageMenuLeaveItem = 1000, kStageMenuMainMenuItem = 1001, kStageMenuNextPlayerItem = 1002,
                         kStageMenuChatItem = 1003;

// "MM:SS.HH" of hundredths; out holds at least 12 bytes.
void StageMenu_FormatTime(int32_t hundredths, char* out, size_t size);
// The stage's results into the profiles and the record table; sets newRecord, bestRun
// and award.
void StageMenu_StoreResults();
// The first visible row of the stage board that puts the best-placed player on its last
// row, or keeps the top when that player is in the first six.
int StageMenu_ListPosition(int bestPlace, int current);
void StageMenu_BuildMenus();
void StageMenu_BuildEndMenu(int restart, Menu* parent);
void StageMenu_BuildNetworkEndMenu(int restart, Menu* parent);
// Take-turns: the timed turns first, fastest first; untimed ones keep their order behind.
void StageMenu_SortTurnTimes();

// Entry actions: each fades the screens and acts when they are covered; a network host
// also tells the other machines. The first four are the pause menu's.
void StageMenu_EndEvent(Menu* menu, MenuItem* item);
void StageMenu_QuitToMenus(Menu* menu, MenuItem* item);
void StageMenu_ContinueOffline(Menu* menu, MenuItem* item);
void StageMenu_Continue(Menu* menu, MenuItem* item);
void StageMenu_ContinueLeaveSession(Menu* menu, MenuItem* item);
void StageMenu_NetworkContinue(Menu* menu, MenuItem* item);
void StageMenu_Restart(Menu* menu, MenuItem* item);
void StageMenu_Leave(Menu* menu, MenuItem* item);
void StageMenu_MainMenu(Menu* menu, MenuItem* item);

// The damage carried on, every slot on to the results and the replays stopped; in a
// knockout the bracket's continue mark decides between going on and leaving.
void StageMenu_EndReplay();
