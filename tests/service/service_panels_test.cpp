// The service panels and the rally map on the recorded 2D queue: the service clock
// following the time left, the gradients, the slider marker, the temperature bar, the
// map's zoom, fades and ripple, the day's sections, and the stage facts beside the map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../render/render_test_support.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "fixtures/fixtures.h"
#include "fixtures/font_files.h"
#include "fixtures/race_files.h"
#include "fixtures/service_files.h"
#include "gfx/device/device.h"
#include "host/archive.h"
#include "render/draw2d.h"
#include "service/service_internal.h"
#include "service/service_panels.h"
#include "ui/ui.h"

namespace {

constexpr int32_t kOne = 0x10000;

class PanelQueue : public rendertest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Draw2D_InitSprites();
    Draw2D_InitTriangles();
    gpDisplaySettings->width = 640;
    gpDisplaySettings->height = 480;
    savedState_ = gsServiceState;
    ServiceSlots_ShowAll();
  }
  void TearDown() override {
    gsServiceState = savedState_;
    DeviceTest::TearDown();
  }
  ServiceState savedState_{};
};

struct Box {
  float left, top, right, bottom;
  uint32_t argb;
};
std::vector<Box> Rects(int list) {
  std::vector<Box> out;
  const GfxScreenVertex* v = Draw2D_GetTriangleVertices(list);
  for (int t = 0; t + 1 < Draw2D_GetQueuedTriangleCount(list); t += 2)
    out.push_back({v[t * 3].x, v[t * 3].y, v[t * 3 + 1].x, v[t * 3 + 2].y, v[t * 3].diffuse});
  return out;
}

// A drop of 12000 hundredths runs down over two frames of 6000; a rise the same way up.
TEST_F(PanelQueue, ServiceClockFollowsTheTimeLeftBySixThousandAFrame) {
  gsServiceState.playerCount = gsServiceState.playersLeft = 1;
  struct Case {
    int32_t shown, remaining;
    std::vector<int32_t> frames;
  } cases[] = {
      {360000, 348000, {354000, 348000, 348000}},
      {348000, 360000, {354000, 360000, 360000}},
      {360000, 357000, {357000, 357000}},
      {0, 360000, {6000, 12000}},
  };
  for (const Case& c : cases) {
    gsServiceState.shownServiceTime = c.shown;
    gsServiceState.serviceTimeLeft[0] = c.remaining;
    for (size_t f = 0; f < c.frames.size(); ++f) {
      Service_DrawTimeBox();
      EXPECT_EQ(gsServiceState.shownServiceTime, c.frames[f]) << c.shown << " -> " << c.remaining << " frame " << f;
    }
  }
}

// The damage bar's 21 strips (half 10): the first is colour A, strip 10 exactly B and the
// last C; between them t = i / 10 in 16.16 and the channel's integer part, worked by hand:
// strip 3, t 19660: 174 - 87 x 0.29999 = 147.9, 201 - 53 t = 185.1, 101 + 95 t = 129.5;
// strip 5, t 0.5: 130.5, 174.5, 148.5. The edges are 28 + (327 x 65536 / 21) x (i + 1) >> 16
// (1020489 a strip), so strip 6 ends at 136 and the last at 354.
TEST_F(PanelQueue, GradientStripsRunThroughTheMiddleColour) {
  Service_DrawDamageBar(0, 0);
  const std::vector<Box> bar = Rects(2);
  ASSERT_GE(bar.size(), 21u);
  EXPECT_EQ(bar[0].argb, 0xFFAEC965u);   // 174, 201, 101
  EXPECT_EQ(bar[3].argb, 0xFF93B981u);   // 147, 185, 129
  EXPECT_EQ(bar[5].argb, 0xFF82AE94u);   // 130, 174, 148
  EXPECT_EQ(bar[10].argb, 0xFF5794C4u);  // 87, 148, 196
  EXPECT_EQ(bar[20].argb, 0xFFC161A0u);  // 193, 97, 160
  EXPECT_FLOAT_EQ(bar[0].left, 28);
  // A rectangle's right vertices stand half a pixel inside its right edge.
  EXPECT_FLOAT_EQ(bar[6].right + 0.5f, 136);
  EXPECT_FLOAT_EQ(bar[7].left, 136);
  EXPECT_FLOAT_EQ(bar[20].right + 0.5f, 354);
}

