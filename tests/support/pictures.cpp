/*
 * Reads frame dumps, reduces them and compares them with golden PNG files. Pictures are rows of
 * 0xRRGGBB words from top to bottom, and the loaders report failure by returning a picture without
 * pixels. ExpectLikeGolden ties the parts together: it saves the new picture with SavePng, reads
 * the golden with LoadPng and judges the two by DifferingShare. SavePng and LoadPng agree on one
 * narrow PNG form, so a change to the header bytes or row layout in one must be made in the other.
 */
#include "support/pictures.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/support.h"

namespace testsupport {

namespace {

// PNG stores integers with the high byte first: 640 (0x280) becomes 00 00 02 80.
void PutBe32(std::string& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xFF);
}
// The length counts the data alone, while the CRC covers type and data, hence the joined body. An
// empty chunk still takes 12 bytes.
void PutChunk(std::string& out, const char* type, const std::string& data) {
  PutBe32(out, static_cast<uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  out += body;
  PutBe32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

uint32_t Be32(const std::string& s, size_t at) {
  uint32_t v = 0;
  // The cast matters where char is signed: a byte of 0x80 or more would otherwise extend its sign
  // over the bytes already gathered.
  for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
  return v;
}

}  // namespace

Picture LoadBmp(const std::filesystem::path& path) {
  Picture p;
  SDL_Surface* loaded = SDL_LoadBMP(path.string().c_str());
  if (!loaded) return p;
  SDL_Surface* s = SDL_ConvertSurface(loaded, SDL_PIXELFORMAT_XRGB8888);
  SDL_DestroySurface(loaded);
  if (!s) return p;
  p.width = s->w;
  p.height = s->h;
  p.pixels.resize(static_cast<size_t>(s->w) * s->h);
  for (int y = 0; y < s->h; ++y) {
    // Rows are pitch bytes apart, which can be more than four times the width. The mask drops the
    // unused top byte so that pixels compare as plain 0xRRGGBB.
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < s->w; ++x) p.pixels[static_cast<size_t>(y) * s->w + x] = row[x] & 0xFFFFFF;
  }
  SDL_DestroySurface(s);
  return p;
}

Picture Shrink(const Picture& in, int scale) {
  // Columns and rows that do not fill a whole block are dropped: 641 wide at scale 2 gives 320.
  // The scale must be at least 1.
  Picture out;
  out.width = in.width / scale;
  out.height = in.height / scale;
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      uint32_t sum[3] = {};
      for (int dy = 0; dy < scale; ++dy)
        for (int dx = 0; dx < scale; ++dx) {
          const uint32_t c = in.At(x * scale + dx, y * scale + dy);
          for (int k = 0; k < 3; ++k) sum[k] += (c >> (8 * k)) & 0xFF;
        }
      uint32_t c = 0;
      // Adding half the block's area rounds to nearest: at scale 2, a sum of 510 gives 512 / 4 =
      // 128.
      for (int k = 0; k < 3; ++k) c |= ((sum[k] + scale * scale / 2) / (scale * scale)) << (8 * k);
      out.pixels.push_back(c);
    }
  }
  return out;
}

double DifferingShare(const Picture& a, const Picture& b, int tolerance) {
  // An unreadable picture counts as wholly different, which also keeps the division below from a
  // zero size.
  if (a.width != b.width || a.height != b.height || a.pixels.empty()) return 1.0;
  size_t differing = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    for (int k = 0; k < 3; ++k) {
      const int ca = static_cast<int>((a.pixels[i] >> (8 * k)) & 0xFF), cb = static_cast<int>((b.pixels[i] >> (8 * k)) & 0xFF);
      if (std::abs(ca - cb) > tolerance) {
        ++differing;
        // A pixel counts once, however many of its channels are off.
        break;
      }
    }
  }
  return static_cast<double>(differing) / static_cast<double>(a.pixels.size());
}

Picture Crop(const Picture& in, int x, int y, int w, int h) {
  Picture out;
  // Both edges are clamped, so an origin outside shortens the block: x = -10 with w = 30 keeps
  // columns 0 to 19. A block wholly outside comes out empty.
  const int x0 = std::clamp(x, 0, in.width), y0 = std::clamp(y, 0, in.height);
  out.width = std::clamp(x + w, x0, in.width) - x0;
  out.height = std::clamp(y + h, y0, in.height) - y0;
  out.pixels.reserve(static_cast<size_t>(out.width) * out.height);
  for (int row = y0; row < y0 + out.height; ++row)
    for (int col = x0; col < x0 + out.width; ++col) out.pixels.push_back(in.At(col, row));
  return out;
}

