// The 2D queues: fixed sprite layers and triangle lists filled during the frame and
// drawn by the view renderer. Queuing never allocates; a full layer drops silently.
#include <cstddef>
#include <cstdint>
#include <climits>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/cleanup.h"
#include "core/fxmath.h"
#include "core/fxround.h"
#include "gfx/device/device.h"
#include "gfx/frontend/gfx_api.h"
#include "render/draw2d.h"
#include "render/render.h"

// A queue entry built as four 16-byte lanes needs the 64-bit layout.
#if defined(__SSE2__) && defined(__x86_64__)
#define DRAW2D_ENTRY_LANES 1
#else
#define DRAW2D_ENTRY_LANES 0
#endif


namespace {

constexpr int32_t kTextureKindAdditive = 1;  // stage preset: texture times colour, added

// Entries [begin, end) still to be mapped, in the order the maps were given.
struct PendingMap {
  int32_t begin, end;
  Draw2DPlaneMap map;
};
constexpr int kPendingMapsPerLayer = 8;

struct SpriteLayer {
  SpriteQueueEntry entries[kDraw2DSpritesPerLayer];
  int32_t count;
  int32_t pendingCount;
  PendingMap pending[kPendingMapsPerLayer];
};
static_assert(kDraw2DSpritesPerLayer <= kGfxMaxScreenQuads, "a layer's flush fits one room of screen quads");

struct TriangleList {
  GfxScreenVertex vertices[kDraw2DTrianglesPerList * 3];
  int32_t count;
};

SpriteLayer gaSpriteLayers[kDraw2DLayers];
float gfMenuScale = 1.0f;  // the interface's real pixels per menu pixel, handed down as it changes
TriangleList gaTriangleLists[kDraw2DLayers];
int gbTrianglesEnabled = 0;

// Lanes near x, near y, far x, far y: a sprite grows them with its four edges at once.
struct QueuedBounds {
  alignas(16) float low[4];
  alignas(16) float high[4];
  bool any, kept;
};
constexpr QueuedBounds kNoBounds{{1e9f, 1e9f, 1e9f, 1e9f}, {-1e9f, -1e9f, -1e9f, -1e9f}, false, false};
QueuedBounds gsQueuedBounds = kNoBounds;

#if defined(__SSE2__)
inline void GrowBounds(__m128 edges) {
  QueuedBounds& b = gsQueuedBounds;
  _mm_store_ps(b.low, _mm_min_ps(edges, _mm_load_ps(b.low)));
  _mm_store_ps(b.high, _mm_max_ps(edges, _mm_load_ps(b.high)));
  b.any = true;
}
#else
inline void GrowBounds(const float edges[4]) {
  QueuedBounds& b = gsQueuedBounds;
  for (int i = 0; i < 4; ++i) {
    b.low[i] = edges[i] < b.low[i] ? edges[i] : b.low[i];
    b.high[i] = edges[i] > b.high[i] ? edges[i] : b.high[i];
  }
  b.any = true;
}
#endif
// Edges are whole numbers, exact as floats: the least and greatest convert to the least
// and greatest of the converted edges.
#if !DRAW2D_ENTRY_LANES
void GrowBoundsBetween(const float low[4], const float high[4]) {
  QueuedBounds& b = gsQueuedBounds;
  for (int i = 0; i < 4; ++i) {
    b.low[i] = low[i] < b.low[i] ? low[i] : b.low[i];
    b.high[i] = high[i] > b.high[i] ? high[i] : b.high[i];
  }
  b.any = true;
}
void GrowBoundsBetween(const int32_t low[4], const int32_t high[4]) {
  const float l[4] = {static_cast<float>(low[0]), static_cast<float>(low[1]), static_cast<float>(low[2]),
                      static_cast<float>(low[3])};
  const float h[4] = {static_cast<float>(high[0]), static_cast<float>(high[1]), static_cast<float>(high[2]),
                      static_cast<float>(high[3])};
  GrowBoundsBetween(l, h);
}
#endif
int32_t gnNextFractionX = 0, gnNextFractionY = 0;

// Flushes and triangles take any number: 2-4 select that list, anything else list 1.
int ListIndex(int list) { return list >= 2 && list <= 4 ? list - 1 : 0; }
bool ValidLayer(int layer) { return layer >= 1 && layer <= kDraw2DLayers; }

uint32_t RgbaToArgb(uint32_t rgba) { return rgba >> 8 | rgba << 24; }

int16_t Narrow(int32_t v) { return static_cast<int16_t>(v); }

bool CentreIsSet(const SpriteQueueEntry& e) { return e.centre[0] != -1 || e.centre[1] != -1 || e.centre[2] != -1; }

#if defined(__SSE2__)
// Halves away from zero, clamped to what a queued sprite can hold (NaN to the low end),
// four at a time. Adding just under a half with the value's sign and truncating gives
// lround on every float within the clamp (checked on all of them), in a shorter chain
// than truncating and testing the remainder.
inline __m128i RoundToShorts(__m128 v) {
  __m128 c = _mm_max_ps(v, _mm_set1_ps(-32768.0f));  // NaN takes the second operand
  c = _mm_min_ps(c, _mm_set1_ps(32767.0f));
  const __m128 half = _mm_or_ps(_mm_and_ps(c, _mm_set1_ps(-0.0f)), _mm_set1_ps(0.49999997f));
  return _mm_cvttps_epi32(_mm_add_ps(c, half));
}

// The map in lanes x, y, x, y.
struct PlaneLanes {
  __m128 from, to, scale;
  explicit PlaneLanes(const Draw2DPlaneMap& m)
      : from(_mm_setr_ps(m.from[0], m.from[1], m.from[0], m.from[1])),
        to(_mm_setr_ps(m.to[0], m.to[1], m.to[0], m.to[1])),
        scale(_mm_setr_ps(m.scale[0], m.scale[1], m.scale[0], m.scale[1])) {}
};

// A destination x, y, width, height (32-bit lanes) mapped as its entry would store it:
// far edges back to sizes, kept to 16 bits by wrapping as a cast would.
inline __m128i MapDest(__m128i xywh, const PlaneLanes& m) {
  const __m128i edges = _mm_add_epi32(xywh, _mm_slli_si128(xywh, 8));
  const __m128 mapped = _mm_add_ps(m.to, _mm_mul_ps(_mm_sub_ps(_mm_cvtepi32_ps(edges), m.from), m.scale));
  const __m128i rounded = RoundToShorts(mapped);
  const __m128i sized = _mm_sub_epi32(rounded, _mm_slli_si128(rounded, 8));
  return _mm_srai_epi32(_mm_slli_epi32(sized, 16), 16);
}

inline __m128i DestLanes(const SpriteQueueEntry& e) {
  const __m128i raw = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(e.dest));
  return _mm_srai_epi32(_mm_unpacklo_epi16(raw, raw), 16);
}

