// Knocked-over scenery: a fixed pool of 40 records. A knocked object flies off with a
// velocity and spin taken from the car, falls, lands on the ground, topples faster each
// step until it lies on its side, and rests. With the pool full, the record farthest
// from the cars gives its object back and is reused.
#include <cstring>

#include "car/car_stages.h"
#include "car/car_vectors.h"
#include "car/collisions.h"
#include "car/ground.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "render/render.h"
#include "render/stage_objects.h"

using namespace carvec;

// Drives knocked objects through the states held in their records: 2 in flight, 1 toppling, 0 at
// rest. Debris_KnockObject clears the object's standing bit, picks a record and hands it to
// Debris_Launch, which sets pose, size, spin and first state. Phys_StepDebris then advances the
// used records, and Debris_GroundCorrection refreshes the ground normal and height they carry. A
// pose's translation is the object's base, while flight and ground tests work on its centre, found
// by rotating reference.
Debris gaDebris[kDebrisCount];
uint8_t gnDebrisCount = 0;

namespace {

constexpr int32_t kLowered = 65536000;      // 1000.0
constexpr int32_t kThrowSpeed = 49152;      // 0.75
constexpr int32_t kThrowKeep = 52428;       // 0.8
constexpr int32_t kThrowLift = 19660;       // 0.3
constexpr int32_t kThrowSpin = 26214;       // 0.4
constexpr int32_t kToppleSpeed = 32768;     // 0.5
constexpr int32_t kGravity = -2621;         // -0.04 per step
constexpr int32_t kToppleGrowth = 72089;    // 1.1
constexpr int32_t kLandBand = -3275;        // the lowest corner at most 0.05 above the ground
constexpr int32_t kNoGroundDrop = 655360;   // 10.0
constexpr int32_t kSlender = 19659;         // 0.3
constexpr int32_t kNear = 656;
constexpr int64_t kRadiansToSteps = 42722831;  // 4096 / (2 pi 65536), times 2^32

FxVector Rotated(const FxMatrix& m, const FxVector& v) {
  FxVector out;
  Math_RotateVector(&out, &v, &m);
  return out;
}
FxVector Translation(const FxMatrix& m) { return FxVector{m.m[12], m.m[13], m.m[14]}; }
void SetTranslation(FxMatrix& m, const FxVector& t) {
  m.m[12] = t.x;
  m.m[13] = t.y;
  m.m[14] = t.z;
}

// Adding half before the shift rounds to the nearest step: 1.0 radian is 651.9, so 652. A negative
// angle wraps to 16 bits without changing the turn, as 65536 is a whole number of 4096-step turns.
uint16_t Steps(int32_t radians) {
  const int64_t s = (static_cast<int64_t>(radians) * kRadiansToSteps + (int64_t{1} << 31)) >> 32;
  return static_cast<uint16_t>(s);
}

// Only the rotation rows are copied out and back, so the object turns about its base and its
// translation stays put. A caller that wants it to turn about its centre must call Place
// afterwards.
void Turn(Debris& d) {
  FxMatrix3 o;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) o.m[3 * r + c] = d.matrix.m[4 * r + c];
  }
  const int32_t dt = gsSimConstants.stepDt;
  Math_RotateAboutOwnAxes(&o, Steps(Mul(d.spin.x, dt)), Steps(Mul(d.spin.y, dt)), Steps(Mul(d.spin.z, dt)));
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) d.matrix.m[4 * r + c] = o.m[3 * r + c];
  }
}

// Dividing by the larger axis first keeps the squares small: for 3.0 and 4.0 the ratios 0.75 and
// 1.0 have length 1.25, and times 4.0 that gives 5.0. The kNear exit also keeps the divisor from
// being zero.
int64_t HorizontalDistance(const FxVector& a, const int32_t* b) {
  const int32_t dx = Sub(a.x, b[0]), dz = Sub(a.z, b[2]);
  const int64_t e = Abs64(dx) > Abs64(dz) ? Abs64(dx) : Abs64(dz);
  if (e < kNear) return 0;
  const int32_t k = static_cast<int32_t>(e);
  return (e * Length2(Collide_Div(dx, k), Collide_Div(dz, k))) >> 16;
}

