// The device layer's resources: device textures of game texture records, the per-texel
// work on locked textures, the vertex pool and the releases of a mode change.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/cleanup.h"
#include "gfx/device/device_internal.h"
#include "gfx_test_support.h"
#include "host/host.h"

namespace {

// A mode set and the device set up, as after the first mode change of the game.
class DeviceResourcesTest : public gfxtest::GfxTest {
 protected:
  // The order matters: a mode set alone leaves no texture formats, and Device_ResetRenderState
  // makes them available again. After both, the vertex pool exists too, which the pool test relies
  // on.
  void SetUp() override {
    GfxTest::SetUp();
    Device_ResetLayer();
    depth_ = Cleanup_GetDepth();
    ASSERT_TRUE(Device_SetMode(640, 480, 32));
    Device_ResetRenderState();
  }
  void TearDown() override {
    Cleanup_Unwind(depth_);
    Device_ResetLayer();
    GfxTest::TearDown();
  }
  // A record in a slot of the table, as the texture loader makes it.
  static TextureSurface* NewSurface(int32_t slot, int32_t w, int32_t h, uint32_t flags) {
    // The record belongs to the slot table from here on. The slot must be empty, since an earlier
    // record in it would be overwritten without being freed.
    auto* s = static_cast<TextureSurface*>(Util_Alloc(sizeof(TextureSurface)));
    s->slotIndex = slot;
    gpDeviceResources->textureSlots[slot] = s;
    s->CreateDeviceTexture(w, h, flags);
    return s;
  }
  static void PutTexels(TextureSurface* s, const std::vector<uint32_t>& argb) {
    GfxSurfaceDesc d{};
    ASSERT_TRUE(Gfx_LockTexture(s->texture, 0, 0, &d));
    // Guards the memcpy against a vector that does not match the texture. As in any void helper, a
    // failed ASSERT leaves only this function and the test goes on.
    ASSERT_EQ(argb.size() * 4, s->texture->levels[0][0].size());
    std::memcpy(d.data, argb.data(), argb.size() * 4);
  }
  // Reads the stored texels directly, without a lock, so neither the lock count nor the dirty mark
  // is disturbed by looking.
  static std::vector<uint32_t> Texels(const GfxTexture* t) {
    std::vector<uint32_t> out(t->levels[0][0].size() / 4);
    std::memcpy(out.data(), t->levels[0][0].data(), out.size() * 4);
    return out;
  }
  int depth_ = 0;
};

TEST_F(DeviceResourcesTest, DeviceTextureLevelsFormatsAndFlags) {
  const struct {
    int32_t w, h;
    // More than one level takes 0x10 in the game flags and one of the two low display flags;
    // without either there is a single level. Orientation does not matter (256 x 64 and 64 x 256
    // both give 3), but small sizes give fewer: 12 x 4 has 2 and 6 x 6 has 1.
    uint32_t gameFlags, displayFlags;
    int32_t levels;
    // 0x01 alone selects the format with alpha, but 0x2000, 0x4000 and 0x20 take precedence over
    // it. With none of them the format is X8R8G8B8, also for render targets.
    uint32_t format, frontEndFlags;
  } cases[] = {
      {256, 64, 0x10, 0x01, 3, kGfxFormatX8R8G8B8, 0},
      {64, 256, 0x10, 0x02, 3, kGfxFormatX8R8G8B8, 0},
      {6, 6, 0x10, 0x01, 1, kGfxFormatX8R8G8B8, 0},
      {12, 4, 0x10, 0x01, 2, kGfxFormatX8R8G8B8, 0},
      {256, 64, 0x10, 0x00, 1, kGfxFormatX8R8G8B8, 0},
      {256, 64, 0x00, 0x03, 1, kGfxFormatX8R8G8B8, 0},
      {16, 16, 0x2001, 0, 1, kGfxFormatDxt5, 0},
      {16, 16, 0x4001, 0, 1, kGfxFormatDxt1, 0},
      {16, 16, 0x21, 0, 1, kGfxFormatBump, 0},
      {16, 16, 0x01, 0, 1, kGfxFormatA8R8G8B8, 0},
      {16, 16, 0x200, 0, 1, kGfxFormatX8R8G8B8, kGfxTexRenderTarget | kGfxTexCube},
      {16, 16, 0x0E, 0, 1, kGfxFormatX8R8G8B8, kGfxTexRenderTarget | 0x4 | 0x8},
  };
  gsDisplaySettings.bitsPerPixel = 32;
  for (const auto& c : cases) {
    gsDisplaySettings.flags = c.displayFlags;
    TextureSurface s{};
    // A value that creation must overwrite: the fields are compared with 0 below.
    s.extra = 99;
    s.CreateDeviceTexture(c.w, c.h, c.gameFlags);
    ASSERT_NE(s.texture, nullptr);
    EXPECT_EQ(s.texture->mipCount, c.levels) << c.w << "x" << c.h << " flags " << c.gameFlags;
    EXPECT_EQ(s.texture->format, c.format) << c.gameFlags;
    EXPECT_EQ(s.texture->flags, c.frontEndFlags) << c.gameFlags;
    const auto fields = std::tuple<int32_t, int32_t, int32_t, uint32_t>(s.width, s.height, s.bitsPerTexel, s.extra);
    EXPECT_EQ(fields, std::make_tuple(c.w, c.h, 32, 0u));
    // This record is on the stack and in no slot, so the texture has to be released by hand.
    Gfx_ReleaseTexture(s.texture);
  }

  // Before a mode set there is no format to create in; a mode set clears the table.
  Device_SetMode(640, 480, 32);
  // Unlike SetUp, no Device_ResetRenderState follows the mode set, so creation is refused with a
  // message and leaves the texture null.
  TextureSurface s{};
  testing::internal::CaptureStderr();
  s.CreateDeviceTexture(8, 8, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "gfx: texture 8x8 refused: no display mode set\n");
  EXPECT_EQ(s.texture, nullptr);
}

TEST_F(DeviceResourcesTest, AlphaRemapWithBackupAndRestore) {
  TextureSurface* s = NewSurface(0, 2, 2, 0x01);
  const std::vector<uint32_t> original = {0x00102030u, 0xFF405060u, 0x80708090u, 0x07A0B0C0u};
  PutTexels(s, original);
  s->texture->dirty = 0;

  // Each key sees what the keys before it made of the byte.
  Device_RemapTextureAlpha(s, 0, 255, 255, 0, 7, 9, 5);
  // The pairs are 0 to 255, 255 to 0 and 7 to 9, applied in turn. Alpha 0x00 becomes 0xFF and then
  // 0x00 again, 0xFF becomes 0x00, 0x07 becomes 0x09, and 0x80 matches no key.
  EXPECT_EQ(Texels(s->texture), (std::vector<uint32_t>{0x00102030u, 0x00405060u, 0x80708090u, 0x09A0B0C0u}));
  EXPECT_EQ(s->texture->dirty, 1);
  EXPECT_EQ(gsDeviceCounters.backupCount, 1);
  ASSERT_NE(gaTextureBackups[5].texture, nullptr);
  EXPECT_EQ(Texels(gaTextureBackups[5].texture), original);

  // A second remap keeps the first backup; restoring brings the original back.
  Device_RemapTextureAlpha(s, 0, 1, 2, 3, 4, 5, 5);
  EXPECT_EQ(gsDeviceCounters.backupCount, 1);
  // The second remap turned the two zero alphas into 1. Had it taken a new backup, this would
  // bring back the once-remapped texels and not the original.
  s->RestoreBackup(5);
  EXPECT_EQ(Texels(s->texture), original);

  // Without an alpha channel nothing changes, but the texture is sent again.
  TextureSurface* opaque = NewSurface(1, 2, 2, 0);
  PutTexels(opaque, original);
  opaque->texture->dirty = 0;
  Device_RemapTextureAlpha(opaque, 0, 255, 255, 0, 7, 9, 6);
  EXPECT_EQ(Texels(opaque->texture), original);
  EXPECT_EQ(opaque->texture->dirty, 1);

  testing::internal::CaptureStderr();
  // 64 and -1 lie just outside the valid slots. The key 0x80 does occur in the texture, so the
  // unchanged texels prove that the refusal comes before the remap.
  Device_RemapTextureAlpha(s, 0x80, 0, 0, 0, 0, 0, 64);
  s->RestoreBackup(-1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "gfx: texture backup slot 64 refused (0 to 63)\ngfx: texture backup slot -1 refused (0 to 63)\n");
  EXPECT_EQ(Texels(s->texture), original);
}

TEST_F(DeviceResourcesTest, WritePixelWritesOnlyInsideALockedRectangle) {
  TextureSurface* s = NewSurface(0, 4, 2, 0x01);
  PutTexels(s, std::vector<uint32_t>(8, 0x40C86400u));
  Texture_WritePixel(s, 0, 0, 1, 2, 3, 255);
  EXPECT_EQ(Texels(s->texture)[0], 0x40C86400u) << "not locked: nothing";

  // Both corners are inclusive: (0, 0)-(3, 1) covers the whole 4 x 2 texture. Locks do not nest,
  // so one unlock ends this one although it was asked for twice.
  GfxSurfaceDesc* lock = Texture_LockRect(s, 0, 0, 3, 1);
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(Texture_LockRect(s, 0, 0, 3, 1), lock) << "a second lock keeps the first";
  s->texture->dirty = 0;
  Texture_WritePixel(s, 1, 0, 0x12, 0x34, 0x56, 255);
  // a = 51 / 255 = 0.2: 200 * 0.8 + 0 * 0.2 = 160, 100 * 0.8 + 255 * 0.2 = 131, 0 * 0.8 + 50 * 0.2 = 10
  Texture_WritePixel(s, 2, 1, 0, 255, 50, 51);
  // One step outside on each side. Without the column check, (4, 0) would land on the first texel
  // of the second row; (0, 2) would run past the last texel.
  for (auto [x, y] : {std::pair{4, 0}, std::pair{0, 2}, std::pair{-1, 0}, std::pair{0, -1}}) {
    Texture_WritePixel(s, x, y, 9, 9, 9, 255);
  }
  std::vector<uint32_t> expected(8, 0x40C86400u);
  expected[1] = 0xFF123456u;
  // Texel (2, 1) is index 1 * 4 + 2. The blend applies to the colours only: the alpha becomes
  // 0xFF, neither the old 0x40 nor the source's 51.
  expected[6] = 0xFFA0830Au;
  EXPECT_EQ(Texels(s->texture), expected);
  EXPECT_EQ(Device_GetTexelRed(lock, 1, 0), 0x12);
  EXPECT_EQ(Device_GetTexelAlpha(lock, 0, 0), 0x40);
  Texture_UnlockRect(s);
  EXPECT_EQ(s->texture->dirty, 1);
  EXPECT_EQ(Device_GetLockCount(), 0);

  // From a corner the coordinates count from there and stop at the texture's edge.
  lock = Texture_LockRect(s, 2, 1, 9, 9);
  ASSERT_NE(lock, nullptr);
  // The far corner is clamped from (9, 9) to (3, 1): 3 - 2 + 1 = 2 wide and 1 - 1 + 1 = 1 high.
  EXPECT_EQ(std::pair(lock->width, lock->height), std::pair(2, 1));
  // Relative to the corner (2, 1) this is texel (3, 1), index 7.
  Texture_WritePixel(s, 1, 0, 0xAA, 0xBB, 0xCC, 255);
  testing::internal::CaptureStderr();
  Texture_WritePixel(s, 2, 0, 0xAA, 0xBB, 0xCC, 255);
  // A read outside the rectangle returns 0 and logs, so 0 alone does not tell a caller that the
  // position was valid.
  EXPECT_EQ(Device_GetTexelRed(lock, 0, 1), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("gfx: texel write at (2, 0) refused"), std::string::npos) << err;
  EXPECT_NE(err.find("gfx: texel read at (0, 1) outside"), std::string::npos) << err;
  Texture_UnlockRect(s);
  expected[7] = 0xFFAABBCCu;
  EXPECT_EQ(Texels(s->texture), expected);

  // A smaller rectangle stops at its own far corner.
  lock = Texture_LockRect(s, 1, 0, 2, 0);
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(std::pair(lock->width, lock->height), std::pair(2, 1));
  Texture_WritePixel(s, 1, 0, 0x11, 0x22, 0x33, 255);
  // This and the next write would hit texels 3 and 5, which lie inside the texture; only the check
  // against the locked rectangle stops them.
  Texture_WritePixel(s, 2, 0, 0x11, 0x22, 0x33, 255);
  Texture_WritePixel(s, 0, 1, 0x11, 0x22, 0x33, 255);
  Texture_UnlockRect(s);
  expected[2] = 0xFF112233u;
  EXPECT_EQ(Texels(s->texture), expected);

  testing::internal::CaptureStderr();
  // A near corner outside the texture is refused, while a far corner outside is clamped.
  EXPECT_EQ(Texture_LockRect(s, 4, 0, 4, 0), nullptr);
  EXPECT_EQ(Texture_LockRect(s, 2, 1, 1, 1), nullptr) << "corners swapped";
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "gfx: surface lock of (4, 0)-(4, 0) refused on a 4x2 texture\n"
            "gfx: surface lock of (2, 1)-(1, 1) refused on a 4x2 texture\n");
  EXPECT_EQ(Device_GetLockCount(), 0);
}

