// The race machine's update handlers: session start, the loading modes, the start of
// the race, leaving it, and the attract demo. The countdown, the race, the finish, the
// action replay and the results are in race_flow.cpp and results_flow.cpp.
#include <cstdio>
#include <cstdlib>

#include "audio/audio.h"
#include "car/car.h"
#include "core/cleanup.h"
#include "core/gameinfo.h"
#include "core/records.h"
#include "core/sequence.h"
#include "core/session.h"
#include "gfx/device/device.h"
#include "host/host.h"
#include "input/input.h"
#include "net/link/net_link.h"
#include "race/car_sound.h"
#include "race/imports.h"
#include "race/race.h"
#include "race/replay.h"
#include "race/race_internal.h"
#include "race/race_flow_internal.h"
#include "race/route.h"
#include "render/render.h"
#include "ui/menu.h"
#include "ui/screens.h"

// Nothing is loaded before the first session starts.
RaceFlow gsRaceFlow = [] {
  RaceFlow f{};
  f.unloaded = 1;
  f.caughtCar = 255;
  return f;
}();

int gbRacePlayable = 1;
int gnRaceCarsDepth = -1;
int Race_IsPlayable() { return gbRacePlayable; }

namespace {

SequenceMachine* gpRaceMachine = nullptr;
SceneNode* gpRaceSceneRoot = nullptr;
SceneNode* gpRaceCamera = nullptr;

// Test aid: SKARVOLD_CHAMPIONSHIP_END=1 turns a championship's race into the run at the
// championship's end (rally 8, stage 11) at once, without the rallies before it.
void TakeChampionshipEndIfAsked() {
  const char* v = std::getenv("SKARVOLD_CHAMPIONSHIP_END");
  if (!v || v[0] != '1' || v[1] != '\0' || GameInfo_GetGameMode() != 0) return;
  Session_SetRally(8);
  Session_SetStage(11);
}

}  // namespace

void RaceMode_PostToAll(SequenceMachine* machine, uint8_t event, int priority) {
  if (!machine) return;
  for (int i = 0; i < machine->slotCount; ++i) Seq_PostEvent(machine, static_cast<uint8_t>(i), event, priority);
}

void RaceMode_Post(SequenceMachine* machine, int slotIndex, uint8_t event) {
  if (machine) Seq_PostEvent(machine, static_cast<uint8_t>(slotIndex), event, 2);
}

// First frame of a slot in its mode.
bool RaceMode_Entering(const SequenceMachine* machine, int slotIndex) {
  return machine && machine->slots && machine->slots[slotIndex].framesInState == 0;
}

int RaceMode_SlotMode(const SequenceMachine* machine, int slotIndex) {
  return machine && slotIndex < machine->slotCount ? Seq_GetState(machine->slots[slotIndex]) : 0;
}

void RaceMode_TraceMode(const SequenceMachine* machine, int slotIndex) {
  if (RaceMode_Entering(machine, slotIndex)) RaceTrace_Line("slot %d mode %d", slotIndex, RaceMode_SlotMode(machine, slotIndex));
}

int (*gpfnRaceLoadCars)() = Race_LoadCarFiles;
int Race_LoadCars() { return gpfnRaceLoadCars(); }

// ---- Race scene ----

int Race_FreeScene() {
  Model_FreeStageMeshes();
  if (gpRaceSceneRoot) Scene_DeleteNode(gpRaceSceneRoot);
  gpRaceSceneRoot = gpRaceCamera = nullptr;
  Race_ForgetSceneLight();  // it went with the tree
  CarLights_ForgetRoadLights();
  return 1;
}

void Race_InitScene() {
  Race_FreeScene();
  gpRaceSceneRoot = Scene_CreateRoot();
  const FxVector position{0, 0, 0};
  const int16_t angles[3] = {0, 0, 0};
  gpRaceCamera = Scene_CreateCamera(&position, angles, nullptr, gpRaceSceneRoot);
  // The front end's batch went with its cleanup: glows and particles need the race's own.
  Render_InitSpriteBatch();
}

