// The stage route: what a route file counts, the closed-loop test, progress along the
// route forward and back, the race share, the nearest-point search and the snap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "car/car_records.h"
#include "core/cleanup.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "fixtures/fixtures.h"
#include "fixtures/route_files.h"
#include "host/archive.h"
#include "race/route.h"

namespace {

using fixtures::Bytes;
using fixtures::CatPoint;

constexpr int32_t U(double units) { return static_cast<int32_t>(units * 65536.0); }

// A rally stage with one local racer and the given laps.
void RallySession(int laps) {
  GameInfo_SetNetworkGame(0);
  GameInfo_SetGameMode(0);
  Session_SetStage(0);
  Session_SetLocalRacerCount(1);
  Session_SetLapCount(laps);
  Session_UpdateModeFlags();
}

class RouteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Math_BuildTables();
    RallySession(1);
    std::memset(&car_, 0, sizeof car_);
    car_.slot = 0;
  }
  void TearDown() override { Stage_SetRoute(nullptr, 0, nullptr); }

  // Keeps the image alive while the route points into it.
  void Load(const std::vector<CatPoint>& points) {
    image_ = fixtures::BuildCat(points);
    ASSERT_EQ(Stage_SetRoute(image_.data(), image_.size(), "test.cat"), 1);
  }
  void MoveTo(double x, double z) {
    car_.position[0] = U(x);
    car_.position[2] = U(z);
  }
  void Step(double x, double z) {
    MoveTo(x, z);
    Stage_UpdateCarRouteProgress(&car_);
  }
  const RouteProgress& Row() { return *Stage_GetRouteProgress(car_.slot); }

  Bytes image_;
  CarState car_;
};

