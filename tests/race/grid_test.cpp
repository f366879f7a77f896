// Start places: the start-position file, the computed grid of circuit races, the lanes
// of the two-lane stage and the knockout course set-ups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "car/car.h"
#include "car/car_records.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "fixtures/fixtures.h"
#include "fixtures/route_files.h"
#include "net/link/net_link.h"
#include "race/race.h"
#include "race/route.h"
#include "render/render.h"

namespace {

using fixtures::Bytes;
using fixtures::CatPoint;

constexpr int32_t U(double units) { return static_cast<int32_t>(units * 65536.0); }

void Session(int gameMode, int stage, int localRacers) {
  GameInfo_SetNetworkGame(0);
  GameInfo_SetGameMode(gameMode);
  Session_SetStage(stage);
  Session_SetLocalRacerCount(localRacers);
  Session_SetLapCount(3);
  Session_UpdateModeFlags();
}

class GridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Math_BuildTables();
    // A closed route whose last counted point lies 10.0 straight behind point 0 (-z).
    route_ = fixtures::BuildCat({CatPoint{0, 0, 0}, CatPoint{0, 0, U(40)}, CatPoint{U(30), 0, U(40)},
                                 CatPoint{U(30), 0, U(-10)}, CatPoint{0, 0, U(-10), 0, fixtures::kCatTimingLine}});
    ASSERT_EQ(Stage_SetRoute(route_.data(), route_.size(), "grid.cat"), 1);
    ASSERT_EQ(Stage_IsRouteLoop(), 1);
    fixtures::CspFile csp;
    csp.place[0][0] = U(1.5);
    csp.place[0][1] = U(9);
    csp.place[0][2] = U(-2);
    csp.place[1][0] = U(-7);
    csp.place[1][2] = U(3.25);
    csp.angles[1] = -1024;
    start_ = fixtures::BuildCsp(csp);
    ASSERT_EQ(Stage_SetStartPositions(start_.data(), start_.size(), "grid.csp"), 1);
  }
  void TearDown() override {
    Stage_SetRoute(nullptr, 0, nullptr);
    Stage_SetStartPositions(nullptr, 0, nullptr);
    Session(0, 0, 1);
  }
  static void ExpectAt(const FxVector* p, double x, double z) {
    EXPECT_EQ(p->x, U(x));
    EXPECT_EQ(p->y, 0);
    EXPECT_EQ(p->z, U(z));
  }
  Bytes route_, start_;
};

TEST_F(GridTest, GridPlacesStandInTwoFilesBehindPointZero) {
  struct Case {
    int k, n;
    double x, z;
  };
  const Case cases[] = {
      {0, 4, 4, -20}, {1, 4, -4, -15}, {2, 4, 4, -10}, {3, 4, -4, -5},  // four cars
      {0, 2, 4, -10}, {1, 2, -4, -10},                                  // two: both 10.0 behind
      {0, 1, 4, -10},                                                   // one
      {7, 8, -4, -5}, {0, 8, 4, -40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.k) + " of " + std::to_string(c.n));
    FxVector p{1, 1, 1};
    int heading = -1;
    Race_GetGridPlace(c.k, c.n, &p, &heading);
    EXPECT_EQ(heading, 1024);  // a quarter turn: the route runs along +z
    ExpectAt(&p, c.x, c.z);
  }
}

