// The stage's two environment palettes, one for its start and one for its end: each is
// blended from the horizon files around its time of day and between the two weather
// looks of its weather kind, then adjusted for the weather (cloud alpha and fog).
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/gameinfo.h"
#include "core/session.h"
#include "core/weather.h"
#include "fx/fx.h"

namespace {

// Mixes raw horizon images into two palettes held in gsSkyPalettes. Sky_BuildStagePalettes fills
// both slots through Sky_BuildPalette, which takes the looks from the stage weather and leaves the
// mixing to Sky_BlendHorizons. Sky_AdjustPalettes then edits the slots in place and does nothing
// unless both were built. The pointers handed out lead into these slots, so they see the
// adjustments and any later build or reset.
constexpr int kTimes = 12;
// Clock times as hhmm. They must stay in ascending order for the search in Sky_BlendHorizons, and
// an entry's position is also its column in the image list.
constexpr uint16_t kTimeTable[kTimes] = {500, 600, 800, 1000, 1200, 1500, 1700, 1800, 1900, 2000, 2200, 2400};

struct WeatherLooks {
  uint8_t lookA, lookB;
  // The share of lookB: 0 is all lookA, 65536 all lookB.
  int32_t lookBlend;  // 16.16
  int32_t fogDensity;  // 16.16
};
// Indexed by weather kind. Kind 4, for example, is half look 1 and half look 2 with a fog density
// of 0.5.
constexpr WeatherLooks kWeatherLooks[9] = {
    {0, 0, 0, 0},         {0, 0, 0, 0},         {0, 1, 65536, 0},     {1, 2, 0, 26214},     {1, 2, 32768, 32768},
    {1, 2, 65536, 39321}, {1, 3, 0, 26214},     {1, 3, 32768, 32768}, {1, 3, 65536, 39321},
};

// Byte offsets into the palette; the two fog distances are 32-bit 16.16 values, the cloud alpha a
// single byte.
constexpr size_t kFogStart = 20, kFogEnd = 24, kCloudAlpha = 47;

struct SkyPalettes {
  EnvironmentPalette slot[2];  // start, end
  bool built[2];
};
SkyPalettes gsSkyPalettes{};

// Assembled byte by byte, lowest first, so neither alignment nor the host's byte order matters.
int32_t Get32(const EnvironmentPalette& p, size_t at) {
  return static_cast<int32_t>(static_cast<uint32_t>(p.bytes[at]) | static_cast<uint32_t>(p.bytes[at + 1]) << 8 |
                              static_cast<uint32_t>(p.bytes[at + 2]) << 16 |
                              static_cast<uint32_t>(p.bytes[at + 3]) << 24);
}

void Put32(EnvironmentPalette* p, size_t at, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int b = 0; b < 4; ++b) p->bytes[at + b] = static_cast<uint8_t>(v >> (8 * b));
}

// The result is within 0 to 8 whatever the session holds, so it can index kWeatherLooks directly.
int WeatherKind(int end) {
  const int32_t* pair = Session_GetStageWeather(Session_GetStage());
  const int32_t kind = pair ? pair[end ? 1 : 0] : 0;
  return kind >= 0 && kind <= 8 ? kind : 0;
}

// Needed because hhmm values are not evenly spaced: 1530 becomes 15 * 60 + 30 = 930.
int Minutes(int hhmm) { return hhmm / 100 * 60 + hhmm % 100; }

// Must hold before Read is called, which copies a whole palette without checking the size.
bool Present(const uint8_t* const images[kHorizonImages], const uint32_t sizes[kHorizonImages], int i) {
  return images[i] && sizes[i] >= sizeof(EnvironmentPalette);
}

EnvironmentPalette Read(const uint8_t* image) {
  EnvironmentPalette p;
  std::memcpy(p.bytes, image, sizeof p.bytes);
  return p;
}

bool HasFog(const EnvironmentPalette& p) { return Get32(p, kFogStart) != 0 || Get32(p, kFogEnd) != 0; }

}  // namespace

// A fraction of 65536 gives a, 0 gives b. With a = 200, b = 100 and 32768 the result is 150; the
// shift rounds down.
uint8_t Sky_BlendByte(uint8_t a, uint8_t b, int32_t fraction) {
  // 32-bit product, arithmetic shift, as the palettes were always blended.
  const int32_t v = static_cast<int32_t>((static_cast<uint32_t>(b) << 16) +
                                         static_cast<uint32_t>(fraction * (static_cast<int32_t>(a) - b))) >> 16;
  if (v >= 255) return 255;
  return static_cast<uint8_t>(v);
}

