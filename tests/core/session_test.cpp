// Session settings and player slots: packed fields, mode flags, set-ups, slot queries
// with and without a profile or a knockout entrant, standings and rival cars.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "car/car.h"
#include "core/knockout.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/session.h"
#include "frontend/frontend.h"
#include "race/race.h"

namespace {

// Each test starts with game info reset, both session words zero, profiles reset, no fixed weather
// and blank knockout entrants. The code under test works on globals, so a test that changes state
// not listed here, such as the bracket or the standings, puts it back itself.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The copy has to be taken before GameInfo_Reset, because TearDown writes it back as it stood
    // before the test.
    savedInfo_ = gsGameInfo;
    GameInfo_Reset();
    gsSessionSettings = SessionSettings{};
    Profile_ResetAll();
    Session_SetFixedWeather(0, 0);
    // The entrants are blanked here and not in TearDown, so a name left by one test is gone before
    // the next one asks whether an entrant is human.
    for (int i = 0; i < kKnockoutEntrantCount; ++i) *FrontEnd_GetKnockoutEntrant(i) = KnockoutEntrant{};
  }
  void TearDown() override {
    gsGameInfo = savedInfo_;
    gsSessionSettings = SessionSettings{};
    Profile_ResetAll();
    Session_SetFixedWeather(0, 0);
  }
  GameInfo savedInfo_;
};

// Shifts the eleven mode flags down so that bit 21 of word0 becomes bit 0, the same numbering the
// expected values use.
uint32_t FlagBits() { return gsSessionSettings.word0 >> 21; }

TEST_F(SessionTest, PackedFieldsKeepTheirNeighbours) {
  // Each row ties a setter and getter to the word, shift and width the field must occupy. A field
  // that moves or grows needs its row changed too, or the neighbour check fails.
  struct Field {
    const char* name;
    void (*set)(int);
    int (*get)();
    uint32_t* word;
    int shift, width;
  } fields[] = {
      {"rally", Session_SetRally, Session_GetRally, &gsSessionSettings.word0, 0, 5},
      {"group", Session_SetChallengeGroup, Session_GetChallengeGroup, &gsSessionSettings.word0, 10, 2},
      {"racers", Session_SetLocalRacerCount, Session_GetLocalRacerCount, &gsSessionSettings.word0, 14, 2},
      {"laps", Session_SetLapCount, Session_GetLapCount, &gsSessionSettings.word0, 16, 4},
      {"rule", Session_SetRaceRule, Session_GetRaceRule, &gsSessionSettings.word1, 0, 3},
      {"rule1", Session_SetRule1Target, Session_GetRule1Target, &gsSessionSettings.word1, 3, 4},
      {"rule2", Session_SetRule2Target, Session_GetRule2Target, &gsSessionSettings.word1, 7, 4},
  };
  for (const Field& f : fields) {
    // For the lap count, width 4 and shift 16, this gives 0xF0000. The complement of the mask is
    // what must survive a write.
    const uint32_t mask = ((1u << f.width) - 1u) << f.shift;
    // An all-zero background shows bits wrongly set outside the field, and an all-ones background
    // shows bits wrongly cleared.
    for (uint32_t background : {0u, 0xFFFFFFFFu}) {
      gsSessionSettings = SessionSettings{background, background};
      const int top = (1 << f.width) - 1;
      f.set(top);
      EXPECT_EQ(f.get(), top) << f.name;
      EXPECT_EQ(*f.word & ~mask, background & ~mask) << f.name << ": neighbours kept";
      f.set(top + 1);  // one past the field wraps to 0 instead of spilling over
      EXPECT_EQ(f.get(), 0) << f.name;
      EXPECT_EQ(*f.word & ~mask, background & ~mask) << f.name;
    }
  }
  gsSessionSettings = SessionSettings{};
  // The argument 7 has three bits set, yet bit 11 alone comes on: a non-zero value is reduced to
  // one flag and does not spill into the bits above.
  Session_SetRulesOn(7);
  EXPECT_EQ(gsSessionSettings.word1, 1u << 11);
  // Bit 20 sits between the lap count in bits 16 to 19 and the mode flags from bit 21, so an error
  // here would damage one of them.
  Session_SetStageLoadFlag(1);
  EXPECT_EQ(gsSessionSettings.word0, 1u << 20);

  // Writing 0xFF first shows that the second write replaces the old bits and does not merge with
  // them. Of 0x13 the 0x10 bit is dropped, which leaves 3.
  Session_SetOpponentCount(0xFF);
  Session_SetOpponentCount(0x13);
  EXPECT_EQ(Session_GetOpponentCount(), 3);
}

