// Mud on the player's car: the wheels throw splats at the regions of the body-dirt
// texture, each region taking splats at a rate and up to a cap by its area, and the
// queued splats are stamped into one quarter of the texture per frame. Beside it the
// per-player dirt counters of the four wheel zones kept in the player's statistics.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "car/car.h"
#include "car/car_records.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/session.h"
#include "core/weather.h"
#include "fx/fx.h"
#include "gfx/device/device.h"
#include "host/util.h"
#include "race/race.h"
#include "render/render.h"

namespace {

// Turns wheel spin on soft ground into mud texels on the car's body texture. Each update emits
// from the wheels, an emission aims splats at regions, and a region's accumulator decides which of
// them enter the queue; painting then empties that queue into one locked quarter of the texture.
// All of this shares gsDirt, which has to be reset before regions are added, because the rates
// depend on the texture width found by the reset. The dirt counters in the player's statistics are
// separate and touch none of that state.
constexpr uint8_t kMud[4] = {47, 39, 20, 192};
constexpr int32_t kMph30 = 30 * kFxOne;

// 4 x 4 stamps, [i * 4 + j], i across.
constexpr uint8_t kSmallMasks[4][16] = {
    {1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0},
    {0, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 1, 1, 0},
    {1, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0},
};
// 16 x 16 blots: word i, its top bit j = 0.
constexpr uint16_t kLargeMasks[4][16] = {
    {0x0080, 0x4000, 0x7440, 0x7000, 0x3998, 0x007A, 0x30FC, 0x0830, 0x040E, 0x0780, 0x27E4, 0x2470, 0x10FE,
     0x42FC, 0x001A, 0x4000},
    {0x0040, 0x0622, 0x0542, 0x24F8, 0x0C52, 0x17FC, 0x0FF8, 0x1FFE, 0x0FFE, 0x27FC, 0x0EFC, 0x23F8, 0x57F6,
     0x759C, 0x403E, 0x8000},
    {0x0000, 0x0700, 0x2700, 0x17D0, 0x1FF0, 0x0FE0, 0x0FDC, 0x07F8, 0x0CF0, 0x01E0, 0x6160, 0xE246, 0x7E16,
     0x5C17, 0x1008, 0x0008},
    {0x0220, 0x0600, 0x1800, 0x4780, 0x7F40, 0x1F60, 0x1FE0, 0x4F80, 0x0120, 0x19C0, 0x2F80, 0x0380, 0x0000,
     0x0100, 0x4000, 0x0000},
};

// Regions 0 and 1 belong to wheels 0 and 1, and all from 2 up are shared by wheels 2 and 3. Only
// texture[0] is painted and only width[0] sets the rates. The texture pointers are borrowed from
// the device's slots.
struct DirtState {
  DirtRegion regions[kDirtRegions];
  int count;
  TextureSurface* texture[2];
  int32_t width[2];
  uint8_t mirror;
  uint8_t painted;
  int quarter;
  DirtSplat queue[kDirtQueue];
  int32_t queued;
  int32_t wheelEmissions[4];
};
DirtState gsDirt{};

// The name has "BODF" and exactly four more characters at its end ("...BODF.tga").
bool IsBodyDirtName(const char* name) {
  // The length is bounded by the array's size, so a name that fills it without a terminator is not
  // read past its end.
  const size_t n = strnlen(name, sizeof(TextureSurface::name));
  if (n < 8) return false;
  const char* at = name + n - 8;
  for (int i = 0; i < 4; ++i)
    if (std::toupper(static_cast<unsigned char>(at[i])) != "BODF"[i]) return false;
  return true;
}

TextureSurface* FindBodyDirtTexture() {
  if (!gpDeviceResources) return nullptr;
  for (TextureSurface* t : gpDeviceResources->textureSlots)
    if (t && IsBodyDirtName(t->name)) return t;
  return nullptr;
}

int32_t Random16(int32_t modulus) { return modulus > 0 ? Util_Random() % modulus : 0; }

// (random mod 17 - 8) / (random mod 3 + 1) as signed bytes.
int32_t Jitter() {
  // Integer division truncates toward zero, which favours small offsets: a draw of 13 gives 5, and
  // 5 / 2 is 2.
  const auto n = static_cast<int8_t>(Util_Random() % 17 - 8);
  const auto d = static_cast<int8_t>(Util_Random() % 3 + 1);
  return n / d;
}

}  // namespace

