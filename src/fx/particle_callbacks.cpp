// What the race's particle types do beyond the built-in motion: sparks and paint chips
// drawn as single triangles, and the shown position placed relative to a car.
#include <cmath>

#include "car/car.h"
#include "car/car_records.h"
#include "core/cleanup.h"
#include "core/fxmath.h"
#include "core/session.h"
#include "fx/fx.h"
#include "fx/fx_internal.h"
#include "host/util.h"
#include "race/race.h"
#include "render/render.h"

namespace {

// Three corners whose texture coordinates are set once by Fx_InitTriangleUVs. The draw functions
// take a copy, overwrite its positions and colours, store it back and queue it, so u and v must
// never be touched there or later triangles lose their mapping.
struct TriangleTemplate {
  EffectPoint corner[3];
};
TriangleTemplate gsSparkTemplate{};
TriangleTemplate gsPaintTemplate{};

constexpr int kChipShapes = 10;
// Corner offsets from each chip's centre, filled by Fx_SeedRandomTables. Until that has run they
// are all zero and a chip collapses to a point.
FxVector gaChipShapes[kChipShapes][3] = {};

// Into section 2 of each car's information file: three paint colours (four bytes each),
// then the window corner points.
const uint8_t* gaCarPaint[8] = {};
const FxVector* gaCarWindowCorners[8] = {};

int gnExhaustToggle = 0;

// The swirl's angle lives beside the pool: the particle's own angle is its sprite spin.
constexpr int kSwirlSlots = 1024;
int16_t gaSwirlAngles[kSwirlSlots] = {};

// p->user is the car's slot here, put there by Fx_StoreUserWord. A slot outside the table gives
// null, and the callers then leave the particle where its own motion put it.
const CarState* FollowedCar(const Particle* p) {
  if (p->user < 0 || p->user > 7 || p->user >= Car_GetStateCount()) return nullptr;
  return Car_Get(p->user);
}

// Only tickEnd moves, never p->position. Particle_Update sets tickEnd from position again on the
// next step, so position stays relative to the car and the offset does not pile up.
void AddCarPosition(Particle* p, const CarState* car) {
  p->tickEnd.x += car->position[0];
  p->tickEnd.y += car->position[1];
  p->tickEnd.z += car->position[2];
}

// Adds the parent's translation only; the parent's rotation does not turn the offset.
FxVector ParentedRender(const Particle* p) {
  FxVector at = p->render;
  if (p->parent) at = {at.x + p->parent->m[12], at.y + p->parent->m[13], at.z + p->parent->m[14]};
  return at;
}

void SetPoint(EffectPoint& e, const FxVector& v) {
  e.x = v.x;
  e.y = v.y;
  e.z = v.z;
}

int32_t PoolSlot(const Particle* p) { return gaParticles ? static_cast<int32_t>(p - gaParticles) : 0; }

constexpr int32_t kLowLife = 19 * kFxOne;  // a spark or chip shows from its second step
constexpr uint32_t kTriangleFlags = kEffectQueueB | kEffectNoCull;

}  // namespace

// Gives a fixed-point number from 0 to 65536, with one itself included: a draw of 32767 comes out
// as 65536.
int32_t Fx_RandomUnit() {
  const float u = static_cast<float>(Util_Random()) * (1.0f / 32767.0f);
  return static_cast<int32_t>(std::lrint(static_cast<double>(u * 65536.0f)));
}

void Fx_InitTriangleUVs() {
  static constexpr int32_t kSparkUV[3][2] = {{32768, 0}, {65535, 65535}, {0, 65535}};
  static constexpr int32_t kPaintUV[3][2] = {{0, 0}, {65535, 65535}, {0, 65535}};
  for (int i = 0; i < 3; ++i) {
    gsSparkTemplate.corner[i].u = kSparkUV[i][0];
    gsSparkTemplate.corner[i].v = kSparkUV[i][1];
    gsPaintTemplate.corner[i].u = kPaintUV[i][0];
    gsPaintTemplate.corner[i].v = kPaintUV[i][1];
  }
}

namespace {
// The paint and window pointers point into the cars' files: forgotten with them.
int ForgetCarSections() {
  for (int i = 0; i < 8; ++i) gaCarPaint[i] = nullptr, gaCarWindowCorners[i] = nullptr;
  return 1;
}
}  // namespace

