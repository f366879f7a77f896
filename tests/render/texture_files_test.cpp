// Texture files: DDS and TGA decoding checked against ImageMagick (and libsquish for
// DXT), refusals of files outside the subset or damaged, name rules, colour groups and
// bump maps.
#include <squish.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "fixtures/gfx_textures.h"
#include "fixtures/texture_files.h"
#include "render_test_support.h"
#include "support/support.h"

namespace {

using fixtures::Bytes;
using rendertest::Texels;

// The archive record points into bfl_ without owning it, so the fixture keeps the bytes and the
// record together for the length of a test. There is room for one archive at a time: a second
// MakeArchive replaces both, and a pointer returned earlier then sees the new contents.
class TextureFilesTest : public rendertest::DeviceTest {
 protected:
  // An archive in memory holding the entries.
  Archive* MakeArchive(const std::vector<fixtures::BflEntry>& entries) {
    // The bytes go into the member before the record is made, because the record takes their
    // address; a local buffer would be gone by the time a texture is loaded.
    bfl_ = fixtures::BuildBfl(entries);
    archive_ = Archive{bfl_.data(), static_cast<int32_t>(bfl_.size()), 1};
    return &archive_;
  }
  // Decodes the bytes as the archive entry "\TEX\<name>", exactly sized so that any
  // read past the end is caught.
  static TextureSurface* Decode(const char* name, const Bytes& file, uint32_t flags = 0) {
    std::vector<uint8_t> copy(file);
    const std::string path = std::string("\\TEX\\") + name;
    // An empty vector's data() may or may not be null, so the empty file is passed as a plain null
    // with size 0.
    return Texture_LoadFromArchiveEntry(path.c_str(), copy.empty() ? nullptr : copy.data(),
                                        static_cast<uint32_t>(copy.size()), flags);
  }
  Bytes bfl_;
  Archive archive_{};
};

// ---- ImageMagick as the outside decoder ----

// A PAM picture of random texels (opaque when asked), the input handed to convert.
Bytes RandomPam(int w, int h, bool opaque, uint32_t seed) {
  // The standard fixes the output of mt19937 for a given seed, so a seed gives the same picture on
  // each platform and a failing case can be repeated.
  std::mt19937 rng(seed);
  const std::string head = "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) +
                           "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  Bytes b(head.begin(), head.end());
  for (int i = 0; i < w * h; ++i) {
    for (int c = 0; c < 3; ++c) b.push_back(static_cast<uint8_t>(rng()));
    // An opaque picture draws nothing from the generator here, so the same seed gives different
    // colours for opaque and transparent pictures from the second texel on.
    b.push_back(opaque ? 255 : static_cast<uint8_t>(rng()));
  }
  return b;
}

// ImageMagick is the machine's own, under wine too (scripts/deps.sh installs it); file
// names go to it through Host().
bool Convert(const std::vector<std::string>& args) {
  const std::string convert = testsupport::HostToolPath("convert");
  // ADD_FAILURE does not leave the test. The false result has to be checked by the caller, which
  // otherwise would go on to read a file that was not written.
  if (convert.empty()) {
    ADD_FAILURE() << "ImageMagick is not installed";
    return false;
  }
  const testsupport::RunResult r = testsupport::RunHostTool(convert, args, 60);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  return r.exitCode == 0;
}

std::string Host(const std::filesystem::path& path) { return testsupport::HostPathOf(path); }

// ImageMagick's own decoding of a file, as ARGB words from the top row. It keeps a TGA's
// row order as orientation metadata, applied here.
std::vector<uint32_t> DecodedByImageMagick(const std::filesystem::path& file, const testsupport::TempDir& dir) {
  const std::filesystem::path raw = dir / "decoded.rgba";
  // The raw output has no header and, with depth 8, one byte per channel, which is what the loop
  // below relies on. A failed conversion returns an empty list, caught by the caller's check of
  // the texel count.
  if (!Convert({Host(file), "-auto-orient", "-depth", "8", "rgba:" + Host(raw)})) return {};
  const Bytes b = fixtures::ReadFile(raw);
  std::vector<uint32_t> out(b.size() / 4);
  for (size_t i = 0; i < out.size(); ++i) {
    // The bytes arrive as red, green, blue, alpha and are packed with alpha on top: 11 22 33 44
    // becomes 0x44112233. Each byte is widened first, since shifting a promoted int left by 24
    // could reach the sign bit.
    out[i] = static_cast<uint32_t>(b[4 * i + 3]) << 24 | static_cast<uint32_t>(b[4 * i]) << 16 |
             static_cast<uint32_t>(b[4 * i + 1]) << 8 | b[4 * i + 2];
  }
  return out;
}

// Level 0 of a DXT texture decoded with libsquish, as ARGB words from the top row.
std::vector<uint32_t> DecodedBySquish(const GfxTexture* t) {
  // Whatever is not DXT1 is decoded as DXT5, so the caller must pass one of these two formats.
  const int flags = t->format == kGfxFormatDxt1 ? squish::kDxt1 : squish::kDxt5;
  // libsquish writes four bytes per texel for the full width and height, so the buffer is sized
  // for that before the call.
  std::vector<uint8_t> rgba(static_cast<size_t>(t->width) * t->height * 4);
  squish::DecompressImage(rgba.data(), t->width, t->height, t->levels[0][0].data(), flags);
  std::vector<uint32_t> out(rgba.size() / 4);
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<uint32_t>(rgba[4 * i + 3]) << 24 | static_cast<uint32_t>(rgba[4 * i]) << 16 |
             static_cast<uint32_t>(rgba[4 * i + 1]) << 8 | rgba[4 * i + 2];
  }
  return out;
}

