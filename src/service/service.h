// What other subsystems may call of the service area.
#pragma once

#include "core/sequence.h"
inline constexpr int kServiceStateCount = 7;
// The service-area machine's states (update, render) and its transition rows: it loads
// the park and the cars, fades in, gives each player a turn, fades out and sets the
// top-level mode (3, the next stage; 0, the front end after a quit or an abort).
extern const SequenceState gaServiceStates[kServiceStateCount];
extern const SequenceTransition gaServiceTransitions[];

// The state handlers, called by the machine's step with (machine, slot).
void Service_Init(SequenceMachine* machine, int slot);
void Service_FadeInUpdate(SequenceMachine* machine, int slot);
void Service_FadeInRender(SequenceMachine* machine, int slot);
void Service_StartTurn(SequenceMachine* machine, int slot);
void Service_LoopUpdate(SequenceMachine* machine, int slot);
void Service_LoopRender(SequenceMachine* machine, int slot);
void Service_FadeOutUpdate(SequenceMachine* machine, int slot);
void Service_FadeOutRender(SequenceMachine* machine, int slot);
void Service_LeaveToRace(SequenceMachine* machine, int slot);
void Service_LeaveToFrontEnd(SequenceMachine* machine, int slot);

// Ends the turn of the player in turn: the next player's turn, or the fade-out after the last.
void Service_EndTurn();
// Ends the service for everybody towards the front end, writing nothing back. With
// keepSession 0 a network game's local player and session go too.
void Service_Quit(int keepSession);
// The host's orders that end the service for every machine: 12 leaves for the front end
// writing nothing back (as a quit), 16 (the session's time is up) writes the results back
// first. Each sets its flag and posts the loop's leave event.
void Service_EndByHost(int timeUp);
int Service_GetPlayerInTurn();  // 0-based
int Service_GetPlayersLeft();
void Service_SetPlayersLeft(int n);

// Rebuilds the saved-session list from "<hd>\gamesave\*.rcs".
void Save_ScanFiles();
int Save_FreeScannedFiles();  // cleanup callback
int Save_FreeScanList();      // cleanup callback: the same

// Writes the game as a saved session: a new one under `name` (gameNNNNN.rcs with the first
// free number), or with a null name over entry `index` of the scanned list, keeping its
// name. 1 when written whole; 0, with the saves on disk untouched, otherwise.
int Save_Write(int index, const char* name);
