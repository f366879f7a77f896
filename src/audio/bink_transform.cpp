// Bit-plane coefficient and residue coding, dequantisation and the 8 x 8 inverse transform.
#include <cstring>

#include "audio/bink_internal.h"

// Turns the bits of one 8 x 8 block into coefficients and pixels, or into pixel differences. For
// transformed blocks Bink_ReadCoefficients gathers values bit plane by bit plane and returns a
// quantiser, Bink_Dequantise scales what was recorded, and Bink_IdctPut or Bink_IdctAdd runs
// columns, then rows; the calls must come in that order. Bink_ReadResidue is separate: it walks a
// similar queue of groups, but refines its values over the planes until a budget is spent. Both
// readers number coefficients in coding order and use this table to find the raster position.
const uint8_t kBinkScan[64] = {0,  1,  8,  9,  2,  3,  10, 11, 4,  5,  12, 13, 6,  7,  14, 15, 20, 21, 28, 29, 22, 23,
                               30, 31, 16, 17, 24, 25, 32, 33, 40, 41, 34, 35, 42, 43, 48, 49, 56, 57, 50, 51, 58, 59,
                               18, 19, 26, 27, 36, 37, 44, 45, 38, 39, 46, 47, 52, 53, 60, 61, 54, 55, 62, 63};

