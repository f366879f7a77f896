// The collision pass of one step: the car boxes, the pushes passed through touching
// cars, the impulse walls and posts give a car, and the rough-patch shake. The wall,
// object and car-pair tests live in their own files and share these records.
#include <cstdlib>
#include <cstring>

#include "car/car.h"
#include "car/car_stages.h"
#include "car/car_vectors.h"
#include "car/collisions.h"
#include "core/gameinfo.h"

using namespace carvec;

// Indexed by car slot. An entry counts for the current step only while its built flag is set.
CollisionBox gaCollisionBoxes[kCarSlots];
TrackHit gsTrackHit;
CarContacts gaCarContacts[kCarSlots];

namespace {

constexpr int32_t kUpOnly = 64881;           // 0.99: a forward row this steep gives no heading
constexpr int32_t kStrongImpulse = 78643;    // 1.2
constexpr int32_t kMediumImpulse = 58983;    // 0.9
constexpr int32_t kImpulseGain = 163840;     // 2.5
constexpr int32_t kImpulseCap = 216269;      // 3.3
constexpr int32_t kSpinCap = 8 << 16;
constexpr int32_t kHop = 0x4000;             // 0.25
constexpr int32_t kLowered = 4 << 16;

// The push under way, shared by all levels of the recursion in Collide_PushLinkedCar. The visited
// marks keep a car from being moved twice.
struct CarPush {
  FxVector v;
  int32_t moveBoxes;
  uint8_t visited[kCarSlots];
};
CarPush gsCarPush;

// The wall being tested gives the lever of an impulse without a contact point.
FxVector gsImpulseNormal{0, 0, 0};
FxVector gsImpulseWallPoint{0, 0, 0};

void AddToPoints(CarState* car, const FxVector& v) {
  Put(car->position, Math_AddVectors(Vec(car->position), v));
  for (auto& p : car->contactPoints) Put(p, Math_AddVectors(Vec(p), v));
}

}  // namespace

int32_t Collide_Div(int32_t a, int32_t b) {
  if (b == 0) return 0;
  // Widened to 64 bits before the multiplication, so the fraction survives: 1.0 / 4.0 gives 16384.
  // A tiny divisor, such as 1 under 1.0, would give 2^32 and is held at INT32_MAX.
  const int64_t q = (static_cast<int64_t>(a) * 65536) / b;
  return Clamp(q, INT32_MIN, INT32_MAX);
}

CarState* Collide_CarOfSlot(int slot) {
  // Both limits are needed: the car table can hold more cars than there are collision slots.
  if (slot < 0 || slot >= Car_GetStateCount() || slot >= kCarSlots) return nullptr;
  return Car_Get(slot);
}

FxVector Collide_ToCar(CarState* car, const FxVector& v) {
  FxVector out;
  Math_UnrotateVector(&out, &v, reinterpret_cast<const FxMatrix*>(Car_BodyMatrix(car)));
  return out;
}

FxVector Collide_ToWorld(CarState* car, const FxVector& v) {
  FxVector out;
  Math_RotateVector(&out, &v, reinterpret_cast<const FxMatrix*>(Car_BodyMatrix(car)));
  return out;
}

// Corners 0 and 1 lie ahead, 2 and 3 behind; even ones are on the minus side, odd ones on the plus
// side. Only x and z of the position are used, since all four sit at the box's top.
void Collide_SetBoxCorners(CollisionBox* box, const int32_t* position) {
  const FxVector p{position[0], box->top, position[2]};
  const FxVector l = Math_ScaleVector(box->heading, box->halfLength);
  const FxVector w = Math_ScaleVector(box->side, box->halfWidth);
  box->corners[0] = Math_SubVectors(Math_AddVectors(p, l), w);
  box->corners[1] = Math_AddVectors(Math_AddVectors(p, l), w);
  box->corners[2] = Math_SubVectors(Math_SubVectors(p, l), w);
  box->corners[3] = Math_AddVectors(Math_SubVectors(p, l), w);
  for (FxVector& c : box->corners) c.y = box->top;
}

