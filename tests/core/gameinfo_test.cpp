// The game-info block: defaults and layout, GameInfo.rcf, and every accessor's bits.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "core/cleanup.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "fixtures/fixtures.h"
#include "host/host.h"
#include "host/gamefile.h"
#include "host/install.h"
#include "input/input.h"
#include "support/support.h"

namespace {

// Packs the live gsGameInfo into its file image, so the tests can check file offsets instead of
// struct layout. Each call takes a new snapshot: a setter called after it shows only in the next
// call.
std::vector<uint8_t> Serialized() {
  std::vector<uint8_t> bytes(kGameInfoFileSize);
  GameInfo_Serialize(&gsGameInfo, bytes.data());
  return bytes;
}

// Puts the word together byte by byte, lowest first, so neither host byte order nor alignment
// matters. The caller keeps at + 3 inside the vector, since operator[] checks nothing.
uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 | static_cast<uint32_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(b[at + 3]) << 24;
}

// The inverse of Word: writing 16 at offset 16 stores the bytes 10 00 00 00 in hex.
void PutWord(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A user directory as the only root, the HD path ".": GameInfo.rcf lives in
// <user>/Configuration/GameInfo.rcf.
class GameInfoFile : public ::testing::Test {
 protected:
  // Both folders exist before they become roots, and the cache is cleared after the switch so that
  // no listing from an earlier test's folders is used. The block starts from its defaults, and a
  // hook left by another test is dropped before a load could call it.
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "user");
    std::filesystem::create_directories(dir_ / "data");
    Host_SetUserDir(((dir_ / "user").string() + "/").c_str());
    Host_SetDataDir(((dir_ / "data").string() + "/").c_str());
    GameFile_ClearDirectoryCache();
    Config_SetHdPath(".");
    GameInfo_Reset();
    GameInfo_SetDisplayHook(nullptr);
  }
  // The roots, cache and hook are process-wide, so they are undone here. gtest destroys the
  // fixture, and dir_ with it, only after TearDown, so the folders still exist when the roots let
  // go of them.
  void TearDown() override {
    GameInfo_SetDisplayHook(nullptr);
    Host_SetUserDir(nullptr);
    Host_SetDataDir(nullptr);
    GameFile_ClearDirectoryCache();
  }
  std::filesystem::path file() const { return dir_ / "user" / "Configuration" / "GameInfo.rcf"; }
  // The cache is cleared after the write, because a directory listing taken earlier might not name
  // the new file.
  void Write(const fixtures::Bytes& bytes) {
    fixtures::WriteFile(file(), bytes);
    GameFile_ClearDirectoryCache();
  }

  // gtest builds a new fixture for each test, so no test sees files left by another.
  testsupport::TempDir dir_;
};

TEST(GameInfo, DefaultsMatchTheLayoutByteForByte) {
  GameInfo_Reset();
  const auto bytes = Serialized();
  const auto expected = fixtures::BuildGameInfoRcf();
  ASSERT_EQ(bytes.size(), 14748u);
  ASSERT_EQ(expected.size(), 14748u);
  // ASSERT stops at the first differing offset. With EXPECT, one shifted field would report nearly
  // every byte behind it. The size checks above keep both indexes in range.
  for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], expected[i]) << "offset " << i;

  const struct {
    const char* name;
    int got, want;
  } values[] = {
      {"language", GameInfo_GetLanguage(), 0},           {"mode", GameInfo_GetGameMode(), 0},
      {"difficulty", GameInfo_GetDifficulty(), 1},       {"players", GameInfo_GetPlayerCount(), 1},
      {"split", GameInfo_GetSplitHorizontal(), 1},       {"music", GameInfo_GetMusicVolume(), 100},
      {"effects", GameInfo_GetEffectsVolume(), 100},     {"speech", GameInfo_GetSpeechVolume(), 100},
      {"ghost", GameInfo_GetGhostEnabled(), 1},          {"mph", GameInfo_GetImperialUnits(), 1},
      {"laps", GameInfo_GetLastLapCount(), 3},           {"opponents", GameInfo_GetLastOpponentCount(), 5},
      {"rule1", GameInfo_GetLastRule1Count(), 3},        {"rule2", GameInfo_GetLastRule2Count(), 3},
      {"net mode", GameInfo_GetLastNetMode(), 8},        {"net limit", GameInfo_GetNetTimeLimit(), 10},
      {"net course", GameInfo_GetNetCourse(), 6},        {"net laps", GameInfo_GetNetLaps(), 3},
      {"net wait", GameInfo_GetNetFinishWait(), 30},     {"net players", GameInfo_GetNetMaxPlayers(), 8},
      {"view", GameInfo_GetDefaultCameraView(), 4},      {"windowed", GameInfo_GetWindowed(), 0},
  };
  for (const auto& v : values) EXPECT_EQ(v.got, v.want) << v.name;
  // 0x11154 has bits 2, 4, 6, 8, 12 and 16 set, the six that the Util_CountSetBits table below
  // expects.
  EXPECT_EQ(*GameInfo_GetChampProgress(), 0x11154u);
  EXPECT_EQ(gsGameInfo.version, 17u);
  // The split times of the super-special entry wrap past 16 bits.
  const uint16_t special[10] = {0, 12000, 24000, 36000, 48000, 60000, 6464, 18464, 30464, 42464};
  // Entry i is i * 12000 kept to 16 bits: entry 6 is 72000 - 65536 = 6464, and entry 9 is 108000 -
  // 65536 = 42464.
  EXPECT_EQ(std::memcmp(gsGameInfo.records.stageSplits[10], special, sizeof special), 0);
}

