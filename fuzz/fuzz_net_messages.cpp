#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "net/session/net_messages.h"
#include "net/session/net_session.h"
// What a joined client hands the game: packets from the host (each prefixed by a 16-bit
// length) fill the queue, and every message is then received into a buffer of exactly
// the size it asked for, with guard bytes after it. Every pointer in a system message
// points inside the message, and nothing is written past it.
namespace {

uint64_t Word64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}
uint32_t Word32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

void CheckPointer(const uint8_t* buffer, uint32_t size, size_t at) {
  if (at + 8 > size) __builtin_trap();
  uint64_t p = Word64(buffer + at);
  uint64_t start = reinterpret_cast<uintptr_t>(buffer);
  if (p != 0 && (p < start || p >= start + size)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NetSession session(NetSettings{});
  session.InjectClientRole(kNetJoined, 2, 1, {1, 2});
  uint32_t own = 0;
  if (session.CreatePlayer(&own, "me", "me", nullptr, 0) != kNetOk) __builtin_trap();
  for (size_t at = 0; at + 2 <= size;) {
    size_t length = data[at] | data[at + 1] << 8;
    at += 2;
    length = std::min(length, size - at);
    if (length) session.InjectFromHost(data + at, length);
    at += length;
  }
  for (;;) {
    uint32_t need = 0;
    NetResult r = session.Receive(nullptr, nullptr, nullptr, &need);
    if (r == kNetErrNoMessage) break;
    if (r != kNetErrBufferTooSmall) __builtin_trap();
    std::vector<uint8_t> buffer(need + 8, 0xA5);
    uint32_t got = need, from = 1, to = 0;
    if (session.Receive(&from, &to, buffer.data(), &got) != kNetOk || got != need) __builtin_trap();
    for (size_t i = need; i < buffer.size(); ++i)
      if (buffer[i] != 0xA5) __builtin_trap();
    if (to != own) __builtin_trap();
    if (from != 0) continue;  // an application message is its payload alone
    uint32_t kind = need >= 4 ? Word32(buffer.data()) : 0;
    if (kind == 3 || kind == 258) CheckPointer(buffer.data(), need, 16);
    if (kind == 3) CheckPointer(buffer.data(), need, 40), CheckPointer(buffer.data(), need, 48);
    if (kind == 5) CheckPointer(buffer.data(), need, 32), CheckPointer(buffer.data(), need, 56),
        CheckPointer(buffer.data(), need, 64);
    if (kind == 260) CheckPointer(buffer.data(), need, 56), CheckPointer(buffer.data(), need, 64);
  }
  return 0;
}
