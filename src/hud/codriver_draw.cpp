// The co-driver's part of a player's view: the arcade start board, the wrong-way line,
// and the pace-note arrow at the top, which flips in and out and speaks its note the
// first time it is drawn. Also the one message line each view may show per frame.
#include <cstdio>

#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "gfx/device/device.h"
#include "host/install.h"
#include "hud/hud.h"
#include "hud/hud_internal.h"
#include "race/race.h"
#include "render/render.h"
#include "ui/ui.h"

namespace {

// Shared by both players: after one message, Hud_DrawMessage ignores the rest until
// Hud_ClearMessageFlag is called.
int gbMessageDrawn = 0;
TextureSurface* gpArrowTexture = nullptr;
int gbArrowLayout1024 = 0;

constexpr uint8_t kWhite[4] = {255, 255, 255, 255};
constexpr int kWrongWayText = 87;
constexpr uint32_t kPreviewWord = 20;  // a left three

constexpr Draw2DRect kCells640[8] = {{0, 0, 64, 64},   {64, 0, 64, 64},   {128, 0, 64, 64},  {192, 0, 64, 64},
                                     {0, 64, 64, 64},  {64, 64, 64, 64},  {128, 64, 64, 64}, {192, 64, 64, 64}};
// The last column reaches 307 + 107 = 414 and the second row 102 + 102 = 204, the least picture
// size CodriverArrows_Load accepts for this layout.
constexpr Draw2DRect kCells1024[8] = {{1, 0, 102, 102},   {103, 0, 102, 102},   {205, 0, 102, 102},
                                      {307, 0, 102, 102}, {1, 102, 102, 102},   {103, 102, 102, 102},
                                      {205, 102, 102, 102}, {307, 109, 107, 92}};

// Flip angles in 4096ths of a turn, by timer distance from the slot's ends.
constexpr int32_t kFlip[11] = {0, 12, 25, 76, 153, 256, 384, 537, 716, 921, 1024};

uint32_t Pack(const uint8_t* c) {
  return static_cast<uint32_t>(c[0]) << 24 | static_cast<uint32_t>(c[1]) << 16 | static_cast<uint32_t>(c[2]) << 8 |
         c[3];
}

// k is a fraction in 65536ths, rounded down: 9011 of a height of 480 gives 65, 29696 of a width of
// 640 gives 290.
int32_t Scaled(int32_t size, uint32_t k) { return static_cast<int32_t>(static_cast<uint32_t>(size) * k >> 16); }

// Width w seen at an angle: cosine times w with the half width truncated.
int32_t WidthAt(int32_t w, int32_t angle) {
  // A quarter turn ahead in the sine table is the cosine, and the mask also wraps negative angles
  // into 0 to 4095. At 1024 either way the picture is edge-on and has no width. Halving first
  // drops an odd pixel: a width of 107 counts as 106.
  const int64_t cosine = gaSineTable[(angle + 1024) & 4095];
  return static_cast<int32_t>(cosine * (static_cast<int64_t>(w / 2) * 65536) >> 31);
}

// A lone arrow is flat from 10 to 40 and turns edge-on towards 0 and 50: t = 45 gives kFlip[5] =
// 256, a sixteenth of a turn. In a pair the first arrow is flat from 31 to 40 and edge-on from 20
// down, leaving that time to the second.
int32_t FirstAngle(int t, bool pair) {
  if (!pair) return t >= 40 ? kFlip[t - 40 > 10 ? 10 : t - 40] : t <= 10 ? -kFlip[10 - t] : 0;
  if (t >= 41) return -kFlip[t - 40 > 10 ? 10 : t - 40];
  if (t >= 31) return 0;
  if (t >= 21) return -kFlip[30 - t];
  return 1024;
}

// Runs against the first arrow's turn between 30 and 21, so one opens as the other closes: at t =
// 28 the first is at -25 and the second at -716. The ranges of both functions must therefore
// change together.
int32_t SecondAngle(int t) {
  if (t >= 31) return 1024;
  if (t >= 21) return -kFlip[t - 20];
  if (t >= 11) return 0;
  if (t >= 1) return -kFlip[10 - t];
  return 1024;
}

const Draw2DRect& Cell(int cell) { return (gbArrowLayout1024 ? kCells1024 : kCells640)[cell & 7]; }

void QueueArrow(int cell, int x, int y, int width, int height, uint32_t colour, int mirror) {
  if (!gpArrowTexture) return;
  const Draw2DRect dest{x, y, width, height};
  Draw2D_QueueSprite(&Cell(cell), &dest, gpArrowTexture, 2, 0, nullptr, nullptr, colour, mirror ? 1 : 8);
}

}  // namespace

void Hud_ClearMessageFlag() { gbMessageDrawn = 0; }

