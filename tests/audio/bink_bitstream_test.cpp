// The bit reader, symbol trees, bundle readers and the transform's edge cases.
#include <gtest/gtest.h>

#include <functional>

#include "audio/bink_internal.h"
#include "bink_test_support.h"

namespace {

using fixtures::BinkBitWriter;

// Returns the message of a BinkError, or an empty string when the body ran through. Exceptions of
// other types pass on to the test framework.
std::string Failure(const std::function<void()>& body) {
  try {
    body();
  } catch (const BinkError& e) {
    return e.what();
  }
  return "";
}

TEST(BinkBits, ReadsLowBitFirstAndStopsAtTheEnd) {
  // 11 bytes are 88 bits and the widths below add up to 86, so the loop ends two bits before the
  // end. The length is no multiple of 4, so the last reads cannot rely on a full word being there.
  uint8_t data[11];
  uint32_t seed = 7;
  // A fixed seed gives the same bytes on each run.
  for (auto& b : data) b = uint8_t((seed = seed * 214013u + 2531011u) >> 16);
  BinkBitReader bits(data, sizeof data);
  uint64_t position = 0;
  // Widths that cross bytes and reach the last bits, where the reader's wide loads stop.
  for (unsigned n : {3u, 1u, 9u, 32u, 17u, 0u, 5u, 19u}) {
    SCOPED_TRACE(n);
    uint32_t expected = 0;
    // The reference value is built one bit at a time: stream bit position + i, counted from the
    // low end of its byte, becomes bit i of the result.
    for (unsigned i = 0; i < n; ++i) expected |= uint32_t((data[(position + i) / 8] >> ((position + i) % 8)) & 1) << i;
    EXPECT_EQ(bits.Read(n), expected);
    position += n;
  }
  EXPECT_EQ(bits.Left(), 2u);
  EXPECT_EQ(Failure([&] { bits.Read(3); }), "truncated Bink bitstream");
  EXPECT_EQ(bits.Left(), 2u);  // a failed read does not move
  EXPECT_EQ(Failure([&] { bits.Align32(); }), "truncated Bink bitstream");  // 10 bits to the boundary
  // Bit 86 is bit 6 of byte 10, so the two remaining bits are that byte's top two. Reading them
  // also proves that the failed calls above consumed nothing.
  EXPECT_EQ(bits.Read(2), uint32_t(data[10] >> 6));
  EXPECT_EQ(Failure([&] { bits.ReadBit(); }), "truncated Bink bitstream");

  BinkBitReader aligned(data, sizeof data);
  // Bit 33 moves up to the next multiple of 32, which is 64. A second call there stays put, but
  // from bit 65 the boundary is 96, past the 88 bits available.
  aligned.Skip(33);
  aligned.Align32();
  EXPECT_EQ(aligned.Position(), 64u);
  EXPECT_EQ(Failure([&] { aligned.Align32(); }), "");
  aligned.Skip(1);
  EXPECT_EQ(Failure([&] { aligned.Align32(); }), "truncated Bink bitstream");
}

TEST(BinkTrees, EveryKind) {
  struct Case {
    const char* name;
    fixtures::BinkTreeKind kind;
    uint32_t table;
    // Symbols placed first; the ones not listed follow in rising order until 16 places are filled.
    // A repeated symbol takes two places, so the list 5, 5 leaves no room for 15.
    std::vector<uint8_t> list;
    uint32_t depth;
    // An explicit tree costs 4 bits for the table, 1 for the kind, 3 for the list length and 4 per
    // symbol. A merge of depth 0 costs 4 + 1 + 2 and one bit for each of 8 pairs. 0 means that no
    // fixed cost is checked, as deeper merges use a varying number of bits.
    uint32_t bits;  // read by the tree
    std::array<uint8_t, 16> symbols;  // empty: a permutation as the writer made it
  } cases[] = {
      {"table 0", fixtures::BinkTreeKind::Plain, 0, {}, 0, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {"explicit 5, 5", fixtures::BinkTreeKind::Explicit, 3, {5, 5}, 0, 4 + 1 + 3 + 8,
       {5, 5, 0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
      {"explicit 8 symbols", fixtures::BinkTreeKind::Explicit, 15, {15, 0, 7, 3, 9, 1, 2, 14}, 0, 4 + 1 + 3 + 32,
       {15, 0, 7, 3, 9, 1, 2, 14, 4, 5, 6, 8, 10, 11, 12, 13}},
      {"merge depth 0", fixtures::BinkTreeKind::Merge, 7, {}, 0, 4 + 1 + 2 + 8, {}},
      {"merge depth 3", fixtures::BinkTreeKind::Merge, 1, {}, 3, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto written = fixtures::WriteBinkTree(c.kind, c.table, c.list, c.depth, 99);
    BinkBitReader bits(written.bytes.data(), written.bytes.size());
    BinkTree tree;
    ASSERT_EQ(Bink_ReadTree(bits, tree), 0);
    EXPECT_EQ(tree.table, c.table);
    if (c.bits) {
      EXPECT_EQ(bits.Position(), c.bits);
    }
    EXPECT_EQ(bits.Position(), written.bitCount);
    std::array<uint8_t, 16> got;
    std::copy(tree.symbols, tree.symbols + 16, got.begin());
    // An all-zero array cannot be a real expectation, since table 0 already gives 0 to 15, so it
    // marks the cases that compare with the writer's permutation.
    const bool listed = c.symbols != std::array<uint8_t, 16>{};
    EXPECT_EQ(got, listed ? c.symbols : written.symbols);
    if (c.kind == fixtures::BinkTreeKind::Merge) {
      // Merging only reorders, so each symbol must appear exactly once. Explicit lists may repeat
      // a symbol and are left out.
      std::array<uint8_t, 16> sorted = got;
      std::sort(sorted.begin(), sorted.end());
      for (int i = 0; i < 16; ++i) EXPECT_EQ(sorted[i], i);
    }
  }
  const uint8_t three[1] = {0x07};
  BinkBitReader shortBits(three, 1);
  // Three bits remain, fewer than the table number needs. That case is reported by the return
  // value -1, while running out later in the tree throws.
  shortBits.Skip(5);
  BinkTree tree;
  EXPECT_EQ(Bink_ReadTree(shortBits, tree), -1);
  // Table, kind and depth use 7 of the 8 bits, so the first of the eight pairs gets its bit and
  // the second finds none.
  const uint8_t cut[1] = {0x0F};  // table 15, a merge of depth 0, then the bits run out
  EXPECT_EQ(Failure([&] {
              BinkBitReader r(cut, 1);
              Bink_ReadTree(r, tree);
            }),
            "truncated Bink bitstream");
}

// A bundle over its own slice, with a plain tree (4-bit symbols).
struct TestBundle {
  explicit TestBundle(uint32_t width, size_t slots = 64) : storage(slots) {
    b.countWidth = width;
    for (int i = 0; i < 16; ++i) b.tree.symbols[i] = uint8_t(i);
    // These are raw pointers into storage, so the vector must keep its size and a TestBundle must
    // stay where it was built. Equal read and write pointers mean an empty bundle, which lets the
    // next read call fetch values.
    b.start = b.write = b.read = storage.data();
    b.end = storage.data() + storage.size();
  }
  std::vector<uint8_t> storage;
  BinkBundle b;
};

TEST(BinkBundles, BlockTypeRuns) {
  BinkBitWriter w;
  // The count covers expanded values: code 12 stands for four of them, and with the two sevens
  // that makes 6. With nothing before it to repeat, the run yields zeros.
  w.Put(6, 9);   // count
  w.PutBit(0);   // coded one by one
  w.Put(12, 4);  // a run first repeats 0
  w.Put(7, 4);
  w.Put(7, 4);
  TestBundle t(9);
  BinkBitReader bits(w.bytes().data(), w.bytes().size());
  ASSERT_EQ(Bink_ReadBlockTypes(bits, t.b), 0);
  EXPECT_EQ(std::vector<uint8_t>(t.b.start, t.b.write), (std::vector<uint8_t>{0, 0, 0, 0, 7, 7}));
  // Nothing is read while values remain.
  const uint64_t at = bits.Position();
  EXPECT_EQ(Bink_ReadBlockTypes(bits, t.b), 0);
  EXPECT_EQ(bits.Position(), at);

  BinkBitWriter over;
  over.Put(3, 9);
  over.PutBit(0);
  over.Put(13, 4);  // eight values into a count of three
  TestBundle t2(9);
  BinkBitReader bits2(over.bytes().data(), over.bytes().size());
  EXPECT_EQ(Bink_ReadBlockTypes(bits2, t2.b), -1);

  BinkBitWriter big;
  // The slice has 64 slots. No values follow the count, so the refusal has to come from the count
  // itself.
  big.Put(65, 9);  // more than the slice holds
  TestBundle t3(9);
  BinkBitReader bits3(big.bytes().data(), big.bytes().size());
  EXPECT_EQ(Bink_ReadBlockTypes(bits3, t3.b), -1);
}

TEST(BinkBundles, ZeroCountFinishesTheBundle) {
  BinkBitWriter w;
  w.Put(0, 9);
  w.Put(5, 9);  // never read
  TestBundle t(9);
  BinkBitReader bits(w.bytes().data(), w.bytes().size());
  ASSERT_EQ(Bink_ReadRuns(bits, t.b), 0);
  // A null write pointer marks the bundle as finished for good: later read calls return 0 without
  // touching the stream, and taking a value throws.
  EXPECT_EQ(t.b.write, nullptr);
  EXPECT_EQ(Bink_ReadRuns(bits, t.b), 0);
  EXPECT_EQ(bits.Position(), 9u);
  EXPECT_EQ(Failure([&] { Bink_TakeByte(t.b); }), "exhausted video bundle");
}

TEST(BinkBundles, MotionValues) {
  BinkBitWriter w;
  w.Put(3, 9);
  w.PutBit(1);   // one value for all
  w.Put(0, 4);   // zero: no sign bit follows
  w.Put(2, 9);
  w.PutBit(0);
  w.Put(15, 4);
  w.PutBit(1);  // -15
  w.Put(3, 4);
  w.PutBit(0);  // +3
  TestBundle t(9);
  BinkBitReader bits(w.bytes().data(), w.bytes().size());
  ASSERT_EQ(Bink_ReadMotionValues(bits, t.b), 0);
  // 9 bits of count, 1 flag and 4 bits of magnitude make 14; a sign bit after the zero would make
  // 15.
  EXPECT_EQ(bits.Position(), 14u);
  // Without this the next call would see unread values and return at once. The new values are
  // appended behind the old ones, which is why the comparison from start sees all five.
  t.b.read = t.b.write;  // all taken
  ASSERT_EQ(Bink_ReadMotionValues(bits, t.b), 0);
  EXPECT_EQ(std::vector<int8_t>(t.b.start, t.b.write), (std::vector<int8_t>{0, 0, 0, -15, 3}));
}

TEST(BinkBundles, DcRangeAndGroups) {
  struct Case {
    const char* name;
    bool hasSign;
    int start;
    // The limits are met exactly: 2047 + 15000 + 15720 = 32767 and -1023 - 16000 - 15745 = -32768.
    // One step further must be refused instead of wrapping in 16 bits.
    std::vector<int> deltas;
    int result;  // 0 or -1
  } cases[] = {
      {"up to 32767", false, 2047, {15000, 15720}, 0},
      {"past 32767", false, 2047, {15000, 15721}, -1},
      {"down to -32768", true, -1023, {-16000, -15745}, 0},
      {"past -32768", true, -1023, {-16000, -15746}, -1},
      {"two groups", true, 5, {1, -1, 0, 0, 0, 0, 0, 0, 3, 0}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BinkBitWriter w;
    // The start value counts too, hence one more than the deltas.
    w.Put(uint32_t(c.deltas.size() + 1), 9);
    // A signed start has 10 bits of magnitude and then a sign bit, left out for zero; an unsigned
    // one has 11 bits and no sign.
    w.Put(uint32_t(std::abs(c.start)), c.hasSign ? 10 : 11);
    if (c.hasSign && c.start) w.PutBit(c.start < 0);
    std::vector<int16_t> expected{int16_t(c.start)};
    for (size_t g = 0; g < c.deltas.size(); g += 8) {
      // Each group of up to 8 deltas opens with its own bit width, so the ten deltas of the last
      // case need this header twice.
      w.Put(15, 4);
      for (size_t i = g; i < std::min(c.deltas.size(), g + 8); ++i) {
        w.Put(uint32_t(std::abs(c.deltas[i])), 15);
        if (c.deltas[i]) w.PutBit(c.deltas[i] < 0);
        expected.push_back(int16_t(expected.back() + c.deltas[i]));
      }
    }
    TestBundle t(9, 128);
    BinkBitReader bits(w.bytes().data(), w.bytes().size());
    ASSERT_EQ(Bink_ReadDcs(bits, t.b, c.hasSign), c.result);
    // In the refused cases the last expected value has wrapped and means nothing, so the contents
    // are not compared.
    if (c.result) continue;
    std::vector<int16_t> got;
    while (t.b.read < t.b.write) got.push_back(Bink_TakeWord(t.b));
    EXPECT_EQ(got, expected);
  }
}

TEST(BinkTransform, DcOnlyBlocksAndWrapping) {
  // Four bits of zero levels, then quantiser 0: nothing else is read.
  const uint8_t bits8[1] = {0x00};
  BinkBitReader bits(bits8, 1);
  int32_t block[64] = {};
  uint8_t recorded[64];
  int count = -1;
  // The first coefficient comes from the caller; reading the others leaves it in place and does
  // not count it, so count ends at 0.
  block[0] = 75;
  EXPECT_EQ(Bink_ReadCoefficients(bits, block, recorded, count), 0);
  EXPECT_EQ(bits.Position(), 8u);
  EXPECT_EQ(count, 0);
  Bink_Dequantise(block, recorded, count, Bink_QuantRow(true, 0));
  // The row's first entry is 65536 and the product is shifted down by 11 bits, which makes a
  // factor of 32: 75 becomes 2400. The transform then gives (2400 + 127) >> 8 = 9 for each pixel.
  EXPECT_EQ(block[0], 75 * 32);
  uint8_t pixels[8 * 8];
  Bink_IdctPut(block, pixels, 8);
  for (uint8_t p : pixels) ASSERT_EQ(p, (75 * 32 + 127) >> 8);

  // Written values keep their low 8 bits; added values wrap.
  int32_t big[64] = {300 * 256};
  Bink_IdctPut(big, pixels, 8);
  // 300 does not fit a byte and is not clamped to 255: 300 - 256 = 44 is stored.
  EXPECT_EQ(pixels[63], 300 - 256);
  int32_t ten[64] = {10 * 256};
  std::fill(pixels, pixels + 64, uint8_t(250));
  Bink_IdctAdd(ten, pixels, 8);
  // 250 + 10 = 260, which wraps to 4.
  EXPECT_EQ(pixels[0], 4);
  EXPECT_EQ(pixels[63], 4);
}

TEST(BinkTransform, LevelZeroValuesCostOneBit) {
  BinkBitWriter w;
  // With a single level the magnitude can only be 1, so a coefficient that is present costs its
  // flag and a sign bit. The whole stream is 4 + 3 + 5 + 4 = 16 bits.
  w.Put(1, 4);  // one level
  w.Put(0, 3);  // the three groups stay quiet
  w.PutBit(1);
  w.PutBit(1);  // coefficient 1: -1
  w.PutBit(0);  // coefficient 2: nothing
  w.PutBit(1);
  w.PutBit(0);  // coefficient 3: +1
  w.Put(9, 4);  // quantiser
  BinkBitReader bits(w.bytes().data(), w.bytes().size());
  int32_t block[64] = {};
  uint8_t recorded[64];
  int count = 0;
  // The return value is the quantiser index, read after the coefficients.
  EXPECT_EQ(Bink_ReadCoefficients(bits, block, recorded, count), 9);
  EXPECT_EQ(bits.Position(), w.Count());
  ASSERT_EQ(count, 2);
  // Coefficients are numbered in scan order, and kBinkScan turns that number into the place in the
  // block.
  EXPECT_EQ(block[kBinkScan[1]], -1);
  EXPECT_EQ(block[kBinkScan[3]], 1);
}

TEST(BinkTransform, ResidueStopsWhenTheBudgetIsSpent) {
  BinkBitWriter w;
  w.Put(0, 3);  // mask 1
  w.Put(0, 3);  // three quiet groups
  w.PutBit(1);  // the group of 0 to 3
  w.PutBit(0);  // coefficient 0 is new
  w.PutBit(1);  // negative
  w.Put(0x7F, 7);  // never read: the budget of 0 is spent
  BinkBitReader bits(w.bytes().data(), w.bytes().size());
  int16_t residue[64] = {};
  Bink_ReadResidue(bits, residue, 0);
  // 3 + 3 + 1 + 1 + 1 = 9 bits: a budget of 0 still lets one value through, and the read stops
  // right after it.
  EXPECT_EQ(bits.Position(), 9u);
  EXPECT_EQ(residue[0], -1);
  for (int i = 1; i < 64; ++i) ASSERT_EQ(residue[i], 0);
}

TEST(BinkTransform, QuantiserRows) {
  const int32_t dc[16] = {65536,  87381,  109227, 131072,  174763,  229376,  262144,  327680,
                          393216, 524288, 786432, 1114112, 1441792, 1835008, 2228224, 2883584};
  for (int q = 0; q < 16; ++q) {
    // Both tables share their first column, so a block's first coefficient scales alike whichever
    // table is used.
    EXPECT_EQ(Bink_QuantRow(true, q)[0], dc[q]) << q;
    EXPECT_EQ(Bink_QuantRow(false, q)[0], dc[q]) << q;
  }
  // Spot checks beyond the first column, the last of them on the final entry of a 64-entry row.
  EXPECT_EQ(Bink_QuantRow(true, 15)[3], 7628044);
  EXPECT_EQ(Bink_QuantRow(false, 15)[1], 4249624);
  EXPECT_EQ(Bink_QuantRow(false, 0)[63], 10289);
}

}  // namespace