void Fx_ResetDirt(const void*, int index, int layout) {
  Fx_ClearDirt();
  gsDirt.count = 0;
  gsDirt.mirror = layout == 0 ? 1 : 0;
  if (index != 0 && index != 1) return;
  // When no texture is found the earlier pointer stays, and the width is read again from it.
  if (TextureSurface* t = FindBodyDirtTexture()) gsDirt.texture[index] = t;
  if (gsDirt.texture[index]) gsDirt.width[index] = gsDirt.texture[index]->width;
}

// A null or empty rectangle still takes a slot, left disabled, so the regions after it keep their
// numbers. The rates are then worked out afresh for all regions, since the new one may be the
// largest.
void Fx_AddDirtRegion(const int16_t* rect) {
  if (gsDirt.count < kDirtRegions) {
    DirtRegion& r = gsDirt.regions[gsDirt.count++];
    r = DirtRegion{};
    if (rect && rect[2] > 0 && rect[3] > 0) {
      r.x = rect[0], r.y = rect[1], r.width = rect[2], r.height = rect[3];
      r.enabled = 1;
    }
  }
  Fx_RecomputeDirtRates();
}

// The largest region gets a factor of 2.0, others their share by area. With a texture 64 wide the
// largest has rate 128 and cap 60000, and one of half its area has 64 and 30000. Accumulators and
// splat counts start again from zero.
void Fx_RecomputeDirtRates() {
  int64_t largest = 0;
  for (int i = 0; i < gsDirt.count; ++i) {
    const int64_t area = int64_t{gsDirt.regions[i].width} * gsDirt.regions[i].height;
    if (area > largest) largest = area;
  }
  const int64_t even = largest & ~int64_t{1};
  for (int i = 0; i < gsDirt.count; ++i) {
    DirtRegion& r = gsDirt.regions[i];
    const int64_t area = int64_t{r.width} * r.height;
    // 2 x area / largest in 16.16; an empty set of regions gives every one nothing.
    const int64_t g = even > 0 ? (area << 32) / (even << 15) : 0;
    r.rate = static_cast<uint16_t>((g * gsDirt.width[0]) >> 16);
    r.cap = static_cast<uint16_t>((g * 30000) >> 16);
    r.accumulator = r.splats = r.full = 0;
    // Regions from 2 up are hit by two wheels and run at half rate, but never below 1, so they
    // still fill slowly.
    if (i >= 2) r.rate = r.rate >> 1 < 2 ? 1 : static_cast<uint16_t>(r.rate >> 1);
  }
}

int Fx_GetDirtRegionCount() { return gsDirt.count; }
const DirtRegion* Fx_GetDirtRegion(int i) { return i >= 0 && i < gsDirt.count ? &gsDirt.regions[i] : nullptr; }
int Fx_GetDirtQueue(const DirtSplat** out) {
  if (out) *out = gsDirt.queue;
  return gsDirt.queued;
}
TextureSurface* Fx_GetDirtTexture(int index) { return index == 0 || index == 1 ? gsDirt.texture[index] : nullptr; }
int Fx_IsDirtPainted() { return gsDirt.painted; }

void Fx_UpdateCarDirt(const CarState* car) {
  if (!car || gsDirt.count == 0) return;
  if (Weather_GetCarLevel(car->slot) <= 0) return;
  for (int w = 0; w < 4; ++w) {
    const int surface = car->pointSurfaceIds[w];
    if (surface != 0 && surface != 3 && surface != 12 && surface != 13 && surface != 26) continue;
    const int32_t speed = Car_GetWheelSpeed(car, w, 0);
    if (speed <= kMph30) continue;
    // Speed 60 gives a level of 1.0 in 16.16. The limit of 30 above therefore matches the level of
    // 0.5 under which a front wheel throws nothing.
    Fx_EmitWheelDirt(w, speed / 60);
    Fx_EmitWheelDirt(w, speed / 60);
  }
}