namespace {

// Multipliers with 11 fraction bits, in coding order, not raster order. The first, 65536, amounts
// to a factor of 32 after the shift in Bink_Dequantise.
const int32_t kIntraRow0[64] = {
    65536,  90901,  124989, 173365, 85627,  91511,  192998, 160332, 65536,  61146,  147714, 98203,  48768,
    24862,  67644,  42322,  139144, 121939, 163757, 128663, 83993,  42819,  88625,  38536,  144495, 200421,
    130042, 180374, 118784, 164758, 102983, 129450, 144495, 130042, 121939, 143800, 77586,  122988, 51984,
    72104,  115852, 104264, 85638,  74415,  181800, 163616, 169909, 147250, 151552, 109419, 119074, 88499,
    75369,  36163,  60959,  30189,  84236,  66184,  63285,  61265,  57585,  29357,  42200,  25879};
const int32_t kInterRow0[64] = {
    65536,  96582,  107945, 149724, 90979,  86695,  148460, 133610, 73728,  57928,  113626, 89276,  42118,
    21472,  61494,  32917,  112385, 92505,  110777, 87037,  63719,  32484,  59952,  30563,  112385, 155883,
    105961, 146971, 94208,  130670, 77237,  107131, 123089, 110777, 100915, 94605,  55418,  83017,  31642,
    43889,  78200,  70378,  44296,  39865,  146839, 132151, 138444, 124596, 98304,  77237,  83673,  65742,
    53202,  28252,  45284,  23085,  59852,  47025,  33903,  27525,  33591,  17125,  18960,  10289};

struct Tables {
  int32_t intra[16][64];
  int32_t inter[16][64];
  Tables() {
    static const int64_t kNum[16] = {1, 4, 5, 2, 8, 7, 4, 5, 6, 8, 12, 17, 22, 28, 34, 44};
    static const int64_t kDen[16] = {1, 3, 3, 1, 3, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    for (int q = 0; q < 16; ++q) {
      for (int k = 0; k < 64; ++k) {
        // Scales row 0 by kNum / kDen, rounded to nearest: for q = 1 the first entry is 65536 x 4
        // / 3 = 87381.
        intra[q][k] = int32_t((kIntraRow0[k] * kNum[q] * 2 + kDen[q]) / (2 * kDen[q]));
        inter[q][k] = int32_t((kInterRow0[k] * kNum[q] * 2 + kDen[q]) / (2 * kDen[q]));
      }
    }
    // Known entries of the format's own last row.
    const int32_t intra15[4] = {2883584, 3999646, 5499513, 7628044};
    const int32_t inter15[4] = {2883584, 4249624, 4749580, 6587856};
    // Replaces the first four products of row 15, which can differ slightly: 90901 x 44 is
    // 3999644, but the entry is 3999646.
    std::memcpy(intra[15], intra15, sizeof intra15);
    std::memcpy(inter[15], inter15, sizeof inter15);
  }
};
const Tables kTables;

// These three compute in unsigned so that overflow wraps modulo 2^32; signed overflow would be
// undefined.
inline int32_t Mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
inline int32_t Add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t Sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

// Group queue: starts in the middle and grows at both ends.
struct Queue {
  uint8_t index[128];
  // Mode 3 is a single coefficient, 2 a group of four, 1 a run of sixteen not yet split, and 0 a
  // span of twenty: four followed by such a run.
  uint8_t mode[128];
  int front = 64;
  int back = 64;  // one past the last entry
  void PushBack(int c, int m) {
    if (back >= 128) Bink_Fail("coefficient list overflow");
    index[back] = uint8_t(c);
    mode[back++] = uint8_t(m);
  }
  void PushFront(int c, int m) {
    // Each group of four is opened once, so 16 groups add at most 64 entries, exactly the room
    // below the start.
    if (front <= 0) Bink_Fail("coefficient list overflow");
    index[--front] = uint8_t(c);
    mode[front] = uint8_t(m);
  }
};

// The level implies the leading one, so only the lower bits and a sign are coded: at level 3, bits
// worth 5 and a set sign bit give -13.
int32_t ReadValue(BinkBitReader& bits, int level) {
  if (level == 0) return bits.ReadBit() ? -1 : 1;
  const int32_t v = int32_t(bits.Read(unsigned(level))) + (1 << level);
  return bits.ReadBit() ? -v : v;
}

// 8-point step on s[0..7] (stride apart), results in out[0..7].
inline void Step(const int32_t* s, int stride, int32_t* out) {
  const int32_t s0 = s[0], s1 = s[stride], s2 = s[2 * stride], s3 = s[3 * stride];
  const int32_t s4 = s[4 * stride], s5 = s[5 * stride], s6 = s[6 * stride], s7 = s[7 * stride];
  // Constants are scaled by 2048, which the shift by 11 removes; 2896 stands for the square root
  // of two. The a terms from even inputs form one half, the b terms from odd inputs the other.
  const int32_t a0 = Add(s0, s4), a1 = Sub(s0, s4), a2 = Add(s2, s6), a3 = Mul(2896, Sub(s2, s6)) >> 11;
  const int32_t a4 = Add(s5, s3), a5 = Sub(s5, s3), a6 = Add(s1, s7), a7 = Sub(s1, s7);
  const int32_t b0 = Add(a4, a6);
  const int32_t b1 = Mul(3784, Add(a5, a7)) >> 11;
  const int32_t b2 = Add(Sub(Mul(-5352, a5) >> 11, b0), b1);
  const int32_t b3 = Sub(Mul(2896, Sub(a6, a4)) >> 11, b2);
  const int32_t b4 = Sub(Add(Mul(2217, a7) >> 11, b3), b1);
  // Outputs mirror each other: k and 7 - k share the even part and differ in the sign of the odd
  // part.
  out[0] = Add(Add(a0, a2), b0);
  out[1] = Add(Sub(Add(a1, a3), a2), b2);
  out[2] = Add(Add(Sub(a1, a3), a2), b3);
  out[3] = Sub(Sub(a0, a2), b4);
  out[4] = Add(Sub(a0, a2), b4);
  out[5] = Sub(Add(Sub(a1, a3), a2), b3);
  out[6] = Sub(Sub(Add(a1, a3), a2), b2);
  out[7] = Sub(Add(a0, a2), b0);
}

void Columns(int32_t block[64]) {
  int32_t out[8];
  for (int x = 0; x < 8; ++x) {
    int32_t* col = block + x;
    // With only the first entry set, Step would return that value eight times, so copying it gives
    // the same result.
    if ((col[8] | col[16] | col[24] | col[32] | col[40] | col[48] | col[56]) == 0) {
      for (int y = 1; y < 8; ++y) col[8 * y] = col[0];
      continue;
    }
    Step(col, 8, out);
    for (int y = 0; y < 8; ++y) col[8 * y] = out[y];
  }
}

}  // namespace

// No range check: q must be 0 to 15.
const int32_t* Bink_QuantRow(bool intra, int q) { return intra ? kTables.intra[q] : kTables.inter[q]; }

int Bink_ReadCoefficients(BinkBitReader& bits, int32_t block[64], uint8_t recorded[64], int& count) {
  count = 0;
  const int top = int(bits.Read(4));
  Queue q;
  // The three spans cover indices 4 to 23, 24 to 43 and 44 to 63, and the singles 1 to 3. Index 0
  // is absent because the caller has placed the DC.
  q.PushBack(4, 0);
  q.PushBack(24, 0);
  q.PushBack(44, 0);
  q.PushBack(1, 3);
  q.PushBack(2, 3);
  q.PushBack(3, 3);
  auto store = [&](int k, int32_t v) {
    if (k > 63 || count >= 64) Bink_Fail("DCT coefficient overflow");
    block[kBinkScan[k]] = v;
    // Keeps the coding index, which Bink_Dequantise needs to choose both the multiplier and the
    // position.
    recorded[count++] = uint8_t(k);
  };
  // Goes from the highest plane down; a top of 0 skips the loop and leaves a block with only its
  // DC.
  for (int level = top - 1; level >= 0; --level) {
    auto handleFour = [&](int c) {
      for (int k = c; k < c + 4; ++k) {
        // A set bit puts the coefficient off: it joins the front, behind the walk's position, and
        // is first tested in the next plane. A clear bit means its value follows now.
        if (bits.ReadBit())
          q.PushFront(k, 3);
        else
          store(k, ReadValue(bits, level));
      }
    };
    // q.back is read anew each time, so groups appended during the walk are still visited in this
    // plane.
    for (int i = q.front; i < q.back;) {
      const int c = q.index[i], m = q.mode[i];
      // The pair 0, 0 marks a used-up entry and costs no bit. It cannot be mistaken for a live
      // one, since spans start at 4 or later.
      if ((c == 0 && m == 0) || !bits.ReadBit()) {
        ++i;
        continue;
      }
      switch (m) {
        case 0:
          // The entry turns into the remaining sixteen and i stays put, so it is tested again at
          // once with a new bit.
          q.index[i] = uint8_t(c + 4);
          q.mode[i] = 1;
          handleFour(c);
          break;
        case 1:
          // The entry itself becomes the first group of four and the other three go to the back: a
          // run at 8 yields groups at 8, 12, 16 and 20.
          q.mode[i] = 2;
          q.PushBack(c + 4, 2);
          q.PushBack(c + 8, 2);
          q.PushBack(c + 12, 2);
          break;
        case 2:
          q.index[i] = 0;
          q.mode[i] = 0;
          ++i;
          handleFour(c);
          break;
        default:
          store(c, ReadValue(bits, level));
          q.index[i] = 0;
          q.mode[i] = 0;
          ++i;
          break;
      }
    }
  }
  const int quantiser = int(bits.Read(4));
  if (quantiser >= 16) Bink_Fail("invalid Bink DCT quantizer");
  return quantiser;
}

void Bink_Dequantise(int32_t block[64], const uint8_t* recorded, int count, const int32_t* row) {
  // The DC is never in the recorded list, so it is scaled on its own. A DC of 1000 in row 0
  // becomes 32000, which alone makes every pixel 125.
  block[0] = Mul(block[0], row[0]) >> 11;
  for (int i = 0; i < count; ++i) {
    const int k = recorded[i];
    block[kBinkScan[k]] = Mul(block[kBinkScan[k]], row[k]) >> 11;
  }
}

// Overwrites block with the column results, so its coefficients are gone afterwards.
void Bink_IdctPut(int32_t block[64], uint8_t* dst, ptrdiff_t stride) {
  Columns(block);
  int32_t out[8];
  for (int y = 0; y < 8; ++y, dst += stride) {
    Step(block + 8 * y, 1, out);
    // The shift removes the 8 fraction bits after rounding, and the cast keeps the low eight bits
    // of the result.
    for (int x = 0; x < 8; ++x) dst[x] = uint8_t(Add(out[x], 127) >> 8);
  }
}

// Needs the prediction in dst already; the difference is rounded before it is added.
void Bink_IdctAdd(int32_t block[64], uint8_t* dst, ptrdiff_t stride) {
  Columns(block);
  int32_t out[8];
  for (int y = 0; y < 8; ++y, dst += stride) {
    Step(block + 8 * y, 1, out);
    for (int x = 0; x < 8; ++x) dst[x] = uint8_t(dst[x] + (Add(out[x], 127) >> 8));
  }
}

namespace {

struct Residue {
  Residue(BinkBitReader& b, int16_t* out, int budget) : bits(b), block(out), n(budget) {}
  BinkBitReader& bits;
  int16_t* block;
  // Changes left. Reaching 0 still allows one more, so a budget of 2 ends the decoding with the
  // third change, which is kept.
  int n;
  int mask = 0;
  uint8_t recorded[64];
  int count = 0;
  Queue q;

