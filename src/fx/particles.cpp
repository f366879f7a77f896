// The particle pool: types, emission, motion and drawing. The view renderer calls the
// drawing once per view, before the stage.
#include <cmath>

#include "core/cleanup.h"
#include "core/fxmath.h"
#include "fx/fx.h"
#include "fx/fx_internal.h"
#include "host/util.h"
#include "render/render.h"

// The type table and the pool are allocated together by Particle_InitSystem. gnParticleAllocated
// is the pool's real length, while gnParticleCount is the part in use, which Particle_SetCount may
// lower; loops over the pool go by the latter. Each step Particle_Update moves the particles, then
// Particle_Interpolate fills the shown values that Particle_Draw reads.
ParticleType* gaParticleTypes = nullptr;
int32_t gnParticleTypeCount = 0;
int32_t gnParticleAllocated = 0;
int32_t gnParticleCursor = 0;

namespace {

// The type open between Particle_BeginType and Particle_EndType. While it is null the setters do
// nothing.
ParticleType* gpDefiningType = nullptr;

int32_t Mul(int32_t a, int32_t b) { return Math_FxMul(a, b); }

int32_t RandomUnit() { return Fx_RandomUnit(); }

// The free slot from the cursor on; the oldest live one when none is free.
int32_t TakeSlot() {
  // The count may have been lowered since the last call, leaving the cursor past the end.
  if (gnParticleCursor >= gnParticleCount || gnParticleCursor < 0) gnParticleCursor = 0;
  const int32_t start = gnParticleCursor;
  int32_t oldest = -1, oldestAge = 0;
  int32_t slot = start;
  for (int32_t n = 0; n < gnParticleCount; ++n) {
    Particle& p = gaParticles[slot];
    if (!p.active) {
      // The cursor stays on the slot handed out; the next search finds it live and steps past it.
      gnParticleCursor = slot;
      return slot;
    }
    gnParticleCursor = slot + 1 < gnParticleCount ? slot + 1 : 0;
    // Age is the time lived, not the share of the lifetime. On equal ages the first one met wins,
    // and if none has aged yet the start slot is reused.
    const int32_t age = p.type ? p.type->lifetime - p.life : 0;
    if (age > oldestAge) {
      oldestAge = age;
      oldest = slot;
    }
    slot = slot + 1 < gnParticleCount ? slot + 1 : 0;
  }
  return oldest >= 0 ? oldest : start;
}

// The counts are zeroed along with the pointers, so loops over the tables run no times afterwards.
void FreeTables() {
  Util_Free(gaParticleTypes);
  Util_Free(gaParticles);
  gaParticleTypes = nullptr;
  gaParticles = nullptr;
  gnParticleTypeCount = gnParticleCount = gnParticleAllocated = 0;
}

}  // namespace

void Particle_InitSystem(int32_t typeCount, int32_t particleCount) {
  FreeTables();
  if (typeCount > 0 && particleCount > 0) {
    gaParticleTypes = static_cast<ParticleType*>(Util_Alloc(sizeof(ParticleType) * static_cast<uint64_t>(typeCount)));
    gaParticles = static_cast<Particle*>(Util_Alloc(sizeof(Particle) * static_cast<uint64_t>(particleCount)));
    // Both tables or neither: if one allocation fails the other is released too, and emission then
    // does nothing.
    if (gaParticleTypes && gaParticles) {
      gnParticleTypeCount = typeCount;
      gnParticleCount = gnParticleAllocated = particleCount;
    } else {
      FreeTables();
    }
  }
  Cleanup_Push(Particle_Shutdown);
}

// Particles in slots above a lowered count are not killed. They stand still, unseen, and carry on
// if the count is raised again.
void Particle_SetCount(int32_t count) {
  gnParticleCount = count < 0 ? 0 : (count > gnParticleAllocated ? gnParticleAllocated : count);
}

