// .bfl archives: loading through the file layer, lookups, damaged directories and the
// skarvold-bfl tool.
#include "host/gamefile_fixture.h"

using gamefiletest::BoxAnswer;
using gamefiletest::LogCapture;
using gamefiletest::ToString;
namespace fs = std::filesystem;

namespace {

// Holds one archive whose buffer the fixture owns: tests fill archive_, query it with Find, and
// TearDown frees the data. A test that frees it earlier has to clear the record too, or the buffer
// would be freed twice.
class ArchiveTest : public gamefiletest::RootsTest {
 protected:
  void TearDown() override {
    Util_Free(archive_.data);
    RootsTest::TearDown();
  }
  // Writes the bytes as a data-folder file and loads it as an archive.
  void LoadBytes(const fixtures::Bytes& bytes) {
    // Written as test.bfl but opened as TEST.BFL with backslashes, so the load also depends on the
    // file layer's name matching. A failed ASSERT leaves only this helper; the calling test goes
    // on.
    fixtures::WriteFile(data() / "Game/BigFiles/test.bfl", bytes);
    ASSERT_TRUE(Archive_Load(&archive_, "Game\\BigFiles\\TEST.BFL"));
  }
  std::string Find(const char* path) {
    // Both outputs start at 7 so that a lookup which forgets to write them shows up: a miss must
    // set both to 0. The miss text keeps a miss apart from an empty entry, which comes back as "".
    uint8_t found = 7;
    uint32_t size = 7;
    const uint8_t* entry = Archive_Find(&archive_, path, &found, &size, 0);
    EXPECT_EQ(found, entry ? 1 : 0) << path;
    if (!entry) {
      EXPECT_EQ(size, 0u) << path;
      return "<miss>";
    }
    return ToString(entry, size);
  }

