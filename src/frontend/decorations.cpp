// The front end's two animated decorations: the waving flag of 18 by 12 cells, and the
// main menu's ring of letters running along a closed curve that morphs with the
// highlighted item, with its comets. Both use only the front-end step time and the game
// clock, so they stand still while another menu is shown.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "frontend/decorations.h"
#include "frontend/frontend.h"
#include "frontend/setup_internal.h"
#include "gfx/device/device.h"
#include "gfx/frontend/gfx_api.h"
#include "host/clock.h"
#include "host/util.h"
#include "render/draw2d.h"
#include "ui/menu.h"
#include "ui/ui.h"

// Works out positions from the time and hands sprites to the 2D queue. For the flag,
// FrontEnd_DrawRippleBackdrop takes two phases from the game clock, and FrontEnd_FlagCell turns
// them into a shift and a brightness per cell. The ring keeps its state in gsMainDecor:
// MainDecor_Reset must lay out the letters and clear the step time first, MainDecor_Update then
// moves letters and trails and picks the curve, and the draw functions read the result. Curve
// positions are 16.16 fractions, which MainDecor_PathPoint turns into points on a 640 by 480 grid
// and ScreenPoint scales to the screen.
const uint8_t gaFlagPalette[16][4] = {
    {64, 64, 64, 255}, {255, 255, 255, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255},
    {8, 156, 222, 255}, {0, 0, 0, 255},      {0, 0, 0, 255},   {0, 0, 0, 255},   {0, 0, 0, 255},   {0, 0, 0, 255},
    {0, 0, 0, 255},     {0, 0, 0, 255},      {0, 0, 0, 255},   {255, 0, 255, 255}};

namespace {

// Rows of digits, top to bottom; expanded into palette indices on first use.
const char* const kFlagDigits[kFlagPictureCount] = {
    "111116661111111111111116661111111111111116661111111111111116661111111111666666666666666666666666666666666666"
    "666666666666666666111116661111111111111116661111111111111116661111111111111116661111111111111116661111111111",
    "661666666666666666661661111111111111111116666666666666661661111111111111661666666666666666111111111111111111"
    "666666666666666666111111111111111111666666666666666666111111111111111111666666666666666666666666666666666666",
    "444444111111222222444444111111222222444444111111222222444444111111222222444444111111222222444444111111222222"
    "444444111111222222444444111111222222444444111111222222444444111111222222444444111111222222444444111111222222",
    "666665556666666666666665556666666666666665556666666666666665556666666666555555555555555555555555555555555555"
    "555555555555555555666665556666666666666665556666666666666665556666666666666665556666666666666665556666666666",
    "124424421444444444411121114444441444222222222444441444411121114444444414124424421444144414444444444444144444"
    "444444444444444144444414444444444444444111444444414444444414444444414444444444444444444444444444444444444444",
    "000000000000000000000000100010000000000000121210000000111111221221111111222220222220222222222220021200222222"
    "222220022200222222222220221220222222111111221221111111333333121213333333333333133313333333333333333333333333",
    "333333111111222222333333111111222222333333111111222222333333111111222222333333111111222222333333111111222222"
    "333333111111222222333333111111222222333333111111222222333333111111222222333333111111222222333333111111222222",
    "221144412214441122122211412214112221411222112211222114444112212212211444111111112211111111222222222222222222"
    "222222222222222222111111112211111111444112212212211444411222112211222114122211412214112221221144412214441122",
    "000000000000000000000000000000000000000000000000000000000000000000000000222222222222222222222222222222222222"
    "222222222222222222222222222222222222555555555555555555555555555555555555555555555555555555555555555555555555",
    "222222222222222222222222222222222222222222222222222222555555555555555555555555555555555555555555555555555555"
    "555555555555555555555555555555555555555555555555555555222222222222222222222222222222222222222222222222222222",
    "111111112211111111111111112211111111111111112211111111111111112211111111111111112211111111222222222222222222"
    "222222222222222222111111112211111111111111112211111111111111112211111111111111112211111111111111112211111111",
};

}  // namespace