// The table is filled with ones first, so a bit that the reset leaves alone still reads 1. Each
// expected word is written as two parts: the untouched high bits, then the default value in the
// low bits.
TEST(GameInfo, RecordTableResetKeepsUnnamedBits) {
  RecordTable t;
  std::memset(&t, 0xFF, sizeof t);
  RecordTable_Reset(&t);
  // The low 18 bits belong to the reset: 0x3C000 is 15 << 14, so bits 0 to 13 are cleared and bits
  // 14 to 17 read 15. The 14 bits above them keep the fill.
  EXPECT_EQ(t.championship[2][4].word, 0xFFFC0000u | 0x3C000u);
  EXPECT_EQ(t.championship[0][0].reserved, 0xFF);
  EXPECT_EQ(t.championship[0][0].thirdPlaces, 0);
  // Here the reset owns the low 15 bits: 0x780 is 15 << 7, and bits 0 to 6 are cleared.
  EXPECT_EQ(t.rally[7][2][4].word, 0xFFFF8000u | 0x780u);
  EXPECT_EQ(t.rally[7][2][4].time, 360000u);
  EXPECT_EQ(t.stageBest[3].word, 0xFF800000u | 6144000u);
  EXPECT_EQ(t.stageBest[21].word, 0xFF800000u | 3072000u);
  EXPECT_EQ(t.challenge[1][1][1].word, 0xFFFF0000u | 640u);
  EXPECT_EQ(t.challenge[1][1][1].time, 0xFFFFFFFFu);
  EXPECT_EQ(t.challengeStageBest[8].word, 0xFF800000u | 3072000u);
  EXPECT_EQ(t.challengeSplits[8][5], 30000);
  // Comparing four bytes takes in the terminating zero, which the reset has to write itself
  // because the memory held 0xFF.
  EXPECT_EQ(std::memcmp(t.challenge[2][2][4].name, "zep", 4), 0);
}

// Runs the default progress, then full progress, then lowered progress through the same unlock
// grid. In the grid 3 is closed, 1 is open, and 4 marks stage 10 of the even rallies, which
// progress never changes here.
TEST(GameInfo, ChampProgressOpensStages) {
  GameInfo_Reset();
  GameInfo_ResetStageUnlocks();
  GameInfo_ApplyChampProgress();
  for (int rally = 0; rally < 8; ++rally) {
    for (int stage = 0; stage < 11; ++stage) {
      int want = 3;  // closed
      // With the default progress the open stages are 0 to 7 of rally 0 and stage 0 of rallies 1
      // to 3. Stage 10 of the odd rallies starts closed like the others and opens only in the
      // second part.
      if (stage == 10 && rally % 2 == 0) want = 4;
      else if (rally == 0 && stage <= 7) want = 1;
      else if (rally <= 3 && stage == 0) want = 1;
      EXPECT_EQ(GameInfo_GetStageUnlock(rally, stage), want) << rally << "/" << stage;
    }
  }
  // Everything won: every stage open, the odd rallies' stage 10 through any mask.
  GameInfo_ResetStageUnlocks();
  GameInfo_GetChampProgress()[0] = 0x88801;
  GameInfo_GetChampProgress()[1] = (1u << 5) | (1u << 11) | (1u << 2) | (1u << 13);  // bits 0, 1, 2, 3 of the masks
  GameInfo_ApplyChampProgress();
  for (int rally = 0; rally < 8; ++rally) {
    for (int stage = 0; stage < 10; ++stage) EXPECT_EQ(GameInfo_GetStageUnlock(rally, stage), 1) << rally << "/" << stage;
    EXPECT_EQ(GameInfo_GetStageUnlock(rally, 10), rally % 2 ? 1 : 4) << rally;
  }
  // Opening never closes: a grid already open stays open when progress is lower.
  GameInfo_GetChampProgress()[0] = 0;
  // Applying progress only adds open stages. To make a grid follow lower progress,
  // GameInfo_ResetStageUnlocks has to run first, as it does in the two parts above.
  GameInfo_ApplyChampProgress();
  EXPECT_EQ(GameInfo_GetStageUnlock(6, 9), 1);
}

// One row per bit-field accessor: where its bits live.
struct FieldCase {
  const char* name;
  // Null in the rows that test only the setter; the expected bits are then checked in the word
  // alone.
  int (*get)();
  // Null in the rows that test only the getter; the test then writes the word directly.
  void (*set)(int);
  // Points into gsGameInfo, a global that GameInfo_Reset refills in place, so the pointer stays
  // good across resets.
  uint32_t* word;
  // The field covers bits shift to shift + width - 1: shift 8 and width 3 give the mask 0x700.
  int shift, width;
};