// Reads the active car list, so the cars must be in place first. Cars not on the list, or without
// the section, keep null pointers, which the draw functions test for.
void Fx_SeedRandomTables() {
  for (EffectPoint& c : gsSparkTemplate.corner) {
    c.colour[0] = c.colour[1] = c.colour[2] = 254;
    c.colour[3] = 255;
  }
  for (auto& shape : gaChipShapes) {
    int32_t v[9];
    for (int32_t& x : v) x = Fx_RandomUnit();
    FxVector a{v[0], v[1], v[2]}, b{v[3], v[4], v[5]}, c{v[6], v[7], v[8]};
    // Halves twice instead of dividing by three, so pc weighs a half and the other two a quarter
    // each: 0, 40 and 100 give 20, then 60.
    auto centre = [](int32_t pa, int32_t pb, int32_t pc) {
      const int32_t m = pa + ((pb - pa) >> 1);
      return m + ((pc - m) >> 1);
    };
    const FxVector mid{centre(a.x, b.x, c.x), centre(a.y, b.y, c.y), centre(a.z, b.z, c.z)};
    const FxVector corners[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
      // Shrinks the shape to about a fifth. With a at 0 and b and c at 65536 the centre is 49152,
      // and a's offset of -49152 becomes about -9830.
      shape[k] = {Math_FxMul(corners[k].x - mid.x, 13107), Math_FxMul(corners[k].y - mid.y, 13107),
                  Math_FxMul(corners[k].z - mid.z, 13107)};
    }
  }
  for (int i = 0; i < 8; ++i) gaCarPaint[i] = nullptr, gaCarWindowCorners[i] = nullptr;
  const int16_t* list = Car_GetActiveList();
  for (int i = 0; list && i < Car_GetActiveCount(); ++i) {
    const int car = list[i];
    if (car < 0 || car > 7 || car >= Car_GetStateCount()) continue;
    const auto* section = static_cast<const uint8_t*>(Car_GetInfoSection(Car_Get(car), 2));
    gaCarPaint[car] = section;
    gaCarWindowCorners[car] = section ? reinterpret_cast<const FxVector*>(section + 12) : nullptr;
  }
  Cleanup_Push(ForgetCarSections);
}

// Null means a slot out of range or a car without the section, so callers must test it. The
// pointer is into the car's file and lasts no longer than that.
const FxVector* Fx_GetCarWindowCorners(int slot) { return slot >= 0 && slot < 8 ? gaCarWindowCorners[slot] : nullptr; }

const FxVector* Fx_GetChipShape(int shape) { return shape >= 0 && shape < kChipShapes ? gaChipShapes[shape] : nullptr; }

void Fx_EmitSparks(int32_t strength, const FxVector* position, CarState* car, const FxVector axes[3], int32_t amount,
                   int32_t paintChance) {
  if (!position || !car || !axes) return;
  if (Session_IsArcadeRace() || car->isGhost) return;
  const int32_t u0 = Fx_RandomUnit();
  // The first shift applies the random factor, the second drops the fraction. An amount of 262144
  // (4.0) with u0 at 32768 gives 2, hence three particles; an amount of zero still gives one.
  const int32_t whole = static_cast<int32_t>((static_cast<int64_t>(amount) * u0) >> 16) >> 16;
  if (whole < 0) return;
  const int count = whole + 1;
  // About a fifth, a tenth and a twentieth of the strength, for the three axes in turn.
  const int32_t k[3] = {Math_FxMul(strength, 13107), Math_FxMul(strength, 6553), Math_FxMul(strength, 3276)};
  CarDamage* damage = Damage_GetCar(car->slot);
  const int chips = damage ? damage->sparkHeat : 0;
  const FxMatrix* parent = reinterpret_cast<const FxMatrix*>(car->bodyMatrix);
  const uint8_t mask = Car_GetShadowMask(car->slot);
  bool paintHit = false;
  for (int n = 0; n < count; ++n) {
    FxVector v[3];
    for (int i = 0; i < 3; ++i) v[i] = Math_ScaleVector(axes[i], Math_FxMul(k[i], Fx_RandomUnit()));
    // The second and third axes are added or subtracted at even odds, while the first keeps its
    // sign, so the spray fans out around axes[0].
    FxVector velocity = Fx_RandomUnit() > 32767 ? Math_SubVectors(v[0], v[1]) : Math_AddVectors(v[0], v[1]);
    velocity = Fx_RandomUnit() > 32767 ? Math_SubVectors(velocity, v[2]) : Math_AddVectors(velocity, v[2]);
    int type = 26;
    void* user = nullptr;
    if (Fx_RandomUnit() < paintChance) {
      // The heat was read before the loop, so one call makes either chips or none. At 8 and above
      // a spark takes the chip's place, but paintHit is still set and the heat goes on rising.
      if (chips <= 7) {
        type = 27;
        user = car;
      }
      paintHit = true;
    }
    // Both types die below the ground height, here about 0.1 under the start. The particle keeps
    // the pointer to the car's matrix, not a copy, so the car must outlive it.
    Particle_Emit(type, position, &velocity, position->y - 6553, parent, nullptr, 0, user, mask);
  }
  if (paintHit && damage) {
    damage->sparkedThisStep = 1;
    // The limit keeps the byte from wrapping: 253 goes to 255, and 254 stays.
    if (damage->sparkHeat <= 253) damage->sparkHeat = static_cast<uint8_t>(damage->sparkHeat + 2);
  }
}

