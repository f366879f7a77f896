// Network play in its least form: the game-side state exists and is reset, but no
// session is ever opened, so nothing is active or joinable.
#include "net/net.h"

#include <cstring>

#include "car/car.h"
#include "car/car_records.h"

NetGameState gsNetGame;

namespace {
char gaSessionName[64];
char gaSessionPassword[64];
}  // namespace

void NetGame_ResetState() {
  gsNetGame.description.name = gaSessionName;
  gsNetGame.description.password = gaSessionPassword;
  gsNetGame.sessionState = 0;
  gsNetGame.secondState = 0;
  gsNetGame.stateByte = 0;
  std::memset(gsNetGame.players, 0, sizeof gsNetGame.players);
}

void NetGame_Init() { NetGame_ResetState(); }
int NetGame_IsSessionActive() { return 0; }
void NetGame_SetJoinable(int) {}
void Roster_MarkStageStart() {}
// The network game's calls from the race. No session carries car states yet: the
// roster holds what the session code put in, and nothing is sent or received.

namespace {
constexpr int kRosterEntries = 7;
struct RosterEntry {
  int active;
  int car;
};
RosterEntry gaRoster[kRosterEntries];
bool ValidEntry(int entry) { return entry >= 0 && entry < kRosterEntries; }
}  // namespace

int Roster_IsActive(int entry) { return ValidEntry(entry) && gaRoster[entry].active ? 1 : 0; }
int Roster_GetCarIndex(int entry) { return ValidEntry(entry) ? gaRoster[entry].car : 0; }
int Roster_HasCarInRace(int entry) { return Roster_IsActive(entry); }
void Roster_SetEntry(int entry, int active, int car) {
  if (ValidEntry(entry)) gaRoster[entry] = {active != 0, car};
}

void NetGame_PumpMessages() {}
void NetSync_UpdateRemoteCars(CarState*, const int16_t*, int) {}
void NetSync_SnapshotLocalCars(CarState*, const int16_t*, int) {}
void NetGame_SendCarStates(CarState*, const int16_t*, int) {}

// ---- Per-car network state records ----
namespace {
struct NetCarRecord {
  int32_t words[8];
  int32_t pose[16];  // orientation rows and position, as a matrix
};
NetCarRecord gaNetCars[kNetCarRecords];
}  // namespace

void NetCar_ResetState(int car) {
  if (car < 0 || car >= kNetCarRecords) return;
  NetCarRecord& r = gaNetCars[car];
  r = NetCarRecord{};
  if (car >= Car_GetStateCount()) return;
  const CarState* state = Car_Get(car);
  for (int row = 0; row < 3; ++row)
    for (int i = 0; i < 3; ++i) r.pose[row * 4 + i] = state->orientation[row][i];
  for (int i = 0; i < 3; ++i) r.pose[12 + i] = state->position[i];
  r.pose[15] = 1 << 16;
  // Cars 1 and up would also rebuild their state message and the last state received
  // from their roster entry; no session carries those yet.
}

const int32_t* NetCar_GetPose(int car) { return car >= 0 && car < kNetCarRecords ? gaNetCars[car].pose : nullptr; }
