// The stage's start and end environment sets, unpacked from the two palettes, and the
// per-frame sky: each view's blend between them written into the environment meshes and
// the scene, lightning flashes over it, and the views' blends placed for the frame.
#include <cstring>

#include "core/session.h"
#include "core/weather.h"
#include "fx/fx.h"
#include "fx/sky_internal.h"
#include "render/render.h"

namespace {

constexpr int32_t kOne = 65536;

// One end of the stage's environment, every value 16.16.
struct SkySet {
  // Added to the camera height when the models are placed.
  int32_t offset[3];  // sky, ground, cloud
  int32_t glowSize, fogStart, fogEnd;
  int32_t horizon[3], zenithDelta[3];  // zenith held as zenith - horizon
  int32_t sun[3], sunWeight;
  int32_t ground[3], groundWeight;
  // Alphas run from 0 to 255 in 16.16, unlike the weights, which run from 0 to 1.0.
  int32_t cloud[3], cloudAlpha;
  int32_t ambient[3];
  int32_t disc[3], discAlpha;
  int32_t light[3];
  int32_t glow[3];
  int32_t second[4];
  int32_t fog[3];
  // Comes from the stage's weather kind, not from the palette, so Sky_InitStage fills it in after
  // unpacking.
  int32_t sunFactor;
};

struct SkyFrame {
  SkySet start, end;
  // The blend the shared meshes currently show. All views use the same meshes, so a view at
  // another blend has to recompute them.
  int32_t lastBlend;
  int32_t sunFactor;
  uint8_t glowColour[4];
  int32_t glowWidth, glowHeight;  // factors of the screen size
  // -1 means no flash. While the two differ, Sky_DrawFrame recomputes.
  int16_t flashIndex, previousFlashIndex;
  int32_t fogFlag;
  bool ready;  // after the first stage set-up
};
SkyFrame gsSkyFrame{};

// Reads little-endian byte by byte, so the offset needs no alignment.
int32_t Get32(const uint8_t* p, size_t at) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[at]) | static_cast<uint32_t>(p[at + 1]) << 8 |
                              static_cast<uint32_t>(p[at + 2]) << 16 | static_cast<uint32_t>(p[at + 3]) << 24);
}

void Rgb(int32_t out[3], const uint8_t* p) {
  for (int c = 0; c < 3; ++c) out[c] = static_cast<int32_t>(p[c]) << 16;
}

// Divides by 255 rather than shifting, so that a full byte gives exactly 1.0; 128 gives 32896.
int32_t Weight(uint8_t b) { return static_cast<int32_t>(static_cast<int64_t>(b) * 65536 / 255); }

// Reads up to byte 70, so the palette must hold at least 71 bytes. Colours become 0 to 255 in
// 16.16, weights 0 to 1.0.
void Unpack(SkySet* s, const uint8_t* p) {
  for (int k = 0; k < 3; ++k) s->offset[k] = Get32(p, 4 * static_cast<size_t>(k));
  s->glowSize = Get32(p, 16);
  s->fogStart = Get32(p, 20);
  s->fogEnd = Get32(p, 24);
  Rgb(s->horizon, p + 32);
  // The difference can be negative, as with zenith 95 and horizon 188, hence a multiplication in
  // place of a left shift.
  for (int c = 0; c < 3; ++c) s->zenithDelta[c] = (static_cast<int32_t>(p[28 + c]) - p[32 + c]) * 65536;
  Rgb(s->sun, p + 36);
  s->sunWeight = Weight(p[39]);
  Rgb(s->ground, p + 40);
  s->groundWeight = Weight(p[43]);
  Rgb(s->cloud, p + 44);
  s->cloudAlpha = static_cast<int32_t>(p[47]) << 16;
  Rgb(s->ambient, p + 48);
  Rgb(s->disc, p + 52);
  s->discAlpha = static_cast<int32_t>(p[55]) << 16;
  Rgb(s->light, p + 56);
  Rgb(s->glow, p + 60);
  for (int c = 0; c < 4; ++c) s->second[c] = static_cast<int32_t>(p[64 + c]) << 16;
  Rgb(s->fog, p + 68);
}

