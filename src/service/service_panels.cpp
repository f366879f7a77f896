// The service screen's panels: the top bar, the service-time box, the class box, the
// item lists, the set-up slider and damage bar, and the stages panel that holds the rally
// map. Everything is authored for 640 by 480 and scaled term by term, truncating.
#include "service/service_panels.h"

#include <cstdio>
#include <cstring>

#include "core/cleanup.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/progression.h"
#include "core/savegame.h"
#include "core/session.h"
#include "frontend/frontend.h"
#include "gfx/device/device.h"
#include "host/archive.h"
#include "host/clock.h"
#include "host/install.h"
#include "net/link/net_link.h"
#include "render/render.h"
#include "render/draw2d.h"
#include "service/service.h"
#include "service/service_internal.h"
#include "ui/menu.h"
#include "ui/ui.h"

// Draws the panels from the current service, session and save state, taking authored coordinates
// through Service_X and Service_Y before queueing rectangles, sprites and text. A shared table of
// slots paces the reveal: mode 0 hides an item, mode 1 shows the part given by a 16.16 fraction,
// and mode 2 shows it whole. The text, icon, line and banner helpers read that table, so one slot
// can bring in several items together. Drawing mostly reads state, but the time box also advances
// the shown time, and the stages panel selects a map section before drawing it.
ServiceTextSlot gaServiceTextSlots[kServiceTextSlots];
// Starts as opaque white and pulses only when Service_UpdateHighlightColour is called. The panels
// read it as it stands, so the update belongs ahead of the drawing in a frame.
uint32_t gnServiceHighlight = 0xFFFFFFFFu;

namespace {

// Authored distance between list rows. The offsets in Service_DrawItemList depend on it: icons use
// 12, the middle of a row, and text uses 18.
constexpr int kRowStep = 24;
constexpr int kBoxList = 2;  // boxes and lines under the texts (font layer 1)

int32_t Now() { return static_cast<int32_t>(Host_GetGameClock()); }

// Without usable display settings the size falls back to 640 by 480, at which Service_X and
// Service_Y return their input unchanged.
int ScreenWidth() { return gpDisplaySettings && gpDisplaySettings->width > 0 ? gpDisplaySettings->width : 640; }
int ScreenHeight() { return gpDisplaySettings && gpDisplaySettings->height > 0 ? gpDisplaySettings->height : 480; }

// Colours are packed as red, green, blue, alpha from the top byte down, so 128 gives 0x808080FF,
// an opaque mid grey.
uint32_t Grey(int v) {
  const uint32_t c = static_cast<uint32_t>(v) & 255;
  return c << 24 | c << 16 | c << 8 | 255;
}

bool FlashRed() { return Service_GetFlashPhase() == 1; }

// A slot number outside the table counts as fully shown, which lets a caller draw without any
// reveal. SlotFraction follows the same rule.
int SlotMode(int slot) { return slot >= 0 && slot < kServiceTextSlots ? ServiceText_GetMode(slot) : 2; }
int32_t SlotFraction(int slot) {
  if (slot < 0 || slot >= kServiceTextSlots) return 0x10000;
  const ServiceTextSlot& s = gaServiceTextSlots[slot];
  // The stored fraction matters only in mode 1; the other modes give exactly one or zero, whatever
  // the field still holds.
  return s.mode == 2 ? 0x10000 : s.mode == 1 ? s.fraction : 0;
}

ServiceTextRecorder gpTextRecorder = nullptr;
void* gpTextRecorderContext = nullptr;

// Reports the whole text in pixel coordinates, even when only part of it has been revealed.
// Two-tone texts and direct Font_DrawText calls do not pass through here.
void RecordText(int font, const char* text, int x, int y, int flags) {
  if (gpTextRecorder) gpTextRecorder(gpTextRecorderContext, font, text, x, y, flags);
}

// Characters of a text that a slot reveals.
int Revealed(int slot, int length) {
  // The product is taken in 64 bits and truncated: a fraction of 0x8000 on 9 characters reveals 4.
  // The last character therefore appears only when the fraction reaches one.
  return static_cast<int>((static_cast<int64_t>(SlotFraction(slot)) * length) >> 16);
}

}  // namespace

void ServiceSlots_ShowAll() {
  for (ServiceTextSlot& s : gaServiceTextSlots) s = ServiceTextSlot{0x10000, 0, 0, 2, 0};
}

// Multiplies before dividing, so the remainder is lost only once: on a screen 1024 wide, 28
// becomes 44 (44.8 truncated). Sizes should be taken as the difference of two scaled edges, as Box
// does, so that neighbouring shapes meet.
int Service_X(int x) { return ScreenWidth() * x / 640; }
int Service_Y(int y) { return ScreenHeight() * y / 480; }

