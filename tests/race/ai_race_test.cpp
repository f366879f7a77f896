// An arcade race whose computer cars are driven by a generated driver file: on a closed
// route over the sample ground, with the real car simulation, they lap it.
#include <string>
#include <vector>

#include "car/car_records.h"
#include "fixtures/ai_files.h"
#include "fixtures/route_files.h"
#include "race/ai.h"
#include "race/route.h"
#include "race_test_support.h"

namespace {

using racetest::RaceTest;

class AiRace : public RaceTest {
 protected:
  // The first challenge's stage with a circle of 48 points, radius 80.0, around
  // (96.0, -96.0) on the sample ground, and drivers for it; no walls or objects.
  void WriteCircleStage() {
    const std::vector<fixtures::CatPoint> circle = fixtures::CatCircle(48, 96, -96, 80);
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

}  // namespace