// A channel below 1.0 is 0 and one above 254 is 255: four strips (half 2), strip 1 at
// t 0.5 from (254, 1, 0) to (255, 0, 3) is 254.5, 0.5 and 1.5. One strip is colour A
// whole; none draws nothing.
TEST_F(PanelQueue, GradientChannelsAreKeptToAByte) {
  Service_DrawGradientBar(0, 0, 400, 10, 4, 0xFE0100FFu, 0xFF0003FFu, 0u);
  std::vector<Box> bar = Rects(2);
  ASSERT_EQ(bar.size(), 4u);
  EXPECT_EQ(bar[1].argb, 0xFFFF0001u);
  Draw2D_FlushTriangles(2);
  Service_DrawGradientBar(0, 0, 400, 10, 1, 0x102030FFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
  bar = Rects(2);
  ASSERT_EQ(bar.size(), 1u);
  EXPECT_EQ(bar[0].argb, 0xFF102030u);
  EXPECT_FLOAT_EQ(bar[0].right + 0.5f, 400);
  Draw2D_FlushTriangles(2);
  Service_DrawGradientBar(0, 0, 400, 10, 0, 0u, 0u, 0u);
  EXPECT_TRUE(Rects(2).empty());
}

// Value v of n at 28 + v x 309 / (n - 1): the last one flush with the bar's right end
// (337 + 18 = 355).
TEST(ServicePanels, SliderMarkerSpreadsOverThreeHundredAndNineUnits) {
  struct Case {
    int v, n, x;
  } cases[] = {{0, 7, 28}, {1, 7, 79}, {6, 7, 337}, {2, 5, 182}, {3, 5, 259}, {4, 5, 337}, {5, 11, 182}, {10, 11, 337}};
  for (const Case& c : cases) EXPECT_EQ(Service_SliderMarkerX(c.v, c.n), c.x) << c.v << " of " << c.n;
}

// Each row's arrow sits at the list's left edge, moved up 6 pixels from the row's middle
// (y0 + 24 i + 12): the highlighted row's arrow is Ar_640A, the others Ar_640D. A list whose
// icon slot has not started shows none.
TEST_F(PanelQueue, RowArrowsMarkTheHighlightedRow) {
  const ServicePanelTextures saved = gsServicePanelTextures;
  TextureSurface lit{}, plain{};
  lit.width = plain.width = 12;
  lit.height = plain.height = 10;
  gsServicePanelTextures = ServicePanelTextures{};
  gsServicePanelTextures.arrows[0] = &lit;
  gsServicePanelTextures.arrows[1] = &plain;
  Service_DrawItemList(3, 1, 3, 240, 215, 1);
  const SpriteQueueEntry* e = Draw2D_GetSpriteEntries(2);
  ASSERT_EQ(Draw2D_GetQueuedSpriteCount(2), 3);
  const TextureSurface* expected[3] = {&plain, &lit, &plain};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(e[i].texture, expected[i]) << i;
    EXPECT_EQ(e[i].dest[0], 240) << i;
    EXPECT_EQ(e[i].dest[1], 221 + 24 * i) << i;
    EXPECT_EQ(e[i].dest[2], 12) << i;
    EXPECT_EQ(e[i].dest[3], 10) << i;
  }
  Draw2D_InitSprites();
  gaServiceTextSlots[1].mode = 0;
  Service_DrawItemList(3, 1, 3, 240, 215, 1);
  EXPECT_EQ(Draw2D_GetQueuedSpriteCount(2), 0);
  gsServicePanelTextures = saved;
}

