// The per-player HUD: splits along the route, the split cues and sector colours, the
// rule-1 countdown beeps, the split bar, the stage map's fit and the groups the element
// bits switch on.
#include <cstring>
#include <string>
#include <vector>

#include "../render/render_test_support.h"
#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/session.h"
#include "hud/hud.h"
#include "hud/hud_internal.h"
#include "hud/imports.h"
#include "hud/race_labels_internal.h"
#include "net/link/net_link.h"
#include "race/race.h"
#include "race/race_clock_internal.h"
#include "race/route.h"
#include "ui/ui.h"

namespace {

constexpr int32_t kOne = 0x10000;

struct Sound {
  int sample;
  int32_t volume;
  int frequency;
};
std::vector<Sound> gHeard;
int Hear(int sample, int32_t volume, int frequency) {
  gHeard.push_back({sample, volume, frequency});
  return -1;
}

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
std::vector<Box> Rects(int list) {
  std::vector<Box> out;
  const GfxScreenVertex* v = Draw2D_GetTriangleVertices(list);
  for (int t = 0; t + 1 < Draw2D_GetQueuedTriangleCount(list); t += 2)
    out.push_back({v[t * 3].x, v[t * 3].y, v[t * 3 + 1].x, v[t * 3 + 2].y, v[t * 3].diffuse});
  return out;
}
Box Cells(int x, int y, int w, int h, uint32_t argb) {
  return {static_cast<float>(x), static_cast<float>(y), x + w - 0.5f, y + h - 0.5f, argb};
}
constexpr uint32_t kDefaultSectorArgb = 0x96BCBDDDu;
constexpr uint32_t kFasterArgb = 0xFF2EFAA4u, kSlowerArgb = 0xFF8A0000u;

class PlayerHudTest : public rendertest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Draw2D_InitSprites();
    Draw2D_InitTriangles();
    savedSession_ = gsSessionSettings;
    savedClock_ = gsRaceClock;
    gHeard.clear();
    gpfnHudPlaySound = Hear;
    gsSplitTiming.upSample = 40;
    gsSplitTiming.downSample = 41;
    gsSplitTiming.blipSample = 42;
    CoDriver_SetSpeechVolume(kOne);
    Session_SetLocalRacerCount(1);
    Session_SetLapCount(1);
    Session_SetStage(0);
    SetMode(0);
    std::memset(&gsRaceClock, 0, sizeof gsRaceClock);
  }
  void TearDown() override {
    gpfnHudPlaySound = nullptr;
    Stage_SetRoute(nullptr, 0, "none");
    Stage_SetTimingLineCount(0);
    for (int c = 0; c < 2; ++c) *RaceClock_GetTiming(c) = CarTiming{};
    gsSessionSettings = savedSession_;
    gsRaceClock = savedClock_;
    GameInfo_SetGameMode(0);
    GameInfo_SetSplitHorizontal(0);
    DeviceTest::TearDown();
  }
  static void SetMode(int mode) {
    GameInfo_SetGameMode(mode);
    Session_UpdateModeFlags();
  }
  // Points along x (or an (x, z) list), in whole units.
  void SetRoute(const std::vector<std::pair<int, int>>& points) {
    route_.assign(points.size() * kRoutePointSize, 0);
    for (size_t i = 0; i < points.size(); ++i) {
      const int32_t x = points[i].first * kOne, z = points[i].second * kOne;
      std::memcpy(&route_[i * kRoutePointSize], &x, 4);
      std::memcpy(&route_[i * kRoutePointSize + 8], &z, 4);
    }
    ASSERT_EQ(Stage_SetRoute(route_.data(), route_.size(), "test"), 1);
  }
  void StraightRoute(int points) {
    std::vector<std::pair<int, int>> p;
    for (int i = 0; i < points; ++i) p.push_back({10 * i, 0});
    SetRoute(p);
  }
  static void SetLines(std::initializer_list<int> points) {
    Stage_SetTimingLineCount(static_cast<int>(points.size()));
    int k = 0;
    for (int p : points) Stage_SetTimingLinePosition(k++, p * kOne);
  }
  // Car 0 crosses line `line` with the clock at `clock`.
  static void Cross(int line, int32_t clock) {
    CarTiming* t = RaceClock_GetTiming(0);
    t->lineCrossed = 1;
    t->line = static_cast<int16_t>(line);
    t->linesPassed = static_cast<int16_t>(line);
    gsRaceClock.shownClock = clock;
    Hud_UpdatePlayer(0, 0);
    t->lineCrossed = 0;
  }
  SessionSettings savedSession_{};
  RaceClockState savedClock_{};
  std::vector<uint8_t> route_;
};

