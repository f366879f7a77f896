// The effects' records the renderer draws into each view: the particle pool and the
// light-glow pool. The effects allocate, fill and step them; the view renderer reads
// them while it draws, so nothing calls up in the middle of a view.
#pragma once

#include <cstdint>

#include "core/fxmath.h"

struct SceneNode;

// ---- Particles ----
// A fixed pool of camera-facing sprites, each of one type that fixes its look and
// motion. Values are 16.16 and times are in simulation ticks unless said otherwise.
struct TextureSurface;
struct ParticleType;
struct Particle;
using ParticleCallback = void (*)(Particle* particle, ParticleType* type, SceneNode* camera);
using ParticleEmitCallback = void (*)(Particle* particle, ParticleType* type, void* user);

enum : uint8_t {
  kParticleDefined = 0x01,
  kParticleGroundKill = 0x02,
  kParticleFadeKill = 0x04,
  kParticleSizeChange = 0x08,
  kParticleRandomSize = 0x10,
  kParticleSpins = 0x20,
  kParticleFades = 0x40,
  kParticleGroundStop = 0x80,
};
enum : uint8_t {
  kParticleDirectional = 0x01,
  kParticleLit = 0x02,  // tinted by the stage light ramp with the particle's shade
  kParticleAnimLoops = 0x04,
  kParticleAnimRandomStart = 0x08,
};

struct ParticleType {
  int32_t lifetime;
  int32_t spread[3];
  int32_t gravity, drag, bounce, groundFriction;
  int32_t sizeStart, sizeEnd, sizeStep;
  int16_t spin;
  uint8_t alphaStart, alphaEnd, alphaStep;
  uint8_t colour[3];
  uint8_t flags;
  uint8_t drawFlags;
  TextureSurface* texture;
  int32_t rect[4];  // left, top, right, bottom at size 1.0, y up
  TextureSurface** frames;
  int32_t frameCount;
  int32_t frameDelay, frameDuration;
  ParticleCallback draw, update, postUpdate;
  ParticleEmitCallback emit;
};

struct Particle {
  ParticleType* type;
  FxVector velocity, previous, render, tickEnd, position;
  const FxMatrix* parent;  // positions are relative to its translation when set
  int32_t life;
  int32_t groundHeight;
  int32_t size;
  int16_t angle;
  uint8_t previousAlpha, renderAlpha;
  uint8_t shade;     // 0 fully lit .. 255 ambient, for lit types
  uint8_t viewMask;  // bit n: drawn in view n
  uint8_t alpha;
  uint8_t active;
  uint8_t landed;
  uint8_t colour[3];
  TextureSurface* texture;
  int16_t user;
};

extern Particle* gaParticles;
extern int32_t gnParticleCount;  // slots in use

// ---- Light glows ----
// One pool serves car lights, start lights and glowing projectiles: each entry is a
// camera-facing glow sprite with an optional ground spot and wet-road reflection.
struct LightGlow {
  int32_t type;  // 0 free; 1 plain; 2 seen from in front; 3 from in front and behind
  FxVector position;   // world, or local to the attach node
  FxVector direction;  // unit; local to the attach node when there is one
  FxVector groundPoint, groundNormal;  // world
  int32_t halfWidth, halfHeight;
  int32_t intensity;  // 0 to 1.0; 0 or less is not drawn
  int32_t spotSizeFactor;
  int32_t reflectionAlpha;  // 0: no reflection
  TextureSurface* glowTexture;
  TextureSurface* reflectionTexture;
  uint8_t enabled;
  uint8_t spotBrightness;  // 0: no ground spot
  // Views where the owner is drawn by another model while the attach node stays hidden
  // (a near car's body): the glow shows there all the same.
  uint8_t standInViews;
  uint8_t reserved91[13];
  SceneNode* attach;  // its world matrix moves the glow and its view mask hides it
};
static_assert(sizeof(void*) != 8 || sizeof(LightGlow) == 112);

extern LightGlow* gpLightGlows;  // the race's pool, null without one
extern uint8_t gnLightGlowCount;
