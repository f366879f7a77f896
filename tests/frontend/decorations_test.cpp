// The front end's decorations: the curve points against a separate integer reference of
// the spline, the letter ring's wrap and step length, the options item's shape cycle and
// morph on the real main menu, the alternate curve, the comets' dots, and the waving
// flag's cells on the 2D queue.
#include <SDL3/SDL_scancode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "../core/boot_fixture.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "frontend/decorations.h"
#include "frontend/frontend.h"
#include "frontend/setup_internal.h"
#include "gfx/device/device.h"
#include "gfx/frontend/gfx_api.h"
#include "render/draw2d.h"
#include "ui/menu.h"

namespace {

using boottest::BootTest;

// Expected points from decor_curve_reference.py, an integer reference of the spline
// written apart from the game (16.16 authoring units), at the ends, inside segments and
// on a segment's start.
TEST(MainDecor, CurvePointsMatchTheReference) {
  struct Case {
    const int32_t (*curve)[2];
    int32_t a, x, y;
  } cases[] = {
      {gaDecorShapes[0], 0x0000, 17039360, 6553600},  {gaDecorShapes[0], 0x0800, 18587648, 6033408},
      {gaDecorShapes[0], 0x1234, 20511583, 5815877},  {gaDecorShapes[0], 0x8000, 17104896, 20643840},
      {gaDecorShapes[0], 0x9ABC, 18538302, 15790214}, {gaDecorShapes[0], 0xFFFF, 17038632, 6553952},
      {gaDecorShapes[0], 0x10000, 17039360, 6553600}, {gaDecorShapes[3], 0x0800, 38866944, 10711040},
      {gaDecorShapes[3], 0x1234, 39723062, 11347180}, {gaDecorShapes[3], 0x9ABC, 4556537, 17703970},
      {gaDecorShapes[3], 0xFFFF, 33549960, 10354584}, {gaDecorAlternate, 0x0800, 24223744, 7872512},
      {gaDecorAlternate, 0x1234, 24112898, 5851206},  {gaDecorAlternate, 0x9ABC, 24273362, 22979809},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    int32_t p[2];
    MainDecor_PathPoint(c.curve, c.a, p);
    EXPECT_EQ(p[0], c.x);
    EXPECT_EQ(p[1], c.y);
  }
}

TEST(MainDecor, PositionsWrapIntoOneTurn) {
  struct Case {
    int32_t in, out;
  } cases[] = {
      {0x028F - 0x051E, 0xFD71},  // about 0.01 less 0.02 is about 0.99
      {0x051E - 0x051E, 0},       {0x12345, 0x2345}, {-0x10000, 0x10000}, {-1, 0xFFFF},
  };
  for (const Case& c : cases) EXPECT_EQ(MainDecor_WrapPosition(c.in), c.out) << c.in;
}

// (speed x 1310) >> 16 without a last step; else 40 ms: s = 2621, (2621 x speed) >> 16.
TEST(MainDecor, AdvanceIsTheDistanceSinceTheLastStep) {
  const MainDecorState saved = gsMainDecor;
  struct Case {
    int64_t last;
    uint32_t now;
    int32_t speed, distance;
  } cases[] = {{-1, 5000, 3276, 65}, {-1, 5000, 13107, 261}, {1000, 1040, 3276, 131}, {1000, 1040, 4915, 196},
               {1000, 1000, 3276, 0}};
  for (const Case& c : cases) {
    gsMainDecor.lastStep = c.last;
    gsMainDecor.stepTime = c.now;
    EXPECT_EQ(MainDecor_Advance(c.speed), c.distance) << c.speed << " " << c.last;
  }
  gsMainDecor = saved;
}

class DecorMenuTest : public BootTest {
 protected:
  void SetUp() override {
    BootTest::SetUp();
    ASSERT_EQ(StepAt(100000), 1);
    GameInfo_SetGameMode(2);
    FrontEnd_InitCarousels();
    FrontEnd_BuildMenus(0, 0);
    PutInState(6);
    ASSERT_EQ(Step(), 6);
  }
  void TearDown() override {
    if (GameInfo_IsCheatOn(14)) GameInfo_ToggleCheat(14);
    BootTest::TearDown();
  }
  int Step() { return StepAt(t_ += 100); }
  void MoveTo(int itemId) {
    for (int i = 0; i < 10 && FrontEnd_GetMainMenu()->cursor != itemId; ++i) {
      PressAt(SDL_SCANCODE_RIGHT, t_ += 100);
      Step();
    }
    ASSERT_EQ(FrontEnd_GetMainMenu()->items[FrontEnd_GetMainMenu()->cursor].itemId, itemId);
  }
  uint32_t t_ = 200000;
};

// After the first step every letter moved back by 20 ms at 0.05 a second (65), and
// letters i and i + 100 share one place.
TEST_F(DecorMenuTest, FirstStepMovesTheRingAsIfTwentyMillisecondsPassed) {
  MainDecor_Reset();  // as at the menu's entry
  MainDecor_Update();
  EXPECT_EQ(gsMainDecor.letters[0], 0x10000 - 65);
  EXPECT_EQ(gsMainDecor.letters[1], 655 - 65);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(gsMainDecor.letters[i], gsMainDecor.letters[i + 100]) << i;
  EXPECT_EQ(gsMainDecor.comet[0], 0x10000 - 98);  // 4915 x 1310 >> 16
  EXPECT_EQ(gsMainDecor.comet[1], 0);
}

// The options item cycles shapes 4, 5 and 6 every 500 ms, morphing for the first 250 ms
// of each period; the ring shows the target as it stands, or the morph buffer.
TEST_F(DecorMenuTest, OptionsItemCyclesItsThreeShapes) {
  MoveTo(4);
  const uint32_t changed = FrontEnd_GetMainHighlight()->changed;
  struct Case {
    uint32_t after;
    int target;
    bool morphing;
  } cases[] = {{300, 4, false}, {700, 5, true}, {800, 5, false}, {1200, 6, true},
               {1300, 6, false}, {1700, 4, true}, {1800, 4, false}, {2300, 5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    while (t_ < changed + c.after) Step();
    ASSERT_EQ(t_, changed + c.after);
    EXPECT_EQ(gsMainDecor.target, c.target);
    EXPECT_EQ(gsMainDecor.curve, c.morphing ? gsMainDecor.morph : gaDecorShapes[c.target]);
    if (c.after == 700) {
      // 200 ms into 4 -> 5: f = 0.8 of (219, 115) -> (270, 174), cut towards the source.
      EXPECT_EQ(gsMainDecor.morph[0][0], 219 + 40);
      EXPECT_EQ(gsMainDecor.morph[0][1], 115 + 47);
    }
  }
}

TEST_F(DecorMenuTest, AlternateCurveStandsForEveryItemWithoutMorph) {
  GameInfo_ToggleCheat(14);
  for (int id : {3, 4, 6}) {
    MoveTo(id);
    EXPECT_EQ(gsMainDecor.curve, gaDecorAlternate) << id;
  }
}

// The single comet on item 1: fifteen dots oldest first, alpha 255 - 17 k, two pixels
// left of and three below its curve point; none on another item.
TEST_F(DecorMenuTest, CometDotsFollowTheirTrail) {
  MoveTo(1);
  const int before = Draw2D_GetQueuedSpriteCount(1);
  MainDecor_DrawComet();
  ASSERT_EQ(Draw2D_GetQueuedSpriteCount(1) - before, kDecorCometTrail);
  const SpriteQueueEntry* dots = Draw2D_GetSpriteEntries(1) + before;
  for (int k = 14; k >= 0; --k) {
    const SpriteQueueEntry& dot = dots[14 - k];
    EXPECT_EQ(dot.colour[3], 255 - 17 * k) << k;
    int32_t p[2];
    MainDecor_PathPoint(gsMainDecor.curve, gsMainDecor.comet[k], p);
    EXPECT_EQ(dot.dest[0], static_cast<int64_t>(FrontEnd_ScreenWidth()) * p[0] / 640 / 65536 - 2) << k;
    EXPECT_EQ(dot.dest[1], static_cast<int64_t>(FrontEnd_ScreenHeight()) * p[1] / 480 / 65536 + 3) << k;
  }
  MoveTo(3);
  const int again = Draw2D_GetQueuedSpriteCount(1);
  MainDecor_DrawComet();
  MainDecor_DrawComets();
  EXPECT_EQ(Draw2D_GetQueuedSpriteCount(1), again);
}

// The flag's 216 cells are the large matrix cell at its own size, on layer 1; before the
// first the cell texture gets its copy without the texel inset, and keeps that one copy.
TEST_F(DecorMenuTest, FlagCellsUseThePixelExactCell) {
  const TextureSurface* cell = FrontEnd_GetMenuTexture(0);
  ASSERT_NE(cell, nullptr);
  ASSERT_NE(cell->texture, nullptr);
  ASSERT_EQ(cell->width, 16);  // the sample folder's cell
  const int before = Draw2D_GetQueuedSpriteCount(1);
  FrontEnd_DrawRippleBackdrop(100, 80, FrontEnd_GetFlagPicture(2));
  ASSERT_EQ(Draw2D_GetQueuedSpriteCount(1) - before, kFlagCells);
  const GfxTexture* copy = cell->texture->replacement;
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->mipCount, 1);
  EXPECT_EQ(Gfx_GetTexelOffset(cell->texture), 0.0f);
  const SpriteQueueEntry* cells = Draw2D_GetSpriteEntries(1) + before;
  for (int i = 0; i < kFlagCells; ++i) {
    ASSERT_EQ(cells[i].texture, cell) << i;
    ASSERT_EQ(cells[i].dest[2], 16) << i;
    ASSERT_LE(std::abs(cells[i].dest[0] - (100 + i / kFlagRows * (FrontEnd_ScreenWidth() * 18 / 640))), 3) << i;
  }
  Draw2D_InitSprites();
  FrontEnd_DrawRippleBackdrop(100, 80, FrontEnd_GetFlagPicture(2));
  EXPECT_EQ(cell->texture->replacement, copy);
}

// Phases from the clock: (-(t + 1) x 0x6000 mod 2^32) >> 3 / 45 and the same with 0x3000.
TEST(WavingFlag, PhasesFollowTheGameClock) {
  struct Case {
    uint32_t clock, p1, p2;
  } cases[] = {{0, 2844, 2878}, {1234, 49675, 26294}};
  for (const Case& c : cases) {
    uint32_t p[2];
    FrontEnd_FlagWavePhases(c.clock, p);
    EXPECT_EQ(p[0], c.p1) << c.clock;
    EXPECT_EQ(p[1], c.p2) << c.clock;
  }
}

// Every cell of every flag, over a second of the clock: half to full brightness, moved
// by at most 3 pixels; a white cell where both waves peak is full white, where both dip
// half white moved 3 down and right.
TEST(WavingFlag, CellsStayWithinHalfAndFullBrightness) {
  Math_BuildTables();  // the sines and square roots of the waves
  const uint8_t white[4] = {255, 255, 255, 255};
  int lowest = 255, highest = 0, most = 0;
  for (uint32_t clock = 0; clock < 100; clock += 7) {
    uint32_t p[2];
    FrontEnd_FlagWavePhases(clock, p);
    for (int y = 0; y < 480; y += 9)
      for (int x = 0; x < 640; x += 9) {
        const FlagCell cell = FrontEnd_FlagCell(x, y, p[0], p[1], white);
        lowest = std::min<int>(lowest, cell.rgba[0]);
        highest = std::max<int>(highest, cell.rgba[0]);
        most = std::max(most, std::abs(cell.shift));
        ASSERT_EQ(cell.rgba[3], 255);
      }
  }
  EXPECT_GE(lowest, 127);
  EXPECT_LE(highest, 255);
  EXPECT_LE(most, 3);
  // At the corner both distances are 0 (and the second centre is a hair away): the
  // phases alone choose the sines. 1024 is the sine's peak, 3072 its trough.
  const FlagCell peak = FrontEnd_FlagCell(0, 0, 1024, 1024, white);
  EXPECT_GE(peak.rgba[0], 254);  // the second sine sits a hair under 1.0
  EXPECT_EQ(peak.shift, 2);       // just under 3 pixels, cut
  const FlagCell trough = FrontEnd_FlagCell(0, 0, 3072, 3072, white);
  EXPECT_EQ(trough.rgba[0], 127);
  EXPECT_EQ(trough.shift, -3);
}

TEST(WavingFlag, PicturesHoldTheirCountries) {
  // France: blue, white, red in three equal bands; England: the red cross at columns 8-9
  // and rows 5-6.
  const uint8_t* france = FrontEnd_GetFlagPicture(2);
  const uint8_t* england = FrontEnd_GetFlagPicture(10);
  ASSERT_NE(france, nullptr);
  for (int r = 0; r < kFlagRows; ++r)
    for (int c = 0; c < kFlagColumns; ++c) {
      ASSERT_EQ(france[r * 18 + c], c < 6 ? 4 : c < 12 ? 1 : 2) << r << " " << c;
      ASSERT_EQ(england[r * 18 + c], (c == 8 || c == 9 || r == 5 || r == 6) ? 2 : 1) << r << " " << c;
    }
  EXPECT_EQ(FrontEnd_GetFlagPicture(11), nullptr);
  EXPECT_EQ(FrontEnd_GetFlagPicture(-1), nullptr);
}

}  // namespace