// Checks each accessor against the raw word, not against its partner, so a getter and setter that
// agree on the wrong bits still fail. A new bit field needs one more row here.
TEST(GameInfo, EveryBitFieldAccessorReadsAndWritesItsBits) {
  GameInfo& g = gsGameInfo;
  const FieldCase cases[] = {
      {"language", GameInfo_GetLanguage, GameInfo_SetLanguage, &g.gameWord, 0, 3},
      {"mode", GameInfo_GetGameMode, GameInfo_SetGameMode, &g.gameWord, 3, 7},
      {"difficulty", GameInfo_GetDifficulty, GameInfo_SetDifficulty, &g.gameWord, 10, 3},
      {"players", GameInfo_GetPlayerCount, GameInfo_SetPlayerCount, &g.gameWord, 13, 4},
      {"turns", GameInfo_GetTakeTurns, GameInfo_SetTakeTurns, &g.gameWord, 17, 1},
      {"split", GameInfo_GetSplitHorizontal, GameInfo_SetSplitHorizontal, &g.gameWord, 18, 1},
      {"network", GameInfo_IsNetworkGame, GameInfo_SetNetworkGame, &g.gameWord, 19, 1},
      {"knockout cpu", GameInfo_GetKnockoutCpuLevel, GameInfo_SetKnockoutCpuLevel, &g.gameWord, 20, 3},
      {"music", GameInfo_GetMusicVolume, GameInfo_SetMusicVolume, &g.optionsWord, 0, 7},
      {"effects", GameInfo_GetEffectsVolume, GameInfo_SetEffectsVolume, &g.optionsWord, 7, 7},
      {"speech", GameInfo_GetSpeechVolume, GameInfo_SetSpeechVolume, &g.optionsWord, 14, 7},
      {"pair", nullptr, GameInfo_SetOptionPair, &g.optionsWord, 24, 2},
      {"flag26", nullptr, GameInfo_SetOptionFlag26, &g.optionsWord, 26, 1},
      {"flag27", nullptr, GameInfo_SetOptionFlag27, &g.optionsWord, 27, 1},
      {"flag28", nullptr, GameInfo_SetOptionFlag28, &g.optionsWord, 28, 1},
      {"flag29", nullptr, GameInfo_SetOptionFlag29, &g.optionsWord, 29, 1},
      {"ghost", GameInfo_GetGhostEnabled, GameInfo_SetGhostEnabled, &g.optionsWord, 30, 1},
      {"mph", GameInfo_GetImperialUnits, GameInfo_SetImperialUnits, &g.optionsWord, 31, 1},
      {"dashboard", GameInfo_GetDashboardStyle, GameInfo_SetDashboardStyle, &g.raceOptionsWord, 1, 2},
      {"laps", GameInfo_GetLastLapCount, GameInfo_SetLastLapCount, &g.raceOptionsWord, 3, 5},
      {"opponents", GameInfo_GetLastOpponentCount, GameInfo_SetLastOpponentCount, &g.raceOptionsWord, 8, 3},
      {"duel", GameInfo_GetDuelCatchUp, GameInfo_SetDuelCatchUp, &g.raceOptionsWord, 11, 1},
      {"rule1", GameInfo_GetLastRule1Count, GameInfo_SetLastRule1Count, &g.raceOptionsWord, 12, 4},
      {"rule2", GameInfo_GetLastRule2Count, GameInfo_SetLastRule2Count, &g.raceOptionsWord, 16, 4},
      {"windowed", GameInfo_GetWindowed, GameInfo_SetWindowed, &g.displayWord, 0, 1},
      {"quality", GameInfo_GetRenderQuality, GameInfo_SetRenderQuality, &g.displayWord, 1, 2},
      {"shadows", nullptr, GameInfo_SetSimpleShadows, &g.displayWord, 3, 1},
      {"flag4", GameInfo_GetDisplayFlag4, GameInfo_SetDisplayFlag4, &g.displayWord, 4, 1},
      {"device", GameInfo_GetDisplayDevice, GameInfo_SetDisplayDevice, &g.displayWord, 5, 4},
      {"driver", GameInfo_GetDisplayDriver, nullptr, &g.displayWord, 9, 4},
      {"filter", GameInfo_GetTextureFilter, GameInfo_SetTextureFilter, &g.displayWord, 18, 2},
      {"distance", GameInfo_GetDrawDistance, GameInfo_SetDrawDistance, &g.displayWord, 21, 4},
      {"fx detail", GameInfo_GetEffectsDetail, GameInfo_SetEffectsDetail, &g.displayWord, 25, 2},
      {"low detail", GameInfo_GetLowDetail, GameInfo_SetLowDetail, &g.displayWord, 27, 2},
      {"fps", GameInfo_GetShowFps, nullptr, &g.displayWord, 29, 1},
      {"texture detail", GameInfo_GetTextureDetail, GameInfo_SetTextureDetail, &g.detailWord, 0, 2},
  };
  for (const FieldCase& c : cases) {
    // Shifting a 32-bit value by 32 is undefined in C++, so that width takes 0u - 1u instead,
    // which wraps to all ones.
    const uint32_t mask = ((c.width == 32 ? 0u : (1u << c.width)) - 1u) << c.shift;
    // Three backgrounds catch a write that spills over: stray set bits show against zeros, stray
    // cleared bits against ones, and the mixed pattern has both kinds of neighbour.
    for (uint32_t background : {0u, 0xFFFFFFFFu, 0xA5A5A5A5u}) {
      // The reset comes before the background is stored because it rewrites the whole block. It is
      // repeated for each round since a setter may touch more than its own word, as SetGameMode
      // does with the last net mode.
      GameInfo_Reset();
      *c.word = background;
      const int max = (1 << c.width) - 1;
      if (c.set) {
        c.set(max);
        EXPECT_EQ(*c.word, background | mask) << c.name;
        c.set(0);
        EXPECT_EQ(*c.word, background & ~mask) << c.name;
        // max + 2 has only its lowest bit inside the field. For width 3 it is 9, binary 1001,
        // which keeps 001; for width 1 it is 3, binary 11, which keeps 1.
        c.set(max + 1 + 1);  // wider than the field: masked to 1
        EXPECT_EQ(*c.word, (background & ~mask) | (1u << c.shift)) << c.name;
        if (c.get) {
          // With the background of ones this also proves that the getter masks off the
          // neighbouring bits.
          EXPECT_EQ(c.get(), 1) << c.name;
        }
      } else if (c.get) {
        *c.word = background | mask;
        EXPECT_EQ(c.get(), max) << c.name;
        *c.word = background & ~mask;
        EXPECT_EQ(c.get(), 0) << c.name;
      }
    }
  }
}