// The pictures are expanded together on the first valid request. The returned pointer goes to
// static storage, so it stays good for the whole run and must not be freed.
const uint8_t* FrontEnd_GetFlagPicture(int picture) {
  static uint8_t pictures[kFlagPictureCount][kFlagCells];
  static bool built = false;
  if (picture < 0 || picture >= kFlagPictureCount) return nullptr;
  if (!built) {
    for (int p = 0; p < kFlagPictureCount; ++p)
      for (int i = 0; i < kFlagCells; ++i) pictures[p][i] = static_cast<uint8_t>(kFlagDigits[p][i] - '0');
    built = true;
  }
  return pictures[picture];
}

// A curve has 16 segments that each read four points in a row, the last one points 15 to 18, hence
// 19 points. The path runs from point 1 to point 17; points 0 and 18 only steer its ends. It
// closes where points 1 and 17 are equal, as with 260, 100 in the first shape. Morphing pairs
// points by index.
const int32_t gaDecorShapes[kDecorShapeCount][kDecorPoints][2] = {
    {{216, 133}, {260, 100}, {307, 89}, {349, 95}, {398, 127}, {426, 172}, {430, 229}, {405, 306}, {340, 314},
     {261, 315}, {266, 279}, {286, 224}, {252, 194}, {207, 197}, {177, 192}, {192, 176}, {216, 133}, {260, 100},
     {307, 89}},
    {{536, 122}, {520, 113}, {479, 110}, {437, 112}, {494, 131}, {468, 144}, {404, 144}, {349, 156}, {439, 174},
     {509, 192}, {404, 212}, {219, 203}, {75, 215}, {153, 242}, {142, 284}, {234, 320}, {400, 294}, {536, 294},
     {648, 238}},
    {{221, 108}, {279, 104}, {340, 108}, {400, 117}, {473, 148}, {505, 192}, {499, 240}, {459, 274}, {393, 272},
     {315, 262}, {232, 271}, {144, 291}, {93, 254}, {84, 205}, {108, 154}, {165, 121}, {221, 108}, {279, 104},
     {340, 108}},
    {{49, 158}, {512, 158}, {608, 171}, {542, 188}, {608, 204}, {544, 226}, {608, 244}, {543, 264}, {587, 294},
     {110, 301}, {27, 283}, {85, 264}, {25, 247}, {87, 224}, {24, 206}, {87, 185}, {49, 158}, {512, 158}, {608, 171}},
    {{219, 115}, {302, 88}, {385, 112}, {441, 188}, {465, 312}, {428, 322}, {405, 278}, {387, 235}, {355, 216},
     {303, 239}, {245, 216}, {219, 232}, {197, 276}, {175, 322}, {138, 303}, {167, 189}, {219, 115}, {302, 88},
     {385, 112}},
    {{270, 174}, {332, 125}, {382, 84}, {390, 92}, {391, 163}, {410, 206}, {409, 237}, {394, 271}, {394, 350},
     {374, 343}, {326, 306}, {269, 266}, {203, 263}, {187, 252}, {186, 196}, {197, 177}, {270, 174}, {332, 125},
     {382, 84}},
    {{229, 74}, {324, 67}, {399, 69}, {476, 82}, {505, 114}, {509, 201}, {505, 289}, {477, 323}, {399, 336},
     {324, 341}, {244, 338}, {166, 323}, {135, 289}, {129, 211}, {135, 115}, {166, 82}, {244, 71}, {324, 67},
     {428, 73}},
    {{291, 88}, {312, 73}, {329, 86}, {326, 118}, {354, 134}, {367, 187}, {350, 217}, {342, 309}, {360, 331},
     {313, 327}, {268, 330}, {284, 306}, {271, 219}, {253, 185}, {267, 131}, {294, 117}, {291, 88}, {312, 73},
     {329, 86}},
    {{178, 224}, {199, 282}, {250, 326}, {322, 334}, {386, 306}, {421, 254}, {428, 191}, {404, 143}, {354, 174},
     {303, 210}, {256, 243}, {201, 276}, {178, 225}, {186, 163}, {232, 107}, {296, 86}, {358, 99}, {407, 140},
     {428, 191}},
};
const int32_t gaDecorAlternate[kDecorPoints][2] = {
    {324, 157}, {371, 152}, {366, 91},  {395, 108}, {463, 133}, {391, 217}, {405, 340}, {385, 352}, {366, 276}, {361, 330},
    {374, 337}, {356, 356}, {239, 357}, {225, 341}, {245, 320}, {246, 244}, {289, 181}, {371, 152}, {414, 54}};

