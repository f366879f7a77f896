// The head-up display of one player's view: the boards of times and places at the top
// left, the race or stage panel at the top right, the split difference at the bottom
// left, the stage map and the one-line messages. Only queues; changes nothing.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/records.h"
#include "core/session.h"
#include "hud/hud.h"
#include "hud/hud_internal.h"
#include "hud/post_screens_internal.h"
#include "net/link/net_link.h"
#include "race/imports.h"
#include "race/race.h"
#include "race/route.h"
#include "render/render.h"
#include "ui/ui.h"

namespace {

// Colour words hold red in the top byte and alpha in the lowest, so an alpha of 150 leaves the
// scene partly visible behind a row.
constexpr uint32_t kBoardRow = HudRgba(188, 190, 220, 150);
constexpr uint32_t kOwnRow = HudRgba(101, 146, 255, 150);
constexpr uint32_t kBoardText = HudRgba(255, 255, 255, 180);
constexpr uint32_t kPanel = HudRgba(188, 190, 220, 150);
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint8_t kWhiteBytes[4] = {255, 255, 255, 255};

constexpr int kMessageLine = 200;
// Bits tested in the player's option word. The map bit also switches the split difference, so
// clearing it hides both.
constexpr int kElementBoards = 0x04, kElementPanel = 0x08, kElementMap = 0x20;

int32_t W() { return Hud_GetScreenWidth(); }
int32_t H() { return Hud_GetScreenHeight(); }
// k is a share in 65536ths and the shift drops the fraction: 480 * 3276 >> 16 gives 23, just short
// of 24. The product is unsigned and must stay below 2^32.
int32_t Scale(int32_t size, uint32_t k) { return static_cast<int32_t>(static_cast<uint32_t>(size) * k >> 16); }
int Mode() { return GameInfo_GetGameMode(); }

bool InModes(std::initializer_list<int> modes) {
  const int m = Mode();
  for (int x : modes)
    if (x == m) return true;
  return false;
}

// Picks the lap-and-place panel over the stage panel in Hud_DrawPlayer, and decides whether the
// stage map is drawn.
bool ChallengeLike() { return InModes({5, 6, 7, 11, 12}) || Session_IsSuperSpecialStage(); }

void QueueRect(int x, int y, int w, int h, uint32_t colour) {
  const Draw2DRect r{x, y, w, h};
  Draw2D_QueueRect(0, &r, colour, 2);
}

// Positions handed to the race-time text are shares of the screen.
uint32_t ShareX(int x) { return static_cast<uint32_t>(static_cast<int64_t>(x) * 65536 / W()); }
// Widened to 64 bits because y * 65536 leaves 32 bits from 32768 on. The share is cut down here
// and RaceTime_Draw cuts again, so 100 on a 480-high screen becomes 13653 and comes back as 99.
uint32_t ShareY(int y) { return static_cast<uint32_t>(static_cast<int64_t>(y) * 65536 / H()); }

// Zero stands for "no time" in the boards, while the formatter marks that with -1; without the
// swap an empty record would read 00:00.00 instead of dashes.
void DrawTime(int32_t time, int font, int x, int y, int flags) {
  RaceTime_Draw(time == 0 ? -1 : time, font, ShareX(x), ShareY(y), 0, flags, nullptr, 0);
}

// Takes the 16 bits above the low seven, a time in hundredths. The largest it can return is 65535,
// which reads 10:55.35.
int32_t StoredTime(uint32_t word) { return static_cast<int32_t>((word >> 7) & 0xFFFFu); }

struct RecordRow {
  char label[64];
  int32_t time;
  int message;  // HudMessage that flashes it
};

// The record table's stage or challenge entry and the player's own best.
void StageRecord(char* name, int32_t* record, int32_t* own, int player) {
  // Name and times are cleared before anything else, so an early return or a missing table leaves
  // a row that prints dashes.
  name[0] = '\0';
  *record = *own = 0;
  const RecordTable* table = GameInfo_GetRecordTable();
  const ProfileRecords* mine = PlayerSlot_GetProfileRecords(Hud_SlotOfPlayer(player));
  if (Session_IsTimeTrial() && Mode() == 3) {
    const int r = Session_GetRally(), s = Session_GetStage();
    // The table is flat with eleven stages to a rally, so rally 2, stage 4 is entry 26. An index
    // outside the ranges would read another rally's entry or leave the table.
    if (r < 0 || r >= 8 || s < 0 || s >= 11) return;
    if (table) {
      // The precision stops the read after three characters, so the stored name needs no
      // terminator; the caller's buffer must hold four.
      std::snprintf(name, 4, "%.3s", table->stageBest[r * 11 + s].name);
      *record = StoredTime(table->stageBest[r * 11 + s].word);
    }
    if (mine) *own = StoredTime(mine->stage[r][s].time);
    return;
  }
  // Outside time-trial mode 3 the challenge entry is used, three numbers to a group: group 1,
  // number 2 is entry 5.
  const int g = Session_GetChallengeGroup(), n = Session_GetChallengeNumber();
  if (g < 0 || g > 2 || n < 0 || n > 2) return;
  if (table) {
    std::snprintf(name, 4, "%.3s", table->challengeStageBest[g * 3 + n].name);
    *record = StoredTime(table->challengeStageBest[g * 3 + n].word);
  }
  if (mine) *own = StoredTime(mine->challengeStage[g][n].time);
}

// Draws one row of the wide board; row counts from 0 downwards and rect is the player's view, so
// the same shares serve a full or a split screen. The caller picks the colour, flashing or not.
void DrawBoardRow(const ViewRect* rect, int row, const char* label, int32_t time, uint32_t colour) {
  const int32_t w = W(), h = H();
  const int rowH = Scale(h, 3276);
  // On a 640 x 480 view the first box spans x 30 to 209 and y 30 to 53. The text is placed from y
  // 50, near the box's lower edge, and the time from x 204, near its right edge.
  const int x0 = rect->x + Scale(w, 3072), y = rect->y + h / 16 + row * rowH;
  const int ty = rect->y + Scale(h, 6962) + row * rowH;
  QueueRect(x0, y, Scale(w, 18350), rowH, colour);
  Font_DrawText(0, label, rect->x + Scale(w, 3989), ty + 1, kBoardText, 0x21);
  DrawTime(time, 5, rect->x + Scale(w, 20964), ty, 0x24);
}

}  // namespace

