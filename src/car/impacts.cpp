// Impacts of a car's body: their events and force feedback, then, for a car that takes
// damage, the stored dent, the deformation and the zone damage; and grounding out on
// the suspension.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "car/car.h"
#include "car/car_events.h"
#include "car/damage_internal.h"

namespace {

// Turns a hit on a car into its results in a fixed order: the event and force feedback go out
// first, whether or not the car takes damage, then come the dent, the deformation and the zone
// damage. Damage_HandleImpact gathers the dent in the shared gsImpact and passes the strength on
// to Damage_AddZoneImpact. A replay skips the event, the feedback and the zones and deforms again
// from what gsImpact already holds. Damage_CheckBottoming is a separate entry that works from the
// suspension and adds its small wear straight to the middle zone.
constexpr int32_t kMinimumStrength[3] = {6553, 6553, 6553};
constexpr int32_t kStrengthScale[3] = {kFxOne, kFxOne, kFxOne};
constexpr int32_t kCornerRadius = 16384;  // 0.25

int32_t Mul(int32_t a, int32_t b) { return Math_FxMul(a, b); }
FxVector Vec(const int32_t v[3]) { return {v[0], v[1], v[2]}; }

FxVector IntoCar(CarState* car, const FxVector& v) {
  FxVector out;
  Math_UnrotateVector(&out, &v, reinterpret_cast<const FxMatrix*>(Car_BodyMatrix(car)));
  return out;
}

bool SparkSurface(int surface) {
  switch (surface) {
    case 1: case 6: case 7: case 8: case 9: case 10: case 11: case 16: case 24: case 25: case 27: case 28:
      return true;
    default: return false;
  }
}

// The sounds choose which of these they play and how often.
void NoteImpact(const CarState* car, int32_t strength) {
  if (CarEvent* e = CarEvents_Add(CarEventKind::kImpact, car->slot)) {
    e->strength = strength;
    e->value = car->onGentleGround ? 0 : 1;
  }
}

}  // namespace

// point and dir are world vectors and count as zero when null. The caller sets car->impactSpeed
// and car->impactPoint beforehand: the strength comes from the first, the zones from the second.
// With replay set, gsImpact must already hold the dent's kind, strength, centre and direction.
void Damage_HandleImpact(CarState* car, const FxVector* point, const FxVector* dir, int32_t radius, int kind,
                         int replay) {
  if (!car) return;
  const FxVector speed = Vec(car->impactSpeed);
  const int32_t length = Math_VectorLength(&speed);
  if (!replay) {
    NoteImpact(car, std::min(kFxOne, length));
    Car_RecordFfbImpact(car, &speed, 1);
  }
  const CarDamage* d = Damage_GetCar(car->slot);
  if (!d || d->partCount == 0 || !Damage_IsEnabled(car->slot)) return;
  int32_t strength = 0;
  if (!replay) {
    // The kind is checked before it indexes the tables. A length of 6553 (0.1) or less leaves no
    // dent, though its event and feedback have already gone out.
    if (kind < 0 || kind > 2 || length <= kMinimumStrength[kind]) return;
    strength = std::min(kFxOne, Mul(length, kStrengthScale[kind]));
    gsImpact.strength = strength;
    gsImpact.kind = kind;
    const int32_t* m = Car_BodyMatrix(car);
    // The second column of the body matrix is the world's up as seen along the car's own axes.
    gsImpact.up = {m[1], m[5], m[9]};
  } else {
    kind = gsImpact.kind;
  }
  gsImpact.car = car;
  const FxVector position = Vec(car->position);
  const FxVector at = point ? FxVector{Math_FxSub(point->x, position.x), Math_FxSub(point->y, position.y),
                                      Math_FxSub(point->z, position.z)}
                            : FxVector{0, 0, 0};
  const FxVector along = dir ? *dir : FxVector{0, 0, 0};
  if (kind == 1) {
    const int32_t r = radius > kCornerRadius ? radius : kCornerRadius;
    if (!replay) {
      gsImpact.radius = r;
      gsImpact.centre = IntoCar(car, at);
      gsImpact.direction = IntoCar(car, along);
      Dent_Record();
    }
    // A strength of 1.0 with the least radius gives min(0.5, 0.25), so 0.25.
    gsImpact.r0 = gsImpact.r1 = gsImpact.r2 = std::min(gsImpact.strength / 2, r);
  } else if (kind == 0) {
    if (!replay) {
      const FxVector d = IntoCar(car, along);
      const int32_t depth = Math_DotProduct(d, IntoCar(car, at));
      gsImpact.direction = d;
      // The foot of the contact plane seen from the car's origin: the normal times the depth along
      // it, so where on the plane the hit fell is dropped.
      gsImpact.centre = {Mul(d.x, depth), Mul(d.y, depth), Mul(d.z, depth)};
      Dent_Record();
    }
    // 0.35, 0.6 and 0.7 of the strength, worked out again from it on a replay.
    gsImpact.r0 = Mul(gsImpact.strength, 22937);
    gsImpact.r1 = Mul(gsImpact.strength, 39321);
    gsImpact.r2 = Mul(gsImpact.strength, 45875);
  } else {
    if (!replay) {
      const FxVector toCar =
          point ? FxVector{Math_FxSub(position.x, point->x), 0, Math_FxSub(position.z, point->z)} : FxVector{0, 0, 0};
      gsImpact.direction = IntoCar(car, Math_UnitVector(toCar));
      gsImpact.centre = IntoCar(car, at);
      gsImpact.radius = kCornerRadius;
      Dent_Record();
    }
    gsImpact.r0 = gsImpact.r1 = gsImpact.r2 = std::min(gsImpact.strength / 2, kCornerRadius);
  }
  Dent_BuildBodyBox(car, d);
  if (kind == 0) Dent_DeformPlanar();
  else Dent_DeformCylinder();
  // The zones keep running totals, so a replay that added to them would count one hit twice.
  if (!replay) {
    Damage_AddZoneImpact(car, strength);
    Damage_ApplyValues(car);
    Damage_UpdateGlass(car, 0);
  }
}

