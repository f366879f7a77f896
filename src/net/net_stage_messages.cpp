// The host's stage messages in their least form: with no session ever open they reach
// no other machine, and are noted so the game's side of them can be followed.
#include "net/net.h"

NetSendRecord gsNetSendRecord;

namespace {
void Note(int message) {
  NetSendRecord& r = gsNetSendRecord;
  if (r.count < static_cast<int>(sizeof r.messages / sizeof r.messages[0])) r.messages[r.count] = message;
  if (r.count < 1 << 30) ++r.count;
}
}  // namespace

void NetGame_ClearSendRecord() { gsNetSendRecord = NetSendRecord{}; }
int NetGame_IsHost() { return 0; }
void NetGame_SendContinue() { Note(kNetMsgContinue); }
void NetGame_SendRestartStage() { Note(kNetMsgRestartStage); }
void NetGame_SendEndStage() { Note(kNetMsgEndStage); }
void NetGame_SendQuitEvent() { Note(kNetMsgQuitEvent); }
void NetGame_UpdateLeaderboardNames() { ++gsNetSendRecord.leaderboardUpdates; }
void NetGame_DestroyLocalPlayer() { ++gsNetSendRecord.localPlayersDestroyed; }
void NetGame_CloseSession() { ++gsNetSendRecord.sessionsClosed; }
void Roster_ClearFinishedFlags() { ++gsNetSendRecord.finishedFlagsCleared; }
void Roster_BuildLobbyList() { ++gsNetSendRecord.lobbyListsBuilt; }
