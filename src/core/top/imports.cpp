// The game's top fills every lower layer's import table: the only place that knows
// every subsystem. Each entry is the real call the lower layer would make if it could
// see upwards.
#include "core/top/imports.h"

#include "audio/audio.h"
#include "car/car.h"
#include "car/car_lists.h"
#include "car/imports.h"
#include "core/imports.h"
#include "core/top/boot.h"
#include "core/top/device_services.h"
#include "core/top/game.h"
#include "frontend/frontend.h"
#include "frontend/imports.h"
#include "fx/fx.h"
#include "gfx/device/device.h"
#include "gfx/frontend/gfx_api.h"
#include "host/imports.h"
#include "hud/hud.h"
#include "hud/imports.h"
#include "input/input.h"
#include "net/net.h"
#include "race/ai.h"
#include "race/imports.h"
#include "race/race.h"
#include "race/route.h"
#include "render/imports.h"
#include "render/render.h"
#include "ui/ui.h"

namespace {
// The collisions reach the stage's object tables and the route of the race layer.
void InstallCarCollisions(CarImports& c) {
  // Functions whose signature already fits go in by address. The lambdas below adapt the rest,
  // because the car layer holds stage objects as untyped pointers while the stage calls want
  // StageObjectEntry.
  c.carCollisionsOn = Race_AreCarCollisionsOn;
  c.cellObjects = [](int cell, int knockable, int* count) {
    // The flag picks one of two per-cell lists, knockable or fixed, and the chosen stage call
    // receives the caller's count pointer unchanged.
    StageObjectEntry* const* list =
        knockable ? Stage_GetCellKnockableObjects(cell, count) : Stage_GetCellFixedObjects(cell, count);
    // The stage's own array is handed on under another pointer type, not copied. Its elements are
    // StageObjectEntry pointers, which is what the casts in the entry callbacks below rely on.
    return reinterpret_cast<void* const*>(list);
  };
  // A null entry yields a null object instead of being dereferenced; entryShape below keeps the
  // same rule.
  c.entryObject = [](const void* e) { return e ? static_cast<const StageObjectEntry*>(e)->object : nullptr; };
  c.entryShape = [](const void* e) {
    return e ? static_cast<const CollisionShape*>(static_cast<const StageObjectEntry*>(e)->collision) : nullptr;
  };
  // Whether an object stands is asked for one car at a time, so an object knocked over for one car
  // can still stand for another. Callers must pass the car they are colliding.
  c.objectStands = [](const void* e, int car) {
    return Stage_IsObjectStandingForCar(static_cast<const StageObjectEntry*>(e), car);
  };
  c.setObjectStanding = [](void* e, int car, int on) {
    Stage_SetObjectStandingBit(static_cast<StageObjectEntry*>(e), car, on);
  };
  c.objectPosition = [](FxVector* out, const void* e) {
    Stage_GetObjectStandingPosition(out, static_cast<const StageObjectEntry*>(e));
  };
  // Standing is kept per car, so putting an object up again for everybody means visiting each car
  // number from 0 to kRouteCars - 1.
  c.standObjectForAll = [](void* e) {
    for (int car = 0; car < kRouteCars; ++car) Stage_StandObjectForCar(static_cast<StageObjectEntry*>(e), car);
  };
  c.routePointCount = Race_GetRoutePointCount;
  c.routeIsLoop = Stage_IsRouteLoop;
  c.carRoutePoint = Stage_GetCarNearestRoutePoint;
  c.routePoint = Race_GetRoutePoint;
  // The point is read into a local copy, and its flags are used only when the read succeeded. A
  // failed read gives 0, the same answer as a point with no flags set.
  c.routePointFlags = [](int index) {
    RoutePoint p;
    return Stage_ReadRoutePoint(index, &p) ? static_cast<int>(p.flags) : 0;
  };
  c.routeDirection = Stage_GetRouteDirection;
  c.noteCarPlaced = Race_NoteCarPlaced;
}

// Gives the host layer its ways into the frame loop, sound, display and input. The plain entries
// are direct calls; the three lambdas convert between int and bool or reach a setting through its
// pointer.
void InstallHost() {
  HostImports& h = gsHostImports;
  h.runFrame = Game_RunFrame;
  h.onQuit = Game_OnQuit;
  h.saveGameInfoIfChanged = Game_SaveGameInfoIfChanged;
  h.updateVoices = Sound_UpdateVoices;
  h.soundFocusChanged = Sound_FocusHook;
  h.suspendMusic = Sound_SuspendMusic;
  h.resumeMusic = Sound_ResumeHook;
  h.setMixerPaused = Mixer_SetPaused;
  // The host passes an int, so a nonzero value counts as on; hasDisplayMode makes the opposite
  // conversion and returns exactly 1 or 0.
  h.setFullscreen = [](int flag) { Gfx_SetFullscreen(flag != 0); };
  h.hasDisplayMode = [] { return Device_HasDisplayMode() ? 1 : 0; };
  // Returns the address of the setting, not its value, so the host works on the live flag.
  // gpDisplaySettings is followed at each call, not while the table is being filled, so it need
  // not be set yet at this point.
  h.fullscreenFlag = [] { return &gpDisplaySettings->fullscreen; };
  h.windowFlags = Gfx_GetWindowFlags;
  h.pushKey = Input_PushKey;
  h.pushChar = Input_PushChar;
  h.clearKeyQueue = Input_ClearKeyQueue;
  h.setMouseCapture = Input_SetMouseCapture;
  h.resetMouseSlot = Input_ResetMouseSlot;
  h.setInputSuspended = Input_SetSuspended;
  h.scancodeToGameKey = Input_ScancodeToGameKey;
  h.ignoreKeyUntilReleased = Input_IgnoreKeyUntilReleased;
  h.noteKeyPressed = Input_NoteKeyPressed;
  h.clearKeyTaps = Input_ClearKeyTaps;
  h.framePeriodMs = Device_GetFramePeriodMs;
}

// Lets the core ask for results, standings, race clock values and car classes, which belong to
// layers above it.
void InstallCore() {
  CoreImports& c = gsCoreImports;
  c.playerSlotNameEquals = PlayerSlot_NameEquals;
  c.resultsPlayerDriver = Results_GetPlayerDriver;
  c.resultsDriverSurname = Results_GetDriverSurname;
  c.resultsPlayerAwards = Results_GetPlayerAwards;
  c.standingsDriverPoints = Standings_GetDriverPoints;
  c.standingsDriverTime = Standings_GetDriverTime;
  c.standingsDriverPointsPlace = Standings_GetDriverPointsPlace;
  c.standingsDriverTimePlace = Standings_GetDriverTimePlace;
  c.standingsPlayerPlace = Standings_GetPlayerPlace;
  c.raceFinishPlace = RaceClock_GetFinishPlace;
  c.raceChallengeOpponentCar = Race_GetChallengeOpponentCar;
  c.raceChallengeRecordFlag = Race_GetChallengeRecordFlag;
  c.raceSharedChallengeRecordFlag = Race_GetSharedChallengeRecordFlag;
  c.raceLineTime = RaceClock_GetLineTime;
  c.raceLapValue = RaceClock_GetLapValue;
  c.stageTimingLineCount = Stage_GetTimingLineCount;
  c.carClass = Car_GetClass;
  c.awardChallengeMedal = PlayerSlot_AwardChallengeMedal;
  c.setMusicVolume = Sound_SetMusicVolume;
}


// Gives the renderer read access to cars, weather, camera rules and the race scene, plus the 2D
// flushes and effect drawing that it triggers itself.
void InstallRender() {
  RenderImports& r = gsRenderImports;
  r.getCar = Car_Get;
  r.carStateCount = Car_GetStateCount;
  // Read from the constants at each call, so a step length changed after installation is still
  // seen.
  r.simStepDt = [] { return gsSimConstants.stepDt; };
  r.carInfoSection = Car_GetInfoSection;
  // A slot without a model gives the null character, so the caller must test for it before
  // building a name from the letter.
  r.carDetailLetter = [](int slot) {
    const CarModelSlot* model = Car_GetModelSlot(slot);
    return model ? model->detailLetter : '\0';
  };
  r.groundSurface = Collide_GetGroundSurface;
  r.raceSceneRoot = Race_GetSceneRoot;
  r.raceSplitScreenReplay = Race_IsSplitScreenReplay;
  r.raceResetCarViewState = Race_ResetCarViewState;
  r.raceSetViewDrawDistance = Race_SetViewDrawDistance;
  r.cameraModeAvailable = Session_IsCameraModeAvailable;
  r.turnPlayer = Session_GetTurnPlayer;
  r.textureWidthFits = FrontEnd_TextureWidthFits;
  r.textureHeightFits = FrontEnd_TextureHeightFits;
  r.vectoriseIcon = Icon_VectoriseTexture;
  r.textToFontUpper = Text_ToFontUpper;
  r.flushSprites = Draw2D_FlushSprites;
  r.flushTriangles = Draw2D_FlushTriangles;
  r.flushLines = Draw2D_FlushLines;
  r.drawLightGlows = Fx_DrawLightGlows;
  r.drawParticles = Particle_Draw;
  r.stageFog = Game_GetStageFog;
  // One call delivers both halves of the active car list: the array through the pointer and its
  // length as the result. An index into the array must stay below that length.
  r.activeCars = [](const int16_t** list) {
    *list = Car_GetActiveList();
    return Car_GetActiveCount();
  };
  // -1 marks a slot without a model, which keeps it apart from a model type of 0.
  r.carModelType = [](int slot) {
    const CarModelSlot* model = Car_GetModelSlot(slot);
    return model ? static_cast<int>(model->type) : -1;
  };
  r.carDamage = Damage_GetCar;
  // Both indices are checked before the table is touched: the slot against kCarListMax and the
  // wheel against 0-3. Outside those ranges the angle reads as 0, as for a wheel that has not
  // turned.
  r.wheelSpinAngle = [](int slot, int wheel) {
    return slot >= 0 && slot < kCarListMax && wheel >= 0 && wheel < 4 ? static_cast<int>(gaWheelSpinAngles[slot][wheel]) : 0;
  };
  r.carNarrowTyres = Car_HasNarrowTyres;
  r.groundHeight = Collide_GetGroundHeight;
  r.setNearDetail = Car_SetNearDetail;
  r.carShadowMask = Car_GetShadowMask;
  r.weatherKind = Weather_GetKind;
  r.weatherIntensity = Weather_GetIntensity;
  r.revFraction = Hud_GetRevFraction;
  r.carFilePrefix = [](int model) -> const char* { return Car_GetFilePrefix(model); };
}

// Fills the car layer's table with replay, stage, network, effects and pause menu calls, then
// hands the same table to InstallCarCollisions for the collision and route entries.
void InstallCar() {
  CarImports& c = gsCarImports;
  c.replaySlot = Replay_GetSlot;
  c.replayActive = Replay_IsActive;
  c.replayRecordControls = Replay_RecordControls;
  c.replayPlayControls = Replay_PlayControls;
  c.replayPlayPositions = Replay_PlayPositions;
  c.replayRecordPositions = Replay_RecordPositions;
  c.consumeClockResync = Race_ConsumeClockResync;
  c.stageStartPosition = Stage_GetStartPosition;
  c.stageStartAngles = Stage_GetStartAngles;
  c.resetCarRouteProgress = Stage_ResetCarRouteProgress;
  c.resetPlayerStageValues = Race_ResetPlayerStageValues;
  // Reports the state of race slot 0 only; raceMode below takes the slot as an argument.
  c.raceSessionState = [] { return Seq_GetState(Session_GetRaceSession()->slots[0]); };
  c.rosterActive = Roster_IsActive;
  c.rosterCarIndex = Roster_GetCarIndex;
  c.netPumpMessages = NetGame_PumpMessages;
  c.netUpdateRemoteCars = NetSync_UpdateRemoteCars;
  c.netSnapshotLocalCars = NetSync_SnapshotLocalCars;
  c.netSendCarStates = NetGame_SendCarStates;
  c.emitSparks = Fx_EmitSparks;
  c.resetDirtRegions = Fx_ResetDirtRegions;
  c.killParticles = Particle_KillAll;
  c.weatherCarLevel = Weather_GetCarLevel;
  c.fadeOutIn = Fade_StartOutIn;
  c.pauseMenuWasOpened = PauseMenu_WasOpened;
  c.pauseMenuClearWasOpened = PauseMenu_ClearWasOpened;
  c.turnPlayer = Session_GetTurnPlayer;
  c.carCountWithGhost = Race_CountCars;
  // Arrangement 4 is players taking turns or a time trial, so both answer 1 here.
  c.takeTurns = [] { return Session_GetRaceSession()->arrangement == 4 ? 1 : 0; };
  c.pauseMenuOpen = PauseMenu_IsOpen;
  c.raceMode = [](int slot) {
    const RaceSession* race = Session_GetRaceSession();
    // Race slots are 0 and 1. Another number, or no race session, gives -1 instead of a state.
    if (!race || slot < 0 || slot > 1) return -1;
    return Seq_GetState(race->slots[slot]);
  };
  InstallCarCollisions(c);
  // The computer driver of the car at the active list's position.
  c.aiDriveCar = [](int listPosition) {
    // The argument is a position in the active list, not a car number. With a list of 3, 0 and
    // position 1, the car driven is 0. The position is checked against the list length first,
    // because the list is read with it on the next line.
    if (listPosition < 0 || listPosition >= Car_GetActiveCount()) return;
    const int car = Car_GetActiveList()[listPosition];
    // The number found in the list is checked as well before it selects a car state. The driver
    // code receives both the state and the number.
    if (car >= 0 && car < Car_GetStateCount()) Ai_DriveCar(Car_Get(car), car);
  };
}
}  // namespace