TEST_F(GridTest, PlaceGridGivesEachCarOfAnArcadeRaceItsPlace) {
  struct Case {
    const char* name;
    int gameMode, localRacers;
    std::vector<int> places;  // standings place per car, game mode 5 only
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"arcade, one racer", 6, 1, {}, {0, 1, 2, 3}},
      {"two local racers swap the first two places", 6, 2, {}, {1, 0, 2, 3}},
      {"game mode 5 by the player standings", 5, 1, {2, 3, 0, 1}, {2, 3, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session(c.gameMode, 0, c.localRacers);
    for (size_t i = 0; i < c.places.size(); ++i) Standings_SetPlayerPlace(static_cast<int>(i), c.places[i]);
    Race_PlaceGrid(0, 4);
    for (int car = 0; car < 4; ++car) {
      SCOPED_TRACE(car);
      FxVector place;
      Race_GetGridPlace(c.expected[static_cast<size_t>(car)], 4, &place, nullptr);
      const FxVector* at = Race_GetCarStartPosition(car);
      EXPECT_EQ(at->x, place.x);
      EXPECT_EQ(at->z, place.z);
      EXPECT_EQ(at->y, 0);
      EXPECT_EQ(Race_GetStartRoutePosition(car), 0);
    }
  }
  for (int i = 0; i < 4; ++i) Standings_SetPlayerPlace(i, 7);
}

TEST_F(GridTest, RallyStagesStartOnPlaceZeroOfTheFile) {
  Session(0, 0, 1);
  for (int car : {0, 1, 5}) {
    SCOPED_TRACE(car);
    ExpectAt(Race_GetCarStartPosition(car), 1.5, -2);
  }
  const int16_t* angles = Grid_GetStartAngles();
  EXPECT_EQ(angles[0], 0);
  EXPECT_EQ(angles[1], -1024);
  EXPECT_EQ(angles[2], 0);
  // A grid is not placed for one car, nor in game mode 10: earlier places stay (a
  // grid placed without a route would move them to the origin).
  Session(6, 0, 1);
  Race_PlaceGrid(0, 4);
  ExpectAt(Race_GetCarStartPosition(2), 4, -10);
  Stage_SetRoute(nullptr, 0, nullptr);
  Race_PlaceGrid(0, 1);
  Session(10, 0, 1);
  Race_PlaceGrid(0, 4);
  Session(6, 0, 1);
  ExpectAt(Race_GetCarStartPosition(2), 4, -10);
}

TEST_F(GridTest, TwoLaneStageDrawsLanesAndKeepsThemOnRestart) {
  Session(0, 10, 1);  // a championship on the two-lane stage: a super-special race
  ASSERT_EQ(Session_IsSuperSpecialRace(), 1);
  Stage_SetTimingLinePosition(1, 3 << 16);
  Race_PlaceGrid(0, 2);
  const int b = Race_GetLaneZeroCar();
  ASSERT_TRUE(b == 0 || b == 1);
  EXPECT_EQ(Race_GetStartRoutePosition(b), 0);
  EXPECT_EQ(Race_GetStartRoutePosition(1 - b), 3 << 16);
  ExpectAt(Race_GetCarStartPosition(b), 1.5, -2);
  ExpectAt(Race_GetCarStartPosition(1 - b), -7, 3.25);
  // A restart keeps the draw, also once the kept value is the other lane.
  Stage_SetTimingLinePosition(1, 5 << 16);
  Race_PlaceGrid(1, 2);
  EXPECT_EQ(Race_GetLaneZeroCar(), b);
  EXPECT_EQ(Race_GetStartRoutePosition(1 - b), 5 << 16);
  // Network games take the place of the car's lane.
  GameInfo_SetNetworkGame(1);
  Race_SetCarLane(3, 1);
  Race_SetCarLane(4, 0);
  ExpectAt(Race_GetCarStartPosition(3), -7, 3.25);
  ExpectAt(Race_GetCarStartPosition(4), 1.5, -2);
  GameInfo_SetNetworkGame(0);
  Race_SetCarLane(3, 0);
}

// A network game places every machine's cars in the order of the players' ids, so the
// places agree on all machines: here this machine's id is the second of three. On an
// arcade course each takes its grid place; on the two-lane loop the lanes alternate.
TEST_F(GridTest, NetworkCarsTakeTheirPlacesInTheOrderOfThePlayersIds) {
  const uint32_t ids[] = {0x30001, 0x10001};  // roster entries 6 and 5: cars 1 and 2
  gnNetLocalPlayerId = 0x20001;
  Roster_Reset();
  for (int i = 0; i < 2; ++i) {
    const uint8_t data[16] = {static_cast<uint8_t>(ids[i]), static_cast<uint8_t>(ids[i] >> 8),
                              static_cast<uint8_t>(ids[i] >> 16), 0, kPlayerDataValid};
    Roster_StorePlayerData(ids[i], data, 16, 1);
    Roster_SetCarIndex(6 - i, i + 1);
  }
  Roster_BuildSortedIds();
  GameInfo_SetGameMode(11);
  GameInfo_SetNetworkGame(1);
  Session_SetStage(0);
  Session_UpdateModeFlags();
  ASSERT_EQ(Session_IsNetworkChallenge(), 1);
  Race_PlaceGrid(0, 3);
  // Sorted: 0x10001 (car 2) place 0, this machine (car 0) place 1, 0x30001 (car 1) place 2.
  const int carAt[] = {2, 0, 1};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    FxVector place;
    Race_GetGridPlace(k, 3, &place, nullptr);
    const FxVector* at = Race_GetCarStartPosition(carAt[k]);
    EXPECT_EQ(at->x, place.x);
    EXPECT_EQ(at->z, place.z);
    EXPECT_EQ(Race_GetStartRoutePosition(carAt[k]), 0);
  }

  GameInfo_SetGameMode(9);
  Session_SetStage(10);
  Session_UpdateModeFlags();
  Stage_SetTimingLinePosition(1, 7 << 16);
  Race_PlaceGrid(0, 3);
  const int lane[] = {0, 1, 0};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(Race_GetCarLane(carAt[k]), lane[k]) << k;
    EXPECT_EQ(Race_GetStartRoutePosition(carAt[k]), lane[k] ? 7 << 16 : 0) << k;
  }
  for (int car = 0; car < 3; ++car) Race_SetCarLane(car, 0);
  Roster_Reset();
  gnNetLocalPlayerId = 0;
}

