// HUD groups rewritten from the 640 by 480 authoring screen into a view's real pixels,
// the menu's virtual sizes and the in-race overlay stretched back to the real screen.
#include <cmath>
#include <vector>

#include "../render/render_test_support.h"
#include "core/gameinfo.h"
#include "gfx/gfx_internal.h"  // the recorded logical size
#include "host/settings.h"
#include "ui/ui.h"

namespace {

// The view the layout call hands out: scaled from the screen size of the moment.
struct LayoutBox {
  float left, top, right, bottom;  // shares of the screen
};
LayoutBox gsBox{0, 0, 1, 1};
ViewRect gsRect{};
int gnLayoutCalls = 0;

const ViewRect* Layout(int) {
  ++gnLayoutCalls;
  const float w = static_cast<float>(gpDisplaySettings->width), h = static_cast<float>(gpDisplaySettings->height);
  gsRect = ViewRect{static_cast<int16_t>(gsBox.left * w), static_cast<int16_t>(gsBox.top * h),
                    static_cast<int16_t>((gsBox.right - gsBox.left) * w), static_cast<int16_t>((gsBox.bottom - gsBox.top) * h)};
  return &gsRect;
}

class UiScaleTest : public rendertest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Draw2D_InitSprites();
    Draw2D_InitTriangles();
    Screen(1920, 1080);
    gsBox = {0, 0, 1, 1};
    Settings("100", "16:9", "100");
  }
  void TearDown() override {
    UiScale_EndHud();
    UiScale_EndMenuOverlay();
    Settings("100", "16:9", "100");
    Screen(640, 480);
    DeviceTest::TearDown();
  }
  static void Screen(int w, int h) {
    gpDisplaySettings->width = w;
    gpDisplaySettings->height = h;
  }
  static void Settings(const char* hud, const char* aspect, const char* menu) {
    Config_SetStoreValue("video.hud_scale", hud);
    Config_SetStoreValue("video.hud_aspect", aspect);
    Config_SetStoreValue("video.menu_scale", menu);
  }
  static const SpriteQueueEntry& Sprite(int layer, int index) { return Draw2D_GetSpriteEntries(layer)[index]; }
  static void QueueSprite(int x, int y, int w, int h, int layer = 2) {
    const Draw2DRect source{0, 0, 8, 8}, dest{x, y, w, h};
    const int32_t centre[3] = {-1, -1, -1};
    Draw2D_QueueSprite(&source, &dest, nullptr, layer, 0, centre, nullptr, 0xFFFFFFFFu, 0);
  }
  // A thin triangle over [x0, x1] at height y, in list `list`.
  static void QueueSpan(float x0, float x1, float y, int list = 3) {
    const int32_t p[6] = {static_cast<int32_t>(x0 * 65536), static_cast<int32_t>(y * 65536),
                          static_cast<int32_t>(x1 * 65536), static_cast<int32_t>(y * 65536),
                          static_cast<int32_t>(x0 * 65536), static_cast<int32_t>((y + 1) * 65536)};
    Draw2D_QueueTriangle(p, 0xFFFFFFFFu, list);
  }
};

