// The light-glow pool drawn into one view: each enabled glow becomes a glow sprite, a
// spot of light on the ground under it and, on a wet road, a reflection streak hanging
// towards the viewer. The renderer calls it once per view, after the particles.
#include <algorithm>
#include <cstdlib>

#include "core/fxmath.h"
#include "fx/fx.h"
#include "render/effects.h"
#include "render/render.h"

namespace {

constexpr int32_t kDegree = 65536;
constexpr int32_t kTexelEnd = 65529;  // just under 1.0: the far texel edge never bleeds
constexpr uint32_t kSpotFlags = kEffectQueueA | kEffectNoCull | kEffectNoDepthWrite;
constexpr uint32_t kReflectionFlags = kEffectQueueB | kEffectNoCull | kEffectNoDepthWrite;

// Shared by the draws of one call: the glow's world position and sprite grey, and the
// camera's horizontal right vector the reflections hang across.
struct GlowScratch {
  FxVector position;
  uint8_t grey;
  FxVector right;
};
GlowScratch gsGlowScratch{};

FxVector Add(const FxVector& a, const FxVector& b) {
  return {Math_FxAdd(a.x, b.x), Math_FxAdd(a.y, b.y), Math_FxAdd(a.z, b.z)};
}
FxVector Sub(const FxVector& a, const FxVector& b) {
  return {Math_FxSub(a.x, b.x), Math_FxSub(a.y, b.y), Math_FxSub(a.z, b.z)};
}
FxVector Scale(const FxVector& v, int32_t s) { return {Math_FxMul(v.x, s), Math_FxMul(v.y, s), Math_FxMul(v.z, s)}; }
int32_t Dot(const FxVector& a, const FxVector& b) {
  return Math_FxAdd(Math_FxAdd(Math_FxMul(a.x, b.x), Math_FxMul(a.y, b.y)), Math_FxMul(a.z, b.z));
}
FxVector Unit(const FxVector& v) {
  FxVector out;
  Math_NormalizeVector(&out, &v);
  return out;
}
FxVector Cross(const FxVector& a, const FxVector& b) {
  return {Math_FxSub(Math_FxMul(a.y, b.z), Math_FxMul(a.z, b.y)), Math_FxSub(Math_FxMul(a.z, b.x), Math_FxMul(a.x, b.z)),
          Math_FxSub(Math_FxMul(a.x, b.y), Math_FxMul(a.y, b.x))};
}
// 1.0 / d for d of at least 1.0.
int32_t Reciprocal(int32_t d) { return static_cast<int32_t>((int64_t{1} << 32) / d); }
uint8_t LowByte(int64_t v) { return static_cast<uint8_t>(static_cast<uint64_t>(v) & 0xFF); }

// World position and direction, or false when the glow is hidden in this view.
bool Place(const LightGlow& g, uint32_t viewBit, FxVector* position, FxVector* direction) {
  if (!g.attach) {
    *position = g.position;
    *direction = g.direction;
    return true;
  }
  if (!(g.standInViews & viewBit)) {
    if (!(g.attach->viewMask & viewBit)) return false;
    if (g.attach->parent && !(g.attach->parent->viewMask & viewBit)) return false;
  }
  const auto* m = reinterpret_cast<const FxMatrix*>(g.attach->worldMatrix);
  Math_RotateVector(direction, &g.direction, m);
  Math_TransformPoint(position, &g.position, m);
  return true;
}

// How much of a directional glow faces the camera, 0 (not seen) to 1.0.
int32_t FacingFactor(const LightGlow& g, const FxVector& position, const FxVector& direction, const FxVector& camera) {
  if (g.type != 2 && g.type != 3) return kFxOne;
  FxVector d = Sub(position, camera);
  const int32_t largest = std::max({std::abs(d.x), std::abs(d.y), std::abs(d.z)});
  if (largest != 0) {
    // Brought into -1..1 first so that the squares stay in range.
    for (int32_t* c : {&d.x, &d.y, &d.z}) *c = static_cast<int32_t>((static_cast<int64_t>(*c) << 16) / largest);
  } else {
    d = {kFxOne, 0, 0};
  }
  d = Unit(d);
  const int32_t s = Dot(direction, d);
  int32_t e;
  if (std::abs(s) >= 64880) {
    if (s > 0 && g.type == 2) return 0;
    e = 90 * kDegree;
  } else {
    const auto asin = static_cast<int16_t>(Math_ArcSin(s));
    if (asin == 0) return 0;
    const int32_t acos = (1024 - asin) * 5760;
    if (asin < 0) {
      e = acos - 90 * kDegree;
    } else {
      if (g.type == 2) return 0;
      e = 90 * kDegree - acos;
    }
  }
  if (e > 4369311) return kFxOne;
  if (e < 67) return 0;
  return static_cast<int32_t>((static_cast<int64_t>(e) * 983) >> 16);
}

void QueueGlowSprite(const LightGlow& g, const FxVector& position, uint8_t grey, const FxVector& camera) {
  WorldSpriteDesc d{};
  Render_SetSpriteExtents(&d, g.halfHeight, g.halfWidth);
  FxVector centre = position;
  const FxVector toCamera = Sub(camera, centre);
  const int32_t distance = Math_VectorLength(&toCamera);
  // Drawn 1.0 nearer at the same size on screen, so it does not sink into its lamp.
  if (distance >= kFxOne) {
    centre = Add(centre, Unit(toCamera));
    const int32_t k = Math_FxSub(kFxOne, Reciprocal(distance));
    for (int32_t& e : d.extents) e = Math_FxMul(e, k);
  }
  d.centre[0] = centre.x;
  d.centre[1] = centre.y;
  d.centre[2] = centre.z;
  d.colour[0] = d.colour[1] = d.colour[2] = grey;
  d.colour[3] = 255;
  Render_AddSprite(&d, g.glowTexture);
}

// Four corners with the fixed texture coordinates, queued as (0, 1, 2) and (0, 2, 3).
void QueueQuad(const FxVector corners[4], uint8_t grey, TextureSurface* texture, uint32_t flags) {
  static const int32_t kUv[4][2] = {{0, 0}, {kTexelEnd, 0}, {kTexelEnd, kTexelEnd}, {0, kTexelEnd}};
  EffectPoint p[4];
  for (int i = 0; i < 4; ++i) {
    p[i] = EffectPoint{corners[i].x, corners[i].y, corners[i].z, {grey, grey, grey, 255}, kUv[i][0], kUv[i][1]};
  }
  Render_QueueEffectTriangle(nullptr, &p[0], &p[1], &p[2], texture, flags);
  Render_QueueEffectTriangle(nullptr, &p[0], &p[2], &p[3], texture, flags);
}

}  // namespace

