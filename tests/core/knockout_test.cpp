// Knockout bracket: the draw, heat results and winners moving on.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "core/knockout.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "host/util.h"

namespace {

// Exercises the knockout bracket through the program's global state: a draw fills the first round,
// heat results are stored in the current heat, and the winners are then moved into the next round.
// The fixture copies the game info, bracket, player slots and session settings before each test
// and puts them back afterwards, so tests may overwrite them freely. Most checks unpack the heat
// and control words by hand, so they also pin the bit layout.
class Knockout : public ::testing::Test {
 protected:
  void SetUp() override {
    savedInfo_ = gsGameInfo;
    savedBracket_ = *Bracket_GetBracket();
    std::memcpy(savedSlots_, gaPlayerSlots, sizeof savedSlots_);
    savedSession_ = gsSessionSettings;
    GameInfo_Reset();
    GameInfo_SetGameMode(4);
  }
  void TearDown() override {
    gsGameInfo = savedInfo_;
    *Bracket_GetBracket() = savedBracket_;
    std::memcpy(gaPlayerSlots, savedSlots_, sizeof savedSlots_);
    gsSessionSettings = savedSession_;
  }
  static void Draw(int size, int players, int cpuLevel, uint32_t seed) {
    Bracket_SetSizeCode(size);
    GameInfo_SetPlayerCount(players);
    GameInfo_SetKnockoutCpuLevel(cpuLevel);
    // The seed is set directly before the draw, so each seed in a loop gives its own repeatable
    // bracket.
    Util_SetRandomSeed(seed);
    Bracket_Draw();
  }
  // The two entrants' slot numbers share one word, five bits each: slots 3 and 7 are stored as 3 +
  // 7 * 32 = 227, and 227 & 31 gives 3 back.
  static int A(const KnockoutHeat& h) { return static_cast<int>(h.word & 31u); }
  static int B(const KnockoutHeat& h) { return static_cast<int>(h.word >> 5 & 31u); }
  static int Round() { return static_cast<int>(Bracket_GetBracket()->control >> 3 & 7u); }

  GameInfo savedInfo_;
  KnockoutBracket savedBracket_;
  PlayerSlot savedSlots_[kPlayerSlotCount];
  SessionSettings savedSession_;
};

TEST_F(Knockout, TwoPlayersAloneMeetInTheFinalLowerSlotFirst) {
  for (uint32_t seed = 1; seed < 20; ++seed) {
    Draw(1, 2, 0, seed);
    EXPECT_EQ(Round(), 4);
    int a = -1, b = -1;
    Bracket_GetCurrentHeat(&a, &b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
  }
}

TEST_F(Knockout, DrawFillsTheFirstRoundWithEveryEntrantOnceAndComputersInOrder) {
  for (int size = 1; size <= 4; ++size) {
    SCOPED_TRACE(size);
    const int players = size == 1 ? 1 : 3;  // two entrants: one human against a computer
    Draw(size, players, 1, 7);
    // A smaller bracket starts later: size 4 opens in round 1, size 1 goes straight to round 4,
    // the final.
    EXPECT_EQ(Round(), 5 - size);
    EXPECT_EQ(Bracket_GetBracket()->control & 0xF200u, 0x200u);  // drawn, heat 0
    const int heats = 1 << (size - 1);
    const KnockoutHeat* first = Bracket_GetCurrentHeatRecord();
    std::set<int> ids;
    for (int i = 0; i < heats; ++i) {
      ids.insert(A(first[i]));
      ids.insert(B(first[i]));
    }
    // 2 * heats distinct ids with 2 * heats - 1 as the largest leave no room for a gap or a
    // repeat.
    EXPECT_EQ(ids.size(), static_cast<size_t>(2 * heats));
    EXPECT_EQ(*ids.rbegin(), 2 * heats - 1);
    for (int slot = players; slot < 2 * heats; ++slot) EXPECT_EQ(PlayerSlot_GetCpuDriver(slot), slot - players);
  }
}

TEST_F(Knockout, MorePlayersThanPlacesStillEndsTheDraw) {
  Draw(1, 5, 0, 3);
  const KnockoutHeat& f = Bracket_GetBracket()->finalHeat;
  EXPECT_EQ(A(f), 0);
  EXPECT_EQ(B(f), 1);
  Bracket_SetSizeCode(0);
  Bracket_Draw();  // no first round for an unknown size
  EXPECT_EQ(Bracket_GetCurrentHeatRecord(), nullptr);
}

TEST_F(Knockout, HumansMeetEarlyInEightButAreSeparatedInSixteen) {
  // The last first-round heat has no later heat to trade with.
  auto humansShareAHeat = [](const KnockoutHeat* heats, int count) {
    for (int i = 0; i < count; ++i)
      if (A(heats[i]) < 2 && B(heats[i]) < 2) return true;
    return false;
  };
  bool metInEight = false;
  for (uint32_t seed = 1; seed < 200; ++seed) {
    Draw(3, 2, 1, seed);
    // One seed that pairs slots 0 and 1 is enough here, while the sixteen bracket must keep them
    // apart for all seeds tried.
    metInEight |= humansShareAHeat(Bracket_GetBracket()->round2, 4);
    Draw(4, 2, 1, seed);
    EXPECT_FALSE(humansShareAHeat(Bracket_GetBracket()->round1, 7)) << "seed " << seed;
  }
  EXPECT_TRUE(metInEight);
}

TEST_F(Knockout, ResultsAndWinnersMoveOn) {
  Draw(2, 2, 1, 11);
  KnockoutBracket& k = *Bracket_GetBracket();
  EXPECT_EQ(Round(), 3);
  Bracket_StoreHeatResult(500, 500);  // a tie goes to B
  // Bits 11 and 12 hold the winner: 1 for A, 2 for B.
  EXPECT_EQ(k.round3[0].word >> 11 & 3u, 2u);
  EXPECT_EQ(k.round3[0].timeA, 500);
  k.control |= 1u << 12;  // heat 1
  Bracket_StoreHeatResult(400, 600);
  EXPECT_EQ(k.round3[1].word >> 11 & 3u, 1u);
  Bracket_AdvanceWinners();
  const int w0 = B(k.round3[0]), w1 = A(k.round3[1]);
  const bool bothHuman = w0 < 2 && w1 < 2;
  // Two humans are put in slot order; otherwise the heat order stays.
  EXPECT_EQ(A(k.finalHeat), bothHuman ? std::min(w0, w1) : w0);
  EXPECT_EQ(B(k.finalHeat), bothHuman ? std::max(w0, w1) : w1);

  k.control &= ~(7u << 3);  // round 0
  EXPECT_EQ(Bracket_GetCurrentHeatRecord(), nullptr);
  int a = 99;
  Bracket_GetCurrentHeat(&a, nullptr);
  // With no current heat the output is left untouched.
  EXPECT_EQ(a, 99);
}

TEST_F(Knockout, CourseFieldsAndKnockoutStage) {
  Bracket_SetCourse(5);
  Bracket_SetOption6(1);
  EXPECT_EQ(Bracket_GetCourse(), 5);
  EXPECT_EQ(Bracket_GetBracket()->control >> 6 & 7u, 1u);
  Session_SetKnockoutCourse();
  EXPECT_EQ(Session_GetRally(), 5);
  EXPECT_EQ(Session_GetStage(), 10);
  EXPECT_TRUE(Session_IsSuperSpecialStage());
}

}  // namespace
