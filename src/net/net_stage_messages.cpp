// The game messages this machine sends: each built on the stack in its layout and sent
// to every other player.
#include <cstring>

#include "core/gameinfo.h"
#include "core/leaderboard.h"
#include "core/progression.h"
#include "core/session.h"
#include "net/net.h"

namespace {

// Each holds the index last passed to its send function, set before the send and whatever its
// result; -1 means nothing since the last reset.
int gnLastSplit = -1;
int gnLastSector = -1;

// Low byte first on any machine, matching Read32 on the receiving side: 0x01020304 is stored as 04
// 03 02 01.
void Put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Only for types whose whole layout is the type byte, those with a size of 1 in
// NetGame_MessageSize.
int SendType(uint8_t type) { return NetGame_Send(0, 1, &type, 1); }

}  // namespace

// The least size accepted for each type; 0 marks an unknown type, which
// NetGame_DispatchRosterMessage drops. The dispatcher reads at fixed offsets with no further
// length check, so a size here must cover its furthest read and match what the sender builds: a
// stage time is read at 4 and 8, four bytes each, hence 12.
uint32_t NetGame_MessageSize(uint8_t type) {
  switch (type) {
    case kNetMsgChat:
      return kNetChatMessageSize;
    case kNetMsgStart:
    case kNetMsgSetupUpdate:
      return kNetSetupMessageSize;
    case kNetMsgStatus:
      return 2;
    case kNetMsgSplit:
    case kNetMsgSector:
      return 8;
    case kNetMsgStageTime:
      return 12;
    case kNetMsgCarState:
      return 32;
    case kNetMsgReady:
    case kNetMsgContinue:
    case kNetMsgRestartStage:
    case kNetMsgEndStage:
    case kNetMsgQuitEvent:
    case kNetMsgTimeUp:
      return 1;
    case kNetMsgLeaderboard:
      return kNetLeaderboardMessageSize;
    default:
      return 0;
  }
}

int Roster_SendStatus(int status) {
  const uint8_t message[2] = {kNetMsgStatus, static_cast<uint8_t>(status)};
  return NetGame_Send(0, 1, message, sizeof message);
}

int NetGame_SendReady() { return SendType(kNetMsgReady); }

int NetGame_SendSplitTime(int split, int32_t time) {
  gnLastSplit = split;
  uint8_t message[8] = {kNetMsgSplit, static_cast<uint8_t>(split)};
  Put32(message + 4, static_cast<uint32_t>(time));
  return NetGame_Send(0, 0, message, sizeof message);
}

int NetGame_SendSectorTime(int line, int32_t time) {
  gnLastSector = line;
  uint8_t message[8] = {kNetMsgSector, static_cast<uint8_t>(line)};
  Put32(message + 4, static_cast<uint32_t>(time));
  return NetGame_Send(0, 1, message, sizeof message);
}

int NetGame_SendStageTime(int32_t time) {
  uint8_t message[12] = {kNetMsgStageTime};
  Put32(message + 4, static_cast<uint32_t>(time));
  // Added as unsigned, so an overflow wraps instead of being undefined. A time of 90000 on a total
  // of 300000 sends 390000.
  Put32(message + 8, static_cast<uint32_t>(time) + static_cast<uint32_t>(Roster_GetLocalTotal()));
  return NetGame_Send(0, 1, message, sizeof message);
}

int NetGame_SendCarState(const uint8_t state[30]) {
  uint8_t message[32] = {kNetMsgCarState};
  // Without a state the 30 bytes go out as zeros, so the message still has its full 32 bytes.
  if (state) std::memcpy(message + 2, state, 30);
  return NetGame_Send(0, 0, message, sizeof message);
}

int NetGame_SendContinue() { return SendType(kNetMsgContinue); }

int NetGame_SendRestartStage() {
  const int sent = SendType(kNetMsgRestartStage);
  Roster_HoldCarStates();
  return sent;
}