// Fades a colour to white in thirds at counts 120, 121 and 122, alpha included. A channel of 188
// goes 210, 232, 255 and an alpha of 150 goes 185, 220, 255, so the row also turns opaque.
uint32_t Hud_FlashColour(uint32_t colour, int counter) {
  if (counter < 120) return colour;
  const int n = counter - 119;
  // Past the third step the formula would give more than 255 and spill into the neighbouring
  // channel, so the result is pinned to white.
  if (n >= 4) return kWhite;
  auto toward = [n](uint32_t v) { return v + (255 - v) * static_cast<uint32_t>(n) / 3; };
  const uint32_t r = colour >> 24, g = colour >> 16 & 0xFF, b = colour >> 8 & 0xFF, a = colour & 0xFF;
  return toward(r) << 24 | toward(g) << 16 | toward(b) << 8 | toward(a);
}

namespace {

// This machine's three-letter name: slot 0's.
void LocalName(char* out, size_t size) {
  Chat_Sanitise(PlayerSlot_GetName(0), out, size, false);
}

// The trace shows what a network board holds each time it changes.
void TraceOnChange(char* last, size_t size, const char* now) {
  // Compares just the characters that last can hold. A text cut short when stored still matches
  // its longer source, which would otherwise be traced on every draw.
  if (std::strncmp(last, now, size - 1) == 0) return;
  std::snprintf(last, size, "%s", now);
  RaceTrace_Line("%s", now);
}

// Network modes 10 and 12: this machine's session best, then the leading time and who
// holds it.
void DrawNetRecordBoard(int player, const ViewRect* rect) {
  const HudPlayerSplitState& p = gsSplitTiming.player[player];
  char name[16], leader[16], label[64];
  LocalName(name, sizeof name);
  Chat_Sanitise(Roster_GetLeaderName(), leader, sizeof leader, false);
  const int32_t own = static_cast<int32_t>(Roster_GetSessionBestTime());
  // Mode 10 reads the best time at a fixed split index, 2 on a super special stage and 8
  // elsewhere; mode 12 takes the leading time at index 0.
  const int32_t lead = static_cast<int32_t>(Mode() == 10 ? Roster_GetBestSplitTime(Session_IsSuperSpecialStage() ? 2 : 8)
                                                         : Roster_GetLeadingSplitTime(0));
  DrawBoardRow(rect, 0, name, own, p.message[kMsgNewRecord] ? Hud_FlashColour(kBoardRow, p.flash) : kBoardRow);
  std::snprintf(label, sizeof label, "%s - %s", Text_Get(132), leader);
  // In mode 10 both rows answer to the new-record flag and flash together. In mode 12 the leader's
  // row follows the session-best flag instead.
  const int flag = Mode() == 12 ? kMsgSessionBest : kMsgNewRecord;
  DrawBoardRow(rect, 1, label, lead, p.message[flag] ? Hud_FlashColour(kBoardRow, p.flash) : kBoardRow);
  static char last[96];
  char now[96];
  std::snprintf(now, sizeof now, "network record board %s %d, %s %d", name, own, leader, lead);
  TraceOnChange(last, sizeof last, now);
}

}  // namespace