  Archive archive_{};
};

// Writes the value low byte first, so 1000 becomes E8 03 00 00. The cast to unsigned keeps the
// shifts of a negative value well defined: -1 becomes four FF bytes.
void SetI32(fixtures::Bytes& bytes, size_t at, int32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

}  // namespace

TEST_F(ArchiveTest, FindsEntriesByLowerCasedBaseName) {
  fixtures::Bytes nulNamed = fixtures::FromString("nul.dat");
  nulNamed.push_back(0);  // a name stored with its terminator counts up to the NUL
  LoadBytes(fixtures::BuildBfl({{"temp.c3d", fixtures::FromString("model")},
                                {"abcd", fixtures::FromString("four")},
                                {"abcde", fixtures::FromString("five")},
                                {"b.wav", fixtures::FromString("wave")},
                                {"temp.sky", fixtures::FromString("sky")},
                                {"Temp.tga", fixtures::FromString("upper")},
                                {std::string(nulNamed.begin(), nulNamed.end()), fixtures::FromString("nul")},
                                {"temp.c3d", fixtures::FromString("second")},
                                {"empty.bin", {}}}));
  EXPECT_EQ(archive_.loaded, 1);
  // The wanted path is cut to its base name and lower-cased, while stored names are compared as
  // they are. "a\b/B.wav" becomes "b.wav" and hits. "abc" must miss although "abcd" and "abcde"
  // begin with it.
  const struct {
    const char* path;
    const char* content;
  } cases[] = {
      {"a\\b\\TEMP.C3D", "model"},  // the first of two equal names
      {"a/B.WAV", "wave"},
      {"a\\b/B.wav", "wave"},
      {"a/c\\B.wav", "<miss>"},  // a "/" wins: the base name is "c\b.wav"
      {"TEMP.SKY", "sky"},
      {"ABCD", "four"},
      {"abcde", "five"},
      {"nul.dat", "nul"},
      {"empty.bin", ""},
      {"Temp.tga", "<miss>"},  // stored with capitals: never found
      {"abc", "<miss>"},
      {"", "<miss>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Find(c.path), c.content) << c.path;
  const std::string longName(64, 'a');
  EXPECT_EQ(Find(longName.c_str()), "<miss>");

  uint8_t found = 1;
  uint32_t size = 1;
  EXPECT_EQ(Archive_Find(&archive_, "temp.sky", &found, &size, 1), nullptr);  // skip flag
  EXPECT_EQ(found, 0);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(Archive_Find(nullptr, "temp.sky", &found, &size, 0), nullptr);
  // The copy shares archive_'s buffer, which TearDown frees through archive_. With loaded at 0 the
  // normal lookup refuses it, here with null output pointers as well.
  Archive unloaded = archive_;
  unloaded.loaded = 0;
  EXPECT_EQ(Archive_Find(&unloaded, "temp.sky", nullptr, nullptr, 0), nullptr);

  // Archive_FindExact lower-cases the caller's text in place, hence writable arrays rather than
  // literals. The folder stays part of the name, so "a\temp.sky" matches no entry.
  char name[] = "A\\TEMP.SKY";
  EXPECT_EQ(Archive_FindExact(&archive_, name, &size), nullptr);  // exact: no base name taken
  EXPECT_STREQ(name, "a\\temp.sky");
  char exact[] = "Temp.SKY";
  const uint8_t* sky = Archive_FindExact(&unloaded, exact, &size);  // ignores the loaded flag
  EXPECT_STREQ(exact, "temp.sky");
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(ToString(sky, size), "sky");
}

TEST_F(ArchiveTest, EmptyDirectoryLoadsAndFindsNothing) {
  fixtures::Bytes empty;
  // The last four bytes of an archive give the directory's offset. Here they are the whole file: a
  // directory that starts at 0 and ends at 0, so it has no entries.
  fixtures::PutI32(empty, 0);
  LoadBytes(empty);
  EXPECT_EQ(archive_.size, 4);
  EXPECT_EQ(Find("anything"), "<miss>");
}

TEST_F(ArchiveTest, CompressedArchiveAndSampleFolderLoad) {
  auto r = testsupport::RunProgram(testsupport::BinPath("skarvold-mkgamedir"), {data().string()});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  ASSERT_TRUE(Archive_Load(&archive_, ".\\Game\\Tracks\\stage01.bfl"));  // gzip around "CMPR" around .bfl
  EXPECT_EQ(Find("x\\STAGE01.TXT"), "sample stage\n");
  Util_Free(archive_.data);
  archive_ = {};

  // Archive_LoadData gives just the buffer and its size, so the test builds a record around them
  // with loaded set to 1. entry points into common.data, which must therefore stay until the
  // header has been parsed.
  ArchiveData common{};
  ASSERT_TRUE(Archive_LoadData("game\\bigfiles\\common.bfl", &common));
  Archive view{common.data, common.size, 1};
  uint32_t size = 0;
  const uint8_t* entry = Archive_Find(&view, "hello.cmp", nullptr, &size, 0);
  ASSERT_NE(entry, nullptr);
  uint32_t payload = 0;
  EXPECT_TRUE(GameFile_ParseCmprHeader(entry, size, &payload));
  EXPECT_EQ(payload, 5u);
  Util_Free(common.data);

  // Sixteen bytes hold 15 characters and the terminator. Unlike a lookup, Archive_BaseName keeps
  // the case.
  char base[16];
  Archive_BaseName("a\\b\\Name.TXT", base, sizeof base);
  EXPECT_STREQ(base, "Name.TXT");
  Archive_BaseName("a/Dir\\Name.TXT", base, sizeof base);
  EXPECT_STREQ(base, "Dir\\Name.TXT");
  Archive_BaseName("x\\a-very-long-base-name.txt", base, sizeof base);
  EXPECT_STREQ(base, "a-very-long-bas");  // cut to the buffer, terminated
  EXPECT_EQ(Archive_GetFrontEndRes(), Archive_GetFrontEndRes());
}

TEST(ArchiveCheck, DamagedDirectoriesAreRefused) {
  const fixtures::Bytes good = fixtures::BuildBfl({{"abcde", fixtures::FromString("12345678")}});
  // good: data 0..7, directory at 8: size 8, offset 12, name length 16, name 20..27, D at 28
  auto with = [&](size_t at, int32_t value) {
    fixtures::Bytes b = good;
    SetI32(b, at, value);
    return b;
  };
  // Sixteen bytes stay: the data, the entry's size field and D, which still reads 8. That leaves a
  // directory of 4 bytes, where an entry's three fields need 12.
  fixtures::Bytes cutEntry = good;
  cutEntry.erase(cutEntry.begin() + 12, cutEntry.begin() + 28);  // D now points 4 bytes before the end
  // D itself sits at 28, so a directory at 29 is past the limit, and a name of 9 bytes from 20
  // would end at 29. An offset of -8 with size 8 ends at 0, so a check of the data's end alone
  // would accept it; the start has to be checked too.
  const struct {
    const char* what;
    fixtures::Bytes bytes;
    const char* reason;
  } cases[] = {
      {"too small", fixtures::FromString("xy"), "too small"},
      {"directory past the end", with(28, 29), "directory offset"},
      {"negative directory", with(28, -4), "directory offset"},
      {"entry header cut", cutEntry, "cut off"},
      {"name past the directory", with(16, 9), "name runs past"},
      {"negative name length", with(16, -1), "name runs past"},
      {"data past the end", with(12, 30), "data lies outside"},
      {"data too long", with(8, 100), "data lies outside"},
      {"negative size", with(8, -1), "data lies outside"},
      {"negative offset", with(12, -8), "data lies outside"},
  };
  EXPECT_TRUE(Archive_Check(good.data(), good.size(), "good.bfl"));
  for (const auto& c : cases) {
    // A new capture for each case, so a reason logged for an earlier one cannot satisfy the
    // checks.
    LogCapture log;
    EXPECT_FALSE(Archive_Check(c.bytes.data(), c.bytes.size(), "stage.bfl")) << c.what;
    EXPECT_NE(log.Text().find("disk: archive stage.bfl is damaged: "), std::string::npos) << c.what;
    EXPECT_NE(log.Text().find(c.reason), std::string::npos) << c.what << ": " << log.Text();
    // A record built around damaged bytes still never reads outside them.
    fixtures::Bytes copy = c.bytes;
    // The record is marked loaded by hand, without going through Archive_Load. Archive_Find may
    // miss or hit here, but a hit has to end within the buffer.
    Archive record{copy.data(), static_cast<int32_t>(copy.size()), 1};
    uint32_t size = 0;
    const uint8_t* hit = Archive_Find(&record, "abcde", nullptr, &size, 0);
    if (hit) {
      EXPECT_LE(hit + size, copy.data() + copy.size()) << c.what;
    }
  }
}

TEST_F(ArchiveTest, DamagedArchiveHoldsTheLoadInTheBox) {
  fixtures::Bytes damaged = fixtures::BuildBfl({{"a.txt", fixtures::FromString("a")}});
  // The last four bytes are the directory offset; 1000 lies far beyond the end of this small file.
  SetI32(damaged, damaged.size() - 4, 1000);
  const fs::path file = data() / "Game/BigFiles/test.bfl";
  fixtures::WriteFile(file, damaged);
  LogCapture log;
  // The answer runs while Archive_Load is waiting. It puts a good file in place and returns Retry,
  // so the load has to read the file again rather than reuse the bytes it refused.
  BoxAnswer box([&](const std::string&, const std::string& text) {
    EXPECT_NE(text.find(testsupport::Shown(file)), std::string::npos) << "the real file is named: " << text;
    fixtures::WriteFile(file, fixtures::BuildBfl({{"a.txt", fixtures::FromString("fixed")}}));
    return static_cast<int>(kHostButtonRetry);
  });
  ASSERT_TRUE(Archive_Load(&archive_, "Game\\BigFiles\\TEST.BFL"));
  EXPECT_EQ(box.calls, 1);
  EXPECT_NE(log.Text().find("disk: archive Game\\BigFiles\\TEST.BFL is damaged"), std::string::npos);
  EXPECT_EQ(Find("a.txt"), "fixed");
}

TEST(ArchiveTool, ListsAndExtractsWithSafeNamesOnly) {
  testsupport::TempDir dir;
  // The listing counts the second one.txt, hence 3 entries, but extraction must keep the first
  // one's content and still exit with 0.
  fixtures::WriteFile(dir / "in.bfl", fixtures::BuildBfl({{"one.txt", fixtures::FromString("first")},
                                                          {"two.bin", fixtures::FromString("second")},
                                                          {"one.txt", fixtures::FromString("shadowed")}}));
  fixtures::WriteFile(dir / "zip.bfl",
                      fixtures::Gzip(fixtures::WrapCmpr(fixtures::BuildBfl({{"z.txt", fixtures::FromString("z")}}))));
  // Extracted into eout, the first name would land beside that folder as escape.txt. The tool has
  // to leave it out, exit with 1 and still write ok.txt.
  fixtures::WriteFile(dir / "evil.bfl", fixtures::BuildBfl({{"../escape.txt", fixtures::FromString("x")},
                                                            {"ok.txt", fixtures::FromString("ok")}}));
  fixtures::WriteFile(dir / "bad.bfl", fixtures::FromString("xy"));
  const std::string tool = testsupport::BinPath("skarvold-bfl");

  auto list = testsupport::RunProgram(tool, {"list", (dir / "in.bfl").string()});
  EXPECT_EQ(list.exitCode, 0) << list.out;
  EXPECT_NE(list.out.find("5  one.txt"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("6  two.bin"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("3 entries"), std::string::npos) << list.out;

  auto extract = testsupport::RunProgram(tool, {"extract", (dir / "in.bfl").string(), (dir / "out").string()});
  EXPECT_EQ(extract.exitCode, 0) << extract.out;
  EXPECT_EQ(fixtures::ReadFile(dir / "out/one.txt"), fixtures::FromString("first"));
  EXPECT_EQ(fixtures::ReadFile(dir / "out/two.bin"), fixtures::FromString("second"));

  auto zip = testsupport::RunProgram(tool, {"extract", (dir / "zip.bfl").string(), (dir / "zout").string()});
  EXPECT_EQ(zip.exitCode, 0) << zip.out;
  EXPECT_EQ(fixtures::ReadFile(dir / "zout/z.txt"), fixtures::FromString("z"));

  auto evil = testsupport::RunProgram(tool, {"extract", (dir / "evil.bfl").string(), (dir / "eout").string()});
  EXPECT_EQ(evil.exitCode, 1) << evil.out;
  EXPECT_FALSE(fs::exists(dir / "escape.txt"));
  EXPECT_TRUE(fs::exists(dir / "eout/ok.txt"));

  auto bad = testsupport::RunProgram(tool, {"list", (dir / "bad.bfl").string()});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.out.find("bad.bfl is damaged"), std::string::npos) << bad.out;
  // A missing argument exits with 2, which sets it apart from the 1 of a refused file.
  EXPECT_EQ(testsupport::RunProgram(tool, {"list"}).exitCode, 2);
  const auto help = testsupport::RunProgram(tool, {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("usage: skarvold-bfl list FILE"), std::string::npos) << help.out;
}

// Names from the file never reach the terminal raw; extraction creates every file new,
// so neither a file already in the folder nor a link planted there is written through.
TEST(ArchiveTool, HostileNamesAndOutputFolders) {
  SKV_SKIP_ON_WINDOWS("writes names with control characters, which Windows forbids");
  testsupport::TempDir dir;
  // An escape sequence, a line break followed by a made-up listing row, and a one-byte control
  // code. The last literal is split because "\x9b1" would be read as one longer hex escape.
  fixtures::WriteFile(dir / "names.bfl", fixtures::BuildBfl({{"clear\x1b[2J", fixtures::FromString("a")},
                                                             {"fake\n         9  x", fixtures::FromString("b")},
                                                             {"csi\x9b" "1m\\", fixtures::FromString("c")}}));
  fixtures::WriteFile(dir / "in.bfl", fixtures::BuildBfl({{"link.txt", fixtures::FromString("through the link")},
                                                          {"kept.txt", fixtures::FromString("new")},
                                                          {"fresh.txt", fixtures::FromString("fresh")}}));
  const std::string tool = testsupport::BinPath("skarvold-bfl");

  const auto list = testsupport::RunProgram(tool, {"list", (dir / "names.bfl").string()});
  EXPECT_EQ(list.exitCode, 0) << list.out;
  // Control bytes are shown as \x and two hex digits, and a backslash is doubled so that it cannot
  // be taken for the start of one. The closing line break ties each pattern to the end of a row.
  for (const char* shown : {"clear\\x1b[2J\n", "fake\\x0a         9  x\n", "csi\\x9b1m\\\\\n"})
    EXPECT_NE(list.out.find(shown), std::string::npos) << shown << "\n" << list.out;
  EXPECT_EQ(list.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(list.out.find('\x9b'), std::string::npos);

  // The folder already holds two of the three names, one of them a link to a file outside it.
  // fresh.txt comes last in the archive, so it shows whether the tool goes on after refusing the
  // others.
  const fs::path out = dir / "out";
  fs::create_directories(out);
  fixtures::WriteFile(dir / "outside.txt", fixtures::FromString("outside"));
  fs::create_symlink(dir / "outside.txt", out / "link.txt");
  fixtures::WriteFile(out / "kept.txt", fixtures::FromString("old"));
  const auto extract = testsupport::RunProgram(tool, {"extract", (dir / "in.bfl").string(), out.string()});
  EXPECT_EQ(extract.exitCode, 1) << extract.out;
  EXPECT_NE(extract.out.find("link.txt: it already exists"), std::string::npos) << extract.out;
  EXPECT_NE(extract.out.find("kept.txt: it already exists"), std::string::npos) << extract.out;
  // Both checks are needed: the outside file would also stay unchanged if the link were deleted
  // and a new file put in its place.
  EXPECT_EQ(fixtures::ReadFile(dir / "outside.txt"), fixtures::FromString("outside"));
  EXPECT_TRUE(fs::is_symlink(out / "link.txt"));
  EXPECT_EQ(fixtures::ReadFile(out / "kept.txt"), fixtures::FromString("old"));
  EXPECT_EQ(fixtures::ReadFile(out / "fresh.txt"), fixtures::FromString("fresh"));
}