inline void MapCentre(SpriteQueueEntry& e, const PlaneLanes& m) {
  if (!CentreIsSet(e)) return;
  const __m128i centre = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(e.centre));
  const __m128 moved = _mm_add_ps(m.to, _mm_mul_ps(_mm_sub_ps(_mm_cvtepi32_ps(centre), m.from), m.scale));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(e.centre), RoundToShorts(moved));
}

// A sprite's destination and, when set, its centre.
inline void MapEntry(SpriteQueueEntry& e, const PlaneLanes& m) {
  const __m128i mapped = MapDest(DestLanes(e), m);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(e.dest), _mm_packs_epi32(mapped, mapped));
  MapCentre(e, m);
}

// Four destinations at once, one sprite a lane: each mapping is a long chain of
// dependent steps, and a chain per sprite filled the scheduler long before the units.
// Rounded edges fit 16 bits and the sizes are kept to 16 bits as a cast would, so the
// low halves are the stored fields.
inline void MapFourDests(SpriteQueueEntry* e, const Draw2DPlaneMap& m) {
  const __m128i a = _mm_unpacklo_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(e[0].dest)),
                                       _mm_loadl_epi64(reinterpret_cast<const __m128i*>(e[1].dest)));
  const __m128i b = _mm_unpacklo_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(e[2].dest)),
                                       _mm_loadl_epi64(reinterpret_cast<const __m128i*>(e[3].dest)));
  const __m128i xy = _mm_unpacklo_epi64(a, b), wh = _mm_unpackhi_epi64(a, b);
  const __m128i x = _mm_srai_epi32(_mm_slli_epi32(xy, 16), 16), y = _mm_srai_epi32(xy, 16);
  const __m128i w = _mm_srai_epi32(_mm_slli_epi32(wh, 16), 16), h = _mm_srai_epi32(wh, 16);
  auto map = [](__m128i v, float from, float to, float scale) {
    const __m128 moved = _mm_mul_ps(_mm_sub_ps(_mm_cvtepi32_ps(v), _mm_set1_ps(from)), _mm_set1_ps(scale));
    return RoundToShorts(_mm_add_ps(_mm_set1_ps(to), moved));
  };
  const __m128i x0 = map(x, m.from[0], m.to[0], m.scale[0]), x1 = map(_mm_add_epi32(x, w), m.from[0], m.to[0], m.scale[0]);
  const __m128i y0 = map(y, m.from[1], m.to[1], m.scale[1]), y1 = map(_mm_add_epi32(y, h), m.from[1], m.to[1], m.scale[1]);
  const __m128i low = _mm_set1_epi32(0xFFFF);
  const __m128i xyOut = _mm_or_si128(_mm_and_si128(x0, low), _mm_slli_epi32(y0, 16));
  const __m128i whOut =
      _mm_or_si128(_mm_and_si128(_mm_sub_epi32(x1, x0), low), _mm_slli_epi32(_mm_sub_epi32(y1, y0), 16));
  const __m128i first = _mm_unpacklo_epi32(xyOut, whOut), second = _mm_unpackhi_epi32(xyOut, whOut);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(e[0].dest), first);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(e[1].dest), _mm_unpackhi_epi64(first, first));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(e[2].dest), second);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(e[3].dest), _mm_unpackhi_epi64(second, second));
}
#else
// Halves away from zero, clamped to what a queued sprite can hold (NaN to the low end).
// No branches: scaled HUD edges land on every fraction, and a mispredicted branch per
// edge cost more than the arithmetic.
inline int16_t RoundToShort(float v) {
  float c = v > -32768.0f ? v : -32768.0f;
  c = c < 32767.0f ? c : 32767.0f;
  // Within the clamp the truncation and its remainder are exact, so this matches lround.
  const int t = static_cast<int>(c);
  const float rest = c - static_cast<float>(t);
  return static_cast<int16_t>(t + static_cast<int>(rest >= 0.5f) - static_cast<int>(rest <= -0.5f));
}

using PlaneLanes = Draw2DPlaneMap;

inline void MapEntry(SpriteQueueEntry& e, const Draw2DPlaneMap& m) {
  auto map = [&m](int axis, float v) { return m.to[axis] + (v - m.from[axis]) * m.scale[axis]; };
  const float x = e.dest[0], y = e.dest[1], w = e.dest[2], h = e.dest[3];
  const int16_t nx = RoundToShort(map(0, x)), ny = RoundToShort(map(1, y));
  e.dest[0] = nx;
  e.dest[1] = ny;
  e.dest[2] = static_cast<int16_t>(RoundToShort(map(0, x + w)) - nx);
  e.dest[3] = static_cast<int16_t>(RoundToShort(map(1, y + h)) - ny);
  if (CentreIsSet(e)) {
    e.centre[0] = RoundToShort(map(0, static_cast<float>(e.centre[0])));
    e.centre[1] = RoundToShort(map(1, static_cast<float>(e.centre[1])));
  }
}
#endif

// Writes the layer's pending maps into its entries.
void ResolvePendingMaps(SpriteLayer& l) {
  for (int32_t p = 0; p < l.pendingCount; ++p) {
    const PendingMap& span = l.pending[p];
    const PlaneLanes lanes(span.map);
    const int32_t end = span.end < l.count ? span.end : l.count;
    for (int32_t k = span.begin; k < end; ++k) MapEntry(l.entries[k], lanes);
  }
  l.pendingCount = 0;
}

void SetStageStates(GfxTexture* texture) {
  constexpr uint32_t kModulate = 4, kSelectArg1 = 2, kTextureArg = 2, kDiffuseArg = 0;
  Gfx_SetTexture(0, texture);
  Gfx_SetColorOp(0, texture ? kModulate : kSelectArg1);
  Gfx_SetColorArg1(0, texture ? kTextureArg : kDiffuseArg);
  Gfx_SetColorArg2(0, kDiffuseArg);
  Gfx_SetAlphaOp(0, texture ? kModulate : kSelectArg1);
  Gfx_SetAlphaArg1(0, texture ? kTextureArg : kDiffuseArg);
  Gfx_SetAlphaArg2(0, kDiffuseArg);
}

