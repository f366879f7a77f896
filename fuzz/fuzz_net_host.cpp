#include <enet/enet.h>

#include <cstddef>
#include <cstdint>

#include "net/session/net_session.h"
// The host's readers: the first byte picks a join request from a peer that is not yet a
// machine (0) or a packet from member 2 (odd: the reliable channel); the rest is the
// packet. Whatever comes, the session's tables stay within their limits and every player
// belongs to a machine of the table.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  NetSession session(NetSettings{});
  session.InjectHostRole(1, {1, 2, 3});
  const uint8_t* packet = data + 1;
  size_t length = size - 1;
  if (data[0] == 0) {
    ENetPeer peer{};  // never connected: nothing is sent to it
    session.InjectJoinRequest(&peer, packet, length);
  } else {
    // A player of member 2 first, so that messages and data have someone to name.
    const uint8_t create[] = {6, 1, 0, 2, 0, 2, 1, 0, 0, 0, 'a', 0, 0, 0, 0, 0, 0, 0, 0};
    session.InjectFromMachine(2, create, sizeof create, 0);
    session.InjectFromMachine(2, packet, length, data[0] & 1 ? 0 : 1);
  }
  NetSessionView view = session.View();
  if (view.machines.size() > kNetMaxMachines) __builtin_trap();
  std::vector<NetPlayer> players = session.Players();
  if (players.size() > kNetMaxPlayers) __builtin_trap();
  for (const NetPlayer& p : players) {
    bool known = false;
    for (uint8_t id : view.machines) known = known || id == p.machine;
    if (!known || (p.id >> 16) != p.machine) __builtin_trap();
  }
  NetQueuedMessage m;
  while (session.TakeMessage(&m))
    if (m.data.size() > kNetMaxMessage) __builtin_trap();
  return 0;
}
