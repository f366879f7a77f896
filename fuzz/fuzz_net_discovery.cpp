#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "net/session/net_session.h"
// Discovery datagrams: the first byte picks the role (searching, hosting) and whether the
// reply's nonce field is patched to the live query's, so replies get past the nonce check;
// the rest is one datagram as the intercept hands it over. The found table stays within
// its cap and every reported session fits its application and is not full.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  NetSession session(NetSettings{});
  if (data[0] & 1) session.InjectHostRole(1, {1});
  uint32_t now = Net_NowMs();
  std::vector<NetFoundView> found;
  session.InjectSearch(now, kNetGameApplication, &found);
  session.InjectDiscoveryTurn(now);
  std::vector<uint8_t> datagram(data + 1, data + size);
  if ((data[0] & 2) && datagram.size() >= 10) {
    uint32_t previous = 0, nonce = session.CurrentNonce(&previous);
    if (data[0] & 4) nonce = previous;
    std::memcpy(datagram.data() + 6, &nonce, 4);  // little-endian hosts
  }
  for (int i = 0; i < 2; ++i) session.InjectDatagram(datagram.data(), datagram.size(), 0x0100007f, 28620);
  if (session.FoundCount() > 64) __builtin_trap();
  session.InjectSearch(now + 1, kNetGameApplication, &found);
  for (const NetFoundView& f : found) {
    if (std::memcmp(f.desc.application, kNetGameApplication, 16) != 0) __builtin_trap();
    if (f.desc.maxPlayers != 0 && f.desc.currentPlayers >= f.desc.maxPlayers) __builtin_trap();
    if (f.name.size() > 255 || f.desc.size != 88 || f.desc.name || f.desc.password) __builtin_trap();
    for (char c : f.name)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) __builtin_trap();
  }
  session.InjectDiscoveryTurn(now + 4000);
  return 0;
}
