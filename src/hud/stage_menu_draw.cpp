// Drawing of the post-stage screens on the menu overlay: a translucent panel, a heading
// with bars between its parts, and rows of places, names, cars and times. Positions are
// shares of a 640 by 480 screen, each truncated on its own before they are added.
#include <cstdio>
#include <cstring>

#include "core/gameinfo.h"
#include "core/session.h"
#include "gfx/device/device.h"
#include "hud/hud.h"
#include "hud/hud_internal.h"
#include "hud/stage_menu_internal.h"
#include "race/imports.h"
#include "race/race.h"
#include "race/route.h"
#include "render/render.h"
#include "ui/ui.h"

namespace {

// Each public function queues one whole screen afresh: it takes the current screen size, directly
// or through StageMenu_DrawPanel, selects font layer 2, then queues rectangles and text from the
// session, results and clock state. The helpers in the unnamed namespace hold no state; they turn
// layout units into pixels with Hud_ScaleX and Hud_ScaleY, and fill buffers owned by the caller.
// Session_GetTurnPlayer is added to a slot wherever players share the machine by turns.
constexpr uint32_t kWhite = 0xFAFAFAFFu;
constexpr uint32_t kBlueGrey = 0xA7ACDBFFu;
constexpr uint32_t kOrange = 0xF67228FFu;
// Alpha is the low byte: 0xBF is 191 of 255, so about a quarter of the scene shows through, while
// the other colours are opaque.
constexpr uint32_t kPanel = 0x7280AEBFu;
// Separate bits, so a caller may join them with |, as the place number in the standings does.
constexpr int kRaised = 0x10, kCentred = 2;

void Rect(int x, int y, int w, int h, uint32_t rgba) {
  const Draw2DRect r{x, y, w, h};
  Draw2D_QueueRect(0, &r, rgba, 2);
}

// The texts come from the game's files: only the first "%s" or "%d" is filled in, so a
// text can never make the formatting read what is not there.
void Format(char* out, size_t size, const char* format, const char* text, int number) {
  // n + 1 < size keeps a byte for the terminator, and a size of 0 writes nothing. With text "Al"
  // and number 3, "%s %d" becomes "Al %d", as the second mark is copied unchanged.
  size_t n = 0;
  bool used = false;
  for (const char* p = format; *p && n + 1 < size; ++p) {
    if (!used && p[0] == '%' && (p[1] == 's' || p[1] == 'd')) {
      char digits[16];
      std::snprintf(digits, sizeof digits, "%d", number);
      for (const char* q = p[1] == 's' ? text : digits; *q && n + 1 < size; ++q) out[n++] = *q;
      used = true;
      // Steps onto the letter of the mark; the loop's own step then passes it.
      ++p;
      continue;
    }
    out[n++] = *p;
  }
  if (size) out[n] = '\0';
}

void Copy(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text ? text : ""); }

// Parts in font 2 from (x, y), each lower-cased, a white bar between two parts.
void Heading(int x, int y, const char* const* parts, int count) {
  // From here on the position is in pixels, so only the gaps are scaled, never the running
  // position.
  int at = Hud_ScaleX(x);
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      const int bar = at + Hud_ScaleX(8);
      Rect(bar, Hud_ScaleY(y) - Hud_ScaleY(30), 2, Hud_ScaleY(41), kWhite);
      // The extra 2 is the bar's own width, which stays in pixels at every resolution. On a
      // 640-wide screen, text ending at 100 puts the bar at 108 and the next part at 118.
      at = bar + Hud_ScaleX(8) + 2;
    }
    char text[128];
    // The part is copied because the lower-casing changes the text in place.
    Copy(text, sizeof text, parts[i]);
    Text_ToFontLower(text);
    at = Font_DrawText(2, text, at, Hud_ScaleY(y), kWhite, kRaised);
  }
}

void RallyText(char* out, size_t size) { Copy(out, size, Text_Get(Session_GetRally())); }
void StageText(char* out, size_t size) {
  const int stage = Session_GetStage();
  // Stage 10 has a text of its own without a number; the others count from 0, so stage 0 is shown
  // as 1.
  if (stage == 10) Copy(out, size, Text_Get(186));
  else std::snprintf(out, size, "%s %d", Text_Get(64), stage + 1);
}

