// Front-end textures and vertex buffers in ordinary memory, pixel formats, the S3TC
// block decoder, and the one-frame-late framebuffer read-back.
#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <new>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#endif

#include "gfx/gfx_internal.h"
#include "host/log.h"

// Texel bytes live in the level vectors of GfxTexture, and the list below holds each texture, cube
// face objects excepted, from creation to release. Lock, copy and mipmap calls first refill levels
// that were let go, then work on the bytes, and the texture is marked dirty once they are written.
// Recorded commands keep raw pointers to textures and vertex buffers, so release, replacement and
// vertex locks flush the frame where it may still use them. Read-backs pass through gsGfxReadback:
// a call files a request and hands out an earlier result of the same size.
GfxReadback gsGfxReadback;
std::vector<GfxTexture*> gaGfxTextures;

namespace {

// Vertex buffers above this are refused rather than risking an allocation failure.
constexpr uint32_t kMaxVertexBufferVertices = 1u << 24;

// Compares addresses without dereferencing the argument, so it can be asked about a pointer that
// was already freed.
bool IsListed(const GfxTexture* texture) {
  return std::find(gaGfxTextures.begin(), gaGfxTextures.end(), texture) != gaGfxTextures.end();
}

bool IsFaceOfListed(const GfxTexture* texture) {
  for (const GfxTexture* t : gaGfxTextures) {
    // Starts at 1 because faces[0] of a cube is the cube itself, which IsListed already finds.
    for (int f = 1; f < 6; ++f) {
      if (t->faces[f] == texture) return true;
    }
  }
  return false;
}

// With viaReplacement, a stage also counts when the texture it names is drawn through this one as
// its replacement.
bool Binds(const GfxStageState& s, const GfxTexture* cube, bool viaReplacement) {
  for (const GfxTextureStage& stage : s.stages) {
    const GfxTexture* bound = Gfx_ResolveCube(stage.texture);
    if (!bound) continue;
    if (bound == cube) return true;
    if (viaReplacement && bound->replacement == cube) return true;
  }
  return false;
}

void Unbind(GfxStageState& s, const GfxTexture* cube) {
  for (GfxTextureStage& stage : s.stages) {
    if (Gfx_ResolveCube(stage.texture) == cube) stage.texture = nullptr;
  }
}

inline uint32_t Expand565(uint16_t c) {
  const uint32_t r5 = (c >> 11) & 0x1F, g6 = (c >> 5) & 0x3F, b5 = c & 0x1F;
  // The top bits are repeated below so that full intensity reaches 255: 31 gives 248 | 7 = 255,
  // and 16 gives 128 | 4 = 132.
  const uint32_t r = (r5 << 3) | (r5 >> 2), g = (g6 << 2) | (g6 >> 4), b = (b5 << 3) | (b5 >> 2);
  return (r << 16) | (g << 8) | b;
}

inline uint32_t Channel(uint32_t rgb, int shift) { return (rgb >> shift) & 0xFF; }

// Level 0 of face 0 as 0xAARRGGBB words, width x height.
void ConvertToArgb(const GfxTexture* t, std::vector<uint32_t>& out) {
  const size_t w = static_cast<size_t>(t->width), h = static_cast<size_t>(t->height);
  const std::vector<uint8_t>& src = t->levels[0][0];
  out.assign(w * h, 0);
  switch (t->format) {
    case kGfxFormatX8R8G8B8:
    case kGfxFormatA8R8G8B8:
      for (size_t i = 0; i < w * h; ++i) {
        uint32_t word;
        std::memcpy(&word, &src[i * 4], 4);
        // The X byte holds no defined alpha, so it is forced opaque; A8R8G8B8 words pass
        // unchanged.
        out[i] = t->format == kGfxFormatX8R8G8B8 ? (word | 0xFF000000u) : word;
      }
      break;
    case kGfxFormatBump:
      for (size_t i = 0; i < w * h; ++i) {
        // Byte 0 goes to the lowest byte of the word, the same order in which CopyLevels writes
        // bump texels back.
        out[i] = src[i * 3] | (src[i * 3 + 1] << 8) | (static_cast<uint32_t>(src[i * 3 + 2]) << 16) | 0xFF000000u;
      }
      break;
    case kGfxFormatDxt1:
    case kGfxFormatDxt5: {
      const size_t blockBytes = t->format == kGfxFormatDxt1 ? 8 : 16;
      const size_t blocksWide = (w + 3) / 4, blocksHigh = (h + 3) / 4;
      uint32_t texels[16];
      for (size_t by = 0; by < blocksHigh; ++by) {
        for (size_t bx = 0; bx < blocksWide; ++bx) {
          Gfx_DecodeDxtBlock(t->format, &src[(by * blocksWide + bx) * blockBytes], texels);
          // Blocks at the right and bottom edges may reach past the image, so their surplus texels
          // are dropped: at width 6 the second block supplies columns 4 and 5 only.
          for (size_t ty = 0; ty < 4 && by * 4 + ty < h; ++ty) {
            for (size_t tx = 0; tx < 4 && bx * 4 + tx < w; ++tx) out[(by * 4 + ty) * w + bx * 4 + tx] = texels[ty * 4 + tx];
          }
        }
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

// ---- Formats ----

int32_t Gfx_BytesPerPixel(uint32_t format) {
  switch (format) {
    case kGfxFormatX8R8G8B8:
    case kGfxFormatA8R8G8B8: return 4;
    case kGfxFormatBump: return 3;
    // Block-compressed formats have no whole number of bytes per pixel here; Gfx_LevelSize handles
    // them before it would ask.
    default: return 0;
  }
}

uint32_t Gfx_LevelSize(uint32_t format, int32_t width, int32_t height, int32_t* rowPitch) {
  // Negative sides count as zero, which gives an empty level instead of a huge unsigned size.
  const uint32_t w = width > 0 ? static_cast<uint32_t>(width) : 0;
  const uint32_t h = height > 0 ? static_cast<uint32_t>(height) : 0;
  uint32_t pitch, rows;
  if (format == kGfxFormatDxt1 || format == kGfxFormatDxt5) {
    // The pitch of a compressed level is one row of 4x4 blocks, rounded up: width 5 needs two
    // blocks, 16 bytes in DXT1 and 32 in DXT5.
    pitch = (w + 3) / 4 * (format == kGfxFormatDxt1 ? 8 : 16);
    rows = (h + 3) / 4;
  } else {
    pitch = static_cast<uint32_t>(Gfx_BytesPerPixel(format)) * w;
    rows = h;
  }
  if (rowPitch) *rowPitch = static_cast<int32_t>(pitch);
  return pitch * rows;
}

// An unknown format leaves the description all zero. The bump masks run opposite to the 32-bit
// ones, with red in the lowest byte.
void Gfx_DescribePixelFormat(uint32_t format, GfxPixelFormat* out) {
  if (!out) return;
  *out = {};
  switch (format) {
    case kGfxFormatX8R8G8B8:
    case kGfxFormatA8R8G8B8:
      out->flags = format == kGfxFormatX8R8G8B8 ? 0x40 : 0x41;
      out->bitCount = 32;
      out->redMask = 0x00FF0000u;
      out->greenMask = 0x0000FF00u;
      out->blueMask = 0x000000FFu;
      out->alphaMask = format == kGfxFormatX8R8G8B8 ? 0 : 0xFF000000u;
      break;
    case kGfxFormatDxt1:
    case kGfxFormatDxt5:
      out->flags = 0x4;
      out->fourCC = format == kGfxFormatDxt1 ? 0x31545844u : 0x35545844u;  // "DXT1", "DXT5"
      break;
    case kGfxFormatBump:
      out->flags = 0x40000;
      out->bitCount = 24;
      out->redMask = 0x000000FFu;
      out->greenMask = 0x0000FF00u;
      out->blueMask = 0x00FF0000u;
      break;
    default:
      break;
  }
}

void Gfx_DecodeDxtBlock(uint32_t format, const uint8_t* block, uint32_t out[16]) {
  // Without a block or a known format the output is still fully written, as transparent black.
  if (!block || (format != kGfxFormatDxt1 && format != kGfxFormatDxt5)) {
    std::fill(out, out + 16, 0u);
    return;
  }
  const bool dxt1 = format == kGfxFormatDxt1;
  uint32_t alphas[16];
  if (dxt1) {
    std::fill(alphas, alphas + 16, 0xFFu);
  } else {
    const uint32_t a0 = block[0], a1 = block[1];
    uint32_t table[8] = {a0, a1};
    if (a0 > a1) {
      // The order of the two end values picks the table. With a0 = 140 and a1 = 0 the six steps
      // between are 120, 100, 80, 60, 40 and 20.
      for (uint32_t k = 1; k < 7; ++k) table[1 + k] = ((7 - k) * a0 + k * a1) / 7;
    } else {
      // Here only four steps lie between, and the last two entries are fixed at 0 and 255. With a0
      // = 0 and a1 = 100 the steps are 20, 40, 60 and 80.
      for (uint32_t k = 1; k < 5; ++k) table[1 + k] = ((5 - k) * a0 + k * a1) / 5;
      table[6] = 0;
      table[7] = 255;
    }
    uint64_t bits = 0;
    // Six little-endian bytes make 48 bits, three for each of the 16 texels, with texel 0 in the
    // lowest three.
    for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) alphas[i] = table[(bits >> (3 * i)) & 7];
    // The colour half follows the eight alpha bytes and has the DXT1 layout, so the rest of the
    // function serves both formats.
    block += 8;
  }
  const uint16_t w0 = static_cast<uint16_t>(block[0] | (block[1] << 8));
  const uint16_t w1 = static_cast<uint16_t>(block[2] | (block[3] << 8));
  const uint32_t c0 = Expand565(w0), c1 = Expand565(w1);
  uint32_t colours[4] = {c0 | 0xFF000000u, c1 | 0xFF000000u, 0, 0};
  // Only DXT1 has the three-colour mode, chosen when w0 is not above w1; its fourth entry is then
  // transparent black.
  const bool fourColours = !dxt1 || w0 > w1;
  uint32_t c2 = 0, c3 = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t a = Channel(c0, shift), b = Channel(c1, shift);
    if (fourColours) {
      // For channel ends 255 and 0 this gives 170 and 85; the three-colour midpoint below gives
      // 127.
      c2 |= ((2 * a + b) / 3) << shift;
      c3 |= ((a + 2 * b) / 3) << shift;
    } else {
      c2 |= ((a + b) / 2) << shift;
    }
  }
  colours[2] = c2 | 0xFF000000u;
  colours[3] = fourColours ? (c3 | 0xFF000000u) : 0u;
  // Two bits per texel, texel 0 lowest. The last byte is widened to unsigned first because
  // shifting it by 24 as an int could reach the sign bit.
  const uint32_t indices = block[4] | (block[5] << 8) | (block[6] << 16) | (static_cast<uint32_t>(block[7]) << 24);
  for (int i = 0; i < 16; ++i) {
    const uint32_t c = colours[(indices >> (2 * i)) & 3];
    // DXT1 alpha comes with the palette entry, while DXT5 takes it from the separate alpha table.
    out[i] = dxt1 ? c : ((c & 0x00FFFFFFu) | (alphas[i] << 24));
  }
}

// ---- Textures ----

namespace {

// Called before the bytes may be changed. Without a fill the levels can no longer be let go, so
// edits are not lost to a later refill.
void ForgetFill(GfxTexture* t) {
  t->fill = nullptr;
  t->fillSource = nullptr;
}

// Builds the record and lists it, or logs and returns null. Without withLevels the level vectors
// stay empty, for Gfx_FillTextureLevels to allocate later.
GfxTexture* MakeTexture(int32_t width, int32_t height, uint32_t format, int32_t mipCount, uint32_t flags,
                        bool withLevels) {
  if (width <= 0 || height <= 0 || width > kGfxMaxTextureSize || height > kGfxMaxTextureSize) {
    Log_Print("gfx: texture size %dx%d refused (1 to %d)", width, height, kGfxMaxTextureSize);
    return nullptr;
  }
  if (format > kGfxFormatBump) {
    Log_Print("gfx: texture format %u refused", format);
    return nullptr;
  }
  // At most 16, the number of level slots in the record; a count below 2 means the base level
  // alone.
  int32_t levels = mipCount < 2 ? 1 : std::min(mipCount, 16);
  // Relies on the order of the format constants: DXT1, DXT5 and bump all get a single level, as do
  // cubes and render targets.
  if (format >= kGfxFormatDxt1 || (flags & (kGfxTexRenderTarget | kGfxTexCube))) levels = 1;
  const bool cube = (flags & kGfxTexCube) != 0;

  GfxTexture* t = nullptr;
  try {
    t = new GfxTexture{};
    for (int face = 0; withLevels && face < (cube ? 6 : 1); ++face) {
      for (int32_t j = 0; j < levels; ++j) {
        // Each side halves until it reaches 1: an 8x2 texture has levels of 8x2, 4x1, 2x1 and 1x1.
        t->levels[face][j].assign(Gfx_LevelSize(format, std::max(1, width >> j), std::max(1, height >> j), nullptr), 0);
      }
    }
    t->width = width;
    t->height = height;
    t->format = format;
    t->mipCount = levels;
    t->flags = flags;
    t->dirty = 1;
    t->faces[0] = cube ? t : nullptr;
    if (cube) {
      for (int face = 1; face < 6; ++face) {
        // A face object carries no texels of its own. They sit in the cube's levels[face], reached
        // through parent and faceIndex.
        GfxTexture* f = new GfxTexture{};
        f->width = width;
        f->height = height;
        f->format = format;
        f->mipCount = 1;
        f->flags = flags;
        f->parent = t;
        f->faceIndex = face;
        t->faces[face] = f;
      }
    }
    // Listed last, so a failure before this leaves no half-built texture in the list.
    gaGfxTextures.push_back(t);
  } catch (const std::bad_alloc&) {
    Log_Print("gfx: out of memory for a %dx%d texture", width, height);
    if (t) {
      // Face 0 points back at the cube, so deleting starts at 1. Faces not yet made are null,
      // which delete accepts.
      for (int face = 1; face < 6; ++face) delete t->faces[face];
      delete t;
    }
    return nullptr;
  }
  return t;
}

}  // namespace

GfxTexture* Gfx_CreateTexture(int32_t width, int32_t height, uint32_t format, int32_t mipCount, uint32_t flags) {
  return MakeTexture(width, height, format, mipCount, flags, true);
}

GfxTexture* Gfx_CreateFilledTexture(int32_t width, int32_t height, uint32_t format, int32_t mipCount, uint32_t flags,
                                    GfxTextureFill fill, const void* source) {
  // Refilling allocates face 0 only, which would not cover a cube, and pixels drawn into a target
  // could not be made again by a fill.
  if (!fill || (flags & (kGfxTexRenderTarget | kGfxTexCube))) {
    Log_Print("gfx: a filled texture needs its fill and is neither a cube nor a render target");
    return nullptr;
  }
  GfxTexture* t = MakeTexture(width, height, format, mipCount, flags, false);
  if (t) {
    t->fill = fill;
    t->fillSource = source;
  }
  return t;
}

bool Gfx_FillTextureLevels(GfxTexture* texture) {
  GfxTexture* t = Gfx_ResolveCube(texture);
  if (!t) return false;
  // Levels already present are kept. This also ends the recursion when the fill locks the texture,
  // since the levels are allocated before it runs.
  if (!t->levels[0][0].empty()) return true;
  if (!t->fill) return false;
  const GfxTextureFill fill = t->fill;
  const void* source = t->fillSource;
  // Saved because a lock inside the fill clears the fill and an unlock sets dirty; all three
  // values are put back afterwards.
  const uint8_t dirty = t->dirty;
  try {
    for (int32_t j = 0; j < t->mipCount; ++j) {
      t->levels[0][j].assign(
          Gfx_LevelSize(t->format, std::max(1, t->width >> j), std::max(1, t->height >> j), nullptr), 0);
    }
  } catch (const std::bad_alloc&) {
    Log_Print("gfx: out of memory for a %dx%d texture", t->width, t->height);
    // Some levels may already be allocated. All are emptied so that the check on level 0 does not
    // take a partial set for a filled one.
    for (auto& level : t->levels[0]) std::vector<uint8_t>().swap(level);
    return false;
  }
  fill(t, source);
  // The fill writes through the ordinary calls; that does not make the bytes the texture's own.
  t->fill = fill;
  t->fillSource = source;
  t->dirty = dirty;
  return true;
}

void Gfx_LetGoTextureLevels(GfxTexture* texture) {
  GfxTexture* t = Gfx_ResolveCube(texture);
  if (!t || !t->fill) return;
  // Swapping with an empty vector gives the memory back, whereas clear would keep the capacity.
  // Textures without a fill return above, as their bytes could not be remade.
  for (auto& level : t->levels[0]) std::vector<uint8_t>().swap(level);
}

void Gfx_ReleaseTexture(GfxTexture* texture) {
  if (!texture) return;
  // Checked by address before anything is read: a second release must not touch freed memory.
  if (!IsListed(texture)) {
    // Face objects are freed with their cube, so releasing one on its own is quietly ignored.
    if (!IsFaceOfListed(texture)) Log_Print("gfx: release of an unknown texture ignored");
    return;
  }
  Unbind(gsGfxState, texture);
  Gfx_StateChanged(kGfxPartStage);
  // A saved state restored later must not bring back a freed texture.
  for (auto& [state, target] : gaGfxStateStack) {
    Unbind(state, texture);
    if (Gfx_ResolveCube(target) == texture) target = nullptr;
  }

  // Looks for recorded work that still names the texture, as a bound stage, as a replacement or as
  // a render target. Such work has to run before the memory goes.
  bool pending = false;
  for (const GfxStageState& s : gsGfxFrame.states.stages) {
    if (Binds(s, texture, true)) {
      pending = true;
      break;
    }
  }
  for (const GfxCommand& c : gsGfxFrame.commands) {
    if (!pending && c.kind == kGfxCmdSetRenderTarget && Gfx_ResolveCube(c.target) == texture) pending = true;
  }
  if (Gfx_ResolveCube(gpGfxRenderTarget) == texture) {
    Log_Print("gfx: released texture was the render target: drawing goes to the back buffer");
    // Cleared before the flush so that the current target no longer names the texture being freed.
    gpGfxRenderTarget = nullptr;
    pending = true;
  }
  // Must come before the replacement links are cut, because recorded draws may still be going
  // through them.
  if (pending) Gfx_Flush();

  for (GfxTexture* t : gaGfxTextures) {
    if (t->replacement == texture) t->replacement = nullptr;
  }
  if (GfxTexture* own = texture->replacement) {
    // A texture owns its replacement, which goes down with it. The link is cut first, and links
    // back to this texture were cleared above, so the recursion cannot return here.
    texture->replacement = nullptr;
    Gfx_ReleaseTexture(own);
  }
  if (GfxExecutor* e = Gfx_GetExecutor()) e->ReleaseTexture(texture);
  // Looked up afresh because releasing the replacement erased from the same vector and may have
  // moved this entry.
  gaGfxTextures.erase(std::find(gaGfxTextures.begin(), gaGfxTextures.end(), texture));
  for (int face = 1; face < 6; ++face) delete texture->faces[face];
  delete texture;
}

bool Gfx_LockTexture(GfxTexture* texture, int32_t face, int32_t level, GfxSurfaceDesc* out) {
  if (!texture || !out) {
    Log_Print("gfx: lock of no texture");
    return false;
  }
  // A face object stands for its own face of the cube, so the face argument is overridden.
  if (texture->parent) {
    face = texture->faceIndex;
    texture = texture->parent;
  }
  Gfx_FillTextureLevels(texture);
  // Faces 1 to 5 of a plain texture pass the range check but have empty levels, which is what
  // refuses them.
  if (level < 0 || level >= texture->mipCount || face < 0 || face > 5 || texture->levels[face][level].empty()) {
    Log_Print("gfx: lock of face %d level %d outside a %dx%d texture of %d levels", face, level, texture->width,
              texture->height, texture->mipCount);
    return false;
  }
  // The back end's pixels are newer than the stored bytes, so they are fetched before the caller
  // sees the pointer. Without an executor the flag stays set for a later lock.
  if (texture->renderedTo) {
    if (GfxExecutor* e = Gfx_GetExecutor()) {
      e->DownloadTexture(texture);
      texture->renderedTo = 0;
    }
  }
  ForgetFill(texture);  // the caller may write
  const int32_t w = std::max(1, texture->width >> level), h = std::max(1, texture->height >> level);
  out->data = texture->levels[face][level].data();
  Gfx_LevelSize(texture->format, w, h, &out->pitch);
  out->width = w;
  out->height = h;
  Gfx_DescribePixelFormat(texture->format, &out->format);
  return true;
}

void Gfx_UnlockTexture(GfxTexture* texture) {
  // The flag goes on the cube even when a face object was locked, since the cube holds the bytes.
  if (GfxTexture* cube = Gfx_ResolveCube(texture)) cube->dirty = 1;
}

namespace {

void CopyLevels(GfxTexture* dst, GfxTexture* src) {
  if (src->renderedTo) {
    if (GfxExecutor* e = Gfx_GetExecutor()) {
      e->DownloadTexture(src);
      src->renderedTo = 0;
    }
  }
  if (src->format == dst->format && src->width == dst->width && src->height == dst->height) {
    // Only level 0 of face 0 is copied; smaller levels keep their old contents until
    // Gfx_GenerateMipmaps runs.
    if (src != dst) dst->levels[0][0] = src->levels[0][0];
    dst->dirty = 1;
    return;
  }
  if (dst->format == kGfxFormatDxt1 || dst->format == kGfxFormatDxt5) {
    Log_Print("gfx: cannot convert a texture to a compressed format");
    return;
  }
  // Kept between calls to reuse its capacity, so two conversions must not run at once.
  static std::vector<uint32_t> argb;
  ConvertToArgb(src, argb);
  const int64_t sw = src->width, sh = src->height, dw = dst->width, dh = dst->height;
  uint8_t* out = dst->levels[0][0].data();
  const bool bump = dst->format == kGfxFormatBump;
  for (int64_t i = 0; i < dh; ++i) {
    // Nearest-texel scaling: from 4 rows to 8, destination rows 0 to 7 read 0, 0, 1, 1, 2, 2, 3,
    // 3. Columns work the same way.
    const int64_t si = sh * i / dh;
    for (int64_t j = 0; j < dw; ++j) {
      const uint32_t word = argb[static_cast<size_t>(si * sw + sw * j / dw)];
      const size_t at = static_cast<size_t>(i * dw + j);
      if (bump) {
        out[at * 3] = static_cast<uint8_t>(word);
        out[at * 3 + 1] = static_cast<uint8_t>(word >> 8);
        out[at * 3 + 2] = static_cast<uint8_t>(word >> 16);
      } else {
        std::memcpy(out + at * 4, &word, 4);
      }
    }
  }
  dst->dirty = 1;
}

}  // namespace

void Gfx_CopyTexture(GfxTexture* destination, GfxTexture* source) {
  GfxTexture* dst = Gfx_ResolveCube(destination);
  GfxTexture* src = Gfx_ResolveCube(source);
  if (!dst || !src) return;
  // Noted before filling, so that a source which had no levels in memory is returned to that state
  // after the copy.
  const bool sourceLetGo = src != dst && src->fill && src->levels[0][0].empty();
  if (!Gfx_FillTextureLevels(src) || !Gfx_FillTextureLevels(dst)) return;
  ForgetFill(dst);
  CopyLevels(dst, src);
  if (sourceLetGo) Gfx_LetGoTextureLevels(src);
}

void Gfx_GenerateMipmaps(GfxTexture* texture) {
  GfxTexture* t = Gfx_ResolveCube(texture);
  // Only the four-byte formats are averaged here, as the filter works on separate bytes.
  if (!t || (t->format != kGfxFormatX8R8G8B8 && t->format != kGfxFormatA8R8G8B8)) return;
  if (!Gfx_FillTextureLevels(t)) return;
  ForgetFill(t);
  // Each level is made from the one before it, so the order must run from large to small.
  for (int32_t i = 1; i < t->mipCount; ++i) {
    const int32_t pw = std::max(1, t->width >> (i - 1)), ph = std::max(1, t->height >> (i - 1));
    const int32_t cw = std::max(1, t->width >> i), ch = std::max(1, t->height >> i);
    const uint8_t* prev = t->levels[0][i - 1].data();
    uint8_t* cur = t->levels[0][i].data();
    for (int32_t y = 0; y < ch; ++y) {
      // Clamping lets a side of 1 use its only row twice. With an odd side the last row is not
      // read: 5 rows shrink to 2, taken from rows 0 to 3.
      const int32_t y0 = std::min(2 * y, ph - 1), y1 = std::min(2 * y + 1, ph - 1);
      for (int32_t x = 0; x < cw; ++x) {
        const int32_t x0 = std::min(2 * x, pw - 1), x1 = std::min(2 * x + 1, pw - 1);
        const uint8_t* a = prev + (static_cast<size_t>(y0) * pw + x0) * 4;
        const uint8_t* b = prev + (static_cast<size_t>(y0) * pw + x1) * 4;
        const uint8_t* c = prev + (static_cast<size_t>(y1) * pw + x0) * 4;
        const uint8_t* d = prev + (static_cast<size_t>(y1) * pw + x1) * 4;
        uint8_t* o = cur + (static_cast<size_t>(y) * cw + x) * 4;
        // The 2 rounds to nearest: 10, 11, 11 and 11 sum to 43, and 45 >> 2 gives 11.
        for (int k = 0; k < 4; ++k) o[k] = static_cast<uint8_t>((a[k] + b[k] + c[k] + d[k] + 2) >> 2);
      }
    }
  }
  t->dirty = 1;
}

int32_t Gfx_GetMipCount(GfxTexture* texture) {
  const GfxTexture* t = Gfx_ResolveCube(texture);
  return t ? t->mipCount : 0;
}

GfxTexture* Gfx_GetTextureFace(GfxTexture* texture, int32_t face) {
  GfxTexture* t = Gfx_ResolveCube(texture);
  if (!t || face < 0 || face > 5) return nullptr;
  // A plain texture has no face entries, so it stands for each of its own faces.
  return t->faces[face] ? t->faces[face] : t;
}

void Gfx_SetTextureReplacement(GfxTexture* texture, GfxTexture* replacement) {
  GfxTexture* t = Gfx_ResolveCube(texture);
  replacement = Gfx_ResolveCube(replacement);
  if (!t || t->replacement == replacement) return;
  // Draws already recorded must run with the replacement that was current when they were made.
  Gfx_Flush();
  GfxTexture* old = t->replacement;
  // Unhooked before the release. The old replacement belongs to this texture and is freed here, so
  // callers must not keep using it.
  t->replacement = nullptr;
  if (old) {
    // The new one must not go down with the old one it was hanging off.
    if (old->replacement == replacement) old->replacement = nullptr;
    Gfx_ReleaseTexture(old);
  }
  t->replacement = replacement;
}

void Gfx_SetMenuDotReplacement(GfxTexture* texture) {
  GfxTexture* t = Gfx_ResolveCube(texture);
  // Only square textures of side 16 or 32 without a replacement qualify, so a repeated call
  // changes nothing.
  if (!t || t->replacement || t->width != t->height || (t->width != 16 && t->width != 32)) return;
  GfxTexture* dot = Gfx_CreateTexture(t->width, t->height, t->format, 1, kGfxTexMenuDot);
  if (!dot) return;
  Gfx_CopyTexture(dot, t);
  Gfx_SetTextureReplacement(t, dot);
}

// The menu-dot copy is the one kind with no texel inset; at its own size it samples texel centres.
void Gfx_UsePixelExactCopy(GfxTexture* texture) { Gfx_SetMenuDotReplacement(texture); }

float Gfx_GetTexelOffset(GfxTexture* texture) {
  const GfxTexture* t = Gfx_ResolveCube(texture);
  if (!t) return 0.5f;
  const GfxTexture* k = t->replacement ? t->replacement : t;
  if (k->flags & kGfxTexMenuDot) return 0.0f;
  if (!(k->flags & (kGfxTexDistanceField | kGfxTexVectorIcon))) return 0.5f;
  // A replacement 256 wide over a texture 64 wide has ratio 4, giving an offset of 0.125. A
  // narrower one has ratio 0 and falls back to 0.5 instead of dividing by zero.
  const int32_t ratio = k->width / t->width;
  return ratio == 0 ? 0.5f : 0.5f / static_cast<float>(ratio);
}

uint32_t Gfx_GetReplacementScale(GfxTexture* texture) {
  const GfxTexture* t = Gfx_ResolveCube(texture);
  if (!t) return 0;
  const GfxTexture* k = t->replacement ? t->replacement : t;
  // Zero means no scalable replacement is in use; a distance field or vector icon gives its
  // whole-number width ratio.
  if (!(k->flags & (kGfxTexDistanceField | kGfxTexVectorIcon)) || t->width <= 0) return 0;
  return static_cast<uint32_t>(k->width / t->width);
}

// ---- Vertex buffers ----

namespace {
// Below this calloc is as good: small blocks share pages anyway.
constexpr size_t kFreshPagesFrom = 64 * 1024;
}  // namespace

void* Gfx_AllocZeroed(size_t bytes) {
  if (bytes == 0) bytes = 1;
#if defined(__unix__) || defined(__APPLE__)
  if (bytes >= kFreshPagesFrom) {
    // Anonymous mappings arrive zeroed and take memory only as pages are touched.
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
  }
#endif
  return std::calloc(bytes, 1);
}

void Gfx_FreeZeroed(void* p, size_t bytes) {
  if (!p) return;
  if (bytes == 0) bytes = 1;
#if defined(__unix__) || defined(__APPLE__)
  // The size picks the matching way to free, so it must be the one passed to Gfx_AllocZeroed:
  // 65536 bytes were mapped, 65535 came from calloc.
  if (bytes >= kFreshPagesFrom) {
    munmap(p, bytes);
    return;
  }
#endif
  std::free(p);
}

GfxVertexBuffer* Gfx_CreateVertexBuffer(uint32_t vertexCount) {
  if (vertexCount > kMaxVertexBufferVertices) {
    Log_Print("gfx: vertex buffer of %u vertices refused (at most %u)", vertexCount, kMaxVertexBufferVertices);
    return nullptr;
  }
  try {
    GfxVertexBuffer* b = new GfxVertexBuffer();
    b->vertices.resize(vertexCount);  // fresh zero pages, untouched until written
    return b;
  } catch (const std::bad_alloc&) {
    Log_Print("gfx: out of memory for a vertex buffer of %u vertices", vertexCount);
    return nullptr;
  }
}

GfxModelVertex* Gfx_LockVertexBuffer(GfxVertexBuffer* buffer) {
  if (!buffer) return nullptr;
  // Recorded draws can refer to the buffer in place, so they must run before the caller overwrites
  // its vertices.
  if (buffer->batchId == gnGfxBatch) Gfx_Flush();
  // Raised after the flush, so the flushed draws still go out under the old version.
  ++buffer->version;
  buffer->lockFrame = gnGfxFrame;
  return buffer->vertices.data();
}

// Nothing is left to do, because the lock already raised the version.
void Gfx_UnlockVertexBuffer(GfxVertexBuffer*) {}

void Gfx_ReleaseVertexBuffer(GfxVertexBuffer* buffer) {
  if (!buffer) return;
  // Flush first, then let the executor drop its side while the buffer still exists, then free it.
  if (buffer->batchId == gnGfxBatch) Gfx_Flush();
  if (GfxExecutor* e = Gfx_GetExecutor()) e->ReleaseVertexBuffer(buffer);
  delete buffer;
}

// ---- Read-back ----

bool Gfx_ReadFramebuffer(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out) {
  if (!out || width <= 0 || height <= 0 || width > kGfxMaxTextureSize || height > kGfxMaxTextureSize) {
    Log_Print("gfx: read-back of %dx%d refused", width, height);
    return false;
  }
  // Collects finished results before the request below is overwritten.
  if (GfxExecutor* e = Gfx_GetExecutor()) e->PollReadbacks(gsGfxReadback);
  GfxReadback& r = gsGfxReadback;
  r.requested = 1;
  r.x = x;
  r.y = y;
  r.width = width;
  r.height = height;
  const size_t words = static_cast<size_t>(width) * static_cast<size_t>(height);
  // False is normal on a first call. The request stays filed, so the caller asks again on a later
  // frame with the same size.
  if (!r.ready || r.resultWidth != width || r.resultHeight != height || r.pixels.size() < words) return false;
  std::memcpy(out, r.pixels.data(), words * sizeof(uint32_t));
  return true;
}
