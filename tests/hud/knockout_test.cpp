// The knockout bracket screen: byes and computer heats decided at once, heat set-up, the
// count-up of a heat's times, rounds moving on and the tournament's end; the box picture
// stretched over a framed box.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/gameinfo.h"
#include "core/knockout.h"
#include "core/sequence.h"
#include "core/session.h"
#include "host/clock.h"
#include "gfx/device/device.h"
#include "hud/hud.h"
#include "hud/pause_internal.h"
#include "render/draw2d.h"

namespace {

uint32_t gnKnockoutMs;
uint32_t KnockoutTicks() { return gnKnockoutMs; }
void KnockoutDelay(uint32_t ms) { gnKnockoutMs += ms; }
const TimeSource kKnockoutClock{KnockoutTicks, KnockoutDelay, 0, nullptr};

constexpr uint32_t kEmpty = 31;

class KnockoutScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedInfo_ = gsGameInfo;
    savedBracket_ = *Bracket_GetBracket();
    std::memcpy(savedSlots_, gaPlayerSlots, sizeof savedSlots_);
    for (int i = 0; i < kKnockoutEntrantCount; ++i) savedEntrants_[i] = *FrontEnd_GetKnockoutEntrant(i);
    GameInfo_Reset();
    GameInfo_SetGameMode(4);
    GameInfo_SetPlayerCount(2);
    for (int i = 0; i < kKnockoutEntrantCount; ++i) FrontEnd_GetKnockoutEntrant(i)->name[0] = '\0';
    *Bracket_GetBracket() = KnockoutBracket{};
    Knockout_ResetScreen();
    gnKnockoutMs = 100000;
    Host_SetTimeSource(&kKnockoutClock);
    Host_UpdateFrameTime();
    Fade_ResetAll();
  }
  void TearDown() override {
    Host_SetTimeSource(nullptr);
    Fade_ResetAll();
    Knockout_ResetScreen();
    gsGameInfo = savedInfo_;
    *Bracket_GetBracket() = savedBracket_;
    std::memcpy(gaPlayerSlots, savedSlots_, sizeof savedSlots_);
    for (int i = 0; i < kKnockoutEntrantCount; ++i) *FrontEnd_GetKnockoutEntrant(i) = savedEntrants_[i];
  }
  static void Human(int entrant) { std::strcpy(FrontEnd_GetKnockoutEntrant(entrant)->name, "Ada"); }
  static void Round(int code) { Bracket_GetBracket()->control = static_cast<uint32_t>(code) << 3; }
  static uint32_t Heat(uint32_t a, uint32_t b) { return a | b << 5; }
  static int HeatIndex() { return static_cast<int>(Bracket_GetBracket()->control >> 12 & 15u); }
  static void Frame() {
    gnKnockoutMs += 17;
    Host_UpdateFrameTime();
    Knockout_StepBracket();
  }

  GameInfo savedInfo_;
  KnockoutBracket savedBracket_;
  PlayerSlot savedSlots_[kPlayerSlotCount];
  KnockoutEntrant savedEntrants_[kKnockoutEntrantCount];
};

// A heat with an empty side is decided as soon as the screen reaches it: the present
// entrant wins with time 0, and the final is then complete.
TEST_F(KnockoutScreenTest, AByeIsDecidedAtOnce) {
  Round(4);
  KnockoutHeat& f = Bracket_GetBracket()->finalHeat;
  f = {Heat(kEmpty, 3), 1234, 5678};
  Knockout_SetScreenState(2);
  Frame();
  EXPECT_EQ(Knockout_GetScreenState(), 5);
  EXPECT_EQ(f.word >> 10 & 7u, 1u | 2u << 1) << "run, B won";
  EXPECT_EQ(f.timeA, 0);
  EXPECT_EQ(f.timeB, 0);
  EXPECT_NE(Bracket_GetBracket()->control & 1u << 22, 0u);
}

// Two computer drivers are decided without a race; the winner moves on to the final.
TEST_F(KnockoutScreenTest, AComputerHeatIsRecordedAndItsWinnerMovesOn) {
  Round(3);
  Bracket_GetBracket()->round3[0] = {Heat(2, 3), 0, 0};
  Bracket_GetBracket()->round3[1] = {Heat(0, 1), 0, 0};
  Human(0);
  Human(1);
  EXPECT_TRUE(Bracket_IsComputerHeat());
  Knockout_RecordHeatResult();
  const KnockoutHeat& h = Bracket_GetBracket()->round3[0];
  EXPECT_EQ(Knockout_GetFinishedHeat(), &h) << "the heat just run, not the next";
  EXPECT_NE(h.word & 1u << 10, 0u);
  EXPECT_NE(h.word >> 11 & 3u, 0u);
  EXPECT_EQ(HeatIndex(), 1);
  EXPECT_EQ(Bracket_GetBracket()->control & 1u << 22, 0u) << "one heat of two";
  const uint32_t winner = (h.word >> 11 & 3u) == 1 ? 2u : 3u;
  EXPECT_EQ(Bracket_GetBracket()->finalHeat.word & 31u, winner);
  EXPECT_FALSE(Bracket_IsComputerHeat());
  EXPECT_TRUE(Bracket_IsSideHuman(1, 0));
  EXPECT_FALSE(Bracket_IsHeatBye(1));
}

