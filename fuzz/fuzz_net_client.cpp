#include <cstddef>
#include <cstdint>

#include "net/session/net_session.h"
// A client's readers: the first byte picks the state the packet meets (joining, joined,
// reconnecting); the rest is one packet from the host. The tables stay within their
// limits, and a client that was joined keeps its own player whatever the host says.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const uint32_t kStates[3] = {kNetJoining, kNetJoined, kNetReconnecting};
  uint32_t state = kStates[data[0] % 3];
  NetSession session(NetSettings{});
  session.InjectClientRole(state, state == kNetJoining ? 0 : 2, state == kNetJoining ? 0 : 1, {1, 2});
  uint32_t own = 0;
  if (state == kNetJoined && session.CreatePlayer(&own, "me", "me", nullptr, 0) != kNetOk) __builtin_trap();
  session.InjectFromHost(data + 1, size - 1);
  NetSessionView view = session.View();
  if (view.machines.size() > kNetMaxMachines) __builtin_trap();
  std::vector<NetPlayer> players = session.Players();
  if (players.size() > kNetMaxPlayers + 1) __builtin_trap();
  bool ownKept = own == 0;
  for (const NetPlayer& p : players) {
    if ((p.id >> 16) != p.machine || p.id == 0) __builtin_trap();
    ownKept = ownKept || p.id == own;
  }
  if (!ownKept) __builtin_trap();
  return 0;
}
