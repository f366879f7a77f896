// The best-time code writer: the five packed bytes become eight letters of a 32-sign
// alphabet, scrambled with the kind so that codes of different kinds never look alike.
#include "core/records.h"

namespace {
constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
}

void Records_WriteCode(int kind, const uint8_t block[5], char* out) {
  uint64_t bits = 0;
  for (int i = 0; i < 5; ++i) bits |= static_cast<uint64_t>(block[i]) << (8 * i);
  const unsigned turn = static_cast<unsigned>(kind) & 7u;
  for (int i = 0; i < 8; ++i) {
    const unsigned sign = (static_cast<unsigned>(bits >> (5 * i)) + turn * 7u + static_cast<unsigned>(i) * 11u) & 31u;
    out[i] = kAlphabet[sign];
  }
  out[8] = 0;
}
