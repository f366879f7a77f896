// Records and best times: current-game results, personal bests, the shared ranked
// tables and stage table, award tallies and best-time codes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/records.h"
#include "core/session.h"
#include "race/race.h"

namespace {

// Holds two players on profiles 0 and 1, with car 5 for player 0, in mode 0 at difficulty 1, rally
// 2, stage 3. The tests store a result for the current game through the Results calls, let a
// Records call compare it with a personal best or a shared table, then read the stored entry. The
// expected places follow from the setup: stage best [2][3], rally best [2][1], championship best
// [1] and shared stage entry 2 * 11 + 3 = 25.
class Records : public ::testing::Test {
 protected:
  void SetUp() override {
    savedInfo_ = gsGameInfo;
    savedSession_ = gsSessionSettings;
    GameInfo_Reset();
    Profile_ResetAll();
    PlayerSlot_AssignProfile(0, 0);
    PlayerSlot_AssignProfile(1, 1);
    PlayerSlot_SetCar(0, 5);
    SetMode(0, 1, 2, 3);
    GameInfo_SetPlayerCount(2);
    Records_ResetStageStats();
    // Cleared last, so that a dirty mark found in a test comes from that test and not from the
    // setup.
    gabProfileDirty[0] = gabProfileDirty[1] = 0;
  }
  void TearDown() override {
    Profile_ResetAll();
    gsGameInfo = savedInfo_;
    gsSessionSettings = savedSession_;
  }
  static void SetMode(int mode, int difficulty, int rally, int stage) {
    GameInfo_SetGameMode(mode);
    GameInfo_SetDifficulty(difficulty);
    Session_SetRally(rally);
    Session_SetStage(stage);
    // Mode flags and the noted stage follow the four settings, so both calls come after all of
    // them have been made.
    Session_UpdateModeFlags();
    Records_NoteStage();
  }
  static ProfileGameResults& Results(int player) { return *PlayerSlot_GetGameResults(player); }
  // The low seven bits of a record: the car number, 5 here, and bit 6 for the gearbox. The gearbox
  // is read at each call, so the expectation holds for either setting.
  static uint32_t CarBits0() { return 5u | (PlayerSlot_GetGearbox(0) ? 0x40u : 0u); }