int Particle_Shutdown() {
  if (gaParticleTypes && gaParticles) {
    // Restores the full length first, so that clearing also reaches slots beyond the current
    // budget.
    Particle_SetCount(gnParticleAllocated);
    Particle_ClearPool();
    Particle_ClearTypes();
  }
  // The textures went with the race that loaded them.
  Particle_ForgetTextures();
  FreeTables();
  return 1;
}

void Particle_KillAll() {
  for (int32_t i = 0; i < gnParticleCount; ++i) gaParticles[i].active = 0;
}

void Particle_ClearPool() { Particle_KillAll(); }

void Particle_Kill(Particle* particle) {
  if (particle) particle->active = 0;
}

// Only blocks new emission and copying. Live particles keep pointing at their types and go on
// moving, as neither updating nor drawing tests this flag.
void Particle_ClearTypes() {
  for (int32_t i = 0; i < gnParticleTypeCount; ++i) gaParticleTypes[i].flags &= static_cast<uint8_t>(~kParticleDefined);
}

// An index out of range leaves no type open, so the whole definition that follows is ignored. Size
// and rectangle are not reset here, so each definition must set or copy them.
void Particle_BeginType(int32_t index) {
  gpDefiningType = nullptr;
  if (index < 0 || index >= gnParticleTypeCount) return;
  ParticleType& t = gaParticleTypes[index];
  t.lifetime = 0;
  t.spread[0] = t.spread[1] = t.spread[2] = 0;
  t.gravity = t.drag = t.bounce = t.groundFriction = 0;
  t.alphaStart = 128;
  t.alphaEnd = t.alphaStep = 0;
  t.colour[0] = t.colour[1] = t.colour[2] = 255;
  t.texture = nullptr;
  t.frames = nullptr;
  t.frameCount = t.frameDelay = t.frameDuration = 0;
  t.draw = t.update = t.postUpdate = nullptr;
  t.emit = nullptr;
  t.flags = 0;
  t.drawFlags = 0;
  gpDefiningType = &t;
}

// Copies the whole type, callbacks and flags included, so it belongs straight after
// Particle_BeginType; anything set earlier is lost.
void Particle_CopyType(int32_t source) {
  if (!gpDefiningType || source < 0 || source >= gnParticleTypeCount) return;
  if (!(gaParticleTypes[source].flags & kParticleDefined)) return;
  *gpDefiningType = gaParticleTypes[source];
}

// Leaves any animation in place, and frames take precedence when drawing. A copy of an animated
// type therefore goes on showing its frames.
void Particle_SetTexture(TextureSurface* texture, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!gpDefiningType) return;
  gpDefiningType->texture = texture;
  gpDefiningType->rect[0] = left;
  gpDefiningType->rect[1] = top;
  gpDefiningType->rect[2] = right;
  gpDefiningType->rect[3] = bottom;
}

void Particle_SetAnimation(TextureSurface** frames, int32_t count, int32_t delay, int32_t duration, int loops,
                           int randomStart, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!gpDefiningType) return;
  ParticleType& t = *gpDefiningType;
  t.frames = frames;
  t.frameCount = count;
  t.frameDelay = delay;
  t.frameDuration = duration;
  t.drawFlags = static_cast<uint8_t>((t.drawFlags & ~(kParticleAnimLoops | kParticleAnimRandomStart)) |
                                     (loops ? kParticleAnimLoops : 0) | (randomStart ? kParticleAnimRandomStart : 0));
  // Passes the current texture back in, so that only the rectangle changes.
  Particle_SetTexture(t.texture, left, top, right, bottom);
}

namespace {
void SetFlag(uint8_t bit, bool on) {
  gpDefiningType->flags = static_cast<uint8_t>(on ? gpDefiningType->flags | bit : gpDefiningType->flags & ~bit);
}
}  // namespace

