// The stages panel's map of the rally's country: the day's sections with their markers,
// the zoom into the selected section with its own map, the weather forecast and the
// country inset, the weather legend, the stage's facts and the temperature bar.
#include <cstdio>
#include <cstring>

#include "core/cleanup.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/progression.h"
#include "core/session.h"
#include "core/weather.h"
#include "frontend/frontend.h"
#include "gfx/device/device.h"
#include "host/clock.h"
#include "host/install.h"
#include "render/draw2d.h"
#include "render/render.h"
#include "service/service_internal.h"
#include "service/service_panels.h"
#include "ui/ui.h"

// Loads, animates and draws a zoomable map with the weather and facts of the selected stage.
// RallyMap_Load picks the day and its textures into gsRallyMap; RallyMap_InitSections then builds
// the section records from them, and Service_BuildForecastList reads those records, so the three
// run in that order. Input calls move the selection or start a zoom, and RallyMap_Animate turns
// the time passed into zoom, fades and rectangles. Service_DrawRallyMap draws from that state and
// does not change it.
RallyMapState gsRallyMap;
ServiceForecast gaServiceForecast;

// Indexed by rally, then stage: x and y of the marker's top left corner, counted from the panel's.
// Rallies with an even index have ten stages, so their eleventh entry is padding;
// RallyMap_DaySectionCount must agree with this.
const uint8_t gaRallyMapMarkers[8][11][2] = {
    {{148, 153}, {145, 139}, {160, 142}, {148, 153}, {125, 76}, {117, 80}, {111, 68}, {125, 76}, {130, 156}, {121, 165}, {0, 0}},
    {{92, 104}, {93, 98}, {87, 104}, {91, 99}, {84, 87}, {79, 95}, {87, 92}, {88, 86}, {110, 71}, {115, 75}, {112, 73}},
    {{207, 134}, {216, 131}, {212, 137}, {219, 135}, {205, 152}, {212, 145}, {207, 146}, {217, 143}, {209, 155}, {206, 144}, {0, 0}},
    {{111, 89}, {117, 85}, {126, 81}, {123, 87}, {118, 136}, {114, 130}, {123, 130}, {118, 126}, {116, 172}, {110, 168}, {114, 170}},
    {{73, 96}, {77, 89}, {79, 96}, {73, 100}, {92, 55}, {97, 56}, {93, 50}, {91, 59}, {37, 89}, {43, 97}, {0, 0}},
    {{84, 122}, {87, 116}, {86, 122}, {87, 130}, {113, 106}, {104, 104}, {104, 112}, {108, 110}, {79, 101}, {84, 96}, {83, 99}},
    {{91, 66}, {98, 58}, {98, 72}, {100, 63}, {70, 53}, {74, 57}, {75, 51}, {63, 55}, {135, 107}, {127, 103}, {0, 0}},
    {{123, 110}, {127, 108}, {123, 106}, {127, 102}, {123, 136}, {126, 133}, {124, 127}, {126, 123}, {108, 145}, {110, 149}, {109, 147}},
};

namespace {

constexpr int32_t kOne = 0x10000;
constexpr int32_t kZoomHundredths = 50;
constexpr int kPanelX = kRallyMapPanel[0], kPanelY = kRallyMapPanel[1], kPanelW = kRallyMapPanel[2],
              kPanelH = kRallyMapPanel[3];
constexpr int kInset[4] = {216, 124, 59, 57};
constexpr int kMarkerW = 10, kMarkerH = 9;
// Red, green, blue and alpha from the high byte down. Alpha is 0 here, so each use has to add its
// own.
constexpr uint32_t kOrange = 0xF35C0000u, kRed = 0xFF000000u;
constexpr const char* kCountries[8] = {"FINLAND", "GREECE", "FRANCE", "SWEDEN", "AUSTRALIA", "KENYA", "ITALY", "UK"};
constexpr const char* kCodes[8] = {"FIN", "GRE", "FRA", "SWE", "AUS", "KEN", "ITA", "UK"};
// Indexed by weather kind. The legend's texts from 157 on follow the same order, so the two must
// change together.
constexpr const char* kSymbols[9] = {"BRIGHT", "CLEAR", "CLOUDY", "DRIZZLE", "RAIN", "STORM", "SSHOWER", "SNOW",
                                     "BLIZZARD"};
constexpr uint8_t kLabelColours[8][3] = {{164, 211, 174}, {183, 168, 118}, {189, 219, 173}, {167, 209, 193},
                                         {190, 141, 101}, {230, 191, 139}, {194, 200, 143}, {149, 189, 129}};

// An index outside 0 to 7 becomes 0, so the result can index the tables of eight.
int Rally() {
  const int r = Session_GetRally();
  return r >= 0 && r < 8 ? r : 0;
}

// Alpha comes in as 16.16, where 1.0 gives 255 and 0.5 gives 127. Values outside 0 to 1 are
// clamped, so they cannot spill into the colour bytes.
uint32_t WithAlpha(uint32_t rgb, int32_t alpha16) {
  int a = static_cast<int>((static_cast<int64_t>(alpha16) * 255) >> 16);
  a = a < 0 ? 0 : a > 255 ? 255 : a;
  return (rgb & 0xFFFFFF00u) | static_cast<uint32_t>(a);
}

// The product is taken in 64 bits, as two 16.16 values overflow 32. The shift rounds negative
// results down, not towards zero.
int32_t Mul(int32_t a, int32_t b) { return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 16); }