TEST_F(TextureFilesTest, FilesWrittenByImageMagickLoadToItsPixelsFromArchiveAndDisk) {
  // The uncompressed pictures are 7 by 5 or 5 by 7, so swapped sides or wrong row steps show: a
  // 24-bit row of 7 texels is 21 bytes, not a multiple of 4. The DXT pictures have sides that
  // divide by 4, so they consist of whole blocks.
  const struct {
    const char* file;
    std::vector<std::string> options;
    int w, h;
    bool opaque;
    uint32_t format;
  } cases[] = {
      {"optga.tga", {"-alpha", "off"}, 7, 5, true, kGfxFormatX8R8G8B8},
      {"altga.tga", {}, 5, 7, false, kGfxFormatA8R8G8B8},
      {"opdds.dds", {"-alpha", "off", "-define", "dds:compression=none"}, 7, 5, true, kGfxFormatX8R8G8B8},
      {"aldds.dds", {"-define", "dds:compression=none"}, 5, 7, false, kGfxFormatA8R8G8B8},
      {"one.dds", {"-alpha", "off", "-define", "dds:compression=dxt1"}, 16, 8, true, kGfxFormatDxt1},
      {"five.dds", {"-define", "dds:compression=dxt5"}, 8, 16, false, kGfxFormatDxt5},
  };
  testsupport::TempDir dir;
  const std::filesystem::path data = dir / "data";
  Host_SetUserDir("");
  Host_SetDataDir((data.string() + "/").c_str());
  // The cache is cleared once the data directory has changed, and again at the end, so that no
  // lookup is answered from another directory's listing.
  GameFile_ClearDirectoryCache();
  std::vector<fixtures::BflEntry> entries;
  uint32_t seed = 1;
  // All files are written before any is loaded, since the archive is built once from the complete
  // list of entries.
  for (const auto& c : cases) {
    const std::filesystem::path pam = dir / "in.pam";
    // A new seed per case gives each file its own picture, so a texture taken from the wrong entry
    // cannot match.
    fixtures::WriteFile(pam, RandomPam(c.w, c.h, c.opaque, seed++));
    std::vector<std::string> args{Host(pam), "-define", "dds:mipmaps=0"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::filesystem::create_directories(data / "Tex");
    args.push_back(Host(data / "Tex" / c.file));
    ASSERT_TRUE(Convert(args));
    // The entry holds the very bytes of the disk file, so both ways of loading must give the same
    // picture. It is named without the folder, while the path loaded below includes "\Tex\".
    entries.push_back({c.file, fixtures::ReadFile(data / "Tex" / c.file)});
  }
  Archive* archive = MakeArchive(entries);

  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<uint32_t> expected = DecodedByImageMagick(data / "Tex" / c.file, dir);
    ASSERT_EQ(expected.size(), static_cast<size_t>(c.w * c.h));
    if (c.opaque) {
      // Alpha carries nothing in an opaque picture, so it is set to 255 here, and below for our
      // own X8R8G8B8 texels, whose top byte is unused: 0x00123456 and 0xFF123456 then compare as
      // equal.
      for (uint32_t& p : expected) p |= 0xFF000000u;
    }
    const std::string path = std::string("\\Tex\\") + c.file;
    for (const bool fromDisk : {false, true}) {
      SCOPED_TRACE(fromDisk ? "disk" : "archive");
      // The starting value 9 is neither of the expected results, so a load that never writes the
      // flag fails in both rounds.
      uint8_t found = 9;
      TextureSurface* s = Texture_Load(archive, path.c_str(), &found, nullptr, fromDisk ? 1 : 0, 0);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(found, fromDisk ? 0 : 1);
      EXPECT_EQ(s->archive, fromDisk ? nullptr : archive);
      ASSERT_NE(s->texture, nullptr);
      EXPECT_EQ(s->texture->format, c.format);
      EXPECT_EQ(s->width, c.w);
      EXPECT_EQ(s->height, c.h);
      // The comparison depends on the order of the format constants: the compressed ones used here
      // lie at kGfxFormatDxt1 or above. Compressed levels are held as blocks and must be decoded
      // before they can be compared with texels.
      std::vector<uint32_t> ours = c.format >= kGfxFormatDxt1 ? DecodedBySquish(s->texture) : Texels(s->texture);
      if (c.format == kGfxFormatX8R8G8B8) {
        for (uint32_t& p : ours) p |= 0xFF000000u;
      }
      EXPECT_EQ(ours, expected);
      // The alpha flag goes with uncompressed alpha. Of the cases, altga.tga and aldds.dds must
      // have it, while five.dds must not, although its picture has alpha too.
      EXPECT_EQ((s->flags & kTexAlpha) != 0, !c.opaque && c.format != kGfxFormatDxt5);
    }
  }
  Host_SetDataDir(nullptr);
  GameFile_ClearDirectoryCache();
}

