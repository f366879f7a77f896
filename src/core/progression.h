// Championship and rally progression: rally lengths, which stage follows which, and
// what a finished stage earns.
#pragma once

#include <cstdint>

// 4, 8 or 10 stages by difficulty (above 2 counts as 2), one more for odd rallies.
int Session_GetRallyStageCount(int rally, int difficulty);
int Session_GetLastStageIndex(int rally, int difficulty);

// After a stage: true when another stage follows (the session then points at it).
// humanOnPodium: whether a human stands in the first three of the championship, which
// opens its closing run.
bool Session_AdvanceStage(bool humanOnPodium);
// Stage-enable bytes of a network rally: bit 0 on, bit 2 off, bit 1 off unless cheat 13.
bool Session_IsStageEnabled(int stage);
bool Session_IsFirstEnabledStage();
void Session_GoToFirstEnabledStage();
bool Session_IsLastEnabledStage();


// Award table of the results screens for one human player (0-3):
// Two flag bytes, the unlocked item (0 none) and the bonus option noted (bonus + 1, 0 none).
struct PlayerAwards {
  uint8_t flags[2];
  uint8_t unlockedItem;
  uint8_t notedBonus;
};
