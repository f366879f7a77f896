// Glowing projectiles: in the runs that have them the handbrake fires a glow from the
// car's nose, at most one every 16 steps per car. It slides along the ground half a unit
// above it for 50 steps, leaves a trail of particles, fades over its last 5 steps and is
// spent when it strikes another car.
#include <cmath>

#include "car/car.h"
#include "car/car_records.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "fx/fx.h"
#include "fx/fx_internal.h"
#include "race/race.h"
#include "render/render.h"

// Runs each shot through a fixed set of slots, with active marking the ones in flight. Firing
// fills the first idle slot, the step update moves it and ages it, and the placing pass blends its
// previous and current states to position the light glow the slot holds. Those glows belong to the
// light-glow pool, so the pool has to exist before Fx_InitGlowProjectiles takes them. Lengths,
// times and intensities are 16.16 fixed point.
GlowProjectile gaGlowProjectiles[kGlowProjectileCount];
int32_t gaGlowProjectileCooldown[kGlowProjectileCars];

namespace {

constexpr int32_t kCooldown = 16 * kFxOne;
constexpr int32_t kLife = 50 * kFxOne;
constexpr int32_t kFadeFrom = 5 * kFxOne;
constexpr int32_t kAboveGround = 32768;  // 0.5
constexpr int32_t kHalfSize = 13107;     // 0.2
constexpr int32_t kMuzzleSpeed = 52428;  // 0.8 units a step more than the car
constexpr int32_t kTrailSpread = 19660;  // 0.3
constexpr uint8_t kSpotBrightness = 180;
constexpr int32_t kSpotSize = 2 * kFxOne;
constexpr int kTrailParticle = 31;

// Multiplies in 64 bits so that the product keeps its high part before the shift, which rounds
// down for negative results.
int32_t Mul(int32_t a, int32_t b) { return static_cast<int32_t>((int64_t{a} * b) >> 16); }
FxVector Scale(const FxVector& v, int32_t k) { return {Mul(v.x, k), Mul(v.y, k), Mul(v.z, k)}; }
FxVector Add(const FxVector& a, const FxVector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
FxVector Sub(const FxVector& a, const FxVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
int32_t Dot(const FxVector& a, const FxVector& b) { return Mul(a.x, b.x) + Mul(a.y, b.y) + Mul(a.z, b.z); }
FxVector Row(const int32_t r[3]) { return {r[0], r[1], r[2]}; }

// An f of 0 gives from and kFxOne gives to.
FxVector Blend(const FxVector& from, const FxVector& to, int32_t f) {
  return {from.x + Mul(to.x - from.x, f), from.y + Mul(to.y - from.y, f), from.z + Mul(to.z - from.z, f)};
}

TextureSurface* gpHazardSprite = nullptr;

}  // namespace

int Fx_IsProjectileRace() {
  return GameInfo_IsBonusActive(0) &&
         (Session_IsChampionshipEnd() || Session_IsChallengeMode() || Session_IsSuperSpecialRace());
}

// Has to be called before Fx_InitGlowProjectiles, which copies the pointer into the glows; a later
// change does not reach them.
void Fx_SetGlowProjectileSprite(TextureSurface* sprite) { gpHazardSprite = sprite; }

void Fx_ClearGlowProjectiles() {
  for (GlowProjectile& p : gaGlowProjectiles) {
    p.active = 0;
    p.glow = nullptr;  // the glows of an earlier race's pool are not this race's
  }
}

void Fx_InitGlowProjectiles() {
  const FxVector zero{0, 0, 0};
  for (GlowProjectile& p : gaGlowProjectiles) {
    p.active = 0;
    // Type 1 is drawn at full strength from every direction, and without a node its position is in
    // world space. The spot's half size is 0.2 * 2.0 = 0.4. A full pool yields null, which the
    // glow setters accept, so the projectile still flies.
    p.glow = Fx_AddLightGlow(1, &zero, &zero, nullptr, kHalfSize, kHalfSize, gpHazardSprite, gpHazardSprite, kFxOne,
                             nullptr, kSpotBrightness, nullptr, kSpotSize);
    // A new glow starts enabled and would otherwise show at the origin.
    Fx_SetLightGlowOn(p.glow, 0);
    p.groundHeight = 0;
    p.groundTriangle = -1;
    p.groundNormal = {0, kFxOne, 0};
  }
  for (int32_t& c : gaGlowProjectileCooldown) c = 0;
}

// A shot is dropped silently when the slot is out of range, still cooling or no projectile is
// idle; the cooldown starts only once a shot is made.
void Fx_FireGlowProjectile(int slot) {
  if (slot < 0 || slot >= kGlowProjectileCars || slot >= Car_GetStateCount()) return;
  if (gaGlowProjectileCooldown[slot] > 0) return;
  GlowProjectile* p = nullptr;
  for (GlowProjectile& q : gaGlowProjectiles)
    if (!q.active) {
      p = &q;
      break;
    }
  if (!p) return;
  const CarState* car = Car_Get(slot);
  // Between the two front corners of the box's bottom, lifted along the car's up axis.
  const FxVector c0 = Row(car->contactPoints[0]), c1 = Row(car->contactPoints[1]);
  const FxVector up = Row(car->orientation[1]), forward = Row(car->orientation[0]);
  const FxVector c1h = Sub(c1, c0);
  p->position = Add(Add(c0, FxVector{c1h.x >> 1, c1h.y >> 1, c1h.z >> 1}), Scale(up, car->frontWheelLift));
  // Straight along the car's axis at its own forward speed plus the muzzle speed.
  const FxVector v = Add(Scale(forward, kMuzzleSpeed), Row(car->velocity));
  // Projecting onto the axis discards sideways sliding: at 1.0 forward and 0.5 sideways the shot
  // leaves at 1.8 straight ahead.
  p->velocity = Scale(forward, Dot(v, forward));
  p->intensity = kFxOne;
  p->active = 1;
  p->firingCar = static_cast<uint8_t>(slot);
  p->groundHeight = 0;
  p->life = kLife;
  p->groundTriangle = -1;
  int16_t surface = 0, material = 0;
  p->groundHeight = Collide_GetGroundSurface(&p->position, &p->groundNormal, &p->groundTriangle, &surface, &material, 0);
  p->position.y = p->groundHeight + kAboveGround;
  // Previous equals current, so placing it before the first update does not blend from the slot's
  // last flight.
  p->previousPosition = p->position;
  p->previousGroundNormal = p->groundNormal;
  p->previousIntensity = p->intensity;
  gaGlowProjectileCooldown[slot] = kCooldown;
}

void Fx_UpdateGlowProjectiles() {
  for (int32_t& c : gaGlowProjectileCooldown)
    if (c > 0) c = c - kFxOne > 0 ? c - kFxOne : 0;
  for (GlowProjectile& p : gaGlowProjectiles) {
    if (!p.active) continue;
    p.previousPosition = p.position;
    p.previousGroundNormal = p.groundNormal;
    p.previousIntensity = p.intensity;
    // Life falls from 50.0 by 1.0 a call, so the projectile moves on 49 updates and is retired on
    // the 50th.
    p.life -= kFxOne;
    if (p.life <= 0) {
      p.active = 0;
      continue;
    }
    const FxVector old = p.position;
    p.position = Add(p.position, p.velocity);
    int16_t surface = 0, material = 0;
    p.groundHeight = Collide_GetGroundSurface(&p.position, &p.groundNormal, &p.groundTriangle, &surface, &material,
                                              p.groundHeight);
    // Height comes from the ground alone, so the vertical part of the velocity does not build up.
    p.position.y = p.groundHeight + kAboveGround;
    // The real movement, including any rise or fall of the ground, rather than the velocity.
    const FxVector m = Sub(p.position, old);
    const FxVector n = Math_UnitVector(m);
    // Jitter across the path only.
    FxVector j;
    j.x = 32768 - Fx_RandomUnit();
    j.y = 32768 - Fx_RandomUnit();
    j.z = 32768 - Fx_RandomUnit();
    // Removing the part of the jitter along n leaves only what lies across the path.
    const FxVector k = Sub(j, Scale(n, Dot(j, n)));
    const FxVector half{n.x / 2, n.y / 2, n.z / 2};
    const FxVector t = Add(m, Scale(Sub(k, half), kTrailSpread));
    // Starting t behind the projectile means that one step of t brings the particle to the
    // projectile's position.
    const FxVector at = Sub(p.position, t);
    const CarState* car = p.firingCar < Car_GetStateCount() ? Car_Get(p.firingCar) : nullptr;
    const uint8_t mask = car && car->primaryNode ? car->primaryNode->viewMask : 0;
    Particle_Emit(kTrailParticle, &at, &t, p.position.y - 5 * kFxOne, nullptr, nullptr, 0, nullptr, mask);
    if (p.life > kFadeFrom) {
      p.intensity = kFxOne;
    } else {
      // 13107 is about 0.2, so the last five steps map to 0..1: a life of 4.0 gives 0.8 and 1.0
      // gives 0.2.
      const int32_t i = Mul(p.life, 13107);
      p.intensity = i < 0 ? 0 : i > kFxOne ? kFxOne : i;
    }
  }
}

// Here f is the fraction of the way from the previous step to the current one; the simulation
// state is only read.
void Fx_PlaceGlowProjectiles(int32_t f) {
  for (GlowProjectile& p : gaGlowProjectiles) {
    if (!p.active) {
      Fx_SetLightGlowOn(p.glow, 0);
      continue;
    }
    const FxVector at = Blend(p.previousPosition, p.position, f);
    // A blend of two unit normals is shorter than 1.0, so it is brought back to unit length.
    const FxVector n = Math_UnitVector(Blend(p.previousGroundNormal, p.groundNormal, f));
    const int32_t intensity = p.previousIntensity + Mul(p.intensity - p.previousIntensity, f);
    if (intensity <= 0) {
      Fx_SetLightGlowOn(p.glow, 0);
      continue;
    }
    Fx_SetLightGlowOn(p.glow, 1);
    Fx_SetLightGlowIntensity(p.glow, intensity);
    Fx_MoveLightGlow(p.glow, &at, nullptr);
    // Both blended heights sit 0.5 above their ground, so subtracting that gives the blended
    // ground height. The final 0 turns off the reflection streak.
    const FxVector ground{at.x, at.y - kAboveGround, at.z};
    Fx_SetLightGlowBeam(p.glow, &ground, &n, 0);
  }
}