TEST(GameInfo, AccessorsWithTheirOwnRules) {
  GameInfo_Reset();
  // Mode 9 is also remembered as the last net mode, while mode 3 changes only the current mode and
  // leaves that memory at 9.
  GameInfo_SetGameMode(9);
  EXPECT_EQ(GameInfo_GetLastNetMode(), 9);
  GameInfo_SetGameMode(3);
  EXPECT_EQ(GameInfo_GetLastNetMode(), 9);

  // A toggle returns the new state, so the second call on the same number gives 0.
  EXPECT_EQ(GameInfo_ToggleCheat(17), 1);
  EXPECT_EQ(GameInfo_IsCheatOn(17), 1);
  EXPECT_EQ(gsGameInfo.cheatWord, 1u << 17);
  EXPECT_EQ(GameInfo_ToggleCheat(17), 0);
  EXPECT_EQ(GameInfo_ToggleCheat(31), 1);
  EXPECT_EQ(GameInfo_ToggleCheat(32), 0);  // beyond the word: nothing changes
  // Cheat 17 was switched off again and number 32 was refused, so bit 31 alone is left. An
  // unchecked shift by 32 could have flipped some other bit, such as bit 0.
  EXPECT_EQ(gsGameInfo.cheatWord, 1u << 31);

  // The rally keeps four bits, so 0xF5 is stored as 5. It sits at bit 23 of gameWord with the
  // stage above it from bit 27: 5 | 7 << 4 is 0x75.
  GameInfo_SetLastSelection(0xF5, 7);
  int rally = -1, stage = -1;
  GameInfo_GetLastSelection(&rally, &stage);
  EXPECT_EQ(rally, 5);
  EXPECT_EQ(stage, 7);
  EXPECT_EQ(gsGameInfo.gameWord >> 23, 5u | 7u << 4);

  GameInfo_SetBonusUnlocked(3, 1);
  // Callers have to test this result for non-zero and not compare it with 1, unlike
  // GameInfo_IsBonusChosen, which gives 1.
  EXPECT_EQ(GameInfo_IsBonusUnlocked(3), 8);  // the masked bit itself
  GameInfo_SetBonusChosen(3, 1);
  GameInfo_SetBonusChosen(7, 1);
  EXPECT_EQ(GameInfo_IsBonusChosen(3), 1);
  EXPECT_EQ(GameInfo_IsBonusChosen(9), 0);
  // The backup holds bits 3 and 7, which is 0x88. Clearing choice 3 leaves 0x80 in the block, and
  // the restore brings bit 3 back.
  GameInfo_BackupBonusChoices();
  GameInfo_SetBonusChosen(3, 0);
  EXPECT_EQ(gsGameInfo.bonusChosen, 0x80);
  GameInfo_RestoreBonusChoices();
  EXPECT_EQ(gsGameInfo.bonusChosen, 0x88);

  int32_t values[3] = {9, 9, 9};
  uint16_t angle = 0;
  int32_t value = 0;
  // The out values start as 9 or 0, so the checks show that the getter fills each of them,
  // including the first, which it sets to 0.
  GameInfo_GetCameraDefaults(values, &angle, &value);
  EXPECT_EQ(values[0], 0);
  EXPECT_EQ(values[1], 0x18000);
  EXPECT_EQ(values[2], 0x68000);
  EXPECT_EQ(angle, 45);
  EXPECT_EQ(value, 0xE0000);
  const int32_t record[3] = {111, 222, 333};
  GameInfo_SetCameraDefaults(record, 60, 444);
  // The record is shifted by one against the field names: record[1] goes to camera1 and record[2]
  // to camera2.
  EXPECT_EQ(gsGameInfo.camera1, 222);
  EXPECT_EQ(gsGameInfo.camera2, 333);
  EXPECT_EQ(gsGameInfo.camera3Angle, 60);
  EXPECT_EQ(gsGameInfo.camera4, 444);
  GameInfo_ResetCameraDefaults();
  EXPECT_EQ(gsGameInfo.camera2, 0x68000);

  // The three tables start at 164, 4968 and 9772, each 4804 bytes after the one before. 9772 +
  // 4804 = 14576 is where the load test below places the cheat word. Challenge index 0 selects the
  // last table, and 1 or 2 the middle one.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(GameInfo_GetRecordTable()) - reinterpret_cast<uint8_t*>(&gsGameInfo), 164);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(GameInfo_GetChallengeRecordTable(0)) - reinterpret_cast<uint8_t*>(&gsGameInfo),
            9772);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(GameInfo_GetChallengeRecordTable(1)) - reinterpret_cast<uint8_t*>(&gsGameInfo),
            4968);
  EXPECT_EQ(GameInfo_GetChallengeRecordTable(2), GameInfo_GetChallengeRecordTable(1));

  // The grid is addressed as rally * 11 + stage; outside the 88 bytes nothing is touched.
  GameInfo_SetStageUnlock(7, 10, 9);
  EXPECT_EQ(gsGameInfo.stageUnlocks.stage[7][10], 9);
  // Only the combined index is checked, not the stage: 0 * 11 + 12 = 12 is accepted and lands on
  // rally 1, stage 1.
  GameInfo_SetStageUnlock(0, 12, 5);
  EXPECT_EQ(gsGameInfo.stageUnlocks.stage[1][1], 5);
  // The whole image is compared because a stray write could hit a field beside the grid. Rally 8
  // gives index 88 and rally -1 gives -11, both outside 0 to 87. Reads out of that range return 0.
  const std::vector<uint8_t> before = Serialized();
  GameInfo_SetStageUnlock(8, 0, 6);
  GameInfo_SetStageUnlock(-1, 0, 6);
  EXPECT_EQ(Serialized(), before);
  EXPECT_EQ(GameInfo_GetStageUnlock(7, 11), 0);
  EXPECT_EQ(GameInfo_GetStageUnlock(0, -1), 0);

  GameInfo_SetPlayerName1("Ada");
  EXPECT_STREQ(GameInfo_GetPlayerName1(), "Ada");
  // The second name field starts at offset 14693 and has 21 bytes, 20 letters and the terminator,
  // so zero14714 is the first byte behind it.
  GameInfo_SetPlayerName2("a name far longer than twenty letters");
  EXPECT_STREQ(GameInfo_GetPlayerName2(), "a name far longer th");
  EXPECT_EQ(gsGameInfo.zero14714[0], 0);  // nothing ran past the field

  GameInfo_SetScreenWidth(1280);
  GameInfo_SetScreenHeight(720);
  GameInfo_SetScreenDepth(32);
  EXPECT_EQ(Word(Serialized(), 36), 1280u);
  EXPECT_EQ(Word(Serialized(), 40), 720u);
  EXPECT_EQ(GameInfo_GetScreenDepth(), 32);
  // Stored as given, without clamping: -1 comes back below as a word of all ones.
  GameInfo_SetNetFinishWait(-1);
  GameInfo_SetNetTimeLimit(0);
  GameInfo_SetNetCourse(2);
  GameInfo_SetNetLaps(9);
  GameInfo_SetNetMaxPlayers(4);
  GameInfo_SetDefaultCameraView(2);
  // Taken after the last setter, as Serialized returns a copy that later calls would not change.
  const auto bytes = Serialized();
  EXPECT_EQ(Word(bytes, 14732), 0xFFFFFFFFu);
  EXPECT_EQ(Word(bytes, 14716), 0u);
  EXPECT_EQ(Word(bytes, 14724), 2u);
  EXPECT_EQ(Word(bytes, 14728), 9u);
  EXPECT_EQ(Word(bytes, 14736), 4u);
  EXPECT_EQ(Word(bytes, 152), 2u);
}