// Both edges are converted and then subtracted, so rectangles that share an edge in authoring
// units share it on the screen too, whatever the rounding.
void ScreenRect(const int r[4], Draw2DRect* out) {
  out->x = Service_X(r[0]);
  out->y = Service_Y(r[1]);
  out->width = Service_X(r[0] + r[2]) - out->x;
  out->height = Service_Y(r[1] + r[3]) - out->y;
}

void FillRect(const int r[4], uint32_t rgba) {
  Draw2DRect s;
  ScreenRect(r, &s);
  if (s.width > 0 && s.height > 0) Draw2D_QueueRect(0, &s, rgba, 2);
}

// Four strips, each one authoring unit thick and inside the rectangle; the corners belong to two
// strips.
void OutlineRect(const int r[4], uint32_t rgba) {
  const int top[4] = {r[0], r[1], r[2], 1}, bottom[4] = {r[0], r[1] + r[3] - 1, r[2], 1};
  const int left[4] = {r[0], r[1], 1, r[3]}, right[4] = {r[0] + r[2] - 1, r[1], 1, r[3]};
  for (const int* side : {top, bottom, left, right}) FillRect(side, rgba);
}

// A rectangle cut to the map panel; false when nothing is left.
bool ClipToPanel(int r[4]) {
  int x0 = r[0] > kPanelX ? r[0] : kPanelX, y0 = r[1] > kPanelY ? r[1] : kPanelY;
  int x1 = r[0] + r[2] < kPanelX + kPanelW ? r[0] + r[2] : kPanelX + kPanelW;
  int y1 = r[1] + r[3] < kPanelY + kPanelH ? r[1] + r[3] : kPanelY + kPanelH;
  // The rectangle is left unchanged when nothing remains, so a caller must look at the result
  // before drawing it.
  if (x1 <= x0 || y1 <= y0) return false;
  r[0] = x0, r[1] = y0, r[2] = x1 - x0, r[3] = y1 - y0;
  return true;
}

// The source is in texels, the destination in authoring units. A null texture draws nothing, so a
// picture that did not load is simply left out.
void Sprite(const TextureSurface* texture, const int32_t source[4], const int dest[4], int layer, uint32_t rgba) {
  if (!texture) return;
  Draw2DRect s{source[0], source[1], source[2], source[3]};
  Draw2DRect d;
  ScreenRect(dest, &d);
  if (d.width <= 0 || d.height <= 0 || s.width <= 0 || s.height <= 0) return;
  Draw2D_QueueSprite(&s, &d, texture, layer, 0, nullptr, nullptr, rgba, 0);
}

TextureSurface* LoadTexture(Archive* archive, const char* path) {
  return Texture_Load(archive, path, nullptr, nullptr, 0, 0);
}

// Clears pointers and frees nothing itself. The section records hold copies of the sectionMaps
// pointers, so they have to be cleared along with them.
int ReleaseMap() {
  gsRallyMap.mainMap = gsRallyMap.arrow = nullptr;
  for (TextureSurface*& t : gsRallyMap.sectionMaps) t = nullptr;
  for (TextureSurface*& t : gsRallyMap.symbols) t = nullptr;
  for (RallyMapSection& s : gsRallyMap.sections) s.texture = nullptr;
  return 1;
}

// Null when nothing is selected (-1) or the selection lies past the sections in use; the drawing
// code then shows the whole map without stage facts.
const RallyMapSection* Selected() {
  const int s = gsRallyMap.selected;
  return s >= 0 && s < gsRallyMap.sectionCount && s < kRallyMapMaxSections ? &gsRallyMap.sections[s] : nullptr;
}

// Panel point (authoring units) into the current rectangle of a zooming section.
void ToZoomed(const RallyMapSection& s, int x, int y, int* outX, int* outY) {
  *outX = s.current[0] + (x - kPanelX) * s.current[2] / kPanelW;
  *outY = s.current[1] + (y - kPanelY) * s.current[3] / kPanelH;
}

// A marker's rectangle as the map shows it while the selected section zooms.
void ZoomedMarker(const RallyMapSection& selected, const int16_t marker[4], int out[4]) {
  // The selected marker has grown from 10 by 9 to w by h, so distances from it grow by the same
  // factor: at w = 100, a marker 20 units to its right appears 200 units to its right. Markers
  // share one size, so w and h fit this one too.
  const int w = selected.current[2], h = selected.current[3];
  out[0] = selected.current[0] + (marker[0] - selected.marker[0]) * w / kMarkerW;
  out[1] = selected.current[1] + (marker[1] - selected.marker[1]) * h / kMarkerH;
  out[2] = w;
  out[3] = h;
}

}  // namespace

