// Outline faces fitted to font pages drawn from them at known sizes, and the font-page
// upgrade as the font loader runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>

#include "../render/render_test_support.h"
#include "fixtures/font_files.h"
#include "fixtures/outline_font_pages.h"
#include "gfx/frontend/gfx_api.h"
#include "support/support.h"
#include "ui/outline.h"
#include "ui/ui.h"

namespace {

// Splits packed ARGB texels into four planes of floats from 0 to 1 in row order; an alpha byte of
// 128 becomes 128 / 255, about 0.502.
FontPageImage ImageOf(const fixtures::OutlineSamplePage& p) {
  FontPageImage image;
  image.width = p.width, image.height = p.height;
  for (uint32_t texel : p.argb) {
    image.alpha.push_back((texel >> 24) / 255.0f);
    image.red.push_back((texel >> 16 & 0xFF) / 255.0f);
    image.green.push_back((texel >> 8 & 0xFF) / 255.0f);
    image.blue.push_back((texel & 0xFF) / 255.0f);
  }
  return image;
}

// Lists the glyphs in order of character code. A negative map entry means the code has no glyph
// and is skipped, so an index into the result is not a character code.
std::vector<FontGlyphRect> RectsOf(const fixtures::PcfFont& pcf) {
  std::vector<FontGlyphRect> rects;
  for (int c = 0; c < 256; ++c) {
    if (pcf.map[c] < 0) continue;
    const fixtures::PcfGlyph& g = pcf.glyphs[pcf.map[c]];
    rects.push_back({static_cast<uint16_t>(c), g.x, g.y, g.width, g.height});
  }
  return rects;
}

TEST(OutlineFace, FitRecoversTheFaceSizeAndBaselineThatDrewThePage) {
  const struct {
    float size, baseline;
    int cell;
    bool bold;
  } pages[] = {{13.0f, 12.25f, 16, false}, {20.0f, 17.5f, 23, true}, {15.5f, 13.0f, 19, false}};
  for (const auto& p : pages) {
    SCOPED_TRACE(std::to_string(p.size) + (p.bold ? " bold" : " regular"));
    const fixtures::OutlineSamplePage page = fixtures::BuildOutlineSamplePage(p.size, p.baseline, p.cell, p.bold);
    const FontPageImage image = ImageOf(page);
    const std::vector<FontGlyphRect> rects = RectsOf(page.pcf);
    FaceFit fit;
    float error = 0;
    // The chooser sees only the picture and the rectangles; the size, baseline and boldness that
    // drew the page are kept for the checks below.
    ASSERT_TRUE(OutlineFont_ChooseFace(image, rects.data(), static_cast<int>(rects.size()), &fit, &error));
    // Face 0 is the regular one and face 1 the bold one.
    EXPECT_EQ(fit.face, OutlineFont_GetFace(p.bold ? 1 : 0));
    EXPECT_NEAR(fit.size, p.size, 0.5f);
    EXPECT_NEAR(fit.baseline, p.baseline, 0.3f);
    // The page was drawn without any weight adjustment, so the fit should find next to none.
    EXPECT_NEAR(fit.weight, 0.0f, 0.2f);
    EXPECT_LT(error, 0.2f);
  }
}

// The choice tries only some sizes and walks the fine grid from its middle; on pages
// drawn from the faces it lands where trying every candidate in order does.
TEST(OutlineFace, ChoiceMatchesTheSearchOfEveryCandidate) {
  const struct {
    float size, baseline;
    int cell;
    bool bold;
  } pages[] = {{13.0f, 12.25f, 16, false}, {20.0f, 17.5f, 23, true}};
  for (const auto& p : pages) {
    SCOPED_TRACE(std::to_string(p.size) + (p.bold ? " bold" : " regular"));
    const fixtures::OutlineSamplePage page = fixtures::BuildOutlineSamplePage(p.size, p.baseline, p.cell, p.bold);
    const FontPageImage image = ImageOf(page);
    const std::vector<FontGlyphRect> rects = RectsOf(page.pcf);
    const OutlineFace* faces[2] = {OutlineFont_GetFace(0), OutlineFont_GetFace(1)};
    // One list per face: the cells are the same, but each face has its own glyph for a character.
    std::vector<FitSample> samples[2];
    GlyphInk reference;
    // Measures the ink of ten sample characters. The H also becomes the reference for size and
    // baseline.
    for (const char* c = "HOaenos08R"; *c; ++c)
      for (const FontGlyphRect& r : rects) {
        if (r.code != static_cast<unsigned char>(*c)) continue;
        const GlyphCell cell{r.x, r.y, r.w, r.h};
        const GlyphInk ink = OutlineFont_MeasureInk(image, cell);
        if (*c == 'H') reference = ink;
        for (int f = 0; f < 2; ++f) samples[f].push_back({cell, OutlineFont_FindGlyph(faces[f], *c)});
        // Only the first rectangle of a code counts, so each character adds one sample per face
        // and the total must be ten.
        break;
      }
    ASSERT_EQ(samples[0].size(), 10u);
    // The rows are half-open, so the difference is the height of the H in page pixels.
    const float href = static_cast<float>(reference.rowEnd - reference.firstRow);
    float bestError = 1e9f;
    FaceFit best;
    // The coarse pass tries both faces at 1.2 to 1.6 times the height of the H in steps of 0.2 px,
    // with the baseline at the foot of the H. For an H of 10 rows that is 12 to 16 px. The weight
    // may range over 0.3 px either way.
    for (int f = 0; f < 2; ++f)
      for (float s = 1.2f * href; s <= 1.6f * href; s += 0.2f) {
        FaceFit candidate{faces[f], s, static_cast<float>(reference.rowEnd), 0};
        const float e = OutlineFont_FitFace(&candidate, image, samples[f], -0.3f, 0.3f);
        // The candidate is copied after the fit, which receives it by pointer, so the weight it
        // settled on is kept. The strict comparison leaves the earlier candidate in place on a
        // tie.
        if (e < bestError) bestError = e, best = candidate;
      }
    // A separate copy keeps the fine grid centred on the coarse winner while best moves on.
    const FaceFit coarse = best;
    const int f = coarse.face == faces[0] ? 0 : 1;
    // Nine baselines within half a pixel of the coarse one, an eighth apart, by nine sizes within
    // 0.2 px, 0.05 apart. The weight is held within 0.15 px of the coarse one.
    for (int iy = 0; iy < 9; ++iy) {
      float ds = -0.2f;
      // The size offset grows by repeated addition. Computing it as a product could round
      // differently in the last bit, and the sizes are compared for exact equality below.
      for (int is = 0; is < 9; ++is, ds += 0.05f) {
        FaceFit candidate{coarse.face, coarse.size + ds, coarse.baseline - 0.5f + 0.125f * static_cast<float>(iy), 0};
        const float e = OutlineFont_FitFace(&candidate, image, samples[f], coarse.weight - 0.15f, coarse.weight + 0.15f);
        if (e < bestError) bestError = e, best = candidate;
      }
    }
    FaceFit fit;
    float error = 0;
    ASSERT_TRUE(OutlineFont_ChooseFace(image, rects.data(), static_cast<int>(rects.size()), &fit, &error));
    // Exact comparisons throughout: the shortened search must land on the very same candidate, not
    // merely on a close one.
    EXPECT_EQ(fit.face, best.face);
    EXPECT_EQ(fit.size, best.size);
    EXPECT_EQ(fit.baseline, best.baseline);
    EXPECT_EQ(fit.weight, best.weight);
    EXPECT_EQ(error, bestError);
  }
}

TEST(OutlineFace, NoFaceWithoutAReferenceGlyphOrEnoughSamples) {
  const fixtures::OutlineSamplePage page = fixtures::BuildOutlineSamplePage(13.0f, 12.25f, 16, false);
  const FontPageImage image = ImageOf(page);
  const std::vector<FontGlyphRect> all = RectsOf(page.pcf);
  // Keeps only the rectangles whose code occurs in the string, while the page image stays whole.
  auto only = [&](const std::string& codes) {
    std::vector<FontGlyphRect> out;
    for (const FontGlyphRect& r : all)
      if (codes.find(static_cast<char>(r.code)) != std::string::npos) out.push_back(r);
    return out;
  };
  // The first case has six usable samples and fails only for want of a reference. In the last, x,
  // y and z are not among the ten sample characters, which leaves H and 8.
  const std::string cases[] = {"aenosR", "H0", "xyzH8"};  // no H/0/8; two samples; two samples
  for (const std::string& codes : cases) {
    const std::vector<FontGlyphRect> rects = only(codes);
    FaceFit fit;
    float error = 0;
    EXPECT_FALSE(OutlineFont_ChooseFace(image, rects.data(), static_cast<int>(rects.size()), &fit, &error)) << codes;
  }
}

TEST(OutlineFace, GlyphsStayInsideTheirCell) {
  const OutlineFace* face = OutlineFont_GetFace(0);
  ASSERT_NE(face, nullptr);
  // The cell is 8 by 12 page pixels with 4 samples to a pixel each way, so the buffer is 32 by 48.
  constexpr int c = 4, w = 8, h = 12, cw = w * c, ch = h * c;
  // A baseline of 11 px is sample row 44, which leaves one pixel, four sample rows, for
  // descenders.
  const FaceFit fit{face, 14.0f, 11.0f, 0.0f};
  GlyphInk ink;
  ink.centroidX = 1.0f;  // far left: the shift is held at the cell's edge
  auto render = [&](int code) {
    // Each glyph gets a fresh buffer of zeros, so whatever a sum finds was drawn by that glyph.
    std::vector<float> buffer(cw * ch, 0.0f);
    OutlineFont_RenderGlyph(fit, OutlineFont_FindGlyph(face, code), ink, false, c, w, h, buffer.data());
    return buffer;
  };
  auto rowSum = [&](const std::vector<float>& b, int j) {
    float sum = 0;
    for (int i = 0; i < cw; ++i) sum += b[j * cw + i];
    return sum;
  };
  auto columnSum = [&](const std::vector<float>& b, int i) {
    float sum = 0;
    for (int j = 0; j < ch; ++j) sum += b[j * cw + i];
    return sum;
  };
  // "W" is 13 px wide at 14 px: narrowed into the 8 px cell and shifted to its left edge.
  const std::vector<float> wide = render('W');
  EXPECT_GT(columnSum(wide, 0), 1.0f);
  EXPECT_GT(columnSum(wide, cw - 2) + columnSum(wide, cw - 1), 1.0f) << "narrowed, not cut";
  // The ring of U+00C5 rises above the cell: squeezed between the cap line and half a
  // pixel below the top, so the first two sample rows stay empty.
  const std::vector<float> ring = render(0xC5);
  EXPECT_EQ(rowSum(ring, 0) + rowSum(ring, 1), 0.0f);
  EXPECT_GT(rowSum(ring, 2) + rowSum(ring, 3), 1.0f);
  // The descender of "p" is squeezed below the baseline to end half a pixel above the
  // cell's bottom.
  const std::vector<float> low = render('p');
  // Half a pixel is two sample rows: the descender has to reach row 45, while rows 46 and 47 stay
  // almost empty.
  EXPECT_GT(rowSum(low, ch - 3), 0.5f);
  EXPECT_LT(rowSum(low, ch - 2) + rowSum(low, ch - 1), 0.5f);

  const std::vector<float> space = render(' ');
  for (float v : space) ASSERT_EQ(v, 0.0f) << "an empty box renders nothing";
}

// Font loading under the null device: the page gets its replacement.
class OutlineUpgradeTest : public rendertest::DeviceTest {
 protected:
  // The setting is turned on before anything loads, because loading a font is what starts the
  // upgrade. The table has two slots, of which Load fills slot 0.
  void SetUp() override {
    DeviceTest::SetUp();
    Config_SetStoreValue("video.outline_fonts", "1");
    ASSERT_GE(Font_CreateTable(2), 0);
  }
  // The font table goes before the device that its pages live on. The setting is put back because
  // some tests turn it off and it would carry over into the next one.
  void TearDown() override {
    Font_FreeTable();
    Config_SetStoreValue("video.outline_fonts", "1");
    DeviceTest::TearDown();
  }
  // Loads the page texture, then parses the glyph file into slot 0, which is when the upgrade
  // runs. A second call in the same test takes the slot over from the first.
  TextureSurface* Load(const char* name, const fixtures::Bytes& tga, const fixtures::Bytes& pcf) {
    TextureSurface* page = Texture_LoadFromArchiveEntry(name, tga.data(), static_cast<uint32_t>(tga.size()), 0);
    // An EXPECT with a plain return, since ASSERT can only be used in functions that return
    // nothing.
    EXPECT_TRUE(page);
    if (!page) return nullptr;
    // The parser takes a writable buffer, so it gets a copy from Util_Alloc, which is not freed
    // here. The fixture's own bytes stay unchanged and can be loaded a second time.
    auto* copy = static_cast<uint8_t*>(Util_Alloc(pcf.size()));
    std::memcpy(copy, pcf.data(), pcf.size());
    EXPECT_TRUE(Font_ParseGlyphFile(copy, static_cast<uint32_t>(pcf.size()), page, 0, 0, name));
    return page;
  }
};

TEST_F(OutlineUpgradeTest, HelveticaLikePageIsRedrawnFromTheFittedFaceOnceARun) {
  const fixtures::OutlineSamplePage p = fixtures::BuildOutlineSamplePage(13.0f, 12.25f, 16, false);
  const fixtures::Bytes pcf = fixtures::BuildPcf(p.pcf);
  std::string first;
  {
    testsupport::LogCapture log;
    TextureSurface* page = Load("Fonts\\General\\HEL_13pt.tga", p.page, pcf);
    ASSERT_TRUE(page);
    // The text is copied out because the capture ends with this block, before the one for the
    // second load begins.
    first = log.Text();
    const GfxTexture* r = page->texture->replacement;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->flags, uint32_t(kGfxTexDistanceField));
    EXPECT_EQ(r->width, 4 * p.width) << "cells 16 high: e = 4";
    EXPECT_EQ(r->height, 4 * p.height);
    EXPECT_EQ(r->mipCount, 11);
  }
  std::smatch m;
  // The line gives the file name in lower case and without its folder. The captures are the fitted
  // size, the baseline and the number of glyphs drawn from the outline.
  ASSERT_TRUE(std::regex_search(first, m,
                                std::regex("fonts: hel_13pt\\.tga: TeX Gyre Heros regular at ([0-9.]+) px, weight "
                                           "[-+][0-9.]+ px, baseline ([0-9.]+), error [0-9.]+; ([0-9]+) of 68 glyphs "
                                           "outlined")))
      << first;
  EXPECT_NEAR(std::stof(m[1]), 13.0f, 0.5f);
  EXPECT_NEAR(std::stof(m[2]), 12.25f, 0.3f);
  EXPECT_GE(std::stoi(m[3]), 55) << "nearly every letter and digit takes the outline";