TEST(GameInfo, BonusChoicesByGameMode) {
  const struct {
    int mode;
    int demo;
    uint8_t active;
  } cases[] = {{0, 0, 0x04}, {4, 0, 0x04}, {1, 0, 0xFF}, {2, 0, 0xFF}, {3, 0, 0xFF},
               {5, 0, 0x0D}, {6, 0, 0x0D}, {7, 0, 0xFF}, {12, 0, 0xFF}, {1, 1, 0x04}};
  for (const auto& c : cases) {
    GameInfo_Reset();
    GameInfo_SetGameMode(c.mode);
    GameInfo_SetAttractDemo(c.demo);
    // With all eight choices on, the active mask shows just what the mode lets through: bit 2 in
    // modes 0 and 4, bits 0, 2 and 3 (0x0D) in modes 5 and 6, and all bits in the other modes
    // listed. A demo narrows even mode 1 to bit 2.
    gsGameInfo.bonusChosen = 0xFF;
    GameInfo_ApplyBonusChoices();
    EXPECT_EQ(GameInfo_GetActiveBonusMask(), c.active) << c.mode << " demo " << c.demo;
    EXPECT_EQ(GameInfo_IsBonusActive(2), 1);
  }
  // Switched off by hand so that later tests do not run under the demo's narrower mask.
  GameInfo_SetAttractDemo(0);
}

// Every value is changed between the save and the restore, so none of the final checks can pass
// just because it was left alone. The saved set covers both the game-info block and the session.
TEST(GameInfo, DemoKeepsAndRestoresTheGame) {
  GameInfo_Reset();
  GameInfo_SetGameMode(10);
  GameInfo_SetPlayerCount(2);
  GameInfo_SetDifficulty(2);
  GameInfo_SetLastSelection(4, 6);
  Session_SetOpponentCount(5);
  Session_SetChallengeGroup(2);
  Session_SetChallengeNumber(1);
  Session_SetLapCount(3);
  Session_SetRally(7);
  Session_SetStage(9);
  GameInfo_SaveBeforeDemo();
  GameInfo_SetGameMode(1);
  GameInfo_SetPlayerCount(1);
  GameInfo_SetDifficulty(0);
  GameInfo_SetLastSelection(0, 0);
  // What a demo set-up changes of the session.
  Session_SetOpponentCount(1);
  Session_SetChallengeGroup(0);
  Session_SetChallengeNumber(0);
  Session_SetLapCount(1);
  Session_SetRally(5);
  Session_SetStage(2);
  // Written directly because SetGameMode(1) does not touch it: it would still hold 10, and the
  // check below would pass without the restore doing anything.
  gsGameInfo.lastNetMode = 8;
  GameInfo_RestoreAfterDemo();
  int rally, stage;
  GameInfo_GetLastSelection(&rally, &stage);
  EXPECT_EQ(GameInfo_GetGameMode(), 10);
  EXPECT_EQ(GameInfo_GetLastNetMode(), 10);
  EXPECT_EQ(GameInfo_GetPlayerCount(), 2);
  EXPECT_EQ(GameInfo_GetDifficulty(), 2);
  EXPECT_EQ(rally, 4);
  EXPECT_EQ(stage, 6);
  EXPECT_EQ(Session_GetOpponentCount(), 5);
  EXPECT_EQ(Session_GetChallengeGroup(), 2);
  EXPECT_EQ(Session_GetChallengeNumber(), 1);
  EXPECT_EQ(Session_GetLapCount(), 3);
  EXPECT_EQ(Session_GetRally(), 7);
  EXPECT_EQ(Session_GetStage(), 9);
}

TEST(GameInfo, MusicVolumeReachesTheSoundLayer) {
  GameInfo_SetMusicVolume(42);
  EXPECT_EQ(GameInfo_GetMusicVolume(), 42);
  // The setter passes the same number on to the sound layer, unscaled.
  EXPECT_EQ(Sound_GetMusicVolume(), 42);
}

