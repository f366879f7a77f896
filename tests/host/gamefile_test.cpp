// Game paths, the file layer's handles, saves and lister, and the whole-file loader.
#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>

#include <zlib.h>

#include "core/debug_log.h"
#include "host/gamefile_fixture.h"
#include "input/input.h"

using gamefiletest::BoxAnswer;
using gamefiletest::LogCapture;
using gamefiletest::ToString;
namespace fs = std::filesystem;

namespace {

class GameFileTest : public gamefiletest::RootsTest {};

std::map<std::string, fixtures::Bytes> Snapshot(const fs::path& root) {
  std::map<std::string, fixtures::Bytes> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    files[fs::relative(e.path(), root).string()] = e.is_regular_file() ? fixtures::ReadFile(e.path()) : fixtures::Bytes{};
  }
  return files;
}

std::string ReadThroughLayer(const char* gamePath) {
  GameFileHandle* h = GameFile_Open(gamePath, 0);
  if (!h) return "<missing>";
  char buf[256];
  const uint32_t n = GameFile_Read(h, buf, sizeof buf);
  GameFile_Close(h);
  return std::string(buf, n);
}

std::vector<std::string> Matches(const char* dir, const char* pattern, int stopAfter = 1000) {
  struct State {
    std::vector<std::string> names;
    int stopAfter;
  } state{{}, stopAfter};
  GameFile_ForEachMatch(
      dir, pattern,
      [](const char* name, void* user) {
        auto* s = static_cast<State*>(user);
        s->names.push_back(name);
        return static_cast<int>(s->names.size()) < s->stopAfter ? 1 : 0;
      },
      &state);
  return state.names;
}

}  // namespace

