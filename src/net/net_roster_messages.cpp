// What the race's and the service area's pumps have in common: the message's check
// against its type's layout and, for the host's orders, against its sender; the roster's
// messages; a player leaving; and draining the queue. Each pump keeps only its own cases.
#include <cstring>

#include "core/leaderboard.h"
#include "net/net.h"

namespace {

int32_t Read32(const uint8_t* p) {
  return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

int NetGame_IsHostOrder(uint8_t type) {
  return type == kNetMsgStart || type == kNetMsgSetupUpdate ||
         (type >= kNetMsgContinue && type <= kNetMsgLeaderboard && type != kNetMsgCarState);
}

int NetGame_DispatchRosterMessage(uint32_t from, int fromHost, const uint8_t* m, uint32_t size, uint32_t rules) {
  if (!m || size < 1) return -1;
  const uint8_t type = m[0];
  const uint32_t need = NetGame_MessageSize(type);
  if (need == 0 || size < need) return -1;
  if (NetGame_IsHostOrder(type) && !fromHost) return -1;
  switch (type) {
    case kNetMsgStatus:
      Roster_ReceiveStatus(from, m[1]);
      return -1;
    case kNetMsgReady:
      Roster_ReceiveReady(from);
      return -1;
    case kNetMsgSplit:
      Roster_ReceiveSplitTime(from, m[1], static_cast<uint32_t>(Read32(m + 4)));
      return -1;
    case kNetMsgSector:
      if (rules & kNetRosterSectorTimes) Roster_ReceiveSectorTime(from, m[1], static_cast<uint32_t>(Read32(m + 4)));
      return -1;
    case kNetMsgStageTime:
      Roster_MarkResult(from);
      Roster_ReceiveStageTime(from, Read32(m + 4), Read32(m + 8));
      return -1;
    case kNetMsgCarState:
      if (!(rules & kNetRosterSyncGate) || NetGame_IsCarSync()) Roster_StoreCarState(from, m + 2);
      return -1;
    case kNetMsgLeaderboard: {
      LeaderboardTable table;
      std::memcpy(&table, m + 4, sizeof table);
      Roster_ReceiveLeaderboard(m[1] == 1, &table);
      Roster_BuildLobbyList();
      return -1;
    }
    default:
      return type;
  }
}

uint32_t NetGame_TakeSystemMessage(const uint8_t* m, uint32_t size) {
  if (!m || size < 4) return 0;
  const uint32_t code = static_cast<uint32_t>(Read32(m));
  if (code == kNetSysPlayerDestroyed) {
    // Too short to say who left: nothing to remove.
    if (size < 12) return 0;
    const uint32_t id = static_cast<uint32_t>(Read32(m + 8));
    NetGame_RemovePlayer(id);
    Roster_RemovePlayer(id);
  }
  return code;
}

void NetGame_DrainQueue(void (*onMessage)(uint32_t from, const uint8_t* message, uint32_t size),
                        void (*onSystem)(const uint8_t* message, uint32_t size)) {
  uint32_t from = 0, size = 0;
  const uint8_t* message = nullptr;
  while (NetGame_Receive(&from, &message, &size)) {
    if (from != 0)
      onMessage(from, message, size);
    else
      onSystem(message, size);
  }
}
