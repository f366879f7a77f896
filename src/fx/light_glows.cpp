// Light glows: owners take entries once per race and switch, dim and move them; each
// view draws every enabled entry as a glow sprite, a spot of light on the ground under
// it and, on a wet road, a reflection streak hanging towards the viewer.
#include <algorithm>
#include <cstdlib>

#include "core/fxmath.h"
#include "fx/fx.h"
#include "render/render.h"

int32_t gnLightGlowsUsed = 0;

namespace {

constexpr int32_t kDegree = 65536;
constexpr int32_t kTexelEnd = 65529;  // just under 1.0: the far texel edge never bleeds
constexpr uint32_t kSpotFlags = kEffectQueueA | kEffectNoCull | kEffectNoDepthWrite;
constexpr uint32_t kReflectionFlags = kEffectQueueB | kEffectNoCull | kEffectNoDepthWrite;

// 1.0 / d for d of at least 1.0.
int32_t Reciprocal(int32_t d) { return static_cast<int32_t>((int64_t{1} << 32) / d); }
uint8_t LowByte(int64_t v) { return static_cast<uint8_t>(static_cast<uint64_t>(v) & 0xFF); }

struct View {
  FxVector camera;
  FxVector right;  // horizontal, for the reflections
  uint32_t bit;
};

// World position and direction, or false when the glow is hidden in this view.
bool Place(const LightGlow& g, const View& view, FxVector* position, FxVector* direction) {
  if (!g.attach) {
    *position = g.position;
    *direction = g.direction;
    return true;
  }
  if (!(g.attach->viewMask & view.bit)) return false;
  if (g.attach->parent && !(g.attach->parent->viewMask & view.bit)) return false;
  const auto* m = reinterpret_cast<const FxMatrix*>(g.attach->worldMatrix);
  Math_RotateVector(direction, &g.direction, m);
  Math_TransformPoint(position, &g.position, m);
  return true;
}

// How much of a directional glow faces the camera, 0 (not seen) to 1.0.
int32_t FacingFactor(const LightGlow& g, const FxVector& position, const FxVector& direction, const View& view) {
  if (g.type != 2 && g.type != 3) return kFxOne;
  FxVector d = Math_SubVectors(position, view.camera);
  const int32_t largest = std::max({std::abs(d.x), std::abs(d.y), std::abs(d.z)});
  if (largest != 0) {
    // Brought into -1..1 first so that the squares stay in range.
    for (int32_t* c : {&d.x, &d.y, &d.z}) *c = static_cast<int32_t>((static_cast<int64_t>(*c) << 16) / largest);
  } else {
    d = {kFxOne, 0, 0};
  }
  d = Math_UnitVector(d);
  const int32_t s = Math_DotProduct(direction, d);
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

void QueueSprite(const LightGlow& g, const FxVector& position, uint8_t grey, const View& view) {
  WorldSpriteDesc d{};
  Render_SetSpriteExtents(&d, g.halfHeight, g.halfWidth);
  FxVector centre = position;
  const FxVector toCamera = Math_SubVectors(view.camera, centre);
  const int32_t distance = Math_VectorLength(&toCamera);
  // Drawn 1.0 nearer at the same size on screen, so it does not sink into its lamp.
  if (distance >= kFxOne) {
    centre = Math_AddVectors(centre, Math_UnitVector(toCamera));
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

void QueueReflection(const LightGlow& g, const FxVector& position, uint8_t grey, const View& view) {
  const int32_t height = Math_DotProduct(Math_SubVectors(position, g.groundPoint), g.groundNormal);
  const FxVector foot = Math_SubVectors(position, Math_ScaleVector(g.groundNormal, height));
  const FxVector toCamera = Math_SubVectors(view.camera, foot);
  const int32_t distance = Math_VectorLength(&toCamera);
  if (distance <= 0) return;  // the camera stands on the foot point: no direction to hang in
  const int32_t move = std::min(Math_FxSub(distance, 3 * kFxOne), 10 * kFxOne);
  const FxVector near = Math_AddVectors(foot, Math_ScaleVector(Math_UnitVector(toCamera), move));
  const int32_t k =
      Math_FxSub(kFxOne, static_cast<int32_t>((static_cast<int64_t>(move) << 16) / distance));
  const auto width = static_cast<int32_t>((static_cast<int64_t>(g.halfWidth) * 2576941056LL) >> 32);
  const FxVector side = Math_ScaleVector(Math_ScaleVector(view.right, width), k);
  const FxVector drop{0, Math_FxMul(Math_FxAdd(height, height), k), 0};
  const FxVector corners[4] = {Math_SubVectors(near, side), Math_AddVectors(near, side),
                               Math_AddVectors(Math_SubVectors(near, drop), side),
                               Math_SubVectors(Math_SubVectors(near, drop), side)};
  int64_t fade = std::max<int64_t>(0, static_cast<int64_t>(height) - 2 * kFxOne) * 2;
  if (fade > kFxOne) fade = kFxOne;
  const int32_t visible = kFxOne - static_cast<int32_t>(fade);
  const uint8_t level = LowByte((static_cast<int64_t>(Math_FxMul(g.reflectionAlpha, visible)) * grey) >> 16);
  QueueQuad(corners, level, g.reflectionTexture, kReflectionFlags);
}

void QueueSpot(const LightGlow& g, const FxVector& position, const View& view) {
  const FxVector& n = g.groundNormal;
  const int32_t height = Math_DotProduct(Math_SubVectors(position, g.groundPoint), n);
  FxVector centre = Math_SubVectors(position, Math_ScaleVector(n, height));
  // The world x axis laid into the ground plane, and the axis across it.
  FxVector a = Math_UnitVector({Math_FxSub(kFxOne, Math_FxMul(n.x, n.x)), Math_FxSub(0, Math_FxMul(n.x, n.y)),
                                Math_FxSub(0, Math_FxMul(n.x, n.z))});
  FxVector b = Math_UnitVector(Math_CrossProduct(a, n));
  const int32_t half = Math_FxMul(g.halfWidth, g.spotSizeFactor);
  a = Math_ScaleVector(a, half);
  b = Math_ScaleVector(b, half);
  const FxVector toCamera = Math_SubVectors(view.camera, centre);
  const int32_t distance = Math_VectorLength(&toCamera);
  if (distance >= kFxOne) {
    centre = Math_AddVectors(centre, Math_UnitVector(toCamera));
    const int32_t k = Math_FxSub(kFxOne, Reciprocal(distance));
    a = Math_ScaleVector(a, k);
    b = Math_ScaleVector(b, k);
  }
  const FxVector corners[4] = {
      Math_SubVectors(Math_AddVectors(centre, a), b), Math_AddVectors(Math_AddVectors(centre, a), b),
      Math_AddVectors(Math_SubVectors(centre, a), b), Math_SubVectors(Math_SubVectors(centre, a), b)};
  const int64_t ramp = ((static_cast<int64_t>(std::abs(height)) - 26214) * 27307) >> 14;
  const int32_t full = kFxOne - static_cast<int32_t>(std::clamp<int64_t>(ramp, 0, kFxOne));
  const uint8_t level = LowByte((static_cast<int64_t>(Math_FxMul(full, g.intensity)) * g.spotBrightness) >> 16);
  QueueQuad(corners, level, g.glowTexture, kSpotFlags);
}

}  // namespace

void Fx_ClearLightGlows() {
  for (int i = 0; gpLightGlows && i < gnLightGlowCount; ++i) gpLightGlows[i].type = 0;
  gnLightGlowsUsed = 0;
}

LightGlow* Fx_AddLightGlow(int32_t type, const FxVector* position, const FxVector* direction, const void*,
                           int32_t halfWidth, int32_t halfHeight, TextureSurface* glowTexture,
                           TextureSurface* reflectionTexture, int32_t intensity, SceneNode* attach,
                           uint8_t spotBrightness, const void*, int32_t spotSizeFactor) {
  if (!gpLightGlows || !position || gnLightGlowCount == 0 || gnLightGlowsUsed >= gnLightGlowCount) {
    return nullptr;
  }
  for (int i = 0; i < gnLightGlowCount; ++i) {
    LightGlow& g = gpLightGlows[i];
    if (g.type != 0) continue;
    // The ground plane and reflection stay as the slot held them until a beam is set.
    g.type = type;
    g.position = *position;
    g.direction = direction ? *direction : FxVector{0, 0, 0};
    g.halfWidth = halfWidth;
    g.halfHeight = halfHeight;
    g.glowTexture = glowTexture;
    g.reflectionTexture = reflectionTexture;
    g.intensity = intensity;
    g.attach = attach;
    g.spotBrightness = spotBrightness;
    g.spotSizeFactor = spotSizeFactor;
    g.enabled = 1;
    ++gnLightGlowsUsed;
    return &g;
  }
  return nullptr;
}

void Fx_SetLightGlowOn(LightGlow* glow, uint8_t on) {
  if (glow) glow->enabled = on;
}

void Fx_SetLightGlowIntensity(LightGlow* glow, int32_t intensity) {
  if (glow) glow->intensity = intensity;
}

void Fx_MoveLightGlow(LightGlow* glow, const FxVector* position, const FxVector* direction) {
  if (!glow) return;
  if (position) glow->position = *position;
  if (direction) glow->direction = *direction;
}

void Fx_SetLightGlowBeam(LightGlow* glow, const FxVector* groundPoint, const FxVector* groundNormal,
                         int32_t reflectionAlpha) {
  if (!glow || !groundPoint || !groundNormal) return;
  glow->groundPoint = *groundPoint;
  glow->groundNormal = *groundNormal;
  glow->reflectionAlpha = reflectionAlpha;
}

void Fx_DrawLightGlows(SceneNode* camera, int view) {
  if (!camera || !gpLightGlows) return;
  View v;
  v.camera = {camera->worldMatrix[12], camera->worldMatrix[13], camera->worldMatrix[14]};
  const FxVector forward = Math_UnitVector({camera->worldMatrix[8], 0, camera->worldMatrix[10]});
  v.right = {forward.z, 0, Math_FxSub(0, forward.x)};
  v.bit = view >= 0 && view < 8 ? 1u << view : 0u;
  for (int i = 0; i < gnLightGlowCount; ++i) {
    const LightGlow& g = gpLightGlows[i];
    if (g.type == 0 || !g.enabled || g.intensity <= 0) continue;
    FxVector position, direction;
    if (!Place(g, v, &position, &direction)) continue;
    const int32_t facing = FacingFactor(g, position, direction, v);
    if (facing > 0) {
      const uint8_t grey = LowByte((254 * static_cast<int64_t>(Math_FxMul(g.intensity, facing))) >> 16);
      QueueSprite(g, position, grey, v);
      if (g.reflectionAlpha != 0) QueueReflection(g, position, grey, v);
    }
    if (g.spotBrightness != 0) QueueSpot(g, position, v);
  }
}
