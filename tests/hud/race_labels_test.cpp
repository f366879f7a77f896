// The network race's read-outs and the one message line a view shows per frame: which
// mode shows which remaining time, its text, the label alpha and car opacity by size on
// screen, and labels cut to their buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../render/render_test_support.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/session.h"
#include "fixtures/font_files.h"
#include "host/util.h"
#include "hud/hud.h"
#include "hud/race_labels_internal.h"
#include "net/link/net_link.h"
#include "race/race.h"
#include "render/draw2d.h"
#include "ui/ui.h"

namespace {

// The mode, limits, stage start and countdown are global and outlive a test, so each goes back to
// zero; a countdown left running would reach the next test.
class RemainingTimeTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Race_ClearFinishCountdown();
    Roster_MarkStageStart(0);
    GameInfo_SetGameMode(0);
    GameInfo_SetNetTimeLimit(0);
    GameInfo_SetNetFinishWait(0);
  }
};

TEST_F(RemainingTimeTest, EachModeShowsItsOwnCountdown) {
  // Times are hundredths of a second. A limit of 2 minutes is 12000; from 1000 to 7000 the stage
  // used 6000, so 6000 remain. The finish wait of 30 s is 3000; from 5000 to 7000 it used 2000, so
  // 1000 remain.
  struct Row {
    const char* name;
    int mode;
    int32_t limitMinutes;
    bool countdown;
    // 1 stands for the finish countdown, 2 for the time limit and 0 for nothing to show. A limit
    // that has run out still gives 2 with 0 left, while a limit of 0 minutes gives 0.
    int shown;
    int32_t remaining;
  } rows[] = {
      // The stage started at 1000, the countdown of 30 s at 5000; the clock reads 7000.
      {"time limit of 2 minutes", 10, 2, false, 2, 12000 - 6000},
      {"time limit in mode 12", 12, 2, true, 2, 6000},
      {"no limit set", 10, 0, false, 0, 0},
      {"limit passed", 12, 1, false, 2, 0},
      {"finish countdown", 8, 2, true, 1, 3000 - 2000},
      {"finish countdown in mode 11", 11, 0, true, 1, 1000},
      {"countdown not started", 9, 2, false, 0, 0},
      {"other mode", 3, 2, true, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The mode picks which clock is read: with both a limit and a running countdown set, mode 12
    // takes the limit, mode 8 the countdown and mode 3 neither.
    GameInfo_SetGameMode(r.mode);
    GameInfo_SetNetTimeLimit(r.limitMinutes);
    GameInfo_SetNetFinishWait(30);
    Roster_MarkStageStart(1000);
    // Cleared in each pass because a start keeps the earlier one; a row without a countdown would
    // otherwise inherit the last row's.
    Race_ClearFinishCountdown();
    if (r.countdown) {
      Race_StartFinishCountdown(5000);
      Race_StartFinishCountdown(6000);  // a later finish keeps the first start
    }
    // No row expects -1, so a call that leaves the output unwritten fails the check.
    int shown = -1;
    const int32_t remaining = Hud_RemainingTime(7000, &shown);
    EXPECT_EQ(shown, r.shown);
    EXPECT_EQ(remaining, r.remaining);
  }
}

TEST(RemainingTimeText, MinutesAndSecondsNeverBelowZero) {
  struct Row {
    // 61234 hundredths are 612 whole seconds, 10 minutes and 12 seconds. The rest is cut, not
    // rounded: 5999 stays at 00:59.
    int32_t hundredths;
    const char* text;
  } rows[] = {{0, "00:00"}, {-500, "00:00"}, {5999, "00:59"}, {6000, "01:00"}, {61234, "10:12"}};
  for (const Row& r : rows) {
    char text[16];
    Hud_FormatRemainingTime(text, sizeof text, r.hundredths);
    EXPECT_STREQ(text, r.text) << r.hundredths;
  }
}

TEST(CarLabels, AlphaAndOpacityFollowTheSizeOnScreen) {
  struct Row {
    float size;
    int alpha, opacity;
  } rows[] = {
      {2.0f, 0, 255},   {5.0f, 0, 255},    {10.0f, 44, 227}, {30.0f, 220, 113},
      {50.0f, 220, 0}, {80.0f, 220, 0},
  };
  // alpha = 220 x (E - 5) x 0.04 up to 220; opacity = 255 x (1 - (E - 5) / 45) down to 0.
  for (const Row& r : rows) {
    // At size 10 the alpha is 220 x 5 x 0.04 = 44 and the opacity 255 x (1 - 5 / 45) = 226.7,
    // rounded to 227. Below size 5 both formulas would leave their range, so the alpha stops at 0
    // and the opacity at 255.
    SCOPED_TRACE(r.size);
    EXPECT_EQ(Hud_LabelAlpha(r.size), r.alpha);
    EXPECT_EQ(Hud_CloseCarOpacity(r.size, 0), r.opacity);
    EXPECT_EQ(Hud_CloseCarOpacity(r.size, 7), 128);
  }
}

TEST(CarLabels, ALongRemoteNameIsCutToTheBuffer) {
  const std::string longName(300, 'x');
  // Both members are char arrays, so no padding separates them and the first byte written past the
  // label lands in the guard.
  struct {
    char label[64];
    char after[8];
  } buffer;
  std::memset(&buffer, '#', sizeof buffer);
  Hud_FormatCarLabel(buffer.label, sizeof buffer.label, longName.c_str(), 1, "proxy");
  EXPECT_EQ(std::strlen(buffer.label), sizeof buffer.label - 1);
  EXPECT_EQ(std::string(buffer.after, sizeof buffer.after), std::string(8, '#')) << "written past the label";
  char label[64];
  Hud_FormatCarLabel(label, sizeof label, "Ann", 1, "proxy");
  EXPECT_STREQ(label, "Ann (proxy)");
  Hud_FormatCarLabel(label, sizeof label, "Ann", 0, "proxy");
  EXPECT_STREQ(label, "Ann");
  Hud_FormatCarLabel(label, sizeof label, nullptr, 0, nullptr);
  EXPECT_STREQ(label, "");
}

TEST(CarLabels, RosterNamesAreCutAndFoundByCar) {
  const std::string longName(200, 'n');
  Roster_SetEntry(2, 1, 5);
  Roster_SetPlayerName(2, longName.c_str());
  ASSERT_NE(Roster_GetPlayerName(2), nullptr);
  EXPECT_EQ(std::strlen(Roster_GetPlayerName(2)), static_cast<size_t>(kRosterNameLength - 1));
  EXPECT_TRUE(Roster_HasCar(5));
  EXPECT_EQ(Roster_FindByCarIndex(5), 2);
  EXPECT_FALSE(Roster_HasCar(4));
  EXPECT_EQ(Roster_FindByCarIndex(4), 0);
  Roster_SetEntry(2, 0, 5);  // an inactive entry drives nothing
  EXPECT_FALSE(Roster_HasCar(5));
  Roster_Reset();  // a new session forgets the names with the entries
  EXPECT_EQ(Roster_GetPlayerName(2), nullptr);
  EXPECT_EQ(Roster_GetPlayerName(7), nullptr);
  gaNetProxies[3].remotePaused = 1;
  EXPECT_TRUE(NetSync_GetProxyFlag(3));
  gaNetProxies[3].remotePaused = 0;
  EXPECT_FALSE(NetSync_GetProxyFlag(3));
  EXPECT_FALSE(NetSync_GetProxyFlag(kNetCarRecords));
}

TEST(CarLabels, PointTowardsIsTenUnitsAlongTheDirection) {
  Math_BuildTables();
  // The target lies 100 units away along z alone, so x and y must come back exact and z moves 10
  // units, from 3 to 13.
  const FxVector origin{kFxOne, 2 * kFxOne, 3 * kFxOne}, target{kFxOne, 2 * kFxOne, 103 * kFxOne};
  FxVector out{};
  Hud_PointTowards(&target, &origin, &out);
  EXPECT_EQ(out.x, kFxOne);
  EXPECT_EQ(out.y, 2 * kFxOne);
  EXPECT_NEAR(out.z, 13 * kFxOne, 700);  // within 0.01: the square-root table normalises
  Hud_ResetCarFades();
  for (const CarFadeState& f : gaCarFades) {
    EXPECT_EQ(f.applied, -1);
    EXPECT_EQ(f.target, 0);
  }
}

// The message line with the sample font in slot 2 at 640 by 480.
class MessageLineTest : public rendertest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Draw2D_InitSprites();
    Draw2D_InitTriangles();
    const fixtures::SampleFont f = fixtures::BuildSampleFont(2);
    page_ = Texture_LoadFromArchiveEntry("page.tga", f.page.data(), static_cast<uint32_t>(f.page.size()), 0);
    ASSERT_TRUE(page_);
    ASSERT_NE(Font_CreateTable(3), -1);
    const fixtures::Bytes pcf = fixtures::BuildPcf(f.pcf);
    auto* copy = static_cast<uint8_t*>(Util_Alloc(pcf.size()));
    std::memcpy(copy, pcf.data(), pcf.size());
    ASSERT_TRUE(Font_ParseGlyphFile(copy, static_cast<uint32_t>(pcf.size()), page_, 2, 0, "test.pcf"));
    Session_SetLocalRacerCount(1);
    Profile_ResetAll();
    PlayerSlot_AssignProfile(0, 0);  // the option bits live in the slot's profile
    savedBits_ = PlayerSlot_GetOptionBits(0);
  }
  void TearDown() override {
    PlayerSlot_SetOptionBits(0, savedBits_);
    Profile_ResetAll();
    Font_FreeTable();
    DeviceTest::TearDown();
  }
  // Glyph sprites queued in every layer, and the top of the first.
  static int Glyphs(int* top = nullptr) {
    // Each queued sprite counts, glyph or not, which works because these tests draw only the
    // message. The first layer with sprites sets the top; with nothing queued the caller's value
    // stays as it was.
    int n = 0;
    for (int layer = 1; layer <= kDraw2DLayers; ++layer) {
      const SpriteQueueEntry* e = Draw2D_GetSpriteEntries(layer);
      if (top && n == 0 && Draw2D_GetQueuedSpriteCount(layer) > 0) *top = e[0].dest[1];
      n += Draw2D_GetQueuedSpriteCount(layer);
    }
    return n;
  }
  TextureSurface* page_ = nullptr;
  int savedBits_ = 0;
};

