// The dashboard in the lower right corner of a player's view: the digital rev strip (or
// the compact bar of a shared screen) with the gear and speed, or the analogue dial with
// its needle, gear indicator, speed digits and unit badge. Only queues.
#include <cstring>

#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "gfx/device/device.h"
#include "hud/dashboard_internal.h"
#include "hud/hud.h"
#include "hud/hud_internal.h"
#include "render/draw2d.h"
#include "ui/ui.h"

namespace {

// Colours are red, green, blue, alpha from the top byte down, so 0x000000FF is opaque black.
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0x000000FFu;
constexpr uint32_t kBarLow = HudRgba(0, 248, 248, 255);
constexpr uint32_t kBarHigh = HudRgba(248, 52, 0, 255);
constexpr uint32_t kNeedleSide = HudRgba(246, 246, 246, 255);
constexpr uint32_t kNeedleMiddle = HudRgba(250, 250, 250, 255);
constexpr uint32_t kGlow = HudRgba(255, 255, 255, 90);
constexpr char kGearLetters[] = "RN123456";

// A screen size times a 16.16 share, rounded down.
int32_t Share(int32_t size, int32_t k) { return static_cast<int32_t>((static_cast<int64_t>(size) * k) >> 16); }

}  // namespace

char Dash_GearLetter(int32_t index) { return kGearLetters[index >= 0 && index < 8 ? index : 1]; }

// Without the cost of a formatted print each frame.
char* Dash_FormatSpeed(char* at, int32_t value) {
  auto v = static_cast<uint32_t>(value < 0 ? 0 : value);
  // Ten digits hold the largest int32_t. They are found lowest first, padded with zeros to three
  // and then written in reverse: 7 is stored as 7, 0, 0 and reads 007.
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n < 3) digits[n++] = '0';
  while (n > 0) *at++ = digits[--n];
  *at = '\0';
  return at;
}

namespace {

void QueueStripSprite(const Draw2DRect& source, const Draw2DRect& dest, uint32_t colour) {
  Draw2D_QueueSprite(&source, &dest, gsDash.textures[kDashStrip], 3, 0, nullptr, nullptr, colour, 8);
}

void QueueRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
  const Draw2DRect r{x, y, w, h};
  Draw2D_QueueRect(0, &r, colour, 3);
}

// One byte moved toward 255 by flash/3 of the distance.
uint32_t Toward(uint32_t c, int32_t flash) { return c + (255 - c) * static_cast<uint32_t>(flash) / 3; }

}  // namespace

int32_t Dash_StripLitWidth(int32_t drawnRev, const uint16_t* table) {
  // Full revs are 37 parts and the first ten stay dark; the table holds the width at parts 10 to
  // 37 and the fraction blends two neighbours. Half revs are 18.5 parts: index 8, between 42 and
  // 48, gives 45 in the 640 table.
  const int64_t k = static_cast<int64_t>(drawnRev) * 37;
  const int64_t index = (k >> 16) - 10;
  if (index < 0) return 0;
  if (index >= kDashStripSteps - 1) return table[kDashStripSteps - 1];
  const int32_t low = table[index], high = table[index + 1];
  const int32_t lit = low + static_cast<int32_t>(((k & 0xFFFF) * (high - low)) >> 16);
  return lit < table[kDashStripSteps - 1] ? lit : table[kDashStripSteps - 1];
}

int32_t Dash_NeedleAngle(int32_t drawnRev) {
  // Revs of 0 give 1498 and full revs -1369, a sweep of 2867 steps or about 252 degrees. The angle
  // may be negative; Dash_NeedlePoints wraps it with a mask.
  return 1842 - static_cast<int32_t>(((static_cast<int64_t>(drawnRev) + 7864) * 2867) >> 16);
}

