// The run of a stage: the start countdown, the race until each local racer finishes, the
// wait after the finish and the stage end's scoring, and the action replay. Times are the
// race's simulation clock, so a run is the same however fast frames come.
#include <cstdio>

#include "car/car.h"
#include "audio/audio.h"
#include "core/gameinfo.h"
#include "core/knockout.h"
#include "core/progression.h"
#include "core/sequence.h"
#include "core/session.h"
#include "host/clock.h"
#include "input/input.h"
#include "net/link/net_link.h"
#include "race/ai.h"
#include "race/imports.h"
#include "race/race.h"
#include "race/race_flow_internal.h"
#include "race/race_clock_internal.h"
#include "race/race_internal.h"
#include "race/replay.h"
#include "race/route.h"
#include "render/render.h"
#include "ui/screens.h"

RaceFinishWait gsRaceFinishWait{};

namespace {

constexpr int32_t kCountdownHundredths = 500;
constexpr uint32_t kFinishWait = 400, kFinishWaitArcadePair = 800;
constexpr int32_t kReplayFadeLength = 819200;  // 12.5 steps
constexpr uint32_t kBlack = 0xFF000000u;

int LocalRacers() { return Session_GetLocalRacerCount(); }
bool OwnSlot(int slotIndex) { return slotIndex >= 0 && slotIndex < 2; }

// The gantry shows the whole seconds left plus one: 5 on the first tick down to 1 in the
// last second. Each second is announced once.
void ShowCountdownLights(int32_t elapsed) {
  const uint32_t d = static_cast<uint32_t>(elapsed) > 499u ? 499u : static_cast<uint32_t>(elapsed);
  const uint32_t s = ((500u - d) * 656u) >> 16;
  const uint8_t bit = static_cast<uint8_t>(1u << s);
  if (gsRaceFinishWait.countdownAnnounced & bit) return;
  gsRaceFinishWait.countdownAnnounced |= bit;
  StartLights_SetState(static_cast<int>(s) + 1);
  RaceTrace_Line("countdown %u", s + 1);
}

// At the end of the countdown the slot's buffer records its car; on the super-special
// stage with one local racer the two buffers follow the opponents' rules.
void StartRecordings(int slotIndex) {
  if (GameInfo_IsNetworkGame()) {
    if (slotIndex == 0) Replay_StartRecording(Replay_GetSlot(0), 0, 0);
    return;
  }
  if (LocalRacers() != 1 || !Session_IsSuperSpecialStage()) {
    Replay_StartRecording(Replay_GetSlot(slotIndex), 0, slotIndex);
    return;
  }
  auto replayFor = [](int buffer, int car) {
    Replay_StopPlayback(Replay_GetSlot(buffer));
    Replay_StartPlayback(Replay_GetSlot(buffer), 0, 0, car);
  };
  if (GameInfo_GetGameMode() == 4) {
    for (int c = 0; c < 2; ++c) {
      if (Car_GetController(c) == kCarNoController) replayFor(c, c);
      else Replay_StartRecording(Replay_GetSlot(c), 0, slotIndex);
    }
    return;
  }
  if (Session_GetRaceArrangement() == 4) {
    Replay_StartRecording(Replay_GetSlot(0), 0, slotIndex);
    if (!Session_IsTimeTrial()) replayFor(1, 1);
    return;
  }
  if (PlayerSlot_GetCpuDriver(0) == 255) Replay_StartRecording(Replay_GetSlot(0), 0, slotIndex);
  else replayFor(0, 0);
  if (Session_IsTimeTrial()) return;
  if (PlayerSlot_GetCpuDriver(1) == 255) Replay_StartRecording(Replay_GetSlot(1), 0, slotIndex);
  else replayFor(1, 1);
}

void EndCountdown(SequenceMachine* machine, int slotIndex) {
  RaceMode_Post(machine, slotIndex, 0);
  RaceClock_Reset();
  const int local = LocalRacers();
  if (Session_IsHeadToHead() && !Session_IsSuperSpecialStage() && !GameInfo_IsNetworkGame()) {
    Race_ResetCars(local, Car_GetActiveCount() - local, 0);
    if (Session_IsArcadeRace()) Ai_ReseedStart(0);
  }
  if (Session_IsArcadeRace() || (Session_IsSuperSpecialRace() && !GameInfo_IsNetworkGame())) {
    RaceClock_SavePositions(RaceClock_TimedCars());
    if (GameInfo_GetGameMode() == 4) Race_SetKnockoutHeat(static_cast<int>(Bracket_GetBracket()->control >> 12 & 15));
  }
  StartRecordings(slotIndex);
  if (GameInfo_IsNetworkGame() && slotIndex == 0) Roster_MarkStageStart(Host_GetGameClock());
  // The time trial's ghost runs its best from the green light.
  if (Session_IsTimeTrial() && GameInfo_GetGhostEnabled()) {
    Ghost_StopPlayback();
    Ghost_StartPlayback(0, 0);
  }
  Race_MarkPlayerStart(slotIndex);
  if (slotIndex == 0) {
    StartLights_SetState(0);
    RaceTrace_Line("countdown go");
  }
  if (Session_IsArcadeRace()) {
    Sound_SetMusicVolume(GameInfo_GetMusicVolume());
    Sound_PlayMusic(1);
  }
}

// Every machine builds the same tables from the times the stage sent; the host then
// scores the selected leaderboard and sends it to the others.
void NetworkStageResults() {
  const int32_t time = RaceClock_GetFinishTime(0);
  Roster_RecordLocalSplits(Session_IsSuperSpecialStage() ? 2 : 8);
  Roster_BuildStageResults(time);
  Roster_BuildOverallResults(time);
  for (int row = 0; row < Roster_GetResultCount(); ++row) {
    const char* name = Roster_GetResultName(row, 0);
    RaceTrace_Line("network result %d %s %d", Roster_GetResultPlace(row, 0), name && *name ? name : "-",
                   static_cast<int32_t>(Roster_GetResultTime(row, 0)));
  }
  // A network rally also totals its stages so far: the board its last stage ends with.
  if (GameInfo_GetGameMode() == 8)
    for (int row = 0; row < Roster_GetResultCount(); ++row) {
      const char* name = Roster_GetResultName(row, 1);
      RaceTrace_Line("network rally result %d %s %d", Roster_GetResultPlace(row, 1), name && *name ? name : "-",
                     static_cast<int32_t>(Roster_GetResultTime(row, 1)));
    }
  gsRaceImports.netScoreStage();
}

// The stage's end, once every local racer stopped: the unfinished are classified and the
// stage's times go into the standings the game keeps.
void EndStage(SequenceMachine* machine) {
  RaceMode_PostToAll(machine, 0, 2);
  gsRaceImports.skidClearAll();
  const int mode = GameInfo_GetGameMode();
  const bool network = GameInfo_IsNetworkGame() != 0;
  if (Session_IsHeadToHead() || Session_IsChallengeMode()) RaceClock_ClassifyUnfinished();
  if (Session_IsSuperSpecialRace() && !network) {
    for (int c = 0; c < 2; ++c) {
      if (gsRaceFlow.caughtFlag[c])
        Rivals_EnterTime(Results_GetPlayerDriver(c), RaceClock_GetFinishTime(c), Stage_GetFinishLineIndex());
    }
    if ((Session_IsHeadToHead() || Session_IsChallengeMode()) && LocalRacers() == 1 &&
        RaceClock_GetFinishedCount() <= 1)
      Rivals_EnterTime(Rivals_GetHeatOpponent(Session_GetTurnPlayer()), RaceClock_GetLineTime(1, 2),
                       Stage_GetFinishLineIndex());
  }
  const bool lastTurn =
      Session_GetRaceArrangement() != 4 || Session_GetTurnPlayer() + 1 >= GameInfo_GetPlayerCount();
  if (lastTurn && (mode == 0 || mode == 1 || mode == 8)) {
    Standings_AddStageTimes();
    if (mode == 0 && Session_GetStage() == Session_GetLastStageIndex(Session_GetRally(), GameInfo_GetDifficulty()))
      Standings_ScoreRally();
  }
  if (mode == 5) Standings_ScoreRaceResults();
  if (lastTurn && mode != 4 && mode < 8) {
    if (GameInfo_GetActiveBonusMask() == 0) Champ_UpdateAfterStage();
  }
  if (mode == 4) gsRaceImports.knockoutRecordHeat();
  if (network && (mode == 8 || mode == 9 || mode == 11)) NetworkStageResults();
  RaceFlow_TraceResults();
  // Set up anew for this stage, whatever stood before.
  Screens_Remove(kScreenStageEnd);
  Screens_Push(kScreenStageEnd, kStageEndSetUp);
  GameInfo_SetMenuInputMode(1);  // the confirm button pages the screens over the replay
  if (Session_IsTimeTrial() && GameInfo_GetGhostEnabled()) Ghost_StopPlayback();
  if (Session_IsArcadeRace()) Sound_RestartMusic();
}

// The countdown's time has run out at the last step.
bool CountdownOver() {
  Race_UpdatePlayerTime(0);
  return Race_GetPlayerTime(0) - gsRaceFlow.countdownMark >= kCountdownHundredths;
}

bool FinishSeen(int slot) {
  return RaceClock_HasResult(slot) != 0 || (Session_AreRaceRulesOn() && RaceClock_IsRaceDecided());
}

// A local racer crossed the line at the last step and the running mode has not taken it.
bool LocalRacerFinishing() {
  for (int s = 0; s < LocalRacers() && s < 2; ++s)
    if (!gsRaceFlow.finishedFlag[s] && FinishSeen(s)) return true;
  return false;
}

// A network race whose stage ends on the first result: the others may drive on for the
// finish wait (none when it is off), counted from the first result this machine sees.
bool NetworkFinishWaitApplies() {
  const int mode = GameInfo_GetGameMode();
  return GameInfo_IsNetworkGame() && GameInfo_GetNetFinishWait() >= 0 && mode != 10 && mode != 12;
}

void WatchFinishWait() {
  if (!NetworkFinishWaitApplies()) return;
  RaceFlow& f = gsRaceFlow;
  if (!f.firstRemoteResult) {
    for (int e = 0; e < kRosterEntries; ++e) {
      if (!Roster_IsActive(e) || !Roster_HasResult(e)) continue;
      f.firstRemoteResult = 1;
      Race_StartFinishCountdown(Host_GetGameClock());
      break;
    }
  }
  uint32_t start = 0;
  if (Race_GetFinishCountdown(&start) &&
      Host_GetGameClock() - start > static_cast<uint32_t>(GameInfo_GetNetFinishWait()) * 100)
    gsRaceFinishWait.finishWaitExpired = 1;
}

// Another player of a network stage whose time has not come yet.
bool RemoteResultMissing() {
  for (int e = 0; e < kRosterEntries; ++e)
    if (Roster_IsActive(e) && !Roster_HasResult(e)) return true;
  return false;
}

void TakeFinish(SequenceMachine* machine, int slotIndex) {
  RaceFlow& f = gsRaceFlow;
  RaceFinishWait& w = gsRaceFinishWait;
  if (!OwnSlot(slotIndex) || f.finishedFlag[slotIndex]) return;
  if (!FinishSeen(slotIndex) && !GameInfo_GetAutoFinish() && !w.finishWaitExpired) return;
  // The wait ran out before the line: the time the car's share of the route gives.
  if (w.finishWaitExpired && !FinishSeen(slotIndex) && slotIndex == 0) RaceClock_FinishByDistance();
  ++f.finishedCount;
  f.finishedFlag[slotIndex] = 1;
  w.finishStamp[slotIndex] = Race_GetTickTime();
  if (GameInfo_IsNetworkGame()) Race_StartFinishCountdown(Host_GetGameClock());
  if (GameInfo_IsNetworkGame() && slotIndex == 0) {
    gsRaceImports.netSendFinish(RaceClock_GetFinishTime(0));
    Roster_UpdateLocalBest(RaceClock_GetFinishTime(0));
  }
  RaceTrace_Line("slot %d finished at %d step %u", slotIndex, RaceClock_GetFinishTime(slotIndex), f.tickCount);
  RaceMode_Post(machine, slotIndex, 0);
}

uint32_t FinishWait() {
  return Session_IsArcadeRace() && LocalRacers() == 2 ? kFinishWaitArcadePair : kFinishWait;
}

bool StopDue(int slot) {
  const RaceFinishWait& w = gsRaceFinishWait;
  return !w.stopped[slot] && Race_GetTickTime() - w.finishStamp[slot] >= FinishWait();
}

// A finished local racer's wait ran out at the last step.
bool LocalRacerStopping() {
  for (int s = 0; s < LocalRacers() && s < 2; ++s)
    if (gsRaceFlow.finishedFlag[s] && StopDue(s)) return true;
  return false;
}

// A time trial's run no slower than the stage's record at this detail level becomes the
// record, and its recording the stage's ghost file for the runs that follow.
void KeepTimeTrialRecord(int slotIndex) {
  RaceFinishWait& w = gsRaceFinishWait;
  if (GameInfo_GetGameMode() != 3 || w.ghostHandled[slotIndex]) return;
  w.ghostHandled[slotIndex] = 1;
  const int rally = Session_GetRally(), stage = Session_GetStage();
  const int32_t time = RaceClock_GetFinishTime(slotIndex);
  // A run without a finish of its own (retired, or ended by the auto-finish) sets nothing.
  if (rally < 0 || rally >= 8 || stage < 0 || stage >= 11 || !RaceClock_HasResult(slotIndex) || time <= 0) return;
  RecordStageEntry& e = GameInfo_GetChallengeRecordTable(!GameInfo_GetLowDetail())->stageBest[rally * 11 + stage];
  if (static_cast<uint32_t>(time) > (e.word >> 7 & 0xFFFFu)) return;
  const uint32_t car = static_cast<uint32_t>(PlayerSlot_GetCar(Session_GetTurnPlayer() + slotIndex)) & 0x3Fu;
  e.word = (e.word & ~(0xFFFFu << 7 | 0x3Fu)) | static_cast<uint32_t>(time) << 7 | car;
  char path[512];
  std::snprintf(path, sizeof path, "%s.grp", Stage_GetReplayBase());
  Replay_SaveFile(Replay_GetSlot(slotIndex), path);
  // A restart races the run just saved, as a new time trial of the stage would, whether
  // or not a profile keeps the player's times.
  if (GameInfo_GetGhostEnabled()) Ghost_SetPendingSwap(slotIndex);
  RaceTrace_Line("time trial record %d by slot %d saved as %s", time, slotIndex, path);
}

void TakeStop(int slotIndex) {
  RaceFinishWait& w = gsRaceFinishWait;
  if (!StopDue(slotIndex)) return;
  w.stopped[slotIndex] = 1;
  ++w.stoppedCount;
  if (GameInfo_IsNetworkGame()) {
    for (int b = 0; b < 8; ++b) Replay_StopRecording(Replay_GetSlot(b));
  } else {
    Replay_StopRecording(Replay_GetSlot(slotIndex));
  }
  KeepTimeTrialRecord(slotIndex);
  Ffb_Deactivate();
}

// The catch of a two-lane race: when the two cars touched within two route points of each
// other, the one behind in running place is caught, and retired when it is this slot's.
void CheckCatch(int slotIndex) {
  RaceFlow& f = gsRaceFlow;
  if (!Session_IsSuperSpecialRace() || GameInfo_IsNetworkGame() || !Collide_GetCarPairTouched()) return;
  const CarTiming* a = RaceClock_GetTiming(0);
  const CarTiming* b = RaceClock_GetTiming(1);
  if (!a || !b || a->routePoint - b->routePoint > 2 || b->routePoint - a->routePoint > 2) return;
  const int caught = Results_GetRunningPlace(0) < Results_GetRunningPlace(1) ? 1 : 0;
  f.caughtCar = static_cast<uint8_t>(caught);
  if (caught != slotIndex || !OwnSlot(slotIndex) || f.finishedFlag[caught] || RaceClock_HasResult(caught)) return;
  RaceClock_RetireCar(caught);
  f.caughtFlag[caught] = 1;
  RaceTrace_Line("car %d caught at step %u", caught, f.tickCount);
}

// The championship's end plays its run once from the trackside cameras; when it has
// played out, the fireworks go on over the championship end's menu until its confirm.
void PlayEndReplay() {
  RaceFinishWait& f = gsRaceFinishWait;
  ReplayFileHeader* buffer = Replay_GetSlot(0);
  if (Replay_IsActive(0)) return;
  if (!f.endReplayStarted) {
    Cam_SetMode(0, 7, 0xFFFF, Cam_GetTargetCar(0), 0);
    f.endReplayStarted = 1;
    Replay_StopPlayback(buffer);
    Replay_StartPlayback(buffer, 0, 0, 0);
    return;
  }
  gsRaceImports.startEndMenu();
}

bool AnyLocalReplayPlaying() {
  for (int i = 0; i < LocalRacers(); ++i)
    if (Replay_IsActive(i)) return true;
  return false;
}


// Every machine says once per load that its countdown runs; until every other player
// has said so, the countdown starts again and the cars' states neither go nor count, so
// the machines' step counts, the states' sequence, begin together.
void WaitForNetworkPlayers() {
  RaceFlow& f = gsRaceFlow;
  if (!f.netReadySent) {
    gsRaceImports.netSendReady();
    f.netReadySent = 1;
  }
  const bool sync = GameInfo_GetGameMode() != 10;
  if (sync) NetGame_SetCarSync(1);
  NetGame_PumpMessages();
  if (!sync) return;
  for (int e = 0; e < kRosterEntries; ++e) {
    if (!Roster_IsActive(e) || Roster_IsReady(e)) continue;
    Roster_MarkStageStart(Host_GetGameClock());
    f.countdownReset = 1;
    NetGame_SetCarSync(0);
  }
}

}  // namespace