void PlaceBox(int row, bool human) {
  const int top = Hud_ScaleY(130 + 52 * row);
  if (human) {
    // The width is a difference of two scaled edges, so the right edge lands exactly on the scaled
    // 66 despite truncation.
    Rect(Hud_ScaleX(32), Hud_ScaleY(129 + 52 * row), Hud_ScaleX(66) - Hud_ScaleX(32), Hud_ScaleY(34), kOrange);
    return;
  }
  // The outline is four bars 2 pixels thick. At 640 by 480, row 0 has its lower bar at 161 to 163,
  // where the sides, 33 high from 130, also end.
  Rect(Hud_ScaleX(34), top, Hud_ScaleX(29), 2, kWhite);
  Rect(Hud_ScaleX(34), Hud_ScaleY(161 + 52 * row), Hud_ScaleX(29), 2, kWhite);
  Rect(Hud_ScaleX(32), top, 2, Hud_ScaleY(33), kWhite);
  Rect(Hud_ScaleX(63), top, 2, Hud_ScaleY(33), kWhite);
}

void PlayerName(int slot, char* out, size_t size) {
  // A driver of 255 marks a slot without a CPU driver, which shows its own name.
  if (PlayerSlot_GetCpuDriver(slot) == 255) Copy(out, size, PlayerSlot_GetName(slot));
  else Copy(out, size, Results_GetDriverSurname(PlayerSlot_GetCpuDriver(slot)));
}

void TimeText(int32_t t, char* out, size_t size) { StageMenu_FormatTime(t, out, size); }

// One column of the sector table: its two head lines, the sectors and the total.
void SectorColumn(int c, int n, int u, int s, const char* first, const char* name, const int32_t* lines,
                  uint32_t colour) {
  // Reads lines[0] to lines[n], so the array needs n + 1 entries. u shifts the two head lines and
  // s the rows and total below them.
  const int x = 30 + 358 * c;
  Font_DrawText(1, first, Hud_ScaleX(x), Hud_ScaleY(145 + u), colour, kRaised);
  Font_DrawText(1, name, Hud_ScaleX(x), Hud_ScaleY(175 + u), colour, kRaised);
  char time[16];
  for (int i = 0; i < n; ++i) {
    // The entries are running times, so a sector is the gap between neighbours: 0, 4000, 9000
    // gives 4000 and 5000, with 9000 as the total.
    TimeText(lines[i + 1] - lines[i], time, sizeof time);
    Font_DrawText(1, time, Hud_ScaleX(177 + 358 * c), Hud_ScaleY(145 + s + 30 * i), colour, kRaised);
  }
  Font_DrawText(1, Text_Get(138), Hud_ScaleX(x), Hud_ScaleY(170 + s + 30 * n), colour, kRaised);
  TimeText(lines[n], time, sizeof time);
  Font_DrawText(1, time, Hud_ScaleX(177 + 358 * c), Hud_ScaleY(170 + s + 30 * n), colour, kRaised);
}

}  // namespace

// Must come first in a screen, since it covers everything queued before it on its layer and
// refreshes the size the scaling depends on.
void StageMenu_DrawPanel() {
  Hud_TakeScreenSize();
  Rect(0, 0, gnHudScreenW, gnHudScreenH, kPanel);
}

void StageMenu_DrawCaption(Menu*) {
  Hud_TakeScreenSize();
  Font_SetLayer(2);
  const int slot = Cam_GetTargetCar(0) + Session_GetTurnPlayer();
  char name[64];
  PlayerName(slot, name, sizeof name);
  const char* parts[] = {Text_Get(71), name};
  Heading(30, 67, parts, 2);
}

void StageMenu_DrawWait(Menu*) {
  Hud_TakeScreenSize();
  Font_SetLayer(2);
  Font_DrawText(2, Text_Get(71), Hud_ScaleX(30), Hud_ScaleY(67), kWhite, kRaised);
  Font_DrawText(2, Text_Get(250), gnHudScreenW / 2, gnHudScreenH / 2, kWhite, kCentred);
}

