// The network game's calls from the race. No session carries car states yet: the
// roster holds what the session code put in, and nothing is sent or received.
#include "net/link/net_link.h"

#include "car/car.h"
#include "car/car_records.h"

namespace {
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
// The roster keeps no car model yet: remote players keep the default car id 0.
int Roster_GetCarModel(int) { return 0; }
void Roster_SetCarIndex(int entry, int car) { Roster_SetEntry(entry, Roster_IsActive(entry), car); }
int Roster_GetIdCount() {
  int n = 1;  // this machine's player
  for (int e = 0; e < kRosterEntries; ++e) n += Roster_IsActive(e);
  return n;
}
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
