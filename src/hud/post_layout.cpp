// The layout the post-stage screens share: a translucent panel, headings with bars
// between their parts, rows of place boxes, names, cars and times. Positions are given
// for a 640 by 480 screen and scaled to the menu overlay's, each truncated on its own
// before they are added.
#include <cstdio>
#include <cstring>

#include "core/gameinfo.h"
#include "core/knockout.h"
#include "core/session.h"
#include "hud/hud.h"
#include "hud/hud_internal.h"
#include "hud/pause_internal.h"
#include "hud/post_screens_internal.h"
#include "hud/stage_menu_internal.h"
#include "race/race.h"
#include "race/route.h"
#include "render/render.h"
#include "ui/ui.h"

namespace {
// Shared drawing helpers for the screens after a stage. Callers pass authoring units, Post_X and
// Post_Y turn them into pixels, and the higher-level pieces end in Post_Text, Post_Rect or
// Post_Sprite. Those three queue the drawing and, while a recorder is set, first describe it as a
// line of text. The text helpers fill caller-owned buffers and cut to their size. Scaling reads
// gnHudScreenW and gnHudScreenH, so both must hold the current size before anything is placed.
PostRecorder gpRecorder = nullptr;
void* gpRecorderContext = nullptr;

void Record(const char* line) {
  if (gpRecorder) gpRecorder(gpRecorderContext, line);
}
}  // namespace

// The context is kept as given and handed back with each line, so it must stay valid while the
// recorder is set. A null recorder turns recording off.
void Post_SetRecorder(PostRecorder recorder, void* context) {
  gpRecorder = recorder;
  gpRecorderContext = context;
}

// Multiplies before dividing, so the fraction is lost only once: at 800 wide, 30 units give 24000
// / 640 = 37. Sums of separately scaled parts can differ by a pixel from scaling the sum.
int Post_X(int a) { return gnHudScreenW * a / 640; }
int Post_Y(int b) { return gnHudScreenH * b / 480; }

int Post_Text(int font, const char* text, int x, int y, uint32_t rgba, int flags) {
  if (!text) text = "";
  if (gpRecorder) {
    // Only the recorded copy is cut to this buffer; the font call below gets the whole text.
    char line[400];
    std::snprintf(line, sizeof line, "text %d (%d,%d) %08x %#x \"%s\"", font, x, y, rgba, flags, text);
    Record(line);
  }
  return Font_DrawText(font, text, x, y, rgba, flags);
}

void Post_Rect(int x, int y, int w, int h, uint32_t rgba, int list) {
  if (gpRecorder) {
    char line[96];
    std::snprintf(line, sizeof line, "rect (%d,%d %dx%d) %08x list %d", x, y, w, h, rgba, list);
    Record(line);
  }
  const Draw2DRect r{x, y, w, h};
  Draw2D_QueueRect(0, &r, rgba, list);
}

// Source and destination have the same size, so the texture is drawn pixel for pixel and does not
// grow with the screen. A null texture queues and records nothing.
void Post_Sprite(const TextureSurface* texture, int x, int y, uint32_t rgba) {
  if (!texture) return;
  if (gpRecorder) {
    char line[96];
    std::snprintf(line, sizeof line, "sprite (%d,%d %dx%d) %08x", x, y, texture->width, texture->height, rgba);
    Record(line);
  }
  const Draw2DRect source{0, 0, texture->width, texture->height};
  const Draw2DRect dest{x, y, texture->width, texture->height};
  Draw2D_QueueSprite(&source, &dest, texture, 2, 0, nullptr, nullptr, rgba, 0);
}

// Works like a one-argument printf that does not trust the format to match its arguments: the
// first %s takes text, the first %d takes number, and later ones are copied as they stand. For
// example "%d of %d" with 3 gives "3 of %d". Null texts count as empty.
void Post_Format(char* out, size_t size, const char* format, const char* text, int number) {
  if (!out || !size) return;
  size_t n = 0;
  bool used = false;
  // Stopping at n + 1 < size, here and in the inner loop, keeps one byte for the terminator, so
  // long results are cut and still end properly.
  for (const char* p = format ? format : ""; *p && n + 1 < size; ++p) {
    if (!used && p[0] == '%' && (p[1] == 's' || p[1] == 'd')) {
      char digits[16];
      std::snprintf(digits, sizeof digits, "%d", number);
      for (const char* q = p[1] == 's' ? (text ? text : "") : digits; *q && n + 1 < size; ++q) out[n++] = *q;
      used = true;
      ++p;
      continue;
    }
    out[n++] = *p;
  }
  out[n] = '\0';
}