void Hud_DrawMessage(const char* text, const void* colour, int player, int shadow, int x, int y) {
  if (gbMessageDrawn || !text) return;
  gbMessageDrawn = 1;
  const int h = Hud_GetScreenHeight();
  int lineY = h >> 2;
  if (Hud_IsTopAndBottom()) {
    lineY = (player == 1 ? h / 2 : 0) + (h >> 2) - Scaled(h, 9011);
  } else if (Race_IsSideBySide()) {
    lineY = (h >> 2) + Scaled(h, 9011);
  } else if ((PlayerSlot_GetOptionBits(Hud_SlotOfPlayer(player)) & 3) == 1) {
    lineY += 16;
  }
  int flags = 9;
  // An x of -1 centres the text on the player's view and replaces y with the line worked out
  // above; any other x keeps the caller's y, and that line goes unused.
  if (x == -1) {
    const ViewRect* rect = Cam_GetPlayerRect(player);
    x = rect ? rect->x + rect->width / 2 : Hud_GetScreenWidth() / 2;
    y = lineY;
    flags = 0x12;
  }
  const uint8_t black[4] = {0, 0, 0, 255};
  if (shadow) Font_DrawText(2, text, x + 1, y + h / 96 + 1, Pack(black), flags);
  Font_DrawText(2, text, x, y + h / 96, Pack(static_cast<const uint8_t*>(colour)), flags);
}

void CodriverArrows_Load() {
  char path[300];
  std::snprintf(path, sizeof path, "%s\\NEWIMAGE\\OSD\\CODRIV\\ARROWS4.TGA", Config_GetTexturesDir());
  gpArrowTexture = Hud_LoadArchiveTexture(Race_GetResolutionArchive(), path);
  // The larger cells only where the saved screen is large and the picture holds them.
  gbArrowLayout1024 = gpArrowTexture && GameInfo_GetScreenWidth() >= 1024 && gpArrowTexture->width >= 414 &&
                      gpArrowTexture->height >= 204;
}

const TextureSurface* CodriverArrows_GetTexture() { return gpArrowTexture; }

void CoDriver_DrawNotes(int player, const ViewRect*) {
  if (player < 0 || player > 1) return;
  const int w = Hud_GetScreenWidth(), h = Hud_GetScreenHeight();
  const bool split = Session_IsSplitScreenRace() != 0;
  const int frame = CoDriver_GetBoardFrame();
  // In split screen only player 1's call draws the board, so it is not drawn once per view.
  if (Session_IsArcadeRace() && frame != -1 && (!split || player == 1)) Hud_DrawCountdownBoard(frame);
  const int options = PlayerSlot_GetOptionBits(Hud_SlotOfPlayer(player)) & 3;
  int dx = 0, dy = 0;
  if (Hud_IsTopAndBottom()) {
    dy = h / 8 + 10 * h / 480 + (player == 1 ? h / 2 : 0);
    dx = 46 * w / 640 - Scaled(w, 29696);
  } else if (Race_IsSideBySide()) {
    dx = player == 0 ? -w / 4 : w / 4;
    dy = Scaled(h, 9011);
  } else if (options == 1) {
    dy = 16;
  }
  const bool preview = PauseMenu_IsDisplayMenuOpenFor(player) != 0;
  if (CoDriver_IsWrongWay(player) || preview) Hud_DrawMessage(Text_Get(kWrongWayText), kWhite, player, 1, -1, 0);
  if (Session_IsChallengeMode()) return;
  for (int i = 0; i < kCoDriverSlots; ++i) {
    const CoDriverSlot* slot = CoDriver_GetSlot(player, i);
    const bool inUse = (slot->flags & 0x100) != 0;
    if (!inUse && !preview) continue;
    const uint32_t word = inUse ? slot->word : kPreviewWord;
    const uint32_t second = inUse ? slot->second : 0;
    int cell = 0, mirror = 0, cell2 = 0, mirror2 = 0;
    uint32_t colour = 0, colour2 = 0;
    const int arrow = CoDriver_GetArrowCell(word, &cell, &mirror, &colour);
    const int arrow2 = second != 0 && CoDriver_GetArrowCell(second, &cell2, &mirror2, &colour2);
    // Speech comes before the drawing tests, so a note is spoken even when option 2 hides the
    // arrow. Split screen marks it without speaking.
    if (inUse && !(slot->flags & 0x200)) {
      if (!split) {
        CoDriver_SpeakNote(slot->word);
        if (slot->second) CoDriver_SpeakNote(slot->second);
      }
      CoDriver_MarkSpoken(player, i);
    }
    if (!arrow && !arrow2) return;
    if (i != 0 || options == 2) continue;
    const int t = static_cast<int>(slot->flags & 0xFF);
    const bool pair = arrow2 != 0;
    const int32_t angle = FirstAngle(t, pair);
    int width = Cell(cell).width;
    // At angle 0 the cell's full width is kept, since WidthAt would shave an odd one. The preview
    // skips the flip.
    if (inUse && angle != 0) width = WidthAt(width, angle);
    // The zero width lets a second arrow without a first be centred alone.
    if (!arrow) width = 0;
    const int width2 = pair ? WidthAt(Cell(cell2).width, SecondAngle(t)) : 0;
    const int height = Cell(cell).height;
    const int y = h / 16 + dy;
    // Both arrows are centred as one strip, so their joint shifts during the flip. With w 640, dx
    // 0 and one flat arrow 64 wide, left is 288.
    const int left = w / 2 + dx - (width + width2) / 2;
    if (arrow) QueueArrow(cell, left, y, width, height, colour, mirror);
    if (pair && width2 != 0) QueueArrow(cell2, left + width, y, width2, height, colour2, mirror2);
  }
}
