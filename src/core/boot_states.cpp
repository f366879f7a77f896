// The boot machine's states in their least form: the legal screens and the title
// wait their time, the movies pass at once, and the front end holds the game until
// it ends the boot with a choice. Drawing and loading arrive with their subsystems.
#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "core/core.h"
#include "host/host.h"
#include "input/input.h"

namespace {
uint8_t gbFirstStart = 1;
uint8_t gbSavingAllowed = 0;

constexpr uint32_t kLegalScreenMs = 5000;
constexpr uint32_t kConfirmButton = 0x10;

void MarkIdleTime() { GameInfo_MarkIdleTime(); }
uint32_t SinceIdleMark() { return static_cast<uint32_t>(Host_GetTicks()) - GameInfo_GetIdleMark(); }

void PollInput() {
  Input_PollAll();
  Input_PostPoll();
}

void Post(SequenceMachine* machine, int slotIndex, uint8_t event) {
  Seq_PostEvent(machine, static_cast<uint8_t>(slotIndex), event, 2);
}

void StartFrontEndMusic() {
  char path[300];
  std::snprintf(path, sizeof path, "%s\\select1.adp", Config_GetMusicDir());
  Sound_OpenMusic(path);
  Sound_SetMusicVolume(GameInfo_GetMusicVolume());
  Sound_PlayMusic(1);
}
}  // namespace

void Game_AllowGameInfoSave() { gbSavingAllowed = 1; }
void Game_ForbidGameInfoSave() { gbSavingAllowed = 0; }
int Game_IsGameInfoSaveAllowed() { return gbSavingAllowed; }

// Writes GameInfo.rcf only when the block differs from what was last written.
void Game_SaveGameInfoIfChanged() {
  if (!gbSavingAllowed || GameInfo_IsAttractDemo()) return;
  if (std::memcmp(&gsGameInfo, &gsGameInfoSaved, sizeof gsGameInfo) != 0) {
    GameInfo_SetWindowed(Host_GetFullscreenFlag());  // the display word keeps the fullscreen field as it is
    GameInfo_Save();
    gsGameInfoSaved = gsGameInfo;
  }
  // CALL SITE: dirty, named, lasting profiles are saved here once profiles exist.
}

void Game_OnQuit() {
  Input_SaveControls();
  if (gbSavingAllowed) {
    Game_SaveGameInfoIfChanged();
    Leaderboard_Save();
  }
}

int Game_InitControllers() {
  Input_InitControllerSlots();
  Input_CreateKeyboardSlots();
  Input_CreateMouseDevice();
  Input_CreatePadSlots();
  return Input_CountSlots();
}

void Game_InitState(SequenceMachine* machine, int slotIndex) {
  if (gbFirstStart) {
    gbFirstStart = 0;
    // The music folder and the music volume come from the install and the game-info block.
    Config_LoadInstallPaths();
    GameInfo_Reset();
    gsGameInfoSaved = gsGameInfo;
    Game_InitControllers();
    Input_LoadControllerFile();
    GameInfo_SetMenuInputMode(1);
    Sound_Init(22050, 2, 16, 0);
    MarkIdleTime();
    Post(machine, slotIndex, 1);
    return;
  }
  Input_SaveControls();
  MarkIdleTime();
  Post(machine, slotIndex, 0);
}

void Game_LegalScreenUpdate(SequenceMachine* machine, int slotIndex) {
  PollInput();
  if (SinceIdleMark() > kLegalScreenMs) {
    MarkIdleTime();
    Post(machine, slotIndex, 0);
  }
}

void Game_LegalScreen1Draw(SequenceMachine*, int) {}
void Game_LegalScreen2Draw(SequenceMachine*, int) {}

void Game_PlayLogoMovie(SequenceMachine* machine, int slotIndex) {
  MarkIdleTime();
  Post(machine, slotIndex, 0);
}

void Game_PlayIntroMovie(SequenceMachine* machine, int slotIndex) {
  MarkIdleTime();
  Post(machine, slotIndex, 0);
}

void Game_TitleUpdate(SequenceMachine* machine, int slotIndex) {
  PollInput();
  const ControllerSlot* slot0 = Input_GetSlot(0);
  if ((slot0 && (slot0->newPress & kConfirmButton)) || SinceIdleMark() > kLegalScreenMs) {
    MarkIdleTime();
    StartFrontEndMusic();
    Post(machine, slotIndex, 0);
  }
}

void Game_TitleDraw(SequenceMachine*, int) {}

void Game_FrontEndUpdate(SequenceMachine*, int) {
  PollInput();
  Sound_UpdateMusic();  // the front end refills the music ring every frame
  Game_AllowGameInfoSave();
}

void Game_FrontEndDraw(SequenceMachine*, int) {}

void Game_RallyMovieUpdate(SequenceMachine* machine, int slotIndex) { Post(machine, slotIndex, 0); }
void Game_RallyMovieDraw(SequenceMachine*, int) {}

void Game_BootWaitUpdate(SequenceMachine* machine, int slotIndex) { Post(machine, slotIndex, 0); }

// With no game chosen (the front end cannot choose one yet) leaving the boot quits.
void Game_LeaveBoot(SequenceMachine* machine, int slotIndex) {
  Input_SaveControls();
  Game_ForbidGameInfoSave();
  Sound_CloseMusic(0);
  Post(machine, slotIndex, 0);
  Game_RequestQuit();
}
