// The race frame's overlays: the loading screen's bar and its fade, the split-screen
// divider, the view rectangles of the players, race-time text and the start board.
#include <string>
#include <vector>

#include "../render/render_test_support.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "hud/hud.h"
#include "ui/ui.h"

namespace {

struct Box {
  float left, top, right, bottom;
  uint32_t argb;
};
bool operator==(const Box& a, const Box& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom && a.argb == b.argb;
}
std::ostream& operator<<(std::ostream& o, const Box& b) {
  return o << "{" << b.left << ", " << b.top << ", " << b.right << ", " << b.bottom << ", " << std::hex << b.argb
           << std::dec << "}";
}

// Each queued rectangle (two triangles) of a list.
std::vector<Box> Rects(int list) {
  std::vector<Box> out;
  const GfxScreenVertex* v = Draw2D_GetTriangleVertices(list);
  for (int t = 0; t + 1 < Draw2D_GetQueuedTriangleCount(list); t += 2)
    out.push_back({v[t * 3].x, v[t * 3].y, v[t * 3 + 1].x, v[t * 3 + 2].y, v[t * 3].diffuse});
  return out;
}

// A rectangle as Draw2D_QueueRect lays it: pixel centres on whole coordinates.
Box Cells(int x, int y, int w, int h, uint32_t argb) {
  return {static_cast<float>(x), static_cast<float>(y), x + w - 0.5f, y + h - 0.5f, argb};
}

class RaceFrameTest : public rendertest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Draw2D_InitSprites();
    Draw2D_InitTriangles();
    Session_SetLocalRacerCount(1);
  }
  void TearDown() override {
    Session_SetLocalRacerCount(1);
    GameInfo_SetSplitHorizontal(0);
    gpDisplaySettings->width = 640;
    gpDisplaySettings->height = 480;
    DeviceTest::TearDown();
  }
};

TEST_F(RaceFrameTest, LoadingBarLightsTheSegmentsBelowThePercentage) {
  RaceRender_QueueLoadingBar(45, 255);
  const std::vector<Box> rects = Rects(1);
  ASSERT_EQ(rects.size(), 11u);
  // At 640 by 480: 8-pixel squares 3 apart from x = 498, y = 434; 9, 18, 27 and 36 are
  // below 45, segment 4's 45 is not.
  for (int c = 0; c < 11; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(rects[c], Cells(498 + 11 * c, 434, 8, 8, c < 4 ? 0xFFFFFFFFu : 0xFFBDB6BDu));
  }
  const struct {
    int percent;
    int lit;
  } cases[] = {{0, 0}, {9, 0}, {10, 1}, {45, 4}, {91, 10}, {99, 10}, {100, 11}, {150, 11}};
  for (const auto& c : cases) {
    int lit = 0;
    for (int s = 0; s < kLoadingSegments; ++s) lit += RaceRender_IsLoadingSegmentLit(c.percent, s);
    EXPECT_EQ(lit, c.lit) << c.percent << " percent";
  }
}

TEST_F(RaceFrameTest, LoadingBarFollowsTheScreenSizeAndAlpha) {
  gpDisplaySettings->width = 1920;
  gpDisplaySettings->height = 1080;
  RaceRender_QueueLoadingBar(100, 128);
  const std::vector<Box> rects = Rects(1);
  ASSERT_EQ(rects.size(), 11u);
  // Side 1920 / 80 = 24, gap 9: from 1848 - 90 - 264 = 1494; y = 434 x 1080 / 480 = 976.
  EXPECT_EQ(rects[0], Cells(1494, 976, 24, 24, 0x80FFFFFFu));
  EXPECT_EQ(rects[10], Cells(1494 + 330, 976, 24, 24, 0x80FFFFFFu));
}

TEST_F(RaceFrameTest, LoadingScreenFadesOutOverTwoSeconds) {
  const struct {
    uint32_t elapsed;
    int alpha;
  } cases[] = {{0, 255}, {24, 255}, {25, 255}, {26, 254}, {125, 128}, {224, 2}, {225, -1}, {100000, -1}};
  for (const auto& c : cases) EXPECT_EQ(RaceRender_LoadingFadeAlpha(c.elapsed), c.alpha) << c.elapsed;
}

