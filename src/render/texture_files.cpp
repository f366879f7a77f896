// DDS and TGA decoding into a texture record's device texture, with the name rules that
// decide compression, alpha and bump maps, and the colour groups of TGA textures.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/host.h"
#include "render/render.h"
#include "render/texture_internal.h"
#include "render/imports.h"

namespace {

constexpr uint32_t kDdsHeaderSize = 128;
constexpr uint32_t kDdsLinearFlag = 0x80000;
constexpr uint32_t kTgaHeaderSize = 18;
constexpr uint32_t kUncompressedWithAlpha = kTexAlpha;
// Cleared together, so that a rule which then sets one storage format cannot leave a second one
// standing beside it.
constexpr uint32_t kFormatFlags = kTexAlpha | kTexDxt5 | kTexDxt1;

// Built byte by byte, so a field may sit at an unaligned address in the file image and the host's
// byte order does not matter.
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool BumpMappingOn() { return (gsDisplaySettings.flags & kDisplayBumpMapping) != 0; }
bool MipmapsOn() { return (gsDisplaySettings.flags & kDisplayTextureFiltering) != 0; }

// Refuses zero as well as too large: the TGA reader later computes height - 1 - y in unsigned
// arithmetic, and both decoders cast the accepted sizes to int32_t.
bool SizeAccepted(const TextureSurface* record, uint32_t width, uint32_t height) {
  if (width >= 1 && height >= 1 && width <= static_cast<uint32_t>(kGfxMaxTextureSize) &&
      height <= static_cast<uint32_t>(kGfxMaxTextureSize)) {
    return true;
  }
  Log_Print("texture: %s refused: size %ux%u (1 to %d)", record->name, width, height, kGfxMaxTextureSize);
  return false;
}

// Mipmaps, the icon hook: the last steps of both decoders.
void FinishDeviceTexture(TextureSurface* record) {
  // Levels are generated from the finished top level, so this has to follow the copy into
  // record->texture. A texture created with a single level is left alone, whatever the record's
  // flag says.
  if (MipmapsOn() && (record->flags & kTexMipmap) && Gfx_GetMipCount(record->texture) > 1) {
    Gfx_GenerateMipmaps(record->texture);
  }
  gsRenderImports.vectoriseIcon(record->name, record->texture);
}

// The device texture made from a filled temporary (decoding DXT when the record is not
// kept compressed), or a bump map made from it.
bool UploadFromTemporary(TextureSurface* record, GfxTexture* temporary, int32_t width, int32_t height) {
  // Success is judged by record->texture alone, so a record being read again must come in with
  // that pointer cleared, as ReadEntry does. The temporary stays the caller's to release in both
  // branches.
  const bool bump = (record->flags & kTexBump) && BumpMappingOn();
  if (bump) {
    const DeviceTextureFormat* alpha = gsDeviceResources.formatAlpha;
    // The bump path goes through a second texture in the device's alpha format, because the
    // temporary may still hold the file's compressed blocks.
    GfxTexture* heights = alpha ? Gfx_CreateTexture(width, height, alpha->format, 1, 8) : nullptr;
    if (heights) {
      Gfx_CopyTexture(heights, temporary);
      record->CreateDeviceTexture(width, height, record->flags);
      // A bare record around the heights, needed because MakeBumpMap is called on the source
      // record and takes the target as its argument. The heights are released right after it.
      TextureSurface source{};
      source.texture = heights;
      if (record->texture) source.MakeBumpMap(record);
      Gfx_ReleaseTexture(heights);
    }
  } else {
    record->CreateDeviceTexture(width, height, record->flags);
    if (record->texture) Gfx_CopyTexture(record->texture, temporary);
  }
  if (!record->texture) Log_Print("texture: %s: no device texture could be made", record->name);
  return record->texture != nullptr;
}

// Copies `rows` rows of `rowBytes` into a locked level, each cut at the row pitch and
// none past the level's end.
void CopyRows(const GfxSurfaceDesc& lock, uint32_t levelBytes, const uint8_t* src, uint32_t rows, uint32_t rowBytes) {
  // A negative pitch becomes 0, which leaves no room in a row, so nothing is copied.
  const uint32_t pitch = static_cast<uint32_t>(std::max(lock.pitch, 0));
  for (uint32_t y = 0; y < rows; ++y) {
    const uint64_t at = static_cast<uint64_t>(y) * pitch;
    if (at >= levelBytes) break;
    // With a pitch of 64 and a level of 200 bytes, row 3 starts at 192 and gets 8 bytes; row 4
    // would start at 256 and ends the loop.
    const uint64_t room = std::min<uint64_t>(pitch, levelBytes - at);
    const auto bytes = static_cast<size_t>(std::min<uint64_t>(rowBytes, room));
    std::memcpy(lock.data + at, src + static_cast<size_t>(y) * rowBytes, bytes);
  }
}

// Rows of blue, green, red bytes into 32-bit texels with an opaque fourth byte.
void ExpandRows24(const GfxSurfaceDesc& lock, const uint8_t* src, uint32_t width, uint32_t height) {
  // Source rows are packed without padding, width * 3 bytes apart, while the target rows follow
  // the lock's pitch. There are no bounds checks here: the caller has already checked that the
  // file holds width * height * 3 bytes and has chosen a 32-bit format.
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* out = lock.data + static_cast<size_t>(y) * static_cast<size_t>(lock.pitch);
    const uint8_t* in = src + static_cast<size_t>(y) * width * 3;
    for (uint32_t x = 0; x < width; ++x) {
      out[4 * x] = in[3 * x];
      out[4 * x + 1] = in[3 * x + 1];
      out[4 * x + 2] = in[3 * x + 2];
      out[4 * x + 3] = 0xFF;
    }
  }
}

