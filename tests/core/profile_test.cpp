// Player profiles: defaults and layout, binding to slots, .pps files (naming, saving,
// listing, loading, refusing bad files), unlocks, medals and cheat words.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/session.h"
#include "fixtures/session_files.h"
#include "frontend/frontend.h"
#include "host/gamefile.h"
#include "host/host.h"
#include "host/install.h"
#include "support/support.h"

namespace fs = std::filesystem;

namespace {

// Checks player profiles from memory to disk and back, comparing them as file bytes through the
// serializer. Slots are bound to a small pool of global profiles, and a dirty mark per profile
// decides what a save writes. The file tests run in a temporary user directory, where a profile is
// named, saved, found by a scan and loaded by its place in the scanned list. Tests that change the
// shared profiles or game info reset or restore them at the end, as later tests use the same
// globals.
fixtures::Bytes Serialized(const PlayerProfile& p) {
  fixtures::Bytes b(kProfileFileSize);
  Profile_Serialize(&p, b.data());
  return b;
}

// A user directory as the only root and the HD path ".": profiles live in <user>/pps.
class ProfileFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "user");
    fs::create_directories(dir_ / "data");
    Host_SetUserDir(((dir_ / "user").string() + "/").c_str());
    Host_SetDataDir(((dir_ / "data").string() + "/").c_str());
    GameFile_ClearDirectoryCache();
    Config_SetHdPath(".");
    savedInfo_ = gsGameInfo;
    GameInfo_Reset();
    Profile_ResetAll();
  }
  void TearDown() override {
    Profile_ResetAll();
    gsGameInfo = savedInfo_;
    Host_SetUserDir(nullptr);
    Host_SetDataDir(nullptr);
    GameFile_ClearDirectoryCache();
  }
  fs::path pps() const { return dir_ / "user" / "pps"; }
  void Write(const std::string& name, const fixtures::Bytes& bytes) {
    fixtures::WriteFile(pps() / name, bytes);
    // The file was written behind the cached directory listing, which would otherwise still show
    // the old state.
    GameFile_ClearDirectoryCache();
  }
  // A named, permanent profile in slot 0, saved once.
  void MakeSavedProfile(const char* name) {
    PlayerSlot_AssignProfile(0, -1);
    Profile_ResetForSlot(0);
    // The name has to follow the reset, because the reset clears the dirty mark and the save would
    // then find nothing to write.
    PlayerSlot_SetName(0, name);
    ASSERT_TRUE(Profile_SaveSlotIfChanged(0));
  }

  testsupport::TempDir dir_;
  GameInfo savedInfo_;
};

TEST(Profile, DefaultsMatchTheLayout) {
  Profile_ResetAll();
  for (int i = 0; i < kProfileCount; ++i) {
    EXPECT_EQ(Serialized(gaPlayerProfiles[i]), fixtures::BuildPps("")) << i;
    EXPECT_EQ(gabProfileDirty[i], 0);
  }
  // A fresh slot has only bits 18 to 21 set.
  for (const PlayerSlot& s : gaPlayerSlots) EXPECT_EQ(s.word0, 15u << 18);
  PlayerSlot_AssignProfile(2, 2);
  // Set by hand so that the check below shows the reset clearing it.
  gabProfileDirty[2] = 1;
  Profile_ResetForSlot(2);
  EXPECT_EQ(gaPlayerProfiles[2].optionByte, 0x3c);
  EXPECT_EQ(gabProfileDirty[2], 0);
  Profile_ResetAll();
}

