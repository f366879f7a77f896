// One frame of the race: the fixed steps due since the last frame, each in the one
// order every race step follows, then the placement of what is drawn between the last
// two steps. Drivers, the co-driver, the HUD, effects, the race clock and car sounds
// are not built yet: their places in the step are kept, empty.
#include <cstdio>

#include "audio/audio.h"
#include "car/car.h"
#include "car/car_events.h"
#include "core/gameinfo.h"
#include "core/sequence.h"
#include "core/session.h"
#include "host/host.h"
#include "input/input.h"
#include "race/ai.h"
#include "race/car_sound.h"
#include "race/imports.h"
#include "race/race.h"
#include "race/race_flow_internal.h"
#include "race/race_internal.h"
#include "race/replay.h"
#include "race/route.h"
#include "render/render.h"
#include "ui/screens.h"

namespace {

int32_t gnStepFraction = 0;
int64_t gnStepIndex = 0;
int32_t gaPlayerRaceTimes[4]{};
uint32_t gaPlayerStartMarks[4]{};

bool ValidPlayer(int p) { return p >= 0 && p < 4; }

int LocalViews() {
  const int n = Session_GetLocalRacerCount();
  return n < 2 ? n : 2;
}

bool HasStep(int car) { return car >= 0 && car < Car_GetStateCount() && Car_Get(car)->pendingSteps > 0; }

int Slot0Mode() {
  const SequenceMachine* m = Race_GetMachine();
  return m && m->slotCount > 0 && m->slots ? Seq_GetState(m->slots[0]) : 0;
}

// A button or a typed character ends the attract demo at the shared step.
void CheckDemoExit() {
  if (!GameInfo_IsAttractDemo() || Slot0Mode() != 13) return;
  if (gsRaceFlow.demoInputClear) {
    gsRaceFlow.demoInputClear = 0;
    Input_ClearCharQueue();
  }
  int32_t character = 0;
  if (!Input_AnyButtonHeld() && !Input_PopChar(&character)) return;
  SequenceMachine* m = Race_GetMachine();
  if (m)
    for (int i = 0; i < m->slotCount; ++i) Seq_PostEvent(m, static_cast<uint8_t>(i), 1, 3);
  gsRaceFlow.continueRequest = 1;
}

// The race mode a car drives by: a local racer's slot mode, or the cars' shared phase
// from the tick's mode (slot 0's). Once racing, a time trial's ghost whose run is not
// playing and a super-special opponent that has finished are done.
int CarRaceState(int listPosition, int car, int tickMode) {
  const SequenceMachine* m = Race_GetMachine();
  if (listPosition < LocalViews() && m && listPosition < m->slotCount && m->slots)
    return Seq_GetState(m->slots[listPosition]);
  if (!m) return tickMode;
  if (tickMode < 8) return 7;
  if (Session_IsTimeTrial() && GameInfo_GetGhostEnabled() && !Ghost_IsPlaying()) return 9;
  if (Session_IsSuperSpecialRace() && !GameInfo_IsNetworkGame() && RaceClock_HasFinished(car)) return 9;
  return 8;
}

// On the start line the handbrake holds; after the finish a car is held unless a replay
// drives it.
void DriveByState(int listPosition, int car, int tickMode) {
  switch (CarRaceState(listPosition, car, tickMode)) {
    case 5:
    case 7:
      gsRaceFlow.finishedTicks = 0;
      Car_RevAtStart(listPosition);
      break;
    case 9:
      // In an arcade race the autopilot brings a finished racer home; the others race on.
      if (Session_IsArcadeRace()) {
        if (listPosition < LocalViews()) Ai_FollowRoute(car, 0);
        else Race_DriveByController(listPosition);
      } else if (listPosition < 2 && gsRaceFlow.finishedFlag[listPosition] &&
                 (Replay_IsRecording(car) || Replay_IsActive(car))) {
        Car_BrakeAfterFinish(listPosition);
      } else {
        Car_HoldAndStop(listPosition);
      }
      break;
    case 10:
      if (Session_IsArcadeRace() && listPosition < LocalViews() && !Replay_IsActive(car)) Ai_FollowRoute(car, 0);
      else if (Replay_IsActive(car)) Race_DriveByController(listPosition);
      else Car_HoldAndStop(listPosition);
      break;
    case 6:
    case 11:
    case 12:
      break;
    default:
      Race_DriveByController(listPosition);
      break;
  }
}

// The local racers' slots get the presses since the last step; every car with a step due
// then drives by its controller (a human's slot, a recording or the computer).
void ReadStepControls(int mode) {
  uint32_t mask = 0;
  for (int i = 0; i < LocalViews(); ++i) {
    mask |= 1u << i;
    const int device = Input_GetRowDevice(i);
    if (device >= 0 && device < 8) mask |= 1u << device;
  }
  Input_LatchNewPresses(mask);
  // The scripted pilot's controls go down to the input layer's pilot device, which the
  // local racers' control read then takes as it would a pad.
  const int16_t* racers = Car_GetActiveList();
  for (int v = 0; v < LocalViews() && v < Car_GetActiveCount(); ++v) {
    PilotControls pilot{};
    const bool driven = Input_IsPilotOn() && HasStep(racers[v]) && Ai_PilotControls(racers[v], &pilot);
    Input_SetPilotControls(v, driven ? &pilot : nullptr);
  }
  Race_NoteReplayedCars();
  Car_SetReplayCameraState(gsRaceImports.stageMenuLetsCameraKey(), Race_IsSplitScreenReplay());
  const int16_t* active = Car_GetActiveList();
  for (int i = 0; i < Car_GetActiveCount(); ++i) {
    if (HasStep(active[i])) DriveByState(i, active[i], mode);
  }
}

// Each local racer's gauges, HUD timing and co-driver take their step before the cars
// move: they show and call what the last step left (its line crossings, its revs).
void LocalRacerSteps(int mode) {
  for (int v = 0; v < LocalViews(); ++v) {
    if (!HasStep(v)) continue;
    if (v < 2) gsRaceImports.dashUpdate(v);
    const int state = CarRaceState(v, v, mode);
    // The HUD's timing runs in the init and countdown modes and while racing.
    if (state == 5 || state == 7) gsRaceImports.hudUpdatePlayer(v, 1);
    if (state == 8 || state == 9) gsRaceImports.hudUpdatePlayer(v, 0);
    // The co-driver counts the start down, then takes the racer's pace notes.
    if (state == 7) CoDriver_CountdownTick(v);
    if (state == 8 || state == 9) CoDriver_UpdatePaceNotes(v);
  }
}

// A local racer's pause press opens the pause menu while racing or counting down
// (offline), unless a recording drives the car or the attract demo runs.
void CheckPause(int mode) {
  if (!(mode == 5 || mode == 8 || (mode == 7 && !GameInfo_IsNetworkGame())) || GameInfo_IsAttractDemo()) return;
  for (int v = 0; v < LocalViews(); ++v) {
    if (!HasStep(v) || Car_IsDrivenByRecording(v) || !Input_IsPausePressed(v, nullptr)) continue;
    // A second press while a network race runs under the menu opens nothing more.
    if (!Screens_IsOpen(kScreenPause)) Screens_Push(kScreenPause, v);
    RaceTrace_Line("pause opened by player %d", v);
    CarSound_HoldForMenu();
    if (Session_IsArcadeRace()) Sound_HoldMusic();
    return;
  }
}

// A challenge time trial races its best lap on every lap: at each start-line crossing car
// 0's buffer starts a new recording, and a lap no slower than the challenge's record at
// this detail level becomes the record, the ghost file and, with the ghost on, the ghost.
void TimeTrialLap() {
  if (!Session_IsChallengeMode() || !Session_IsTimeTrial()) return;
  const CarTiming* t = RaceClock_GetTiming(0);
  if (!t || !t->lineZeroCrossed) return;
  ReplayFileHeader* buffer = Replay_GetSlot(0);
  const bool ghost = GameInfo_GetGhostEnabled() != 0;
  Replay_StopPlayback(buffer);
  Replay_StopRecording(buffer);
  if (ghost) Ghost_StopPlayback();
  const int group = Session_GetChallengeGroup(), number = Session_GetChallengeNumber();
  const int32_t lap = Results_GetLapTime(0, t->lineLap);
  // The record keeps 16 bits of time: a longer lap is no record.
  if (group < 3 && number < 3 && lap > 0 && lap <= 0xFFFF) {
    RecordStageEntry& e = GameInfo_GetChallengeRecordTable(!GameInfo_GetLowDetail())->challengeStageBest[group * 3 + number];
    if (static_cast<uint32_t>(lap) <= (e.word >> 7 & 0xFFFFu)) {
      const uint32_t car = static_cast<uint32_t>(PlayerSlot_GetCar(0)) & 0x3Fu;
      e.word = (e.word & ~(0xFFFFu << 7 | 0x3Fu)) | static_cast<uint32_t>(lap) << 7 | car;
      char path[512];
      std::snprintf(path, sizeof path, "%s.grp", Stage_GetReplayBase());
      Replay_SaveFile(buffer, path);
      RaceTrace_Line("time trial lap record %d saved as %s", lap, path);
      if (ghost) {
        Ghost_SetPendingSwap(0);
        Ghost_SwapWithSlot(0, 0, 0);
      }
    }
  }
  Replay_StartRecording(Replay_GetSlot(0), 0, 0);
  if (ghost) Ghost_StartPlayback(0, 0);
}

void RunStep(int mode, int frozen, int viewers) {
  Diagnostics::Observer* observer = gpFrameObserver;
  if (observer) observer->OnTickBegin(static_cast<uint8_t>(mode));
  const bool shared = HasStep(0);
  if (shared) ++gsRaceFlow.tickCount;
  if (shared) CheckDemoExit();
  // The script also runs in the frozen steps after the finish: its keys page the screens
  // over the replay.
  Input_RunScript(gsRaceFlow.tickCount);
  // The screens over the action replay take their presses once per step.
  if (shared && mode == 10 && Screens_Top() == kScreenStageEnd && Screens_Input(Race_GetMachine())) {
    gsRaceFinishWait.replayChosen = 1;
    RaceTrace_Line("replay closed at step %u", gsRaceFlow.tickCount);
  }
  // A screen's fade may cut a recovery's fade short and so place its car.
  Race_HandOnCarEvents();
  Car_HandToRenderer();  // the cameras below see the cars as they now stand
  // Before the trackside camera follows, so a switch shows in this step.
  if (viewers)
    for (int v = 0; v < LocalViews(); ++v)
      if (HasStep(v)) Replay_HandleViewerInput(v);
  for (int v = 0; v < LocalViews(); ++v) {
    if (HasStep(v) && Cam_GetMode(v) == 7) Cam_UpdateTrackside(v);
  }
  LocalRacerSteps(mode);
  if (!frozen) {
    if (observer) observer->OnSimulationStep();
    ReadStepControls(mode);
    Race_StepCars();
    Race_HandOnCarEvents();
    CheckPause(mode);
  }
  {
    const int16_t* active = Car_GetActiveList();
    for (int i = 0; i < Car_GetActiveCount(); ++i)
      if (HasStep(active[i])) {
        gsRaceImports.fadeAdvance(i, 0);
        Race_NotePlacedCars();
      }
    Race_HandOnCarEvents();  // the recoveries placed at their fades' midpoints
  }
  if (shared) {
    StartLights_Tick();
    Stage_UpdateAllRouteProgress();
    const int16_t* active = Car_GetActiveList();
    for (int i = 0; i < Car_GetActiveCount(); ++i) RaceClock_BeginCarTick(active[i]);
    RaceClock_Tick();
    Weather_UpdateCarLevels();
    if (Session_IsStageBasedMode())
      Rivals_RegisterSplits(Session_GetRaceArrangement() == 4 ? Session_GetTurnPlayer() : 0);
  }
  // The in-car dashboards show the revs of this step.
  for (int v = 0; v < 2; ++v) InCar_SetRevFraction(v, Car_GetRevFraction(v));
  Car_HandToRenderer();  // after the step, its events and the recoveries' fades
  for (int v = 0; v < LocalViews(); ++v) {
    if (HasStep(Cam_GetTargetCar(v))) Cam_UpdateView(v);
  }
  if (!frozen && shared) CarSound_RaceStep(mode);
  if (!frozen) gsRaceImports.updateParticles(Race_GetSceneCamera());
  if (HasStep(0)) gsRaceImports.tickEffects();
  if (shared) TimeTrialLap();
  SimClock_ConsumeStep(Car_GetActiveList(), Car_GetActiveCount());
  if (observer) observer->OnTickEnd();
}

// Only the one local racer's car gets dirty, and only with its finer models.
void PaintPlayerDirt() {
  if (Car_GetStateCount() < 1 || Session_GetLocalRacerCount() != 1 || Session_IsPauseOpen()) return;
  const CarModelSlot* model = Car_GetModelSlot(0);
  if (!model || (model->detailLetter != 'A' && model->detailLetter != 'C')) return;
  gsRaceImports.updateCarDirt(0);
  gsRaceImports.paintDirt();
}

}  // namespace