  testsupport::LogCapture again;
  // The name, texels and rectangles are the same as before, so the cache key is too.
  TextureSurface* page = Load("Fonts\\General\\HEL_13pt.tga", p.page, pcf);
  ASSERT_TRUE(page && page->texture->replacement);
  EXPECT_EQ(again.Text().find("fonts: "), std::string::npos) << "the second load takes the cached page";
}

TEST_F(OutlineUpgradeTest, OtherPagesAreUpsampledFromTheBitmap) {
  const fixtures::SampleFont f = fixtures::BuildSampleFont(2);
  const fixtures::Bytes pcf = fixtures::BuildPcf(f.pcf);
  testsupport::LogCapture log;
  TextureSurface* page = Load("Fonts\\general\\dot.tga", f.page, pcf);
  ASSERT_TRUE(page);
  EXPECT_NE(log.Text().find("fonts: dot.tga: 74 glyphs from the bitmap"), std::string::npos) << log.Text();
  GfxTexture* r = page->texture->replacement;
  ASSERT_NE(r, nullptr);
  GfxSurfaceDesc texels;
  // The replacement's texels are read straight from its top level; the lock is held until the last
  // check.
  ASSERT_TRUE(Gfx_LockTexture(r, 0, 0, &texels));
  // Glyph "H" of the 3 by 5 alphabet at scale 2 is 6 by 10: e = 4. Its left bar's middle
  // is deep inside (alpha 255 at two page pixels in), the gap between its bars outside.
  const fixtures::PcfGlyph& h = f.pcf.glyphs[f.pcf.map[static_cast<unsigned char>('H')]];
  // Four texels to a page pixel: a point 1.0 into the glyph is texel 4 from its left edge, and the
  // fraction left after scaling is cut off.
  auto alphaAt = [&](float px, float py) {  // page pixel position of the texel
    const int x = static_cast<int>(px * 4), y = static_cast<int>(py * 4);
    return texels.data[static_cast<size_t>(y) * texels.pitch + static_cast<size_t>(x) * 4 + 3];
  };
  // At scale 2 the left bar spans 0 to 2, the gap 2 to 4 and the right bar 4 to 6, so offsets 1
  // and 3 are the middles of bar and gap. One pixel down is still above the crossbar.
  EXPECT_GT(alphaAt(h.x + 1.0f, h.y + 1.0f), 128) << "inside the left bar";
  EXPECT_LT(alphaAt(h.x + 3.0f, h.y + 1.0f), 128) << "between the bars";
  EXPECT_EQ(alphaAt(h.x - 1.5f, h.y + 1.0f), 0) << "outside every glyph";
  // The same point as the first alpha check, written in texels: 4 right and 4 down. Byte 0 is the
  // blue of the ink colour.
  EXPECT_EQ(texels.data[static_cast<size_t>(h.y * 4 + 4) * texels.pitch + static_cast<size_t>(h.x * 4 + 4) * 4], 255)
      << "white ink";
  Gfx_UnlockTexture(r);
}