// A stage without horizons gets no light of its own: a daylight ambient and a high sun,
// made once the stage is in the scene so that its meshes are lit.
void Race_LightScene() {
  if (!gpRaceSceneRoot || Race_GetSceneLight()) return;
  constexpr int32_t kOne = 0x10000;
  Scene_SetAmbient(72, 72, 80, 255, 0);
  Scene_SetLightColour(235 * kOne, 228 * kOne, 210 * kOne, 0);
  const FxVector sun{-40 * kOne, 100 * kOne, 30 * kOne};
  Scene_CreateLight(2, kOne * 9 / 10, kOne * 9 / 10, kOne * 8 / 10, &sun, nullptr, gpRaceSceneRoot);
}

SceneNode* Race_GetSceneRoot() { return gpRaceSceneRoot; }
SceneNode* Race_GetSceneCamera() { return gpRaceCamera; }

// ---- Flow flags ----

void Race_RequestLeave() { gsRaceFlow.leaveRequest = 1; }
void Race_RequestMainMenu() { gsRaceFlow.mainMenuRequest = 1; }
void Race_RequestContinue() { gsRaceFlow.continueRequest = 1; }
int Race_IsContinueRequested() { return gsRaceFlow.continueRequest; }
void Race_ClearEndReplayStarted() { gsRaceFinishWait.endReplayStarted = 0; }
void Race_ResetCountdown() { gsRaceFlow.countdownReset = 1; }
void Race_SetKnockoutLeave() { gsRaceFlow.knockoutLeave = 1; }
void Race_ClearKnockoutLeave() { gsRaceFlow.knockoutLeave = 0; }
int Race_IsKnockoutLeave() { return gsRaceFlow.knockoutLeave; }
int Race_GetCaughtCar() { return gsRaceFlow.caughtCar; }
int Race_GetFinishedTicks() { return gsRaceFlow.finishedTicks; }
int Race_GetFinishNoticeText() {
  if (gsRaceFinishWait.finishWaitExpired) return 248;
  return gsRaceFinishWait.timeUpSeen ? 249 : 0;
}
int Race_IsNotChallenge() {
  const int mode = GameInfo_GetGameMode();
  return !(mode == 5 || mode == 6 || mode == 7 || mode == 11 || mode == 12);
}
int Race_TakeDemoStart() {
  const int was = gsRaceFlow.demoStarted;
  gsRaceFlow.demoStarted = 0;
  return was;
}
int Race_IsUnloaded() { return gsRaceFlow.unloaded; }

// Once per loaded session: everything pushed since the race depth is released.
void Race_UnloadResources() {
  gsRaceFlow.countdownElapsed = 1;
  Sound_StopAll();
  if (gsRaceFlow.unloaded) return;
  gsRaceFlow.unloaded = 1;
  Cleanup_Unwind(Cleanup_GetRaceDepth());
  Render_DiscardEffectTriangles();
  Device_ReleaseTextures();
  Device_FreeTextureRecords();
}

// ---- Modes ----

void Race_ModeBegin(SequenceMachine* machine, int slotIndex) {
  RaceMode_TraceMode(machine, slotIndex);
  RaceFlow& f = gsRaceFlow;
  f.netTimeUp = f.netReadySent = 0;
  NetGame_SetCarSync(0);
  Roster_ResetStateSequences();
  // The standings show no stale progress before the first step.
  if (GameInfo_IsNetworkGame()) Roster_BuildStandings(0, 0, 0);
  f.leaveRequest = f.mainMenuRequest = f.continueRequest = 0;
  Race_ClearEndReplayStarted();
  gpRaceMachine = machine;
  if (slotIndex == 0) {
    Menu_EnableSounds(0);
    Input_SetMenuSounds(-1, -1, -1, -1, -1);
    if (GameInfo_GetGameMode() == 4) Race_ClearKnockoutLeave();
    Standings_PrepareRace();
    if (GameInfo_GetGameMode() != 4) Records_ClearStageFlags();
    TakeChampionshipEndIfAsked();
    Stage_BuildPaths();
    Cleanup_MarkRaceDepth();
    Race_OpenCommonArchives();
    Font_LoadGameFonts();
    Text_LoadRaceLanguage();
    Race_InitScene();
    Race_LoadStartLightTextures();
    Screens_Load(kScreenPause);
    f.unloaded = 0;
  }
  RaceMode_Post(machine, slotIndex, 0);
}