// Icons stand 6 (arrow), 9 (tick, cross, box) and 8 (damage) pixels above the row's
// middle, and 10, 14 and 13 with the large texture set: a width of 1024 or more whose
// 1024-texel textures fit the device.
TEST_F(PanelQueue, LargeTextureSetLiftsTheRowIconsFurther) {
  EXPECT_EQ(Service_RowIconLift(kServiceIconArrow, 0), 6);
  EXPECT_EQ(Service_RowIconLift(kServiceIconMark, 0), 9);
  EXPECT_EQ(Service_RowIconLift(kServiceIconDamage, 0), 8);
  EXPECT_EQ(Service_RowIconLift(kServiceIconArrow, 1), 10);
  EXPECT_EQ(Service_RowIconLift(kServiceIconMark, 1), 14);
  EXPECT_EQ(Service_RowIconLift(kServiceIconDamage, 1), 13);
  const ServicePanelTextures saved = gsServicePanelTextures;
  const int32_t savedWidth = GameInfo_GetScreenWidth();
  const auto savedCaps = gsDeviceCaps;
  TextureSurface arrow{};
  arrow.width = arrow.height = 12;
  gsServicePanelTextures = ServicePanelTextures{};
  gsServicePanelTextures.arrows[0] = gsServicePanelTextures.arrows[1] = &arrow;
  gsDeviceCaps.minTextureWidth = gsDeviceCaps.minTextureHeight = 1;
  struct Case {
    int32_t gameWidth, maxTexture;
    int lift;
  } cases[] = {{1024, 2048, 10}, {1023, 2048, 6}, {1280, 512, 6}, {640, 2048, 6}};
  for (const Case& c : cases) {
    Draw2D_InitSprites();
    GameInfo_SetScreenWidth(c.gameWidth);
    gsDeviceCaps.maxTextureWidth = gsDeviceCaps.maxTextureHeight = c.maxTexture;
    Service_DrawItemList(2, 0, 3, 240, 215, 1);  // the screen stays 640 by 480 units
    ASSERT_EQ(Draw2D_GetQueuedSpriteCount(2), 2) << c.gameWidth;
    EXPECT_EQ(Draw2D_GetSpriteEntries(2)[1].dest[1], 215 + 24 + 12 - c.lift) << c.gameWidth << " " << c.maxTexture;
  }
  GameInfo_SetScreenWidth(savedWidth);
  gsDeviceCaps = savedCaps;
  gsServicePanelTextures = saved;
}

// The banner at (450, 111), 161 by 55, through slot 2: up to half-way a 2-wide strip of
// height 55 (2f)^2 centred on the banner, then widening as 161 (2f - 1)^2 at full height.
TEST_F(PanelQueue, BannerGrowsFromAStripThenWidens) {
  const ServicePanelTextures saved = gsServicePanelTextures;
  TextureSurface banner{};
  banner.width = 64;
  banner.height = 22;
  gsServicePanelTextures = ServicePanelTextures{};
  gsServicePanelTextures.banner = &banner;
  struct Case {
    int mode;
    int32_t fraction;
    int16_t dest[4];
  } cases[] = {
      {1, kOne / 4, {529, 132, 2, 13}},       // 55 x 0.25 = 13.75
      {1, kOne * 3 / 4, {510, 111, 40, 55}},  // 161 x 0.25 = 40.25
      {2, 0, {450, 111, 161, 55}},
  };
  for (const Case& c : cases) {
    Draw2D_InitSprites();
    gaServiceTextSlots[2].mode = c.mode;
    gaServiceTextSlots[2].fraction = c.fraction;
    Service_AnimateBanner(450, 111, 161, 55);
    ASSERT_EQ(Draw2D_GetQueuedSpriteCount(2), 1) << c.fraction;
    const SpriteQueueEntry& e = Draw2D_GetSpriteEntries(2)[0];
    EXPECT_EQ(e.texture, &banner);
    EXPECT_EQ(e.source[2], 64);
    EXPECT_EQ(e.source[3], 22);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(e.dest[k], c.dest[k]) << c.fraction << " " << k;
  }
  gsServicePanelTextures = saved;
}