TEST_F(OutlineUpgradeTest, SettingOffLeavesTheBitmap) {
  // Changed before the load, as the font would otherwise be upgraded during it.
  Config_SetStoreValue("video.outline_fonts", "0");
  const fixtures::SampleFont f = fixtures::BuildSampleFont(3);
  testsupport::LogCapture log;
  TextureSurface* page = Load("Fonts\\general\\off.tga", f.page, fixtures::BuildPcf(f.pcf));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->texture->replacement, nullptr);
  EXPECT_EQ(log.Text().find("fonts: "), std::string::npos);
}

// Fonts loaded while the setting was off get their replacement from the list call;
// slots without a font are passed over.
TEST_F(OutlineUpgradeTest, LoadedFontsAreUpgradedByTheirSlots) {
  Config_SetStoreValue("video.outline_fonts", "0");
  const fixtures::SampleFont f = fixtures::BuildSampleFont(2);
  TextureSurface* page = Load("Fonts\\general\\late.tga", f.page, fixtures::BuildPcf(f.pcf));
  ASSERT_TRUE(page);
  ASSERT_EQ(page->texture->replacement, nullptr);
  const int slots[] = {0, 1, 7, -1};  // loaded, empty, past the table, negative
  // The call checks the setting itself, so even the loaded font in slot 0 is passed over here.
  EXPECT_EQ(OutlineFont_UpgradeFonts(slots, 4), 0) << "nothing while the setting is off";
  Config_SetStoreValue("video.outline_fonts", "1");
  testsupport::LogCapture log;
  // The answer counts the fonts that were upgraded: one of the four slots.
  EXPECT_EQ(OutlineFont_UpgradeFonts(slots, 4), 1);
  ASSERT_NE(page->texture->replacement, nullptr);
  EXPECT_EQ(page->texture->replacement->flags, uint32_t(kGfxTexDistanceField));
  EXPECT_NE(log.Text().find("fonts: late.tga: 74 glyphs from the bitmap"), std::string::npos) << log.Text();
  // A null list gives 0 even with a count of 3; the list is not read.
  EXPECT_EQ(OutlineFont_UpgradeFonts(nullptr, 3), 0);
}