void Race_ModePreRaceMenu(SequenceMachine* machine, int slotIndex) {
  RaceMode_TraceMode(machine, slotIndex);
  GameInfo_SetMenuInputMode(0);
  RaceMode_Post(machine, slotIndex, 0);
}

void Race_ModePrepare(SequenceMachine* machine, int slotIndex) {
  RaceMode_TraceMode(machine, slotIndex);
  GameInfo_SetMenuInputMode(0);
  if (slotIndex == 0) {
    Sound_Init(22050, 2, 16, 1);
    CarSound_ApplyVolumeSettings();
    Stage_OpenArchive();
    Race_LoadMenuSounds();
    CarSound_SetupRaceMenuCues();
    if (Session_IsArcadeRace()) {
      char path[300];
      std::snprintf(path, sizeof path, "%s\\arcade%d.adp", Config_GetMusicDir(),
                    Session_GetChallengeGroup() * 3 + Session_GetChallengeNumber() + 1);
      Sound_OpenMusic(path);
    }
    Replay_ResetPools();
  }
  RaceMode_Post(machine, slotIndex, 0);
  gsRaceFlow.countdownReset = 1;
  gsRaceFlow.endSoundsStopped = 0;
  gsRaceFlow.demoInputClear = 1;
}

void Race_ModeLoadStage(SequenceMachine* machine, int slotIndex) {
  RaceMode_TraceMode(machine, slotIndex);
  if (slotIndex == 0) {
    Stage_Load();
    CarSound_LoadSurfaceSets();
    CarSound_LoadImpactBanks();
    Race_LightScene();
    Race_ShowLoadingBar(70);
    CoDriver_LoadSpeech();
    gsRaceImports.hudLoadSounds();
    Cleanup_Push(Race_FreeScene);
    Race_ShowLoadingBar(85);
  }
  RaceMode_Post(machine, slotIndex, 0);
}

void Race_ModeLoadCars(SequenceMachine* machine, int slotIndex) {
  RaceMode_TraceMode(machine, slotIndex);
  if (slotIndex == 0) {
    Stage_ResetRouteProgress();
    gnRaceCarsDepth = Cleanup_GetDepth();
    if (!Race_LoadCars()) {
      RaceTrace_Line("cars failed");
      RaceMode_PostToAll(machine, 1, 3);
      Game_SetTopLevelMode(0);
      Race_UnloadResources();
      Session_InvalidateRaceSetup();
      return;
    }
    CarSound_LoadEngineSets();
    Race_ShowLoadingBar(100);
    if (machine && Seq_GetSubState(machine->slots[0]) == 4) {  // take turns
      Device_SetClearColour(0, 0, 0, 0);
    } else {
      Device_SetClearColour(0, 156, 180, 172);
    }
  } else if (gsRaceFlow.unloaded) {
    return;  // slot 0 failed to load the cars in this frame
  }
  gsRaceFlow.carsLoaded = 1;
  RaceMode_Post(machine, slotIndex, 0);
}

