// What other subsystems may call of the in-race display and menus.
#pragma once

#include <cstdint>

struct SequenceMachine;
struct RaceSession;

int PauseMenu_IsOpen();
// Opening sets the was-opened flag, which stays until cleared.
void PauseMenu_SetOpen(int open);
int PauseMenu_WasOpened();
void PauseMenu_ClearWasOpened();
// One step of the pause menu over the paused race; may post events to its machine.
void Race_PausedStep(SequenceMachine* raceMachine);
void Race_PausedDraw(SequenceMachine* raceMachine);

// Render handlers of the race machine's states, each (machine, slot index).
void Race_ModePreRaceMenuDraw(SequenceMachine* machine, int slotIndex);
void Race_ModePrepareDraw(SequenceMachine* machine, int slotIndex);
void Race_ModeInitDraw(SequenceMachine* machine, int slotIndex);
void Race_ModeCountdownDraw(SequenceMachine* machine, int slotIndex);
void Race_ModeRunningDraw(SequenceMachine* machine, int slotIndex);
void Race_ModeFinishedDraw(SequenceMachine* machine, int slotIndex);
void Race_ModeActionReplayDraw(SequenceMachine* machine, int slotIndex);
void Race_ModeDemoReplayDraw(SequenceMachine* machine, int slotIndex);

// The loading screen with its bar at `percent`, drawn and presented at once.
void RaceRender_LoadingBar(int percent, int flag, int alpha);

// Resets the dashboard and HUD interpolation values (a restarted race).
void Hud_ResetRaceDisplays();

// For the slot's profile raises the challenge medal of the current difficulty (the
// flag picks the higher of its two fields) to 3 - place and counts a new medal.
void PlayerSlot_AwardChallengeMedal(int slot, int groupFlag, int place);
// One text line in a player's viewport; x -1 centres it.
void Hud_DrawMessage(const char* text, const void* colour, int player, int shadow, int x, int y);
// Fade-out-then-in of a player's view; the callback runs with the slot when fully dark.
// A fade already running on the slot is kept.
using FadeCallback = void (*)(int slot);
void Fade_StartOutIn(int slot, FadeCallback midpoint, int drawList, int hold, uint32_t colour, int restart);