TEST_F(RaceFrameTest, PlayersShareTheScreenByTheSplitSetting) {
  const struct {
    int racers, horizontal, player;
    ViewRect expected;
  } cases[] = {
      {1, 0, 0, {0, 0, 640, 480}},   {1, 1, 1, {0, 0, 640, 480}},   {2, 1, 0, {0, 0, 640, 240}},
      {2, 1, 1, {0, 240, 640, 240}}, {2, 0, 0, {0, 0, 320, 480}},   {2, 0, 1, {320, 0, 320, 480}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.racers << " racers, split " << c.horizontal << ", player " << c.player);
    Session_SetLocalRacerCount(c.racers);
    GameInfo_SetSplitHorizontal(c.horizontal);
    const ViewRect* r = Hud_LayoutPlayerViewport(c.player);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->x, c.expected.x);
    EXPECT_EQ(r->y, c.expected.y);
    EXPECT_EQ(r->width, c.expected.width);
    EXPECT_EQ(r->height, c.expected.height);
    EXPECT_EQ(r, Cam_GetViewRect(c.player)) << "kept as the view's rectangle";
  }
}

TEST_F(RaceFrameTest, DividerIsOneBlackPixelAlongTheSecondView) {
  const ViewRect bottom{0, 240, 640, 240}, right{320, 0, 320, 480};
  RaceRender_QueueDivider(&bottom, 1);
  RaceRender_QueueDivider(&right, 0);
  const std::vector<Box> rects = Rects(2);
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0], Cells(0, 240, 640, 1, 0xFF000000u));
  EXPECT_EQ(rects[1], Cells(320, 0, 1, 480, 0xFF000000u));
}

TEST(RaceTimeText, MinutesSecondsAndHundredths) {
  const struct {
    int32_t time;
    const char* prefix;
    const char* text;
  } cases[] = {
      {-1, "+", "+--:--.--"}, {-1, nullptr, "--:--.--"}, {0, nullptr, "00:00.00"},
      {75456, "-", "-12:34.56"}, {5999, "", "00:59.99"},  {630001, nullptr, "05:00.01"},  // minutes wrap at 100
  };
  for (const auto& c : cases) {
    char text[32];
    RaceTime_Format(text, sizeof text, c.time, c.prefix);
    EXPECT_STREQ(text, c.text) << c.time;
  }
}

TEST(CountdownBoard, FramesShowTheDigitsDarkInTheLitBlock) {
  auto count = [](int frame, int value) {
    int n = 0;
    for (int r = 0; r < 20; ++r)
      for (int c = 0; c < 33; ++c) n += Hud_GetCountdownCell(frame, r, c) == value;
    return n;
  };
  // The block: rows 1-19 by columns 8-25, less its four corners.
  EXPECT_EQ(count(0, 2), 19 * 18 - 4);
  EXPECT_EQ(count(6, 1), 19 * 18 - 4);
  // Dark cells of each digit, summed from its rows by hand.
  const int digitCells[5] = {62, 147, 140, 96, 145};
  for (int frame = 1; frame <= 5; ++frame) {
    EXPECT_EQ(count(frame, 1), 19 * 18 - 4 - digitCells[frame - 1]) << frame;
    EXPECT_EQ(count(frame, 2), 0) << frame;
  }
  EXPECT_EQ(Hud_GetCountdownCell(1, 3, 8 + 7), 0) << "the top of the 1";
  EXPECT_EQ(Hud_GetCountdownCell(1, 3, 8 + 6), 1);
  EXPECT_EQ(Hud_GetCountdownCell(4, 6, 8 + 3), 0) << "the 4's left stroke";
  EXPECT_EQ(Hud_GetCountdownCell(4, 12, 8 + 3), 1);
  EXPECT_EQ(Hud_GetCountdownCell(0, 0, 16), 0) << "row 0 is dark";
  EXPECT_EQ(Hud_GetCountdownCell(0, 1, 8), 0) << "rounded corner";
  EXPECT_EQ(Hud_GetCountdownCell(0, 2, 8), 2);
  EXPECT_EQ(Hud_GetCountdownCell(7, 5, 16), 0);
}

TEST_F(RaceFrameTest, CountdownBoardSitsHighOrCentredOnASplitScreen) {
  Hud_DrawCountdownBoard(6);
  std::vector<Box> rects = Rects(3);
  ASSERT_EQ(rects.size(), 1u + 19 * 18 - 4);
  // 640 by 480: cells 6 apart, 4 large; the background at (320 - 54, 30), 120 by 125.
  EXPECT_EQ(rects[0], Cells(266, 30, 120, 125, 0xFF000000u));
  EXPECT_EQ(rects[1], Cells(320 + 6 * (9 - 16), 30 + 6, 4, 4, 0xFFFFB200u)) << "row 1 starts at column 9";
  Draw2D_InitTriangles();
  Session_SetLocalRacerCount(2);
  Hud_DrawCountdownBoard(0);
  rects = Rects(3);
  ASSERT_FALSE(rects.empty());
  EXPECT_EQ(rects[0].top, 184.0f) << "(480 - 120) / 2 + 4";
  EXPECT_EQ(rects[1].argb, 0xFF99FF00u);
}

}  // namespace