void Dash_NeedlePoints(const int32_t pivot[2], int32_t base, int32_t middle, int32_t tail, int32_t middleLength,
                       int32_t tip, int32_t angle, int32_t scaleX, int32_t scaleY, int32_t aspect,
                       int32_t out[5][2]) {
  // A quarter turn is 1024 entries, so the cosine is read from the sine table that much further
  // on. The mask also folds negative angles: -1369 reads entry 2727.
  const int64_t sine = gaSineTable[angle & 4095], cosine = gaSineTable[(angle + 1024) & 4095];
  // Along the needle u = (-cos, sin), across it v = (sin, cos); y grows downward.
  const int64_t u[2] = {-cosine, sine}, v[2] = {sine, cosine};
  // A length times the scale times a sine can exceed 32 bits, hence the 64-bit arguments.
  auto x = [&](int64_t along, int64_t across) {
    return pivot[0] + static_cast<int32_t>((along * scaleX * u[0] + across * scaleX * v[0]) >> 16);
  };
  auto y = [&](int64_t along, int64_t across) {
    // The aspect of 4/3 makes 480 pixels down count as 640 across, so the needle keeps its length
    // in pixels while it turns.
    const int64_t a = (along * scaleY * aspect) >> 16, c = (across * scaleY * aspect) >> 16;
    return pivot[1] + static_cast<int32_t>((a * u[1] + c * v[1]) >> 16);
  };
  const int64_t lengths[5][2] = {{tail, base}, {tail, -base}, {middleLength, middle}, {middleLength, -middle}, {tip, 0}};
  for (int i = 0; i < 5; ++i) {
    out[i][0] = x(lengths[i][0], lengths[i][1]);
    out[i][1] = y(lengths[i][0], lengths[i][1]);
  }
}

uint32_t Dash_IndicatorColour(int32_t gearIndex, int32_t flash) {
  const uint32_t base = gearIndex == 0 ? HudRgba(255, 0, 0, 200)
                        : gearIndex == 1 ? HudRgba(0, 255, 0, 200)
                                         : HudRgba(101, 146, 255, 200);
  // A flash starts at 6, so it stays white for three steps; at 3 Toward also reaches 255, and then
  // it fades back. The base alpha of 200 reads 236 at 2 and 218 at 1.
  if (flash >= 4) return kWhite;
  if (flash <= 0) return base;
  return Toward(base >> 24, flash) << 24 | Toward(base >> 16 & 0xFF, flash) << 16 |
         Toward(base >> 8 & 0xFF, flash) << 8 | Toward(base & 0xFF, flash);
}

void Dash_DrawNeedle(const int32_t pivot[2], int32_t base, int32_t middle, int32_t tail, int32_t middleLength,
                     int32_t tip, int32_t angle, uint32_t colour) {
  // The scale follows the chosen art and not the screen, because the dial is drawn at its own
  // pixel size. The tip length of 6348 comes to about 62 pixels with the 640 art.
  const int32_t scaleX = gsDash.layout1024 ? 1024 : 640, scaleY = gsDash.layout1024 ? 768 : 480;
  int32_t p[5][2];
  Dash_NeedlePoints(pivot, base, middle, tail, middleLength, tip, angle, scaleX, scaleY, gsDash.aspect, p);
  // The caller's colour gives just the alpha; the shades of grey are fixed here.
  const uint32_t alpha = colour & 0xFF;
  auto triangle = [&](int a, int b, int c, uint32_t rgb) {
    const int32_t points[6] = {p[a][0], p[a][1], p[b][0], p[b][1], p[c][0], p[c][1]};
    Draw2D_QueueTriangle(points, (rgb & 0xFFFFFF00u) | alpha, 2);
  };
  // All three triangles meet at the tip, point 4: one along each side and a slightly brighter one
  // between them.
  triangle(0, 2, 4, kNeedleSide);
  triangle(0, 4, 1, kNeedleMiddle);
  triangle(3, 1, 4, kNeedleSide);
}

