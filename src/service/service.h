// What other subsystems may call of the service area.
#pragma once

#include "core/sequence.h"
inline constexpr int kServiceStateCount = 7;
// The service-area machine's states (update, render) and its transition rows.
extern const SequenceState gaServiceStates[kServiceStateCount];
extern const SequenceTransition gaServiceTransitions[];

// Rebuilds the saved-session list from "<hd>\gamesave\*.rcs".
void Save_ScanFiles();
int Save_FreeScannedFiles();  // cleanup callback