TEST_F(SessionTest, ModeFlagsFollowTheGameModeAndStage) {
  // Bits 21-31 as (bit - 21): 0 stage-based, 1 head-to-head, 2 records, 3 challenge,
  // 4 super-special stage, 5 arcade, 6 super-special race, 7 time trial, 8 rally,
  // 9 not rally, 10 network challenge.
  auto b = [](std::initializer_list<int> bits) {
    // The lists give bit numbers as they are in word0, and 21 is taken off to match FlagBits. So
    // b({21, 30}) is 1 | 0x200 = 0x201.
    uint32_t v = 0;
    for (int n : bits) v |= 1u << (n - 21);
    return v;
  };
  struct Case {
    // For modes 1 and 4, moving from stage 0 to stage 10 adds bits 22, 25 and 27: head-to-head,
    // super-special stage and super-special race. Modes 3 and 7 get bit 25 at stage 10 but neither
    // 22 nor 27.
    int mode, stage;
    uint32_t flags;
  } cases[] = {
      {3, 10, b({25, 28, 23, 30})},
      {1, 10, b({25, 27, 22, 29, 21, 23})},
      {1, 0, b({29, 21, 23})},
      {4, 10, b({25, 27, 22, 21, 30})},
      {4, 0, b({21, 30})},
      {5, 0, b({24, 26, 22, 23, 30})},
      {7, 10, b({25, 28, 24, 23, 30})},
      {11, 0, b({24, 31, 23, 30})},
      {12, 3, b({24, 31, 23, 30})},
      {9, 0, b({29, 21, 23})},
      {13, 0, b({30})},
  };
  for (const Case& c : cases) {
    GameInfo_SetGameMode(c.mode);
    gsSessionSettings.word0 = 0xFFE00000u;  // stale flags are all recomputed
    // The mode is set before the stage because Session_SetStage derives the flags from the mode in
    // force at that moment.
    Session_SetStage(c.stage);
    EXPECT_EQ(FlagBits(), c.flags) << "mode " << c.mode << " stage " << c.stage;
  }
  GameInfo_SetGameMode(1);
  Session_SetStage(10);
  EXPECT_EQ(Session_IsSuperSpecialRace(), 1);
  EXPECT_EQ(Session_IsHeadToHead(), 1);
  EXPECT_EQ(Session_IsStageBasedMode(), 1);
  EXPECT_EQ(Session_IsNonRallyMode(), 0);
  // The challenge-number setter recomputes too.
  GameInfo_SetGameMode(5);
  // The flags still describe mode 1 at stage 10 when the mode changes, so the arcade and challenge
  // answers below depend on this call deriving them again.
  Session_SetChallengeNumber(2);
  EXPECT_EQ(Session_IsArcadeRace(), 1);
  EXPECT_EQ(Session_IsChallengeMode(), 1);
}