// Builds the rows from numbered kinds: 0 the record, 1 the player's own best, 2 the session best,
// 3 the last lap. The network modes 10 and 12 have their own two-row board.
void Hud_DrawRecordBoard(int player, const ViewRect* rect) {
  if (Mode() == 10 || Mode() == 12) {
    DrawNetRecordBoard(player, rect);
    return;
  }
  const bool catchUp = GameInfo_GetDuelCatchUp() != 0;
  // Modes 5, 6 and 7 show four kinds, or with catch-up on just the last two, since kinds then
  // start at 2. Other modes start with three rows.
  int rows = InModes({5, 6, 7}) ? (catchUp ? 2 : 4) : 3;
  const int slot = Hud_SlotOfPlayer(player);
  // With catch-up off, a player with a profile loses the own-best row in mode 4 or when that
  // profile is temporary.
  const bool skipOwn = !catchUp && PlayerSlot_GetProfile(slot) && (Mode() == 4 || PlayerSlot_IsTemporary(slot));
  char holder[4];
  int32_t record = 0, own = 0;
  StageRecord(holder, &record, &own, player);
  const HudSplitState& s = gsSplitTiming;
  const HudPlayerSplitState& p = s.player[player];
  int drawn = 0;
  for (int i = 0; i < rows; ++i) {
    int kind = catchUp ? i + 2 : i;
    if (skipOwn && kind == 1) {
      // The skipped pass is made up by one more. Three rows become four passes with kinds 0, 2 and
      // 3 drawn, so the last lap fills the gap. With four rows the cap holds and three are drawn.
      ++rows;  // the rows below move up one
      if (rows > 4) rows = 4;
      continue;
    }
    if (kind > 3) kind = 3;  // a fifth kind has nothing of its own: repeat the last lap
    RecordRow row{};
    switch (kind) {
      case 0:
        std::snprintf(row.label, sizeof row.label, "%s - %s", Text_Get(105), holder);
        row.time = record;
        row.message = kMsgNewRecord;
        break;
      case 1:
        std::snprintf(row.label, sizeof row.label, "%s", PlayerSlot_GetName(slot) ? PlayerSlot_GetName(slot) : "");
        row.time = own;
        row.message = kMsgOwnBest;
        break;
      case 2:
        std::snprintf(row.label, sizeof row.label, "%s - %s", Text_Get(132), s.sessionBestName);
        row.time = s.sessionBest;
        row.message = kMsgSessionBest;
        break;
      default: {
        std::snprintf(row.label, sizeof row.label, "%s", Text_Get(165));
        // Without timing data the lap falls back to 0; a lap time of 0 prints as dashes through
        // DrawTime.
        const CarTiming* t = RaceClock_GetTiming(player);
        row.time = Results_GetLapTime(player, t ? t->lineLap : 0);
        row.message = kMsgLastLap;
        break;
      }
    }
    // The rows share one flash counter, so two flagged at the same moment brighten in step.
    const uint32_t colour = p.message[row.message] ? Hud_FlashColour(kBoardRow, p.flash) : kBoardRow;
    // Placed by the count of rows drawn, not by i, so a skipped kind leaves no hole.
    DrawBoardRow(rect, drawn++, row.label, row.time, colour);
    if (drawn >= 4) break;
  }
}

