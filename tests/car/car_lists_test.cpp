// The car table and lists: which cars each step runs over, controllers, sight and reset.
#include <gtest/gtest.h>

#include <vector>

#include "car/car.h"
#include "car/car_lists.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "input/input.h"
#include "net/net.h"
#include "race/race.h"

namespace {

// Copies the first count entries, so one comparison checks the length, the members and their
// order.
std::vector<int> List(const int16_t* list, int count) { return std::vector<int>(list, list + count); }

// Gives each test five car records but leaves the lists to the test, which calls Car_InitLists
// with the count it needs. The lists, roster and game mode are global, so they are put back
// afterwards.
class CarListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GameInfo_SetGameMode(2);
    GameInfo_SetNetworkGame(0);
    ASSERT_TRUE(Car_AllocateAll(5));
  }
  void TearDown() override {
    Car_ReleaseAll();
    Car_InitLists(0);
    // The network test leaves roster entry 4 set; without this it would still be there for later
    // tests.
    for (int i = 0; i < 7; ++i) Roster_SetEntry(i, 0, 0);
    GameInfo_SetGameMode(0);
  }
};

TEST_F(CarListsTest, StepListsFollowPendingStepsAndDriver) {
  Car_InitLists(5);
  struct Row {
    int pending;
    int recorded;
  };
  // Car 1 has run out of steps; cars 2 and 4 are driven from outside.
  const Row rows[5] = {{2, 0}, {0, 0}, {1, 1}, {3, 0}, {1, 1}};
  for (int i = 0; i < 5; ++i) {
    Car_Get(i)->pendingSteps = static_cast<uint8_t>(rows[i].pending);
    Car_Get(i)->recordingDriven = rows[i].recorded;
    // Set beforehand so that the last check can show the flag being cleared, even for car 1, which
    // has no step to run.
    Car_Get(i)->hiddenFromAll = 1;
  }
  Car_BuildStepLists();
  EXPECT_EQ(List(gaFullModelCars, gnFullModelCarCount), (std::vector<int>{0, 3}));
  EXPECT_EQ(List(gaPostStepCars, gnPostStepCarCount), (std::vector<int>{0, 3}));
  EXPECT_EQ(List(gaDrivenCars, gnDrivenCarCount), (std::vector<int>{2, 4}));
  // Cars with steps from both groups, merged in index order: 0 and 3 with 2 and 4. Car 1 is in
  // none of the lists.
  EXPECT_EQ(List(gaSteppedCars, gnSteppedCarCount), (std::vector<int>{0, 2, 3, 4}));
  EXPECT_EQ(Car_Get(1)->hiddenFromAll, 0) << "every active car's sight flags start clear";
}

TEST_F(CarListsTest, NetworkGameRebuildsActiveListFromRoster) {
  Car_InitLists(5);
  GameInfo_SetGameMode(8);
  Roster_SetEntry(1, 1, 3);
  Roster_SetEntry(4, 1, 2);
  Race_BuildNetworkActiveList();
  // Cars follow in roster order, not by number: entry 1 names car 3 and entry 4 names car 2. Car 0
  // leads although the test sets no entry for it.
  EXPECT_EQ(List(gaActiveCars, gnActiveCarCount), (std::vector<int>{0, 3, 2}));
  GameInfo_SetGameMode(10);  // not rebuilt in this network mode
  Roster_SetEntry(1, 0, 0);
  Race_BuildNetworkActiveList();
  // A rebuild would have dropped car 3 and left two cars, so a count of 3 shows the list was not
  // touched.
  EXPECT_EQ(gnActiveCarCount, 3);
}

TEST_F(CarListsTest, ControllersByLocalRacers) {
  for (int racers : {1, 2}) {
    SCOPED_TRACE(racers);
    Session_SetLocalRacerCount(racers);
    // A stale value for Car_InitLists to overwrite; without it the check for 0 could pass on
    // untouched memory.
    Car_SetController(5, 9);
    Car_InitLists(5);
    EXPECT_EQ(Car_GetController(0), Input_GetRowDevice(0));
    EXPECT_EQ(Car_GetController(1), racers == 1 ? 255 : Input_GetRowDevice(1));
    EXPECT_EQ(Car_GetController(5), 0) << "cars 0-7 start at 0";
  }
  GameInfo_SetNetworkGame(1);
  Session_SetLocalRacerCount(1);
  Car_InitLists(5);
  EXPECT_EQ(Car_GetController(1), Input_GetRowDevice(1)) << "network games keep the row device";
  // Car numbers end at 39, so 40 is the first one outside the table and reads as no controller.
  EXPECT_EQ(Car_GetController(40), 255);
}

