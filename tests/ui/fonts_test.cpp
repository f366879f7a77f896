// Bitmap fonts: loading from an archive, refusing damaged glyph files, measuring and
// laying out text as queued glyph sprites.
#include <string>

#include "../render/queue_test_support.h"
#include "fixtures/font_files.h"
#include "support/support.h"
#include "ui/ui.h"

namespace {

// The sample font at scale 2: glyphs 6 by 10, spacing 2, space 4, line height 12, gap 2.
class FontTest : public rendertest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Draw2D_InitSprites();
    ASSERT_GE(Font_CreateTable(2), 0);
    Font_SetLayer(1);
    const fixtures::SampleFont f = fixtures::BuildSampleFont(2);
    pcf_ = fixtures::BuildPcf(f.pcf);
    page_ = Texture_LoadFromArchiveEntry("page.tga", f.page.data(), static_cast<uint32_t>(f.page.size()), 0);
    ASSERT_TRUE(page_);
  }
  void TearDown() override {
    Font_FreeTable();
    DeviceTest::TearDown();
  }
  bool Bind(fixtures::Bytes bytes, int slot = 0) {
    auto* copy = static_cast<uint8_t*>(Util_Alloc(bytes.size()));
    std::memcpy(copy, bytes.data(), bytes.size());
    return Font_ParseGlyphFile(copy, static_cast<uint32_t>(bytes.size()), page_, slot, 0, "test.pcf");
  }
  // x of each glyph queued on layer 1, and its y.
  static std::vector<std::pair<int, int>> Glyphs() {
    std::vector<std::pair<int, int>> out;
    const SpriteQueueEntry* e = Draw2D_GetSpriteEntries(1);
    for (int i = 0; i < Draw2D_GetQueuedSpriteCount(1); ++i) out.push_back({e[i].dest[0], e[i].dest[1]});
    return out;
  }
  fixtures::Bytes pcf_;
  TextureSurface* page_ = nullptr;
};

TEST_F(FontTest, MeasuresWithSpacingKerningAndLineBreaks) {
  ASSERT_TRUE(Bind(pcf_));
  const struct {
    const char* text;
    int width;
  } cases[] = {
      {"A ", 2 + 6 + 4},
      {"AV", 16 - 2},   // the pair (V, -2)
      {"AB", 16},       // the walk stops at T, past B
      {"A\x01V", 16},   // no glyph between: no kerning and no advance
      {"\nAB", 0},
      {"AB^CDE", 16},   // the first line only
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Font_MeasureLine(0, c.text), c.width) << c.text;
  EXPECT_EQ(Font_MeasureHeight(0, "AB^CD"), 2 + 2 * 13 - 1);
  EXPECT_EQ(Font_GetLineHeight(0), 12);
  EXPECT_EQ(Font_MeasureLine(1, "AB"), 0) << "an empty slot";
  EXPECT_EQ(Font_MeasureHeight(1, "AB"), 0);
}

TEST_F(FontTest, DrawingCentresEachLineAndAlwaysAdvancesTheRandomSequence) {
  ASSERT_TRUE(Bind(pcf_));
  Util_SetRandomSeed(7);
  int32_t sequence[4];
  for (int32_t& r : sequence) r = Util_Random();

  // Two lines of two glyphs (16 wide) centred on 100, the second 14 lower.
  Util_SetRandomSeed(7);
  const int end = Font_DrawText(0, "AB^CD", 100, 50, 0xFF0000FFu, 2);
  EXPECT_EQ(Util_Random(), sequence[3]);
  const std::vector<std::pair<int, int>> centred{{92, 50}, {100, 50}, {92, 64}, {100, 64}};
  EXPECT_EQ(Glyphs(), centred);
  EXPECT_EQ(end, 108);
  const SpriteQueueEntry& a = Draw2D_GetSpriteEntries(1)[0];
  EXPECT_EQ(a.source[2], 6);
  EXPECT_EQ(a.source[3], 10);
  EXPECT_EQ(a.centre[0], 95);
  EXPECT_EQ(a.centre[1], 55);
  EXPECT_EQ(a.flags, 8);
  EXPECT_EQ(a.colour[0], 0xFF);
  EXPECT_EQ(a.texture, page_);
  Draw2D_InitSprites();

  // Right-aligned and raised by the baseline (10) and the line height (12).
  EXPECT_EQ(Font_DrawText(0, "A V", 100, 50, ~0u, 4 | 0x10 | 0x20), 100);
  const std::vector<std::pair<int, int>> right{{80, 28}, {92, 28}};
  EXPECT_EQ(Glyphs(), right);
  Draw2D_InitSprites();

  // Nothing to draw: the start x, no glyph, and still three random numbers.
  for (int slot : {0, 1, 9}) {
    Util_SetRandomSeed(7);
    EXPECT_EQ(Font_DrawText(slot, slot == 0 ? "" : "AB", 40, 0, ~0u, 0), 40);
    EXPECT_EQ(Util_Random(), sequence[3]);
  }
  EXPECT_EQ(Draw2D_GetQueuedSpriteCount(1), 0);
}