// The environment of a stage without usable palettes.
void Defaults(SkySet* s) {
  *s = SkySet{};
  // Fog distances and fog colour stay zero from the reset above, in line with the cleared fog
  // flag.
  s->offset[0] = -5 * kOne;
  s->offset[1] = -38 * kOne;
  s->offset[2] = -13 * kOne;
  const int32_t zenith[3] = {95, 104, 255}, horizon[3] = {188, 202, 255};
  for (int c = 0; c < 3; ++c) {
    s->horizon[c] = horizon[c] << 16;
    s->zenithDelta[c] = (zenith[c] - horizon[c]) * kOne;
    s->sun[c] = s->cloud[c] = s->disc[c] = s->light[c] = s->glow[c] = 255 << 16;
    s->ground[c] = 155 << 16;
    s->ambient[c] = 200 << 16;
  }
  s->sunWeight = s->groundWeight = 32768;
  s->cloudAlpha = 100 << 16;
  s->discAlpha = 255 << 16;
  s->glowSize = 250 * kOne;
}

// Kinds up to 1 get full sun, the others about 0.1.
int32_t SunFactorOf(int kind) { return kind <= 1 ? kOne : 6553; }

// A stage without a weather table counts as kind 0 and so gets full sun.
int StageKind(int end) {
  const int32_t* kinds = Session_GetStageWeather(Session_GetStage());
  return kinds ? kinds[end] : 0;
}

// A t of 0 returns s and 65536 returns e exactly. The difference and product are 64-bit because
// either could overflow 32 bits.
struct Lerp {
  int32_t t;
  int32_t operator()(int32_t s, int32_t e) const {
    return s + static_cast<int32_t>((static_cast<int64_t>(t) * (static_cast<int64_t>(e) - s)) >> 16);
  }
};

uint8_t ByteOf(int32_t fixed) { return static_cast<uint8_t>(fixed >> 16); }

}  // namespace

// The mesh table has to be filled first, since the height offsets set further down work on its
// dome heights and ground threshold. If either palette is missing, both ends take the defaults.
// The palettes are unpacked here and their pointers are not kept.
void Sky_InitStage(const EnvironmentPalette* start, const EnvironmentPalette* end) {
  SkyFrame& f = gsSkyFrame;
  Sky_InitMeshes();
  f.flashIndex = f.previousFlashIndex = -1;
  if (start && end) {
    Unpack(&f.start, start->bytes);
    Unpack(&f.end, end->bytes);
    // One non-zero fog distance at either end is enough to turn fog on.
    f.fogFlag = f.start.fogStart || f.start.fogEnd || f.end.fogStart || f.end.fogEnd ? 1 : 0;
  } else {
    Defaults(&f.start);
    Defaults(&f.end);
    f.fogFlag = 0;
  }
  f.start.sunFactor = SunFactorOf(StageKind(0));
  f.end.sunFactor = SunFactorOf(StageKind(1));
  Sky_SetHeightOffsets(f.start.offset[0], f.start.offset[1], f.start.offset[2]);
  Sky_SetVerticalScale(kOne);
  // Lies outside the range 0 to 1.0, so on a stage whose sky changes the first drawn frame sees a
  // new blend.
  f.lastBlend = -kOne;
  f.ready = true;
  Sky_SetStageFog(f.fogFlag);
}

// Uses the start set's light and ambient directly, without the sun factor's dimming that
// Sky_Recompute applies.
void Sky_ShadeRaceStart() {
  const SkySet& S = gsSkyFrame.start;
  if (!gsSkyFrame.ready) return;
  Sky_SetLightColour(S.light[0], S.light[1], S.light[2]);
  const uint8_t ambient[4] = {ByteOf(S.ambient[0]), ByteOf(S.ambient[1]), ByteOf(S.ambient[2]), 255};
  Sky_SetAmbient(ambient);
  Sky_UpdateSunDirection();
}

