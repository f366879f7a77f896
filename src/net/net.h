// What other subsystems may call of network play: the game's view of the session (the
// glue over the flat Net_ calls), the game messages with their senders and the pump, the
// chat lines. The roster and the player slots are in the lower layer (net/link/net_link.h).
#pragma once

#include <cstdint>

#include "net/link/net_link.h"
#include "net/session/net_session.h"

// ---- Start and end ----
void NetGame_Init();
void NetGame_FreeReceiveBuffer();
int NetGame_Shutdown();  // the cleanup stack's release; 1
int NetGame_CreateInterface();
int NetGame_CreateLobby();
void NetGame_ReleaseInterface();
void NetGame_ReleaseLobby();
const void* NetGame_GetInterface();  // a marker once the interface exists, else null
int NetGame_IsSessionActive();       // a hosted or joined session is open

// ---- Connections ----
inline constexpr int kNetConnections = 10;
struct NetConnection {
  char name[256];
  uint8_t identifier[16];
  uint32_t* data;  // the index as the session layer numbered it
};
extern NetConnection gaNetConnections[kNetConnections];
int NetGame_EnumConnections();
int NetGame_OnConnectionEnumerated(uint32_t index, const char* name, void* context);
void NetGame_AddConnection(const char* name, const void* data, uint32_t size, const uint8_t identifier[16]);
const char* NetGame_GetConnectionName(int index);
int NetGame_GetConnectionCount();
int NetGame_InitConnection(int index);

// ---- Finding, hosting and joining ----
inline constexpr int kNetFoundSessions = 20;
inline constexpr int kNetFoundNameBytes = 260;
inline constexpr int kNetDescTextBytes = 272;
extern SessionDesc gsNetSessionDesc;
extern SessionDesc gaFoundSessions[kNetFoundSessions];
// 1 found, 0 nothing (or in a session), -1 not initialised, -2 network unavailable.
int NetGame_FindSessions();
int NetGame_FindSessionsWithPassword(char* password);
int NetGame_OnSessionFound(const SessionDesc* desc, void* context);
void NetGame_AddFoundSession(const SessionDesc* desc);
int NetGame_GetFoundSessionCount();
const char* NetGame_GetFoundSessionName(int row);
int NetGame_GetFoundSessionGuid(int row, uint8_t out[16]);
uint32_t NetGame_GetFoundSessionMaxPlayers(int row);
uint32_t NetGame_GetPlayerCount(int row);  // negative: the game's own description
uint32_t NetGame_GetFoundSessionUser(int row, int which);
uint32_t NetGame_GetFoundSessionFlags(int row);
int NetGame_HostSession(const char* name, const char* password, uint32_t user0, uint32_t user1, uint32_t user2,
                        uint32_t user3, uint32_t maxPlayers);
int NetGame_JoinSession(int row, char* password, int* wrongPassword);
int NetGame_CloseSession();
void NetGame_SetJoinable(int allow);
int NetGame_IsHost();
void NetGame_SetIsHost(int host);

// ---- The game's copy of the description ----
int NetGame_ReadSessionDesc();
int NetGame_WriteSessionDesc();
void NetGame_ApplySessionDesc(const SessionDesc* desc);
const char* NetGame_GetSessionName();
const char* NetGame_GetSessionPassword();
void NetGame_SetSessionName(char* text);
void NetGame_SetSessionPassword(char* text);
int NetGame_SetMaxPlayers(uint32_t count);
void NetGame_SetSessionUser(int which, uint32_t value);
uint32_t NetGame_GetSessionUser(int which);

// ---- Players ----
int NetGame_CreateLocalPlayer(const char* shortName, const char* longName, const void* data, uint32_t size);
int NetGame_DestroyLocalPlayer();
int NetGame_SetLocalPlayerData(const void* data, uint32_t size);
int NetGame_RefreshPlayers();
int NetGame_OnPlayerEnumerated(uint32_t id, const NetPlayerName* name, void* context);
// Whether a player sits on the session host's machine: only they give the host's orders.
int NetGame_IsHostMachinePlayer(uint32_t id);

// ---- Messages ----
int NetGame_Send(uint32_t to, int guaranteed, const void* data, uint32_t size);
// 1 with `message` inside the receive buffer (valid until the next call) and its size;
// 0 when nothing came, or when the buffer had to grow first (the message stays queued).
int NetGame_Receive(uint32_t* from, const uint8_t** message, uint32_t* size);