void Dash_DrawDigital(int player) {
  if (player < 0 || player >= kDashPlayers) return;
  const DashPlayerState& p = gaDashPlayers[player];
  const int32_t w = Hud_GetScreenWidth(), h = Hud_GetScreenHeight();
  int32_t dx = 0, dy = 0;
  int32_t textX, textY;
  if (gsDash.compact) {
    if (player == 0) {
      // The corner is worked out for the whole screen, which suits player 1. Player 0 is moved up
      // or left by half a screen into the other view.
      if (GameInfo_GetSplitHorizontal()) {
        dy = -(h / 2);
      } else {
        dx = -(w / 2);
      }
    }
    const int32_t full = w * 75 / 640, red = h * 65 / 480, tall = h * 20 / 480;
    const int32_t x0 = Share(w, 64880) + dx - w * 130 / 640, y0 = Share(h, 64880) + dy - h * 40 / 480;
    // At 640 by 480 the bar is 75 pixels long and changes colour at 65, so full revs draw 65
    // pixels in the low colour and 10 in the high one.
    const int32_t lit = static_cast<int32_t>((static_cast<int64_t>(p.rev) * full) >> 16);
    QueueRect(x0, y0, lit < red ? lit : red, tall, kBarLow);
    if (lit > red) QueueRect(x0 + red, y0, lit - red, tall, kBarHigh);
    QueueRect(x0 - 1, y0 - 1, 1, tall + 2, kWhite);
    QueueRect(x0 - 1, y0 - 1, full + 2, 1, kWhite);
    QueueRect(x0 + full + 1, y0 - 1, 1, tall + 2, kWhite);
    QueueRect(x0 - 1, y0 + tall, full + 2, 1, kWhite);
    textX = Share(w, 64880) + dx + 1;
    textY = Share(h, 64880) + dy + 3;
  } else {
    const int32_t b = gsDash.unlitSource.width, a = gsDash.litSource.y;
    const int32_t lit = Dash_StripLitWidth(p.drawnRev, gsDash.strip);
    const int64_t k = static_cast<int64_t>(p.drawnRev) * 37;
    const Draw2DRect litSource{0, a, lit, a + 1};
    // The right edge of the whole art stays at 99 percent of the width and the lit part grows from
    // its left edge: at 640 the art starts at 633 - 181 = 452.
    const Draw2DRect litDest{Share(w, 64880) - b, Share(h, 64880) - (a + 1), lit, a + 1};
    if (gsDash.textures[kDashStrip]) {
      if ((k >> 16) - 10 >= 0) {
        QueueStripSprite(litSource, litDest, kWhite);
        int32_t glow = gsDash.layout1024 ? 5 : 3;
        // The glow is a faint slice of the lit art just past the lit width, cut so that it ends
        // inside the picture.
        if (lit + glow >= b) glow = b - lit - 1;
        if (glow > 0) {
          const Draw2DRect glowSource{lit, a, glow, a + 1};
          const Draw2DRect glowDest{litDest.x + lit, litDest.y, glow, a + 1};
          QueueStripSprite(glowSource, glowDest, kGlow);
        }
      }
      QueueStripSprite(litSource, litDest, kWhite);
      const Draw2DRect unlitSource{0, 0, b, a + 1};
      const Draw2DRect unlitDest{litDest.x, litDest.y, b, a + 1};
      QueueStripSprite(unlitSource, unlitDest, kWhite);
    }
    textX = Share(w, 64880) + 1;
    textY = Share(h, 64880) + 3;
  }
  const char letter[2] = {Dash_GearLetter(p.gearIndex), '\0'};
  Font_DrawText(6, letter, textX, textY - 2 * h / 480, kWhite, 0x24);
  char text[24];
  std::memcpy(text, GameInfo_GetImperialUnits() ? "MPH " : "KMH ", 4);
  // The four copied characters have no terminator; Dash_FormatSpeed writes after them and adds it.
  Dash_FormatSpeed(text + 4, p.speed >> 16);
  const int32_t x = textX - w * 103 / 640, y = textY - 2 * h / 480 + 3 * h / 480 - 4 * h / 480;
  Font_DrawText(5, text, x + 1, y + 1, kBlack, 0x21);
  Font_DrawText(5, text, x, y, kWhite, 0x21);
}

