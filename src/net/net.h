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

// ---- The host's stage messages ----
// No session is ever opened yet, so this machine is never the host and every send is
// only noted (in order, at most 64) for the checks that follow the game's messages.
inline constexpr int kNetMsgContinue = 12, kNetMsgRestartStage = 13, kNetMsgEndStage = 14, kNetMsgQuitEvent = 15;
struct NetSendRecord {
  int count;          // messages noted, up to 64 kept
  int messages[64];   // message numbers in the order sent
  int leaderboardUpdates, localPlayersDestroyed, sessionsClosed, finishedFlagsCleared, lobbyListsBuilt;
};
extern NetSendRecord gsNetSendRecord;
void NetGame_ClearSendRecord();
int NetGame_IsHost();
void NetGame_SendContinue();
void NetGame_SendRestartStage();
void NetGame_SendEndStage();
void NetGame_SendQuitEvent();
void NetGame_UpdateLeaderboardNames();
void NetGame_DestroyLocalPlayer();
void NetGame_CloseSession();
void Roster_ClearFinishedFlags();
void Roster_BuildLobbyList();

// ---- Chat ----
// The last five chat lines, newest at newestLine (-1: none); lines[] points at the rows
// oldest first.
inline constexpr int kNetChatLines = 5, kNetChatLineBytes = 280;
struct NetChatLines {
  char rows[kNetChatLines][kNetChatLineBytes];
  char* lines[kNetChatLines];
  int newestLine;
};
extern NetChatLines gsNetChatLines;
void NetGame_ClearChatLines();

// ---- The service area's messages ----
// Recorded like the stage messages until the network glue lands: the status message
// (6) and the time-up message (16) go into gsNetSendRecord's message list.
inline constexpr int kNetMsgStatus = 6, kNetMsgTimeUp = 16;
void Roster_SendStatus(int status);
void Roster_SendTimeUp();
void NetGame_PumpServiceMessages();  // nothing is ever queued yet
