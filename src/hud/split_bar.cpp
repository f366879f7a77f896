// The split-progress bar: one box per sector at the top of a player's view, as wide as
// the sector's share of the route, coloured by whether it was driven faster than the
// reference, the running sector filling as the car advances.
#include <cstring>

#include "core/gameinfo.h"
#include "core/session.h"
#include "gfx/device/device.h"
#include "hud/hud.h"
#include "hud/hud_internal.h"
#include "net/link/net_link.h"
#include "race/race.h"
#include "race/race_records.h"
#include "race/route.h"
#include "ui/ui.h"

// Lays out and draws a bar of sector boxes for each player, plus markers for the cars of a network
// race. Hud_LayoutSplitBar sets the boxes and their colours, SplitBar_UpdateFill divides the
// running box into a driven and a remaining part, and SplitBar_Draw queues them, so they need to
// run in that order. For network races Hud_UpdateNetProgress turns each car's route position into
// a sector and a fraction, which SplitBar_DrawNetMarker places on the same boxes. Boxes, split
// points and progress are shared through globals.
SplitBarState gaSplitBars[kHudPlayers]{};
const TextureSurface* gpNetMarkA = nullptr;
const TextureSurface* gpNetMarkB = nullptr;

namespace {

// k is a fraction in 65536ths: 62464 of a 640 wide screen is 610. The product is formed unsigned,
// which gives it one bit more room than int32_t.
int32_t Scale(int32_t size, uint32_t k) { return static_cast<int32_t>(static_cast<uint32_t>(size) * k >> 16); }

void QueueBox(const SplitBarBox& b, uint32_t colour) {
  // Boxes past the last split have no width, and an unfilled part has none either; both are
  // dropped here.
  if (b.w <= 0 || b.h <= 0) return;
  const Draw2DRect r{b.x, b.y, b.w, b.h};
  Draw2D_QueueRect(0, &r, colour, 2);
}

}  // namespace

static void LayoutBars();

int Hud_GetScreenWidth() {
  int w = 640;
  UiScale_GetScreenSize(&w, nullptr);
  return w;
}
int Hud_GetScreenHeight() {
  int h = 480;
  UiScale_GetScreenSize(nullptr, &h);
  return h;
}
int Hud_IsTopAndBottom() { return Session_IsSplitScreenRace() && GameInfo_GetSplitHorizontal(); }

void Hud_LayoutSplitBar() {
  // With HUD scaling the bar is laid out on the authoring screen the HUD pass draws on.
  const int virtualScreen = !UiScale_IsHudActive() && UiScale_BeginVirtualScreen();
  LayoutBars();
  if (virtualScreen) UiScale_EndVirtualScreen();
}

static void LayoutBars() {
  int32_t total = Hud_ComputeSplitPositions();
  // The total is a divisor below, so an empty route counts as 1.
  if (total == 0) total = 1;
  // Returns before any box is written, so the earlier layout stays in place.
  if (gnSplitCount == 0) return;
  const int32_t w = Hud_GetScreenWidth(), h = Hud_GetScreenHeight();
  const int mode = GameInfo_GetGameMode();
  const bool net = mode == 8 || mode == 9 || mode == 11;
  const int32_t x1 = Scale(w, 62464);
  const int32_t x0 = net ? Scale(w, 3072) : Race_IsSideBySide() ? Scale(w, 51508) - 10 : Scale(w, 43931);
  const int32_t top = net ? Scale(h, 1364) : Scale(h, 4096);
  const int32_t boxHeight = Scale(h, 2732) + 1;
  // With every split on the bar the last sector still ends at the bar's right end.
  const int last = gnSplitCount < 12 ? gnSplitCount : 12;
  for (int player = 0; player < kHudPlayers; ++player) {
    SplitBarState& bar = gaSplitBars[player];
    // The positions above are for the right or upper view. Side by side, player 0 moves left by
    // half the screen; with one view above the other, player 1 moves down by half.
    const int32_t dx = player == 0 && Race_IsSideBySide() ? -w / 2 : 0;
    const int32_t dy = player == 1 && Hud_IsTopAndBottom() ? h / 2 : 0;
    const HudPlayerTiming& mine = gaHudPlayerTiming[player];
    const HudPlayerTiming& other = gaHudPlayerTiming[1 - player];
    for (int i = 0; i <= 12; ++i) {
      SplitBarBox& b = bar.boxes[i];
      // The split's distance as a share of the route in 65536ths, widened to 64 bits for the
      // product. At distance 250 of 1000 the share is 16384, and on a bar from 429 to 610 that is
      // 45 pixels, so x is 474.
      const uint32_t share = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<uint32_t>(gaSplitPoints[i].distance)) *
                                                   65536u / static_cast<uint32_t>(total));
      int32_t x = x0 + dx + static_cast<int32_t>(static_cast<uint64_t>(share) * static_cast<uint32_t>((x1 - x0) * 65536) >> 32);
      // Boxes from here on also start at the right end, which leaves them without width.
      if (i >= last) x = x1 + dx;
      b = {static_cast<int16_t>(x), static_cast<int16_t>(top + dy), 0, static_cast<int16_t>(boxHeight)};
      // Colours are stored one place above their box: sectorColours[3] belongs to box 2, whose end
      // is split 3. Each pass resets the next colour and may then set its own, so the reset comes
      // before the result.
      if (i + 1 <= kHudSplitSlots) bar.sectorColours[i + 1] = kSectorDefault;
      if (i >= 1 && i < kHudSplitSlots && mine.splitTimes[i] != 0) {
        bool faster;
        // Mode 4 compares the two players' times at the same split, and a split the other has not
        // reached counts as faster. Other modes compare this sector alone with the reference: 6100
        // - 3000 = 3100 beats 6200 - 3050 = 3150. A tie counts as slower in both.
        if (mode == 4) {
          faster = other.splitTimes[i] == 0 || other.splitTimes[i] > mine.splitTimes[i];
        } else {
          const int32_t ref = i < 12 ? gaReferenceSplits[i] - gaReferenceSplits[i - 1] : 0;
          faster = mine.splitTimes[i] - mine.splitTimes[i - 1] < ref;
        }
        bar.sectorColours[i] = faster ? kSectorFaster : kSectorSlower;
      }
    }
    // Widths come from the neighbours' rounded positions, so the boxes meet without gaps. It needs
    // all the positions first, including that of box 12, which serves only as an end.
    for (int i = 0; i < 12; ++i) bar.boxes[i].w = static_cast<int16_t>(bar.boxes[i + 1].x - bar.boxes[i].x);
  }
}