void Dash_DrawAnalogue(int player) {
  if (player < 0 || player >= kDashPlayers) return;
  const int32_t w = Hud_GetScreenWidth(), h = Hud_GetScreenHeight();
  char digits[16];
  Dash_FormatSpeed(digits, gaDashPlayers[player].speed >> 16);
  gsDash.aspect = kDashAspect;
  // A new screen size moves the indicators' targets: they jump there at the next step.
  if (w != gsDash.lastWidth || h != gsDash.lastHeight) {
    Dash_ResetGearIndicators();
    gsDash.lastWidth = w;
    gsDash.lastHeight = h;
  }
  const DashPlayerState& p = gaDashPlayers[player];
  const int32_t s = gsDash.dialSize;
  const int32_t angle = Dash_NeedleAngle(p.drawnRev);
  // The pivot is in 16.16 pixels, at the centre of the dial art: with the 640 art at 640 by 480 it
  // is near 533, 392.
  const int32_t pivot[2] = {static_cast<int32_t>(static_cast<int64_t>(w) * 62259 - int64_t{s / 2} * 65536),
                            static_cast<int32_t>(static_cast<int64_t>(h) * 53523)};
  Dash_DrawNeedle(pivot, 256, 204, -2252, 6041, 6348, angle, kWhite);
  if (gsDash.textures[kDashDial]) {
    const Draw2DRect source{0, 0, s, s};
    const Draw2DRect dest{Share(w, 62259) - s, Share(h, 53523) - s / 2, s, s};
    Draw2D_QueueSprite(&source, &dest, gsDash.textures[kDashDial], 2, 0, nullptr, nullptr, kWhite, 8);
  }
  Dash_DrawNeedle(pivot, 256, 256, -2252, 6041, 6348, angle, kWhite);
  const uint32_t colour = Dash_IndicatorColour(p.gearIndex, p.flash);
  const int32_t ix = Share(w, 62554) - 5, iw = Share(w, 1638), ih = Share(h, 2182);
  // The previous position is drawn at half alpha, which leaves a trail while the indicator moves.
  QueueRect(ix, p.previousIndicator, iw, ih, (colour & 0xFFFFFF00u) | ((colour & 0xFF) >> 1));
  QueueRect(ix, p.indicator, iw, ih, colour);
  Font_DrawText(4, digits, Share(w, 62567), Share(h, 55567), kWhite, 0x24);
  if (TextureSurface* badge = gsDash.textures[GameInfo_GetImperialUnits() ? kDashMph : kDashKph]) {
    const int32_t tw = badge->width, th = badge->height;
    const Draw2DRect source{0, 0, tw, th};
    const Draw2DRect dest{Share(w, 63373) - tw / 2, Share(h, 53523) - (gsDash.layout1024 ? 18 : 12), tw, th};
    Draw2D_QueueSprite(&source, &dest, badge, 2, 0, nullptr, nullptr, kWhite, 8);
  }
  for (int i = 0; i < 8; ++i) {
    // The 2785 spacing is the one Dash_Update uses for the indicator's target, so a letter and its
    // gear stay level; change both together.
    const char letter[2] = {kGearLetters[i], '\0'};
    Font_DrawText(0, letter, Share(w, 63373) - 5, Share(h, 50515 - 2785 * i), kWhite, 0x12);
  }
}

void Dash_Draw(int player) {
  if (player < 0 || player >= kDashPlayers) return;
  const int slot = Hud_SlotOfPlayer(player);
  if (!(PlayerSlot_GetOptionBits(slot) & 0x10)) return;
  // The style belongs to the player's slot, masked to the four entries, while the gauges are
  // indexed by the player.
  if (gsDash.style[slot & 3]) {
    Dash_DrawDigital(player);
  } else {
    Dash_DrawAnalogue(player);
  }
}
