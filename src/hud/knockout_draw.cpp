// The knockout bracket screen: its header, the continue and quit menus, and the heats of
// the current round with their boxes, names and times, in 640 x 480 units.
#include <cstdio>
#include <cstring>

#include "core/knockout.h"
#include "core/session.h"
#include "gfx/device/device.h"
#include "hud/hud.h"
#include "hud/hud_internal.h"
#include "render/render.h"
#include "ui/menu.h"
#include "ui/ui.h"

namespace {

constexpr int32_t kOne = 0x10000;
// Alpha sits in the low byte, which is why the drawing code below masks with 0xFFFFFF00 to put in
// another alpha.
constexpr uint32_t kWhite = HudRgba(255, 255, 255, 255);
constexpr uint32_t kDim = HudRgba(143, 135, 143, 255);
constexpr uint32_t kGrey = HudRgba(0x8F, 0x87, 0x8F, 255);
constexpr uint32_t kWinnerFill = HudRgba(0x61, 0x61, 0x7D, 255);
// The same red, green and blue as the fade colour in knockout.cpp, so a fade passes through the
// screen's own background.
constexpr uint32_t kBackground = HudRgba(156, 180, 172, 255);

// The real screen, not the layout's: wide screens set their texts a little differently.
bool WideScreen() { return gpDisplaySettings && gpDisplaySettings->width >= 1024; }

// Reads the same control bits as the helpers in knockout.cpp. If the layout changes there, the
// shifts and masks written out in this file have to change with it.
int RoundCode() { return static_cast<int>(Bracket_GetBracket()->control >> 3 & 7u); }
int HeatIndex() { return static_cast<int>(Bracket_GetBracket()->control >> 12 & 15u); }

// The heat's corner in 640 x 480 units.
bool HeatCorner(int round, int heat, int* x, int* y) {
  // Anchors of the first heat of rounds 1 to 4; the steps below place the others. In round 1 heat
  // 7 lands at x = 86 + 264 + 120 = 470, y = 142 + 130 = 272.
  static const int kAnchorX[4] = {86, 147, 147, 277}, kAnchorY[4] = {142, 142, 207, 207};
  if (round < 1 || round > 4) return false;
  *x = kAnchorX[round - 1];
  *y = kAnchorY[round - 1];
  if (round == 1) {
    if (heat == 2 || heat == 3 || heat == 6 || heat == 7) *x += 264;
    if (heat >= 4) *y += 130;
    if (heat & 1) *x += 120;
  } else if (round == 2) {
    // Each round 2 heat sits level with the two heats that feed it and about midway between them:
    // heats 0 and 1 of round 1 stand at x 86 and 206, and their winners meet at 147.
    if (heat >= 2) *y += 130;
    if (heat & 1) *x += 264;
  } else if (round == 3 && heat == 1) {
    *x += 264;
  }
  return true;
}

int RoundHeatCount(int round) { return round == 1 ? 8 : round == 2 ? 4 : round == 3 ? 2 : round == 4 ? 1 : 0; }

// Does no range check. The heat must be below RoundHeatCount for the round, which the loop in
// Bracket_DrawRound guarantees.
KnockoutHeat* RoundHeat(int round, int heat) {
  KnockoutBracket* b = Bracket_GetBracket();
  switch (round) {
    case 1: return &b->round1[heat];
    case 2: return &b->round2[heat];
    case 3: return &b->round3[heat];
    default: return &b->finalHeat;
  }
}

// The heat drawn as current: the one just decided in state 3, the next one in 2, 4, 5.
int CurrentHeatShown() {
  const int s = Knockout_GetScreenState();
  // Recording the result has already moved the index on, so the heat whose times are counting up
  // is one behind it.
  if (s == 3) return HeatIndex() - 1;
  // After the last heat of a round the index equals the heat count, so no heat is drawn as current
  // in state 5. The -1 has the same effect in the other states.
  return s == 2 || s == 4 || s == 5 ? HeatIndex() : -1;
}

// State 6 is tested by itself because the shared value passes through 0 between the two halves of
// the transition, where the labels would otherwise flash up in full.
bool Revealing() {
  return Knockout_IsRoundTransitionRunning() || Knockout_GetSharedValue() != 0 || Knockout_GetScreenState() == 6;
}

}  // namespace

