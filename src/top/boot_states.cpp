// The boot machine's update handlers: game start-up and the return from a game in
// state 0, the timed legal and title screens, the movies, the front end, the rally
// intro and leaving the front end for the service area or the race.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/audio.h"
#include "top/boot.h"
#include "core/sequence.h"
#include "top/game.h"
#include "core/cleanup.h"
#include "top/boot.h"
#include "core/gameinfo.h"
#include "core/leaderboard.h"
#include "core/profile.h"
#include "core/records.h"
#include "core/session.h"
#include "core/weather.h"
#include "frontend/frontend.h"
#include "gfx/device/device.h"
#include "gfx/frontend/gfx_api.h"
#include "host/host.h"
#include "input/input.h"
#include "net/net.h"
#include "service/service.h"
#include "ui/screens.h"
#include "ui/ui.h"

namespace {

struct BootFlags {
  uint8_t firstStart = 1;
  uint8_t newGame = 1;
  uint8_t savedGame = 0;
  uint8_t demoStart = 0;
  uint8_t savingAllowed = 0;
  const Menu* rememberedMenu = nullptr;
  uint8_t returnToMenus = 0;
  uint8_t quitToMenu = 0;
  uint8_t netStart = 0;  // the host started the network race
  uint8_t frontEndReturn = 0;
  uint8_t rallyIntroShown = 0;
  uint32_t frontEndClock = 0;
  // The wait state's clock: whether it has started, the last noted time, the notes left.
  uint8_t waitStarted = 0;
  uint32_t waitClock = 0;
  int waitNotes = 0;
};
BootFlags gsBoot;

constexpr uint32_t kLegalScreenMs = 5000;
constexpr uint32_t kRallyIntroMs = 4001;

const char* const kRallyCodes[8] = {"FIN", "GRE", "FRA", "SWE", "AUS", "KEN", "ITA", "UK"};

uint32_t Now() { return static_cast<uint32_t>(Host_GetTicks()); }
uint32_t SinceIdleMark() { return Now() - GameInfo_GetIdleMark(); }

void NoteFrontEndClock() { gsBoot.frontEndClock = Now(); }

void PollInput() {
  Input_PollAll();
  Input_PostPoll();
  Input_MergeRowIntoSlot(0, Input_GetSlot(0));
}

bool ConfirmPressed() {
  const ControllerSlot* slot0 = Input_GetSlot(0);
  return slot0 && (slot0->newPress & kButtonConfirm) != 0;
}

uint32_t gnLastPostMs = 0;  // when a boot state last asked to move on

void Post(SequenceMachine* machine, int slotIndex, uint8_t event) {
  gnLastPostMs = Now();
  Seq_PostEvent(machine, static_cast<uint8_t>(slotIndex), event, 2);
}

// Remembered as written only once it is on disk, so a failed write is tried again at
// the next save instead of being lost.
void WriteGameInfoNow() {
  GameInfo_SetWindowed(gpDisplaySettings->fullscreen);
  if (GameInfo_Save() == 1) Game_CommitGameInfo();
}

bool AnyProfileToSave() {
  for (int i = 0; i < kProfileCount; ++i) {
    const PlayerProfile& p = gaPlayerProfiles[i];
    if (gabProfileDirty[i] && p.name[0] != 0 && !Profile_IsTemporary(&p)) return true;
  }
  return false;
}

// A failed load ends the program with an error code: the message naming what is
// missing has already been logged by the loader.
void QuitOnLoadFailure() {
  gnExitCode = 1;
  Game_RequestQuit();
}

void StartFrontEndMusic() {
  char path[300];
  std::snprintf(path, sizeof path, "%s\\select1.adp", Config_GetMusicDir());
  Sound_OpenMusic(path);
  Sound_SetMusicVolume(GameInfo_GetMusicVolume());
  Sound_PlayMusic(1);
}

void PlayMovie(const char* format, const char* folder) {
  char path[300];
  std::snprintf(path, sizeof path, format, folder);
  // Movies letterbox themselves in the window's own pixels.
  UiScale_SuspendMenu();
  Movie_PlaySkippable(path, 2, 0);  // the boot goes on without a movie it cannot play
  UiScale_ResumeMenu();
}

void SetRegionFromInstall() {
  static const char* const kSkus[4] = {"EUROPE", "AMERICA", "JAPAN", "POLAND"};
  const char* answer = Util_GetRegistryString("Sku_Type");
  for (int i = 0; i < 4; ++i) {
    if (std::strcmp(answer, kSkus[i]) == 0) {
      GameInfo_SetRegion(i);
      return;
    }
  }
  Log_Print("game data: unknown edition \"%s\"", answer);
  Game_RequestQuit();
}

// Steps 8 to 11 of the first start: what the front end needs after its resources.
bool LoadFrontEndFirstStart(int gameInfoLoaded) {
  Font_SetLayer(1);
  FrontEnd_LoadSharedTextures();
  Device_SetClearColour(1, 0, 0, 0);
  Save_ScanFiles();
  Cleanup_Push(Save_FreeScannedFiles);
  Sound_Init(22050, 2, 16, 0);
  Device_SetClearColour(1, 156, 180, 172);
  FrontEnd_LoadMenuSounds();
  // The first screens show while the font pages are upgraded beside them.
  OutlineFont_SetBackgroundUpgrade(1);
  const bool fonts = FrontEnd_LoadFonts() != 0;
  OutlineFont_SetBackgroundUpgrade(0);
  if (!fonts || !FrontEnd_LoadTexts()) return false;
  FrontEnd_LoadCredits(1);
  Session_Reset();
  Profile_ResetAll();
  FrontEnd_ResetTextPanels();
  FrontEnd_InitCarousels();
  FrontEnd_BuildMenus(gameInfoLoaded ? 0 : 1, 1);
  FrontEnd_LoadDotTextures();
  FrontEnd_SetUpMenuSounds();
  return true;
}

void InitFirstStart(SequenceMachine* machine, int slotIndex) {
  gsBoot.frontEndReturn = 0;
  gsBoot.quitToMenu = 0;
  GameInfo_SetNetworkGame(0);
  if (!Config_LoadInstallPaths()) {
    Log_Print("install: the game folders could not be set up");
    QuitOnLoadFailure();
    return;
  }
  GameInfo_Reset();
  GameInfo_ResetStageUnlocks();
  GameInfo_ApplyChampProgress();
  Game_InitControllers();
  const int loaded = GameInfo_Load();
  if (loaded) Game_CommitGameInfo();
  Leaderboard_Reset();
  Leaderboard_Load();
  GameInfo_SetNetworkGame(0);
  if (Device_CheckRendererName()) Device_InitDisplaySettings();
  Input_LoadControllerFile();
  GameInfo_SetMenuInputMode(1);
  GameInfo_InitScratch();
  NetGame_Init();
  if (!FrontEnd_LoadResources(1) || !LoadFrontEndFirstStart(loaded)) {
    QuitOnLoadFailure();
    return;
  }
  gsBoot.firstStart = 0;
  Session_ClearPlayerRows();
  Session_ClearPlayerSetups();
  Post(machine, slotIndex, 1);
  GameInfo_MarkIdleTime();
  FrontEnd_FindStagePictures();
}

void InitReturn(SequenceMachine* machine, int slotIndex) {
  if (GameInfo_GetGameMode() == 4) FrontEnd_ClearKnockoutSetupIndex();
  gsBoot.frontEndReturn = 0;
  if (gsBoot.quitToMenu) {
    gsBoot.quitToMenu = 0;
    GameInfo_SetNetworkGame(0);
  } else {
    const int mode = GameInfo_GetGameMode();
    if (GameInfo_IsNetworkGame() && (mode == 10 || mode == 12)) gsBoot.frontEndReturn = 1;
    if (NetGame_IsSessionActive()) NetGame_SetJoinable(1);
    FrontEnd_ClearNetworkSelection();
    if (GameInfo_IsNetworkGame()) {
      gbNetLocalReady = 0;
      FrontEnd_PublishPlayerData();
    }
  }
  if (GameInfo_IsAttractDemo()) {
    GameInfo_RestoreAfterDemo();
    GameInfo_SetAttractDemo(0);
  }
  GameInfo_ApplyChampProgress();
  WriteGameInfoNow();
  Leaderboard_Save();
  Input_SaveControls();
  GameInfo_SetMenuInputMode(1);

  if (!FrontEnd_LoadResources(0)) {
    QuitOnLoadFailure();
    return;
  }
  Font_SetLayer(1);
  FrontEnd_LoadSharedTextures();
  if (gsBoot.returnToMenus)
    Device_SetClearColour(1, 0, 0, 0);
  else
    Device_SetClearColour(1, 156, 180, 172);
  Save_ScanFiles();
  Cleanup_Push(Save_FreeScannedFiles);
  Sound_Init(22050, 2, 16, 0);
  FrontEnd_LoadMenuSounds();
  if (!FrontEnd_LoadFonts() || !FrontEnd_LoadTexts()) {
    QuitOnLoadFailure();
    return;
  }
  FrontEnd_LoadCredits(1);
  FrontEnd_ResetTextPanels();
  FrontEnd_InitCarousels();
  FrontEnd_BuildMenus(0, 0);
  FrontEnd_LoadDotTextures();
  FrontEnd_SetUpMenuSounds();
  StartFrontEndMusic();

  Profile_SaveAllDirty();
  if (!GameInfo_IsNetworkGame() && !gsBoot.returnToMenus) PlayerSlot_ReleaseAll();
  Session_ClearPlayerRows();
  Session_ClearPlayerSetups();
  GameInfo_MarkIdleTime();
  if (gsBoot.returnToMenus == 1) {
    gsBoot.returnToMenus = 0;
    Post(machine, slotIndex, 6);
  } else {
    Post(machine, slotIndex, 0);
  }
  FrontEnd_FindStagePictures();
}

}  // namespace