// The sector table: the player's sectors and total beside the record's, or both players'
// in a two-player game.
void StageMenu_DrawResults(Menu*) {
  StageMenu_DrawPanel();
  Font_SetLayer(2);
  const char* heading[] = {Text_Get(72)};
  Heading(30, 67, heading, 1);
  int n = Stage_GetFinishLineIndex();
  if (n < 1) n = 1;
  // Nine sectors use index 9, the last of the ten entries in lines, and put the total at height
  // 440 of 480.
  if (n > 9) n = 9;
  // With two sectors the block moves down: heads at 200 and 230, sectors at 230 and 260, total at
  // 315.
  const int s = n == 2 ? 85 : 0, u = n == 2 ? 55 : 0;
  const int columns = GameInfo_IsNetworkGame() ? 1 : 2;
  const int turn = Session_GetTurnPlayer();
  for (int c = 0; c < columns; ++c) {
    char first[64], name[64];
    int32_t lines[10] = {};
    if (c == 1 && GameInfo_GetPlayerCount() == 1) {
      Copy(first, sizeof first, Text_Get(109));
      Text_ToFontLower(first);
      Format(name, sizeof name, Text_Get(155), gsStageMenu.recordHolder, 0);
      for (int i = 0; i < 10; ++i) lines[i] = gsStageMenu.recordSplits[i];
      SectorColumn(c, n, u, s, first, name, lines, kBlueGrey);
      continue;
    }
    // Several players but fewer than two local racers leaves the second column empty.
    if (c == 1 && Session_GetLocalRacerCount() < 2) break;
    char player[64];
    PlayerName(turn + c, player, sizeof player);
    Copy(first, sizeof first, Text_Get(137));
    Format(name, sizeof name, Text_Get(155), player, 0);
    // The clock is indexed by column, the name by turn + c.
    for (int i = 0; i <= n; ++i) lines[i] = RaceClock_GetLineTime(c, i);
    // The finish time replaces the last line's time, so the final sector and the total agree.
    lines[n] = RaceClock_GetFinishTime(c);
    SectorColumn(c, n, u, s, first, name, lines, kWhite);
  }
  Font_SetLayer(2);
}

void StageMenu_DrawRecord(Menu*) {
  StageMenu_DrawPanel();
  Font_SetLayer(2);
  const char* heading[] = {Text_Get(73), Text_Get(70)};
  Heading(30, 242, heading, 2);
  char line[128];
  std::snprintf(line, sizeof line, "%s, %s", gsStageMenu.newRecordHolder, Text_Get(74));
  Text_ToFontUpper(line);
  Font_DrawText(0, line, Hud_ScaleX(30), Hud_ScaleY(252) + Font_GetLineHeight(0), kWhite, 0);
}

