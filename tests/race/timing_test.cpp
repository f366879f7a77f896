// The timing walk along the route: lines built per kind of race, the walk's direction
// and laps across point 0, finishing, and the lap modes' line 0.
#include <gtest/gtest.h>

#include <vector>

#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "fixtures/fixtures.h"
#include "fixtures/route_files.h"
#include "gfx/device/device.h"
#include "race/race.h"
#include "race/route.h"
#include "render/render.h"

namespace {

using fixtures::CatPoint;

class TimingTest : public ::testing::Test {
 protected:
  void SetUp() override { Math_BuildTables(); }
  void TearDown() override {
    Stage_SetRoute(nullptr, 0, nullptr);
    GameInfo_SetGameMode(0);
    Session_UpdateModeFlags();
  }
  void Load(int gameMode, const std::vector<CatPoint>& points) {
    GameInfo_SetNetworkGame(0);
    GameInfo_SetGameMode(gameMode);
    Session_SetStage(0);
    Session_SetLocalRacerCount(1);
    Session_SetLapCount(3);
    Session_UpdateModeFlags();
    image_ = fixtures::BuildCat(points);
    ASSERT_EQ(Stage_SetRoute(image_.data(), image_.size(), "timing.cat"), 1);
    RaceClock_InitStage();
  }
  std::vector<int> Lines() {
    std::vector<int> out;
    for (int i = 0; i < Stage_GetTimingLineCount(); ++i) out.push_back(Stage_GetTimingLinePosition(i) >> 16);
    return out;
  }
  fixtures::Bytes image_;
};

TEST_F(TimingTest, LinesByKindOfRace) {
  std::vector<CatPoint> points = fixtures::CatLine(1000, 0, 0, 1, 0);
  points[0].flags = points[300].flags = points[999].flags = fixtures::kCatTimingLine;
  Load(0, points);  // a rally stage: the flagged points, the last one the finish
  EXPECT_EQ(Lines(), (std::vector<int>{0, 300, 999}));
  EXPECT_EQ(Stage_GetFinishLineIndex(), 2);
  EXPECT_EQ(RaceClock_IsClosedRoute(), 0);
  Load(6, points);  // a challenge game: four even lines, the finish line 0 again
  EXPECT_EQ(Lines(), (std::vector<int>{0, 250, 500, 750}));
  EXPECT_EQ(Stage_GetFinishLineIndex(), 4);
  EXPECT_EQ(RaceClock_IsClosedRoute(), 1);
  Load(0, fixtures::CatLine(30, 0, 0, 1, 0));  // no flagged point
  EXPECT_EQ(Lines(), std::vector<int>{});
  EXPECT_EQ(Stage_GetFinishLineIndex(), -1);
  RaceClock_InitCar(0, 1);
  EXPECT_EQ(RaceClock_GetTiming(0)->targetLine, -1);
  RaceClock_MoveCar(0, 20);
  EXPECT_EQ(RaceClock_GetTiming(0)->finished, 0);
  EXPECT_EQ(RaceClock_GetTiming(0)->progress, 20);
}

TEST_F(TimingTest, ASingleLineOnARallyStageFinishesAtTheFirstMove) {
  std::vector<CatPoint> points = fixtures::CatLine(30, 0, 0, 1, 0);
  points[12].flags = fixtures::kCatTimingLine;
  Load(0, points);
  RaceClock_InitCar(0, 1);
  RaceClock_MoveCar(0, 1);
  EXPECT_EQ(RaceClock_GetTiming(0)->finished, 1);
}

TEST_F(TimingTest, ClosedWalkDirectionAndLapsAcrossPointZero) {
  Load(6, fixtures::CatCircle(200, 0, 0, 300));
  struct Case {
    const char* name;
    int from, lap, target;
    int progress, lapAfter, lapDone;
  };
  const Case cases[] = {
      {"190 to 5: forward over point 0", 190, 0, 5, 15, 1, 1},
      {"10 to 70: read as backward over point 0", 10, 1, 70, -140, 0, 0},
      {"10 to 59: forward", 10, 0, 59, 49, 0, 0},
      {"60 to 10: backward", 60, 0, 10, -50, 0, 0},
      {"60 to 9: forward over point 0", 60, 0, 9, 149, 1, 1},
      {"lap 999 wraps to 0", 199, 999, 0, 1, 0, 1},
      {"lap -1 stays", 0, -1, 199, -1, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RaceClock_InitCar(0, 1);
    CarTiming* t = RaceClock_GetTiming(0);
    t->routePoint = static_cast<int16_t>(c.from);
    t->routeLap = static_cast<int16_t>(c.lap);
    t->nextLap = 5;  // keeps the line tests out of the way
    RaceClock_MoveCar(0, c.target);
    EXPECT_EQ(t->progress, c.progress);
    EXPECT_EQ(t->routeLap, c.lapAfter);
    EXPECT_EQ(t->routeLapDone, c.lapDone);
    EXPECT_EQ(t->routePoint, c.target);
    EXPECT_EQ(t->moved, 1);
    EXPECT_EQ(t->bestProgress, c.progress > 0 ? c.progress : 0);
  }
}

TEST_F(TimingTest, LapModesCountLineZeroOnlyAfterTheLastLine) {
  Load(7, fixtures::CatCircle(200, 0, 0, 300));  // a challenge time trial: endless laps
  EXPECT_EQ(Lines(), (std::vector<int>{0, 50, 100, 150}));
  struct Case {
    const char* name;
    int line;
    int lineZero;
  };
  const Case cases[] = {{"from line 3", 3, 1}, {"line 3 skipped", 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RaceClock_InitCar(0, 1);
    CarTiming* t = RaceClock_GetTiming(0);
    EXPECT_EQ(t->targetLap, 1000);
    t->routePoint = 195;
    t->routeLap = 0;
    t->line = static_cast<int16_t>(c.line);
    t->nextLine = static_cast<int16_t>((c.line + 1) % 4);
    RaceClock_MoveCar(0, 2);
    EXPECT_EQ(t->lineZeroCrossed, c.lineZero);
    EXPECT_EQ(t->line, 0);
    EXPECT_EQ(t->nextLine, 1);
    EXPECT_EQ(t->lineCrossed, 1);
    EXPECT_EQ(t->finished, 0);
  }
}

TEST_F(TimingTest, ATickFollowsThePointBeforeTheRouteCursor) {
  Load(6, fixtures::CatCircle(200, 0, 0, 300));
  RouteProgress* row = Stage_GetRouteProgress(0);
  row->pointIndex = 0;
  RaceClock_InitCar(0, 1);  // before point 0: on the last point, lap -1
  CarTiming* t = RaceClock_GetTiming(0);
  EXPECT_EQ(t->routePoint, 199);
  EXPECT_EQ(t->routeLap, -1);
  row->pointCursor = 1;
  RaceClock_BeginCarTick(0);
  EXPECT_EQ(t->routePoint, 0);
  EXPECT_EQ(t->routeLap, 0);
  EXPECT_EQ(t->routeLapDone, 1);
  RaceClock_BeginCarTick(0);  // no move: the per-tick flags are cleared
  EXPECT_EQ(t->routeLapDone, 0);
  EXPECT_EQ(t->moved, 0);
  t->finished = 1;  // a finished record is no longer moved
  row->pointCursor = 40;
  RaceClock_BeginCarTick(0);
  EXPECT_EQ(t->routePoint, 0);
}

}  // namespace

namespace {

// Points hand their view distances to a local racer's view: forward a point's own pair,
// backward the pair of the point behind it; the far value caps the distance the near
// value and the setting give.
TEST_F(TimingTest, RoutePointsSetTheLocalViewsDistances) {
  constexpr int32_t kUnit = 65536;
  std::vector<CatPoint> points = fixtures::CatLine(30, 0, 0, 1, 0);
  points[29].flags = fixtures::kCatTimingLine;
  points[5].pairA[0] = 100 * kUnit;  // near
  points[5].pairA[1] = 400 * kUnit;  // far
  points[5].pairB[0] = 30 * kUnit;
  points[10].pairA[1] = 150 * kUnit;
  GameInfo_SetDrawDistance(3);  // the limit is twice the near value
  const DisplaySettings saved = *gpDisplaySettings;
  gpDisplaySettings->requestedDrawDistance = gpDisplaySettings->maximumDrawDistance = 0;
  Load(0, points);
  Cam_SetDrawDistance(0, 7);
  Cam_SetDrawDistance(1, 7);
  RaceClock_InitCar(0, 1);
  EXPECT_EQ(Cam_GetDrawDistance(0), 7) << "point 0 carries no distances";
  struct Step {
    int target;
    int32_t view, nearValue, farValue;
  };
  const Step steps[] = {
      {6, 200 * kUnit, 100 * kUnit, 400 * kUnit},  // point 5: far, then near x 2
      {12, 150 * kUnit, 100 * kUnit, 150 * kUnit},  // point 10: the nearer far value
      {4, 60 * kUnit, 30 * kUnit, 150 * kUnit},    // back onto point 4: point 5's pair B
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.target);
    RaceClock_MoveCar(0, s.target);
    EXPECT_EQ(Cam_GetDrawDistance(0), s.view);
    EXPECT_EQ(gpDisplaySettings->requestedDrawDistance, s.nearValue);
    EXPECT_EQ(gpDisplaySettings->maximumDrawDistance, s.farValue);
  }
  // Car 1 is no local racer: its walk leaves every view alone.
  RaceClock_InitCar(1, 1);
  RaceClock_MoveCar(1, 6);
  EXPECT_EQ(Cam_GetDrawDistance(1), 7);
  EXPECT_EQ(gpDisplaySettings->requestedDrawDistance, 30 * kUnit);
  *gpDisplaySettings = saved;
  GameInfo_SetDrawDistance(0);
}

// The setting scales the near value by 0.5 at level 0 up to 5.0 at level 9 (hand-worked:
// 1 + the level's factor, factors -0.5 to 4.0 in steps of 0.5), rounded to 16.16.
TEST(ScaledDrawDistance, FollowsTheSettingsFactor) {
  const DisplaySettings saved = *gpDisplaySettings;
  struct Row {
    int level;
    int32_t requested, scaled;
  } rows[] = {
      {0, 100 << 16, 50 << 16}, {1, 100 << 16, 100 << 16}, {3, 100 << 16, 200 << 16}, {9, 100 << 16, 500 << 16},
      {0, 3, 2},                {12, 100 << 16, 500 << 16}, {9, 0x7FFFFFFF, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.level);
    GameInfo_SetDrawDistance(r.level);
    gpDisplaySettings->requestedDrawDistance = r.requested;
    EXPECT_EQ(View_GetScaledDrawDistance(), r.scaled);
  }
  *gpDisplaySettings = saved;
  GameInfo_SetDrawDistance(0);
}

}  // namespace