// Stages 0 to 7 make two days of four. The last day, from stage 8, has three sections on rallies
// with an odd index and two on the others.
int RallyMap_DaySectionCount(int stage, int rally) {
  if (stage >= 8) return rally % 2 ? 3 : 2;
  return 4;
}

void Service_BuildForecastList() {
  ServiceForecast& f = gaServiceForecast;
  f.count = 0;
  const int count = gsRallyMap.sectionCount;
  if (count <= 0) return;
  const int a = gsRallyMap.sections[0].stage, b = gsRallyMap.sections[count - 1].stage;
  // One entry for the weather at the start, then one for each stage from a to b: stages 4 and 5
  // give three entries, the first from stage 4's own weather, the others from the kinds of stages
  // 4 and 5.
  int n = b - a + 2;
  if (n < 0) n = 0;
  if (n > kServiceForecastMax) n = kServiceForecastMax;
  const int32_t* first = Session_GetStageWeather(a);
  const uint32_t* range = Session_GetWeatherRangeHigh(a);
  // A nonzero value for the first stage makes the whole list unknown: each entry then gets 100,
  // which DrawForecast shows as text instead of a symbol.
  const bool unknown = range && *range != 0;
  for (int k = 0; k < n; ++k) {
    const uint32_t* kinds = k > 0 ? Session_GetWeatherKinds(a + k - 1) : nullptr;
    const int kind = k == 0 ? (first ? first[0] : 0) : kinds ? static_cast<int>(*kinds) : 0;
    f.kinds[k] = static_cast<uint8_t>(unknown ? 100 : kind);
  }
  f.count = n;
}

void RallyMap_SetDay() {
  RallyMapState& m = gsRallyMap;
  const int stage = Session_GetStage();
  // Rounds down to the first stage of the day: stage 6 gives 4. A negative stage counts as the
  // first day.
  m.dayFirst = stage >= 0 ? stage / 4 * 4 : 0;
  m.dayCount = RallyMap_DaySectionCount(stage, Rally());
  // All four places are filled even on a shorter day, so readers must check dayCount before using
  // one.
  for (int k = 0; k < 4; ++k) m.stageOfSection[k] = m.dayFirst + k;
}

void RallyMap_Load() {
  RallyMapState& m = gsRallyMap;
  const int rally = Rally();
  // Must come before the loading below, which takes dayFirst and dayCount to choose the section
  // files.
  RallyMap_SetDay();
  const char* rep = Config_GetSetupRepDir();
  char path[400];
  std::snprintf(path, sizeof path, "%s\\Textures\\Weather\\%s\\MainMap.tga", rep, kCountries[rally]);
  m.mainMap = LoadTexture(&gsServiceArchives.day, path);
  for (int k = 0; k < 4; ++k) {
    m.sectionMaps[k] = nullptr;
    if (k >= m.dayCount) continue;
    // File numbers start at 1 and have two digits: on rally 0, the second section of the day that
    // begins at stage 4 is FIN06.tga.
    std::snprintf(path, sizeof path, "%s\\Textures\\Weather\\%s\\%s%.2d.tga", rep, kCountries[rally], kCodes[rally],
                  m.dayFirst + k + 1);
    m.sectionMaps[k] = LoadTexture(&gsServiceArchives.day, path);
  }
  for (int k = 0; k < 9; ++k) {
    std::snprintf(path, sizeof path, "%s\\Textures\\Weather\\Symbols\\%d\\%s.tga", rep, 640, kSymbols[k]);
    m.symbols[k] = LoadTexture(&gsServiceArchives.common, path);
  }
  std::snprintf(path, sizeof path, "%s\\Textures\\Symbols\\%d\\Arrow.tga", rep, 640);
  m.arrow = LoadTexture(&gsServiceArchives.common, path);
  // Registered after the loading, so that the cleanup drops the pointers set above.
  Cleanup_Push(ReleaseMap);
}

