// One game frame: the top-level mode picks the machine that steps, and the boot,
// service and race machines set themselves up on their first call.
#include "core/sequence.h"
#include "top/game.h"
#include "top/boot.h"
#include "host/host.h"
#include "frontend/frontend.h"
#include "hud/hud.h"
#include "race/race.h"
#include "service/service.h"
#include "ui/screens.h"
#include "ui/ui.h"
#include "car/car.h"


namespace {

constexpr int kBootFrontEndState = 6;

struct OwnMachine {
  SequenceMachine machine;
  SequenceSlot slot;
  uint8_t setUp;
};

OwnMachine gsBootMachine{};
OwnMachine gsServiceMachine{};

// Until set up, the runner only points the machine at its tables: no handler runs.
int RunOwnMachine(OwnMachine& m, const SequenceState* states, const SequenceTransition* rows) {
  if (!m.setUp) {
    Seq_SetState(&m.slot, 0, 255);
    Seq_Init(&m.machine, 1, &m.slot, states, rows);
    m.setUp = 1;
    return 0;
  }
  Seq_Step(&m.machine);
  return 0;
}

}  // namespace

const SequenceState gaBootStates[kBootStateCount] = {
    {Game_InitState, Seq_NoOp},
    {Game_LegalScreenUpdate, Game_LegalScreen1Draw},
    {Game_LegalScreenUpdate, Game_LegalScreen2Draw},
    {Game_PlayLogoMovie, Seq_NoOp},
    {Game_PlayIntroMovie, Seq_NoOp},
    {Game_TitleUpdate, Game_TitleDraw},
    {Game_FrontEndUpdate, Game_FrontEndDraw},
    {Game_RallyMovieUpdate, Game_RallyMovieDraw},
    {Game_BootWaitUpdate, Seq_NoOp},
    {Game_LeaveBoot, Seq_NoOp},
};

// Row 11 can never match (row 10 takes event 7 in state 6 first); it is kept so the
// table stays the one the boot states were written against.
const SequenceTransition gaBootTransitions[] = {
    {0, 255, 1, 1}, {0, 255, 0, 6}, {0, 255, 6, 7}, {1, 255, 0, 2}, {2, 255, 0, 3},
    {3, 255, 0, 4}, {4, 255, 0, 5}, {5, 255, 0, 6}, {6, 255, 0, 7}, {6, 255, 2, 9},
    {6, 255, 7, 7}, {6, 255, 7, 8}, {8, 255, 0, 9}, {7, 255, 0, 9}, {9, 255, 0, 0},
    {255, 255, 255, 255},
};

const SequenceState gaRaceStates[kRaceStateCount] = {
    {Race_ModeBegin, nullptr},
    {Race_ModePreRaceMenu, Race_ModePreRaceMenuDraw},
    {Race_ModePrepare, Race_ModePrepareDraw},
    {Race_ModeLoadStage, nullptr},
    {Race_ModeLoadCars, nullptr},
    {Race_ModeInit, RaceRender_Init},
    {Race_ModeKnockoutBracket, Race_ModeKnockoutBracketDraw},
    {Race_ModeCountdown, RaceRender_Countdown},
    {Race_ModeRunning, RaceRender_Running},
    {Race_ModeFinished, RaceRender_Finished},
    {Race_ModeActionReplay, RaceRender_ActionReplay},
    {Race_ModeResults, Seq_NoOp},
    {Race_ModeQuit, nullptr},
    {Race_ModeDemoReplay, RaceRender_Demo},
};

// Rows 14-18 name the five arrangements one by one; rows 23 and 24 catch events 4
// (restart at initialisation) and 1 (to the results) in every state without an earlier row.
const SequenceTransition gaRaceTransitions[] = {
    {0, 255, 0, 1},   {1, 255, 0, 2},   {1, 255, 1, 12}, {2, 255, 0, 3},  {3, 255, 0, 4},
    {4, 255, 0, 5},   {5, 255, 0, 7},   {5, 255, 5, 6},  {5, 255, 6, 13}, {5, 255, 1, 10},
    {6, 255, 0, 7},   {7, 255, 0, 8},   {8, 255, 0, 9},  {9, 255, 0, 10}, {10, 0, 0, 11},
    {10, 1, 0, 11},   {10, 4, 0, 11},   {10, 2, 0, 11},  {10, 3, 0, 11},  {11, 255, 0, 0},
    {11, 255, 7, 4},  {11, 255, 3, 4},  {12, 255, 0, 0}, {255, 255, 4, 5}, {255, 255, 1, 11},
    {255, 255, 255, 255},
};


SequenceMachine* Game_GetBootMachine() { return &gsBootMachine.machine; }
SequenceMachine* Game_GetServiceMachine() { return &gsServiceMachine.machine; }

int Game_RunBootMachine() {
  // The front end is the screen of its boot state: on the stack for the frames the
  // machine steps in it.
  if (gsBootMachine.setUp) Screens_Show(kScreenFrontEnd, Seq_GetState(gsBootMachine.slot) == kBootFrontEndState, 0);
  RunOwnMachine(gsBootMachine, gaBootStates, gaBootTransitions);
  // A slot whose frame count is 0 has just entered its state (or was just set up).
  if (gsBootMachine.slot.framesInState == 0) Game_TraceBootState(Seq_GetState(gsBootMachine.slot));
  return 0;
}
int Game_RunServiceMachine() { return RunOwnMachine(gsServiceMachine, gaServiceStates, gaServiceTransitions); }

int Game_RunFrame() {
  OutlineFont_InstallFinished(0);
  switch (gnTopLevelMode) {
    case 0:
      UiScale_BeginMenu();
      Game_RunBootMachine();
      UiScale_EndMenu();
      break;
    case 2:
      UiScale_BeginMenu();
      Game_RunServiceMachine();
      UiScale_EndMenu();
      break;
    case 3:
      Game_RunRaceMachine();
      break;
    default:
      break;
  }
  return 0;
}

void Game_RequestQuit() { gbQuitRequested = 1; }

void Game_RegisterScreens() {
  FrontEnd_RegisterScreens();
  Hud_RegisterScreens();
}
