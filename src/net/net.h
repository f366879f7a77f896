// What other subsystems may call of network play: sessions and the lobby here, the
// roster and car sync in the lower layer (net/link/net_link.h).
#pragma once

#include <cstdint>

#include "net/link/net_link.h"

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