TEST_F(TextureFilesTest, DdsLayoutsCopyIntoTheLevel) {
  std::array<uint8_t, 16> idx{};
  // Since 7 * i modulo 4 runs 0, 3, 2, 1 and repeats, all four palette indices occur in each row
  // of a block.
  for (int i = 0; i < 16; ++i) idx[i] = static_cast<uint8_t>((i * 7) & 3);
  Bytes blocks;
  // An 8 by 8 DXT1 level is four blocks of 8 bytes, 32 in all. The end colours differ from block
  // to block, so a block copied to the wrong place changes the result.
  for (int i = 0; i < 4; ++i) {
    const Bytes b = fixtures::Dxt1Block(static_cast<uint16_t>(0xF800 + i), static_cast<uint16_t>(0x001F * i), idx);
    blocks.insert(blocks.end(), b.begin(), b.end());
  }
  // A compressed file without the linear flag still holds the whole level.
  for (const bool linear : {true, false}) {
    TextureSurface* s = Decode("rows.dds", fixtures::BuildDds(8, 8, {fixtures::kDdsFourCcDxt1, 0, 0, linear}, blocks));
    ASSERT_NE(s, nullptr);
    // The level is compared byte for byte, not decoded, so the blocks must arrive in file order
    // and unchanged.
    EXPECT_EQ(s->texture->levels[0][0], blocks);
  }
  // Rows of 32-bit texels, and the 24-bit rows ImageMagick writes for opaque pictures.
  const std::vector<uint32_t> argb = {0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF00u, 0x01020304u, 0x05060708u};
  TextureSurface* s = Decode("argb.dds", fixtures::BuildDdsArgb(3, 2, argb, true));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Texels(s->texture), argb);
  Bytes rows24;
  // Texels are stored with blue first: 0x11223344 becomes the bytes 44 33 22 and loses its alpha
  // 11. Three texels make a row of 9 bytes, with no padding added here.
  for (uint32_t p : argb) rows24.insert(rows24.end(), {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16)});
  s = Decode("rgb.dds", fixtures::BuildDds(3, 2, {0, 24, 0, false}, rows24));
  ASSERT_NE(s, nullptr);
  std::vector<uint32_t> opaque;
  // Alpha that the file does not store must read back as 255, so 0x11223344 is expected as
  // 0xFF223344.
  for (uint32_t p : argb) opaque.push_back(p | 0xFF000000u);
  EXPECT_EQ(Texels(s->texture), opaque);
}