TEST_F(PlayerHudTest, SplitsFollowTheTimingLinesAlongTheRoute) {
  StraightRoute(21);
  const struct {
    int laps, stage, lines, splits, lastPoint;
  } cases[] = {
      {3, 0, 10, 10, 20},  // several laps: every line, up to twelve
      {1, 10, 7, 8, 20},   // the one-lap super-special stage adds the finish
      {1, 0, 7, 7, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.laps << " laps, stage " << c.stage);
    Session_SetLapCount(c.laps);
    Session_SetStage(c.stage);
    SetMode(0);
    Stage_SetTimingLineCount(c.lines);
    for (int k = 0; k < c.lines; ++k) Stage_SetTimingLinePosition(k, 2 * k * kOne);
    const int32_t total = Hud_ComputeSplitPositions();
    EXPECT_EQ(gnSplitCount, c.splits);
    // Each 10-unit step is 10.0 / 100 in 16.16: 6553 or so.
    EXPECT_NEAR(total, 20 * 6554, 20 * 30);
    EXPECT_EQ(gaSplitPoints[1].routePoint, 2);
    EXPECT_NEAR(gaSplitPoints[1].distance, 2 * 6554, 2 * 30);
    EXPECT_EQ(gaSplitPoints[c.splits - 1].routePoint, c.stage == 10 ? c.lastPoint : 2 * (c.splits - 1));
    EXPECT_EQ(gaSplitPoints[12].routePoint, c.lastPoint);
    EXPECT_EQ(gaSplitPoints[12].distance, total);
  }
}

TEST_F(PlayerHudTest, SplitAheadPlaysUpAndBehindPlaysDown) {
  StraightRoute(11);
  SetLines({0, 3, 6});
  const struct {
    int32_t clock;
    int sample, frequency;
    uint32_t sector;
  } cases[] = {{900, 40, 22050, kSectorFaster}, {1100, 41, 11025, kSectorSlower}, {1000, 41, 11025, kSectorSlower}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clock);
    Hud_ResetForStage(0);
    gaReferenceSplits[1] = 1000;
    gHeard.clear();
    Cross(1, c.clock);
    ASSERT_EQ(gHeard.size(), 1u);
    EXPECT_EQ(gHeard[0].sample, c.sample);
    EXPECT_EQ(gHeard[0].frequency, c.frequency);
    EXPECT_EQ(gHeard[0].volume, kOne / 2) << "half the speech volume";
    EXPECT_EQ(gaSplitBars[0].sectorColours[1], c.sector);
    EXPECT_EQ(gaHudPlayerTiming[0].splitIndex, 1);
    EXPECT_EQ(gaHudPlayerTiming[0].timeAtSplit, c.clock);
    EXPECT_EQ(gaHudPlayerTiming[0].placeAtSplit, 15) << "no rival table";
  }
}

