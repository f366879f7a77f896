// The service area's network side: while a player is in the service area the other
// machines keep talking, and the service loop reads the queue once per frame. The
// roster stays current, a new host takes over, and the host's two orders end the
// service. Each message is checked against its type's layout first, and the host's
// orders count only from a player of the host's machine.
#include <cstring>

#include "core/leaderboard.h"
#include "net/net.h"
#include "service/service.h"

namespace {

int32_t Read32(const uint8_t* p) {
  return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

bool HostOrder(uint8_t type) { return type == kNetMsgContinue || type == kNetMsgTimeUp || type == kNetMsgLeaderboard; }

void HandleSystemMessage(const uint8_t* m, uint32_t size) {
  if (!m || size < 4) return;
  const uint32_t code = static_cast<uint32_t>(Read32(m));
  if (code == kNetSysPlayerDestroyed && size >= 12) {
    const uint32_t id = static_cast<uint32_t>(Read32(m + 8));
    NetGame_RemovePlayer(id);
    Roster_RemovePlayer(id);
  } else if (code == kNetSysNewHost) {
    NetGame_SetIsHost(1);
  }
}

}  // namespace

void Service_HandleNetMessage(uint32_t sender, const uint8_t* m, uint32_t size) {
  if (!m || size < 1) return;
  // Only the host's orders need the session asked who sent them.
  Service_DispatchNetMessage(sender, HostOrder(m[0]) ? NetGame_IsHostMachinePlayer(sender) : 0, m, size);
}

void Service_DispatchNetMessage(uint32_t sender, int fromHost, const uint8_t* m, uint32_t size) {
  if (!m || size < 1) return;
  const uint8_t type = m[0];
  const uint32_t need = NetGame_MessageSize(type);
  if (need == 0 || size < need) return;
  if (HostOrder(type) && !fromHost) return;
  switch (type) {
    case kNetMsgStatus:
      Roster_ReceiveStatus(sender, m[1]);
      return;
    case kNetMsgReady:
      Roster_ReceiveReady(sender);
      return;
    case kNetMsgSplit:
      Roster_ReceiveSplitTime(sender, m[1], static_cast<uint32_t>(Read32(m + 4)));
      return;
    case kNetMsgStageTime:
      Roster_MarkResult(sender);
      Roster_ReceiveStageTime(sender, Read32(m + 4), Read32(m + 8));
      return;
    case kNetMsgCarState:
      Roster_StoreCarState(sender, m + 2);
      return;
    case kNetMsgContinue:
    case kNetMsgTimeUp:
      Service_EndByHost(type == kNetMsgTimeUp);
      Roster_BuildLobbyList();
      return;
    case kNetMsgLeaderboard: {
      LeaderboardTable table;
      std::memcpy(&table, m + 4, sizeof table);
      Roster_ReceiveLeaderboard(m[1] == 1, &table);
      Roster_BuildLobbyList();
      return;
    }
    default:
      return;  // chat and the post-stage choices mean nothing in the service area
  }
}

void Service_PumpNetwork() {
  uint32_t from = 0, size = 0;
  const uint8_t* message = nullptr;
  while (NetGame_Receive(&from, &message, &size)) {
    if (from != 0)
      Service_HandleNetMessage(from, message, size);
    else
      HandleSystemMessage(message, size);
  }
}