void Fx_DrawLightGlowReflection(const LightGlow* glow, const FxVector* camera) {
  if (!glow || !camera) return;
  const LightGlow& g = *glow;
  const FxVector& position = gsGlowScratch.position;
  const int32_t height = Dot(Sub(position, g.groundPoint), g.groundNormal);
  const FxVector foot = Sub(position, Scale(g.groundNormal, height));
  const FxVector toCamera = Sub(*camera, foot);
  const int32_t distance = Math_VectorLength(&toCamera);
  if (distance <= 0) return;  // the camera stands on the foot point: no direction to hang in
  const int32_t move = std::min(Math_FxSub(distance, 3 * kFxOne), 10 * kFxOne);
  const FxVector near = Add(foot, Scale(Unit(toCamera), move));
  const int32_t k = Math_FxSub(kFxOne, static_cast<int32_t>((static_cast<int64_t>(move) << 16) / distance));
  const auto width = static_cast<int32_t>((static_cast<int64_t>(g.halfWidth) * 2576941056LL) >> 32);
  const FxVector side = Scale(Scale(gsGlowScratch.right, width), k);
  const FxVector drop{0, Math_FxMul(Math_FxAdd(height, height), k), 0};
  const FxVector corners[4] = {Sub(near, side), Add(near, side), Add(Sub(near, drop), side),
                               Sub(Sub(near, drop), side)};
  int64_t fade = std::max<int64_t>(0, static_cast<int64_t>(height) - 2 * kFxOne) * 2;
  if (fade > kFxOne) fade = kFxOne;
  const int32_t visible = kFxOne - static_cast<int32_t>(fade);
  const uint8_t level =
      LowByte((static_cast<int64_t>(Math_FxMul(g.reflectionAlpha, visible)) * gsGlowScratch.grey) >> 16);
  QueueQuad(corners, level, g.reflectionTexture, kReflectionFlags);
}