// Loads in the background return before the page is computed; the replacement comes
// with the install call, and text drawn meanwhile waits for it. A slot that has moved on
// to another page by then gets nothing, yet the page is cached and logged once.
TEST_F(OutlineUpgradeTest, BackgroundLoadsInstallWhenFinishedOrWhenTextIsDrawn) {
  const fixtures::SampleFont f = fixtures::BuildSampleFont(2);
  const fixtures::Bytes pcf = fixtures::BuildPcf(f.pcf);
  testsupport::LogCapture log;
  // Background mode is on only around this load, so that later loads in the test finish their page
  // before they return.
  OutlineFont_SetBackgroundUpgrade(1);
  TextureSurface* page = Load("Fonts\\general\\back.tga", f.page, pcf);
  OutlineFont_SetBackgroundUpgrade(0);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->texture->replacement, nullptr) << "installed by the main thread only";
  // Drawing from slot 0 has to wait for the page and install it, so the install call that follows
  // finds nothing left to do and answers 0.
  Font_DrawText(0, "AB", 0, 0, 0xFFFFFFFFu, 0);
  EXPECT_EQ(OutlineFont_InstallFinished(0), 0);
  ASSERT_NE(page->texture->replacement, nullptr);
  EXPECT_EQ(page->texture->replacement->flags, uint32_t(kGfxTexDistanceField));

  const fixtures::SampleFont other = fixtures::BuildSampleFont(3);
  OutlineFont_SetBackgroundUpgrade(1);
  TextureSurface* first = Load("Fonts\\general\\gone.tga", other.page, fixtures::BuildPcf(other.pcf));
  OutlineFont_SetBackgroundUpgrade(0);
  ASSERT_TRUE(first);
  // Takes slot 0 away from gone.tga before that page has been installed. It needs no waiting
  // itself, because the first part of the test left back.tga in the cache.
  TextureSurface* second = Load("Fonts\\general\\back.tga", f.page, pcf);  // cached: at once
  ASSERT_TRUE(second && second->texture->replacement);
  // Nothing is installed, hence 0, but the page of gone.tga is complete after this call and its
  // log line can be checked below.
  EXPECT_EQ(OutlineFont_InstallFinished(1), 0);
  EXPECT_EQ(first->texture->replacement, nullptr) << "its slot holds another page now";
  const std::string text = log.Text();
  for (const char* line : {"fonts: back.tga: 74 glyphs from the bitmap", "fonts: gone.tga: 74 glyphs from the bitmap"}) {
    const size_t at = text.find(line);
    EXPECT_NE(at, std::string::npos) << text;
    // Searching again from just past the first match finds a second copy of the line if there is
    // one.
    EXPECT_EQ(text.find(line, at + 1), std::string::npos) << "logged once: " << line;
  }
}