// Record o takes the day's section i + o. When the next stage is the last of its day and
// two are shown, the second belongs to the next day, whose map and marker are not
// loaded: that record keeps its stage and shows neither, rather than reading past the
// day's sections.
void RallyMap_InitSections(int sectionCount, int32_t now) {
  RallyMapState& m = gsRallyMap;
  const int rally = Rally();
  const int stage = Session_GetStage() >= 0 ? Session_GetStage() : 0;
  // The next stage's place within its day: stage 7 gives 3, the last place of a full day.
  const int first = stage % 4;
  m.sectionCount = sectionCount < 1 ? 1 : sectionCount > kRallyMapMaxSections ? kRallyMapMaxSections : sectionCount;
  for (int o = 0; o < kRallyMapMaxSections; ++o) {
    RallyMapSection& s = m.sections[o];
    // Starts each record from zero, so no zoom, fade or texture pointer from an earlier set
    // survives, also in records past sectionCount.
    s = RallyMapSection{};
    const int k = first + o;
    const bool inDay = k < m.dayCount && k < 4;
    // With stage 7 next and two sections, record 0 takes place 3 of the day and record 1 gets
    // stage 8 with shown at 0.
    s.stage = static_cast<uint8_t>(inDay ? m.stageOfSection[k] : stage + o);
    s.shown = inDay ? 1 : 0;
    if (!inDay) continue;
    s.texture = m.sectionMaps[k];
    // The marker table ends at stage 10.
    const int st = s.stage <= 10 ? s.stage : 10;
    const int x = gaRallyMapMarkers[rally][st][0], y = gaRallyMapMarkers[rally][st][1];
    s.marker[0] = static_cast<int16_t>(kPanelX + x);
    s.marker[1] = static_cast<int16_t>(kPanelY + y);
    s.marker[2] = kMarkerW;
    s.marker[3] = kMarkerH;
    // Zoom 0 means the rectangle lies exactly on the marker, the same result RallyMap_Animate
    // gives for it.
    std::memcpy(s.current, s.marker, sizeof s.current);
    // Without a main map the panel's own size stands in, so the rectangle below still gets usable
    // numbers.
    const int64_t tw = m.mainMap ? m.mainMap->width : kPanelW, th = m.mainMap ? m.mainMap->height : kPanelH;
    // Left, right, top and bottom in 16.16 texels, unlike the x, y, width, height of the other
    // rectangles. On a map twice the panel's width, marker x 148 gives 296 to 316. The 64-bit
    // product is divided last to keep the fraction.
    s.mapRect[0] = static_cast<int32_t>(tw * x * kOne / kPanelW);
    s.mapRect[1] = static_cast<int32_t>(tw * (x + kMarkerW) * kOne / kPanelW);
    s.mapRect[2] = static_cast<int32_t>(th * y * kOne / kPanelH);
    s.mapRect[3] = static_cast<int32_t>(th * (y + kMarkerH) * kOne / kPanelH);
  }
  m.selected = 0;
  m.selectionTime = now;
  m.ripple = 0;
  const bool sweden = rally == 3;
  // The first three symbols are the same everywhere; the other three are 3, 4 and 5, or 6, 7 and 8
  // for Sweden, which are the snow kinds.
  for (int i = 0; i < 6; ++i) m.legend[i] = i < 3 ? i : (sweden ? 3 : 0) + i;
}

namespace {

void StartZoom(RallyMapSection& s, int32_t target, int32_t now) {
  s.zoomStart = s.zoom;
  s.zoomTarget = target;
  // The time is in proportion to the way left: a whole zoom takes 50 ticks of `now`, one turned
  // round halfway takes 25. The value is ticks in 16.16, and the largest, 65536 x 50, fits in 32
  // bits.
  s.zoomDuration = (target ? kOne - s.zoom : s.zoom) * kZoomHundredths;
  s.animating = 1;
  s.zoomStartTime = now;
  // Zero means the overlay has not finished fading in, so the inset waits again after the next
  // zoom in.
  s.fadeDoneTime = 0;
}

}  // namespace

void RallyMap_ToggleZoom(int32_t now) {
  const int i = gsRallyMap.selected;
  if (i < 0 || i >= kRallyMapMaxSections) return;
  RallyMapSection& s = gsRallyMap.sections[i];
  if (!s.shown) return;  // the next day's section has no map to zoom into
  // The target, not the present zoom, decides the direction, so a toggle in mid-zoom turns round
  // from where the picture stands. A zoom in that has not moved yet ignores it.
  if (s.zoomTarget == kOne) {
    if (s.zoom != 0) StartZoom(s, 0, now);
  } else if (s.zoom < kOne) {
    StartZoom(s, kOne, now);
  }
}

void RallyMap_ZoomOut(int32_t now) {
  const int i = gsRallyMap.selected;
  if (i < 0 || i >= kRallyMapMaxSections) return;
  RallyMapSection& s = gsRallyMap.sections[i];
  // A section already on its way out is left alone; starting again on each call would keep
  // resetting its clock.
  if (s.zoomTarget != 0 && s.zoom != 0) StartZoom(s, 0, now);
}

void RallyMap_ExchangeSelection(int section, int32_t now) {
  RallyMapState& m = gsRallyMap;
  // -1 is accepted and means no selection; the old section then keeps its zoom values, as there is
  // no partner to swap with.
  if (section == m.selected || section < -1 || section >= kRallyMapMaxSections) return;
  if (section >= 0 && m.selected >= 0 && m.selected < kRallyMapMaxSections) {
    // The zoom goes with the selection: a zoomed-in view stays zoomed in.
    RallyMapSection& a = m.sections[m.selected];
    RallyMapSection& b = m.sections[section];
    auto swap = [](auto& x, auto& y) {
      const auto t = x;
      x = y;
      y = t;
    };
    // Just the zoom's values and times change places; stage, marker and texture belong to the
    // section. The current rectangle is not swapped either, so RallyMap_Animate has to run
    // afterwards to derive it from the new marker, as RallyMap_SelectSection does.
    swap(a.zoomStart, b.zoomStart);
    swap(a.zoomTarget, b.zoomTarget);
    swap(a.zoom, b.zoom);
    swap(a.zoomDuration, b.zoomDuration);
    swap(a.overlayFade, b.overlayFade);
    swap(a.insetFade, b.insetFade);
    swap(a.zoomStartTime, b.zoomStartTime);
    swap(a.fullZoomTime, b.fullZoomTime);
    swap(a.fadeDoneTime, b.fadeDoneTime);
    swap(a.animating, b.animating);
  }
  m.selected = static_cast<int8_t>(section);
  m.selectionTime = now;
  m.ripple = 0;
}