// ---- TGA pixels ----

struct TgaImage {
  // Points into the caller's file image and owns nothing, so it must not outlive that block. After
  // ParseTga succeeds, width * height * bytesPerPixel bytes can be read from here.
  const uint8_t* pixels;
  uint32_t width, height, bytesPerPixel;
};

// Brightness is added to a 0 to 255 channel, contrast scales its distance from the middle. When
// active is false, FetchTgaPixel skips both.
struct ColourGroup {
  int32_t brightness;
  float contrast;
  bool active;
};

ColourGroup GroupOf(uint32_t flags) {
  // The world group is tested first, so a record carrying both flags takes the world values.
  if (flags & kTexWorldGroup) return {gnDeviceBrightnessA, gfDeviceContrastA, true};
  if (flags & kTexCarGroup) return {gnDeviceBrightnessB, gfDeviceContrastB, true};
  return {0, 1.0f, false};
}

// Brightness comes first and is clamped, then contrast spreads the value around 0.5. With
// brightness 20 and contrast 1.5, 200 becomes 220, then 0.863, then 1.044, which is cut to 1.0 and
// gives 255.
uint8_t AdjustChannel(int32_t v, const ColourGroup& g) {
  if (g.brightness != 0) v = std::clamp(v + g.brightness, 0, 255);
  if (g.contrast != 1.0f) {
    float t = Fx_MulF(static_cast<float>(v), 1.0f / 255.0f);
    t = Fx_AddF(Fx_MulF(Fx_SubF(t, 0.5f), g.contrast), 0.5f);
    t = std::min(t, 1.0f);
    const float scaled = Fx_MulF(t, 255.0f);
    // The upper end was cut above, the lower end is cut here: 20 at contrast 1.5 gives about
    // -0.13, or -34 after scaling, and becomes 0 instead of wrapping in the byte cast.
    v = scaled < 0.0f ? 0 : static_cast<int32_t>(Fx_RoundToInt(scaled));
  }
  return static_cast<uint8_t>(v);
}

