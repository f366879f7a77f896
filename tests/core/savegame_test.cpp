// Saved sessions: the validation rules, the stored form, the list read from the
// gamesave folder, free file names, spaced names and save kinds.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/gameinfo.h"
#include "core/savegame.h"
#include "fixtures/session_files.h"
#include "host/gamefile.h"
#include "host/host.h"
#include "host/install.h"
#include "service/service.h"
#include "support/support.h"

namespace fs = std::filesystem;

namespace {

// Builds a byte image for each case, mostly from the default session with one thing changed, and
// gives it to both Save_Validate and Save_Parse. The two must agree, so that a file passed by one
// is never refused by the other.
TEST(SavedSession, ValidationRules) {
  using fixtures::RcsSpec;
  // Starts from the default values, lets the caller change some, and builds the bytes, so a case
  // names only what makes it differ.
  auto spec = [](auto change) {
    RcsSpec s;
    change(s);
    return fixtures::BuildRcs(s);
  };
  fixtures::Bytes twoPlayersThirdUnnamed = spec([](RcsSpec& s) {
    s.players = 2;
    s.playerNames = {"AB", "CD"};
  });
  // Player names lie 12 bytes apart from offset 196. Four X leave no terminator in the third name,
  // which does no harm while the session has two players; the same bytes in the second name, at
  // 208, make it invalid.
  std::memset(&twoPlayersThirdUnnamed[196 + 24], 'X', 4);
  fixtures::Bytes secondUnnamed = twoPlayersThirdUnnamed;
  std::memset(&secondUnnamed[196 + 12], 'X', 4);
  fixtures::Bytes nameFull = fixtures::BuildRcs();
  // The save name takes 32 bytes from offset 16. Filling all of them removes the terminator, while
  // 31 characters still leave byte 47 to end the text.
  std::memset(&nameFull[16], 'N', 32);
  fixtures::Bytes nameLastByte = fixtures::BuildRcs();
  std::memset(&nameLastByte[16], 'N', 31);

  struct Case {
    const char* what;
    fixtures::Bytes bytes;
    bool valid;
  } cases[] = {
      {"plain", fixtures::BuildRcs(), true},
      {"2035 bytes", fixtures::Bytes(2035, 0), false},
      {"knockout, difficulty 2, 4 players", spec([](RcsSpec& s) {
         s.gameMode = 4;
         s.difficulty = 2;
         s.players = 4;
         s.playerNames = {"A", "B", "C", "D"};
       }),
       true},
      {"game mode 10", spec([](RcsSpec& s) { s.gameMode = 10; }), true},
      {"game mode 11", spec([](RcsSpec& s) { s.gameMode = 11; }), false},
      {"difficulty 3", spec([](RcsSpec& s) { s.difficulty = 3; }), false},
      {"no players", spec([](RcsSpec& s) { s.players = 0; }), false},
      {"5 players", spec([](RcsSpec& s) { s.players = 5; }), false},
      {"rally 7 stage 10", spec([](RcsSpec& s) {
         // The highest rally and stage accepted; rally 8 and stage 11 are each one too far.
         s.rally = 7;
         s.stage = 10;
       }),
       true},
      {"rally 8", spec([](RcsSpec& s) { s.rally = 8; }), false},
      {"rally 16", spec([](RcsSpec& s) { s.rally = 16; }), false},
      {"stage 11", spec([](RcsSpec& s) { s.stage = 11; }), false},
      {"third entry unnamed, two players", twoPlayersThirdUnnamed, true},
      {"second entry without NUL", secondUnnamed, false},
      {"save name without NUL", nameFull, false},
      {"save name of 31 characters", nameLastByte, true},
      {"random bytes", fixtures::Bytes(2036, 0xFF), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Save_Validate(c.bytes.data(), c.bytes.size()), c.valid) << c.what;
    SavedSession out;
    EXPECT_EQ(Save_Parse(c.bytes.data(), c.bytes.size(), &out), c.valid) << c.what;
  }
  const fixtures::Bytes plain = fixtures::BuildRcs();
  // The buffer ends after 2036 bytes, so the wrong size must be refused before the data is read.
  // The null pointer comes with the right size, so there the pointer alone decides.
  EXPECT_FALSE(Save_Validate(plain.data(), 2037));
  EXPECT_FALSE(Save_Validate(nullptr, 2036));
}

TEST(SavedSession, StoredFormRoundTrips) {
  fixtures::Bytes b = fixtures::BuildRcs();
  // Neighbouring bytes differ, 147 at offset 244 and 178 at 245, so a field read from or written
  // to the wrong offset shows up. The range starts behind the header and name fields that
  // validation looks at.
  for (size_t i = 244; i < 2004; ++i) b[i] = static_cast<uint8_t>(i * 31 + 7);
  // Slots begin at offset 52 with 8 bytes each, and the time is the second word: 52 + 120 + 4 =
  // 176.
  fixtures::Put32At(b, 52 + 8 * 15 + 4, 0xDEADBEEF);  // last slot's rally time
  b[2027] = 9;                                       // driver 15's stage wins
  SavedSession s;
  ASSERT_TRUE(Save_Parse(b.data(), b.size(), &s));
  EXPECT_STREQ(s.name, "RALLY SAVE");
  EXPECT_EQ(s.gameWord, 1u | 1u << 7 | 1u << 10);
  EXPECT_EQ(s.slots[15].wordB, 0xDEADBEEFu);
  EXPECT_EQ(s.stageWins[15], 9);
  EXPECT_EQ(s.rallyStage, 2u | 3u << 5);
  // The pattern puts 231 here, which is -25 as a signed byte, so this also checks the sign.
  EXPECT_EQ(s.weatherBytes[0], static_cast<int8_t>(b[1824]));
  EXPECT_EQ(static_cast<uint32_t>(s.stageWeather[0][1]), fixtures::Get32At(b, 1588));
  fixtures::Bytes back(kSavedSessionSize);
  Save_Serialize(&s, back.data());
  // Compares the full image, so bytes without a check of their own above must also survive parsing
  // and writing.
  EXPECT_EQ(back, b);
}

TEST(SavedSession, SpaceName) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"ABCDEFGHIJ", "ABCD EFGH IJ"}, {"ABCDEFGH", "ABCD EFGH "}, {"ABC", "ABC"}, {"", ""}, {"ABCD", "ABCD "}};
  for (const Case& c : cases) {
    char text[32];
    std::strcpy(text, c.in);
    EXPECT_TRUE(Save_SpaceName(text, sizeof text));
    EXPECT_STREQ(text, c.out);
  }
  // Eight letters, two spaces and the terminator fill these 11 bytes exactly. With one byte less
  // the call fails and must leave the text as it was, not half spaced.
  char tight[11] = "ABCDEFGH";  // needs 11 bytes with the terminator
  EXPECT_TRUE(Save_SpaceName(tight, sizeof tight));
  char small[10] = "ABCDEFGH";
  EXPECT_FALSE(Save_SpaceName(small, sizeof small));
  EXPECT_STREQ(small, "ABCDEFGH");
}