// Fits a box that stays level however the car leans. The farthest reach of the eight points ahead
// of the position and to its plus side becomes the half size for both directions.
void Collide_BuildCarBox(CollisionBox* box, const int32_t* rows, int32_t* position, int32_t (*points)[3]) {
  FxVector f{rows[0], rows[1], rows[2]};
  // With the forward row nearly vertical its level part is too short to give a direction, while
  // the second row is then close to level.
  if (Abs64(f.y) >= kUpOnly) f = FxVector{rows[3], rows[4], rows[5]};
  box->heading = Math_UnitVectorUnscaled(FxVector{f.x, 0, f.z});
  // The heading turned a quarter in the ground plane: heading (0, 0, 1) gives side (1, 0, 0).
  box->side = FxVector{box->heading.z, 0, Neg(box->heading.x)};
  box->halfLength = box->halfWidth = box->top = box->bottom = 0;
  const FxVector at = Vec(position);
  for (int i = 0; i < 8; ++i) {
    const FxVector d = Math_SubVectors(Vec(points[i]), at);
    const int32_t a = Add(Mul(box->heading.x, d.x), Mul(box->heading.z, d.z));
    const int32_t b = Add(Mul(box->side.x, d.x), Mul(box->side.z, d.z));
    if (a > box->halfLength) box->halfLength = a;
    if (b > box->halfWidth) box->halfWidth = b;
    if (d.y > box->top) box->top = d.y;
    if (d.y < box->bottom) box->bottom = d.y;
  }
  // Up to here top and bottom were offsets from the position; the corners need absolute heights.
  box->top = Add(box->top, at.y);
  box->bottom = Add(box->bottom, at.y);
  box->points = points;
  box->position = position;
  box->built = 1;
  Collide_SetBoxCorners(box, position);
}

// Builds on first request and then reuses the box, so a car moved later in the step must take its
// corners along, as Collide_MoveCar does.
CollisionBox* Collide_CarBox(CarState* car) {
  CollisionBox* box = &gaCollisionBoxes[static_cast<uint8_t>(car->slot) % kCarSlots];
  if (!box->built) Collide_BuildCarBox(box, &car->orientation[0][0], car->position, car->contactPoints);
  return box;
}

void Collide_MoveCar(CarState* car, const FxVector& v) {
  AddToPoints(car, v);
  CollisionBox* box = &gaCollisionBoxes[static_cast<uint8_t>(car->slot) % kCarSlots];
  if (box->built) {
    for (FxVector& c : box->corners) c = Math_AddVectors(c, v);
  }
}

// Moves the cars linked to this slot by touch, directly or through others, but not the slot's own
// car. If 0 touches 1 and 1 touches 2, a push from 0 moves both once; with 1 excluded, 2 is not
// reached through it either.
void Collide_PushCar(int slot, int excluded, const FxVector* v, int moveBoxes) {
  if (slot < 0 || slot >= kCarSlots) return;
  gsCarPush.v = *v;
  gsCarPush.moveBoxes = moveBoxes;
  std::memset(gsCarPush.visited, 0, sizeof gsCarPush.visited);
  gsCarPush.visited[slot] = 1;
  if (excluded >= 0 && excluded < kCarSlots) gsCarPush.visited[excluded] = 1;
  const CarContacts& c = gaCarContacts[slot];
  for (int i = 0; i < c.count && i < kCarSlots; ++i) Collide_PushLinkedCar(c.slots[i]);
}

void Collide_PushLinkedCar(int slot) {
  if (slot < 0 || slot >= kCarSlots || gsCarPush.visited[slot]) return;
  // Marked before going deeper: two cars that list each other would otherwise recurse without end.
  gsCarPush.visited[slot] = 1;
  CarState* car = Collide_CarOfSlot(slot);
  if (!car) return;
  AddToPoints(car, gsCarPush.v);
  CollisionBox& box = gaCollisionBoxes[slot];
  if (gsCarPush.moveBoxes && box.built) {
    for (FxVector& c : box.corners) c = Math_AddVectors(c, gsCarPush.v);
  }
  const CarContacts& c = gaCarContacts[slot];
  for (int i = 0; i < c.count && i < kCarSlots; ++i) Collide_PushLinkedCar(c.slots[i]);
}

// Must precede a Collide_ApplyImpulse call without a contact point; the values stay until the next
// call.
void Collide_SetImpulseWall(const FxVector* normal, const FxVector* wallPoint) {
  gsImpulseNormal = *normal;
  gsImpulseWallPoint = *wallPoint;
}

