// Device layer: the resource record, the game texture records' device textures, the
// per-texel work on locked textures, the vertex pool and the release at a mode change.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/fxround.h"
#include "gfx/device/device_internal.h"
#include "gfx/gfx_internal.h"
#include "host/log.h"
#include "host/util.h"

// Owns the graphics resources behind the game's texture records and does the per-texel work on
// them. Device_BuildTextureFormats files the front end's formats, CreateDeviceTexture picks from
// them, and Texture_LockRect enters a surface in a small lock table that Texture_WritePixel
// searches. Releasing has two stages: Device_ReleaseTextures frees the textures and leaves the
// records standing, then Device_FreeTextureRecords frees the records, so the second must not run
// first. Both drop the table's locks on surfaces that are going away.
DeviceResources gsDeviceResources;
DeviceResources* gpDeviceResources = &gsDeviceResources;
DeviceCounters gsDeviceCounters;
int32_t gnTextureCount = 0;
// Copies of textures taken before their alpha was remapped. A null texture marks a free slot; the
// records are static and are never passed to Util_Free.
TextureSurface gaTextureBackups[kDeviceTextureBackups];
// The format pointers in gsDeviceResources point into this array, so its entries must stay where
// they are.
DeviceTextureFormat gaDeviceTextureFormats[5];
int32_t gnDeviceBrightnessA = 0;
int32_t gnDeviceBrightnessB = 0;
float gfDeviceContrastA = 1.0f;
float gfDeviceContrastB = 1.0f;

namespace {

// The game locks one surface at a time; a little room for nesting.
constexpr int32_t kMaxLocks = 4;

struct SurfaceLock {
  TextureSurface* surface;
  GfxSurfaceDesc desc;  // from the origin on
};

// Entries 0 to gnLockCount - 1 are in use, without gaps. Texture_LockRect hands out pointers into
// this table.
SurfaceLock gaLocks[kMaxLocks];
int32_t gnLockCount = 0;
// Refusals are logged once until DeviceResources_ResetState; texel calls run in loops and would
// otherwise flood the log.
bool gbTexelWriteRefusalLogged = false;
bool gbTexelReadRefusalLogged = false;

// Matches the record's address, not its texture: two records sharing one texture count as two
// surfaces.
SurfaceLock* FindLock(const TextureSurface* surface) {
  for (int32_t i = 0; i < gnLockCount; ++i) {
    if (gaLocks[i].surface == surface) return &gaLocks[i];
  }
  return nullptr;
}

// Closes the gap by moving later entries down and clears the last one. Only the table changes: the
// surface is not touched, so this also works for a record already freed, and unlocking the texture
// is left to the caller.
void RemoveLockAt(int32_t i) {
  for (int32_t j = i; j + 1 < gnLockCount; ++j) gaLocks[j] = gaLocks[j + 1];
  --gnLockCount;
  gaLocks[gnLockCount] = SurfaceLock{};
}

// Locks whose surface or texture is gone would point into freed memory.
void DropLocksWhere(bool (*gone)(const TextureSurface*)) {
  // Runs backwards because a removal shifts the later entries down; those have been checked
  // already, so none is skipped.
  for (int32_t i = gnLockCount - 1; i >= 0; --i) {
    if (gone(gaLocks[i].surface)) RemoveLockAt(i);
  }
}

// The pitch test keeps a row's texels inside that row, which TexelAt relies on.
bool IsThirtyTwoBit(const GfxSurfaceDesc& d) { return d.format.bitCount == 32 && d.data && d.pitch >= d.width * 4; }

// Does no range check; callers test first. With a pitch of 256, texel (3, 2) is at byte 2 * 256 +
// 3 * 4 = 524.
uint8_t* TexelAt(const GfxSurfaceDesc& d, int32_t x, int32_t y) {
  return d.data + static_cast<size_t>(y) * static_cast<size_t>(d.pitch) + static_cast<size_t>(x) * 4;
}

// byte picks the channel: 0 blue, 1 green, 2 red, 3 alpha. A refused read returns 0, which the
// caller cannot tell from a stored 0.
uint8_t ReadTexelByte(const GfxSurfaceDesc* lock, int32_t x, int32_t y, int byte) {
  if (!lock || !IsThirtyTwoBit(*lock) || x < 0 || y < 0 || x >= lock->width || y >= lock->height) {
    if (!gbTexelReadRefusalLogged) {
      gbTexelReadRefusalLogged = true;
      Log_Print("gfx: texel read at (%d, %d) outside a 32-bit lock: 0", x, y);
    }
    return 0;
  }
  return TexelAt(*lock, x, y)[byte];
}

// How often v can be halved evenly: 256 gives 8, 96 gives 5, an odd number 0. Zero also gives 0
// instead of looping forever.
int32_t TrailingZeros(uint32_t v) {
  int32_t n = 0;
  while (v != 0 && (v & 1u) == 0) {
    v >>= 1;
    ++n;
  }
  return n;
}

bool ValidBackupSlot(int32_t slot) {
  if (slot >= 0 && slot < kDeviceTextureBackups) return true;
  Log_Print("gfx: texture backup slot %d refused (0 to %d)", slot, kDeviceTextureBackups - 1);
  return false;
}

// Clearing the pointer makes a second call for the same record do nothing. Other records with the
// same pointer are not updated here; Device_ReleaseTextures sees to those.
void ReleaseSurfaceTexture(TextureSurface* s) {
  if (!s->texture) return;
  Gfx_ReleaseTexture(Gfx_ResolveCube(s->texture));
  s->texture = nullptr;
}

}  // namespace

