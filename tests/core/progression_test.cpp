// Championship and rally progression: rally lengths, the stage order of rallies,
// championships and network rallies.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/progression.h"
#include "core/session.h"
#include "race/race.h"

namespace {

// Puts the game into a known state for tests that work on global settings. SetUp copies the game
// info, session settings and stage enables before it resets anything, and TearDown puts the copies
// back, so one test's rally or cheats do not reach the next. Start chooses mode, difficulty, rally
// and stage, and Run then follows Race_AdvanceStage from there.
class Progression : public ::testing::Test {
 protected:
  void SetUp() override {
    savedInfo_ = gsGameInfo;
    savedSession_ = gsSessionSettings;
    std::memcpy(savedEnables_, Session_GetStageEnables(), sizeof savedEnables_);
    // The reset has to come after the three copies above; done earlier, TearDown would restore the
    // reset values instead of the ones found.
    GameInfo_Reset();
    GameInfo_SetPlayerCount(1);
  }
  void TearDown() override {
    gsGameInfo = savedInfo_;
    gsSessionSettings = savedSession_;
    std::memcpy(Session_GetStageEnables(), savedEnables_, sizeof savedEnables_);
    // Places count from 0, so 15 is far below the podium and the award places that the tests set
    // up.
    Standings_SetDriverPlaces(Results_GetPlayerDriver(0), 15, 15);
  }
  // The stages visited from stage 0 until the rally (or championship) stops.
  static std::vector<int> Run(int limit = 40) {
    // The starting stage is entered before the first advance, so a rally that cannot go on still
    // gives one entry. The limit ends a run that would go round forever, at 41 entries by default.
    std::vector<int> stages{Session_GetStage()};
    while (limit-- > 0 && Race_AdvanceStage()) stages.push_back(Session_GetStage());
    return stages;
  }
  static void Start(int mode, int difficulty, int rally, int stage = 0) {
    GameInfo_SetGameMode(mode);
    GameInfo_SetDifficulty(difficulty);
    Session_SetRally(rally);
    Session_SetStage(stage);
  }
  GameInfo savedInfo_;
  SessionSettings savedSession_;
  uint8_t savedEnables_[kStageEnableCount];
};

TEST_F(Progression, RallyLengthsAndLastStages) {
  // Even rallies have 4, 8 or 10 stages at difficulty 0, 1 and 2, ending at count minus 1. Odd
  // rallies have one more and end at index 10 whatever their length: rally 3 at difficulty 1 has 9
  // stages but last index 10. Difficulty 5 still counts like 2, yet the last index of an even
  // rally becomes 0.
  struct Case {
    int rally, difficulty, count, last;
  } cases[] = {{0, 0, 4, 3}, {1, 0, 5, 10}, {2, 1, 8, 7}, {3, 1, 9, 10},
               {4, 2, 10, 9}, {7, 2, 11, 10}, {6, 5, 10, 0}, {5, 5, 11, 10}};
  for (const Case& c : cases) {
    EXPECT_EQ(Session_GetRallyStageCount(c.rally, c.difficulty), c.count) << c.rally << "/" << c.difficulty;
    EXPECT_EQ(Session_GetLastStageIndex(c.rally, c.difficulty), c.last) << c.rally << "/" << c.difficulty;
  }
}

TEST_F(Progression, SingleRalliesRunTheirStagesAndOddOnesEndOnTheSuperSpecial) {
  Start(1, 0, 1);
  // Five stages, but the indices jump from 3 to 10, so stage number plus one is not the count of
  // stages driven in an odd rally.
  EXPECT_EQ(Run(), (std::vector<int>{0, 1, 2, 3, 10}));
  EXPECT_EQ(Session_GetRally(), 1);
  Start(1, 2, 4);
  EXPECT_EQ(Run(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  Start(1, 2, 5);
  EXPECT_EQ(Run().back(), 10);
  Start(3, 1, 0);  // other modes never advance
  EXPECT_FALSE(Race_AdvanceStage());
}

TEST_F(Progression, ChampionshipGoesOnToTheClosingRunOnlyWithAHumanOnThePodium) {
  // Rally 6 has four stages at difficulty 0, so stage 3 is its last and the championship moves on
  // to stage 0 of rally 7.
  Start(0, 0, 6, 3);
  ASSERT_TRUE(Race_AdvanceStage());
  EXPECT_EQ(Session_GetRally(), 7);
  EXPECT_EQ(Session_GetStage(), 0);

  Start(0, 0, 7, 10);
  // The second argument is the points place and the third the time place. Fourth on points stops
  // the championship even with the best time, while third on points with time place 9 goes on
  // below.
  Standings_SetDriverPlaces(Results_GetPlayerDriver(0), 3, 0);
  EXPECT_FALSE(Race_AdvanceStage());

  Start(0, 0, 7, 10);
  Standings_SetDriverPlaces(Results_GetPlayerDriver(0), 2, 9);
  ASSERT_TRUE(Race_AdvanceStage());
  EXPECT_EQ(Session_GetRally(), 8);
  EXPECT_EQ(Session_GetStage(), 11);
  EXPECT_TRUE(Session_IsChampionshipEnd());
  EXPECT_FALSE(Race_AdvanceStage());
}

TEST_F(Progression, NetworkRallyRunsItsEnabledStages) {
  GameInfo_SetNetworkGame(1);
  Start(8, 1, 2, 0);
  uint8_t* enables = Session_GetStageEnables();
  // Clearing first leaves stages 2 and 5 as the open ones: bit 0 opens a stage, bit 1 ties it to
  // cheat 13 and bit 2 closes it again.
  std::memset(enables, 0, kStageEnableCount);
  enables[2] = 1;
  enables[5] = 1;
  enables[7] = 3;  // needs cheat 13
  enables[8] = 5;  // bit 2 closes it
  EXPECT_FALSE(Session_IsFirstEnabledStage());
  Session_GoToFirstEnabledStage();
  EXPECT_EQ(Session_GetStage(), 2);
  EXPECT_TRUE(Session_IsFirstEnabledStage());
  EXPECT_FALSE(Session_IsLastEnabledStage());
  EXPECT_EQ(Run(), (std::vector<int>{2, 5}));
  EXPECT_EQ(Session_GetStage(), 10);  // past the end
  // The advance that failed has still moved the stage to 10, so it must be set back to 5 before
  // asking whether 5 is the last enabled one.
  Session_SetStage(5);
  EXPECT_TRUE(Session_IsLastEnabledStage());
  // In a network rally the enable bytes decide the last index; by length alone, rally 2 at
  // difficulty 1 would give 7.
  EXPECT_EQ(Session_GetLastStageIndex(2, 1), 5);

  // With the cheat on, stage 7 opens and becomes the last one, while stage 8 stays closed by bit
  // 2.
  GameInfo_ToggleCheat(13);
  EXPECT_FALSE(Session_IsLastEnabledStage());
  EXPECT_EQ(Session_GetLastStageIndex(2, 1), 7);

  // With nothing enabled the search finds no stage: the current stage 11 stays and passes as the
  // first, and the last index falls back to 0.
  std::memset(enables, 0, kStageEnableCount);
  Session_SetStage(11);
  EXPECT_TRUE(Session_IsFirstEnabledStage());
  Session_GoToFirstEnabledStage();
  EXPECT_EQ(Session_GetStage(), 11);
  EXPECT_EQ(Session_GetLastStageIndex(2, 1), 0);
}

}  // namespace

namespace {

// One human player with a named, lasting profile, standing at the given places.
void OnePlayer(int timePlace, int pointsPlace) {
  Profile_ResetAll();
  Results_ClearAwards();
  GameInfo_Reset();
  GameInfo_SetPlayerCount(1);
  PlayerSlot_AssignProfile(0, 0);
  std::strcpy(gaPlayerProfiles[0].name, "ABC");
  PlayerSlot_SetCar(0, 3);
  // The order turns round here: OnePlayer takes the time place first, the standings call takes the
  // points place first.
  Standings_SetDriverPlaces(Results_GetPlayerDriver(0), pointsPlace, timePlace);
}

void At(int mode, int difficulty, int rally, int stage) {
  GameInfo_SetGameMode(mode);
  GameInfo_SetDifficulty(difficulty);
  Session_SetRally(rally);
  Session_SetStage(stage);
}

bool Unlocked(int item) { return (gaPlayerProfiles[0].unlockWord >> item) & 1u; }

}  // namespace

TEST(ChampAwards, EndOfARally) {
  // Places count from 0, so timePlace 0 is the winner and 5 is sixth. Medal 3 is gold. bonusNoted
  // is one more than the bonus index, which leaves 0 to mean that no bonus was noted.
  struct Case {
    const char* name;
    int mode, difficulty, rally, stage, timePlace;
    int medal, item, bonusNoted, flags0, flags1;
    uint32_t maskBits;  // set in progress word B
  } cases[] = {
      {"odd rally won at difficulty 1 unlocks its item", 1, 1, 3, 10, 0, 3, 16, 0, 0x80, 0, 0},
      {"odd rally won at difficulty 2", 1, 2, 7, 10, 0, 3, 18, 0, 0x80, 0, 0},
      {"even rally won at difficulty 2 opens a bonus", 1, 2, 4, 9, 0, 3, 0, 6, 0x40, 0x20, 0x421u << 2},
      {"sixth place opens the super-special only", 1, 0, 2, 3, 5, 0, 0, 0, 0x10, 0, 1u << 1},
      {"seventh place earns nothing", 1, 0, 2, 3, 6, 0, 0, 0, 0, 0, 0},
      {"not the last stage", 1, 1, 3, 5, 0, 0, 0, 0, 0, 0, 0},
      {"a single stage is no rally", 2, 1, 3, 10, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnePlayer(c.timePlace, 15);
    // Taken after OnePlayer has reset the game info, so that the last check sees just the bits
    // added by the update. Winning rally 4 adds 0x421 << 2, that is bits 2, 7 and 12.
    const uint32_t wordB = GameInfo_GetChampProgress()[1];
    At(c.mode, c.difficulty, c.rally, c.stage);
    Champ_UpdateAfterStage();
    const PlayerAwards* a = Results_GetPlayerAwards(0);
    EXPECT_EQ(PlayerSlot_GetRallyMedal(0, c.rally, c.difficulty), c.medal);
    EXPECT_EQ(a->unlockedItem, c.item);
    if (c.item) {
      EXPECT_TRUE(Unlocked(c.item));
    }
    EXPECT_EQ(a->notedBonus, c.bonusNoted);
    if (c.bonusNoted) {
      EXPECT_TRUE(GameInfo_IsBonusUnlocked(c.bonusNoted - 1));
    }
    EXPECT_EQ(a->flags[0], c.flags0);
    EXPECT_EQ(a->flags[1], c.flags1);
    EXPECT_EQ(GameInfo_GetChampProgress()[1] & ~wordB, c.maskBits);
  }
}

TEST(ChampAwards, ChampionshipCountersMedalsAndTemporaryPlayers) {
  // The championship opens the next rally when this one was the last opened.
  OnePlayer(0, 15);
  At(0, 1, 2, 7);
  uint32_t& wordA = GameInfo_GetChampProgress()[0];
  // The mask clears the three four-bit counters in bits 8 to 19. Rally 2 is the third rally, so
  // with three open its end raises the counter at bit 12 from 3 to 4.
  wordA = (wordA & ~0xFFF00u) | 3u << 12 | 1u << 8;  // three rallies open at difficulty 1, one at 0
  Champ_UpdateAfterStage();
  EXPECT_EQ((wordA >> 12) & 0xFu, 4u);
  EXPECT_EQ((wordA >> 8) & 0xFu, 4u) << "difficulty 0 follows difficulty 1 up";
  EXPECT_EQ(Results_GetPlayerAwards(0)->flags[0] & 4, 4);

  // The end of the last rally: the championship medal, and item 21 at difficulty 0.
  OnePlayer(9, 0);
  At(0, 0, 7, 10);
  Champ_UpdateAfterStage();
  EXPECT_EQ(PlayerSlot_GetChampMedal(0, 0), 3);
  EXPECT_TRUE(Unlocked(21));

  // A temporary player gets the medal but no item.
  OnePlayer(0, 15);
  // Rally, difficulty and place equal the first row of the rally table, which did unlock item 16,
  // so the temporary mark alone makes the difference.
  PlayerSlot_SetTemporary(0, 1);
  At(1, 1, 3, 10);
  Champ_UpdateAfterStage();
  EXPECT_EQ(PlayerSlot_GetRallyMedal(0, 3, 1), 3);
  EXPECT_FALSE(Unlocked(16));
  EXPECT_EQ(Results_GetPlayerAwards(0)->unlockedItem, 0);
}

TEST(ChampAwards, ChallengeMedalsCoursesAndItems) {
  OnePlayer(15, 15);
  At(5, 1, 0, 0);
  Session_SetChallengeGroup(0);
  Session_SetChallengeNumber(2);
  // The driver places are both 15, so the gold can come only from this separate player place.
  Standings_SetPlayerPlace(0, 0);
  uint32_t& wordA = GameInfo_GetChampProgress()[0];
  // Sets the two-bit course field at bit 4 to 1, so that winning challenge number 2 has to raise
  // it to 2.
  wordA = (wordA & ~0x30u) | 1u << 4;
  Champ_UpdateAfterStage();
  EXPECT_EQ((gaPlayerProfiles[0].medalWordA >> 8) & 3u, 3u) << "gold in the lower field at difficulty 1";
  EXPECT_EQ((wordA >> 4) & 3u, 2u) << "the course is won";
  EXPECT_EQ(Results_GetPlayerAwards(0)->flags[1] & 1, 1);
  EXPECT_TRUE(Unlocked(5));

  // Group 1 at difficulty 2 with silver: the higher field, no items for second place.
  OnePlayer(15, 15);
  At(5, 2, 0, 0);
  Session_SetChallengeGroup(1);
  Session_SetChallengeNumber(2);
  Standings_SetPlayerPlace(0, 1);
  Champ_UpdateAfterStage();
  EXPECT_EQ((gaPlayerProfiles[0].medalWordA >> 14) & 3u, 2u);
  EXPECT_FALSE(Unlocked(3));
  // Moves the player out of the medal places, since the standings would otherwise keep second
  // place after this test.
  Standings_SetPlayerPlace(0, 7);
}
