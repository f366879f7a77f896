// View rectangles of one and two players and the projection of a view.
#include <gtest/gtest.h>

#include <string>

#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "gfx/device/device.h"
#include "host/clock.h"
#include "host/settings.h"
#include "render/camera_internal.h"

namespace {

// Checks the camera's view rectangles and projection scales against numbers worked out beforehand.
// The fixture fixes the screen, field of view, player count and game mode, and replaces the host
// clock with a hand-set tick counter. Each test changes some of these globals, then calls the
// camera functions and compares. Teardown puts back the saved display and game settings, because
// that state is shared by the whole program.
uint32_t gnFakeTicks = 0;
uint32_t FakeTicks() { return gnFakeTicks; }
const TimeSource kFakeClock{FakeTicks, nullptr, 0, nullptr};

class ViewLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Math_BuildTables();
    saved_ = gsDisplaySettings;
    savedInfo_ = gsGameInfo;
    Config_SetStoreValue("video.fov", "70");
    // The scale is cached after its first read, so a new setting counts only after this reset.
    Cam_ResetFovCache();
    Session_SetLocalRacerCount(1);
    GameInfo_SetTakeTurns(0);
    GameInfo_SetGameMode(1);
    GameInfo_SetSplitHorizontal(0);
    gsGameInfo.bonusActive = 0;
    Screen(640, 480);
    for (CameraView& v : gaCameraViews) {
      v.renderZoom = kCamZoom;
      v.renderNear = kFxOne;
      v.drawDistance = 400 << 16;
      // Clears the easing state an earlier test may have left, so the first projection takes the
      // requested distance.
      v.easedFar = 0;
      v.lastFrameMs = 0;
    }
    // Must precede SetTime, which samples the installed clock.
    Host_SetTimeSource(&kFakeClock);
    SetTime(1000);
  }
  void TearDown() override {
    Host_SetTimeSource(nullptr);
    gsDisplaySettings = saved_;
    gsGameInfo = savedInfo_;
    Session_SetLocalRacerCount(0);
    Cam_ResetFovCache();
  }
  // Writes the settings only. The rectangles need a Cam_LayoutViews afterwards, while the
  // projection picks up the new size by itself.
  static void Screen(int w, int h) {
    gsDisplaySettings.width = w;
    gsDisplaySettings.height = h;
  }
  // Moves the ticks and the frame time together; easing runs on the latter.
  static void SetTime(uint32_t ms) {
    gnFakeTicks = ms;
    Host_UpdateFrameTime();
  }
  struct Scales {
    int32_t x, y, far;
  };
  static Scales Project(int view = 0) {
    Scales s{};
    Cam_ComputeProjection(view, &s.x, &s.y, &s.far);
    return s;
  }
  DisplaySettings saved_{};
  GameInfo savedInfo_{};
};

TEST_F(ViewLayoutTest, FiveRectanglesHalveTowardsZero) {
  Screen(641, 481);
  Cam_LayoutViews();
  struct Row {
    int index, x, y, w, h;
  };
  // Odd sizes round down: 641 / 2 = 320, so the right half ends at 640 and the last column belongs
  // to neither side.
  const Row rows[] = {{0, 0, 0, 641, 481}, {1, 0, 0, 641, 240}, {2, 0, 240, 641, 240},
                      {3, 0, 0, 320, 481}, {4, 320, 0, 320, 481}};
  for (const Row& r : rows) {
    SCOPED_TRACE("entry " + std::to_string(r.index));
    const ViewRect* v = Cam_GetLayoutRect(r.index);
    EXPECT_EQ(v->x, r.x);
    EXPECT_EQ(v->y, r.y);
    EXPECT_EQ(v->width, r.w);
    EXPECT_EQ(v->height, r.h);
  }
  EXPECT_EQ(Cam_GetViewRect(0)->width, 641);
}

TEST_F(ViewLayoutTest, PlayersTakeTheirHalves) {
  struct Row {
    int racers, horizontal, player;
    const ViewRect* want;
  };
  Cam_LayoutViews();
  // Pointers are compared, so a player must get the layout entry itself, not an equal copy. With
  // one racer the split flag is ignored.
  const Row rows[] = {{1, 1, 0, Cam_GetLayoutRect(0)}, {2, 1, 0, Cam_GetLayoutRect(1)},
                      {2, 1, 1, Cam_GetLayoutRect(2)}, {2, 0, 0, Cam_GetLayoutRect(3)},
                      {2, 0, 1, Cam_GetLayoutRect(4)}};
  for (const Row& r : rows) {
    SCOPED_TRACE("racers " + std::to_string(r.racers) + " horizontal " + std::to_string(r.horizontal) + " player " +
                 std::to_string(r.player));
    Session_SetLocalRacerCount(r.racers);
    GameInfo_SetSplitHorizontal(r.horizontal);
    EXPECT_EQ(Cam_GetPlayerRect(r.player), r.want);
  }
}

