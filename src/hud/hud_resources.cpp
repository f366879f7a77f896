// Small shared pieces of the race display: which screen rectangle a player's view
// takes, race times as text with their optional box, the stage information card and
// the dot-matrix start countdown board.
#include <cstdio>
#include <cstring>

#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/session.h"
#include "gfx/device/device.h"
#include "hud/hud.h"
#include "race/race.h"
#include "render/render.h"
#include "ui/ui.h"

namespace {

// The size positions are given in: the virtual screen of menu scaling, a HUD pass or
// an overlay while one is on.
int32_t ScreenWidth() {
  // Starts at 640 so that there is a usable width even if the call leaves it unwritten.
  int w = 640;
  UiScale_GetScreenSize(&w, nullptr);
  return w;
}
int32_t ScreenHeight() {
  int h = 480;
  UiScale_GetScreenSize(nullptr, &h);
  return h;
}

uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return static_cast<uint32_t>(r) << 24 | static_cast<uint32_t>(g) << 16 | static_cast<uint32_t>(b) << 8 | a;
}

// Dark cells of the digits 1-5 inside the lit block, row by row from row 3 to row 17:
// up to two column runs per row (run k from[k]..to[k], -1 none), columns counted from
// the block's first column.
struct DigitRow {
  int8_t from[2], to[2];
};
// The digit rows stop short of the block's edge: rows 3 to 17 of 1 to 19, which leaves a lit
// border of two rows above and below.
constexpr int kDigitFirstRow = 3, kDigitRows = 15;
constexpr DigitRow kDigits[5][kDigitRows] = {
    {{{7, -1}, {10, -1}}, {{6, -1}, {10, -1}}, {{6, -1}, {10, -1}}, {{8, -1}, {10, -1}}, {{8, -1}, {10, -1}},
     {{8, -1}, {10, -1}}, {{8, -1}, {10, -1}}, {{8, -1}, {10, -1}}, {{8, -1}, {10, -1}}, {{8, -1}, {10, -1}},
     {{8, -1}, {10, -1}}, {{8, -1}, {10, -1}}, {{6, -1}, {12, -1}}, {{6, -1}, {12, -1}}, {{6, -1}, {12, -1}}},
    {{{3, -1}, {14, -1}}, {{2, -1}, {15, -1}}, {{2, -1}, {15, -1}}, {{2, 13}, {4, 15}}, {{13, -1}, {15, -1}},
     {{13, -1}, {15, -1}}, {{3, -1}, {15, -1}}, {{2, -1}, {15, -1}}, {{2, -1}, {15, -1}}, {{2, -1}, {4, -1}},
     {{2, -1}, {4, -1}}, {{2, 13}, {4, 15}}, {{2, -1}, {15, -1}}, {{2, -1}, {15, -1}}, {{2, -1}, {15, -1}}},
    {{{3, -1}, {14, -1}}, {{2, -1}, {15, -1}}, {{2, -1}, {15, -1}}, {{2, 13}, {4, 15}}, {{13, -1}, {15, -1}},
     {{13, -1}, {15, -1}}, {{4, -1}, {15, -1}}, {{4, -1}, {15, -1}}, {{4, -1}, {15, -1}}, {{13, -1}, {15, -1}},
     {{13, -1}, {15, -1}}, {{2, 13}, {4, 15}}, {{2, -1}, {15, -1}}, {{2, -1}, {15, -1}}, {{3, -1}, {14, -1}}},
    {{{2, 13}, {4, 15}}, {{2, 13}, {4, 15}}, {{2, 13}, {4, 15}}, {{2, 13}, {4, 15}}, {{2, 13}, {4, 15}},
     {{2, 13}, {4, 15}}, {{2, -1}, {15, -1}}, {{2, -1}, {15, -1}}, {{2, -1}, {15, -1}}, {{13, -1}, {15, -1}},
     {{13, -1}, {15, -1}}, {{13, -1}, {15, -1}}, {{13, -1}, {15, -1}}, {{13, -1}, {15, -1}}, {{13, -1}, {15, -1}}},
    {{{2, -1}, {15, -1}}, {{2, -1}, {15, -1}}, {{2, -1}, {15, -1}}, {{2, -1}, {4, -1}}, {{2, -1}, {4, -1}},
     {{2, -1}, {4, -1}}, {{2, -1}, {14, -1}}, {{2, -1}, {15, -1}}, {{2, -1}, {15, -1}}, {{13, -1}, {15, -1}},
     {{13, -1}, {15, -1}}, {{2, 13}, {4, 15}}, {{2, -1}, {15, -1}}, {{2, -1}, {15, -1}}, {{2, -1}, {14, -1}}},
};
// Eighteen board columns, 8 to 25, which the digit table counts as 0 to 17.
constexpr int kBoardFirstColumn = 8, kBoardLastColumn = 25;

}  // namespace