// Six rows of the stage's board from the list's position; the players' rows in orange.
void StageMenu_DrawStandings(Menu* menu) {
  StageMenu_DrawPanel();
  Font_SetLayer(2);
  char rally[64], leg[64], stage[64];
  RallyText(rally, sizeof rally);
  StageText(stage, sizeof stage);
  const int mode = GameInfo_GetGameMode();
  if (mode == 0 || mode == 1) {
    // Four stages make a leg: stages 0 to 3 give 1, stages 4 to 7 give 2.
    std::snprintf(leg, sizeof leg, "%s %d", Text_Get(68), Session_GetStage() / 4 + 1);
    const char* parts[] = {rally, leg, stage};
    Heading(30, 67, parts, 3);
  } else {
    const char* parts[] = {rally, stage};
    Heading(30, 67, parts, 2);
  }
  const int top = menu && menu->itemCount > 0 ? menu->items[0].optionIndex : 0;
  for (int r = 0; r < kStageMenuListRows; ++r) {
    const int k = top + r;
    // The board has 16 places, so a list starting at 12 draws four rows.
    if (k >= 16) break;
    const int driver = Rivals_GetFinishDriver(k);
    const int32_t time = Rivals_GetFinishTimeByPlace(k);
    int player = -1;
    // Stops at the first player holding this place; -1 left over means a rival's row.
    for (int i = 0; i < GameInfo_GetPlayerCount() && player < 0; ++i)
      if (Results_GetDriverPlaceAtFinish(i) == k) player = i;
    char name[64];
    int car = 0;
    if (player >= 0) {
      Copy(name, sizeof name, PlayerSlot_GetName(player));
      car = PlayerSlot_GetCar(player);
    } else {
      Copy(name, sizeof name, Results_GetDriverSurname(driver));
      car = Session_GetOpponentCar(driver);
    }
    PlaceBox(r, player >= 0);
    char place[8];
    // A tie shows "=" below the first of the equal times, and the count runs on: "3", "=", "5".
    // The place above is compared even when it is scrolled out of view.
    if (k > 0 && time == Rivals_GetFinishTimeByPlace(k - 1)) Copy(place, sizeof place, "=");
    else std::snprintf(place, sizeof place, "%d", k + 1);
    Font_DrawText(1, place, Hud_ScaleX(48), Hud_ScaleY(154 + 52 * r), kWhite, kCentred | kRaised);
    Font_DrawText(1, name, Hud_ScaleX(92), Hud_ScaleY(122 + 52 * r), kWhite, 0);
    char carName[64];
    Copy(carName, sizeof carName, Text_GetCarName(car));
    Text_ToFontUpper(carName);
    Font_DrawText(0, carName, Hud_ScaleX(92), Hud_ScaleY(163 + 52 * r), kWhite, 0x20);
    char value[16];
    // A time of zero or less is shown as dashes.
    if (time > 0) StageMenu_FormatTime(time, value, sizeof value);
    else Copy(value, sizeof value, "--:--.--");
    Font_DrawText(1, value, Hud_ScaleX(542), Hud_ScaleY(122 + 52 * r), kWhite, 0);
  }
  Font_SetLayer(2);
}

void StageMenu_DrawHeading(Menu*) {
  StageMenu_DrawPanel();
  Font_SetLayer(2);
  char rally[64], stage[64];
  RallyText(rally, sizeof rally);
  StageText(stage, sizeof stage);
  const char* parts[] = {rally, stage};
  Heading(30, 67, parts, 2);
  Font_SetLayer(2);
}

void StageMenu_DrawEnd(Menu* menu) {
  StageMenu_DrawPanel();
  Font_SetLayer(2);
  Font_DrawText(2, Text_Get(86), Hud_ScaleX(30), Hud_ScaleY(67), kWhite, kRaised);
  if (!menu) return;
  const TextureSurface* size = PauseMenu_GetArrowTexture();
  for (int i = 0; i < menu->itemCount; ++i) {
    const MenuItem& item = menu->items[i];
    // The index still advances, so a skipped item keeps its row empty.
    if (item.textId < 0) continue;  // the network chat line draws itself
    const bool highlighted = i == menu->cursor;
    const uint32_t colour = highlighted ? kWhite : kBlueGrey;
    const TextureSurface* arrow = highlighted ? size : PauseMenu_GetDimArrowTexture();
    // Both arrows take the bright one's size, in unscaled pixels. Without a texture the labels are
    // still drawn.
    if (size && arrow) {
      const Draw2DRect source{0, 0, size->width, size->height};
      const Draw2DRect dest{Hud_ScaleX(112), Hud_ScaleY(209 + 54 * i), size->width, size->height};
      Draw2D_QueueSprite(&source, &dest, arrow, 2, 0, nullptr, nullptr, colour, 0);
    }
    char label[128];
    // This item also names the player in the slot after the current turn.
    if (item.itemId == 1002) {
      char next[64];
      PlayerName(Session_GetTurnPlayer() + 1, next, sizeof next);
      std::snprintf(label, sizeof label, "%s - %s", Text_Get(item.textId), next);
    } else {
      Copy(label, sizeof label, Text_Get(item.textId));
    }
    Font_DrawText(1, label, Hud_ScaleX(134), Hud_ScaleY(222 + 54 * i), colour, kRaised);
    // The small second line is the text right after the label's, so an item's two texts must stay
    // adjacent in the table.
    Font_DrawText(0, Text_Get(item.textId + 1), Hud_ScaleX(134), Hud_ScaleY(237 + 54 * i), colour, kRaised);
  }
  Font_SetLayer(2);
}
