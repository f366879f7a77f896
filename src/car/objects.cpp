// The car against the stage's trackside objects of its cell and the three cells next to
// it: hard objects push the car out and stop its motion into them, knockable ones take
// one percent of it and are knocked over, rough patches shake the wheels. A car touching
// objects in consecutive steps is reported to the impact handler only in the first.
#include <initializer_list>

#include "car/car_stages.h"
#include "car/car_vectors.h"
#include "car/collisions.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "render/render.h"
#include "render/stage_objects.h"

using namespace carvec;

namespace {

// Runs each car through two sweeps of the nearby objects, fixed ones first and knockable ones
// second. TestEntry drops what cannot touch, then tests the car's box against the object's box or
// circle. A hit leaves its normal and thresholds in gsContactNormal, its corners in gsBoxContact
// and its place in car->impactPoint, and Collide_ObjectResponse must read these before the next
// object is tested. The response adds to impactSpeed and spinImpulse, and its result tells
// TestEntry whether to knock the object over.
constexpr int32_t kBoxScale = 512;             // 1/128 units to 16.16
constexpr int32_t kMedium = 32768;             // 0.5
constexpr int32_t kStrongBox = 87818;          // 1.34
constexpr int32_t kStrongRound = 87949;        // 1.342
constexpr int32_t kKnockShare = 655;           // 1 percent
constexpr int32_t kSpinCapXZ = 8 << 16;
constexpr int32_t kSpinCapY = 4 << 16;
constexpr int32_t kHop = 0x4000;

CollisionBox gsObjectBox;
int32_t gaObjectPosition[3];

// v holds the heading's x and z, the top and bottom relative to the object, then the half length
// and half width, all in 1/128: 128 * 512 is 1.0. The box keeps a pointer to gaObjectPosition, so
// that has to outlive the call, and both are overwritten by the next object with a box.
void BuildObjectBox(const int16_t* v, const FxVector& at) {
  CollisionBox& b = gsObjectBox;
  gaObjectPosition[0] = at.x;
  gaObjectPosition[1] = at.y;
  gaObjectPosition[2] = at.z;
  b.halfLength = v[4] * kBoxScale;
  b.halfWidth = v[5] * kBoxScale;
  b.heading = FxVector{v[0] * kBoxScale, 0, v[1] * kBoxScale};
  b.side = FxVector{v[1] * kBoxScale, 0, -v[0] * kBoxScale};
  b.top = Add(at.y, v[2] * kBoxScale);
  b.bottom = Add(at.y, v[3] * kBoxScale);
  b.points = nullptr;
  b.position = gaObjectPosition;
  b.built = 1;
  Collide_SetBoxCorners(&b, gaObjectPosition);
}

int Collide_CarBoxObject(CarState* car, CollisionBox* box, int32_t share, bool hard) {
  if (!Collide_BoxAgainstBox(box, &gsObjectBox, car->positionPrev, share)) return 0;
  // A copy, put back before returning, so that the response sees this contact whatever the calls
  // in between do to the global.
  const BoxContact k = gsBoxContact;
  const FxVector n = Collide_ListNormal();
  const FxVector at = Vec(car->position);
  FxVector sum{0, 0, 0};
  int used = 0;
  for (int i = 0; i < k.countC; ++i, ++used)
    sum = Math_AddVectors(sum, Math_SubVectors(Vec(car->contactPoints[k.cornerC[i]]), at));
  for (int i = 0; i < k.countO; ++i, ++used)
    sum = Math_AddVectors(sum, Math_SubVectors(gsObjectBox.corners[k.cornerO[i]], at));
  // The mean of all touching corners of both bodies, relative to the car and without height.
  // Corners at x 1.0 and 2.0 give 1.5; with none it is the car's centre.
  const FxVector contact = used ? FxVector{sum.x / used, 0, sum.z / used} : FxVector{0, 0, 0};
  // Left out when each body has corners touching the other.
  if (hard && (!k.countC || !k.countO)) Collide_KeepNormalMove(car, n, k.moveThis, -1);
  gsContactNormal = ContactNormal{n, kMedium, kStrongBox};
  Put(car->impactPoint, Collide_ToCar(car, contact));
  gsBoxContact = k;
  return 1;
}

int Collide_CarRoundObject(CarState* car, CollisionBox* box, const FxVector& centre, int32_t radius, int32_t share) {
  int32_t along = 0, across = 0;
  const int result = Collide_BoxAgainstRound(box, centre, radius, share, &along, &across);
  if (!result) return 0;
  const FxVector offset = Math_AddVectors(Math_ScaleVector(box->heading, along), Math_ScaleVector(box->side, across));
  Put(car->impactPoint, Collide_ToCar(car, offset));
  // Result 1 takes the heading as normal, 3 the line from the circle's centre to the contact
  // point, and the other the side axis. Which way the axis points does not matter to the push,
  // since the normal enters it twice.
  FxVector n = result == 1 ? box->heading : box->side;
  if (result == 3) {
    const FxVector p = Math_AddVectors(Vec(car->position), offset);
    n = Math_UnitVectorUnscaled(FxVector{Sub(p.x, centre.x), 0, Sub(p.z, centre.z)});
  }
  Collide_KeepNormalMove(car, n, gsBoxContact.moveThis, -1);
  gsContactNormal = ContactNormal{n, kMedium, kStrongRound};
  return 1;
}

void ClampSpin(CarState* car) {
  car->spinImpulse[0] = Clamp(car->spinImpulse[0], -kSpinCapXZ, kSpinCapXZ);
  car->spinImpulse[1] = Clamp(car->spinImpulse[1], -kSpinCapY, kSpinCapY);
  car->spinImpulse[2] = Clamp(car->spinImpulse[2], -kSpinCapXZ, kSpinCapXZ);
}

// Needs gsContactNormal, gsBoxContact and car->impactPoint from the test just made. Returns 1 when
// the object is to be knocked over.
int Collide_ObjectResponse(CarState* car, const FxVector& position, bool knockable, bool round, int32_t radius,
                           int16_t mark) {
  for (int k : {0, 2}) car->impactPoint[k] = Clamp(car->impactPoint[k], -Abs64(car->halfExtents[k]), Abs64(car->halfExtents[k]));
  car->impactPoint[1] = car->halfExtents[1] < 0 ? car->halfExtents[1] : 0;
  const ContactNormal cn = gsContactNormal;
  const FxVector n = cn.n;
  // The velocity of the touching point, not of the car's centre: the spin's share is worked out in
  // the car's axes and turned into the world's.
  const FxVector pv = Math_AddVectors(
      Vec(car->velocity), Collide_ToWorld(car, Math_CrossProduct(Vec(car->angularVelocity), Vec(car->impactPoint))));
  int level = 0;  // 0 weak, 1 medium, 2 strong
  if (!car->tumbling) {
    const int64_t w = Abs64(Math_DotProduct(n, pv));
    // For a box, 40000 (0.61) is medium and 90000 (1.37) strong. A car already tumbling stays at
    // weak, so one crash does not set off another tumble.
    level = w > cn.strong ? 2 : w > cn.medium ? 1 : 0;
  }
  const int32_t along = Math_DotProduct(n, pv);
  // Cancels the point's motion along the normal. At 2.0 into the object, a hard one gives back 2.0
  // and a knockable one 1310 (0.02).
  const int32_t c = (!knockable || along == 0) ? Neg(along)
                                               : Neg(static_cast<int32_t>((static_cast<int64_t>(along) * kKnockShare) >> 16));
  const FxVector dv = Math_ScaleVector(n, Mul(c, gsSimConstants.unitFactor));
  Put(car->impactSpeed, Math_AddVectors(Vec(car->impactSpeed), dv));
  bool touchedLastStep = false;
  // TestEntry marks every object with 0, so a touch of any object in the last step counts here.
  for (int i = 0; i < car->objectTouchCountPrev && i < 5; ++i) {
    if (car->objectTouchesPrev[i] == mark) touchedLastStep = true;
  }
  if (!touchedLastStep) {
    const BoxContact& k = gsBoxContact;
    // The kind picks the dent's shape: 1 for a round object, 0 when a car corner met the object, 2
    // when an object corner met the car.
    if (round) {
      Damage_HandleImpact(car, &position, &n, radius, 1, 0);
    } else if (k.countC) {
      const FxVector p = Vec(car->contactPoints[k.cornerC[0]]);
      Damage_HandleImpact(car, &p, &n, 0, 0, 0);
    } else if (k.countO) {
      Damage_HandleImpact(car, &gsObjectBox.corners[k.cornerO[0]], &n, 0, 2, 0);
    }
  }
  if (level > 0 && !knockable) {
    car->uprightTimer = kFxOne;
    car->tumbling = 1;
    car->wasUpsideDown = 1;
  }
  const FxVector p{car->impactPoint[0], 0, car->impactPoint[2]};
  const FxVector dvc = Collide_ToCar(car, dv);
  const FxVector up{car->orientation[0][1], car->orientation[1][1], car->orientation[2][1]};
  FxVector t;
  if (level == 0) {
    t = Math_ScaleVector(Math_CrossProduct(dvc, p), round ? 3 << 16 : 98304);
  } else if (level == 2 && !knockable) {
    car->velocity[1] = Add(car->velocity[1], kHop);
    // Lowering the arm by four units of world up, seen in the car's axes, makes the push tip the
    // car over as well as turn it; medium hits and knockable objects lower it by one.
    t = Math_ScaleVector(Math_CrossProduct(dvc, Math_SubVectors(p, Math_ScaleVector(up, 4 << 16))), 4 << 16);
  } else {
    t = Math_ScaleVector(Math_CrossProduct(dvc, Math_SubVectors(p, up)), 4 << 16);
  }
  Put(car->spinImpulse, Math_AddVectors(Vec(car->spinImpulse), t));
  // Clamped after each contact, so several objects in one step cannot add up past 8.0, or 4.0
  // about the vertical.
  ClampSpin(car);
  // The list holds five marks; later touches still push the car but are not listed.
  if (car->objectTouchCount <= 4) car->objectTouches[car->objectTouchCount++] = mark;
  if (GameInfo_IsBonusActive(4)) {
    // With this bonus the push is taken back out of impactSpeed and goes straight into the
    // velocity, doubled.
    Put(car->impactSpeed, Math_SubVectors(Vec(car->impactSpeed), dv));
    Put(car->velocity, Math_AddVectors(Vec(car->velocity), Math_ScaleVector(dv, 2 << 16)));
  }
  return knockable ? 1 : 0;
}

void TestEntry(CarState* car, StageObjectEntry* entry, int cell, bool knockable) {
  const StageObject* object = entry ? entry->object : nullptr;
  const CollisionShape* shape = entry ? static_cast<const CollisionShape*>(entry->collision) : nullptr;
  if (!object || !shape) return;
  FxVector at{object->position[0], object->position[1], object->position[2]};
  // Moved to the standing position before the sphere test, which has to use the same place as the
  // box test.
  if (knockable) Stage_GetObjectStandingPosition(&at, entry);
  // With two local racers only objects flagged for the shared screen take part.
  if (!(object->flags & kObjectSharedScreen) && Session_GetLocalRacerCount() == 2) return;
  const int32_t there[3] = {at.x, at.y, at.z};
  if (!Collide_SpheresOverlap(car->boundingRadius, shape->radius, car->position, there)) return;
  if (knockable && !Stage_IsObjectStandingForCar(entry, car->slot)) return;
  CollisionBox* box = Collide_CarBox(car);
  int touched = 0;
  bool round = false;
  if (shape->box) {
    BuildObjectBox(shape->box, at);
    // A hard box passes 0 here, while a hard round object passes 1.0 below.
    touched = Collide_CarBoxObject(car, box, knockable ? kFxOne : 0, !knockable);
  } else if (object->flags & kObjectRoughPatch) {
    if (car->stateOverridden) return;
    const FxVector rel{Sub(at.x, car->position[0]), 0, Sub(at.z, car->position[2])};
    const int64_t a = Abs64(Math_DotProduct(box->heading, rel)), b = Abs64(Math_DotProduct(box->side, rel));
    // The patch's centre must lie within the car's length or its width. With half sizes 2.0 and
    // 1.0 and radius 0.5, a centre 2.3 ahead and 0.5 aside shakes the wheels, but 2.3 ahead and
    // 1.2 aside does not.
    if (a > box->halfLength && b > box->halfWidth) return;
    if (a <= static_cast<int64_t>(box->halfLength) + shape->radius && b <= static_cast<int64_t>(box->halfWidth) + shape->radius) {
      Collide_RoughPatch(car);
    }
    return;
  } else {
    round = true;
    touched = Collide_CarRoundObject(car, box, at, shape->radius, knockable ? 0 : kFxOne);
  }
  if (!touched) return;
  if (Collide_ObjectResponse(car, at, knockable, round, shape->radius, 0)) Debris_KnockObject(entry, cell, car->slot);
}

}  // namespace