// Mixes both sets at the given blend, derives the lit colours, lays a flash over them if asked,
// and writes everything to the meshes and scene. It does not test ready or clamp the blend;
// Sky_DrawFrame sees to the first and caps the blend at 1.0.
void Sky_Recompute(int32_t blend, bool flash) {
  SkyFrame& f = gsSkyFrame;
  const SkySet &S = f.start, &E = f.end;
  const Lerp lerp{blend};
  const int32_t s = lerp(S.sunFactor, E.sunFactor);
  f.sunFactor = s;
  int32_t H[3], Z[3], U[3], M[3], G[3], K[3], L[3];
  uint8_t ambient[4] = {0, 0, 0, 255}, cloud[4], disc[4], second[4];
  const int32_t w = lerp(S.sunWeight, E.sunWeight);
  const int32_t groundWeight = lerp(S.groundWeight, E.groundWeight);
  // How far the ground's centre leans toward the sun colour; two weights of one half give a
  // quarter.
  const int32_t x = static_cast<int32_t>((static_cast<int64_t>(w) * groundWeight) >> 16);
  const int32_t g = lerp(S.glowSize, E.glowSize);
  // The factors stand 3 to 4, so on a 4:3 screen the glow is as wide as it is high. A size of 250
  // gives about 0.39 of the width and 0.52 of the height.
  f.glowWidth = static_cast<int32_t>((static_cast<int64_t>(g) * 102) >> 16);
  f.glowHeight = static_cast<int32_t>((static_cast<int64_t>(g) * 136) >> 16);
  // 0.8 + 0.2 s: the ambient dims with the sun.
  const int64_t J = 52428 + (static_cast<int64_t>(s) * 13107 >> 16);
  for (int c = 0; c < 3; ++c) {
    H[c] = lerp(S.horizon[c], E.horizon[c]);
    Z[c] = H[c] + lerp(S.zenithDelta[c], E.zenithDelta[c]);
    U[c] = lerp(S.sun[c], E.sun[c]);
    f.glowColour[c] = ByteOf(lerp(S.glow[c], E.glow[c]));
    cloud[c] = ByteOf(lerp(S.cloud[c], E.cloud[c]));
    // The product has 32 fraction bits: a shift by 32 leaves the whole byte, one by 16 returns to
    // 16.16. At sun factor 0.1 an ambient of 200 comes out as 163.
    const int64_t a = static_cast<int64_t>(lerp(S.ambient[c], E.ambient[c])) * J;
    ambient[c] = static_cast<uint8_t>(a >> 32);
    M[c] = static_cast<int32_t>(a >> 16);
    const int32_t ground = lerp(S.ground[c], E.ground[c]);
    // Full sun shows the ground's own colour, while a low sun factor leaves it close to the dimmed
    // ambient.
    G[c] = M[c] + static_cast<int32_t>((static_cast<int64_t>(s) * (ground - M[c])) >> 16);
    const int64_t toGround = (static_cast<int64_t>(s) * (ground - M[c])) >> 16;
    const int64_t toSun = (static_cast<int64_t>(x) * (U[c] - G[c])) >> 16;
    // At full sun this is the ground colour moved toward the sun colour by x: ground 155, sun 255
    // and x of 0.25 give 180. A low sun factor pulls it back to the ambient.
    K[c] = M[c] + static_cast<int32_t>((static_cast<int64_t>(s) * (toGround + toSun)) >> 16);
    disc[c] = ByteOf(lerp(S.disc[c], E.disc[c]));
    L[c] = M[c] + static_cast<int32_t>((static_cast<int64_t>(s) * (lerp(S.light[c], E.light[c]) - M[c])) >> 16);
  }
  f.glowColour[3] = 255;
  cloud[3] = ByteOf(lerp(S.cloudAlpha, E.cloudAlpha));
  disc[3] = ByteOf(lerp(S.discAlpha, E.discAlpha));
  for (int c = 0; c < 4; ++c) second[c] = static_cast<uint8_t>(lerp(S.second[c], E.second[c]) >> 16);
  // Must precede the colouring calls, because they write the fog byte that Sky_SetFog stores into
  // the vertices.
  if (f.fogFlag) {
    const uint8_t fog[3] = {ByteOf(lerp(S.fog[0], E.fog[0])), ByteOf(lerp(S.fog[1], E.fog[1])),
                            ByteOf(lerp(S.fog[2], E.fog[2]))};
    Sky_SetFog(fog, lerp(S.fogStart, E.fogStart), lerp(S.fogEnd, E.fogEnd));
  }
  uint8_t groundBytes[4] = {ByteOf(G[0]), ByteOf(G[1]), ByteOf(G[2]), 255};
  uint8_t centre[4] = {ByteOf(K[0]), ByteOf(K[1]), ByteOf(K[2]), 255};
  uint8_t sun[4] = {ByteOf(U[0]), ByteOf(U[1]), ByteOf(U[2]), 255};
  uint8_t spot[4] = {cloud[0], cloud[1], cloud[2], cloud[3]};
  int32_t domeWeight = w;
  if (flash) {
    for (int c = 0; c < 3; ++c) {
      // From 236 up, adding 20 would overflow the byte.
      groundBytes[c] = static_cast<uint8_t>(groundBytes[c] >= 236 ? 255 : groundBytes[c] + 20);
      spot[c] = sun[c] = centre[c] = 255;
      L[c] = 255 << 16;
    }
    spot[3] = static_cast<uint8_t>(cloud[3] <= 200 ? cloud[3] + 50 : 250);
    // The sun colour is white now, and a weight of 0.3 sets how strongly it tints the dome at the
    // sun.
    domeWeight = 19660;
  }
  const uint8_t horizon[4] = {ByteOf(H[0]), ByteOf(H[1]), ByteOf(H[2]), 255};
  const uint8_t zenith[4] = {ByteOf(Z[0]), ByteOf(Z[1]), ByteOf(Z[2]), 255};
  const uint8_t lightning[4] = {255, 255, 255, static_cast<uint8_t>(flash ? 255 : 0)};
  Sky_ColourClouds(cloud, spot);
  Sky_ColourDome(horizon, zenith, sun, domeWeight);
  Sky_ColourGround(groundBytes, centre);
  Sky_ColourSunDisc(disc);
  Sky_ColourSecondDisc(second);
  Sky_ColourLightning(lightning);
  Sky_SetAmbient(ambient);
  Sky_SetLightColour(L[0], L[1], L[2]);
  // The sun direction is worked out from the sky offset, so it has to follow this call.
  Sky_SetHeightOffsets(lerp(S.offset[0], E.offset[0]), lerp(S.offset[1], E.offset[1]),
                       lerp(S.offset[2], E.offset[2]));
  Sky_UpdateSunDirection();
}