// Lifetime counts kFxOne per step, while the velocities and gravity it is used with are per step
// as well.
void Particle_SetMotion(int32_t lifetime, int32_t gravity, int32_t drag, int32_t bounce, int32_t friction,
                        int groundStop, int groundKill) {
  if (!gpDefiningType) return;
  ParticleType& t = *gpDefiningType;
  t.lifetime = lifetime;
  t.gravity = gravity;
  t.drag = drag;
  t.bounce = bounce;
  t.groundFriction = friction;
  SetFlag(kParticleGroundStop, groundStop != 0);
  SetFlag(kParticleGroundKill, groundKill != 0);
}

void Particle_SetFade(uint8_t start, uint8_t end, uint8_t step, int killAtEnd) {
  if (!gpDefiningType) return;
  gpDefiningType->alphaStart = start;
  gpDefiningType->alphaEnd = end;
  gpDefiningType->alphaStep = step;
  SetFlag(kParticleFades, step != 0);
  // The kill takes effect only together with a nonzero step.
  SetFlag(kParticleFadeKill, killAtEnd != 0);
}

void Particle_SetColour(uint8_t red, uint8_t green, uint8_t blue, int lit) {
  if (!gpDefiningType) return;
  gpDefiningType->colour[0] = red;
  gpDefiningType->colour[1] = green;
  gpDefiningType->colour[2] = blue;
  gpDefiningType->drawFlags =
      static_cast<uint8_t>(lit ? gpDefiningType->drawFlags | kParticleLit : gpDefiningType->drawFlags & ~kParticleLit);
}

void Particle_SetSize(int32_t start, int32_t end, int32_t step) {
  if (!gpDefiningType) return;
  gpDefiningType->sizeStart = start;
  gpDefiningType->sizeEnd = end;
  gpDefiningType->sizeStep = step;
  SetFlag(kParticleSizeChange, step != 0);
  // Cleared because with random sizes sizeEnd means a range, not an end size.
  SetFlag(kParticleRandomSize, false);
}

void Particle_SetRandomSize(int32_t minimum, int32_t maximum) {
  if (!gpDefiningType) return;
  gpDefiningType->sizeStart = minimum;
  gpDefiningType->sizeStep = 0;
  SetFlag(kParticleSizeChange, false);
  // Stores the width of the range. For 65536 to 131072 both sizeStart and sizeEnd are 65536, and a
  // random draw of 32768 gives a size of 98304.
  gpDefiningType->sizeEnd = maximum > minimum ? maximum - minimum : 0;
  SetFlag(kParticleRandomSize, maximum > minimum);
}

// For directional types x spreads sideways, y upwards and z along the motion; otherwise they are
// the world's axes.
void Particle_SetSpread(int32_t x, int32_t y, int32_t z, int directional) {
  if (!gpDefiningType) return;
  gpDefiningType->spread[0] = x;
  gpDefiningType->spread[1] = y;
  gpDefiningType->spread[2] = z;
  gpDefiningType->drawFlags = static_cast<uint8_t>(directional ? gpDefiningType->drawFlags | kParticleDirectional
                                                               : gpDefiningType->drawFlags & ~kParticleDirectional);
}

void Particle_SetSpin(int16_t step) {
  if (!gpDefiningType) return;
  gpDefiningType->spin = step;
  SetFlag(kParticleSpins, step != 0);
}

// An update callback replaces all the built-in motion, fading and ground handling, while
// postUpdate runs after either.
void Particle_SetCallbacks(ParticleCallback draw, ParticleCallback update, ParticleCallback postUpdate,
                           ParticleEmitCallback emit) {
  if (!gpDefiningType) return;
  gpDefiningType->draw = draw;
  gpDefiningType->update = update;
  gpDefiningType->postUpdate = postUpdate;
  gpDefiningType->emit = emit;
}

void Particle_EndType() {
  if (gpDefiningType) gpDefiningType->flags |= kParticleDefined;
  gpDefiningType = nullptr;
}