int RallyMap_SelectSection(int value, int32_t now) {
  RallyMapState& m = gsRallyMap;
  // While the zoom runs the selection stays, but the zoom itself goes on to its end.
  if (RallyMap_IsAnimating()) {
    RallyMap_Animate(now);
    return 0;
  }
  // Wraps in both directions, as % keeps the sign in C++: with three sections, -1 gives (-1 + 3) %
  // 3 = 2 and 3 gives 0. If the wrapped value is the present selection, the exchange does nothing.
  if (value != m.selected && m.sectionCount > 0)
    RallyMap_ExchangeSelection(((value % m.sectionCount) + m.sectionCount) % m.sectionCount, now);
  RallyMap_Animate(now);
  return 1;
}

int RallyMap_IsAnimating() {
  const RallyMapSection* selected = Selected();
  return selected && selected->animating ? 1 : 0;
}

void RallyMap_Animate(int32_t now) {
  RallyMapState& m = gsRallyMap;
  // A sawtooth from 0 to 65535 that repeats each 75 ticks, counted from the selection: after 30
  // ticks it stands at 26214, or 0.4.
  m.ripple = static_cast<int32_t>((static_cast<int64_t>(now - m.selectionTime) * 65536 / 75) & 0xFFFF);
  const int i = m.selected;
  if (i < 0 || i >= kRallyMapMaxSections) return;
  RallyMapSection& s = m.sections[i];
  if (s.animating) {
    const int64_t elapsed = static_cast<int64_t>(now - s.zoomStartTime) * kOne;
    // The fraction of the zoom's time in 16.16: 10 ticks into a whole zoom give 655360 x 65536 /
    // 3276800 = 13107, or 0.2. A duration of zero counts as finished.
    const int64_t f = s.zoomDuration > 0 ? elapsed * kOne / s.zoomDuration : kOne;
    // The square root makes the zoom start fast and settle slowly: after a quarter of the time it
    // is half done. A time before the start counts as 0.
    const uint32_t root = f >= kOne ? kOne : Math_TableSqrt(static_cast<uint32_t>(f < 0 ? 0 : f));
    if (root >= static_cast<uint32_t>(kOne)) {
      s.animating = 0;
      // Copies the target exactly, since other code compares zoom with 0 and kOne for equality.
      s.zoom = s.zoomTarget;
      s.fullZoomTime = now;
    } else {
      s.zoom = s.zoomStart + Mul(static_cast<int32_t>(root), s.zoomTarget - s.zoomStart);
    }
  }
  if (s.zoom == kOne) {
    for (int k = 0; k < 4; ++k) s.current[k] = static_cast<int16_t>(kRallyMapPanel[k]);
    // A zoom out that has just begun still stands at full zoom; the fades hold their values until
    // it moves.
    if (!s.animating) {
      const int32_t rise = static_cast<int32_t>(static_cast<int64_t>(now - s.fullZoomTime) * kOne / 50);
      s.overlayFade = rise >= kOne ? kOne : rise < 0 ? 0 : rise;
      // The overlay rises over 50 ticks, and the moment it is full starts the inset's own 100
      // ticks. The test for 0 records that moment once, so the inset's clock does not restart each
      // frame.
      if (s.overlayFade == kOne && s.fadeDoneTime == 0) s.fadeDoneTime = now;
      if (s.fadeDoneTime) {
        const int32_t inset = static_cast<int32_t>(static_cast<int64_t>(now - s.fadeDoneTime) * kOne / 100);
        s.insetFade = inset >= kOne ? kOne : inset < 0 ? 0 : inset;
      }
    }
  } else {
    // Below full zoom both fades are cut to 0 at once, not faded out.
    s.overlayFade = s.insetFade = 0;
    // Each of the four values moves from marker to panel by the zoom, so at 0.5 the rectangle is
    // halfway in place and in size.
    for (int k = 0; k < 4; ++k)
      s.current[k] = static_cast<int16_t>(s.marker[k] + Mul(s.zoom, (kRallyMapPanel[k] - s.marker[k]) * kOne) / kOne);
  }
}

// Spreads -20 to 50 degrees over 0 to 1, with 937 (about 65536 / 70) for each degree: 20 degrees
// give 37480, or 0.57. At 50 the formula would give 65590, just past 1.0, so the top is set by
// hand.
int32_t RallyMap_TemperatureFraction(int t) {
  if (t < -19) return 0;
  if (t >= 50) return kOne;
  return t * 937 + 18740;
}

// ---- Drawing ----

