// An arcade race whose computer cars are driven by a generated driver file: on a closed
// route over the sample ground, with the real car simulation, they lap it.
#include <algorithm>
#include <string>
#include <vector>

#include "car/car_records.h"
#include "fixtures/ai_files.h"
#include "fixtures/route_files.h"
#include "race/ai.h"
#include "race/race_flow_internal.h"
#include "race/race_internal.h"
#include "race/route.h"
#include "race_test_support.h"

namespace {

using racetest::RaceTest;

class AiRace : public RaceTest {
 protected:
  // The first challenge's stage with a circle of 48 points, radius 80.0, around
  // (96.0, -96.0) on the sample ground, and drivers for it; no walls or objects.
  // The route may begin further round (in points) than the circle's first point.
  void WriteCircleStage(int firstPoint = 0) {
    std::vector<fixtures::CatPoint> circle = fixtures::CatCircle(48, 96, -96, 80);
    circle[0].flags = 0;
    std::rotate(circle.begin(), circle.begin() + firstPoint, circle.end());
    circle[0].flags = fixtures::kCatTimingLine;
    std::vector<fixtures::BflEntry> entries;
    for (fixtures::BflEntry& e : fixtures::SampleStageArchiveEntries("ITA-ch")) {
      const std::string& n = e.name;
      if (n == "ita-chfin.dat" || n == "temp.obj" || n == "temp.sht" || n.rfind("ita-ch.ai", 0) == 0) continue;
      if (n == "ita-ch.cat") e.data = fixtures::BuildCat(circle);
      entries.push_back(std::move(e));
    }
    for (fixtures::BflEntry& e : fixtures::SampleAiEntries("ita-ch", circle)) entries.push_back(std::move(e));
    for (const char* detail : {"hi", "lo"})
      fixtures::WriteFile(data() / "Game" / "Tracks" / "chall" / (std::string("cha01") + detail + ".bfl"),
                          fixtures::BuildBfl(entries));
  }
  void StartArcade(int opponents) {
    GameInfo_SetGameMode(5);
    Session_SetChallengeGroup(0);
    Session_SetChallengeNumber(0);
    Session_SetLocalRacerCount(1);
    Session_SetOpponentCount(opponents);
    Session_SetLapCount(3);
    Session_InvalidateRaceSetup();
  }
};

TEST_F(AiRace, ThreeComputerCarsLapAClosedRoute) {
  WriteCircleStage();
  StartArcade(3);
  ASSERT_TRUE(RunUntilMode(8, 400)) << "the race runs";
  ASSERT_NE(Ai_GetFile(), nullptr) << "the stage's drivers are loaded";
  ASSERT_EQ(Race_GetCarCount(), 4);
  const int points = Race_GetRoutePointCount();
  ASSERT_EQ(points, 48);
  // Two minutes of race: a lap of about 500.0 at the drivers' pace takes far less.
  int lapped = 0;
  for (int frame = 0; frame < 3000 && lapped < 3; ++frame) {
    Frame(40);
    lapped = 0;
    for (int car = 1; car <= 3; ++car)
      if (Stage_GetRouteProgress(car)->pointsPassed > points) ++lapped;
  }
  for (int car = 1; car <= 3; ++car) {
    SCOPED_TRACE(car);
    EXPECT_GT(Stage_GetRouteProgress(car)->pointsPassed, points) << "a whole lap";
    // Still on the road around the circle: within 20.0 of the radius.
    const CarState* c = Car_Get(car);
    const double dx = c->position[0] / 65536.0 - 96, dz = c->position[2] / 65536.0 + 96;
    EXPECT_NEAR(std::hypot(dx, dz), 80.0, 20.0);
  }
  EXPECT_LE(Stage_GetRouteProgress(0)->pointsPassed, 1) << "the racer without input stays at the start";
}

// Two starts of the same race under the same frame clock seed the computer cars alike:
// nothing of the first race leaks into the second's seeding, and nothing but the game's
// own generator picks the start.
TEST_F(AiRace, TheSameStartRepeatsRunToRun) {
  WriteCircleStage();
  struct Run {
    int32_t seed = 0;
    std::vector<int32_t> engines;  // at the green light
  };
  Run runs[2];
  for (Run& run : runs) {
    boottest::gnFakeMs = 500000;
    Host_UpdateFrameTime();
    StartArcade(3);
    gnTopLevelMode = 3;
    ASSERT_TRUE(RunUntilMode(8, 400));
    run.seed = Ai_GetStartSeed();
    for (int car = 1; car <= 3; ++car) run.engines.push_back(Car_Get(car)->engineSpeed);
    Race_UnloadResources();
  }
  EXPECT_EQ(runs[0].seed, runs[1].seed);
  EXPECT_EQ(runs[0].engines, runs[1].engines);
}

// Once the player has finished an arcade race, the autopilot takes the car on along the
// route instead of the player's keys.
TEST_F(AiRace, TheAutopilotBringsAFinishedRacerHome) {
  // The circle begins 30 degrees before the grid: the player's car stands two points past
  // the line (as after a lap), where the autopilot has the route ahead to follow.
  WriteCircleStage(44);
  StartArcade(3);
  ASSERT_TRUE(RunUntilMode(8, 400));
  Frame(40);
  const CarState* car = Car_Get(0);
  EXPECT_EQ(car->throttle, 0) << "no keys held while racing";
  Stage_SetCarRoutePoint(car, 2);
  Car_EngageFirstGear(Car_Get(0));  // a car that raced is in gear
  ASSERT_EQ(Ai_FollowRoute(0, 1), 1) << Stage_GetCarRouteCursor(car);
  // Finished now: the wait before the stage ends runs from this step.
  gsRaceFlow.finishedFlag[0] = 1;
  gsRaceFlow.finishedCount = 1;
  gsRaceFinishWait.finishStamp[0] = Race_GetTickTime();
  Seq_SetState(&Session_GetRaceSession()->slots[0], 9, 0);
  const double x0 = car->position[0] / 65536.0, z0 = car->position[2] / 65536.0;
  int throttled = 0;
  for (int frame = 0; frame < 90 && SlotMode(0) == 9; ++frame) {
    Frame(40);
    throttled += car->throttle == 63 ? 1 : 0;
  }
  EXPECT_GT(throttled, 0) << "the autopilot holds the car's pace";
  EXPECT_GT(std::hypot(car->position[0] / 65536.0 - x0, car->position[2] / 65536.0 - z0), 5.0) << "the car drove on";
}

}  // namespace