// Requests that cannot be met are dropped silently. With a full pool the new particle takes over a
// live one's slot. Position and velocity are copied, but parent is kept as a pointer and must stay
// valid while the particle lives.
void Particle_Emit(int32_t typeIndex, const FxVector* position, const FxVector* velocity, int32_t groundHeight,
                   const FxMatrix* parent, const uint8_t* colour, uint8_t shade, void* user, uint8_t viewMask) {
  if (typeIndex < 0 || typeIndex >= gnParticleTypeCount || gnParticleCount <= 0 || !position || !velocity) return;
  ParticleType& t = gaParticleTypes[typeIndex];
  if (!(t.flags & kParticleDefined)) return;
  bool axes = false;
  FxVector u{0, 0, 0}, w{0, 0, 0}, d{0, 0, 0};
  const FxVector v = *velocity;
  // With almost no motion along x or z no axes are built, and the spread falls back to the world's
  // axes further down.
  if ((t.drawFlags & kParticleDirectional) && !(std::abs(v.x) < 161 || std::abs(v.z) < 161)) {
    axes = true;
    d = Math_UnitVector(v);
    // Starts from world up, unless the motion climbs at more than half; then its level heading is
    // used, which keeps the reference well away from d.
    const FxVector r = d.y < 32769 ? FxVector{0, kFxOne, 0} : Math_UnitVector(FxVector{d.x, 0, d.z});
    const int32_t k = Math_DotProduct(r, d);
    // Removing the part of r along d leaves a vector square to the motion. The cross product then
    // gives the sideways axis.
    u = Math_UnitVector(FxVector{r.x - Mul(d.x, k), r.y - Mul(d.y, k), r.z - Mul(d.z, k)});
    w = Math_UnitVector(Math_CrossProduct(d, u));
  }
  const int32_t slot = TakeSlot();
  Particle& p = gaParticles[slot];
  // Centred on zero, so a spread is a full width: 655 moves a component by at most about 327
  // either way.
  const int32_t s1 = RandomUnit() - 32768, s2 = RandomUnit() - 32768, s3 = RandomUnit() - 32768;
  FxVector out = v;
  if (!(t.drawFlags & kParticleDirectional)) {
    out.x += Mul(t.spread[0], s1);
    out.y += Mul(t.spread[1], s2);
    out.z += Mul(t.spread[2], s3);
  } else if (axes) {
    const int32_t a = Mul(t.spread[0], s1), b = Mul(t.spread[1], s2), c = Mul(t.spread[2], s3);
    if (t.spread[0]) out = {out.x + Mul(a, w.x), out.y + Mul(a, w.y), out.z + Mul(a, w.z)};
    if (t.spread[1]) out = {out.x + Mul(b, u.x), out.y + Mul(b, u.y), out.z + Mul(b, u.z)};
    if (t.spread[2]) out = {out.x + Mul(c, d.x), out.y + Mul(c, d.y), out.z + Mul(c, d.z)};
  } else {
    out.x += Mul(t.spread[0], s1);
    out.y += Mul(t.spread[2], s3);
    out.z += Mul(t.spread[1], s2);
  }
  p.type = &t;
  p.velocity = out;
  // All positions start equal, so interpolation cannot sweep in from where the slot's last
  // particle was.
  p.previous = p.render = p.tickEnd = p.position = *position;
  p.groundHeight = groundHeight;
  p.parent = parent;
  p.life = t.lifetime;
  p.alpha = p.previousAlpha = p.renderAlpha = t.alphaStart;
  p.size = t.sizeStart;
  if (t.flags & kParticleRandomSize) p.size = t.sizeStart + Mul(t.sizeEnd, RandomUnit());
  for (int i = 0; i < 3; ++i) p.colour[i] = colour ? colour[i] : t.colour[i];
  if (t.drawFlags & kParticleLit) p.shade = shade;
  p.texture = t.texture;
  p.viewMask = viewMask;
  p.active = 1;
  p.landed = 0;
  p.angle = 0;
  // Called last, so the callback can override the fields set above, as Fx_InitPaintChip does with
  // size.
  if (t.emit) t.emit(&p, &t, user);
}