// ---- Texture formats ----

void Device_BuildTextureFormats() {
  DeviceResources& r = gsDeviceResources;
  // Cleared first, so a format the front end no longer describes stays null and
  // CreateDeviceTexture falls back to another.
  r.formatOpaque = r.formatAlpha = r.formatDxt1 = r.formatDxt5 = r.formatBump = nullptr;
  for (uint32_t f = 0; f < 5; ++f) {
    DeviceTextureFormat& d = gaDeviceTextureFormats[f];
    d.format = f;
    Gfx_DescribePixelFormat(f, &d.pixelFormat);
    const GfxPixelFormat& p = d.pixelFormat;
    // Filed by what the description says, as the old interface's enumeration did.
    if (p.fourCC == 0x31545844u) {
      r.formatDxt1 = &d;
    } else if (p.fourCC == 0x35545844u) {
      r.formatDxt5 = &d;
    } else if (p.flags & 0x40000u) {
      r.formatBump = &d;
    } else if (p.bitCount == 32 && p.alphaMask == 0xFF000000u) {
      r.formatAlpha = &d;
    } else if (p.bitCount == 32 && p.alphaMask == 0) {
      r.formatOpaque = &d;
    }
  }
}

// ---- Texture records ----

void TextureSurface::CreateDeviceTexture(int32_t w, int32_t h, uint32_t gameFlags) {
  const DeviceResources& r = gsDeviceResources;
  int32_t levels = 1;
  if ((gameFlags & 0x10u) && (gsDisplaySettings.flags & kDisplayTextureFiltering)) {
    const uint32_t larger = static_cast<uint32_t>(w > h ? w : h);
    // One to three levels, by how often the larger side halves evenly: 256 gives 8, cut to 3; 4
    // gives 2; 255 gives 0, raised to 1.
    levels = std::clamp(TrailingZeros(larger), 1, 3);
  }

  const DeviceTextureFormat* format = nullptr;
  // The first match wins: DXT5, DXT1, bump, alpha, then opaque. A wanted format that is not filed
  // falls through to the next test, so flags 0x2001 without DXT5 end up with the alpha format.
  if ((gameFlags & 0x2000u) && r.formatDxt5) {
    format = r.formatDxt5;
  } else if ((gameFlags & 0x4000u) && r.formatDxt1) {
    format = r.formatDxt1;
  } else if ((gameFlags & 0x20u) && r.formatBump) {
    format = r.formatBump;
  } else if ((gameFlags & 0x01u) && r.formatAlpha) {
    format = r.formatAlpha;
  } else {
    format = r.formatOpaque;
  }
  if (!format) {
    Log_Print("gfx: texture %dx%d refused: no display mode set", w, h);
    texture = nullptr;
    return;
  }

  uint32_t frontEndFlags = 0;
  // For a cube the game flags 0x02, 0x04 and 0x08 are not looked at.
  if (gameFlags & 0x200u) {
    frontEndFlags = kGfxTexRenderTarget | kGfxTexCube;
  } else {
    if (gameFlags & 0x04u) frontEndFlags |= kGfxTexRenderTarget;
    if (gameFlags & 0x08u) frontEndFlags |= 0x4u;
    if (gameFlags & 0x02u) frontEndFlags |= 0x8u;
  }
  // The old pointer is overwritten without being released, so a record that still owns a texture
  // must give it up first.
  texture = Gfx_CreateTexture(w, h, format->format, levels, frontEndFlags);
  extra = 0;
  width = static_cast<int16_t>(w);
  height = static_cast<int16_t>(h);
  // The display depth, whatever format was chosen: a DXT1 texture in a 32-bit mode is recorded as
  // 32.
  bitsPerTexel = static_cast<int16_t>(gsDisplaySettings.bitsPerPixel);
}

