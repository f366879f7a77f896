// Championship and rally progression: rally lengths, the stage order of rallies,
// championships and network rallies.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/core.h"
#include "race/race.h"

namespace {

class Progression : public ::testing::Test {
 protected:
  void SetUp() override {
    savedInfo_ = gsGameInfo;
    savedSession_ = gsSessionSettings;
    std::memcpy(savedEnables_, Session_GetStageEnables(), sizeof savedEnables_);
    GameInfo_Reset();
    GameInfo_SetPlayerCount(1);
  }
  void TearDown() override {
    gsGameInfo = savedInfo_;
    gsSessionSettings = savedSession_;
    std::memcpy(Session_GetStageEnables(), savedEnables_, sizeof savedEnables_);
    Standings_SetDriverPlaces(Results_GetPlayerDriver(0), 15, 15);
  }
  // The stages visited from stage 0 until the rally (or championship) stops.
  static std::vector<int> Run(int limit = 40) {
    std::vector<int> stages{Session_GetStage()};
    while (limit-- > 0 && Session_AdvanceStage()) stages.push_back(Session_GetStage());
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
  EXPECT_EQ(Run(), (std::vector<int>{0, 1, 2, 3, 10}));
  EXPECT_EQ(Session_GetRally(), 1);
  Start(1, 2, 4);
  EXPECT_EQ(Run(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  Start(1, 2, 5);
  EXPECT_EQ(Run().back(), 10);
  Start(3, 1, 0);  // other modes never advance
  EXPECT_FALSE(Session_AdvanceStage());
}

TEST_F(Progression, ChampionshipGoesOnToTheClosingRunOnlyWithAHumanOnThePodium) {
  Start(0, 0, 6, 3);
  ASSERT_TRUE(Session_AdvanceStage());
  EXPECT_EQ(Session_GetRally(), 7);
  EXPECT_EQ(Session_GetStage(), 0);

  Start(0, 0, 7, 10);
  Standings_SetDriverPlaces(Results_GetPlayerDriver(0), 3, 0);
  EXPECT_FALSE(Session_AdvanceStage());

  Start(0, 0, 7, 10);
  Standings_SetDriverPlaces(Results_GetPlayerDriver(0), 2, 9);
  ASSERT_TRUE(Session_AdvanceStage());
  EXPECT_EQ(Session_GetRally(), 8);
  EXPECT_EQ(Session_GetStage(), 11);
  EXPECT_TRUE(Session_IsChampionshipEnd());
  EXPECT_FALSE(Session_AdvanceStage());
}

TEST_F(Progression, NetworkRallyRunsItsEnabledStages) {
  GameInfo_SetNetworkGame(1);
  Start(8, 1, 2, 0);
  uint8_t* enables = Session_GetStageEnables();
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
  Session_SetStage(5);
  EXPECT_TRUE(Session_IsLastEnabledStage());
  EXPECT_EQ(Session_GetLastStageIndex(2, 1), 5);

  GameInfo_ToggleCheat(13);
  EXPECT_FALSE(Session_IsLastEnabledStage());
  EXPECT_EQ(Session_GetLastStageIndex(2, 1), 7);

  std::memset(enables, 0, kStageEnableCount);
  Session_SetStage(11);
  EXPECT_TRUE(Session_IsFirstEnabledStage());
  Session_GoToFirstEnabledStage();
  EXPECT_EQ(Session_GetStage(), 11);
  EXPECT_EQ(Session_GetLastStageIndex(2, 1), 0);
}

}  // namespace