// Has to run before a lower layer makes its first call through one of these tables, since until
// then an entry holds only what the table was defined with. The assignments below store functions
// without calling them, so their order among themselves does not matter.
void Top_InstallImports() {
  InstallHost();
  InstallCore();
  Game_InstallDeviceServices();
  InstallRender();
  InstallCar();
  gsRaceImports.invalidateRaceSetup = Session_InvalidateRaceSetup;
  // The race layer supplies only the percentage; the other two arguments are fixed here.
  gsRaceImports.showLoadingBar = [](int percent) { RaceRender_LoadingBar(percent, 1, 255); };
  // Tests a square texture, so the one size must pass both the width and the height check. The
  // conversion to unsigned turns a negative size into a very large one: -1 becomes 4294967295.
  gsRaceImports.textureSizeFits = [](int size) {
    const auto s = static_cast<uint32_t>(size);
    return FrontEnd_TextureWidthFits(s) && FrontEnd_TextureHeightFits(s) ? 1 : 0;
  };
  gsRaceImports.hasCompressedTextures = FrontEnd_HasCompressedTextures;
  // The render, car and race tables all get this same function, so the three layers agree on whose
  // turn it is.
  gsRaceImports.turnPlayer = Session_GetTurnPlayer;
  gsRaceImports.selectHorizons = [](int startTime, int endTime, const uint8_t* const* images, const uint32_t* sizes,
                                    const uint8_t** start, const uint8_t** end) {
    // Both palettes start as null, so one that Sky_BuildStagePalettes leaves unset reaches the
    // race layer as a null pointer. Otherwise the caller gets a pointer to the palette's bytes,
    // without having to know the palette type.
    const EnvironmentPalette *s = nullptr, *e = nullptr;
    Sky_BuildStagePalettes(startTime, endTime, images, sizes, &s, &e);
    *start = s ? s->bytes : nullptr;
    *end = e ? e->bytes : nullptr;
  };
  gsRaceImports.settleHorizonWeather = Sky_AdjustPalettes;
  gsRaceImports.arrangement = Session_GetRaceArrangement;
  gsRaceImports.rosterActive = Roster_IsActive;
  // Counts this machine's player plus roster entries 0-6. The sum adds the results of
  // Roster_IsActive directly, so it relies on 1 for an active entry and 0 for an idle one: three
  // active entries give 4, and the largest count is 8.
  gsRaceImports.rosterIdCount = [] {
    int n = 1;  // this machine's player
    for (int e = 0; e < 7; ++e) n += Roster_IsActive(e);
    return n;
  };
  // The roster keeps no car model yet: remote players keep the default car id 0.
  gsRaceImports.rosterSetCarIndex = [](int entry, int car) { Roster_SetEntry(entry, Roster_IsActive(entry), car); };
  gsRaceImports.buildObjectTables = StageObjects_BuildTables;
  gsRaceImports.hudResetForStage = Hud_ResetForStage;
  gsRaceImports.hudUpdatePlayer = Hud_UpdatePlayer;
  // Joins the HUD's sound and texture loading into one entry, so the race layer cannot load one
  // without the other.
  gsRaceImports.hudLoadStageResources = [] {
    Hud_LoadSounds();
    Hud_LoadTextures();
  };
  gsRaceImports.setWeatherIntensity = Weather_SetIntensity;
  gsRaceImports.emitParticle = Particle_Emit;
  gsRaceImports.initRaceEffects = Fx_InitRace;
  gsRaceImports.updateParticles = Particle_Update;
  gsRaceImports.interpolateParticles = Particle_Interpolate;
  gsRaceImports.resetTurnPlayer = Session_ResetTurnPlayer;
  gsRaceImports.advanceTurnPlayer = Session_AdvanceTurnPlayer;
  gsRaceImports.setReturnToMenus = Game_SetReturnToMenus;
  gsRaceImports.fadeAdvance = Fade_Advance;
  gsRaceImports.fadeInterpolate = Fade_Interpolate;
  gsRaceImports.fadeResetAll = Fade_ResetAll;
  gsRaceImports.knockoutSetUpHeat = Knockout_SetUpHeat;
  gsRaceImports.knockoutRecordHeat = Knockout_RecordHeatResult;
  gsRaceImports.knockoutLeaveIfOver = Knockout_LeaveIfOver;
  // The HUD reaches the session's restart request and its rebuilt mark through these three
  // entries. Reading the mark and clearing it are separate calls, so the HUD decides when it has
  // been dealt with.
  gsHudImports.raceRebuilt = Session_WasRaceRebuilt;
  gsHudImports.requestRaceRestart = Session_RequestRaceRestart;
  gsHudImports.clearRaceRebuilt = Session_ClearRaceRebuilt;
  gsRaceImports.netCarResetState = NetCar_ResetState;
  gsFrontEndImports.endFrontEnd = Game_EndFrontEnd;
}