void Service_UpdateHighlightColour() {
  const int32_t t = Now();
  // One pulse lasts 60 clock ticks, or 0.6 seconds at the 6000 ticks a minute used for the times
  // here. The phase is a 16.16 fraction of that cycle.
  const int32_t p = (t % 60) * 65536 / 60;
  // Turns the phase into one of 4096 table steps; adding 2880, half the divisor, rounds to the
  // nearest. At tick 15 the phase is 16384 and the angle 1024, a quarter turn.
  const int32_t angle = static_cast<int32_t>((static_cast<int64_t>(p) * 360 + 2880) / 5760) & 4095;
  const int32_t s = gaSineTable[angle];
  // Maps the sine from -1..1 to 0..1 and clamps both ends, so the grey below stays between 128 and
  // 255 and cannot wrap in Grey's byte mask.
  const int32_t f = s >= 0x10000 ? 0x10000 : (s + 0x10000) / 2 < 0 ? 0 : (s + 0x10000) / 2;
  gnServiceHighlight = Grey(128 + ((f * 127) >> 16));
}

// Draws the revealed part in the first font and colour and the rest in the second, so the full
// text is visible throughout mode 1. Takes authored coordinates but returns the pixel x where the
// text ended, or the scaled start when nothing is drawn.
int Service_DrawTwoToneText(int slot, int fontA, int fontB, const char* text, int x, int y, uint32_t colourA,
                            uint32_t colourB, int flags) {
  const int mode = SlotMode(slot);
  if (!text || mode == 0) return Service_X(x);
  if (mode == 2) return Font_DrawText(fontA, text, Service_X(x), Service_Y(y), colourA, flags);
  char head[256];
  const int length = static_cast<int>(std::strlen(text));
  // The head is limited to 255 characters to leave room for the terminator. The tail is drawn from
  // the original text, so longer texts still appear in full.
  const int n = Revealed(slot, length) < 255 ? Revealed(slot, length) : 255;
  std::memcpy(head, text, static_cast<size_t>(n));
  head[n] = '\0';
  const int end = Font_DrawText(fontA, head, Service_X(x), Service_Y(y), colourA, flags);
  // The tail must begin where the head ended, so the centre (2) and right (4) alignment bits are
  // removed.
  return Font_DrawText(fontB, text + n, end, Service_Y(y), colourB, flags & ~6);
}

// For callers working in authored units; callers that already have pixels must use
// Service_DrawAnimatedTextAt, or the position would be scaled twice.
int Service_DrawAnimatedText(int slot, int fontA, int fontB, const char* text, int x, int y, uint32_t colourA,
                             uint32_t colourB, int flags) {
  return Service_DrawAnimatedTextAt(slot, fontA, fontB, text, Service_X(x), Service_Y(y), colourA, colourB, flags);
}

// Types a text out: the revealed characters in the first font and colour, then the next one in the
// second. With "SERVICE" at fraction 0x8000, "SER" is drawn normally and "V" in the second colour.
// The result is the pixel x after what was drawn, or x itself for a hidden or null text.
int Service_DrawAnimatedTextAt(int slot, int fontA, int fontB, const char* text, int x, int y, uint32_t colourA,
                               uint32_t colourB, int flags) {
  const int mode = SlotMode(slot);
  if (!text || mode == 0) return x;
  RecordText(fontA, text, x, y, flags);
  if (mode == 2) return Font_DrawText(fontA, text, x, y, colourA, flags);
  // The scratch copy holds 255 characters whatever length a text file gives.
  const int length = static_cast<int>(std::strlen(text) & 0xFFFF);
  const int revealed = Revealed(slot, length);
  const int n = revealed < 255 ? revealed : 255;
  char head[256];
  std::memcpy(head, text, static_cast<size_t>(n));
  head[n] = '\0';
  const int end = Font_DrawText(fontA, head, x, y, colourA, flags);
  // The character about to appear, only for texts drawn from their left end.
  if (n >= length || (flags != 9 && flags != 17 && flags != 33)) return end;
  const char next[2] = {text[n], '\0'};
  // Placed by measuring the head from x, which is right only when x is the left end of the text;
  // centred and right-aligned texts have returned above.
  return Font_DrawText(fontB, next, x + Font_MeasureLine(fontA, head), y, colourB, flags);
}

// Draws at once, without a slot, yet still reports to the recorder. Coordinates are pixels.
int Service_DrawPlainText(int font, const char* text, int x, int y, uint32_t rgba, int flags) {
  if (!text) return x;
  RecordText(font, text, x, y, flags);
  return Font_DrawText(font, text, x, y, rgba, flags);
}

// Passing null stops the recording. The context is kept as a bare pointer and handed back with
// each text, so it must outlive its use by the recorder.
void Service_SetTextRecorder(ServiceTextRecorder recorder, void* context) {
  gpTextRecorder = recorder;
  gpTextRecorderContext = context;
}