namespace {

void DrawMainMap(const int area[4], const RallyMapSection* s, int32_t alpha) {
  const TextureSurface* map = gsRallyMap.mainMap;
  if (!map) return;
  int32_t source[4] = {0, 0, map->width, map->height};
  if (s && s->shown) {
    // The texture rectangle that puts the marker's texels on the current rectangle.
    const int64_t mw = s->mapRect[1] - s->mapRect[0], mh = s->mapRect[3] - s->mapRect[2];
    // Keeps the divisions below from dividing by zero.
    const int cw = s->current[2] > 0 ? s->current[2] : 1, ch = s->current[3] > 0 ? s->current[3] : 1;
    // Steps back from the marker's texels to the panel's edge at the current scale. At zoom 0 this
    // gives the whole map: on a map twice the panel's size with marker x 148, 296 - 20 x 148 / 10
    // = 0.
    const int64_t left = s->mapRect[0] - mw * (s->current[0] - area[0]) / cw;
    const int64_t top = s->mapRect[2] - mh * (s->current[1] - area[1]) / ch;
    source[0] = static_cast<int32_t>(left >> 16);
    source[1] = static_cast<int32_t>(top >> 16);
    source[2] = static_cast<int32_t>((mw * area[2] / cw) >> 16);
    source[3] = static_cast<int32_t>((mh * area[3] / ch) >> 16);
  }
  Sprite(map, source, area, 3, WithAlpha(0xFFFFFF00u, alpha));
}

void DrawForecast(const RallyMapSection& s) {
  const ServiceForecast& f = gaServiceForecast;
  const int32_t alpha = Mul(s.overlayFade, s.zoom);
  for (int k = 0; k < f.count; ++k) {
    int x = 60 + 60 * k, y = 161;
    if (s.zoom < kOne) ToZoomed(s, x, y, &x, &y);
    if (f.kinds[k] == 100) {
      Font_DrawText(1, Text_Get(254), Service_X(x), Service_Y(y + 4), WithAlpha(kServiceTextGrey, alpha), 2);
    } else if (f.kinds[k] < 9 && gsRallyMap.symbols[f.kinds[k]]) {
      const TextureSurface* t = gsRallyMap.symbols[f.kinds[k]];
      // Both sides scale by the width's ratio, so the symbol keeps its shape while the section
      // zooms.
      const int w = t->width * s.current[2] / kPanelW, h = t->height * s.current[2] / kPanelW;
      const int32_t source[4] = {0, 0, t->width, t->height};
      const int dest[4] = {x - w / 2, y - h / 2, w, h};
      Sprite(t, source, dest, 1, WithAlpha(0xFFFFFF00u, alpha));
    }
    if (k + 1 < f.count && gsRallyMap.arrow) {
      // Halfway between two entries, which stand 60 apart: with three entries the arrows are at 90
      // and 150. The last entry has none after it.
      int ax = 90 + 60 * k, ay = 161;
      if (s.zoom < kOne) ToZoomed(s, ax, ay, &ax, &ay);
      const TextureSurface* t = gsRallyMap.arrow;
      const int32_t source[4] = {0, 0, t->width, t->height};
      const int dest[4] = {ax - t->width / 2, ay - t->height / 2, t->width, t->height};
      Sprite(t, source, dest, 1, WithAlpha(0xFFFFFF00u, alpha));
    }
  }
}

void DrawInset(const RallyMapSection& s) {
  // The first half of the fade opens the frame and the second brings in the map. At 0.25 the frame
  // is at half size, 29 by 28.
  const int32_t grow = s.insetFade * 2 >= kOne ? kOne : s.insetFade * 2;
  const int inset[4] = {kInset[0], kInset[1], Mul(kInset[2] * kOne, grow) / kOne, Mul(kInset[3] * kOne, grow) / kOne};
  if (inset[2] <= 0 || inset[3] <= 0) return;
  if (s.insetFade * 2 >= kOne && gsRallyMap.mainMap) {
    const TextureSurface* map = gsRallyMap.mainMap;
    const int32_t source[4] = {0, 0, map->width, map->height};
    // Runs from 0 to 1 over the second half: a fade of 0.75 gives 0.5.
    Sprite(map, source, inset, 2, WithAlpha(0xFFFFFF00u, Mul(s.insetFade * 2 - kOne, s.zoom)));
    const int mark[4] = {inset[0] + (s.marker[0] - kPanelX) * inset[2] / kPanelW,
                         inset[1] + (s.marker[1] - kPanelY) * inset[3] / kPanelH, 3, 3};
    FillRect(mark, kOrange | 255);
  }
  const int frame[4] = {inset[0] - 1, inset[1] - 1, inset[2] + 2, inset[3] + 2};
  OutlineRect(frame, kServiceMapFrame);
}

}  // namespace