TEST_F(DeviceResourcesTest, TexelWorkRefusesSurfacesOfOtherFormats) {
  // A DXT1 texture of 4 x 4 holds 8 bytes: a 32-bit texel write would run past them.
  TextureSurface* dxt = NewSurface(0, 4, 4, 0x4000);
  ASSERT_EQ(dxt->texture->format, kGfxFormatDxt1);
  // A copy, so the bytes can be compared after the refused write.
  const std::vector<uint8_t> before = dxt->texture->levels[0][0];
  // Locking a compressed texture as a whole is allowed; a part of it is refused below.
  ASSERT_NE(Texture_LockRect(dxt, 0, 0, 3, 3), nullptr);
  testing::internal::CaptureStderr();
  Texture_WritePixel(dxt, 3, 3, 1, 2, 3, 255);
  // A second record is needed because `dxt` is still locked, and locking it again would just
  // return the lock it has.
  TextureSurface* other = NewSurface(1, 4, 4, 0x4000);
  EXPECT_EQ(Texture_LockRect(other, 1, 1, 3, 3), nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("gfx: texel write at (3, 3) refused"), std::string::npos) << err;
  EXPECT_NE(err.find("gfx: surface lock of (1, 1)-(3, 3) refused"), std::string::npos) << err;
  EXPECT_EQ(dxt->texture->levels[0][0], before);
  Texture_UnlockRect(dxt);

  // A bump map needs 32-bit heights covering the destination.
  TextureSurface* bump = NewSurface(2, 4, 4, 0x20);
  testing::internal::CaptureStderr();
  dxt->MakeBumpMap(bump);
  TextureSurface* small = NewSurface(3, 2, 2, 0x01);
  small->MakeBumpMap(bump);
  const std::string bumpErr = testing::internal::GetCapturedStderr();
  EXPECT_NE(bumpErr.find("gfx: bump map refused: source of 0 bits"), std::string::npos) << bumpErr;
  EXPECT_NE(bumpErr.find("gfx: bump map refused: 2x2 source for a 4x4 destination"), std::string::npos) << bumpErr;
}

