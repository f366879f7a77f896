// Light glows: owners take entries once per race and switch, dim and move them; the
// view renderer draws the enabled ones into each view.
#include "core/fxmath.h"
#include "fx/fx.h"
#include "gfx/device/device.h"
#include "render/render.h"

// Hands out pool entries, where a nonzero type marks one as taken and enabled separately decides
// whether it is drawn. Entries are not returned singly: they all come free together, so holders
// must drop their pointers at that point. The setters ignore a null glow, which lets callers pass
// on a refused one unchecked.
int32_t gnLightGlowsUsed = 0;

void Fx_ClearLightGlows() {
  for (int i = 0; gpLightGlows && i < gnLightGlowCount; ++i) gpLightGlows[i].type = 0;
  gnLightGlowsUsed = 0;
}

// Returns null without a pool, a position or a free entry. The type must not be 0, or the entry
// would still look free while counting as used.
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
    // With a node, position and direction are in that node's frame and the glow follows its
    // visibility.
    g.attach = attach;
    g.standInViews = 0;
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

// One bit per view; a set bit draws the glow there even if its node is hidden.
void Fx_SetLightGlowStandInViews(LightGlow* glow, uint8_t views) {
  if (glow) glow->standInViews = views;
}

void Fx_SetLightGlowIntensity(LightGlow* glow, int32_t intensity) {
  if (glow) glow->intensity = intensity;
}

// A null position or direction keeps the present one.
void Fx_MoveLightGlow(LightGlow* glow, const FxVector* position, const FxVector* direction) {
  if (!glow) return;
  if (position) glow->position = *position;
  if (direction) glow->direction = *direction;
}

// The normal must be of unit length, as drawing measures the glow's height along it.
void Fx_SetLightGlowBeam(LightGlow* glow, const FxVector* groundPoint, const FxVector* groundNormal,
                         int32_t reflectionAlpha) {
  if (!glow || !groundPoint || !groundNormal) return;
  glow->groundPoint = *groundPoint;
  glow->groundNormal = *groundNormal;
  glow->reflectionAlpha = reflectionAlpha;
}

int32_t Render_GetVertexBufferKBytes() { return static_cast<int32_t>(gsDeviceCounters.vertexBytes >> 10); }