// Fills up to two integers into a line from a text file without handing the whole line to printf,
// so a stray conversion such as %s cannot read a missing argument. With "%02d min" and 5 the
// result is "05 min". A third number conversion prints 0, and output that does not fit is cut but
// still terminated.
void Service_FormatNumbers(char* out, size_t size, const char* format, int first, int second) {
  if (!out || size == 0) return;
  const int values[2] = {first, second};
  int used = 0;
  size_t n = 0;
  const char* p = format ? format : "";
  // Stops with one byte in hand for the terminator.
  while (*p && n + 1 < size) {
    if (p[0] == '%' && p[1] == '%') {
      out[n++] = '%';
      p += 2;
      continue;
    }
    // Only a plain number conversion, with flags, width and precision of at most two
    // digits, takes a value; anything else in a text file's line is shown as it stands.
    const char* q = p + 1;
    if (*p == '%') {
      while ((*q == '-' || *q == '0' || *q == ' ' || *q == '+') && q - p < 4) ++q;
      int d = 0;
      for (; d < 2 && *q >= '0' && *q <= '9'; ++d) ++q;
      if (*q == '.')
        for (++q, d = 0; d < 2 && *q >= '0' && *q <= '9'; ++d) ++q;
    }
    if (*p != '%' || (*q != 'd' && *q != 'i')) {
      out[n++] = *p++;
      continue;
    }
    // The scan admits at most the percent sign, three flags, two width digits, a point and two
    // precision digits: 9 characters, or 11 with the 'd' and the terminator.
    char conversion[16];
    const size_t length = static_cast<size_t>(q - p);
    std::memcpy(conversion, p, length);
    conversion[length] = 'd';
    conversion[length + 1] = '\0';
    const int written = std::snprintf(out + n, size - n, conversion, used < 2 ? values[used] : 0);
    ++used;
    // snprintf returns the length it wanted, not what it stored. When the number was cut, n moves
    // to the last byte, which ends the loop and receives the terminator.
    if (written > 0) n += static_cast<size_t>(written) < size - n ? static_cast<size_t>(written) : size - n - 1;
    p = q + 1;
  }
  out[n] = '\0';
}

// Only width and height shrink, so the rectangle grows from its top left corner as the slot
// advances.
void Service_ScaleBySlot(int slot, int32_t rect[4]) {
  const int32_t f = SlotFraction(slot);
  rect[2] = static_cast<int32_t>((static_cast<int64_t>(rect[2]) * f) >> 16);
  rect[3] = static_cast<int32_t>((static_cast<int64_t>(rect[3]) * f) >> 16);
}

void Service_ScaleWidthBySlot(int slot, int32_t rect[4]) {
  rect[2] = static_cast<int32_t>((static_cast<int64_t>(rect[2]) * SlotFraction(slot)) >> 16);
}

namespace {

// The size comes from the scaled edges, not from scaling the width itself, so adjoining boxes
// leave no gap. A box that scales to nothing is dropped; Line exists for thin shapes that must
// survive this.
void Box(int x, int y, int width, int height, uint32_t rgba) {
  const Draw2DRect r{Service_X(x), Service_Y(y), Service_X(x + width) - Service_X(x),
                     Service_Y(y + height) - Service_Y(y)};
  if (r.width <= 0 || r.height <= 0) return;
  Draw2D_QueueRect(0, &r, rgba, kBoxList);
}

// A one-unit frame around the rectangle.
void Frame(int x, int y, int width, int height, uint32_t rgba) {
  Box(x, y, width, 1, rgba);
  Box(x, y + height - 1, width, 1, rgba);
  Box(x, y, 1, height, rgba);
  Box(x + width - 1, y, 1, height, rgba);
}

// A line of at least one pixel whatever the screen size.
void Line(int x, int y, int width, int height, uint32_t rgba) {
  Draw2DRect r{Service_X(x), Service_Y(y), Service_X(x + width) - Service_X(x), Service_Y(y + height) - Service_Y(y)};
  // Only a size asked for as positive is raised to a pixel. At 320 by 240, y 292 and 293 both
  // scale to 146, and the line would otherwise vanish.
  if (width > 0 && r.width < 1) r.width = 1;
  if (height > 0 && r.height < 1) r.height = 1;
  if (r.width <= 0 || r.height <= 0) return;
  Draw2D_QueueRect(0, &r, rgba, kBoxList);
}

const char* Text(int id) { return Text_Get(id); }

}  // namespace

// Moves the shown time towards the real one by at most 6000 ticks, one minute, per call. From
// 60000 towards 42000 it gives 54000, 48000 and 42000, then stays. The pace follows the number of
// calls, not the clock.
int32_t Service_FollowTime(int32_t shown, int32_t remaining) {
  constexpr int32_t kStep = 6000;
  if (remaining < shown) return remaining > shown - kStep ? remaining : shown - kStep;
  if (remaining > shown + kStep) return shown + kStep;
  return remaining;
}

// The 327-unit track less the 18-unit marker leaves 309 units of travel, so the last position ends
// flush at 355. Position 3 of 7 gives 28 + 154 = 182. A count of one or less stays at the left end
// and avoids dividing by zero.
int Service_SliderMarkerX(int v, int n) { return n > 1 ? 28 + v * 309 / (n - 1) : 28; }

// Lifts are in screen pixels and differ between the two texture sizes. An icon value out of range
// is treated as the arrow, keeping the index inside the table.
int Service_RowIconLift(ServiceRowIcon icon, int largeTextures) {
  static constexpr int kLift[2][3] = {{6, 9, 8}, {10, 14, 13}};
  const int i = icon >= kServiceIconArrow && icon <= kServiceIconDamage ? icon : kServiceIconArrow;
  return kLift[largeTextures ? 1 : 0][i];
}