void SavePng(const std::filesystem::path& path, const Picture& p) {
  std::string raw;
  for (int y = 0; y < p.height; ++y) {
    // Each PNG row starts with its filter type; 0 means the bytes are stored as they are.
    raw += '\0';
    for (int x = 0; x < p.width; ++x)
      for (int s = 16; s >= 0; s -= 8) raw += static_cast<char>((p.At(x, y) >> s) & 0xFF);
  }
  std::string packed(compressBound(static_cast<uLong>(raw.size())), '\0');
  uLongf packedSize = static_cast<uLongf>(packed.size());
  // compress2 takes the buffer's capacity in packedSize and leaves the used length there. On
  // failure ASSERT_EQ returns from the function, before a file is written.
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                      static_cast<uLong>(raw.size()), 9),
            Z_OK);
  packed.resize(packedSize);
  std::string header;
  PutBe32(header, static_cast<uint32_t>(p.width));
  PutBe32(header, static_cast<uint32_t>(p.height));
  // The explicit length keeps the zero bytes, at the first of which a plain literal would end.
  header += std::string("\x08\x02\x00\x00\x00", 5);
  std::string file = "\x89PNG\r\n\x1a\n";
  PutChunk(file, "IHDR", header);
  PutChunk(file, "IDAT", packed);
  PutChunk(file, "IEND", "");
  std::ofstream(path, std::ios::binary) << file;
}

Picture LoadPng(const std::filesystem::path& path) {
  const std::string file = testsupport::ReadText(path);
  Picture p;
  if (file.size() < 8 || file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return p;
  std::string packed;
  int width = 0, height = 0;
  // A chunk needs 12 bytes besides its data. Checking that first keeps the subtraction below from
  // wrapping around.
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = Be32(file, at);
    if (length > file.size() - at - 12) return p;
    const std::string type = file.substr(at + 4, 4);
    if (type == "IHDR" && length == 13) {
      if (file.compare(at + 16, 5, std::string("\x08\x02\x00\x00\x00", 5)) != 0) return p;
      width = static_cast<int>(Be32(file, at + 8));
      height = static_cast<int>(Be32(file, at + 12));
    } else if (type == "IDAT") {
      // The IDAT chunks together hold one zlib stream, so they are joined before unpacking.
      packed += file.substr(at + 8, length);
    }
    at += 12 + length;
  }
  // Catches a missing IHDR (both still 0) and sizes that turned negative in the cast, and bounds
  // the allocation below.
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return p;
  std::string raw(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)), '\0');
  uLongf rawSize = static_cast<uLongf>(raw.size());
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize, reinterpret_cast<const Bytef*>(packed.data()),
                 static_cast<uLong>(packed.size())) != Z_OK ||
      rawSize != raw.size())
    return p;
  p.width = width;
  p.height = height;
  for (int y = 0; y < height; ++y) {
    const size_t row = static_cast<size_t>(y) * (1 + 3 * static_cast<size_t>(width));
    // By now p has its size and perhaps some rows, so a fresh empty picture is returned instead.
    if (raw[row] != 0) return Picture{};
    for (int x = 0; x < width; ++x) {
      const auto* c = reinterpret_cast<const uint8_t*>(raw.data() + row + 1 + 3 * static_cast<size_t>(x));
      p.pixels.push_back(static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[2]);
    }
  }
  return p;
}

void ExpectLikeGolden(const Picture& picture, const std::string& name, int tolerance, double share) {
  const std::filesystem::path golden =
      testsupport::SourceDir() / "tests" / "host" / "golden" / (name + ".png");
  // Saved before the golden is read, so a first run without a golden still leaves a picture to
  // adopt.
  SavePng(GoldenActualPath(golden), picture);
  const Picture expected = LoadPng(golden);
  if (expected.pixels.empty()) {
    ADD_FAILURE() << "no golden " << golden << " (scripts/update-goldens.sh writes it)";
    return;
  }
  // The limit itself fails: with a share of 0.004, a 320x240 picture may have 307 of its 76800
  // pixels differ.
  EXPECT_LT(DifferingShare(picture, expected, tolerance), share) << "compare with " << golden;
}

}  // namespace testsupport