// These values are not part of the file image, so the test puts back those that later tests could
// trip over.
TEST(GameInfo, ValuesBesideTheBlock) {
  const struct {
    int region;
    const char* folder;
    int languages;
  } regions[] = {{0, "\\Europe\\", 5}, {1, "\\Usa\\", 3}, {2, "\\Japan\\", 1}, {3, "\\Poland\\", 1}, {4, "", 1}};
  for (const auto& r : regions) {
    GameInfo_SetRegion(r.region);
    // The order of the rows matters for region 4: its count of 1 is the one left by region 3.
    GameInfo_SetRegionLanguageCount();  // an unknown region keeps the last count
    EXPECT_STREQ(GameInfo_GetRegionFolder(), r.folder);
    EXPECT_EQ(GameInfo_GetRegionLanguageCount(), r.languages);
  }
  GameInfo_SetRegion(0);

  // Setting the mode raises the flag as well, but clearing the flag leaves the mode as it was.
  GameInfo_SetMenuInputMode(1);
  EXPECT_EQ(GameInfo_GetMenuInputMode(), 1);
  EXPECT_EQ(GameInfo_GetMenuInputFlag(), 1);
  GameInfo_SetMenuInputFlag(0);
  EXPECT_EQ(GameInfo_GetMenuInputMode(), 1);
  EXPECT_EQ(GameInfo_GetMenuInputFlag(), 0);

  GameInfo_SetAutoFinish(1);
  EXPECT_EQ(GameInfo_GetAutoFinish(), 1);
  GameInfo_SetAutoFinish(0);

  const int depth = Cleanup_GetDepth();
  GameInfo_InitScratch();
  EXPECT_EQ(Cleanup_GetDepth(), depth + 1);
  GameInfo_InitScratch();  // the stack refuses a second copy
  EXPECT_EQ(Cleanup_GetDepth(), depth + 1);
  uint32_t size = 7;
  // With no scratch data the pointer is null and the size is overwritten with 0, so the 7 put
  // there first has to vanish.
  EXPECT_EQ(GameInfo_GetScratch(&size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(GameInfo_FreeScratch(), 1);
  // Takes the registered entry off again, so that the cleanup stack has the depth it had before.
  Cleanup_Unwind(depth);

  const struct {
    uint32_t word;
    int bits;
  } counts[] = {{0, 0}, {1, 1}, {0x80000001u, 2}, {0xFFFFFFFFu, 32}, {0x11154, 6}};
  for (const auto& c : counts) EXPECT_EQ(Util_CountSetBits(c.word), c.bits) << c.word;

  // Map A is not one-to-one: items 4 and 5 both give 5, and 2 and 6 never appear. Map B returns
  // the index itself.
  const int mapA[7] = {0, 1, 3, 4, 5, 5, 7};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(Service_GetItemMapA(i), mapA[i]);
    EXPECT_EQ(Service_GetItemMapB(i), i);
  }
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Service_GetItemTextId(i), i + 1);
  // An index outside the tables gives 0. For the two maps that is also the answer for item 0, so
  // callers cannot detect a bad index from the result.
  EXPECT_EQ(Service_GetItemMapA(7), 0);
  EXPECT_EQ(Service_GetItemMapB(-1), 0);
  EXPECT_EQ(Service_GetItemTextId(8), 0);
}

TEST(GameInfo, ControllerSlotsAreResetUnused) {
  // The slots are dirtied first, so each -1 below must come from the initialisation.
  for (int i = 0; i < kControllerSlotCount; ++i) {
    Input_GetSlot(i)->type = 3;
    Input_GetSlot(i)->device = i;
  }
  const int depth = Cleanup_GetDepth();
  EXPECT_EQ(Input_InitControllerSlots(), 0);  // header word 512: its first byte is 0
  for (int i = 0; i < kControllerSlotCount; ++i) {
    EXPECT_EQ(Input_GetSlot(i)->type, -1);
    EXPECT_EQ(Input_GetSlot(i)->device, -1);
  }
  Input_InitControllerSlots();
  // At most one deeper, not exactly one: if the shutdown was registered before this test, the
  // depth does not grow at all.
  EXPECT_LE(Cleanup_GetDepth(), depth + 1);  // the shutdown is registered once
  Cleanup_Unwind(depth);
}

TEST(GameInfo, ParseAcceptsOnlyTheExactSizeAndVersion) {
  const fixtures::Bytes good = fixtures::BuildGameInfoRcf();
  GameInfo parsed;
  ASSERT_TRUE(GameInfo_Parse(good.data(), good.size(), &parsed));
  // Parsing and serialising again has to give the same bytes, so no part of the file may be
  // dropped or normalised on the way.
  std::vector<uint8_t> back(kGameInfoFileSize);
  GameInfo_Serialize(&parsed, back.data());
  EXPECT_EQ(back, good);

  fixtures::Bytes v16 = good, v18 = good;
  PutWord(v16, 16, 16);
  PutWord(v18, 16, 18);
  GameInfo untouched;
  // The 0x5A fill makes any write visible: a refused parse must leave its output as it was, not
  // half filled.
  std::memset(&untouched, 0x5A, sizeof untouched);
  const GameInfo reference = untouched;
  const struct {
    // Each row breaks one condition only. The null row, for example, passes the right size, and
    // the empty row a valid pointer.
    const char* name;
    const uint8_t* data;
    size_t size;
  } refused[] = {
      {"14747 bytes", good.data(), good.size() - 1},
      {"version 16", v16.data(), v16.size()},
      {"version 18", v18.data(), v18.size()},
      {"empty", good.data(), 0},
      {"null", nullptr, kGameInfoFileSize},
  };
  for (const auto& r : refused) {
    EXPECT_FALSE(GameInfo_Parse(r.data, r.size, &untouched)) << r.name;
    EXPECT_EQ(std::memcmp(&untouched, &reference, sizeof reference), 0) << r.name;
  }
  fixtures::Bytes longer = good;
  longer.push_back(0);
  EXPECT_FALSE(GameInfo_Parse(longer.data(), longer.size(), &untouched));
}