// Red, green, blue, alpha of (x, y), row 0 at the top; zero outside the image.
void FetchTgaPixel(const TgaImage& img, uint32_t x, uint32_t y, const ColourGroup& g, uint8_t out[4]) {
  // Lets the bump reader ask for the neighbour at x + 1 or y + 1 on the last column or row without
  // reading past the pixels.
  if (x >= img.width || y >= img.height) {
    out[0] = out[1] = out[2] = out[3] = 0;
    return;
  }
  // The file stores its bottom row first, so y is flipped. In a 10 by 4 image of 3 bytes a pixel,
  // (2, 0) lies at ((4 - 1 - 0) * 10 + 2) * 3 = 96.
  const uint8_t* p = img.pixels + (static_cast<size_t>(img.height - 1 - y) * img.width + x) * img.bytesPerPixel;
  // A 24-bit file gives alpha 0, not opaque. The colour group leaves alpha untouched.
  out[3] = img.bytesPerPixel == 4 ? p[3] : 0;
  if (!g.active) {
    out[0] = p[2];
    out[1] = p[1];
    out[2] = p[0];
    return;
  }
  out[0] = AdjustChannel(p[2], g);
  out[1] = AdjustChannel(p[1], g);
  out[2] = AdjustChannel(p[0], g);
}

// The header checks both TGA readers share; logs the refusal.
bool ParseTga(const uint8_t* image, uint32_t size, const TextureSurface* record, TgaImage* out) {
  const char* name = record->name;
  // A null image, as when no file was found, is refused without a message from here; the other
  // refusals below each log their reason. *out is written on success alone.
  if (!image) return false;
  if (size < kTgaHeaderSize) {
    Log_Print("texture: %s refused: %u bytes is too short for a TGA header", name, size);
    return false;
  }
  const uint8_t idLength = image[0], colourMapType = image[1], imageType = image[2];
  const uint16_t xOrigin = U16(image + 8), yOrigin = U16(image + 10);
  const uint32_t width = U16(image + 12), height = U16(image + 14);
  const uint8_t depth = image[16], descriptor = image[17];
  if (colourMapType != 0 || imageType != 2) {
    Log_Print("texture: %s refused: TGA image type %u with colour map %u (only uncompressed true colour)", name,
              imageType, colourMapType);
    return false;
  }
  // The descriptor bits tested here include those for right-to-left and top-down storage.
  // FetchTgaPixel has one fixed row flip and no column flip, so such files would come out
  // mirrored.
  if (xOrigin != 0 || yOrigin != 0 || (descriptor & 0x70)) {
    Log_Print("texture: %s refused: TGA origin (%u, %u), descriptor 0x%02x (only bottom-up, left to right)", name,
              xOrigin, yOrigin, descriptor);
    return false;
  }
  // The alpha bit count matters for 32-bit files alone; a 24-bit file passes whatever its
  // descriptor says there.
  if (depth != 24 && !(depth == 32 && (descriptor & 0x0F) == 8)) {
    Log_Print("texture: %s refused: TGA depth %u with %u alpha bits (24, or 32 with 8)", name, depth,
              descriptor & 0x0F);
    return false;
  }
  if (!SizeAccepted(record, width, height)) return false;
  const uint32_t bytes = depth / 8;
  const uint64_t start = kTgaHeaderSize + static_cast<uint64_t>(idLength);
  const uint64_t need = static_cast<uint64_t>(width) * height * bytes;
  // The pixels follow the header and the identification field. A 64 by 64 file of 24 bits with a
  // 10-byte field needs 28 + 12288 = 12316 bytes; a longer file passes and its tail is ignored.
  if (start + need > size) {
    Log_Print("texture: %s refused: TGA pixels truncated (%llu bytes past %llu, file %u)", name,
              static_cast<unsigned long long>(need), static_cast<unsigned long long>(start), size);
    return false;
  }
  *out = TgaImage{image + start, width, height, bytes};
  return true;
}

}  // namespace

// ---- Name rules ----

bool Texture_BaseNameEndsWith(const char* path, const char* suffix, size_t fromEnd) {
  // Only a backslash counts as a directory separator.
  const char* slash = std::strrchr(path, '\\');
  const char* base = slash ? slash + 1 : path;
  const size_t length = std::strlen(base);
  if (length < 4) return false;
  // The last four characters are dropped unseen, so the path must carry a dot and three letters.
  // For "DOORW001.TGA", suffix "W" and fromEnd 3, the base is 8 long and the comparison is made at
  // 8 - 3 - 1 = 4, the "W".
  const size_t baseLength = length - 4;  // without the 4-character extension
  const size_t n = std::strlen(suffix);
  // Keeps the unsigned subtraction in the comparison below from wrapping on names shorter than the
  // suffix.
  if (baseLength < n + fromEnd) return false;
  return std::memcmp(base + baseLength - fromEnd - n, suffix, n) == 0;
}