struct Dest {
  int x, y, w, h;
};
Dest DestOf(const SpriteQueueEntry& e) { return {e.dest[0], e.dest[1], e.dest[2], e.dest[3]}; }
bool operator==(const Dest& a, const Dest& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
std::ostream& operator<<(std::ostream& o, const Dest& d) {
  return o << "{" << d.x << ", " << d.y << ", " << d.w << ", " << d.h << "}";
}

TEST_F(UiScaleTest, GroupsAnchorToTheThirdOfTheViewThatHoldsTheirCentre) {
  // Each group is a sprite of the 640 by 480 layout; expected rectangles worked by hand
  // with scale min(real / 640, real / 480) and the real box narrowed to 16:9.
  const struct {
    int width, height;
    Dest group, expected;
  } cases[] = {
      // 1920 x 1080: scale 2.25, box 1920 wide. Bottom-right speedometer: right edge 640 -> 1920.
      {1920, 1080, {480, 360, 160, 120}, {1560, 810, 360, 270}},
      // Top-left: 10 x 2.25 = 22.5 rounds away from zero to 23; the far edge 67.5 to 68.
      {1920, 1080, {10, 10, 20, 20}, {23, 23, 45, 45}},
      // Centre: about the middle of the box, (300 - 320) x 2.25 = -45 from 960.
      {1920, 1080, {300, 220, 40, 40}, {915, 495, 90, 90}},
      // 2560 x 1080: the box narrows to 1920 wide, centred, from 320 to 2240.
      {2560, 1080, {480, 360, 160, 120}, {1880, 810, 360, 270}},
      {2560, 1080, {10, 10, 20, 20}, {343, 23, 45, 45}},
      {2560, 1080, {300, 220, 40, 40}, {1235, 495, 90, 90}},
      // 640 x 480: the identity.
      {640, 480, {480, 360, 160, 120}, {480, 360, 160, 120}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << DestOf(Sprite(2, 0)) << " " << c.group.x);
    Draw2D_InitSprites();
    Screen(c.width, c.height);
    UiScale_BeginHud(0, Layout);
    ASSERT_TRUE(UiScale_IsHudActive());
    EXPECT_EQ(gpDisplaySettings->width, 640) << "the HUD lays out on the authoring screen";
    QueueSprite(c.group.x, c.group.y, c.group.w, c.group.h);
    UiScale_EndHud();
    EXPECT_EQ(DestOf(Sprite(2, 0)), c.expected);
    EXPECT_EQ(gpDisplaySettings->width, c.width) << "the real size is back";
    EXPECT_EQ(gpDisplaySettings->height, c.height);
  }
}

TEST_F(UiScaleTest, EachApplyScalesOnlyWhatWasQueuedSinceTheLastOne) {
  UiScale_BeginHud(0, Layout);
  QueueSprite(10, 10, 20, 20);  // top left
  UiScale_ApplyHud();
  QueueSprite(480, 360, 160, 120);  // bottom right, in another layer
  QueueSprite(600, 10, 40, 20, 4);  // in the same group: the group's box decides
  UiScale_EndHud();
  EXPECT_EQ(DestOf(Sprite(2, 0)), (Dest{23, 23, 45, 45})) << "scaled once";
  // The second group spans (480, 10)-(640, 480): centre (560, 245) is right and middle,
  // y = 540 + (v - 240) x 2.25.
  EXPECT_EQ(DestOf(Sprite(2, 1)), (Dest{1560, 810, 360, 270}));
  EXPECT_EQ(DestOf(Sprite(4, 0)), (Dest{1830, 23, 90, 45}));
}

TEST_F(UiScaleTest, CentresAndEdgesLeftOfTheViewRoundHalvesAwayFromZero) {
  // 1920 x 1080, scale 2.25, a top-left group: v goes to v x 2.25. -22.5 rounds to -23,
  // 22.5 to 23 (width 46); a set centre moves with it (112.5 to 113), an unset one stays.
  Screen(1920, 1080);
  UiScale_BeginHud(0, Layout);
  const Draw2DRect source{0, 0, 8, 8}, dest{-10, -10, 20, 20};
  const int32_t centre[3] = {100, 50, 7};
  Draw2D_QueueSprite(&source, &dest, nullptr, 2, 90, centre, nullptr, 0xFFFFFFFFu, 0);
  QueueSprite(-10, -10, 20, 20);
  UiScale_EndHud();
  EXPECT_EQ(DestOf(Sprite(2, 0)), (Dest{-23, -23, 46, 46}));
  EXPECT_EQ(std::vector<int32_t>(Sprite(2, 0).centre, Sprite(2, 0).centre + 3), (std::vector<int32_t>{225, 113, 7}));
  EXPECT_EQ(DestOf(Sprite(2, 1)), (Dest{-23, -23, 46, 46}));
  EXPECT_EQ(std::vector<int32_t>(Sprite(2, 1).centre, Sprite(2, 1).centre + 3), (std::vector<int32_t>{-1, -1, -1}));
}

TEST_F(UiScaleTest, ThirdLinesCountAsCentre) {
  // Virtual view 600 wide (thirds at 200 and 400), real view 1200 by 960: scale 2.
  gsBox = {0, 0, 600.0f / 640.0f, 1};
  Screen(1280, 960);
  const struct {
    float from, to;
    float expected;  // the new first x
  } cases[] = {
      {189, 209, 378},  // centre 199: left anchor, 189 x 2
      {190, 210, 380},  // centre 200, on the left line: centre anchor, 600 + (190 - 300) x 2
      {390, 410, 780},  // centre 400, on the right line: still centre
      {391, 411, 782},  // centre 401: right anchor, 1200 - (600 - 391) x 2
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    Draw2D_InitTriangles();
    UiScale_BeginHud(0, Layout);
    QueueSpan(c.from, c.to, 240);
    UiScale_EndHud();
    EXPECT_FLOAT_EQ(Draw2D_GetTriangleVertices(3)[0].x, c.expected);
  }
}

TEST_F(UiScaleTest, AspectSettingNarrowsTheBoxOrSpreadsOverTheView) {
  const struct {
    const char* aspect;
    int right;  // where a right-anchored group ends on a 1920 by 1080 view
  } cases[] = {
      {"16:9", 1920}, {"4:3", 1680}, {"1:1", 1680}, {"full", 1920}, {"", 1920}, {"0:1", 1920}, {"21:9", 1920},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.aspect);
    Draw2D_InitSprites();
    Settings("100", c.aspect, "100");
    UiScale_BeginHud(0, Layout);
    QueueSprite(480, 360, 160, 120);
    UiScale_EndHud();
    EXPECT_EQ(Sprite(2, 0).dest[0] + Sprite(2, 0).dest[2], c.right);
  }
  float ratio = 0;
  EXPECT_EQ(UiScale_ParseAspect("3:4", &ratio), 1);
  EXPECT_FLOAT_EQ(ratio, 4.0f / 3.0f) << "never narrower than 4:3";
  EXPECT_EQ(UiScale_ParseAspect("-16:9", &ratio), 0);
}

