// Network leaderboards: the .nlb file, table creation and deletion, points and sorting,
// and the outgoing buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/leaderboard.h"
#include "core/profile.h"
#include "core/session.h"
#include "fixtures/leaderboard_files.h"
#include "host/gamefile.h"
#include "host/host.h"
#include "host/install.h"
#include "support/support.h"

namespace fs = std::filesystem;

namespace {

// Runs the network leaderboards against a temporary user directory: the file is loaded and saved
// as raw bytes, tables are created, deleted and scored in memory, and each change of points leaves
// a copy in the outgoing buffer. The fixture resets tables, profiles and that buffer first,
// because all of them are shared globals. Files written or removed directly by a test go past the
// game's cached directory listing, so the cache has to be cleared before the next load.
class Leaderboards : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "user");
    Host_SetUserDir(((dir_ / "user").string() + "/").c_str());
    GameFile_ClearDirectoryCache();
    Config_SetHdPath(".");
    Profile_ResetAll();
    Leaderboard_Reset();
    Leaderboard_ClearPending();
  }
  void TearDown() override {
    Leaderboard_Reset();
    Profile_ResetAll();
    Host_SetUserDir(nullptr);
    GameFile_ClearDirectoryCache();
  }
  fs::path file() const { return dir_ / "user" / "NetworkLeaderboards" / "leaderboards.nlb"; }
  void Write(const fixtures::Bytes& b) {
    fixtures::WriteFile(file(), b);
    GameFile_ClearDirectoryCache();
  }
  // The table must be in use, since an index at or past the count yields null.
  static std::string Name(int table, int entry) { return Leaderboard_GetTable(table)->entries[entry].name; }
  static int Points(int table, int entry) { return Leaderboard_GetTable(table)->entries[entry].points; }

  testsupport::TempDir dir_;
};

TEST_F(Leaderboards, LoadSaveRoundTripAndRefusedFilesLeaveTheResetImage) {
  const fixtures::Bytes two = fixtures::BuildNlb(1, 2, {{{{"ABC", 10}, {"XY", 3}}}, {{{"Q", -4}}}});
  Write(two);
  ASSERT_TRUE(Leaderboard_Load());
  EXPECT_EQ(Leaderboard_GetCount(), 2);
  EXPECT_EQ(Leaderboard_GetSelected(), 1);
  EXPECT_EQ(Name(0, 1), "XY");
  EXPECT_EQ(Points(1, 0), -4);
  EXPECT_EQ(Leaderboard_GetTable(2), nullptr);
  // With the old file removed, the bytes compared next can only come from the save.
  fs::remove(file());
  Leaderboard_Save();
  EXPECT_EQ(fixtures::ReadFile(file()), two);

  const fixtures::Bytes refused[] = {
      fixtures::Bytes(two.begin(), two.end() - 1),                      // short
      [&] { auto b = two; b.push_back(0); return b; }(),                // long
      fixtures::BuildNlb(0, 33, {}),                                    // more tables than there is room for
      fixtures::BuildNlb(0, -1, {}),
  };
  // Numbers the refused files: the first is kept as ".damaged", the second as ".damaged-2", the
  // third as ".damaged-3", so none overwrites an earlier one.
  int n = 0;
  for (const auto& bad : refused) {
    SCOPED_TRACE(n);
    Leaderboard_Reset();
    Write(bad);
    EXPECT_FALSE(Leaderboard_Load());
    EXPECT_EQ(Leaderboard_GetCount(), 0);
    EXPECT_EQ(Leaderboard_GetSelected(), -1);
    // Kept beside under a name of its own before the next save writes a fresh file.
    ++n;
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(fixtures::ReadFile(file().string() + ".damaged" + (n == 1 ? "" : "-" + std::to_string(n))), bad);
  }
  Leaderboard_Save();
  // The fresh save must leave the kept copy alone.
  EXPECT_EQ(fixtures::ReadFile(file().string() + ".damaged"), refused[0]);
  fs::remove(file());
  GameFile_ClearDirectoryCache();
  EXPECT_FALSE(Leaderboard_Load());
}