TEST_F(TextureFilesTest, RefusedAndDamagedFilesLogAndMakeNoTexture) {
  const std::vector<uint32_t> px(16, 0xFF808080u);
  // The builder's picture is changed in one respect per case, so that the refusal can be put down
  // to that change.
  auto tga = [&](int depth, auto change) {
    Bytes b = fixtures::BuildTga(4, 4, depth, px);
    change(b);
    return b;
  };
  auto dds = [&](auto change) {
    Bytes b = fixtures::BuildDdsArgb(4, 4, px, false);
    change(b);
    return b;
  };
  // A whole 8 by 8 level, its last byte missing.
  auto dxtCut = [](uint32_t fourCC, bool linear) {
    // Four blocks take 32 bytes in DXT1 and 64 in DXT5, so one byte less leaves the last block
    // incomplete.
    Bytes b = fixtures::BuildDds(8, 8, {fourCC, 0, 0, linear}, Bytes(fourCC == fixtures::kDdsFourCcDxt1 ? 32 : 64, 0));
    b.pop_back();
    return b;
  };
  // Both formats store numbers with the low byte first, whatever the host's own order.
  auto put16 = [](Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  auto put32 = [](Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  // The offsets are those of the TGA and DDS headers. In a TGA, byte 2 is the image type, 12 and
  // 14 the sides, 16 the depth and 17 the descriptor; in a DDS, 16 is the width, 88 the bit count
  // and 92 the red mask. Two cases claim far more than they hold: idover.tga has 200
  // identification bytes ahead of 48 bytes of pixels, and shortblock.dds has 16 bytes for a level
  // of 16 MiB.
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"topdown.tga", tga(32, [](Bytes& b) { b[17] |= 0x20; })},
      {"righttoleft.tga", tga(32, [](Bytes& b) { b[17] |= 0x10; })},
      {"rle.tga", tga(24, [](Bytes& b) { b[2] = 10; })},
      {"mapped.tga", tga(24, [](Bytes& b) { b[1] = 1, b[2] = 1; })},
      {"depth16.tga", tga(24, [](Bytes& b) { b[16] = 16; })},
      {"alpha4.tga", tga(32, [](Bytes& b) { b[17] = 4; })},
      {"origin.tga", tga(24, [&](Bytes& b) { put16(b, 8, 1); })},
      {"truncated.tga", tga(32, [](Bytes& b) { b.pop_back(); })},
      {"idover.tga", tga(24, [](Bytes& b) { b[0] = 200; })},
      {"wide.tga", tga(24, [&](Bytes& b) { put16(b, 12, 0xFFFF); })},
      {"zero.tga", tga(24, [&](Bytes& b) { put16(b, 14, 0); })},
      {"header.tga", Bytes(10, 0)},
      {"magic.dds", dds([](Bytes& b) { b[0] = 'X'; })},
      {"short.dds", dds([](Bytes& b) { b.resize(100); })},
      {"bits16.dds", dds([&](Bytes& b) { put32(b, 88, 16); })},
      {"masks.dds", dds([&](Bytes& b) { put32(b, 92, 0xFFu); })},
      {"rows.dds", dds([](Bytes& b) { b.pop_back(); })},
      {"linear.dds", dxtCut(fixtures::kDdsFourCcDxt5, true)},
      {"blocks.dds", dxtCut(fixtures::kDdsFourCcDxt1, false)},
      {"huge.dds", dds([&](Bytes& b) { put32(b, 16, 16385); })},
      {"nowidth.dds", dds([&](Bytes& b) { put32(b, 16, 0); })},
      {"shortblock.dds", fixtures::BuildDds(4096, 4096, {fixtures::kDdsFourCcDxt5, 0, 0, true}, Bytes(16, 0))},
      {"linearsize.dds", dds([&](Bytes& b) { put32(b, 8, 0x81007u), put32(b, 20, 0x7FFFFFFFu); })},
  };
  // One capture runs through all cases and its text piles up, so each stem must be unique. The dot
  // in the text searched for keeps "short." from matching "shortblock.".
  testsupport::LogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.name, c.file), nullptr);
    // A refused load still takes a slot and raises the count, leaving a record without a device
    // texture. With no slot freed in this test, the newest record is at the count minus one.
    const int32_t slot = gnTextureCount - 1;
    ASSERT_NE(gpDeviceResources->textureSlots[slot], nullptr);
    EXPECT_EQ(gpDeviceResources->textureSlots[slot]->texture, nullptr);
    // Named by the file (a DDS by the extension the loader gave it).
    const std::string stem(c.name, std::strlen(c.name) - 4);
    EXPECT_NE(log.Text().find("texture: \\TEX\\" + stem + "."), std::string::npos);
  }
  EXPECT_EQ(gsDeviceCounters.textureBytes, 0u);
}