TEST_F(UiScaleTest, HudScaleSetsTheSizeAndZeroKeepsThePixelLayout) {
  Settings("50", "16:9", "100");
  UiScale_BeginHud(0, Layout);
  QueueSprite(480, 360, 160, 120);
  UiScale_EndHud();
  // Scale 1.125: bottom right stays at (1920, 1080), 180 by 135 large.
  EXPECT_EQ(DestOf(Sprite(2, 0)), (Dest{1740, 945, 180, 135}));

  Draw2D_InitSprites();
  Settings("0", "16:9", "100");
  gnLayoutCalls = 0;
  UiScale_BeginHud(0, Layout);
  EXPECT_FALSE(UiScale_IsHudActive());
  EXPECT_EQ(gnLayoutCalls, 1) << "the view is still laid out on the real screen";
  EXPECT_EQ(gpDisplaySettings->width, 1920);
  QueueSprite(480, 360, 160, 120);
  UiScale_ApplyHud();
  UiScale_EndHud();
  EXPECT_EQ(DestOf(Sprite(2, 0)), (Dest{480, 360, 160, 120}));
  EXPECT_EQ(UiScale_BeginVirtualScreen(), 0);
}

TEST_F(UiScaleTest, VirtualScreenAndHudPassNeverStack) {
  ASSERT_EQ(UiScale_BeginVirtualScreen(), 1);
  EXPECT_EQ(gpDisplaySettings->width, 640);
  UiScale_BeginHud(0, Layout);
  EXPECT_FALSE(UiScale_IsHudActive());
  EXPECT_EQ(UiScale_BeginVirtualScreen(), 1) << "already set: nothing more is saved";
  UiScale_EndVirtualScreen();
  EXPECT_EQ(gpDisplaySettings->width, 1920);
  UiScale_EndVirtualScreen();
  EXPECT_EQ(gpDisplaySettings->width, 1920);
}

TEST_F(UiScaleTest, MenuSizesFollowTheMenuScale) {
  const struct {
    int width, height;
    const char* scale;
    int vw, vh;
  } cases[] = {
      {1920, 1080, "100", 853, 480},  // 480 high; 1920 x 480 / 1080 = 853.3
      {1920, 1080, "200", 640, 360},  // 240 high would be narrower than 640: ceil(1080 x 640 / 1920)
      {640, 480, "100", 640, 480},
      {2560, 1080, "100", 1138, 480},
      {1920, 1080, "0", 1920, 1080},  // off
      {0, 1080, "100", 0, 1080},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.scale);
    Settings("100", "16:9", c.scale);
    int vw = -1, vh = -1;
    UiScale_ComputeMenuSize(c.width, c.height, &vw, &vh);
    EXPECT_EQ(vw, c.vw);
    EXPECT_EQ(vh, c.vh);
  }
  EXPECT_EQ(UiScale_GetMaxMenuScale(), 133) << "75 x 1920 / 1080";
  Screen(640, 480);
  EXPECT_EQ(UiScale_GetMaxMenuScale(), 100);
}

TEST_F(UiScaleTest, OverlayIsStretchedBackToTheRealScreen) {
  UiScale_BeginMenuOverlay();
  ASSERT_TRUE(UiScale_IsOverlayActive());
  EXPECT_EQ(gpDisplaySettings->width, 853);
  EXPECT_EQ(gpDisplaySettings->height, 480);
  QueueSprite(100, 100, 10, 10);
  QueueSpan(426.5f, 853, 0);
  UiScale_EndMenuOverlay();
  // x factor 1920 / 853, y factor 2.25: 225.09 -> 225, 247.6 -> 248.
  EXPECT_EQ(DestOf(Sprite(2, 0)), (Dest{225, 225, 23, 23}));
  EXPECT_NEAR(Draw2D_GetTriangleVertices(3)[1].x, 1920.0f, 0.01f);
  EXPECT_EQ(gpDisplaySettings->width, 1920);

  // Refused inside a HUD pass: primitives stay at real size.
  Draw2D_InitSprites();
  UiScale_BeginHud(0, Layout);
  UiScale_BeginMenuOverlay();
  EXPECT_FALSE(UiScale_IsOverlayActive());
  UiScale_EndHud();
  // Nothing to do where the menu's size is the screen's.
  Screen(640, 480);
  UiScale_BeginMenuOverlay();
  EXPECT_FALSE(UiScale_IsOverlayActive());
}