void Race_HandOnCarEvents() {
  if (CarEvents_Count() > 0) {
    CarSound_TakeCarEvents(CarEvents_Get(), CarEvents_Count());
    gsRaceImports.carEvents(CarEvents_Get(), CarEvents_Count());
  }
  CarEvents_Clear();
}

int Race_RunTick(int mode, int viewers) { return Race_RunTickUntil(mode, viewers, nullptr); }

int Race_RunTickUntil(int mode, int viewers, bool (*modeEnds)()) {
  const int frozen = Cam_IsFrozen();
  SimClock_TrackFrameRate();
  int32_t fraction = 0;
  int steps = Race_CountSteps(&fraction);
  for (gnStepIndex = 0; gnStepIndex < steps; ++gnStepIndex) {
    RunStep(mode, frozen, viewers);
    // The steps after the one that ends the mode belong to the next mode: a frame's
    // length must not decide how many steps a mode gets. Likewise a scripted dump shows
    // the step it was asked at.
    if (gnStepIndex + 1 < steps && ((modeEnds && modeEnds()) || Input_ScriptDumpedThisStep())) {
      SimClock_OweRest(Car_GetActiveList(), Car_GetActiveCount());
      steps = static_cast<int>(gnStepIndex) + 1;
      break;
    }
  }
  Weather_UpdateFrame();
  // The wheel emitters throw from where the drawn wheels will be this frame.
  for (int c = 0; c < Car_GetStateCount(); ++c) Car_UpdateWheelPoints(c);
  for (int c = 0; c < Car_GetStateCount() && c < 8; ++c) Car_UpdateEffects(c);
  PaintPlayerDirt();
  gnStepFraction = frozen ? 0x10000 : fraction;
  Race_InterpolateFrame(gnStepFraction);
  Trackside_Interpolate(gnStepFraction);
  gsRaceImports.interpolateParticles(gnStepFraction);
  gsRaceImports.interpolateSky(gnStepFraction);
  for (int i = 0; i < Car_GetActiveCount(); ++i) gsRaceImports.fadeInterpolate(i, gnStepFraction, 0);
  gsRaceImports.dashInterpolate(gnStepFraction);
  for (int v = 0; v < LocalViews(); ++v) {
    const int car = Cam_GetTargetCar(v);
    const int32_t f = frozen || car >= Car_GetStateCount() ? 0x10000 : Car_Get(car)->renderFraction;
    Cam_Interpolate(v, f);
  }
  CarLights_UpdateAll(Car_GetActiveList(), Car_GetActiveCount());
  RaceTrace_Views();
  return steps;
}