// Inside menu scaling the positions are units of the virtual screen in the display
// settings, which the interface has made the back end's logical size; outside it they
// are pixels.
struct ScreenSpace {
  GfxViewport saved{};
  ScreenSpace() {
    Gfx_GetViewport(&saved);
    if (gfMenuScale != 1.0f && gpDisplaySettings)
      Gfx_SetViewport({0, 0, static_cast<uint32_t>(gpDisplaySettings->width), static_cast<uint32_t>(gpDisplaySettings->height), 0.0f, 1.0f});
    Device_SetCullMode(1);
  }
  ~ScreenSpace() { Gfx_SetViewport(saved); }
};

#if defined(__SSE2__)
// What every sprite drawn from one texture shares, lanes across, down, across, down.
struct PageLanes {
  const TextureSurface* surface = nullptr;
  __m128 size{};     // the texture's width and height
  __m128 inverse{};  // 1 / size where both are powers of two: then exact, and a product
                     // is the same quotient rounded the same way
  bool exact = false;
  __m128 texel{};    // half a texel: 0.5 / size
  __m128 inset{};    // a magnified sprite's texel offset: +o at the near edges, -o at the far ones
  // What the last source and destination sizes decided: a run of glyphs repeats them,
  // and the half-pixel shift and a magnified sprite's inset each divide.
  __m128 heldSize{}, heldDest{};
  __m128 heldInset{};  // the texel offset where magnified
  __m128 heldHalf{};   // the half-pixel shift where taken
  __m128 heldEdge{};   // f - 0.5 where magnified
  bool held = false, heldAnyHalf = false, heldAnyMagnified = false;
  void Load(const TextureSurface* t) {
    surface = t;
    held = false;
    const int32_t w = t->width > 0 ? t->width : 1, h = t->height > 0 ? t->height : 1;
    const float tw = static_cast<float>(w), th = static_cast<float>(h);
    const float o = Gfx_GetTexelOffset(t->texture);
    size = _mm_setr_ps(tw, th, tw, th);
    exact = (w & (w - 1)) == 0 && (h & (h - 1)) == 0;
    inverse = _mm_div_ps(_mm_set1_ps(1.0f), size);
    texel = _mm_div_ps(_mm_set1_ps(0.5f), size);
    inset = _mm_setr_ps(o, o, -o, -o);
  }
  __m128 Divide(__m128 a) const { return exact ? _mm_mul_ps(a, inverse) : _mm_div_ps(a, size); }
};

// One sprite's four corners, both axes at once in the lanes (near x, near y, far x, far y).
// Every lane takes the scalar steps in the same order, so the results are the same floats:
// a division here is the same correctly rounded quotient, and the terms a sprite does not
// take are exact zeros, which change no sum.
//   magnified (scale x d > size > 0): c = (s +- o) / T, edges pulled in by f -+ 0.5, f = o x d / size
//   otherwise: c = s / T, plus with half-pixel sampling ((0.5 / T) x size) / d (0.5 / T when
//   d is 0 or equals size)
// source and dest: x, y, width, height in 32-bit lanes.
__attribute__((always_inline)) inline void BuildSpriteQuad(const SpriteQueueEntry& e, __m128i source, __m128i dest,
                                                           PageLanes& page, __m128 magnifyScale,
                                                           __m128 halfPixel, GfxScreenVertex v[4]) {
  const __m128 zero = _mm_setzero_ps();
  // Near and far edges, x, y, x + w, y + h: whole numbers, exact as floats.
  const __m128 s = _mm_cvtepi32_ps(_mm_add_epi32(source, _mm_slli_si128(source, 8)));
  const __m128 p = _mm_cvtepi32_ps(_mm_add_epi32(dest, _mm_slli_si128(dest, 8)));
  const __m128 size = _mm_cvtepi32_ps(_mm_shuffle_epi32(source, _MM_SHUFFLE(3, 2, 3, 2)));
  const __m128 d = _mm_cvtepi32_ps(_mm_shuffle_epi32(dest, _MM_SHUFFLE(3, 2, 3, 2)));
  const bool same = page.held && _mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(size, page.heldSize),
                                                             _mm_cmpeq_ps(d, page.heldDest))) == 0xF;
  if (!same) {
    const __m128 magnified =
        _mm_and_ps(_mm_cmpgt_ps(size, zero), _mm_cmpgt_ps(_mm_mul_ps(magnifyScale, d), size));
    page.heldInset = _mm_and_ps(magnified, page.inset);
    const __m128 halfLanes = _mm_andnot_ps(magnified, halfPixel);
    page.heldAnyHalf = _mm_movemask_ps(halfLanes) != 0;
    if (page.heldAnyHalf) {
      const __m128 halfTaken = _mm_andnot_ps(_mm_cmpeq_ps(d, zero), _mm_cmpneq_ps(size, d));
      const __m128 divisor = _mm_or_ps(_mm_and_ps(halfTaken, d), _mm_andnot_ps(halfTaken, _mm_set1_ps(1.0f)));
      const __m128 scaledHalf = _mm_div_ps(_mm_mul_ps(page.texel, size), divisor);
      const __m128 half = _mm_or_ps(_mm_and_ps(halfTaken, scaledHalf), _mm_andnot_ps(halfTaken, page.texel));
      page.heldHalf = _mm_and_ps(halfLanes, half);
    }
    page.heldAnyMagnified = _mm_movemask_ps(magnified) != 0;
    if (page.heldAnyMagnified) {
      const __m128 sizeOrOne = _mm_or_ps(_mm_and_ps(magnified, size), _mm_andnot_ps(magnified, _mm_set1_ps(1.0f)));
      const __m128 f = _mm_div_ps(_mm_mul_ps(page.inset, d), sizeOrOne);  // -f at the far edges
      page.heldEdge = _mm_and_ps(magnified, _mm_add_ps(f, _mm_set1_ps(-0.5f)));
    }
    page.heldSize = size;
    page.heldDest = d;
    page.held = true;
  }

  // Texture coordinates; the divisions only where some lane takes them.
  __m128 c = page.Divide(_mm_add_ps(s, page.heldInset));
  if (page.heldAnyHalf) c = _mm_add_ps(c, page.heldHalf);
  if (const int mirror = e.flags & 7) {
    const bool x = (mirror & 5) != 0, y = (mirror & 6) != 0;
    const __m128 swap = _mm_castsi128_ps(_mm_setr_epi32(-x, -y, -x, -y));
    const __m128 turned = _mm_shuffle_ps(c, c, _MM_SHUFFLE(1, 0, 3, 2));
    c = _mm_or_ps(_mm_and_ps(swap, turned), _mm_andnot_ps(swap, c));
  }

  // Screen edges: the fraction, then a magnified axis's inset, added near and taken far.
  // Edges are whole numbers, never -0: adding a zero fraction changes none, so most skip it.
  __m128 corners = p;
  if ((e.subPixelX | e.subPixelY) != 0) {
    const float fx = static_cast<float>(e.subPixelX) / 256.0f, fy = static_cast<float>(e.subPixelY) / 256.0f;
    corners = _mm_add_ps(p, _mm_setr_ps(fx, fy, fx, fy));
  }
  if (page.heldAnyMagnified) corners = _mm_add_ps(corners, page.heldEdge);

  // Red, green, blue, alpha in memory to alpha, red, green, blue from the top: one load.
  uint32_t bytes = 0;
  std::memcpy(&bytes, e.colour, sizeof bytes);
  const uint32_t swapped = __builtin_bswap32(bytes);
  const uint32_t rgba = swapped >> 8 | swapped << 24;
  const __m128 colours = _mm_castsi128_ps(_mm_setr_epi32(static_cast<int>(rgba), static_cast<int>(0xFF000000u), 0, 0));
  const __m128 zw = _mm_setr_ps(0.0f, 1.0f, 0.0f, 1.0f);
  float* out = reinterpret_cast<float*>(v);
  _mm_storeu_ps(out + 0, _mm_shuffle_ps(corners, zw, _MM_SHUFFLE(1, 0, 1, 0)));
  _mm_storeu_ps(out + 4, _mm_shuffle_ps(colours, c, _MM_SHUFFLE(1, 0, 1, 0)));
  _mm_storeu_ps(out + 8, _mm_shuffle_ps(corners, zw, _MM_SHUFFLE(1, 0, 1, 2)));
  _mm_storeu_ps(out + 12, _mm_shuffle_ps(colours, c, _MM_SHUFFLE(1, 2, 1, 0)));
  _mm_storeu_ps(out + 16, _mm_shuffle_ps(corners, zw, _MM_SHUFFLE(1, 0, 3, 0)));
  _mm_storeu_ps(out + 20, _mm_shuffle_ps(colours, c, _MM_SHUFFLE(3, 0, 1, 0)));
  _mm_storeu_ps(out + 24, _mm_shuffle_ps(corners, zw, _MM_SHUFFLE(1, 0, 3, 2)));
  _mm_storeu_ps(out + 28, _mm_shuffle_ps(colours, c, _MM_SHUFFLE(3, 2, 1, 0)));
}
#endif