// An arcade series moves on to its next challenge until the last of its group: number
// 2 is the last one (3 is never raced), and group 2 holds a single challenge. Outside the
// series nothing moves.
TEST_F(SessionTest, AnArcadeSeriesAdvancesToItsNextChallenge) {
  struct Case {
    // follows is the expected return value and after the challenge number left behind. The number
    // steps even when the answer is 0: in group 0, number 2 returns 0 and leaves 3. Number 3 steps
    // on to 0 and returns 1.
    int mode, group, number;
    int follows, after;
  };
  const Case cases[] = {
      {5, 0, 0, 1, 1}, {5, 1, 1, 1, 2}, {5, 0, 2, 0, 3}, {5, 1, 3, 1, 0}, {5, 2, 0, 0, 1}, {6, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " group " << c.group << " number " << c.number);
    GameInfo_SetGameMode(c.mode);
    // Rally 3 and the group are read back at the end, to show that advancing changes the challenge
    // number without disturbing the other fields.
    Session_SetRally(3);
    Session_SetChallengeGroup(c.group);
    Session_SetChallengeNumber(c.number);
    EXPECT_EQ(Session_AdvanceArcadeChallenge(), c.follows);
    EXPECT_EQ(Session_GetChallengeNumber(), c.after);
    EXPECT_EQ(Session_GetChallengeGroup(), c.group);
    EXPECT_EQ(Session_GetRally(), 3);
  }
}

TEST_F(SessionTest, ResetKeepsRacersAndFlagsAndSetsTheBracketDefaults) {
  // Starting from all ones makes the cleared fields visible: whatever reads 0 afterwards was
  // cleared by the reset.
  gsSessionSettings = SessionSettings{0xFFFFFFFFu, 0xFFFFFFFFu};
  Bracket_GetBracket()->control = 0xFFFFFFFFu;
  Session_Reset();
  // Bits 0 to 13, which include rally and group, are cleared. The racer count in bits 14 and 15
  // and everything from bit 20 up stay set. The lap field goes from 15 to its default of 3.
  EXPECT_EQ(gsSessionSettings.word0, 0xFFF3C000u | (3u << 16));
  // The low three bits, the race rule, go to 0, while the rule targets above them keep their
  // values.
  EXPECT_EQ(gsSessionSettings.word1, 0xFFFFFFF8u);
  // Bits 19 to 31 stay set from the old value, and the low nineteen bits end up as 0x2CC.
  EXPECT_EQ(Bracket_GetBracket()->control, 0xFFF802CCu);
  // The fixture does not write to the bracket, so the control word is put back to 0 here for the
  // tests that follow.
  Bracket_GetBracket()->control = 0;
}

TEST_F(SessionTest, ChampionshipEndAndSplitScreen) {
  // Rally 8 with stage 11 is the place of the championship end, but only mode 0 of the modes tried
  // may report it.
  Session_SetRally(8);
  Session_SetStage(11);
  for (int mode = 0; mode < 13; ++mode) {
    GameInfo_SetGameMode(mode);
    EXPECT_EQ(Session_IsChampionshipEnd(), mode == 0 ? 1 : 0) << mode;
  }
  // The first row is the one that splits the screen: two racers, no turn taking, mode 1. The other
  // rows each change a single column of it and must answer 0.
  struct Case {
    int racers, takeTurns, mode, split;
  } cases[] = {{2, 0, 1, 1}, {1, 0, 1, 0}, {2, 1, 1, 0}, {2, 0, 4, 0}, {3, 0, 1, 0}};
  for (const Case& c : cases) {
    Session_SetLocalRacerCount(c.racers);
    GameInfo_SetTakeTurns(c.takeTurns);
    GameInfo_SetGameMode(c.mode);
    EXPECT_EQ(Session_IsSplitScreenRace(), c.split) << c.racers << "/" << c.takeTurns << "/" << c.mode;
  }
  // Knockout: a heat of two named entrants shares the screen.
  GameInfo_SetGameMode(4);
  KnockoutBracket* k = Bracket_GetBracket();
  k->control = 4u << 3;  // the final
  // The heat word holds two entrant indices, the first from bit 0 and the second from bit 5, so
  // this pairs entrants 0 and 1.
  k->finalHeat.word = 0u | 1u << 5;
  std::strcpy(FrontEnd_GetKnockoutEntrant(0)->name, "ANN");
  EXPECT_EQ(Session_IsSplitScreenRace(), 0);
  std::strcpy(FrontEnd_GetKnockoutEntrant(1)->name, "BOB");
  EXPECT_EQ(Session_IsSplitScreenRace(), 1);
  // Entrant 1 has a name by now, so the answer 0 comes from the two indices being equal and not
  // from an empty name.
  k->finalHeat.word = 1u | 1u << 5;  // the same entrant twice is no two-human heat
  EXPECT_EQ(Session_IsSplitScreenRace(), 0);
  *k = KnockoutBracket{};
}

