// The game's top fills every lower layer's import table: the only place that knows
// every subsystem. Each entry is the real call the lower layer would make if it could
// see upwards.
#include "top/imports.h"

#include <cstring>

#include "audio/audio.h"
#include "car/car.h"
#include "car/car_lists.h"
#include "car/imports.h"
#include "core/imports.h"
#include "top/boot.h"
#include "top/device_services.h"
#include "top/game.h"
#include "frontend/frontend.h"
#include "frontend/imports.h"
#include "fx/fx.h"
#include "gfx/device/device.h"
#include "gfx/frontend/gfx_api.h"
#include "host/imports.h"
#include "hud/hud.h"
#include "hud/imports.h"
#include "service/imports.h"
#include "input/input.h"
#include "net/net.h"
#include "net/link/imports.h"
#include "net/link/net_link.h"
#include "race/ai.h"
#include "race/imports.h"
#include "race/race.h"
#include "race/route.h"
#include "render/imports.h"
#include "render/render.h"
#include "ui/ui.h"

namespace {
// Fills the tables of function pointers through which the lower layers call upwards.
// Top_InstallImports drives it: it runs one installer per layer and writes the effect, sky, HUD
// and fade entries of the race table itself. Where a target's signature fits, its address is
// stored directly; elsewhere a lambda without captures converts arguments, fixes extra ones or
// replaces null results. The installers write different fields, even where two share a table.
// Apart from the renderer's step length and the device services, the work is plain assignment, and
// the targets run later, when a layer calls them.
void InstallHost() {
  HostImports& h = gsHostImports;
  h.runFrame = Game_RunFrame;
  h.onQuit = Game_OnQuit;
  // The callee returns at once unless saving is allowed and no attract demo runs, so the host
  // needs no check of its own before calling.
  h.saveGameInfoIfChanged = Game_SaveGameInfoIfChanged;
  h.updateVoices = Sound_UpdateVoices;
  h.soundFocusChanged = Sound_FocusHook;
  h.suspendMusic = Sound_SuspendMusic;
  h.resumeMusic = Sound_ResumeHook;
  h.setMixerPaused = Mixer_SetPaused;
  h.setFullscreen = [](int flag) { Gfx_SetFullscreen(flag != 0); };
  h.hasDisplayMode = [] { return Device_HasDisplayMode() ? 1 : 0; };
  // Hands out the address of the live field, not its value. gpDisplaySettings is read at each
  // call, so it need not be set yet when the tables are filled.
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

void InstallCore() { gsCoreImports.setMusicVolume = Sound_SetMusicVolume; }


void InstallRender() {
  RenderImports& r = gsRenderImports;
  // Unlike the assignments below, this call runs during installation, so gsSimConstants.stepDt
  // must already hold its value by then.
  Render_SetStepLength(gsSimConstants.stepDt);  // the clock's until a race sets its rate
  r.groundSurface = Collide_GetGroundSurface;
  r.cameraGroundSurface = Sky_GetGroundSurface;
  r.raceSceneRoot = Race_GetSceneRoot;
  r.raceSplitScreenReplay = Race_IsSplitScreenReplay;
  r.raceResetCarViewState = Race_ResetCarViewState;
  r.raceSetViewDrawDistance = Race_SetViewDrawDistance;
  r.textureWidthFits = FrontEnd_TextureWidthFits;
  r.textureHeightFits = FrontEnd_TextureHeightFits;
  r.vectoriseIcon = Icon_VectoriseTexture;
  r.textToFontUpper = Text_ToFontUpper;
  r.stageFog = Game_GetStageFog;
  r.groundHeight = Collide_GetGroundHeight;
  r.drawParticles = Particle_Draw;
  r.drawLightGlows = Fx_DrawLightGlows;
  r.clearWheelSpin = Car_ClearWheelSpin;
}

void InstallCar() {
  CarImports& c = gsCarImports;
  c.carCountWithGhost = Race_CountCars;
  c.hitCarWithProjectiles = Fx_HitCarsWithProjectiles;
  c.resetDirt = Fx_ResetDirt;
  c.addDirtRegion = Fx_AddDirtRegion;
  c.emitSparks = Fx_EmitSparks;
}
}  // namespace

// The post-stage and pause actions' network side.
static void InstallHud() {
  HudImports& h = gsHudImports;
  h.netIsHost = NetGame_IsHost;
  // These lambdas return nothing, so the HUD cannot learn from them whether a message went out.
  h.netSendContinue = [] { NetGame_SendContinue(); };
  h.netSendRestartStage = [] { NetGame_SendRestartStage(); };
  h.netSendEndStage = [] { NetGame_SendEndStage(); };
  h.netSendQuitEvent = [] { NetGame_SendQuitEvent(); };
  h.netUpdateLeaderboardNames = NetGame_UpdateLeaderboardNames;
  h.netDestroyLocalPlayer = [] { NetGame_DestroyLocalPlayer(); };
  h.netCloseSession = [] { NetGame_CloseSession(); };
  h.rosterClearFinishedFlags = Roster_ClearFinishedFlags;
  h.rosterBuildLobbyList = Roster_BuildLobbyList;
  // Sets the flag that InitReturn reads on the next pass through boot state 0. There it ends the
  // network game instead of making the session joinable and publishing the player data again.
  h.setQuitToMenuFlag = Game_SetQuitToMenuFlag;
  // The post-stage screens' network side: the sent splits, the chat ring and the roster's
  // result and lobby lists.
  h.netLastSentSplit = NetGame_GetLastSentSplit;
  h.netLastSentSector = NetGame_GetLastSentSector;
  h.netRefreshPlayers = NetGame_RefreshPlayers;
  h.netSendChatLine = [](const char* text) { NetGame_SendChatLine(text); };
  h.netGetChatLine = NetGame_GetChatLine;
  h.rosterResultCount = Roster_GetResultCount;
  h.rosterResultName = Roster_GetResultName;
  h.rosterResultTime = [](int row, int overall) -> int32_t {
    // The roster keeps unsigned times with 0xFFFFFFFF for none, while the HUD wants a signed
    // value. A time of 83450 passes unchanged and 0xFFFFFFFF becomes -1.
    const uint32_t t = Roster_GetResultTime(row, overall);
    return t == 0xFFFFFFFFu ? -1 : static_cast<int32_t>(t);  // -1: no time
  };
  h.rosterResultSlot = Roster_GetResultSlot;
  h.rosterResultCar = Roster_GetResultCar;
  h.rosterResultPlace = Roster_GetResultPlace;
  h.rosterOverallPoints = Roster_GetOverallPoints;
  h.rosterLobbyCount = Roster_GetLobbyCount;
  h.rosterLobbyName = Roster_GetLobbyName;
  h.rosterLobbyStatus = Roster_GetLobbyStatus;
  h.rosterLobbyTime = Roster_GetLobbyTime;
  h.netSendSplitTime = [](int split, int32_t time) { NetGame_SendSplitTime(split, time); };
  h.netSendSectorTime = [](int line, int32_t time) { NetGame_SendSectorTime(line, time); };
}

// The front end's calls up: the menu player, the rally movie and the network side.
// The network's lower layer: the race's pump and the timing lines the roster records.
static void InstallNetLink() {
  NetLinkImports& n = gsNetLinkImports;
  n.pumpMessages = NetGame_RunPump;
  n.lineTime = RaceClock_GetLineTime;
  // Asks about index 0 only. A finish time of 0 or below counts as still driving.
  n.finishedMode = [] { return RaceClock_GetFinishTime(0) > 0 ? 1 : 0; };
  n.localFinishTime = []() -> uint32_t {
    const int32_t t = RaceClock_GetFinishTime(0);
    // Uses the same test as finishedMode, so the two entries agree. Without it a negative time
    // would wrap in the cast: -1 would be reported as 4294967295 instead of 0.
    return t > 0 ? static_cast<uint32_t>(t) : 0;
  };
  // Car-state sync.
  n.stepCount = Race_GetStepCount;
  n.routePoint = RaceClock_GetRoutePoint;
  n.shiftHalfLap = Race_ShiftHalfLap;
  n.segmentFraction = Stage_GetCarSegmentFraction;
  n.lap = RaceClock_GetLap;
  // The 30 in the parameter is not enforced, since an array parameter is only a pointer in C++.
  // The caller has to supply that many bytes.
  n.sendCarState = [](const uint8_t state[30]) { NetGame_SendCarState(state); };
}

// The race's side of the network game: the start's status and ready message and the
// local finish go to the other machines.
static void InstallRaceNet() {
  // One call from the race makes two sends in a fixed order: roster status 3 first, then the stage
  // time.
  gsRaceImports.netSendFinish = [](int32_t stageTime) {
    Roster_SendStatus(3);
    NetGame_SendStageTime(stageTime);
  };
  gsRaceImports.netSendStatus = [](int status) { Roster_SendStatus(status); };
  gsRaceImports.netSendReady = [] { NetGame_SendReady(); };
  gsRaceImports.netResetSendState = NetGame_ResetLastSent;
  gsRaceImports.netScoreStage = NetGame_ScoreStage;
}

// Fills the front end's table except endFrontEnd and networkResultsFirst, which Top_InstallImports
// sets because they belong to the boot machine.
static void InstallFrontEndCalls() {
  FrontEndImports& f = gsFrontEndImports;
  f.menuPlayer = Game_GetMenuPlayer;
  f.netIsHost = NetGame_IsHost;
  // Reads the flag that Game_RallyMovieUpdate clears on entry and sets again only for a new game
  // in mode 0 or 1 at stage 0.
  f.rallyMovieShown = Game_IsRallyIntroShown;
  f.rosterReset = Roster_Reset;
  f.clearChatLines = NetGame_ClearChatLines;
  f.setMenuPlayer = Game_SetMenuPlayer;
  f.netSend = NetGame_Send;
  f.netDrainMessages = NetGame_DrainQueue;
  // Only the host's orders need the session asked who sent them.
  f.netDispatchMessage = [](uint32_t from, const uint8_t* m, uint32_t size) {
    // Has to come before the next line, which reads the first byte. A null or empty message gives
    // -1 and is not dispatched.
    if (!m || size < 1) return -1;
    // The first byte decides whether the sender matters. For other messages fromHost is 0 even if
    // the host sent them, so 0 does not prove that the sender is another machine.
    const int fromHost = NetGame_IsHostOrder(m[0]) ? NetGame_IsHostMachinePlayer(from) : 0;
    return NetGame_DispatchRosterMessage(from, fromHost, m, size, 0);
  };
  f.netTakeSystemMessage = NetGame_TakeSystemMessage;
  f.netSetIsHost = NetGame_SetIsHost;
  f.netSetJoinable = NetGame_SetJoinable;
  f.netPublishPlayerData = [](const void* data) { Roster_PublishPlayerData(data); };
  f.netAddChatLine = NetGame_AddChatLine;
  f.netSendChatLine = [](const char* text) { NetGame_SendChatLine(text); };
  f.netGetChatLine = [](int i) {
    const char* line = NetGame_GetChatLine(i);
    // A null line becomes an empty string, so the front end can use the result as text without a
    // test. The HUD's entry of the same name passes the pointer on as it is.
    return line ? line : "";
  };
  f.netRefreshPlayers = [] { NetGame_RefreshPlayers(); };
  f.netLeaveSession = [] {
    // The local player is removed first, while the session is still open.
    NetGame_DestroyLocalPlayer();
    NetGame_CloseSession();
  };
  // The description sits at byte 8 with its texts' pointers; the game keeps its own texts.
  f.netApplyDescMessage = [](const uint8_t* m, uint32_t size) {
    SessionDesc desc{};
    // A message too short for the 8 leading bytes plus a whole SessionDesc is dropped, and the
    // current description stays as it was.
    if (!m || size < 8 + sizeof desc) return;
    // Copied into a local because the message bytes need not be aligned for a SessionDesc and are
    // const, while the two pointers must be changed.
    std::memcpy(&desc, m + 8, sizeof desc);
    // Pointers that arrive in a message are addresses in the sender's memory and mean nothing
    // here, so both are cleared before the description is used.
    desc.name = nullptr;
    desc.password = nullptr;
    NetGame_ApplySessionDesc(&desc);
  };
  f.netGetSessionName = [] {
    const char* name = NetGame_GetSessionName();
    return name ? name : "";
  };
  f.netGetSessionPassword = [] {
    const char* password = NetGame_GetSessionPassword();
    return password ? password : "";
  };
  f.setNetStartFlag = Game_SetNetStartFlag;
  f.netCreateInterface = NetGame_CreateInterface;
  f.netCreateLobby = NetGame_CreateLobby;
  f.netReleaseInterface = NetGame_ReleaseInterface;
  f.netReleaseLobby = NetGame_ReleaseLobby;
  f.netEnumConnections = NetGame_EnumConnections;
  f.netGetConnectionCount = NetGame_GetConnectionCount;
  f.netGetConnectionName = NetGame_GetConnectionName;
  f.netInitConnection = NetGame_InitConnection;
  f.netFindSessions = [](char* password) {
    // Only a null pointer picks the plain search; an empty string still goes to the password
    // search.
    return password ? NetGame_FindSessionsWithPassword(password) : NetGame_FindSessions();
  };
  f.netGetFoundSessionCount = NetGame_GetFoundSessionCount;
  f.netGetFoundSessionGuid = NetGame_GetFoundSessionGuid;
  f.netGetFoundSessionFlags = NetGame_GetFoundSessionFlags;
  f.netGetFoundSessionName = NetGame_GetFoundSessionName;
  f.netGetFoundSessionUser = NetGame_GetFoundSessionUser;
  f.netGetFoundSessionMaxPlayers = NetGame_GetFoundSessionMaxPlayers;
  f.netGetPlayerCount = NetGame_GetPlayerCount;
  f.netHostSession = NetGame_HostSession;
  f.netJoinSession = NetGame_JoinSession;
  f.netCloseSession = NetGame_CloseSession;
  f.netSetSessionName = NetGame_SetSessionName;
  f.netSetSessionPassword = NetGame_SetSessionPassword;
  f.netSetMaxPlayers = NetGame_SetMaxPlayers;
  f.netSetSessionUser = NetGame_SetSessionUser;
  f.netGetSessionUser = NetGame_GetSessionUser;
  f.netCreateLocalPlayer = NetGame_CreateLocalPlayer;
  f.netDestroyLocalPlayer = NetGame_DestroyLocalPlayer;
}

// The service area's network side.
static void InstallService() {
  ServiceImports& s = gsServiceImports;
  s.netIsHost = NetGame_IsHost;
  s.netSendStatus = [](int status) { Roster_SendStatus(status); };
  s.netSendTimeUp = [] { Roster_SendTimeUp(); };
  s.netUpdateLeaderboardNames = NetGame_UpdateLeaderboardNames;
  s.netDestroyLocalPlayer = [] { NetGame_DestroyLocalPlayer(); };
  s.netCloseSession = [] { NetGame_CloseSession(); };
  // The service area has a pump of its own; the link layer's pumpMessages entry runs
  // NetGame_RunPump instead.
  s.netPumpMessages = Service_PumpNetwork;
  s.setQuitToMenuFlag = Game_SetQuitToMenuFlag;
}

void Top_InstallImports() {
  InstallHost();
  InstallCore();
  Game_InstallDeviceServices();
  InstallRender();
  InstallCar();
  gsRaceImports.showLoadingBar = [](int percent) { RaceRender_LoadingBar(percent, 1, 255); };
  gsRaceImports.textureSizeFits = [](int size) {
    // One size is tested as both width and height, so this answers for a square texture. A
    // negative size turns into a huge unsigned one: -1 is tested as 4294967295.
    const auto s = static_cast<uint32_t>(size);
    return FrontEnd_TextureWidthFits(s) && FrontEnd_TextureHeightFits(s) ? 1 : 0;
  };
  gsRaceImports.hasCompressedTextures = FrontEnd_HasCompressedTextures;
  gsRaceImports.selectHorizons = [](int startTime, int endTime, const uint8_t* const* images, const uint32_t* sizes,
                                    const uint8_t** start, const uint8_t** end) {
    // Both start as null so that a palette the builder does not set comes out as a null pointer
    // below. The race receives pointers to the palettes' bytes, not copies of them.
    const EnvironmentPalette *s = nullptr, *e = nullptr;
    Sky_BuildStagePalettes(startTime, endTime, images, sizes, &s, &e);
    *start = s ? s->bytes : nullptr;
    *end = e ? e->bytes : nullptr;
  };
  gsRaceImports.settleHorizonWeather = Sky_AdjustPalettes;
  gsRaceImports.hudResetForStage = Hud_ResetForStage;
  gsRaceImports.hudUpdatePlayer = Hud_UpdatePlayer;
  gsRaceImports.hudLoadTextures = Hud_LoadTextures;
  gsRaceImports.hudLoadSounds = Hud_LoadSounds;
  gsRaceImports.emitParticle = Particle_Emit;
  gsRaceImports.initRaceEffects = Fx_InitRace;
  gsRaceImports.updateParticles = Fx_StepEffects;
  gsRaceImports.interpolateParticles = Fx_InterpolateRace;
  // Both readers get the same batch, effects first and then fades, so the race reports its car
  // events once.
  gsRaceImports.carEvents = [](const CarEvent* events, int count) {
    Fx_ReadCarEvents(events, count);
    Fade_ReadCarEvents(events, count);
  };
  // With the value 1, InitReturn keeps the player slots and posts event 6, which takes the boot
  // machine from state 0 to state 7. Otherwise it posts event 0, which leads to the front end in
  // state 6.
  gsRaceImports.setReturnToMenus = Game_SetReturnToMenus;
  gsRaceImports.fadeAdvance = Fade_Advance;
  gsRaceImports.fadeInterpolate = Fade_Interpolate;
  // The race's version has seven parameters; the eighth argument of Fade_Start is fixed at 0 here.
  gsRaceImports.fadeStart = [](int slot, int32_t duration, void (*callback)(int), int kind, int drawList, int hold,
                               uint32_t colour) { Fade_Start(slot, duration, callback, kind, drawList, hold, colour, 0); };
  gsRaceImports.clearLightGlows = Fx_ClearLightGlows;
  gsRaceImports.fadeResetAll = Fade_ResetAll;
  gsRaceImports.knockoutSetUpHeat = Knockout_SetUpHeat;
  gsRaceImports.knockoutRecordHeat = Knockout_RecordHeatResult;
  gsRaceImports.knockoutLeaveIfOver = Knockout_LeaveIfOver;
  gsRaceImports.stageMenuLetsCameraKey = StageMenu_IsReplayCaption;
  gsRaceImports.dashUpdate = Dash_Update;
  gsRaceImports.dashInterpolate = Dash_Interpolate;
  gsRaceImports.airFlow = Weather_GetAirFlow;
  gsRaceImports.loadSkyModels = Sky_LoadModels;
  // Palettes 0 and 1 are looked up at each call, not at installation, so the sky starts from those
  // current at that moment.
  gsRaceImports.initSky = [] { Sky_InitStage(Sky_GetPalette(0), Sky_GetPalette(1)); };
  gsRaceImports.interpolateSky = Sky_InterpolateViews;
  gsRaceImports.skyTimeTableBuffer = Sky_GetTimeTableBuffer;
  gsRaceImports.skidInit = Skid_Init;
  gsRaceImports.skidClearAll = Skid_ClearAll;
  gsRaceImports.skidAdvanceRings = Skid_AdvanceRings;
  gsRaceImports.emitWheelGravel = Fx_EmitWheelGravel;
  gsRaceImports.emitWheelSpray = Fx_EmitWheelSpray;
  gsRaceImports.emitWheelVegetation = Fx_EmitWheelVegetation;
  gsRaceImports.updateCarDirt = [](int car) { Fx_UpdateCarDirt(Car_Get(car)); };
  gsRaceImports.paintDirt = Fx_PaintDirt;
  gsRaceImports.lightningStrike = [] {
    // The spot is chosen before the texture is switched, and its value is returned to the race.
    const int spot = Sky_FindLightningSpot();
    Sky_SwitchLightningTexture();
    return spot;
  };
  gsRaceImports.showLightning = Sky_SetFlashIndex;
  gsRaceImports.tickEffects = Fx_Tick;
  gsRaceImports.launchFirework = Fx_LaunchRandomFirework;
  gsRaceImports.startEndMenu = StageMenu_StartEndMenu;
  // Stores the three exit choices, then posts the event that leaves state 6. With all three 0 it
  // posts event 7, which leads to state 7; there newGame is 0, so event 0 follows to state 9,
  // where Game_LeaveBoot finds no choice set and requests the quit.
  gsFrontEndImports.endFrontEnd = Game_EndFrontEnd;
  // The flag is 1 after a network game in mode 10 or 12, unless the player quit to the menu.
  // InitReturn works it out again on each return, and Game_LeaveBoot clears it.
  gsFrontEndImports.networkResultsFirst = Game_GetFrontEndReturnFlag;
  InstallHud();
  InstallFrontEndCalls();
  InstallService();
  InstallNetLink();
  // Adds the network entries to the race table begun above; it sets none of the fields already
  // written there.
  InstallRaceNet();
}