  // Each returns false once the budget is spent.
  bool SetNew(int k) {
    if (k > 63 || count >= 64) Bink_Fail("residue coefficient overflow");
    const int pos = kBinkScan[k];
    // Holds raster positions here, unlike the list of Bink_ReadCoefficients, because Refine goes
    // straight back to the block.
    recorded[count++] = uint8_t(pos);
    block[pos] = int16_t(bits.ReadBit() ? -mask : mask);
    return --n >= 0;
  }
  bool HandleFour(int c) {
    for (int k = c; k < c + 4; ++k) {
      if (bits.ReadBit())
        q.PushFront(k, 3);
      else if (!SetNew(k))
        return false;
    }
    return true;
  }
  bool Refine() {
    const int known = count;
    for (int i = 0; i < known; ++i) {
      if (!bits.ReadBit()) continue;
      int16_t& v = block[recorded[i]];
      // Grows the magnitude and keeps the sign: with a mask of 4, 8 becomes 12 and -8 becomes -12.
      v = int16_t(v >= 0 ? v + mask : v - mask);
      if (--n < 0) return false;
    }
    return true;
  }
  // Splits groups as Bink_ReadCoefficients does, but a new value is just the current mask with a
  // sign, and a spent budget ends the walk at once.
  bool Walk() {
    for (int i = q.front; i < q.back;) {
      const int c = q.index[i], m = q.mode[i];
      if ((c == 0 && m == 0) || !bits.ReadBit()) {
        ++i;
        continue;
      }
      switch (m) {
        case 0:
          q.index[i] = uint8_t(c + 4);
          q.mode[i] = 1;
          if (!HandleFour(c)) return false;
          break;
        case 1:
          q.mode[i] = 2;
          q.PushBack(c + 4, 2);
          q.PushBack(c + 8, 2);
          q.PushBack(c + 12, 2);
          break;
        case 2:
          q.index[i] = 0;
          q.mode[i] = 0;
          ++i;
          if (!HandleFour(c)) return false;
          break;
        default:
          q.index[i] = 0;
          q.mode[i] = 0;
          ++i;
          if (!SetNew(c)) return false;
          break;
      }
    }
    return true;
  }
};

}  // namespace

// Expects a zeroed block, as only coded positions are written. When the budget runs out, the
// values so far stand and no further bits are read.
void Bink_ReadResidue(BinkBitReader& bits, int16_t block[64], int budget) {
  Residue r(bits, block, budget);
  r.q.PushBack(4, 0);
  r.q.PushBack(24, 0);
  r.q.PushBack(44, 0);
  // There is no separate DC here, so indices 0 to 3 enter as an ordinary group of four.
  r.q.PushBack(0, 2);
  const int shift = int(bits.Read(3));
  // The mask starts between 1 and 128 and halves each round. Refining comes before the walk so
  // that values new in this plane are not changed again with the same mask.
  for (r.mask = 1 << shift; r.mask != 0; r.mask >>= 1)
    if (!r.Refine() || !r.Walk()) return;
}