TEST_F(PanelQueue, SetUpMarkerIsQueuedAtItsValue) {
  Service_DrawSetupSlider(0, 1, 3);  // gear ratios, five positions
  const std::vector<Box> boxes = Rects(2);
  ASSERT_EQ(boxes.size(), 2u);  // the frame and the marker
  EXPECT_FLOAT_EQ(boxes[1].left, 259);
  EXPECT_FLOAT_EQ(boxes[1].top, 353);
}

// On the last stage of a day with two sections shown, the second is the next day's first:
// choosing it shows no marker of its own and nothing to zoom into, while the day's section
// keeps its orange outline where the table puts it (rally 2, stage 3: (219, 135)).
TEST_F(PanelQueue, NextDaysSectionHasNoMarkerAndDoesNotZoom) {
  Math_BuildTables();
  const RallyMapState saved = gsRallyMap;
  gsRallyMap = RallyMapState{};
  Session_SetRally(2);
  Session_SetStage(3);
  RallyMap_SetDay();
  RallyMap_InitSections(2, 1000);
  ASSERT_EQ(RallyMap_SelectSection(1, 1010), 1);
  RallyMap_ToggleZoom(1010);
  EXPECT_EQ(gsRallyMap.sections[1].animating, 0);
  RallyMap_Animate(1100);
  EXPECT_EQ(gsRallyMap.sections[1].zoom, 0);
  RallyMap_DrawMarkers();
  const std::vector<Box> rects = Rects(2);
  ASSERT_EQ(rects.size(), 4u);  // one outline, no filled marker, no ripple
  for (const Box& b : rects) EXPECT_EQ(b.argb, 0xFFF35C00u);
  EXPECT_FLOAT_EQ(rects[0].left, 28 + 219);
  EXPECT_FLOAT_EQ(rects[0].top, 114 + 135);
  // Back on the day's own section the marker is filled and rippling again.
  Draw2D_InitTriangles();
  ASSERT_EQ(RallyMap_SelectSection(0, 1200), 1);
  RallyMap_DrawMarkers();
  EXPECT_EQ(Rects(2).size(), 1u + 4u + 4u);
  gsRallyMap = saved;
}

// p = 0 below -19, (t x 937 + 18740) / 65536 up to 49, 1.0 from 50: x = 28 + 256 p.
TEST(RallyMap, TemperatureSitsAlongTheBar) {
  struct Case {
    int t;
    int32_t p;
    int x;
  } cases[] = {{-40, 0, 28}, {-20, 0, 28}, {-19, 937, 31}, {0, 18740, 101}, {15, 32795, 156},
               {49, 64653, 280}, {50, kOne, 284}, {90, kOne, 284}};
  for (const Case& c : cases) {
    EXPECT_EQ(RallyMap_TemperatureFraction(c.t), c.p) << c.t;
    EXPECT_EQ(28 + ((256 * static_cast<int64_t>(RallyMap_TemperatureFraction(c.t))) >> 16), c.x) << c.t;
  }
}

class RallyMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Math_BuildTables();  // the square roots of the ease
    saved_ = gsRallyMap;
    gsRallyMap = RallyMapState{};
    Session_SetRally(2);
    Session_SetStage(1);
    RallyMap_SetDay();
    RallyMap_InitSections(2, 1000);
  }
  void TearDown() override { gsRallyMap = saved_; }
  RallyMapSection& Selected() { return gsRallyMap.sections[gsRallyMap.selected]; }
  RallyMapState saved_{};
};

