// The in-race display's entry points: the pause menu over a paused race and the
// race states' drawing. Nothing is drawn until the 2D layer can draw.
#include "hud/hud.h"

namespace {
int gbPauseMenuOpen = 0;
int gbPauseMenuWasOpened = 0;
}

int PauseMenu_IsOpen() { return gbPauseMenuOpen; }
void PauseMenu_SetOpen(int open) {
  if (open && !gbPauseMenuOpen) gbPauseMenuWasOpened = 1;
  gbPauseMenuOpen = open != 0;
}
int PauseMenu_WasOpened() { return gbPauseMenuWasOpened; }
void PauseMenu_ClearWasOpened() { gbPauseMenuWasOpened = 0; }
void Race_PausedStep(SequenceMachine*) {}
void Race_PausedDraw(SequenceMachine*) {}

void Race_ModePreRaceMenuDraw(SequenceMachine*, int) {}
void Race_ModePrepareDraw(SequenceMachine*, int) {}
void Race_ModeInitDraw(SequenceMachine*, int) {}
void Race_ModeCountdownDraw(SequenceMachine*, int) {}
void Race_ModeRunningDraw(SequenceMachine*, int) {}
void Race_ModeFinishedDraw(SequenceMachine*, int) {}
void Race_ModeActionReplayDraw(SequenceMachine*, int) {}
void Race_ModeDemoReplayDraw(SequenceMachine*, int) {}

void Hud_ResetRaceDisplays() {}

// No view fades are drawn yet, so none reaches its midpoint.
void Fade_StartOutIn(int, FadeCallback, int, int, uint32_t, int) {}