TEST_F(GameInfoFile, SaveThenLoadRoundTrips) {
  GameInfo_SetLanguage(3);
  // Only the first name is set. A load empties the second name field, as the unterminated-text
  // test shows, so a value there would not survive the comparison at the end.
  GameInfo_SetPlayerName1("Tove");
  GameInfo_SetStageUnlock(2, 4, 1);
  gsGameInfo.records.rally[3][1][2].time = 123456;
  gsGameInfo.reserved = 0xDEADBEEF;  // kept as read
  ASSERT_EQ(GameInfo_Save(), 1);
  const fixtures::Bytes onDisk = fixtures::ReadFile(file());
  EXPECT_EQ(onDisk.size(), 14748u);
  // The file is the bare image, with no header or compression around it.
  EXPECT_EQ(onDisk, Serialized());
  EXPECT_FALSE(std::filesystem::exists(file().string() + ".tmp"));

  const GameInfo saved = gsGameInfo;
  // The reset wipes the changed values, so the match below can only come from the file.
  GameInfo_Reset();
  ASSERT_EQ(GameInfo_Load(), 1);
  EXPECT_EQ(std::memcmp(&gsGameInfo, &saved, sizeof saved), 0);
}

TEST_F(GameInfoFile, LoadIgnoresUnfitFilesAndKeepsTheBlock) {
  const fixtures::Bytes good = fixtures::BuildGameInfoRcf();
  fixtures::Bytes v16 = good;
  PutWord(v16, 16, 16);
  fixtures::Bytes noise(kGameInfoFileSize);
  uint32_t seed = 99;
  // A fixed seed gives the same noise on every run. The noise has the full file size, so the size
  // check cannot be what refuses it.
  for (auto& b : noise) b = static_cast<uint8_t>((seed = seed * 214013u + 2531011u) >> 16);
  const struct {
    const char* name;
    fixtures::Bytes bytes;
  } cases[] = {
      {"14747 bytes", fixtures::Bytes(good.begin(), good.end() - 1)},
      {"14749 bytes", [&] { auto b = good; b.push_back(0); return b; }()},
      {"version 16", v16},
      {"empty", {}},
      {"random bytes", noise},
      {"truncated header", fixtures::Bytes(good.begin(), good.begin() + 10)},
  };
  // The default language is 0, so a refused load that fell back to the defaults would show in the
  // comparison.
  GameInfo_SetLanguage(5);  // something the defaults do not hold
  const GameInfo before = gsGameInfo;
  for (const auto& c : cases) {
    Write(c.bytes);
    EXPECT_EQ(GameInfo_Load(), 0) << c.name;
    EXPECT_EQ(std::memcmp(&gsGameInfo, &before, sizeof before), 0) << c.name;
  }
  // The last refused load has already moved the file away. std::filesystem::remove returns false
  // for a missing file instead of throwing, so the line is harmless either way.
  std::filesystem::remove(file());
  GameFile_ClearDirectoryCache();
  EXPECT_EQ(GameInfo_Load(), 0) << "missing";
  // A file read through the whole-file loader's "CMPR" header is the same record.
  Write(fixtures::WrapCmpr(good));
  EXPECT_EQ(GameInfo_Load(), 1);
}