// ---- Views ----

const ViewRect* Hud_LayoutPlayerViewport(int player) {
  // The layout must be worked out before its rectangles are read below.
  Cam_LayoutViews();
  int entry = 0;
  // Entry 0 is the single view. Two racers use entries 1 and 2 with a horizontal split and 3 and 4
  // otherwise, so player 1 without a horizontal split gets entry 4. A split-screen replay keeps
  // entry 0.
  if (Session_GetLocalRacerCount() != 1 && !Race_IsSplitScreenReplay()) {
    const int second = player == 1 ? 1 : 0;
    entry = GameInfo_GetSplitHorizontal() ? 1 + second : 3 + second;
  }
  ViewRect* out = Cam_GetViewRect(player);
  const ViewRect* chosen = Cam_GetLayoutRect(entry);
  // The chosen layout is copied into the player's own view rectangle, which is what callers get
  // back. Without one they get the shared layout entry itself, or null if that is missing too.
  if (out && chosen) *out = *chosen;
  return out ? out : chosen;
}

// ---- Race times ----

void RaceTime_Format(char* out, size_t size, int32_t time, const char* prefix) {
  if (!out || size == 0) return;
  if (!prefix) prefix = "";
  // -1 is the "no time" mark and must be caught before the sign is dropped, or it would read as
  // one hundredth.
  if (time == -1) {
    std::snprintf(out, size, "%s--:--.--", prefix);
    return;
  }
  // Negative times (other than the "none" mark) read as their size.
  const int64_t t = time < 0 ? -static_cast<int64_t>(time) : time;
  // Times are in hundredths: 7230 gives 01:12.30. Minutes wrap at 100 to keep the two-digit width.
  std::snprintf(out, size, "%s%02d:%02d.%02d", prefix, static_cast<int>((t / 6000) % 100),
                static_cast<int>((t % 6000) / 100), static_cast<int>(t % 100));
}

// x and y are shares of the screen in 65536ths, so 32768 on a 640-wide screen is pixel 320.
// Callers work their shares out from the screen size, and this turns them back with the size in
// force now.
void RaceTime_Draw(int32_t time, int font, uint32_t x, uint32_t y, uint32_t boxColour, int flags, const char* prefix,
                   int box) {
  const uint32_t w = static_cast<uint32_t>(ScreenWidth()), h = static_cast<uint32_t>(ScreenHeight());
  const int px = static_cast<int>(static_cast<uint32_t>(w * x) >> 16);
  const int py = static_cast<int>(static_cast<uint32_t>(h * y) >> 16);
  char text[48];
  RaceTime_Format(text, sizeof text, time, prefix);
  if (box) {
    const int iw = static_cast<int>(w), ih = static_cast<int>(h);
    // At 640 x 480 the box reaches 6 pixels past the text on the left and right, 4 above and 1
    // below. It is measured from px and py whatever the flags say, so it suits text that starts
    // there.
    const Draw2DRect r{px - iw / 160 - 2, py - ih / 240 - 2, Font_MeasureLine(font, text) + iw / 80 + 4,
                       Font_MeasureHeight(font, text) + ih / 320 + 4};
    Draw2D_QueueRect(0, &r, boxColour, 2);
  }
  Font_DrawText(font, text, px, py, 0xFFFFFFFFu, flags);
}

