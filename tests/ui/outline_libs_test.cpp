// The outline-font libraries: potrace traces bitmaps, stb_truetype rasterises glyphs.
#include <gtest/gtest.h>
#include <potracelib.h>
#include <stb_truetype.h>

#include <filesystem>
#include <vector>

#include "fixtures/fixtures.h"

// Checks that both libraries link and give plausible results: a filled square is traced into a
// single outline, and a letter from a font file is rendered into a coverage bitmap. Each test ends
// by freeing what the library allocated for it.
TEST(OutlineLibs, PotraceTracesASquare) {
  constexpr int kSize = 32;
  const int wordsPerLine = 1;
  std::vector<potrace_word> map(kSize * wordsPerLine, 0);
  const int bits = 8 * static_cast<int>(sizeof(potrace_word));
  // Potrace takes the leftmost pixel from a word's highest bit, so with 64-bit words x = 8 sets
  // bit 55. Rows and columns 8 to 23 give the 16 by 16 square.
  for (int y = 8; y < 24; ++y)
    for (int x = 8; x < 24; ++x) map[y * wordsPerLine] |= potrace_word(1) << (bits - 1 - x);
  potrace_bitmap_t bm{kSize, kSize, wordsPerLine, map.data()};
  potrace_param_t* param = potrace_param_default();
  ASSERT_NE(param, nullptr);
  potrace_state_t* st = potrace_trace(param, &bm);
  ASSERT_NE(st, nullptr);
  ASSERT_EQ(st->status, POTRACE_STATUS_OK);
  int paths = 0;
  for (potrace_path_t* p = st->plist; p; p = p->next) {
    ++paths;
    EXPECT_EQ(p->area, 16 * 16);
  }
  EXPECT_EQ(paths, 1);
  potrace_state_free(st);
  potrace_param_free(param);
}

TEST(OutlineLibs, StbTruetypeRastersAGlyph) {
  const std::filesystem::path font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  ASSERT_TRUE(std::filesystem::exists(font));
  const auto bytes = fixtures::ReadFile(font);
  stbtt_fontinfo info;
  ASSERT_TRUE(stbtt_InitFont(&info, bytes.data(), stbtt_GetFontOffsetForIndex(bytes.data(), 0)));
  const float scale = stbtt_ScaleForPixelHeight(&info, 32);
  int w = 0, h = 0, xo = 0, yo = 0;
  // A horizontal scale of 0 makes stb_truetype use the vertical scale for both directions.
  unsigned char* bitmap = stbtt_GetCodepointBitmap(&info, 0, scale, 'A', &w, &h, &xo, &yo);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_GT(w, 10);
  EXPECT_GT(h, 10);
  int inked = 0;
  for (int i = 0; i < w * h; ++i) inked += bitmap[i] > 128;
  EXPECT_GT(inked, 20);
  stbtt_FreeBitmap(bitmap, nullptr);
}