TEST_F(PlayerHudTest, SplitDifferenceShowsForSeventyFiveTicks) {
  StraightRoute(11);
  SetLines({0, 3, 6});
  Hud_ResetForStage(0);
  gaReferenceSplits[1] = 1000;
  Cross(1, 900);
  int shown = 1;  // the crossing tick
  for (;; ++shown) {
    Draw2D_InitTriangles();
    Hud_DrawSplitDelta(0);
    const std::vector<Box> boxes = Rects(2);
    if (boxes.empty()) break;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].argb, kFasterArgb) << "ahead by 1.00";
    Hud_UpdatePlayer(0, 0);
    ASSERT_LT(shown, 200);
  }
  EXPECT_EQ(shown, 75);
  // Behind: the box turns the slower colour.
  gaReferenceSplits[2] = 2000;
  Cross(2, 2500);
  Draw2D_InitTriangles();
  Hud_DrawSplitDelta(0);
  ASSERT_EQ(Rects(2).size(), 1u);
  EXPECT_EQ(Rects(2)[0].argb, kSlowerArgb);
}

TEST_F(PlayerHudTest, NoReferenceMeansNoCuesNoColoursNoDifference) {
  StraightRoute(11);
  SetLines({0, 3, 6});
  SetMode(3);  // time trial against a stage record of the timer limit
  Hud_ResetForStage(0);
  gsSplitTiming.setUpDone = 1;
  gsSplitTiming.referenceTotal = gsSplitTiming.timerLimit;
  ASSERT_EQ(gsSplitTiming.timerLimit, 48000);
  Cross(1, 900);
  EXPECT_TRUE(gHeard.empty());
  EXPECT_EQ(gaSplitBars[0].sectorColours[1], kSectorDefault);
  Hud_DrawSplitDelta(0);
  SplitBar_Draw(0);
  EXPECT_TRUE(Rects(2).empty());
}

TEST_F(PlayerHudTest, RuleOneBeepsRiseInPitchForTheChaserOnly) {
  SetMode(5);
  Session_SetRulesOn(1);
  Session_SetRaceRule(1);
  Session_SetRule1Target(10);
  Hud_ResetForStage(0);
  gsRaceClock.leaderCar = 0;
  gsRaceClock.leadRunning = 1;
  // Lead timer in hundredths -> the beep heard by car 1 (0: none).
  const struct {
    int16_t timer;
    int frequency;
  } steps[] = {{0, 44100}, {50, 0}, {100, 44100}, {450, 44100}, {500, 45018}, {700, 46856},
               {900, 48693}, {950, 0}, {1000, 0}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.timer);
    gsRaceClock.leadShown = s.timer;
    gHeard.clear();
    Hud_UpdatePlayer(0, 0);
    EXPECT_TRUE(gHeard.empty()) << "the leader hears no countdown";
    Hud_UpdatePlayer(1, 0);
    if (s.frequency == 0) {
      EXPECT_TRUE(gHeard.empty());
    } else {
      ASSERT_EQ(gHeard.size(), 1u);
      EXPECT_EQ(gHeard[0].sample, 42);
      EXPECT_EQ(gHeard[0].frequency, s.frequency);
      EXPECT_EQ(gHeard[0].volume, kOne);
    }
  }
}

TEST_F(PlayerHudTest, TwoSplitBarCoversTheBarWithoutTicks) {
  StraightRoute(11);
  SetLines({0, 5});
  Hud_ResetForStage(0);
  SplitBar_UpdateFill(0);
  Draw2D_InitTriangles();
  SplitBar_Draw(0);
  // From 429 to 610 at y 30, 21 high; split 1 halfway at 429 + 90.
  const std::vector<Box> boxes = Rects(2);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], Cells(429, 30, 90, 21, kDefaultSectorArgb));
  EXPECT_EQ(boxes[1], Cells(519, 30, 91, 21, kDefaultSectorArgb));
  EXPECT_EQ(gaSplitBars[0].boxes[2].w, 0);
}

