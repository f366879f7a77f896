// Texture conversion over arbitrary texel bytes: S3TC decode, resampling between all
// formats and mipmap generation must stay inside the texture storage.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gfx/frontend/gfx_api.h"

namespace {

void Fill(GfxTexture* texture, const uint8_t* data, size_t size) {
  GfxSurfaceDesc desc{};
  if (!Gfx_LockTexture(texture, 0, 0, &desc)) __builtin_trap();
  const uint32_t bytes = Gfx_LevelSize(texture->format, desc.width, desc.height, nullptr);
  std::memcpy(desc.data, data, std::min<size_t>(bytes, size));
  Gfx_UnlockTexture(texture);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  // Sizes and formats stay valid: the refusals are covered by the unit tests and would
  // only fill the log here.
  const uint32_t format = data[0] % 5;
  const int32_t w = 1 + data[1] % 70, h = 1 + data[2] % 70;
  uint32_t dstFormat = data[3] % 5;
  int32_t dw = 1 + data[4] % 70, dh = 1 + data[5] % 70;
  // A compressed destination only takes the byte copy of the same format and size.
  if (dstFormat == 2 || dstFormat == 3) {
    dstFormat = format;
    dw = w;
    dh = h;
  }
  const int32_t mips = data[3] >> 4;
  data += 6;
  size -= 6;

  if (size >= 16) {
    uint32_t texels[16];
    Gfx_DecodeDxtBlock(2, data, texels);
    const uint16_t c0 = static_cast<uint16_t>(data[0] | (data[1] << 8));
    const uint16_t c1 = static_cast<uint16_t>(data[2] | (data[3] << 8));
    for (int i = 0; i < 16; ++i) {
      const bool transparent = texels[i] >> 24 == 0;
      const bool index3 = ((data[4 + i / 4] >> (2 * (i % 4))) & 3) == 3;
      if (transparent != (c0 <= c1 && index3)) __builtin_trap();
    }
    Gfx_DecodeDxtBlock(3, data, texels);
  }

  GfxTexture* src = Gfx_CreateTexture(w, h, format, mips, 0);
  GfxTexture* dst = Gfx_CreateTexture(dw, dh, dstFormat, 8, 0);
  if (src) Fill(src, data, size);
  if (src && dst) {
    Gfx_CopyTexture(dst, src);
    Gfx_GenerateMipmaps(dst);
  }
  if (src) Gfx_GenerateMipmaps(src);
  Gfx_ReleaseTexture(dst);
  Gfx_ReleaseTexture(src);
  return 0;
}