// Zeroed at start, so the null curve keeps the draw functions from drawing before the first
// update.
MainDecorState gsMainDecor;

namespace {

constexpr int32_t kOne = 0x10000;
// Makes the slope factor in MainDecor_PathPoint 1 - 2 = -1. The minus sign is needed because t
// runs backwards there.
constexpr int32_t kTension = 0x20000;
constexpr int kCheatAlternate = 14;
constexpr int kOptionsItem = 4;
constexpr uint32_t kSubShapeMs = 500;
constexpr uint32_t kMorphMs = 250;
constexpr char kRingText[] = "aldusorvik";

// Test aid: SKARVOLD_STILL_DECORATIONS=1 holds the ring and the flag still, so pictures of
// the menus do not depend on when they were taken.
bool Still() {
  // The variable is read once, on the first call, so changing it while the program runs has no
  // effect.
  static const bool still = [] {
    const char* v = std::getenv("SKARVOLD_STILL_DECORATIONS");
    return v && std::strcmp(v, "1") == 0;
  }();
  return still;
}

int ScreenW() { return FrontEnd_ScreenWidth(); }
int ScreenH() { return FrontEnd_ScreenHeight(); }

// The item id under a main-menu cursor, -1 for none.
int ItemIdAt(int cursor) {
  const Menu* menu = FrontEnd_GetMainMenu();
  if (!menu || cursor < 0 || cursor >= menu->itemCount) return -1;
  return menu->items[cursor].itemId;
}

// Items 5 and 6 sit at shapes 7 and 8 because the options item takes up 4 to 6. Other ids, -1
// included, fall back to shape 0, so the result is a valid index as long as subShape is 0 to 2.
int ShapeOfItem(int itemId, int subShape) {
  if (itemId >= 0 && itemId <= 3) return itemId;
  if (itemId == kOptionsItem) return 4 + subShape;
  if (itemId == 5) return 7;
  if (itemId == 6) return 8;
  return 0;
}

// The unsigned difference stays right when the clock wraps. 1200 ms after the change gives 1200 /
// 500 = 2; at 1500 ms it is back at 0.
int SubShapeAt(uint32_t now, uint32_t changed) { return static_cast<int>(((now - changed) / kSubShapeMs) % 3); }

// Screen point of a curve position: the whole pixel, and the fraction for the queue.
void ScreenPoint(const int32_t (*curve)[2], int32_t position, int32_t whole[2], int32_t fraction[2]) {
  int32_t p[2];
  MainDecor_PathPoint(curve, position, p);
  // 640 units in 16.16 times a screen width overflows 32 bits, hence the 64-bit product. The shift
  // below rounds down and the mask keeps the rest, so whole and fraction also add up for negative
  // points.
  const int64_t sx = static_cast<int64_t>(ScreenW()) * p[0] / 640;
  const int64_t sy = static_cast<int64_t>(ScreenH()) * p[1] / 480;
  whole[0] = static_cast<int32_t>(sx >> 16);
  whole[1] = static_cast<int32_t>(sy >> 16);
  fraction[0] = static_cast<int32_t>(sx & 0xFFFF);
  fraction[1] = static_cast<int32_t>(sy & 0xFFFF);
}

void QueueDot(int slot, int x, int y, uint32_t rgba) {
  const TextureSurface* dot = FrontEnd_GetDotTexture(slot);
  if (!dot) return;
  const Draw2DRect source{0, 0, dot->width, dot->height};
  const Draw2DRect dest{x - 2, y + 3, dot->width, dot->height};
  Draw2D_QueueSprite(&source, &dest, dot, 1, 0, nullptr, nullptr, rgba, 0);
}

// Entry 0 is the newest, so the loop begins at the tail and queues the head last. Both fading
// rules stay within a byte, which lets alpha be or-ed into white: 15 entries with step 17 end at
// 255 - 238 = 17, and 10 entries by fraction at 255 - 229 = 26.
void DrawTrail(const int32_t* entries, int count, int alphaStep, bool stepIsFraction) {
  const int32_t(*curve)[2] = gsMainDecor.curve;
  if (!curve) return;
  for (int k = count - 1; k >= 0; --k) {
    int32_t whole[2], fraction[2];
    ScreenPoint(curve, entries[k], whole, fraction);
    const int alpha = stepIsFraction ? 255 - (255 * k) / count : 255 - alphaStep * k;
    Draw2D_SetNextSpriteFraction(fraction[0], fraction[1]);
    // 4 * k / count spreads dot slots 0 to 3 along the trail: with 10 entries, k = 0 to 2 use slot
    // 0, and 8 and 9 use slot 3.
    QueueDot(4 * k / count, whole[0], whole[1], 0xFFFFFF00u | static_cast<uint32_t>(alpha));
  }
}

}  // namespace

