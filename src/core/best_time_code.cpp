// The best-time code writer: one packed record becomes a string of decimal digits that a
// player can quote outside the game. The program only shows the codes, so the mixing is
// its own; it must merely stay the same from one version to the next.
#include "core/records.h"

namespace {

// Each byte is chained to the one before, multiplied by an odd number (so no two bytes
// give the same result) and offset.
constexpr uint8_t kMixMultipliers[4] = {167, 89, 211, 53};
constexpr uint8_t kMixOffsets[4] = {13, 101, 47, 199};
constexpr uint8_t kCheckTable[8] = {0x5A, 0xC3, 0x17, 0x8E, 0x34, 0xF1, 0x62, 0xAD};

}  // namespace

int Records_MakeBestTimeCode(uint32_t packed, uint8_t check, char* out) {
  uint32_t mixed = 0;
  uint8_t previous = 0;
  for (int i = 0; i < 4; ++i) {
    const auto b = static_cast<uint8_t>(packed >> (8 * i));
    const auto c = static_cast<uint8_t>(static_cast<uint8_t>(b ^ previous) * kMixMultipliers[i] + kMixOffsets[i]);
    mixed |= static_cast<uint32_t>(c) << (8 * i);
    previous = c;
  }
  const auto value = static_cast<uint8_t>(check ^ kCheckTable[check & 7] ^ kCheckTable[(check >> 3) & 7]);
  int n = 0;
  for (uint32_t v = mixed; v != 0; v /= 10) out[n++] = static_cast<char>('0' + v % 10);
  uint32_t digits = (mixed % 99991u + value * 331u) % 100000u;
  for (int i = 0; i < 5; ++i, digits /= 10) out[n++] = static_cast<char>('0' + digits % 10);
  out[n] = 0;
  return n;
}