int NetGame_SendEndStage() {
  const int sent = SendType(kNetMsgEndStage);
  // With sync off, the race's dispatcher drops car states that arrive from now on; the service
  // area's stores them regardless.
  NetGame_SetCarSync(0);
  Roster_HoldCarStates();
  return sent;
}

int NetGame_SendQuitEvent() {
  const int sent = SendType(kNetMsgQuitEvent);
  Roster_HoldCarStates();
  return sent;
}

int Roster_SendTimeUp() { return SendType(kNetMsgTimeUp); }

int Roster_SendLeaderboard() {
  uint8_t message[kNetLeaderboardMessageSize] = {kNetMsgLeaderboard};
  // With nothing pending, byte 1 and the table stay zero, but the full size is still sent because
  // a shorter message would be refused.
  if (const LeaderboardTable* pending = Leaderboard_GetPending()) {
    message[1] = 1;
    std::memcpy(message + 4, pending, sizeof *pending);
  }
  return NetGame_Send(0, 1, message, sizeof message);
}

int NetGame_GetLastSentSplit() { return gnLastSplit; }
int NetGame_GetLastSentSector() { return gnLastSector; }
void NetGame_ResetLastSent() { gnLastSplit = gnLastSector = -1; }

void NetGame_UpdateLeaderboardNames() {
  // Must come first: the row count, names and times below are read from this list.
  Roster_BuildLobbyList();
  const int selected = Leaderboard_GetSelected();
  if (!Leaderboard_GetTable(selected)) return;
  const int rows = Roster_GetLobbyCount();
  // Row 0 sets the winning time, and rows equal to it share the win: 100, 100, 120 give 1, 1, 0.
  // If row 0 has -1, nobody gets a point.
  if (NetGame_IsHost() && rows > 0 && Roster_GetLobbyTime(0) != -1) {
    Leaderboard_AddPoints(selected, Roster_GetLobbyName(0), 1);
    for (int i = 1; i < rows; ++i)
      Leaderboard_AddPoints(selected, Roster_GetLobbyName(i), Roster_GetLobbyTime(i) == Roster_GetLobbyTime(0) ? 1 : 0);
  }
  // Every player is listed, with or without a point.
  for (int i = 0; i < rows; ++i) Leaderboard_AddPoints(selected, Roster_GetLobbyName(i), 0);
  Roster_SendLeaderboard();
}

void NetGame_ScoreStage() {
  const int selected = Leaderboard_GetSelected();
  if (!NetGame_IsHost() || !Leaderboard_GetTable(selected)) return;
  const int rows = Roster_GetResultCount();
  // Row 0 holds the time to beat. Ties each take a point, the other named rows are entered with 0,
  // and 0xFFFFFFFF in row 0 means no point is given.
  const uint32_t best = Roster_GetResultTime(0, 0);
  for (int row = 0; row < rows; ++row) {
    const char* name = Roster_GetResultName(row, 0);
    if (name && *name) Leaderboard_AddPoints(selected, name, best != 0xFFFFFFFFu && Roster_GetResultTime(row, 0) == best ? 1 : 0);
  }
  // The last stage of a network rally: the overall winners take three more.
  if (GameInfo_GetGameMode() == 8 && Session_GetStage() == Session_GetLastStageIndex(Session_GetRally(), 2)) {
    for (int row = 0; row < rows; ++row) {
      const char* name = Roster_GetResultName(row, 1);
      // Place 1 can be held by several rows, and each takes the three. This comes on top of the
      // stage point, so a player winning both gains 4.
      if (name && *name && Roster_GetResultTime(row, 1) != 0xFFFFFFFFu && Roster_GetResultPlace(row, 1) == 1)
        Leaderboard_AddPoints(selected, name, 3);
    }
  }
  Roster_SendLeaderboard();
}

int Roster_PublishPlayerData(const void* data) { return NetGame_SetLocalPlayerData(data, kNetPlayerDataSize); }

void Roster_ClearFinishedFlags() { Roster_ClearReadyFlags(); }