int32_t FrontEnd_RippleSine(FxPoint centre, int32_t x, int32_t y, uint32_t phase, int32_t wavelength) {
  const int64_t dx = static_cast<int64_t>(x) - centre.x;
  const int64_t dy = static_cast<int64_t>(y) - centre.y;
  const uint32_t sum = static_cast<uint32_t>(((dx * dx) >> 16) + ((dy * dy) >> 16));
  const int64_t d = sum ? Math_TableSqrt(sum) : 0;
  // Guards the remainder and the division below against a wavelength of 0; the result then follows
  // the phase alone, whatever the distance.
  if (wavelength <= 0) return gaSineTable[phase & 4095];
  const int64_t h = ((d % wavelength) * 65536) / wavelength;
  return gaSineTable[(h + phase) & 4095];
}

void FrontEnd_FlagWavePhases(uint32_t clock, uint32_t phases[2]) {
  // Counting down makes the phases fall with time, so the waves run away from their centre. One
  // tick is 0x6000 / 8 / 45, about 68.3 table entries, so the first wave goes round the 4096
  // entries in 60 ticks and the second, at half the rate, in 120.
  const uint32_t n = -(clock + 1u);
  phases[0] = ((n * 0x6000u) >> 3) / 45 & 0xFFFF;
  phases[1] = ((n * 0x3000u) >> 3) / 45 & 0xFFFF;
}

FlagCell FrontEnd_FlagCell(int x, int y, uint32_t phase1, uint32_t phase2, const uint8_t colour[4]) {
  const int32_t w = ScreenW() > 0 ? ScreenW() : 640;
  const int32_t u = static_cast<int32_t>((static_cast<int64_t>(x) * 65536) / w);
  // The height is divided by the width too, so a pixel counts the same on both axes and the waves
  // are round.
  const int32_t v = static_cast<int32_t>((static_cast<int64_t>(y) * 65536) / w);
  const int32_t s1 = FrontEnd_RippleSine(FxPoint{0, 0}, u, v, phase1, 2 * kOne);
  const int32_t s2 = FrontEnd_RippleSine(FxPoint{w, 0}, u, v, phase2, 20 * kOne);
  FlagCell cell{};
  // The mean of the two sines times 3, in whole pixels: both at 0x10000 give 3, both at -0x10000
  // give -3.
  cell.shift = static_cast<int32_t>((static_cast<int64_t>((s1 + s2) / 2) * 3 * 65536) >> 32);
  // Brightness from 0.5 to 1: both sines at 0x10000 give 0x4000 + 0xC000 = 0x10000, both at
  // -0x10000 give 0x8000. It does not pass 1, so the products fit in a byte.
  const int32_t f = (s1 + s2) / 8 + 0xC000;
  for (int i = 0; i < 3; ++i) cell.rgba[i] = static_cast<uint8_t>((colour[i] * f) >> 16);
  cell.rgba[3] = colour[3];
  return cell;
}