// Each texel stores how far its red value is from the right and the lower neighbour, as absolute
// differences, followed by the source alpha. Past the last column or row the neighbour is the
// first one.
TEST_F(DeviceResourcesTest, BumpMapsFromRedHeightsWrapAtTheEdges) {
  TextureSurface* heights = NewSurface(0, 4, 2, 0x01);
  // Red 0, 10, 20, 40 along each row; the second row 5 higher; alpha = luminance.
  PutTexels(heights, {0x11000000u, 0x220A0000u, 0x33140000u, 0x44280000u, 0x55050000u, 0x660F0000u, 0x77190000u,
                      0x882D0000u});
  for (uint32_t flags : {0x20u, 0x00u}) {
    // Slot 2 for the bump format and slot 1 for the plain one; slot 0 holds the heights. The bump
    // format packs 3 bytes per texel, the plain one 4 with the last byte 0.
    TextureSurface* out = NewSurface(1 + static_cast<int32_t>(flags != 0), 4, 2, flags);
    out->texture->dirty = 0;
    heights->texture->dirty = 0;
    heights->MakeBumpMap(out);
    const int bytes = flags ? 3 : 4;
    // From 0, 10, 20, 40: |0 - 10| = 10, |10 - 20| = 10, |20 - 40| = 20, and the last wraps to the
    // first, |40 - 0| = 40. With two rows the vertical neighbour is the other row, so every dv is
    // 5.
    const uint8_t du[8] = {10, 10, 20, 40, 10, 10, 20, 40};
    const uint8_t dv[8] = {5, 5, 5, 5, 5, 5, 5, 5};
    const std::vector<uint8_t>& texels = out->texture->levels[0][0];
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(texels[i * bytes], du[i]) << i;
      EXPECT_EQ(texels[i * bytes + 1], dv[i]) << i;
      EXPECT_EQ(texels[i * bytes + 2], 0x11 * (i + 1)) << i;
      if (bytes == 4) {
        EXPECT_EQ(texels[i * bytes + 3], 0) << i;
      }
    }
    EXPECT_EQ(out->texture->dirty, 1);
    // Making a bump map marks the source for sending again as well, not just the destination.
    EXPECT_EQ(heights->texture->dirty, 1);
  }

  TextureSurface* uniform = NewSurface(3, 4, 4, 0x01);
  PutTexels(uniform, std::vector<uint32_t>(16, 0xFFFF0000u));
  TextureSurface* flat = NewSurface(4, 4, 4, 0x20);
  uniform->MakeBumpMap(flat);
  // Equal heights give no slope, also across the wrapped edges. The third byte carries the source
  // alpha and is not compared here.
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(flat->texture->levels[0][0][i * 3], 0);
    EXPECT_EQ(flat->texture->levels[0][0][i * 3 + 1], 0);
  }
}