void TextureSurface::RestoreBackup(int32_t backupSlot) {
  if (!ValidBackupSlot(backupSlot)) return;
  // The backup stays in its slot, so the same original can be restored again later.
  const TextureSurface& backup = gaTextureBackups[backupSlot];
  if (texture && backup.texture) Gfx_CopyTexture(texture, backup.texture);
}

void TextureSurface::MakeBumpMap(TextureSurface* destination) {
  if (!destination || !texture || !destination->texture) return;
  GfxSurfaceDesc src{}, dst{};
  if (!Gfx_LockTexture(texture, 0, 0, &src) || !Gfx_LockTexture(destination->texture, 0, 0, &dst)) return;
  // Three or four bytes per texel are accepted for the destination; a 16-bit one gives 2 and is
  // refused below.
  const int32_t bytes = static_cast<int32_t>(dst.format.bitCount / 8);
  if (!IsThirtyTwoBit(src) || (bytes != 3 && bytes != 4) || dst.pitch < dst.width * bytes) {
    Log_Print("gfx: bump map refused: source of %u bits, destination of %u bits", src.format.bitCount,
              dst.format.bitCount);
    return;
  }
  // Heights are read at the destination's positions, so the source must cover them.
  if (src.width < dst.width || src.height < dst.height) {
    Log_Print("gfx: bump map refused: %dx%d source for a %dx%d destination", src.width, src.height, dst.width,
              dst.height);
    return;
  }
  const bool sameTexture = Gfx_ResolveCube(texture) == Gfx_ResolveCube(destination->texture);
  // Declared outside the branch because src.data points into it until the loops are done.
  std::vector<uint8_t> copy;
  if (sameTexture) {
    // Writing in place would feed finished texels back in as heights.
    copy.assign(src.data, src.data + static_cast<size_t>(src.pitch) * static_cast<size_t>(src.height));
    src.data = copy.data();
  }
  // The height is the source's red byte.
  auto heightAt = [&src](int32_t x, int32_t y) { return static_cast<int32_t>(TexelAt(src, x, y)[2]); };
  for (int32_t y = 0; y < dst.height; ++y) {
    // The last row and column take their neighbour from the opposite edge, so the slopes stay
    // continuous when the texture is tiled.
    const int32_t y1 = y + 1 < dst.height ? y + 1 : 0;
    for (int32_t x = 0; x < dst.width; ++x) {
      const int32_t x1 = x + 1 < dst.width ? x + 1 : 0;
      const int32_t h = heightAt(x, y);
      uint8_t* out = dst.data + static_cast<size_t>(y) * static_cast<size_t>(dst.pitch) +
                     static_cast<size_t>(x) * static_cast<size_t>(bytes);
      // Slopes are stored as absolute differences to the right and lower neighbours, which always
      // fit a byte. Height 100 with 130 to the right and 90 below gives 30 and 10; the direction
      // is not kept. The third byte carries the source's alpha.
      out[0] = static_cast<uint8_t>(std::abs(heightAt(x1, y) - h));
      out[1] = static_cast<uint8_t>(std::abs(heightAt(x, y1) - h));
      out[2] = TexelAt(src, x, y)[3];
      if (bytes == 4) out[3] = 0;
    }
  }
  Gfx_UnlockTexture(texture);
  Gfx_UnlockTexture(destination->texture);
}