void FrontEnd_DrawRippleBackdrop(int32_t x0, int32_t y0, const uint8_t* picture) {
  const TextureSurface* texture = FrontEnd_GetMenuTexture(0);
  if (!picture || !texture) return;
  Gfx_UsePixelExactCopy(texture->texture);
  uint32_t phases[2];
  // Taken once per call, so that the cells all show the same moment of the wave.
  FrontEnd_FlagWavePhases(Still() ? 0 : Host_GetGameClock(), phases);
  const int stepX = ScreenW() * 18 / 640, stepY = ScreenH() * 18 / 480;
  const Draw2DRect source{0, 0, texture->width, texture->height};
  for (int c = 0; c < kFlagColumns; ++c) {
    for (int r = 0; r < kFlagRows; ++r) {
      const int16_t x = static_cast<int16_t>(x0 + c * stepX);
      const int16_t y = static_cast<int16_t>(y0 + r * stepY);
      // The picture is stored row by row although the loops go by column. The mask keeps any byte
      // inside the 16 palette entries.
      const FlagCell cell = FrontEnd_FlagCell(x, y, phases[0], phases[1], gaFlagPalette[picture[r * kFlagColumns + c] & 15]);
      const Draw2DRect dest{x - cell.shift, y - cell.shift, texture->width, texture->height};
      const uint32_t rgba = static_cast<uint32_t>(cell.rgba[0]) << 24 | static_cast<uint32_t>(cell.rgba[1]) << 16 |
                            static_cast<uint32_t>(cell.rgba[2]) << 8 | cell.rgba[3];
      Draw2D_QueueSprite(&source, &dest, texture, 1, 0, nullptr, nullptr, rgba, 0);
    }
  }
}

// ---- The main menu's ring ----

void MainDecor_PathPoint(const int32_t (*curve)[2], int32_t a, int32_t out[2]) {
  // The ends are answered directly: a = 0x10000 would give segment 16, and the code below would
  // read point 19, past the array.
  if (a >= kOne || a <= 0) {
    const int point = a >= kOne ? 17 : 1;
    out[0] = curve[point][0] * kOne;
    out[1] = curve[point][1] * kOne;
    return;
  }
  const int s = a >> 12;
  // Within a segment t falls from 1 to 0 as a rises, so the curve leaves point s + 1 and nears
  // point s + 2. For example, a = 0x0800 is segment 0 with t = 0x8000, or 0.5.
  const int64_t t = static_cast<int64_t>(s + 1) * kOne - 16 * static_cast<int64_t>(a);
  const int64_t t2 = (t * t) >> 16;
  const int64_t t3 = (t2 * t) >> 16;
  const int64_t k = kOne - kTension;
  for (int axis = 0; axis < 2; ++axis) {
    const int64_t p0 = curve[s][axis], p1 = curve[s + 1][axis], p2 = curve[s + 2][axis], p3 = curve[s + 3][axis];
    const int64_t m1 = (p2 - p0) * k / 2;
    const int64_t m2 = (p3 - p1) * k / 2;
    // A cubic Hermite blend whose slopes are half of p2 - p0 and half of p3 - p1, so neighbouring
    // segments join smoothly. For the first shape at a = 0x0800, x values 216, 260, 307 and 349
    // give 283.5 from the points, plus 5.6875 and -5.5625 from the slopes: 283.625.
    const int64_t v = p2 * (2 * t3 - 3 * t2 + kOne) + p1 * (3 * t2 - 2 * t3) + ((m1 * (t3 - t2)) >> 16) +
                      ((m2 * (t - 2 * t2 + t3)) >> 16);
    out[axis] = static_cast<int32_t>(v);
  }
}