// Draws the left part of a bar: a width of 282 at fraction 0x8000 gives 141. A bar with no width
// left is not queued. The layer argument has no effect.
void Draw2D_QueueBar(int32_t fraction, int layer, const Draw2DRect* rect, uint32_t rgba, int list) {
  static_cast<void>(layer);
  if (!rect) return;
  Draw2DRect r = *rect;
  r.width = static_cast<int32_t>(static_cast<int64_t>(r.width) * fraction >> 16);
  if (r.width > 0) Draw2D_QueueRect(0, &r, rgba, list);
}

void Text_DrawReveal(const char* text, int32_t fraction, int font, int x, int y, uint32_t rgba, int flags) {
  if (!text) return;
  char shown[256];
  const size_t len = std::strlen(text);
  // The share is taken of the full length, spaces included, while the loop counts only the other
  // characters. For "Heat 3" at 0x8000 this is 3, and the extra character below makes the visible
  // part "Heat". A negative fraction counts as 0, which still shows the first character.
  size_t want = static_cast<size_t>(static_cast<int64_t>(len) * (fraction < 0 ? 0 : fraction) >> 16);
  size_t n = 0, counted = 0;
  // Spaces come free: they lengthen the shown part by one.
  while (n < len && n + 1 < sizeof shown && (counted < want || text[n] == ' ')) {
    if (text[n] != ' ') ++counted;
    ++n;
  }
  if (n < len && n + 1 < sizeof shown) ++n;  // the next character shows as it arrives
  std::memcpy(shown, text, n);
  shown[n] = '\0';
  Font_DrawText(font, shown, x, y, rgba, flags);
}

// Fill and frame are optional and are skipped when null. The frame's low byte also sets the alpha
// of the box picture, while the fill keeps its own.
void Screen_DrawFramedBox(const Draw2DRect* rect, const uint32_t* fill, const uint32_t* frame, int sprite) {
  if (!rect) return;
  // The fill goes under the frame and the text layer, so the winner's name stays readable.
  if (fill) Draw2D_QueueRect(0, rect, *fill, 2);
  if (frame) {
    // Four lines one pixel thick, kept inside the rectangle, so neighbouring boxes do not grow by
    // their frames.
    const Draw2DRect edges[4] = {{rect->x, rect->y, rect->width, 1},
                                 {rect->x, rect->y + rect->height - 1, rect->width, 1},
                                 {rect->x, rect->y, 1, rect->height},
                                 {rect->x + rect->width - 1, rect->y, 1, rect->height}};
    for (const Draw2DRect& e : edges) Draw2D_QueueRect(0, &e, *frame, 2);
  }
  const TextureSurface* box = sprite ? PauseMenu_GetKnockoutTexture() : nullptr;
  if (box && box->width > 0 && box->height > 0) {
    // The whole picture, drawn for an 85 x 38 box and stretched with this one. On the
    // text layer, queued before the box's name and time so they stay on top of it; it
    // fades with its frame, as a loser's box does while the round moves on.
    const Draw2DRect source{0, 0, box->width, box->height};
    // A box 170 wide doubles the picture's width, since 170 / 85 = 2. The multiplication comes
    // before the division to keep the integer result exact.
    const Draw2DRect dest{rect->x, rect->y, box->width * rect->width / 85, box->height * rect->height / 38};
    const uint32_t tint = (kWhite & 0xFFFFFF00u) | (frame ? *frame & 0xFFu : 0xFFu);
    if (dest.width > 0 && dest.height > 0) Draw2D_QueueSprite(&source, &dest, box, 2, 0, nullptr, nullptr, tint, 8);
  }
}