namespace {
void Move(Particle& p, const ParticleType& t) {
  if (t.drag > 0) {
    // A drag of one takes about a hundredth off the speed each step: 65536 - 656 = 64880.
    const int32_t k = kFxOne - static_cast<int32_t>((static_cast<int64_t>(t.drag) * 656) >> 16);
    p.velocity = {Mul(p.velocity.x, k), Mul(p.velocity.y, k), Mul(p.velocity.z, k)};
  }
  p.velocity.y -= t.gravity;
  p.position.x += p.velocity.x;
  // Adding half the gravity back uses the mean of the old and new speeds: from 1000 with gravity
  // 100 the speed becomes 900 and the rise is 950.
  p.position.y += p.velocity.y + t.gravity / 2;
  p.position.z += p.velocity.z;
}

void Fade(Particle& p, const ParticleType& t) {
  p.previousAlpha = p.alpha;
  if (t.alphaStart < t.alphaEnd) {
    // The sum is formed as an int and limited before the cast, so the byte cannot wrap; below, 16
    // less 34 ends at the end value.
    p.alpha = static_cast<uint8_t>(p.alpha + t.alphaStep > t.alphaEnd ? t.alphaEnd : p.alpha + t.alphaStep);
  } else if (t.alphaStart > t.alphaEnd) {
    p.alpha = static_cast<uint8_t>(p.alpha - t.alphaStep < t.alphaEnd ? t.alphaEnd : p.alpha - t.alphaStep);
  }
}

void Resize(Particle& p, const ParticleType& t) {
  if (t.sizeStart < t.sizeEnd) {
    p.size = p.size + t.sizeStep > t.sizeEnd ? t.sizeEnd : p.size + t.sizeStep;
  } else if (t.sizeStart > t.sizeEnd) {
    p.size = p.size - t.sizeStep < t.sizeEnd ? t.sizeEnd : p.size - t.sizeStep;
  }
}

void StopOnGround(Particle& p, const ParticleType& t) {
  const int32_t k = kFxOne - t.groundFriction;
  if (p.landed) {
    // Gravity still works on a landed particle's velocity, so the height is put back each step.
    p.position.y = p.groundHeight;
  } else if (p.position.y < p.groundHeight) {
    p.velocity.y = -Mul(t.bounce, p.velocity.y);
    p.position.y = p.groundHeight;
    // Ends the bouncing once the rebound is about 0.1 or less. With a bounce of 45875, a fall at
    // 20000 rebounds at about 14000, while one at 9000 gives about 6300 and rests.
    if (p.velocity.y <= 6552) {
      p.velocity.y = 0;
      p.landed = 1;
    }
  } else {
    // In the air there is no friction.
    return;
  }
  p.velocity.x = Mul(p.velocity.x, k);
  p.velocity.z = Mul(p.velocity.z, k);
}
}  // namespace

