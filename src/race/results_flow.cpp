// Where the game goes after a run: the requests of the menus first, then the normal end
// by arrangement and game mode (the next stage, the service area, the front end, the next
// turn); and the restart of the loaded stage for another run without loading anything.
#include "audio/audio.h"
#include "car/car.h"
#include "core/cleanup.h"
#include "core/gameinfo.h"
#include "core/knockout.h"
#include "core/progression.h"
#include "core/records.h"
#include "core/sequence.h"
#include "core/session.h"
#include "gfx/device/device.h"
#include "input/input.h"
#include "net/link/net_link.h"
#include "race/ai.h"
#include "race/car_sound.h"
#include "race/imports.h"
#include "race/race.h"
#include "race/race_flow_internal.h"
#include "race/race_internal.h"
#include "race/replay.h"
#include "race/route.h"
#include "render/render.h"

namespace {

void FrontEnd() {
  Game_SetTopLevelMode(0);
  Race_UnloadResources();
  Session_InvalidateRaceSetup();
}

// The next stage of the event: the service area before stages 2, 4, 6, 8 and 10; a new
// rally of the championship goes back to the menus.
void NextStage() {
  if (Race_AdvanceStage()) {
    const int stage = Session_GetStage();
    if (stage == 0) {
      gsRaceImports.setReturnToMenus(1);
      Game_SetTopLevelMode(0);
    } else if (stage % 2 == 0) {
      Game_SetTopLevelMode(2);
    }
  } else {
    Game_SetTopLevelMode(0);
  }
  Race_UnloadResources();
  Session_InvalidateRaceSetup();
}

void Slot0(SequenceMachine* machine, uint8_t event) { Seq_PostEvent(machine, 0, event, 2); }

// In a time trial a run that set a new best (its slot is the pending swap) becomes the
// ghost of the player who drove it: player t + i for local racer i.
void SwapInGhosts(int t) {
  if (!Session_IsTimeTrial() || !GameInfo_GetGhostEnabled()) return;
  Ghost_StopPlayback();
  for (int i = 0; i < Session_GetLocalRacerCount(); ++i) Ghost_SwapWithSlot(i, i, t + i);
}

void ReplayCleanUp(int t) {
  RaceFlow_StopReplays();
  SwapInGhosts(t);
}

bool LastTurn(int t) { return t + 1 >= GameInfo_GetPlayerCount(); }

void LeaveRequested(SequenceMachine* machine, int t) {
  Session_ResetTurnPlayer();
  const int mode = GameInfo_GetGameMode();
  switch (mode) {
    case 0:
    case 1:
      if (mode == 0 && Session_GetStage() == Session_GetLastStageIndex(Session_GetRally(), GameInfo_GetDifficulty()))
        Standings_TakeBackLastPoints();
      Game_SetTopLevelMode(2);
      Session_SetStage(0);
      RaceMode_PostToAll(machine, 0, 3);
      Session_ClearPlayerRows();
      Session_ResetPlayerSetups();
      Race_UnloadResources();
      Session_InvalidateRaceSetup();
      break;
    case 2:
    case 3:
    case 9:
    case 10:
      Session_ClearPlayerRows();
      if (gsRaceFlow.mainMenuRequest) {
        Game_SetTopLevelMode(2);
        RaceMode_PostToAll(machine, 0, 3);
        Race_UnloadResources();
        Session_InvalidateRaceSetup();
      } else if (Session_GetRaceArrangement() == 4) {
        Race_RestartStage(machine, t, 0);
        RaceFlow_UnwindCars();
        Slot0(machine, 3);
      } else {
        Race_RestartStage(machine, t, 1);
      }
      break;
    case 4:
      Session_ClearPlayerRows();
      gsRaceFlow.caughtCar = 255;
      if (Race_IsKnockoutLeave()) {
        Race_RestartStage(machine, t, 1);
        break;
      }
      // The tournament starts again from a new draw.
      RaceMode_PostToAll(machine, 0, 3);
      Race_UnloadResources();
      Session_InvalidateRaceSetup();
      Bracket_Draw();
      Race_RequestBracketNewDraw();
      break;
    case 5:
      Session_SetChallengeNumber(0);
      RaceMode_PostToAll(machine, 0, 3);
      Session_ClearPlayerRows();
      Race_UnloadResources();
      Session_InvalidateRaceSetup();
      break;
    case 8:
      Game_SetTopLevelMode(2);
      Session_GoToFirstEnabledStage();
      RaceMode_PostToAll(machine, 0, 3);
      Session_ClearPlayerRows();
      Session_ResetPlayerSetups();
      Race_UnloadResources();
      Session_InvalidateRaceSetup();
      // The rally starts again: no time or total of the stages left behind counts.
      Roster_ClearBestTimes();
      Roster_ClearResults(1, 1);
      break;
    default:  // 6, 7, 11, 12
      Race_RestartStage(machine, t, 1);
      break;
  }
}

void ContinueRequested(SequenceMachine* machine) {
  if (Session_IsArcadeRace()) Sound_CloseMusic(0);
  const int local = Session_GetLocalRacerCount();
  for (int c = 0; c < local; ++c) Damage_SaveToPlayer(c);
  Damage_SaveToPlayer(0);
  if (GameInfo_GetGameMode() != 4) Records_TallyAwards();
  // The tournament goes on with the next heat's cars unless it is over.
  if (GameInfo_GetGameMode() == 4 && !gsRaceImports.knockoutLeaveIfOver()) {
    RaceFlow_UnwindCars();
    RaceMode_PostToAll(machine, 7, 2);
    gsRaceFlow.continueRequest = 0;
    return;
  }
  RaceMode_PostToAll(machine, 0, 2);
  FrontEnd();
  gsRaceFlow.continueRequest = 0;
}

void NormalEnd(SequenceMachine* machine, int t) {
  const int mode = GameInfo_GetGameMode();
  const int arrangement = Session_GetRaceArrangement();
  if (arrangement == 2 || arrangement == 3) {
    if (!Race_IsKnockoutLeave()) RaceMode_PostToAll(machine, 0, 2);
    if (mode == 4) Race_ClearKnockoutLeave();
    ReplayCleanUp(t);
    return;
  }
  if (arrangement == 4) {
    const bool last = LastTurn(t);
    if (mode == 0 || mode == 1) {
      if (last) {
        Slot0(machine, 0);
        NextStage();
      } else {
        RaceFlow_UnwindCars();
        Slot0(machine, 3);
        Session_AdvanceTurnPlayer(0);
      }
    } else if (mode == 2 || mode == 3) {
      if (last) {
        Slot0(machine, 0);
        FrontEnd();
      } else {
        if (mode == 3) RaceFlow_UnwindCars();
        Slot0(machine, 3);
        if (mode == 2) RaceFlow_UnwindCars();
        Session_AdvanceTurnPlayer(0);
        if (mode == 3) ReplayCleanUp(t);
      }
    } else {
      ReplayCleanUp(t);
    }
    return;
  }
  const bool split = arrangement == 1;
  if (mode == 0 || mode == 1) {
    RaceMode_PostToAll(machine, 0, 2);
    NextStage();
  } else if (mode == 5) {
    // The series goes on with its next challenge, loaded by the rebuilt race machine.
    RaceMode_PostToAll(machine, 0, 2);
    if (Session_AdvanceArcadeChallenge()) {
      Race_UnloadResources();
      Session_InvalidateRaceSetup();
    } else {
      FrontEnd();
    }
  } else if (split && mode == 2) {
    RaceMode_PostToAll(machine, 0, 2);
  } else if (split && mode != 6) {
    ReplayCleanUp(t);
  } else if (mode == 4) {
    ReplayCleanUp(t);
  } else if (mode == 8) {
    RaceMode_PostToAll(machine, 0, 2);
    Game_SetTopLevelMode(Race_AdvanceStage() ? 2 : 0);
    Roster_ResetForStage(0, 0);
    Race_UnloadResources();
    Session_InvalidateRaceSetup();
    // The others' results of this stage must not stand for the next one's, or its board
    // would be built from them without waiting for the new times.
    Roster_ClearResults(0, 0);
  } else {
    RaceMode_PostToAll(machine, 0, 2);
    FrontEnd();
  }
}

}  // namespace