#if !defined(__SSE2__)
// a / b, as a multiplication when b is a power of two: its reciprocal is exact, so the
// product is the same quotient rounded the same way. Texture and glyph sizes mostly are.
inline float Divide(float a, float b) {
  uint32_t bits = 0;
  std::memcpy(&bits, &b, sizeof bits);
  const uint32_t exponent = bits >> 23 & 0xFFu;
  if ((bits & 0x7FFFFFu) != 0 || exponent == 0 || exponent > 253) return a / b;
  const uint32_t inverseBits = (bits & 0x80000000u) | (254u - exponent) << 23;
  float inverse = 0.0f;
  std::memcpy(&inverse, &inverseBits, sizeof inverse);
  return a * inverse;
}

// One axis's half-pixel shift, kept from the sprite before: a run of glyphs shares its
// texture and sizes, and the shift divides by the destination size.
struct AxisCache {
  bool kept = false;
  float texSize = 0.0f, size = 0.0f, dest = 0.0f, half = 0.0f;
};

// What every sprite of one flush shares.
struct FlushContext {
  bool halfPixel;      // the first device samples half a destination pixel in
  float magnifyScale;  // the menu's pixel scale, for the magnified-sprite test
  GfxTexture* offsetPage = nullptr;  // the page whose texel offset is held
  float offset = 0.0f;
  AxisCache across{}, down{};
  float TexelOffset(GfxTexture* page) {
    if (page != offsetPage) offset = Gfx_GetTexelOffset(offsetPage = page);
    return offset;
  }
};

// One axis of a sprite: its texture coordinates and screen edges.
struct SpriteAxis {
  float c0, c1, p0, p1;
};
// Inlined: returned through memory, the axis cost a stalled reload per sprite.
__attribute__((always_inline)) inline SpriteAxis BuildAxis(float s, float size, float texSize, float dest, float d,
                                                           float fraction, FlushContext& flush, AxisCache& cache,
                                                           GfxTexture* page) {
  SpriteAxis a{0.0f, 0.0f, dest + fraction, (dest + d) + fraction};
  if (size > 0.0f && Fx_MulF(flush.magnifyScale, d) > size) {
    // Magnified: sample inside the outer texels and pull the edges in to match.
    const float offset = flush.TexelOffset(page);
    a.c0 = Divide(s + offset, texSize);
    a.c1 = Divide((s + size) - offset, texSize);
    const float f = Divide(Fx_MulF(offset, d), size);
    a.p0 += f - 0.5f;
    a.p1 -= f + 0.5f;
    return a;
  }
  a.c0 = Divide(s, texSize);
  a.c1 = Divide(s + size, texSize);
  if (flush.halfPixel) {
    // Half a destination pixel: ((0.5 / TW) x sw) / dw, in that order, each step rounded.
    if (!cache.kept || texSize != cache.texSize || size != cache.size || d != cache.dest) {
      const float texel = Divide(0.5f, texSize);
      cache.half = (d != 0.0f && size != d) ? Fx_DivF(Fx_MulF(texel, size), d) : texel;
      cache = {true, texSize, size, d, cache.half};
    }
    a.c0 += cache.half;
    a.c1 += cache.half;
  }
  return a;
}

