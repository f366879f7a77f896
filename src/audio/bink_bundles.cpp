// Code tables, symbol trees and the per-row bundle readers.
#include <algorithm>
#include <cstring>

#include "audio/bink_internal.h"

namespace {

// Unpacks the symbol streams that describe a picture: it builds the code lookup, reads symbol
// trees and refills bundles. Each bundle reader calls Begin, which decides whether a refill is due
// and reads its count, then checks the room, writes values at bundle.write and moves that pointer
// on. A bundle's tree must be read before the readers that look symbols up in it. Readers return
// -1 for data that does not fit or runs short, and 0 otherwise, including when there is nothing to
// read.
constexpr BinkCodeLookup BuildLookup() {
  BinkCodeLookup lookup{};
  for (int t = 0; t < 16; ++t) {
    for (int i = 0; i < 16; ++i) {
      const char* code = gaBinkCodeBits[t][i];
      unsigned n = 0, value = 0;
      // The first character of a code lands in the lowest bit.
      for (; code[n]; ++n) value |= unsigned(code[n] - '0') << n;
      // A code shorter than 7 bits fills every index whose low bits match it, so one lookup on 7
      // bits finds it: a 4-bit code takes 8 entries. The entry holds the symbol in the low byte
      // and the code length above it.
      for (unsigned rest = 0; rest < (128u >> n); ++rest) lookup.entries[t][value | (rest << n)] = uint16_t(i | n << 8);
    }
  }
  return lookup;
}

uint8_t* Begin(BinkBitReader& bits, BinkBundle& bundle, uint32_t& count) {
  count = 0;
  // No bits are read while unread values remain. A count of zero sets write to null, which ends
  // the bundle: later calls return here without touching the stream.
  if (!bundle.write || bundle.read < bundle.write) return nullptr;
  count = bits.Read(bundle.countWidth);
  if (count == 0) bundle.write = nullptr;
  return bundle.write;
}

// Counts one byte per value; Bink_ReadDcs stores two and makes its own checks.
bool Fits(const BinkBundle& bundle, uint32_t count) { return uint64_t(bundle.end - bundle.write) >= count; }

}  // namespace

constexpr BinkCodeLookup kBinkCodeLookup = BuildLookup();

// Number of bits needed to hold x: 0 gives 0, 5 gives 3 and 8 gives 4.
uint32_t Bink_BitCount(uint32_t x) {
  uint32_t n = 0;
  while (x) {
    ++n;
    x >>= 1;
  }
  return n;
}

int Bink_ReadTree(BinkBitReader& bits, BinkTree& tree) {
  if (bits.Left() < 4) return -1;
  tree.table = bits.Read(4);
  // Table 0 carries no symbol order, so symbols stand for themselves.
  if (tree.table == 0) {
    for (int i = 0; i < 16; ++i) tree.symbols[i] = uint8_t(i);
    return 0;
  }
  if (bits.ReadBit()) {
    // Lists n + 1 symbols, then appends the unused ones in ascending order: 5, 2 becomes 5, 2, 0,
    // 1, 3 and so on. If the list repeats a symbol, more unused ones remain than slots, and the
    // filled < 16 test stops the overrun.
    const uint32_t n = bits.Read(3);
    bool used[16] = {};
    for (uint32_t i = 0; i <= n; ++i) {
      tree.symbols[i] = uint8_t(bits.Read(4));
      used[tree.symbols[i]] = true;
    }
    uint32_t filled = n + 1;
    for (int v = 0; v < 16 && filled < 16; ++v)
      if (!used[v]) tree.symbols[filled++] = uint8_t(v);
    return 0;
  }
  const uint32_t depth = bits.Read(2);
  uint8_t list[16], merged[16];
  for (int i = 0; i < 16; ++i) list[i] = uint8_t(i);
  // Merges neighbouring groups of 1, then 2, 4 and 8, one bit choosing which group gives the next
  // symbol. No bit is spent once a group is empty. Depth 0 only orders pairs; depth 3 orders all
  // 16.
  for (uint32_t level = 0; level <= depth; ++level) {
    const int size = 1 << level;
    for (int group = 0; group < 16; group += 2 * size) {
      const uint8_t* a = list + group;
      const uint8_t* b = list + group + size;
      int ia = 0, ib = 0, out = group;
      while (ia < size && ib < size) merged[out++] = bits.ReadBit() ? b[ib++] : a[ia++];
      while (ia < size) merged[out++] = a[ia++];
      while (ib < size) merged[out++] = b[ib++];
    }
    std::memcpy(list, merged, 16);
  }
  std::memcpy(tree.symbols, list, 16);
  return 0;
}

int Bink_ReadBlockTypes(BinkBitReader& bits, BinkBundle& bundle) {
  static const uint32_t kRuns[4] = {4, 8, 12, 32};
  uint32_t count;
  uint8_t* out = Begin(bits, bundle, count);
  if (!out || count == 0) return 0;
  if (!Fits(bundle, count) || bits.Left() == 0) return -1;
  if (bits.ReadBit()) {
    std::memset(out, int(bits.Read(4)), count);
  } else {
    // Symbols 12 to 15 repeat the last plain type 4, 8, 12 or 32 times; starting at 0 defines a
    // run that comes first.
    uint8_t last = 0;
    for (uint32_t stored = 0; stored < count;) {
      const uint8_t s = Bink_ReadSymbol(bits, bundle.tree);
      if (s < 12) {
        out[stored++] = last = s;
      } else {
        const uint32_t run = kRuns[s - 12];
        // A run must end within the announced count, as only that much room was checked.
        if (stored + run > count) return -1;
        std::memset(out + stored, last, run);
        stored += run;
      }
    }
  }
  bundle.write = out + count;
  return 0;
}

