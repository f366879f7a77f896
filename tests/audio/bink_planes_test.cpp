// Blocks painted into the planes, the refusals of the block decoder, and colour output.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "bink_test_support.h"

namespace {

using binktest::Player;
using fixtures::BinkBlock;
using fixtures::BinkBlockType;
using fixtures::Bytes;
using T = BinkBlockType;

// Starts a block that carries only its type; each test then fills in the fields that type reads,
// puts the block into a Uniform movie, has the fixture writer turn the movie into bytes and
// decodes those through Player. The type may be a value outside the known ones, as RefusedTypes
// uses it.
BinkBlock Block(T type) {
  BinkBlock b;
  b.type = type;
  return b;
}

// A run value r covers r + 1 positions, so 15 means 16. Where runSingle is 1 the run takes one
// entry of colours, where it is 0 it takes one entry per position, so colours must be as long as
// the two lists together demand.
BinkBlock RunBlock(std::vector<uint8_t> runs, std::vector<uint8_t> single, std::vector<uint8_t> colours) {
  BinkBlock b = Block(T::Run);
  b.runPattern = 7;  // rows left to right, then right to left, alternately
  b.runs = std::move(runs);
  b.runSingle = std::move(single);
  b.colours = std::move(colours);
  return b;
}

TEST(BinkPlanes, IntraBlocksPaintAsDescribed) {
  fixtures::BinkMovie m = binktest::Uniform(32, 16, 1, 1, 128, 128, true);
  auto& luma = m.frames[0].planes[0].blocks;  // 4 x 2 blocks
  BinkBlock pattern = Block(T::Pattern);
  pattern.colours = {10, 20};
  // One byte per row, lowest bit at the left: 0x01 gives row 0 the second colour, 20, at x = 0
  // only, and 0x80 gives it to row 1 at x = 7 only.
  pattern.pattern = {0x01, 0x80, 0xFF, 0x00, 0x0F, 0xF0, 0x55, 0xAA};
  luma[1] = pattern;
  BinkBlock scaled = Block(T::Scaled);
  scaled.subType = T::Raw;
  // 64 raw values, 100 to 163, each painted as 2 x 2 pixels. The block therefore covers 16 x 16
  // pixels from x = 16, which includes the places of blocks 3, 6 and 7.
  for (int i = 0; i < 64; ++i) scaled.colours.push_back(uint8_t(100 + i));
  luma[2] = scaled;
  // Runs summing to 63 take one more colour for the last position.
  luma[4] = RunBlock({15, 15, 15, 14}, {1, 1, 1, 1}, {50, 60, 70, 80, 90});
  // The second run below has runSingle 0 and takes 16 colours of its own, 100 to 115; the other
  // three take one each, which makes 1 + 16 + 1 + 1 = 19 entries.
  std::vector<uint8_t> colours{11};
  for (int i = 0; i < 16; ++i) colours.push_back(uint8_t(100 + i));
  colours.push_back(13);
  colours.push_back(14);
  luma[5] = RunBlock({15, 15, 15, 15}, {1, 0, 1, 1}, colours);
  BinkBlock intra = Block(T::Intra);
  intra.dc = 8 * 77;  // a flat 77 through the transform
  luma[0] = intra;

  Player p(fixtures::WriteBinkMovie(m));
  ASSERT_TRUE(p.Open());
  ASSERT_TRUE(p.Next()) << p.Error();
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      EXPECT_EQ(p.At(0, x, y), 77);
      EXPECT_EQ(p.At(0, 8 + x, y), (pattern.pattern[y] >> x) & 1 ? 20 : 10);
      // These two checks read the top left and bottom right pixel of each doubled 2 x 2 square.
      EXPECT_EQ(p.At(0, 16 + 2 * x, 2 * y), 100 + 8 * y + x);
      EXPECT_EQ(p.At(0, 17 + 2 * x, 2 * y + 1), 100 + 8 * y + x);
      // Each run of 16 fills two rows, so y / 2 picks the colour: rows 0 and 1 hold 50, rows 6 and
      // 7 hold 80. Position 63 is the end of row 7, which runs right to left, so the extra colour
      // 90 lands at x = 0.
      const uint32_t rowFirst63 = (y == 7 && x == 0) ? 90 : 50 + 10 * (y / 2);
      EXPECT_EQ(p.At(0, x, 8 + y), rowFirst63);
      const uint32_t column = y % 2 ? 7 - x : x;  // position along pattern 7
      // Rows 2 and 3 hold the run of separate colours. At x = 0, y = 3 the column is 7, which
      // gives 100 + 8 + 7 = 115, the last of them.
      const uint32_t run64 = y < 2 ? 11 : y < 4 ? 100 + 8 * (y - 2) + column : y < 6 ? 13 : 14;
      EXPECT_EQ(p.At(0, 8 + x, 8 + y), run64);
    }
  }
  // The alpha plane is decoded but every output alpha is 255.
  EXPECT_EQ(p.At(3, 31, 15), 200);
  for (size_t i = 3; i < p.output.pixels.size(); i += 4) ASSERT_EQ(p.output.pixels[i], 255);
}