// -100 becomes 65436 and 0x10005 becomes 5. A negative whole multiple gives 0x10000 instead of 0,
// which MainDecor_PathPoint takes as the end of the curve.
int32_t MainDecor_WrapPosition(int32_t r) { return r < 0 ? kOne - ((-r) & 0xFFFF) : r & 0xFFFF; }

int32_t MainDecor_Advance(int32_t speed) {
  if (Still()) return 0;
  // The first step after a reset has no earlier time to measure from and counts as 20 ms, since
  // 1310 is 0.02 in 16.16.
  if (gsMainDecor.lastStep < 0) return static_cast<int32_t>((static_cast<int64_t>(speed) * 1310) >> 16);
  const int64_t d = static_cast<int64_t>(gsMainDecor.stepTime) - gsMainDecor.lastStep;
  const int64_t s = (d * 65536) / 1000;
  return static_cast<int32_t>((s * speed) >> 16);
}

void MainDecor_Reset() {
  MainDecorState& m = gsMainDecor;
  // Letters 100 to 199 start one lap ahead, so the first update wraps letter i + 100 onto letter
  // i, with the same character because the text repeats every 10.
  for (int i = 0; i < kDecorLetters; ++i) m.letters[i] = (i * kOne) / 100;
  for (int32_t& e : m.comet) e = 0;
  for (int j = 0; j < kDecorComets; ++j) {
    m.speeds[j] = 0;
    // A trail's entries start at one point and stretch out with the updates. Comet j starts at j /
    // 24 of the curve: a quarter, split six ways.
    for (int32_t& e : m.comets[j]) e = (j * 0x4000) / 6;
  }
  // A frame time widened to 64 bits is never negative, so -1 cannot be mistaken for one.
  m.lastStep = -1;
  const MainMenuHighlight* h = FrontEnd_GetMainHighlight();
  const uint32_t now = FrontEnd_GetFrameTime();
  const int id = ItemIdAt(h->current);
  if (id == kOptionsItem) m.subShape = SubShapeAt(now, h->changed);
  m.target = ShapeOfItem(id, m.subShape);
}