void Fx_EmitWheelDirt(int wheel, int32_t level) {
  if (wheel < 0 || wheel > 3) return;
  ++gsDirt.wheelEmissions[wheel];
  if (wheel >= 2) {
    for (int i = 2; i < gsDirt.count; ++i) {
      // Drawn in two separate steps because the order in which call arguments are evaluated is not
      // fixed.
      const int32_t r1 = Util_Random(), r2 = Util_Random();
      Fx_AddDirtSplat(i, r1 * gsDirt.regions[i].width / 32767, r2 * gsDirt.regions[i].height / 32767);
    }
    return;
  }
  if (wheel >= gsDirt.count) return;
  const DirtRegion& r = gsDirt.regions[wheel];
  const int32_t w = r.width, h = r.height, f = w / 5;
  const int64_t l = level < 32768 ? 0 : (level > 98304 ? 98304 : level);
  const int64_t c = (w - 2 * f) * l;
  // 1513875 is 33 * 45875, so a spray goes on only with a reach of at least 33. For a width of 100
  // and level 65536, f is 20, c is 60 * 65536 and the reach is 85.
  if (c < 1513875) return;
  const auto reach = static_cast<int32_t>(c / 45875);
  const auto height = static_cast<int32_t>((h - 8) * l / 45875);
  const bool mirror = gsDirt.mirror != 0;
  // The mirrored layout starts from the opposite corner and reverses both directions, which is a
  // half turn of the spray.
  if (wheel == 0) {
    if (mirror)
      Fx_SprayDirt(0, f, h - 1, reach, height, 1, -1, 1274);
    else
      Fx_SprayDirt(0, w - f - 1, 1, reach, height, -1, 1, 1274);
  } else {
    if (mirror)
      Fx_SprayDirt(1, f, 1, reach, height, 1, 1, 1274);
    else
      Fx_SprayDirt(1, w - f - 1, h - 1, reach, height, -1, -1, 1274);
  }
}

void Fx_SprayDirt(int region, int32_t x0, int32_t y0, int32_t reach, int32_t height, int32_t sx, int32_t sy,
                  int32_t spread) {
  const int32_t half = spread / 2;
  const int32_t a = Random16(half);
  // The result is dropped, but the call still draws a number, so removing it would change the
  // draws that follow.
  Util_Random();
  int32_t up = height;
  if (a <= 1024) {
    const int64_t lifted = (int64_t{height} * 65536 * gaSineTable[a & 4095]) >> 16;
    up = static_cast<int32_t>(std::llabs(lifted) >> 16);
  }
  // The same draw sets distance and height, so the two are linked. With half 637, reach 85 and a =
  // 318, along is 42 and the splat lands 26 from x0 before jitter.
  const int32_t along = half > 0 ? static_cast<int32_t>(int64_t{a} * reach / half) : 0;
  const int32_t m = Random16(up + 1);
  const int32_t jx = Jitter();
  const int32_t jy = Jitter();
  Fx_AddDirtSplat(region, x0 + jx + (along - 16) * sx, y0 + sy * m + jy);
}

void Fx_AddDirtSplat(int region, int32_t x, int32_t y) {
  if (region < 0 || region >= gsDirt.count) return;
  DirtRegion& r = gsDirt.regions[region];
  // The accumulator advances before the bounds are tested, so a splat that misses the region or
  // finds the queue full still uses up its turn.
  if (!r.enabled || !Fx_StepDirtRegion(region)) return;
  // x may run past the region's width (a front spray reaches along the body), y may not.
  if (x < 0 || y < 0 || x >= 4 * r.width - 4 || y >= r.height || gsDirt.queued >= kDirtQueue) return;
  DirtSplat& s = gsDirt.queue[gsDirt.queued++];
  s.region = static_cast<int16_t>(region);
  s.x = static_cast<int16_t>(x);
  s.y = static_cast<int16_t>(y);
  s.rowsLeft = static_cast<uint8_t>(r.height - y < 4 ? r.height - y : 4);
  // Counted when queued, not when painted. The splat after the cap is still queued, and it marks
  // the region full.
  if (r.splats < r.cap)
    ++r.splats;
  else
    r.full = 1;
}

