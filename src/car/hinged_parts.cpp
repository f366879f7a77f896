// Hinged body parts: bonnet, boot, doors and the like shake, flap or swing once their
// component is damaged enough, can be kicked off and fly away until they detach.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "car/car.h"
#include "car/damage_internal.h"
#include "host/util.h"
#include "render/render.h"

namespace {

// Moves the loosened panels of damaged cars and lets types 1 and 3 be torn off. BodyPart_StepCars
// sets up a part once its damage value passes a threshold, refreshes the shared shake angle for
// that car, then steps each part by type and car class. A step turns the part's three axes, copies
// them into its matrix and derives the translation that holds the hinge in place. A released part
// turns about its centre and drifts until it is marked detached. Drawing blends the last two poses
// without changing either.
BodyPart gaBodyParts[kCarListMax][kHingedTypes];
int32_t gaShakeValue[kCarListMax];
int32_t gnShakeAngle = 0;  // of the car being stepped, 4096 per turn

// Damage levels in 16.16 that a value must exceed to loosen each type: 0.5, but 0.2 for type 3.
// kDrivingComponent gives the index of the value compared.
constexpr int32_t kThreshold[kHingedTypes] = {32768, 32768, 32768, 13107};
constexpr int kDrivingComponent[kHingedTypes] = {22, 20, 21, 18};
constexpr int32_t kSwingFree = 52429;   // 0.8
constexpr int32_t kKickLimit = 19660;   // 0.3
// 4096 / (2 * pi * 65536): a 16.16 angle of 1.0 radian becomes 652 table units.
constexpr double kRadiansTo4096 = 0.009947183943243459;

// Low four bits of the flags; the type sits in the upper four, so type 3 set up and swinging is 48
// + 1 + 2 = 51. Assigning these bits alone would lose the type.
enum : uint8_t { kSimulated = 1, kSwinging = 2, kFlyingOff = 4, kMoving = 8 };

int32_t Mul(int32_t a, int32_t b) { return Math_FxMul(a, b); }
int32_t Sign(int32_t v) { return v < 0 ? -1 : 1; }
int TypeOf(const BodyPart& p) { return p.flags >> 4; }

int16_t To4096(int32_t radians) {
  return static_cast<int16_t>(Fx_RoundToInt(static_cast<double>(radians) * kRadiansTo4096));
}

void WriteRows(BodyPart* p) {
  for (int r = 0; r < 3; ++r) {
    p->current.m[4 * r] = (&p->axes[r].x)[0];
    p->current.m[4 * r + 1] = (&p->axes[r].x)[1];
    p->current.m[4 * r + 2] = (&p->axes[r].x)[2];
  }
}

// The part turns about its hinge: translation = hinge - hinge turned + offset.
void UpdateTranslation(BodyPart* p) {
  // Moves the part on each call, so it belongs once in a step, after WriteRows. The velocity comes
  // from BodyPart_Release.
  p->offset = Math_AddVectors(p->offset, Math_ScaleVector(p->velocity, gsSimConstants.stepDt));
  FxVector turned;
  Math_RotateVector(&turned, &p->hinge, &p->current);
  const FxVector t = Math_AddVectors(Math_SubVectors(p->hinge, turned), p->offset);
  p->current.m[12] = t.x;
  p->current.m[13] = t.y;
  p->current.m[14] = t.z;
}

void TurnAxes(BodyPart* p, int16_t a0, int16_t a1, int16_t a2) {
  FxMatrix3 rows;
  for (int r = 0; r < 3; ++r) std::memcpy(&rows.m[3 * r], &p->axes[r], sizeof(FxVector));
  // The mask folds negative turns into one revolution: -5 becomes 4091.
  Math_RotateAboutOwnAxes(&rows, static_cast<uint16_t>(a0 & 4095), static_cast<uint16_t>(a1 & 4095),
                          static_cast<uint16_t>(a2 & 4095));
  for (int r = 0; r < 3; ++r) std::memcpy(&p->axes[r], &rows.m[3 * r], sizeof(FxVector));
}

// Rounded turns and limits set on single components leave the axes neither unit nor square. The
// third keeps its direction, the second gives way to it and the first is rebuilt from both.
void Renormalise(BodyPart* p) {
  p->axes[2] = Math_UnitVector(p->axes[2]);
  p->axes[1] = Math_UnitVector(Math_ProjectOntoPlane(p->axes[1], p->axes[2]));
  p->axes[0] = Math_CrossProduct(p->axes[1], p->axes[2]);
}

void ShakeRotate(const CarState* car, BodyPart* p) {
  const int type = TypeOf(*p);
  if (car->speed >= 1967) {
    int axis = 1;
    int32_t angle = -gnShakeAngle;
    if (type == 0) {
      axis = 2;
      angle = p->axes[0].x > 0 ? gnShakeAngle : -gnShakeAngle;
    } else if (type == 3) {
      axis = 2;
      angle = -5 * gnShakeAngle;
    } else if (car->carClass == 11) {
      angle = (type == 1 ? -2 : -3) * gnShakeAngle;
    }
    const auto a = static_cast<int16_t>(angle);
    TurnAxes(p, axis == 0 ? a : 0, axis == 1 ? a : 0, axis == 2 ? a : 0);
  }
  WriteRows(p);
  UpdateTranslation(p);
}

bool CheckDetach(CarState* car, BodyPart* p) {
  if (!(p->flags & kFlyingOff)) return false;
  const int32_t distance = Math_VectorLength(&p->offset);
  // The part counts as gone once its centre has drifted more than both radii together; the sum is
  // taken in 64 bits so it cannot overflow.
  if (static_cast<int64_t>(distance) <= static_cast<int64_t>(p->radius) + car->boundingRadius) return false;
  // Clearing kSimulated ends stepping and blending; the detached mark set next keeps
  // BodyPart_StepCars from setting the part up again.
  p->flags = static_cast<uint8_t>(p->flags & ~kSimulated);
  Damage_DetachPart(car, TypeOf(*p));
  return true;
}

FxVector ChangeOfVelocity(const CarState* car) {
  return {Math_FxSub(car->velocity[0], car->previousVelocity[0]), Math_FxSub(car->velocity[1], car->previousVelocity[1]),
          Math_FxSub(car->velocity[2], car->previousVelocity[2])};
}

// The common swing: spin from the drive about the hinge, damping, limits at the closed
// position; a part being thrown off spins freely and is released at the end.
void SwingStep(CarState* car, BodyPart* p, FxVector drive, bool throwing) {
  const int32_t dt = gsSimConstants.stepDt;
  const FxVector force = drive;
  FxVector f;
  Math_UnrotateVector(&f, &drive, &p->attached);
  if ((p->flags & kSwinging) && !(p->flags & kFlyingOff) && !throwing) {
    // A spring of strength 4 toward the rest angle that Kick moves: angle 0 rests at (0, 0, 1),
    // and adding 1024, a quarter turn, reads the cosine from the sine table.
    const FxVector rest{0, gaSineTable[p->angle & 4095], gaSineTable[(p->angle + 1024) & 4095]};
    f = Math_AddVectors(f, Math_ScaleVector(Math_SubVectors(p->axes[2], rest), -4 * kFxOne));
  }
  if (throwing) p->spin = FxVector{0, 0, 0};
  // Share of the spin kept: 0.893 for time steps up to 0.5, 0.696 at 0.75, and 0.5 from 1.0
  // upward.
  const int32_t damping = 32768 + Mul(51511, std::clamp(kFxOne - dt, 0, 32768));
  p->spin = Math_ScaleVector(p->spin, damping);
  // After BodyPart_Release the hinge equals the centre, so the arm is zero and a flying part only
  // keeps its fading spin.
  const FxVector torque = Math_CrossProduct(Math_SubVectors(p->centre, p->hinge), f);
  const FxVector added{Mul(Mul(dt, p->inverseInertia[0]), torque.x), Mul(Mul(dt, p->inverseInertia[1]), torque.y),
                       throwing ? Mul(Mul(dt, p->inverseInertia[2]), torque.z) : 0};
  p->spin = Math_AddVectors(p->spin, added);
  // Turns by the mean of the spin before and after this step's push: from rest, with 0.2 added
  // over a time step of 0.5, that is 0.1 - 0.05 = 0.05 radian.
  const FxVector turn = Math_SubVectors(Math_ScaleVector(p->spin, dt), Math_ScaleVector(added, dt / 2));
  TurnAxes(p, To4096(turn.x), To4096(turn.y), To4096(turn.z));
  // The closed position: the third row may not pass the body on the hinge's side.
  const int32_t side = Sign(p->hinge.z);
  if (!throwing && side * p->axes[2].y < 0) {
    p->axes[2].y = 0;
    p->spin.x = 0;
  }
  if (TypeOf(*p) == 3 && !throwing) {
    // The boot lid stays on the hinge's side of the car's limit plane and shakes as it swings.
    const FxVector plane = BodyPanel_LimitPlane(car->slot);
    const int32_t across = Math_DotProduct(p->axes[2], plane);
    if (side * across < 0) {
      // Takes out the share of the axis beyond the plane, and below the spin's share along the
      // plane's normal, so the part slides along the limit instead of pushing on through it.
      p->axes[2] = Math_SubVectors(p->axes[2], Math_ScaleVector(plane, across));
      p->axes[0].y = 0;
      p->spin = Math_SubVectors(p->spin, Math_ScaleVector(plane, Math_DotProduct(p->spin, plane)));
    }
    if (car->speed >= 1967) TurnAxes(p, static_cast<int16_t>(side * gnShakeAngle / 2), 0, 0);
  }
  Renormalise(p);
  WriteRows(p);
  UpdateTranslation(p);
  // Released last, because BodyPart_Release needs this step's rotation and the drive in world
  // axes.
  if (throwing) BodyPart_Release(p, &force, car);
}

// Type 1's kick: a sharp change of velocity along the car turns the part about its
// hinge; past 227 units it is torn off. True when thrown.
bool Kick(const CarState* car, BodyPart* p, const FxVector& change) {
  if (Math_VectorLength(&change) <= kKickLimit) return false;
  const FxVector row0{car->orientation[0][0], car->orientation[0][1], car->orientation[0][2]};
  const int32_t along = Math_DotProduct(change, row0);
  const int32_t size = std::abs(along);
  if (size <= kKickLimit) return false;
  const int32_t m = std::min(kFxOne, Mul(size - kKickLimit, 218462));
  const int32_t s = Sign(p->hinge.z) * Sign(along);
  // The factor m grows from 0 at a change of 0.3 to 1.0 at 0.6. A full kick adds 5 degrees, 56
  // units, so four of them reach 224 and hold, while a fifth reaches 280 and tears the part off.
  const int32_t angle = p->angle + s * static_cast<int32_t>(int64_t{5} * m / 5760);
  // A kick the other way closes the part, stopping at 0 rather than opening it to the wrong side.
  p->angle = static_cast<int16_t>(Sign(p->hinge.z) * angle < 0 ? 0 : angle);
  return std::abs(p->angle) > 227;
}

void StepSwing(CarState* car, BodyPart* p) {
  if (CheckDetach(car, p)) return;
  if (!(p->flags & kSimulated)) return;
  const CarDamage* d = Damage_GetCar(car->slot);
  // From 0.8 the part stops merely shaking and hangs from one end: the hinge moves half the part's
  // depth along z. The sign of hinge.z later picks the wheel and the closing side, so this must
  // come first.
  if (!(p->flags & (kSwinging | kFlyingOff)) && d->value[20] >= kSwingFree) {
    p->hinge.z = d->value[2] <= d->value[3] ? Math_FxAdd(p->hinge.z, p->halfExtent.z)
                                            : Math_FxSub(p->hinge.z, p->halfExtent.z);
    p->flags |= kSwinging;
    p->angle = 0;
  }
  if (!(p->flags & (kSwinging | kFlyingOff))) {
    ShakeRotate(car, p);
    return;
  }
  const FxVector dv = ChangeOfVelocity(car);
  FxVector scrape{0, 0, 0};
  const int wheel = p->hinge.z < 0 ? 3 : 2;
  // Only while that wheel touches the ground; the velocity's share along the normal is removed so
  // just the sliding remains, taken at a fifth.
  if (car->wheelOnGround[wheel]) {
    const FxVector v{car->velocity[0], car->velocity[1], car->velocity[2]};
    const FxVector n{car->groundNormal[0], car->groundNormal[1], car->groundNormal[2]};
    scrape = Math_ScaleVector(Math_SubVectors(v, Math_ScaleVector(n, Math_DotProduct(v, n))), 13107);
  }
  FxVector drive = Math_SubVectors(
      Math_SubVectors(Math_ScaleVector(dv, -10 * kFxOne), Math_ScaleVector(scrape, 4 * kFxOne)), FxVector{0, 16384, 0});
  bool throwing = false;
  if (!(p->flags & kFlyingOff) && Kick(car, p, Math_AddVectors(dv, scrape))) {
    throwing = true;
    drive = Math_SubVectors(Math_ScaleVector(dv, -10 * kFxOne), Math_ScaleVector(scrape, 20 * kFxOne));
  }
  SwingStep(car, p, drive, throwing);
}

void StepSwingType3(CarState* car, BodyPart* p) {
  if (CheckDetach(car, p)) return;
  if (!(p->flags & kSimulated)) return;
  const CarDamage* d = Damage_GetCar(car->slot);
  const FxVector dv = ChangeOfVelocity(car);
  FxVector drive{Mul(dv.x, -5 * kFxOne), Math_FxSub(Mul(dv.y, -10 * kFxOne), 16384), Mul(dv.z, -5 * kFxOne)};
  const int64_t hx = Mul(dv.x, 5 * kFxOne), hz = Mul(dv.z, 5 * kFxOne);
  // 409601 is just over 6.25, so five times the horizontal change must exceed 2.5, that is a
  // change above 0.5, and damage value 18 must also be above 0.5.
  const bool throwing =
      !(p->flags & kFlyingOff) && ((hx * hx + hz * hz) >> 16) >= 409601 && d->value[18] >= 32769;
  // Gives back the 0.25 downward pull, so the throw follows the impact alone.
  if (throwing) drive.y = Math_FxAdd(drive.y, 16384);
  SwingStep(car, p, drive, throwing);
}

void StepFlap(CarState* car, BodyPart* p) {
  const int32_t dt = gsSimConstants.stepDt;
  const FxVector dv = ChangeOfVelocity(car);
  const FxVector world{Mul(dv.x, -393216), Math_FxSub(Mul(dv.y, -393216), 21495), Mul(dv.z, -393216)};
  FxVector local;
  Math_UnrotateVector(&local, &world, reinterpret_cast<const FxMatrix*>(Car_BodyMatrix(car)));
  int32_t torque = Mul(local.x, 13107);
  if (car->carClass != 8) torque = Math_FxSub(torque, Mul(Math_FxSub(p->centre.x, p->hinge.x), local.y));
  // The flap stays shut until the torque is positive. With centre.x 0.5 below hinge.x, the steady
  // pull of 0.328 on a level, unshaken car gives -0.164 and holds it closed.
  if (!(p->flags & kMoving) && torque > 0) p->flags |= kMoving;
  if (p->flags & kMoving) {
    p->spin = Math_ScaleVector(p->spin, 58523);
    const int32_t change = -Mul(Mul(torque, p->inverseInertia[2]), dt);
    p->spin.z = Math_FxAdd(p->spin.z, change);
    TurnAxes(p, 0, 0, To4096(Mul(dt, p->spin.z) - Mul(dt / 2, change)));
    const bool class8 = car->carClass == 8;
    const int32_t open = class8 ? 26214 : 52428;
    const bool closed = class8 ? p->axes[0].y > 0 : p->axes[0].y < 0;
    if (closed) {
      p->axes[0].y = 0;
      // Bounces back with 0.6 of the spin if that was above 0.06; slower, it comes to rest and
      // waits for a positive torque again.
      if (std::abs(p->spin.z) > 3933) {
        p->spin.z = -Mul(p->spin.z, 39321);
      } else {
        p->spin.z = 0;
        p->flags = static_cast<uint8_t>(p->flags & ~kMoving);
      }
    } else if (p->axes[0].x > open) {
      p->axes[0].x = open;
      p->spin.z = 0;
    }
    Renormalise(p);
  }
  WriteRows(p);
  UpdateTranslation(p);
}

void StepPart(CarState* car, BodyPart* p) {
  const int type = TypeOf(*p);
  const int cls = car->carClass;
  // Only SwingStep releases parts, so a part sent to ShakeRotate or StepFlap is not thrown off by
  // its step.
  if (type == 0 || (type == 3 && cls == 8) || ((type == 1 || type == 2) && (cls == 9 || cls == 11))) {
    ShakeRotate(car, p);
  } else if (type == 1) {
    StepSwing(car, p);
  } else if (type == 2) {
    StepFlap(car, p);
  } else {
    StepSwingType3(car, p);
  }
}

void UpdateShake(const CarState* car) {
  const int32_t dt = gsSimConstants.stepDt;
  const int32_t s = car->speed;
  // Rises with speed up to 1.5, where it is the full time step.
  const int32_t f = Mul(dt, s < 98304 ? Mul(s, 43690) : kFxOne);
  // The low bits of the position act as noise that repeats at the same place; the remainder can be
  // negative, hence the abs below.
  const auto r = static_cast<int32_t>((int64_t{car->position[0]} + car->position[2]) % 1024);
  const int32_t h = static_cast<int32_t>((static_cast<int64_t>(std::abs(r)) * 64 * Mul(f, 13107)) >> 16);
  int32_t& shake = gaShakeValue[car->slot];
  const int32_t step = Mul(f, 3932);
  // Limits the change per step to 0.06 of f: with f = 1.0 and r = 1023 the goal is 13094, yet from
  // 0 the shake reaches only 3932, which is 39 angle units.
  shake = static_cast<int32_t>(std::clamp<int64_t>(h, int64_t{shake} - step, int64_t{shake} + step));
  gnShakeAngle = static_cast<int32_t>(Fx_RoundToInt(static_cast<double>(shake) * kRadiansTo4096));
}

}  // namespace

