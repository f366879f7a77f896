// The hud's screens as the screen stack sees them: the pause menu, the screens after a
// stage and the knockout bracket. Their pages and state stay in their own files.
#include "hud/hud.h"
#include "hud/pause_internal.h"
#include "ui/screens.h"

namespace {

// Pages and textures at the race's start; the co-driver's arrows load with them.
void PauseLoad() {
  CodriverArrows_Load();
  PauseMenu_LoadTextures();
  PauseMenu_BuildAll();
}

// The pad button that opened the menu closes it again, so its mask is read here.
void PauseEnter(int player) {
  PauseMenu_IsPausePressed(player);
  PauseMenu_Open(player);
}

int PauseInput(SequenceMachine* machine) {
  PauseMenu_RunFrame(machine);
  return 0;
}

void PauseDraw(SequenceMachine*, int) { PauseMenu_DrawOverlay(); }

void StageEndEnter(int argument) {
  if (argument != kStageEndAsTheyStand) StageMenu_SetupPostStage(argument);
}

int StageEndInput(SequenceMachine*) { return StageMenu_Input(); }

void StageEndDraw(SequenceMachine*, int) { StageMenu_Draw(); }

void BracketEnter(int argument) {
  if (argument == kBracketNewDraw) Knockout_ResetScreen();
}

int BracketInput(SequenceMachine*) {
  Knockout_StepBracket();
  return 0;
}

const ScreenKind kPauseScreen{"pause", kScreenHolds, PauseLoad, PauseEnter, PauseInput, PauseDraw, PauseMenu_Leave};
const ScreenKind kStageEndScreen{"stage end", 0, nullptr, StageEndEnter, StageEndInput, StageEndDraw, nullptr};
const ScreenKind kBracketScreen{"bracket", kScreenOpaque, nullptr, BracketEnter, BracketInput, Race_RenderKnockout,
                                nullptr};

}  // namespace

void Hud_RegisterScreens() {
  Screens_Register(kScreenPause, &kPauseScreen);
  Screens_Register(kScreenStageEnd, &kStageEndScreen);
  Screens_Register(kScreenBracket, &kBracketScreen);
}
