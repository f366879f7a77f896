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
  gzFile f = gzopen((dir / "a.cmp").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  uint8_t buf[64];
  const int n = gzread(f, buf, sizeof buf);
  gzclose(f);
  ASSERT_EQ(n, 13);
  uint32_t size = 0;
  ASSERT_TRUE(GameFile_ParseCmprHeader(buf, static_cast<size_t>(n), &size));
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf + 8), 5), "hello");
}

TEST(WholeFileFormats, CmprHeaderCases) {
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