TEST(OutlineUpgrade, HostileRectanglesLoseNothing) {
  FontPageImage image;
  image.width = 16, image.height = 8;
  // An opaque white page, so any glyph area that lies on it counts as ink.
  for (auto* plane : {&image.red, &image.green, &image.blue, &image.alpha}) plane->assign(16 * 8, 1.0f);
  // A runs far past the right and bottom edges, B ends before the page begins, C hangs over the
  // bottom right corner, D has no width, and E lies wholly inside.
  const FontGlyphRect rects[] = {
      {'A', 0, 0, 32767, 32767}, {'B', -32768, -32768, 8, 8}, {'C', 12, 4, 8, 8}, {'D', 0, 0, 0, 5}, {'E', 2, 2, 4, 4}};
  std::string line;
  const OutlineFontPage out = OutlineFont_UpgradeImage("hel_x.tga", image, rects, 5, &line);
  // The page is 16 by 8, so the output is 32 by 16. Cells 16 high give e = 4 elsewhere; the 32767
  // rows of A bring it down to 2.
  EXPECT_EQ(out.width, 32) << "the tallest rectangle sets e = 2";
  EXPECT_EQ(out.height, 16);
  EXPECT_EQ(line, "fonts: hel_x.tga: 5 glyphs from the bitmap") << "no face from five hostile cells";
  // At e = 2, texel (8, 8) is page pixel (4, 4), the middle of E, which spans 2 to 6. Texel (28,
  // 12) below is page pixel (14, 6), in the quarter of C that is on the page.
  EXPECT_GT(out.bgra[(static_cast<size_t>(8) * 32 + 8) * 4 + 3], 200) << "E, deep inside";
  EXPECT_GT(out.bgra[(static_cast<size_t>(12) * 32 + 28) * 4 + 3], 128) << "C, on the page";
}

