// The game's player slots: the other machines' players, by their session ids.
#include <cstdio>
#include <cstring>

#include "net/link/net_link.h"

// Keeps a fixed table of players in which inUse marks a held slot and a free one is all zeros, id
// included. Adding takes the first free slot and removing zeroes it again, so the others keep
// their indices. The count is stored separately and has to change together with inUse.
NetPlayerSlot gaNetPlayerSlots[kNetPlayerSlots];
uint8_t gnNetPlayerCount = 0;
uint32_t gbNetLocalPlayerCreated = 0;
uint32_t gnNetLocalPlayerId = 0;

namespace {
bool ValidSlot(int slot) { return slot >= 0 && slot < kNetPlayerSlots; }
}  // namespace

// Id 0 is not added: it matches a free slot, or else the table is full. A null name leaves that
// field empty; a long one is cut to 99 characters.
void NetGame_AddPlayer(const char* shortName, const char* longName, uint32_t id) {
  if (id == gnNetLocalPlayerId) return;
  for (const NetPlayerSlot& s : gaNetPlayerSlots)
    if (s.id == id) return;
  if (gnNetPlayerCount >= kNetPlayerSlots) return;
  for (NetPlayerSlot& s : gaNetPlayerSlots) {
    if (s.inUse) continue;
    if (shortName) std::snprintf(s.shortName, sizeof s.shortName, "%s", shortName);
    if (longName) std::snprintf(s.longName, sizeof s.longName, "%s", longName);
    s.id = id;
    s.inUse = 1;
    ++gnNetPlayerCount;
    return;
  }
}

void NetGame_RemovePlayer(uint32_t id) {
  for (NetPlayerSlot& s : gaNetPlayerSlots) {
    if (s.id != id) continue;
    // A free slot also has id 0: only a held one counts down.
    if (s.inUse && gnNetPlayerCount > 0) --gnNetPlayerCount;
    s = NetPlayerSlot{};
    return;
  }
}

int NetGame_FindPlayerSlot(uint32_t id, int* slot) {
  for (int i = 0; i < kNetPlayerSlots; ++i) {
    if (gaNetPlayerSlots[i].id == id) {
      if (slot) *slot = i;
      return 1;
    }
  }
  // Slot 0 is also a real index, so the return value must decide.
  if (slot) *slot = 0;
  return 0;
}

const char* NetGame_GetPlayerShortName(int slot) {
  return ValidSlot(slot) && gaNetPlayerSlots[slot].inUse ? gaNetPlayerSlots[slot].shortName : nullptr;
}
const char* NetGame_GetPlayerLongName(int slot) {
  return ValidSlot(slot) && gaNetPlayerSlots[slot].inUse ? gaNetPlayerSlots[slot].longName : nullptr;
}

// The local player's id survives this.
void NetGame_ClearPlayers(int resetCreated) {
  for (NetPlayerSlot& s : gaNetPlayerSlots) s = NetPlayerSlot{};
  gnNetPlayerCount = 0;
  if (resetCreated) gbNetLocalPlayerCreated = 0;
}

uint32_t NetGame_GetLocalPlayerId() { return gnNetLocalPlayerId; }