void Damage_AddZoneImpact(CarState* car, int32_t a) {
  CarDamage* d = car ? Damage_GetCar(car->slot) : nullptr;
  if (!d) return;
  const int32_t hx = car->halfExtents[0], hz = car->halfExtents[2];
  const int32_t px = car->impactPoint[0], pz = car->impactPoint[2];
  const int32_t add = Mul(a, 13107);
  // Each column reaches a third of hx plus half the strength, so neighbours overlap. With hx 2.0
  // and strength 0.5 the reach is about 0.92: a hit at x 0.5 is 0.83 from the front column and 0.5
  // from the middle one, and marks both.
  const int32_t columnHalf = Mul(hx, 21823) + a / 2;
  const int32_t columnCentre[3] = {Mul(hx, 43712), 0, -Mul(hx, 43712)};
  const int32_t rowCentre[3] = {-Mul(hz, 49152), 0, Mul(hz, 49152)};
  const int32_t rowHalf[3] = {hz / 4 + a / 2, hz / 2 + a / 2, hz / 4 + a / 2};
  for (int r = 0; r < 3; ++r) {
    if (std::llabs(static_cast<int64_t>(pz) - rowCentre[r]) > rowHalf[r]) continue;
    for (int c = 0; c < 3; ++c) {
      if (std::llabs(static_cast<int64_t>(px) - columnCentre[c]) > columnHalf) continue;
      int32_t& zone = d->zoneImpact[3 * r + c];
      // Each hit adds a fifth of its strength; the sum is taken in 64 bits and stops at 100.0.
      zone = static_cast<int32_t>(std::min<int64_t>(100 * kFxOne, static_cast<int64_t>(zone) + add));
    }
  }
}

void Damage_CheckBottoming(CarState* car) {
  for (int w = 0; w < 4; ++w) {
    // Every wheel has to be compressed past its own limit, which is never less than 1310 (0.02).
    const int64_t limit = car->suspParamF[w] < 1311 ? 1310 : car->suspParamF[w];
    if (car->wheelSpringPos[w] >= -limit) return;
  }
  if (!car->onGentleGround) return;
  const FxVector velocity = Vec(car->velocity);
  bool springing = false;
  for (int w = 0; w < 4; ++w) springing = springing || std::llabs(car->wheelSpringSpeed[w]) > 3473;
  if (!springing) {
    Car_RecordFfbImpact(car, &velocity, 0);
    return;
  }
  bool sparks = false;
  for (int p = 0; p < 4; ++p) sparks = sparks || SparkSurface(car->pointSurfaceIds[p]);
  int landing = 0;
  if (sparks && car->speed >= 19661) {
    const FxVector n = Vec(car->groundNormal);
    const int32_t vn = Math_DotProduct(velocity, n);
    // Minus the part of the velocity that lies in the ground plane, so the first spark axis points
    // back along the slide; the third comes out as the ground normal.
    const FxVector t =
        Math_UnitVector({-velocity.x + Mul(vn, n.x), -velocity.y + Mul(vn, n.y), -velocity.z + Mul(vn, n.z)});
    FxVector axes[3];
    axes[0] = t;
    axes[1] = Math_UnitVector(Math_CrossProduct(n, t));
    axes[2] = Math_UnitVector(Math_CrossProduct(t, axes[1]));
    FxVector mid;
    for (int k = 0; k < 3; ++k)
      (&mid.x)[k] = Math_FxSub((car->contactPoints[0][k] >> 1) + (car->contactPoints[3][k] >> 1), car->position[k]);
    CarEvents_AddSparks(car, car->speed, &mid, axes, 30 * kFxOne, 0);
    if (CarDamage* d = Damage_GetCar(car->slot)) {
      d->zoneImpact[4] = Math_FxAdd(d->zoneImpact[4], Mul(std::min(car->speed, kFxOne), 655));
      Damage_ApplyValues(car);
    }
    landing = 1;
  }
  if (car->speed > 0) {
    if (CarEvent* e = CarEvents_Add(CarEventKind::kLanding, car->slot)) {
      // At most 0.36, reached at speed 1.0; the value tells whether sparks flew.
      e->strength = Mul(std::min(car->speed, kFxOne), 23592);
      e->value = landing;
    }
  }
  Car_RecordFfbImpact(car, &velocity, 0);
  // Grounding out costs 3 percent of the velocity, after the feedback has taken the full one.
  for (int k = 0; k < 3; ++k) car->velocity[k] = Mul(car->velocity[k], 63569);
}