// The sign comes from minus alone, so time is passed as a size. -1 still gives dashes, with the
// sign in front.
void RaceTime_DrawSigned(int32_t time, int font, uint32_t x, uint32_t y, uint32_t boxColour, int flags, int minus,
                         int box) {
  RaceTime_Draw(time, font, x, y, boxColour, flags, minus ? "-" : "+", box);
}

// ---- Stage information card ----

namespace {

// "%.2d:%.2d.%.2d" of hundredths; the minutes are not wrapped.
void FormatRecordTime(char* out, size_t size, uint32_t t) {
  std::snprintf(out, size, "%.2d:%.2d.%.2d", static_cast<int>(t / 6000), static_cast<int>(t / 100 % 60), static_cast<int>(t % 100));
}

// Under the title: the stage's (or challenge's) record with its holder, then a row per
// local player with a best of their own, each right-aligned on two columns.
void DrawTitleRecords(int32_t w, int32_t h, uint32_t colour, bool challenge) {
  constexpr int kFont = 0, kFlags = 0x24;
  constexpr uint32_t kEntryExists = 0x80;
  // At 640 x 480 the times are placed from x 616, the names from 554, and the record row sits at y
  // 422 with 24 pixels to a line.
  const int timeX = w * 616 / 640, nameX = w * 554 / 640, line = h * 24 / 480;
  const int y = h * 422 / 480;
  const int rally = Session_GetRally(), stage = Session_GetStage();
  const int group = Session_GetChallengeGroup(), number = Session_GetChallengeNumber();
  // Stays null without a table or with an index out of range; then the heading is drawn with no
  // record under it.
  const RecordStageEntry* record = nullptr;
  if (const RecordTable* table = GameInfo_GetRecordTable()) {
    if (challenge && group >= 0 && group < 3 && number >= 0 && number < 3) record = &table->challengeStageBest[group * 3 + number];
    if (!challenge && rally >= 0 && rally < 8 && stage >= 0 && stage < 11) record = &table->stageBest[rally * 11 + stage];
  }
  char text[32];
  if (record) {
    FormatRecordTime(text, sizeof text, record->word >> 7);
    Font_DrawText(kFont, text, timeX, y, colour, kFlags);
    // The stored name fills its field with no room kept for a terminator, so it is copied into a
    // buffer one longer and closed there.
    char holder[sizeof record->name + 1];
    std::memcpy(holder, record->name, sizeof record->name);
    holder[sizeof record->name] = '\0';
    Font_DrawText(kFont, holder, nameX, y, colour, kFlags);
  }
  Font_DrawText(kFont, Text_Get(109), timeX, y - line, colour, kFlags);
  int rows = 0;
  const int racers = Session_GetLocalRacerCount();
  for (int j = 0; j < racers; ++j) {
    // A temporary profile gets no row and does not advance rows, so the rows above close up.
    if (PlayerSlot_IsTemporary(j)) continue;
    const ProfileRecords* best = PlayerSlot_GetProfileRecords(j);
    const ProfileStageBest* entry = nullptr;
    if (best && challenge && group >= 0 && group < 3 && number >= 0 && number < 3) entry = &best->challengeStage[group][number];
    if (best && !challenge && rally >= 0 && rally < 8 && stage >= 0 && stage < 12) entry = &best->stage[rally][stage];
    // Rows stack upwards from the record: the first is three lines above it, at y 350 on a
    // 480-high screen, the next at 326.
    const int rowY = y - (rows + 3) * line;
    const char* name = PlayerSlot_GetName(j);
    Font_DrawText(kFont, name ? name : "", nameX, rowY, colour, kFlags);
    // A player with no entry for this stage still gets a row, with dashes for the time.
    if (entry && (entry->flags & kEntryExists)) FormatRecordTime(text, sizeof text, entry->time);
    else std::snprintf(text, sizeof text, "--:--.--");
    Font_DrawText(kFont, text, timeX, rowY, colour, kFlags);
    ++rows;
  }
  // The heading goes one line above the last row, at y 302 for two players, and is left out when
  // no row was drawn.
  if (rows > 0) Font_DrawText(kFont, Text_Get(112), timeX, y - (rows + 3) * line, colour, kFlags);
}

}  // namespace

