// Front-end textures: creation, locks, conversion, mipmaps, the S3TC decoder (checked
// against libsquish), replacements, releases and the frame read-back.
#include <squish.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "fixtures/gfx_textures.h"
#include "gfx_test_support.h"

namespace {

using gfxtest::GfxTest;
using gfxtest::ModelVertex;

// A non-void helper cannot use ASSERT, so a refused lock is recorded as a failure and the zeroed
// descriptor still comes back, with a null data pointer. Several callers read or write through the
// result and never unlock, since they look at the level bytes directly afterwards.
GfxSurfaceDesc Lock(GfxTexture* t, int face = 0, int level = 0) {
  GfxSurfaceDesc d{};
  EXPECT_TRUE(Gfx_LockTexture(t, face, level, &d));
  return d;
}

// Fits four-byte formats alone: rows are packed (pitch is width times 4), so one copy fills level
// 0 across row ends. The list must not hold more words than the level has texels, as nothing here
// checks it.
void WriteWords(GfxTexture* t, const std::vector<uint32_t>& words) {
  GfxSurfaceDesc d = Lock(t);
  std::memcpy(d.data, words.data(), words.size() * 4);
  Gfx_UnlockTexture(t);
}

// Reads level 0 without a lock, because a lock has effects of its own: it downloads a rendered
// texture and takes a filled one away from its fill. The index counts texels across rows, y *
// width + x.
uint32_t WordAt(const GfxTexture* t, size_t index) {
  uint32_t w;
  std::memcpy(&w, t->levels[0][0].data() + index * 4, 4);
  return w;
}

TEST(GfxFormats, SizesAndDescriptors) {
  EXPECT_EQ(Gfx_BytesPerPixel(0), 4);
  EXPECT_EQ(Gfx_BytesPerPixel(1), 4);
  EXPECT_EQ(Gfx_BytesPerPixel(2), 0);
  EXPECT_EQ(Gfx_BytesPerPixel(3), 0);
  EXPECT_EQ(Gfx_BytesPerPixel(4), 3);
  EXPECT_EQ(Gfx_BytesPerPixel(5), 0);

  struct Case {
    uint32_t format;
    int w, h;
    uint32_t bytes;
    int pitch;
  };
  // Compressed sizes count 4 x 4 blocks, rounded up: 5 x 5 is 2 x 2 blocks, so format 2 at 8 bytes
  // a block gives 2 * 2 * 8 = 32 bytes and a pitch of 2 * 8 = 16. Format 4 rows are not padded to
  // four bytes: 3 texels * 3 bytes = 9.
  for (const Case& c : {Case{2, 5, 5, 32, 16}, Case{3, 5, 5, 64, 32}, Case{2, 1, 1, 8, 8}, Case{3, 8, 4, 32, 32},
                        Case{1, 3, 2, 24, 12}, Case{4, 3, 2, 18, 9}}) {
    // Starts at a value no level can have, so a pitch that is left unwritten fails the check.
    int pitch = -1;
    EXPECT_EQ(Gfx_LevelSize(c.format, c.w, c.h, &pitch), c.bytes) << c.format << " " << c.w;
    EXPECT_EQ(pitch, c.pitch);
  }

  // One descriptor serves all the calls, so each call has to clear what the one before it left:
  // the alpha mask set for format 1 must be gone for format 0.
  GfxPixelFormat f{};
  Gfx_DescribePixelFormat(1, &f);
  EXPECT_EQ(f.flags, 0x41u);
  EXPECT_EQ(f.alphaMask, 0xFF000000u);
  Gfx_DescribePixelFormat(0, &f);
  EXPECT_EQ(f.flags, 0x40u);
  EXPECT_EQ(f.alphaMask, 0u);
  Gfx_DescribePixelFormat(3, &f);
  EXPECT_EQ(f.flags, 0x4u);
  EXPECT_EQ(std::memcmp(&f.fourCC, "DXT5", 4), 0);
  Gfx_DescribePixelFormat(4, &f);
  EXPECT_EQ(f.flags, 0x40000u);
  EXPECT_EQ(f.bitCount, 24u);
  EXPECT_EQ(f.blueMask, 0x00FF0000u);
  Gfx_DescribePixelFormat(9, &f);
  // The OR is zero only if all four fields are, so an unknown format must wipe the values that
  // format 4 left behind.
  EXPECT_EQ(f.flags | f.bitCount | f.redMask | f.fourCC, 0u);
}

TEST_F(GfxTest, TextureLevelsFollowTheFormatAndFlags) {
  // Twenty levels are asked for and sixteen granted. A 256-wide chain reaches 1 x 1 at level 8,
  // and levels 9 to 15 stay at 1 x 1 instead of shrinking to nothing.
  GfxTexture* t = Gfx_CreateTexture(256, 64, 1, 20, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Gfx_GetMipCount(t), 16);
  EXPECT_EQ(t->dirty, 1);
  for (int level = 0; level < 16; ++level) {
    GfxSurfaceDesc d = Lock(t, 0, level);
    // The clamp matters per axis: at level 7 the width is 256 >> 7 = 2 while 64 >> 7 is 0 and
    // becomes 1.
    EXPECT_EQ(d.width, std::max(1, 256 >> level));
    EXPECT_EQ(d.height, std::max(1, 64 >> level));
    EXPECT_EQ(d.pitch, d.width * 4);
    EXPECT_EQ(t->levels[0][level].size(), static_cast<size_t>(d.width * d.height * 4));
  }
  // Formats 2 and 4, cubes and render targets get a single level whatever count is asked for, and
  // a negative count is raised to one.
  EXPECT_EQ(Gfx_GetMipCount(Gfx_CreateTexture(256, 64, 2, 20, 0)), 1);
  EXPECT_EQ(Gfx_GetMipCount(Gfx_CreateTexture(256, 64, 4, 20, 0)), 1);
  EXPECT_EQ(Gfx_GetMipCount(Gfx_CreateTexture(256, 64, 1, 20, kGfxTexCube)), 1);
  EXPECT_EQ(Gfx_GetMipCount(Gfx_CreateTexture(256, 64, 1, 20, kGfxTexRenderTarget)), 1);
  EXPECT_EQ(Gfx_GetMipCount(Gfx_CreateTexture(8, 8, 1, -3, 0)), 1);
  EXPECT_EQ(Gfx_GetMipCount(nullptr), 0);

  // The descriptor keeps the true width of 5 while the pitch spans two whole blocks, so a
  // compressed row cannot be measured from the width.
  GfxSurfaceDesc d = Lock(Gfx_CreateTexture(5, 5, 2, 1, 0));
  EXPECT_EQ(d.pitch, 16);
  EXPECT_EQ(d.width, 5);
}

TEST_F(GfxTest, BadTexturesAndLocksAreRefusedWithAMessage) {
  struct Size {
    int w, h;
    uint32_t format;
  };
  // Format 5 is the first value past the known ones, and 0xFFFFFFFF would turn into -1 if it were
  // ever compared as a signed number.
  for (const Size& s : {Size{0, 4, 1}, Size{4, -1, 1}, Size{kGfxMaxTextureSize + 1, 4, 1}, Size{4, 4, 5},
                        Size{4, 4, 0xFFFFFFFFu}}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(Gfx_CreateTexture(s.w, s.h, s.format, 1, 0), nullptr);
    // rfind with position 0 matches at the very start or not at all, so silence fails here as well
    // as a message without the prefix.
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("gfx: ", 0), 0u) << s.w << "x" << s.h;
  }
  EXPECT_TRUE(gaGfxTextures.empty());

