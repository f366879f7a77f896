// What other subsystems may call of network play.
#pragma once

#include <cstdint>

struct CarState;

// Roster entries 0-6: the other machines' players.
int Roster_IsActive(int entry);
int Roster_GetCarIndex(int entry);
int Roster_HasCarInRace(int entry);
// Fills an entry until the session code fills the roster itself.
void Roster_SetEntry(int entry, int active, int car);

void NetGame_PumpMessages();
// Remote states onto the listed network-driven cars (stateOverridden set on those applied).
void NetSync_UpdateRemoteCars(CarState* cars, const int16_t* list, int count);
void NetSync_SnapshotLocalCars(CarState* cars, const int16_t* list, int count);
void NetGame_SendCarStates(CarState* cars, const int16_t* list, int count);