TEST_F(ViewLayoutTest, FieldOfViewScaleIsClampedAndReadOnce) {
  struct Row {
    const char* fov;
    int32_t scale;
  };
  // The scale is inverse to the angle: 70 x 161218 and 150 x 75235 both give about 11285250.
  // Angles clamp to 30 to 150, so 10 gives the scale of 30.
  const Row rows[] = {{"70", 161218}, {"10", 376175}, {"200", 75235}, {"30", 376175}, {"150", 75235}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.fov);
    Config_SetStoreValue("video.fov", r.fov);
    Cam_ResetFovCache();
    EXPECT_EQ(Cam_GetFovScale(), r.scale);
  }
  Config_SetStoreValue("video.fov", "70");
  EXPECT_EQ(Cam_GetFovScale(), 75235);  // the setting is not read again
}

TEST_F(ViewLayoutTest, ScalesFollowScreenSplitAndMirror) {
  Scales s = Project();
  EXPECT_EQ(s.x, 153155);
  EXPECT_EQ(s.y, 209581);
  Screen(1280, 720);
  // A wider screen shrinks only x: 153155 x (4/3) / (16/9) is about 114867.
  EXPECT_EQ(Project().x, 114867);
  EXPECT_EQ(Project().y, 209581);

  Screen(640, 480);
  Session_SetLocalRacerCount(2);
  GameInfo_SetSplitHorizontal(1);
  s = Project();
  EXPECT_EQ(s.x, 153155);
  // Each half has half the height, so y doubles; the side-by-side split doubles x instead.
  EXPECT_EQ(s.y, 2 * 209581);
  GameInfo_SetSplitHorizontal(0);
  s = Project();
  EXPECT_EQ(s.x, 2 * 153155);
  EXPECT_EQ(s.y, 209581);

  Session_SetLocalRacerCount(1);
  gsGameInfo.bonusActive = 1 << 2;
  EXPECT_EQ(Project().x, -153155);
}

TEST_F(ViewLayoutTest, ChampionshipEndKeepsFarAt150UnlessMirrored) {
  GameInfo_SetGameMode(0);
  Session_SetRally(8);
  Session_SetStage(11);
  gaCameraViews[0].drawDistance = 100 << 16;
  EXPECT_EQ(Project().far, 150 << 16);
  gaCameraViews[0].drawDistance = 200 << 16;
  // Without this the distance would ease from the previous 150 rather than take the new request.
  Cam_ResetProjectionEase(0);
  EXPECT_EQ(Project().far, 200 << 16);
  gsGameInfo.bonusActive = 1 << 2;
  gaCameraViews[0].drawDistance = 100 << 16;
  Cam_ResetProjectionEase(0);
  EXPECT_EQ(Project().far, 100 << 16);
  // TearDown does not reset rally and stage, so the test does.
  Session_SetRally(0);
  Session_SetStage(0);
}

TEST_F(ViewLayoutTest, FarDistanceEasesByFrameTime) {
  CameraView& v = gaCameraViews[0];
  v.drawDistance = 400 << 16;
  EXPECT_EQ(Project().far, 400 << 16);  // the first projection takes the request
  v.drawDistance = 1000 << 16;
  // The step is the gap times the remaining distance over the gap plus 500: 100 / (100 + 500)
  // here, 250 / (250 + 500) next.
  SetTime(1100);
  // 400 + 100 x 600 / 600 = 500
  EXPECT_EQ(Project().far, 500 << 16);
  // A gap of exactly 250 ms still eases; the 251 ms one below jumps.
  SetTime(1350);
  // 500 + 250 x 500 / 750, integer division of the 16.16 difference
  const int64_t expect = (500LL << 16) + 250LL * ((1000LL - 500) << 16) / 750;
  EXPECT_EQ(Project().far, expect);
  SetTime(1601);  // a gap over 250 ms jumps to the request
  EXPECT_EQ(Project().far, 1000 << 16);
  // The other view eases on its own.
  gaCameraViews[1].drawDistance = 50 << 16;
  EXPECT_EQ(Project(1).far, 50 << 16);
}

TEST_F(ViewLayoutTest, SetupHandsTheProjectionToTheDevice) {
  gaCameraViews[0].drawDistance = 321 << 16;
  Cam_SetupProjection(0);
  EXPECT_EQ(gnProjectionFarFx, 321 << 16);
}

}  // namespace