namespace {

void ApplyDdsNameRules(TextureSurface* record, int32_t bodfRule) {
  const char* name = record->name;
  auto ends = [name](const char* s) { return Texture_BaseNameEndsWith(name, s, 0); };
  // The "BODF" ending counts only while the rule is 0; it starts as 1 and is set through
  // Texture_SetBodfRule.
  const bool uncompressedAlpha = ends("BR") || ends("RU") || (bodfRule == 0 && ends("BODF")) || ends("DIGIT") ||
                                 ends("REVCT");
  // Dropping the DXT flags makes the upload decode the file's blocks into an uncompressed texture
  // with alpha, even on a device that supports DXT.
  if (uncompressedAlpha) record->flags = (record->flags & ~kFormatFlags) | kUncompressedWithAlpha;
  // With bump mapping off, a "BU" texture keeps its format flags and is uploaded as an ordinary
  // picture.
  if (BumpMappingOn() && ends("BU")) record->flags = (record->flags & ~(kFormatFlags | kTexBump)) | kTexBump;
}

}  // namespace

// ---- DDS ----

TextureSurface* Texture_ReadDds(const uint8_t* image, uint32_t size, TextureSurface* record) {
  if (!record) return nullptr;
  const char* name = record->name;
  // The length check comes first, so the fixed header offsets read below lie inside the image.
  if (!image || size < kDdsHeaderSize || std::memcmp(image, "DDS ", 4) != 0) {
    Log_Print("texture: %s refused: not a DDS file (%u bytes)", name, size);
    return nullptr;
  }
  const uint32_t fileFlags = U32(image + 8), height = U32(image + 12), width = U32(image + 16);
  const uint32_t linearSize = U32(image + 20), fourCC = U32(image + 84), bitCount = U32(image + 88);
  const uint32_t alphaMask = U32(image + 104);
  if (!SizeAccepted(record, width, height)) return nullptr;

  const uint32_t redMask = U32(image + 92), greenMask = U32(image + 96), blueMask = U32(image + 100);
  const bool compressed = fourCC == 0x31545844u || fourCC == 0x35545844u;  // "DXT1", "DXT5"
  uint32_t format;
  if (fourCC == 0x31545844u) {
    // Set from the file alone; what the device supports and what the name asks for are applied
    // after the pixels are copied, and may take the flag away again.
    record->flags |= kTexDxt1;
    format = kGfxFormatDxt1;
  } else if (fourCC == 0x35545844u) {
    record->flags |= kTexDxt5;
    format = kGfxFormatDxt5;
  } else {
    // Other layouts would be copied as if they were blue, green, red, alpha bytes.
    const bool standardMasks = redMask == 0 || (redMask == 0xFF0000u && greenMask == 0xFF00u && blueMask == 0xFFu);
    if ((bitCount != 32 && bitCount != 24) || !standardMasks || (bitCount == 24 && alphaMask)) {
      Log_Print("texture: %s refused: uncompressed DDS of %u bits, masks %08x %08x %08x %08x", name, bitCount,
                redMask, greenMask, blueMask, alphaMask);
      return nullptr;
    }
    format = alphaMask ? kGfxFormatA8R8G8B8 : kGfxFormatX8R8G8B8;
    // An alpha mask means the file has alpha: keep it on the device.
    if (alphaMask) record->flags |= kTexAlpha;
  }

  const uint8_t* pixels = image + kDdsHeaderSize;
  const uint32_t available = size - kDdsHeaderSize;
  const uint32_t levelBytes =
      Gfx_LevelSize(format, static_cast<int32_t>(width), static_cast<int32_t>(height), nullptr);
  // Compressed files come as one block (without the linear flag, the level's size);
  // uncompressed ones as one block of 32-bit texels or as rows.
  const bool oneBlock = compressed || ((fileFlags & kDdsLinearFlag) && bitCount == 32);
  const uint64_t rowBytes = static_cast<uint64_t>(bitCount / 8) * width;
  uint64_t need = rowBytes * height;
  if (oneBlock) need = (fileFlags & kDdsLinearFlag) ? linearSize : levelBytes;
  // Sizes the file cannot fill are damage, not a texture to make mostly of zeros.
  const uint64_t wanted = oneBlock ? std::max<uint64_t>(need, levelBytes) : need;
  if (wanted > available) {
    Log_Print("texture: %s refused: DDS pixels truncated (%llu bytes wanted, %u present)", name,
              static_cast<unsigned long long>(wanted), available);
    return nullptr;
  }

  // Made in the file's own format, so the pixels go in unconverted except for the widening of
  // 24-bit rows; conversion to the record's format is left to UploadFromTemporary.
  GfxTexture* temporary = Gfx_CreateTexture(static_cast<int32_t>(width), static_cast<int32_t>(height), format, 1, 8);
  GfxSurfaceDesc lock{};
  if (!temporary || !Gfx_LockTexture(temporary, 0, 0, &lock)) {
    Log_Print("texture: %s: no %ux%u texture could be made", name, width, height);
    Gfx_ReleaseTexture(temporary);
    return nullptr;
  }
  if (oneBlock) {
    // Bounded by the level, since the linear size comes from the file and may name more than the
    // locked memory holds.
    std::memcpy(lock.data, pixels, static_cast<size_t>(std::min<uint64_t>(need, levelBytes)));
  } else if (bitCount == 32) {
    CopyRows(lock, levelBytes, pixels, height, static_cast<uint32_t>(rowBytes));
  } else {
    ExpandRows24(lock, pixels, width, height);
  }
  Gfx_UnlockTexture(temporary);

  const DeviceResources& r = gsDeviceResources;
  // Without DXT1 on the device the flag just goes, leaving a kTexAlpha set by the caller in force.
  // DXT5 below falls back to uncompressed with alpha, because its alpha has to survive.
  if (format == kGfxFormatDxt1 && !r.formatDxt1) record->flags &= ~kTexDxt1;
  if (format == kGfxFormatDxt5 && !r.formatDxt5) {
    record->flags = (record->flags & ~kFormatFlags) | kUncompressedWithAlpha;
  }
  // Comes after the device fallback, so the name has the last word on the format, and before the
  // upload, which creates the texture from these flags.
  ApplyDdsNameRules(record, gnTextureBodfRule);

  const bool made = UploadFromTemporary(record, temporary, static_cast<int32_t>(width), static_cast<int32_t>(height));
  Gfx_ReleaseTexture(temporary);
  if (!made) return nullptr;
  gsDeviceCounters.textureBytes += static_cast<uint64_t>(width) * height;
  FinishDeviceTexture(record);
  return record;
}