// Adds dv to the velocity, then turns it into spin from the lever between car and contact, and may
// start a tumble. For a car not yet tumbling, contact is read for the spin even when pointGiven is
// 0, so it must always point to a vector.
void Collide_ApplyImpulse(const FxVector* dv, const FxVector* contact, int pointGiven) {
  CarState* car = gpSimCar;
  const FxVector at = Vec(car->position);
  FxVector lever;
  if (pointGiven) {
    lever = Math_SubVectors(*contact, at);
  } else {
    // Without a contact point the lever is two normal lengths, with the sign that makes it point
    // from the car towards the wall.
    const FxVector twice = Math_ScaleVector(gsImpulseNormal, 2 << 16);
    lever = Math_DotProduct(gsImpulseNormal, Math_SubVectors(gsImpulseWallPoint, at)) > 0 ? twice
                                                                                          : Math_NegateVector(twice);
  }
  const FxVector local = Collide_ToCar(car, lever);
  const int32_t l[3] = {local.x, local.y, local.z};
  // Held within the half extents, so the recorded impact point never lies outside the car's box.
  for (int k = 0; k < 3; ++k) {
    const int64_t e = Abs64(car->halfExtents[k]);
    car->impactPoint[k] = Clamp(l[k], -e, e);
  }
  Put(car->velocity, Math_AddVectors(Vec(car->velocity), *dv));
  // Bonus 4 doubles the velocity change only; the strength test and the spin below still use a
  // single dv.
  if (GameInfo_IsBonusActive(4)) Put(car->velocity, Math_AddVectors(Vec(car->velocity), *dv));
  if (car->tumbling) return;
  // Above 1.2 is strong, 0.9 up to and including 1.2 medium; anything less adds spin but starts no
  // tumble.
  const int32_t size = Math_VectorLengthUnscaled(*dv);
  const bool strong = size > kStrongImpulse;
  const bool medium = !strong && size >= kMediumImpulse;
  FxVector j = Math_ScaleVector(*dv, kImpulseGain);
  // Caps the length and keeps the direction: a dv of 1.0 gives 2.5, while 1.5 would give 3.75 and
  // is scaled back to 3.3.
  const int32_t jl = Math_VectorLengthUnscaled(j);
  if (jl >= kImpulseCap) j = Math_ScaleVector(j, Collide_Div(kImpulseCap, jl));
  const FxVector jc = Collide_ToCar(car, j);
  FxVector r = Math_SubVectors(*contact, at);
  if (strong || medium) r.y = Sub(r.y, kLowered);
  const FxVector rc = Collide_ToCar(car, r);
  FxVector t = Math_CrossProduct(jc, rc);
  if (strong) {
    t = FxVector{Mul(t.x, 4 << 16), Mul(t.y, 4 << 16), Mul(t.z, 4 << 16)};
    car->velocity[1] = Add(car->velocity[1], kHop);
  }
  // Once tumbling is set, further impulses return early and change the velocity only.
  if (strong || medium) {
    car->tumbling = 1;
    car->wasUpsideDown = 1;
    car->uprightTimer = kFxOne;
  }
  const int32_t tv[3] = {t.x, t.y, t.z};
  // Each axis is clamped to 8.0 either way before scaling, then added, so several hits in one step
  // build up.
  for (int k = 0; k < 3; ++k) {
    car->spinImpulse[k] = Add(car->spinImpulse[k], Mul(Clamp(tv[k], -kSpinCap, kSpinCap), gsSimConstants.unitFactor));
  }
}