TEST_F(SessionTest, SetupsFollowTheRallyAndTheFixedWeather) {
  struct Case {
    int rally, weatherFixed, kind;
    uint8_t tyre;
  } cases[] = {
      {0, 0, 0, 4}, {0, 1, 2, 4}, {0, 1, 3, 5}, {3, 1, 5, 6}, {2, 1, 3, 1}, {7, 1, 8, 3}, {8, 0, 0, 0},
      {20, 0, 0, 4},  // beyond the table: rally 0's set-up, never a read past it
  };
  for (const Case& c : cases) {
    Session_SetRally(c.rally);
    Session_SetFixedWeather(c.weatherFixed, c.kind);
    // The set-ups are filled from the rally and fixed weather in force when this is called, so
    // both have to be set first. In rally 0, fixed kind 2 gives tyre 4 and kind 3 gives tyre 5.
    Session_ResetPlayerSetups();
    for (int p = 0; p < 4; ++p) {
      const uint8_t* s = Session_GetPlayerSetup(p);
      EXPECT_EQ(s[0], c.tyre) << "rally " << c.rally << " kind " << c.kind;
      EXPECT_EQ(s[1], 2);
      EXPECT_EQ(s[6], 50);
    }
  }
  // Four players have indices 0 to 3. One past the end and one below the start give a null
  // pointer, which callers have to check for.
  EXPECT_EQ(Session_GetPlayerSetup(4), nullptr);
  EXPECT_EQ(Session_GetPlayerRow(-1), nullptr);

  // The two digits in the name are challenge group and number. The two set-ups differ in bytes 0
  // and 2, so a mixed-up lookup shows at once.
  const uint8_t expect00[7] = {0, 4, 100, 50, 50, 50, 50};
  const uint8_t expect20[7] = {4, 4, 0, 50, 50, 50, 50};
  Session_SetChallengeGroup(0);
  Session_SetChallengeNumber(0);
  EXPECT_EQ(std::memcmp(Session_GetChallengeDefaultSetup(), expect00, 7), 0);
  Session_SetChallengeGroup(2);
  EXPECT_EQ(std::memcmp(Session_GetChallengeDefaultSetup(), expect20, 7), 0);
  // The group field is two bits wide, so 3 can be stored even though no set-up belongs to it. The
  // lookup then answers with the set-up of group 0, number 0.
  Session_SetChallengeGroup(3);  // no such group
  EXPECT_EQ(std::memcmp(Session_GetChallengeDefaultSetup(), expect00, 7), 0);

  // The 0xAB filling makes the clear visible, and reading the last byte of the fourth row shows
  // that it reaches the very end of the block.
  std::memset(Session_GetPlayerRows(), 0xAB, 4 * kPlayerRowSize);
  Session_ClearPlayerRows();
  EXPECT_EQ(Session_GetPlayerRow(3)[kPlayerRowSize - 1], 0);
}