// ---- The top bar ----

void Service_DrawTopBar(int whiteFlag, int current, const int16_t* labels, int count) {
  const uint32_t highlight = whiteFlag ? kServiceWhite : gnServiceHighlight;
  const int space = Font_MeasureLine(0, " ");
  int x = Service_X(28);
  const int y = Service_Y(44);
  const int separatorTop = Service_Y(28), separatorHeight = Service_Y(52) - Service_Y(28);
  for (int i = 0; i < count; ++i) {
    const char* label = Text(labels[i]);
    // Measured even when the current label is hidden by its slot, so the following labels do not
    // shift.
    const int width = Font_MeasureLine(0, label);
    if (i == current) {
      // Through slot 6, from pixels: the two-tone text takes authoring units.
      const int mode = SlotMode(6);
      if (mode == 2 || mode == 1) Font_DrawText(0, label, x, y, highlight, 17);
    } else {
      Font_DrawText(0, label, x, y, kServiceTextGrey, 17);
    }
    if (i + 1 < count) {
      const int sx = x + width + space;
      // The separators on both sides of the current label take the highlight colour.
      const bool near = i == current || i + 1 == current;
      const Draw2DRect r{sx, separatorTop, 1, separatorHeight};
      Draw2D_QueueRect(0, &r, near ? highlight : kServiceTextGrey, kBoxList);
      x = sx + space + 2;
    }
  }
  const int player = Service_GetPlayerInTurn();
  char text[64];
  std::snprintf(text, sizeof text, "%s %d", Text(74), player + 1);
  const int end = Font_DrawText(0, text, Service_X(450), y, kServiceTextGrey, 17);
  const Draw2DRect r{end + space, separatorTop, 1, separatorHeight};
  Draw2D_QueueRect(0, &r, kServiceTextGrey, kBoxList);
  const char* name = PlayerSlot_GetName(player);
  // Without a name there is no position for the clock to follow, so the bar ends here.
  if (!name) return;
  const int nameEnd = Font_DrawText(0, name, end + 2 * space + 2, y, kServiceTextGrey, 17);
  if (!GameInfo_IsNetworkGame()) return;
  // The network turn's clock; in a timed session the session's own time left instead.
  int32_t left = Service_GetNetTurnTimeLeft();
  if (GameInfo_GetGameMode() == 10) {
    const int32_t limit = GameInfo_GetNetTimeLimit();
    if (limit == 0) return;
    // The limit is in minutes and the clock in hundredths of a second: a limit of 5 with 3000
    // ticks gone leaves 27000, shown as 04:30. A limit of 0 shows no clock.
    left = limit * 6000 - (Now() - static_cast<int32_t>(Roster_GetStageStartTime()));
    if (left < 0) left = 0;
  }
  std::snprintf(text, sizeof text, "%.2d:%.2d", left / 6000, left / 100 % 60);
  Font_DrawText(2, text, nameEnd + Service_X(30) - Service_X(0), y, kServiceTextGrey, 17);
}

// ---- The service time ----

void Service_DrawTimeBox() {
  ServiceState& s = gsServiceState;
  const int player = Service_GetPlayerInTurn();
  const int32_t remaining = player >= 0 && player < kServicePlayers ? s.serviceTimeLeft[player] : 0;
  // The displayed time is kept between draws and moves one step in each, so drawing this box twice
  // in a frame would make it run twice as fast.
  const int32_t d = Service_FollowTime(s.shownServiceTime, remaining);
  s.shownServiceTime = d;
  Service_DrawAnimatedText(4, 0, 0, Text(144), 450, 93, kServiceTextGrey, kServiceWhite, 17);
  char text[64];
  Service_FormatNumbers(text, sizeof text, Text(145),
                        player >= 0 && player < kServicePlayers ? s.serviceMinutes[player] : 0, 0);
  Service_DrawAnimatedText(4, 1, 1, text, 450, 109, kServiceTextGrey, kServiceWhite, 17);
  const bool red = FlashRed();
  const uint32_t a = red ? kServiceFlashRed : kServiceWhite, b = red ? kServiceFlashRed : kServiceHalfWhite;
  std::snprintf(text, sizeof text, "%.2d:%.2d", d / 6000, d / 100 % 60);
  // Measured from the complete time, so the unit after it keeps its place while the digits are
  // still being revealed.
  const int width = Font_MeasureLine(3, text);
  Service_DrawAnimatedText(4, 3, 3, text, 450, 150, a, b, 0);
  if (SlotMode(4) != 0)
    Font_DrawText(0, " (mins)", Service_X(450) + width, Service_Y(144), a, 0);
}