void Fx_DrawSpark(Particle* p, ParticleType* t, SceneNode* camera) {
  // Life starts at 20 steps and the first update leaves exactly 19, which is still held back; at
  // 18 the triangle appears.
  if (p->life >= kLowLife || !camera) return;
  const FxVector at = ParentedRender(p);
  const FxVector eye{camera->worldMatrix[12], camera->worldMatrix[13], camera->worldMatrix[14]};
  // Perpendicular to both the motion and the line to the eye, so the triangle's broad side faces
  // the camera.
  const FxVector n = Math_UnitVector(Math_CrossProduct(p->velocity, Math_SubVectors(eye, at)));
  const int32_t length = Math_VectorLength(&p->velocity);
  FxVector tail = p->velocity;
  int32_t half = length / 4;
  // Caps the streak at a speed of about 0.35. The tip then lies 2 * 22937 ahead of the particle,
  // and 5734 is a quarter of 22937, so the proportions match those of slower sparks.
  if (length >= 22938) {
    tail = Math_ScaleVector(Math_UnitVector(p->velocity), 22937);
    half = 5734;
  }
  const FxVector side = Math_ScaleVector(n, half);
  TriangleTemplate s = gsSparkTemplate;
  SetPoint(s.corner[0], {at.x + 2 * tail.x, at.y + 2 * tail.y, at.z + 2 * tail.z});
  SetPoint(s.corner[1], Math_SubVectors(at, side));
  SetPoint(s.corner[2], Math_AddVectors(at, side));
  for (EffectPoint& c : s.corner) c.colour[3] = p->renderAlpha;
  gsSparkTemplate = s;
  Render_QueueEffectTriangle(nullptr, &s.corner[0], &s.corner[1], &s.corner[2], t->texture, kTriangleFlags);
}

void Fx_HoldSparkAlpha(Particle* p, ParticleType* t, SceneNode*) {
  // Undoes the fade while at least 7.5 steps remain. With type 26's step of 34, alpha stays 254
  // down to life 8, then runs 220, 186 and so on to 16 at life 1.
  if (p->life >= 491520) p->alpha = t->alphaStart;
}

void Fx_DrawPaintChip(Particle* p, ParticleType* t, SceneNode*) {
  if (p->life >= kLowLife) return;
  const int slot = (p->user >> 8) & 0xFF, shape = p->user & 0xFF;
  if (slot > 7 || shape >= kChipShapes || !gaCarPaint[slot]) return;
  const FxVector at = ParentedRender(p);
  // Shapes 0 to 2 take the first paint, 3 to 5 the second and 6 to 9 the third.
  const uint8_t* paint = gaCarPaint[slot] + 4 * (shape < 3 ? 0 : (shape < 6 ? 1 : 2));
  uint8_t ramp[4];
  // For a chip, size holds the light taken from the car at emission, not a size.
  Scene_ShadeColour(ramp, p->size);
  TriangleTemplate s = gsPaintTemplate;
  for (int k = 0; k < 3; ++k) {
    SetPoint(s.corner[k], Math_AddVectors(at, gaChipShapes[shape][k]));
    for (int c = 0; c < 3; ++c) {
      // A ramp of 251 or more reaches full paint colour. At 125 the scale is 32750, so a paint
      // value of 200 becomes 99.
      const int32_t scale = ramp[c] * 262 > kFxOne ? kFxOne : ramp[c] * 262;
      s.corner[k].colour[c] = static_cast<uint8_t>((paint[c] * scale) >> 16);
    }
    s.corner[k].colour[3] = 255;
  }
  gsPaintTemplate = s;
  Render_QueueEffectTriangle(nullptr, &s.corner[0], &s.corner[1], &s.corner[2], t->texture, kTriangleFlags);
}