TEST_F(PlayerHudTest, StageMapTakesSixtyFourPercentOfTheLongerAxis) {
  SetRoute({{0, 0}, {200, 100}, {100, 50}});  // x extent twice the z extent
  StageMap_Init();
  int x0, y0, x1, y1;
  StageMap_PointToScreen(0, 0, 0, 0, 100, 100, &x0, &y0);
  StageMap_PointToScreen(200 * kOne, 100 * kOne, 0, 0, 100, 100, &x1, &y1);
  // 0.5 -+ 0.32 across, 0.5 +- 0.16 up (z grows upward); truncated to pixels.
  EXPECT_EQ(x0, 18);
  EXPECT_EQ(x1, 81);
  EXPECT_EQ(y0, 65);
  EXPECT_EQ(y1, 34);
  int cx, cy;
  StageMap_PointToScreen(100 * kOne, 50 * kOne, 0, 0, 100, 100, &cx, &cy);
  EXPECT_EQ(cx, 50);
  EXPECT_EQ(cy, 50);
}

TEST_F(PlayerHudTest, RivalBoardRowsStackAndMarkTheOwnPlace) {
  const ViewRect full{0, 0, 640, 480};
  const uint32_t board = 0x96BCBEDCu, own = 0x966592FFu;
  const int32_t rows[3] = {4, 5, -1};
  for (int i = 0; i < 3; ++i) gaBoardRows[0][i] = rows[i];
  gaHudPlayerTiming[0].placeAtSplit = 5;
  Hud_DrawRivalBoard(0, &full);
  std::vector<Box> boxes;
  for (const Box& b : Rects(2))
    if (b.argb == board || b.argb == own) boxes.push_back(b);
  // Rows 21 high from y 30; a row without a place keeps its box.
  const std::vector<Box> expected = {Cells(30, 30, 179, 21, board), Cells(30, 51, 179, 21, own),
                                     Cells(30, 72, 179, 21, board)};
  EXPECT_EQ(boxes, expected);
  // Without a place in the first row nothing is drawn.
  gaBoardRows[0][0] = -1;
  Draw2D_InitTriangles();
  Hud_DrawRivalBoard(0, &full);
  EXPECT_TRUE(Rects(2).empty());
}

TEST_F(PlayerHudTest, FlaggedRowsFlashTowardWhite) {
  const uint32_t row = HudRgba(188, 190, 220, 150);
  const struct {
    int counter;
    uint32_t colour;
  } cases[] = {{125, 0xFFFFFFFFu}, {122, 0xFFFFFFFFu}, {121, HudRgba(232, 233, 243, 220)},
               {120, HudRgba(210, 211, 231, 185)}, {119, row}, {0, row}};
  for (const auto& c : cases) EXPECT_EQ(Hud_FlashColour(row, c.counter), c.colour) << c.counter;
}