TEST(SavedSession, SaveKind) {
  const GameInfo saved = gsGameInfo;
  GameInfo_Reset();
  GameInfo_SetGameMode(1);
  struct Case {
    int type, kind;
  } cases[] = {{3, 3}, {2, 2}, {1, 1}, {0, 0}, {4, 0}, {-1, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(Save_GetSaveKind(c.type), c.kind);
    // Asking for a kind also stores it as the current one, so this value changes with every call
    // above.
    EXPECT_EQ(Save_GetCurrentKind(), c.kind);
  }
  // Type 2 gave kind 2 a moment ago; taking turns alone brings it down to 0. It is switched off
  // again before the mode changes, so that mode 4 is tested by itself.
  GameInfo_SetTakeTurns(1);
  EXPECT_EQ(Save_GetSaveKind(2), 0);
  GameInfo_SetTakeTurns(0);
  GameInfo_SetGameMode(4);
  EXPECT_EQ(Save_GetSaveKind(2), 0);
  EXPECT_EQ(Save_GetCurrentKind(), 0);
  gsGameInfo = saved;
}

// Gives each test its own empty user and data folders and points the host at them. Directory
// listings are cached, so the cache is cleared whenever the folders or their files change;
// otherwise a scan could work from an old listing. TearDown lets go of the folders before the
// member dir_ is destroyed.
class SaveFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "user");
    fs::create_directories(dir_ / "data");
    Host_SetUserDir(((dir_ / "user").string() + "/").c_str());
    Host_SetDataDir(((dir_ / "data").string() + "/").c_str());
    GameFile_ClearDirectoryCache();
    // This path becomes the front of the names found, as in .\gamesave\game00000.rcs.
    Config_SetHdPath(".");
  }
  void TearDown() override {
    // The list of sessions is global and would carry its entries into the next test.
    Save_ClearList();
    Host_SetUserDir(nullptr);
    Host_SetDataDir(nullptr);
    GameFile_ClearDirectoryCache();
  }
  void Write(const std::string& name, const fixtures::Bytes& bytes) {
    fixtures::WriteFile(dir_ / "user" / "gamesave" / name, bytes);
    GameFile_ClearDirectoryCache();
  }
  testsupport::TempDir dir_;
};

