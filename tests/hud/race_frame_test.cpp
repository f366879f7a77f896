// The race frame's overlays: the loading screen's bar and its fade, the split-screen
// divider, the view rectangles of the players, race-time text and the start board.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../render/render_test_support.h"
#include "core/gameinfo.h"
#include "core/knockout.h"
#include "core/profile.h"
#include "core/sequence.h"
#include "core/session.h"
#include "fixtures/font_files.h"
#include "host/host.h"
#include "hud/hud.h"
#include "hud/stage_menu_internal.h"
#include "race/race.h"
#include "race/race_flow_internal.h"
#include "race/race_internal.h"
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

// Once its frame is shown, the loading screen leaves the empty bar queued for the stage
// loader's first frame: eleven unlit squares at the bar's place.
TEST_F(RaceFrameTest, LoadingScreenLeavesAnEmptyBarQueued) {
  RaceRender_LoadingScreen(nullptr, 0);
  const std::vector<Box> rects = Rects(1);
  ASSERT_EQ(rects.size(), 11u);
  for (int c = 0; c < 11; ++c) EXPECT_EQ(rects[c], Cells(498 + 11 * c, 434, 8, 8, 0xFFBDB6BDu)) << c;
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

namespace {

// The race frame's notices, read from the race trace: text n of the table is "wn".
class RaceNoticeTest : public RaceFrameTest {
 protected:
  void SetUp() override {
    RaceFrameTest::SetUp();
    savedInfo_ = gsGameInfo;
    savedSession_ = gsSessionSettings;
    savedFlow_ = gsRaceFlow;
    savedBracket_ = *Bracket_GetBracket();
    std::memcpy(savedSlots_, gaPlayerSlots, sizeof savedSlots_);
    for (int i = 0; i < kKnockoutEntrantCount; ++i) savedEntrants_[i] = *FrontEnd_GetKnockoutEntrant(i);
    for (int i = 0; i < 250; ++i) table_ += "w" + std::to_string(i) + "\n";
    uint8_t* buffer = reinterpret_cast<uint8_t*>(table_.data());
    const uint32_t size = static_cast<uint32_t>(table_.size());
    ASSERT_TRUE(Text_BuildTable(1, 250, &buffer, &size));
    Stage_SetLoadObserver([](const char* line, void* user) { static_cast<RaceNoticeTest*>(user)->lines_.push_back(line); },
                          this);
    // Slots 0 and 1 hold profiles 0 and 1.
    savedProfiles_[0] = gaPlayerProfiles[0];
    savedProfiles_[1] = gaPlayerProfiles[1];
    for (uint32_t slot = 0; slot < 2; ++slot) {
      gaPlayerSlots[slot].word0 = (gaPlayerSlots[slot].word0 & ~(15u << 18)) | slot << 18;
    }
    PlayerSlot_SetName(0, "Ada");
    PlayerSlot_SetName(1, "Bo");
  }
  void TearDown() override {
    Stage_SetLoadObserver(nullptr, nullptr);
    Text_FreeTable();
    gsGameInfo = savedInfo_;
    gsSessionSettings = savedSession_;
    gsRaceFlow = savedFlow_;
    *Bracket_GetBracket() = savedBracket_;
    std::memcpy(gaPlayerSlots, savedSlots_, sizeof savedSlots_);
    gaPlayerProfiles[0] = savedProfiles_[0];
    gaPlayerProfiles[1] = savedProfiles_[1];
    for (int i = 0; i < kKnockoutEntrantCount; ++i) *FrontEnd_GetKnockoutEntrant(i) = savedEntrants_[i];
    RaceFrameTest::TearDown();
  }
  // A knockout final of two entrants, both humans named in the bracket and their slots.
  static void KnockoutFinal(const char* first, const char* second) {
    GameInfo_SetGameMode(4);
    *Bracket_GetBracket() = KnockoutBracket{};
    Bracket_GetBracket()->control = 4u << 3;
    Bracket_GetBracket()->finalHeat.word = 2u | 5u << 5;
    const struct {
      int entrant;
      const char* name;
    } sides[] = {{2, first}, {5, second}};
    for (const auto& s : sides) {
      std::strcpy(FrontEnd_GetKnockoutEntrant(s.entrant)->name, s.name);
      PlayerSlot_SetName(s.entrant, s.name);
      PlayerSlot_SetCpuDriver(s.entrant, 255);
    }
  }
  std::string table_;
  std::vector<std::string> lines_;
  GameInfo savedInfo_;
  SessionSettings savedSession_;
  RaceFlow savedFlow_;
  KnockoutBracket savedBracket_;
  PlayerSlot savedSlots_[kPlayerSlotCount];
  PlayerProfile savedProfiles_[2];
  KnockoutEntrant savedEntrants_[kKnockoutEntrantCount];
};

// Two racers on a top and bottom split: the one who finished 100 frames ago while the
// other races on has the view dimmed and the wait named; nothing otherwise.
TEST_F(RaceNoticeTest, FinishWaitDimsTheFinishedPlayersViewAndNamesTheOther) {
  Session_SetLocalRacerCount(2);
  GameInfo_SetSplitHorizontal(1);
  const uint32_t dim = 0xBF7280AEu;  // (114, 128, 174, 191) as ARGB
  const struct {
    int player, mode0, mode1, ticks, caught;
    bool arcade, rulesOn;
    int rule;
    bool knockout;
    const char* line;  // null: nothing queued
  } cases[] = {
      {0, 9, 8, 100, 255, false, false, 0, false, "finish wait 0 w134 w135 Bo"},
      {1, 8, 9, 100, 255, false, false, 0, false, "finish wait 1 w134 w135 Ada"},
      {0, 9, 8, 100, 1, false, false, 0, false, "finish wait 0 w134 w135 Bo"},  // the other car caught
      {0, 9, 8, 100, 0, false, false, 0, false, "finish wait 0 w148 Ada"},      // its own car caught
      {0, 9, 8, 100, 255, false, false, 0, true, "finish wait 0 w134 w135 Di"},
      {0, 9, 8, 100, 0, false, false, 0, true, "finish wait 0 w148 Cy"},
      {0, 9, 8, 100, 255, true, true, 0, false, "finish wait 0 w133 w135 Bo"},
      {0, 9, 8, 100, 255, true, true, 1, false, nullptr},
      {0, 9, 8, 100, 255, true, false, 0, false, nullptr},
      {0, 9, 8, 99, 255, false, false, 0, false, nullptr},
      {0, 9, 9, 100, 255, false, false, 0, false, nullptr},
      {0, 8, 9, 100, 255, false, false, 0, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "player " << c.player << " modes " << c.mode0 << c.mode1 << " ticks "
                                    << c.ticks << " caught " << c.caught << " arcade " << c.arcade << " rule "
                                    << c.rulesOn << c.rule << " knockout " << c.knockout);
    Draw2D_InitTriangles();
    lines_.clear();
    GameInfo_SetGameMode(0);
    if (c.knockout) KnockoutFinal("Cy", "Di");
    gsSessionSettings.word0 = (gsSessionSettings.word0 & ~(1u << 26)) | (c.arcade ? 1u << 26 : 0u);
    Session_SetRulesOn(c.rulesOn);
    Session_SetRaceRule(c.rule);
    gsRaceFlow.finishedTicks = c.ticks;
    gsRaceFlow.caughtCar = c.caught;
    SequenceSlot slots[2] = {{static_cast<uint32_t>(c.mode0), 0}, {static_cast<uint32_t>(c.mode1), 0}};
    SequenceMachine machine{2, slots, nullptr, nullptr};
    Hud_ClearMessageFlag();
    RaceRender_QueueFinishWait(&machine, c.player);
    if (!c.line) {
      EXPECT_TRUE(lines_.empty());
      EXPECT_TRUE(Rects(2).empty());
      continue;
    }
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_EQ(lines_[0], c.line);
    const std::vector<Box> expected{Cells(0, c.player * 240, 640, 240, dim)};
    EXPECT_EQ(Rects(2), expected);
  }

  // One racer never waits.
  Session_SetLocalRacerCount(1);
  GameInfo_SetGameMode(0);
  gsSessionSettings.word0 &= ~(1u << 26);
  SequenceSlot slots[2] = {{9, 0}, {8, 0}};
  SequenceMachine machine{2, slots, nullptr, nullptr};
  lines_.clear();
  RaceRender_QueueFinishWait(&machine, 0);
  EXPECT_TRUE(lines_.empty());
}

// Two racers on one screen: the divider stays off over the action replay of slot 1,
// unless the stage-end menu is up over it.
TEST_F(RaceNoticeTest, DividerLeavesTheActionReplayUnlessItsEndMenuIsUp) {
  GameInfo_SetGameMode(0);
  Session_SetLocalRacerCount(2);
  const StageMenuState savedMenu = gsStageMenu;
  const struct {
    int mode1;
    Menu* current;
    int racers;
    int expected;
  } cases[] = {
      {8, nullptr, 2, 1},
      {9, nullptr, 2, 1},
      {10, nullptr, 2, 0},
      {10, &gsStageMenus.caption, 2, 0},
      {10, &gsStageMenus.end, 2, 1},
      {8, nullptr, 1, 0},  // nobody shares the screen
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "slot 1 mode " << c.mode1 << ", racers " << c.racers);
    Session_SetLocalRacerCount(c.racers);
    gsStageMenu.current = c.current;
    SequenceSlot slots[2] = {{8, 0}, {static_cast<uint32_t>(c.mode1), 0}};
    const SequenceMachine machine{2, slots, nullptr, nullptr};
    EXPECT_EQ(RaceRender_ShowsDivider(&machine), c.expected);
  }
  gsStageMenu = savedMenu;
}

// A finished view's network notice: the finish wait running out wins over the time limit.
TEST_F(RaceNoticeTest, FinishNoticeNamesTheWaitOverOrTheTimeUp) {
  const RaceFinishWait saved = gsRaceFinishWait;
  const struct {
    uint8_t expired, timeUp;
    const char* line;
  } cases[] = {{0, 0, nullptr}, {1, 0, "finish notice w248"}, {0, 1, "finish notice w249"}, {1, 1, "finish notice w248"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "expired " << int{c.expired} << ", time up " << int{c.timeUp});
    gsRaceFinishWait.finishWaitExpired = c.expired;
    gsRaceFinishWait.timeUpSeen = c.timeUp;
    lines_.clear();
    RaceRender_QueueFinishNotice();
    if (c.line) {
      ASSERT_EQ(lines_.size(), 1u);
      EXPECT_EQ(lines_[0], c.line);
    } else {
      EXPECT_TRUE(lines_.empty());
    }
  }
  gsRaceFinishWait = saved;
}

// The label at (24, 24) of 640 by 480 names the knockout heat's two entrants in the
// fonts' lower case; with both humans on one screen only view 0 draws it.
// The divider's split screen: two racers sharing it without taking turns, or a knockout
// heat of two humans (whatever the racer count says).
TEST_F(RaceNoticeTest, TwoHumansShareTheScreenOutsideTurnsOrInATwoHumanHeat) {
  const struct {
    const char* what;
    int racers, takeTurns, knockoutHumans;  // knockoutHumans: -1 no knockout, else how many
    int expected;
  } cases[] = {
      {"two racers", 2, 0, -1, 1},
      {"one racer", 1, 0, -1, 0},
      {"two taking turns", 2, 1, -1, 0},
      {"knockout heat of two humans", 1, 0, 2, 1},
      {"knockout heat of a human and the computer", 2, 0, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameInfo_SetGameMode(0);
    if (c.knockoutHumans >= 0) {
      KnockoutFinal("ada", c.knockoutHumans == 2 ? "bo" : "");
      if (c.knockoutHumans < 2) std::strcpy(FrontEnd_GetKnockoutEntrant(5)->name, "");
    }
    Session_SetLocalRacerCount(c.racers);
    GameInfo_SetTakeTurns(c.takeTurns);
    EXPECT_EQ(RaceRender_TwoHumansOnScreen(), c.expected);
  }
  GameInfo_SetTakeTurns(0);
}

TEST_F(RaceNoticeTest, HeadToHeadLabelNamesTheHeatOnceForBothViews) {
  KnockoutFinal("ADA", "BO");
  RaceRender_HeadToHeadLabel(1, 1);
  EXPECT_TRUE(lines_.empty());
  RaceRender_HeadToHeadLabel(1, 0);
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0], "head-to-head 24 24 ada w117 bo");

  // One human against a computer entrant: each view labels its own.
  lines_.clear();
  FrontEnd_GetKnockoutEntrant(5)->name[0] = '\0';
  gpDisplaySettings->width = 1280;
  gpDisplaySettings->height = 960;
  RaceRender_HeadToHeadLabel(1, 1);
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0].rfind("head-to-head 48 48 ada w117 ", 0), 0u) << lines_[0];

  // Outside the knockout the heat comes from the stage's time table, and without one
  // there is no label.
  lines_.clear();
  GameInfo_SetGameMode(0);
  RaceRender_HeadToHeadLabel(1, 0);
  EXPECT_TRUE(lines_.empty());
}

}  // namespace