TEST_F(SessionTest, SlotWithoutProfileAnswersTheDefaults) {
  // 0 and 15 are the end slots and have no profile here; -1 and 16 lie just outside. All four must
  // answer alike, so callers may ask without a range check.
  for (int slot : {0, 15, -1, 16}) {
    EXPECT_EQ(PlayerSlot_GetName(slot), nullptr);
    EXPECT_EQ(PlayerSlot_GetGearbox(slot), 1);
    EXPECT_EQ(PlayerSlot_IsTemporary(slot), 0);
    EXPECT_EQ(PlayerSlot_GetCameraView(slot), 0);
    EXPECT_EQ(PlayerSlot_GetCameraSettings(slot), nullptr);
    // The variables start at 0, so reading 69 proves that the default date is written and not
    // merely left alone.
    int d = 0, m = 0, y = 0;
    PlayerSlot_GetDate(slot, &d, &m, &y);
    EXPECT_EQ(d, 69);
    EXPECT_EQ(m, 69);
    EXPECT_EQ(y, 69);
    PlayerSlot_SetCar(slot, 9);  // needs a profile: nothing happens
    PlayerSlot_SetName(slot, "ZZZ");
  }
  // The low six bits of word0 hold the car. They are still 0, so the refused PlayerSlot_SetCar(0,
  // 9) did not even reach the slot.
  EXPECT_EQ(gaPlayerSlots[0].word0 & 63u, 0u);
  for (int i = 0; i < kProfileCount; ++i) EXPECT_EQ(gabProfileDirty[i], 0);
}

TEST_F(SessionTest, SlotQueriesReachTheProfile) {
  // Slot 1 gets profile 2, two different numbers on purpose: code that used the slot index for a
  // profile would touch the wrong entry.
  PlayerSlot_AssignProfile(1, 2);
  PlayerProfile* p = PlayerSlot_GetProfile(1);
  ASSERT_EQ(p, &gaPlayerProfiles[2]);
  PlayerSlot_SetName(1, "ABCDEF");
  EXPECT_STREQ(PlayerSlot_GetName(1), "ABC");
  // Setting a name also rewrites bits 12 to 15 and 22 to 27 of idWord. Their values cannot be
  // predicted, so they are masked out and the rest is compared with the default.
  EXPECT_EQ(p->idWord & ~0x0FC0F000u, kProfileDefaultIdWord) << "only the random fields change";
  EXPECT_EQ(gabProfileDirty[2], 1);

  PlayerSlot_SetFullName(1, std::string(100, 'x').c_str());
  // A hundred characters are cut to 47, and the stored name still ends in a zero byte.
  EXPECT_EQ(std::strlen(PlayerSlot_GetFullName(1)), 47u);

  PlayerSlot_SetCar(1, 45);  // six bits in the slot, five in the profile
  EXPECT_EQ(PlayerSlot_GetCar(1), 45);
  // 45 is 101101 in binary. The low five bits are 01101, or 13, and bit 5 of carWord is a separate
  // bit that is expected to be set.
  EXPECT_EQ(p->carWord & 63u, 0x20u | (45u & 31u));
  EXPECT_EQ(PlayerSlot_GetGearbox(1), 1);

  // The date is packed with the day from bit 16, the month from bit 8 and the year from bit 0. All
  // 21 low bits are cleared first so that no old date shows through.
  p->idWord = (p->idWord & ~0x1FFFFFu) | 24u << 16 | 12u << 8 | 99u;
  int d = 0, m = 0, y = 0;
  PlayerSlot_GetDate(1, &d, &m, &y);
  EXPECT_EQ(d, 24);
  EXPECT_EQ(m, 12);
  EXPECT_EQ(y, 99);

  // The x of 7 does not survive: the camera set-up gives back 0 for x, while y, z, the angle and
  // the lag return unchanged.
  const FxVector view{7, 0x20000, 0x30000};
  PlayerSlot_SetCameraSetupFrom(&view, 30, 0x50000, 1);
  FxVector offset{};
  int16_t angle = 0;
  int32_t lag = 0;
  PlayerSlot_GetCameraSetup(&offset, &angle, &lag, 1);
  EXPECT_EQ(offset.x, 0);
  EXPECT_EQ(offset.y, 0x20000);
  EXPECT_EQ(offset.z, 0x30000);
  EXPECT_EQ(angle, 30);
  EXPECT_EQ(lag, 0x50000);
  PlayerSlot_ResetCamera(1);
  EXPECT_EQ(std::memcmp(&p->camera, &gsBuiltInCameraSetup, sizeof(CameraSetup)), 0);

  ASSERT_EQ(PlayerSlot_GetCpuDriver(1), 0) << "not marked human yet: computer driver 0";
  // Bit 13 of word0 marks the slot as human, and the answer changes from computer driver 0 to 255,
  // the value for a human.
  gaPlayerSlots[1].word0 |= 1u << 13;
  EXPECT_EQ(PlayerSlot_GetCpuDriver(1), 255);
  EXPECT_EQ(PlayerSlot_GetCpuDriver(31), 0) << "an empty heat place is no human";

  PlayerSlot_SetCpuDriver(1, 9);
  // Assigning a computer driver wipes the car, the points and the human mark in bits 0 to 13 and
  // puts the driver number from bit 14. For driver 9 the low eighteen bits become 0x24000.
  EXPECT_EQ(gaPlayerSlots[1].word0 & 0x3FFFFu, 9u << 14);
  EXPECT_EQ(gaPlayerSlots[1].word1, 0u);
  EXPECT_EQ(PlayerSlot_GetCpuDriver(1), 9);

  PlayerSlot_ClearProfile(1);
  EXPECT_EQ(PlayerSlot_GetProfile(1), nullptr);
}