TEST(GameFilePath, SplitsOldStylePaths) {
  const struct {
    const char* path;
    std::vector<std::string> components;
  } cases[] = {
      {"c:\\error.txt", {"error.txt"}},
      {"a\\..\\b", {"b"}},
      {"a\\.\\b", {"a", "b"}},
      {"\\a\\\\b\\", {"a", "b"}},
      {"..\\..\\x", {"x"}},
      {"a/b/../../../c", {"c"}},
      {"O:/x/./y/../z", {"x", "z"}},
      {"%s\\pps\\", {"%s", "pps"}},
      {"C:", {}},
      {".", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    GameFile_ComponentList list;
    GameFile_SplitPath(&list, c.path);
    EXPECT_EQ(list, c.components) << c.path;
  }
}

TEST_F(GameFileTest, ReadsResolveCaseBlindAndStayInsideTheRoots) {
  fixtures::WriteFile(data() / "game/tracks/x.bfl", fixtures::FromString("data copy"));
  fixtures::WriteFile(data() / testsupport::Utf8Path("game/Bränd/ÅSA.txt"), fixtures::FromString("utf8"));
  fixtures::WriteFile(dir_ / "secret.txt", fixtures::FromString("outside"));
  const std::string expected = testsupport::Shown(data() / "game/tracks/x.bfl");
  const struct {
    const char* path;
    const char* content;
  } cases[] = {
      {"Game\\Tracks\\X.BFL", "data copy"},
      {"C:\\Game\\Tracks\\x.bfl", "data copy"},
      {"game/./tracks/../tracks/X.bfl", "data copy"},
      {"\\\\GAME\\\\TRACKS\\\\x.Bfl", "data copy"},
      {"game\\Bränd\\ÅSA.txt", "utf8"},
      {"GAME\\bränd\\ÅSA.TXT", "utf8"},
      {"game\\BRÄND\\ÅSA.txt", "<missing>"},  // only ASCII letters fold
      {"..\\secret.txt", "<missing>"},
      {"..\\..\\data\\game\\tracks\\x.bfl", "<missing>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadThroughLayer(c.path), c.content) << c.path;
  }
  char real[1024];
  ASSERT_TRUE(GameFile_Resolve("Game\\Tracks\\X.BFL", 0, real, sizeof real));
  EXPECT_EQ(real, expected);
  EXPECT_FALSE(GameFile_Resolve("Game\\Tracks\\X.BFL", 0, real, expected.size()));  // no room for the NUL
  EXPECT_FALSE(GameFile_Resolve("Game\\Tracks\\none.bfl", 0, real, sizeof real));
  EXPECT_STREQ(GameFile_GetLastMissing(), "Game\\Tracks\\none.bfl");
  EXPECT_FALSE(GameFile_Resolve("c:", 0, real, sizeof real));
  EXPECT_STREQ(GameFile_GetLastMissing(), "c:");
}

TEST_F(GameFileTest, UserDirectoryWinsAndFallsBackPerFile) {
  fixtures::WriteFile(data() / "Game/a.txt", fixtures::FromString("data a"));
  fixtures::WriteFile(data() / "Game/b.txt", fixtures::FromString("data b"));
  fixtures::WriteFile(user() / "GAME/A.TXT", fixtures::FromString("user a"));
  EXPECT_EQ(ReadThroughLayer("game\\a.txt"), "user a");
  EXPECT_EQ(ReadThroughLayer("game\\b.txt"), "data b");  // user has "Game" but not this file
}

TEST_F(GameFileTest, ListingsAreReadOnceUntilTheCacheIsCleared) {
  fixtures::WriteFile(data() / "Game/a.txt", fixtures::FromString("a"));
  EXPECT_TRUE(GameFile_Exists("game\\a.txt"));
  fixtures::WriteFile(data() / "Game/late.txt", fixtures::FromString("late"));
  EXPECT_FALSE(GameFile_Exists("game\\late.txt"));
  GameFile_ClearDirectoryCache();
  EXPECT_TRUE(GameFile_Exists("game\\late.txt"));
}

TEST_F(GameFileTest, WritesLandInTheUserDirectoryOnly) {
  fixtures::WriteFile(data() / "Game/Save.dat", fixtures::FromString("original"));
  fixtures::WriteFile(data() / "PPS/keep.pps", fixtures::FromString("data profile"));
  fs::create_directories(user() / "PPS");
  // Root ignores permissions, so the proof is that the data folder stays unchanged.
  const auto before = Snapshot(data());
  for (const auto& e : fs::recursive_directory_iterator(data())) fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::remove);

  GameFileHandle* h = GameFile_Open("Game\\Save.dat", 1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GameFile_Write(h, "written", 7), 7u);
  GameFile_Close(h);
  EXPECT_EQ(GameFile_Save("pps\\New.pps", 0, "profile", 7), 1);
  EXPECT_TRUE(GameFile_SaveAtomic("a\\b\\c.dat", "abc", 3));
  EXPECT_TRUE(GameFile_SaveAtomic("c:\\error.txt", "log", 3));
  EXPECT_TRUE(GameFile_SaveAtomic("..\\..\\escape.txt", "x", 1));
  EXPECT_FALSE(GameFile_SaveAtomic("c:\\", "x", 1));

  for (const auto& e : fs::recursive_directory_iterator(data())) fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(Snapshot(data()), before);
  EXPECT_EQ(fixtures::ReadFile(user() / "Game/Save.dat"), fixtures::FromString("written"));
  EXPECT_EQ(fixtures::ReadFile(user() / "PPS/New.pps"), fixtures::FromString("profile"));  // existing case reused
  EXPECT_EQ(fixtures::ReadFile(user() / "a/b/c.dat"), fixtures::FromString("abc"));
  EXPECT_EQ(fixtures::ReadFile(user() / "error.txt"), fixtures::FromString("log"));
  EXPECT_EQ(fixtures::ReadFile(user() / "escape.txt"), fixtures::FromString("x"));
  EXPECT_FALSE(fs::exists(dir_ / "escape.txt"));
  EXPECT_EQ(ReadThroughLayer("GAME\\save.DAT"), "written");
}

// The host log and the game's debug log start afresh in the user directory: a link
// planted under their names is replaced, never written through, and a dangling one
// creates nothing outside.
TEST_F(GameFileTest, LogsNeverWriteThroughPlantedLinks) {
  SKV_SKIP_ON_WINDOWS("file links need a privilege there");
  const fs::path outside = dir_ / "outside.txt";
  fixtures::WriteFile(outside, fixtures::FromString("keep\n"));
  const fs::path dangling = dir_ / "created-outside.txt";
  for (const char* name : {"skarvold.log", "error.txt"}) {
    for (const fs::path& target : {outside, dangling}) {
      SCOPED_TRACE(std::string(name) + " -> " + target.filename().string());
      const fs::path link = user() / name;
      fs::remove(link);
      fs::create_symlink(target, link);
      GameFile_ClearDirectoryCache();
      if (std::string(name) == "skarvold.log") {
        ASSERT_TRUE(Log_Open(testsupport::PathUtf8(link).c_str()));
        Log_Print("a line");
        Log_Close();
        EXPECT_EQ(testsupport::ReadText(link), "a line\n");
      } else {
        FilePrint_Open("c:\\error.txt");
        ASSERT_TRUE(FilePrint_IsOpen());
        FilePrint_Line("a line");
        FilePrint_Close();
        EXPECT_EQ(testsupport::ReadText(link), "a line\r\n");
      }
      EXPECT_EQ(fs::symlink_status(link).type(), fs::file_type::regular);
      EXPECT_EQ(testsupport::ReadText(outside), "keep\n");
      EXPECT_FALSE(fs::exists(dangling));
    }
  }
}

TEST_F(GameFileTest, ResolvedWriteNamesAreListedAtOnce) {
  char real[1024];
  ASSERT_TRUE(GameFile_Resolve("q\\New.dat", 1, real, sizeof real));
  EXPECT_EQ(std::string(real), testsupport::Shown(user() / "q/New.dat"));
  EXPECT_TRUE(fs::is_directory(user() / "q"));
  EXPECT_TRUE(GameFile_Exists("Q\\NEW.DAT"));  // listed though never written
  EXPECT_FALSE(GameFile_Resolve("", 1, real, sizeof real));
}

TEST_F(GameFileTest, HandleSeekSizeAndFlush) {
  GameFileHandle* h = GameFile_Open("f.bin", 1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GameFile_Write(h, "0123456789", 10), 10u);
  EXPECT_EQ(GameFile_Flush(h), 0);
  GameFile_Close(h);
  h = GameFile_Open("F.BIN", 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GameFile_Seek(h, 3, 0), 3);
  EXPECT_EQ(GameFile_GetSize(h), 10u);
  char c = 0;
  EXPECT_EQ(GameFile_Read(h, &c, 1), 1u);  // the size query left the position alone
  EXPECT_EQ(c, '3');
  EXPECT_EQ(GameFile_Seek(h, 2, 1), 6);
  EXPECT_EQ(GameFile_Seek(h, -1, 2), 9);
  EXPECT_EQ(GameFile_Seek(h, -100, 0), -1);
  GameFile_Close(h);
  GameFile_Close(nullptr);
  EXPECT_EQ(GameFile_Open("missing.bin", 0), nullptr);
  EXPECT_STREQ(GameFile_GetLastMissing(), "missing.bin");
}

TEST_F(GameFileTest, DeleteTouchesTheUserDirectoryOnly) {
  fixtures::WriteFile(data() / "Game/x.txt", fixtures::FromString("data"));
  fixtures::WriteFile(user() / "game/X.txt", fixtures::FromString("user"));
  EXPECT_EQ(ReadThroughLayer("game\\x.txt"), "user");
  EXPECT_TRUE(GameFile_Delete("GAME\\x.TXT"));
  EXPECT_EQ(ReadThroughLayer("game\\x.txt"), "data");  // cache cleared: the data copy shows again
  EXPECT_FALSE(GameFile_Delete("game\\x.txt"));
  EXPECT_TRUE(fs::exists(data() / "Game/x.txt"));
  EXPECT_FALSE(GameFile_Delete(".."));
  EXPECT_TRUE(fs::is_directory(user()));
}

TEST_F(GameFileTest, WildcardListerMergesRootsAndSkipsDirectories) {
  SKV_SKIP_ON_WINDOWS("writes file names with '*', which Windows forbids");
  fixtures::WriteFile(data() / "gamesave/A.RCS", {});
  fixtures::WriteFile(data() / "gamesave/c.RCS", {});
  fixtures::WriteFile(user() / "GameSave/a.rcs", {});
  fixtures::WriteFile(user() / "GameSave/b.rcs", {});
  fixtures::WriteFile(user() / "GameSave/b.rcs.txt", {});
  fs::create_directories(user() / "GameSave/dir.rcs");
  fixtures::WriteFile(user() / "abXcd*", {});
  fixtures::WriteFile(user() / "abXcd", {});
  fixtures::WriteFile(user() / "abcd*", {});

  EXPECT_EQ(Matches(".\\gamesave", "*.rcs"), (std::vector<std::string>{"a.rcs", "b.rcs", "c.RCS"}));
  EXPECT_EQ(Matches(".\\gamesave", "*.RCS", 1), (std::vector<std::string>{"a.rcs"}));
  EXPECT_EQ(Matches("gamesave", "B.RCS"), (std::vector<std::string>{"b.rcs"}));
  EXPECT_EQ(Matches("", "ab*cd*"), (std::vector<std::string>{"abcd*", "abXcd*"}));
  EXPECT_TRUE(Matches("gamesave", "").empty());
  EXPECT_TRUE(Matches("nowhere", "*").empty());
}

TEST_F(GameFileTest, WildcardListerSeesFilesStoredSinceTheLastLook) {
  fixtures::WriteFile(user() / "gamesave/a.rcs", {});
  EXPECT_EQ(Matches("gamesave", "*.rcs"), (std::vector<std::string>{"a.rcs"}));
  EXPECT_TRUE(Matches("pps", "*.pps").empty());
  // Another program stores a file and makes a folder; one file goes.
  fixtures::WriteFile(user() / "gamesave/b.rcs", {});
  fixtures::WriteFile(user() / "pps/ann010112600.pps", {});
  fs::remove(user() / "gamesave/a.rcs");
  EXPECT_EQ(Matches("gamesave", "*.rcs"), (std::vector<std::string>{"b.rcs"}));
  EXPECT_EQ(Matches("pps", "*.pps"), (std::vector<std::string>{"ann010112600.pps"}));
  EXPECT_EQ(ReadThroughLayer("pps\\ann010112600.pps"), "") << "and the file reads";
}

TEST(GameFileLoadError, TitleFollowsTheInstallLanguage) {
  const struct {
    const char* language;
    const char* title;
  } cases[] = {
      {"English", "Zeph File Load Error"},
      {"german", "Fehler beim Laden der Datei Zeph"},
      {"GERMAN", "Fehler beim Laden der Datei Zeph"},
      {"Italian", "Errore nel caricamento del file Zeph"},
      {"Spanish", "Error cargando archivo de Zeph"},
      {"French", "Erreur chargement fichier Zeph"},
      {"Polish", "P_Zeph File Load Error"},
      {"american", "US_Zeph File Load Error"},
      {"Klingon", "Zeph File Load Error"},
      {"", "Zeph File Load Error"},
  };
  for (const auto& c : cases) EXPECT_STREQ(GameFile_GetLoadErrorTitle(c.language), c.title) << c.language;
}

// ---- Atomic saves through the layer ----

namespace {

// Runs the save in a child whose file-size limit is below the new data, as a full disk would.
bool SaveUnderFileSizeLimit(const char* gamePath, size_t length, const fs::path& logPath) {
  return testsupport::RunWithFileSizeLimit(64, [&] {
    Log_Open(testsupport::PathUtf8(logPath).c_str());
    const std::string data(length, 'n');
    const bool saved = GameFile_SaveAtomic(gamePath, data.data(), static_cast<uint32_t>(data.size()));
    Log_Close();
    return saved ? 1 : 0;
  }) == 0;
}

}  // namespace

TEST_F(GameFileTest, FailedSaveKeepsTheOldFileAndLogs) {
  SKV_SKIP_ON_WINDOWS("needs a file size limit (setrlimit)");
  const fixtures::Bytes old = fixtures::FromString("old contents");
  const fs::path target = user() / "Save/slot.rcs";
  fixtures::WriteFile(target, old);

  // A file-size limit cuts the write short.
  ASSERT_TRUE(SaveUnderFileSizeLimit("save\\SLOT.rcs", 4096, dir_ / "child.log"));
  EXPECT_EQ(fixtures::ReadFile(target), old);
  EXPECT_FALSE(fs::exists(target.string() + ".tmp"));
  const auto childLog = fixtures::ReadFile(dir_ / "child.log");
  EXPECT_NE(std::string(childLog.begin(), childLog.end()).find("cannot save " + target.string() + ": "),
            std::string::npos);

  // The disk is full: the old copy stays (2), or nothing is saved and there is no file (0).
  const int saved = testsupport::RunWithFileSizeLimit(64, [&] {
    const std::string data(4096, 'n');
    if (GameFile_Save("save\\slot.rcs", 0, data.data(), static_cast<uint32_t>(data.size())) != 2) return 1;
    return GameFile_Save("save\\fresh.rcs", 0, data.data(), static_cast<uint32_t>(data.size())) == 0 ? 0 : 2;
  });
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(fixtures::ReadFile(target), old);
  EXPECT_FALSE(fs::exists(user() / "Save/fresh.rcs"));
  for (const auto& entry : fs::directory_iterator(user() / "Save")) EXPECT_NE(entry.path().extension(), ".tmp");

  // Without root, a read-only directory refuses the temporary file too.
#if !defined(_WIN32)  // no such folder permission there
  if (geteuid() != 0) {
    fs::remove(target.string() + ".tmp");
    fs::permissions(user() / "Save", fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_FALSE(GameFile_SaveAtomic("save\\slot.rcs", "new", 3));
    fs::permissions(user() / "Save", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(fixtures::ReadFile(target), old);
  }
#endif
}

// A save refused for lack of permission says so, also when it is the folder on the way
// that cannot be made (it used to say only that the file's folder was missing).
TEST_F(GameFileTest, PermissionFailuresSayPermission) {
  SKV_SKIP_ON_WINDOWS("no folder write permission there");
#if !defined(_WIN32)
  fs::create_directories(user() / "Save");
  fs::permissions(user() / "Save", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  fs::permissions(user(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const struct {
    const char* gamePath;
    const char* what;
  } rows[] = {
      {"Configuration\\GameInfo.rcf", "a folder that cannot be made"},
      {"NetworkLeaderboards\\deep\\leaderboards.nlb", "two folders that cannot be made"},
      {"Save\\slot.rcs", "a read-only folder"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // In a child: root ignores permissions, so it takes the nobody user first.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
      if (GameFile_SaveAtomic(row.gamePath, "new", 3)) _exit(1);
      _exit(std::strstr(SDL_GetError(), std::strerror(EACCES)) ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot take another user";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1 saved, 2 another reason given";
  }
  fs::permissions(user(), fs::perms::owner_write, fs::perm_options::add);
  fs::permissions(user() / "Save", fs::perms::owner_write, fs::perm_options::add);
  EXPECT_FALSE(fs::exists(user() / "Configuration"));
#endif
}

// ---- Whole-file loader ----

namespace {

class GameFileLoadTest : public gamefiletest::RootsTest {
 protected:
  // Loads an optional file; "<null>" when the loader refused it.
  std::string Load(const char* gamePath) {
    void* block = GameFile_LoadWhole(gamePath, 1);
    if (!block) return "<null>";
    const uint32_t size = GameFile_GetLastLoadSize();
    EXPECT_EQ(static_cast<const uint8_t*>(block)[size], 0) << "the content is followed by a zero byte";
    std::string content = ToString(block, size);
    Util_Free(block);
    return content;
  }
};

}  // namespace

TEST_F(GameFileLoadTest, PlainGzipAndCmprFormsLoad) {
  const fixtures::Bytes payload = fixtures::FromString("hello, whole file\n");
  const fixtures::Bytes zipped = fixtures::Gzip(payload);
  fixtures::WriteFile(data() / "plain.txt", payload);
  fixtures::WriteFile(data() / "cmpr.bin", fixtures::WrapCmpr(payload));
  fixtures::WriteFile(data() / "cmpr.gz", fixtures::Gzip(fixtures::WrapCmpr(payload)));
  fixtures::WriteFile(data() / "raw.gz", zipped);
  fixtures::WriteFile(data() / "short.txt", fixtures::FromString("CMPR"));
  fixtures::WriteFile(data() / "empty.txt", {});
  // The gzip command line is the independent writer.
  fixtures::WriteFile(dir_ / "cli.bin", fixtures::WrapCmpr(payload));
#if defined(_WIN32)
  {  // no gzip program there: zlib's own gzip file writer stands in for it
    const fixtures::Bytes raw = fixtures::ReadFile(dir_ / "cli.bin");
    gzFile out = gzopen(testsupport::PathUtf8(data() / "cli.gz").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(gzwrite(out, raw.data(), static_cast<unsigned>(raw.size())), static_cast<int>(raw.size()));
    ASSERT_EQ(gzclose(out), Z_OK);
  }
#else
  ASSERT_EQ(std::system(("gzip -c " + (dir_ / "cli.bin").string() + " > " + (data() / "cli.gz").string()).c_str()), 0);
#endif

  const std::string text(payload.begin(), payload.end());
  const struct {
    const char* path;
    std::string content;
  } cases[] = {
      {"PLAIN.txt", text},
      {"cmpr.bin", text},
      {"cmpr.gz", text},
      {"cli.gz", text},
      {"raw.gz", std::string(zipped.begin(), zipped.end())},  // gzip without the header stays compressed
      {"short.txt", "CMPR"},
      {"empty.txt", ""},
      {"missing.txt", "<null>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Load(c.path), c.content) << c.path;
  }
  EXPECT_STREQ(GameFile_GetLastMissing(), "missing.txt");
}

TEST_F(GameFileLoadTest, DamagedCompressedFilesAreRefusedNamingTheFile) {
  const fixtures::Bytes payload(60, 'p');
  fixtures::Bytes cut = fixtures::Gzip(fixtures::WrapCmpr(fixtures::Bytes(5000, 'c')));
  cut.resize(cut.size() - 12);  // inside the deflate data or its trailer
  fixtures::Bytes noTrailer = fixtures::Gzip(fixtures::WrapCmpr(payload));
  noTrailer.resize(noTrailer.size() - 4);  // the payload is whole, the stream's end is not
  fixtures::Bytes badCrc = fixtures::Gzip(fixtures::WrapCmpr(payload));
  badCrc[badCrc.size() - 8] ^= 0xff;
  fixtures::Bytes badLength = fixtures::Gzip(fixtures::WrapCmpr(payload));
  badLength[badLength.size() - 4] ^= 0x01;  // the trailer's size
  const struct {
    const char* name;
    fixtures::Bytes bytes;
  } cases[] = {
      {"short.cmp", fixtures::WrapCmprAnnouncing(payload, 100)},
      {"shortzip.cmp", fixtures::Gzip(fixtures::WrapCmprAnnouncing(payload, 100))},
      {"allones.cmp", fixtures::WrapCmprAnnouncing(payload, 0xffffffffu)},
      {"huge.cmp", fixtures::WrapCmprAnnouncing(payload, 0xfffffff0u)},
      {"hugezip.cmp", fixtures::Gzip(fixtures::WrapCmprAnnouncing(payload, 0x7fffffffu))},
      {"cut.cmp", cut},
      {"cuthead.cmp", fixtures::Bytes(cut.begin(), cut.begin() + 12)},
      {"notrailer.cmp", noTrailer},
      {"crc.cmp", badCrc},
      {"length.cmp", badLength},
  };
  for (const auto& c : cases) fixtures::WriteFile(data() / c.name, c.bytes);
  for (const auto& c : cases) {
    LogCapture log;
    EXPECT_EQ(Load(c.name), "<null>") << c.name;
    EXPECT_NE(log.Text().find("disk: " + testsupport::Shown(data() / c.name) + ": "), std::string::npos)
        << c.name << ": " << log.Text();
  }
}

// Gzip forms beyond one plain member load as zlib's stream reader reads them: several
// members, data after the member, a header checksum (checked), a payload longer than
// announced (cut to the announcement); a big payload comes back whole.
TEST_F(GameFileLoadTest, EveryGzipFormLoadsAsTheStreamReaderReadsIt) {
  const fixtures::Bytes payload = fixtures::FromString("two members, one payload");
  const fixtures::Bytes whole = fixtures::WrapCmpr(payload);
  fixtures::Bytes twoMembers = fixtures::Gzip(fixtures::Bytes(whole.begin(), whole.begin() + 11));
  const fixtures::Bytes second = fixtures::Gzip(fixtures::Bytes(whole.begin() + 11, whole.end()));
  twoMembers.insert(twoMembers.end(), second.begin(), second.end());
  fixtures::Bytes trailing = fixtures::Gzip(whole);
  for (char c : std::string("junk after the member")) trailing.push_back(static_cast<uint8_t>(c));
  // The header checksum is the low 16 bits of the header's CRC-32 (zlib's crc32 works it out).
  auto withHeaderCrc = [&](bool right) {
    fixtures::Bytes z = fixtures::Gzip(whole);
    z[3] |= 0x02;
    const uint32_t crc = static_cast<uint32_t>(crc32(0, z.data(), 10)) ^ (right ? 0u : 1u);
    z.insert(z.begin() + 10, {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8)});
    return z;
  };
  fixtures::Bytes big(6u << 20);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  const struct {
    const char* name;
    fixtures::Bytes bytes;
    std::string content;
  } cases[] = {
      {"two.cmp", twoMembers, "two members, one payload"},
      {"trailing.cmp", trailing, "two members, one payload"},
      {"hcrc.cmp", withHeaderCrc(true), "two members, one payload"},
      {"badhcrc.cmp", withHeaderCrc(false), "<null>"},
      {"longer.cmp", fixtures::Gzip(fixtures::WrapCmprAnnouncing(payload, 11)), "two members"},
      {"big.cmp", fixtures::Gzip(fixtures::WrapCmpr(big)), std::string(big.begin(), big.end())},
  };
  for (const auto& c : cases) fixtures::WriteFile(data() / c.name, c.bytes);
  for (const auto& c : cases) {
    const std::string loaded = Load(c.name);
    EXPECT_EQ(loaded.size(), c.content.size()) << c.name;
    EXPECT_TRUE(loaded == c.content) << c.name;
  }
}

TEST_F(GameFileLoadTest, RequiredFileWaitsInTheBoxUntilRetryFindsIt) {
  const fs::path target = data() / "Game/needed.cmp";
  fixtures::WriteFile(target, fixtures::WrapCmprAnnouncing(fixtures::FromString("cut"), 10));  // damaged
  BoxAnswer box([&](const std::string&, const std::string&) {
    // The user repairs the installation, then presses Retry.
    fixtures::WriteFile(target, fixtures::Gzip(fixtures::WrapCmpr(fixtures::FromString("repaired"))));
    return static_cast<int>(kHostButtonRetry);
  });
  void* block = GameFile_LoadWhole("GAME\\Needed.cmp", 0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(ToString(block, GameFile_GetLastLoadSize()), "repaired");
  Util_Free(block);
  EXPECT_EQ(box.calls, 1);
  EXPECT_EQ(box.lastTitle, "Zeph File Load Error");
  EXPECT_EQ(box.lastText,
            "This game file could not be read:\n" + testsupport::Shown(target) +
                "\n\nCheck that the game folder holds the complete installation.");
}

// A name from a damaged model: the box shows its control characters escaped and names
// the models that asked, where it used to send the raw byte and blame the installation.
TEST_F(GameFileLoadTest, TheBoxNamesWhatAskedAndEscapesControlCharacters) {
#if defined(_WIN32)
  GTEST_SKIP() << "a Windows file name cannot hold a control character, so the retry has no file to find";
#endif
  const fs::path target = data() / std::string("Tex\x01ture.tga");
  BoxAnswer box([&](const std::string&, const std::string&) {
    fixtures::WriteFile(target, fixtures::FromString("found"));
    GameFile_ClearDirectoryCache();
    return static_cast<int>(kHostButtonRetry);
  });
  GameFile_SetLoadRequester("the trackside models TEMP.OBJ of tracks/st01.bfl");
  void* block = GameFile_LoadWhole("Tex\x01ture.tga", 0);
  GameFile_SetLoadRequester(nullptr);
  ASSERT_NE(block, nullptr);
  Util_Free(block);
  EXPECT_EQ(box.lastText, "This game file could not be read:\nTex\\x01ture.tga\n\n"
                          "It was asked for by the trackside models TEMP.OBJ of tracks/st01.bfl, which may be damaged.");
}

// With nobody at the screen the box would wait for ever: a headless run answers it and
// ends as a failure.
TEST_F(GameFileLoadTest, AHeadlessRunAnswersTheBoxAndFails) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SDL_setenv_unsafe("SKARVOLD_HEADLESS", "1", 1);
        GameFile_LoadWhole("Game\\absent.bfl", 0);
      },
      ::testing::ExitedWithCode(1), "answered Cancel");
}

// Cancel ends the program as a failure, for a missing file as for a damaged one.
TEST_F(GameFileLoadTest, CancelInTheBoxEndsTheProgramAsAFailure) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        BoxAnswer box([](const std::string&, const std::string&) { return static_cast<int>(kHostButtonCancel); });
        GameFile_LoadWhole("Game\\absent.bfl", 0);
      },
      ::testing::ExitedWithCode(1), "absent.bfl");
  fixtures::WriteFile(data() / "Game" / "damaged.cmp", fixtures::WrapCmprAnnouncing(fixtures::FromString("x"), 9));
  EXPECT_EXIT(
      {
        BoxAnswer box([](const std::string&, const std::string&) { return static_cast<int>(kHostButtonCancel); });
        GameFile_LoadWhole("Game\\damaged.cmp", 0);
      },
      ::testing::ExitedWithCode(1), "damaged.cmp");
}

// Roots far past a kilobyte but within the system's limit read and write like short
// ones; a path past the limit is refused with the system's reason in the log.
TEST_F(GameFileTest, LongPathsWorkUpToTheSystemLimit) {
  SKV_SKIP_ON_WINDOWS("the over-long name error is the Linux one (ENAMETOOLONG)");
  fs::path deep = dir_.path();
  for (char c = 'a'; c < 'i'; ++c) deep /= std::string(200, c);
  const fs::path user = deep / "user";
  const fs::path data = deep / "data";
  fs::create_directories(user);
  fixtures::WriteFile(data / "Game" / "x.bin", fixtures::FromString("long"));
  Host_SetUserDir((user.string() + "/").c_str());
  Host_SetDataDir((data.string() + "/").c_str());
  GameFile_ClearDirectoryCache();
  ASSERT_GT(user.string().size(), 1600u);

  void* block = GameFile_LoadWhole("game\\X.BIN", 1);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(block), 4), "long");
  Util_Free(block);
  GameFileHandle* log = GameFile_Open("c:\\error.txt", 1);
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(GameFile_Write(log, "x", 1), 1u);
  GameFile_Close(log);
  EXPECT_EQ(testsupport::ReadText(user / "error.txt"), "x");

  std::string tooLong;
  for (int i = 0; i < 14; ++i) tooLong += std::string(250, 'z') + "\\";
  LogCapture capture;
  EXPECT_EQ(GameFile_Open((tooLong + "f.txt").c_str(), 1), nullptr);
  EXPECT_NE(capture.Text().find("cannot open (File name too long): " + dir_.path().string() + "/"), std::string::npos)
      << capture.Text();
}

// A stored file that is there but cannot be read (no permission) is not ours to replace:
// it used to be written over by the next save, without a copy kept.
TEST_F(GameFileLoadTest, AnUnreadableStoredFileIsLeftAlone) {
  SKV_SKIP_ON_WINDOWS("no file modes there");
#if !defined(_WIN32)
  const fixtures::Bytes old = fixtures::FromString("someone else's leaderboards");
  const fs::path file = user() / "NetworkLeaderboards/leaderboards.nlb";
  fixtures::WriteFile(file, old);
  fs::permissions(file, fs::perms::none);
  // Anyone may write the folders, so that only the rule keeps the save away.
  for (const fs::path& d : {dir_.path(), user(), user() / "NetworkLeaderboards"})
    fs::permissions(d, fs::perms::all);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Root reads any file: the child takes the nobody user first.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
    const char* path = "NetworkLeaderboards\\leaderboards.nlb";
    if (GameFile_LoadWhole(path, 1) != nullptr) _exit(1);
    if (GameFile_WasLastLoadRefused()) _exit(2);  // refused files are set aside; this one stays
    if (GameFile_Save(path, 0, "fresh", 5) != 2) _exit(3);
    _exit(std::strstr(SDL_GetError(), "not written over") ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot take another user";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1 loaded, 2 refused, 3 saved over, 4 another reason";
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fixtures::ReadFile(file), old);
  EXPECT_FALSE(fs::exists(file.string() + ".damaged"));
  // Readable again, it is read, and saved over as usual.
  void* block = GameFile_LoadWhole("NetworkLeaderboards\\leaderboards.nlb", 1);
  ASSERT_NE(block, nullptr);
  Util_Free(block);
  EXPECT_EQ(GameFile_Save("NetworkLeaderboards\\leaderboards.nlb", 0, "fresh", 5), 1);
#endif
}

// ---- What stands at a file's place ----

#if !defined(_WIN32)
// A pipe, a folder or a dangling link where a file is read is refused at once with the
// reason; a pipe used to hold the reader in open() until a writer came, past any signal.
TEST_F(GameFileTest, ReadersRefuseAnythingButARegularFileWithoutWaiting) {
  ASSERT_EQ(mkfifo((user() / "skarvold.ini").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((user() / "pipe.bin").c_str(), 0600), 0);
  fs::create_directories(user() / "folder.bin");
  fs::create_symlink(user() / "gone.bin", user() / "dangling.bin");
  fs::create_symlink(user() / "loop-b.bin", user() / "loop-a.bin");
  fs::create_symlink(user() / "loop-a.bin", user() / "loop-b.bin");
  // A reader that waits is ended by the alarm and fails the test program.
  alarm(20);
  const struct {
    const char* name;
    const char* reason;
  } files[] = {
      {"pipe.bin", "is not a regular file"},
      {"folder.bin", "is a folder"},
      {"dangling.bin", "is a dangling link"},
      {"loop-a.bin", "is a loop of links"},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    std::string content, why;
    EXPECT_FALSE(Host_ReadRegularFile((user() / file.name).c_str(), &content, &why));
    EXPECT_EQ(why.rfind(file.reason, 0), 0u) << why;
    EXPECT_EQ(GameFile_Open(file.name, 0), nullptr);
    EXPECT_EQ(GameFile_LoadWhole(file.name, 1), nullptr);
    EXPECT_FALSE(Input_LoadScript((user() / file.name).c_str()));
  }
  {
    LogCapture log;
    EXPECT_FALSE(Config_ReadUnchecked((user().string() + "/").c_str()));
    EXPECT_NE(log.Text().find("skarvold.ini is not a regular file"), std::string::npos) << log.Text();
  }
  alarm(0);
  EXPECT_EQ(fs::status(user() / "skarvold.ini").type(), fs::file_type::fifo);
}
#endif
