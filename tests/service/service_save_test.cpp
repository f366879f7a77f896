// Saving the game in the service park: the record written, the first free file number,
// overwriting a listed save under its own name, and failures that leave the saves alone.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstring>
#include <random>
#include <filesystem>
#include <string>

#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/savegame.h"
#include "core/session.h"
#include "core/weather.h"
#include "fixtures/fixtures.h"
#include "fixtures/session_files.h"
#include "frontend/setup_internal.h"
#include "host/gamefile.h"
#include "host/host.h"
#include "host/install.h"
#include "race/race.h"
#include "service/service.h"
#include "support/support.h"

namespace fs = std::filesystem;

namespace {

// Writes saves through Save_Write into a temporary user folder and reads the files back from disk
// to check them. SetUp builds one known game in the global session, profile and game info state,
// and the tests compare saved records with those values. Save_Write takes two forms here: with a
// name it makes a new numbered file, with a null name it overwrites the list entry at the given
// index. That index refers to the list made by Save_ScanFiles, so a scan has to come before an
// overwrite.
class ServiceSave : public ::testing::Test {
 protected:
  void SetUp() override {
    savedInfo_ = gsGameInfo;
    // The gamesave folder itself is not created, which lets one test put a plain file in its
    // place.
    fs::create_directories(dir_ / "user");
    fs::create_directories(dir_ / "data");
    Host_SetUserDir(((dir_ / "user").string() + "/").c_str());
    Host_SetDataDir(((dir_ / "data").string() + "/").c_str());
    GameFile_ClearDirectoryCache();
    Config_SetHdPath(".");
    Profile_ResetAll();
    GameInfo_SetGameMode(0);
    GameInfo_SetDifficulty(1);
    GameInfo_SetPlayerCount(1);
    GameInfo_SetTakeTurns(0);
    PlayerSlot_AssignProfile(0, -1);
    Profile_ResetForSlot(0);
    PlayerProfile* p = PlayerSlot_GetProfile(0);
    ASSERT_NE(p, nullptr);
    // Four bytes, so the terminating zero is copied too.
    std::memcpy(p->name, "ABC", 4);
    p->idWord = 0x1017E;
    p->optionFields = 0xFFFFu;  // only the low 13 bits are carried
    Session_SetRally(3);
    Session_SetStage(4);
    Session_SetPreparedRally(3);
    Session_GetPlayerRow(0)[kRowPanelsForTest] = 200;
    Session_GetPlayerSetup(0)[2] = 70;
    Standings_SetDriverPoints(15, 12);
  }
  void TearDown() override {
    Save_ClearList();
    Session_GetPlayerRow(0)[kRowPanelsForTest] = 0;
    Standings_SetDriverPoints(15, 0);
    Profile_ResetAll();
    gsGameInfo = savedInfo_;
    // dir_ is destroyed after TearDown, so the host paths are taken off it first.
    Host_SetUserDir(nullptr);
    Host_SetDataDir(nullptr);
    GameFile_ClearDirectoryCache();
  }
  fs::path Saves() const { return dir_ / "user" / "gamesave"; }
  // The file is written without going through the host's file layer, so its directory cache has to
  // be dropped afterwards.
  void Put(const std::string& name, const fixtures::Bytes& bytes) {
    fixtures::WriteFile(Saves() / name, bytes);
    GameFile_ClearDirectoryCache();
  }
  // The checks are EXPECT because ASSERT cannot be used in a function that returns a value; after
  // a failed check the caller still gets a record and goes on.
  static SavedSession Read(const fs::path& path) {
    const fixtures::Bytes b = fixtures::ReadFile(path);
    SavedSession s{};
    EXPECT_EQ(b.size(), kSavedSessionSize) << path;
    EXPECT_TRUE(Save_Parse(b.data(), b.size(), &s)) << path;
    return s;
  }
  // Byte 278 of the player row; one marked byte stands for the whole row in the round trip.
  static constexpr int kRowPanelsForTest = 264 + 14;
  testsupport::TempDir dir_;
  GameInfo savedInfo_{};
};

TEST_F(ServiceSave, ANewSaveTakesTheFirstFreeNumberAndHoldsTheGame) {
  // Files 0 and 2 leave a gap at 1, so numbering by file count (2) or by highest number plus one
  // (3) would fail the test.
  Put("game00000.rcs", fixtures::BuildRcs());
  Put("game00002.rcs", fixtures::BuildRcs());
  ASSERT_EQ(Save_Write(0, "Before the third day"), 1);
  ASSERT_TRUE(fs::exists(Saves() / "game00001.rcs"));
  EXPECT_EQ(fs::file_size(Saves() / "game00001.rcs"), 2036u);
  const SavedSession s = Read(Saves() / "game00001.rcs");
  EXPECT_STREQ(s.name, "Before the third day");
  // Mode 0, difficulty 1, one player, no take-turns: 1 << 7 | 1 << 10.
  EXPECT_EQ(s.gameWord, 0x480u);
  // The rally is in the low five bits and the stage above them: 3 + 4 x 32 = 131.
  EXPECT_EQ(s.rallyStage, 3u | 4u << 5);
  EXPECT_EQ(s.preparedRally, 3u);
  EXPECT_STREQ(s.players[0].name, "ABC");
  EXPECT_EQ(s.players[0].idWord, 0x1017Eu);
  EXPECT_EQ(s.optionFields[0], 0x1FFFu);
  EXPECT_EQ(s.rows[0][kRowPanelsForTest], 200);
  EXPECT_EQ(s.setups[0][2], 70);
  // The human's slot carries the points of driver 15 in bits 7-13.
  EXPECT_EQ((s.slots[0].wordA >> 7) & 0x7Fu, 12u);
  EXPECT_EQ(s.players[1].name[0], 0) << "only the humans' entries are filled";
  // The untouched neighbours are still what they were.
  EXPECT_EQ(fixtures::ReadFile(Saves() / "game00000.rcs"), fixtures::BuildRcs());
  // The front end's list takes it, and loading it puts the game back where it was saved.
  Save_ScanFiles();
  // The entry is looked up by file name, so the test does not depend on list order; -1 is stopped
  // by the assertion before it can be used as an index.
  int listed = -1;
  for (int n = 0; n < Save_GetCount(); ++n)
    if (std::string(Save_GetFileName(n)) == "game00001.rcs") listed = n;
  ASSERT_GE(listed, 0);
  // The live values are cleared so that the checks after loading can pass only if the load
  // restores them.
  Session_SetRally(0);
  Session_SetStage(0);
  Session_GetPlayerRow(0)[kRowPanelsForTest] = 0;
  ASSERT_EQ(Save_Load(Save_GetRecord(listed)), 1);
  EXPECT_EQ(Session_GetRally(), 3);
  EXPECT_EQ(Session_GetStage(), 4);
  EXPECT_EQ(Session_GetPlayerRow(0)[kRowPanelsForTest], 200);
  EXPECT_EQ(GameInfo_GetDifficulty(), 1);
}

TEST_F(ServiceSave, NamesAreCutToThirtyOneCharactersAndMayBeEmpty) {
  const struct {
    std::string typed, stored;
  } cases[] = {
      {"", ""},
      {std::string(30, 'n'), std::string(30, 'n')},
      {std::string(40, 'n'), std::string(31, 'n')},
  };
  int number = 0;
  for (const auto& c : cases) {
    ASSERT_EQ(Save_Write(0, c.typed.c_str()), 1) << c.typed;
    char file[32];
    // The folder starts empty and each round adds a file, so the expected names run from
    // game00000.rcs to game00002.rcs.
    std::snprintf(file, sizeof file, "game%.5d.rcs", number++);
    EXPECT_EQ(std::string(Read(Saves() / file).name), c.stored);
  }
}

TEST_F(ServiceSave, OverwritingKeepsTheNameAndFileButStoresTheGameNow) {
  fixtures::RcsSpec old;
  old.name = "OLD RUN";
  // The name does not follow the numbered pattern, so a save that picked its own number would
  // leave this file old and show up as game00000.rcs.
  Put("mine.rcs", fixtures::BuildRcs(old));
  Save_ScanFiles();
  ASSERT_EQ(Save_GetCount(), 1);
  ASSERT_EQ(Save_Write(0, nullptr), 1);
  const SavedSession s = Read(Saves() / "mine.rcs");
  EXPECT_STREQ(s.name, "OLD RUN");
  EXPECT_EQ(s.rallyStage, 3u | 4u << 5);
  EXPECT_FALSE(fs::exists(Saves() / "game00000.rcs"));
}

TEST_F(ServiceSave, FailuresWriteNothingAndKeepTheOldSaves) {
  Put("game00000.rcs", fixtures::BuildRcs());
  Save_ScanFiles();
  const fixtures::Bytes before = fixtures::ReadFile(Saves() / "game00000.rcs");
  const struct {
    const char* what;
    void (*arrange)();
    int index;
    const char* name;
  } cases[] = {
      {"an overwrite index past the list", [] {}, 1, nullptr},
      {"a negative overwrite index", [] {}, -1, nullptr},
      {"five players", [] { GameInfo_SetPlayerCount(5); }, 0, "x"},
      {"no players", [] { GameInfo_SetPlayerCount(0); }, 0, "x"},
      {"a human without profile", [] { GameInfo_SetPlayerCount(2); }, 0, "x"},
      {"a stage past the rally's last", [] { Session_SetStage(11); }, 0, "x"},
  };
  for (const auto& c : cases) {
    // Puts back the player count and stage changed by the case before; otherwise a later case
    // could be refused for an earlier case's reason. The temporary folder and its save stay.
    SetUp();
    Save_ScanFiles();
    c.arrange();
    EXPECT_EQ(Save_Write(c.index, c.name), 0) << c.what;
    EXPECT_FALSE(fs::exists(Saves() / "game00001.rcs")) << c.what;
    EXPECT_EQ(fixtures::ReadFile(Saves() / "game00000.rcs"), before) << c.what;
  }
}

// A save folder that cannot take files (here a plain file stands where the folder should
// be, which even an administrator cannot write into) fails the save and loses nothing.
TEST_F(ServiceSave, AFolderThatCannotBeWrittenFailsTheSave) {
  fixtures::WriteFile(Saves(), fixtures::Bytes{'x'});
  GameFile_ClearDirectoryCache();
  EXPECT_EQ(Save_Write(0, "x"), 0);
  EXPECT_EQ(fixtures::ReadFile(Saves()), fixtures::Bytes{'x'});
}

// A save killed at any moment (kill -9, over and over) leaves the listed save whole: the
// old game or the new one, never a part of either.
TEST_F(ServiceSave, ASaveKilledHalfWayLeavesAWholeFile) {
#if defined(_WIN32)
  SKV_SKIP_ON_WINDOWS("no fork to kill a saver half-way");
#else
  Put("game00000.rcs", fixtures::BuildRcs());
  Save_ScanFiles();
  // A fixed seed repeats the same sequence of delays, each from 500 to 20499 microseconds.
  std::mt19937 pick(7);
  for (int round = 0; round < 25; ++round) {
    const pid_t child = fork();
    // This has to stop the test: kill with -1 would signal every process the test is allowed to
    // signal.
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child saves until it is killed, so it never returns into the test framework or runs
      // the fixture's clean-up on the shared folder. It inherits the scanned list, so index 0 is
      // valid, and its row changes stay in its own memory. The counter wraps from 255 to 0.
      for (uint8_t n = 0;; ++n) {
        Session_GetPlayerRow(0)[kRowPanelsForTest] = n;
        Save_Write(0, nullptr);
      }
    }
    usleep(static_cast<useconds_t>(500 + pick() % 20000));
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone, so nothing is still writing when the file is read or
    // the next round starts.
    waitpid(child, &status, 0);
    SCOPED_TRACE(round);
    // The size and parse checks in Read are the test here; the record is dropped because either
    // the old or the new game is acceptable.
    Read(Saves() / "game00000.rcs");
  }
#endif
}

}  // namespace