TEST_F(DeviceResourcesTest, VertexPoolIsCreatedAndFreedWhole) {
  DeviceResources& r = *gpDeviceResources;
  ASSERT_NE(r.vertexPool[0], nullptr);
  for (const GfxVertexBuffer* b : r.vertexPool) ASSERT_EQ(b->vertices.size(), 2000u);
  EXPECT_EQ(r.sceneBuffer->vertices.size(), 6144u);
  EXPECT_EQ(r.largeBuffer->vertices.size(), 28800u);
  EXPECT_EQ(r.tinyBuffer->vertices.size(), 1u);
  // Only the pool is counted, 100 * 2000 * 48 bytes; the scene, large and tiny buffers are not
  // part of the total.
  EXPECT_EQ(gsDeviceCounters.vertexBytes, 9600000u);

  // Creating it again replaces the pool instead of losing it (the leak check would say).
  r.vertexPoolFill[3] = 77;
  Device_CreateVertexPool();
  // The fill mark of 77 belonged to the old buffer. Keeping it would make the new, empty buffer
  // look partly used.
  EXPECT_EQ(r.vertexPoolFill[3], 0);
  EXPECT_EQ(gsDeviceCounters.vertexBytes, 9600000u);

  Device_FreeVertexBuffers();
  for (const GfxVertexBuffer* b : r.vertexPool) EXPECT_EQ(b, nullptr);
  EXPECT_EQ(r.sceneBuffer, nullptr);
  EXPECT_EQ(r.tinyBuffer, nullptr);
  EXPECT_EQ(gsDeviceCounters.vertexBytes, 0u);
}