void Service_DrawClassBox() {
  const int player = Service_GetPlayerInTurn();
  const ServiceCarModel& car = gaServiceCars[player >= 0 && player < kServiceCarSlots ? player : 0];
  const int k = car.carClass;
  // Class texts come in groups of four from 76, a heading and then three lines: class 2 uses 84
  // for the heading and 85 to 87 below.
  Service_DrawAnimatedText(3, 0, 0, Text(76 + 4 * k), 450, 180, kServiceTextGrey, kServiceWhite, 0);
  for (int i = 0; i < 3; ++i)
    Service_DrawAnimatedText(3, 1, 1, Text(77 + 4 * k + i), 450, 194 + 14 * i, kServiceTextGrey, kServiceWhite, 0);
}

// ---- The slider and the damage bar ----

void Service_DrawSetupSlider(int adjusting, int row, int value) {
  Box(28, 352, 327, 13, kServiceSliderFrame);
  // The number of marker positions depends on the set-up row, and must agree with the range of
  // values passed in.
  const int n = row == 0 ? 7 : row == 1 ? 5 : 11;
  // Alternates every 20 ticks, so the marker and the frame around it are on for 0.2 seconds and
  // off for 0.2.
  const bool blink = (Now() / 20) % 2 == 0;
  const uint32_t marker = adjusting ? kServiceWhite : kServiceTextGrey;
  // Row 0 has a second line of labels beneath the slider, so its frame reaches down to 398 instead
  // of 385.
  if (adjusting && blink) Frame(25, 349, 333, (row == 0 ? 398 : 385) - 349, kServiceWhite);
  const int player = Service_GetPlayerInTurn() & 3;
  // An outline marks the starting value, so the change being made can be seen against it.
  if (adjusting && row >= 0 && row < kServiceSetupBytes)
    Frame(Service_SliderMarkerX(gaServiceSetups.start[player][row], n), 353, 18, 11, kServiceTextGrey);
  if (!adjusting || blink) Box(Service_SliderMarkerX(value, n), 353, 18, 11, marker);
  // The text numbers for the left and right ends of the track, one pair for each row.
  static constexpr int16_t kLabels[7][2] = {{65, 64}, {201, 202}, {203, 204}, {206, 205}, {206, 205}, {207, 208},
                                            {210, 209}};
  if (row < 0 || row > 6) return;
  Font_DrawText(1, Text(kLabels[row][0]), Service_X(28), Service_Y(364), kServiceTextGrey, 9);
  Font_DrawText(1, Text(kLabels[row][1]), Service_X(355), Service_Y(364), kServiceTextGrey, 12);
  if (row != 0) return;
  for (int i = 1; i <= 5; ++i) {
    // Row 0 has seven positions, hence five between the ends. Their centres start from 37, half a
    // marker in from 28, and step by 309 / 6 = 103 / 2 units: the first is at 88, the second at
    // 140.
    const int x = 37 + i * 103 / 2;
    Font_DrawText(1, Text(i % 2 ? 66 : 65), Service_X(x), Service_Y(364), kServiceTextGrey, 10);
    if (i % 2) Font_DrawText(1, Text(61 + i / 2), Service_X(x - 26), Service_Y(377), kServiceTextGrey, 9);
  }
}

// Both markers use the slider's 309 units of travel, so 50 percent puts the left edge at 182. The
// outline shows the starting damage, and the blinking block the present damage.
void Service_DrawDamageBar(int startPercent, int percent) {
  Service_DrawGradientBar(28, 352, 327, 13, 21, 0xAEC965FFu, 0x5794C4FFu, 0xC161A0FFu);
  Font_DrawText(1, "0", Service_X(28), Service_Y(380), kServiceTextGrey, 17);
  Font_DrawText(1, "100", Service_X(355), Service_Y(380), kServiceTextGrey, 20);
  Font_DrawText(1, Text(249), Service_X((28 + 355) / 2), Service_Y(380), kServiceTextGrey, 18);
  Frame(28 + startPercent * 309 / 100, 353, 18, 11, kServiceTextGrey);
  if ((Now() / 20) % 2 == 0) Box(28 + percent * 309 / 100, 353, 18, 11, kServiceWhite);
}

// ---- Lists ----

namespace {

// Declared ahead of its definition further down because the item lists already need it.
void RowIcon(const TextureSurface* t, int x, int middle, ServiceRowIcon icon, uint32_t rgba);

// Gives the label for a row by list kind: 0 stages, 1 components to repair, 2 set-up rows, 3 the
// texts from 256. Any other kind leaves the label empty, which the save panel uses to get lines
// and arrows alone.
void RowText(int kind, int row, char* out, size_t size) {
  out[0] = '\0';
  switch (kind) {
    case 0: {
      // Rows count on from the session's present stage, which is zero-based. Index 10 is a case
      // apart: modes 0 and 1 show the rally's stage count as its number, and other modes show no
      // number.
      const int stage = Session_GetStage() + row;
      const int mode = GameInfo_GetGameMode();
      if (stage == 10 && (mode == 0 || mode == 1))
        std::snprintf(out, size, "%s %d (%s)", Text(155),
                      Session_GetRallyStageCount(Session_GetRally(), GameInfo_GetDifficulty()), Text(317));
      else if (stage == 10)
        std::snprintf(out, size, "%s %s", Text(155), Text(317));
      else
        std::snprintf(out, size, "%s %d", Text(155), stage + 1);
      break;
    }
    case 1: std::snprintf(out, size, "%s", Text(row + 1)); break;
    case 2: std::snprintf(out, size, "%s", Text(166 + row)); break;
    case 3: std::snprintf(out, size, "%s", Text(256 + row)); break;
    default: break;
  }
}

}  // namespace