// Recolours only when the blend, flash or refresh flag calls for it. Turning the clouds and facing
// the sun parts happens for each view, and the upload then sends just the changed meshes.
void Sky_DrawFrame(int view) {
  SkyFrame& f = gsSkyFrame;
  if (view < 0 || view >= 8 || !f.ready) return;
  SkyProgress& r = gaSkyProgress[view];
  const ViewWeather& w = gaViewWeather[view];
  const bool rangeSet = gsStageWeather.sky.startValue != gsStageWeather.sky.endValue;
  if ((r.drawnValue != f.lastBlend && rangeSet) || f.flashIndex != f.previousFlashIndex || r.refresh) {
    f.lastBlend = r.drawnValue > kOne ? kOne : r.drawnValue;
    r.refresh = 0;
    // The flash shows only in views of weather kind 1 with an intensity of at least 0.8.
    Sky_Recompute(f.lastBlend, f.flashIndex != -1 && w.intensity >= 52429 && w.kind == 1);
  }
  Sky_RotateSkyAndClouds(0, r.drawnAngle);
  Sky_FaceSunParts(view);
  Sky_UploadMeshes();
}

// Has to run before the views are drawn, as it supplies the blend and angle they read. Fraction 0
// gives the previous step's values, 65536 the current ones.
void Sky_InterpolateViews(int32_t fraction) {
  for (SkyProgress& r : gaSkyProgress) {
    r.drawnValue =
        r.previousValue + static_cast<int32_t>((static_cast<int64_t>(fraction) * (r.value - r.previousValue)) >> 16);
    r.drawnAngle =
        r.previousAngle + static_cast<int32_t>((static_cast<int64_t>(fraction) * (r.angle - r.previousAngle)) >> 16);
  }
}

// Call it again even when the index is unchanged: the second call makes both values equal and ends
// the recomputing. In the sequence -1, 3, 3, -1, only the first 3 and the last -1 mark a change.
void Sky_SetFlashIndex(int16_t index) {
  gsSkyFrame.previousFlashIndex = gsSkyFrame.flashIndex;
  gsSkyFrame.flashIndex = index;
}

// Belongs to the last recompute, whichever view caused it, and is 0 before the first.
int32_t Sky_GetSunFactor() { return gsSkyFrame.sunFactor; }
void Sky_GetGlow(uint8_t colour[4], int32_t* width, int32_t* height) {
  std::memcpy(colour, gsSkyFrame.glowColour, 4);
  *width = gsSkyFrame.glowWidth;
  *height = gsSkyFrame.glowHeight;
}