void Sky_SetPaletteFog(EnvironmentPalette* p, int kind) {
  if (!p) return;
  if (kind < 0 || kind > 8) kind = 0;
  // Zero at both ends means no fog to HasFog, and that is what remains for kinds with density 0.
  // The fog from the horizon files is always dropped here.
  Put32(p, kFogStart, 0);
  Put32(p, kFogEnd, 0);
  const uint32_t* mist = Session_GetWeatherRangeLow(Session_GetStage());
  // Mist on the stage overrides the weather kind with fog from 15.0 to 80.0.
  if (mist && *mist != 0) {
    Put32(p, kFogStart, 15 << 16);
    Put32(p, kFogEnd, 80 << 16);
    return;
  }
  const int32_t d = kWeatherLooks[kind].fogDensity;
  if (d == 0) return;
  const int64_t distance = static_cast<int64_t>(GameInfo_GetDrawDistance()) * 50 + 100;
  // Distance divided by density, in 16.16. A draw distance of 10 gives 600, and density 0.5 puts
  // the fog end at 1200.0; the start stays 0.
  Put32(p, kFogEnd, static_cast<int32_t>((distance << 32) / d));
}

// a is the weight of y. The first 28 bytes are seven 32-bit values and must be blended whole,
// since blending their bytes apart would lose the carries; the rest blends byte by byte.
EnvironmentPalette Sky_BlendPalettes(const EnvironmentPalette& x, const EnvironmentPalette& y, int32_t a) {
  EnvironmentPalette out = x;
  for (size_t i = 28; i < sizeof out.bytes; ++i) out.bytes[i] = Sky_BlendByte(y.bytes[i], x.bytes[i], a);
  for (size_t at = 0; at <= 24; at += 4) {
    const int64_t dx = static_cast<int64_t>(Get32(y, at)) - Get32(x, at);
    Put32(&out, at, static_cast<int32_t>(Get32(x, at) + ((a * dx) >> 16)));
  }
  return out;
}

// The index is look * 12 + time, so image 17 is look 1, time 5: "1500CLO.hor". An index out of
// range returns null and leaves out unwritten.
const char* Sky_HorizonName(int image, char* out, size_t size) {
  static const char* const kLooks[4] = {"", "CLO", "STO", "BLI"};
  if (image < 0 || image >= kHorizonImages) return nullptr;
  std::snprintf(out, size, "%04u%s.hor", static_cast<unsigned>(kTimeTable[image % kTimes]), kLooks[image / kTimes]);
  return out;
}

HorizonBuild Sky_BlendHorizons(int hhmm, int lookA, int lookB, int32_t lookBlend,
                               const uint8_t* const images[kHorizonImages], const uint32_t sizes[kHorizonImages],
                               EnvironmentPalette* out, int* missing) {
  const auto b = static_cast<uint16_t>(hhmm);
  int n = 0;
  while (n < kTimes && kTimeTable[n] < b) ++n;
  if (n == kTimes) return HorizonBuild::kLateTime;
  if (b % 100 >= 60) return HorizonBuild::kBadMinutes;
  // Up to 0500 the earlier neighbour is the 2400 image, counted as minute 0 of the day.
  const int p = n == 0 ? kTimes - 1 : n - 1;
  const int m0 = n == 0 ? 0 : Minutes(kTimeTable[p]);
  const int prevA = lookA * kTimes + p, prevB = lookB * kTimes + p;
  const int nextA = lookA * kTimes + n, nextB = lookB * kTimes + n;
  // All four images are required, even one whose weight would be zero; missing receives the first
  // one absent.
  for (int i : {prevA, prevB, nextA, nextB}) {
    if (Present(images, sizes, i)) continue;
    if (missing) *missing = i;
    return HorizonBuild::kMissingImage;
  }
  // At 0930, between 0800 and 1000, this is 90 of 120 minutes, or 49152. An exact table time gives
  // 65536, the later image alone.
  int32_t f = static_cast<int32_t>((static_cast<int64_t>(Minutes(b) - m0) << 16) / (Minutes(kTimeTable[n]) - m0));
  if (f < 0) f = 0;
  if (f > 65536) f = 65536;
  const EnvironmentPalette prev = Sky_BlendPalettes(Read(images[prevA]), Read(images[prevB]), lookBlend);
  const EnvironmentPalette next = Sky_BlendPalettes(Read(images[nextA]), Read(images[nextB]), lookBlend);
  *out = Sky_BlendPalettes(prev, next, f);
  return HorizonBuild::kBuilt;
}

