// The dashboard: the digital strip's lit widths, the analogue needle's triangles, the
// compact bar's colours, the gear flash and indicator, the idle flutter and the styles.
// Expected values are worked by hand or in double precision from the layouts' numbers.
#include <cmath>
#include <cstring>
#include <vector>

#include "../render/render_test_support.h"
#include "car/car.h"
#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/session.h"
#include "host/util.h"
#include "hud/dashboard_internal.h"
#include "hud/hud.h"
#include "render/draw2d.h"

namespace {

// 1.0 in 16.16 fixed point, the form of the revs, engine speeds and wheel speeds below.
constexpr int32_t kOne = 0x10000;
constexpr double kPi = 3.14159265358979323846;

// Gives each test empty draw queues, two cars, cleared dashboard state and a single local racer
// with the 640 layout.
class DashboardTest : public rendertest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Draw2D_InitSprites();
    Draw2D_InitTriangles();
    // Saved before the racer count is changed below, so TearDown can put back the session as it
    // was.
    savedSession_ = gsSessionSettings;
    ASSERT_TRUE(Car_AllocateAll(2));
    for (DashPlayerState& p : gaDashPlayers) p = DashPlayerState{};
    Dash_SetLayout(0);
    gsDash.compact = 0;
    Session_SetLocalRacerCount(1);
    Profile_ResetAll();
    PlayerSlot_AssignProfile(0, 0);  // the option bits live in the slot's profile
  }
  void TearDown() override {
    Car_ReleaseAll();
    Profile_ResetAll();
    gsSessionSettings = savedSession_;
    GameInfo_SetSplitHorizontal(0);
    GameInfo_SetDashboardStyle(0);
    GameInfo_SetImperialUnits(0);
    // Tests change the screen size through this shared pointer, so the usual 640 x 480 is put back
    // for those that follow.
    gpDisplaySettings->width = 640;
    gpDisplaySettings->height = 480;
    DeviceTest::TearDown();
  }
  // Initialising the queues again empties them. Without it the counts and vertex positions of one
  // row would include the triangles and sprites of the row before.
  static void ClearQueues() {
    Draw2D_InitSprites();
    Draw2D_InitTriangles();
  }
  SessionSettings savedSession_{};
};

// A filled rectangle as read back from the triangle queue.
struct Box {
  float left, top, right, bottom;
  uint32_t argb;
};
// Turns queued triangles back into rectangles, two triangles each. Corner 0 of the first triangle
// gives left and top, corner 1 the right side and corner 2 the bottom, so the list must hold
// nothing but rectangles drawn in that order.
std::vector<Box> Rects(int list) {
  std::vector<Box> out;
  const GfxScreenVertex* v = Draw2D_GetTriangleVertices(list);
  for (int t = 0; t + 1 < Draw2D_GetQueuedTriangleCount(list); t += 2)
    out.push_back({v[t * 3].x, v[t * 3].y, v[t * 3 + 1].x, v[t * 3 + 2].y, v[t * 3].diffuse});
  return out;
}

TEST(DashStrip, LitWidthIsZeroBelowTenThirtySeventhsAndTheLastEntryAtFullRev) {
  // The strip works on rev x 37, and its table of widths starts at 10. For a rev of 0.5, 18.5 - 10
  // gives entry 8 and a fraction of 0.5, so the width lies halfway between entries 8 and 9.
  // Fractions of a pixel are dropped: 172.67 becomes 172. Revs outside 0 to 1 give the end values.
  struct Row {
    const char* name;
    int32_t rev;
    int32_t lit640, lit1024;
  } rows[] = {
      {"standing", 0, 0, 0},
      {"just below 10/37", 17712, 0, 0},      // 17712 x 37 = 9.99976
      {"just at 10/37", 17713, 5, 7},         // first entry, fraction 21/65536
      {"half", 32768, 45, 73},                // 18.5: entries 8 and 9 halfway
      {"0.99", 64880, 172, 276},              // 36.63: 167 + 0.63 x 9, 268 + 0.63 x 14
      {"full", kOne, 176, 282},
      {"over full", kOne + kOne / 2, 176, 282},
      {"negative", -kOne, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Dash_StripLitWidth(r.rev, kDashStrip640), r.lit640);
    EXPECT_EQ(Dash_StripLitWidth(r.rev, kDashStrip1024), r.lit1024);
  }
}