void Race_ModeInit(SequenceMachine* machine, int slotIndex) {
  RaceMode_TraceMode(machine, slotIndex);
  if (GameInfo_IsNetworkGame()) gsRaceImports.netSendStatus(2);
  NetGame_SetCarSync(0);
  gsRaceFlow.firstRemoteResult = 0;
  gsRaceImports.netResetSendState();
  gsRaceFlow.netReadySent = 0;
  Race_ResetCountdown();
  if (slotIndex == 0) {
    if (gsRaceFlow.carsLoaded) {
      // The in-car views load the cockpits of the turn's players' cars.
      for (int v = 0; v < 2; ++v)
        InCar_SetFileStem(v, Car_GetFilePrefix(PlayerSlot_GetCar(Session_GetTurnPlayer() + v)));
      Cam_Init();
      SimClock_ForgetOwed();
      if (GameInfo_IsNetworkGame())
        Race_PlaceNetworkCars();
      else
        NetGame_ResetForStage();
      Race_StartSequence();
      StartLights_SetUp();
      gsRaceFlow.initPass = 1;
      gsRaceFlow.carsLoaded = 0;
      if (!GameInfo_IsAttractDemo()) Ffb_Activate();  // a recording drives the demo's car
    }
    const bool trackside = GameInfo_IsAttractDemo() || Session_IsChampionshipEnd();
    for (int i = 0; i < Session_GetLocalRacerCount() && i < 2; ++i) {
      const int remembered = PlayerSlot_GetCameraView(i);
      const int mode = trackside ? 7 : Cam_IsModeAvailable(i, remembered) ? remembered : 4;
      Cam_Restart(i, mode, i, 0);
    }
    if (gsRaceFlow.initPass > 0) --gsRaceFlow.initPass;
    // No step before the countdown: however long loading took, the cars start it alike.
    Race_RequestClockResync();
    Race_RunTick(RaceMode_SlotMode(machine, 0), 0);
    if (gsRaceFlow.initPass > 0) return;
  } else if (gsRaceFlow.initPass > 0) {
    return;
  }
  if (GameInfo_IsAttractDemo()) {
    Seq_PostEvent(machine, static_cast<uint8_t>(slotIndex), 6, 2);
  } else if (GameInfo_GetGameMode() == 4) {
    GameInfo_SetMenuInputMode(1);
    Seq_PostEvent(machine, static_cast<uint8_t>(slotIndex), 5, 2);
  } else if (Session_IsChampionshipEnd()) {
    Session_ResetPlayerSetups();
    Session_ClearPlayerRows();
    Seq_PostEvent(machine, static_cast<uint8_t>(slotIndex), 1, 2);
  } else {
    RaceMode_Post(machine, slotIndex, 0);
  }
}

// Back to the front end: what the race pushed is released, and the next race is set up anew.
void Race_ModeQuit(SequenceMachine* machine, int slotIndex) {
  RaceMode_TraceMode(machine, slotIndex);
  if (slotIndex != 0) return;
  Game_SetTopLevelMode(0);
  gsRaceFlow.countdownElapsed = 1;
  Race_UnloadResources();
  Race_FreeScene();
  Session_InvalidateRaceSetup();
}

void Race_ModeDemoReplay(SequenceMachine* machine, int slotIndex) {
  RaceMode_TraceMode(machine, slotIndex);
  if (slotIndex == 0 && Replay_ConsumeDemoStart()) {
    Replay_StartPlayback(Replay_GetSlot(0), 0, 0, 0);
    gsRaceFlow.demoStart = 1;
  }
  if (gsRaceFlow.demoStart) {
    gsRaceFlow.demoStart = 0;
    gsRaceFlow.demoStarted = 1;
  }
  const int gameMode = GameInfo_GetGameMode();
  if (gameMode == 6) Car_SetController(0, kCarNoController);
  if (slotIndex != 0) return;
  Ffb_Deactivate();
  // In game mode 6 the demo ends when car 0 starts its first lap, elsewhere when its
  // recording has played out.
  const bool ended = gameMode == 6 ? RaceClock_GetLap(0) > 0 : !Replay_IsActive(0);
  if (ended) {
    RaceMode_PostToAll(machine, 1, 3);
    gsRaceFlow.continueRequest = 1;
  }
  Race_RunTick(RaceMode_SlotMode(machine, 0), 1);
  gsRaceFlow.countdownReset = 1;
}

SequenceMachine* Race_GetMachine() { return gpRaceMachine; }