TEST_F(PlayerHudTest, ElementBitsChooseTheGroups) {
  Profile_ResetAll();
  PlayerSlot_AssignProfile(0, 0);
  StraightRoute(11);
  SetLines({0, 5});
  const uint32_t panel = 0x96BCBEDCu;
  // A running finish countdown makes the panel 24 rows taller (48 where the language's
  // label takes two lines) and leaves its texts in place.
  const struct {
    int mode, bits;
    bool countdown;
    int language;
    std::vector<Box> expected;
  } cases[] = {
      {0, 0, false, 0, {}},
      {0, 0x08, false, 0, {Cells(429, 50, 181, 39, panel)}},  // the stage panel, after the empty-width bar
      {5, 0x08, false, 0, {Cells(429, 30, 181, 53, panel)}},  // the challenge panel
      {3, 0x20, false, 0, {}},                                // no reference: no split difference
      {8, 0x08, false, 0, {Cells(429, 30, 181, 60, panel)}},  // the network stage panel
      {8, 0x08, true, 0, {Cells(429, 30, 181, 60 + 24, panel)}},
      {11, 0x08, true, 0, {Cells(429, 30, 181, 53 + 24, panel)}},
      {11, 0x08, true, 2, {Cells(429, 30, 181, 53 + 48, panel)}},
      {11, 0x08, true, 4, {Cells(429, 30, 181, 53 + 24, panel)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", bits " << c.bits << ", countdown " << c.countdown
                                    << ", language " << c.language);
    SetMode(c.mode);
    GameInfo_SetLanguage(c.language);
    PlayerSlot_GetProfile(0)->optionByte = static_cast<uint8_t>(c.bits);
    Hud_ResetForStage(0);
    gsSplitTiming.referenceTotal = 0;
    Race_ClearFinishCountdown();
    if (c.countdown) Race_StartFinishCountdown(0);
    GameInfo_SetNetFinishWait(30);
    Hud_DrawRemainingTime();
    Draw2D_InitTriangles();
    Hud_DrawPlayer(0, Hud_LayoutPlayerViewport(0));
    std::vector<Box> panels;
    for (const Box& b : Rects(2))
      if (b.argb == panel) panels.push_back(b);
    EXPECT_EQ(panels, c.expected);
  }
  Race_ClearFinishCountdown();
  GameInfo_SetNetFinishWait(0);
  GameInfo_SetLanguage(0);
  Profile_ResetAll();
}

// A network race: this machine (id 100, "aaa") and the roster's players on entries 0
// and 1 (ids 1 and 2, cars 1 and 2); the race trace's lines are kept.
class NetworkHudTest : public PlayerHudTest {
 protected:
  void SetUp() override {
    PlayerHudTest::SetUp();
    savedImports_ = gsHudImports;
    gsHudImports.netSendSplitTime = [](int split, int32_t time) { gSent.push_back({split, time}); };
    gsHudImports.netSendSectorTime = [](int line, int32_t time) { gSent.push_back({100 + line, time}); };
    gSent.clear();
    GameInfo_SetNetworkGame(1);
    Roster_Reset();
    NetGame_ClearPlayers(1);
    gnNetLocalPlayerId = 100;
    Profile_ResetAll();
    PlayerSlot_AssignProfile(0, 0);
    PlayerSlot_SetName(0, "aaa");
    Roster_SetEntry(0, 1, 1);
    Roster_SetEntry(1, 1, 2);
    NetGame_AddPlayer("bob", "bob", 1);
    Stage_SetLoadObserver([](const char* line, void* user) { static_cast<NetworkHudTest*>(user)->trace_.push_back(line); },
                          this);
  }
  void TearDown() override {
    Stage_SetLoadObserver(nullptr, nullptr);
    gsHudImports = savedImports_;
    Roster_Reset();
    NetGame_ClearPlayers(1);
    gnNetLocalPlayerId = 0;
    GameInfo_SetNetworkGame(0);
    Profile_ResetAll();
    PlayerHudTest::TearDown();
  }
  bool Traced(const std::string& line) const {
    for (const std::string& l : trace_)
      if (l == line) return true;
    return false;
  }
  std::string Trace() const {
    std::string all;
    for (const std::string& l : trace_) all += l + "\n";
    return all;
  }
  struct Sent {
    int what;
    int32_t time;
  };
  static inline std::vector<Sent> gSent;
  HudImports savedImports_{};
  std::vector<std::string> trace_;
};

// Rally-type network games measure each split against the best another machine sent
// there; a tie counts as behind, and without a best the event waits with dashes on the
// difference until one arrives.
TEST_F(NetworkHudTest, SplitsMeasureAgainstTheBestAnotherMachineSent) {
  StraightRoute(11);
  SetLines({0, 3, 6});
  const struct {
    int mode;
    uint32_t best;
    int32_t clock;
    int sample;  // -1: none yet
  } cases[] = {{9, 1000, 900, 40}, {9, 1000, 1100, 41}, {8, 1000, 1000, 41}, {10, 0, 900, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", best " << c.best << ", at " << c.clock);
    SetMode(c.mode);
    Hud_ResetForStage(0);
    Roster_ClearBestTimes();
    if (c.best) Roster_ReceiveSplitTime(1, 1, c.best);
    gHeard.clear();
    gSent.clear();
    Cross(1, c.clock);
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].what, 1);
    EXPECT_EQ(gSent[0].time, c.clock);
    EXPECT_EQ(gaHudPlayerTiming[0].referenceAtSplit, static_cast<int32_t>(c.best));
    EXPECT_EQ(gsSplitTiming.player[0].splitShow, kHudSplitShowTicks - 1);
    if (c.sample < 0) {
      EXPECT_TRUE(gHeard.empty());
      EXPECT_EQ(gsSplitTiming.netNoBest, 1);
      continue;
    }
    ASSERT_EQ(gHeard.size(), 1u);
    EXPECT_EQ(gHeard[0].sample, c.sample);
    EXPECT_EQ(gsSplitTiming.netNoBest, 0);
  }
  // The last case waits: its difference shows dashes in the faster colour, though 9.00
  // against no time would read as behind.
  Draw2D_InitTriangles();
  Hud_DrawSplitDelta(0);
  ASSERT_EQ(Rects(2).size(), 1u);
  EXPECT_EQ(Rects(2)[0].argb, kFasterArgb);
  // The other machine's 9.50 arrives two steps later: the cue sounds then, once.
  Hud_UpdatePlayer(0, 0);
  EXPECT_TRUE(gHeard.empty());
  Roster_ReceiveSplitTime(1, 1, 950);
  Hud_UpdatePlayer(0, 0);
  Hud_UpdatePlayer(0, 0);
  ASSERT_EQ(gHeard.size(), 1u);
  EXPECT_EQ(gHeard[0].sample, 40) << "9.00 against 9.50: ahead";
  EXPECT_EQ(gaHudPlayerTiming[0].referenceAtSplit, 950);
  EXPECT_TRUE(Traced("network split 1 time 900, no best yet")) << Trace();
  EXPECT_TRUE(Traced("network split 1 time 900 best 950, ahead")) << Trace();
}