// Shakes the wheels with a sawtooth over the ground. Its height k is 0.4 of the speed, which
// counts up to 1.0; the difference of |x| and |z| picks the place on the tooth, repeating every
// 1025 units. At full speed a remainder of 512 gives half of k, about 0.2.
void Collide_RoughPatch(CarState* car) {
  const int32_t speed = car->speed < kFxOne ? car->speed : kFxOne;
  const int32_t k = static_cast<int32_t>((static_cast<int64_t>(speed) * 26214) >> 16);
  for (int i = 0; i < 4; ++i) {
    const int64_t px = Abs64(car->contactPoints[i][0]);
    const int64_t pz = Abs64(car->contactPoints[i][2]);
    const int64_t g = px > pz ? px - pz : pz - px;
    int64_t ripple = (static_cast<int64_t>(k) * ((g % 1025) * 64)) >> 16;
    if (ripple > k) ripple = k;
    // The higher bump wins: a wheel already on something taller keeps that bump and its normal.
    if (car->wheelOnObject[i] == 0 || ripple >= car->objectBump[i]) {
      car->objectBump[i] = static_cast<int32_t>(ripple);
      car->wheelOnObject[i] = 1;
      car->objectNormal[i][0] = car->objectNormal[i][2] = 0;
      car->objectNormal[i][1] = kFxOne;
    }
  }
  // Takes 3 percent off every velocity component at each call.
  for (int32_t& v : car->velocity) v = Mul(v, 63569);
}

// The test on each axis rejects distant pairs early and bounds the squares below. Spheres that
// just touch do not overlap: radii of 1.0 at a distance of 2.0 give 0.
int Collide_SpheresOverlap(int32_t ra, int32_t rb, const int32_t* a, const int32_t* b) {
  const int64_t r = static_cast<int64_t>(ra) + rb;
  int64_t d[3];
  for (int k = 0; k < 3; ++k) {
    d[k] = static_cast<int64_t>(a[k]) - b[k];
    if (d[k] < -r || d[k] > r) return 0;
  }
  // Each term is below r^2, so the 64-bit sum cannot overflow.
  const int64_t s = ((d[0] * d[0]) >> 16) + ((d[1] * d[1]) >> 16) + ((d[2] * d[2]) >> 16);
  return s < ((r * r) >> 16) ? 1 : 0;
}

// The index encodes the signs: bit 0 flips z, bit 1 flips x, and 0-3 are the lower corners. Corner
// 5 is thus +x, +y, -z.
void Collide_GetBoxCorners(FxVector out[8], const FxVector* centre, const FxMatrix* orientation,
                           const FxVector* halfExtents) {
  const FxVector x = Math_ScaleVector(Row(orientation->m, 0), halfExtents->x);
  const FxVector y = Math_ScaleVector(Row(orientation->m, 1), halfExtents->y);
  const FxVector z = Math_ScaleVector(Row(orientation->m, 2), halfExtents->z);
  for (int i = 0; i < 8; ++i) {
    const FxVector sx = (i & 2) ? Math_NegateVector(x) : x;
    const FxVector sz = (i & 1) ? Math_NegateVector(z) : z;
    const FxVector sy = i < 4 ? Math_NegateVector(y) : y;
    out[i] = Math_AddVectors(Math_AddVectors(Math_AddVectors(*centre, sx), sy), sz);
  }
}

namespace {
// Below 0 the game mode decides; 0 or 1 overrides it.
int gnForcedCarPairs = -1;
}  // namespace

int Collide_CarPairsOn() { return gnForcedCarPairs >= 0 ? gnForcedCarPairs : Car_AreCollisionsOn(); }
void Collide_ForceCarPairs(int on) { gnForcedCarPairs = on < 0 ? -1 : on != 0; }

// All built flags are cleared before any test, so boxes are made anew from this step's positions.
// Car pairs go first; then each car, last to first, meets objects and track nodes as gpSimCar, the
// car Collide_ApplyImpulse works on.
void Collide_StepCars(CarState* cars, const int16_t* list, int count) {
  if (!cars || !list) return;
  for (int i = 0; i < count; ++i) gaCollisionBoxes[static_cast<uint8_t>(cars[list[i]].slot) % kCarSlots].built = 0;
  if (Collide_CarPairsOn()) Collide_CarPairs(cars, list, count);
  for (int i = count - 1; i >= 0; --i) {
    CarState* car = &cars[list[i]];
    gpSimCar = car;
    Collide_CarObjects(car);
    if (!car->recordingDriven) Collide_CarTrackNodes(car);
    CollisionBox& box = gaCollisionBoxes[static_cast<uint8_t>(car->slot) % kCarSlots];
    // Saved after this car's own tests. builtLastStep tells whether cornersLastStep was written in
    // this pass or is older.
    box.builtLastStep = box.built;
    if (box.built) std::memcpy(box.cornersLastStep, box.corners, sizeof box.corners);
  }
}