void Service_DrawItemList(int rows, int highlighted, int kind, int x0, int y0, int whiteFlag) {
  const uint32_t highlight = FlashRed() ? kServiceFlashRed : whiteFlag ? kServiceWhite : gnServiceHighlight;
  const int lineWidth = kind == 4 ? 362 : 162;
  // Runs one past the last row, since each row has a line above and below it. Both lines around
  // the highlighted row take its colour.
  for (int i = 0; i <= rows; ++i) {
    int32_t line[4] = {x0, y0 + kRowStep * i, lineWidth, 1};
    Service_ScaleWidthBySlot(0, line);
    const bool near = i == highlighted || i - 1 == highlighted;
    if (line[2] > 0) Line(line[0], line[1], line[2], 1, near ? highlight : kServiceTextGrey);
  }
  const int player = Service_GetPlayerInTurn() & 3;
  const int carClass = Service_GetPlayerCarClass(player);
  const int32_t timeLeft = gsServiceState.serviceTimeLeft[player];
  for (int i = 0; i < rows; ++i) {
    char text[160];
    RowText(kind, i, text, sizeof text);
    const int y = y0 + kRowStep * i + 18;
    // Components the car lacks are drawn pale (a highlighted set-up row keeps its colour).
    const int component = kind == 1 ? i + 1 : kind == 2 && i < kServiceSetupBytes ? gaServiceSetupComponent[i] : -1;
    const bool lacking = component >= 0 && !Service_IsEntryAvailable(component, carClass);
    if (i == highlighted && !(lacking && kind == 1)) {
      // Slot 3 first brings in the whole list; once it has finished, slot 7 drives the highlighted
      // row, so a change of selection can be animated by itself.
      const int slot = SlotMode(3) == 2 ? 7 : 3;
      Service_DrawTwoToneText(slot, 0, 0, text, x0 + 20, y, highlight, kServiceTextGrey, 17);
    } else if (lacking) {
      Service_DrawAnimatedText(3, 0, 0, text, x0 + 20, y, 0x4F4F4F80u, 0x4F4F4F40u, 17);
    } else {
      Service_DrawAnimatedText(3, 0, 0, text, x0 + 20, y, kServiceTextGrey, kServiceWhite, 17);
    }
    const int middle = y0 + kRowStep * i + 12;
    const ServicePanelTextures& t = gsServicePanelTextures;
    RowIcon(t.arrows[i == highlighted ? 0 : 1], x0, middle, kServiceIconArrow, kServiceWhite);
    if (lacking || (kind != 1 && kind != 2)) continue;
    const uint32_t boxColour = i == highlighted ? highlight : kServiceTextGrey;
    if (kind == 1) {
      const bool repaired = Service_GetRepairMark(player, component) != 0;
      const int percent = ServiceRepair_GetDamagePercent(player, component, 0);
      // An undamaged component that was not repaired gets no box. Otherwise a tick means repaired,
      // and a cross means the time left is less than the repair takes; exactly enough time gives
      // no cross.
      if (percent > 0 || repaired) {
        RowIcon(t.box, 596, middle, kServiceIconMark, boxColour);
        if (repaired)
          RowIcon(t.tick, 596, middle, kServiceIconMark, kServiceWhite);
        else if (timeLeft < gaServiceRepairTimes[component])
          RowIcon(t.cross, 596, middle, kServiceIconMark, kServiceWhite);
      }
      if (percent > 0)
        RowIcon(t.damage[percent >= 67 ? 0 : percent >= 34 ? 1 : 2], 570, middle, kServiceIconDamage, kServiceWhite);
    } else {
      RowIcon(t.box, 596, middle, kServiceIconMark, boxColour);
      // Paid work is tested first, so it keeps its tick even when the remaining time no longer
      // covers its cost.
      if (gaServiceSetups.paid[player][i])
        RowIcon(t.tick, 596, middle, kServiceIconMark, kServiceWhite);
      else if (timeLeft < gaServiceSetupCosts[i])
        RowIcon(t.cross, 596, middle, kServiceIconMark, kServiceWhite);
    }
  }
}

namespace {

// The part of the banner shown so far: the rally's picture squeezed into it, or a white
// bar when the day has no banner.
void BannerPiece(int x, int y, int width, int height) {
  const TextureSurface* t = gsServicePanelTextures.banner;
  if (!t) {
    Box(x, y, width, height, kServiceWhite);
    return;
  }
  const Draw2DRect source{0, 0, t->width, t->height};
  const Draw2DRect dest{Service_X(x), Service_Y(y), Service_X(x + width) - Service_X(x),
                        Service_Y(y + height) - Service_Y(y)};
  if (dest.width > 0 && dest.height > 0) Draw2D_QueueSprite(&source, &dest, t, 2, 0, nullptr, nullptr, kServiceWhite, 0);
}

}  // namespace

