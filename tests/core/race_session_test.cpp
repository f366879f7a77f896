// Race-side operations of the session: camera modes by race state and the timing
// section of a route position.
#include <gtest/gtest.h>

#include "core/sequence.h"
#include "top/game.h"
#include "race/race.h"
#include "render/camera_internal.h"
#include "render/render.h"

namespace {

TEST(RaceSessionOps, CameraModesFollowTheCameraLayerExceptChaseDuringTheReplay) {
  RaceSession* rs = Session_GetRaceSession();
  const RaceSession saved = *rs;
  rs->machine.slotCount = 2;
  Seq_SetState(&rs->slots[0], 4, 0);
  Seq_SetState(&rs->slots[1], 10, 0);
  // The in-car view needs the followed car's cockpit: player 1 has one, player 0 none.
  SceneNode cockpit{};
  SceneNode* const savedRoots[2] = {gaInCarCockpitRoots[0], gaInCarCockpitRoots[1]};
  gaInCarCockpitRoots[0] = nullptr;
  gaInCarCockpitRoots[1] = &cockpit;
  struct Case {
    int player, mode, expected;
  } cases[] = {{0, 1, 1}, {0, 2, 1}, {1, 2, 0}, {1, 1, 1}, {0, 4, 1},  {0, 5, 1},
               {0, 6, 0}, {0, 10, 0}, {0, 0, 0}, {0, 3, 0}, {1, 3, 1}, {5, 2, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(Cam_IsModeOfferedInRace(c.player, c.mode), c.expected) << c.player << "/" << c.mode;
  gaInCarCockpitRoots[0] = savedRoots[0];
  gaInCarCockpitRoots[1] = savedRoots[1];
  *rs = saved;
}

TEST(RaceSessionOps, TimingSectionFindsTheLineAndTheFractionToTheNext) {
  Stage_SetTimingLineCount(3);
  Stage_SetTimingLinePosition(0, 10 << 16);
  Stage_SetTimingLinePosition(1, 20 << 16);
  Stage_SetTimingLinePosition(2, 40 << 16);
  struct Case {
    int route, hundredths, line;
    int32_t fraction;
  } cases[] = {
      {10, 0, 0, 0},         // on the first line
      {15, 0, 0, 0x8000},    // halfway to the second
      {12, 50, 0, 0x4000},   // hundredths count as part of a point
      {30, 0, 1, 0x8000},
      {40, 0, 2, 0},         // the last line
      {90, 0, 2, 0},         // beyond it
      {5, 0, 2, 0},          // before the first line
  };
  for (const Case& c : cases) {
    int line = -5;
    int32_t fraction = -5;
    Session_GetTimingSection(&line, &fraction, c.route, c.hundredths);
    EXPECT_EQ(line, c.line) << c.route << "." << c.hundredths;
    EXPECT_EQ(fraction, c.fraction) << c.route << "." << c.hundredths;
  }
  Stage_SetTimingLineCount(0);
  int line = -5;
  int32_t fraction = -5;
  Session_GetTimingSection(&line, &fraction, 3, 0);
  EXPECT_EQ(line, 0);
  EXPECT_EQ(fraction, 0);
  for (int i = 0; i < 3; ++i) Stage_SetTimingLinePosition(i, 0);
}

}  // namespace

namespace {

TEST(RaceSessionPreview, CameraTenUnitsBehindTheOriginUnderItsOwnRoot) {
  SceneNode* camera = Session_SetupPreviewCamera();
  ASSERT_NE(camera, nullptr);
  ASSERT_NE(camera->parent, nullptr);
  EXPECT_EQ(camera->position[0], 0);
  EXPECT_EQ(camera->position[2], -10 * 0x10000);
  EXPECT_NE(camera->parent->flags & 0x10, 0) << "the root is never culled";
  EXPECT_EQ(gnProjectionFarFx, 0xFA0000);
  Scene_DeleteNode(camera->parent);
}

}  // namespace