// The pool keeps its entries untyped: they are the stage object tables' own records.
StageObjectEntry* EntryOf(void* entry) { return static_cast<StageObjectEntry*>(entry); }
const StageObjectEntry* EntryOf(const void* entry) { return static_cast<const StageObjectEntry*>(entry); }
const StageObject* ObjectOf(const void* entry) { return entry ? EntryOf(entry)->object : nullptr; }

FxVector ObjectPosition(const void* entry) {
  const StageObject* o = ObjectOf(entry);
  return o ? FxVector{o->position[0], o->position[1], o->position[2]} : FxVector{0, 0, 0};
}

// The record farthest from the cars by their votes; the first on ties.
int FarthestRecord() {
  int votes[kDebrisCount] = {};
  const int cars = Car_GetActiveCount();
  for (int j = 0; j < cars && j < kCarListMax; ++j) {
    const CarState* car = Car_Get(j);
    int best = 0;
    // Starting below zero lets record 0 win even when its distance is 0.
    int64_t far = -1;
    for (int i = 0; i < kDebrisCount; ++i) {
      const int64_t d = HorizontalDistance(ObjectPosition(gaDebris[i].object), car->position);
      if (d > far) {
        far = d;
        best = i;
      }
    }
    ++votes[best];
  }
  int chosen = 0;
  for (int i = 1; i < kDebrisCount; ++i) {
    if (votes[i] > votes[chosen]) chosen = i;
  }
  return chosen;
}

// A record given back: its object stands again for every car index.
void StandForAll(StageObjectEntry* entry) {
  for (int car = 0; car < kStageObjectCars; ++car) {
    Stage_StandObjectForCar(entry, car, car < Car_GetStateCount() && Car_Get(car)->isGhost != 0);
  }
}

// Puts the centre at p by backing the rotated reference out of the translation. Call it after the
// rotation is final, because the offset depends on it.
void Place(Debris& d, const FxVector& p) {
  SetTranslation(d.matrix, Math_SubVectors(p, Rotated(d.matrix, d.reference)));
}

}  // namespace

void Debris_Clear() {
  std::memset(gaDebris, 0, sizeof gaDebris);
  gnDebrisCount = 0;
}