// The drawn things between two steps: the cars at their blended poses, what each view
// shows of them, their shadows and wheel tracks (not while the picture is frozen).
void Race_InterpolateFrame(int32_t) {
  Car_HandToRenderer();
  Render_InterpolateCars();
  CarDetail_SetHiddenCars(Race_GetLeftNetworkCars());
  CarDetail_UpdateAll();
  Car_HandToRenderer();  // the detail pass hides cars from views
  Shadow_UpdateCars();
  Shadow_CastStageOnCars();
  if (Cam_IsFrozen()) return;
  for (int c = 0; c < Car_GetStateCount(); ++c) {
    gsRaceImports.skidAdvanceRings(c);
    Shadow_TrackWheels(c);
  }
}

int32_t Race_GetStepFraction() { return gnStepFraction; }
uint32_t Race_GetTickCount() { return gsRaceFlow.tickCount; }
uint32_t Race_GetStepCount() { return gsRaceFlow.tickCount; }
uint32_t Race_GetTickTime() { return gsRaceFlow.tickCount * 4; }

int32_t Race_GetPlayerTime(int player) { return ValidPlayer(player) ? gaPlayerRaceTimes[player] : 0; }
void Race_ResetPlayerTime(int player) {
  if (ValidPlayer(player)) gaPlayerRaceTimes[player] = 0;
}
void Race_AddPlayerSeconds(int player, int seconds) {
  if (ValidPlayer(player)) gaPlayerRaceTimes[player] += seconds * 100;
}
void Race_MarkPlayerStart(int player) {
  if (ValidPlayer(player)) gaPlayerStartMarks[player] = Race_GetTickTime();
}
void Race_UpdatePlayerTime(int player) {
  if (ValidPlayer(player))
    gaPlayerRaceTimes[player] = static_cast<int32_t>(Race_GetTickTime() - gaPlayerStartMarks[player]);
}