TEST_F(Leaderboards, LoadEndsNamesInsideTheirFieldAndDropsAStraySelection) {
  // "ABCD" leaves no room for the ending zero and is cut to "ABC"; selection 5 with a single table
  // becomes -1.
  Write(fixtures::BuildNlb(5, 1, {{{{"ABCD", 1}}}}));
  ASSERT_TRUE(Leaderboard_Load());
  EXPECT_EQ(Name(0, 0), "ABC");
  EXPECT_EQ(Leaderboard_GetSelected(), -1);
}

TEST_F(Leaderboards, CreateAndDeleteKeepTablesPackedAndTheSelectionInStep) {
  PlayerSlot_AssignProfile(0, 0);
  // The name in slot 0 becomes the first entry of each new table, with 0 points.
  PlayerSlot_SetName(0, "BOB");
  for (int i = 0; i < 3; ++i) Leaderboard_Create();
  EXPECT_EQ(Leaderboard_GetCount(), 3);
  EXPECT_EQ(Name(2, 0), "BOB");
  EXPECT_EQ(Points(2, 0), 0);
  // Marks table 1: with 5 points "T1" sorts above "BOB", so entry 0 shows later where the table
  // has moved.
  Leaderboard_AddPoints(1, "T1", 5);

  Leaderboard_SetSelected(2);
  Leaderboard_Delete(0);
  // Tables above the deleted one shift down, so the selection follows its table from 2 to 1.
  EXPECT_EQ(Leaderboard_GetSelected(), 1);
  EXPECT_EQ(Leaderboard_GetCount(), 2);
  EXPECT_EQ(Name(0, 0), "T1");  // the old table 1
  EXPECT_EQ(Leaderboard_GetTable(2), nullptr);

  Leaderboard_SetSelected(0);
  Leaderboard_Delete(0);
  // Deleting the selected table clears the selection instead of passing it to the table that moves
  // into its place.
  EXPECT_EQ(Leaderboard_GetSelected(), -1);

  // A 33rd table is not made.
  while (Leaderboard_GetCount() < kLeaderboardTableCount) Leaderboard_Create();
  Leaderboard_Create();
  EXPECT_EQ(Leaderboard_GetCount(), kLeaderboardTableCount);
}

TEST_F(Leaderboards, AddPointsSortsByPointsThenNameDescendingAndPublishes) {
  Leaderboard_Create();
  Leaderboard_AddPoints(0, "AAA", 5);
  Leaderboard_AddPoints(0, "ZZ", 5);
  Leaderboard_AddPoints(0, "MM", 7);
  // A known name gains points rather than a second entry: 5 + 1 = 6 lifts it above "ZZ".
  Leaderboard_AddPoints(0, "AAA", 1);
  EXPECT_EQ(Name(0, 0), "MM");
  EXPECT_EQ(Name(0, 1), "AAA");
  EXPECT_EQ(Points(0, 1), 6);
  EXPECT_EQ(Name(0, 2), "ZZ");
  EXPECT_EQ(Name(0, 3), "");  // the nameless creator entry and free ones come last
  const LeaderboardTable* pending = Leaderboard_GetPending();
  ASSERT_NE(pending, nullptr);
  EXPECT_EQ(std::memcmp(pending, Leaderboard_GetTable(0), sizeof *pending), 0);
  Leaderboard_ClearPending();
  EXPECT_EQ(Leaderboard_GetPending(), nullptr);

  // Full table: an unknown name changes nothing, but the table is still published.
  for (int i = 0; i < 29; ++i) {
    // Gives 29 distinct names, "Na0" to "Nc8"; with the three above they make 32 and fill the
    // table.
    const char name[4] = {'N', static_cast<char>('a' + i / 10), static_cast<char>('0' + i % 10), 0};
    Leaderboard_AddPoints(0, name, 1);
  }
  // Emptied so that a pending table found below must come from the "NEW" call.
  Leaderboard_ClearPending();
  LeaderboardTable before = *Leaderboard_GetTable(0);
  Leaderboard_AddPoints(0, "NEW", 100);
  EXPECT_EQ(std::memcmp(&before, Leaderboard_GetTable(0), sizeof before), 0);
  EXPECT_NE(Leaderboard_GetPending(), nullptr);

  // Tables not in use are left alone.
  Leaderboard_AddPoints(5, "X", 1);
  Leaderboard_AddPoints(-1, "X", 1);
  // Adding points does not bring a table into being.
  EXPECT_EQ(Leaderboard_GetTable(5), nullptr);
}

}  // namespace
