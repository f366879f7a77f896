// What other subsystems may call of network play.
#pragma once

#include <cstdint>

// The session description the game fills before hosting or joining.
struct NetSessionDescription {
  char* name;      // points at its own text buffer after NetGame_ResetState
  char* password;  // likewise
  int32_t maxPlayers;
};

inline constexpr int kNetPlayerTableSize = 1760;

struct NetGameState {
  NetSessionDescription description;
  uint32_t sessionState;
  uint32_t secondState;
  uint8_t stateByte;
  uint8_t players[kNetPlayerTableSize];
};
extern NetGameState gsNetGame;

// Game-side network state back to "no session": the description's name and password
// point at their buffers, the state words, state byte and player table are cleared.
void NetGame_ResetState();
void NetGame_Init();
int NetGame_IsSessionActive();
void NetGame_SetJoinable(int joinable);
// Notes the start of a stage in the network roster.
void Roster_MarkStageStart();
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

// Per car slot: the network state record, cleared and given the car's start pose
// when the car is placed at the start.
inline constexpr int kNetCarRecords = 8;
void NetCar_ResetState(int car);
const int32_t* NetCar_GetPose(int car);  // 16 values, null outside 0-7
