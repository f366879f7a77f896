// The network game's calls from the race. No session carries car states yet: the
// roster holds what the session code put in, and nothing is sent or received.
#include "net/net.h"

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