void Fx_InitPaintChip(Particle* p, ParticleType*, void* user) {
  const auto* car = static_cast<const CarState*>(user);
  if (!car) return;
  // Packs slot and shape into one word for Fx_DrawPaintChip: slot 3 with shape 4 is 772. The 10
  // must agree with kChipShapes.
  p->user = static_cast<int16_t>(car->slot * 256 + Util_Random() % 10);
  p->size = car->terrainLight;
}

void Fx_LiftBySize(Particle* p, ParticleType*, SceneNode*) { p->tickEnd.y += p->size / 2; }

void Fx_FollowCar(Particle* p, ParticleType*, SceneNode*) {
  if (const CarState* car = FollowedCar(p)) AddCarPosition(p, car);
}

void Fx_LiftAndFollowCar(Particle* p, ParticleType* t, SceneNode* camera) {
  // The lift uses the size before the cap below, and goes into tickEnd alone so that it does not
  // build up.
  p->tickEnd.y += p->size / 2;
  if (p->size > 98304) p->size = 98304;
  Fx_FollowCar(p, t, camera);
}

// The flame rides on the outlet, alternating between two outlets.
void Fx_FollowExhaust(Particle* p, ParticleType*, SceneNode*) {
  const CarState* car = FollowedCar(p);
  if (!car) return;
  // The toggle is shared by all flames and flips on each call, so a lone flame swaps outlets every
  // step. A car without a second outlet puts it back to 0.
  gnExhaustToggle = Car_GetExhaustPoint(p->user, 1) ? gnExhaustToggle ^ 1 : 0;
  const auto* outlet = static_cast<const int32_t*>(Car_GetExhaustPoint(p->user, gnExhaustToggle));
  FxVector turned{0, 0, 0};
  if (outlet) {
    // Turns the outlet from the car's axes to the world's, one orientation row per component.
    // Without an outlet the offset stays zero and the flame sits at the car's position.
    for (int i = 0; i < 3; ++i) {
      turned.x += Math_FxMul(outlet[i], car->orientation[i][0]);
      turned.y += Math_FxMul(outlet[i], car->orientation[i][1]);
      turned.z += Math_FxMul(outlet[i], car->orientation[i][2]);
    }
  }
  p->tickEnd = Math_AddVectors(p->tickEnd, turned);
  AddCarPosition(p, car);
}

void Fx_SwirlAndFollowCar(Particle* p, ParticleType* t, SceneNode*) {
  static constexpr int32_t kRadius[10] = {6553, 13107, 19660, 26214, 32768, 39321, 45875, 52428, 58982, 65536};
  const int32_t slot = PoolSlot(p);
  if (slot < 0 || slot >= kSwirlSlots) return;
  // Two constants per slot spread the leaves: a start angle and a radius.
  int angle = p->life == 199 * kFxOne ? (slot % 36) * 113 : gaSwirlAngles[slot];
  // The start angle is taken at life 199, the first update of a 200-step life, so types using this
  // callback need that lifetime. Slot 40 starts at 4 * 113 = 452 and moves to 565; a turn takes
  // about 36 steps.
  angle += 113;
  if (angle >= 4097) angle -= 4096;
  gaSwirlAngles[slot] = static_cast<int16_t>(angle);
  const CarState* car = FollowedCar(p);
  if (!car) return;
  const int32_t r = kRadius[(slot * 7 + slot / 36) % 10];
  // The fade-kill flag only picks the direction here. The 1024 added below is a quarter turn of
  // the 4096-entry table, which makes the two offsets trace a circle.
  const int d = (t->flags & kParticleFadeKill) ? angle : 4096 - angle;
  p->tickEnd.x += Math_FxMul(gaSineTable[(d + 1024) & 4095], r);
  p->tickEnd.z += Math_FxMul(gaSineTable[d & 4095], r);
  AddCarPosition(p, car);
}

// The word is read during Particle_Emit, so the caller's variable need not live on, but it must be
// an int16_t.
void Fx_StoreUserWord(Particle* p, ParticleType*, void* user) {
  if (user) p->user = *static_cast<const int16_t*>(user);
}