TEST(DashNeedle, AngleSweepsFromRestToFullRev) {
  // 4096 units make a full turn: 1498 x 360 / 4096 = 131.7. The whole sweep is 1498 + 1369 = 2867
  // units, about 252 degrees.
  EXPECT_EQ(Dash_NeedleAngle(0), 1498);      // 131.7 degrees
  EXPECT_EQ(Dash_NeedleAngle(kOne), -1369);  // -120.3 degrees
}

// The five needle points worked in double precision from the same lengths and angle.
void ExpectedNeedle(double pivotX, double pivotY, double base, double middle, int32_t angle, double scaleX,
                    double scaleY, double out[5][2]) {
  const double a = angle * 2.0 * kPi / 4096.0;
  // u runs along the needle and v across it. At angle 0, u is (-1, 0), so the needle points left
  // on the screen.
  const double ux = -std::cos(a), uy = std::sin(a), vx = std::sin(a), vy = std::cos(a);
  // Lengths are 1/65536 parts of the screen width. The factor 87379/65536, about 4/3, makes the
  // vertical scale match: 480 x 4/3 = 640, so the needle keeps its length as it turns.
  const double sx = scaleX / 65536.0, sy = scaleY * (87379.0 / 65536.0) / 65536.0;
  // Along and across for each point: two at the back end behind the pivot, two near the front, and
  // the tip. On a 640 screen the tip lies 6348 / 65536 x 640 = 62 pixels from the pivot.
  const double lengths[5][2] = {{-2252, base}, {-2252, -base}, {6041, middle}, {6041, -middle}, {6348, 0}};
  for (int i = 0; i < 5; ++i) {
    out[i][0] = pivotX + (lengths[i][0] * ux + lengths[i][1] * vx) * sx;
    out[i][1] = pivotY + (lengths[i][0] * uy + lengths[i][1] * vy) * sy;
  }
}

TEST_F(DashboardTest, NeedleTrianglesAtRestAndAtFullRevInBothLayouts) {
  struct Row {
    const char* name;
    int layout1024;
    int32_t rev;
    int width, height;
  } rows[] = {
      {"640 at rest", 0, 0, 640, 480},
      {"640 at full rev", 0, kOne, 640, 480},
      {"1024 at rest", 1, 0, 1024, 768},
      {"1024 at full rev", 1, kOne, 1024, 768},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ClearQueues();
    Dash_SetLayout(r.layout1024);
    gpDisplaySettings->width = r.width;
    gpDisplaySettings->height = r.height;
    gaDashPlayers[0].drawnRev = r.rev;
    Dash_DrawAnalogue(0);
    const int dial = r.layout1024 ? 244 : 150;
    // The pivot is half a dial left of a point near the right edge: at 640 x 480 that is 608 - 75
    // = 533 across and about 392 down.
    const double pivotX = r.width * 62259.0 / 65536.0 - dial / 2, pivotY = r.height * 53523.0 / 65536.0;
    const int32_t angle = r.rev == 0 ? 1498 : -1369;
    // The needle is drawn twice, under and over the dial face; the second is wider in the middle.
    ASSERT_EQ(Draw2D_GetQueuedTriangleCount(2), 6);
    const GfxScreenVertex* v = Draw2D_GetTriangleVertices(2);
    for (int pass = 0; pass < 2; ++pass) {
      double p[5][2];
      ExpectedNeedle(pivotX, pivotY, 256, pass == 0 ? 204 : 256, angle, r.layout1024 ? 1024 : 640,
                     r.layout1024 ? 768 : 480, p);
      // Indices into the five points. The three triangles share the tip, point 4, and lie side by
      // side; the middle one is slightly lighter than its neighbours.
      const int order[3][3] = {{0, 2, 4}, {0, 4, 1}, {3, 1, 4}};
      const uint32_t colours[3] = {0xFFF6F6F6u, 0xFFFAFAFAu, 0xFFF6F6F6u};
      for (int t = 0; t < 3; ++t) {
        // Three corners per triangle and three triangles per pass, so the second pass begins at
        // vertex 9.
        const GfxScreenVertex* tri = v + (pass * 3 + t) * 3;
        EXPECT_EQ(tri[0].diffuse, colours[t]);
        for (int k = 0; k < 3; ++k) {
          EXPECT_NEAR(tri[k].x, p[order[t][k]][0], 0.01) << "pass " << pass << " triangle " << t << " corner " << k;
          EXPECT_NEAR(tri[k].y, p[order[t][k]][1], 0.01) << "pass " << pass << " triangle " << t << " corner " << k;
        }
      }
    }
  }
}