void Hud_DrawRivalBoard(int player, const ViewRect* rect) {
  // A first entry of -1 means there is no place to list yet, and the board stays hidden. An open
  // pause menu shows it anyway.
  if (gaBoardRows[player][0] == -1 && !PauseMenu_IsOpen()) return;
  const int32_t w = W(), h = H();
  const bool narrow = Race_IsSideBySide() != 0;
  const int rowH = Scale(h, 3276) - 2;
  // Side by side, the box takes 13107 shares of the width instead of 18350 and the time column
  // moves in with it, to keep within half a screen.
  const int x0 = rect->x + Scale(w, 3072), rowW = narrow ? Scale(w, 13107) : Scale(w, 18350);
  const int timeX = rect->x + (narrow ? Scale(w, 15721) : Scale(w, 20964));
  const HudPlayerTiming& t = gaHudPlayerTiming[player];
  const int split = t.splitIndex;
  const bool table = Results_HasStageTimeTable() != 0;
  for (int i = 0; i < 3; ++i) {
    const int place = gaBoardRows[player][i];
    // The box is queued before the empty-place checks below, so the board keeps its three rows
    // while places are still open.
    QueueRect(x0, rect->y + h / 16 + i * rowH, rowW, rowH, place == t.placeAtSplit ? kOwnRow : kBoardRow);
    if (place == -1) continue;
    // In the narrow layout a place nobody has reached at this split keeps a bare box, without
    // number, name or time.
    if (narrow && table && Results_GetSplitArrival(place, split) == -1) continue;
    const int ty = rect->y + Scale(h, 6962) - 2 + i * rowH;
    char text[64];
    std::snprintf(text, sizeof text, "%1d", place + 1);
    Font_DrawText(0, text, rect->x + Scale(w, 3989), ty, kBoardText, 0x22);
    int32_t time = 3000;
    if (table) {
      Hud_FormatDriverName(text, sizeof text, place, split, narrow, 1);
      // A surname wider than 89 pixels at width 640 would run towards the time column, so the
      // driver's code is used instead. A local player's name comes back unchanged, because the
      // formatter settles that case before it looks at shortForm.
      if (!narrow && Font_MeasureLine(0, text) > w * 89 / 640) Hud_FormatDriverName(text, sizeof text, place, split, 1, 1);
      time = Results_GetSplitTimeByPlace(place, split);
    } else {
      std::snprintf(text, sizeof text, "%s", narrow ? "ADR" : "A. DRIVER");
    }
    Font_DrawText(0, text, rect->x + Scale(w, 4906), ty, kBoardText, 0x21);
    DrawTime(time, 5, timeX, ty - 1, 0x24);
  }
}

