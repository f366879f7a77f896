// Vectorised icons: recognition by name and size, the traced distance layers, the
// colour layers and the content cache.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../render/render_test_support.h"
#include "fixtures/texture_files.h"
#include "gfx/frontend/gfx_api.h"
#include "support/support.h"
#include "ui/outline.h"
#include "ui/ui.h"

namespace {

// A device texture of the given texels, as the loader would hand it over.
GfxTexture* MakeTexture(int w, int h, const std::vector<uint32_t>& argb) {
  GfxTexture* t = Gfx_CreateTexture(w, h, kGfxFormatA8R8G8B8, 1, 0);
  GfxSurfaceDesc d;
  if (!t || !Gfx_LockTexture(t, 0, 0, &d)) return t;
  // Each texel goes out lowest byte first, so 0xFF20C040 is stored as 40 C0 20 FF: blue, green,
  // red, alpha. Rows advance by the pitch the lock reported, which need not be 4 * w.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < 4; ++k) d.data[y * d.pitch + 4 * x + k] = static_cast<uint8_t>(argb[y * w + x] >> (8 * k));
  Gfx_UnlockTexture(t);
  return t;
}

// An opaque square of `colour` from (x0, y0) to (x1, y1) exclusive, on transparent.
std::vector<uint32_t> Square(int w, int h, int x0, int y0, int x1, int y1, uint32_t colour) {
  // Zero texels are transparent black; the caller passes a plain 0xRRGGBB colour and the opaque
  // alpha is added here.
  std::vector<uint32_t> px(w * h, 0);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) px[y * w + x] = 0xFF000000u | colour;
  return px;
}

// Holds each texture it makes until the end of the test, so a test can compare two of them by
// pointer and by content.
class IconTest : public rendertest::DeviceTest {
 protected:
  void TearDown() override {
    // The textures go before the base class takes the device down, since they were created on it.
    for (GfxTexture* t : made_) Gfx_ReleaseTexture(t);
    DeviceTest::TearDown();
  }
  GfxTexture* Vectorise(const char* name, int w, int h, const std::vector<uint32_t>& px) {
    GfxTexture* t = MakeTexture(w, h, px);
    // Recorded before the call under test, so a later failed assertion cannot leave the texture
    // unreleased.
    made_.push_back(t);
    Icon_VectoriseTexture(name, t);
    return t;
  }
  std::vector<GfxTexture*> made_;
};