// On the network's two-lane loop a far-lane car's standings progress counts half the
// route on (41 points: 20.5, rounded to the even 20), wrapping into the next lap; a
// near-lane car and a finished one keep theirs.
TEST_F(GridTest, FarLaneCarsCountHalfALapOnInTheStandings) {
  const Bytes route = fixtures::BuildCat(fixtures::CatLine(41, 0, 0, 2, 0));
  ASSERT_EQ(Stage_SetRoute(route.data(), route.size(), "loop.cat"), 1);
  ASSERT_EQ(Race_GetRoutePointCount(), 41);
  RaceClock_InitStage();
  Roster_SetCarIndex(2, 1);
  Roster_SetCarIndex(3, 2);
  Race_SetCarLane(0, 1);
  Race_SetCarLane(1, 1);
  Race_SetCarLane(2, 0);
  struct Case {
    const char* name;
    int entry, lap, progress, finished, wantLap, wantProgress;
  };
  const Case cases[] = {
      {"this machine's car, far lane", -2, 0, 5, 0, 0, 25},
      {"entry 2's car 1, far lane", 2, 1, 20, 0, 1, 40},
      {"wraps into the next lap", 2, 1, 21, 0, 2, 0},
      {"wraps from before the start", 2, -1, 30, 0, 0, 9},
      {"entry 3's car 2, near lane", 3, 1, 5, 0, 1, 5},
      {"finished", 2, 1, 5, 1, 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RaceClock_GetTiming(1)->finished = static_cast<uint8_t>(c.finished);
    int32_t lap = c.lap, progress = c.progress;
    Race_ShiftHalfLap(c.entry, &lap, &progress);
    EXPECT_EQ(lap, c.wantLap);
    EXPECT_EQ(progress, c.wantProgress);
  }
  RaceClock_GetTiming(1)->finished = 0;
  for (int car = 0; car < 3; ++car) Race_SetCarLane(car, 0);
  Roster_SetCarIndex(2, 0);
  Roster_SetCarIndex(3, 0);
  RaceClock_InitStage();
}

TEST_F(GridTest, StartFileFieldsAndShortFiles) {
  StartPositions s{};
  Bytes bytes = start_;
  bytes.resize(40, 0xEE);  // bytes after 30 are not read
  ASSERT_TRUE(StartPositions_Parse(bytes.data(), bytes.size(), &s, nullptr, 0));
  EXPECT_EQ(s.place[0][0], U(1.5));
  EXPECT_EQ(s.place[0][1], U(9));
  EXPECT_EQ(s.place[0][2], U(-2));
  EXPECT_EQ(s.place[1][0], U(-7));
  EXPECT_EQ(s.place[1][2], U(3.25));
  EXPECT_EQ(s.angles[1], -1024);
  char reason[160] = "";
  bytes.resize(29);
  EXPECT_FALSE(StartPositions_Parse(bytes.data(), bytes.size(), &s, reason, sizeof reason));
  EXPECT_NE(std::string(reason).find("29 bytes"), std::string::npos) << reason;
  // A stage without start data starts every car at the origin with zero angles.
  EXPECT_EQ(Stage_SetStartPositions(bytes.data(), bytes.size(), "short.csp"), 0);
  EXPECT_EQ(Stage_HasStartPositions(), 0);
  Session(0, 0, 1);
  ExpectAt(Race_GetCarStartPosition(0), 0, 0);
  EXPECT_EQ(Grid_GetStartAngles()[1], 0);
}

// A damaged start file could put a car where the arithmetic around it overflows.
TEST_F(GridTest, StartPlacesOutsideTheWorldAreRefused) {
  const struct {
    int offset;
    uint32_t value;
    bool taken;
  } cases[] = {
      {0, 9000u << 16, true},
      {8, static_cast<uint32_t>(-(9000 << 16)), true},
      {0, 0x7FFFFFFFu, false},
      {4, 0x80000000u, false},
      {20, (9000u << 16) + 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    Bytes bytes = start_;
    for (int b = 0; b < 4; ++b) bytes[c.offset + b] = static_cast<uint8_t>(c.value >> (8 * b));
    char reason[160] = "";
    StartPositions s{};
    EXPECT_EQ(StartPositions_Parse(bytes.data(), bytes.size(), &s, reason, sizeof reason), c.taken);
    if (!c.taken) {
      EXPECT_NE(std::string(reason).find("outside the world"), std::string::npos) << reason;
    }
    EXPECT_EQ(Stage_SetStartPositions(bytes.data(), bytes.size(), "far.csp"), c.taken ? 1 : 0);
  }
}

TEST(GridAngles, Atan2DegreesAsSinglePrecisionDegreesOfSixteenSixteen) {
  // Expected values: atan2 x 57.295827908797776, rounded to float, x 65536, rounded to
  // float, rounded half to even (worked with Python's struct floats).
  struct Case {
    int32_t y, x, degrees;
  };
  const Case cases[] = {
      {0, -1, 11796490},   // slightly beyond 180.0
      {1, 1, 2949122},     // 2949122.5 rounds to even
      {10, 0, 5898245},    // 90.0 and a little
      {-1, 0, -5898245},   // slightly below -90.0
      {0, 5, 0},
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.y) + ", " + std::to_string(c.x));
    EXPECT_EQ(Race_Atan2Degrees(c.y, c.x), c.degrees);
  }
}