void Debris_Launch(Debris* record, int car) {
  const StageObject* object = ObjectOf(record->object);
  const CollisionShape* shape =
      record->object ? static_cast<const CollisionShape*>(EntryOf(record->object)->collision) : nullptr;
  if (!object || !shape) return;
  CarState* c = Car_Get(car);
  Debris& d = *record;
  FxVector half{shape->radius, shape->radius, shape->radius};
  if (shape->box) {
    // box[4] and box[5] are already half sizes, while box[2] and box[3] are the two ends of the
    // height, hence half the factor: a span of 256 gives a half height of 65536, or 1.0.
    half = FxVector{shape->box[4] * 512, (shape->box[2] - shape->box[3]) * 256, shape->box[5] * 512};
  }
  // Posts (thin in x for their height) topple instead of being thrown.
  const bool slender = half.x > 0 && half.y > 0 && Collide_Div(half.x, half.y) <= kSlender && half.z > Mul(half.x, kSlender);
  // Half extents 0.2, 1.0, 0.2 give a ratio of 0.2 and kind 1; with x at 0.5 the object would be
  // kind 0.
  d.fallKind = slender ? 1 : 0;
  d.shadeLevel = -kFxOne;
  Math_SetIdentity(&d.matrix);
  for (int r = 0; r < 3; ++r) {
    const FxVector row = Math_UnitVectorUnscaled(Row(object->placement, r));
    if (!IsZero(row)) Math_SetMatrixRow(&d.matrix, r, row);
  }
  // Where it stands, not where it was lowered to out of the single view.
  FxVector standing;
  Stage_GetObjectStandingPosition(&standing, EntryOf(record->object));
  SetTranslation(d.matrix, standing);
  // All poses start equal, so a reused record keeps nothing of its former object's place.
  d.matrixLastStep = d.drawnMatrix = d.matrix;
  d.matrixPointer = &d.matrix;
  d.halfExtents = half;
  d.reference = FxVector{0, half.y, 0};
  d.groundHeight = 0;
  d.groundTriangle = -1;
  const FxVector v = Vec(c->velocity);
  const int32_t dt = gsSimConstants.stepDt;
  if (d.fallKind == 0 && c->speed > kThrowSpeed) {
    // Lift comes from the whole speed, not from v.y: a velocity of (3.0, 0, 4.0) has length 5.0
    // and throws at about (2.4, 1.5, 3.2).
    d.velocity = FxVector{Mul(v.x, kThrowKeep), Mul(Math_VectorLengthUnscaled(v), kThrowLift), Mul(v.z, kThrowKeep)};
    FxVector local;
    Math_UnrotateVector(&local, &v, &d.matrix);
    d.spin = FxVector{Mul(Neg(Mul(local.z, kThrowSpin)), dt), 0, Mul(Mul(local.x, kThrowSpin), dt)};
    d.restWord = 0;
    d.drawChanged = 1;
    d.state = 2;
  } else if (d.fallKind == 0 || d.fallKind == 1) {
    const FxVector p = Math_AddVectors(Rotated(d.matrix, d.reference), Translation(d.matrix));
    int16_t material = 0;
    d.groundNormal = FxVector{0, kFxOne, 0};
    // Only the normal and triangle are kept here; the topple test in Phys_StepDebris needs the
    // normal.
    Collide_GetGroundHeight(&p, &d.groundNormal, &d.groundTriangle, &material, 0);
    FxVector w = v;
    const int32_t l = Math_VectorLengthUnscaled(v);
    if (l > kToppleSpeed) w = Math_ScaleVector(v, Collide_Div(kToppleSpeed, l));
    FxVector local;
    Math_UnrotateVector(&local, &w, &d.matrix);
    d.velocity = FxVector{0, 0, 0};
    d.spin = FxVector{Mul(local.z, dt), 0, d.fallKind == 1 ? Neg(Mul(local.x, dt)) : 0};
    d.state = 1;
  }
}

void Debris_KnockObject(void* entry, int cell, int car) {
  const CarState* c = car >= 0 && car < Car_GetStateCount() ? Car_Get(car) : nullptr;
  if (!c) return;
  // The standing test keeps an object already knocked by this car from being lowered a second
  // time.
  if (Stage_IsObjectStandingForCar(EntryOf(entry), car)) {
    Stage_SetObjectStandingBit(EntryOf(entry), car, 0);
    StageObject* object = EntryOf(entry)->object;
    if (!c->isGhost && Session_GetLocalRacerCount() == 1 && object) {
      object->position[1] = Sub(object->position[1], kLowered);
      object->visible = 0;
    }
  }
  if (c->isGhost) return;
  int index = gnDebrisCount;
  if (gnDebrisCount >= kDebrisCount) {
    index = FarthestRecord();
    // Must come before the record's object is overwritten below, or the old object could no longer
    // be stood up again.
    StandForAll(EntryOf(gaDebris[index].object));
  } else {
    ++gnDebrisCount;
  }
  Debris& d = gaDebris[index];
  d.object = entry;
  d.cell = cell;
  Debris_Launch(&d, car);
}