// Glyphs are upgraded by several workers: the page must not depend on how many, even
// where cells overlap and the later glyph wins.
TEST(OutlineUpgrade, PageIsTheSameWhateverTheWorkers) {
  const fixtures::OutlineSamplePage page = fixtures::BuildOutlineSamplePage(13.0f, 12.25f, 16, false);
  const FontPageImage image = ImageOf(page);
  std::vector<FontGlyphRect> rects = RectsOf(page.pcf);
  // Makes sure that the entries 3 and 20 used below exist.
  ASSERT_GE(rects.size(), 40u);
  // A copy of glyph 3 moved 3 pixels right, under the code of glyph 20. It overlaps its original,
  // and being last in the list it must win there whichever worker finishes first.
  FontGlyphRect over = rects[3];
  over.code = rects[20].code;
  over.x = static_cast<int16_t>(over.x + 3);
  rects.push_back(over);
  std::string one, four;
  OutlineFont_SetUpgradeWorkers(1);
  const OutlineFontPage a = OutlineFont_UpgradeImage("hel_13pt.tga", image, rects.data(), static_cast<int>(rects.size()), &one);
  OutlineFont_SetUpgradeWorkers(4);
  const OutlineFontPage b = OutlineFont_UpgradeImage("hel_13pt.tga", image, rects.data(), static_cast<int>(rects.size()), &four);
  // Set to 0 at the end so that neither count stays in force for later tests.
  OutlineFont_SetUpgradeWorkers(0);
  // The log lines must agree as well: the same fit and the same number of outlined glyphs.
  EXPECT_EQ(one, four);
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  EXPECT_TRUE(a.bgra == b.bgra);
}