// Draws one entrant. During the intro, or when plain is set, the box grows from its top left
// corner with the shared value and carries no text; otherwise it has full size with name and time.
// The given alpha replaces that of frame and text but leaves the fill alone.
void Bracket_DrawEntrantBox(int side, int heat, const Draw2DRect* box, const uint32_t* fill, uint32_t frame, int alpha,
                            int countUp, uint32_t textColour, int plain) {
  Draw2DRect r = *box;
  const uint32_t framed = (frame & 0xFFFFFF00u) | static_cast<uint32_t>(alpha & 0xFF);
  if (Knockout_IsIntroRunning() || plain) {
    const int32_t v = Knockout_GetSharedValue();
    // The 16.16 share of the full size: 86 wide at 0x8000 gives 43.
    r.width = static_cast<int32_t>(static_cast<int64_t>(r.width) * v >> 16);
    r.height = static_cast<int32_t>(static_cast<int64_t>(r.height) * v >> 16);
    Screen_DrawFramedBox(&r, fill, &framed, 1);
    return;
  }
  Screen_DrawFramedBox(&r, fill, &framed, 1);
  const uint32_t text = (textColour & 0xFFFFFF00u) | static_cast<uint32_t>(alpha & 0xFF);
  const bool wide = WideScreen();
  // The name and the time come from the same static buffer, so each is handed to the font before
  // the other is built.
  Font_DrawText(0, Bracket_GetPairName(heat, side), r.x + Hud_ScaleX(84), r.y + Hud_ScaleY(wide ? 14 : 16), text, 4);
  Font_DrawText(0, Bracket_FormatPairTime(heat, side, countUp), r.x + Hud_ScaleX(84), r.y + Hud_ScaleY(wide ? 35 : 28),
                text, 4);
}

void Bracket_DrawRound() {
  Hud_TakeScreenSize();
  const char* car = Text_GetCarName(PlayerSlot_GetCar(0));
  if (car) Font_DrawText(0, car, Hud_ScaleX(30), Hud_ScaleY(62) + Font_GetLineHeight(0), kWhite, 0);
  const int round = RoundCode();
  const int current = CurrentHeatShown();
  const int state = Knockout_GetScreenState();
  const int32_t shared = Knockout_GetSharedValue();
  // In the first half of the transition the shared value falls from one to 0 and takes this alpha
  // with it; 0x8000 gives 127. In other states the alpha is full.
  const int fadeAlpha = state == 6 ? static_cast<int>(static_cast<int64_t>(shared) * 255 >> 16) : 255;
  for (int heat = 0; heat < RoundHeatCount(round); ++heat) {
    int x = 0, y = 0;
    if (!HeatCorner(round, heat, &x, &y)) return;
    const KnockoutHeat* h = RoundHeat(round, heat);
    char label[64];
    Hud_FormatNumber(label, sizeof label, Text_Get(79), heat + 1);
    if (Revealing()) Text_DrawReveal(label, shared, 0, Hud_ScaleX(x + 1), Hud_ScaleY(y - 5), kWhite, 0);
    else Font_DrawText(0, label, Hud_ScaleX(x + 1), Hud_ScaleY(y - 5), kWhite, 0);
    const bool isCurrent = heat == current;
    const bool run = (h->word & (1u << 10)) != 0;
    const int winner = static_cast<int>(h->word >> 11 & 3u);
    for (int side = 0; side < 2; ++side) {
      // Side B stands 45 units below side A; with boxes 38 high this leaves a gap of 7.
      const Draw2DRect box{Hud_ScaleX(x), Hud_ScaleY(y + 45 * side), Hud_ScaleX(86), Hud_ScaleY(38)};
      const bool empty = static_cast<int>(h->word >> (side ? 5 : 0) & 31u) == kBracketEmpty;
      const bool won = run && winner == side + 1;
      const uint32_t colour = isCurrent ? kWhite : kGrey;
      // Beaten entrants and empty places follow the fade. Winners and entrants still waiting for
      // their heat stay solid.
      const int alpha = (!won && (run || empty)) ? fadeAlpha : 255;
      // In the second half a winner is drawn on its way to the next round, so its box must not
      // also appear in the old place.
      if (won && state == 6 && Knockout_IsSecondTransition()) {
        Bracket_DrawMovingEntrant(round, heat, side, shared);
        continue;
      }
      // The winner's fill is held back while the heat is current, so the count-up in state 3 does
      // not give the result away. The count-up flag is set for that heat alone, and these calls
      // are what move the count and finally raise the advance request.
      Bracket_DrawEntrantBox(side, heat, &box, won && !isCurrent ? &kWinnerFill : nullptr, colour, alpha,
                             isCurrent && state == 3, colour, 0);
    }
    if (isCurrent) Font_DrawText(0, "vs.", Hud_ScaleX(x - 2), Hud_ScaleY(y + 47), kWhite, 20);
  }
}

