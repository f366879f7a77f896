// The sample stage's trackside entries through the stage loader: the objects' tables,
// the knocked-object pool, the wall segments and the start gantry.
#include "race_test_support.h"
#include "fixtures/wall_files.h"
#include "support/support.h"

#include "hud/hud.h"
#include "race/route.h"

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
  EXPECT_EQ(gnTrackNodeCount, static_cast<int>(fixtures::SampleStageWalls().size())) << "the walls along the route";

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

}  // namespace