// Network mode 12: each lap is this machine's entry in one running best. A lap below the
// best is a new session best, measured against the best it replaced; a tie is not.
TEST_F(NetworkHudTest, LapBelowTheRunningBestIsANewSessionBest) {
  SetMode(12);
  StraightRoute(11);
  SetLines({0, 5});
  const struct {
    int32_t lap;
    bool newBest;
    int sample;
    int32_t reference;
  } cases[] = {{4500, true, 40, 5000}, {5500, false, 41, 5000}, {5000, false, 41, 5000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lap);
    Roster_ClearBestTimes();
    Roster_ReceiveSectorTime(1, 0, 5000);  // bob's lap
    Hud_ResetForStage(0);
    gHeard.clear();
    gSent.clear();
    gsRaceClock.results[0].lapTimes[1] = c.lap;
    CarTiming* t = RaceClock_GetTiming(0);
    t->lineCrossed = t->lineZeroCrossed = 1;
    t->lineLap = 1;
    Hud_UpdatePlayer(0, 0);
    t->lineCrossed = t->lineZeroCrossed = 0;
    EXPECT_EQ(gsSplitTiming.player[0].message[kMsgSessionBest], c.newBest ? 1 : 0);
    EXPECT_EQ(Roster_GetLeadingSplitTime(0), c.newBest ? static_cast<uint32_t>(c.lap) : 5000u);
    EXPECT_STREQ(Roster_GetLeaderName(), c.newBest ? "aaa" : "bob");
    if (c.newBest) {
      EXPECT_EQ(gsSplitTiming.sessionBest, c.lap);
      EXPECT_STREQ(gsSplitTiming.sessionBestName, "aaa");
    }
    EXPECT_EQ(gaHudPlayerTiming[0].referenceAtSplit, c.reference);
    EXPECT_EQ(gaHudPlayerTiming[0].timeAtSplit, c.lap);
    ASSERT_EQ(gHeard.size(), 1u);
    EXPECT_EQ(gHeard[0].sample, c.sample);
    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].what, 101) << "the sector message, lap 1";
    EXPECT_EQ(gSent[0].time, c.lap);
  }
}