// The slot table, then the keyboard slots, the mouse and the pad slots (opens the SDL
// devices); returns the slots created.
int Game_InitControllers() {
  Input_InitControllerSlots();
  Input_CreateKeyboardSlots();
  Input_CreateMouseDevice();
  Input_CreatePadSlots();
  return Input_CountSlots();
}

// ---- Flags and saving ----

int Game_IsFirstStart() { return gsBoot.firstStart; }
void Game_SetFirstStart(int value) { gsBoot.firstStart = static_cast<uint8_t>(value); }
void Game_SetReturnToMenus(int value) { gsBoot.returnToMenus = static_cast<uint8_t>(value); }
int Game_GetReturnToMenus() { return gsBoot.returnToMenus; }
void Game_SetQuitToMenuFlag() { gsBoot.quitToMenu = 1; }
void Game_SetNetStartFlag(int flag) { gsBoot.netStart = static_cast<uint8_t>(flag != 0); }
int Game_GetNetStartFlag() { return gsBoot.netStart; }
int Game_TakeQuitToMenuFlag() {
  const int was = gsBoot.quitToMenu ? 1 : 0;
  gsBoot.quitToMenu = 0;
  return was;
}
void Game_SetFrontEndReturnFlag(int value) { gsBoot.frontEndReturn = static_cast<uint8_t>(value); }
int Game_GetFrontEndReturnFlag() { return gsBoot.frontEndReturn; }
int Game_IsRallyIntroShown() { return gsBoot.rallyIntroShown; }
uint32_t Game_GetFrontEndClock() { return gsBoot.frontEndClock; }
int Game_IsNewGame() { return gsBoot.newGame; }