  GfxTexture* t = Gfx_CreateTexture(16, 16, 1, 2, 0);
  struct LockCase {
    int face, level;
  };
  // With two levels, 2 is the first level out of range. Face 3 would be valid on a cube but not on
  // this plain texture, and face 6 is past the end of either.
  for (const LockCase& c : {LockCase{0, 2}, LockCase{0, -1}, LockCase{3, 0}, LockCase{6, 0}, LockCase{-1, 0}}) {
    GfxSurfaceDesc d{};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Gfx_LockTexture(t, c.face, c.level, &d)) << c.face << " " << c.level;
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("gfx: ", 0), 0u);
  }
  GfxSurfaceDesc d{};
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Gfx_LockTexture(nullptr, 0, 0, &d));
  testing::internal::GetCapturedStderr();
}

TEST_F(GfxTest, CubeFacesLockTheirOwnFace) {
  GfxTexture* cube = Gfx_CreateTexture(8, 8, 1, 1, kGfxTexCube);
  ASSERT_NE(cube, nullptr);
  // Face 0 is the cube object itself. Faces with a higher index are separate objects that point
  // back to it through parent and own no place in the texture list.
  EXPECT_EQ(Gfx_GetTextureFace(cube, 0), cube);
  GfxTexture* face3 = Gfx_GetTextureFace(cube, 3);
  ASSERT_NE(face3, cube);
  EXPECT_EQ(face3->parent, cube);
  EXPECT_EQ(face3->faceIndex, 3);
  EXPECT_EQ(Gfx_GetTextureFace(cube, 6), nullptr);
  EXPECT_EQ(gaGfxTextures, std::vector<GfxTexture*>{cube});  // faces are not listed

  GfxSurfaceDesc d{};
  // The face object's own index wins over the face argument: 1 is passed, yet the bytes are those
  // of face 3, which live in the cube's levels.
  ASSERT_TRUE(Gfx_LockTexture(face3, 1, 0, &d));
  EXPECT_EQ(d.data, cube->levels[3][0].data());
  // Cleared first so that the flag seen below can only come from the unlock. It has to land on the
  // cube, which holds the storage.
  cube->dirty = 0;
  Gfx_UnlockTexture(face3);
  EXPECT_EQ(cube->dirty, 1);

  GfxTexture* plain = Gfx_CreateTexture(8, 8, 1, 1, 0);
  // A plain texture answers for any face with itself, but that does not make face 3 lockable.
  EXPECT_EQ(Gfx_GetTextureFace(plain, 3), plain);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Gfx_LockTexture(plain, 3, 0, &d));
  testing::internal::GetCapturedStderr();

  Gfx_ReleaseTexture(face3);  // ignored
  EXPECT_EQ(gaGfxTextures.size(), 2u);
}