// The cache's packed pages give back every texel: a real upgraded page, and hand-made
// ones where the colour changes at every texel, across rows, or never.
TEST(OutlineUpgrade, PackedPagesUnpackToTheSameTexels) {
  const fixtures::OutlineSamplePage sample = fixtures::BuildOutlineSamplePage(13.0f, 12.25f, 16, false);
  const std::vector<FontGlyphRect> rects = RectsOf(sample.pcf);
  std::string line;
  std::vector<OutlineFontPage> pages = {
      OutlineFont_UpgradeImage("hel_13pt.tga", ImageOf(sample), rects.data(), static_cast<int>(rects.size()), &line)};
  // Six texels of four bytes in both small pages, but three to a row here and two to a row in the
  // next.
  OutlineFontPage varied{3, 2, std::vector<uint8_t>(24)};
  OutlineFontPage acrossRows{2, 3, std::vector<uint8_t>(24)};
  for (size_t i = 0; i < 6; ++i) {
    const uint8_t v = static_cast<uint8_t>(i);
    // Every channel depends on the index, so no two neighbours share a colour: texel 3 is 3, 6,
    // 252, 120.
    const uint8_t texel[4] = {v, uint8_t(2 * v), uint8_t(255 - v), uint8_t(40 * v)};
    // The third byte changes from 7 to 6 at texel 3, the second texel of the middle row. The first
    // run of equal colour therefore goes on past the end of row 0 and stops in mid-row.
    const uint8_t plain[4] = {9, 8, uint8_t(i < 3 ? 7 : 6), 255};
    for (size_t c = 0; c < 4; ++c) {
      varied.bgra[i * 4 + c] = texel[c];
      acrossRows.bgra[i * 4 + c] = plain[c];
    }
  }
  pages.push_back(varied);
  pages.push_back(acrossRows);
  // A single texel: its colour has no chance to change.
  pages.push_back(OutlineFontPage{1, 1, {1, 2, 3, 4}});
  for (const OutlineFontPage& page : pages) {
    SCOPED_TRACE(testing::Message() << page.width << "x" << page.height);
    const OutlineFontPacked packed = OutlineFont_Pack(page);
    ASSERT_EQ(packed.width, page.width);
    ASSERT_EQ(packed.height, page.height);
    // Rows two texels apart, the gap left as it was.
    const size_t pitch = static_cast<size_t>(page.width) * 4 + 8;
    // Filled with 0xEE so that a stray write into the gap after a row shows up.
    std::vector<uint8_t> rows(pitch * static_cast<size_t>(page.height), 0xEE);
    OutlineFont_Unpack(packed, rows.data(), pitch);
    for (int y = 0; y < page.height; ++y) {
      const uint8_t* row = rows.data() + static_cast<size_t>(y) * pitch;
      ASSERT_TRUE(std::equal(row, row + page.width * 4, page.bgra.data() + static_cast<size_t>(y) * page.width * 4))
          << "row " << y;
      EXPECT_TRUE(std::all_of(row + page.width * 4, row + pitch, [](uint8_t b) { return b == 0xEE; }));
    }
  }
  // The packed size is one byte for each stored alpha value plus four for each run of colour, set
  // against the four bytes a texel of the plain page.
  EXPECT_LT(OutlineFont_Pack(pages[0]).alpha.size() + OutlineFont_Pack(pages[0]).runs.size() * 4,
            pages[0].bgra.size() / 2)
      << "a real page packs to well under half";
  // Short or empty texels pack to nothing, and nothing unpacks to no writes.
  EXPECT_EQ(OutlineFont_Pack(OutlineFontPage{2, 2, {1, 2, 3}}).width, 0);
  EXPECT_EQ(OutlineFont_Pack(OutlineFontPage{}).width, 0);
  uint8_t untouched[4] = {5, 5, 5, 5};
  OutlineFont_Unpack(OutlineFontPacked{}, untouched, 4);
  EXPECT_EQ(untouched[0], 5);
}