TEST_F(DeviceResourcesTest, ReleasingTexturesLeavesNoRecordPointingAtThem) {
  TextureSurface* owner = NewSurface(0, 8, 8, 0);
  // A copy shares its original's texture and keeps its slot index.
  auto* copy = static_cast<TextureSurface*>(Util_Alloc(sizeof(TextureSurface)));
  *copy = *owner;
  // Slot 1 now holds a record whose slot index says 0. The release has to clear the pointer in
  // both, yet release the shared texture once.
  gpDeviceResources->textureSlots[1] = copy;
  // Mapping 0 to 0 changes no texel; the call is made for the backup texture it leaves in backup
  // slot 0.
  Device_RemapTextureAlpha(owner, 0, 0, 0, 0, 0, 0, 0);
  auto* set = static_cast<EnvironmentSet*>(Util_Alloc(sizeof(EnvironmentSet)));
  gpDeviceResources->environmentSets[2] = set;
  gsDeviceCounters.environmentSetCount = 1;
  set->faces[0].CreateDeviceTexture(16, 16, 0x200);
  // The other five faces refer to the cube texture of face 0 and create nothing themselves.
  for (int f = 1; f < 6; ++f) set->faces[f].texture = Gfx_GetTextureFace(set->faces[0].texture, f);
  gsDeviceCounters.textureBytes = 5 * 1024;
  EXPECT_EQ(Device_GetTextureMemoryKb(), 5);
  // The owner's texture, its backup and the cube texture. The copy and the cube faces add none.
  ASSERT_EQ(gaGfxTextures.size(), 3u);
  // The far corner is clamped to the 8 x 8 texture. The lock is left open on purpose so that the
  // release has one to drop.
  ASSERT_NE(Texture_LockRect(owner, 0, 0, 4095, 4095), nullptr);

  // Releases the textures but keeps the records, which can therefore still be read below.
  EXPECT_EQ(Device_ReleaseTextures(), 1);
  EXPECT_TRUE(gaGfxTextures.empty());
  EXPECT_EQ(owner->texture, nullptr);
  EXPECT_EQ(copy->texture, nullptr);
  EXPECT_EQ(gaTextureBackups[0].texture, nullptr);
  for (const TextureSurface& face : set->faces) EXPECT_EQ(face.texture, nullptr);
  EXPECT_EQ(gsDeviceCounters.backupCount, 0);
  EXPECT_EQ(Device_GetTextureMemoryKb(), 0);
  EXPECT_EQ(Device_GetLockCount(), 0) << "no lock may point into a freed texture";

  // This step frees the records themselves: `owner`, `copy` and `set` must not be used after it,
  // and only the tables are checked.
  EXPECT_EQ(Device_FreeTextureRecords(), 1);
  EXPECT_EQ(gpDeviceResources->textureSlots[0], nullptr);
  EXPECT_EQ(gpDeviceResources->textureSlots[1], nullptr);
  EXPECT_EQ(gpDeviceResources->environmentSets[2], nullptr);
  EXPECT_EQ(gsDeviceCounters.environmentSetCount, 0);
}

// The value 128 is neutral. Brightness subtracts it (138 gives 10, 0 gives -128) and contrast
// divides by it (192 / 128 = 1.5). These quotients are exact in a float, so plain equality is
// enough.
TEST(DeviceColourAdjustment, BrightnessOffsetsAndContrastScales) {
  Device_SetBrightnessA(138);
  Device_SetBrightnessB(0);
  EXPECT_EQ(gnDeviceBrightnessA, 10);
  EXPECT_EQ(gnDeviceBrightnessB, -128);
  EXPECT_EQ(Device_SetContrastA(192), 1.5f);
  EXPECT_EQ(Device_SetContrastB(128), 1.0f);
  EXPECT_EQ(gfDeviceContrastA, 1.5f);
  // No fixture cleans up here, so the test itself puts the neutral values back for those that
  // follow.
  DeviceResources_ResetState();
  EXPECT_EQ(gnDeviceBrightnessA, 0);
  EXPECT_EQ(gfDeviceContrastA, 1.0f);
}

}  // namespace
