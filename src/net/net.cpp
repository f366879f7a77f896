// Network play in its least form: the game-side state exists and is reset, but no
// session is ever opened, so nothing is active or joinable.
#include "net/net.h"

#include <cstring>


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