void RallyMap_DrawMarkers() {
  const RallyMapSection* selected = Selected();
  if (!selected || selected->zoom >= kOne) return;
  // The markers fade as the section's own map comes in, and are gone at full zoom.
  const int32_t fade = kOne - selected->zoom;
  for (int o = 0; o < gsRallyMap.sectionCount && o < kRallyMapMaxSections; ++o) {
    const RallyMapSection& s = gsRallyMap.sections[o];
    // The selected marker is left for the end, where it gets its fill and ripple.
    if (&s == selected || !s.shown) continue;
    // Beside the next day's section the map stays whole, so the others keep their places.
    int r[4] = {s.marker[0], s.marker[1], s.marker[2], s.marker[3]};
    if (selected->shown) ZoomedMarker(*selected, s.marker, r);
    if (ClipToPanel(r)) OutlineRect(r, WithAlpha(kOrange, fade));
  }
  if (!selected->shown) return;
  const int r[4] = {selected->current[0], selected->current[1], selected->current[2], selected->current[3]};
  FillRect(r, WithAlpha(kOrange, fade));
  OutlineRect(r, WithAlpha(kRed, fade));
  // The outer frame spreads by 0 to 7 units while its alpha falls: a ripple of 26214 gives 3 units
  // and 0.6 of the markers' alpha.
  const int grow = gsRallyMap.ripple / 8192;
  const int ripple[4] = {r[0] - grow, r[1] - grow, r[2] + 2 * grow, r[3] + 2 * grow};
  OutlineRect(ripple, WithAlpha(kRed, Mul(kOne - gsRallyMap.ripple, fade)));
}

void RallyMap_DrawRallyText(int rally) {
  if (rally < 0 || rally > 7) return;
  for (int i = 0; i < 4; ++i)
    Service_DrawAnimatedText(5, 1, 1, Text_Get(217 + 4 * rally + i), 28, 410 + 14 * i, kServiceTextGrey, kServiceWhite,
                             0);
}

void RallyMap_DrawLegend() {
  const int language = GameInfo_GetLanguage() & 7;
  const bool sweden = Rally() == 3;
  const int x = language == 1 ? (sweden ? 336 : 310) : language == 3 ? 320 : language == 4 ? (sweden ? 328 : 313) : 310;
  for (int i = 0; i < 6; ++i) {
    const int k = gsRallyMap.legend[i];
    // Multiplying before dividing puts the sixth row exactly 234 units below the first; 5 x (234 /
    // 5) would give 230.
    Service_DrawAnimatedText(3, 1, 1, Text_Get(157 + k), x, 147 + i * 234 / 5, kServiceTextGrey, kServiceWhite, 34);
    const TextureSurface* t = k >= 0 && k < 9 ? gsRallyMap.symbols[k] : nullptr;
    if (!t) continue;
    const int32_t source[4] = {0, 0, t->width, t->height};
    // Undoes the screen scaling so that a symbol keeps its size in pixels: if Service_X(640) is
    // 1280, a symbol 64 texels wide takes 32 units. A result of zero falls back to 640.
    const int w = t->width * 640 / (Service_X(640) > 0 ? Service_X(640) : 640);
    const int h = t->height * 480 / (Service_Y(480) > 0 ? Service_Y(480) : 480);
    const int dest[4] = {x - w / 2, 129 + i * 234 / 5 - 29, w, h};
    Sprite(t, source, dest, 1, 0xFFFFFFFFu);
  }
}

