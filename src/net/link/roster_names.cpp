// What the race's display reads of the other players: their names, which roster entry
// drives a car, when the network stage started and whether a car is driven by proxy.
#include <cstdio>

#include "net/link/net_link.h"

namespace {
char gaRosterNames[kRosterEntries][kRosterNameLength];
uint32_t gnStageStartTime = 0;
uint32_t gaCarStateFlags[kNetCarRecords];
constexpr uint32_t kProxyFlag = 1u << 10;
bool ValidEntry(int entry) { return entry >= 0 && entry < kRosterEntries; }
bool ValidCar(int car) { return car >= 0 && car < kNetCarRecords; }
}  // namespace

void Roster_SetPlayerName(int entry, const char* name) {
  if (!ValidEntry(entry)) return;
  // A remote name of any length is cut to the record.
  std::snprintf(gaRosterNames[entry], sizeof gaRosterNames[entry], "%s", name ? name : "");
}

const char* Roster_GetPlayerName(int entry) {
  return ValidEntry(entry) && gaRosterNames[entry][0] != '\0' ? gaRosterNames[entry] : nullptr;
}

int Roster_HasCar(int car) {
  for (int e = 0; e < kRosterEntries; ++e) {
    if (Roster_IsActive(e) && Roster_GetCarIndex(e) == car) return 1;
  }
  return 0;
}

int Roster_FindByCarIndex(int car) {
  for (int e = 0; e < kRosterEntries; ++e) {
    if (Roster_IsActive(e) && Roster_GetCarIndex(e) == car) return e;
  }
  return 0;
}

void Roster_MarkStageStart(uint32_t gameClock) { gnStageStartTime = gameClock; }
uint32_t Roster_GetStageStartTime() { return gnStageStartTime; }

void NetSync_SetStateFlags(int car, uint32_t flags) {
  if (ValidCar(car)) gaCarStateFlags[car] = flags;
}
int NetSync_GetProxyFlag(int car) { return ValidCar(car) && (gaCarStateFlags[car] & kProxyFlag) ? 1 : 0; }