// Binding the target is enough to count as rendering, as nothing is drawn here. The first lock
// downloads and clears renderedTo, so the second finds nothing to fetch.
TEST_F(GfxTest, LockingARenderedTextureDownloadsItOnce) {
  GfxTexture* t = Gfx_CreateTexture(8, 8, 1, 1, kGfxTexRenderTarget);
  Gfx_SetRenderTarget(t);
  Lock(t);
  Lock(t);
  EXPECT_EQ(spy_.downloads, std::vector<GfxTexture*>{t});
  EXPECT_EQ(t->renderedTo, 0);
}

TEST_F(GfxTest, CopyingResamplesByNearestTexel) {
  GfxTexture* src = Gfx_CreateTexture(64, 64, 1, 1, 0);
  std::vector<uint32_t> words(64 * 64);
  // The odd multiplier makes all 4096 words different, so one wrong source texel shows. The mask
  // keeps alpha below 0x80, so a copy that forced these texels opaque would fail too.
  for (uint32_t i = 0; i < words.size(); ++i) words[i] = (i * 2654435761u) & 0x7FFFFFFFu;
  WriteWords(src, words);
  GfxTexture* dst = Gfx_CreateTexture(32, 32, 0, 1, 0);
  dst->dirty = 0;
  Gfx_CopyTexture(dst, src);
  EXPECT_EQ(dst->dirty, 1);
  for (int y = 0; y < 32; ++y) {
    // Halving maps x to x * 64 / 32 = 2x, and likewise for y, so the last texel (31,31) comes from
    // (62,62), with no averaging of neighbours.
    for (int x = 0; x < 32; ++x) ASSERT_EQ(WordAt(dst, y * 32 + x), words[(2 * y) * 64 + 2 * x]) << x << "," << y;
  }

  // Upscaling 2 x 1 to 3 x 2 repeats texels by integer division.
  GfxTexture* small = Gfx_CreateTexture(2, 1, 1, 1, 0);
  WriteWords(small, {0x11111111u, 0x22222222u});
  GfxTexture* wide = Gfx_CreateTexture(3, 2, 1, 1, 0);
  Gfx_CopyTexture(wide, small);
  // The source column is x * 2 / 3, which gives 0, 0, 1 for x = 0, 1, 2, and the source row is y *
  // 1 / 2 = 0 for both rows.
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(WordAt(wide, i), (i % 3 < 2 ? 0x11111111u : 0x22222222u)) << i;

  // Same format and size: a byte copy, even for compressed textures.
  GfxTexture* a = Gfx_CreateTexture(8, 8, 3, 1, 0);
  GfxTexture* b = Gfx_CreateTexture(8, 8, 3, 1, 0);
  // Without a changed byte, two newly made levels could compare equal with no copy at all.
  Lock(a).data[5] = 0x5A;
  Gfx_CopyTexture(b, a);
  EXPECT_EQ(b->levels[0][0], a->levels[0][0]);
  // A null on either side must simply do nothing; surviving both calls is the whole check.
  Gfx_CopyTexture(b, nullptr);
  Gfx_CopyTexture(nullptr, a);
}

TEST_F(GfxTest, CopyingConvertsBetweenFormats) {
  GfxTexture* x = Gfx_CreateTexture(1, 1, 0, 1, 0);
  WriteWords(x, {0x00123456u});
  GfxTexture* argb = Gfx_CreateTexture(2, 1, 1, 1, 0);
  Gfx_CopyTexture(argb, x);
  EXPECT_EQ(WordAt(argb, 0), 0xFF123456u);  // alpha of X8R8G8B8 forced opaque

  GfxTexture* bump = Gfx_CreateTexture(2, 1, 4, 1, 0);
  Gfx_CopyTexture(bump, argb);
  // Three bytes a texel, lowest byte of the word first, with alpha dropped. Both texels are the
  // same because both columns of the source were.
  EXPECT_EQ(bump->levels[0][0], (std::vector<uint8_t>{0x56, 0x34, 0x12, 0x56, 0x34, 0x12}));
  // Marks the second texel so that a wrong read shows. Going from 2 x 1 to 1 x 2, the column is 0
  // * 2 / 1 = 0 and the row is y * 1 / 2 = 0, so both results come from the first texel, with
  // alpha filled in as 0xFF.
  Lock(bump).data[3] = 0x99;
  GfxTexture* back = Gfx_CreateTexture(1, 2, 1, 1, 0);
  Gfx_CopyTexture(back, bump);
  EXPECT_EQ(WordAt(back, 0), 0xFF123456u);
  EXPECT_EQ(WordAt(back, 1), 0xFF123456u);

  // DXT: a 5 x 5 texture of 2 x 2 blocks, texels beyond the edge dropped.
  GfxTexture* dxt = Gfx_CreateTexture(5, 5, 2, 1, 0);
  const std::array<uint8_t, 16> zeros{};
  std::array<uint8_t, 16> ones;
  ones.fill(1);
  // 0xF800 is greater than 0x001F, so the block is in four-colour mode: index 0 is pure red and
  // index 1 pure blue.
  const fixtures::Bytes red = fixtures::Dxt1Block(0xF800, 0x001F, zeros);
  const fixtures::Bytes blue = fixtures::Dxt1Block(0xF800, 0x001F, ones);
  // Blocks are stored row by row, 8 bytes each: top left at 0, top right at 8, bottom left at 16,
  // bottom right at 24.
  uint8_t* data = Lock(dxt).data;
  std::memcpy(data, red.data(), 8);
  std::memcpy(data + 8, blue.data(), 8);
  std::memcpy(data + 16, blue.data(), 8);
  std::memcpy(data + 24, red.data(), 8);
  GfxTexture* out = Gfx_CreateTexture(5, 5, 1, 1, 0);
  Gfx_CopyTexture(out, dxt);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 5; ++x) {
      // Comparing the two tests gives a checkerboard: (4,4) is false == false and so red, (4,0) is
      // false == true and so blue. Column 4 and row 4 use just the first texels of their blocks.
      const bool isRed = (x < 4) == (y < 4);
      EXPECT_EQ(WordAt(out, y * 5 + x), isRed ? 0xFFFF0000u : 0xFF0000FFu) << x << "," << y;
    }
  }
}