TEST_F(SessionTest, TemporaryPlayerTakesTheGameInfoCamera) {
  GameInfo_SetDefaultCameraView(2);
  PlayerSlot_AssignProfile(0, 0);
  PlayerProfile* p = PlayerSlot_GetProfile(0);
  // These thirteen bits are the car (0 to 5) and the points (6 to 12). Filling them and word1
  // shows below that a new temporary player starts without either.
  gaPlayerSlots[0].word0 |= 0x1FFFu;
  gaPlayerSlots[0].word1 = 1234;
  // Cleared just before the call, so that the 1 expected below is the work of
  // PlayerSlot_SetTemporary.
  gabProfileDirty[0] = 0;

  PlayerSlot_SetTemporary(0, 1);
  EXPECT_EQ(gaPlayerSlots[0].word0 & 0x1FFFu, 0u);
  EXPECT_EQ(gaPlayerSlots[0].word0 & (1u << 26 | 1u << 13), 1u << 26 | 1u << 13);
  EXPECT_EQ(gaPlayerSlots[0].word1, 0u);
  EXPECT_TRUE(p->idWord & kProfileTemporaryBit);
  EXPECT_EQ(p->cameraView, 2);
  EXPECT_EQ(p->camera.offsetY, gsGameInfo.camera1);
  EXPECT_EQ(p->camera.lag, gsGameInfo.camera4);
  EXPECT_EQ(gabProfileDirty[0], 1);
  EXPECT_EQ(PlayerSlot_IsTemporary(0), 1);

  PlayerSlot_SetCameraView(0, 6);  // a guest's view becomes everybody's default
  EXPECT_EQ(GameInfo_GetDefaultCameraView(), 6);

  PlayerSlot_SetTemporary(0, 0);
  EXPECT_FALSE(p->idWord & kProfileTemporaryBit);
  EXPECT_EQ(PlayerSlot_IsTemporary(0), 0);
  // Once the player is no longer temporary, his view of 1 stays his own and the shared default
  // remains 6.
  PlayerSlot_SetCameraView(0, 1);
  EXPECT_EQ(GameInfo_GetDefaultCameraView(), 6);
}