void RallyMap_DrawStageInfo(int s) {
  const int mode = GameInfo_GetGameMode();
  const int rally = Rally();
  char text[160];
  if (mode == 0 || mode == 1) {
    // Stage 6 gives day 2. Stage 10 stands apart: its day comes from the difficulty.
    const int day = s == 10 ? 2 + GameInfo_GetDifficulty() : s / 4 + 1;
    std::snprintf(text, sizeof text, "%s %d", Text_Get(250), day);
  } else if (s == 10) {
    std::snprintf(text, sizeof text, "%s %s", Text_Get(155), Text_Get(317));
  } else {
    std::snprintf(text, sizeof text, "%s %d", Text_Get(155), s + 1);
  }
  const int end = Service_DrawAnimatedText(3, 0, 0, text, 450, 190, kServiceTextGrey, kServiceWhite, 0);
  if (mode == 0 || mode == 1) {
    const int count = Session_GetRallyStageCount(rally, GameInfo_GetDifficulty());
    char numbers[160];
    // Stage 10 is shown as the last of the count, whatever that count is for the difficulty.
    Service_FormatNumbers(numbers, sizeof numbers, Text_Get(316), s == 10 ? count : s + 1, count);
    Service_DrawPlainText(1, numbers, end + Font_MeasureLine(0, "  "), Service_Y(190), kServiceTextGrey, 0);
  }
  const char* name = StageInfo_GetName(rally, s);
  std::snprintf(text, sizeof text, "%s: %s", Text_Get(255), name ? name : "");
  Service_DrawAnimatedText(3, 1, 1, text, 450, 210, kServiceTextGrey, kServiceWhite, 0);
  // Whole hours only: a value of 930 prints as 09.00.
  std::snprintf(text, sizeof text, "%s: %.2d.00", Text_Get(251), Session_GetStageTimeOfDay(rally, s, 0) / 100);
  Service_DrawAnimatedText(3, 1, 1, text, 450, 224, kServiceTextGrey, kServiceWhite, 0);
  if (const StageInfo* info = StageInfo_Get(rally, s)) {
    std::snprintf(text, sizeof text, "%s: %d.%dkm", Text_Get(252), info->lengthKm, info->lengthTenths);
    Service_DrawAnimatedText(3, 1, 1, text, 450, 238, kServiceTextGrey, kServiceWhite, 0);
  }
  std::snprintf(text, sizeof text, "%s: ", Text_Get(253));
  Service_DrawAnimatedText(3, 1, 1, text, 450, 252, kServiceTextGrey, kServiceWhite, 0);
  // Two surfaces under each other; the rest in a second column past the wider of those two.
  const StageSurface* surfaces = nullptr;
  const int count = StageInfo_GetSurfaces(&surfaces, rally, s);
  char lines[4][64];
  int widest = 0;
  for (int i = 0; i < count && i < 4; ++i) {
    // A kind outside 0 to 4 shows as kind 0, which keeps the text within 212 to 216; the rally
    // texts begin at 217.
    const int kind = surfaces[i].kind >= 0 && surfaces[i].kind <= 4 ? surfaces[i].kind : 0;
    std::snprintf(lines[i], sizeof lines[i], "%d%% %s", surfaces[i].share, Text_Get(212 + kind));
    if (i < 2) {
      const int w = Font_MeasureLine(1, lines[i]);
      widest = w > widest ? w : widest;
    }
  }
  // Measured in screen units, so the column starts past the wider of the first two lines in the
  // font and language in use.
  const int second = Service_X(450) + widest + Font_MeasureLine(1, "    ");
  for (int i = 0; i < count && i < 4; ++i)
    Service_DrawAnimatedTextAt(3, 1, 1, lines[i], i < 2 ? Service_X(450) : second, Service_Y(266 + 14 * (i % 2)),
                               kServiceTextGrey, kServiceWhite, 0);
  Service_DrawAnimatedText(3, 1, 1, Text_Get(318), 450, 381, kServiceTextGrey, kServiceWhite, 33);
}

void RallyMap_DrawTemperature(int stage) {
  Service_DrawGradientBar(28, 367, 256, 12, 11, 0x97C2CDFFu, 0xDED274FFu, 0xFF7F00FFu);
  const int t = Session_GetStageTemperature(stage);
  char text[32];
  // The string is split because c is a hexadecimal digit and would otherwise be read as part of
  // the \xB0 escape.
  std::snprintf(text, sizeof text, "%d\xB0" "c", t);
  // The label's place along the 256-unit bar: 20 degrees give 146, so x is 174.
  const int x = 28 + static_cast<int>((256 * static_cast<int64_t>(RallyMap_TemperatureFraction(t))) >> 16);
  Font_DrawText(0, text, Service_X(x), Service_Y(379), kServiceTextGrey, 2);
}

void Service_DrawRallyMap() {
  const RallyMapSection* s = Selected();
  DrawMainMap(kRallyMapPanel, s, kOne);
  if (s && s->zoom != 0) {
    if (s->texture) {
      const int32_t source[4] = {0, 0, s->texture->width, s->texture->height};
      const int dest[4] = {s->current[0], s->current[1], s->current[2], s->current[3]};
      // The section's map gains alpha with the zoom, so it blends in over the enlarged main map
      // and hides it when full.
      Sprite(s->texture, source, dest, 2, WithAlpha(0xFFFFFF00u, s->zoom));
    }
    if (s->zoom == kOne) {
      Service_DrawAnimatedText(3, 1, 1, Text_Get(310), 41, 137, kServiceTextGrey, kServiceWhite, 0);
      const int32_t grow = s->insetFade * 2 >= kOne ? kOne : s->insetFade * 2;
      const int rally = Rally();
      // Spans the two forecast entries around the selected stage, before and after it: selection 1
      // covers x from 101 to 199, with the entries at 120 and 180. It opens over the first half of
      // the inset's fade, as the inset's frame does.
      const int box[4] = {41 + 60 * gsRallyMap.selected, 141, Mul(98 * kOne, grow) / kOne, Mul(40 * kOne, grow) / kOne};
      // Packs the three bytes with full alpha: 164, 211, 174 become 0xA4D3AEFF.
      const uint32_t colour = static_cast<uint32_t>(kLabelColours[rally][0]) << 24 |
                              static_cast<uint32_t>(kLabelColours[rally][1]) << 16 |
                              static_cast<uint32_t>(kLabelColours[rally][2]) << 8 | 255u;
      if (box[2] > 0 && box[3] > 0) FillRect(box, colour);
    }
    if (s->overlayFade && gaServiceForecast.count) DrawForecast(*s);
    if (s->insetFade) DrawInset(*s);
  }
  RallyMap_DrawMarkers();
  RallyMap_DrawLegend();
  if (s) {
    RallyMap_DrawRallyText(Rally());
    RallyMap_DrawStageInfo(s->stage);
    RallyMap_DrawTemperature(s->stage);
  }
  OutlineRect(kRallyMapPanel, kServiceMapFrame);
}