// The four corners in strip order of one sprite, or false when it draws nothing.
bool BuildSpriteVertices(const SpriteQueueEntry& e, FlushContext& flush, GfxScreenVertex v[4]) {
  const TextureSurface* t = e.texture;
  if (!t || !t->texture) return false;
  const float tw = t->width > 0 ? static_cast<float>(t->width) : 1.0f;
  const float th = t->height > 0 ? static_cast<float>(t->height) : 1.0f;
  const SpriteAxis across = BuildAxis(e.source[0], e.source[2], tw, e.dest[0], e.dest[2],
                                 static_cast<float>(e.subPixelX) / 256.0f, flush, flush.across, t->texture);
  const SpriteAxis down = BuildAxis(e.source[1], e.source[3], th, e.dest[1], e.dest[3],
                                 static_cast<float>(e.subPixelY) / 256.0f, flush, flush.down, t->texture);
  const float uL = across.c0, uR = across.c1, vT = down.c0, vB = down.c1;
  const float x0 = across.p0, x1 = across.p1, y0 = down.p0, y1 = down.p1;
  const bool mirrorX = (e.flags & 1) || (e.flags & 4);
  const bool mirrorY = (e.flags & 2) || (e.flags & 4);
  const float left = mirrorX ? uR : uL, right = mirrorX ? uL : uR;
  const float top = mirrorY ? vB : vT, bottom = mirrorY ? vT : vB;
  const uint32_t diffuse = static_cast<uint32_t>(e.colour[3]) << 24 | static_cast<uint32_t>(e.colour[0]) << 16 |
                           static_cast<uint32_t>(e.colour[1]) << 8 | e.colour[2];
  const float xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
  const float us[4] = {left, right, left, right}, vs[4] = {top, top, bottom, bottom};
  for (int i = 0; i < 4; ++i) v[i] = {xs[i], ys[i], 0.0f, 1.0f, diffuse, 0xFF000000u, us[i], vs[i]};
  return true;
}
#endif

// A turned sprite's corners, rounded to whole pixels and turned about its pivot.
__attribute__((noinline)) void RotateSprite(const SpriteQueueEntry& e, GfxScreenVertex v[4]) {
  FxVector pivot{e.centre[0], e.centre[1], 0};
  if (e.centre[0] == -1 && e.centre[1] == -1 && e.centre[2] == -1)
    pivot = {e.dest[0] + e.dest[2] / 2, e.dest[1] + e.dest[3] / 2, 0};
  FxMatrix rotation;
  Math_RotationZMatrix(&rotation, e.angle);
  for (int i = 0; i < 4; ++i) {
    FxVector p{static_cast<int32_t>(Fx_RoundToInt(v[i].x)), static_cast<int32_t>(Fx_RoundToInt(v[i].y)), 0};
    FxVector out;
    Math_TransformPointAboutPivot(&out, &p, &pivot, &rotation);
    v[i].x = static_cast<float>(out.x);
    v[i].y = static_cast<float>(out.y);
  }
}

}  // namespace

void Draw2D_SetMenuScale(float realPerVirtual) { gfMenuScale = realPerVirtual > 0.0f ? realPerVirtual : 1.0f; }

float Draw2D_GetMenuPixelScale() { return gfMenuScale; }

void Draw2D_InitSprites() {
  gsQueuedBounds.kept = false;
  for (SpriteLayer& l : gaSpriteLayers) l.count = l.pendingCount = 0;
  Cleanup_Push(Draw2D_ShutdownSprites);
}

// Queued sprites point at textures of the scope now torn down: they go with it.
int Draw2D_ShutdownSprites() {
  gsQueuedBounds.kept = false;
  for (SpriteLayer& l : gaSpriteLayers) l.count = l.pendingCount = 0;
  return 1;
}

// The effect queues 0x08 and 0x10 share their counts with the triangle lists.
void Draw2D_InitTriangles() {
  gsQueuedBounds.kept = false;
  gbTrianglesEnabled = 1;
  for (TriangleList& l : gaTriangleLists) l.count = 0;
  Render_ResetEffectTriangleCounts();
  Cleanup_Push(Draw2D_ShutdownTriangles);
}

int Draw2D_ShutdownTriangles() {
  gsQueuedBounds.kept = false;
  gbTrianglesEnabled = 0;
  for (TriangleList& l : gaTriangleLists) l.count = 0;
  Render_ResetEffectTriangleCounts();
  return 1;
}

void Draw2D_SetNextSpriteFraction(int32_t x, int32_t y) {
  gnNextFractionX = x;
  gnNextFractionY = y;
}

void Draw2D_QueueSprite(const Draw2DRect* source, const Draw2DRect* dest, const TextureSurface* texture, int layer,
                        int rotation, const int32_t* centre, const void* extra, uint32_t rgba, int flags) {
  const auto subX = static_cast<uint8_t>(gnNextFractionX >> 8), subY = static_cast<uint8_t>(gnNextFractionY >> 8);
  gnNextFractionX = gnNextFractionY = 0;
  if (!ValidLayer(layer) || !source || !dest) return;
  SpriteLayer& l = gaSpriteLayers[layer - 1];
  if (l.count >= kDraw2DSpritesPerLayer) return;
  // Every field written once: the entry is not cleared first.
  SpriteQueueEntry& e = l.entries[l.count++];
  e.source[0] = Narrow(source->x), e.source[1] = Narrow(source->y);
  e.source[2] = Narrow(source->width), e.source[3] = Narrow(source->height);
  // Read field by field and kept in registers: callers have just stored the fields one by
  // one, and a wider load of such stores waits for all of them to reach the cache.
  const int32_t x = Narrow(dest->x), y = Narrow(dest->y), w = Narrow(dest->width), h = Narrow(dest->height);
  e.dest[0] = static_cast<int16_t>(x), e.dest[1] = static_cast<int16_t>(y);
  e.dest[2] = static_cast<int16_t>(w), e.dest[3] = static_cast<int16_t>(h);
#if defined(__SSE2__)
  GrowBounds(_mm_cvtepi32_ps(_mm_setr_epi32(x, y, x + w, y + h)));
#else
  const float edges[4] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + w),
                          static_cast<float>(y + h)};
  GrowBounds(edges);
#endif
  if (extra) {
    std::memcpy(e.userWord, extra, sizeof e.userWord);
  } else {
    std::memset(e.userWord, 0, sizeof e.userWord);
  }
  e.texture = texture;
  e.colour[0] = static_cast<uint8_t>(rgba >> 24), e.colour[1] = static_cast<uint8_t>(rgba >> 16);
  e.colour[2] = static_cast<uint8_t>(rgba >> 8), e.colour[3] = static_cast<uint8_t>(rgba);
  e.layer = layer;
  e.angle = rotation ? static_cast<int16_t>(static_cast<int32_t>(static_cast<int16_t>(rotation)) * 4096 / 360) : 0;
  e.subPixelX = subX;
  e.subPixelY = subY;
  if (centre) {
    std::memcpy(e.centre, centre, sizeof e.centre);
  } else {
    e.centre[0] = e.centre[1] = e.centre[2] = 0;
  }
  e.flags = flags;
}

