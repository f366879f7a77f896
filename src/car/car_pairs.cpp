// Car against car: pairs whose cells meet and whose bounding spheres overlap are tested
// box against box; touching cars share the separation half and half, exchange momentum
// along the contact normal and are linked so that a push moves them together. A car put
// back by the recovery passes through the others until it is clear of them.
#include <cstring>
#include <initializer_list>
#include <utility>

#include "car/car_events.h"
#include "car/car_stages.h"
#include "car/car_vectors.h"
#include "car/collisions.h"
#include "car/imports.h"
#include "core/gameinfo.h"
#include "core/session.h"

using namespace carvec;

namespace {

constexpr int32_t kHalf = 32768;
// The change in a car's own speed along the normal from which it is set tumbling, if it is not
// tumbling already.
constexpr int32_t kStrongPair = 39322;     // 0.6
constexpr int32_t kSparkSlide = 13108;     // 0.2
constexpr int32_t kSparkOffset = 52428;    // 0.8
constexpr int32_t kSpinCapXZ = 8 << 16;
constexpr int32_t kSpinCapY = 4 << 16;

// Holds the result of the pair box-tested last, not of the whole pass: it is cleared before each
// box test and set once the impulse is done, so it still reads 0 while the impulse is being worked
// out.
int32_t gbCarPairTouched = 0;

// Compares each car's own cell and three neighbours with the other's, up to sixteen comparisons. A
// match lets the pair go on to the sphere test and does not mean contact.
bool CellsMeet(const CarState* a, const CarState* b) {
  const uint16_t ca[4] = {a->cell, static_cast<uint16_t>(a->cellNeighbours[0]), static_cast<uint16_t>(a->cellNeighbours[1]),
                          static_cast<uint16_t>(a->cellNeighbours[2])};
  const uint16_t cb[4] = {b->cell, static_cast<uint16_t>(b->cellNeighbours[0]), static_cast<uint16_t>(b->cellNeighbours[1]),
                          static_cast<uint16_t>(b->cellNeighbours[2])};
  for (uint16_t x : ca) {
    for (uint16_t y : cb) {
      if (x == y) return true;
    }
  }
  return false;
}

// One-way link: the caller adds the pair a second time with the slots swapped. A slot out of range
// is ignored and a full list drops the entry, while duplicates are not looked for.
void AddContact(int slot, int other) {
  if (slot < 0 || slot >= kCarSlots) return;
  CarContacts& c = gaCarContacts[slot];
  if (c.count < kCarSlots) c.slots[c.count++] = static_cast<uint8_t>(other);
}

// The rows of orientation are the car's axes in the world, so their Y parts together give the
// world's up direction in car axes. A level car gives (0, 1, 0).
FxVector UpInCar(const CarState* car) {
  return FxVector{car->orientation[0][1], car->orientation[1][1], car->orientation[2][1]};
}

void ClampSpin(CarState* car) {
  car->spinImpulse[0] = Clamp(car->spinImpulse[0], -kSpinCapXZ, kSpinCapXZ);
  car->spinImpulse[1] = Clamp(car->spinImpulse[1], -kSpinCapY, kSpinCapY);
  car->spinImpulse[2] = Clamp(car->spinImpulse[2], -kSpinCapXZ, kSpinCapXZ);
}

// Body velocity plus the part due to rotation. The cross product is taken in car axes and then
// turned to the world, so impactPoint must already hold this contact as an offset in car axes.
FxVector PointVelocity(CarState* car) {
  return Math_AddVectors(Vec(car->velocity),
                         Collide_ToWorld(car, Math_CrossProduct(Vec(car->angularVelocity), Vec(car->impactPoint))));
}

FxVector gsPairContact{0, 0, 0};  // world point of the last touching pair

// Returns 0 when the boxes miss. On a touch it leaves the normal, the contact point, both impact
// points and the corner lists in place for Collide_CarPairImpulse, which has to run before another
// pair is tested.
int Collide_CarAgainstCar(CarState* a, CarState* b) {
  CollisionBox* ba = Collide_CarBox(a);
  CollisionBox* bb = Collide_CarBox(b);
  if (!Collide_BoxAgainstBox(ba, bb, a->positionPrev, kHalf)) return 0;
  // Kept as a local copy and put back at the end, so that the impulse reads this pair's corners
  // whatever the calls in between do to the global.
  const BoxContact k = gsBoxContact;
  const FxVector n = Collide_ListNormal();
  const FxVector at = Vec(a->position);
  FxVector sum{0, 0, 0};
  int used = 0;
  // Corners of both cars are summed as offsets from a's position before any separation, which
  // keeps the sums small.
  for (int i = 0; i < k.countC; ++i, ++used)
    sum = Math_AddVectors(sum, Math_SubVectors(Vec(a->contactPoints[k.cornerC[i]]), at));
  for (int i = 0; i < k.countO; ++i, ++used)
    sum = Math_AddVectors(sum, Math_SubVectors(Vec(b->contactPoints[k.cornerO[i]]), at));
  // The height is dropped, so the contact lies level with a's position. Two corners at x offsets
  // 2.0 and 2.4 give 2.2; with no corners the contact is a's position itself and the division is
  // avoided.
  const FxVector mean = used ? FxVector{sum.x / used, 0, sum.z / used} : FxVector{0, 0, 0};
  // When both cars have corners in contact, neither separation move is applied.
  if (!k.countC || !k.countO) {
    Collide_KeepNormalMove(a, n, k.moveThis, b->slot);
    Collide_KeepNormalMove(b, n, k.moveOther, a->slot);
  }
  gsContactNormal.n = n;
  // Uses a's position as it is now, not the earlier copy, so the contact follows any shift made by
  // the separation.
  gsPairContact = Math_AddVectors(Vec(a->position), mean);
  Put(a->impactPoint, Collide_ToCar(a, Math_SubVectors(gsPairContact, Vec(a->position))));
  Put(b->impactPoint, Collide_ToCar(b, Math_SubVectors(gsPairContact, Vec(b->position))));
  gsBoxContact = k;
  return 1;
}

// Adds one car's share of the exchange: the linear part to impactSpeed, the turning part to
// spinImpulse. The lever arm is impactPoint, so any change to that point must come before this
// call.
void ApplyPairChange(CarState* car, const FxVector& change, bool strong) {
  Put(car->impactSpeed, Math_AddVectors(Vec(car->impactSpeed), Math_ScaleVector(change, gsSimConstants.unitFactor)));
  const FxVector t = Math_CrossProduct(Collide_ToCar(car, change), Vec(car->impactPoint));
  const int32_t gain = strong ? 4 : 2;
  for (int k = 0; k < 3; ++k) {
    const int32_t tk = k == 0 ? t.x : k == 1 ? t.y : t.z;
    // The product is formed unsigned so that a large value wraps instead of being undefined signed
    // overflow. A strong hit with 0.5 on an axis adds 2.0, a weak one 1.0.
    car->spinImpulse[k] = Add(car->spinImpulse[k], static_cast<int32_t>(static_cast<uint32_t>(tk) * gain));
  }
  ClampSpin(car);
  // With this bonus twice the change goes straight into velocity: a change of 0.5 adds 1.0. It
  // comes after the spin, which is therefore the same with or without the bonus.
  if (GameInfo_IsBonusActive(4)) {
    Put(car->impactSpeed, Math_SubVectors(Vec(car->impactSpeed), change));
    Put(car->velocity, Math_AddVectors(Vec(car->velocity), Math_ScaleVector(change, 2 << 16)));
  }
}

void Collide_CarPairImpulse(CarState* a, CarState* b) {
  for (CarState* car : {a, b}) {
    // Keeps the lever arm inside the car's footprint before it is used for point velocities and
    // spin; the Y part is left alone.
    for (int k : {0, 2}) car->impactPoint[k] = Clamp(car->impactPoint[k], -Abs64(car->halfExtents[k]), Abs64(car->halfExtents[k]));
  }
  const FxVector n = gsContactNormal.n;
  const FxVector va = PointVelocity(a), vb = PointVelocity(b);
  const int32_t ka = Math_DotProduct(n, va), mb = Math_DotProduct(n, vb);
  const int64_t mass = static_cast<int64_t>(a->mass) + b->mass;
  // Both cars head for one shared speed along the normal, the average weighted by mass. With
  // masses 1000 and 3000 at 4.0 and 0, it is 1.0: a changes by -3.0, b by +1.0, and momentum is
  // kept. The 64-bit products avoid overflow, and a mass sum that is not positive falls back to
  // the plain mean.
  const int32_t common = mass > 0 ? Clamp((static_cast<int64_t>(a->mass) * ka + static_cast<int64_t>(b->mass) * mb) / mass,
                                          INT32_MIN, INT32_MAX)
                                  : static_cast<int32_t>((static_cast<int64_t>(ka) + mb) / 2);
  FxVector da = Math_ScaleVector(n, Sub(common, ka)), db = Math_ScaleVector(n, Sub(common, mb));
  // Judged for each car by its own change, so a light car can be tumbled by a heavy one that stays
  // upright. With masses 1 to 3 and a closing speed of 1.2 the changes are 0.9 and 0.3, and the
  // first alone passes 0.6.
  const bool strongA = !a->tumbling && Abs64(Sub(common, ka)) >= kStrongPair;
  const bool strongB = !b->tumbling && Abs64(Sub(common, mb)) >= kStrongPair;
  for (auto [car, strong] : {std::pair{a, strongA}, std::pair{b, strongB}}) {
    if (!strong) continue;
    // Lowers the impact point by 4.0 along the world's up direction, which alters the lever arm
    // for the spin below. The point velocities were taken earlier and are not affected.
    Put(car->impactPoint, Math_SubVectors(Vec(car->impactPoint), Math_ScaleVector(UpInCar(car), 4 << 16)));
    car->tumbling = 1;
    car->uprightTimer = kFxOne;
  }
  // A car standing on the ground is not pushed into it; the other takes that part.
  if (a->noTouch != 1 && da.y < 0) {
    // The relative vertical change is preserved: -0.5 and 0.5 become 0 and 1.0.
    db.y = Sub(db.y, da.y);
    da.y = 0;
  }
  if (b->noTouch != 1 && db.y < 0) {
    da.y = Sub(da.y, db.y);
    db.y = 0;
  }
  ApplyPairChange(a, da, strongA);
  ApplyPairChange(b, db, strongB);
  const BoxContact& k = gsBoxContact;
  FxVector corner{0, 0, 0};
  // One corner stands for the whole contact, a's first if it has one. The fifth argument tells the
  // car that owns the corner (0) from the one that was struck (2).
  if (k.countC) {
    corner = gaCollisionBoxes[static_cast<uint8_t>(a->slot) % kCarSlots].corners[k.cornerC[0]];
    Damage_HandleImpact(a, &corner, &n, 0, 0, 0);
    Damage_HandleImpact(b, &corner, &n, 0, 2, 0);
  } else if (k.countO) {
    corner = gaCollisionBoxes[static_cast<uint8_t>(b->slot) % kCarSlots].corners[k.cornerO[0]];
    Damage_HandleImpact(a, &corner, &n, 0, 2, 0);
    Damage_HandleImpact(b, &corner, &n, 0, 0, 0);
  }
  // Sliding is taken from the velocities before the exchange, with the part along the normal
  // removed.
  const FxVector vt = Math_ProjectOntoPlane(Math_SubVectors(va, vb), n);
  const int32_t slide = Math_VectorLengthUnscaled(vt);
  if (slide < kSparkSlide || a->hiddenFromAll || b->hiddenFromAll) return;
  const FxVector w = Math_UnitVectorUnscaled(Math_NegateVector(vt));
  const FxVector axes[3] = {w, Math_UnitVectorUnscaled(Math_CrossProduct(n, w)), n};
  // Rises at twice the slide and levels off at 1.0: a slide of 0.3 gives 0.6, and 0.5 or more
  // gives 1.0.
  const int32_t strength = slide < kHalf ? Add(slide, slide) : kFxOne;
  for (CarState* car : {a, b}) {
    // The sparks start at 0.8 of the way from the car's centre to the corner, at the height of the
    // centre.
    const FxVector at{Mul(Sub(corner.x, car->position[0]), kSparkOffset), 0,
                      Mul(Sub(corner.z, car->position[2]), kSparkOffset)};
    CarEvents_AddSparks(car, strength, &at, axes, 9 << 16, 26214);
  }
}

}  // namespace