TEST_F(GfxTest, NothingConvertsIntoACompressedTexture) {
  GfxTexture* src = Gfx_CreateTexture(4, 4, 1, 1, 0);
  GfxTexture* dst = Gfx_CreateTexture(8, 8, 3, 1, 0);
  const std::vector<uint8_t> before = dst->levels[0][0];
  dst->dirty = 0;
  testing::internal::CaptureStderr();
  Gfx_CopyTexture(dst, src);
  // The whole output is compared, so a second message would fail as well. The refusal must also
  // come before any write or dirty mark on the destination.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "gfx: cannot convert a texture to a compressed format\n");
  EXPECT_EQ(dst->levels[0][0], before);
  EXPECT_EQ(dst->dirty, 0);
}

TEST_F(GfxTest, MipmapsAreRoundedMeansWithClampedEdges) {
  GfxTexture* t = Gfx_CreateTexture(4, 1, 1, 3, 0);
  WriteWords(t, {0x00000000u, 0x03030301u, 0xFF10FF00u, 0xFF11FF01u});
  t->dirty = 0;
  Gfx_GenerateMipmaps(t);
  EXPECT_EQ(t->dirty, 1);
  // Level 1 is 2 x 1: rows clamp to the single row, so each texel averages two values twice.
  uint32_t l1[2], l2;
  std::memcpy(l1, t->levels[0][1].data(), 8);
  std::memcpy(&l2, t->levels[0][2].data(), 4);
  EXPECT_EQ(l1[0], 0x02020201u);  // (0 + 3 + 0 + 3 + 2) >> 2 = 2, (0 + 1 + 0 + 1 + 2) >> 2 = 1
  // With 0x10 and 0x11 each counted twice, (16 + 17 + 16 + 17 + 2) >> 2 = 17, which is 0x11.
  EXPECT_EQ(l1[1], 0xFF11FF01u);
  // Built from the rounded level 1, not from level 0: alpha is (2 + 255 + 2 + 255 + 2) >> 2 = 129
  // = 0x81, whereas averaging the four original alphas 0, 3, 255, 255 would give 128.
  EXPECT_EQ(l2, 0x810A8101u);

  GfxTexture* dxt = Gfx_CreateTexture(8, 8, 2, 4, 0);
  dxt->dirty = 0;
  // A compressed texture is left alone, so it must not be marked dirty either.
  Gfx_GenerateMipmaps(dxt);
  EXPECT_EQ(dxt->dirty, 0);
}

// A fill that writes its source's words into level 0 and builds the mipmaps from them,
// counting its calls.
struct FillSource {
  std::vector<uint32_t> words;
  int calls = 0;
};
// Casting const away is valid because the tests pass sources that are not const objects. The lock
// and unlock inside WriteWords run while the fill is in progress, and must neither start another
// fill nor turn the levels into the texture's own.
void FillWords(GfxTexture* t, const void* source) {
  auto* s = static_cast<FillSource*>(const_cast<void*>(source));
  ++s->calls;
  WriteWords(t, s->words);
  Gfx_GenerateMipmaps(t);
}