void Draw2D_QueueGlyphs(const Draw2DGlyph* glyphs, int count, const TextureSurface* texture, int layer,
                        uint32_t rgba, int flags, bool centred) {
  if (count <= 0 || !glyphs) return;
  // The first glyph spends the fraction, as its own call would.
  const auto subX = static_cast<uint8_t>(gnNextFractionX >> 8), subY = static_cast<uint8_t>(gnNextFractionY >> 8);
  gnNextFractionX = gnNextFractionY = 0;
  if (!ValidLayer(layer)) return;
  SpriteLayer& l = gaSpriteLayers[layer - 1];
  const int32_t room = kDraw2DSpritesPerLayer - l.count;
  const int32_t n = count < room ? count : room;
  if (n <= 0) return;
  SpriteQueueEntry* out = &l.entries[l.count];
  const uint32_t colour = (rgba >> 24) | (rgba >> 8 & 0xFF00u) | (rgba << 8 & 0xFF0000u) | rgba << 24;
#if DRAW2D_ENTRY_LANES
  // Each entry is four 16-byte stores built in registers: the words the run shares are
  // set once, and nothing is stored to be read back.
  static_assert(offsetof(SpriteQueueEntry, texture) == 24 && offsetof(SpriteQueueEntry, colour) == 32 &&
                    offsetof(SpriteQueueEntry, centre) == 44 && offsetof(SpriteQueueEntry, flags) == 56,
                "the entry's words as the stores below lay them");
  const __m128i userAndTexture =
      _mm_set_epi64x(static_cast<long long>(reinterpret_cast<uintptr_t>(texture)), 0);
  const __m128i sharedWords =
      _mm_setr_epi32(static_cast<int>(colour), layer, static_cast<int>(static_cast<uint32_t>(subX) << 16 |
                                                                       static_cast<uint32_t>(subY) << 24),
                     0);
  const __m128i flagWords = _mm_setr_epi32(0, 0, flags, 0);
  __m128 low = _mm_load_ps(gsQueuedBounds.low), high = _mm_load_ps(gsQueuedBounds.high);
  __m128i words = sharedWords;
  for (int32_t i = 0; i < n; ++i) {
    const Draw2DGlyph& g = glyphs[i];
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&g));  // source, x, y
    // The low halves of x and y (a cast's narrowing) beside the source's width and height.
    const __m128i wide = _mm_shuffle_epi32(raw, _MM_SHUFFLE(1, 1, 3, 2));          // x, y, wh, wh
    const __m128i narrowed = _mm_shufflelo_epi16(wide, _MM_SHUFFLE(3, 1, 2, 0));  // x|y, .., wh, wh
    const __m128i dest = _mm_shuffle_epi32(narrowed, _MM_SHUFFLE(3, 2, 2, 0));
    SpriteQueueEntry& e = out[i];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(e.source), _mm_unpacklo_epi64(raw, dest));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(e.userWord), userAndTexture);
    const __m128i xywh = _mm_srai_epi32(_mm_unpacklo_epi16(dest, dest), 16);
    __m128i centre = _mm_setzero_si128();
    if (centred) {
      // x + width / 2 on the unnarrowed x: halves towards zero as an int division does.
      const __m128i size = _mm_shuffle_epi32(xywh, _MM_SHUFFLE(3, 2, 3, 2));
      const __m128i half = _mm_srai_epi32(_mm_add_epi32(size, _mm_srli_epi32(size, 31)), 1);
      centre = _mm_add_epi32(_mm_shuffle_epi32(raw, _MM_SHUFFLE(3, 2, 3, 2)), half);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(e.colour), _mm_or_si128(words, _mm_slli_si128(centre, 12)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&e.centre[1]),
                     _mm_or_si128(flagWords, _mm_and_si128(_mm_srli_si128(centre, 4), _mm_setr_epi32(-1, 0, 0, 0))));
    words = _mm_setr_epi32(static_cast<int>(colour), layer, 0, 0);
    const __m128 edges = _mm_cvtepi32_ps(_mm_add_epi32(xywh, _mm_slli_si128(xywh, 8)));
    low = _mm_min_ps(edges, low);
    high = _mm_max_ps(edges, high);
  }
  _mm_store_ps(gsQueuedBounds.low, low);
  _mm_store_ps(gsQueuedBounds.high, high);
  gsQueuedBounds.any = true;
#else
  int32_t low[4] = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, high[4] = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
  for (int32_t i = 0; i < n; ++i) {
    const Draw2DGlyph& g = glyphs[i];
    SpriteQueueEntry& e = out[i];
    std::memcpy(e.source, g.source, sizeof e.source);
    const int32_t x = Narrow(g.x), y = Narrow(g.y), w = g.source[2], h = g.source[3];
    e.dest[0] = static_cast<int16_t>(x), e.dest[1] = static_cast<int16_t>(y);
    e.dest[2] = static_cast<int16_t>(w), e.dest[3] = static_cast<int16_t>(h);
    std::memset(e.userWord, 0, sizeof e.userWord);
    e.texture = texture;
    std::memcpy(e.colour, &colour, sizeof e.colour);
    e.layer = layer;
    e.angle = 0;
    e.subPixelX = i == 0 ? subX : 0;
    e.subPixelY = i == 0 ? subY : 0;
    e.centre[0] = centred ? g.x + w / 2 : 0;
    e.centre[1] = centred ? g.y + h / 2 : 0;
    e.centre[2] = 0;
    e.flags = flags;
    const int32_t edges[4] = {x, y, x + w, y + h};
    for (int k = 0; k < 4; ++k) {
      low[k] = edges[k] < low[k] ? edges[k] : low[k];
      high[k] = edges[k] > high[k] ? edges[k] : high[k];
    }
  }
  GrowBoundsBetween(low, high);
#endif
  l.count += n;
}

void Draw2D_MakeVertex(GfxScreenVertex* vertex, int32_t x, int32_t y, uint32_t rgba) {
  vertex->x = Fx_FixedToFloat(x);
  vertex->y = Fx_FixedToFloat(y);
  vertex->diffuse = RgbaToArgb(rgba);
}

namespace {

// Queues one triangle when every list has room: the effect queues count against them all.
inline void QueueTriangle(const int32_t points[6], uint32_t diffuse, int list) {
  for (const TriangleList& l : gaTriangleLists)
    if (l.count >= kDraw2DTrianglesPerList) return;
  TriangleList& l = gaTriangleLists[ListIndex(list)];
  GfxScreenVertex* v = &l.vertices[l.count * 3];
  for (int i = 0; i < 3; ++i) {
    const float x = Fx_FixedToFloat(points[i * 2]), y = Fx_FixedToFloat(points[i * 2 + 1]);
    v[i] = GfxScreenVertex{x, y, 0.0f, 0.0f, diffuse, 0, 0.0f, 0.0f};
#if defined(__SSE2__)
    GrowBounds(_mm_setr_ps(x, y, x, y));
#else
    const float edges[4] = {x, y, x, y};
    GrowBounds(edges);
#endif
  }
  ++l.count;
}

}  // namespace