TEST(Profile, StoredFormIsExactlyTheFileBytes) {
  fixtures::Bytes file = fixtures::BuildPps("XYZ", 0x0AC5F263u);
  fixtures::Put32At(file, 84, 0x7FFF);        // car word
  // The stats start at offset 1420 with four bytes each, so value 36 lies at 1564; 0xFFFFFFF6
  // reads back as -10.
  fixtures::Put32At(file, 1420 + 36 * 4, 0xFFFFFFF6u);  // a stats value, negative
  file[1600] = 0xC4;                          // camera angle -60 as a 16-bit value
  file[1601] = 0xFF;
  PlayerProfile p;
  ASSERT_TRUE(Profile_Parse(file.data(), file.size(), &p));
  EXPECT_STREQ(p.name, "XYZ");
  EXPECT_EQ(p.idWord, 0x0AC5F263u);
  EXPECT_EQ(p.carWord, 0x7FFFu);
  EXPECT_EQ(p.stats.values[36], -10);
  EXPECT_EQ(p.camera.angle, -60);
  // Writing the parsed profile out again must give the same bytes, so parsing loses no field.
  EXPECT_EQ(Serialized(p), file);

  // Sizes other than 1616 are refused and leave the target as it was.
  PlayerProfile untouched = p;
  for (size_t size : {size_t{0}, size_t{28}, kProfileFileSize - 1, kProfileFileSize + 1}) {
    // The extra byte keeps the pointer valid for size 0, so that case is refused for its size and
    // not for a null pointer.
    fixtures::Bytes b(size + 1, 0x5A);
    EXPECT_FALSE(Profile_Parse(b.data(), size, &p)) << size;
    EXPECT_EQ(std::memcmp(&p, &untouched, sizeof p), 0);
  }
  EXPECT_FALSE(Profile_Parse(nullptr, kProfileFileSize, &p));

  // Names without their zero are cut inside their fields.
  fixtures::Bytes noZero(kProfileFileSize, 0xFF);
  ASSERT_TRUE(Profile_Parse(noZero.data(), noZero.size(), &p));
  // The last byte of each field is given up for the ending zero, which leaves 3 and 47 characters.
  EXPECT_EQ(std::strlen(p.name), 3u);
  EXPECT_EQ(std::strlen(p.fullName), 47u);
}

TEST(Profile, AssignPicksAProfile) {
  Profile_ResetAll();
  // Profile 0 is empty but slot 0 has it: slot 1 goes to the eviction choice although
  // profile 1 is empty too, and takes the unbound profile of lowest use (later wins).
  PlayerSlot_AssignProfile(0, -1);
  EXPECT_EQ(PlayerSlot_GetProfile(0), &gaPlayerProfiles[0]);
  // Bits 7 to 14 of the car word count use. With profile 0 bound and profile 1 at 5, profiles 2
  // and 3 tie at 0 and the later one is taken.
  gaPlayerProfiles[1].carWord |= 5u << 7;
  PlayerSlot_AssignProfile(1, -1);
  EXPECT_EQ(PlayerSlot_GetProfile(1), &gaPlayerProfiles[3]);

  // Already bound: nothing happens.
  PlayerSlot_AssignProfile(1, 2);
  EXPECT_EQ(PlayerSlot_GetProfile(1), &gaPlayerProfiles[3]);

  // All unbound counters equal: the one bound longest ago; equal times go to the later.
  Profile_ResetAll();
  // Named profiles are not empty, so the choice must fall to the use counters and bind times.
  for (int i = 0; i < 4; ++i) std::strcpy(gaPlayerProfiles[i].name, "P");
  PlayerSlot_AssignProfile(0, -1);
  EXPECT_EQ(PlayerSlot_GetProfile(0), &gaPlayerProfiles[3]);
  PlayerSlot_DetachProfile(0);
  // Profile 1 is now 5000 clock units old, yet profile 3 still wins: its age is now - (now + 10) =
  // -10, which wraps to a huge unsigned number.
  ganProfileBoundTime[1] = Host_GetGameClock() - 5000;
  ganProfileBoundTime[3] = Host_GetGameClock() + 10;  // later than now: furthest back when unsigned
  PlayerSlot_AssignProfile(0, -1);
  EXPECT_EQ(PlayerSlot_GetProfile(0), &gaPlayerProfiles[3]);

  // Every profile bound: the slot takes its own index.
  Profile_ResetAll();
  for (int i = 0; i < 4; ++i) std::strcpy(gaPlayerProfiles[i].name, "P");
  // Slots 4 to 7 take all four profiles, leaving none unbound for slot 2.
  for (int s = 4; s < 8; ++s) PlayerSlot_AssignProfile(s, s - 4);
  // Moved into the past so that the comparison below can only hold if binding writes a new time.
  ganProfileBoundTime[2] = Host_GetGameClock() - 7000;
  PlayerSlot_AssignProfile(2, -1);
  EXPECT_EQ(PlayerSlot_GetProfile(2), &gaPlayerProfiles[2]);
  EXPECT_EQ(ganProfileBoundTime[2], Host_GetGameClock()) << "the taken profile is marked as bound now";
  PlayerSlot_AssignProfile(9, -1);
  EXPECT_EQ(PlayerSlot_GetProfile(9), nullptr) << "a computer slot has no profile of its own";

  // With an index the slot takes the profile's car and bit 6.
  Profile_ResetAll();
  // Bit 5 of the car word stays behind: the low six bits are 0x20 + 11 = 43, but the slot must
  // show 11. Bit 6 turns up as bit 25 of the slot word.
  gaPlayerProfiles[1].carWord = 0x20 | 0x40 | 11;
  PlayerSlot_AssignProfile(0, 1);
  EXPECT_EQ(gaPlayerSlots[0].word0 & 63u, 11u);
  EXPECT_TRUE(gaPlayerSlots[0].word0 & (1u << 25));
  Profile_ResetAll();
}