void RaceFlow_UnwindCars() {
  Sound_StopAll();
  if (gnRaceCarsDepth >= 0) Cleanup_Unwind(gnRaceCarsDepth);
  Sound_StopAll();
}

void Race_ModeResults(SequenceMachine* machine, int slotIndex) {
  RaceMode_TraceMode(machine, slotIndex);
  if (slotIndex != 0 || !machine) return;
  for (int i = 0; i < machine->slotCount; ++i)
    if (RaceMode_SlotMode(machine, i) != 11) return;
  if (!GameInfo_GetTakeTurns()) Device_SetClearColour(0, 156, 180, 172);
  if (Session_IsArcadeRace()) Sound_StopMusic();
  Race_MarkStageRecords();
  gsRaceFlow.countdownReset = 1;
  const int t = Session_GetTurnPlayer();
  if (gsRaceFlow.leaveRequest) {
    LeaveRequested(machine, t);
    if (GameInfo_GetGameMode() != 4 || !Race_IsKnockoutLeave()) return;
  }
  if (gsRaceFlow.continueRequest) {
    ContinueRequested(machine);
    return;
  }
  NormalEnd(machine, t);
}

void Race_RestartStage(SequenceMachine* machine, int ghostOwnerBase, int post) {
  RaceFlow& f = gsRaceFlow;
  RaceFinishWait& w = gsRaceFinishWait;
  f.netTimeUp = 0;
  w.finishWaitStart = 0;
  w.timeUpSeen = w.finishWaitExpired = 0;
  f.firstRemoteResult = 0;
  const bool network = GameInfo_IsNetworkGame() != 0;
  if (network) Roster_ResetForStage(1, 1);
  SimClock_ForgetOwed();
  CoDriver_Reset();
  CarSound_ResetCarVoices();
  StartLights_Reset();
  Stage_ResetRouteProgress();
  const int mode = GameInfo_GetGameMode();
  if (Session_IsArcadeRace() || Session_IsSuperSpecialStage() || mode == 11 || mode == 12)
    Race_PlaceGrid(mode != 4, Car_GetActiveCount());
  Race_ResetCars(0, Car_GetActiveCount(), 0);
  // The other players' cars stand at their start places again, and so do their proxies.
  if (network) Race_PlaceNetworkCars();
  gsRaceImports.skidClearAll();
  if (mode == 4) {
    const int16_t* active = Car_GetActiveList();
    for (int i = 0; i < Car_GetActiveCount(); ++i) Stage_SnapCarToRoute(Car_Get(active[i]));
  }
  Race_ApplyStartRoutePoints();
  if (post && machine) {
    for (int i = 0; i < machine->slotCount; ++i) {
      Seq_PostEvent(machine, static_cast<uint8_t>(i), 4, 2);
      Cam_Reset(i);
    }
  }
  Rivals_BeginStage(0);
  RaceClock_InitCars(1);
  gsRaceImports.hudResetForStage(f.leaveRequest);
  Stage_StandAllObjects();
  if (Session_IsArcadeRace()) Ai_ReseedStart(1);
  Results_ResetAll();
  RaceFlow_StopReplays();
  SwapInGhosts(ghostOwnerBase);
  Ffb_Activate();
  GameInfo_SetMenuInputMode(0);
  if (mode != 4) {
    Race_MarkStageRecords();
    Session_ResetTurnPlayer();
  }
  f.leaveRequest = 0;
}