// Menu scaling puts the virtual screen into the display settings for the outermost
// Begin/End pair only, maps it onto the window through the logical size and tells the
// 2D flush real / virtual pixels (1080 / 480); suspending shows the real screen.
TEST_F(UiScaleTest, MenuScalingNestsAndSwapsTheScreenSize) {
  GameInfo_SetScreenWidth(800);  // the small art: a 640 by 480 authoring screen
  GameInfo_SetScreenHeight(600);
  struct Step {
    const char* what;
    void (*change)();
    int width, height, logicalWidth, depth;
    float scale;
  } const steps[] = {
      {"begin", UiScale_BeginMenu, 853, 480, 853, 1, 2.25f},
      {"suspend", UiScale_SuspendMenu, 1920, 1080, 0, 1, 1.0f},
      {"resume", UiScale_ResumeMenu, 853, 480, 853, 1, 2.25f},
      {"nested begin", UiScale_BeginMenu, 853, 480, 853, 2, 2.25f},
      {"nested end", UiScale_EndMenu, 853, 480, 853, 1, 2.25f},
      {"end", UiScale_EndMenu, 1920, 1080, 0, 0, 1.0f},
      {"end without begin", UiScale_EndMenu, 1920, 1080, 0, 0, 1.0f},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    EXPECT_EQ(gpDisplaySettings->width, s.width);
    EXPECT_EQ(gpDisplaySettings->height, s.height);
    EXPECT_EQ(gsGfxState.logicalWidth, s.logicalWidth);
    EXPECT_EQ(UiScale_GetMenuDepth(), s.depth);
    EXPECT_EQ(gfMenuPixelScale, s.scale);
    EXPECT_EQ(Draw2D_GetMenuPixelScale(), s.scale);
  }

  // Where the virtual screen would be the real one, nothing is scaled.
  Screen(640, 480);
  UiScale_BeginMenu();
  EXPECT_EQ(UiScale_GetMenuDepth(), 0);
  EXPECT_EQ(gsGfxState.logicalWidth, 0);
  UiScale_EndMenu();
}

// The large art is authored for 1024 by 768: menus then keep that height, at the
// window's aspect (1920 x 768 / 1080 = 1365.3), and the HUD lays out on it.
TEST_F(UiScaleTest, LargeDisplaysUseTheLargeAuthoringScreen) {
  GameInfo_SetScreenWidth(1000);
  GameInfo_SetScreenHeight(1080);
  int vw = 0, vh = 0;
  UiScale_ComputeMenuSize(1920, 1080, &vw, &vh);
  EXPECT_EQ(vw, 853) << "under 1024 in the game info: the small art";
  GameInfo_SetScreenWidth(1024);
  UiScale_ComputeMenuSize(1920, 1080, &vw, &vh);
  EXPECT_EQ(vw, 1365);
  EXPECT_EQ(vh, 768);
  // 768 high would be narrower than 1024: ceil(1024 x 1024 / 1280) = 820 high, and
  // 1280 x 820 / 1024 = 1025 wide.
  UiScale_ComputeMenuSize(1280, 1024, &vw, &vh);
  EXPECT_EQ(vw, 1025);
  EXPECT_EQ(vh, 820);
  UiScale_BeginHud(0, Layout);
  EXPECT_EQ(gpDisplaySettings->width, 1024);
  EXPECT_EQ(gpDisplaySettings->height, 768);
  UiScale_EndHud();
  GameInfo_SetScreenWidth(640);
  GameInfo_SetScreenHeight(480);
}

// A display-mode change made while scaled (the video options) keeps its new size; the
// logical size and the pixel scale still go back.
TEST_F(UiScaleTest, AModeChangeWhileScaledKeepsItsSize) {
  GameInfo_SetScreenWidth(1920);
  GameInfo_SetScreenHeight(1080);
  ASSERT_EQ(UiScale_GetMenuDepth(), 0);
  UiScale_BeginMenu();
  GameInfo_SetScreenWidth(800);
  GameInfo_SetScreenHeight(600);
  Screen(800, 600);
  UiScale_EndMenu();
  EXPECT_EQ(gpDisplaySettings->width, 800);
  EXPECT_EQ(gpDisplaySettings->height, 600);
  EXPECT_EQ(gsGfxState.logicalWidth, 0);
  EXPECT_EQ(gfMenuPixelScale, 1.0f);
  GameInfo_SetScreenWidth(640);
  GameInfo_SetScreenHeight(480);
}

}  // namespace
