// What the race's display reads of the other players: their names, which roster entry
// drives a car and when the network stage started.
#include "net/link/net_link.h"

namespace {
uint32_t gnStageStartTime = 0;
bool ValidEntry(int entry) { return entry >= 0 && entry < kRosterEntries; }
}  // namespace

void Roster_SetPlayerName(int entry, const char* name) {
  if (!ValidEntry(entry) || gaRosterEntries[entry].id == 0) return;
  const uint32_t id = gaRosterEntries[entry].id;
  int slot = 0;
  if (!NetGame_FindPlayerSlot(id, &slot)) {
    NetGame_AddPlayer(name, name, id);
    return;
  }
  NetGame_RemovePlayer(id);
  NetGame_AddPlayer(name, name, id);
}

const char* Roster_GetPlayerName(int entry) {
  if (!ValidEntry(entry) || gaRosterEntries[entry].id == 0) return nullptr;
  int slot = 0;
  if (!NetGame_FindPlayerSlot(gaRosterEntries[entry].id, &slot)) return nullptr;
  return NetGame_GetPlayerLongName(slot);
}

int Roster_HasCar(int car) { return Roster_HasCarIndex(car); }

int Roster_FindByCarIndex(int car) {
  for (int e = 0; e < kRosterEntries; ++e) {
    if (Roster_IsActive(e) && Roster_GetCarIndex(e) == car) return e;
  }
  return 0;
}

void Roster_MarkStageStart(uint32_t gameClock) { gnStageStartTime = gameClock; }
uint32_t Roster_GetStageStartTime() { return gnStageStartTime; }