// In the first half of the reveal a line 2 wide grows from its middle, in the second it
// widens into the banner.
void Service_AnimateBanner(int x, int y, int width, int height) {
  const int32_t f = SlotFraction(2);
  if (f <= 0) return;
  // Doubling the fraction gives each half its own 0 to 1 range, and squaring it makes the movement
  // start slowly. The squares need 64 bits, as 0x10000 squared does not fit in 32.
  const int64_t twice = 2 * static_cast<int64_t>(f);
  if (twice < 0x10000) {
    // At fraction 0x4000 the doubled value is a half and its square a quarter, so a banner 55 high
    // shows a line of 13, centred.
    const int h = static_cast<int>((height * ((twice * twice) >> 16)) >> 16);
    BannerPiece(x + width / 2 - 1, y + (height - h) / 2, 2, h);
  } else {
    const int64_t g = twice - 0x10000;
    const int w = static_cast<int>((width * ((g * g) >> 16)) >> 16);
    // The minimum of 2 matches the line's width from the first half, so the banner does not vanish
    // at the changeover. At fraction one, the width is exactly the full width.
    BannerPiece(x + (width - w) / 2, y, w < 2 ? 2 : w, height);
  }
}

void Service_DrawStagesPanel(int value, int valueCount) {
  Service_DrawItemList(valueCount, value, 0, 450, 292, 0);
  Service_AnimateBanner(450, 111, 161, 55);
  // The highlighted row also picks the map's section, and this happens before the map is drawn.
  RallyMap_SelectSection(value, Now());
  Service_DrawRallyMap();
}

// ---- The menu's display ----

int RallyMap_GetSectionCount() {
  // Stage index 10 and the listed modes have a single section; otherwise there are two.
  const int mode = GameInfo_GetGameMode();
  const bool one = Session_GetStage() == 10 || mode == 2 || mode == 3 || mode == 8 || mode == 9 || mode == 10;
  return one ? 1 : 2;
}

// ---- The component box, the call-outs and the save panel ----

namespace {

// A list icon centred on its row's middle, lifted by its kind's pixels, grown by slot 1.
void RowIcon(const TextureSurface* t, int x, int middle, ServiceRowIcon icon, uint32_t rgba) {
  if (!t) return;
  // The lift and the icon's size are pixels and are not scaled with the screen, while the anchor
  // point is. The left edge and top stay fixed, so the icon grows from its top left corner.
  const int up = Service_RowIconLift(icon, FrontEnd_Uses1024Art());
  int32_t size[4] = {0, 0, t->width, t->height};
  Service_ScaleBySlot(1, size);
  if (size[2] <= 0 || size[3] <= 0) return;
  const Draw2DRect source{0, 0, t->width, t->height};
  const Draw2DRect dest{Service_X(x), Service_Y(middle) - up, size[2], size[3]};
  Draw2D_QueueSprite(&source, &dest, t, 2, 0, nullptr, nullptr, rgba, 0);
}

constexpr int kSpriteLayer = 2;

// Stretches the whole texture over a rectangle given in pixels. Null textures and empty sizes are
// skipped, so callers need not test for them.
void Sprite(const TextureSurface* t, int x, int y, int w, int h, uint32_t rgba) {
  if (!t || w <= 0 || h <= 0) return;
  const Draw2DRect source{0, 0, t->width, t->height}, dest{x, y, w, h};
  Draw2D_QueueSprite(&source, &dest, t, kSpriteLayer, 0, nullptr, nullptr, rgba, 0);
}

}  // namespace

// Entries may be null: the drawing code then leaves the picture out, or shows a white bar in the
// banner's place.
ServicePanelTextures gsServicePanelTextures;

void Service_DrawComponentBox(int repair) {
  Box(28, 255, 201, 93, kServiceComponentBox);
  Box(229, 298, 126, 50, kServiceCostBox);
  Font_DrawText(1, Text(repair ? 308 : 309), Service_X(229 + 63), Service_Y(292), kServiceTextGrey, 2);
  const int player = Service_GetPlayerInTurn() & 3;
  const int setupRow = ServiceMenu_SetupRow(), repairRow = ServiceMenu_RepairRow();
  const int component = repair ? repairRow + 1 : gaServiceSetupComponent[setupRow];
  if (component >= 0 && component < kServiceComponents) {
    if (TextureSurface* picture = gsServicePanelTextures.parts[component]) {
      // The height is the scaled distance between two edges around y 301, which keeps the picture
      // centred on that line at any screen size.
      const int h = Service_Y(301 + picture->height / 2) - Service_Y(301 - picture->height / 2);
      Sprite(picture, Service_X(44), Service_Y(301) - h / 2, Service_X(44 + picture->width) - Service_X(44), h,
             kServiceWhite);
    }
  }
  if (repair)
    Service_DrawDamageBar(ServiceRepair_GetDamagePercent(player, component, 1),
                          ServiceRepair_GetDamagePercent(player, component, 0));
  // Repair times are already in clock ticks, while set-up costs here are in minutes and need the
  // factor 6000: 3 minutes become 18000, shown as 03:00.
  const int32_t cost = repair ? gaServiceRepairTimes[component] : gaServiceSetupMinutes[setupRow] * 6000;
  char text[16];
  std::snprintf(text, sizeof text, "%.2d:%.2d", cost / 6000, cost / 100 % 60);
  Font_DrawText(3, text, Service_X(292), Service_Y(336), FlashRed() ? kServiceFlashRed : kServiceWhite, 2);
  // Descriptions are blocks of four texts, from 12 for components and from 173 for set-up rows, so
  // component 2 uses 20 to 23.
  const int first = repair ? 12 + 4 * component : 173 + 4 * setupRow;
  for (int i = 0; i < 4; ++i)
    Service_DrawAnimatedText(5, 1, 1, Text(first + i), 28, 410 + 14 * i, kServiceTextGrey, kServiceWhite, 9);
}