namespace {

void StepCurve(uint32_t now) {
  MainDecorState& m = gsMainDecor;
  if (GameInfo_IsCheatOn(kCheatAlternate)) {
    m.curve = gaDecorAlternate;
    return;
  }
  // There is nothing to morph from yet, so the first curve is the target that MainDecor_Reset
  // worked out.
  if (!m.curveSet) {
    m.curveSet = 1;
    m.curve = gaDecorShapes[m.target];
    return;
  }
  const MainMenuHighlight* h = FrontEnd_GetMainHighlight();
  const int id = ItemIdAt(h->current);
  const uint32_t since = now - h->changed;
  m.target = ShapeOfItem(id, m.subShape);
  // Outside the options item subShape keeps its last value, which is where the morph to the next
  // item starts.
  if (id == kOptionsItem) m.subShape = SubShapeAt(now, h->changed);
  int source;
  const int previous = ItemIdAt(h->previous);
  if (previous < 0) {
    source = m.target;
  } else if (id == kOptionsItem && since > kMorphMs) {
    const uint32_t c = (since / kSubShapeMs) % 3;
    // After its first morph the options item moves on from its own preceding shape: c = 1 from 4,
    // c = 2 from 5, and c = 0 wraps round to 6.
    source = c != 0 ? static_cast<int>(c) + 3 : 6;
  } else {
    source = ShapeOfItem(previous, m.subShape);
  }
  const uint32_t e = id == kOptionsItem ? since % kSubShapeMs : since;
  // The options item morphs for the first 250 ms of each 500 and then rests. At e = 250, f is
  // exactly 0x10000 and the buffer equals the target, so the switch to the table's shape does not
  // jump.
  if (e < kMorphMs + 1) {
    const int64_t f = static_cast<int64_t>(e) * kOne / kMorphMs;
    for (int i = 0; i < kDecorPoints; ++i)
      for (int axis = 0; axis < 2; ++axis) {
        const int64_t from = gaDecorShapes[source][i][axis];
        const int64_t diff = (gaDecorShapes[m.target][i][axis] - from) * kOne;
        // Both factors are 16.16, hence the shift by 32. Half way from shape 0 to shape 1 the
        // first x is 216 + 320 / 2 = 376.
        m.morph[i][axis] = static_cast<int32_t>(from + ((f * diff) >> 32));
      }
    m.curve = m.morph;
  } else {
    m.curve = gaDecorShapes[m.target];
  }
}

void MoveTrail(int32_t* entries, int count, int32_t distance) {
  // Runs from the tail so that each entry takes its neighbour's old position; the other direction
  // would copy the head through the whole trail.
  for (int k = count - 1; k > 0; --k) entries[k] = entries[k - 1];
  entries[0] = MainDecor_WrapPosition(entries[0] - distance);
}

}  // namespace

void MainDecor_Update() {
  MainDecorState& m = gsMainDecor;
  const uint32_t now = FrontEnd_GetFrameTime();
  // Must be set before the first MainDecor_Advance, which measures from lastStep to this time.
  m.stepTime = now;
  const int32_t a = MainDecor_Advance(3276);
  for (int32_t& p : m.letters) p = MainDecor_WrapPosition(p - a);
  StepCurve(now);
  MoveTrail(m.comet, kDecorCometTrail, MainDecor_Advance(4915));
  const int32_t c = MainDecor_Advance(13107);
  for (int j = 0; j < kDecorComets; ++j) {
    // The factor drifts by up to 0.05 per update. A reset leaves it at 0, which the lower limit
    // lifts to 0.5 at once.
    int32_t g = m.speeds[j] + ((Util_Random() % 101) - 50) * kOne / 1000;
    if (g > 0x18000) g = 0x18000;
    if (g <= 0x8000) g = 0x8000;
    m.speeds[j] = g;
    MoveTrail(m.comets[j], kDecorCometsTrail, static_cast<int32_t>((static_cast<int64_t>(c) * g) >> 16));
  }
  // Written last, so that the three MainDecor_Advance calls above measure the same step.
  m.lastStep = static_cast<int64_t>(now);
}

void MainDecor_DrawLetters() {
  const int32_t(*curve)[2] = gsMainDecor.curve;
  if (!curve) return;
  Font_Select(0, 0xFFFFFF80u);
  for (int i = 0; i < kDecorLetters; ++i) {
    int32_t whole[2], fraction[2];
    ScreenPoint(curve, gsMainDecor.letters[i], whole, fraction);
    // Applies to the next sprite, so it has to come right before its glyph.
    Draw2D_SetNextSpriteFraction(fraction[0], fraction[1]);
    Font_DrawGlyph(kRingText[i % 10], whole[0], whole[1]);
  }
}

void MainDecor_DrawComet() {
  // Only the drawing depends on the item; MainDecor_Update moves the trail whether it is shown or
  // not.
  if (ItemIdAt(FrontEnd_GetMainHighlight()->current) != 1) return;
  DrawTrail(gsMainDecor.comet, kDecorCometTrail, 17, false);
}

void MainDecor_DrawComets() {
  if (ItemIdAt(FrontEnd_GetMainHighlight()->current) != 2) return;
  for (const auto& trail : gsMainDecor.comets) DrawTrail(trail, kDecorCometsTrail, 0, true);
}