void Race_ModeCountdown(SequenceMachine* machine, int slotIndex) {
  RaceMode_TraceMode(machine, slotIndex);
  RaceFlow& f = gsRaceFlow;
  RaceFinishWait& w = gsRaceFinishWait;
  w.finishWaitStart = 0;
  w.timeUpSeen = w.finishWaitExpired = 0;
  w.replayChosen = 0;
  Race_ClearFinishCountdown();
  if (GameInfo_IsNetworkGame()) WaitForNetworkPlayers();
  f.firstRemoteResult = 0;
  f.finishedCount = 0;
  w.stoppedCount = 0;
  f.caughtCar = 255;
  if (Session_IsSuperSpecialRace() && !GameInfo_IsNetworkGame()) f.caughtFlag[0] = f.caughtFlag[1] = 0;
  if (OwnSlot(slotIndex)) {
    f.finishedFlag[slotIndex] = 0;
    w.stopped[slotIndex] = 0;
    w.ghostHandled[slotIndex] = 0;
  }
  Race_UpdatePlayerTime(slotIndex);
  const int32_t time = Race_GetPlayerTime(slotIndex);
  if (f.countdownReset) {
    if (slotIndex == 0) Input_NoteRaceStart();
    f.tickCount = 0;
    Race_MarkPlayerStart(slotIndex);
    Race_ResetPlayerTime(slotIndex);
    f.countdownMark = 0;
    f.countdownElapsed = 1;
    if (slotIndex == 0) w.countdownAnnounced = 0;
    if (!machine || slotIndex + 1 >= machine->slotCount) f.countdownReset = 0;
  } else if (slotIndex == 0) {
    const int32_t d = time - f.countdownMark;
    f.countdownElapsed = d == 0 ? 1 : d;
  }
  if (f.countdownElapsed < kCountdownHundredths) {
    if (slotIndex == 0) {
      Race_RunTickUntil(RaceMode_SlotMode(machine, 0), 0, CountdownOver);
      ShowCountdownLights(f.countdownElapsed);
      // The race starts at the step the countdown runs out, whatever the frame.
      if (CountdownOver()) f.countdownElapsed = Race_GetPlayerTime(0) - f.countdownMark;
    }
    if (f.countdownElapsed < kCountdownHundredths && !GameInfo_GetAutoFinish()) return;
  }
  EndCountdown(machine, slotIndex);
}