// ---- TGA ----

TextureSurface* Texture_ReadTga(const uint8_t* image, uint32_t size, TextureSurface* record) {
  if (!record) return nullptr;
  TgaImage img;
  if (!ParseTga(image, size, record, &img)) return nullptr;
  // Set before the format is chosen, so that the temporary has room for the alpha channel.
  if (img.bytesPerPixel == 4) record->flags |= kTexAlpha;

  const DeviceResources& r = gsDeviceResources;
  // An alpha texture falls back to the opaque format when the device has no alpha format. With
  // neither, format is null and the read is refused below.
  const DeviceTextureFormat* format = (record->flags & kTexAlpha) && r.formatAlpha ? r.formatAlpha : r.formatOpaque;
  const auto w = static_cast<int32_t>(img.width), h = static_cast<int32_t>(img.height);
  GfxTexture* temporary = format ? Gfx_CreateTexture(w, h, format->format, 1, 8) : nullptr;
  GfxSurfaceDesc lock{};
  if (!temporary || !Gfx_LockTexture(temporary, 0, 0, &lock)) {
    Log_Print("texture: %s: no %dx%d texture could be made", record->name, w, h);
    Gfx_ReleaseTexture(temporary);
    return nullptr;
  }
  // The adjustment is baked into the texels here, so new brightness or contrast values show only
  // once the texture is read again. The DDS reader applies none.
  const ColourGroup group = GroupOf(record->flags);
  for (uint32_t y = 0; y < img.height; ++y) {
    auto* row = reinterpret_cast<uint8_t*>(lock.data + static_cast<size_t>(y) * static_cast<size_t>(lock.pitch));
    for (uint32_t x = 0; x < img.width; ++x) {
      uint8_t px[4];
      FetchTgaPixel(img, x, y, group, px);
      // Counts on a 32-bit device format, as four bytes are written per texel.
      uint8_t* out = row + static_cast<size_t>(x) * 4;  // blue, green, red, alpha
      out[0] = px[2];
      out[1] = px[1];
      out[2] = px[0];
      out[3] = px[3];
    }
  }
  gsDeviceCounters.textureBytes += static_cast<uint64_t>(img.width) * img.height * 4;
  Gfx_UnlockTexture(temporary);

  // Checked after the temporary is filled: dropping kTexAlpha here changes the texture made for
  // the record, not the pixels already decoded.
  if (BumpMappingOn() && Texture_BaseNameEndsWith(record->name, "BU", 0)) {
    record->flags = (record->flags & ~(kTexAlpha | kTexBump)) | kTexBump;
  }
  // A record read again may still carry flags from an earlier DDS file, and a TGA must not be
  // stored compressed because of them.
  record->flags &= ~(kTexDxt5 | kTexDxt1);
  const bool made = UploadFromTemporary(record, temporary, w, h);
  Gfx_ReleaseTexture(temporary);
  if (!made) return nullptr;
  FinishDeviceTexture(record);
  return record;
}