void Device_RemapTextureAlpha(TextureSurface* surface, uint8_t key1, uint8_t value1, uint8_t key2, uint8_t value2,
                              uint8_t key3, uint8_t value3, int32_t backupSlot) {
  if (!surface || !surface->texture || !ValidBackupSlot(backupSlot)) return;
  TextureSurface& backup = gaTextureBackups[backupSlot];
  // The copy is taken only while the slot is free, and before any texel changes. Further remaps
  // with the same slot therefore keep the first original, and RestoreBackup undoes them together.
  if (!backup.texture) {
    backup.CreateDeviceTexture(surface->width, surface->height, 9);
    if (backup.texture) {
      Gfx_CopyTexture(backup.texture, surface->texture);
      ++gsDeviceCounters.backupCount;
    }
  }
  GfxSurfaceDesc d{};
  if (!Gfx_LockTexture(surface->texture, 0, 0, &d)) return;
  if (IsThirtyTwoBit(d) && d.format.alphaMask == 0xFF000000u) {
    // The record's size and the locked size may differ; the smaller of each keeps the loop inside
    // both.
    const int32_t w = std::min<int32_t>(surface->width, d.width);
    const int32_t h = std::min<int32_t>(surface->height, d.height);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        uint8_t& a = TexelAt(d, x, y)[3];
        // The tests run one after another on the updated value, so replacements can chain: with 10
        // to 20 and 20 to 30, an alpha of 10 ends as 30.
        if (a == key1) a = value1;
        if (a == key2) a = value2;
        if (a == key3) a = value3;
      }
    }
  }
  Gfx_UnlockTexture(surface->texture);
}

// ---- Locks and texels ----

GfxSurfaceDesc* Texture_LockRect(TextureSurface* surface, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (!surface || !surface->texture) return nullptr;
  // A repeated lock is not counted: the first rectangle is returned whatever was asked for, and a
  // single Texture_UnlockRect ends it.
  if (SurfaceLock* held = FindLock(surface)) return &held->desc;
  if (gnLockCount >= kMaxLocks) {
    Log_Print("gfx: surface lock refused: %d surfaces already locked", gnLockCount);
    return nullptr;
  }
  GfxSurfaceDesc d{};
  if (!Gfx_LockTexture(surface->texture, 0, 0, &d)) return nullptr;
  const int32_t bytes = static_cast<int32_t>(d.format.bitCount / 8);
  // A far corner beyond the edge still counts as whole, so callers may pass generous limits.
  const bool whole = x0 == 0 && y0 == 0 && x1 >= d.width - 1 && y1 >= d.height - 1;
  // A block-compressed texture can only be locked whole.
  if (x0 < 0 || y0 < 0 || x1 < x0 || y1 < y0 || x0 >= d.width || y0 >= d.height ||
      (!whole && (d.format.fourCC != 0 || bytes == 0))) {
    Log_Print("gfx: surface lock of (%d, %d)-(%d, %d) refused on a %dx%d texture", x0, y0, x1, y1, d.width,
              d.height);
    Gfx_UnlockTexture(surface->texture);
    return nullptr;
  }
  if (!whole) {
    // The front end locked the full level; only the description is narrowed. For (8, 4)-(23, 11)
    // with 4 bytes per texel and a pitch of 256, data moves by 4 * 256 + 8 * 4 = 1056 bytes and
    // the size becomes 16x8. The pitch stays that of the full texture.
    d.data += static_cast<size_t>(y0) * static_cast<size_t>(d.pitch) +
              static_cast<size_t>(x0) * static_cast<size_t>(bytes);
    d.width = std::min(x1 + 1, d.width) - x0;
    d.height = std::min(y1 + 1, d.height) - y0;
  }
  gaLocks[gnLockCount] = SurfaceLock{surface, d};
  // The pointer leads into the lock table, whose entries move when an earlier lock is removed; do
  // not hold it across the unlock of another surface.
  return &gaLocks[gnLockCount++].desc;
}

// Does nothing for a surface that is not in the table, so a refused lock needs no special case at
// the caller.
void Texture_UnlockRect(TextureSurface* surface) {
  for (int32_t i = gnLockCount - 1; i >= 0; --i) {
    if (gaLocks[i].surface != surface) continue;
    RemoveLockAt(i);
    if (surface && surface->texture) Gfx_UnlockTexture(surface->texture);
    return;
  }
}

int32_t Device_GetLockCount() { return gnLockCount; }

