// The sample stage's trackside entries through the stage loader: the objects' tables,
// the knocked-object pool, the wall segments and the start gantry.
#include "race_test_support.h"
#include "fixtures/race_files.h"
#include "support/support.h"

#include "hud/hud.h"
#include "race/route.h"
#include "render/render.h"

#include <cmath>

namespace {

using racetest::RaceTest;

TEST_F(RaceTest, SampleStageLoadsItsTracksideObjectsAndGantry) {
  const testsupport::LogCapture log;
  ASSERT_TRUE(RunUntilMode(7));
  // Both containers hold objects and no node: loaded, not refused.
  EXPECT_EQ(log.Text().find("container was refused"), std::string::npos) << log.Text();
  // The post knocks over, the sign stands; the static model's objects carry no tables.
  int knockable = 0, fixed = 0, count = 0;
  for (int cell = 0; cell < gnStageCellCount; ++cell) {
    if (Stage_GetCellKnockableObjects(cell, &count)) knockable += count;
    if (Stage_GetCellFixedObjects(cell, &count)) fixed += count;
  }
  EXPECT_EQ(knockable, 1);
  EXPECT_EQ(fixed, 1);
  EXPECT_EQ(Trackside_GetModelCount(), 1);
  for (int i = 0; i < kKnockedObjectCount; ++i) {
    const KnockedObject* k = Trackside_GetKnockedObject(i);
    ASSERT_NE(k->node, nullptr) << i;
    EXPECT_EQ(k->node->localMatrix[13], -655360000) << "hidden 10000.0 down";
  }
  EXPECT_EQ(Trackside_GetKnockedCount(), 0);
  EXPECT_EQ(gnTrackNodeCount, static_cast<int>(fixtures::SampleArcadeWalls().size())) << "the walls along the route";

  const StartLightsState* lights = StartLights_Get();
  EXPECT_TRUE(lights->enabled);
  EXPECT_EQ(lights->layout, 0);
  EXPECT_EQ(lights->count, 7);
  // Light 0 at (-1.72 x 2, 3.75, -0.9) of the gantry: its row 0 runs along -z, row 2 along +x.
  // The unit rows come from the table square root: a part in 65536 may be missing.
  EXPECT_NEAR(lights->position[0].x, (16 << 16) - 58982, 2);
  EXPECT_NEAR(lights->position[0].y, 246022, 2);
  EXPECT_NEAR(lights->position[0].z, 2 * 112787, 4);
  EXPECT_NE(lights->textures[0], nullptr);
  EXPECT_NE(lights->textures[1], nullptr);
  EXPECT_EQ(lights->state, 6);

  // The race keeps a world-sprite batch of its own, which the gantry's glows are drawn with.
  WorldSpriteDesc glow{};
  Render_SetSpriteExtents(&glow, 1 << 16, 1 << 16);
  const int queued = Render_GetQueuedSpriteCount();
  Render_AddSprite(&glow, lights->textures[0]);
  EXPECT_EQ(Render_GetQueuedSpriteCount(), queued + 1);
}

// The TV cameras film the route: from every route point the camera the race cuts to (the
// nearest) stands close enough for a car there to fill part of its picture.
TEST_F(RaceTest, SampleStageTvCamerasStandAlongTheRoute) {
  ASSERT_TRUE(RunUntilMode(7));
  ASSERT_GT(Trackside_GetCount(), 0);
  ASSERT_GT(Race_GetRoutePointCount(), 1);
  for (int p = 0; p < Race_GetRoutePointCount(); ++p) {
    FxVector at{};
    Race_GetRoutePoint(p, &at);
    const TracksideCamera* cam = Trackside_GetRecord(Trackside_FindNearest(&at));
    const double dx = (cam->position.x - at.x) / 65536.0, dz = (cam->position.z - at.z) / 65536.0;
    const double away = std::sqrt(dx * dx + dz * dz);
    EXPECT_LT(away, 30.0) << "route point " << p << " at " << at.x / 65536.0 << ", " << at.z / 65536.0;
    // Within the camera's reach, so it follows the car rather than staring ahead.
    EXPECT_LT(away, cam->range / 65536.0) << p;
  }
}

}  // namespace