// The title card's record lines at 640 by 480, with the sample font in slots 0 and 2:
// the stage record (time right-aligned at 616, holder at 554) and text 109 above it,
// then for each local player with a slot of their own a row 24 higher each, and text 112
// over the rows. Rows are told apart by the glyphs' tops below the header's line.
class StageTitleTest : public rendertest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Draw2D_InitSprites();
    Draw2D_InitTriangles();
    const fixtures::SampleFont f = fixtures::BuildSampleFont(2);
    page_ = Texture_LoadFromArchiveEntry("page.tga", f.page.data(), static_cast<uint32_t>(f.page.size()), 0);
    ASSERT_TRUE(page_);
    ASSERT_NE(Font_CreateTable(3), -1);
    for (int slot : {0, 2}) {
      const fixtures::Bytes pcf = fixtures::BuildPcf(f.pcf);
      auto* copy = static_cast<uint8_t*>(Util_Alloc(pcf.size()));
      std::memcpy(copy, pcf.data(), pcf.size());
      ASSERT_TRUE(Font_ParseGlyphFile(copy, static_cast<uint32_t>(pcf.size()), page_, slot, 0, "test.pcf"));
    }
    GameInfo_SetGameMode(0);
    Session_SetRally(1);
    Session_SetStage(2);
    RecordStageEntry& record = GameInfo_GetRecordTable()->stageBest[1 * 11 + 2];
    saved_ = record;
    std::memcpy(savedSlots_, gaPlayerSlots, sizeof savedSlots_);
    savedProfile_ = gaPlayerProfiles[1];
    // Slot 1 plays from profile 1, so it can be marked temporary.
    gaPlayerSlots[1].word0 = (gaPlayerSlots[1].word0 & ~(15u << 18)) | 1u << 18;
    std::memcpy(record.name, "ABC", 4);
    record.word = 12345u << 7;  // 02:03.45
  }
  void TearDown() override {
    GameInfo_GetRecordTable()->stageBest[1 * 11 + 2] = saved_;
    std::memcpy(gaPlayerSlots, savedSlots_, sizeof savedSlots_);
    gaPlayerProfiles[1] = savedProfile_;
    Session_SetLocalRacerCount(1);
    Font_FreeTable();
    DeviceTest::TearDown();
  }
  // The distinct tops of the glyphs right of the middle and below the header.
  static std::vector<int> RowTops() {
    std::vector<int> tops;
    for (int layer = 1; layer <= kDraw2DLayers; ++layer) {
      const SpriteQueueEntry* e = Draw2D_GetSpriteEntries(layer);
      for (int i = 0; i < Draw2D_GetQueuedSpriteCount(layer); ++i)
        if (e[i].dest[0] >= 320 && e[i].dest[1] > 260 &&
            std::find(tops.begin(), tops.end(), e[i].dest[1]) == tops.end())
          tops.push_back(e[i].dest[1]);
    }
    std::sort(tops.begin(), tops.end());
    return tops;
  }
  TextureSurface* page_ = nullptr;
  RecordStageEntry saved_{};
  PlayerSlot savedSlots_[kPlayerSlotCount];
  PlayerProfile savedProfile_;
};