TEST_F(ProfileFiles, FileNameFromNameAndId) {
  char path[600];
  ASSERT_TRUE(Profile_MakePath("ABC", kProfileDefaultIdWord, path, sizeof path));
  EXPECT_STREQ(path, ".\\pps\\ABC010112600.pps");
  // After the name come the fields at bits 16, 8, 0 and 12, padded to two digits: 31, 12, 05 and
  // 09. The 63 at bit 22 is the part left out.
  ASSERT_TRUE(Profile_MakePath("Jo", 31u << 16 | 12u << 8 | 5u | 9u << 12 | 63u << 22, path, sizeof path));
  EXPECT_STREQ(path, ".\\pps\\Jo31120509.pps") << "the second random field is not in the name";
  // A typed name never leaves the pps folder.
  ASSERT_TRUE(Profile_MakePath("../", kProfileDefaultIdWord, path, sizeof path));
  EXPECT_STREQ(path, ".\\pps\\.._010112600.pps");
  ASSERT_TRUE(Profile_MakePath("a\\:", kProfileDefaultIdWord, path, sizeof path));
  EXPECT_STREQ(path, ".\\pps\\a__010112600.pps");
  // The full path needs 22 characters and its zero, so a buffer of 10 is refused.
  EXPECT_FALSE(Profile_MakePath("ABC", kProfileDefaultIdWord, path, 10));
}