TEST_F(MessageLineTest, OnlyTheFirstMessageOfAViewportInAFrameIsDrawn) {
  const uint8_t white[4] = {255, 255, 255, 255};
  Hud_ClearMessageFlag();
  Hud_DrawMessage("AB", white, 0, 0, -1, 0);
  const int one = Glyphs();
  ASSERT_EQ(one, 2);
  Hud_DrawMessage("CD", white, 0, 1, -1, 0);  // the same viewport: dropped
  EXPECT_EQ(Glyphs(), one);
  Hud_ClearMessageFlag();  // the next viewport draws its own, here with its shadow
  // The queue is not emptied between the calls, so the counts add up: 2 glyphs first, then 2 more
  // with a shadow each, 6 in all.
  Hud_DrawMessage("CD", white, 0, 1, -1, 0);
  EXPECT_EQ(Glyphs(), one + 4);
}

TEST_F(MessageLineTest, TheCentredLineSitsSixteenLowerWithTheOptionOne) {
  const uint8_t white[4] = {255, 255, 255, 255};
  int plain = 0, lowered = 0;
  // 0x3C and 0x3D differ in the lowest bit alone, so the 16 pixels can come from that option only.
  PlayerSlot_SetOptionBits(0, 0x3C);
  Hud_ClearMessageFlag();
  Hud_DrawMessage("AB", white, 0, 0, -1, 0);
  Glyphs(&plain);
  // Empties the queue; otherwise Glyphs would find the first line's top again and the difference
  // would be 0.
  Draw2D_InitSprites();
  PlayerSlot_SetOptionBits(0, 0x3D);
  Hud_ClearMessageFlag();
  Hud_DrawMessage("AB", white, 0, 0, -1, 0);
  Glyphs(&lowered);
  EXPECT_EQ(lowered - plain, 16);
}

}  // namespace