void Game_StoreFrontEndExit(int newGame, int savedGame, int demoStart) {
  gnLastPostMs = Now();
  gsBoot.newGame = static_cast<uint8_t>(newGame != 0);
  gsBoot.savedGame = static_cast<uint8_t>(savedGame != 0);
  gsBoot.demoStart = static_cast<uint8_t>(demoStart != 0);
}
void Game_GetFrontEndExit(int* newGame, int* savedGame, int* demoStart) {
  if (newGame) *newGame = gsBoot.newGame;
  if (savedGame) *savedGame = gsBoot.savedGame;
  if (demoStart) *demoStart = gsBoot.demoStart;
}

void Game_ResetBootState() { gsBoot = BootFlags{}; }

void Game_AllowGameInfoSave() {
  gsBoot.savingAllowed = 1;
  const Menu* current = FrontEnd_GetCurrentMenu();
  if (current != gsBoot.rememberedMenu) {
    gsBoot.rememberedMenu = current;
    Game_SaveGameInfoIfChanged();
  }
}
void Game_ForbidGameInfoSave() { gsBoot.savingAllowed = 0; }
int Game_IsGameInfoSaveAllowed() { return gsBoot.savingAllowed; }

void Game_SaveGameInfoIfChanged() {
  if (!gsBoot.savingAllowed || GameInfo_IsAttractDemo()) return;
  if (std::memcmp(&gsGameInfo, &gsGameInfoSaved, sizeof gsGameInfo) != 0) WriteGameInfoNow();
  if (!FrontEnd_IsEditingProfile() && AnyProfileToSave()) Profile_SaveDirty();
}