void Hud_DrawStageTitle(int alpha) {
  const int32_t w = ScreenWidth(), h = ScreenHeight();
  // Alpha is cut to its low byte, so callers must keep it within 0 to 255; 256 would draw nothing
  // visible.
  const uint32_t colour = Rgba(255, 255, 255, static_cast<uint8_t>(alpha));
  constexpr int kFont = 2, kFlags = 0x11;
  const int y = h / 2;
  const int mode = GameInfo_GetGameMode();
  // This one stage has a single text as its whole title, with no separators, fitting or records.
  if (mode == 0 && Session_GetRally() == 8 && Session_GetStage() == 11) {
    Font_DrawText(kFont, Text_Get(147), w * 30 / 640, y, colour, kFlags);
    return;
  }
  static constexpr int kChallengeRallies[8] = {6, 3, 1, 4, 0, 2, 5, 7};
  char items[4][96]{};
  int count = 0;
  // items has room for four texts and the longest path below adds exactly four. Another part needs
  // a larger array, since count is not checked.
  auto add = [&](const char* text) { std::snprintf(items[count++], sizeof items[0], "%s", text ? text : ""); };
  // Rally numbers double as text numbers here. The text is copied first because lower-casing works
  // in place.
  auto rallyName = [&](int rally) {
    char lower[96];
    std::snprintf(lower, sizeof lower, "%s", Text_Get(rally));
    Text_ToFontLower(lower);
    add(lower);
  };
  add(Text_Get(107));
  if (mode == 4) {
    add(Text_Get(111));
    rallyName(Session_GetRally());
  } else if (!Race_IsNotChallenge()) {
    add(Text_Get(108));
    int k = Session_GetChallengeGroup() * 3 + Session_GetChallengeNumber();
    // Keeps the index inside the eight-entry table; group 2, number 2 gives 8 and takes the first
    // entry.
    if (k < 0 || k > 7) k = 0;
    rallyName(kChallengeRallies[k]);
  } else {
    add(Text_Get(65));
    rallyName(Session_GetRally());
    char stage[96];
    // Stage index 10 has a text of its own; the others show their number counted from 1.
    if (Session_GetStage() == 10) {
      std::snprintf(stage, sizeof stage, "%s", Text_Get(186));
    } else {
      std::snprintf(stage, sizeof stage, "%s %d", Text_Get(64), Session_GetStage() + 1);
    }
    add(stage);
  }
  // Notes how much each layer holds before the title is queued, so that the shrink below touches
  // the title and nothing drawn earlier. Layers count from 1, the arrays from 0.
  int32_t spriteMarks[kDraw2DLayers], triangleMarks[kDraw2DLayers];
  for (int l = 0; l < kDraw2DLayers; ++l) {
    spriteMarks[l] = Draw2D_GetQueuedSpriteCount(l + 1);
    triangleMarks[l] = Draw2D_GetQueuedTriangleCount(l + 1);
  }
  const int left = w * 30 / 640;
  int x = left;
  for (int i = 0; i < count; ++i) {
    x = Font_DrawText(kFont, items[i], x, y, colour, kFlags);
    // Separator bars go between parts, so none follows the last one and x ends at the true end of
    // the text.
    if (i + 1 == count) break;
    const Draw2DRect bar{x + w * 10 / 640, h * 200 / 480, 2, h * 60 / 480};
    Draw2D_QueueRect(0, &bar, colour, 1);
    x = bar.x + bar.width + w * 10 / 640;
  }
  // A row wider than the screen's margins (long names, a wide font) shrinks about its
  // left end on the middle line, so that it ends at the right margin.
  const int right = w - left;
  if (x > right && x > left) {
    // At 640 wide the margins are 30 and 610. A row ending at 755 is scaled by 580 / 725 = 0.8 and
    // then ends at 610.
    const float scale = static_cast<float>(right - left) / static_cast<float>(x - left);
    const float fx = static_cast<float>(left), fy = static_cast<float>(y);
    Draw2D_MapSince(spriteMarks, triangleMarks, Draw2DPlaneMap{{fx, fy}, {fx, fy}, {scale, scale}});
  }
  // Drawn after the shrink, so the records keep their size and columns however long the title is.
  DrawTitleRecords(w, h, colour, !Race_IsNotChallenge());
}