void Particle_Update(SceneNode* camera) {
  for (int32_t i = 0; i < gnParticleCount; ++i) {
    Particle& p = gaParticles[i];
    if (!p.active || !p.type) continue;
    ParticleType& t = *p.type;
    // Taken from tickEnd, not position, because postUpdate may have moved the shown place, for
    // example onto a car.
    p.previous = p.tickEnd;
    p.life -= kFxOne;
    // A lifetime of 20 steps gives 19 moving updates; the twentieth kills.
    if (p.life <= 0) {
      Particle_Kill(&p);
      continue;
    }
    if (t.update) {
      // The callback has to set tickEnd itself, since the assignment from position belongs to the
      // built-in path.
      t.update(&p, &t, camera);
    } else {
      Move(p, t);
      if (t.flags & kParticleFades) {
        Fade(p, t);
        if ((t.flags & kParticleFadeKill) && p.alpha == t.alphaEnd) {
          Particle_Kill(&p);
          continue;
        }
      }
      if (t.flags & kParticleSizeChange) Resize(p, t);
      if (t.flags & kParticleSpins) {
        int angle = p.angle + t.spin;
        // Keeps the angle within 0 to 4096: 4090 plus 11 becomes 5.
        if (angle > 4096) angle -= 4096;
        if (angle < 0) angle += 4096;
        p.angle = static_cast<int16_t>(angle);
      }
      // Tested before StopOnGround, so a type with both ground flags disappears instead of
      // bouncing.
      if ((t.flags & kParticleGroundKill) && p.position.y < p.groundHeight) {
        Particle_Kill(&p);
        continue;
      }
      if (t.flags & kParticleGroundStop) StopOnGround(p, t);
      p.tickEnd = p.position;
    }
    if (t.postUpdate) t.postUpdate(&p, &t, camera);
  }
}

// A fraction of 0 shows the last step's end and kFxOne the current one. Run it before drawing,
// which reads only these results; size and angle are not blended.
void Particle_Interpolate(int32_t fraction) {
  for (int32_t i = 0; i < gnParticleCount; ++i) {
    Particle& p = gaParticles[i];
    if (!p.active) continue;
    p.render.x = p.previous.x + Mul(p.tickEnd.x - p.previous.x, fraction);
    p.render.y = p.previous.y + Mul(p.tickEnd.y - p.previous.y, fraction);
    p.render.z = p.previous.z + Mul(p.tickEnd.z - p.previous.z, fraction);
    // The difference may be negative: from 254 to 220 at a half gives 237.
    p.renderAlpha = static_cast<uint8_t>(p.previousAlpha + Mul(p.alpha - p.previousAlpha, fraction));
  }
}

namespace {

// The animation frame shown now, or the particle's own texture; null draws nothing.
TextureSurface* CurrentTexture(const Particle& p, const ParticleType& t, int32_t slot) {
  if (!t.frames) return p.texture;
  if (t.frameCount <= 0) return nullptr;
  const int32_t elapsed = Math_FxSub(Math_FxSub(t.lifetime, p.life), t.frameDelay);
  int64_t frame = 0;
  // Until the delay has passed the first frame shows, even for types with a random start.
  if (elapsed > 0 && t.frameDuration > 0) {
    // Whole frames elapsed: five steps at two steps a frame give 2. With a random start, slot 13
    // of eight frames adds 5, giving 7.
    frame = ((static_cast<int64_t>(elapsed) << 16) / t.frameDuration) >> 16;
    // Any constant per slot spreads the starts; the slot number is one.
    if (t.drawFlags & kParticleAnimRandomStart) frame += slot % t.frameCount;
    if ((t.drawFlags & kParticleAnimLoops) || frame < t.frameCount) {
      frame %= t.frameCount;
    } else {
      // Without looping the last frame stays up for the rest of the particle's life.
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
  // As in ParentedRender, only the parent's translation counts.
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

void Particle_Draw(SceneNode* camera, int view) {
  // A view outside 0 to 7 yields no bit, so nothing is drawn; this also keeps the shift in range.
  const uint32_t bit = view >= 0 && view < 8 ? 1u << view : 0u;
  for (int32_t i = 0; i < gnParticleCount; ++i) {
    Particle& p = gaParticles[i];
    if (!p.active || !(p.viewMask & bit) || !p.type) continue;
    ParticleType& t = *p.type;
    // A draw callback does all the drawing itself, including the parent offset and the choice of
    // texture.
    if (t.draw) {
      t.draw(&p, &t, camera);
      continue;
    }
    if (TextureSurface* texture = CurrentTexture(p, t, i)) QueueParticleSprite(p, t, texture);
  }
}