// Levels come from the fill when they are needed, equal to what an ordinary texture
// given the same texels holds, and go again when let go; a lock or a write makes them
// the texture's own.
TEST_F(GfxTest, FilledTexturesMakeTheirLevelsOnlyWhenNeeded) {
  FillSource source{{0x00000000u, 0x03030301u, 0xFF10FF00u, 0xFF11FF01u}};
  GfxTexture* plain = Gfx_CreateTexture(4, 1, 1, 3, 0);
  WriteWords(plain, source.words);
  Gfx_GenerateMipmaps(plain);

  // The texture is given a pointer to the source and calls on it later, so the source has to
  // outlive every point at which levels may be made.
  GfxTexture* t = Gfx_CreateFilledTexture(4, 1, 1, 3, 0, FillWords, &source);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->mipCount, 3);
  EXPECT_EQ(t->dirty, 1);
  for (int level = 0; level < 3; ++level) EXPECT_TRUE(t->levels[0][level].empty()) << level;
  EXPECT_EQ(source.calls, 0);

  // Cleared so that the check below isolates the fill. Levels that are made again hold the same
  // texels as before, so they give no reason to upload.
  t->dirty = 0;
  ASSERT_TRUE(Gfx_FillTextureLevels(t));
  ASSERT_TRUE(Gfx_FillTextureLevels(t));
  EXPECT_EQ(source.calls, 1) << "made once while held";
  EXPECT_EQ(t->dirty, 0) << "the fill's own writes ask for no upload";
  for (int level = 0; level < 3; ++level) EXPECT_EQ(t->levels[0][level], plain->levels[0][level]) << level;

  Gfx_LetGoTextureLevels(t);
  for (int level = 0; level < 3; ++level) EXPECT_TRUE(t->levels[0][level].empty()) << level;
  Gfx_LetGoTextureLevels(plain);
  EXPECT_FALSE(plain->levels[0][0].empty()) << "an ordinary texture keeps its bytes";

  // Copied from while let go: made for the copy, then let go again.
  GfxTexture* copy = Gfx_CreateTexture(4, 1, 1, 1, 0);
  Gfx_CopyTexture(copy, t);
  EXPECT_EQ(copy->levels[0][0], plain->levels[0][0]);
  EXPECT_EQ(source.calls, 2);
  EXPECT_TRUE(t->levels[0][0].empty());

  // A lock hands the bytes over: written, they stay, and the fill is not asked again.
  GfxSurfaceDesc d = Lock(t);
  d.data[0] = 0x77;
  Gfx_UnlockTexture(t);
  Gfx_LetGoTextureLevels(t);
  ASSERT_FALSE(t->levels[0][0].empty());
  EXPECT_EQ(t->levels[0][0][0], 0x77);
  EXPECT_EQ(source.calls, 3);
  EXPECT_EQ(t->fill, nullptr);

  // So does being the destination of a copy.
  GfxTexture* target = Gfx_CreateFilledTexture(4, 1, 1, 1, 0, FillWords, &source);
  // Source and target hold the same words, so the point proved is that the level is still there
  // after letting go; otherwise it would be empty.
  Gfx_CopyTexture(target, plain);
  Gfx_LetGoTextureLevels(target);
  EXPECT_EQ(target->levels[0][0], plain->levels[0][0]);
}

TEST_F(GfxTest, FilledTexturesNeedAFillAndArePlain) {
  FillSource source{{0}};
  // One capture spans all four refusals, and the zero width may word its message differently, so
  // the text is searched for and not compared whole.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Gfx_CreateFilledTexture(4, 4, 1, 1, 0, nullptr, &source), nullptr);
  EXPECT_EQ(Gfx_CreateFilledTexture(4, 4, 1, 1, kGfxTexCube, FillWords, &source), nullptr);
  EXPECT_EQ(Gfx_CreateFilledTexture(4, 4, 1, 1, kGfxTexRenderTarget, FillWords, &source), nullptr);
  EXPECT_EQ(Gfx_CreateFilledTexture(0, 4, 1, 1, 0, FillWords, &source), nullptr);
  const std::string text = testing::internal::GetCapturedStderr();
  EXPECT_NE(text.find("gfx: a filled texture needs its fill and is neither a cube nor a render target"),
            std::string::npos)
      << text;
  EXPECT_FALSE(Gfx_FillTextureLevels(nullptr));
  Gfx_LetGoTextureLevels(nullptr);
  EXPECT_EQ(source.calls, 0);
}

TEST(GfxDxt, DecoderMatchesLibsquishOnRandomBlocks) {
  // A fixed seed makes a failing block number reproducible.
  std::mt19937 rng(12345);
  for (int format : {2, 3}) {
    for (int n = 0; n < 10000; ++n) {
      uint8_t block[16];
      for (uint8_t& b : block) b = static_cast<uint8_t>(rng());
      // A format 3 block carries 8 bytes of alpha first and its colour half after them; a format 2
      // block is the colour half alone, so its last 8 random bytes go unused.
      uint8_t* colour = format == 2 ? block : block + 8;
      // Random endpoints would be equal about once in 65536 blocks, so the border case of the mode
      // choice is forced on every eighth block.
      if (n % 8 == 0) std::memcpy(colour + 2, colour, 2);  // c0 == c1
      // Alpha endpoints exist in format 3 alone. For format 2 these bytes are the two halves of
      // c0, and the line just yields another ordinary block.
      if (n % 8 == 1) block[1] = block[0];                  // a0 == a1
      uint32_t ours[16];
      Gfx_DecodeDxtBlock(format, block, ours);
      uint8_t rgba[64];
      squish::Decompress(rgba, block, format == 2 ? squish::kDxt1 : squish::kDxt5);
      for (int i = 0; i < 16; ++i) {
        // libsquish writes bytes in the order red, green, blue, alpha, so they are repacked into
        // the alpha-first words of the decoder. Alpha is cast before the shift because 255 << 24
        // does not fit a signed int.
        const uint32_t theirs = (static_cast<uint32_t>(rgba[4 * i + 3]) << 24) | (rgba[4 * i] << 16) |
                                (rgba[4 * i + 1] << 8) | rgba[4 * i + 2];
        ASSERT_EQ(ours[i], theirs) << "format " << format << " block " << n << " texel " << i;
      }
    }
  }
}