void Draw2D_QueueTriangle(const int32_t points[6], uint32_t rgba, int list) {
  if (!gbTrianglesEnabled || !points) return;
  QueueTriangle(points, RgbaToArgb(rgba), list);
}

int Draw2D_QueueRect(int, const Draw2DRect* rect, uint32_t rgba, int list) {
  if (!rect || !gpDisplaySettings) return 1;
  const int32_t w = gpDisplaySettings->width, h = gpDisplaySettings->height;
  int32_t x = static_cast<int16_t>(rect->x), y = static_cast<int16_t>(rect->y);
  int32_t width = static_cast<int16_t>(rect->width), height = static_cast<int16_t>(rect->height);
  if (width <= 0 || height <= 0 || (x < 0 && x + width < 0) || (y < 0 && y + height < 0) || x >= w || y >= h) return 1;
  if (x < 0) width += x, x = 0;
  if (y < 0) height += y, y = 0;
  const int32_t c1 = (x + width < w ? x + width : w) - 1, r1 = (y + height < h ? y + height : h) - 1;
  if (c1 < x || r1 < y) return 1;
  // Unscaled, the corners sit so the flush's half-pixel shift covers exactly the pixels
  // x..c1, y..r1. Scaled, they cover the whole virtual cells: a half-cell band (a one-row
  // separator) would miss every real pixel centre at scales below 2.
  const int32_t near = gfMenuScale != 1.0f ? 0x8000 : 0;
  const int32_t left = (x << 16) - near, right = (c1 << 16) + 0x8000, top = (y << 16) - near,
                bottom = (r1 << 16) + 0x8000;
  const int32_t first[6] = {left, top, right, top, left, bottom};
  const int32_t second[6] = {right, top, right, bottom, left, bottom};
  if (!gbTrianglesEnabled) return 1;
  const uint32_t diffuse = RgbaToArgb(rgba);
  for (const TriangleList& l : gaTriangleLists) {
    if (l.count > kDraw2DTrianglesPerList - 2) {
      // Near the limit each triangle asks for its own room.
      QueueTriangle(first, diffuse, list);
      QueueTriangle(second, diffuse, list);
      return 1;
    }
  }
  // Both triangles at once: their six corners are the rectangle's four, so the corners
  // alone grow the bounds.
  TriangleList& l = gaTriangleLists[ListIndex(list)];
  GfxScreenVertex* v = &l.vertices[l.count * 3];
  l.count += 2;
#if defined(__SSE2__)
  // Scaling by a power of two commutes with rounding: the floats Fx_FixedToFloat gives.
  const __m128 xy = _mm_mul_ps(_mm_cvtepi32_ps(_mm_setr_epi32(left, top, right, bottom)), _mm_set1_ps(1.0f / 65536.0f));
  const __m128 zero = _mm_setzero_ps();
  const __m128 tail = _mm_castsi128_ps(_mm_cvtsi32_si128(static_cast<int>(diffuse)));
  const __m128 nearCorner = _mm_movelh_ps(xy, zero), farCorner = _mm_movehl_ps(zero, xy);
  const __m128 topRight = _mm_shuffle_ps(xy, zero, _MM_SHUFFLE(0, 0, 1, 2));
  const __m128 bottomLeft = _mm_shuffle_ps(xy, zero, _MM_SHUFFLE(0, 0, 3, 0));
  const __m128 corners[6] = {nearCorner, topRight, bottomLeft, topRight, farCorner, bottomLeft};
  float* out = &v->x;
  for (int i = 0; i < 6; ++i) {
    _mm_storeu_ps(out + i * 8, corners[i]);
    _mm_storeu_ps(out + i * 8 + 4, tail);
  }
  const __m128 turned = _mm_shuffle_ps(xy, xy, _MM_SHUFFLE(1, 0, 3, 2));
  QueuedBounds& b = gsQueuedBounds;
  _mm_store_ps(b.low, _mm_min_ps(_mm_min_ps(xy, turned), _mm_load_ps(b.low)));
  _mm_store_ps(b.high, _mm_max_ps(_mm_max_ps(xy, turned), _mm_load_ps(b.high)));
  b.any = true;
#else
  const float x0 = Fx_FixedToFloat(left), x1 = Fx_FixedToFloat(right);
  const float y0 = Fx_FixedToFloat(top), y1 = Fx_FixedToFloat(bottom);
  const float xs[6] = {x0, x1, x0, x1, x1, x0}, ys[6] = {y0, y0, y1, y0, y1, y1};
  for (int i = 0; i < 6; ++i) v[i] = GfxScreenVertex{xs[i], ys[i], 0.0f, 0.0f, diffuse, 0, 0.0f, 0.0f};
  const float nearX = x0 < x1 ? x0 : x1, farX = x0 < x1 ? x1 : x0, nearY = y0 < y1 ? y0 : y1, farY = y0 < y1 ? y1 : y0;
  const float low[4] = {nearX, nearY, nearX, nearY}, high[4] = {farX, farY, farX, farY};
  GrowBoundsBetween(low, high);
#endif
  return 1;
}

void Draw2D_QueueRectOutline(const Draw2DRect* rect, uint32_t rgba) {
  if (!rect) return;
  const int32_t x = rect->x, y = rect->y, w = rect->width, h = rect->height;
  const Draw2DRect edges[4] = {{x, y + 1, 1, h - 2}, {x + w - 1, y + 1, 1, h - 2}, {x, y, w, 1}, {x, y + h - 1, w, 1}};
  for (const Draw2DRect& e : edges) Draw2D_QueueRect(0, &e, rgba, 4);
}

void Draw2D_ResetQueuedBounds() {
  gsQueuedBounds = kNoBounds;
  gsQueuedBounds.kept = true;
}

bool Draw2D_GetQueuedBounds(float box[4]) {
  const QueuedBounds& b = gsQueuedBounds;
  if (!b.kept || !b.any) return false;
  box[0] = b.low[2] < b.low[0] ? b.low[2] : b.low[0];
  box[1] = b.low[3] < b.low[1] ? b.low[3] : b.low[1];
  box[2] = b.high[2] > b.high[0] ? b.high[2] : b.high[0];
  box[3] = b.high[3] > b.high[1] ? b.high[3] : b.high[1];
  return true;
}