void SplitBar_UpdateFill(int player) {
  if (player < 0 || player >= kHudPlayers) return;
  SplitBarState& bar = gaSplitBars[player];
  int g = gaHudPlayerTiming[player].splitIndex;
  if (g < 0) g = 0;
  // Split g + 1 is read as well, so g stops at 11.
  if (g > 11) g = 11;
  const int32_t start = gaSplitPoints[g].routePoint, end = gaSplitPoints[g + 1].routePoint;
  const SplitBarBox& box = bar.boxes[g];
  int16_t u = 0;
  // Two splits at the same route point would divide by zero; the box then stays unfilled.
  if (start != end) {
    const CarTiming* t = RaceClock_GetTiming(player);
    const int32_t best = t ? t->bestProgress : 0;
    // The driven share of the box: from point 200 to 400 with the best progress at 250, a box 40
    // wide fills 10 pixels. Best progress is used, so driving back does not empty it.
    u = static_cast<int16_t>((best - start) * box.w / (end - start));
  }
  // The fill stays inside its box whatever the car's progress reads.
  if (u < 0) u = 0;
  if (u > box.w) u = box.w;
  bar.filled = {box.x, box.y, u, box.h};
  // Starts where the fill ends, and the two widths add up to the box's.
  bar.remaining = {static_cast<int16_t>(box.x + u), box.y, static_cast<int16_t>(box.w - u), box.h};
}

void SplitBar_Draw(int player) {
  if (player < 0 || player >= kHudPlayers) return;
  if (Session_IsTimeTrial() && !Hud_HasReference()) return;
  const SplitBarState& bar = gaSplitBars[player];
  const int index = gaHudPlayerTiming[player].splitIndex;
  for (int i = 0; i <= gnSplitCount && i < 12; ++i) {
    const uint32_t c = bar.sectorColours[i + 1];
    if (i == index) {
      // The low byte of the colour is its alpha. Setting it to 255 makes the driven part opaque,
      // while the rest keeps the sector colour's own alpha.
      QueueBox(bar.filled, c | 0xFFu);
      QueueBox(bar.remaining, c);
    } else {
      QueueBox(bar.boxes[i], c);
    }
  }
  // One-pixel ticks mark the left edges of the inner boxes: with 5 splits these are boxes 1, 2 and
  // 3.
  for (int i = 1; i < gnSplitCount - 1; ++i) {
    const SplitBarBox tick{bar.boxes[i].x, bar.boxes[i].y, 1, bar.boxes[i].h};
    QueueBox(tick, 0xFFFFFFFFu);
  }
}

uint32_t Hud_NetPlayerColour(uint32_t id) {
  const uint32_t c = Roster_GetPlayerSeed(id);
  // Takes the seed's bytes from the lowest up as red, green, blue and alpha: 0x80112233 gives red
  // 0x33, green 0x22, blue 0x11 and alpha 0x80.
  return HudRgba(static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16),
                 static_cast<uint8_t>(c >> 24));
}