// ---- Start countdown board ----

int Hud_GetCountdownCell(int frame, int row, int column) {
  // Returns 0 for a dark cell and otherwise an index into the colours of Hud_DrawCountdownBoard.
  // Anything outside the block or the seven frames is dark, so callers may ask for cells beyond
  // the edge.
  if (frame < 0 || frame > 6 || row < 1 || row > 19 || column < kBoardFirstColumn || column > kBoardLastColumn)
    return 0;
  // The block's corners are rounded off.
  if ((row == 1 || row == 19) && (column == kBoardFirstColumn || column == kBoardLastColumn)) return 0;
  // Frame 0 lights the whole block in colour 2 and frame 6 in colour 1. Frames 1 to 5 cut a digit
  // out of a block in colour 1.
  if (frame == 0) return 2;
  if (frame == 6) return 1;
  const int r = row - kDigitFirstRow, c = column - kBoardFirstColumn;
  if (r < 0 || r >= kDigitRows) return 1;
  const DigitRow& d = kDigits[frame - 1][r];
  for (int k = 0; k < 2; ++k) {
    // The digit is the dark part. In frame 1, row 3, column 15 is block column 7 and falls in the
    // run 7 to 10, so it is dark; column 14 is lit.
    if (d.from[k] >= 0 && c >= d.from[k] && c <= d.to[k]) return 0;
  }
  return 1;
}

void Hud_DrawCountdownBoard(int frame) {
  const int32_t w = ScreenWidth(), h = ScreenHeight();
  // The spacing of the cells: 6 pixels each way at 640 x 480, with cells of 4 x 4, so a gap of 2
  // shows the black backing.
  const int32_t f = w * 6 / 640, g = h * 6 / 480;
  const bool split = Session_GetLocalRacerCount() == 2;
  // With two local racers the board sits near mid-height, at y 184 on a 480-high screen, instead
  // of 30.
  const int32_t top = split ? (h - 20 * g) / 2 + 4 : h / 16;
  const int32_t centre = w * 320 / 640;
  const Draw2DRect back{centre - 9 * f, top, 20 * f, 21 * g - 1};
  // The backing is queued ahead of the cells on the same layer, so the cells come after it.
  Draw2D_QueueRect(0, &back, Rgba(0, 0, 0, 255), 3);
  const uint32_t colours[3] = {0, Rgba(255, 178, 0, 255), Rgba(153, 255, 0, 255)};
  for (int row = 0; row < 20; ++row) {
    for (int column = kBoardFirstColumn; column <= kBoardLastColumn; ++column) {
      const int cell = Hud_GetCountdownCell(frame, row, column);
      if (cell == 0) continue;
      // Column 16 starts at the centre line. At 640 wide the cells span 272 to 378 inside a
      // backing of 266 to 386.
      const Draw2DRect r{centre + f * (column - 16), top + row * g, w / 160, h * 4 / 480};
      Draw2D_QueueRect(0, &r, colours[cell], 3);
    }
  }
}