TEST(GridKnockout, CourseSetUpByRally) {
  const uint8_t setups[5][7] = {{4, 2, 60, 50, 50, 50, 50}, {6, 2, 40, 70, 50, 50, 50}, {4, 2, 30, 50, 50, 50, 50},
                                {2, 2, 50, 50, 50, 50, 50}, {4, 2, 50, 50, 50, 50, 50}};
  const int byRally[11] = {0, 0, 0, 1, 0, 2, 0, 3, 4, 0, 0};
  for (int rally = 0; rally <= 10; ++rally) {
    SCOPED_TRACE(rally);
    Session_SetRally(rally);
    const uint8_t* s = Session_GetKnockoutCourseSetup();
    for (int b = 0; b < 7; ++b) EXPECT_EQ(s[b], setups[byRally[rally]][b]) << b;
  }
  Session_SetRally(0);
}

}  // namespace

namespace {

TEST(GridPlaceCar, NodesAndCarStandAtTheStart) {
  ASSERT_TRUE(Car_AllocateAll(2));
  SceneNode* first = Scene_NewNode(nullptr);
  SceneNode* second = Scene_NewNode(nullptr);
  ASSERT_TRUE(first && second);
  const FxVector at{U(12), 0, U(-30)};
  const int16_t angles[3] = {0, 1024, 0};
  Race_PlaceCarAtStart(first, second, 1, 0, angles, &at, 0);
  for (SceneNode* node : {first, second}) {
    EXPECT_EQ(node->localMatrix[12], U(12));
    EXPECT_EQ(node->localMatrix[14], U(-30));
    // A quarter turn: no axis keeps its identity row.
    EXPECT_NE(node->localMatrix[0], 65536);
    EXPECT_NE(node->localMatrix[10], 65536);
  }
  EXPECT_EQ(Car_Get(1)->position[0], U(12));
  EXPECT_EQ(Car_Get(1)->position[2], U(-30));
  EXPECT_EQ(Car_Get(1)->slot, 1);
  Race_PlaceCarAtStart(first, second, 2, 0, angles, &at, 0);  // beyond the cars: nothing
  Scene_DeleteNode(first);
  Scene_DeleteNode(second);
  Car_ReleaseAll();
}

}  // namespace