TEST_F(KnockoutScreenTest, TwoHumansRaceInSplitScreenOneHumanAlone) {
  Round(4);
  Human(0);
  Human(1);
  Bracket_GetBracket()->finalHeat = {Heat(0, 1), 0, 0};
  Knockout_SetUpHeat();
  EXPECT_EQ(Session_GetLocalRacerCount(), 2);
  Bracket_GetBracket()->finalHeat = {Heat(0, 5), 0, 0};
  Knockout_SetUpHeat();
  EXPECT_EQ(Session_GetLocalRacerCount(), 1);
}

// The questions the post-stage screens ask of one heat record. Entrants 0 and 1 are
// human, 4 and 5 computer drivers; the winner is the stored one (bits 11-12), and car 0
// of a raced heat is its human, whichever side that is.
TEST_F(KnockoutScreenTest, HeatRecordQueriesFollowTheStoredWinnerAndTheHumansCar) {
  Human(0);
  Human(1);
  struct Case {
    const char* name;
    uint32_t a, b, winnerBits;
    int humanA, humanB, winner, humanWon, sideOfCar0, sideOfCar1;
  };
  const Case cases[] = {
      {"human A beat the computer", 0, 4, 1, 1, 0, 0, 1, 0, 1},
      {"human B beat the computer", 4, 1, 2, 0, 1, 1, 1, 1, 0},
      {"the computer A beat human B", 4, 1, 1, 0, 1, 4, 0, 1, 0},
      {"two humans, B won", 0, 1, 2, 1, 1, 1, 1, 0, 1},
      {"a bye not yet run", 0, kEmpty, 0, 1, 0, static_cast<int>(kEmpty), 0, 0, 1},
      {"two computers", 4, 5, 2, 0, 0, 5, 0, 0, 1},
      {"winner bits 3 name nobody", 0, 4, 3, 1, 0, static_cast<int>(kEmpty), 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const KnockoutHeat h{Heat(c.a, c.b) | c.winnerBits << 11, 3000, 3000};
    EXPECT_EQ(Bracket_GetHeatEntrant(&h, 0), static_cast<int>(c.a));
    EXPECT_EQ(Bracket_GetHeatEntrant(&h, 1), static_cast<int>(c.b));
    EXPECT_EQ(Bracket_IsHumanSide(&h, 0), c.humanA);
    EXPECT_EQ(Bracket_IsHumanSide(&h, 1), c.humanB);
    EXPECT_EQ(Bracket_GetHeatWinner(&h), c.winner);
    EXPECT_EQ(Bracket_DidHumanWin(&h), c.humanWon);
    EXPECT_EQ(Bracket_SideForView(&h, 0), c.sideOfCar0);
    EXPECT_EQ(Bracket_SideForView(&h, 1), c.sideOfCar1);
  }
  // No heat recorded yet: nobody holds a side or won, and the cars keep their sides.
  EXPECT_EQ(Bracket_GetHeatEntrant(nullptr, 0), static_cast<int>(kEmpty));
  EXPECT_EQ(Bracket_IsHumanSide(nullptr, 0), 0);
  EXPECT_EQ(Bracket_DidHumanWin(nullptr), 0);
  EXPECT_EQ(Bracket_SideForView(nullptr, 1), 1);
}

// Both times 30.00: the shown times rise 39 hundredths a frame (two boxes are drawn per
// frame) and show 00:30.00 from the 77th frame on (76 x 39 = 2964, within 39 of 3000).
TEST_F(KnockoutScreenTest, TheCountUpReachesThirtySecondsInThe77thFrame) {
  Round(4);
  Bracket_GetBracket()->finalHeat = {Heat(2, 3), 3000, 3000};
  Knockout_SetScreenState(3);
  int reached = 0;
  for (int frame = 1; frame <= 80 && !reached; ++frame) {
    const std::string a = Bracket_FormatPairTime(0, 0, 1);
    const std::string b = Bracket_FormatPairTime(0, 1, 1);
    if (frame == 1) {
      EXPECT_EQ(a, "00:00.39");
    }
    if (a == "00:30.00" && b == "00:30.00") reached = frame;
  }
  EXPECT_EQ(reached, 77);
  EXPECT_STREQ(Bracket_FormatPairTime(0, 1, 0), "00:30.00");
  EXPECT_STREQ(Bracket_FormatPairTime(7, 0, 0), "") << "no such heat";
  Frame();  // the count-up's end asked the screen on
  EXPECT_EQ(Knockout_GetScreenState(), 5);
}

// A complete round with a human winner moves on after its transition; a round no human
// won, or a tournament marked over, ends in the front end.
TEST_F(KnockoutScreenTest, RoundsMoveOnWhileAHumanWinsAndEndOtherwise) {
  Round(3);
  Human(0);
  KnockoutBracket& b = *Bracket_GetBracket();
  b.round3[0] = {Heat(0, 2) | 1u << 10 | 1u << 11, 4000, 4100};
  b.round3[1] = {Heat(1, 3) | 1u << 10 | 2u << 11, 4200, 4000};
  b.control |= 2u << 12 | 1u << 22;
  Knockout_SetScreenState(5);
  Knockout_RequestAdvance();
  Frame();
  ASSERT_EQ(Knockout_GetScreenState(), 6);
  for (int i = 0; i < 60 && Knockout_GetScreenState() == 6; ++i) Frame();
  EXPECT_EQ(Knockout_GetScreenState(), 0);
  EXPECT_EQ(b.control >> 3 & 7u, 4u) << "the final";
  EXPECT_EQ(HeatIndex(), 0);
  EXPECT_EQ(b.control & (3u << 21), 1u << 21) << "a new round, not complete";
  EXPECT_EQ(Knockout_LeaveIfOver(), 0);

  b.control |= 1u << 23;
  EXPECT_EQ(Knockout_LeaveIfOver(), 1);
  EXPECT_EQ(b.control & 1u << 23, 0u);

  // The final lost to a computer: the next leave goes home.
  b.finalHeat = {Heat(0, 3) | 1u << 10 | 2u << 11, 5000, 4000};
  b.control |= 1u << 22;
  Knockout_SetScreenState(5);
  Knockout_RequestAdvance();
  Frame();
  EXPECT_EQ(Knockout_GetScreenState(), 7);
}

// The box picture is drawn for an 85 x 38 box: its whole texture goes on the text layer at
// the box's corner, its size scaled by the box's width / 85 and height / 38.
TEST(KnockoutBox, ThePictureIsStretchedWithTheBox) {
  TextureSurface picture{};
  struct Restore {
    TextureSurface* saved = gsPause.knockout;
    ~Restore() { gsPause.knockout = saved; }
  } restore;
  gsPause.knockout = &picture;
  const uint32_t frame = 0xFFFFFFFFu;
  const struct {
    int16_t textureW, textureH;
    Draw2DRect box;
    int16_t destW, destH;
  } cases[] = {
      {85, 38, {10, 20, 86, 38}, 86, 38},     // the 640 layout's box
      {85, 38, {16, 32, 137, 60}, 137, 60},   // the same box at 1024 x 768
      {170, 76, {10, 20, 86, 38}, 172, 76},   // a picture of twice the size covers twice the box
      {85, 38, {10, 20, 43, 19}, 43, 19},     // half grown, as the intro draws it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.textureW << " x " << c.textureH << " over " << c.box.width);
    picture.width = c.textureW;
    picture.height = c.textureH;
    Draw2D_InitSprites();
    Screen_DrawFramedBox(&c.box, nullptr, &frame, 1);
    ASSERT_EQ(Draw2D_GetQueuedSpriteCount(2), 1);
    const SpriteQueueEntry& e = Draw2D_GetSpriteEntries(2)[0];
    EXPECT_EQ(e.texture, &picture);
    EXPECT_EQ((std::vector<int>{e.source[0], e.source[1], e.source[2], e.source[3]}),
              (std::vector<int>{0, 0, c.textureW, c.textureH}));
    EXPECT_EQ((std::vector<int>{e.dest[0], e.dest[1], e.dest[2], e.dest[3]}),
              (std::vector<int>{c.box.x, c.box.y, c.destW, c.destH}));
    EXPECT_EQ(e.colour[0] & e.colour[1] & e.colour[2] & e.colour[3], 255) << "white, opaque with its frame";
  }

  // The picture fades with its frame (a loser's box while the round moves on).
  const uint32_t fading = 0x8F878F40u;
  const Draw2DRect box{10, 20, 86, 38}, flat{10, 20, 0, 38};
  Draw2D_InitSprites();
  Screen_DrawFramedBox(&box, nullptr, &fading, 1);
  ASSERT_EQ(Draw2D_GetQueuedSpriteCount(2), 1);
  const uint8_t* colour = Draw2D_GetSpriteEntries(2)[0].colour;
  EXPECT_EQ((std::vector<int>{colour[0], colour[1], colour[2], colour[3]}), (std::vector<int>{255, 255, 255, 0x40}));

  // No picture without the flag, without a loaded picture (other game modes), or for a box
  // not yet grown.
  Draw2D_InitSprites();
  Screen_DrawFramedBox(&box, nullptr, &frame, 0);
  Screen_DrawFramedBox(&flat, nullptr, &frame, 1);
  gsPause.knockout = nullptr;
  Screen_DrawFramedBox(&box, nullptr, &frame, 1);
  int queued = 0;
  for (int layer = 1; layer <= 4; ++layer) queued += Draw2D_GetQueuedSpriteCount(layer);
  EXPECT_EQ(queued, 0);
}

}  // namespace