void Hud_DrawNetStandings(const ViewRect* rect) {
  const int32_t w = W(), h = H();
  const int x0 = rect->x + Scale(w, 3072), rowW = Scale(w, 18350), rowH = Scale(h, 3276) - 2;
  const int sw = w * 10 / 640, sh = h * 10 / 480;
  int y = rect->y + h / 16, ty = rect->y + Scale(h, 6962) - 2;
  char trace[160] = "network standings";
  for (int row = 0; row < 8; ++row) {
    const int slot = Roster_GetStandingSlot(row);
    // An empty standing draws nothing and y does not move on, so later rows close up while still
    // showing their own place number.
    if (slot == -1) continue;
    char name[16], place[8];
    uint32_t id;
    // -2 marks this machine, whose name and id come from local data rather than from a roster
    // slot.
    if (slot == -2) {
      LocalName(name, sizeof name);
      id = NetGame_GetLocalPlayerId();
    } else {
      // Another machine's name: bounded and filtered like a local one.
      Chat_Sanitise(Roster_GetPlayerName(slot), name, sizeof name, false);
      id = Roster_GetPlayerId(slot);
    }
    QueueRect(x0, y, rowW, rowH, slot == -2 ? kOwnRow : kBoardRow);
    // The player's colour square sits inside the right end of the row: at 640 wide the row ends at
    // 209 and the square spans 194 to 204, centred in the row's height.
    QueueRect(x0 + rowW - sw / 2 - w * 10 / 640, y + (rowH - sh) / 2, sw, sh, Hud_NetPlayerColour(id));
    std::snprintf(place, sizeof place, "%1d", row + 1);
    Font_DrawText(0, place, rect->x + Scale(w, 3989), ty, kBoardText, 0x22);
    Font_DrawText(0, name, rect->x + Scale(w, 4906), ty, kBoardText, 0x21);
    const size_t used = std::strlen(trace);
    // Appends to the trace in place. snprintf always terminates, so used is at most 159 and the
    // size left is at least 1; a long list is cut, not overrun.
    std::snprintf(trace + used, sizeof trace - used, " %d %s", row + 1, name[0] ? name : "-");
    y += rowH;
    ty += rowH;
  }
  static char last[160];
  TraceOnChange(last, sizeof last, trace);
}

// Finds who holds a place, either at a split or in the running order. Local players are tried
// first so that they appear under their own names; anyone else gets a rival's code or surname.
void Hud_FormatDriverName(char* out, size_t size, int place, int split, int shortForm, int atSplit) {
  if (!out || size == 0) return;
  out[0] = '\0';
  const int driver = atSplit ? Results_GetSplitArrival(place, split)
                             : Results_GetHeatDriver(Session_GetTurnPlayer(), Results_GetCarAtRunningPlace(place));
  // Nobody holds the place; out was emptied above, so the caller draws a blank name.
  if (driver == -1) return;
  for (int i = 0; i < GameInfo_GetPlayerCount() && i < kHudPlayers; ++i) {
    const int at = atSplit ? Results_GetDriverPlaceAtSplit(i, split) : Results_GetRunningPlace(i);
    if (at == place) {
      const char* name = PlayerSlot_GetName(Hud_SlotOfPlayer(i));
      std::snprintf(out, size, "%s", name ? name : "");
      Text_ToFontUpper(out);
      return;
    }
  }
  const char* name = shortForm ? Rivals_GetDriverCode(driver) : Results_GetDriverSurname(driver);
  std::snprintf(out, size, "%s", name ? name : "");
  Text_ToFontUpper(out);
}

namespace {

// The remaining-time read-out sits under the panel's texts; the panel grows to hold it,
// two lines where the label wraps in the longer languages.
int CountdownRoom(int32_t h) {
  if (!Hud_IsCountdownShown()) return 0;
  const int language = GameInfo_GetLanguage();
  return h * 24 / 480 * (language >= 1 && language <= 3 ? 2 : 1);
}

}  // namespace