int Bink_ReadMotionValues(BinkBitReader& bits, BinkBundle& bundle) {
  uint32_t count;
  uint8_t* out = Begin(bits, bundle, count);
  if (!out || count == 0) return 0;
  if (!Fits(bundle, count) || bits.Left() == 0) return -1;
  if (bits.ReadBit()) {
    int v = int(bits.Read(4));
    if (v && bits.ReadBit()) v = -v;
    std::memset(out, uint8_t(int8_t(v)), count);
  } else {
    for (uint32_t i = 0; i < count; ++i) {
      int v = Bink_ReadSymbol(bits, bundle.tree);
      if (v && bits.ReadBit()) v = -v;
      // Negative values are kept as two's complement bytes, so -3 is stored as 0xFD and must be
      // read back as signed.
      out[i] = uint8_t(int8_t(v));
    }
  }
  bundle.write = out + count;
  return 0;
}

int Bink_ReadRuns(BinkBitReader& bits, BinkBundle& bundle) {
  uint32_t count;
  uint8_t* out = Begin(bits, bundle, count);
  if (!out || count == 0) return 0;
  if (!Fits(bundle, count) || bits.Left() == 0) return -1;
  if (bits.ReadBit()) {
    std::memset(out, int(bits.Read(4)), count);
  } else {
    for (uint32_t i = 0; i < count; ++i) out[i] = Bink_ReadSymbol(bits, bundle.tree);
  }
  bundle.write = out + count;
  return 0;
}

int Bink_ReadDcs(BinkBitReader& bits, BinkBundle& bundle, bool hasSign) {
  uint32_t count;
  uint8_t* out = Begin(bits, bundle, count);
  if (!out || count == 0) return 0;
  // A signed start value has 10 bits plus a sign bit if non-zero; an unsigned one has 11 bits.
  const unsigned startBits = hasSign ? 10 : 11;
  if (bits.Left() < startBits || bundle.end - out < 2) return -1;
  int32_t v = int32_t(bits.Read(startBits));
  if (hasSign && v && bits.ReadBit()) v = -v;
  auto store = [&](int32_t value) {
    out[0] = uint8_t(value);
    out[1] = uint8_t(uint32_t(value) >> 8);
    out += 2;
  };
  store(v);
  for (uint32_t done = 1; done < count;) {
    // After the start value come differences in groups of up to 8 sharing one width: a count of 12
    // is 1 + 8 + 3. Width 0 repeats the current value for the whole group.
    const uint32_t group = std::min<uint32_t>(8, count - done);
    if (uint64_t(bundle.end - out) < uint64_t(group) * 2) return -1;
    const uint32_t width = bits.Read(4);
    for (uint32_t i = 0; i < group; ++i) {
      if (width) {
        int32_t delta = int32_t(bits.Read(width));
        if (delta && bits.ReadBit()) delta = -delta;
        v += delta;
        // Values are stored in 16 bits, so a sum outside that range is rejected instead of
        // wrapping.
        if (v < -32768 || v > 32767) return -1;
      }
      store(v);
    }
    done += group;
  }
  bundle.write = out;
  return 0;
}

int Bink_ReadColours(BinkBitReader& bits, BinkBundle& bundle, const BinkTree* highTrees, int32_t& lastHigh) {
  uint32_t count;
  uint8_t* out = Begin(bits, bundle, count);
  if (!out || count == 0) return 0;
  if (!Fits(bundle, count) || bits.Left() == 0) return -1;
  auto colour = [&]() {
    // The previous colour's high nibble picks the tree for the next one, and lastHigh is the
    // caller's variable, so this context carries over between calls. A pair of 0xA3 gives colour
    // 0x3A and selects tree 3 next.
    const uint8_t pair = Bink_ReadSymbolPair(bits, highTrees[lastHigh], bundle.tree);
    lastHigh = pair & 15;  // the high nibble of the colour came first
    return uint8_t(pair << 4 | pair >> 4);
  };
  if (bits.ReadBit()) {
    std::memset(out, colour(), count);
  } else {
    for (uint32_t i = 0; i < count; ++i) {
      if (bits.Left() < 2) return -1;
      out[i] = colour();
    }
  }
  bundle.write = out + count;
  return 0;
}

int Bink_ReadPatterns(BinkBitReader& bits, BinkBundle& bundle) {
  uint32_t count;
  uint8_t* out = Begin(bits, bundle, count);
  if (!out || count == 0) return 0;
  if (!Fits(bundle, count)) return -1;
  for (uint32_t i = 0; i < count; ++i) {
    if (bits.Left() < 2) return -1;
    // Both nibbles of a pattern byte come from the same tree.
    out[i] = Bink_ReadSymbolPair(bits, bundle.tree, bundle.tree);
  }
  bundle.write = out + count;
  return 0;
}