void Collide_CarObjects(CarState* car) {
  car->objectTouchCount = 0;
  for (int32_t& w : car->wheelOnObject) w = 0;
  // 0xFFFF stands for no cell and becomes -1, which the loop skips.
  const int cells[4] = {car->cell == 0xFFFF ? -1 : car->cell, car->cellNeighbours[0], car->cellNeighbours[1],
                        car->cellNeighbours[2]};
  for (int sweep = 0; sweep < 2; ++sweep) {
    const bool knockable = sweep == 1;
    // A car driven by a recording is not pushed by fixed objects but still knocks over the others.
    if (!knockable && car->recordingDriven) continue;
    for (int cell : cells) {
      if (cell < 0) continue;
      int count = 0;
      StageObjectEntry* const* list =
          knockable ? Stage_GetCellKnockableObjects(cell, &count) : Stage_GetCellFixedObjects(cell, &count);
      for (int i = 0; list && i < count; ++i) TestEntry(car, list[i], cell, knockable);
    }
  }
  // Copied only after both sweeps, so that every response compares with the last step and not with
  // this one.
  car->objectTouchCountPrev = car->objectTouchCount;
  for (int i = 0; i < car->objectTouchCount && i < 5; ++i) car->objectTouchesPrev[i] = car->objectTouches[i];
}