TEST_F(CarListsTest, IndicesOutsideTheRecordsAreNotListed) {
  Car_InitLists(8);  // three more than were allocated
  for (int i = 0; i < 5; ++i) Car_Get(i)->pendingSteps = 1;
  Car_BuildStepLists();
  // Indices 5 to 7 have no record behind them, so building the step lists has to skip them.
  EXPECT_EQ(gnSteppedCarCount, 5);
}

TEST(CarSight, DistanceAndDirectionFromTheCamera) {
  // A camera at the origin looking along +x.
  int32_t camera[16] = {};
  camera[0] = camera[5] = kFxOne;
  camera[8] = kFxOne;
  camera[15] = kFxOne;
  struct Row {
    const char* name;
    int32_t x, y, z;
    bool hidden;
  };
  // Distance counts the sideways part too: 50 ahead and 40 across is about 64 away, farther than
  // the hidden car at 61. In the last row x is 1/65536 of a unit, so the slightest amount ahead is
  // enough to be in sight, even 30 to the side.
  const Row rows[] = {
      {"61 ahead", 61 << 16, 0, 0, true},       {"40 ahead", 40 << 16, 0, 0, false},
      {"5 behind", -(5 << 16), 0, 0, true},     {"50 ahead 40 across", 50 << 16, 0, 40 << 16, true},
      {"beside, just ahead", 1, 0, 30 << 16, false},
  };
  // Static storage starts zeroed, so the rows differ only in position.
  static CarState car;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    car.position[0] = r.x;
    car.position[1] = r.y;
    car.position[2] = r.z;
    EXPECT_EQ(Car_IsOutOfSightOf(&car, camera), r.hidden);
  }
}

TEST_F(CarListsTest, ResetRangeKeepsModelTiesAndRecreatesTheRest) {
  for (int mode : {2, 4}) {
    SCOPED_TRACE(mode);
    GameInfo_SetGameMode(mode);
    CarState* car = Car_Get(1);
    // Both passes use the same record, so every field is set again before the second reset.
    car->carClass = 5;
    car->isGhost = 1;
    car->lightsWord = 0x55;
    car->primaryNode = reinterpret_cast<SceneNode*>(car);  // any address: only kept, never followed
    car->velocity[0] = 1234;
    car->pendingSteps = 4;
    const FxVector starts[2] = {};
    const int16_t angles[3] = {};
    ASSERT_EQ(Car_ResetRange(1, 2, 1, starts, angles), 1);
    // The class survives the reset in mode 2 but is cleared in mode 4, while the ghost flag,
    // lights and model node survive in both.
    EXPECT_EQ(car->carClass, mode == 4 ? 0 : 5);
    EXPECT_EQ(car->isGhost, 1);
    EXPECT_EQ(car->lightsWord, 0x55);
    EXPECT_EQ(car->primaryNode, reinterpret_cast<SceneNode*>(car));
    EXPECT_EQ(car->velocity[0], 0);
    EXPECT_EQ(car->pendingSteps, 0);
    EXPECT_EQ(car->slot, 1);
    EXPECT_EQ(car->stepRate, 25.0f);
    EXPECT_EQ(car->bodyMatrix, car->frameMatrix);
  }
}

TEST(CarTable, AllocationBoundsAndRelease) {
  EXPECT_FALSE(Car_AllocateAll(41)) << "the table holds 40";
  ASSERT_TRUE(Car_AllocateAll(3));
  EXPECT_EQ(Car_GetStateCount(), 3);
  // Records lie in one contiguous block, so a car's index is also its offset from car 0.
  EXPECT_EQ(Car_Get(2), Car_Get(0) + 2);
  Car_Get(2)->mass = 7;
  // The range runs past the three records, yet car 2 must still be cleared.
  Car_ClearRange(2, 10);  // clipped to the block
  EXPECT_EQ(Car_Get(2)->mass, 0);
  EXPECT_EQ(Car_ReleaseAll(), 1);
  EXPECT_EQ(Car_GetStateCount(), 0);
}

TEST(CarIds, CodesClassesAndClassFlags) {
  EXPECT_STREQ(Car_GetShortCode(17), "6R4");
  EXPECT_STREQ(Car_GetShortCode(22), "");
  EXPECT_EQ(Car_GetClass(15), 7);
  EXPECT_EQ(Car_GetClass(21), 13);
  // A negative id gives -1 instead of reading ahead of the table.
  EXPECT_EQ(Car_GetClass(-1), -1);
  EXPECT_EQ(Car_ClassHasDifferential(7), 0);
  // Class 7 has a turbo but no differential, so the two flags are independent.
  EXPECT_EQ(Car_ClassHasTurbo(7), 1);
  EXPECT_EQ(Car_ClassHasTurbo(14), 0);
  EXPECT_EQ(Car_GetClassValue(5), 11);
  EXPECT_EQ(Car_GetClassValue(6), -1);
}

}  // namespace