TextureSurface* Texture_ReadTgaAsBumpMap(const uint8_t* image, uint32_t size, TextureSurface* record) {
  // Writes the bump texels straight into the record's texture, without a temporary or MakeBumpMap.
  // A device without a bump format gets null and no message.
  if (!record || !gsDeviceResources.formatBump) return nullptr;
  TgaImage img;
  if (!ParseTga(image, size, record, &img)) return nullptr;
  // The third byte of each bump texel is taken from the file's alpha, which a 24-bit file lacks.
  if (img.bytesPerPixel != 4) {
    Log_Print("texture: %s refused: a bump map needs a 32-bit TGA", record->name);
    return nullptr;
  }
  const auto w = static_cast<int32_t>(img.width), h = static_cast<int32_t>(img.height);
  record->CreateDeviceTexture(w, h, record->flags);
  GfxSurfaceDesc lock{};
  if (!record->texture || !Gfx_LockTexture(record->texture, 0, 0, &lock)) {
    Log_Print("texture: %s: no bump texture could be made", record->name);
    return nullptr;
  }
  const uint32_t bytes = lock.format.bitCount / 8;
  // The loop writes three bytes a texel, so both widths work; in a four-byte texel the last byte
  // is left as it was.
  if ((bytes != 3 && bytes != 4) || lock.pitch < w * static_cast<int32_t>(bytes)) {
    Gfx_UnlockTexture(record->texture);
    Log_Print("texture: %s: the bump format has %u bits per texel", record->name, lock.format.bitCount);
    return nullptr;
  }
  // Neutral, because brightness and contrast would distort the differences between heights.
  const ColourGroup none{0, 1.0f, false};
  for (uint32_t y = 0; y < img.height; ++y) {
    for (uint32_t x = 0; x < img.width; ++x) {
      uint8_t p[4], right[4], below[4];
      FetchTgaPixel(img, x, y, none, p);
      FetchTgaPixel(img, x + 1, y, none, right);
      FetchTgaPixel(img, x, y + 1, none, below);
      const int32_t hgt = p[0];
      // The red channel is the height, and a texel stores how far the right and lower neighbours
      // differ from it: 100 beside 90 gives 10. The last column and row have no neighbour, and hgt
      // + 128 makes their difference exactly 128.
      const int32_t hx = x + 1 < img.width ? right[0] : hgt + 128;
      const int32_t hy = y + 1 < img.height ? below[0] : hgt + 128;
      uint8_t* out =
          lock.data + static_cast<size_t>(y) * static_cast<size_t>(lock.pitch) + static_cast<size_t>(x) * bytes;
      out[0] = static_cast<uint8_t>(std::abs(hx - hgt));
      out[1] = static_cast<uint8_t>(std::abs(hy - hgt));
      out[2] = p[3];
    }
  }
  Gfx_UnlockTexture(record->texture);
  return record;  // a bump map from a file is not counted as texture memory
}