// Network modes 10 and 12 show this machine's session best and the leading time with
// its holder's name; 8, 9 and 11 the live standings, one row per player in race order,
// this machine's in blue, a colour swatch at each row's end.
TEST_F(NetworkHudTest, BoardsShowTheLeaderAndTheStandings) {
  PlayerSlot_GetProfile(0)->optionByte = 0x04;
  const ViewRect full{0, 0, 640, 480};
  const uint32_t board = 0x96BCBEDCu, own = 0x966592FFu;
  // A hostile long name with a control byte: drawn bounded and filtered.
  NetGame_AddPlayer("x", "MALLORY\x01MALLORYMALLORYMALLORYMALLORYMALLORY", 2);
  Roster_SetPlayerName(1, "MALLORY\x01MALLORYMALLORYMALLORYMALLORYMALLORYMALLORY");
  Roster_SetPlayerName(0, "bob");
  Roster_BuildSortedIds();
  const struct {
    int mode;
    std::string line;
  } boards[] = {
      {10, "network record board aaa 12000, bob 12345"},
      {12, "network record board aaa 12000, bob 9000"},
  };
  for (const auto& b : boards) {
    SCOPED_TRACE(b.mode);
    SetMode(b.mode);
    Roster_ClearBestTimes();
    Roster_ReceiveSplitTime(1, 8, 12345);  // bob leads at the last split
    Roster_UpdateBestFinishTime(12000);
    Roster_ReceiveSectorTime(1, 0, 9000);
    trace_.clear();
    Hud_DrawPlayer(0, Hud_LayoutPlayerViewport(0));
    EXPECT_TRUE(Traced(b.line)) << Trace();
  }
  // Bob at route point 50, this machine at 30, Mallory at 10.
  SetMode(9);
  gaRosterEntries[0].state[24] = 50;
  gaRosterEntries[1].state[24] = 10;
  Roster_BuildStandings(30, 0, 0);
  Draw2D_InitTriangles();
  trace_.clear();
  Hud_DrawNetStandings(&full);
  std::vector<Box> rows, swatches;
  for (const Box& b : Rects(2)) (b.argb == board || b.argb == own ? rows : swatches).push_back(b);
  const std::vector<Box> expected = {Cells(30, 30, 179, 21, board), Cells(30, 51, 179, 21, own),
                                     Cells(30, 72, 179, 21, board)};
  EXPECT_EQ(rows, expected);
  ASSERT_EQ(swatches.size(), 3u);
  // 10 x 10 at x0 + 164, centred in the 21-high row.
  EXPECT_EQ(swatches[1], Cells(194, 56, 10, 10, swatches[1].argb));
  EXPECT_NE(swatches[0].argb, swatches[1].argb);
  ASSERT_EQ(trace_.size(), 1u);
  EXPECT_EQ(trace_[0].rfind("network standings 1 bob 2 aaa 3 MALLORYMALLORYM", 0), 0u) << trace_[0];
  EXPECT_LE(trace_[0].size(), std::string("network standings 1 bob 2 aaa 3 ").size() + 15) << "bounded";
}

