// The fixture writers and zlib's gzip layer agree: what the writers compress, gzread
// returns, and the CMPR header parses.
#include <gtest/gtest.h>
#include <zlib.h>

#include "fixtures/fixtures.h"
#include "host/host.h"
#include "support/support.h"

TEST(WholeFileFormats, GzipFixtureReadsBackThroughZlib) {
  testsupport::TempDir dir;
  const auto payload = fixtures::FromString("hello");
  fixtures::WriteFile(dir / "a.cmp", fixtures::Gzip(fixtures::WrapCmpr(payload)));
  gzFile f = gzopen(testsupport::PathUtf8(dir / "a.cmp").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  uint8_t buf[64];
  // The writer puts 8 header bytes before the payload, so "hello" must come back as 8 + 5 = 13
  // bytes; the 64-byte buffer leaves room for a longer, wrong result to show.
  const int n = gzread(f, buf, sizeof buf);
  gzclose(f);
  // A fatal check, because gzread returns -1 on an error and the cast to size_t below would turn
  // that into a huge length.
  ASSERT_EQ(n, 13);
  uint32_t size = 0;
  ASSERT_TRUE(GameFile_ParseCmprHeader(buf, static_cast<size_t>(n), &size));
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf + 8), 5), "hello");
}

TEST(WholeFileFormats, CmprHeaderCases) {
  // The second case has no payload behind its header and still parses: the parser reports the
  // announced size, up to 0xffffffff, without comparing it with the bytes present. A header cut
  // off after five bytes is refused.
  struct Case {
    fixtures::Bytes bytes;
    bool ok;
    uint32_t size;
  } cases[] = {
      {fixtures::WrapCmpr(fixtures::FromString("hello")), true, 5},
      {fixtures::WrapCmprAnnouncing({}, 0xffffffffu), true, 0xffffffffu},
      {fixtures::FromString("CMPR\x01"), false, 0},
      {fixtures::FromString("cmpr\x01\x00\x00\x00"), false, 0},
  };
  for (const auto& c : cases) {
    uint32_t size = 0;
    EXPECT_EQ(GameFile_ParseCmprHeader(c.bytes.data(), c.bytes.size(), &size), c.ok);
    // On a refused header the size is left unchecked, so callers may rely on it only after a true
    // result.
    if (c.ok) {
      EXPECT_EQ(size, c.size);
    }
  }
}

TEST(WholeFileFormats, MkgamedirWritesTheSampleFolder) {
  testsupport::TempDir dir;
  auto r = testsupport::RunProgram(testsupport::BinPath("skarvold-mkgamedir"), {(dir / "game").string()});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "game/Game/BigFiles/Common.bfl"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "game/SetupRep"));
}

// The tool writes only into a new or empty folder, says how to use it, and reports a
// full disk instead of success.
TEST(WholeFileFormats, MkgamedirRefusesWhatItMustNotDo) {
  testsupport::TempDir dir;
  const std::string tool = testsupport::BinPath("skarvold-mkgamedir");
  // Two targets the tool has to leave alone: a folder with something in it and a plain file. Their
  // contents are read back after the runs.
  fixtures::WriteFile(dir / "used" / "mine.txt", fixtures::FromString("mine"));
  fixtures::WriteFile(dir / "file", fixtures::FromString("file"));
  std::filesystem::create_directories(dir / "empty");

  const auto help = testsupport::RunProgram(tool, {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("usage: skarvold-mkgamedir DIR"), std::string::npos) << help.out;
  // An option must not be taken for the name of the folder to create.
  EXPECT_FALSE(std::filesystem::exists("--help"));
  // Exit codes are part of the contract: 2 for a wrong command line, 1 for a target that is
  // refused or cannot be written, 0 for success and for help.
  EXPECT_EQ(testsupport::RunProgram(tool, {"--bogus"}).exitCode, 2);
  EXPECT_EQ(testsupport::RunProgram(tool, {}).exitCode, 2);

  const auto used = testsupport::RunProgram(tool, {(dir / "used").string()});
  EXPECT_EQ(used.exitCode, 1);
  EXPECT_NE(used.out.find("exists and is not empty"), std::string::npos) << used.out;
  EXPECT_EQ(fixtures::ReadFile(dir / "used" / "mine.txt"), fixtures::FromString("mine"));
  // The refusal has to come before the first write, so no part of the sample may appear beside the
  // user's file.
  EXPECT_FALSE(std::filesystem::exists(dir / "used" / "SetupRep"));
  EXPECT_EQ(testsupport::RunProgram(tool, {(dir / "file").string()}).exitCode, 1);
  EXPECT_EQ(fixtures::ReadFile(dir / "file"), fixtures::FromString("file"));

  const auto empty = testsupport::RunProgram(tool, {(dir / "empty").string()});
  EXPECT_EQ(empty.exitCode, 0) << empty.out;
  EXPECT_NE(empty.out.find("wrote a sample game folder"), std::string::npos) << empty.out;

#if !defined(_WIN32)  // no file-size limit there
  // A file-size limit of 0 stands in for a full disk (root ignores permissions).
  const auto full = testsupport::RunProgram(
      "/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 0; exec \"$0\" \"$1\"", tool, (dir / "full").string()});
  // The shell ignores XFSZ first, since that signal would otherwise kill the tool at its first
  // write. Both the ignored signal and the limit survive exec, so the tool sees an ordinary write
  // error and can report it.
  EXPECT_EQ(full.exitCode, 1) << full.out;
  EXPECT_NE(full.out.find("cannot write"), std::string::npos) << full.out;
  EXPECT_EQ(full.out.find("wrote a sample"), std::string::npos) << full.out;
#endif
}