void Game_SaveGameInfo() { WriteGameInfoNow(); }
void Game_CommitGameInfo() { gsGameInfoSaved = gsGameInfo; }

void Game_OnQuit() {
  Input_SaveControls();
  if (gsBoot.savingAllowed) {
    Game_SaveGameInfoIfChanged();
    Leaderboard_Save();
  }
}

int Game_ReloadFrontEnd(int resetDisplay) {
  const int ok = FrontEnd_LoadResources(resetDisplay);
  if (ok) {
    Font_SetLayer(1);
    FrontEnd_LoadSharedTextures();
  }
  return ok;
}

// ---- State handlers ----

void Game_InitState(SequenceMachine* machine, int slotIndex) {
  Util_SetRandomSeed(Util_ClockSeed(static_cast<uint32_t>(Host_GetWallClock())));
  SetRegionFromInstall();
  GameInfo_SetRegionLanguageCount();
  gsBoot.newGame = 1;
  gsBoot.savedGame = 0;
  if (gsBoot.firstStart)
    InitFirstStart(machine, slotIndex);
  else
    InitReturn(machine, slotIndex);
}

// Test aid: SKARVOLD_LEGAL_SCREEN_MS (0 to 5000) shortens each legal screen, so runs that
// only pass them do not wait ten seconds. The title keeps its own five seconds.
static uint32_t LegalScreenMs() {
  static const uint32_t ms = [] {
    const char* v = std::getenv("SKARVOLD_LEGAL_SCREEN_MS");
    const long n = v && *v ? std::strtol(v, nullptr, 10) : -1;
    return n >= 0 && n < static_cast<long>(kLegalScreenMs) ? static_cast<uint32_t>(n) : kLegalScreenMs;
  }();
  return ms;
}

// No button shortens the legal screens.
void Game_LegalScreenUpdate(SequenceMachine* machine, int slotIndex) {
  NoteFrontEndClock();
  PollInput();
  if (SinceIdleMark() > LegalScreenMs()) {
    GameInfo_MarkIdleTime();
    Post(machine, slotIndex, 0);
  }
}

void Game_PlayLogoMovie(SequenceMachine* machine, int slotIndex) {
  Device_SetClearColour(1, 0, 0, 0);
  Device_ClearTarget();
  Gfx_Present(true);
  PlayMovie("%s\\ao.bik", Config_GetVideosDir());
  GameInfo_MarkIdleTime();
  Post(machine, slotIndex, 0);
}

void Game_PlayIntroMovie(SequenceMachine* machine, int slotIndex) {
  PlayMovie("%s\\Intro.bik", Config_GetVideosDir());
  GameInfo_MarkIdleTime();
  Post(machine, slotIndex, 0);
}

void Game_TitleUpdate(SequenceMachine* machine, int slotIndex) {
  NoteFrontEndClock();
  PollInput();
  if (ConfirmPressed() || SinceIdleMark() > kLegalScreenMs) {
    GameInfo_MarkIdleTime();
    StartFrontEndMusic();
    Post(machine, slotIndex, 0);
  }
}

// Leaving is posted by Game_EndFrontEnd, called from the front end's own step.
void Game_FrontEndUpdate(SequenceMachine* machine, int) {
  NoteFrontEndClock();
  Screens_Input(machine);
  Sound_UpdateMusic();  // the front end refills the music ring every frame
  Game_AllowGameInfoSave();
}

