// Independent reference for the rounding tests: m * 2^e rounded once to the nearest
// single (ties to even, normal range), in integer arithmetic.
#pragma once

#include <cmath>
#include <cstdint>

inline long double RoundToSingleExactly(__int128 m, int e) {
  if (m == 0) return 0.0L;
  const bool negative = m < 0;
  unsigned __int128 a = negative ? static_cast<unsigned __int128>(-m) : static_cast<unsigned __int128>(m);
  int bits = 0;
  for (unsigned __int128 t = a; t != 0; t >>= 1) ++bits;
  if (bits > 24) {
    const int shift = bits - 24;
    unsigned __int128 q = a >> shift;
    const unsigned __int128 rem = a & ((static_cast<unsigned __int128>(1) << shift) - 1);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    if (rem > half || (rem == half && (q & 1))) ++q;
    a = q;
    e += shift;
  }
  const long double r = std::ldexp(static_cast<long double>(static_cast<uint64_t>(a)), e);
  return negative ? -r : r;
}