  GameInfo savedInfo_;
  SessionSettings savedSession_;
};

TEST_F(Records, ResultWordsPackPlaceAndPointsAndKeepStageCounter) {
  // SetRally keeps the stage counter, so the count must start from zero here for the two counted
  // stages to show as 2.
  Results_ClearStageCounter(0);
  Results_CountStage(0, 0);
  Results_CountStage(0, 0);
  Results_CountStage(0, 1);  // skipped
  Results_SetRally(0, 123456, 5, 19);
  // Place 5 fills bits 0 to 3, the points lose all but their low four bits (19 becomes 3), the low
  // two bits of the place come again at bit 8, and the counter sits at bit 10. Together that is
  // 0x935.
  EXPECT_EQ(Results(0).rallyWord, 5u | (19u & 15u) << 4 | (5u & 3u) << 8 | 2u << 10);
  EXPECT_EQ(Results(0).rallyTime, 123456u);

  // A leftover value that shows that storing a championship result also clears the points
  // collected so far.
  Results(0).champPoints = 77;
  Results_SetChampionship(0, 6, 200);
  EXPECT_EQ(Results(0).champWord, 6u | 2u << 4 | 200u << 6);
  EXPECT_EQ(Results(0).champPoints, 0u);
  // The last argument is the place: 0 counts as a win, 2 as a third place, and 7 adds its point
  // without touching the place counters. The sum is 10 + 6 + 1 = 17.
  Results_AddChampPoints(0, 10, 0);
  Results_AddChampPoints(0, 6, 2);
  Results_AddChampPoints(0, 1, 7);
  EXPECT_EQ(Results(0).champPoints, 17u);
  EXPECT_EQ(Results(0).rallyWins, 1);
  EXPECT_EQ(Results(0).secondPlaces, 0);
  EXPECT_EQ(Results(0).thirdPlaces, 1);

  Results_SetChallenge(0, 5, 40, 9999);
  EXPECT_EQ(Results(0).challengeWord, 5u | 1u << 3 | 40u << 5);

  // Outside modes 0, 1, 8 the rally word is not reachable and not changed.
  SetMode(2, 1, 2, 3);
  EXPECT_EQ(Results_GetRallyWord(0), nullptr);
  Results_CountStage(0, 0);
  // Read from the results record itself, because the accessor gives null in mode 2. The counter is
  // still 2, so the call above changed nothing.
  EXPECT_EQ(Results(0).rallyWord >> 10 & 15u, 2u);
  // A player without a profile is ignored.
  EXPECT_EQ(Results_GetStageTime(5), nullptr);
  // There is no record for player 5 to write to; the call just has to return.
  Results_SetStageTime(5, 100);
}

TEST_F(Records, PersonalBestsAreWrittenOnlyWhenMissingOrBetter) {
  RecordFlags* flags = Records_GetFlags(0);
  const ProfileRecords& rec = *PlayerSlot_GetProfileRecords(0);

  Results_SetStageTime(0, 5000);
  Records_UpdateStageBest(0, flags);
  EXPECT_EQ(rec.stage[2][3].time, 5000u);
  // The low byte holds the car bits and bit 7, which is set along with the first stored time.
  EXPECT_EQ(rec.stage[2][3].flags & 0xFFu, 0x80u | CarBits0());
  EXPECT_EQ(flags->newStage, 1);
  EXPECT_EQ(gabProfileDirty[0], 1);

  // Takes back the mark of the first best, so that newStage at the next check can only come from
  // the equal time.
  Records_ClearStageFlags();
  Results_SetStageTime(0, 5000);  // equal is not better
  Records_UpdateStageBest(0, flags);
  EXPECT_EQ(flags->newStage, 0);
  Results_SetStageTime(0, 4999);
  Records_UpdateStageBest(0, flags);
  EXPECT_EQ(rec.stage[2][3].time, 4999u);

  // Rally: lower place wins; at equal place the lower time.
  Results_SetRally(0, 50000, 2, 3);
  Records_UpdateRallyBest(0, flags);
  EXPECT_EQ(rec.rally[2][1].value, 50000u);
  // Ten seconds' worth of units faster would not help: place 3 loses to the stored place 2 before
  // the times are compared.
  Results_SetRally(0, 40000, 3, 3);
  Records_UpdateRallyBest(0, flags);
  EXPECT_EQ(rec.rally[2][1].value, 50000u);
  Results_SetRally(0, 49000, 2, 3);
  Records_UpdateRallyBest(0, flags);
  EXPECT_EQ(rec.rally[2][1].value, 49000u);
  EXPECT_EQ(flags->newRally, 1);

  // Championship: at equal place more points are better.
  Results_SetChampionship(0, 1, 50);
  Records_UpdateChampBest(0, flags);
  // At place 1 the stored 50 points stand against 40 and give way to 60; the points are read from
  // bit 6 of the word.
  Results_SetChampionship(0, 1, 40);
  Records_UpdateChampBest(0, flags);
  EXPECT_EQ(rec.championship[1].word >> 6 & 0xFFu, 50u);
  Results_SetChampionship(0, 1, 60);
  Records_UpdateChampBest(0, flags);
  EXPECT_EQ(rec.championship[1].word >> 6 & 0xFFu, 60u);
  EXPECT_EQ(flags->newChamp, 1);
}

TEST_F(Records, RallyTableInsertsBelowEqualEntriesAndDropsTheLast) {
  RecordTimedEntry(&ranks)[5] = GameInfo_GetRecordTable()->rally[2][1];
  // Sorted as the table expects, by place and then time: (0, 100), (1, 200), (2, 300), (2, 400),
  // (3, 500). The place goes in above the seven car bits.
  const uint32_t places[5] = {0, 1, 2, 2, 3};
  const uint32_t times[5] = {100, 200, 300, 400, 500};
  for (int i = 0; i < 5; ++i) {
    ranks[i].word = places[i] << 7;
    ranks[i].time = times[i];
  }
  Results_SetRally(0, 300, 2, 0);
  // The result is no index: 1 means the new entry went to the top, 2 that it landed lower down, 0
  // that it was not taken. Place 2 with time 300 equals entry 2, so it goes in at entry 3.
  EXPECT_EQ(Records_UpdateRallyTable(0, "abcd"), 2);
  EXPECT_EQ(ranks[2].time, 300u);
  EXPECT_EQ(ranks[3].time, 300u);
  // Names keep three characters, so the fourth letter is cut off.
  EXPECT_STREQ(ranks[3].name, "abc");
  EXPECT_EQ(ranks[3].word & 0x7Fu, CarBits0());
  EXPECT_EQ(ranks[4].time, 400u);  // the old entry 3; the old entry 4 dropped out

  // A copy of the whole table, because a refused result must leave the other rallies and tables
  // alone too, not just these five entries.
  const RecordTable before = *GameInfo_GetRecordTable();
  Results_SetRally(0, 999, 9, 0);
  EXPECT_EQ(Records_UpdateRallyTable(0, "low"), 0);
  EXPECT_EQ(std::memcmp(&before, GameInfo_GetRecordTable(), sizeof before), 0);

  Results_SetRally(0, 50, 0, 0);
  EXPECT_EQ(Records_UpdateRallyTable(0, "top"), 1);
  EXPECT_STREQ(ranks[0].name, "top");

  SetMode(2, 1, 2, 3);  // single rally results are not offered outside modes 0, 1, 8
  Records_ResetStageStats();
  EXPECT_EQ(Records_UpdateRallyTable(0, "no"), 0);
}

TEST_F(Records, ChampionshipTableRanksFewerPointsHigherAtEqualPlace) {
  RecordChampEntry(&ranks)[5] = GameInfo_GetRecordTable()->championship[1];
  // Entry i gets place i and 50 points, with the place above the points at bit 14. A new place 0
  // therefore competes with entry 0 alone, and the points settle it: 60 goes below the 50, 40
  // above.
  for (int i = 0; i < 5; ++i) ranks[i].word = static_cast<uint32_t>(i) << 14 | 50u << 7;
  Results_SetChampionship(0, 0, 60);
  EXPECT_EQ(Records_UpdateChampTable(0, "pts"), 2);  // placed at entry 1, not above entry 0
  EXPECT_STREQ(ranks[1].name, "pts");
  EXPECT_EQ(Records_GetSharedFlags()->newChamp, 1);

  // Set before the championship result is stored, to show that the win count travels into the
  // table entry with it.
  Results(0).rallyWins = 4;
  Results_SetChampionship(0, 0, 40);
  EXPECT_EQ(Records_UpdateChampTable(0, "few"), 1);
  EXPECT_EQ(ranks[0].rallyWins, 4);
  EXPECT_EQ(ranks[0].word >> 7 & 0x7Fu, 40u);
}

TEST_F(Records, StageTableTakesSplitsAndNeverAStageTimeBeyondSixteenBits) {
  RecordStageEntry& e = GameInfo_GetRecordTable()->stageBest[2 * 11 + 3];
  // Fills the 16-bit time field with its largest value, 65535, so that a time of 65534 is just
  // good enough.
  e.word = 0xFFFFu << 7;
  int splits[10];
  for (int i = 0; i < 10; ++i) splits[i] = 1000 * (i + 1);

  // Cut to 16 bits, 65536 would become 0 and 70000 would become 4464, and both would beat the
  // stored time. They have to be refused before they are packed.
  Results_SetStageTime(0, 65536);
  EXPECT_FALSE(Records_UpdateStageTable(0, "big", splits));
  Results_SetStageTime(0, 70000);
  EXPECT_FALSE(Records_UpdateStageTable(0, "big", splits));

  Results_SetStageTime(0, 65534);
  EXPECT_TRUE(Records_UpdateStageTable(0, "new", splits));
  EXPECT_EQ(e.word >> 7 & 0xFFFFu, 65534u);
  EXPECT_EQ(e.word & 0x7Fu, CarBits0());
  EXPECT_STREQ(e.name, "new");
  // The tenth split shows that the full row was copied; the last splits kept for the current stage
  // change as well.
  EXPECT_EQ(GameInfo_GetRecordTable()->stageSplits[2 * 11 + 3][9], 10000);
  EXPECT_EQ(Records_GetLastSplit(4), 5000);
  EXPECT_EQ(Records_GetSharedFlags()->newStage, 1);
}

TEST_F(Records, GameBestStageAndLastSplits) {
  GameInfo_GetRecordTable()->stageSplits[2 * 11 + 3][7] = 4321;
  // The last splits are a copy of the table row for the current stage, so the value written above
  // appears only after this load.
  Records_LoadStageBests();
  EXPECT_EQ(Records_GetLastSplit(7), 4321);
  // Ten splits have indices 0 to 9; one past them reads as 0.
  EXPECT_EQ(Records_GetLastSplit(10), 0);
  Results_SetStageTime(0, 360000);
  EXPECT_FALSE(Records_IsGameBestStage(0));
  Results_SetStageTime(0, 20000);
  EXPECT_TRUE(Records_IsGameBestStage(0));
  // The same 20000 that is a game best for player 0 is none for player 1: an equal time does not
  // count.
  Results_SetStageTime(1, 20000);
  EXPECT_FALSE(Records_IsGameBestStage(1));
}

TEST_F(Records, MarkAndTallyCountEachSetBitOnce) {
  // Non-rally mode: stage flags land at the stage index.
  SetMode(3, 1, 2, 3);
  Records_ResetStageStats();
  Records_GetFlags(0)->newStage = 1;
  Race_MarkStageRecords();
  Race_MarkStageRecords();  // the same bit again
  EXPECT_EQ(Records_GetFlags(0)->stageBits, 1u << 3);
  EXPECT_EQ(Records_GetFlags(1)->stageBits, 0u);

  // Rally mode, last stage of the rally: the rally flag lands at the rally index.
  SetMode(0, 1, 2, 7);
  Records_GetFlags(0)->newRally = 1;
  Records_GetSharedFlags()->newRally = 1;
  Race_MarkStageRecords();
  EXPECT_EQ(Records_GetFlags(0)->rallyBits, 1u << 2);
  EXPECT_EQ(Records_GetSharedFlags()->rallyBits, 1u << 2);

  Records_GetFlags(0)->newChamp = 1;
  // The profile's count runs on from game to game, so the test measures the increase. The three
  // awards are one stage, one rally and the championship; marking the stage twice did not add a
  // fourth.
  const int before = PlayerSlot_GetProfile(0)->awardCount;
  Records_TallyAwards();
  EXPECT_EQ(Records_GetFlags(0)->awardCount, 3);
  EXPECT_EQ(PlayerSlot_GetProfile(0)->awardCount, before + 3);
  EXPECT_EQ(Records_GetFlags(1)->awardCount, 0);
  EXPECT_EQ(Records_GetSharedFlags()->awardCount, 1);
}

TEST_F(Records, BestTimeCodesForExistingEntriesOnly) {
  Results_SetStageTime(0, 4567);
  // The flags pointer may be null when nobody asks whether the best is new.
  Records_UpdateStageBest(0, nullptr);
  SetMode(0, 1, 4, 1);
  Results_SetStageTime(0, 96000);  // too long for a stage code
  Records_UpdateStageBest(0, nullptr);
  Results_SetChampionship(0, 0, 99);
  // Championship bests are kept by difficulty, so this fills code 1 and leaves code 3 empty.
  Records_UpdateChampBest(0, nullptr);
  Records_BuildBestTimeCodes();

  const std::string code = Records_GetBestTimeCode(kCodeStage, 2 * 11 + 3);
  ASSERT_GE(code.size(), 6u);
  for (size_t i = 0; i < code.size(); ++i) EXPECT_EQ(code[i] == ' ', i % 5 == 4) << code;  // digits in fours
  EXPECT_EQ(code, Records_GetStageCode(2, 3));
  EXPECT_STREQ(Records_GetBestTimeCode(kCodeStage, 4 * 11 + 1), "");
  EXPECT_STREQ(Records_GetBestTimeCode(kCodeStage, 0), "");
  EXPECT_STRNE(Records_GetBestTimeCode(kCodeChamp, 1), "");
  EXPECT_STREQ(Records_GetBestTimeCode(kCodeChamp, 3), "");
  // An unknown kind gives an empty text, like a missing entry, and not a null pointer.
  EXPECT_STREQ(Records_GetBestTimeCode(9, 0), "");
  // Same result, different stage: a different code.
  EXPECT_NE(code, std::string(Records_GetBestTimeCode(kCodeChamp, 1)));
}

// Expected digits worked out by hand from the generator's tables: the mixed value least
// significant digit first, then the five check digits.
TEST(BestTimeCode, DigitsOfTheMixedValueThenFiveCheckDigits) {
  // The length varies with the mixed value, since leading zeros are not written: ten digits plus
  // five make 15 in the first two rows, nine plus five make 14 in the third.
  const struct {
    uint32_t packed;
    uint8_t check;
    const char* digits;
  } rows[] = {{0, 0, "508771410229095"},
              {0x12345678, 0x2B, "960647441150967"},
              {7 | 8 << 7 | 5827 << 14, 0, "64001974375314"}};  // a mixed value of nine digits
  for (const auto& r : rows) {
    SCOPED_TRACE(r.digits);
    char out[kBestTimeCodeTextSize];
    EXPECT_EQ(Records_MakeBestTimeCode(r.packed, r.check, out), static_cast<int>(std::strlen(r.digits)));
    EXPECT_STREQ(out, r.digits);
  }
}

}  // namespace
