// Championship and rally progression: rally lengths, which stage follows which, and
// what a finished stage earns.
#pragma once

// 4, 8 or 10 stages by difficulty (above 2 counts as 2), one more for odd rallies.
int Session_GetRallyStageCount(int rally, int difficulty);
int Session_GetLastStageIndex(int rally, int difficulty);

// After a stage: true when another stage follows (the session then points at it).
bool Session_AdvanceStage();
// Stage-enable bytes of a network rally: bit 0 on, bit 2 off, bit 1 off unless cheat 13.
bool Session_IsStageEnabled(int stage);
bool Session_IsFirstEnabledStage();
void Session_GoToFirstEnabledStage();
bool Session_IsLastEnabledStage();

// Leaving the front end: the flags the boot sequence's last state reads, and event 7
// (nothing chosen) or 0 to slot 0 of the boot machine.
void Game_EndFrontEnd(int newGame, int loadedGame, int demo);

// After a stage, for each human player: medals, opened rallies and super-special
// stages, unlocked items and bonus options, noted in the results' award tables.
void Champ_UpdateAfterStage();