void Game_RallyMovieUpdate(SequenceMachine* machine, int slotIndex) {
  gsBoot.rallyIntroShown = 0;
  const int mode = GameInfo_GetGameMode();
  if (!gsBoot.newGame || (mode != 0 && mode != 1) || Session_GetStage() != 0) {
    Post(machine, slotIndex, 0);
    return;
  }
  gsBoot.rallyIntroShown = 1;
  Sound_CloseMusic(0);
  NoteFrontEndClock();
  PollInput();
  if (SinceIdleMark() >= kRallyIntroMs) {
    const int rally = Session_GetRally();
    char path[300];
    // The region folder carries separators on both sides; the doubled ones read as one.
    std::snprintf(path, sizeof path, "%s\\%s\\%s.bik", Config_GetMediaCountryDir(), GameInfo_GetRegionFolder(),
                  rally >= 0 && rally < 8 ? kRallyCodes[rally] : "");
    UiScale_SuspendMenu();
    Movie_Play(path, nullptr, nullptr, 2, GameInfo_GetLanguage());
    UiScale_ResumeMenu();
    Post(machine, slotIndex, 0);
  } else if (ConfirmPressed()) {
    Post(machine, slotIndex, 0);
  }
}

// Never entered (the transition that leads here is shadowed); kept whole all the same.
void Game_BootWaitUpdate(SequenceMachine* machine, int slotIndex) {
  Input_PollAll();
  Input_PostPoll();
  const uint32_t now = Host_GetGameClock();
  if (!gsBoot.waitStarted) {
    gsBoot.waitStarted = 1;
    gsBoot.waitClock = now;
    gsBoot.waitNotes = 3;
    return;
  }
  if (now - gsBoot.waitClock >= 501) {
    gsBoot.waitClock = now;
    if (--gsBoot.waitNotes <= 0) {
      gsBoot.waitStarted = 0;
      Post(machine, slotIndex, 0);
    }
  }
}

void Game_LeaveBoot(SequenceMachine* machine, int slotIndex) {
  gsBoot.savingAllowed = 0;
  gsBoot.frontEndReturn = 0;
  GameInfo_SetAutoFinish(GameInfo_IsCheatOn(17));
  const int mode = GameInfo_GetGameMode();
  if (mode != 4) Records_ResetStageStats();
  Sound_CloseMusic(0);
  GameInfo_ApplyBonusChoices();

  if (!gsBoot.savedGame) {
    if (mode < 8 || mode > 12) Session_RollRallyWeather();
    Session_ResetPlayerSetups();
    Session_SetPreparedRally(255);
    GameInfo_ApplyChampProgress();
    if (!GameInfo_IsAttractDemo()) {
      if (gsBoot.newGame || gsBoot.demoStart) GameInfo_SetLastSelection(Session_GetRally(), Session_GetStage());
      WriteGameInfoNow();
      Leaderboard_Save();
      Input_SaveControls();
      Profile_SaveDirty();
    }
  }

  Cleanup_Unwind(FrontEnd_GetCleanupMark());
  Device_ReleaseTextures();
  Device_FreeTextureRecords();
  if (mode != 4) Profile_AgeActive();

  Post(machine, slotIndex, 0);
  if (gsBoot.newGame) {
    if (mode == 0 || mode == 1) {
      GameInfo_MarkIdleTime();
      Game_SetTopLevelMode(2);
    } else if (mode == 2 || mode == 3 || (mode >= 8 && mode <= 10)) {
      Game_SetTopLevelMode(2);
      Roster_MarkStageStart();
    } else {
      Game_SetTopLevelMode(3);
      Roster_MarkStageStart();
    }
  } else if (gsBoot.savedGame) {
    Game_SetTopLevelMode(2);
  } else if (gsBoot.demoStart) {
    Game_SetTopLevelMode(3);
  } else {
    Game_RequestQuit();
  }
}

// ---- Test aid: the boot state sequence ----

namespace {
int gnBootTrace = -1;  // -1 not decided yet
}

// The time given is when the previous state asked to move on: the moment the timed
// screens measure from, not the end of the frame that drew the old state.
void Game_TraceBootState(int state) {
  if (gnBootTrace < 0) {
    const char* v = std::getenv("SKARVOLD_TRACE_BOOT");
    gnBootTrace = v && *v && *v != '0' ? 1 : 0;
  }
  if (!gnBootTrace) return;
  if (gnLastPostMs == 0) gnLastPostMs = Now();
  Log_Print("boot: state %d at %u ms", state, gnLastPostMs);
}

void Game_EndFrontEnd(int newGame, int loadedGame, int demo) {
  Game_StoreFrontEndExit(newGame, loadedGame, demo);
  const bool none = !newGame && !loadedGame && !demo;
  Seq_PostEvent(Game_GetBootMachine(), 0, none ? 7 : 0, 2);
}