TEST(OutlineUpgrade, CacheKeyFollowsContentAndRectangles) {
  FontPageImage image;
  image.width = 2, image.height = 1;
  for (auto* plane : {&image.red, &image.green, &image.blue, &image.alpha}) plane->assign(2, 0.0f);
  // Five 16-bit fields, code, x, y, width and height, make up the 10 bytes hashed after the
  // planes.
  const FontGlyphRect rect{'A', 0, 0, 1, 1};
  // FNV-1a over 32 bytes of zero floats, then 10 bytes of the rectangle, worked by hand
  // with a separate loop below.
  uint64_t hash = 14695981039346656037ull;
  // Two texels in four planes of 4-byte floats give the 32 zeros. The rectangle follows with the
  // low byte of each field first: 'A' 0, 0 0, 0 0, 1 0, 1 0.
  const uint8_t bytes[42] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'A', 0, 0, 0, 0, 0, 1, 0, 1, 0};
  // FNV-1a mixes the byte in first and multiplies afterwards. The product wraps at 64 bits, which
  // the unsigned type allows.
  for (uint8_t b : bytes) hash = (hash ^ b) * 0x100000001B3ull;
  // The key is the name, the image size and the hash in decimal, joined by bars.
  EXPECT_EQ(OutlineFont_CacheKey("n", image, &rect, 1), "n|2x1|" + std::to_string(hash));
  // One changed alpha value must give another key, or the cache would return the page made from
  // the old texels.
  image.alpha[1] = 1.0f;
  EXPECT_NE(OutlineFont_CacheKey("n", image, &rect, 1), "n|2x1|" + std::to_string(hash));
}

}  // namespace