// Slides a winner's box in a straight line from its old place to the next round's, with value 0 at
// the start and one at the end. Draws nothing if there is no next round.
void Bracket_DrawMovingEntrant(int round, int heat, int side, int32_t value) {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (!HeatCorner(round, heat, &x0, &y0) || !HeatCorner(round + 1, heat / 2, &x1, &y1)) return;
  y0 += 45 * side;
  // Heats 2n and 2n + 1 feed heat n of the next round, the even one as side A and the odd one as
  // side B. The B winner of round 1 heat 5 starts at (206, 317) and goes to heat 2 at (147, 317),
  // passing x = 176 at value 0x8000.
  y1 += 45 * (heat & 1);
  const int x = x0 + static_cast<int>(static_cast<int64_t>(x1 - x0) * value >> 16);
  const int y = y0 + static_cast<int>(static_cast<int64_t>(y1 - y0) * value >> 16);
  const Draw2DRect box{Hud_ScaleX(x), Hud_ScaleY(y), Hud_ScaleX(86), Hud_ScaleY(38)};
  Bracket_DrawEntrantBox(side, heat, &box, &kWinnerFill, kWhite, 255, 0, kWhite, 0);
}

void Knockout_DrawHeader() {
  Hud_TakeScreenSize();
  const Draw2DRect screen{0, 0, gnHudScreenW, gnHudScreenH};
  Draw2D_QueueRect(0, &screen, kBackground, 4);
  char text[128];
  // Copied first, because the lower-casing below changes the text in place.
  std::snprintf(text, sizeof text, "%s", Text_Get(124));
  Text_ToFontLower(text);
  Font_DrawText(2, text, Hud_ScaleX(30), Hud_ScaleY(57), kWhite, 0x11);
  // The header is laid out from left to right: each part starts where the measured width of the
  // one before ends, so translated texts of any length do not overlap.
  const int barX = Hud_ScaleX(30) + Font_MeasureLine(2, text) + Hud_ScaleX(5);
  const Draw2DRect bar{barX, Hud_ScaleY(27), 2, Hud_ScaleY(41)};
  Draw2D_QueueRect(0, &bar, kWhite, 1);
  const int round = RoundCode();
  if (round < 1 || round > 4) return;
  char roundText[128];
  // Rounds 1 to 4 use the text ids 75 to 78. The check above matters, since id 79 is the heat
  // label.
  Hud_FormatNumber(roundText, sizeof roundText, Text_Get(74 + round), 1);
  Text_ToFontLower(roundText);
  const int roundX = barX + Hud_ScaleX(5) + 2;
  Font_DrawText(2, roundText, roundX, Hud_ScaleY(57), kWhite, 0x11);
  const int state = Knockout_GetScreenState();
  char heatText[128] = {};
  if (KnockoutMenu_GetCurrent() == KnockoutMenu_GetContinueMenu() && state >= 2 && state <= 5) {
    const bool complete = (Bracket_GetBracket()->control & (1u << 22)) != 0;
    // The index counts from 0, so the next heat is shown as index + 1. In state 3 or once the
    // round is complete the index is already past the decided heat and is itself the number to
    // show: 8 after the last heat of round 1.
    Hud_FormatNumber(heatText, sizeof heatText, Text_Get(79), HeatIndex() + (complete || state == 3 ? 0 : 1));
  } else if (KnockoutMenu_GetCurrent() == KnockoutMenu_GetQuitMenu()) {
    std::snprintf(heatText, sizeof heatText, "%s", Text_Get(123));
  }
  if (heatText[0]) Font_DrawText(2, heatText, roundX + Font_MeasureLine(2, roundText) + Hud_ScaleX(5) + 2, Hud_ScaleY(57), kWhite, 0x11);
}