TEST_F(StageTitleTest, RecordLinesAndOneRowPerLocalPlayer) {
  const struct {
    const char* what;
    int racers, temporary;
    std::vector<int> gaps;  // between the rows' tops, top to bottom
  } cases[] = {
      {"no local racer: the record and text 109", 0, -1, {24}},
      {"one player: text 112, the row, a gap of one line, text 109, the record", 1, -1, {24, 48, 24}},
      {"two players", 2, -1, {24, 24, 48, 24}},
      {"the second one temporary", 2, 1, {24, 48, 24}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Draw2D_InitSprites();
    Session_SetLocalRacerCount(c.racers);
    PlayerSlot_SetTemporary(1, c.temporary == 1);
    Hud_DrawStageTitle(255);
    const std::vector<int> tops = RowTops();
    std::vector<int> gaps;
    for (size_t i = 1; i < tops.size(); ++i) gaps.push_back(tops[i] - tops[i - 1]);
    EXPECT_EQ(gaps, c.gaps);
  }

  // The record row: the holder's three letters end at 554 and the time at 616
  // (right-aligned).
  Draw2D_InitSprites();
  Session_SetLocalRacerCount(0);
  Hud_DrawStageTitle(255);
  const int bottomRow = RowTops().back();
  std::vector<std::pair<int, int>> row;  // left, right
  for (int layer = 1; layer <= kDraw2DLayers; ++layer) {
    const SpriteQueueEntry* e = Draw2D_GetSpriteEntries(layer);
    for (int i = 0; i < Draw2D_GetQueuedSpriteCount(layer); ++i)
      if (e[i].dest[1] == bottomRow) row.emplace_back(e[i].dest[0], e[i].dest[0] + e[i].dest[2]);
  }
  std::sort(row.begin(), row.end());
  ASSERT_GE(row.size(), 4u);
  EXPECT_NEAR(row[2].second, 554, 2) << "ABC";
  EXPECT_NEAR(row.back().second, 616, 2) << "02:03.45";
}