void Texture_WritePixel(TextureSurface* surface, int32_t x, int32_t y, uint8_t red, uint8_t green, uint8_t blue,
                        uint8_t alpha) {
  const SurfaceLock* lock = surface ? FindLock(surface) : nullptr;
  if (!lock) return;
  const GfxSurfaceDesc& d = lock->desc;
  // Writes outside the texture are dropped silently, as is a write without a lock; only those
  // inside the texture but outside the lock, or on another depth, are logged.
  if (x < 0 || y < 0 || x >= surface->width || y >= surface->height) return;
  if (!IsThirtyTwoBit(d) || x >= d.width || y >= d.height) {
    if (!gbTexelWriteRefusalLogged) {
      gbTexelWriteRefusalLogged = true;
      Log_Print("gfx: texel write at (%d, %d) refused: outside the %dx%d lock of %u bits", x, y, d.width, d.height,
                d.format.bitCount);
    }
    return;
  }
  uint8_t* texel = TexelAt(d, x, y);  // bytes blue, green, red, alpha
  if (alpha == 255) {
    texel[0] = blue;
    texel[1] = green;
    texel[2] = red;
    texel[3] = 255;
    return;
  }
  // Alpha 128 weighs the new colour by about 0.502: old 100 and new 200 give about 150. Alpha 0
  // keeps the colour, but the texel's own alpha still becomes 255.
  const float a = Fx_DivF(static_cast<float>(alpha), 255.0f);
  const float keep = Fx_SubF(1.0f, a);
  auto mix = [a, keep](uint8_t old, uint8_t now) {
    const float v = Fx_AddF(Fx_MulF(static_cast<float>(old), keep), Fx_MulF(static_cast<float>(now), a));
    return static_cast<uint8_t>(std::clamp<int64_t>(Fx_RoundToInt(v), 0, 255));
  };
  texel[0] = mix(texel[0], blue);
  texel[1] = mix(texel[1], green);
  texel[2] = mix(texel[2], red);
  texel[3] = 255;
}

uint8_t Device_GetTexelRed(const GfxSurfaceDesc* lock, int32_t x, int32_t y) { return ReadTexelByte(lock, x, y, 2); }
uint8_t Device_GetTexelAlpha(const GfxSurfaceDesc* lock, int32_t x, int32_t y) {
  return ReadTexelByte(lock, x, y, 3);
}

// ---- Vertex pool ----

void Device_CreateVertexPool() {
  DeviceResources& r = gsDeviceResources;
  // A pool still standing would be lost behind the new pointers.
  if (r.sceneBuffer || r.largeBuffer || r.tinyBuffer || r.vertexPool[0]) Device_FreeVertexBuffers();
  for (int32_t i = 0; i < kDeviceVertexPoolSize; ++i) {
    r.vertexPool[i] = Gfx_CreateVertexBuffer(kDevicePoolVertices);
    r.vertexPoolFill[i] = 0;
    // Counts only buffers that were really created; the three separate buffers below are not part
    // of this figure.
    if (r.vertexPool[i]) gsDeviceCounters.vertexBytes += kDevicePoolVertices * sizeof(GfxModelVertex);
  }
  r.sceneBuffer = Gfx_CreateVertexBuffer(6144);
  r.largeBuffer = Gfx_CreateVertexBuffer(28800);
  r.tinyBuffer = Gfx_CreateVertexBuffer(1);
}

void Device_FreeVertexBuffers() {
  DeviceResources& r = gsDeviceResources;
  for (GfxVertexBuffer** b : {&r.sceneBuffer, &r.largeBuffer, &r.tinyBuffer}) {
    Gfx_ReleaseVertexBuffer(*b);
    *b = nullptr;
  }
  for (int32_t i = kDeviceVertexPoolSize - 1; i >= 0; --i) {
    Gfx_ReleaseVertexBuffer(r.vertexPool[i]);
    r.vertexPool[i] = nullptr;
    r.vertexPoolFill[i] = 0;
  }
  // Device_CreateVertexPool adds to this figure, so it must return to zero with the pool.
  gsDeviceCounters.vertexBytes = 0;
}

// ---- Release ----

void Device_ReleaseTextureBackups() {
  for (TextureSurface& b : gaTextureBackups) ReleaseSurfaceTexture(&b);
  gsDeviceCounters.backupCount = 0;
  // Reads the texture pointer of every surface in the lock table, so their records must still
  // exist; this is why releasing comes before freeing records.
  DropLocksWhere([](const TextureSurface* s) { return !s->texture; });
}