TEST(BinkPlanes, BlocksThatReadThePreviousPicture) {
  fixtures::BinkMovie m = binktest::Uniform(24, 16, 2, 1, 128, 128);
  auto& first = m.frames[0].planes[0].blocks;  // 3 x 2 blocks
  // The first picture holds 10, 20, 30 in the upper row of blocks and 40, 50, 60 in the lower, so
  // a copied value tells which block it came from.
  for (size_t i = 0; i < first.size(); ++i) first[i] = binktest::Fill(uint8_t(10 * (i + 1)));
  auto& second = m.frames[1].planes[0].blocks;
  for (auto& b : second) b = Block(T::Skip);
  BinkBlock motion = Block(T::Motion);
  motion.dx = 8;  // onto the last column and row exactly
  motion.dy = 8;
  // Block 1 starts at (8, 0); the vector moves the source to (16, 8), which is block 5 with the
  // value 60.
  second[1] = motion;
  BinkBlock inter = Block(T::Inter);
  inter.dx = 0;
  inter.dy = -8;
  inter.dc = 8 * -5;  // subtracts 5
  // Block 3 starts at (0, 8) and reads block 0, value 10. The DC of -40 comes out of the transform
  // as -5 per pixel, which leaves 5.
  second[3] = inter;
  BinkBlock residue = Block(T::Residue);
  // Block 4 reads block 3, which this same picture has just changed to 5. The expected 40 shows
  // that the source is the previous picture and not the one being painted.
  residue.dx = -8;
  // Indexes run row by row: 9 is column 1 of row 1, pixel (9, 9) of the plane, and 63 is the last
  // pixel, (15, 15).
  residue.residue[9] = 7;
  residue.residue[63] = -100;
  residue.residueStopsEarly = true;
  second[4] = residue;

  Player p(fixtures::WriteBinkMovie(m));
  ASSERT_TRUE(p.Open());
  ASSERT_EQ(p.DecodeAll(), "");
  EXPECT_EQ(p.At(0, 0, 0), 10);       // skip
  EXPECT_EQ(p.At(0, 8, 0), 60);       // motion from block (2, 1)
  EXPECT_EQ(p.At(0, 3, 9), 10 - 5);   // inter over block (0, 0)
  EXPECT_EQ(p.At(0, 8, 8), 40);       // residue over block (0, 1)
  EXPECT_EQ(p.At(0, 9, 9), 47);
  // 40 - 100 = -60 wraps to 196 in a byte; the sum is not clamped to 0.
  EXPECT_EQ(p.At(0, 15, 15), uint8_t(40 - 100));
}

// An empty error means that the movie must decode to the end. RefusedBlocks calls change on a
// fresh movie, while BrokenBitstreams uses just the name and the error and takes its input from a
// parallel array.
struct RefusalCase {
  const char* name;
  std::function<void(fixtures::BinkMovie&)> change;
  const char* error;
};