TEST(GfxDxt, HandMadeBlocks) {
  std::array<uint8_t, 16> idx{};
  // The indices repeat 0, 1, 2, 3, so the first four texels show the block's four palette entries
  // in order.
  for (int i = 0; i < 16; ++i) idx[i] = static_cast<uint8_t>(i & 3);
  uint32_t out[16];

  // c0 == c1: three colours, index 3 transparent black.
  fixtures::Bytes b = fixtures::Dxt1Block(0x07E0, 0x07E0, idx);
  Gfx_DecodeDxtBlock(2, b.data(), out);
  EXPECT_EQ(out[0], 0xFF00FF00u);
  EXPECT_EQ(out[2], 0xFF00FF00u);
  EXPECT_EQ(out[3], 0x00000000u);

  // c0 > c1: thirds, truncated.
  b = fixtures::Dxt1Block(0xFFFF, 0x0000, idx);
  // From white and black, index 2 is (2 * 255 + 0) / 3 = 170 = 0xAA and index 3 is (255 + 2 * 0) /
  // 3 = 85 = 0x55.
  Gfx_DecodeDxtBlock(2, b.data(), out);
  EXPECT_EQ(out[0], 0xFFFFFFFFu);
  EXPECT_EQ(out[1], 0xFF000000u);
  EXPECT_EQ(out[2], 0xFFAAAAAAu);
  EXPECT_EQ(out[3], 0xFF555555u);

  // DXT5 never uses the three-colour mode; a0 <= a1 gives 0 and 255 at indices 6 and 7.
  std::array<uint8_t, 16> alpha{};
  for (int i = 0; i < 16; ++i) alpha[i] = static_cast<uint8_t>(i & 7);
  // The colours are given in ascending order, which in DXT1 would make index 3 transparent black.
  // Here it must stay a third: (0 + 2 * 255) / 3 = 170 = 0xAA.
  b = fixtures::Dxt5Block(10, 60, alpha, 0x0000, 0xFFFF, idx);
  Gfx_DecodeDxtBlock(3, b.data(), out);
  // As 10 <= 60, four values are interpolated in fifths: index 2 is (4 * 10 + 60) / 5 = 20 and
  // index 5 is (10 + 4 * 60) / 5 = 50.
  const uint32_t alphas[8] = {10, 60, 20, 30, 40, 50, 0, 255};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i] >> 24, alphas[i]) << i;
  EXPECT_EQ(out[3] & 0xFFFFFFu, 0xAAAAAAu);
}

TEST_F(GfxTest, ReplacementsDriveTexelOffsetsAndScale) {
  EXPECT_EQ(Gfx_GetTexelOffset(nullptr), 0.5f);
  GfxTexture* font = Gfx_CreateTexture(64, 64, 1, 1, 0);
  EXPECT_EQ(Gfx_GetTexelOffset(font), 0.5f);
  EXPECT_EQ(Gfx_GetReplacementScale(font), 0u);
  // The field is 256 / 64 = 4 times as wide as the font, which gives the scale of 4 and shrinks
  // the half-texel offset to 0.5 / 4 = 0.125.
  GfxTexture* field = Gfx_CreateTexture(256, 256, 1, 1, kGfxTexDistanceField);
  Gfx_SetTextureReplacement(font, field);
  EXPECT_EQ(font->replacement, field);
  EXPECT_EQ(Gfx_GetTexelOffset(font), 0.125f);
  EXPECT_EQ(Gfx_GetReplacementScale(font), 4u);
  GfxTexture* narrow = Gfx_CreateTexture(32, 32, 1, 1, kGfxTexVectorIcon);
  // A replacement narrower than its owner does not enlarge the offset, which stays at 0.5. From
  // here on the field pointer is stale and may be compared with list entries but not followed.
  Gfx_SetTextureReplacement(font, narrow);  // releases the old one
  EXPECT_EQ(Gfx_GetTexelOffset(font), 0.5f);
  EXPECT_EQ(std::count(gaGfxTextures.begin(), gaGfxTextures.end(), field), 0);

  GfxTexture* dot = Gfx_CreateTexture(16, 16, 1, 1, 0);
  WriteWords(dot, std::vector<uint32_t>(256, 0xFF00FF00u));
  // Unlike the calls above, this one makes the replacement itself, as a flagged copy of the dot's
  // texels, so there is no second texture for the caller to manage.
  Gfx_SetMenuDotReplacement(dot);
  ASSERT_NE(dot->replacement, nullptr);
  EXPECT_EQ(dot->replacement->flags, static_cast<uint32_t>(kGfxTexMenuDot));
  EXPECT_EQ(dot->replacement->levels[0][0], dot->levels[0][0]);
  EXPECT_EQ(Gfx_GetTexelOffset(dot), 0.0f);
  GfxTexture* odd = Gfx_CreateTexture(24, 24, 1, 1, 0);
  Gfx_SetMenuDotReplacement(odd);
  EXPECT_EQ(odd->replacement, nullptr);

  // Releasing the owner releases its replacement; releasing a replacement detaches it.
  const size_t listed = gaGfxTextures.size();
  // The list shrinks by two: the dot and the copy made for it.
  Gfx_ReleaseTexture(dot);
  EXPECT_EQ(gaGfxTextures.size(), listed - 2);
  // The font must forget a replacement that is released directly, or it would keep a pointer to
  // freed memory.
  Gfx_ReleaseTexture(narrow);
  EXPECT_EQ(font->replacement, nullptr);
}

