// The service area's network side: while a player is in the service area the other
// machines keep talking, and the service loop reads the queue once per frame. The
// roster stays current, a new host takes over, and the host's two orders end the
// service. The roster's share and the checks are the race pump's (net_roster_messages.cpp).
#include "net/net.h"
#include "service/service.h"

void Service_HandleNetMessage(uint32_t sender, const uint8_t* m, uint32_t size) {
  if (!m || size < 1) return;
  // Only the host's orders need the session asked who sent them.
  Service_DispatchNetMessage(sender, NetGame_IsHostOrder(m[0]) ? NetGame_IsHostMachinePlayer(sender) : 0, m, size);
}

// Car states are stored whether or not the race's car sync is on; sector times are the race's.
void Service_DispatchNetMessage(uint32_t sender, int fromHost, const uint8_t* m, uint32_t size) {
  const int type = NetGame_DispatchRosterMessage(sender, fromHost, m, size, 0);
  if (type != kNetMsgContinue && type != kNetMsgTimeUp) return;  // chat and the post-stage choices mean nothing here
  Service_EndByHost(type == kNetMsgTimeUp);
  Roster_BuildLobbyList();
}

void Service_PumpNetwork() {
  NetGame_DrainQueue(Service_HandleNetMessage, [](const uint8_t* m, uint32_t size) {
    if (NetGame_TakeSystemMessage(m, size) == kNetSysNewHost) NetGame_SetIsHost(1);
  });
}