TEST(BinkPlanes, RefusedBlocks) {
  // Edits the last frame, so that motion blocks have a previous picture to read. The explicit
  // reference return type matters: a lambda without it would return a copy, and the assignments
  // below would leave the movie unchanged.
  auto luma = [](fixtures::BinkMovie& m, size_t i) -> BinkBlock& { return m.frames.back().planes[0].blocks[i]; };
  auto motion = [](int dx, int dy) {
    BinkBlock b = Block(T::Motion);
    b.dx = int8_t(dx);
    b.dy = int8_t(dy);
    return b;
  };
  // The first case fills 16 + 16 + 16 + 14 = 62 positions, so one more run is read and its 16 do
  // not fit into 64. In the motion cases the last valid source corner is (16, 8): from block 1 at
  // x = 8 a dx of 8 reaches it and 9 gives 17, one too far.
  const RefusalCase cases[] = {
      {"run past the block",
       [&](auto& m) { luma(m, 0) = RunBlock({15, 15, 15, 13, 15}, {1, 1, 1, 1, 1}, {1, 2, 3, 4, 5}); },
       "Bink run outside block"},
      {"motion one column past the plane", [&](auto& m) { luma(m, 1) = motion(9, 0); }, "Bink motion vector outside plane"},
      {"motion one row past the plane", [&](auto& m) { luma(m, 1) = motion(0, 9); }, "Bink motion vector outside plane"},
      {"motion left of the plane", [&](auto& m) { luma(m, 0) = motion(-1, 0); }, "Bink motion vector outside plane"},
      {"motion above the plane", [&](auto& m) { luma(m, 1) = motion(0, -1); }, "Bink motion vector outside plane"},
      {"motion onto the last block", [&](auto& m) { luma(m, 1) = motion(8, 8); }, ""},
      {"scaled block in the last column",
       [&](auto& m) {
         BinkBlock s = Block(T::Scaled);
         s.colours = {1};
         // Block 2 is the last of three columns, and a scaled block is two columns wide.
         luma(m, 2) = s;
       },
       "scaled block outside plane"},
      // Read as the second half of a scaled block: nothing but the type, two columns on.
      {"scaled type at an odd column", [&](auto& m) { luma(m, 1) = Block(T::Scaled); }, ""},
      {"scaled type at an odd row in the last column", [&](auto& m) { luma(m, 5) = Block(T::Scaled); },
       "scaled block outside plane"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::BinkMovie m = binktest::Uniform(24, 16, 2);  // 3 x 2 luma blocks
    c.change(m);
    Player p(fixtures::WriteBinkMovie(m));
    ASSERT_TRUE(p.Open());
    EXPECT_EQ(p.DecodeAll(), c.error);
  }
}

TEST(BinkPlanes, ScaledBlockNeedsTwoColumns) {
  // A plane of 8 pixels has a single column, so even the first block has no room for a scaled one.
  fixtures::BinkMovie m = binktest::Uniform(8, 8, 1);
  BinkBlock s = Block(T::Scaled);
  s.colours = {1};
  m.frames[0].planes[0].blocks[0] = s;
  Player p(fixtures::WriteBinkMovie(m));
  ASSERT_TRUE(p.Open());
  EXPECT_EQ(p.DecodeAll(), "scaled block outside plane");
}

TEST(BinkPlanes, RefusedTypes) {
  // A block type is written in four bits and the known types are 0 to 9, so these six are the
  // remaining values a stream can hold.
  for (int type = 10; type < 16; ++type) {
    SCOPED_TRACE(type);
    fixtures::BinkMovie m = binktest::Uniform(16, 8, 1);
    m.frames[0].planes[0].blocks = {Block(T(type)), Block(T(type))};
    Player p(fixtures::WriteBinkMovie(m));
    ASSERT_TRUE(p.Open());
    EXPECT_EQ(p.DecodeAll(), "unknown Bink block type");
  }
  // With the five sub-types that HoldsEveryCase expects, these make up the ten block types. The 16
  // x 16 plane has room for the scaled block, so the sub-type is what gets refused.
  for (T sub : {T::Skip, T::Scaled, T::Motion, T::Residue, T::Inter}) {
    SCOPED_TRACE(int(sub));
    fixtures::BinkMovie m = binktest::Uniform(16, 16, 1);
    BinkBlock s = Block(T::Scaled);
    s.subType = sub;
    m.frames[0].planes[0].blocks[0] = s;
    Player p(fixtures::WriteBinkMovie(m));
    ASSERT_TRUE(p.Open());
    EXPECT_EQ(p.DecodeAll(), "invalid scaled block type");
  }
}

// A picture written bit by bit: every tree plain, then `body` for the first plane.
Bytes HandPicture(const std::function<void(fixtures::BinkBitWriter&)>& body) {
  fixtures::BinkBitWriter w;
  w.Put(0, 32);
  // 92 zero bits for the trees, so body starts writing at bit 124, in the middle of a byte.
  w.Put(0, 4 * 23);
  body(w);
  // Supplies the size and the frame count for the file; the picture itself is what w holds.
  fixtures::BinkMovie header = binktest::Uniform(8, 8, 1);
  return fixtures::WriteBinkFile(header, {w.bytes()});
}

// Refills of an 8 x 8 plane: block types (10 bits of count), sub-block types (9), then
// colours, patterns, x and y offsets, both DCs and runs (10 each).
void Refill(fixtures::BinkBitWriter& w, int type, int colours) {
  w.Put(1, 10);
  w.PutBit(1);
  w.Put(uint32_t(type), 4);
  w.Put(0, 9);
  w.Put(uint32_t(colours), 10);
  // An empty refill is its count alone. With colours, the function stops after this bit and leaves
  // the colour values to the caller.
  if (colours) w.PutBit(1);
}

TEST(BinkPlanes, BrokenBitstreams) {
  const RefusalCase cases[] = {
      {"no bits for the trees", nullptr, "invalid Bink bundle tree"},
      {"a fill without colours",
       [](auto&) {},
       "exhausted video bundle"},
      {"more block types than the plane holds", nullptr, "invalid Bink bundle"},
      {"a colour cut short", nullptr, "truncated Bink bitstream"},
  };
  // Matched to cases by index, so both arrays need the same order and length. The first picture is
  // 32 zero bits, as many as HandPicture writes ahead of the trees, and ends there.
  const Bytes files[] = {
      fixtures::WriteBinkFile(binktest::Uniform(8, 8, 1), {Bytes(4, 0)}),
      HandPicture([](auto& w) {
        Refill(w, 6, 0);
        // Empty refills for the six bundles after the colours. The bits are complete, but the fill
        // block finds no colour to take.
        w.Put(0, 10 * 6);
      }),
      HandPicture([](auto& w) {
        w.Put(65, 10);
        w.PutBit(1);
        w.Put(6, 4);
      }),
      HandPicture([](auto& w) {
        Refill(w, 6, 1);  // and the colour's bits are missing
      }),
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    Player p(files[i]);
    // The files must open: the damage lies in the picture and has to show up in decoding.
    ASSERT_TRUE(p.Open()) << p.Error();
    EXPECT_EQ(p.DecodeAll(), cases[i].error);
  }
}

TEST(BinkColour, ConversionFormula) {
  // With u and v at 128 the result is grey and shows the luma range: 0 and 16 give 0, 17 gives 1,
  // 235 and 255 give 255. The other rows reach the limits in single channels. Output order is
  // blue, green, red, alpha.
  struct Case {
    uint8_t y, u, v, b, g, r;
  } cases[] = {
      {0, 128, 128, 0, 0, 0},        {16, 128, 128, 0, 0, 0},     {17, 128, 128, 1, 1, 1},
      {235, 128, 128, 255, 255, 255}, {255, 128, 128, 255, 255, 255}, {0, 255, 255, 255, 0, 203},
      {10, 0, 0, 0, 154, 0},         {81, 90, 240, 0, 0, 255},     {145, 54, 34, 1, 255, 0},
      {128, 255, 0, 255, 185, 0},    {200, 0, 255, 0, 161, 255},   {128, 160, 100, 195, 141, 86},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.y) + " " + std::to_string(c.u) + " " + std::to_string(c.v));
    // 24 x 10: the last columns and rows go through the same rule as the rest.
    Player p(fixtures::WriteBinkMovie(binktest::Uniform(24, 10, 1, c.y, c.u, c.v)));
    ASSERT_TRUE(p.Open());
    ASSERT_TRUE(p.Next()) << p.Error();
    for (size_t at : {size_t(0), p.output.pixels.size() - 4}) {
      EXPECT_EQ(p.output.pixels[at + 0], c.b);
      EXPECT_EQ(p.output.pixels[at + 1], c.g);
      EXPECT_EQ(p.output.pixels[at + 2], c.r);
      EXPECT_EQ(p.output.pixels[at + 3], 255);
    }
  }
}

}  // namespace