TEST_F(ProfileFiles, SaveListAndLoadRoundTrip) {
  PlayerSlot_AssignProfile(0, -1);
  Profile_ResetForSlot(0);
  PlayerSlot_SetName(0, "ABC");
  PlayerSlot_SetFullName(0, "anna b carlsson");
  PlayerSlot_SetCar(0, 9);
  ASSERT_TRUE(PlayerSlot_UnlockItem(0, 3));
  PlayerProfile& p = gaPlayerProfiles[0];
  // Gives the use counter a value of 17, so its restart at load can be seen.
  p.carWord |= 0x40 | 17u << 7;
  p.medalWordB = 0x12345678;
  ASSERT_TRUE(Profile_SaveSlotIfChanged(0));
  EXPECT_EQ(gabProfileDirty[0], 0);

  char path[600];
  Profile_MakePath("ABC", p.idWord, path, sizeof path);
  // Dropping the first six characters, ".\pps\", leaves the bare file name to look up in the real
  // folder.
  const fixtures::Bytes bytes = fixtures::ReadFile(pps() / std::string(path).substr(6));
  ASSERT_EQ(bytes.size(), kProfileFileSize);
  EXPECT_EQ(bytes, Serialized(p));
  EXPECT_EQ(fixtures::Get32At(bytes, 1584), 0x12345678u);
  EXPECT_EQ(bytes[24], 1) << "the unlock count is written";

  Profile_ScanFiles();
  ASSERT_EQ(Profile_GetListCount(), 1);
  const ProfileListEntry* e = Profile_GetListEntry(0);
  EXPECT_STREQ(e->name, "ABC");
  EXPECT_EQ(e->idWord, p.idWord);
  EXPECT_EQ(e->summary, 1u);
  EXPECT_EQ(Profile_GetListEntry(1), nullptr);
  EXPECT_STREQ(Profile_BuildPath(e), path);

  // A copy is needed because p refers to profile 0 itself, which the next line wipes.
  const PlayerProfile saved = p;
  Profile_ResetAll();
  Profile_ScanFiles();
  // Fills the slot with stray bits, to prove that loading replaces them rather than adding to
  // them.
  gaPlayerSlots[1].word0 = 0x3FFFFu | 15u << 18 | 0xFu << 22;
  gaPlayerSlots[1].word1 = 99;
  ASSERT_TRUE(Profile_LoadIntoSlot(1, 0));
  const PlayerProfile* loaded = PlayerSlot_GetProfile(1);
  ASSERT_NE(loaded, nullptr);
  EXPECT_STREQ(loaded->fullName, "anna b carlsson");
  EXPECT_EQ(loaded->unlockWord, saved.unlockWord);
  EXPECT_EQ(loaded->medalWordB, 0x12345678u);
  EXPECT_EQ(loaded->unlockCount, 0) << "the counts restart at load";
  EXPECT_EQ((loaded->carWord >> 7) & 255u, 0u) << "the use counter restarts";
  // Of the low 14 bits only car 9 and bit 13 remain, 0x2009.
  EXPECT_EQ(gaPlayerSlots[1].word0 & 0x3FFFu, 9u | 1u << 13);
  EXPECT_TRUE(gaPlayerSlots[1].word0 & (1u << 25));
  EXPECT_EQ(gaPlayerSlots[1].word1, 0u);
  EXPECT_EQ(PlayerSlot_GetCar(1), 9);

  // Loading it again into another slot reuses the profile in memory, even while it is
  // marked temporary there.
  const int index = Profile_GetIndex(loaded);
  gaPlayerProfiles[index].idWord |= kProfileTemporaryBit;
  ASSERT_TRUE(Profile_LoadIntoSlot(2, 0));
  EXPECT_EQ(PlayerSlot_GetProfile(2), loaded);
}