// ---- Chat ----
// The last five chat lines, newest at newestLine (-1: none); lines[i] is the i-th newest.
inline constexpr int kNetChatLines = 5, kNetChatLineBytes = 256;
struct NetChatLines {
  char rows[kNetChatLines][kNetChatLineBytes];
  char* lines[kNetChatLines];
  int newestLine;
};
extern NetChatLines gsNetChatLines;
void NetGame_ClearChatLines();
void NetGame_AddChatLine(uint32_t from, const char* text, int own);
int NetGame_SendChatLine(const char* text);
const char* NetGame_GetChatLine(int i);

// ---- Game messages ----
enum NetGameMessageType : uint8_t {
  kNetMsgChat = 0,
  kNetMsgStart = 2,
  kNetMsgSetupUpdate = 3,
  kNetMsgStatus = 6,
  kNetMsgReady = 7,
  kNetMsgSplit = 8,
  kNetMsgSector = 9,
  kNetMsgStageTime = 10,
  kNetMsgCarState = 11,
  kNetMsgContinue = 12,
  kNetMsgRestartStage = 13,
  kNetMsgEndStage = 14,
  kNetMsgQuitEvent = 15,
  kNetMsgTimeUp = 16,
  kNetMsgLeaderboard = 17,
};
inline constexpr uint32_t kNetChatMessageSize = 257;
inline constexpr uint32_t kNetSetupMessageSize = 452;
inline constexpr uint32_t kNetLeaderboardMessageSize = 264;
// The size of a type's layout; 0 for a type the game never sends.
uint32_t NetGame_MessageSize(uint8_t type);

int NetGame_SendReady();
int NetGame_SendSplitTime(int split, int32_t time);
int NetGame_SendSectorTime(int line, int32_t time);
int NetGame_SendStageTime(int32_t time);
int NetGame_SendCarState(const uint8_t state[30]);
int NetGame_SendContinue();
int NetGame_SendRestartStage();
int NetGame_SendEndStage();
int NetGame_SendQuitEvent();
int Roster_SendStatus(int status);
int Roster_SendTimeUp();
int Roster_SendLeaderboard();
int NetGame_GetLastSentSplit();
int NetGame_GetLastSentSector();
void NetGame_ResetLastSent();
// The host rebuilds the lobby list and gives the stage's points on the selected
// leaderboard, then sends it.
void NetGame_UpdateLeaderboardNames();
// The host's points for the stage just ended on the selected leaderboard, sent to all.
void NetGame_ScoreStage();
int Roster_PublishPlayerData(const void* data);
// The hud's end-stage choice on the host clears the ready flags.
void Roster_ClearFinishedFlags();
// Stage start stamped with the game clock now, in a network game.
void Roster_MarkStageStart();

// ---- What every pump shares ----
// The stage flow, the set-up and the leaderboard count only from a player of the host's machine.
int NetGame_IsHostOrder(uint8_t type);
// What a pump takes of the roster's messages beyond status, ready, split, stage time,
// car state and leaderboard.
inline constexpr uint32_t kNetRosterSectorTimes = 1;  // sector times too
inline constexpr uint32_t kNetRosterSyncGate = 2;     // car states only while car sync is on
// Checks a message against its type's layout and a host's order against `fromHost`,
// and hands the roster's messages to the roster. -1 when the message was taken or
// refused; otherwise its type, for the caller's own cases.
int NetGame_DispatchRosterMessage(uint32_t from, int fromHost, const uint8_t* message, uint32_t size, uint32_t rules);
// A system message's code (0 when too short for one); a player who left is removed first.
uint32_t NetGame_TakeSystemMessage(const uint8_t* message, uint32_t size);
// Every queued message to its handler, until the queue is empty or the buffer must grow.
void NetGame_DrainQueue(void (*onMessage)(uint32_t from, const uint8_t* message, uint32_t size),
                        void (*onSystem)(const uint8_t* message, uint32_t size));

// The race's pump: every queued message, game or system, until the queue is empty.
void NetGame_RunPump();
// One message as received: its length is checked against its type's layout first.
void NetGame_HandleMessage(uint32_t from, const uint8_t* message, uint32_t size);
// The same with the sender's standing given: the host's orders count only `fromHost`.
void NetGame_DispatchMessage(uint32_t from, int fromHost, const uint8_t* message, uint32_t size);
// A system message (sender 0) as the session laid it out.
void NetGame_HandleSystemMessage(const uint8_t* message, uint32_t size);

// The service area's pump, once per frame of its loop: every queued message; a player
// leaving, a new host, the roster's messages and the host's two orders that end the service.
void Service_PumpNetwork();
void Service_HandleNetMessage(uint32_t sender, const uint8_t* message, uint32_t size);
// The same with the sender's standing given: the host's orders count only `fromHost`.
void Service_DispatchNetMessage(uint32_t sender, int fromHost, const uint8_t* message, uint32_t size);