int Collide_GetCarPairTouched() { return gbCarPairTouched; }

// The list holds indices into cars. Contact lists are rebuilt on each call, and starting j after i
// visits each pair once. The pass-through timers come after the pair loop because they need its
// complete near marks.
void Collide_CarPairs(CarState* cars, const int16_t* list, int count) {
  for (CarContacts& c : gaCarContacts) c.count = 0;
  bool near[kCarSlots] = {};
  for (int i = 0; i < count; ++i) {
    for (int j = i + 1; j < count; ++j) {
      CarState* a = &cars[list[i]];
      CarState* b = &cars[list[j]];
      if (!CellsMeet(a, b)) continue;
      if (!Collide_SpheresOverlap(a->boundingRadius, b->boundingRadius, a->position, b->position)) continue;
      // Marked before the pass-through test below, because a recovering car must still count as
      // near others; otherwise it could turn solid while overlapping one.
      near[static_cast<uint8_t>(a->slot) % kCarSlots] = near[static_cast<uint8_t>(b->slot) % kCarSlots] = true;
      if (a->recoveryPassThrough || b->recoveryPassThrough || a->isGhost || b->isGhost) continue;
      if (a->recordingDriven && b->recordingDriven) continue;
      gbCarPairTouched = 0;
      if (!Collide_CarAgainstCar(a, b)) continue;
      AddContact(a->slot, b->slot);
      AddContact(b->slot, a->slot);
      Collide_CarPairImpulse(a, b);
      gbCarPairTouched = 1;
    }
  }
  const int32_t dt = gsSimConstants.stepDt;
  for (int i = count - 1; i >= 0; --i) {
    CarState* car = &cars[list[i]];
    if (car->recoveryPassThrough) {
      // The timer stops at 0 instead of going below it. Reaching 0 is not enough: the flag stays
      // until a step in which the car's sphere overlaps no other in a shared cell.
      if (car->passThroughTimer > 0) car->passThroughTimer = car->passThroughTimer > dt ? Sub(car->passThroughTimer, dt) : 0;
      if (car->passThroughTimer == 0 && !near[static_cast<uint8_t>(car->slot) % kCarSlots]) car->recoveryPassThrough = 0;
    }
    // Grows by a quarter of the step while the car passes through others, and returns to 0 in the
    // same step the flag is cleared.
    car->passThroughTime = car->recoveryPassThrough ? Add(car->passThroughTime, dt / 4) : 0;
  }
  // In the runs with glowing projectiles every car's box goes to the effects, which
  // push the cars their projectiles strike.
  const bool projectileRun = Session_IsChampionshipEnd() || Session_IsChallengeMode() || Session_IsSuperSpecialRace();
  if (!projectileRun || !GameInfo_IsBonusActive(0)) return;
  for (int i = 0; i < count; ++i) {
    CarState* car = &cars[list[i]];
    // The box is fetched again here, after the pairs have been separated. The extent is a local,
    // so its pointer is good for the duration of the call and must not be kept.
    const CollisionBox* box = Collide_CarBox(car);
    const CarBoxExtent extent{box->halfLength, box->halfWidth, box->top,   box->bottom,
                              box->heading,    box->side,      Vec(box->position)};
    gsCarImports.hitCarWithProjectiles(car, &extent);
  }
}
