// The cars of a race: how many each kind of game has (the ghost last, the network's
// remote players after the local one), which detail of model each one loads, and the
// real car models from the sample folder standing at their start places.
#include "race_test_support.h"

#include <filesystem>

#include "core/gameinfo.h"
#include "core/session.h"
#include "host/settings.h"
#include "net/net.h"
#include "race/route.h"

namespace {

using racetest::RaceTest;

// The case tables below fill this struct by position, so {5, 1, 3, 0, 0, 0, 0} is game mode 5 with
// one local racer and three opponents. A field added anywhere but at the end shifts the values of
// every row.
struct Game {
  int gameMode;
  int localRacers;
  int opponents;
  int ghost;
  int stage;
  int network;
  uint8_t remoteEntries;  // bit n: roster entry n active
};

// The mode flags are updated only after the values above them are set. All seven roster entries
// are written each time, so an entry left active by the row before is cleared: 0b101 activates
// entries 0 and 2 and switches the other five off.
void Apply(const Game& s) {
  GameInfo_SetGameMode(s.gameMode);
  GameInfo_SetNetworkGame(s.network);
  GameInfo_SetGhostEnabled(s.ghost);
  Session_SetLocalRacerCount(s.localRacers);
  Session_SetOpponentCount(s.opponents);
  Session_SetStage(s.stage);
  Session_UpdateModeFlags();
  for (int e = 0; e < 7; ++e) Roster_SetEntry(e, (s.remoteEntries >> e) & 1, 0);
}

class RaceCars : public ::testing::Test {
 protected:
  // The session, game info and roster outlive a test, so each one ends by going back to a one-car
  // rally stage with no remote players.
  void TearDown() override { Apply({0, 1, 0, 0, 0, 0, 0}); }
};

TEST_F(RaceCars, CountsPerKindOfGame) {
  struct Case {
    const char* name;
    Game game;
    // timed is what Race_GetCarCount must return and all what Race_CountCars must return. Only the
    // second includes the ghost and the remote cars: network entries 0b101 give 1 and 3, a
    // challenge time trial with its ghost 1 and 2.
    int timed, all;
  };
  const Case cases[] = {
      {"rally stage", {0, 1, 0, 0, 0, 0, 0}, 1, 1},
      {"rally stage, ghost option only counts in time trials", {0, 1, 0, 1, 0, 0, 0}, 1, 1},
      {"arcade race with three opponents", {5, 1, 3, 0, 0, 0, 0}, 4, 4},
      {"arcade race, two players, one opponent", {6, 2, 1, 0, 0, 0, 0}, 3, 3},
      {"challenge time trial with the ghost", {7, 1, 0, 1, 0, 0, 0}, 1, 2},
      {"challenge time trial without the ghost", {7, 1, 0, 0, 0, 0, 0}, 1, 1},
      {"time trial, two players, ghost", {3, 2, 0, 1, 0, 0, 0}, 2, 3},
      {"two-lane stage: the pair", {0, 1, 0, 0, 10, 0, 0}, 2, 2},
      {"network rally, entries 0 and 2", {0, 1, 0, 0, 0, 1, 0b101}, 1, 3},
      {"network game mode 10: no remote cars", {10, 1, 0, 0, 0, 1, 0b101}, 1, 1},
      {"network arcade: no computer cars", {5, 1, 3, 0, 0, 1, 0b1}, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Apply(c.game);
    EXPECT_EQ(Race_GetCarCount(), c.timed);
    EXPECT_EQ(Race_CountCars(), c.all);
  }
}

// A network player who left keeps a car in the race that no view draws; this machine's
// car 0 and indices outside the car lists never count.
TEST_F(RaceCars, CarsOfPlayersWhoLeftAreHiddenInNetworkGamesOnly) {
  Apply({0, 1, 0, 0, 0, 1, 0});
  Roster_SetEntry(0, 1, 1);  // still connected
  Roster_SetEntry(1, 0, 2);
  Roster_SetEntry(2, 0, 0);
  Roster_SetEntry(3, 0, 9);
  Roster_SetEntry(4, 0, 5);
  // Entry 1 left car 2 and entry 4 left car 5, which gives bits 2 and 5. Entry 0 is still active,
  // entry 2 names car 0 and entry 3 names car 9, so none of them sets a bit.
  EXPECT_EQ(Race_GetLeftNetworkCars(), 0b00100100);
  // The roster stays as it was, so the zero comes from the network setting alone.
  GameInfo_SetNetworkGame(0);
  EXPECT_EQ(Race_GetLeftNetworkCars(), 0);
}

TEST_F(RaceCars, RemoteEntriesBecomeCarsInEntryOrderAndTheGhostComesLast) {
  Apply({0, 1, 0, 0, 0, 1, 0b101});
  const int own = PlayerSlot_GetCar(0);
  int slot = -1;
  EXPECT_EQ(Race_ChooseCarModel(0, &slot), own);
  EXPECT_EQ(slot, 0);
  // These calls are made for their side effect: choosing a remote car's model stores the car index
  // in its roster entry. Entry 1 is inactive and is passed over, so car 2 belongs to entry 2.
  Race_ChooseCarModel(1, nullptr);
  Race_ChooseCarModel(2, nullptr);
  EXPECT_EQ(Roster_GetCarIndex(0), 1);
  EXPECT_EQ(Roster_GetCarIndex(2), 2);

  Apply({7, 1, 0, 1, 0, 0, 0});
  EXPECT_EQ(Race_ChooseCarModel(1, nullptr), own) << "the ghost drives its owner's car";

  Apply({5, 1, 2, 0, 0, 0, 0});
  // The rival value is looked up by car index, and the two values differ so that a swapped or
  // shifted index shows.
  Session_SetRivalValue(1, 11);
  Session_SetRivalValue(2, 8);
  EXPECT_EQ(Race_ChooseCarModel(1, nullptr), 11) << "computer cars take the session's rival cars";
  EXPECT_EQ(Race_ChooseCarModel(2, nullptr), 8);
}

TEST_F(RaceCars, KnockoutHeatsShareANewClass) {
  Apply({4, 1, 0, 0, 0, 0, 0});
  int previous = -1;
  for (int heat = 0; heat < 20; ++heat) {
    SCOPED_TRACE(heat);
    // Car 0 is asked first in each heat, and car 1 must then repeat its answer. Starting previous
    // at -1 lets the first heat pass the comparison, as long as no class value is -1.
    const int first = Race_ChooseCarModel(0, nullptr);
    EXPECT_EQ(Race_ChooseCarModel(1, nullptr), first);
    EXPECT_NE(first, previous);
    bool listed = false;
    for (int n = 0; n < 6; ++n) listed = listed || Car_GetClassValue(n) == first;
    EXPECT_TRUE(listed);
    previous = first;
  }
}

TEST_F(RaceCars, DetailEntryAndFileNumberBySituation) {
  const char kLow[] = "[video]\ncar_detail = 0\n";
  Config_ParseText(kLow, sizeof kLow - 1);
  // The letter table is global, so it is saved here and copied back after the loop. The loop uses
  // only EXPECT checks, so a failing row does not skip the restore.
  char saved[kCarDetailLetterCount];
  std::copy(std::begin(gaCarDetailLetters), std::end(gaCarDetailLetters), saved);
  // Entry n reads 'E' + n so that the letter names the entry; entry 1 reads 'A'.
  for (int i = 0; i < kCarDetailLetterCount; ++i) gaCarDetailLetters[i] = static_cast<char>('E' + i);
  // Entries 1 and 4 serve the two "letter A" rows. Every other entry keeps a letter of its own,
  // from 'E' for entry 0 onwards, so a wrong choice among those is caught.
  gaCarDetailLetters[1] = 'A';
  gaCarDetailLetters[4] = 'A';
  struct Case {
    const char* name;
    Game game;
    int car;
    int entry, number, farEntry;  // farEntry -1: no far model
  };
  const Case cases[] = {
      {"rally stage", {0, 1, 0, 0, 0, 0, 0}, 0, 0, 1, -1},
      {"rally stage, split view", {0, 2, 0, 0, 0, 0, 0}, 1, 13, 1, -1},
      {"arcade, player, letter A", {5, 1, 1, 0, 0, 0, 0}, 0, 4, 1, -1},
      {"arcade, computer car with far model", {5, 1, 1, 0, 0, 0, 0}, 1, 5, 3, 6},
      {"arcade split view, computer car", {5, 2, 1, 0, 0, 0, 0}, 2, 18, 3, 19},
      {"time trial, ghost off, letter A", {7, 1, 0, 0, 0, 0, 0}, 0, 1, 1, -1},
      {"time trial, ghost on, the player", {7, 1, 0, 1, 0, 0, 0}, 0, 2, 3, -1},
      {"time trial, ghost on, the ghost", {7, 1, 0, 1, 0, 0, 0}, 1, 3, 3, -1},
      {"knockout, other car", {4, 1, 0, 0, 0, 0, 0}, 1, 8, 1, -1},
      {"two-lane stage, the opponent", {0, 1, 0, 0, 10, 0, 0}, 1, 10, 1, -1},
      {"network rally, a remote car", {0, 1, 0, 0, 0, 1, 0b1}, 1, 12, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Apply(c.game);
    char letter = 0, far = 0;
    int number = 0;
    Race_ChooseCarDetail(c.car, &letter, &number, &far);
    EXPECT_EQ(letter, gaCarDetailLetters[c.entry]);
    EXPECT_EQ(number, c.number);
    // A row with farEntry 6 expects 'E' + 6, which is 'K'. Rows without a far model expect 0,
    // which is also what far holds before the call.
    EXPECT_EQ(far, c.farEntry < 0 ? 0 : gaCarDetailLetters[c.farEntry]);
  }
  std::copy(std::begin(saved), std::end(saved), gaCarDetailLetters);
  const char kHigh[] = "[video]\ncar_detail = 1\n";
  Config_ParseText(kHigh, sizeof kHigh - 1);
}

TEST_F(RaceCars, CollisionsBetweenCarsByGame) {
  struct Case {
    Game game;
    int on;
  };
  // The first two rows are both game mode 0 and differ only in the stage: the two-lane stage 10
  // turns collisions on.
  const Case cases[] = {{{0, 1, 0, 0, 0, 0, 0}, 0}, {{0, 1, 0, 0, 10, 0, 0}, 1}, {{4, 1, 0, 0, 0, 0, 0}, 1},
                        {{7, 1, 0, 0, 0, 0, 0}, 1}, {{8, 1, 0, 0, 0, 0, 0}, 0},  {{10, 1, 0, 0, 0, 0, 0}, 0},
                        {{12, 1, 0, 0, 0, 0, 0}, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.game.gameMode);
    Apply(c.game);
    EXPECT_EQ(Race_AreCarCollisionsOn(), c.on);
  }
}

// The challenge time trial of the sample folder: the player's car from the cars folder,
// its wheels and body found in its model, standing where the start places say.
TEST_F(RaceTest, ThePlayersCarIsLoadedFromTheCarsFolder) {
  const int id = PlayerSlot_GetCar(0);
  ASSERT_TRUE(RunUntilMode(8));
  // This has to be an ASSERT, because the lines below read cars 0 and 1.
  ASSERT_EQ(Car_GetStateCount(), 2) << "the player and the time trial's ghost";
  EXPECT_EQ(Car_GetController(1), kCarNoController) << "the ghost takes no input";
  const CarState* car = Car_Get(0);
  ASSERT_NE(car->primaryNode, nullptr);
  EXPECT_EQ(car->primaryNode->parent, Race_GetSceneRoot());
  ASSERT_NE(car->secondaryNode, nullptr);
  EXPECT_EQ(car->secondaryNode->id, 5);
  for (int w = 0; w < 4; ++w) {
    ASSERT_NE(car->wheelNodes[w], nullptr) << w;
    // Wheel w carries node id w + 1, so the wheels take ids 1 to 4 and the secondary node checked
    // above has id 5.
    EXPECT_EQ(car->wheelNodes[w]->id, w + 1);
  }
  EXPECT_EQ(car->carClass, Car_GetClass(id));
  EXPECT_EQ(Race_GetSlotCarId(0), id);
  const char letter = Car_GetModelSlot(0)->detailLetter;
  EXPECT_TRUE(letter == 'A' || letter == 'C') << letter;
  EXPECT_NE(Car_GetInfoSection(car, 4), nullptr) << "the information file is in use";
}

TEST_F(RaceTest, ADamagedCarModelLeavesTheRaceWithItsName) {
  const std::string code = Car_GetShortCode(PlayerSlot_GetCar(0));
  // Both names are overwritten because the player's model may be loaded with detail letter A or C.
  // The files must be in place before the race starts loading.
  for (const char* suffix : {"C1.c3d", "A1N.c3d"})
    fixtures::WriteFile(data() / "Game" / "Cars" / (code + suffix), fixtures::Bytes(64, 0x5A));
  ASSERT_TRUE(RunUntilMode(4));
  // At most four more frames are run, so a race that never leaves mode 3 fails the check below
  // instead of hanging the test.
  for (int i = 0; i < 4 && gnTopLevelMode == 3; ++i) Frame(40);
  EXPECT_EQ(gnTopLevelMode, 0);
  EXPECT_TRUE(Race_IsUnloaded());
  EXPECT_EQ(Lines("cars failed").size(), 1u);
}

}  // namespace