TEST_F(TextureFilesTest, NameRulesDecideCompressionAlphaAndBumpMaps) {
  std::array<uint8_t, 16> idx{};
  const fixtures::DdsLayout one{fixtures::kDdsFourCcDxt1, 0, 0, true}, five{fixtures::kDdsFourCcDxt5, 0, 0, true};
  const Bytes dxt1 = fixtures::BuildDds(4, 4, one, fixtures::Dxt1Block(0xF800, 0, idx));
  const Bytes dxt5 = fixtures::BuildDds(4, 4, five, fixtures::Dxt5Block(255, 0, idx, 0xF800, 0, idx));
  // The names show that the rules look at the end of the stem and at its case: CARBR is unpacked
  // to A8R8G8B8 while carbr stays DXT1. CARBODF is unpacked under rule 0 but not under rule 1, and
  // ROADBU becomes a bump map when bump mapping is on. A DXT5 file is also unpacked when the
  // device lacks that format.
  const struct {
    const char* name;
    const Bytes& file;
    bool bumpMapping;
    int32_t bodfRule;
    bool deviceDxt5;
    uint32_t flags, format;
  } cases[] = {
      {"PLAIN.dds", dxt1, false, 1, true, kTexDxt1, kGfxFormatDxt1},
      {"PLAIN.dds", dxt5, false, 1, true, kTexDxt5, kGfxFormatDxt5},
      {"PLAIN.dds", dxt5, false, 1, false, kTexAlpha, kGfxFormatA8R8G8B8},
      {"CARBR.dds", dxt1, false, 1, true, kTexAlpha, kGfxFormatA8R8G8B8},
      {"CARRU.dds", dxt5, false, 1, true, kTexAlpha, kGfxFormatA8R8G8B8},
      {"carbr.dds", dxt1, false, 1, true, kTexDxt1, kGfxFormatDxt1},
      {"CARBODF.dds", dxt1, false, 0, true, kTexAlpha, kGfxFormatA8R8G8B8},
      {"CARBODF.dds", dxt1, false, 1, true, kTexDxt1, kGfxFormatDxt1},
      {"SPEEDODIGIT.dds", dxt1, false, 1, true, kTexAlpha, kGfxFormatA8R8G8B8},
      {"TACHREVCT.dds", dxt5, false, 1, true, kTexAlpha, kGfxFormatA8R8G8B8},
      {"ROADBU.dds", dxt1, true, 1, true, kTexBump, kGfxFormatBump},
      {"ROADBU.dds", dxt1, false, 1, true, kTexDxt1, kGfxFormatDxt1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.bumpMapping ? " bump" : "") + " bodf " + std::to_string(c.bodfRule) +
                 (c.deviceDxt5 ? "" : " no DXT5"));
    // The display flags and the rule are global and outlast a case, so each case sets both,
    // including the values that switch them off.
    gsDisplaySettings.flags = c.bumpMapping ? kDisplayBumpMapping : 0u;
    Texture_SetBodfRule(c.bodfRule);
    const DeviceTextureFormat* dxt5Format = gsDeviceResources.formatDxt5;
    if (!c.deviceDxt5) gsDeviceResources.formatDxt5 = nullptr;
    TextureSurface* s = Decode(c.name, c.file);
    // The device format is put back before the assertion, which leaves the test on failure and
    // would otherwise leave the device without DXT5.
    gsDeviceResources.formatDxt5 = dxt5Format;
    ASSERT_NE(s, nullptr);
    // Decode loads as from an archive, so the archive flag is masked out and the rest must match
    // exactly.
    EXPECT_EQ(s->flags & ~kTexInArchive, c.flags);
    EXPECT_EQ(s->texture->format, c.format);
  }
}