void Race_ModeRunning(SequenceMachine* machine, int slotIndex) {
  RaceMode_TraceMode(machine, slotIndex);
  RaceFlow& f = gsRaceFlow;
  RaceFinishWait& w = gsRaceFinishWait;
  Race_UpdatePlayerTime(slotIndex);
  w.timeUpSeen = w.finishWaitExpired = 0;
  WatchFinishWait();
  const bool mine = OwnSlot(slotIndex);
  CheckCatch(slotIndex);
  TakeFinish(machine, slotIndex);
  // Once every local racer is through, the next steps are the finished mode's.
  if (slotIndex == 0 && f.finishedCount < LocalRacers()) {
    Race_RunTickUntil(RaceMode_SlotMode(machine, 0), 0, LocalRacerFinishing);
    for (int s = 0; s < LocalRacers() && s < 2; ++s) {
      CheckCatch(s);
      TakeFinish(machine, s);
    }
  }
  if (mine && f.finishedFlag[slotIndex] && slotIndex < LocalRacers())
    Cam_SetMode(slotIndex, 7, 0xFFFF, Cam_GetTargetCar(slotIndex), 0);
}

void Race_ModeFinished(SequenceMachine* machine, int slotIndex) {
  RaceMode_TraceMode(machine, slotIndex);
  RaceFlow& f = gsRaceFlow;
  RaceFinishWait& w = gsRaceFinishWait;
  if (f.finishedTicks < 100) ++f.finishedTicks;
  if (OwnSlot(slotIndex)) TakeStop(slotIndex);
  if (slotIndex != 0) return;
  if (w.stoppedCount < LocalRacers()) {
    Race_RunTickUntil(RaceMode_SlotMode(machine, 0), 1, LocalRacerStopping);
    for (int s = 0; s < LocalRacers() && s < 2; ++s)
      if (f.finishedFlag[s]) TakeStop(s);
  }
  // The stage's tables wait for every other player's time.
  if (GameInfo_IsNetworkGame()) {
    NetGame_PumpMessages();
    const int mode = GameInfo_GetGameMode();
    if (mode != 10 && mode != 12 && RemoteResultMissing()) {
      w.finishStamp[0] = Race_GetTickTime();
      return;
    }
  }
  if (w.stoppedCount >= LocalRacers() || GameInfo_GetAutoFinish()) EndStage(machine);
  f.countdownReset = 1;
}