TEST_F(SessionTest, KnockoutQueriesReachTheEntrant) {
  PlayerSlot_AssignProfile(0, 0);
  // From here on the slot number selects a knockout entrant, even though slot 0 also has a
  // profile. The checks below show writes landing in the entrant while profile and slot stay as
  // they were.
  GameInfo_SetGameMode(4);
  KnockoutEntrant* e = FrontEnd_GetKnockoutEntrant(0);
  PlayerSlot_SetName(0, "KNOCKOUT KID");
  EXPECT_STREQ(PlayerSlot_GetName(0), "KNOCKOUT KID");
  EXPECT_EQ(gaPlayerProfiles[0].name[0], 0) << "the profile is not touched";
  EXPECT_TRUE(e->flags & kEntrantChanged);
  e->flags = 0;
  PlayerSlot_SetCar(0, 13);
  EXPECT_EQ(PlayerSlot_GetCar(0), 13);
  EXPECT_EQ(gaPlayerSlots[0].word0 & 63u, 0u);
  EXPECT_EQ(PlayerSlot_GetGearbox(0), 0);
  // Bit 0 of the entrant's flags is the gearbox, so setting it by hand must change the answer from
  // 0 to 1.
  e->flags |= 1;
  EXPECT_EQ(PlayerSlot_GetGearbox(0), 1);
  PlayerSlot_SetOptionBits(0, 0x10);
  EXPECT_EQ(PlayerSlot_GetOptionBits(0), 0x10);
  EXPECT_EQ(PlayerSlot_GetStats(0), &e->stats);
  EXPECT_EQ(PlayerSlot_IsTemporary(0), 1);
  EXPECT_EQ(PlayerSlot_GetCpuDriver(0), 255);
  EXPECT_EQ(PlayerSlot_GetCpuDriver(1), 0) << "an unnamed entrant is a computer";
  EXPECT_EQ(PlayerSlot_GetName(9), nullptr) << "only eight entrants";
  // A knockout entrant counts as temporary, so his camera view goes into the shared default, as
  // for a guest with a profile.
  PlayerSlot_SetCameraView(0, 3);
  EXPECT_EQ(GameInfo_GetDefaultCameraView(), 3);
}

TEST_F(SessionTest, StatsOnlyForRacingHumans) {
  PlayerSlot_AssignProfile(1, 1);
  GameInfo_SetPlayerCount(1);
  // Each row after the first changes one column of it: network game, mode 6, stage 10, mode 8. The
  // first three of those changes take the stats away, and mode 8 keeps them.
  struct Case {
    int mode, network, stage;
    bool stats;
  } cases[] = {{1, 0, 0, true}, {1, 1, 0, false}, {6, 0, 0, false}, {1, 0, 10, false}, {8, 0, 0, true}};
  for (const Case& c : cases) {
    GameInfo_SetGameMode(c.mode);
    GameInfo_SetNetworkGame(c.network);
    Session_SetStage(c.stage);
    EXPECT_EQ(PlayerSlot_GetStats(1) != nullptr, c.stats) << c.mode << "/" << c.network << "/" << c.stage;
  }
  GameInfo_SetPlayerCount(2);  // slot 1 is a human now
  EXPECT_NE(PlayerSlot_GetStats(1), nullptr);
}

TEST_F(SessionTest, StandingsGoIntoTheSlots) {
  GameInfo_SetPlayerCount(2);
  for (int d = 0; d < 16; ++d) {
    Standings_SetDriverPoints(d, 100 + d);
    Standings_SetDriverTime(d, 5000 + d);
  }
  // 200 does not fit the seven-bit points field of a slot, so the slot keeps 200 & 127 = 72.
  Standings_SetDriverPoints(15, 200);  // more than seven bits hold
  for (auto& s : gaPlayerSlots) s.word0 |= 0xFFFFFFFFu;
  // Human slots take drivers from the top down and the others from 0 up. With two players, slot 0
  // gets driver 15, slot 1 driver 14, slot 2 driver 0 and slot 15 driver 13.
  Session_OrderSlotsByStandings();
  EXPECT_EQ((gaPlayerSlots[0].word0 >> 6) & 127u, 200u & 127u);
  EXPECT_EQ(gaPlayerSlots[0].word1, 5015u);
  EXPECT_EQ((gaPlayerSlots[1].word0 >> 6) & 127u, 114u);
  EXPECT_EQ(gaPlayerSlots[2].word1, 5000u);
  EXPECT_EQ(gaPlayerSlots[15].word1, 5013u);
  // The slots were filled with ones, so this shows that nothing in word0 but the points in bits 6
  // to 12 was rewritten.
  EXPECT_EQ(gaPlayerSlots[15].word0 & ~(127u << 6), 0xFFFFFFFFu & ~(127u << 6));
  for (int d = 0; d < 16; ++d) {
    Standings_SetDriverPoints(d, 0);
    Standings_SetDriverTime(d, 0);
  }
}