void BodyPart_ClearAll() {
  for (auto& car : gaBodyParts)
    for (BodyPart& p : car) p = BodyPart{};
  for (int32_t& s : gaShakeValue) s = 0;
}

BodyPart* BodyPart_Get(int slot, int type) {
  return slot >= 0 && slot < kCarListMax && type >= 0 && type < kHingedTypes ? &gaBodyParts[slot][type] : nullptr;
}

void BodyPart_ResetPoses(CarState* car) {
  Util_SetRandomSeed(400);
  for (int t = kHingedTypes - 1; t >= 0; --t) {
    BodyPart* p = BodyPart_Get(car->slot, t);
    if (!p || !p->node) continue;
    std::memcpy(p->node->localMatrix, p->node->baseMatrix, sizeof p->node->localMatrix);
    Scene_TouchNode(p->node);
    p->node = nullptr;
  }
}

void BodyPart_Setup(CarState* car, int type) {
  BodyPart* p = BodyPart_Get(car->slot, type);
  if (!p || p->node || !car->primaryNode) return;
  SceneNode* node = Scene_FindNode(car->primaryNode->firstChild, kHingedNodeIds[type]);
  if (!node) return;
  const CarDamage* d = Damage_GetCar(car->slot);
  FxVector c{0, 0, 0}, e{0, 0, 0};
  for (int i = 0; i < d->partCount && i < kDamageParts; ++i) {
    if (d->partNode[i] != node) continue;
    c = {d->partCentre[i][0], d->partCentre[i][1], d->partCentre[i][2]};
    e = {d->partHalfExtent[i][0], d->partHalfExtent[i][1], d->partHalfExtent[i][2]};
  }
  *p = BodyPart{};
  p->node = node;
  std::memcpy(p->current.m, node->localMatrix, sizeof p->current.m);
  p->previous = p->current;
  p->drawn = p->current;
  std::memcpy(p->attached.m, car->primaryNode->worldMatrix, sizeof p->attached.m);
  for (int r = 0; r < 3; ++r) p->axes[r] = {node->localMatrix[4 * r], node->localMatrix[4 * r + 1], node->localMatrix[4 * r + 2]};
  p->flags = static_cast<uint8_t>(type * 16 + kSimulated);
  const int cls = car->carClass;
  switch (type) {
    case 0:
      p->hinge = Math_AddVectors(c, FxVector{-e.x, e.y, 0});
      p->angle = 648;
      break;
    case 1:
      p->hinge = cls == 9 || cls == 11 ? Math_AddVectors(c, FxVector{e.x, 0, -e.z})
                                       : Math_AddVectors(c, FxVector{e.x / 2, e.y, 0});
      break;
    case 2:
      p->hinge = cls == 8    ? Math_AddVectors(c, FxVector{-e.x, -e.y, 0})
                 : cls == 9  ? Math_AddVectors(c, FxVector{-e.x, 0, e.z})
                 : cls == 11 ? Math_AddVectors(c, FxVector{0, e.y, -e.z})
                             : Math_AddVectors(c, FxVector{e.x, e.y, 0});
      p->angle = 648;
      break;
    default:
      // Outside class 8 the hinge is one lower corner, on +z when value 3 is less than value 2 and
      // on -z otherwise, a tie included.
      p->hinge = cls == 8 ? Math_AddVectors(c, FxVector{0, e.y, 0})
                          : Math_AddVectors(c, FxVector{0, -e.y, d->value[3] < d->value[2] ? e.z : -e.z});
      p->flags |= kSwinging;
      break;
  }
  p->centre = c;
  p->halfExtent = e;
  p->radius = Math_VectorLength(&e);
  p->inverseInertia[0] = 4325;
  p->inverseInertia[1] = 7864;
  p->inverseInertia[2] = type == 1 ? 4325 : 27852;
}