void Race_StartActionReplay(int player) {
  auto restart = [](int buffer, int car) {
    Replay_StopPlayback(Replay_GetSlot(buffer));
    Replay_StartPlayback(Replay_GetSlot(buffer), 0, 0, car);
  };
  Replay_StartPlayback(Replay_GetSlot(player), 0, 0, player);
  const bool network = GameInfo_IsNetworkGame() != 0;
  if (network) {
    for (int entry = 0; entry < 7; ++entry)
      if (Roster_IsActive(entry)) restart(entry + 1, Roster_GetCarIndex(entry));
  }
  if (GameInfo_GetGameMode() == 4) {
    for (int c = 0; c < 2; ++c)
      if (Car_GetController(c) == kCarNoController) restart(c, c);
  }
  // The super-special stage's computer runs play again beside the player's own.
  if (Session_IsSuperSpecialStage() && !network) {
    if (PlayerSlot_GetCpuDriver(0) != 255) restart(0, 0);
    if (!Session_IsTimeTrial() && (PlayerSlot_GetCpuDriver(1) != 255 || Session_GetRaceArrangement() == 4))
      restart(1, 1);
  }
  Cam_Reset(player);
  if (Session_IsTimeTrial() && GameInfo_GetGhostEnabled()) {
    Ghost_StopPlayback();
    Ghost_StartPlayback(0, 0);
  }
}

