// Fragment programs keyed to a draw's state: which values a state keys, the OpenGL text
// and the SPIR-V module made for a key, and the table of combinations.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/backend/gfx_fragment_programs.h"

namespace {

using Values = std::array<int, kGfxFragmentKeyCount>;

// Widening the values to int lets a failed comparison print readable numbers, and std::array
// supplies the equality operator that EXPECT_EQ needs.
Values ValuesOf(const GfxFragmentKey& key) {
  Values v{};
  for (int i = 0; i < kGfxFragmentKeyCount; ++i) v[static_cast<size_t>(i)] = key.values[i];
  return v;
}

// Stage fields as the block holds them: operation, colour arguments, alpha operation, alpha
// arguments, sampling kind, texel snapping.
struct Stage {
  int32_t op, arg1, arg2, alphaOp, alphaArg1, alphaArg2, kind, point;
};

// The eight fields fill two groups of four, so the alpha operation ends the first group while its
// arguments open the second.
void Put(const Stage& s, int32_t* a, int32_t* b) {
  a[0] = s.op;
  a[1] = s.arg1;
  a[2] = s.arg2;
  a[3] = s.alphaOp;
  b[0] = s.alphaArg1;
  b[1] = s.alphaArg2;
  b[2] = s.kind;
  b[3] = s.point;
}

TEST(GfxFragmentKey, KeepsWhatTheDrawCanSeeAndNothingElse) {
  // Operation 1 turns the stage off. The other fields are deliberately not zero, so a key that let
  // any of them through would differ from the expected zeros.
  const Stage off{1, 2, 3, 1, 2, 3, 4, 1};
  struct Case {
    const char* name;
    Stage stage0, stage1;
    Values expected;  // stage 0 (8), stage 1 (8), alpha test, function, fog, fog mode, specular, fade
  };
  // Values missing from a row's expected list are zero. In the third row, operation 2 reads its
  // first argument and alpha operation 3 its second, so the other two become 0. No argument left
  // names source 2, the texture, so the sampling kind and snapping go too. In the fifth row, 7 |
  // 16 becomes 1 | 16 = 17, and 2 | 32 | 64 loses its 64 to give 34.
  const Case cases[] = {
      {"no stage: stage 1 and every texture left out", off, {4, 2, 0, 2, 2, 0, 6, 1},
       {1, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"texture times diffuse, alpha from the texture", {4, 2, 0, 2, 2, 9, 1, 0}, off,
       {4, 2, 0, 2, 2, 0, 1, 0, 1}},
      {"unread arguments and an unread texture go", {2, 0, 3, 3, 2, 4, 5, 1}, off,
       {2, 0, 0, 3, 0, 4, 0, 0, 1}},
      {"unknown operations select the first argument", {17, 2, 0, 0, 2, 0, 1, 0}, off,
       {2, 2, 0, 2, 2, 0, 1, 0, 1}},
      {"unknown sources read the current colour, modifiers stay", {4, 7 | 16, 2 | 32 | 64, 1, 0, 0, 1, 0}, off,
       {4, 17, 34, 1, 0, 0, 1, 0, 1}},
      {"a bump-format texture sampled as colour is 2D", {4, 2, 0, 1, 0, 0, 3, 0}, off,
       {4, 2, 0, 1, 0, 0, 1, 0, 1}},
      {"snapping counts for 2D and icons only", {4, 2, 0, 1, 0, 0, 4, 1}, {4, 2, 1, 1, 0, 0, 6, 1},
       {4, 2, 0, 1, 0, 0, 4, 0, 4, 2, 1, 1, 0, 0, 6, 1}},
      {"bump stage samples its own way", {22, 2, 3, 4, 2, 3, 3, 0}, {4, 2, 1, 2, 2, 0, 2, 0},
       {22, 0, 0, 0, 0, 0, 0, 0, 4, 2, 1, 2, 2, 0, 2, 0}},
      {"bump operations are unknown in stage 1", {23, 0, 0, 0, 0, 0, 3, 0}, {22, 2, 1, 1, 0, 0, 1, 1},
       {23, 0, 0, 0, 0, 0, 0, 0, 2, 2, 0, 1, 0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    GfxFragmentUniforms u{};
    Put(c.stage0, u.stage0, u.stage0b);
    Put(c.stage1, u.stage1, u.stage1b);
    EXPECT_EQ(ValuesOf(GfxBackend_FragmentKey(u)), c.expected) << c.name;
  }
}

// The function counts only while the alpha test can reject something, and the fog mode only for
// per-pixel fog. The first row sets function 5 and mode 3 with both switches off and expects
// zeros.
TEST(GfxFragmentKey, AlphaTestFogSpecularAndFade) {
  struct Case {
    const char* name;
    int32_t alphaTest[2], fogMode[3];
    float fade;
    int expected[6];  // alpha test, function, fog, fog mode, specular, fade
  };
  const Case cases[] = {
      {"nothing", {0, 5}, {0, 3, 0}, 0.0f, {0, 0, 0, 0, 0, 0}},
      {"alpha test greater", {1, 5}, {0, 0, 0}, 0.0f, {1, 5, 0, 0, 0, 0}},
      {"alpha test never", {1, 1}, {0, 0, 0}, 0.0f, {1, 1, 0, 0, 0, 0}},
      {"alpha test with a comparison that always passes", {1, 8}, {0, 0, 0}, 0.0f, {0, 0, 0, 0, 0, 0}},
      {"per-pixel linear fog", {0, 0}, {1, 3, 0}, 0.0f, {0, 0, 1, 3, 0, 0}},
      {"vertex fog", {0, 0}, {1, 1, 0}, 0.0f, {0, 0, 1, 0, 0, 0}},
      {"specular added, fade on", {0, 0}, {0, 0, 1}, 1.0f, {0, 0, 0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    GfxFragmentUniforms u{};
    // With operation 1 both stages are off, so the rows differ only in the values from index 16 on
    // that are compared below.
    u.stage0[0] = u.stage1[0] = 1;
    u.alphaTest[0] = c.alphaTest[0];
    u.alphaTest[1] = c.alphaTest[1];
    // The three integers are the fog switch, the fog mode and the specular switch.
    std::memcpy(u.fogMode, c.fogMode, sizeof c.fogMode);
    u.distanceFade[2] = c.fade;
    const GfxFragmentKey key = GfxBackend_FragmentKey(u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(key.values[16 + i], c.expected[i]) << c.name << " value " << i;
  }
}

// Ids start at 1 because 0 is the answer for a full table, where the draw falls back to the
// general program.
TEST(GfxFragmentPrograms, TableGivesOneIdPerCombinationUpToItsSize) {
  GfxFragmentProgramTable table;
  GfxFragmentKey a{}, b{};
  b.values[3] = 4;
  EXPECT_EQ(GfxBackend_FragmentProgramId(&table, a), 1u);
  EXPECT_EQ(GfxBackend_FragmentProgramId(&table, b), 2u);
  EXPECT_EQ(GfxBackend_FragmentProgramId(&table, a), 1u);
  // Two ids are already taken, so key i receives i + 1 and the last pass fills the table.
  // Splitting i over two bytes keeps keys distinct past 255, and the 1 in the third value sets
  // them apart from a and b.
  for (uint32_t i = 2; i < kGfxMaxFragmentPrograms; ++i) {
    GfxFragmentKey k{};
    k.values[0] = static_cast<uint8_t>(i & 0xFF);
    k.values[1] = static_cast<uint8_t>(i >> 8);
    k.values[2] = 1;
    EXPECT_EQ(GfxBackend_FragmentProgramId(&table, k), i + 1);
  }
  GfxFragmentKey extra{};
  extra.values[5] = 9;
  EXPECT_EQ(GfxBackend_FragmentProgramId(&table, extra), 0u) << "full: the general program";
  // A full table still finds the combinations it already holds.
  EXPECT_EQ(GfxBackend_FragmentProgramId(&table, b), 2u);
}

TEST(GfxFragmentPrograms, GlslDefinesTheKeyAfterTheVersionLine) {
  GfxFragmentKey key{};
  key.values[0] = 4;
  key.values[21] = 1;
  const std::string text = GfxBackend_KeyedGlsl("#version 330 core\nvoid main() {}\n", key);
  // Searching backwards from position 0 can match only at the start, so this checks that the
  // version line comes first and the definitions follow it directly.
  EXPECT_EQ(text.rfind("#version 330 core\n#define SKV_KEYED 1\n#define kStage0Op 4\n#define kStage0Arg1 0\n", 0), 0u)
      << text;
  EXPECT_NE(text.find("#define kFade 1\nvoid main() {}\n"), std::string::npos) << text;
}

// A module as a compiler writes it: the keyed flag (constant 0) and two integer constants.
std::vector<uint32_t> SmallModule() {
  // Five header words come first. Each instruction then opens with its word count in the upper
  // half and its opcode in the lower half. The tests address words by position: the flag
  // instruction starts at word 27, and the values of %6 and %7 are words 33 and 37. Inserting or
  // removing an instruction here shifts those numbers.
  return {
      0x07230203u, 0x00010000u, 0, 20, 0,
      (4u << 16) | 71, 5, 1, 0,   // OpDecorate %5 SpecId 0
      (4u << 16) | 71, 6, 1, 3,   // OpDecorate %6 SpecId 3
      (4u << 16) | 71, 7, 1, 22,  // OpDecorate %7 SpecId 22
      (4u << 16) | 71, 6, 30, 0,  // another decoration of %6 (Location 0)
      (2u << 16) | 20, 2,         // OpTypeBool %2
      (4u << 16) | 21, 3, 32, 1,  // OpTypeInt %3 32 signed
      (3u << 16) | 49, 2, 5,      // OpSpecConstantFalse %2 %5
      (4u << 16) | 50, 3, 6, 0,   // OpSpecConstant %3 %6 0
      (4u << 16) | 50, 3, 7, 0,   // OpSpecConstant %3 %7 0
      (4u << 16) | 43, 3, 8, 9,   // OpConstant %3 %8 9
  };
}

TEST(GfxFragmentPrograms, SpirvTakesTheKeyAsItsConstants) {
  GfxFragmentKey key{};
  // Constant 0 is the keyed flag, so key value i goes to constant i + 1.
  key.values[2] = 7;   // constant 3
  key.values[21] = 1;  // constant 22
  const std::vector<uint32_t> in = SmallModule();
  std::vector<uint32_t> out;
  ASSERT_TRUE(GfxBackend_KeyedSpirv(reinterpret_cast<const uint8_t*>(in.data()), in.size() * 4, key, &out));
  std::vector<uint32_t> expected = in;
  // A boolean specialization constant has its value in its opcode, so switching the flag on
  // changes 49 to 48 and keeps the three-word length.
  expected[27] = (3u << 16) | 48;  // OpSpecConstantTrue
  expected[33] = 7;
  expected[37] = 1;
  EXPECT_EQ(out, expected);
}

TEST(GfxFragmentPrograms, SpirvThatCannotBeKeyedIsRefused) {
  const GfxFragmentKey key{};
  std::vector<uint32_t> out;
  struct Case {
    const char* name;
    size_t word;  // changed word, or past the end to cut the module there
    uint32_t value;
    size_t keep;  // words kept
  };
  const std::vector<uint32_t> good = SmallModule();
  // Word 21 opens the bool type; a length of zero there would keep a walk over the module from
  // advancing. Word 16 changes constant 22 to 23, one past the last key value. Word 6 moves the
  // flag's decoration to %99, which leaves %5 without one. The last row changes no word and keeps
  // three, fewer than the header needs.
  const Case cases[] = {
      {"not SPIR-V", 0, 0x12345678u, good.size()},
      {"an instruction of no words", 21, 0, good.size()},
      {"an instruction past the end", 38, (9u << 16) | 43, good.size()},
      {"a constant the program does not have", 16, 23, good.size()},
      {"an integer flag", 27, (3u << 16) | 50, good.size()},
      {"a constant without its decoration", 6, 99, good.size()},
      {"cut short", good.size(), 0, 3},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> in = good;
    if (c.word < in.size()) in[c.word] = c.value;
    in.resize(c.keep);
    EXPECT_FALSE(GfxBackend_KeyedSpirv(reinterpret_cast<const uint8_t*>(in.data()), in.size() * 4, key, &out))
        << c.name;
  }
  EXPECT_FALSE(GfxBackend_KeyedSpirv(nullptr, 0, key, &out));
}

}  // namespace