// A refused file is not lost to the next save: it goes to a name of its own (never over
// an earlier one) and the log says which file went where and why. One in the data
// folder is never touched.
TEST_F(GameInfoFile, RefusedFilesAreSetAsideBeforeTheFreshOne) {
  const fixtures::Bytes good = fixtures::BuildGameInfoRcf();
  fixtures::Bytes v16 = good;
  PutWord(v16, 16, 16);
  // The rows depend on their order: the first refused file takes this name, and the later ones
  // find it in use and get -2 and -3.
  const std::string kept = testsupport::Shown(file()) + ".damaged";
  const struct {
    const char* why;
    fixtures::Bytes bytes;
    std::string keptAs;
  } rows[] = {
      {"has the wrong size", fixtures::Bytes(good.begin(), good.end() - 1), kept},
      {"is of an unknown version", v16, kept + "-2"},
      {"cannot be read", fixtures::WrapCmprAnnouncing(good, 0xfffffff0u), kept + "-3"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    Write(row.bytes);
    testsupport::LogCapture log;
    EXPECT_EQ(GameInfo_Load(), 0);
    EXPECT_FALSE(std::filesystem::exists(file()));
    // The copy has the file's raw bytes, with the wrapper of the third row still around them.
    EXPECT_EQ(fixtures::ReadFile(std::filesystem::u8path(row.keptAs)), row.bytes);
    EXPECT_NE(log.Text().find(testsupport::Shown(file()) + " " + row.why + "; kept it as " + row.keptAs),
              std::string::npos)
        << log.Text();
  }
  EXPECT_EQ(fixtures::ReadFile(std::filesystem::u8path(kept)), rows[0].bytes) << "the first copy stays as it was";
  ASSERT_EQ(GameInfo_Save(), 1);
  // Equal to the defaults, because SetUp reset the block and none of the refused loads changed it.
  EXPECT_EQ(fixtures::ReadFile(file()), good);

  const std::filesystem::path inData = dir_ / "data" / "Configuration" / "GameInfo.rcf";
  // The user's file has to go first so that the load finds the one in the data folder.
  std::filesystem::remove(file());
  fixtures::WriteFile(inData, rows[0].bytes);
  GameFile_ClearDirectoryCache();
  EXPECT_EQ(GameInfo_Load(), 0);
  EXPECT_EQ(fixtures::ReadFile(inData), rows[0].bytes);
  EXPECT_FALSE(std::filesystem::exists(inData.string() + ".damaged"));
}

// The hook is a plain function pointer with no context argument, so what it sees has to be kept in
// static members.
struct HookSeen {
  // Never reset by the hook itself; the test sets it to 0 before each load.
  static inline int calls = 0;
  static inline GameInfoDisplayValues values{};
  static void Hook(const GameInfoDisplayValues* v) {
    ++calls;
    // Copied, so that the checks made after the load do not depend on the pointer.
    values = *v;
  }
};

TEST_F(GameInfoFile, LoadClearsCheat17AndFeedsTheDisplayRecord) {
  const struct {
    uint32_t displayWord;
    // The expected bits, written part by part in the order of displayWord. Render quality 1, 2 and
    // 3 gives 0x08, 0x18 and 0x88, simple shadows 0x20, flag 4 0x40, filter 1 or 2 gives 0x01 or
    // 0x02, and the frame-rate display 0x04.
    uint32_t flags;
    int32_t drawDistance;
  } cases[] = {
      {0, 0, 0},
      {1u | 1u << 1, 0x08, 0},
      {2u << 1 | 1u << 3, 0x18 | 0x20, 0},
      {3u << 1 | 1u << 4 | 1u << 18, 0x88 | 0x40 | 0x01, 0},
      {2u << 18 | 1u << 29 | 9u << 21, 0x02 | 0x04, 9},
      {3u << 18, 0, 0},  // filter value 3 sets neither bit
  };
  for (const auto& c : cases) {
    fixtures::Bytes file = fixtures::BuildGameInfoRcf();
    // Bit 3 is set beside bit 17 to show that the load clears that one cheat and keeps the others.
    PutWord(file, 14576, 1u << 17 | 1u << 3);
    PutWord(file, 36, 1024);
    PutWord(file, 40, 768);
    PutWord(file, 44, 32);
    PutWord(file, 48, c.displayWord);
    Write(file);
    // Switched on first so that the check after the load proves that loading turns it off.
    GameInfo_SetAutoFinish(1);
    GameInfo_SetDisplayHook(HookSeen::Hook);
    HookSeen::calls = 0;
    ASSERT_EQ(GameInfo_Load(), 1);
    EXPECT_EQ(gsGameInfo.cheatWord, 1u << 3);
    EXPECT_EQ(GameInfo_GetAutoFinish(), 0);
    ASSERT_EQ(HookSeen::calls, 1);
    EXPECT_EQ(HookSeen::values.width, 1024);
    EXPECT_EQ(HookSeen::values.height, 768);
    EXPECT_EQ(HookSeen::values.bitsPerPixel, 32);
    EXPECT_EQ(HookSeen::values.windowed, static_cast<int32_t>(c.displayWord & 1));
    EXPECT_EQ(HookSeen::values.flagBits, c.flags) << c.displayWord;
    EXPECT_EQ(HookSeen::values.drawDistanceLevel, c.drawDistance);
  }
}

TEST_F(GameInfoFile, UnterminatedTextsAreCutInsideTheirFields) {
  fixtures::Bytes file = fixtures::BuildGameInfoRcf();
  std::memset(&file[56], 'R', 80);
  // 42 bytes cover both name fields, 14672 to 14692 and 14693 to 14713, so neither has a
  // terminator. Each must be cut to 20 letters; otherwise the first would run on into the second.
  std::memset(&file[14672], 'N', 42);
  Write(file);
  ASSERT_EQ(GameInfo_Load(), 1);
  EXPECT_EQ(std::strlen(gsGameInfo.rendererName), 79u);
  EXPECT_EQ(std::strlen(GameInfo_GetPlayerName1()), 20u);
  // The second field is where an older file kept the session password: cut the same
  // way, it is remembered for this run only and leaves the block, so no later save
  // writes it.
  EXPECT_EQ(std::strlen(GameInfo_GetNetSessionPassword()), 20u);
  EXPECT_STREQ(GameInfo_GetPlayerName2(), "");
  ASSERT_EQ(GameInfo_Save(), 1);
  const fixtures::Bytes saved = fixtures::ReadFile(this->file());
  ASSERT_EQ(saved.size(), static_cast<size_t>(kGameInfoFileSize));
  // 14693 is the first byte of the second name field, now empty in the saved file too.
  EXPECT_EQ(saved[14693], 0);
  GameInfo_Reset();
  // A reset forgets the remembered password along with the block.
  EXPECT_STREQ(GameInfo_GetNetSessionPassword(), "");
}

TEST_F(GameInfoFile, FailedSaveLeavesTheOldFileWhole) {
  SKV_SKIP_ON_WINDOWS("needs a file size limit (setrlimit)");
  GameInfo_SetLanguage(1);
  ASSERT_EQ(GameInfo_Save(), 1);
  const fixtures::Bytes first = fixtures::ReadFile(file());

  // The disk is full (a file-size limit, which root does not bypass), in a child so
  // the limit stays there: not saved, the old file still there (2); without an earlier
  // file the failure says so (0).
  const int result = testsupport::RunWithFileSizeLimit(64, [&] {
    // The new language makes the image differ from the file on disk, so even a partial overwrite
    // would show in the comparison.
    GameInfo_SetLanguage(2);
    // The child reports by exit value: 1 if the first save did not return 2 or the old file
    // changed, 2 if the save without an earlier file did not return 0, and 0 if both held.
    if (GameInfo_Save() != 2 || fixtures::ReadFile(file()) != first) return 1;
    std::filesystem::remove(file());
    GameFile_ClearDirectoryCache();
    return GameInfo_Save() == 0 ? 0 : 2;
  });
  EXPECT_EQ(result, 0);
  // The child removed the file on the shared disk, so its absence here shows that the second
  // failed save left no partial file under that name.
  EXPECT_FALSE(std::filesystem::exists(file()));
}

}  // namespace