// The waving flag's cell: a square 16- or 32-texel texture gets one one-level copy of its
// pixels with no texel inset; other sizes, and a texture already replaced, are left alone.
TEST_F(GfxTest, PixelExactCopyDropsTheTexelInset) {
  struct Case {
    int32_t size;
    bool copied;
  } cases[] = {{16, true}, {32, true}, {8, false}, {24, false}, {64, false}};
  for (const Case& c : cases) {
    GfxTexture* t = Gfx_CreateTexture(c.size, c.size, 1, 3, 0);
    WriteWords(t, std::vector<uint32_t>(static_cast<size_t>(c.size) * c.size, 0xFF336699u));
    Gfx_UsePixelExactCopy(t);
    if (!c.copied) {
      EXPECT_EQ(t->replacement, nullptr) << c.size;
      EXPECT_EQ(Gfx_GetTexelOffset(t), 0.5f) << c.size;
      Gfx_ReleaseTexture(t);
      continue;
    }
    GfxTexture* copy = t->replacement;
    ASSERT_NE(copy, nullptr) << c.size;
    EXPECT_EQ(copy->width, c.size);
    EXPECT_EQ(copy->format, t->format);
    EXPECT_EQ(copy->mipCount, 1);
    EXPECT_EQ(copy->levels[0][0], t->levels[0][0]);
    EXPECT_EQ(Gfx_GetTexelOffset(t), 0.0f);
    // The second call must find the copy already in place; a new one each time would change the
    // pointer and add a texture per frame.
    Gfx_UsePixelExactCopy(t);  // every frame of the flag asks again
    EXPECT_EQ(t->replacement, copy);
    Gfx_ReleaseTexture(t);
  }
  GfxTexture* font = Gfx_CreateTexture(16, 16, 1, 1, 0);
  GfxTexture* field = Gfx_CreateTexture(64, 64, 1, 1, kGfxTexDistanceField);
  Gfx_SetTextureReplacement(font, field);
  // Size 16 would qualify for a copy, but the distance field already attached has to win.
  Gfx_UsePixelExactCopy(font);
  EXPECT_EQ(font->replacement, field);
  Gfx_UsePixelExactCopy(nullptr);
  Gfx_ReleaseTexture(font);
}

TEST_F(GfxTest, ReleasingABoundTextureHandsOverTheBatchThatUsesIt) {
  GfxTexture* t = Gfx_CreateTexture(8, 8, 1, 1, 0);
  GfxTexture* other = Gfx_CreateTexture(8, 8, 1, 1, 0);
  const GfxModelVertex v = ModelVertex(0);
  Gfx_SetTexture(1, t);
  Gfx_PushState();
  Gfx_DrawPrimitive(1, &v, 1);
  // The pending draw still names the texture, so the batch has to reach the executor before the
  // memory goes. After that, the current and the saved state must both drop the pointer.
  Gfx_ReleaseTexture(t);
  ASSERT_EQ(spy_.handovers.size(), 1u);
  // The spy's copy of the frame still carries the old pointer, which is compared here and never
  // followed.
  EXPECT_EQ(spy_.handovers[0].frame.states[0].stages[1].texture, t);
  EXPECT_EQ(gsGfxState.stages[1].texture, nullptr);
  Gfx_PopState();
  EXPECT_EQ(gsGfxState.stages[1].texture, nullptr);  // the saved state forgot it too

  // A texture the pending batch does not use is released without a hand-over.
  Gfx_DrawPrimitive(1, &v, 1);
  Gfx_ReleaseTexture(other);
  EXPECT_EQ(spy_.handovers.size(), 1u);

  // A second release of the same texture is refused, not a double free.
  testing::internal::CaptureStderr();
  Gfx_ReleaseTexture(other);
  EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("gfx: ", 0), 0u);
}