void Hud_DrawChallengePanel(int player) {
  const int32_t w = W(), h = H();
  // The panel's base position is at the right of the whole screen, which suits player 1. Side by
  // side, player 0's copy moves left by half the width.
  const int dx = player == 0 && Race_IsSideBySide() ? -w / 2 : 0;
  const int dy = player == 1 && Hud_IsTopAndBottom() ? h / 2 : 0;
  const int bx = Scale(w, 43931) + dx, by = h / 16 + dy, bw = Scale(w, 18533) + 1, bh = h * 53 / 480;
  // Room for the countdown is added to the box alone. The time below is still placed from bh, so
  // the box grows downwards and the texts stay where they were.
  QueueRect(bx, by, bw, bh + CountdownRoom(h), kPanel);
  const int m = w * 3 / 640, n = h * 3 / 480;
  DrawTime(gaHudPlayerTiming[player].displayedTime, 4, bx + m + 16, by + bh - n + 1, 0x21);
  const int labelY = by + n - h / 240, numberY = by + n;
  int x = bx + m;
  char text[64];
  // Font_DrawText returns where the text ended and x carries that on, so the calls to label and
  // number must come in reading order.
  auto label = [&](const char* s) { x = Font_DrawText(0, s, x, labelY, kWhite, 9); };
  auto number = [&](const char* s) { x = Font_DrawText(5, s, x, numberY, kWhite, 9); };
  const CarTiming* t = RaceClock_GetTiming(player);
  // Missing timing or a lap count below zero reads as lap 0, which the texts show as lap 1.
  const int lap = t && t->routeLap > 0 ? t->routeLap : 0;
  const bool rules = Session_AreRaceRulesOn() != 0;
  // Race rule 2 shows a lap tally against its target. Rule 1 and modes 7 and 12 have no total to
  // show, so just the current lap is written, kept to two digits.
  if (rules && Session_GetRaceRule() == 2) {
    std::snprintf(text, sizeof text, "%s ", Text_Get(188));
    label(text);
    std::snprintf(text, sizeof text, "%d / %d", RaceClock_GetLapCount(player), Session_GetRule2Target());
    number(text);
  } else if (InModes({7, 12}) || (rules && Session_GetRaceRule() == 1)) {
    std::snprintf(text, sizeof text, "%s ", Text_Get(47));
    label(text);
    std::snprintf(text, sizeof text, "%d", (lap + 1) % 100);
    number(text);
  } else if (!Session_IsSuperSpecialRace()) {
    const int laps = Session_GetLapCount();
    std::snprintf(text, sizeof text, "%s ", Text_Get(47));
    label(text);
    // The current lap stops at the total: with three laps, a count of 2 or 3 gives "3 / 3", so
    // finishing does not show a fourth lap.
    std::snprintf(text, sizeof text, "%d / %d", (lap < laps ? lap + 1 : lap) % 100, laps);
    number(text);
  }
  if (InModes({7, 12}) || (Mode() == 10 && Session_IsSuperSpecialStage())) return;
  Font_DrawText(0, Text_Get(153), bx + bw - w * 44 / 640, labelY, kWhite, 12);
  int place = Results_GetRunningPlace(player) + 1;
  // Here the place comes from the roster's standings, where -2 is this machine. If no row holds
  // it, the local running place stands.
  if (Mode() == 11 || (GameInfo_IsNetworkGame() && Session_IsSuperSpecialStage())) {
    for (int row = 0; row < 8; ++row)
      if (Roster_GetStandingSlot(row) == -2) place = row + 1;
  }
  std::snprintf(text, sizeof text, "%d", place);
  Font_DrawText(6, text, bx + bw - m, numberY, kWhite, 12);
}