TEST_F(RallyMapTest, SectionsTakeTheDayFromTheNextStage) {
  struct Case {
    int rally, stage, count;
    int day, dayCount;
    int stages[2];
    int shown[2];
  } cases[] = {
      {2, 1, 2, 0, 4, {1, 2}, {1, 1}},
      {3, 9, 2, 8, 3, {9, 10}, {1, 1}},   // the super-special stage of an odd rally is the third section
      {2, 8, 2, 8, 2, {8, 9}, {1, 1}},
      {2, 10, 1, 8, 2, {10, 0}, {0, 0}},  // no stage 10 in an even rally
      // The last stage of a day with two sections: the second is the next day's first,
      // with neither map nor marker, and nothing is read past the day's four sections.
      {2, 3, 2, 0, 4, {3, 4}, {1, 0}},
      {5, 7, 2, 4, 4, {7, 8}, {1, 0}},
      {2, 9, 2, 8, 2, {9, 10}, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("rally " + std::to_string(c.rally) + " stage " + std::to_string(c.stage));
    gsRallyMap = RallyMapState{};
    Session_SetRally(c.rally);
    Session_SetStage(c.stage);
    RallyMap_SetDay();
    RallyMap_InitSections(c.count, 0);
    EXPECT_EQ(gsRallyMap.dayFirst, c.day);
    EXPECT_EQ(gsRallyMap.dayCount, c.dayCount);
    for (int o = 0; o < c.count; ++o) {
      const RallyMapSection& s = gsRallyMap.sections[o];
      EXPECT_EQ(s.stage, c.stages[o]) << o;
      EXPECT_EQ(s.shown, c.shown[o]) << o;
      EXPECT_EQ(s.texture, nullptr);
      if (!s.shown) {
        EXPECT_EQ(s.marker[2], 0) << o;
        continue;
      }
      EXPECT_EQ(s.marker[0], 28 + gaRallyMapMarkers[c.rally][c.stages[o]][0]);
      EXPECT_EQ(s.marker[1], 114 + gaRallyMapMarkers[c.rally][c.stages[o]][1]);
      EXPECT_EQ(s.marker[2], 10);
      EXPECT_EQ(s.marker[3], 9);
    }
  }
}

// One full zoom takes 50 hundredths, with a square-root ease: halfway through the time
// the zoom stands at sqrt(0.5).
TEST_F(RallyMapTest, ZoomTakesFiftyHundredths) {
  RallyMap_ToggleZoom(2000);
  EXPECT_EQ(Selected().animating, 1);
  EXPECT_EQ(RallyMap_SelectSection(1, 2000), 0) << "inputs stay off while zooming";
  RallyMap_Animate(2025);
  EXPECT_NEAR(Selected().zoom, 46341, 64);
  EXPECT_EQ(Selected().overlayFade, 0);
  RallyMap_Animate(2049);
  EXPECT_EQ(Selected().animating, 1);
  EXPECT_LT(Selected().zoom, kOne);
  RallyMap_Animate(2050);
  EXPECT_EQ(Selected().animating, 0);
  EXPECT_EQ(Selected().zoom, kOne);
  // The whole panel, then the overlay over 50 hundredths and the inset over 100 more.
  EXPECT_EQ(Selected().current[0], 28);
  EXPECT_EQ(Selected().current[3], 246);
  RallyMap_Animate(2075);
  EXPECT_EQ(Selected().overlayFade, kOne / 2);
  EXPECT_EQ(Selected().insetFade, 0);
  RallyMap_Animate(2100);
  EXPECT_EQ(Selected().overlayFade, kOne);
  RallyMap_Animate(2150);
  EXPECT_EQ(Selected().insetFade, kOne / 2);
  // Confirming again zooms out the whole way, in 50 hundredths.
  RallyMap_ToggleZoom(3000);
  RallyMap_Animate(3049);
  EXPECT_GT(Selected().zoom, 0);
  EXPECT_EQ(Selected().overlayFade, 0);
  RallyMap_Animate(3050);
  EXPECT_EQ(Selected().zoom, 0);
  EXPECT_EQ(Selected().current[2], 10);
}

// Reversing halfway through the time: from sqrt(0.5) back to 0 takes sqrt(0.5) x 50,
// about 35.4 hundredths.
TEST_F(RallyMapTest, HalfFinishedZoomReversesFromWhereItStands) {
  RallyMap_ToggleZoom(2000);
  RallyMap_Animate(2025);
  const int32_t mid = Selected().zoom;
  RallyMap_ToggleZoom(2025);
  EXPECT_EQ(Selected().zoomStart, mid);
  EXPECT_EQ(Selected().zoomTarget, 0);
  EXPECT_EQ(Selected().zoomDuration, mid * 50);
  RallyMap_Animate(2025 + 35);
  EXPECT_EQ(Selected().animating, 1);
  EXPECT_GT(Selected().zoom, 0);
  RallyMap_Animate(2025 + 36);
  EXPECT_EQ(Selected().animating, 0);
  EXPECT_EQ(Selected().zoom, 0);
  // Back on item 0 does nothing once out.
  RallyMap_ZoomOut(2100);
  EXPECT_EQ(Selected().animating, 0);
}

// Choosing the other stage while zoomed in shows it zoomed in; the ripple restarts.
TEST_F(RallyMapTest, OtherStageKeepsTheZoom) {
  RallyMap_ToggleZoom(2000);
  RallyMap_Animate(2050);
  ASSERT_EQ(RallyMap_SelectSection(1, 2100), 1);
  EXPECT_EQ(gsRallyMap.selected, 1);
  EXPECT_EQ(gsRallyMap.sections[1].zoom, kOne);
  EXPECT_EQ(gsRallyMap.sections[0].zoom, 0);
  EXPECT_EQ(gsRallyMap.selectionTime, 2100);
  EXPECT_EQ(gsRallyMap.ripple, 0);
}

// The section already selected is left as it is; from or to no section (-1) nothing is
// exchanged, but the selection still moves and its time is stamped.
TEST_F(RallyMapTest, ExchangingTheSelectionWithNoSectionSwapsNoZoom) {
  RallyMap_ToggleZoom(2000);
  RallyMap_Animate(2050);
  RallyMap_ExchangeSelection(0, 2200);
  EXPECT_EQ(gsRallyMap.selectionTime, 1000);
  RallyMap_ExchangeSelection(-1, 2300);
  EXPECT_EQ(gsRallyMap.selected, -1);
  EXPECT_EQ(gsRallyMap.sections[0].zoom, kOne);
  RallyMap_ExchangeSelection(1, 2400);
  EXPECT_EQ(gsRallyMap.selected, 1);
  EXPECT_EQ(gsRallyMap.sections[1].zoom, 0);
  EXPECT_EQ(gsRallyMap.sections[0].zoom, kOne);
  EXPECT_EQ(gsRallyMap.selectionTime, 2400);
}

// One section for the super-special stage (10) and in game modes 2, 3, 8, 9 and 10.
TEST(RallyMap, SectionCountFollowsTheStageAndTheMode) {
  const int savedMode = GameInfo_GetGameMode(), savedStage = Session_GetStage();
  struct Case {
    int mode, stage, count;
  } cases[] = {{0, 1, 2}, {1, 9, 2}, {0, 10, 1}, {2, 1, 1}, {3, 1, 1}, {4, 1, 2},
               {7, 1, 2}, {8, 1, 1},  {9, 1, 1},  {10, 1, 1}, {11, 1, 2}};
  for (const Case& c : cases) {
    GameInfo_SetGameMode(c.mode);
    Session_SetStage(c.stage);
    EXPECT_EQ(RallyMap_GetSectionCount(), c.count) << "mode " << c.mode << " stage " << c.stage;
  }
  GameInfo_SetGameMode(savedMode);
  Session_SetStage(savedStage);
}

// ((now - selection) x 65536 / 75) in 16 bits: one turn every 0.75 s.
TEST_F(RallyMapTest, RipplePhaseWrapsEveryThreeQuartersOfASecond) {
  struct Case {
    int32_t after, phase;
  } cases[] = {{0, 0}, {25, 21845}, {50, 43690}, {74, 64662}, {75, 0}, {100, 21845}, {150, 0}};
  for (const Case& c : cases) {
    RallyMap_Animate(1000 + c.after);
    EXPECT_EQ(gsRallyMap.ripple, c.phase) << c.after;
  }
}

// A text file's line takes numbers only where it asks for them as numbers: anything else
// after a '%' is shown as it stands, and the line is cut to the buffer.
TEST(ServicePanels, FileTextsTakeOnlyNumbers) {
  struct Case {
    const char* format;
    size_t size;
    const char* out;
  } cases[] = {
      {"%d of %d", 32, "3 of 11"},       {"%.2d:%d%%", 32, "03:11%"},  {"%s of %n", 32, "%s of %n"},
      {"%d %d %d", 32, "3 11 0"},        {"%5d|", 32, "    3|"},     {"trailing %", 32, "trailing %"},
      {"%999999d", 32, "%999999d"},      {"%d of %d", 4, "3 o"},      {"%d%d", 2, "3"},
  };
  for (const Case& c : cases) {
    char out[32];
    std::memset(out, 'x', sizeof out);
    Service_FormatNumbers(out, c.size, c.format, 3, 11);
    EXPECT_STREQ(out, c.out) << c.format;
  }
  char none[1] = {'x'};
  Service_FormatNumbers(none, 1, "%d", 3, 11);
  EXPECT_EQ(none[0], '\0');
}

// The stage facts as queued beside the map, with the sample folder's service texts and
// fonts: each text by font, pixel position and flags.
class StageFactsQueue : public PanelQueue {
 protected:
  void SetUp() override {
    PanelQueue::SetUp();
    ASSERT_GE(Font_CreateTable(7), 0);
    fonts_ = fixtures::BuildBfl(fixtures::RaceFontEntries());
    fontArchive_ = Archive{fonts_.data(), static_cast<int32_t>(fonts_.size()), 1};
    Font_Load("general\\hel_20pt", &fontArchive_, 0);
    Font_Load("general\\hel_13pt", &fontArchive_, 1);
    ASSERT_TRUE(Font_IsLoaded(0) && Font_IsLoaded(1));
    texts_ = fixtures::BuildLanguageFile(fixtures::SampleServiceTexts("English"));
    uint8_t* const buffers[1] = {texts_.data()};
    const uint32_t sizes[1] = {static_cast<uint32_t>(texts_.size())};
    ASSERT_TRUE(Text_BuildTable(1, kServiceTextCount, buffers, sizes));
    savedMode_ = GameInfo_GetGameMode();
    savedDifficulty_ = GameInfo_GetDifficulty();
    Service_SetTextRecorder(
        [](void* context, int font, const char* text, int x, int y, int flags) {
          static_cast<std::vector<Line>*>(context)->push_back({font, x, y, flags, text});
        },
        &lines_);
  }
  void TearDown() override {
    Service_SetTextRecorder(nullptr, nullptr);
    Text_FreeTable();
    Font_FreeTable();
    GameInfo_SetGameMode(savedMode_);
    GameInfo_SetDifficulty(savedDifficulty_);
    Session_SetRally(0);
    PanelQueue::TearDown();
  }
  struct Line {
    int font, x, y, flags;
    std::string text;
  };
  // The line queued at (x, y), or an empty one.
  Line At(int x, int y) const {
    for (const Line& l : lines_)
      if (l.x == x && l.y == y) return l;
    return Line{-1, x, y, 0, ""};
  }
  fixtures::Bytes fonts_, texts_;
  Archive fontArchive_{};
  int savedMode_ = 0, savedDifficulty_ = 0;
  std::vector<Line> lines_;
};

// Name, length and surfaces from the stage tables at x 450, 14 units apart from y 210;
// the third surface in a second column past the wider of the first two and four spaces.
TEST_F(StageFactsQueue, NameLengthAndSurfacesStandInTheirRows) {
  struct Case {
    int mode, rally, stage;
    const char* heading;
    const char* name;
    const char* length;
    const char* surfaces[3];
  } cases[] = {
      {2, 0, 0, "Stage 1", "Name: Mikkeli", "Length: 5.0km", {"80% Gravel", "20% Mud", nullptr}},
      {3, 5, 5, "Stage 6", "Name: Holta", "Length: 5.3km", {"40% Mud", "30% Gravel", "30% Tarmac"}},
      {2, 3, 10, "Stage Super special", "Name: Ljungby", "Length: 2.6km", {"100% Snow", nullptr, nullptr}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameInfo_SetGameMode(c.mode);
    Session_SetRally(c.rally);
    lines_.clear();
    RallyMap_DrawStageInfo(c.stage);
    const Line heading = At(450, 190);
    EXPECT_EQ(heading.font, 0);
    EXPECT_EQ(heading.text, c.heading);
    for (const auto& [y, text] : {std::pair<int, const char*>{210, c.name}, {238, c.length}, {252, "Weather: "},
                                  {266, c.surfaces[0]}, {280, c.surfaces[1]}}) {
      const Line l = At(450, y);
      EXPECT_EQ(l.text, text ? text : "") << "y " << y;
      if (text) {
        EXPECT_EQ(l.font, 1) << "y " << y;
      }
    }
    const int widest = std::max(Font_MeasureLine(1, c.surfaces[0]), Font_MeasureLine(1, c.surfaces[1] ? c.surfaces[1] : ""));
    const int second = 450 + widest + Font_MeasureLine(1, "    ");
    EXPECT_GT(second, 450 + 40) << "the column stands clear of the first";
    EXPECT_EQ(At(second, 266).text, c.surfaces[2] ? c.surfaces[2] : "");
    const Line hint = At(450, 381);
    EXPECT_EQ(hint.text, "Confirm shows the stage");
    EXPECT_EQ(hint.flags, 33);
    // The heading, four fact rows, the surfaces and the hint, nothing else.
    const size_t surfaces = 1 + (c.surfaces[1] ? 1 : 0) + (c.surfaces[2] ? 1 : 0);
    EXPECT_EQ(lines_.size(), 6 + surfaces);
  }
}

// In the championship and rally modes the heading is the day, then "N of M" in the small
// font two spaces of the heading's font past its end; a super-special stage counts last.
TEST_F(StageFactsQueue, ChampionshipHeadingCountsTheDayAndTheStages) {
  struct Case {
    int mode, rally, stage, difficulty;
    const char* day;
    const char* count;
  } cases[] = {{0, 0, 5, 1, "Day 2", "6 of 8"}, {1, 1, 10, 0, "Day 2", "5 of 5"}, {0, 3, 10, 2, "Day 4", "11 of 11"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    GameInfo_SetGameMode(c.mode);
    GameInfo_SetDifficulty(c.difficulty);
    Session_SetRally(c.rally);
    lines_.clear();
    RallyMap_DrawStageInfo(c.stage);
    EXPECT_EQ(At(450, 190).text, c.day);
    const int x = 450 + Font_MeasureLine(0, c.day) + Font_MeasureLine(0, "  ");
    const Line count = At(x, 190);
    EXPECT_EQ(count.text, c.count);
    EXPECT_EQ(count.font, 1);
  }
}

// At 1024 by 768 the rows scale term by term; the second column keeps its font widths.
TEST_F(StageFactsQueue, RowsScaleWithTheScreen) {
  gpDisplaySettings->width = 1024;
  gpDisplaySettings->height = 768;
  GameInfo_SetGameMode(2);
  Session_SetRally(5);
  RallyMap_DrawStageInfo(5);
  EXPECT_EQ(At(720, 336).text, "Name: Holta");  // 450 x 1024 / 640, 210 x 768 / 480
  EXPECT_EQ(At(720, 425).text, "40% Mud");
  EXPECT_EQ(At(720, 448).text, "30% Gravel");
  const int second = 720 + std::max(Font_MeasureLine(1, "40% Mud"), Font_MeasureLine(1, "30% Gravel")) +
                     Font_MeasureLine(1, "    ");
  EXPECT_EQ(At(second, 425).text, "30% Tarmac");
  gpDisplaySettings->width = 640;
  gpDisplaySettings->height = 480;
}

}  // namespace