TEST_F(SaveFolder, FreeFileNameTakesTheFirstGap) {
  char path[300];
  ASSERT_TRUE(Save_FindFreeFileName(path, sizeof path));
  EXPECT_STREQ(path, ".\\gamesave\\game00000.rcs");
  Write("game00000.rcs", fixtures::BuildRcs());
  // Written in capitals to show that case is ignored: number 1 counts as taken, and the first gap
  // is 2 although 3 exists.
  Write("GAME00001.RCS", fixtures::BuildRcs());
  Write("game00003.rcs", fixtures::BuildRcs());
  ASSERT_TRUE(Save_FindFreeFileName(path, sizeof path));
  EXPECT_STREQ(path, ".\\gamesave\\game00002.rcs");
  // The name needs 25 bytes with its terminator. Told it has 12, the call fails and leaves an
  // empty text in place of the earlier name.
  EXPECT_FALSE(Save_FindFreeFileName(path, 12));
  EXPECT_STREQ(path, "");
}

TEST_F(SaveFolder, ScanListsOnlyValidSessions) {
  fixtures::RcsSpec two;
  two.name = "SECOND";
  two.players = 2;
  two.rally = 7;
  two.stage = 10;
  two.playerNames = {"AB", "CD"};
  const fixtures::Bytes first = fixtures::BuildRcs();
  Write("game00000.rcs", first);
  Write("game00001.rcs", fixtures::BuildRcs(two));
  // The short and long files hold good contents and are wrong by one byte of length, while
  // random.rcs has the right length and bad contents. The text file is a good session under
  // another extension.
  Write("short.rcs", fixtures::Bytes(first.begin(), first.end() - 1));
  Write("long.rcs", [&] {
    fixtures::Bytes b = first;
    b.push_back(0);
    return b;
  }());
  Write("random.rcs", fixtures::Bytes(2036, 0xA5));
  Write("empty.rcs", {});
  Write("other.txt", first);

  const fs::path logPath = dir_ / "skarvold.log";
  ASSERT_TRUE(Log_Open(logPath.string().c_str()));
  Save_ScanFiles();
  // Closed before the log is read back, so that everything written during the scan is in the file.
  Log_Close();
  ASSERT_EQ(Save_GetCount(), 2);
  // The order of the list is not fixed, so the test finds out which index holds the second
  // session; the other one is 1 minus it.
  int second = std::string(Save_GetFileName(0)) == "game00001.rcs" ? 0 : 1;
  EXPECT_STREQ(Save_GetFileName(1 - second), "game00000.rcs");
  EXPECT_STREQ(Save_GetName(second), "SECOND");
  EXPECT_EQ(Save_GetPlayerCount(second), 2);
  EXPECT_EQ(Save_GetRally(second), 7);
  EXPECT_EQ(Save_GetStage(second), 10);
  EXPECT_EQ(Save_GetRecord(2), nullptr);
  EXPECT_EQ(Save_GetRecord(-1), nullptr);
  EXPECT_STREQ(Save_GetName(5), "");

  const std::string log = testsupport::ReadText(logPath);
  for (const char* name : {"short.rcs", "long.rcs", "random.rcs"})
    EXPECT_NE(log.find(std::string("save: ignoring invalid session ") + name), std::string::npos) << name;
  // Invalid files are kept beside, out of the way of a session saved under their name.
  EXPECT_FALSE(fs::exists(dir_ / "user" / "gamesave" / "short.rcs"));
  EXPECT_EQ(fixtures::ReadFile(dir_ / "user" / "gamesave" / "short.rcs.damaged"),
            fixtures::Bytes(first.begin(), first.end() - 1));
  EXPECT_NE(log.find("short.rcs is no valid saved session; kept it as "), std::string::npos) << log;
  EXPECT_TRUE(fs::exists(dir_ / "user" / "gamesave" / "other.txt"));

  // A rescan starts from an empty list.
  fs::remove(dir_ / "user" / "gamesave" / "game00000.rcs");
  // The file was removed without the game's file layer knowing, so a cached listing could still
  // name it.
  GameFile_ClearDirectoryCache();
  Save_ScanFiles();
  EXPECT_EQ(Save_GetCount(), 1);
  Save_FreeScannedFiles();
  EXPECT_EQ(Save_GetCount(), 0);
}

}  // namespace
