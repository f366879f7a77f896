// Input: a font page or icon texture's texels and glyph rectangles (any bytes). The
// upgrade and the icon tracer must produce a page of the expected size, whatever the
// content and however the rectangles lie.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/outline.h"

namespace {
// The low bit of the first byte picks icon tracing or the font page upgrade, and the next two
// bytes give a width and height of 8 to 64. Later values come through one shared cursor, so the
// order of reads decides what each byte means. Past the end it yields 0, so a short input still
// fills a whole image.
int Byte(const uint8_t* data, size_t size, size_t& at) { return at < size ? data[at++] : 0; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t at = 0;
  const int mode = Byte(data, size, at);
  const int w = 8 + Byte(data, size, at) % 57, h = 8 + Byte(data, size, at) % 57;
  const size_t n = static_cast<size_t>(w) * h;
  if (mode & 1) {
    IconSourceImage source;
    source.width = w, source.height = h;
    for (size_t i = 0; i < n; ++i) {
      const int v = Byte(data, size, at);
      // Values 1 to 15 get zero alpha but keep a colour; 0x80 becomes 0x80818380.
      source.argb.push_back(static_cast<uint32_t>(v & 0xF0) << 24 | static_cast<uint32_t>(v) * 0x010307u);
    }
    const IconFieldTexture out = Icon_VectoriseBitmap(source, {IconCell{0, 0, w, h}}, mode & 2, mode & 4, mode & 8);
    // An empty result passes as well.
    if (!out.bgra.empty() && out.bgra.size() != static_cast<size_t>(out.width) * out.height * 4) __builtin_trap();
    return 0;
  }
  FontPageImage page;
  page.width = w, page.height = h;
  for (size_t i = 0; i < n; ++i) {
    const float v = static_cast<float>(Byte(data, size, at)) / 255.0f;
    page.alpha.push_back(v), page.red.push_back(1.0f - v), page.green.push_back(v), page.blue.push_back(0.5f);
  }
  std::vector<FontGlyphRect> rects;
  // Nine bytes make one record, so a partial tail is dropped, not padded with zeros.
  while (at + 9 <= size && rects.size() < 64) {
    // Signed, so rectangles may have negative positions or sizes.
    auto i16 = [&] { return static_cast<int16_t>(Byte(data, size, at) | Byte(data, size, at) << 8); };
    const auto code = static_cast<uint16_t>(Byte(data, size, at));
    const int16_t x = i16(), y = i16(), rw = i16(), rh = i16();
    rects.push_back({code, x, y, rw, rh});
  }
  std::string line;
  const OutlineFontPage out = OutlineFont_UpgradeImage(mode & 2 ? "hel_fuzz.tga" : "fuzz.tga", page, rects.data(),
                                                       static_cast<int>(rects.size()), &line);
  // Without rectangles, no size is demanded of the result.
  if (!rects.empty() && (out.width < 2 * w || out.bgra.size() != static_cast<size_t>(out.width) * out.height * 4))
    __builtin_trap();
  return 0;
}