void Hud_DrawStagePanel(int player, const ViewRect* rect) {
  // The split bar is drawn first, in the form that also carries every network player's mark for
  // modes 8, 9 and 11.
  if (InModes({8, 9, 11})) {
    SplitBar_DrawNet(player);
  } else {
    SplitBar_Draw(player);
  }
  const int32_t w = W(), h = H();
  const bool side = Race_IsSideBySide() != 0;
  int x = Scale(w, 43931), width = Scale(w, 18533) + 1;
  if (side) {
    // Side by side at 640 wide, player 1's box starts at 493 and is 117 wide; player 0's starts at
    // 173, the same spot in the left half.
    x = Scale(w, 51508) - 10 - (player == 0 ? w / 2 : 0);
    width = Scale(w, 2739 * 4) + 11;
  }
  const bool net = InModes({8, 9, 11});
  // At 480 high the network panel runs from 30 to 90 and the plain one from 50 to 89, so the extra
  // height is gained at the top and the time below fits both.
  int y = net ? h / 16 : Scale(h, 6828);
  const int height = net ? h / 8 : Scale(h, 5460);
  if (player == 1 && Hud_IsTopAndBottom()) y += h / 2;
  QueueRect(x, y, width, height + CountdownRoom(h), kPanel);
  const int tx = side ? x + (player == 0 ? 7 : 10) : rect->x + Scale(w, 44848);
  DrawTime(gaHudPlayerTiming[player].displayedTime, 4, tx, rect->y + Scale(h, 11878), 0x21);
}

// Shows how far the player is ahead or behind at the last split. A duel measures the gap against
// zero, other races the split time against its reference; whatever follows works on that pair.
void Hud_DrawSplitDelta(int player) {
  const HudSplitState& s = gsSplitTiming;
  const HudPlayerSplitState& p = s.player[player];
  const HudPlayerTiming& t = gaHudPlayerTiming[player];
  const bool duel = InModes({5, 6}) || (Session_IsSuperSpecialRace() && !GameInfo_IsNetworkGame());
  const bool preview = PauseMenu_IsDisplayMenuOpenFor(player) != 0;
  int32_t value = duel ? p.duelGap : t.timeAtSplit;
  int32_t reference = duel ? 0 : t.referenceAtSplit;
  // Modes 3 and 7 need a reference to compare with. The display menu's preview goes on without
  // one.
  if (!duel && InModes({3, 7}) && !Hud_HasReference() && !preview) return;
  bool forced = false;
  // While the display menu is open for this player, the read-out is forced on so its place can be
  // seen. With no split passed, sample values stand in: 7230 against 7100 reads +00:01.30.
  if (preview && (p.splitShow == 0 || value == -1 || t.splitIndex == 0)) {
    forced = true;
    if (t.splitIndex == 0) value = 7230, reference = 7100;
  }
  // Split index 0 means no split has been passed, except in mode 12, where index 0 counts too.
  if (!forced && (value == -1 || p.splitShow == 0 || (t.splitIndex == 0 && Mode() != 12))) return;
  const int32_t w = W(), h = H();
  const int x = w * 3 / 64 + 4 + (player == 1 && Race_IsSideBySide() ? w / 2 : 0);
  // With views one above the other, player 0's read-out moves up half a screen: at 480 high, from
  // 425 to 185.
  const int64_t lift = player == 0 && Hud_IsTopAndBottom() ? -static_cast<int64_t>(h / 2) * 65536 : 0;
  const int y = static_cast<int>((static_cast<int64_t>(h) * 54888 + lift) / 65536) + Scale(h, 3276);
  int32_t shown;
  uint32_t colour;
  int minus;
  // An equal time counts as faster and shows -00:00.00 in the faster colour.
  if (value > reference) {
    shown = value - reference, colour = kSectorSlower, minus = 0;
  } else {
    shown = reference - value, colour = kSectorFaster, minus = 1;
  }
  // While the duel's gap is not settled, -1 turns the digits into dashes whatever value held.
  if (duel && p.duelWaiting) shown = -1, colour = kSectorFaster, minus = 1;
  // No machine has a best at this split yet: dashes until one arrives.
  if (InModes({8, 9, 10, 11, 12}) && s.netNoBest) shown = -1, colour = kSectorFaster, minus = 1;
  RaceTime_DrawSigned(shown, 4, ShareX(x), ShareY(y), colour, 9, minus, 1);
}