TEST_F(TextureFilesTest, TgaRulesColourGroupsAndBumpMaps) {
  // 24 bits: no alpha; a "BU" name with bump mapping on becomes a bump map.
  const std::vector<uint32_t> px = {0xFF0A1464u, 0x80F5FA00u, 0x00FFFFFFu, 0x7F000000u};
  TextureSurface* s = Decode("ROAD.tga", fixtures::BuildTga(2, 2, 24, px));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->flags & kTexAlpha, 0u);
  EXPECT_EQ(s->texture->format, kGfxFormatX8R8G8B8);
  gsDisplaySettings.flags = kDisplayBumpMapping;
  // The caller's kTexDxt1 must not survive: the name rule turns the texture into a bump map, and
  // kTexBump is the one flag left.
  s = Decode("ROADBU.tga", fixtures::BuildTga(2, 2, 32, px), kTexDxt1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->flags & ~kTexInArchive, kTexBump);
  EXPECT_EQ(s->texture->format, kGfxFormatBump);
  gsDisplaySettings.flags = 0;

  // Brightness +10 on the world group, contrast 1.5 on the car group; no group: as stored.
  Device_SetBrightnessA(138);
  // Contrast scales the distance from 128 by 192 / 128 = 1.5. For 0x64 that is (100 - 128) * 1.5 +
  // 128 = 86, or 0x56; 0x80 stays as it is, 0 would give -64 and is held at 0, and 0xF5 would give
  // 303 and is held at 255.
  Device_SetContrastB(192);
  // The last texel tests the upper limit of brightness: 0xF5 + 10 is exactly 255, while 0xFA + 10
  // would wrap round if it were not held there. The differing alphas must come through unchanged.
  const std::vector<uint32_t> grey = {0xFF000000u, 0x80646464u, 0x10808080u, 0xFFF5FAFFu};
  const struct {
    uint32_t flags;
    std::vector<uint32_t> expected;
  } groups[] = {
      {kTexWorldGroup | kTexMipmap, {0xFF0A0A0Au, 0x806E6E6Eu, 0x108A8A8Au, 0xFFFFFFFFu}},
      {kTexCarGroup, {0xFF000000u, 0x80565656u, 0x10808080u, 0xFFFFFFFFu}},
      {kTexNoGroup, grey},
  };
  for (const auto& g : groups) {
    SCOPED_TRACE(g.flags);
    s = Decode("GROUP.tga", fixtures::BuildTga(2, 2, 32, grey), g.flags);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Texels(s->texture), g.expected);
  }
}

TEST_F(TextureFilesTest, BumpMapFromAFileTakesHeightSlopesWithoutWrapping) {
  testsupport::TempDir dir;
  Host_SetUserDir("");
  Host_SetDataDir((dir.path().string() + "/").c_str());
  GameFile_ClearDirectoryCache();
  // Heights (red) 10 20 / 40 5 with alphas 1 2 / 3 4.
  const std::vector<uint32_t> px = {0x010A0000u, 0x02140000u, 0x03280000u, 0x04050000u};
  fixtures::WriteFile(dir / "x" / "bumps.tga", fixtures::BuildTga(2, 2, 32, px));
  fixtures::WriteFile(dir / "x" / "flat.tga", fixtures::BuildTga(2, 2, 24, px));
  gsDisplaySettings.flags = kDisplayBumpMapping;
  const uint64_t counted = gsDeviceCounters.textureBytes;
  // The bump map is asked for by flag, because the name has no "BU" ending to call for it.
  TextureSurface* s = Texture_Load(nullptr, "x\\bumps.tga", nullptr, nullptr, 0, kTexBump);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(gsDeviceCounters.textureBytes, counted) << "the bump reader adds nothing to texture memory";
  ASSERT_EQ(s->texture->format, kGfxFormatBump);
  GfxSurfaceDesc d{};
  ASSERT_TRUE(Gfx_LockTexture(s->texture, 0, 0, &d));
  const int bytes = static_cast<int>(d.format.bitCount / 8);
  // Rows are stepped by the locked pitch, which may be larger than width times texel size. The
  // pointer is good until the unlock, so all four texels are read before it.
  auto texel = [&](int x, int y) {
    const uint8_t* p = d.data + y * d.pitch + x * bytes;
    return std::vector<int>{p[0], p[1], p[2]};
  };
  // du = |right - h| (h + 128 at the last column), dv = |below - h|, then alpha.
  EXPECT_EQ(texel(0, 0), (std::vector<int>{10, 30, 1}));
  // At (0, 0) the slopes are |20 - 10| = 10 and |40 - 10| = 30. Past the last column or row the
  // neighbour counts as h + 128, so the slope there is 128 whatever the height, and not a slope to
  // the opposite edge.
  EXPECT_EQ(texel(1, 0), (std::vector<int>{128, 15, 2}));
  EXPECT_EQ(texel(0, 1), (std::vector<int>{35, 128, 3}));
  EXPECT_EQ(texel(1, 1), (std::vector<int>{128, 128, 4}));
  Gfx_UnlockTexture(s->texture);
  // A 24-bit file cannot carry the alpha a bump map needs.
  EXPECT_EQ(Texture_Load(nullptr, "x\\flat.tga", nullptr, nullptr, 0, kTexBump), nullptr);
  gsDisplaySettings.flags = 0;
  Host_SetDataDir(nullptr);
  GameFile_ClearDirectoryCache();
}

}  // namespace