int Draw2D_GetQueuedSpriteCount(int layer) { return ValidLayer(layer) ? gaSpriteLayers[layer - 1].count : 0; }
SpriteQueueEntry* Draw2D_GetSpriteEntries(int layer) {
  if (!ValidLayer(layer)) return nullptr;
  SpriteLayer& l = gaSpriteLayers[layer - 1];
  ResolvePendingMaps(l);
  return l.entries;
}

void Draw2D_MapSince(const int32_t spriteMarks[kDraw2DLayers], const int32_t triangleMarks[kDraw2DLayers],
                     const Draw2DPlaneMap& map) {
  for (int i = 0; i < kDraw2DLayers; ++i) {
    SpriteLayer& l = gaSpriteLayers[i];
    const int32_t begin = spriteMarks[i] > 0 ? spriteMarks[i] : 0;
    if (begin < l.count) {
      // Maps of one entry apply in order: an earlier one still pending is written first.
      if (l.pendingCount == kPendingMapsPerLayer ||
          (l.pendingCount > 0 && l.pending[l.pendingCount - 1].end > begin)) {
        ResolvePendingMaps(l);
      }
      l.pending[l.pendingCount++] = PendingMap{begin, l.count, map};
    }
    TriangleList& t = gaTriangleLists[i];
    for (int32_t k = (triangleMarks[i] > 0 ? triangleMarks[i] : 0) * 3; k < t.count * 3; ++k) {
      GfxScreenVertex& v = t.vertices[k];
      v.x = map.to[0] + (v.x - map.from[0]) * map.scale[0];
      v.y = map.to[1] + (v.y - map.from[1]) * map.scale[1];
    }
  }
}
int Draw2D_GetQueuedTriangleCount(int list) { return gaTriangleLists[ListIndex(list)].count; }
GfxScreenVertex* Draw2D_GetTriangleVertices(int list) { return gaTriangleLists[ListIndex(list)].vertices; }

void Draw2D_FlushTriangles(int list) {
  TriangleList& l = gaTriangleLists[ListIndex(list)];
  Render_SetBlend(5, 6);
  if (l.count > 0) {
    gsQueuedBounds.kept = false;
    ScreenSpace space;
    SetStageStates(nullptr);
    Gfx_DrawScreenPrimitive(4, l.vertices, static_cast<uint32_t>(l.count) * 3);
    Render_AddOtherPolygons(l.count);
    l.count = 0;
  }
  Render_ForgetTextureKind();
  Render_ForgetBlendState();
}

void Draw2D_FlushSprites(int layer) {
  SpriteLayer& l = gaSpriteLayers[ListIndex(layer)];
  const int32_t count = l.count, pendingCount = l.pendingCount;
  l.count = 0;
  l.pendingCount = 0;
  if (count > 0) gsQueuedBounds.kept = false;
  Gfx_SetMinFilter(0, 1);
  Gfx_SetMagFilter(0, 1);
  // An empty layer still ends with linear filters and forgotten caches: later drawing relies on it.
  if (count > 0) {
    ScreenSpace space;
    // A run of sprites from one page sets its stage once and is one draw, built in place.
    GfxScreenVertex* room = Gfx_BeginScreenQuads(static_cast<uint32_t>(count));
    const GfxTexture* staged = nullptr;
    bool stagedAdditive = false;
    int32_t built = 0, runStart = 0;
    auto drawRun = [&] {
      const auto quads = static_cast<uint32_t>(built - runStart);
      if (quads == 0) return;
      Gfx_DrawScreenQuads(&room[runStart * 4], quads);
      Render_AddOtherPolygons(static_cast<int>(quads) * 2);
      runStart = built;
    };
#if defined(__SSE2__)
    const __m128 magnifyScale = _mm_set1_ps(Draw2D_GetMenuPixelScale());
    const __m128 halfPixel = _mm_castsi128_ps(_mm_set1_epi32(Device_GetDeviceIndex() == 0 ? -1 : 0));
    PageLanes lanes;
#else
    FlushContext flush{Device_GetDeviceIndex() == 0, Draw2D_GetMenuPixelScale(), nullptr, 0.0f};
#endif
    // The pending maps first, in a pass of their own: a map's rounding then does not
    // stand in the chain of every quad's arithmetic. Only a turned sprite needs its centre.
    for (int32_t p = 0; p < pendingCount; ++p) {
      const PendingMap& span = l.pending[p];
      const PlaneLanes map(span.map);
      const int32_t end = span.end < count ? span.end : count;
      int32_t i = span.begin;
#if defined(__SSE2__)
      // A copy: the entries' stores could otherwise alias the map and reload it each time.
      const Draw2DPlaneMap held = span.map;
      for (; i + 4 <= end; i += 4) {
        SpriteQueueEntry* four = &l.entries[i];
        MapFourDests(four, held);
        for (int k = 0; k < 4; ++k)
          if (four[k].angle != 0) MapCentre(four[k], map);
      }
#endif
      for (; i < end; ++i) MapEntry(l.entries[i], map);
    }
    for (int32_t i = 0; i < count && room; ++i) {
      const SpriteQueueEntry& e = l.entries[i];
      GfxScreenVertex* v = &room[built * 4];
#if defined(__SSE2__)
      if (!e.texture || !e.texture->texture) continue;
      if (e.texture != lanes.surface) lanes.Load(e.texture);
      const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e.source));
      const __m128i source = _mm_srai_epi32(_mm_unpacklo_epi16(raw, raw), 16);
      const __m128i dest = _mm_srai_epi32(_mm_unpackhi_epi16(raw, raw), 16);
      BuildSpriteQuad(e, source, dest, lanes, magnifyScale, halfPixel, v);
#else
      if (!BuildSpriteVertices(e, flush, v)) continue;
#endif
      if (e.angle != 0) RotateSprite(e, v);
      GfxTexture* page = e.texture->texture;
      // A texture of the additive kind (the sun glow) adds its light: a dark glow leaves
      // the sky as it is instead of blending a black disc over it.
      const bool additive = e.texture->kind == kTextureKindAdditive;
      if (page != staged || additive != stagedAdditive) {
        drawRun();
        staged = page;
        SetStageStates(page);
        if (additive) {
          Render_SetBlend(2, 2);
          Gfx_SetAlphaOp(0, 1);
        } else if (stagedAdditive) {
          Render_SetBlend(5, 6);
        }
        stagedAdditive = additive;
      }
      ++built;
    }
    drawRun();
    Gfx_EndScreenQuads();
  }
  Gfx_SetMinFilter(0, 2);
  Gfx_SetMagFilter(0, 2);
  Render_ForgetTextureKind();
  Render_ForgetBlendState();
}

void Draw2D_FlushLines(int) {}