TEST_F(ProfileFiles, BadFilesAreNotListedOrLoaded) {
  const fixtures::Bytes good = fixtures::BuildPps("GUD");
  Write("GUD010112600.pps", good);
  // The bad files miss the fixed size of 1616 by one byte either way, or hold only 12 bytes or
  // none.
  Write("short.pps", fixtures::Bytes(good.begin(), good.end() - 1));
  Write("long.pps", [&] {
    fixtures::Bytes b = good;
    b.push_back(0);
    return b;
  }());
  Write("tiny.pps", fixtures::Bytes(12, 0x41));
  Write("empty.pps", {});
  // Valid contents under another extension: the scan must pass it over, so the list still has one
  // entry.
  Write("notes.txt", good);
  const fs::path logPath = dir_ / "skarvold.log";
  ASSERT_TRUE(Log_Open(logPath.string().c_str()));
  Profile_ScanFiles();
  // Closed before the text is read back, so the whole log is on disk.
  Log_Close();
  ASSERT_EQ(Profile_GetListCount(), 1);
  EXPECT_STREQ(Profile_GetListEntry(0)->name, "GUD");
  EXPECT_NE(testsupport::ReadText(logPath).find("save: ignoring invalid profile"), std::string::npos);
  // Kept beside, out of the way of a profile made later under the same name.
  for (const char* name : {"short.pps", "long.pps", "tiny.pps", "empty.pps"}) {
    EXPECT_FALSE(fs::exists(pps() / name)) << name;
    EXPECT_TRUE(fs::exists(pps() / (std::string(name) + ".damaged"))) << name;
  }
  EXPECT_EQ(fixtures::ReadFile(pps() / "tiny.pps.damaged"), fixtures::Bytes(12, 0x41));
  // The line says where each went, and promises no fresh profile: none is written.
  const std::string log = testsupport::ReadText(logPath);
  for (const char* name : {"short.pps", "long.pps", "tiny.pps", "empty.pps"}) {
    const std::string shown = testsupport::Shown(pps() / name);
    EXPECT_NE(log.find(shown + " is no valid profile; kept it as " + shown + ".damaged\n"), std::string::npos) << log;
  }

  // The listed file turns short before it is loaded: nothing changes.
  Write("GUD010112600.pps", fixtures::Bytes(good.begin(), good.begin() + 100));
  // Known contents in memory show whether a failed load has overwritten part of the profile or
  // slot.
  std::strcpy(gaPlayerProfiles[0].name, "OLD");
  const PlayerProfile before = gaPlayerProfiles[0];
  const PlayerSlot slotBefore = gaPlayerSlots[0];
  EXPECT_FALSE(Profile_LoadIntoSlot(0, 0));
  EXPECT_EQ(std::memcmp(&gaPlayerProfiles[0], &before, sizeof before), 0);
  EXPECT_EQ(gaPlayerSlots[0].word0, slotBefore.word0);
  EXPECT_EQ(fixtures::ReadFile(pps() / "GUD010112600.pps.damaged"), fixtures::Bytes(good.begin(), good.begin() + 100));
  // Gone altogether, or an index outside the list.
  fs::remove(pps() / "GUD010112600.pps");
  GameFile_ClearDirectoryCache();
  // The list entry outlives its file, so a missing file must fail here too.
  EXPECT_FALSE(Profile_LoadIntoSlot(0, 0));
  EXPECT_FALSE(Profile_LoadIntoSlot(0, 5));
  EXPECT_FALSE(Profile_LoadIntoSlot(7, 0));
}