TEST_F(DashboardTest, CompactBarTurnsRedPastTheRedLine) {
  // 640 x 480: full length 75, red line 65, height 20; origin (633 - 130, 475 - 40).
  gsDash.compact = 1;
  // The length is rev x 75 with the fraction dropped: 0.5 gives 37, 56800 gives 65 and 57700 gives
  // 66. Up to 65 there is one bar; beyond that a second bar starts at 503 + 65 = 568 and holds the
  // rest, 1 for 66 and 10 for a full 75. Right and bottom edges are drawn half a pixel short.
  struct Row {
    const char* name;
    int32_t rev;
    std::vector<Box> bars;
  } rows[] = {
      {"half", kOne / 2, {{503, 435, 503 + 37 - 0.5f, 435 + 20 - 0.5f, 0xFF00F8F8u}}},
      {"at the red line", 56800, {{503, 435, 503 + 65 - 0.5f, 435 + 20 - 0.5f, 0xFF00F8F8u}}},
      {"one past", 57700,
       {{503, 435, 503 + 65 - 0.5f, 454.5f, 0xFF00F8F8u}, {568, 435, 568 + 1 - 0.5f, 454.5f, 0xFFF83400u}}},
      {"full", kOne,
       {{503, 435, 503 + 65 - 0.5f, 454.5f, 0xFF00F8F8u}, {568, 435, 568 + 10 - 0.5f, 454.5f, 0xFFF83400u}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ClearQueues();
    gaDashPlayers[1].rev = r.rev;
    gaDashPlayers[1].drawnRev = 0;  // the bar reads the step's rev, not the drawn one
    Dash_DrawDigital(1);
    const std::vector<Box> got = Rects(3);
    // Fatal, because the frame lines below are found by counting on from the last bar.
    ASSERT_EQ(got.size(), r.bars.size() + 4);  // the bars and the four frame lines
    for (size_t i = 0; i < r.bars.size(); ++i) {
      EXPECT_EQ(got[i].left, r.bars[i].left);
      EXPECT_EQ(got[i].top, r.bars[i].top);
      EXPECT_EQ(got[i].right, r.bars[i].right);
      EXPECT_EQ(got[i].bottom, r.bars[i].bottom);
      EXPECT_EQ(got[i].argb, r.bars[i].argb);
    }
    // The frame: left edge, top edge (L + 2 wide), right edge, bottom edge.
    const Box& left = got[r.bars.size()];
    EXPECT_EQ(left.left, 502);
    EXPECT_EQ(left.top, 434);
    const Box& top = got[r.bars.size() + 1];
    EXPECT_EQ(top.right, 502 + 77 - 0.5f);
    // The frame sits outside the bar: its left line is at 503 - 1 and this one at 503 + 75 + 1 =
    // 579, whatever the revs.
    EXPECT_EQ(got[r.bars.size() + 2].left, 503 + 75 + 1);
    EXPECT_EQ(got[r.bars.size() + 3].top, 435 + 20);
  }
  // Player 0 on a top-and-bottom screen sits half a screen higher.
  Session_SetLocalRacerCount(2);
  GameInfo_SetSplitHorizontal(1);
  ClearQueues();
  gaDashPlayers[0].rev = kOne / 2;
  Dash_DrawDigital(0);
  ASSERT_FALSE(Rects(3).empty());
  // Half of 480 is 240, so the bar's top moves from 435 to 195.
  EXPECT_EQ(Rects(3)[0].top, 435 - 240);
}

TEST_F(DashboardTest, DigitalStripQueuesLitGlowLitAndUnlitSprites) {
  TextureSurface strip{};
  // Only the size is filled in; that is enough for the strip to queue its sprites, which are
  // checked here without being drawn.
  strip.width = strip.height = 256;
  gsDash.textures[kDashStrip] = &strip;
  struct Row {
    const char* name;
    int32_t rev;
    int sprites;
    int lit;
  } rows[] = {
      {"below the strip", 17000, 2, 0},  // the lit part (empty) and the unlit strip
      {"half", kOne / 2, 4, 45},         // lit, glow, lit again, unlit
      {"full", kOne, 4, 176},            // 176 + 3 stays below 181: the whole glow
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ClearQueues();
    gaDashPlayers[0].drawnRev = r.rev;
    Dash_DrawDigital(0);
    ASSERT_EQ(Draw2D_GetQueuedSpriteCount(3), r.sprites);
    const SpriteQueueEntry* e = Draw2D_GetSpriteEntries(3);
    // The unlit strip is queued last in each row and is 181 wide, the full strip. Its right edge
    // is at 633 and its bottom at 475, the same margins as the compact bar's.
    const SpriteQueueEntry& unlit = e[r.sprites - 1];
    EXPECT_EQ(unlit.source[2], 181);
    EXPECT_EQ(unlit.dest[0], 633 - 181);
    EXPECT_EQ(unlit.dest[1], 475 - 123);
    // The entry before the last is the lit part. With two sprites that is the first one, of width
    // 0; with four it is the second drawing of the lit part, on top of the glow.
    EXPECT_EQ(e[r.sprites - 2].dest[2], r.lit);
    if (r.sprites == 4) {
      EXPECT_EQ(e[1].colour[3], 90);
      // The glow continues where the lit part ends, on the screen and in the texture alike: for
      // half revs it starts at 452 + 45 = 497 and reads from column 45, 3 columns wide.
      EXPECT_EQ(e[1].dest[0], 633 - 181 + r.lit);
      EXPECT_EQ(e[1].dest[2], 3);
      EXPECT_EQ(e[1].source[0], r.lit);
    }
  }
  // The surface is a local variable, so the shared table must not keep its address after the test.
  gsDash.textures[kDashStrip] = nullptr;
}

TEST(DashSpeed, ThreeDigitsAtLeast) {
  // Short numbers are filled with zeros to three digits, longer ones keep all their digits, and
  // negative speeds read as zero. The largest value needs ten digits and the terminator, which fit
  // in the 16 bytes below.
  struct Row {
    int32_t speed;
    const char* text;
  } rows[] = {{0, "000"}, {7, "007"}, {35, "035"}, {999, "999"}, {1234, "1234"}, {-5, "000"},
              {2147483647, "2147483647"}};
  for (const Row& r : rows) {
    char text[16];
    char* end = Dash_FormatSpeed(text, r.speed);
    EXPECT_STREQ(text, r.text) << r.speed;
    // The returned pointer is at the terminator, so a caller can append a unit there without
    // measuring the text.
    EXPECT_EQ(end, text + std::strlen(r.text));
  }
}

TEST(DashIndicator, ColourByGearAndFlash) {
  // Colours are red, green, blue, alpha from the high byte down. A flash of 3 or more is full
  // white; below that each channel stands flash thirds of the way from the gear's own colour to
  // 255. As the count falls from 6, the letter stays white and then fades over the last steps.
  struct Row {
    int32_t gear, flash;
    uint32_t rgba;
  } rows[] = {
      {0, 0, 0xFF0000C8u},  // "R" red
      {1, 0, 0x00FF00C8u},  // "N" green
      {4, 0, 0x6592FFC8u},  // a forward gear
      {4, 1, 0x98B6FFDAu},  // 101 + 154/3, 146 + 109/3, 255, 200 + 55/3
      {4, 2, 0xCBDAFFECu},  // 101 + 308/3, 146 + 218/3, 255, 200 + 110/3
      {4, 3, 0xFFFFFFFFu},
      {0, 4, 0xFFFFFFFFu},
      {1, 6, 0xFFFFFFFFu},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "gear " << r.gear << " flash " << r.flash);
    EXPECT_EQ(Dash_IndicatorColour(r.gear, r.flash), r.rgba);
  }
}

TEST_F(DashboardTest, GearChangeFlashesSixStepsAndASecondChangeDoesNotExtendIt) {
  CarState* car = Car_Get(0);
  car->maxEngineSpeed = 1000 * kOne;
  car->engineSpeedShown = 500 * kOne;
  car->gear = 1;
  Dash_Update(0);  // first sight of gear "1": the flash starts
  // The index is the raw gear plus one, since "R" takes 0 and "N" takes 1.
  EXPECT_EQ(gaDashPlayers[0].gearIndex, 2);
  EXPECT_EQ(gaDashPlayers[0].flash, 6);
  Dash_Update(0);
  Dash_Update(0);
  // Each update takes one from the count: 6, 5, 4.
  EXPECT_EQ(gaDashPlayers[0].flash, 4);
  car->gear = 2;
  Dash_Update(0);
  EXPECT_EQ(gaDashPlayers[0].flash, 3);  // not restarted
  // The new gear is remembered even though it did not restart the flash. Otherwise the difference
  // would still be there when the count reached 0, and a late second flash would begin.
  EXPECT_EQ(gaDashPlayers[0].lastGearIndex, 3);
  for (int i = 0; i < 3; ++i) Dash_Update(0);
  EXPECT_EQ(gaDashPlayers[0].flash, 0);
  car->gear = 3;
  Dash_Update(0);
  EXPECT_EQ(gaDashPlayers[0].flash, 6);
}

TEST_F(DashboardTest, GearIndexIsBoundedToTheLetters) {
  CarState* car = Car_Get(0);
  car->maxEngineSpeed = 1000 * kOne;
  // Raw 0 to 6 give the next higher index, while 7 and -1 both give 0, the letter "R". The other
  // values would point outside the eight letters and fall back to 1, "N".
  struct Row {
    int8_t raw;
    int32_t index;
  } rows[] = {{7, 0}, {0, 1}, {1, 2}, {6, 7}, {8, 1}, {-1, 0}, {-5, 1}, {100, 1}};
  for (const Row& r : rows) {
    // Cast because an int8_t would be printed as a character.
    SCOPED_TRACE(testing::Message() << "raw gear " << static_cast<int>(r.raw));
    car->gear = r.raw;
    Dash_Update(0);
    EXPECT_EQ(gaDashPlayers[0].gearIndex, r.index);
  }
}

TEST_F(DashboardTest, IndicatorSlidesAtMostAStepAndJumpsAfterAScreenChange) {
  CarState* car = Car_Get(0);
  car->maxEngineSpeed = 1000 * kOne;
  // Heights are the HUD's 480-line authoring screen.
  Dash_ResetGearIndicators();
  car->gear = 0;  // "N": target (480 x (48742 - 2785)) >> 16 = 336, reached at once
  Dash_Update(0);
  EXPECT_EQ(gaDashPlayers[0].indicator, 336);
  car->gear = 6;  // "6": target (480 x (48742 - 7 x 2785)) >> 16 = 214; steps of 5
  Dash_Update(0);
  EXPECT_EQ(gaDashPlayers[0].previousIndicator, 336);
  // The target is 122 lines away, but one update moves at most 5: 336 - 5 = 331.
  EXPECT_EQ(gaDashPlayers[0].indicator, 331);
  // The analogue draw sees a new size: the indicator is unset and snaps to its target.
  gsDash.lastWidth = 640;
  // Set by hand to the current size, so that the first draw sees no change and leaves the
  // indicator alone.
  gsDash.lastHeight = 480;
  Dash_DrawAnalogue(0);
  EXPECT_EQ(gaDashPlayers[0].indicator, 331);  // the same size: it keeps sliding
  gpDisplaySettings->height = 600;
  Dash_DrawAnalogue(0);
  // -1 marks the height as unset. The next update then goes straight to the target instead of
  // sliding.
  EXPECT_EQ(gaDashPlayers[0].indicator, -1);
  Dash_Update(0);
  // Still 214 on a 600-line screen; a target scaled to the real height would be 267.
  EXPECT_EQ(gaDashPlayers[0].indicator, 214);
}

TEST_F(DashboardTest, IdleFlutterFollowsTheStationarySteps) {
  // A fixed seed makes the flutter the same in each run, though only its bounds are checked.
  Util_SetRandomSeed(1234);
  struct Row {
    const char* name;
    int32_t maxEngineSpeed;
    int32_t wheelSpeed;
  } rows[] = {
      {"standing", 1000 * kOne, 0},
      {"reversing", 1000 * kOne, -40 * kOne},  // a negative speed counts as standing
      {"no maximum engine speed", 0, 0},       // no revs instead of a division by zero
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Clears the count of stationary steps, so that each row starts in the low range.
    gaDashPlayers[0] = DashPlayerState{};
    CarState* car = Car_Get(0);
    car->maxEngineSpeed = r.maxEngineSpeed;
    car->engineSpeedShown = 0;
    for (int32_t& s : car->wheelSpeeds) s = r.wheelSpeed;
    for (int step = 1; step <= 12; ++step) {
      Dash_Update(0);
      const int32_t rev = gaDashPlayers[0].rev;
      // The first six standing steps stay in the low, narrow range; from the seventh on the range
      // is higher and three times as wide. In 16.16, 0.07 is 4587, 0.01 is 655, 0.09 is 5898 and
      // 0.03 is 1966.
      if (step <= 6) {
        EXPECT_GE(rev, 4587) << "step " << step;  // 0.07 to 0.08
        EXPECT_LE(rev, 4587 + 655) << "step " << step;
      } else {
        EXPECT_GE(rev, 5898) << "step " << step;  // 0.09 to 0.12
        EXPECT_LE(rev, 5898 + 1966) << "step " << step;
      }
      // The reversing row has negative wheel speeds, but the speed shown must not go below zero.
      EXPECT_GE(gaDashPlayers[0].speed, 0);
    }
  }
  // Driving at speed resets the count: the low flutter again.
  CarState* car = Car_Get(0);
  car->maxEngineSpeed = 1000 * kOne;
  for (int32_t& s : car->wheelSpeeds) s = 40 * kOne;
  Dash_Update(0);
  // Twelve standing steps came just before, so a zero here shows that one moving step is enough to
  // clear the count.
  EXPECT_EQ(gaDashPlayers[0].stationarySteps, 0);
}

TEST_F(DashboardTest, StylesFollowTheOptionTheCarClassAndTheSharedScreen) {
  GameInfo_SetPlayerCount(1);
  // Style 0 is analogue and 1 is digital. Option 0 lets the car's class decide, 1 and 2 force a
  // style. The last two rows use cars whose class would give the opposite style, so they show that
  // the option wins.
  struct Row {
    const char* name;
    int option;
    int carId;
    int style;
  } rows[] = {
      {"class 0 car", 0, 0, 1},  {"class 6 car", 0, 12, 0}, {"class 12 car", 0, 20, 1},
      {"class 13 car", 0, 21, 0}, {"option digital", 1, 21, 1}, {"option analogue", 2, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    GameInfo_SetDashboardStyle(r.option);
    PlayerSlot_SetCar(0, r.carId);
    Dash_InitStyles();
    EXPECT_EQ(gsDash.style[0], r.style);
    EXPECT_EQ(gsDash.compact, 0);
  }
  GameInfo_SetPlayerCount(2);
  Session_SetLocalRacerCount(2);
  // The option asks for analogue, yet two players on one screen both get the digital style in its
  // compact form.
  GameInfo_SetDashboardStyle(2);
  Dash_InitStyles();
  EXPECT_EQ(gsDash.style[0], 1);
  EXPECT_EQ(gsDash.style[1], 1);
  EXPECT_EQ(gsDash.compact, 1);
}

TEST_F(DashboardTest, OnlyPlayersZeroAndOneWithTheOptionBitGetADashboard) {
  // Analogue for both, so that a dashboard that is drawn shows up as the needle's six triangles in
  // list 2.
  gsDash.style[0] = gsDash.style[1] = 0;
  // 0x0F sets the four bits below the one that matters, so a test for any nonzero value would
  // wrongly draw here.
  PlayerSlot_SetOptionBits(0, 0x0F);
  Dash_Draw(0);
  EXPECT_EQ(Draw2D_GetQueuedTriangleCount(2), 0);
  PlayerSlot_SetOptionBits(0, 0x10);
  Dash_Draw(0);
  EXPECT_EQ(Draw2D_GetQueuedTriangleCount(2), 6);
  ClearQueues();
  // Players outside 0 and 1 must queue nothing in either list, including -1, which is no valid
  // index into the player arrays.
  for (int player : {2, 3, -1}) Dash_Draw(player);
  EXPECT_EQ(Draw2D_GetQueuedTriangleCount(2), 0);
  EXPECT_EQ(Draw2D_GetQueuedTriangleCount(3), 0);
}

}  // namespace
