// skarvold-texinfo: what the loader decides for the sample folder's textures, for
// archive entries and for refused files.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/texture_files.h"
#include "support/support.h"

namespace {

using testsupport::RunProgram;

// Runs the built tool as a separate process, so the tests judge it by its exit code and its text
// alone. They expect 0 when everything loads, 1 when something is refused, missing or unreadable,
// and 2 when no argument is given.
testsupport::RunResult TexInfo(const std::vector<std::string>& args) {
  return RunProgram(testsupport::BinPath("skarvold-texinfo"), args, {}, 120);
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(TexInfo, ListsTheSampleFolderTextures) {
  testsupport::TempDir dir;
  ASSERT_EQ(RunProgram(testsupport::BinPath("skarvold-mkgamedir"), {dir.path().string()}).exitCode, 0);
  int textures = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    if (!entry.is_regular_file()) continue;
    std::string ext = entry.path().extension().string();
    // The cast matters because std::tolower is undefined for negative values, which a plain char
    // can hold.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".tga" && ext != ".dds" && ext != ".bfl") continue;
    SCOPED_TRACE(entry.path().string());
    const testsupport::RunResult r = TexInfo({entry.path().string()});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    if (ext == ".bfl") {
      // An archive ends its listing with a count, and it is left out of the tally of loose
      // textures below.
      EXPECT_TRUE(Has(r.out, " textures\n")) << r.out;
    } else {
      ++textures;
      EXPECT_TRUE(Has(r.out, entry.path().filename().string() + "  16x16  ")) << r.out;
    }
  }
  // Without this floor the loop would also pass on a folder in which it found no textures.
  EXPECT_GE(textures, 2);
  const testsupport::RunResult road = TexInfo({(dir / "Textures" / "Road.dds").string()});
  EXPECT_TRUE(Has(road.out, "Road.dds  16x16  DXT1  alpha=no  bump=no  flags=0x4000\n")) << road.out;
  const testsupport::RunResult sample = TexInfo({(dir / "Textures" / "Sample.tga").string()});
  EXPECT_TRUE(Has(sample.out, "Sample.tga  16x16  ARGB  alpha=yes  bump=no  flags=0x0001\n")) << sample.out;
}

TEST(TexInfo, ArchiveEntriesAndRefusals) {
  testsupport::TempDir dir;
  const std::vector<uint32_t> px(4, 0xFF336699u);
  fixtures::Bytes topDown = fixtures::BuildTga(2, 2, 24, px);
  // Byte 17 of a TGA header is the image descriptor, and 0x20 marks rows stored from the top. The
  // loader refuses this layout, so the entry differs from plain.tga only in that byte.
  topDown[17] = 0x20;
  fixtures::WriteFile(dir / "tex.bfl", fixtures::Gzip(fixtures::WrapCmpr(fixtures::BuildBfl(
                                           {{"plain.tga", fixtures::BuildTga(2, 2, 24, px)},
                                            {"dial.dds", fixtures::BuildDdsArgb(2, 2, px, false)},
                                            {"notes.txt", fixtures::FromString("not a texture")},
                                            {"upside.tga", topDown}}))));
  testsupport::RunResult r = TexInfo({(dir / "tex.bfl").string()});
  // One refused entry is enough for exit code 1, though the others are still listed. The count of
  // 3 includes the refused texture but not notes.txt, which is passed over without a line.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.out, "plain.tga  2x2  XRGB  alpha=no  bump=no  flags=0x1000\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "upside.tga  refused\n")) << r.out;
  EXPECT_TRUE(Has(r.out, "texture: \\upside.tga refused")) << r.out;
  EXPECT_TRUE(Has(r.out, "3 textures\n")) << r.out;
  EXPECT_FALSE(Has(r.out, "notes.txt")) << r.out;

  // One entry by name.
  r = TexInfo({(dir / "tex.bfl").string(), "dial.dds"});
  // Asking for dial.dds alone succeeds, so the refused entry beside it does not affect the exit
  // code.
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "dial.dds  2x2  XRGB  alpha=no")) << r.out;
  EXPECT_TRUE(Has(r.out, "1 textures\n")) << r.out;
  r = TexInfo({(dir / "tex.bfl").string(), "missing.tga"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.out, "has no entry missing.tga")) << r.out;

  fixtures::WriteFile(dir / "notes.txt", fixtures::FromString("plain text"));
  r = TexInfo({(dir / "notes.txt").string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.out, "neither a .dds or .tga file nor a readable archive")) << r.out;
  // The wrapper announces 0x7FFFFFFF bytes but holds a single one. The .tga name gets it past the
  // file type check, so the failure has to come from reading it.
  fixtures::WriteFile(dir / "damaged.tga", fixtures::WrapCmprAnnouncing(fixtures::FromString("x"), 0x7FFFFFFF));
  r = TexInfo({(dir / "damaged.tga").string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.out, "cannot read")) << r.out;
  EXPECT_EQ(TexInfo({}).exitCode, 2);
  EXPECT_EQ(TexInfo({(dir / "missing.dds").string()}).exitCode, 1);
}

}  // namespace