TEST_F(IconTest, TickBecomesAThreeLayerFieldWithTheSquaresEdgeAtHalf) {
  testsupport::LogCapture log;
  const uint32_t green = 0x20C040;
  // The folder, the upper case and the extension do not hinder recognition: the log line below
  // names the icon plain "tick".
  GfxTexture* t = Vectorise("Textures\\FrontEnd\\TICK.tga", 32, 32, Square(32, 32, 8, 8, 24, 24, green));
  const GfxTexture* r = t->replacement;
  ASSERT_NE(r, nullptr);
  // Each source pixel becomes 4 by 4 texels, 32 * 4 = 128, and three such layers are stacked:
  // distance in rows 0 to 127, fill from 128, detail from 256.
  EXPECT_EQ(r->width, 128);
  EXPECT_EQ(r->height, 384);
  EXPECT_EQ(r->flags, uint32_t(kGfxTexVectorIcon));
  EXPECT_NE(log.Text().find("icons: tick: vectorised 1 original cells"), std::string::npos) << log.Text();
  auto texel = [&](int x, int y) { return &r->levels[0][0][(static_cast<size_t>(y) * 128 + x) * 4]; };
  // Distance layer: blue encodes 0.5 + d / 4 in source pixels; one colour, so no ink.
  int inside = 0;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const uint8_t* d = texel(x, y);
      ASSERT_EQ(d[1], 128);
      ASSERT_EQ(d[2], 0);
      ASSERT_EQ(d[3], 255);
      // 128 marks the edge, so this counts the texels inside. The square is 16 source pixels wide,
      // hence 64 * 64 texels, and the tolerance of 64 equals one row along a side.
      inside += d[0] >= 128;
    }
  EXPECT_NEAR(inside, 64 * 64, 64) << "the traced square keeps its area";
  // The field saturates 2 source pixels from the edge, as 0.5 + 2 / 4 = 1. The centre therefore
  // reads 255 and the corner at (2, 2) reads 0.
  EXPECT_EQ(texel(64, 64)[0], 255) << "4 source pixels in";
  // The centre of row 32 is at 32.5 / 4 = 8.125 source pixels and the edge at 8, so the value is
  // about 255 * (0.5 + 0.125 / 4) = 135.
  EXPECT_NEAR(texel(64, 32)[0], 128 + 255 / 4 / 8, 12) << "an eighth of a source pixel inside the top edge";
  EXPECT_EQ(texel(2, 2)[0], 0);
  const uint8_t* fill = texel(64, 128 + 64);
  const uint8_t* detail = texel(64, 256 + 64);
  EXPECT_EQ(fill[0], 0x40);
  EXPECT_EQ(fill[1], 0xC0);
  EXPECT_EQ(fill[2], 0x20);
  EXPECT_EQ(std::memcmp(fill, detail, 4), 0) << "one colour: the detail is the fill";

  // A second texture of the same content: no log line, still a replacement.
  testsupport::LogCapture again;
  // The name now has no folder and is in lower case; with equal texels it still shares the first
  // texture's result.
  GfxTexture* u = Vectorise("tick.tga", 32, 32, Square(32, 32, 8, 8, 24, 24, green));
  ASSERT_NE(u->replacement, nullptr);
  EXPECT_EQ(std::memcmp(u->replacement->levels[0][0].data(), r->levels[0][0].data(), r->levels[0][0].size()), 0);
  EXPECT_EQ(again.Text().find("vectorised"), std::string::npos);
  // One that already has a replacement is left as it is.
  GfxTexture* before = u->replacement;
  Icon_VectoriseTexture("tick.tga", u);
  EXPECT_EQ(u->replacement, before);
}

TEST_F(IconTest, TwoColouredIconCarriesItsInkField) {
  // A white disc-free square with a black bar through it: the bar is the detail.
  std::vector<uint32_t> px = Square(32, 32, 4, 4, 28, 28, 0xFFFFFF);
  // The bar covers source rows 14 to 17. Field row 64 is source row 16, within it, while row 30
  // falls at about 7.6, in the white above.
  for (int y = 14; y < 18; ++y)
    for (int x = 6; x < 26; ++x) px[y * 32 + x] = 0xFF000000u;
  GfxTexture* t = Vectorise("cross.tga", 32, 32, px);
  const GfxTexture* r = t->replacement;
  ASSERT_NE(r, nullptr);
  auto texel = [&](int x, int y) { return &r->levels[0][0][(static_cast<size_t>(y) * 128 + x) * 4]; };
  // Red flags a second colour, green holds the ink field (above 128 for the fill, below for the
  // detail), and blue is still the distance to the outline of the whole shape.
  EXPECT_EQ(texel(64, 30)[2], 255) << "two-coloured";
  EXPECT_GT(texel(64, 30)[1], 128) << "white ink above the bar";
  EXPECT_LT(texel(64, 64)[1], 128) << "the bar is detail";
  EXPECT_GT(texel(64, 64)[0], 128) << "but inside the shape";
  // This texel lies over the bar, yet the fill layer holds white there, so the black comes from
  // the detail layer alone.
  EXPECT_EQ(texel(64, 128 + 64)[0], 0xFF) << "fill white";
  EXPECT_EQ(texel(64, 256 + 64)[0], 0x00) << "detail black";
}