void Fx_DrawLightGlowSpot(const LightGlow* glow, const FxVector* position, const FxVector* camera) {
  if (!glow || !position || !camera) return;
  const LightGlow& g = *glow;
  const FxVector& n = g.groundNormal;
  const int32_t height = Dot(Sub(*position, g.groundPoint), n);
  FxVector centre = Sub(*position, Scale(n, height));
  // The world x axis laid into the ground plane, and the axis across it.
  FxVector a = Unit({Math_FxSub(kFxOne, Math_FxMul(n.x, n.x)), Math_FxSub(0, Math_FxMul(n.x, n.y)),
                     Math_FxSub(0, Math_FxMul(n.x, n.z))});
  FxVector b = Unit(Cross(a, n));
  const int32_t half = Math_FxMul(g.halfWidth, g.spotSizeFactor);
  a = Scale(a, half);
  b = Scale(b, half);
  const FxVector toCamera = Sub(*camera, centre);
  const int32_t distance = Math_VectorLength(&toCamera);
  if (distance >= kFxOne) {
    centre = Add(centre, Unit(toCamera));
    const int32_t k = Math_FxSub(kFxOne, Reciprocal(distance));
    a = Scale(a, k);
    b = Scale(b, k);
  }
  const FxVector corners[4] = {Sub(Add(centre, a), b), Add(Add(centre, a), b), Add(Sub(centre, a), b),
                               Sub(Sub(centre, a), b)};
  const int64_t ramp = ((static_cast<int64_t>(std::abs(height)) - 26214) * 27307) >> 14;
  const int32_t full = kFxOne - static_cast<int32_t>(std::clamp<int64_t>(ramp, 0, kFxOne));
  const uint8_t level = LowByte((static_cast<int64_t>(Math_FxMul(full, g.intensity)) * g.spotBrightness) >> 16);
  QueueQuad(corners, level, g.glowTexture, kSpotFlags);
}

void Fx_DrawLightGlows(SceneNode* camera, int view) {
  if (!camera || !gpLightGlows) return;
  const FxVector eye{camera->worldMatrix[12], camera->worldMatrix[13], camera->worldMatrix[14]};
  const FxVector forward = Unit({camera->worldMatrix[8], 0, camera->worldMatrix[10]});
  gsGlowScratch.right = {forward.z, 0, Math_FxSub(0, forward.x)};
  const uint32_t bit = view >= 0 && view < 8 ? 1u << view : 0u;
  for (int i = 0; i < gnLightGlowCount; ++i) {
    const LightGlow& g = gpLightGlows[i];
    if (g.type == 0 || !g.enabled || g.intensity <= 0) continue;
    FxVector position, direction;
    if (!Place(g, bit, &position, &direction)) continue;
    const int32_t facing = FacingFactor(g, position, direction, eye);
    if (facing > 0) {
      const uint8_t grey = LowByte((254 * static_cast<int64_t>(Math_FxMul(g.intensity, facing))) >> 16);
      QueueGlowSprite(g, position, grey, eye);
      gsGlowScratch.position = position;
      gsGlowScratch.grey = grey;
      if (g.reflectionAlpha != 0) Fx_DrawLightGlowReflection(&g, &eye);
    }
    if (g.spotBrightness != 0) Fx_DrawLightGlowSpot(&g, &position, &eye);
  }
}