void Post_Copy(char* out, size_t size, const char* text) {
  if (size) std::snprintf(out, size, "%s", text ? text : "");
}

TextureSurface* PauseMenu_GetCornerTexture() { return PauseMenu_GetCrtnaTexture(); }

int Post_SectorCount(int finishIndex) { return finishIndex < 1 ? 1 : finishIndex > 9 ? 9 : finishIndex; }

void StageMenu_DrawPanel() {
  // Comes before the two size globals are read for the panel; the rows and headings drawn over it
  // scale by the same globals.
  Hud_TakeScreenSize();
  Post_Rect(0, 0, gnHudScreenW, gnHudScreenH, kPostPanel, 2);
}

// Lays the parts out from left to right, each starting where the last text ended. At 640 wide a
// part ending at x 100 puts the bar at 108 and the next part at 118: 8 units, 2 unscaled pixels, 8
// units.
void StageMenu_DrawHeading(int x, int y, const char* const* texts, int count) {
  int at = Post_X(x);
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      const int bar = at + Post_X(8);
      Post_Rect(bar, Post_Y(y) - Post_Y(30), 2, Post_Y(41), kPostWhite, 2);
      at = bar + Post_X(8) + 2;
    }
    // The lowering works in place, so it needs a private copy of the caller's constant text.
    char text[256];
    Post_Copy(text, sizeof text, texts[i]);
    Text_ToFontLower(text);
    at = Post_Text(2, text, at, Post_Y(y), kPostWhite, kPostRaised);
  }
}

void StageMenu_DrawCornerBadge() {
  const TextureSurface* badge = PauseMenu_GetCornerTexture();
  if (!badge) return;
  // The texture keeps its own pixel size, so half of it is taken off to keep its centre at (564,
  // 48) in authoring units.
  Post_Sprite(badge, Post_X(564) - badge->width / 2, Post_Y(48) - badge->height / 2, kPostWhite);
}

void StageMenu_DrawPlaceFrame(int row, int yOffset, int compact) {
  // The two spacings share one shape and differ in pitch and first row. At 480 high, row 2 has its
  // top edge at 130 + 2 * 52 = 234, or at 110 + 2 * 45 = 200 when compact. Edges stay 2 pixels
  // thick at every screen size.
  const int pitch = compact ? 45 : 52, base = compact ? 110 : 130;
  const int top = Post_Y(base + pitch * row) + yOffset;
  Post_Rect(Post_X(34), top, Post_X(29), 2, kPostWhite, 2);
  Post_Rect(Post_X(34), Post_Y(base + 31 + pitch * row) + yOffset, Post_X(29), 2, kPostWhite, 2);
  Post_Rect(Post_X(32), top, 2, Post_Y(33), kPostWhite, 2);
  Post_Rect(Post_X(63), top, 2, Post_Y(33), kPostWhite, 2);
}

void Post_PlaceBox(int row, int yOffset, bool human, bool compact) {
  if (!human) {
    StageMenu_DrawPlaceFrame(row, yOffset, compact);
    return;
  }
  // One unit above the frame's top and a unit larger, so the filled box covers the frame's
  // outline. These bases must move together with the frame's and the number's.
  const int top = compact ? 109 + 45 * row : 129 + 52 * row;
  Post_Rect(Post_X(32), Post_Y(top) + yOffset, Post_X(34), Post_Y(34), kPostOrange, 2);
}

void Post_PlaceNumber(int row, int yOffset, const char* text, bool compact) {
  // Lies 25 units under the filled box's top in both spacings: 134 - 109 and 154 - 129.
  const int y = compact ? 134 + 45 * row : 154 + 52 * row;
  Post_Text(1, text, Post_X(48), Post_Y(y) + yOffset, kPostWhite, kPostCentred | kPostRaised);
}

void Post_PlaceText(int place, char* out, size_t size) {
  // Places count from 0. The first three have texts of their own, 81 to 83; place 5 goes through
  // the format in text 84 as 6.
  if (place >= 0 && place <= 2) Post_Copy(out, size, Text_Get(81 + place));
  else Post_Format(out, size, Text_Get(84), nullptr, place + 1);
}

void Post_RallyText(char* out, size_t size) {
  const int rally = Session_GetRally();
  Post_Copy(out, size, rally >= 0 && rally <= 7 ? Text_Get(rally) : "");
}

void Post_StageText(char* out, size_t size) {
  const int stage = Session_GetStage();
  if (stage == 10) Post_Copy(out, size, Text_Get(186));
  else std::snprintf(out, size, "%s %d", Text_Get(64), stage + 1);
}

// Four stages make a leg: stages 0 to 3 give 1, stages 4 to 7 give 2.
void Post_LegText(char* out, size_t size) { std::snprintf(out, size, "%s %d", Text_Get(68), Session_GetStage() / 4 + 1); }