// Draws the two menu rows, then the bracket itself. Only states 1 and 2, and state 5 at the end of
// a round, have rows; in the others the loop skips them and just the heats appear. Row texts are
// chosen here by state, not taken from the menu items.
void KnockoutMenu_Display(Menu* menu) {
  Hud_TakeScreenSize();
  const int state = Knockout_GetScreenState();
  const int y0 = Hud_ScaleY(380);
  const int32_t heatValue = Knockout_GetHeatTweenValue();
  // Zero means that the tween is not running, and rows are then drawn complete. Treating it as a
  // fraction would hide them.
  const bool tweening = heatValue != 0;
  const bool complete = (Bracket_GetBracket()->control & (1u << 22)) != 0;
  for (int i = 0; i < menu->itemCount && i < 2; ++i) {
    char row[128] = {};
    if (state == 1) {
      std::snprintf(row, sizeof row, "%s", Text_Get(i == 0 ? 119 : 120));
    } else if (state == 2) {
      if (i == 0) Hud_FormatNumber(row, sizeof row, Text_Get(121), HeatIndex() + 1);
      else std::snprintf(row, sizeof row, "%s", Text_Get(120));
    } else if (state == 5 && (RoundCode() == 4 || complete)) {
      if (i == 0) Hud_FormatNumber(row, sizeof row, Text_Get(122), HeatIndex() + 1);
      else std::snprintf(row, sizeof row, "%s", Text_Get(120));
    } else {
      continue;
    }
    const bool selected = i == menu->cursor;
    const Draw2DRect line{Hud_ScaleX(99), y0 + Hud_ScaleY(36 * i), Hud_ScaleX(282), 1};
    // Each row draws its lower line further down, which also serves as the top of the next row.
    // Only the first row needs its own upper line, and the selected one draws it as well.
    if (i == 0 || selected) Draw2D_QueueBar(tweening ? heatValue : kOne, 1, &line, kWhite, 1);
    const TextureSurface* arrow = selected ? PauseMenu_GetArrowTexture() : PauseMenu_GetDimArrowTexture();
    const int th = arrow ? arrow->height : 0;
    if (arrow) {
      const Draw2DRect src{0, 0, arrow->width, arrow->height};
      const Draw2DRect dst{Hud_ScaleX(100), y0 - th / 2 + Hud_ScaleY(20) + Hud_ScaleY(36 * i), arrow->width, arrow->height};
      Draw2D_QueueSprite(&src, &dst, arrow, 2, 0, nullptr, nullptr, selected ? kWhite : kDim, 0);
    }
    // Half the arrow's height is scaled from 480 lines to the screen to line the text up with it.
    // Without an arrow the height counts as 0 and the row moves down a little.
    const int ty = y0 - gnHudScreenH * (th / 2) / 480 + Hud_ScaleY(20) + Hud_ScaleY(36 * i) + Hud_ScaleY(14) + (WideScreen() ? Hud_ScaleY(6) : 0);
    const uint32_t colour = selected ? kWhite : kDim;
    if (tweening) Text_DrawReveal(row, heatValue, 0, Hud_ScaleX(122), ty, colour, 0x21);
    else Font_DrawText(0, row, Hud_ScaleX(122), ty, colour, 0x21);
    const Draw2DRect under{Hud_ScaleX(99), y0 + Hud_ScaleY(36) + Hud_ScaleY(36 * i), Hud_ScaleX(282), 1};
    Draw2D_QueueBar(tweening ? heatValue : kOne, 2, &under, kWhite, 2);
  }
  Font_SetLayer(2);
  Bracket_DrawRound();
}

