// The particle pool drawn into a view: each live particle of the view becomes one world
// sprite (or draws itself through its type's callback). The light-glow pool lives here
// too; the effects draw it through the renderer's import table.
#include <algorithm>
#include <cstdlib>

#include "core/fxmath.h"
#include "render/effects.h"
#include "render/render.h"

Particle* gaParticles = nullptr;
int32_t gnParticleCount = 0;
LightGlow* gpLightGlows = nullptr;
uint8_t gnLightGlowCount = 0;

namespace {

// The animation frame shown now, or the particle's own texture; null draws nothing.
TextureSurface* CurrentTexture(const Particle& p, const ParticleType& t, int32_t slot) {
  if (!t.frames) return p.texture;
  if (t.frameCount <= 0) return nullptr;
  const int32_t elapsed = Math_FxSub(Math_FxSub(t.lifetime, p.life), t.frameDelay);
  int64_t frame = 0;
  if (elapsed > 0 && t.frameDuration > 0) {
    frame = ((static_cast<int64_t>(elapsed) << 16) / t.frameDuration) >> 16;
    // Any constant per slot spreads the starts; the slot number is one.
    if (t.drawFlags & kParticleAnimRandomStart) frame += slot % t.frameCount;
    if ((t.drawFlags & kParticleAnimLoops) || frame < t.frameCount) {
      frame %= t.frameCount;
    } else {
      frame = t.frameCount - 1;
    }
  }
  return t.frames[frame];
}

void QueueParticleSprite(const Particle& p, const ParticleType& t, TextureSurface* texture) {
  WorldSpriteDesc d{};
  d.centre[0] = p.render.x;
  d.centre[1] = p.render.y;
  d.centre[2] = p.render.z;
  if (p.parent) {
    for (int i = 0; i < 3; ++i) d.centre[i] = Math_FxAdd(d.centre[i], p.parent->m[12 + i]);
  }
  int32_t rect[4];
  for (int i = 0; i < 4; ++i) rect[i] = p.size == kFxOne ? t.rect[i] : Math_FxMul(t.rect[i], p.size);
  // Bottom and top along up; left and right along minus right.
  d.extents[0] = rect[3];
  d.extents[1] = Math_FxSub(0, rect[0]);
  d.extents[2] = rect[1];
  d.extents[3] = Math_FxSub(0, rect[2]);
  d.colour[0] = p.colour[0];
  d.colour[1] = p.colour[1];
  d.colour[2] = p.colour[2];
  d.colour[3] = p.renderAlpha;
  d.rotation = (t.flags & kParticleSpins) ? p.angle : 0;
  if (t.drawFlags & kParticleLit) {
    d.flags = kSpriteTint;
    d.tintMix = p.shade;
  }
  Render_AddSprite(&d, texture);
}

}  // namespace

void Render_DrawParticles(SceneNode* camera, int view) {
  const uint32_t bit = view >= 0 && view < 8 ? 1u << view : 0u;
  for (int32_t i = 0; i < gnParticleCount; ++i) {
    Particle& p = gaParticles[i];
    if (!p.active || !(p.viewMask & bit) || !p.type) continue;
    ParticleType& t = *p.type;
    if (t.draw) {
      t.draw(&p, &t, camera);
      continue;
    }
    if (TextureSurface* texture = CurrentTexture(p, t, i)) QueueParticleSprite(p, t, texture);
  }
}