void Post_TimeOrDashes(int32_t t, bool shown, char* out, size_t size) {
  if (shown) StageMenu_FormatTime(t, out, size);
  else Post_Copy(out, size, "--:--.--");
}

const char* Post_PlayerName(int slot) {
  const char* name = PlayerSlot_GetName(slot);
  return name ? name : "";
}

void Post_SlotName(int slot, char* out, size_t size) {
  const int cpu = PlayerSlot_GetCpuDriver(slot);
  // 255 marks a slot that no computer drives; other values are passed on as the driver whose
  // surname is shown.
  Post_Copy(out, size, cpu == 255 ? PlayerSlot_GetName(slot) : Results_GetDriverSurname(cpu));
}

void StageMenu_DrawChallengeHeading(Menu* menu) {
  const StageMenus& m = gsStageMenus;
  const int group = Session_GetChallengeGroup(), number = Session_GetChallengeNumber();
  // Holds pointers, so a formatted part must live in texts until the heading is drawn. Four
  // entries are enough: the results text, one or two parts for the group, and the circuit points
  // text.
  const char* parts[4];
  char texts[4][128];
  int count = 0;
  if (menu == &m.results) parts[count++] = Text_Get(172);
  if (group == 2 || group == 3) {
    parts[count++] = Text_Get(number != 0 ? 7 : 5);
  } else {
    Post_Format(texts[0], sizeof texts[0], Text_Get(67), nullptr, 98 - group);
    parts[count++] = texts[0];
    // The challenges' rallies in the order the groups run them.
    static const int kRallyOfChallenge[8] = {6, 3, 1, 4, 0, 2, 5, 7};
    // Three challenges to a group: group 1, number 2 gives k = 5, which selects rally 2 and so
    // text 2. The range check below keeps other values out of the table.
    const int k = group * 3 + number;
    parts[count++] = k < 0 || k > 7 ? "INVALID" : Text_Get(kRallyOfChallenge[k]);
  }
  if (gsStageMenu.current == &m.circuitPoints) parts[count++] = Text_Get(141);
  StageMenu_DrawHeading(30, 67, parts, count);
}

void StageMenu_DrawHeatTimes() {
  const KnockoutHeat* heat = gsStageMenu.knockoutHeat;
  const int a = Bracket_GetHeatEntrant(heat, 0), b = Bracket_GetHeatEntrant(heat, 1);
  char names[2][64];
  if (Bracket_IsHumanSide(heat, 0) && Bracket_IsHumanSide(heat, 1)) {
    Post_Copy(names[0], sizeof names[0], PlayerSlot_GetName(a));
    Post_Copy(names[1], sizeof names[1], PlayerSlot_GetName(b));
  } else {
    // With one human in the heat, that side goes into the left column whichever side of the
    // bracket it has. The times below are read by column, so the order of the names decides whose
    // times they appear to be.
    const int human = Bracket_IsHumanSide(heat, 1) ? b : a, other = human == a ? b : a;
    Post_Copy(names[0], sizeof names[0], PlayerSlot_GetName(human));
    Post_Copy(names[1], sizeof names[1], other == kBracketEmpty ? "" : Results_GetDriverSurname(PlayerSlot_GetCpuDriver(other)));
  }
  const int n = Post_SectorCount(Stage_GetFinishLineIndex());
  for (int c = 0; c < 2; ++c) {
    const int x = 30 + 358 * c;
    char line[128], time[16];
    Post_Text(1, Text_Get(137), Post_X(x), Post_Y(230), kPostWhite, kPostRaised);
    Post_Format(line, sizeof line, Text_Get(155), names[c], 0);
    Post_Text(1, line, Post_X(x), Post_Y(200), kPostWhite, kPostRaised);
    for (int i = 0; i < n; ++i) {
      StageMenu_FormatTime(RaceClock_GetLineTime(c, i + 1) - RaceClock_GetLineTime(c, i), time, sizeof time);
      Post_Text(1, time, Post_X(177 + 358 * c), Post_Y(230 + 30 * i), kPostWhite, kPostRaised);
    }
    // The total sits below the last sector row: with n = 3 the sectors are at 230, 260 and 290 and
    // the total at 345.
    Post_Text(1, Text_Get(138), Post_X(x), Post_Y(255 + 30 * n), kPostWhite, kPostRaised);
    StageMenu_FormatTime(RaceClock_GetFinishTime(c), time, sizeof time);
    Post_Text(1, time, Post_X(177 + 358 * c), Post_Y(255 + 30 * n), kPostWhite, kPostRaised);
  }
}