TEST_F(SessionTest, DriverNamesComeFromTheHumanPlayers) {
  GameInfo_SetPlayerCount(2);
  PlayerSlot_AssignProfile(1, 1);
  std::strcpy(gaPlayerProfiles[1].name, "BOB");
  // Driver numbers count down from 15 for the humans, so with two players driver 14 is slot 1 and
  // driver 15 is slot 0. Driver 3 is a computer and gets his surname from the results table.
  EXPECT_STREQ(PlayerSlot_FormatDriverName(14), "BOB");
  EXPECT_STREQ(PlayerSlot_FormatDriverName(15), "") << "slot 0 has no profile";
  EXPECT_STREQ(PlayerSlot_FormatDriverName(3), Results_GetDriverSurname(3));
}

TEST_F(SessionTest, RivalCarsByClass) {
  Session_SetOpponentCount(0);
  Session_SetRivalValue(0, 77);
  Session_PickRivalCars();
  EXPECT_EQ(Session_GetRivalValue(0), 77) << "no opponents: the table stays";

  Session_SetOpponentCount(3);
  gaPlayerSlots[0].word0 = 16;  // class 8
  Session_PickRivalCars();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Session_GetRivalValue(i), 16);

  // The rivals are drawn at random, so the rules that hold for any draw are checked over twenty
  // rounds: three different classes, with the second half of the table repeating the first.
  for (int round = 0; round < 20; ++round) {
    gaPlayerSlots[0].word0 = 4;
    Session_PickRivalCars();
    const int player = Session_GetRivalValue(0), r1 = Session_GetRivalValue(1), r2 = Session_GetRivalValue(2);
    EXPECT_EQ(player, 4);
    EXPECT_EQ(Session_GetRivalValue(3), player);
    EXPECT_EQ(Session_GetRivalValue(4), r1);
    EXPECT_EQ(Session_GetRivalValue(5), r2);
    EXPECT_NE(Car_GetClass(r1), Car_GetClass(player));
    EXPECT_NE(Car_GetClass(r2), Car_GetClass(player));
    EXPECT_NE(Car_GetClass(r2), Car_GetClass(r1));
    EXPECT_LT(r1, 12);
  }
  for (int round = 0; round < 20; ++round) {
    // For cars 18 and 17 the answer is 19 in each round. For 12 and 13 either 14 or 15 may come
    // out, so both are accepted.
    const int a = Session_PickBonusRivalCar(18, 17);
    EXPECT_EQ(a, 19);
    const int b = Session_PickBonusRivalCar(12, 13);
    EXPECT_TRUE(b == 14 || b == 15) << b;
  }
  GameInfo_SetAttractDemo(1);
  Session_PickRivalCars();
  // In the attract demo the table is a fixed row of three cars given twice, whatever car slot 0
  // holds.
  const int demo[6] = {0, 8, 10, 0, 8, 10};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Session_GetRivalValue(i), demo[i]);
  GameInfo_SetAttractDemo(0);
  EXPECT_EQ(Session_GetRivalValue(6), 0);
}

TEST_F(SessionTest, OpponentCars) {
  // In mode 1 the opponent comes from this fifteen-entry table, and an index outside 0 to 14 gives
  // car 0. Mode 6 asks the race code for the car instead.
  const int table[15] = {0, 9, 10, 8, 4, 4, 9, 0, 10, 11, 8, 11, 4, 0, 10};
  GameInfo_SetGameMode(1);
  for (int n = 0; n < 15; ++n) EXPECT_EQ(Session_GetOpponentCar(n), table[n]);
  EXPECT_EQ(Session_GetOpponentCar(15), 0);
  EXPECT_EQ(Session_GetOpponentCar(-1), 0);
  GameInfo_SetGameMode(6);
  EXPECT_EQ(Session_GetOpponentCar(1), Race_GetChallengeOpponentCar(1));
  EXPECT_EQ(Session_GetOpponentCar(6), 0);
}

}  // namespace