void SplitBar_DrawNet(int player) {
  SplitBar_Draw(player);
  if (player < 0 || player >= kHudPlayers || !gpNetMarkA || !gpNetMarkB) return;
  const SplitBarBox* boxes = gaSplitBars[player].boxes;
  // Entries are queued from last to first, then car 0, so the local player's marker is the last
  // one in the queue. The bar itself is drawn even if the marker textures are not set.
  for (int entry = kRosterEntries - 1; entry >= 0; --entry)
    if (Roster_IsActive(entry)) SplitBar_DrawNetMarker(boxes, Roster_GetCarIndex(entry));
  SplitBar_DrawNetMarker(boxes, 0);
}

void SplitBar_DrawNetMarker(const SplitBarBox* boxes, int car) {
  if (!boxes || !gpNetMarkA || !gpNetMarkB || car < 0 || car >= kHudNetCars || gnSplitCount < 1) return;
  const HudNetProgress& p = gaNetProgress[car];
  const int sector = p.sector < 0 ? 0 : p.sector > 12 ? 12 : p.sector;
  const SplitBarBox& box = boxes[sector];
  const int tw = gpNetMarkA->width, th = gpNetMarkA->height;
  // Centres the marker on the car's progress: in a box at 100 that is 40 wide, a fraction of 32768
  // and a texture 8 wide give 100 + 20 - 4 = 116.
  int x = box.x + static_cast<int>(static_cast<int64_t>(box.w) * p.fraction / 65536) - tw / 2;
  Draw2DRect source{0, 0, tw, th};
  int width = tw;
  // A marker over the bar's left end is cropped, not squeezed: if it starts 4 pixels early, the
  // source also starts 4 pixels in and both widths lose 4.
  if (x < boxes[0].x) {
    const int cut = boxes[0].x - x;
    x = boxes[0].x;
    source.x += cut;
    source.width -= cut;
    width -= cut;
  }
  const int lastIndex = gnSplitCount - 1 < 12 ? gnSplitCount - 1 : 11;
  const int right = boxes[lastIndex].x + boxes[lastIndex].w;
  // On the right only the widths shrink, as the source's start is still correct. A marker with
  // nothing left is dropped below.
  if (x + width > right) {
    const int cut = x + width - right;
    source.width -= cut;
    width -= cut;
  }
  if (width <= 0) return;
  const uint32_t id = car == 0 ? NetGame_GetLocalPlayerId() : Roster_GetPlayerId(Roster_FindByCarIndex(car));
  const uint32_t colour = Hud_NetPlayerColour(id);
  // The first texture hangs from the box's top edge and the second stands on its bottom edge, both
  // with the same cropping.
  const Draw2DRect top{x, box.y, width, th}, bottom{x, box.y + box.h - th, width, th};
  Draw2D_QueueSprite(&source, &top, gpNetMarkA, 2, 0, nullptr, nullptr, colour, 8);
  Draw2D_QueueSprite(&source, &bottom, gpNetMarkB, 2, 0, nullptr, nullptr, colour, 8);
}

HudNetProgress Stage_GetSectorProgress(int point, int hundredths) {
  const int count = Stage_GetTimingLineCount();
  int line = -1;
  for (int k = 0; k < count; ++k)
    if (Stage_GetTimingLinePosition(k) >> 16 <= point) line = k;
  // On or past the last line there is no next line to measure to, so the result is that line with
  // fraction 0.
  if (line < 0 || line >= count - 1) return {count > 0 ? count - 1 : 0, 0};
  const int64_t at = Stage_GetTimingLinePosition(line), next = Stage_GetTimingLinePosition(line + 1);
  if (next <= at) return {line, 0};
  // Point and hundredths are joined into the same 16-bit fraction form as the lines. Between lines
  // at 10 and 20, point 12 with 50 hundredths is 12.5, a quarter of the way, which gives 16384.
  const int64_t here = int64_t{point} * 65536 + int64_t{hundredths} * 65536 / 100;
  return {line, static_cast<int32_t>((here - at) * 65536 / (next - at))};
}

void Hud_UpdateNetProgress() {
  const RouteProgress* row = Stage_GetRouteProgress(0);
  const int32_t fraction = row ? row->segmentFraction : 0;
  // Car 0 is read from the local race clock and route, with its fraction brought to hundredths
  // first: 32768 becomes 50. Other cars use the progress and percentage the roster holds for their
  // player id.
  gaNetProgress[0] = Stage_GetSectorProgress(RaceClock_GetRoutePoint(0), static_cast<int>(int64_t{fraction} * 100 / 65536));
  for (int entry = 0; entry < kRosterEntries; ++entry) {
    if (!Roster_IsActive(entry)) continue;
    const int car = Roster_GetCarIndex(entry);
    if (car < 0 || car >= kHudNetCars) continue;
    const uint32_t id = Roster_GetPlayerId(entry);
    gaNetProgress[car] = Stage_GetSectorProgress(Roster_GetProgressById(id), Roster_GetSegmentPercentById(id));
  }
}
