// The roster's own state beside the entries, shared by its two files.
#pragma once

#include <cstdint>

struct RosterBests {
  uint32_t splits[8];     // best at splits 1-8; 0 none
  uint32_t lines[10];     // best at timing lines 1-10; 0 none
  uint32_t previousBest;  // the single-line mode's previous best
  int32_t localNewBest;
  uint32_t finish;
  char leader[4];
  int32_t localBest;   // -1 none
  int32_t localTotal;
};
extern RosterBests gsRosterBests;

// The three-letter name of the player slot holding `id`, or of this machine's player;
// false (and an empty name) when no slot holds it.
bool Roster_NameOfId(uint32_t id, char out[4]);
void Roster_LocalName(char out[4]);
void Roster_EmptyOverallRows();