// Network modes 8 and 9: each player's mark sits at its place within its sector of the
// bar (the bar from 30 to 610 at y 9, 21 high; sectors 0 and 1 meet at 320), above and
// below the bar, clipped at its ends; this machine's is drawn last.
TEST_F(NetworkHudTest, BarMarksFollowEachPlayersSectorAndStayOnTheBar) {
  SetMode(9);
  StraightRoute(11);
  SetLines({0, 5});
  Hud_ResetForStage(0);
  const struct {
    int point, hundredths, sector, fraction;
  } places[] = {{0, 0, 0, 0}, {2, 50, 0, 32768}, {4, 99, 0, 65404}, {5, 0, 1, 0}, {9, 0, 1, 0}};
  for (const auto& p : places) {
    const HudNetProgress got = Stage_GetSectorProgress(p.point, p.hundredths);
    EXPECT_EQ(got.sector, p.sector) << p.point << "." << p.hundredths;
    EXPECT_EQ(got.fraction, p.fraction) << p.point << "." << p.hundredths;
  }
  // Bob (car 1) halfway to line 1 by the roster's state: route point 2 and 50 hundredths.
  gaRosterEntries[0].state[24] = 2;
  gaRosterEntries[0].state[23] = 0x80;
  Roster_BuildStandings(0, 0, 0);
  Hud_UpdateNetProgress();
  EXPECT_EQ(gaNetProgress[1].sector, 0);
  EXPECT_EQ(gaNetProgress[1].fraction, 32768);
  gaNetProgress[2] = {1, 65536};  // the other player at the finish
  TextureSurface above{}, below{};
  above.width = below.width = 8;
  above.height = below.height = 6;
  gpNetMarkA = &above;
  gpNetMarkB = &below;
  Roster_BuildSortedIds();
  SplitBar_DrawNet(0);
  gpNetMarkA = gpNetMarkB = nullptr;
  const SpriteQueueEntry* e = Draw2D_GetSpriteEntries(2);
  ASSERT_EQ(Draw2D_GetQueuedSpriteCount(2), 6);
  const struct {
    int x, width, sourceX;
    uint32_t id;
  } marks[] = {{606, 4, 0, 2}, {171, 8, 0, 1}, {30, 4, 4, 100}};  // entry 1, entry 0, this machine
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const SpriteQueueEntry& top = e[2 * i];
    const SpriteQueueEntry& bottom = e[2 * i + 1];
    EXPECT_EQ(top.texture, &above);
    EXPECT_EQ(bottom.texture, &below);
    for (const SpriteQueueEntry* m : {&top, &bottom}) {
      EXPECT_EQ(m->dest[0], marks[i].x);
      EXPECT_EQ(m->dest[2], marks[i].width);
      EXPECT_EQ(m->source[0], marks[i].sourceX);
      EXPECT_EQ(m->source[2], marks[i].width);
      const uint32_t c = Roster_GetPlayerSeed(marks[i].id);
      EXPECT_EQ(m->colour[0], c & 0xFF);
      EXPECT_EQ(m->colour[3], c >> 24);
    }
    EXPECT_EQ(top.dest[1], 9);
    EXPECT_EQ(bottom.dest[1], 9 + 21 - 6);
  }
}

// Network lap races (modes 11 and 12) put each player's marker on the map where the
// roster last heard of it, this machine's from its own timing record, in the player's
// colour; the cars' own markers are left out.
TEST_F(NetworkHudTest, MapMarksEveryNetworkPlayerInItsColour) {
  SetMode(12);
  StraightRoute(11);
  StageMap_Init();
  gaRosterEntries[0].state[24] = 7;  // bob
  gaRosterEntries[1].state[24] = 1;
  RaceClock_GetTiming(0)->routePoint = 4;
  Roster_BuildStandings(4, 0, 0);
  Roster_BuildSortedIds();
  const ViewRect full{0, 0, 640, 480};
  StageMap_Draw(0, &full);
  std::vector<Box> marks;
  for (const Box& b : Rects(2))
    if (b.right - b.left == 9.5f && b.bottom - b.top == 9.5f) marks.push_back(b);
  ASSERT_EQ(marks.size(), 3u) << "one 10 x 10 mark per player, none for the cars";
  // In race order: bob at 7, this machine at 4, the other at 1; one row, left of each other.
  const uint32_t ids[3] = {1, 100, 2};
  for (int i = 0; i < 3; ++i) {
    const uint32_t c = Roster_GetPlayerSeed(ids[i]);
    const uint32_t argb = (c >> 24) << 24 | (c & 0xFF) << 16 | (c >> 8 & 0xFF) << 8 | (c >> 16 & 0xFF);
    EXPECT_EQ(marks[i].argb, argb) << i;
    EXPECT_EQ(marks[i].top, marks[0].top);
    if (i > 0) {
      EXPECT_LT(marks[i].left, marks[i - 1].left);
    }
  }
}

}  // namespace