// Draws one player's HUD in a fixed order: the optional debug line, messages, board, panel, then
// map and split difference. The player's option bits switch the last three groups but not the
// messages.
void Hud_DrawPlayer(int player, const ViewRect*) {
  if (player < 0 || player >= kHudPlayers) return;
  if (GameInfo_GetShowFps()) {
    const CarTiming* t = RaceClock_GetTiming(player);
    char text[64];
    // Despite the option's name, the line gives the car's route point, the number of route points
    // and the race clock in whole seconds.
    std::snprintf(text, sizeof text, "%d / %d  %d", Race_GetRoutePointCount() && t ? t->routePoint : 0,
                  Race_GetRoutePointCount(), RaceClock_GetTime() / 100);
    const ViewRect* r = Cam_GetPlayerRect(player);
    if (r) Font_DrawText(0, text, r->x + 10, r->y + r->height - 10, kWhite, 0x21);
  }
  UiScale_ApplyHud();
  const ViewRect* own = Cam_GetPlayerRect(player);
  if (!own) return;
  // A copy, so each part below works from the same rectangle even if the camera's own changes.
  const ViewRect rect = *own;
  const HudPlayerSplitState& p = gsSplitTiming.player[player];
  bool winner = false;
  if (Session_AreRaceRulesOn()) {
    // Under race rules 1 and 2 the message waits for the race to be decided. Without rules it
    // needs a split-screen challenge or super special race and this player's result.
    winner = RaceClock_IsRaceDecided() && (Session_GetRaceRule() == 1 || Session_GetRaceRule() == 2);
  } else {
    winner = Session_IsSplitScreenRace() && (Session_IsChallengeMode() || Session_IsSuperSpecialStage()) &&
             RaceClock_HasResult(player);
  }
  if (winner && RaceClock_GetFinishPlace(player) == 1) Hud_DrawMessage(Text_Get(190), kWhiteBytes, player, 0, -1, kMessageLine);
  UiScale_ApplyHud();
  static constexpr struct {
    HudMessage flag;
    int text;
  } kMessages[] = {{kMsgRule2Lap, 189}, {kMsgNewRecord, 48}, {kMsgOwnBest, 106}, {kMsgSessionBest, 131}};
  // The flags are tested one by one, so several messages can be requested in the same draw. The
  // last-lap flag has no text here; it just flashes its board row.
  for (const auto& m : kMessages) {
    if (p.message[m.flag]) Hud_DrawMessage(Text_Get(m.text), kWhiteBytes, player, 1, -1, kMessageLine);
  }
  UiScale_ApplyHud();
  const int elements = PlayerSlot_GetOptionBits(Hud_SlotOfPlayer(player));
  if (elements & kElementBoards) {
    if (InModes({3, 5, 6, 7, 10, 12})) {
      if (!Race_IsSideBySide()) Hud_DrawRecordBoard(player, &rect);
    } else if (Session_IsSuperSpecialRace() && !GameInfo_IsNetworkGame()) {
      // nothing on a head-to-head stage
    } else if (InModes({0, 1, 2})) {
      Hud_DrawRivalBoard(player, &rect);
    } else if (InModes({8, 9, 11})) {
      Hud_DrawNetStandings(&rect);
    }
  }
  UiScale_ApplyHud();
  if (elements & kElementPanel) {
    if (ChallengeLike()) {
      Hud_DrawChallengePanel(player);
    } else {
      Hud_DrawStagePanel(player, &rect);
    }
  }
  UiScale_ApplyHud();
  if (elements & kElementMap) {
    if (ChallengeLike()) StageMap_Draw(player, &rect);
    UiScale_ApplyHud();
    Hud_DrawSplitDelta(player);
  }
}