TEST_F(GfxTest, ReleasingTheCurrentTargetFallsBackToTheBackBuffer) {
  GfxTexture* t = Gfx_CreateTexture(8, 8, 1, 1, kGfxTexRenderTarget);
  Gfx_SetRenderTarget(t);
  testing::internal::CaptureStderr();
  Gfx_ReleaseTexture(t);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(spy_.handovers.size(), 1u);
  // The batch is handed over while it still names the target, and the frame left behind is empty,
  // so no later command can refer to the released texture.
  EXPECT_EQ(spy_.handovers[0].frame.commands[0].target, t);
  EXPECT_EQ(gpGfxRenderTarget, nullptr);
  EXPECT_TRUE(Frame().commands.empty());
}

TEST_F(GfxTest, ReadBackIsServedOnePresentedFrameLater) {
  uint32_t px[8];
  // A filler the back end does not produce, so the opaque black expected below must really have
  // been written.
  std::fill(px, px + 8, 0x12345678u);
  // The first request finds no result yet and returns false; it is answered once a frame has been
  // presented.
  EXPECT_FALSE(Gfx_ReadFramebuffer(0, 0, 4, 2, px));
  Gfx_Flush();  // a batch without presenting serves nothing
  EXPECT_FALSE(Gfx_ReadFramebuffer(0, 0, 4, 2, px));
  Gfx_Present(false);
  ASSERT_TRUE(Gfx_ReadFramebuffer(0, 0, 4, 2, px));
  for (uint32_t p : px) EXPECT_EQ(p, 0xFF000000u);
  // The result stays; another rectangle of the same size gets it until its own arrives.
  EXPECT_TRUE(Gfx_ReadFramebuffer(100, 50, 4, 2, px));
  uint32_t other[6];
  EXPECT_FALSE(Gfx_ReadFramebuffer(0, 0, 3, 2, other));

  // The last width is larger than the px array, so the refusal must come before a single word is
  // written.
  for (const auto& [w, h] : {std::pair{0, 2}, std::pair{4, -1}, std::pair{kGfxMaxTextureSize + 1, 1}}) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Gfx_ReadFramebuffer(0, 0, w, h, px));
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("gfx: ", 0), 0u);
  }
}

TEST_F(GfxTest, OversizedVertexBuffersAreRefused) {
  testing::internal::CaptureStderr();
  // This many vertices times the size of one overflows 32 bits, so the count must be refused and
  // not wrapped to a small allocation.
  EXPECT_EQ(Gfx_CreateVertexBuffer(0xFFFFFFFFu), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("gfx: ", 0), 0u);
  EXPECT_EQ(Gfx_LockVertexBuffer(nullptr), nullptr);
  Gfx_ReleaseVertexBuffer(nullptr);
}

// Zeroed blocks on both sides of the size where fresh pages take over, and again after
// a dirtied block of the same size was handed back (the heap or the system may reuse it).
TEST(GfxZeroedMemory, BlocksComeZeroedEvenWhenReused) {
  // Zero bytes must still give a non-null pointer, and 64 * 1024 - 1 and 64 * 1024 lie on either
  // side of the switch.
  for (size_t bytes : {size_t{0}, size_t{1}, size_t{4096}, size_t{64 * 1024 - 1}, size_t{64 * 1024},
                       size_t{96000}, size_t{1 << 20}}) {
    for (int round = 0; round < 2; ++round) {
      auto* p = static_cast<uint8_t*>(Gfx_AllocZeroed(bytes));
      ASSERT_NE(p, nullptr) << bytes;
      EXPECT_EQ(std::count(p, p + bytes, uint8_t{0}), static_cast<std::ptrdiff_t>(bytes))
          << bytes << " bytes, round " << round;
      std::memset(p, 0xA5, bytes);
      // The caller has to keep the size, since freeing takes it along with the pointer.
      Gfx_FreeZeroed(p, bytes);
    }
  }
  Gfx_FreeZeroed(nullptr, 100);
}

TEST_F(GfxTest, PoolSizedVertexBuffersStartAsZeroVertices) {
  for (int round = 0; round < 2; ++round) {
    GfxVertexBuffer* b = Gfx_CreateVertexBuffer(2000);
    ASSERT_NE(b, nullptr);
    // The argument counts vertices, not bytes.
    ASSERT_EQ(b->vertices.size(), 2000u);
    const auto* bytes = reinterpret_cast<const uint8_t*>(b->vertices.data());
    const size_t size = b->vertices.size() * sizeof(GfxModelVertex);
    EXPECT_EQ(std::count(bytes, bytes + size, uint8_t{0}), static_cast<std::ptrdiff_t>(size));
    // Dirties every byte before the release, so that a block reused in the second round without
    // being cleared is caught.
    std::memset(Gfx_LockVertexBuffer(b), 0x5A, size);
    Gfx_UnlockVertexBuffer(b);
    Gfx_ReleaseVertexBuffer(b);
  }
}

}  // namespace