namespace {

// The test movies are only as good as what they hold: every type in every position the
// decoder treats apart.
TEST(BinkTestMovie, HoldsEveryCase) {
  const fixtures::BinkMovie m = fixtures::MakeBinkTestMovie(640, 480, 3, true, 4);
  std::set<int> types, subTypes, runSums, firstFrameTypes;
  bool motionAtLastColumn = false, motionAtLastRow = false, scaledAtRightEdge = false, stopsEarly = false;
  for (size_t f = 0; f < m.frames.size(); ++f) {
    for (int plane = 0; plane < 4; ++plane) {
      const uint32_t bw = fixtures::BinkBlockColumns(m.width, plane), bh = fixtures::BinkBlockRows(m.height, plane);
      const auto& blocks = m.frames[f].planes[plane].blocks;
      for (uint32_t by = 0; by < bh; ++by) {
        for (uint32_t bx = 0; bx < bw; ++bx) {
          const BinkBlock& b = blocks[by * bw + bx];
          (f == 0 ? firstFrameTypes : types).insert(int(b.type));
          // The types that carry a vector; Skip also reads the previous picture, but in place.
          const bool moves = b.type == T::Motion || b.type == T::Inter || b.type == T::Residue;
          // Compares the left edge of the source with the last position that still fits: 80 luma
          // columns end with one at 79 * 8 = 632.
          if (moves && int(bx) * 8 + b.dx == int(bw - 1) * 8) motionAtLastColumn = true;
          if (moves && int(by) * 8 + b.dy == int(bh - 1) * 8) motionAtLastRow = true;
          if (b.type == T::Scaled) {
            subTypes.insert(int(b.subType));
            if (bx + 2 == bw) scaledAtRightEdge = true;
          }
          if (b.type == T::Residue && b.residueStopsEarly) stopsEarly = true;
          if (b.type == T::Run || (b.type == T::Scaled && b.subType == T::Run)) {
            int sum = 0;
            for (uint8_t r : b.runs) sum += r + 1;
            // 63 is the sum that needs one extra colour, 64 the one that fills the block exactly.
            runSums.insert(sum);
          }
        }
      }
    }
  }
  EXPECT_EQ(firstFrameTypes, (std::set<int>{1, 3, 5, 6, 8, 9}));  // nothing reads a previous picture
  // First-frame types are kept in the other set, so the later frames have to show the ten types by
  // themselves.
  EXPECT_EQ(types.size(), 10u);
  EXPECT_EQ(subTypes, (std::set<int>{3, 5, 6, 8, 9}));
  EXPECT_EQ(runSums, (std::set<int>{63, 64}));
  EXPECT_TRUE(motionAtLastColumn);
  EXPECT_TRUE(motionAtLastRow);
  EXPECT_TRUE(scaledAtRightEdge);
  EXPECT_TRUE(stopsEarly);
}

}  // namespace