// Each way a glyph file can point outside itself.
TEST_F(FontTest, DamagedGlyphFilesAreRefusedWithALogLine) {
  auto with32 = [&](size_t at, uint32_t v) {
    fixtures::Bytes b = pcf_;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return b;
  };
  fixtures::Bytes mapOver = pcf_;
  mapOver[24 + 2 * 'B'] = 100;  // glyph 100 of 48
  const struct {
    const char* what;
    fixtures::Bytes bytes;
  } cases[] = {
      {"header cut", fixtures::Bytes(pcf_.begin(), pcf_.begin() + 500)},
      {"records cut", fixtures::Bytes(pcf_.begin(), pcf_.begin() + fixtures::kPcfGlyphsOffset + 100)},
      {"huge count", with32(4, 0x0FFFFFFFu)},
      {"kerning outside", with32(fixtures::kPcfGlyphsOffset + 12, static_cast<uint32_t>(pcf_.size()) - 4)},
      {"map past the glyphs", mapOver},
  };
  for (const auto& c : cases) {
    testsupport::LogCapture log;
    EXPECT_FALSE(Bind(c.bytes)) << c.what;
    EXPECT_NE(log.Text().find("font: test.pcf refused: "), std::string::npos) << c.what << log.Text();
    EXPECT_FALSE(Font_IsLoaded(0));
    EXPECT_EQ(Font_DrawText(0, "AB", 5, 5, ~0u, 0), 5);
  }
  EXPECT_FALSE(Bind(with32(4, 0))) << "no glyphs: not loaded";
  EXPECT_TRUE(Bind(pcf_));
}

TEST_F(FontTest, LoadsPageAndGlyphsFromAnArchiveByBaseName) {
  const fixtures::SampleFont f = fixtures::BuildSampleFont(3);
  const fixtures::Bytes bfl =
      fixtures::BuildBfl({{"hel_15pt.tga", f.page}, {"hel_15pt.pcf", fixtures::BuildPcf(f.pcf)}, {"odd.tga", f.page}});
  Archive archive{static_cast<uint8_t*>(Util_Alloc(bfl.size())), static_cast<int32_t>(bfl.size()), 1};
  std::memcpy(archive.data, bfl.data(), bfl.size());
  Font_Load("general\\hel_15pt", &archive, 1);
  EXPECT_TRUE(Font_IsLoaded(1));
  EXPECT_EQ(Font_MeasureLine(1, "A"), 3 + 9);
  {
    testsupport::LogCapture log;
    Font_Load("general\\odd", &archive, 0);
    EXPECT_FALSE(Font_IsLoaded(0));
    EXPECT_NE(log.Text().find("font: the glyph file of general\\odd is missing"), std::string::npos) << log.Text();
  }
  Font_ReloadGlyphs("general\\hel_15pt", &archive, 1);
  EXPECT_TRUE(Font_IsLoaded(1));
  Font_FreeTable();
  Util_Free(archive.data);
}

}  // namespace

namespace {

// Every sample font the sample game folder carries holds the digits and letters the HUD
// draws, the dashboard's gear letters among them, each glyph inside its page.
TEST(SampleFonts, EveryScaleHoldsTheWholeAlphabet) {
  for (int scale : {1, 2, 3, 6, 8}) {
    SCOPED_TRACE(scale);
    const fixtures::SampleFont f = fixtures::BuildSampleFont(scale);
    ASSERT_GE(f.page.size(), 18u);
    const int pageH = f.page[14] | (f.page[15] << 8);  // the TGA header's height
    for (const char c : std::string("RN1234567890ABZ:.")) {
      const int16_t index = f.pcf.map[static_cast<unsigned char>(c)];
      ASSERT_GE(index, 0) << "no glyph for " << c;
      const fixtures::PcfGlyph& g = f.pcf.glyphs[static_cast<size_t>(index)];
      EXPECT_LE(g.y + g.height, pageH) << c;
    }
  }
}

}  // namespace
