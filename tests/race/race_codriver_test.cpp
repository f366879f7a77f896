// The co-driver through the game frame on the sample stage: the notes a scripted drive
// passes go to the display slots once each, and turning back along the route raises the
// wrong-way warning until the car heads down the route again.
#include <cstdlib>
#include <string>
#include <vector>

#include "race_test_support.h"

#include "car/car.h"
#include "car/car_records.h"
#include "core/profile.h"
#include "input/input.h"
#include "race/race_internal.h"
#include "race/route.h"

namespace {

using racetest::RaceTest;

class CoDriverRaceTest : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    Game_InitControllers();
    Input_LoadControllerFile();
    Input_ClearScript();
    GameInfo_SetGameMode(2);
    Session_SetStage(0);
    if (const PlayerProfile* p = PlayerSlot_GetProfile(0)) const_cast<PlayerProfile*>(p)->carWord |= 1u << 5;
  }
  void TearDown() override {
    Input_ClearScript();
    Input_ReleaseHeldKeys();
    RaceTest::TearDown();
  }
  bool Drive(const std::string& script, int untilMode, int limit) {
    char why[96] = {};
    if (!Input_ParseScript(script.data(), script.size(), why, sizeof why)) {
      ADD_FAILURE() << why;
      return false;
    }
    for (int i = 0; i < limit; ++i) {
      if (gnTopLevelMode != 3) return false;
      if (Session_GetRaceSession()->setupDone && SlotMode(0) == untilMode) return true;
      Frame(40);
    }
    return false;
  }
  // "note N at point P" and "wrong way W at point P", without the step.
  std::vector<std::string> Events() const {
    std::vector<std::string> out;
    for (const std::string& l : Lines("player 0 ")) out.push_back(l.substr(0, l.find(" step ")));
    return out;
  }
};

TEST_F(CoDriverRaceTest, DrivingTheStageShowsEachNoteOnce) {
  ASSERT_TRUE(Drive("125 Up down\n320 Right down\n400 Right up\n", 9, 2000)) << "the drive never finished";
  // Point 23's note was shown as the second of point 22's pair.
  EXPECT_EQ(Events(), (std::vector<std::string>{"note 3 at point 6", "note 0 at point 18", "note 1 at point 22",
                                                "note 3 at point 36"}));
}

// Half a turn about the vertical: heading, side and motion reverse.
void TurnAround(CarState* car) {
  for (int k = 0; k < 3; ++k) {
    for (int row : {0, 2}) {
      car->orientation[row][k] = -car->orientation[row][k];
      car->orientationPrev[row * 3 + k] = -car->orientationPrev[row * 3 + k];
    }
  }
  car->velocity[0] = -car->velocity[0];
  car->velocity[2] = -car->velocity[2];
}

// Turned round on the first straight the car drives back along the route: the warning
// comes once it is two points behind the furthest it reached, and goes when it is turned
// down the route again.
TEST_F(CoDriverRaceTest, TurningBackRaisesTheWrongWay) {
  ASSERT_TRUE(Drive("125 Up down\n", 8, 400));
  for (int i = 0; i < 400 && Race_GetTickCount() < 250; ++i) Frame(40);
  const int furthest = Stage_GetCarNearestRoutePoint(Car_Get(0));
  ASSERT_GE(furthest, 5);
  EXPECT_FALSE(CoDriver_IsWrongWay(0));
  TurnAround(Car_Get(0));
  int raisedAt = -1;
  for (int i = 0; i < 150 && raisedAt < 0; ++i) {
    Frame(40);
    if (CoDriver_IsWrongWay(0)) raisedAt = Stage_GetCarNearestRoutePoint(Car_Get(0));
  }
  EXPECT_EQ(raisedAt, furthest - 2) << "two points behind the cursor";
  TurnAround(Car_Get(0));
  for (int i = 0; i < 5; ++i) Frame(40);
  EXPECT_FALSE(CoDriver_IsWrongWay(0)) << "heading down the route again";
}

// Driven back behind a note and put on the road again there, the car's note cursor and
// wrong-way mark move back to it, so the note ahead is read again and the drive back is
// no longer wrong.
TEST_F(CoDriverRaceTest, RecoveryMovesTheNoteCursorBackToTheCar) {
  ASSERT_TRUE(Drive("125 Up down\n", 8, 400));
  CarState* car = Car_Get(0);
  for (int i = 0; i < 600 && Stage_GetCarNearestRoutePoint(car) < 9; ++i) Frame(40);
  Frame(40);  // the co-driver takes the step's position at the start of the next one
  ASSERT_GE(CoDriver_GetCursor(0), 9);
  TurnAround(car);
  for (int i = 0; i < 400 && Stage_GetCarNearestRoutePoint(car) > 4; ++i) Frame(40);
  ASSERT_TRUE(CoDriver_IsWrongWay(0));
  car->recoveryRequested = 1;
  for (int i = 0; i < 100 && car->recoveryRequested; ++i) Frame(40);
  ASSERT_EQ(car->recoveryRequested, 0) << "the car was never put back";
  const int placed = Stage_GetCarNearestRoutePoint(car);
  EXPECT_LE(placed, 4);
  EXPECT_EQ(CoDriver_GetCursor(0), placed);
  Frame(40);
  EXPECT_FALSE(CoDriver_IsWrongWay(0));
}

}  // namespace