TEST_F(ProfileFiles, FailedSaveKeepsTheOldFileAndTheDirtyMark) {
  SKV_SKIP_ON_WINDOWS("needs a file size limit (setrlimit)");
  // The first save runs without a limit and leaves a complete file to protect.
  MakeSavedProfile("ABC");
  char path[600];
  Profile_MakePath("ABC", gaPlayerProfiles[0].idWord, path, sizeof path);
  const fs::path file = pps() / std::string(path).substr(6);
  const fixtures::Bytes old = fixtures::ReadFile(file);
  ASSERT_EQ(old.size(), kProfileFileSize);

  // Makes the profile differ from its file, so there is something to save.
  PlayerSlot_SetFullName(0, "changed");
  // 100 bytes is far below the 1616 a profile needs, so neither save can finish. The checks inside
  // are folded into the return value, 0 meaning that all held.
  const int result = testsupport::RunWithFileSizeLimit(100, [] {
    const bool slotSaved = Profile_SaveSlotIfChanged(0);
    const bool keptDirty = gabProfileDirty[0] == 1;
    Profile_SaveDirty();
    const bool stillDirty = gabProfileDirty[0] == 1;
    return !slotSaved && keptDirty && stillDirty ? 0 : 1;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(fixtures::ReadFile(file), old);
  // The unfinished temporary file must be gone as well.
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
}

TEST_F(ProfileFiles, SavesSkipTemporaryAndUnnamedProfiles) {
  PlayerSlot_AssignProfile(0, 0);
  PlayerSlot_SetName(0, "TMP");
  PlayerSlot_SetTemporary(0, 1);
  EXPECT_TRUE(Profile_SaveSlotIfChanged(0)) << "nothing to save is success";
  // Saving the profile directly reports the refusal that the slot call above treats as success.
  EXPECT_FALSE(Profile_Save(&gaPlayerProfiles[0]));
  gabProfileDirty[1] = 1;  // dirty but unnamed
  Profile_SaveDirty();
  // Not even the folder is made when nothing is written.
  EXPECT_FALSE(fs::exists(pps()));
  EXPECT_EQ(gabProfileDirty[1], 1);
  Profile_SaveAllDirty();
  // Unlike the plain dirty save, this one writes unnamed profiles too; with an empty name the file
  // name is just the digits of the default id.
  EXPECT_TRUE(fs::exists(pps() / "010112600.pps"));
  EXPECT_EQ(gabProfileDirty[1], 0);
  EXPECT_EQ(gabProfileDirty[0], 1) << "the temporary profile stays unsaved";
}

TEST_F(ProfileFiles, UnassignedAndAgeing) {
  std::strcpy(gaPlayerProfiles[1].name, "ONE");
  std::strcpy(gaPlayerProfiles[2].name, "TWO");
  std::strcpy(gaPlayerProfiles[3].name, "TRE");
  gaPlayerProfiles[3].idWord |= kProfileTemporaryBit;
  PlayerSlot_AssignProfile(0, 1);
  // Profile 0 has no name, 1 is bound and 3 is temporary, which leaves only profile 2.
  EXPECT_EQ(Profile_CountUnassigned(), 1);
  EXPECT_EQ(Profile_GetUnassignedIndex(0), 2);
  EXPECT_STREQ(Profile_GetUnassignedName(0), "TWO");
  EXPECT_EQ(Profile_GetUnassignedIndex(1), -1);
  EXPECT_EQ(Profile_GetUnassignedName(1), nullptr);

  gaPlayerSlots[0].word0 |= 1u << 13;
  // Starts the use counter at 254, one step below its limit.
  gaPlayerProfiles[1].carWord |= 254u << 7;
  Profile_AgeActive();
  // The first call reaches 255 and the second must stop there; a carry would spill past the
  // eight-bit field into bit 15.
  Profile_AgeActive();
  EXPECT_EQ((gaPlayerProfiles[1].carWord >> 7) & 255u, 255u);
  // The seven bits below the counter keep their default 0x20.
  EXPECT_EQ(gaPlayerProfiles[1].carWord & 0x7Fu, 0x20u);
}

TEST(Profile, UnlocksAndMedals) {
  Profile_ResetAll();
  const GameInfo savedInfo = gsGameInfo;
  EXPECT_FALSE(PlayerSlot_UnlockItem(0, 3)) << "no profile";
  PlayerSlot_AssignProfile(0, 0);
  PlayerProfile& p = gaPlayerProfiles[0];
  EXPECT_TRUE(PlayerSlot_UnlockItem(0, 3));
  EXPECT_FALSE(PlayerSlot_UnlockItem(0, 3)) << "already set: not counted";
  EXPECT_FALSE(PlayerSlot_UnlockItem(0, 0)) << "a default car";
  EXPECT_FALSE(PlayerSlot_UnlockItem(0, 32));
  EXPECT_EQ(p.unlockCount, 1);
  // Item 3 is bit 3: the defaults 0xF11 plus 8 give 0xF19. Item 0 is among those defaults, and 32
  // lies beyond the word.
  EXPECT_EQ(p.unlockWord, 0xF19u);

  gsGameInfo.cheatWord = 0;
  EXPECT_EQ(PlayerSlot_IsCarUnlocked(0, 7, 1), 0);
  // Bit 18 opens car 7 and, further down, bit 12 opens car 30, but only when the last argument
  // allows cheats.
  gsGameInfo.cheatWord = 1u << 18;
  EXPECT_EQ(PlayerSlot_IsCarUnlocked(0, 7, 1), 1);
  EXPECT_EQ(PlayerSlot_IsCarUnlocked(0, 7, 0), 0) << "cheats not allowed";
  gsGameInfo.cheatWord = 1u << 12;
  EXPECT_EQ(PlayerSlot_IsCarUnlocked(0, 30, 1), 1);
  EXPECT_EQ(PlayerSlot_IsCarUnlocked(0, 40, 0), 0);
  EXPECT_EQ(PlayerSlot_IsCarUnlocked(5, 0, 1), 0);

  GameInfo_SetDifficulty(1);
  PlayerSlot_AwardChampMedal(0, 1);
  // A first place index of 0 earns 3, 1 earns 2 and 2 earns 1, so this award would lower the 2
  // already held.
  PlayerSlot_AwardChampMedal(0, 2);  // lower: not taken
  EXPECT_EQ(PlayerSlot_GetChampMedal(0, 1), 2);
  EXPECT_EQ(PlayerSlot_GetChampMedal(0, 3), 0);
  GameInfo_SetDifficulty(2);
  PlayerSlot_AwardRallyMedal(0, 7, 0);
  PlayerSlot_AwardRallyMedal(0, 8, 0);  // no such rally
  PlayerSlot_AwardRallyMedal(0, 6, 5);  // no medal for that place
  EXPECT_EQ(PlayerSlot_GetRallyMedal(0, 7, 2), 3);
  EXPECT_EQ(p.medalWordB, 3u << 30);
  // Medals take two bits each; the championship medal for difficulty 1 sits at bit 2.
  EXPECT_EQ(p.medalWordA, 2u << 2);
  // Only the two accepted awards count, not the lower one or the two out of range.
  EXPECT_EQ(p.medalCount, 2);

  // 0xAAAAAAAA puts 2 in each two-bit field; the fields at bits 8 and 12 are then replaced by 3
  // and 1, so the reads below can tell their positions apart.
  p.medalWordA = (0xAAAAAAAAu & ~(3u << 8 | 3u << 12)) | 3u << 8 | 1u << 12;
  EXPECT_EQ(PlayerSlot_GetChallengeMedal(0, 0, 1), 3);
  EXPECT_EQ(PlayerSlot_GetChallengeMedal(0, 1, 1), 1);
  EXPECT_EQ(PlayerSlot_GetChallengeMedal(0, 1, 0), 2);
  // An index outside the range reads as no medal.
  EXPECT_EQ(PlayerSlot_GetChallengeMedal(0, 0, 3), 0);
  p.medalWordB = 0xAAAAAAAAu;
  EXPECT_EQ(PlayerSlot_HasAllSilver(0), 0) << "a gold field is not silver";
  p.medalWordA = 0xAAAAAAAAu;
  EXPECT_EQ(PlayerSlot_HasAllSilver(0), 1);
  gsGameInfo = savedInfo;
  Profile_ResetAll();
}

TEST(Profile, CheatWordsToggleByFullName) {
  Profile_ResetAll();
  const GameInfo savedInfo = gsGameInfo;
  gsGameInfo.cheatWord = 0;
  int state = -1;
  EXPECT_FALSE(Session_ApplyCheatWord(0, &state)) << "no profile";
  PlayerSlot_AssignProfile(0, 0);
  struct Case {
    const char* fullName;
    int cheat;
  } cases[] = {{"plinkydot", 13}, {"maple dusk the crow", 14}, {"plumcartwigs", 19}, {"rustpan", 0}};
  for (const Case& c : cases) {
    PlayerSlot_SetFullName(0, c.fullName);
    ASSERT_TRUE(Session_ApplyCheatWord(0, &state)) << c.fullName;
    EXPECT_EQ(state, 1);
    EXPECT_EQ(GameInfo_IsCheatOn(c.cheat), 1);
    // Applying the same word again switches the cheat back off, so each case ends where it began.
    ASSERT_TRUE(Session_ApplyCheatWord(0, &state));
    EXPECT_EQ(state, 0);
  }
  // Near misses: a capital letter, one letter short, one too many, and no name at all.
  for (const char* other : {"Plinkydot", "plinkydo", "plinkydots", ""}) {
    PlayerSlot_SetFullName(0, other);
    EXPECT_FALSE(Session_ApplyCheatWord(0, &state)) << other;
  }
  // Each cheat was toggled twice and the near misses changed nothing, so the word is back at zero.
  EXPECT_EQ(gsGameInfo.cheatWord, 0u);
  gsGameInfo = savedInfo;
  Profile_ResetAll();
}

}  // namespace