// Shown in place of the bracket while the confirmation is the current menu, so no heats are drawn
// behind it.
void KnockoutQuitMenu_Display(Menu* menu) {
  Hud_TakeScreenSize();
  const Draw2DRect panel{Hud_ScaleX(99), Hud_ScaleY(160), Hud_ScaleX(282), Hud_ScaleY(38)};
  Draw2D_QueueRect(0, &panel, HudRgba(0xD2, 0xCA, 0xD2, 0x80), 1);
  Font_DrawText(0, Text_Get(118), Hud_ScaleX(122), Hud_ScaleY(184), kWhite, 0);
  for (int i = 0; i < menu->itemCount; ++i) {
    const bool selected = i == menu->cursor;
    const TextureSurface* arrow = selected ? PauseMenu_GetArrowTexture() : PauseMenu_GetDimArrowTexture();
    if (arrow) {
      const Draw2DRect src{0, 0, arrow->width, arrow->height};
      const Draw2DRect dst{Hud_ScaleX(100), Hud_ScaleY(209 + 36 * i), arrow->width, arrow->height};
      Draw2D_QueueSprite(&src, &dst, arrow, 2, 0, nullptr, nullptr, selected ? kWhite : kDim, 0);
    }
    const MenuItem& item = menu->items[i];
    // An item's own label goes before its text id.
    Font_DrawText(0, item.label ? item.label : Text_Get(item.textId), Hud_ScaleX(120), Hud_ScaleY(221 + 36 * i), selected ? kWhite : kGrey,
                  0);
    const Draw2DRect sep{Hud_ScaleX(99), Hud_ScaleY(234 + 36 * i), Hud_ScaleX(282), 1};
    Draw2D_QueueRect(0, &sep, kWhite, 2);
    if (i == 0 || selected) {
      const Draw2DRect above{Hud_ScaleX(99), Hud_ScaleY(198 + 36 * i), Hud_ScaleX(282), 1};
      Draw2D_QueueRect(0, &above, kWhite, 2);
    }
  }
}

// Both local racers share one full screen bracket, so only slot 0 draws it. The background is
// queued with the header, the menu's display callback draws the rows and heats, and the fades come
// after them so that they cover the whole picture.
void Race_RenderKnockout(SequenceMachine*, int slotIndex) {
  if (slotIndex != 0) return;
  UiScale_BeginMenu();
  Device_ClearTarget();
  Device_ClearDepth();
  Knockout_DrawHeader();
  if (Menu* menu = KnockoutMenu_GetCurrent()) Menu_CallDisplay(menu);
  for (int p = 0; p < Session_GetLocalRacerCount() && p < 2; ++p) Fade_Draw(p, Cam_GetPlayerRect(p), 0);
  // Falls back to 640 x 480 when there are no display settings yet.
  const int16_t rect[4] = {0, 0, static_cast<int16_t>(gpDisplaySettings ? gpDisplaySettings->width : 640),
                           static_cast<int16_t>(gpDisplaySettings ? gpDisplaySettings->height : 480)};
  Render_DrawView(nullptr, rect, 0, 0);
  Device_EndFrame();
  // Closes the scaling begun at the top. The return for other slots comes before that, so the pair
  // stays balanced.
  UiScale_EndMenu();
}