int Device_ReleaseTextures() {
  DeviceResources& r = gsDeviceResources;
  gsDeviceCounters.textureBytes = 0;
  std::vector<GfxTexture*> released;
  for (int32_t i = 0; i < kDeviceTextureSlots; ++i) {
    TextureSurface* s = r.textureSlots[i];
    // Only the record whose slotIndex names its own slot owns the texture. A record in slot 7 with
    // slotIndex 3 is a copy of slot 3: it is skipped here and cleared in the loop below.
    if (!s || s->slotIndex != i || !s->texture) continue;
    released.push_back(s->texture);
    ReleaseSurfaceTexture(s);
  }
  // Copies share their original's texture: none may keep the freed pointer.
  std::sort(released.begin(), released.end());
  // Compares the freed pointers as plain values and never follows them; the sort above is what
  // binary_search requires.
  for (TextureSurface* s : r.textureSlots) {
    if (s && s->texture && std::binary_search(released.begin(), released.end(), s->texture)) s->texture = nullptr;
  }
  Device_ReleaseTextureBackups();
  for (EnvironmentSet* set : r.environmentSets) {
    if (!set) continue;
    ReleaseSurfaceTexture(&set->faces[0]);  // the cube takes its face objects with it
    for (TextureSurface& face : set->faces) face.texture = nullptr;
  }
  // Needed again after the call in Device_ReleaseTextureBackups, because the environment faces
  // lost their textures only now.
  DropLocksWhere([](const TextureSurface* s) { return !s->texture; });
  return 1;
}

int Device_FreeTextureRecords() {
  DeviceResources& r = gsDeviceResources;
  // Tells by address alone whether a surface is about to be freed: it sits in a slot or among the
  // six faces of a set. Locks on other records, such as the backups, stay.
  auto owned = [](const TextureSurface* s) {
    const DeviceResources& res = gsDeviceResources;
    for (const TextureSurface* t : res.textureSlots) {
      if (t == s) return true;
    }
    for (const EnvironmentSet* set : res.environmentSets) {
      if (set && s >= set->faces && s < set->faces + 6) return true;
    }
    return false;
  };
  for (int32_t i = gnLockCount - 1; i >= 0; --i) {
    if (owned(gaLocks[i].surface)) RemoveLockAt(i);
  }
  // The loop variable refers to the slot itself, so setting it to null clears the slot and not a
  // copy.
  for (TextureSurface*& s : r.textureSlots) {
    if (s && gnTextureCount > 0) --gnTextureCount;
    Util_Free(s);
    s = nullptr;
  }
  for (EnvironmentSet*& set : r.environmentSets) {
    if (!set) continue;
    Util_Free(set);
    set = nullptr;
    if (gsDeviceCounters.environmentSetCount > 0) --gsDeviceCounters.environmentSetCount;
  }
  return 1;
}

// ---- Colour adjustment ----

uint8_t gnDeviceTexelByteA = 0, gnDeviceTexelByteB = 0;
void Device_SetTexelByteA(uint8_t value) { gnDeviceTexelByteA = value; }
void Device_SetTexelByteB(uint8_t value) { gnDeviceTexelByteB = value; }
// Byte 128 is neutral: 0 gives -128, 128 gives 0 and 255 gives 127.
void Device_SetBrightnessA(uint8_t value) { gnDeviceBrightnessA = static_cast<int32_t>(value) - 128; }
void Device_SetBrightnessB(uint8_t value) { gnDeviceBrightnessB = static_cast<int32_t>(value) - 128; }
// Byte 128 is a factor of 1.0, 64 gives 0.5 and 255 about 1.99; the stored factor is also
// returned.
float Device_SetContrastA(uint8_t value) { return gfDeviceContrastA = Fx_MulF(static_cast<float>(value), 1.0f / 128.0f); }
float Device_SetContrastB(uint8_t value) { return gfDeviceContrastB = Fx_MulF(static_cast<float>(value), 1.0f / 128.0f); }

void DeviceResources_ResetState() {
  while (gnLockCount > 0) RemoveLockAt(gnLockCount - 1);
  // Empties the backup records without releasing their textures, so Device_ReleaseTextureBackups
  // must have run before, as it has in Device_ResetLayer.
  for (TextureSurface& b : gaTextureBackups) b = TextureSurface{};
  gnDeviceBrightnessA = gnDeviceBrightnessB = 0;
  gnDeviceTexelByteA = gnDeviceTexelByteB = 0;
  gfDeviceContrastA = gfDeviceContrastB = 1.0f;
  gbTexelWriteRefusalLogged = gbTexelReadRefusalLogged = false;
}