// Returns how far to move the body vertically so that its lowest corner meets the ground plane:
// positive when the corner is below it, negative when above. point is the body's centre.
int32_t Debris_GroundCorrection(Debris* record, const FxVector* point) {
  Debris& d = *record;
  int16_t material = 0;
  int32_t b = Collide_GetGroundHeight(point, &d.groundNormal, &d.groundTriangle, &material, d.groundHeight);
  d.groundHeight = b;
  if (d.groundTriangle == -1) {
    d.groundNormal = FxVector{0, kFxOne, 0};
    // With no triangle found, the ground is taken as level and 10.0 below the centre, so an
    // ordinary object in flight keeps falling.
    b = d.groundHeight = Sub(point->y, kNoGroundDrop);
  }
  const FxVector n = Math_UnitVectorUnscaled(d.groundNormal);
  d.groundNormal = n;
  const int32_t half[3] = {d.halfExtents.x, d.halfExtents.y, d.halfExtents.z};
  FxVector corner{0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    const FxVector row = Math_MatrixRow(d.matrix, k);
    // Going against the normal on each axis picks the corner deepest towards the ground.
    const int32_t off = Math_DotProduct(n, row) > 0 ? Neg(half[k]) : half[k];
    corner = Math_AddVectors(corner, Math_ScaleVector(row, off));
  }
  const int32_t rise = Sub(b, Add(corner.y, point->y));
  // Ground standing on its edge has no height to meet: the corner is taken to the level.
  if (n.y == 0) return rise;
  // rise compares the corner with the ground under the centre; the x and z terms allow for the
  // slope between them. With normal (0.6, 0.8, 0), rise 0.5 and corner.x -1.0, this is 0.4 + 0.6 =
  // 1.0, and dividing by 0.8 gives 1.25.
  const int64_t num = static_cast<int64_t>(Mul(n.y, rise)) - Mul(n.x, corner.x) - Mul(n.z, corner.z);
  return Clamp((num * 65536) / n.y, INT32_MIN, INT32_MAX);
}

void Phys_StepDebris() {
  const int32_t dt = gsSimConstants.stepDt;
  for (int i = 0; i < gnDebrisCount && i < kDebrisCount; ++i) {
    Debris& d = gaDebris[i];
    d.matrixLastStep = d.matrix;
    if (d.state == 2) {
      // The centre is taken before Turn, which would otherwise swing it around the base.
      FxVector p = Math_AddVectors(Rotated(d.matrix, d.reference), Translation(d.matrix));
      Turn(d);
      int32_t g = kGravity;
      if (GameInfo_IsBonusActive(1)) g >>= 1;
      const int32_t gdt = Mul(g, dt);
      d.velocity.y = Add(d.velocity.y, gdt);
      p.x = Add(p.x, Mul(d.velocity.x, dt));
      // velocity.y already holds this step's gravity, so half of its share is taken back, leaving
      // old velocity * dt + g * dt * dt / 2.
      p.y = Add(p.y, Sub(Mul(d.velocity.y, dt), Mul(dt / 2, gdt)));
      p.z = Add(p.z, Mul(d.velocity.z, dt));
      // The ground is tested only on the way down; a fresh launch still touches it and would land
      // at once.
      if (d.velocity.y < 0) {
        const int32_t h = Debris_GroundCorrection(&d, &p);
        if (h >= kLandBand) {
          d.state = 1;
          p.y = Add(p.y, h);
        }
      }
      Place(d, p);
    } else if (d.state == 1) {
      d.spin = Math_ScaleVector(d.spin, kToppleGrowth);
      Turn(d);
      // Copied because Debris_GroundCorrection below replaces the record's normal.
      const FxVector n = d.groundNormal;
      // Row 1 is the body's up axis; at zero or less it has reached or passed the ground plane. It
      // is then laid flat in that plane and the other rows are rebuilt at right angles to it.
      if (Math_DotProduct(Math_MatrixRow(d.matrix, 1), n) <= 0) {
        const FxVector r1 = Math_UnitVectorUnscaled(Math_ProjectOntoPlane(Math_MatrixRow(d.matrix, 1), n));
        const FxVector r0 = Math_UnitVectorUnscaled(Math_ProjectOntoPlane(Math_MatrixRow(d.matrix, 0), r1));
        Math_SetMatrixRow(&d.matrix, 1, r1);
        Math_SetMatrixRow(&d.matrix, 0, r0);
        Math_SetMatrixRow(&d.matrix, 2, Math_UnitVectorUnscaled(Math_CrossProduct(r0, r1)));
        d.state = 0;
      }
      const FxVector p = Math_AddVectors(Rotated(d.matrix, d.reference), Translation(d.matrix));
      // Turning about the base can sink or lift the lowest corner, so the height is corrected each
      // toppling step, including the one that ends in rest.
      d.matrix.m[13] = Add(d.matrix.m[13], Debris_GroundCorrection(&d, &p));
    }
    // Drops the last movement once the object rests, leaving no difference between the two poses.
    if (d.state == 0) d.matrixLastStep = d.matrix;
  }
}
