// The network set-up message as any machine may send it: the reader accepts only what it
// can write back byte for byte, and applying an accepted one stays inside the game's tables.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "frontend/frontend.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NetSetupMessage m{};
  if (!NetSetup_Read(data, static_cast<uint32_t>(size), &m)) return 0;
  uint8_t back[kNetSetupMessageBytes];
  NetSetup_Write(m, back);
  NetSetupMessage again{};
  if (!NetSetup_Read(back, sizeof back, &again)) __builtin_trap();
  uint8_t twice[kNetSetupMessageBytes];
  NetSetup_Write(again, twice);
  if (std::memcmp(back, twice, sizeof back) != 0) __builtin_trap();
  // Byte for byte but the reserved bytes, which are always sent as 0.
  for (size_t i = 0; i < kNetSetupMessageBytes; ++i) {
    const bool reserved = (i >= 1 && i <= 3) || i == 19;
    if (!reserved && back[i] != data[i]) __builtin_trap();
  }
  NetSetup_Apply(m);
  return 0;
}