void Fx_PaintDirt() {
  if (gsDirt.count == 0 || gsDirt.queued == 0) return;
  gsDirt.quarter = (gsDirt.quarter + 1) & 3;
  TextureSurface* t = gsDirt.texture[0];
  const int32_t queued = gsDirt.queued;
  gsDirt.queued = 0;  // splats outside this quarter are lost
  if (!t) return;
  const int32_t w = t->width, h = t->height, w2 = w / 2 - 1, h2 = h / 2 - 1;
  // Bit 0 of the quarter picks the half in x and bit 1 the half in y. A width of 256 gives 0 to
  // 127 or 127 to 255.
  const int32_t x0 = gsDirt.quarter & 1 ? w2 : 0, x1 = gsDirt.quarter & 1 ? w - 1 : w2;
  const int32_t y0 = gsDirt.quarter & 2 ? h2 : 0, y1 = gsDirt.quarter & 2 ? h - 1 : h2;
  if (!Texture_LockRect(t, x0, y0, x1, y1)) return;
  const bool fine = GameInfo_GetTextureDetail() == 0;
  for (int32_t q = 0; q < queued; ++q) {
    const DirtSplat& s = gsDirt.queue[q];
    const DirtRegion& r = gsDirt.regions[s.region];
    auto px = static_cast<int16_t>(s.x + r.x), py = static_cast<int16_t>(s.y + r.y);
    const int mask = Util_Random() % 4;
    const int size = fine ? 16 : 4;
    int32_t bx = px, by = py;
    // Fine detail multiplies the position by 4 and uses the 16-texel blots: position 10 covers
    // texels 40 to 55, against 10 to 13 with the small stamps.
    if (fine) bx *= 4, by *= 4;
    for (int i = 0; i < size; ++i) {
      for (int j = 0; j < size; ++j) {
        const bool set = fine ? (kLargeMasks[mask][i] >> (15 - j)) & 1 : kSmallMasks[mask][i * 4 + j] != 0;
        const int32_t tx = bx + i, ty = by + j;
        // Only this quarter is locked, so texels outside it must be skipped, and the write below
        // takes coordinates relative to its corner.
        if (!set || tx <= x0 || tx >= x1 || ty <= y0 || ty >= y1) continue;
        Texture_WritePixel(t, tx - x0, ty - y0, kMud[0], kMud[1], kMud[2], kMud[3]);
      }
    }
    if (!gsDirt.painted) RaceTrace_Line("dirt: the body took its first mud");
    gsDirt.painted = 1;
  }
  Texture_UnlockRect(t);
}

// Reloading brings back the unpainted image. The counters are cleared with it, or full regions
// would refuse new mud.
void Fx_CleanCarDirt() {
  if (gsDirt.count == 0 || !gsDirt.painted) return;
  Texture_Reload(gsDirt.texture[0]);
  Fx_ClearDirt();
}

// Keeps the regions, their rates and caps, and the textures, so mud can be thrown again without
// set-up.
void Fx_ClearDirt() {
  for (DirtRegion& r : gsDirt.regions) r.accumulator = r.splats = r.full = 0;
  gsDirt.queued = 0;
  gsDirt.painted = 0;
  std::memset(gsDirt.wheelEmissions, 0, sizeof gsDirt.wheelEmissions);
}

// Rate 100 sums to 100, 200, 300 and lets every third splat through. The excess over 256 is
// discarded, and a rate of 256 or more passes every time.
int Fx_StepDirtRegion(int region) {
  if (region < 0 || region >= gsDirt.count) return 0;
  DirtRegion& r = gsDirt.regions[region];
  if (r.full) return 0;
  const int sum = r.accumulator + r.rate;
  r.accumulator = static_cast<uint16_t>(sum >= 256 ? 0 : sum);
  return sum >= 256 ? 1 : 0;
}

// Drops the borrowed pointers without releasing them. The regions go too, so they must be added
// again after a reset.
void Fx_ForgetDirtTextures() {
  gsDirt = DirtState{};
}

void Fx_AccumulateDirt(int player, int zone, int32_t a, int32_t b) {
  if (zone < 0 || zone > 3) return;
  const int slot = Session_GetTurnPlayer() + player;
  ProfileStats* stats = PlayerSlot_GetStats(slot);
  if (!stats) return;
  int32_t* v = stats->values;
  // The limit is tested before adding, so the last addition may carry a counter past 999.
  if (v[kDirtStatA + zone] <= 999) v[kDirtStatA + zone] += a;
  if (v[kDirtStatB + zone] <= 999) v[kDirtStatB + zone] += b;
  if (v[kDirtStatA + zone] > v[kDirtStatMaxA + zone]) v[kDirtStatMaxA + zone] = v[kDirtStatA + zone];
  if (v[kDirtStatB + zone] > v[kDirtStatMaxB + zone]) v[kDirtStatMaxB + zone] = v[kDirtStatB + zone];
  v[kDirtStatLevel + zone] = 0;
  for (int z = 0; z < 4; ++z) {
    // The B counter overrides A: A = 60 with B = 40 gives level 3, with B = 120 level 1, and with
    // B = 301 level 2.
    if (v[kDirtStatA + z] >= 51) v[kDirtStatLevel + z] = 3;
    if (v[kDirtStatB + z] >= 51) v[kDirtStatLevel + z] = v[kDirtStatB + z] < 301 ? 1 : 2;
  }
  PlayerSlot_MarkChanged(slot);
}