void BodyPart_Release(BodyPart* p, const FxVector* drive, const CarState* car) {
  FxVector local;
  Math_UnrotateVector(&local, drive, reinterpret_cast<const FxMatrix*>(const_cast<CarState*>(car)->bodyMatrix
                                                                          ? car->bodyMatrix
                                                                          : car->frameMatrix));
  p->velocity = Math_ScaleVector(local, 6553);
  FxVector arm = Math_SubVectors(p->hinge, p->centre), turned;
  Math_RotateVector(&turned, &arm, &p->current);
  // Where the centre has swung to, as a shift from its closed place; with the hinge then moved to
  // the centre, the pose does not jump. This needs the old hinge, so the order matters.
  p->offset = Math_SubVectors(p->hinge, Math_AddVectors(p->centre, turned));
  p->hinge = p->centre;
  p->flags = static_cast<uint8_t>((p->flags & ~(kSwinging | kFlyingOff)) | kFlyingOff);
}

void Damage_DetachPart(CarState* car, int type) {
  CarDamage* d = Damage_GetCar(car->slot);
  if (!d || type < 0 || type >= kHingedTypes) return;
  d->detached[type] = 1;
  Damage_ApplyValues(car);
}

void BodyPart_StepCars(CarState* cars, const int16_t* list, int count) {
  for (int i = count - 1; i >= 0; --i) {
    CarState* car = &cars[list[i]];
    if (car->slot < 0 || car->slot >= kCarListMax) continue;
    gpSimCar = car;
    const CarDamage* d = Damage_GetCar(car->slot);
    // Setup runs first so that a part loosened now is also stepped now. If its node is not found,
    // kSimulated stays off and it is tried again next step.
    for (int t = kHingedTypes - 1; t >= 0; --t) {
      const BodyPart* p = BodyPart_Get(car->slot, t);
      if (!d->detached[t] && !(p->flags & kSimulated) && d->value[kDrivingComponent[t]] > kThreshold[t])
        BodyPart_Setup(car, t);
    }
    UpdateShake(car);
    for (int t = kHingedTypes - 1; t >= 0; --t) {
      BodyPart* p = BodyPart_Get(car->slot, t);
      if (!p->node || !(p->flags & kSimulated)) continue;
      p->previous = p->current;
      if (car->primaryNode)
        Math_MulMatrix(&p->attached, &p->current, reinterpret_cast<const FxMatrix*>(car->primaryNode->localMatrix));
      StepPart(car, p);
    }
  }
  BodyPart_UpdateCars(cars, list, count);
}

void BodyParts_DeleteDetached(SceneNode* root) {
  for (auto& car : gaBodyParts) {
    for (BodyPart& p : car) {
      // Parts with another parent, such as those still on a car, are kept.
      if (!root || !p.node || p.node->parent != root) continue;
      Scene_DeleteNode(p.node);
      p.node = nullptr;
    }
  }
}

void BodyPart_InterpolateCars(int32_t fraction) {
  const int16_t* list = Car_GetActiveList();
  for (int i = Car_GetActiveCount() - 1; i >= 0; --i) {
    const CarState* car = Car_Get(list[i]);
    for (int t = kHingedTypes - 1; t >= 0; --t) {
      BodyPart* p = BodyPart_Get(car->slot, t);
      if (!p || !p->node || !(p->flags & kSimulated)) continue;
      // Writes only `drawn` and the node, so drawing at any rate cannot disturb the next step.
      Math_BlendMatrix(&p->drawn, &p->previous, &p->current, fraction, fraction, fraction, 1);
      std::memcpy(p->node->localMatrix, p->drawn.m, sizeof p->drawn.m);
      Scene_TouchNode(p->node);
    }
  }
}