TEST_F(IconTest, RecognisesOnlyListedNamesAtTheirSizes) {
  const struct {
    const char* name;
    int w, h;
    bool replaced;
  } cases[] = {
      {"box.tga", 65, 32, false}, {"box.tga", 32, 7, false},    {"box.bmp", 32, 32, false},
      {"box.dds", 32, 32, true},  {"smmatrix.tga", 24, 24, false}, {"arrows4.tga", 256, 128, true},
      {"cha09.tga", 128, 128, false}, {"other.tga", 32, 32, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
    // The two-texel margin leaves an opaque block in each case, so a refusal comes from the name
    // or the size and not from an empty picture.
    GfxTexture* t = Vectorise(c.name, c.w, c.h, Square(c.w, c.h, 2, 2, c.w - 2, c.h - 2, 0xFF0000));
    EXPECT_EQ(t->replacement != nullptr, c.replaced);
  }
  // Started after the loop, because the accepted cases above may log lines of their own.
  testsupport::LogCapture log;
  GfxTexture* empty = Vectorise("smmatrix.tga", 16, 16, std::vector<uint32_t>(256, 0));
  EXPECT_EQ(empty->replacement, nullptr) << "a transparent matrix dot has no disc";
  EXPECT_EQ(log.Text().find("vectorised"), std::string::npos);
}

TEST_F(IconTest, ArrowsAtFullSizeUseEightCellsAtTwiceTheSize) {
  testsupport::LogCapture log;
  std::vector<uint32_t> px(512 * 256, 0);
  // Only the first cell gets any ink, yet the log line counts all eight.
  for (int y = 20; y < 80; ++y)
    for (int x = 20; x < 80; ++x) px[y * 512 + x] = 0xFFFFFFFFu;
  GfxTexture* t = Vectorise("arrows4.tga", 512, 256, px);
  ASSERT_NE(t->replacement, nullptr);
  // Two texels per source pixel here: 512 * 2 = 1024 wide, and 256 * 2 * 3 layers = 1536 high.
  EXPECT_EQ(t->replacement->width, 1024);
  EXPECT_EQ(t->replacement->height, 1536);
  EXPECT_NE(log.Text().find("icons: arrows4: vectorised 8 original cells"), std::string::npos) << log.Text();
  const auto& bytes = t->replacement->levels[0][0];
  // Texel (100, 100) is source pixel (50, 50), in the middle of the block from 20 to 80.
  EXPECT_EQ(bytes[(static_cast<size_t>(100) * 1024 + 100) * 4 + 3], 255) << "inside the first cell";
  EXPECT_EQ(bytes[(static_cast<size_t>(100) * 1024 + 0) * 4 + 3], 0) << "column 0 lies outside every cell";
}

TEST_F(IconTest, MatrixDotIsAPerfectDiscAndTheCacheDropsWholeAt32MiB) {
  // Discs of growing area: each content is its own cache entry of 128 x 384 x 4 bytes.
  const size_t entry = 128 * 384 * 4;
  size_t count = 0;
  for (int n = 0;; ++n) {
    std::vector<uint32_t> px(32 * 32, 0);
    // Fills rows of 16 from (8, 8), one texel more each round, so no content repeats. Round 0 has
    // four full rows: area 64, centre (16, 10).
    for (int i = 0; i < 64 + n; ++i) px[(8 + i / 16) * 32 + 8 + i % 16] = 0xFFFFFFFFu;
    const size_t before = Icon_GetCacheBytes();
    GfxTexture* t = Vectorise("smmatrix.tga", 32, 32, px);
    ASSERT_NE(t->replacement, nullptr);
    if (n == 0) {
      // Area 64: radius sqrt(64 / pi) = 4.51 source pixels around the centre (16, 10).
      const auto* b = t->replacement->levels[0][0].data();
      const double r = std::sqrt(64 / 3.14159265358979);
      // The input is a block, but the field must be that of a disc of equal area. At x = 40 the
      // distance is 4.51 - 5.88 = -1.36, which encodes to about 41; x = 64 saturates at 255 and x
      // = 90 at 0.
      for (const int x : {40, 56, 64, 72, 80, 90}) {
        const double d = r - std::hypot((x + 0.5) / 4 - 16.0, 40.5 / 4 - 10.0);
        const double expected = 255 * std::clamp(0.5 + d / 4, 0.0, 1.0);
        EXPECT_NEAR(b[(static_cast<size_t>(40) * 128 + x) * 4], expected, 2.0) << x;
      }
    }
    if (Icon_GetCacheBytes() < before) {
      EXPECT_EQ(Icon_GetCacheBytes(), entry) << "dropped whole, then the new one inserted";
      EXPECT_GT(before + entry, size_t(32) << 20);
      break;
    }
    EXPECT_LE(Icon_GetCacheBytes(), size_t(32) << 20);
    // Ends the loop with a failure if the cache is never dropped.
    ASSERT_LT(++count, 400u);
  }
}

}  // namespace