// Joins four points on the car to the component box. The anchors are already screen pixels, so
// only the fixed positions go through Service_Y and Service_X.
void Service_DrawCallouts(int player) {
  if (player < 0 || player >= kServicePlayers) return;
  const int32_t(*points)[2] = gaServiceCarTurns[player].anchors[0];
  const int joinY = Service_Y(245);
  int left = points[0][0], right = points[0][0];
  for (int i = 0; i < 4; ++i) {
    const int x = points[i][0], y = points[i][1];
    left = x < left ? x : left;
    right = x > right ? x : right;
    // An anchor at or below the joining line gets its circle but no upright, since the length
    // would not be positive.
    if (joinY > y) {
      const Draw2DRect line{x, y, 1, joinY - y};
      Draw2D_QueueRect(0, &line, kServiceWhite, kBoxList);
    }
    if (TextureSurface* circle = gsServicePanelTextures.circle)
      Sprite(circle, x - circle->width / 2, y - circle->height / 2, circle->width, circle->height, kServiceWhite);
  }
  // The extra pixel covers the column of the rightmost upright.
  const Draw2DRect join{left, joinY, right - left + 1, 1};
  Draw2D_QueueRect(0, &join, kServiceWhite, kBoxList);
  const int middle = (left + right) / 2;
  // The component box spans 28 to 229 with its top at 255. A middle over the box drops straight
  // onto it; one further right goes down to 276 and then left to the box's side.
  if (middle <= Service_X(228)) {
    const Draw2DRect down{middle, joinY, 1, Service_Y(255) - joinY};
    Draw2D_QueueRect(0, &down, kServiceWhite, kBoxList);
  } else {
    const Draw2DRect down{middle, joinY, 1, Service_Y(276) - joinY};
    Draw2D_QueueRect(0, &down, kServiceWhite, kBoxList);
    const Draw2DRect across{Service_X(229), Service_Y(276), middle - Service_X(229) + 1, 1};
    Draw2D_QueueRect(0, &across, kServiceWhite, kBoxList);
  }
}

void Service_DrawSavePanel(int saveValue) {
  const ServiceMenuState& m = gsServiceMenu;
  if (m.saveCount <= 0) {
    Service_DrawAnimatedText(4, 0, 0, Text(320), 320, 240, kServiceTextGrey, kServiceWhite, 18);
  } else {
    for (int i = 0; i < m.visibleCount; ++i) {
      const int n = m.firstVisible + i;
      // The visible window may extend past the last save, so the count is checked before any save
      // is read.
      if (n >= Save_GetCount()) break;
      const bool selected = n == m.selectedSave;
      // While the overwrite list is active both colours are one step brighter, white on half white
      // instead of half white on grey, so the selection remains visible in either state.
      const uint32_t colour = selected ? (m.overwriteList ? kServiceWhite : kServiceHalfWhite)
                                       : (m.overwriteList ? kServiceHalfWhite : kServiceTextGrey);
      const int y = 100 + 20 * i;
      Service_DrawAnimatedText(4, 1, 1, Save_GetFileName(n), 50, y, colour, colour, 0);
      char stage[12];
      const int s = Save_GetStage(n);
      std::snprintf(stage, sizeof stage, "%s", s == 10 ? "SS" : "");
      if (s != 10) std::snprintf(stage, sizeof stage, "%d", s + 1);
      char facts[160];
      // The mask keeps the rally's text number within the eight from 147 to 154.
      std::snprintf(facts, sizeof facts, "%d %s %s", Save_GetPlayerCount(n), Text(147 + (Save_GetRally(n) & 7)),
                    stage);
      Service_DrawAnimatedText(4, 1, 1, facts, 155, y, colour, colour, 0);
      Service_DrawAnimatedText(4, 1, 1, Save_GetName(n), 255, y, colour, colour, 0);
    }
  }
  // Kind 4 has no labels of its own, so this adds only the wide lines and arrows of two rows, and
  // it does so even when there are no saves.
  Service_DrawItemList(2, saveValue, 4, 50, 380, 1);
}
