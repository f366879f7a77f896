// The race session record: the race machine's slots and what its set-up decided. The
// machine itself is run from the game's top; every layer may read the record.
#include "core/session.h"

namespace {
RaceSession gsRaceSession{};
int gbPauseOpen = 0;
int gbPauseOpened = 0;
}

RaceSession* Session_GetRaceSession() { return &gsRaceSession; }
void Session_InvalidateRaceSetup() { gsRaceSession.setupDone = 0; }
void Session_RequestRaceRestart() { gsRaceSession.restartRequest = 1; }
int Session_WasRaceRebuilt() { return gsRaceSession.rebuilt; }
void Session_ClearRaceRebuilt() { gsRaceSession.rebuilt = 0; }
void Session_AdvanceTurnPlayer(int rebuild) {
  ++gsRaceSession.turnPlayer;
  if (rebuild) gsRaceSession.rebuildRequest = 1;
}
void Session_ResetTurnPlayer() { gsRaceSession.turnPlayer = 0; }
int Session_GetTurnPlayer() { return gsRaceSession.turnPlayer; }
int Session_GetRaceArrangement() { return gsRaceSession.arrangement; }
int Session_TakesTurns() { return gsRaceSession.arrangement == 4 ? 1 : 0; }
int Session_GetRaceSlotState(int slot) { return slot >= 0 && slot <= 1 ? Seq_GetState(gsRaceSession.slots[slot]) : -1; }

int Session_IsPauseOpen() { return gbPauseOpen; }
void Session_SetPauseOpen(int open) {
  if (open && !gbPauseOpen) gbPauseOpened = 1;
  gbPauseOpen = open != 0;
}
int Session_ConsumePauseOpened() {
  const int was = gbPauseOpened;
  gbPauseOpened = 0;
  return was;
}