void Race_ModeActionReplay(SequenceMachine* machine, int slotIndex) {
  RaceMode_TraceMode(machine, slotIndex);
  NetGame_SetCarSync(0);
  RaceFinishWait& w = gsRaceFinishWait;
  const bool chosen = slotIndex == 0 && w.replayChosen;
  if (chosen) w.replayChosen = 0;
  // A stage-end entry's own action moves the race on once its fade covers the screen; a
  // knockout heat's entries close the replay here.
  const bool closes = chosen && GameInfo_GetGameMode() == 4;
  if (GameInfo_GetAutoFinish() || w.timeUpSeen || closes) {
    RaceFlow_StopReplays();
    RaceMode_PostToAll(machine, 0, 2);
    // A heat's replay closes back to the bracket screen.
    if (GameInfo_GetGameMode() == 4) {
      Race_SetKnockoutLeave();
      Race_RequestLeave();
    }
  }
  if (slotIndex != 0) return;
  if (Session_IsChampionshipEnd() && Replay_GetSlot(0)) {
    // The championship closes with fireworks over its last replay: a shell a frame, as
    // far as the free shells go.
    if (!Replay_IsRecording(0)) gsRaceImports.launchFirework();
    PlayEndReplay();
  } else if (!AnyLocalReplayPlaying() && (RaceMode_Entering(machine, 0) || Replay_GetSlot(0))) {
    // Nothing recorded plays: each racer's replay starts again behind a fade (straight in
    // after the finish wait, out and in when it ran out), so an empty buffer just leaves
    // the cars where they stopped.
    for (int i = 0; i < LocalRacers() && i < 2; ++i) {
      const int kind = w.stopped[i] ? 2 : 3;
      w.stopped[i] = 0;
      gsRaceImports.fadeStart(i, kReplayFadeLength, Race_StartActionReplay, kind, 2, 0, kBlack);
    }
  }
  Race_RunTick(RaceMode_SlotMode(machine, 0), 1);
  if (GameInfo_IsNetworkGame()) {
    NetGame_PumpMessages();
    // The timed games' screens list the lobby, whose times come in while the replay runs.
    const int mode = GameInfo_GetGameMode();
    if (mode == 10 || mode == 12) Roster_BuildLobbyList();
    if (RemoteResultMissing()) return;
  }
  gsRaceFlow.countdownReset = 1;
}

void RaceFlow_StopReplays() {
  int n = GameInfo_GetGameMode() == 4 || Session_IsSuperSpecialStage() ? 2 : LocalRacers();
  if (GameInfo_IsNetworkGame()) n = 8;
  for (int b = 0; b < n; ++b) {
    Replay_StopPlayback(Replay_GetSlot(b));
    Replay_StopRecording(Replay_GetSlot(b));
  }
}

void RaceFlow_TraceResults() {
  for (int place = 0; place < 16; ++place) {
    const int time = Rivals_GetFinishTimeByPlace(place);
    if (time <= 0) continue;
    const int driver = Rivals_GetFinishDriver(place);
    const char* code = Rivals_GetDriverCode(driver);
    RaceTrace_Line("result %d %s %d", place + 1, *code ? code : "player", time);
  }
}

void Race_StampLocalFinish() { gsRaceFinishWait.finishStamp[0] = Race_GetTickTime(); }