TEST_F(RouteTest, CountsPointsUpToTheLastTimingLine) {
  struct Case {
    const char* name;
    int points;
    std::vector<int> lines;
    size_t extraBytes;
    int counted;
  };
  const Case cases[] = {
      {"last line at point 5 of 9", 9, {0, 5}, 0, 6},
      {"no line", 9, {}, 0, 9},
      {"only point 0 flagged: the scan stops at point 1", 9, {0}, 0, 9},
      {"line on the last point", 9, {8}, 0, 9},
      {"line on point 1", 9, {1}, 0, 2},
      {"a trailing part point is ignored", 4, {2}, 43, 3},
      {"a single point", 1, {}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CatPoint> points = fixtures::CatLine(c.points, 0, 0, 10, 0);
    for (int i : c.lines) points[static_cast<size_t>(i)].flags = fixtures::kCatTimingLine;
    image_ = fixtures::BuildCat(points);
    image_.resize(image_.size() + c.extraBytes, 0x5A);
    ASSERT_EQ(Stage_SetRoute(image_.data(), image_.size(), "test.cat"), 1);
    EXPECT_EQ(Race_GetRoutePointCount(), c.counted);
    EXPECT_EQ(Stage_GetRouteSearchLength(), c.points);
    RouteShape shape{};
    ASSERT_TRUE(Route_Parse(image_.data(), image_.size(), &shape, nullptr, 0));
    EXPECT_EQ(shape.trailingBytes, c.extraBytes);
  }
}

TEST_F(RouteTest, ClosedWhenTheLastCountedPointLiesWithinFiftyOfPointZero) {
  struct Case {
    const char* name;
    int32_t dx, dz;  // 16.16 from point 0
    int closed;
  };
  const Case cases[] = {
      {"49.99 in x and z", U(49.99), -U(49.99), 1},
      {"just under 50.0 in x", 0x31FFFF, 0, 1},
      {"just under 50.0 in -z", 0, -0x31FFFF, 1},
      {"50.0 in x", U(50), 0, 0},
      {"50.0 in z", 0, U(50), 0},
      {"-50.0 in x", -U(50), 0, 0},
      {"at point 0", 0, 0, 1},
      {"49.99 and 50.0", U(49.99), U(50), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Point 0 at (100, 100), a detour, then the last counted point; an untimed point
    // after it is not the one compared.
    std::vector<CatPoint> points = fixtures::CatLine(4, 100, 100, 0, 100);
    points[3].x = U(100) + c.dx;
    points[3].z = U(100) + c.dz;
    points[3].flags = fixtures::kCatTimingLine;
    points.push_back(points[0]);
    points.back().x = U(5000);
    Load(points);
    EXPECT_EQ(Stage_IsRouteLoop(), c.closed);
  }
  // One point compares point 0 with itself.
  Load(fixtures::CatLine(1, 7, 7, 0, 0));
  EXPECT_EQ(Stage_IsRouteLoop(), 1);
}

TEST_F(RouteTest, RefusesImagesWithoutAPointOrWithTooManyPoints) {
  char reason[160] = "";
  const Bytes short43(43, 0);
  EXPECT_FALSE(Route_Parse(short43.data(), short43.size(), nullptr, reason, sizeof reason));
  EXPECT_NE(std::string(reason).find("no whole point"), std::string::npos) << reason;
  const Bytes huge((kRouteMaxPoints + 1) * kRoutePointSize, 0);
  EXPECT_FALSE(Route_Parse(huge.data(), huge.size(), nullptr, reason, sizeof reason));
  const Bytes most(kRouteMaxPoints * kRoutePointSize, 0);
  EXPECT_TRUE(Route_Parse(most.data(), most.size(), nullptr, nullptr, 0));
  // A point outside the world's reach would overflow the distances taken between points.
  const struct {
    int offset;
    uint32_t value;
    bool taken;
  } far[] = {
      {0, 9000u << 16, true},
      {8, static_cast<uint32_t>(-(9000 << 16)), true},
      {0, 0x80000000u, false},
      {8, 0x7FFFFFFFu, false},
  };
  for (const auto& c : far) {
    Bytes points = fixtures::BuildCat(fixtures::CatLine(3, 10, 0, 0, 0));
    for (int b = 0; b < 4; ++b) points[kRoutePointSize + c.offset + b] = static_cast<uint8_t>(c.value >> (8 * b));
    reason[0] = '\0';
    EXPECT_EQ(Route_Parse(points.data(), points.size(), nullptr, reason, sizeof reason), c.taken) << c.value;
    if (!c.taken) {
      EXPECT_NE(std::string(reason).find("point 1: "), std::string::npos) << reason;
    }
  }

  // A refused image is no route: every query answers 0 or null and updates do nothing.
  EXPECT_EQ(Stage_SetRoute(short43.data(), short43.size(), "short.cat"), 0);
  EXPECT_EQ(Race_GetRoutePointCount(), 0);
  EXPECT_EQ(Stage_GetRouteSearchLength(), 0);
  EXPECT_EQ(Stage_GetRoutePoint(0), nullptr);
  MoveTo(5, 5);
  Stage_UpdateCarRouteProgress(&car_);
  Stage_SnapCarToRoute(&car_);
  EXPECT_EQ(Stage_GetCarNearestRoutePoint(&car_), 0);
  EXPECT_EQ(Stage_GetCarRaceProgress(&car_), 0);
  EXPECT_EQ(Row().pointsPassed, 0);
}

TEST_F(RouteTest, ReadsEveryFieldOfAPoint) {
  std::vector<CatPoint> points = fixtures::CatLine(3, 0, 0, 10, 0);
  points[1] = CatPoint{U(-1.5), U(2.25), U(-300.0), 0x83, 17, {-5, 6}, {7, -8}};
  Load(points);
  RoutePoint p{};
  ASSERT_EQ(Stage_ReadRoutePoint(1, &p), 1);
  EXPECT_EQ(p.x, U(-1.5));
  EXPECT_EQ(p.y, U(2.25));
  EXPECT_EQ(p.z, U(-300.0));
  EXPECT_EQ(p.flags, 0x83);
  EXPECT_EQ(p.paceNote, 17);
  EXPECT_EQ(p.pairB[0], -5);
  EXPECT_EQ(p.pairB[1], 6);
  EXPECT_EQ(p.pairA[0], 7);
  EXPECT_EQ(p.pairA[1], -8);
  FxVector v{1, 1, 1};
  Race_GetRoutePoint(1, &v);
  EXPECT_EQ(v.x, U(-1.5));
  EXPECT_EQ(v.y, 0);
  EXPECT_EQ(v.z, U(-300.0));
  EXPECT_EQ(Stage_ReadRoutePoint(3, &p), 0);
  EXPECT_EQ(Stage_ReadRoutePoint(-1, &p), 0);
  EXPECT_EQ(Stage_GetRoutePoint(3), nullptr);
}

TEST_F(RouteTest, LoadsTheEntryOfTheStageArchiveByItsBaseName) {
  const Bytes cat = fixtures::BuildCat(fixtures::CatLine(5, 0, 0, 10, 0));
  Bytes bfl = fixtures::BuildBfl({{"uk01.cat", cat}, {"uk01.csp", fixtures::BuildCsp(fixtures::SampleStageStart())}});
  Archive archive{bfl.data(), static_cast<int32_t>(bfl.size()), 1};
  const int depth = Cleanup_GetDepth();
  EXPECT_EQ(Stage_LoadRoute(&archive, "Rally\\UK01"), 1);
  EXPECT_EQ(Stage_GetRouteSearchLength(), 5);
  EXPECT_EQ(Stage_LoadStartPositions(&archive, "Rally\\UK01"), 1);
  EXPECT_EQ(Stage_GetStartPositions()->place[1][2], U(-6));
  // The data belongs to the archive: only a marker goes on the cleanup stack.
  EXPECT_EQ(Cleanup_GetDepth(), depth + 1);
  Cleanup_Unwind(depth);
  EXPECT_EQ(Stage_LoadRoute(&archive, "Rally\\UK02"), 0);
  EXPECT_EQ(Race_GetRoutePointCount(), 0);
  EXPECT_EQ(Stage_LoadStartPositions(&archive, "Rally\\UK02"), 0);
  EXPECT_EQ(Stage_HasStartPositions(), 0);
  Cleanup_Unwind(depth);
}

TEST_F(RouteTest, DirectionJoinsTheIncomingAndOutgoingSegments) {
  // Along +x to (20, 0), then along -z; a 300.0 segment would overflow unscaled squares.
  std::vector<CatPoint> points = fixtures::CatLine(3, 0, 0, 10, 0);
  points.push_back(CatPoint{U(20), 0, U(-10)});
  points.push_back(CatPoint{U(20), 0, U(-310)});
  Load(points);
  struct Case {
    int index;
    double x, z;
  };
  const double h = std::sqrt(0.5);
  const Case cases[] = {{0, 1, 0}, {1, 1, 0}, {2, h, -h}, {3, 0, -1}, {4, 0, -1}, {5, 0, 0}, {-1, 0, 0}};
  for (int pass = 0; pass < 2; ++pass) {  // the second pass answers from the cache
    for (const Case& c : cases) {
      SCOPED_TRACE(c.index);
      FxVector d{9, 9, 9};
      Stage_GetRouteDirectionAt(c.index, &d);
      EXPECT_NEAR(d.x, c.x * 65536, 64);
      EXPECT_NEAR(d.z, c.z * 65536, 64);
      EXPECT_EQ(d.y, 0);
    }
  }
}

TEST_F(RouteTest, ThreeLapsOfAHundredAndTwentyPointsReachTheWholeRaceAtThreeHundredAndSixty) {
  RallySession(3);
  Load(fixtures::CatCircle(120, 0, 0, 100));
  ASSERT_EQ(Stage_IsRouteLoop(), 1);
  EXPECT_EQ(Race_GetRaceRoutePoints(), 360);
  const double pi = std::acos(-1.0);
  auto at = [&](double step) {
    const double a = 2 * pi * step / 120;
    MoveTo(100 * std::cos(a), 100 * std::sin(a));
  };
  at(-0.3);
  Stage_SnapCarToRoute(&car_);
  EXPECT_EQ(Row().pointIndex, 0);
  EXPECT_EQ(Row().startPointIndex, 0);
  for (int k = 0; k < 360; ++k) {
    at(k + 0.5);
    Stage_UpdateCarRouteProgress(&car_);
    ASSERT_EQ(Row().pointsPassed, k + 1) << k;
    ASSERT_EQ(Row().pointIndex, (k + 1) % 120) << k;
    if (k == 118) {
      EXPECT_EQ(Stage_GetCarRaceProgress(&car_), 119 * 65536 / 360);
    }
    if (k == 358) {
      EXPECT_EQ(Stage_GetCarRaceProgress(&car_), 359 * 65536 / 360);
    }
  }
  EXPECT_EQ(Stage_GetCarRaceProgress(&car_), 65536);
  EXPECT_EQ(Row().pointCursor, 0);
  EXPECT_EQ(Row().backDistance, 0);
}

TEST_F(RouteTest, RaceShareFromPointsPassed) {
  RallySession(2);
  Load(fixtures::CatCircle(50, 0, 0, 40));  // 50 points, 2 laps: 100 to pass
  struct Case {
    int passed;
    int32_t share;
  };
  const Case cases[] = {{0, 0}, {25, 16384}, {99, 99 * 65536 / 100}, {100, 65536}, {140, 65536}, {-3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.passed);
    Stage_GetRouteProgress(0)->pointsPassed = c.passed;
    EXPECT_EQ(Stage_GetCarRaceProgress(&car_), c.share);
  }
  // A closed route loaded without laps has no race total: a negative count is 0.
  RallySession(0);
  Load(fixtures::CatCircle(50, 0, 0, 40));
  Stage_GetRouteProgress(0)->pointsPassed = -1;
  EXPECT_EQ(Stage_GetCarRaceProgress(&car_), 0);
}

TEST_F(RouteTest, OpenRouteForwardBackAndBeyondItsEnd) {
  // Ten points 10.0 apart along x; the last timing line on point 5 counts six.
  std::vector<CatPoint> points = fixtures::CatLine(10, 0, 0, 10, 0);
  points[0].flags = points[5].flags = fixtures::kCatTimingLine;
  Load(points);
  ASSERT_EQ(Stage_IsRouteLoop(), 0);

  // Before point 0 nothing moves.
  Step(-5, 0.5);
  EXPECT_EQ(Row().pointIndex, 0);
  EXPECT_EQ(Row().segmentFraction, 0);
  EXPECT_EQ(Row().pointsPassed, 0);

  struct Expect {
    double x;
    int index, passed, cursor;
    int32_t fraction;
  };
  const Expect forward[] = {
      {3, 1, 1, 1, 19660},   // 0.3 of the way from point 0 to point 1
      {12, 2, 2, 2, 13107},  // one point per step
      {25, 3, 3, 3, 32768},
      {95, 4, 4, 4, 425984},  // far ahead: still one point, 6.5 beyond point 3
  };
  for (const Expect& e : forward) {
    SCOPED_TRACE(e.x);
    Step(e.x, 0.5);
    EXPECT_EQ(Row().pointIndex, e.index);
    EXPECT_EQ(Row().pointsPassed, e.passed);
    EXPECT_EQ(Row().pointCursor, e.cursor);
    EXPECT_EQ(Row().segmentFraction, e.fraction);
  }
  for (int i = 0; i < 5; ++i) Step(95, 0.5);
  EXPECT_EQ(Row().pointIndex, 9);
  EXPECT_EQ(Row().pointsPassed, 9);
  // Past the file's last point: passed = counted points + 1, the cursor one beyond.
  Step(95, 0.5);
  EXPECT_EQ(Row().pointIndex, 9);
  EXPECT_EQ(Row().pointsPassed, 7);
  EXPECT_EQ(Row().pointCursor, 10);
  EXPECT_EQ(Stage_GetCarRaceProgress(&car_), 65536);

  // Reversing from x = 95 to 52: one point back per step, the back distance growing by
  // each 10.0 segment; the next forward step clears it.
  Step(52, 0.5);
  EXPECT_EQ(Row().pointIndex, 8);
  EXPECT_EQ(Row().pointsPassed, 6);
  EXPECT_NEAR(Row().backDistance, U(10), 256);
  Step(52, 0.5);
  Step(52, 0.5);
  EXPECT_EQ(Row().pointIndex, 6);
  EXPECT_EQ(Row().pointsPassed, 4);
  EXPECT_NEAR(Row().backDistance, U(30), 768);
  Step(52, 0.5);  // point 5 at 50.0 lies behind the car: no further step back
  EXPECT_EQ(Row().pointIndex, 6);
  EXPECT_EQ(Row().segmentFraction, 13107);
  Step(61, 0.5);
  EXPECT_EQ(Row().pointIndex, 7);
  EXPECT_EQ(Row().pointsPassed, 5);
  EXPECT_EQ(Row().backDistance, 0);
}

TEST_F(RouteTest, StepBackFromTheSecondToLastCountedPointSetsPassed) {
  // Six counted points; stepping back to point 4 from t = 5 = count - 1 sets passed to t - 1.
  std::vector<CatPoint> points = fixtures::CatLine(6, 0, 0, 10, 0);
  points[5].flags = fixtures::kCatTimingLine;
  points.push_back(CatPoint{U(60), 0, 0});
  Load(points);
  ASSERT_EQ(Race_GetRoutePointCount(), 6);
  Stage_SetCarRoutePoint(&car_, 5);
  Stage_GetRouteProgress(0)->pointsPassed = 11;
  Step(35, 0.5);
  EXPECT_EQ(Row().pointIndex, 4);
  EXPECT_EQ(Row().pointsPassed, 4);
}

TEST_F(RouteTest, ClosedRouteStepsBackAcrossPointZero) {
  Load(fixtures::CatCircle(24, 0, 0, 40));
  const double pi = std::acos(-1.0);
  auto at = [&](double step) {
    const double a = 2 * pi * step / 24;
    MoveTo(40 * std::cos(a), 40 * std::sin(a));
  };
  at(0.3);
  Stage_SnapCarToRoute(&car_);
  Stage_UpdateCarRouteProgress(&car_);  // past point 0: heads for point 1
  EXPECT_EQ(Row().pointIndex, 1);
  EXPECT_EQ(Row().pointsPassed, 1);
  at(-1.5);
  Stage_UpdateCarRouteProgress(&car_);
  EXPECT_EQ(Row().pointIndex, 0);
  EXPECT_EQ(Row().pointsPassed, 0);
  Stage_UpdateCarRouteProgress(&car_);  // from point 0 back onto the last point
  EXPECT_EQ(Row().pointIndex, 23);
  EXPECT_EQ(Row().pointsPassed, -1);
  EXPECT_EQ(Stage_GetCarRaceProgress(&car_), 0);
  // Halfway between points 22 and 23.
  EXPECT_NEAR(Row().segmentFraction, 32768, 2000);
}

TEST_F(RouteTest, SnapTakesTheNearestCountedPointWithinAHundred) {
  // Points at x = 0, 20, 40 and 60; the line on point 1 counts two points, which close
  // the route, and leaves an untimed tail.
  std::vector<CatPoint> points = fixtures::CatLine(4, 0, 0, 20, 0);
  points[1].flags = fixtures::kCatTimingLine;
  Load(points);
  ASSERT_EQ(Race_GetRoutePointCount(), 2);
  ASSERT_EQ(Stage_IsRouteLoop(), 1);
  struct Case {
    const char* name;
    double x, z;
    int index;
  };
  const Case cases[] = {
      {"near point 1", 18, 3, 1},
      {"halfway: the lower index", 10, 0, 0},
      {"points 2 and 3 are not counted", 60, 0, 1},
      {"100.0 away in z from both", 10, 100, -1},
      {"just under 100.0 away", 0, 99.99, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stage_ResetRouteProgress();
    Stage_GetRouteProgress(0)->pointIndex = Stage_GetRouteProgress(0)->startPointIndex = -1;
    MoveTo(c.x, c.z);
    Stage_SnapCarToRoute(&car_);
    EXPECT_EQ(Row().pointIndex, c.index);
    EXPECT_EQ(Row().startPointIndex, c.index);
  }
  // An open route is never snapped.
  Load(fixtures::CatLine(4, 0, 0, 30, 0));
  Stage_GetRouteProgress(0)->pointIndex = 3;
  MoveTo(0, 0);
  Stage_SnapCarToRoute(&car_);
  EXPECT_EQ(Row().pointIndex, 3);
}

TEST_F(RouteTest, NearestPointSearchReseatsALostCarAfterTwentySixSteps) {
  // Out along z = 0 to x = 200, back along z = 60: a car standing beside point 10 on
  // the way back neither passes point 10 nor has point 9 ahead of it.
  std::vector<CatPoint> points = fixtures::CatLine(21, 0, 0, 10, 0);
  const std::vector<CatPoint> back = fixtures::CatLine(21, 200, 60, -10, 0);
  points.insert(points.end(), back.begin(), back.end());
  points.back().flags = fixtures::kCatTimingLine;
  Load(points);
  ASSERT_EQ(Stage_GetRouteSearchLength(), 42);
  ASSERT_EQ(Stage_IsRouteLoop(), 0);
  Stage_SetCarRoutePoint(&car_, 10);
  MoveTo(100, 60);  // point 31
  for (int call = 1; call <= 25; ++call) {
    Stage_UpdateCarRouteProgress(&car_);
    ASSERT_EQ(Row().pointIndex, 10) << call;
  }
  EXPECT_EQ(Stage_GetRouteSearch(0)->callsSinceAdoption, 25);
  Stage_UpdateCarRouteProgress(&car_);
  EXPECT_EQ(Row().pointIndex, 31);
  EXPECT_EQ(Stage_GetRouteSearch(0)->callsSinceAdoption, 0);
  EXPECT_EQ(Row().pointsPassed, 0);

  // Cars beyond the local racers and challenge games do not search.
  car_.slot = 1;
  Stage_SetCarRoutePoint(&car_, 10);
  for (int call = 0; call < 30; ++call) Stage_UpdateCarRouteProgress(&car_);
  EXPECT_EQ(Row().pointIndex, 10);
  EXPECT_EQ(Stage_GetRouteSearch(1)->callsSinceAdoption, 0);
}

TEST_F(RouteTest, ResetReturnsToTheStartPointAndClearsTheSearch) {
  Load(fixtures::CatCircle(24, 0, 0, 40));
  RouteProgress* row = Stage_GetRouteProgress(1);
  *row = RouteProgress{7, 3, 12, 500, 9000, 8, 0};
  *Stage_GetRouteSearch(1) = RouteSearch{77, 5, 6, 9};
  EXPECT_EQ(Route_ResetCarProgress(1), 1);
  EXPECT_EQ(row->pointIndex, 3);
  EXPECT_EQ(row->startPointIndex, 3);
  EXPECT_EQ(row->pointsPassed, 0);
  EXPECT_EQ(row->backDistance, 0);
  EXPECT_EQ(row->pointCursor, 0);
  EXPECT_EQ(row->segmentFraction, 9000);
  EXPECT_EQ(Stage_GetRouteSearch(1)->bestDistance, 0u);
  EXPECT_EQ(Stage_GetRouteSearch(1)->callsSinceAdoption, 0);
  EXPECT_EQ(Route_ResetCarProgress(9), 9);
  EXPECT_EQ(Stage_GetRouteProgress(8), nullptr);
  EXPECT_EQ(Stage_GetRouteProgress(-1), nullptr);
  // A point outside the file is not taken.
  Stage_SetCarRoutePoint(&car_, 24);
  EXPECT_EQ(Stage_GetCarNearestRoutePoint(&car_), 0);
}

TEST_F(RouteTest, ATwoPointSegmentOfNoLengthGivesFractionZero) {
  std::vector<CatPoint> points = fixtures::CatLine(3, 0, 0, 10, 0);
  points[2] = points[1];
  Load(points);
  Stage_SetCarRoutePoint(&car_, 2);
  MoveTo(12, 0);
  Stage_UpdateCarSegmentFraction(&car_);
  EXPECT_EQ(Row().segmentFraction, 0);
}

}  // namespace
