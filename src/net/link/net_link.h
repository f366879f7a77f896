// The network game's lower layer, which the race step calls directly: the roster of the
// other machines' players, the message pump, the car sync and the car-state sends, and
// the per-car state records.
#pragma once

#include <cstdint>

struct CarState;

// Roster entries 0-6: the other machines' players.
inline constexpr int kRosterEntries = 7;
int Roster_IsActive(int entry);
int Roster_GetCarIndex(int entry);
int Roster_HasCarInRace(int entry);
int Roster_GetCarModel(int entry);  // the car id the entry drives
void Roster_SetCarIndex(int entry, int car);
int Roster_GetIdCount();  // players with an id in the network game, this machine's among them
// Fills an entry until the session code fills the roster itself.
void Roster_SetEntry(int entry, int active, int car);

void NetGame_PumpMessages();
// Remote states onto the listed network-driven cars (stateOverridden set on those applied).
void NetSync_UpdateRemoteCars(CarState* cars, const int16_t* list, int count);
void NetSync_SnapshotLocalCars(CarState* cars, const int16_t* list, int count);
void NetGame_SendCarStates(CarState* cars, const int16_t* list, int count);

// Per car slot: the network state record, cleared and given the car's start pose
// when the car is placed at the start.
inline constexpr int kNetCarRecords = 8;
void NetCar_ResetState(int car);
const int32_t* NetCar_GetPose(int car);  // 16 values, null outside 0-7

// A new session's roster: every entry empty.
void Roster_Reset();
// ---- Roster names, the stage's start and the cars' proxy flags ----
// Names are kept cut to kRosterNameLength - 1 characters.
inline constexpr int kRosterNameLength = 32;
void Roster_SetPlayerName(int entry, const char* name);
const char* Roster_GetPlayerName(int entry);  // null for an entry without a name
int Roster_HasCar(int car);                   // an active entry drives the car
int Roster_FindByCarIndex(int car);           // the active entry driving the car; 0 when none
void Roster_MarkStageStart(uint32_t gameClock);
uint32_t Roster_GetStageStartTime();  // game-clock hundredths at the network stage's start
// Bit 10 of a car's last received state flags: the car is driven by proxy.
void NetSync_SetStateFlags(int car, uint32_t flags);
int NetSync_GetProxyFlag(int car);