void Sky_GetWeatherLooks(int kind, int* lookA, int* lookB, int32_t* lookBlend) {
  const WeatherLooks& k = kWeatherLooks[kind >= 0 && kind <= 8 ? kind : 0];
  *lookA = k.lookA;
  *lookB = k.lookB;
  *lookBlend = k.lookBlend;
}

const EnvironmentPalette* Sky_BuildPalette(int hhmm, int end, const uint8_t* const images[kHorizonImages],
                                           const uint32_t sizes[kHorizonImages]) {
  const int which = end ? 1 : 0;
  // Cleared before the attempt, so after a failure Sky_GetPalette returns null rather than an
  // older palette.
  gsSkyPalettes.built[which] = false;
  const WeatherLooks& k = kWeatherLooks[WeatherKind(end)];
  if (Sky_BlendHorizons(hhmm, k.lookA, k.lookB, k.lookBlend, images, sizes, &gsSkyPalettes.slot[which], nullptr) !=
      HorizonBuild::kBuilt)
    return nullptr;
  gsSkyPalettes.built[which] = true;
  return &gsSkyPalettes.slot[which];
}

// 255 is clear and 0 is full fog at the draw distance. With a draw distance of 10 (600.0) and fog
// from 0 to 1200.0, the fraction is one half and the result 128.
uint8_t Sky_FogByte(int32_t fogStart, int32_t fogEnd, int drawDistance) {
  const int64_t v = (static_cast<int64_t>(drawDistance) * 50 + 100) << 16;
  if (v < fogStart) return 255;
  if (v > fogEnd) return 0;
  // Here fogStart <= v <= fogEnd, so equal ends leave a fraction of 0.
  const int64_t f = fogEnd == fogStart ? v - fogStart : ((v - fogStart) << 16) / (static_cast<int64_t>(fogEnd) - fogStart);
  return static_cast<uint8_t>(255 - ((255 * f) >> 16));
}

void Sky_BuildStagePalettes(int startTime, int endTime, const uint8_t* const images[kHorizonImages],
                            const uint32_t sizes[kHorizonImages], const EnvironmentPalette** start,
                            const EnvironmentPalette** end) {
  *start = Sky_BuildPalette(startTime, 0, images, sizes);
  *end = Sky_BuildPalette(endTime, 1, images, sizes);
}

void Sky_AdjustPalettes() {
  if (!gsSkyPalettes.built[0] || !gsSkyPalettes.built[1]) return;
  EnvironmentPalette& s = gsSkyPalettes.slot[0];
  EnvironmentPalette& e = gsSkyPalettes.slot[1];
  const int ks = WeatherKind(0), ke = WeatherKind(1);
  // Only an end with kind 1 has its alpha changed, and the other end picks the value: 200 beside
  // kind 0 or 1, 50 beside anything heavier.
  if (ks == 1) {
    if (ke == 0 || ke == 1) {
      s.bytes[kCloudAlpha] = 200;
      if (ke == 1) e.bytes[kCloudAlpha] = 200;
    } else {
      s.bytes[kCloudAlpha] = 50;
    }
  } else if (ke == 1) {
    e.bytes[kCloudAlpha] = ks == 0 ? 200 : 50;
  }
  // Both fogs must be set before the comparison below, which looks for an end left without any.
  Sky_SetPaletteFog(&s, ks);
  Sky_SetPaletteFog(&e, ke);
  // A palette without fog takes the other's end distance at both ends: fog sets in
  // gradually along the stage.
  if (!HasFog(s) && HasFog(e)) {
    Put32(&s, kFogStart, Get32(e, kFogEnd));
    Put32(&s, kFogEnd, Get32(e, kFogEnd));
  } else if (!HasFog(e) && HasFog(s)) {
    Put32(&e, kFogStart, Get32(s, kFogEnd));
    Put32(&e, kFogEnd, Get32(s, kFogEnd));
  }
}

const EnvironmentPalette* Sky_GetPalette(int end) {
  const int which = end ? 1 : 0;
  return gsSkyPalettes.built[which] ? &gsSkyPalettes.slot[which] : nullptr;
}

// Pointers handed out earlier still lead to the slots, which now hold zeros.
void Sky_ResetPalettes() { gsSkyPalettes = SkyPalettes{}; }
