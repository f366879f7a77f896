// Body motion: how a car leaves its wheels and comes back onto them. On its wheels it
// leans when it slides sideways faster than its surface allows and tips over when the
// lean grows too large or the ground is too steep; while tumbling the roll is damped
// as the car rolls past a face, an axis may lie flat on the ground, and a car that
// stays upside down, on its side or on its end is handed to the recovery. The drawn
// body sits on its four wheel heights and the drawn wheels turn with their spin.
#include <cstdlib>
#include <cstring>

#include "car/car.h"
#include "car/car_lists.h"
#include "car/car_stages.h"
#include "car/car_vectors.h"
#include "core/fxround.h"
#include "core/gameinfo.h"

using namespace carvec;

namespace {

// Angles count 4096 to a full turn, so 683 is 60 degrees: the steep branch starts once N.y falls
// below about 0.866. Most other constants here are 16.16 fixed point, where 65536 is 1.0.
constexpr uint16_t kSteepAngle = 683;        // arcsine of N.y: about 30 degrees of slope
constexpr int32_t kSteepNormalScale = 2621440;  // 40.0
constexpr int32_t kSteepGravityStep = 163;
constexpr uint16_t kSteepTimeCap = 200;
constexpr int32_t kLeanSpeedPerByte = 16007168;  // 244.25
constexpr int32_t kLeanRate = 6553;
constexpr int32_t kLeanTips = 52428;
constexpr int32_t kTipImpulse = -655360;     // -10.0
constexpr int32_t kOnEnd = 58982;            // 0.9
constexpr int32_t kOnSide = 62259;           // 0.95
constexpr int kRolledTrigger = 100;
constexpr int32_t kRoofTimeLimit = 6553600;  // 100.0
constexpr int32_t kLockSpin = 3931;          // 0.06
constexpr int32_t kLockSpeed = 32768;        // 0.5
constexpr int32_t kLockedSpinKept = 58982;   // 0.9
constexpr int32_t kUprightLevel = 64553;     // 0.985
constexpr int32_t kUprightFall = 7864;       // 0.12
constexpr int32_t kUprightSpin = 654;
constexpr int32_t kSmoothLevel = 64225;      // 0.98
constexpr int32_t kLowestWheel = -6553;      // -0.1
constexpr int32_t kLowestWheelRaised = -22937;
constexpr int32_t kFastWheelTurn = 651;
constexpr int32_t kWobblePerDamage = 2621;   // 0.04

// The body matrix is a flat run of integers; the cast lets the vector helpers read the same
// storage, so nothing is copied and later writes to the matrix show through.
const FxMatrix* Frame(CarState* car) { return reinterpret_cast<const FxMatrix*>(Car_BodyMatrix(car)); }

FxVector Unrotated(CarState* car, const FxVector& v) {
  FxVector out;
  Math_UnrotateVector(&out, &v, Frame(car));
  return out;
}

// Seeds upVector with the present tilt of each body axis against the ground. Phys_RollContact
// looks for sign changes against these values, so stale ones would report a roll past a face that
// never happened. The upright timer restarts at 1.0 and must run out before the car may stop
// tumbling.
void StartTumbling(CarState* car) {
  const FxVector n = Vec(car->groundNormal);
  car->tumbling = 1;
  car->uprightTimer = kFxOne;
  for (int r = 0; r < 3; ++r) car->upVector[r] = Math_DotProduct(Vec(car->orientation[r]), n);
}

// A rolled timer grows by 10 x dt (an unsigned byte) while the position holds and
// sets its trigger once it passes 100.
void GrowRolled(CarState* car, int k, bool holding) {
  // Once the trigger is set this timer is left alone, because Phys_RolloverBeforeContact counts
  // the same byte down again.
  if (car->recoveryTriggers[k]) return;
  if (!holding) {
    car->recoveryCountdowns[k] = 0;
    return;
  }
  // Only whole units are added: a dt of 0.5 gives 5 per step, so the timer reads 100 after 20
  // steps and sets its trigger on the 21st at 105.
  const auto step = static_cast<uint32_t>(Mul(gsSimConstants.stepDt, 10 << 16)) >> 16;
  car->recoveryCountdowns[k] = static_cast<uint8_t>(car->recoveryCountdowns[k] + step);
  if (car->recoveryCountdowns[k] > kRolledTrigger) car->recoveryTriggers[k] = 1;
}

// Pulls two spin components towards the part of the spin that turns about the ground normal, by
// the share k. With w at 2.0, a target of 0.5 and k at 0.25 the result is 1.625; k must not exceed
// 1.0 or the spin would overshoot the target.
void DampAcross(int32_t* w, const FxVector& t, int32_t p, int32_t k, int a, int b) {
  const int32_t tv[3] = {t.x, t.y, t.z};
  w[a] = Add(w[a], Mul(Sub(Mul(tv[a], p), w[a]), k));
  w[b] = Add(w[b], Mul(Sub(Mul(tv[b], p), w[b]), k));
}

int32_t TickOf(int32_t dt) { return Mul(dt, 10 << 16); }

}  // namespace

// Steep ground turns the car by torque and makes it tumble at once; on gentler ground a lean
// builds up from the sideways speed and tips the car only past 0.8.
void Phys_CheckTipping() {
  CarState* car = gpSimCar;
  // With neither wheels nor body points touching there is no ground to judge, so the lean and the
  // steep time keep their values through a jump.
  if (car->wheelsOnGround == 0 && car->touchCount == 0) return;
  const FxVector n = Vec(car->groundNormal);
  // Level ground fails the first comparison and skips the arcsine. While the impact cooldown runs,
  // steep ground is handled by the lean branch below.
  if (n.y < kFxOne && Math_ArcSin(n.y) < kSteepAngle && car->trackImpactCooldown == 0) {
    // The longer the car stands on steep ground, the harder gravity tips it downhill.
    const FxVector a = Unrotated(car, Math_ScaleVector(n, kSteepNormalScale));
    // The factor grows by 163 a step up to 200 steps, which makes 32600 or about 0.5. On the first
    // steep step it is zero, so the car starts tumbling without any torque yet.
    const FxVector b =
        Unrotated(car, Math_ScaleVector(Vec(car->gravityForce), car->steepSlopeTime * kSteepGravityStep));
    if (!car->tumbling) StartTumbling(car);
    // This is b cross a, gravity cross normal, in body axes because both were unrotated first. It
    // vanishes when gravity is parallel to the normal, so only the downhill part turns the car.
    const FxVector torque{Sub(Mul(a.z, b.y), Mul(b.z, a.y)), Sub(Mul(b.z, a.x), Mul(a.z, b.x)),
                          Sub(Mul(a.y, b.x), Mul(b.y, a.x))};
    const FxVector add = Math_ScaleVector(torque, car->inverseMass);
    Put(car->spinImpulse, Math_AddVectors(Vec(car->spinImpulse), add));
    if (car->steepSlopeTime < kSteepTimeCap) ++car->steepSlopeTime;
    return;
  }
  // Any step that does not take the steep branch starts the steep time over, so gravity's grip has
  // to build up again from nothing.
  car->steepSlopeTime = 0;
  if (car->tumbling) return;
  int sumStart = 0, sumFull = 0;
  for (const CarWheelSurface& w : car->wheelSurface) {
    sumStart += w.leanStart;
    sumFull += w.leanFull;
  }
  const int32_t s0 = Mul(sumStart, kLeanSpeedPerByte), s1 = Mul(sumFull, kLeanSpeedPerByte);
  // The side axis is flattened onto the ground first, so that speed into or out of the ground does
  // not count as sliding.
  const FxVector sideGround = Math_UnitVectorUnscaled(Math_ProjectOntoPlane(Vec(car->orientation[2]), n));
  const int32_t vs = Math_DotProduct(Vec(car->velocity), sideGround);
  int32_t u = 0;
  if (Abs64(vs) > s0) {
    // The lean target rises in a straight line from 0 at s0 to 1.0 at s1 and keeps the sign of the
    // slide. With s0 at 4.0, s1 at 8.0 and vs at -6.0, beyond is -2.0, the reciprocal 0.25 and u
    // -0.5.
    const int32_t beyond = vs > 0 ? Sub(vs, s0) : Add(vs, s0);
    // A start sum of zero gives a reciprocal of zero, so such a surface causes no lean at any
    // speed.
    const int32_t recip = sumStart == 0 ? 0 : Reciprocal(static_cast<int64_t>(s1) - s0);
    u = Clamp(Mul(beyond, recip), -kFxOne, kFxOne);
  }
  // The lean follows its target by at most about 0.1 x dt a step, and takes the exact target once
  // it is within that distance, so it does not swing around it.
  const int32_t rate = Mul(gsSimConstants.stepDt, kLeanRate);
  const int64_t gap = static_cast<int64_t>(u) - car->leanAmount;
  if (std::llabs(gap) <= rate) {
    car->leanAmount = u;
  } else {
    car->leanAmount = Add(car->leanAmount, gap > 0 ? rate : Neg(rate));
  }
  if (car->leanAmount == 0) {
    car->leanAngle = 0;
  } else {
    // Halves the lean and cuts it to a table index: 0.5 gives 16384 >> 7 = 128 and a full 1.0
    // gives 256. The table is read for the size only and the sign is put back afterwards.
    const int64_t index = ((Abs64(car->leanAmount) * 65536) / 131072) >> 7;
    const int16_t angle = gaArcTanTable[index < 511 ? index : 511];
    car->leanAngle = static_cast<int16_t>(car->leanAmount < 0 ? -angle : angle);
  }
  if (Abs64(car->leanAmount) > kLeanTips) {
    // The lean angle is dropped because the real orientation takes over from here. The impulse
    // about body axis 0 is -10 times the sideways speed and the rate factor, so its sign opposes
    // that of the slide.
    car->leanAngle = 0;
    StartTumbling(car);
    car->spinImpulse[0] = Add(car->spinImpulse[0], Mul(Mul(vs, gsSimConstants.rateFactor), kTipImpulse));
  }
}

void Phys_RollContact() {
  CarState* car = gpSimCar;
  const int32_t dt = gsSimConstants.stepDt;
  const FxVector n = Vec(car->groundNormal);
  int32_t* w = car->angularVelocity;
  // A copy taken before any damping: p and the lock tests below must all see the spin the step
  // began with, while w is changed in place.
  const FxVector spin = Vec(w);
  // Five times the spin, capped at 0.8, so the cap is reached at a spin of about 0.16.
  int32_t a = Mul(Math_VectorLengthUnscaled(spin), 327680);
  if (a > kLeanTips) a = kLeanTips;
  const int64_t vn = Abs64(Math_DotProduct(Vec(car->velocity), n));
  // Slow cars get a coefficient of 0.5. Faster ones get (1 - a) / 2, from 0.5 with no spin down to
  // 0.1, so a car tumbling quickly loses less per step; a spin of 0.1 gives a = 0.5 and c = 0.25.
  const int32_t c = vn + car->speed > 32767 ? (kFxOne - a) >> 1 : 32768;
  int32_t k = Mul(c, dt);
  if (k > kFxOne) k = kFxOne;
  bool rolled[3];
  for (int r = 0; r < 3; ++r) {
    const int32_t cx = Math_DotProduct(Vec(car->orientation[r]), n);
    const int32_t old = car->upVector[r];
    // A sign change means the car has rolled past the position where this axis lies level with the
    // ground. Both values must be nonzero.
    rolled[r] = (old > 0 && cx < 0) || (old < 0 && cx > 0);
    car->upVector[r] = cx;
  }
  // The timers do not follow the row numbers: 2 watches the car on its end, 0 on its roof and 1 on
  // its side.
  GrowRolled(car, 2, Abs64(car->upVector[0]) > kOnEnd);
  GrowRolled(car, 0, car->upVector[1] < -kOnSide);
  GrowRolled(car, 1, Abs64(car->upVector[2]) > kOnSide);
  // Spin about an axis leaves that axis where it is, while spin about the other two lifts it. So
  // only the other two components can break its lock.
  if (Length2(spin.y, spin.z) > kLockSpin) car->axisLocked[0] = 0;
  if (Length2(spin.z, spin.x) > kLockSpin) car->axisLocked[1] = 0;
  if (Length2(spin.y, spin.x) > kLockSpin) car->axisLocked[2] = 0;
  const FxVector t = Unrotated(car, n);
  const int32_t p = Math_DotProduct(spin, t);
  const bool mayLock = Abs64(p) < kLockSpin + 1 && car->speed < kLockSpeed;
  // Locking needs the axis to have just passed level with the car slow and barely turning about
  // the normal. Row 1 is damped the same way below but gets no lock here.
  if (rolled[0] && !car->axisLocked[0]) {
    DampAcross(w, t, p, k, 1, 2);
    if (mayLock) car->axisLocked[0] = 1;
  }
  if (rolled[1] && !car->axisLocked[1]) DampAcross(w, t, p, k, 0, 2);
  if (rolled[2] && !car->axisLocked[2]) {
    DampAcross(w, t, p, k, 0, 1);
    if (mayLock) car->axisLocked[2] = 1;
  }
  bool anyLock = false;
  for (int r = 0; r < 3; ++r) {
    if (!car->axisLocked[r]) continue;
    anyLock = true;
    // Taking out the normal's share, measured earlier in this step, lays the axis flat on the
    // ground; scaling it to unit length makes up for what was removed.
    Put(car->orientation[r],
        Math_UnitVectorUnscaled(Math_SubVectors(Vec(car->orientation[r]), Math_ScaleVector(n, car->upVector[r]))));
    for (int o = 0; o < 3; ++o) {
      if (o != r) w[o] = Mul(w[o], kLockedSpinKept);
    }
  }
  if (anyLock) {
    // Flattening a row breaks the right angles between the three. Row 0 is kept, row 1 is squared
    // to it and row 2 follows as row 0 cross row 1, so the matrix stays a proper rotation.
    const FxVector forward = Vec(car->orientation[0]);
    const FxVector up = Math_UnitVectorUnscaled(Math_ProjectOntoPlane(Vec(car->orientation[1]), forward));
    Put(car->orientation[1], up);
    Put(car->orientation[2], Math_UnitVectorUnscaled(Math_CrossProduct(forward, up)));
  }
  // The impact of a corner striking the ground goes to the damage model once it exists.
}

// Blends the new attitude with the last step's, rebuilds a square set of axes and copies it with
// the position into the body matrix, so it has to run after the orientation has been changed.
void Phys_SmoothOrientation() {
  CarState* car = gpSimCar;
  const int32_t gain = static_cast<int32_t>(static_cast<uint32_t>(gsSimConstants.stepDt) * 12u);
  const FxVector upPrev{car->orientationPrev[3], car->orientationPrev[4], car->orientationPrev[5]};
  const FxVector sidePrev{car->orientationPrev[6], car->orientationPrev[7], car->orientationPrev[8]};
  FxVector up = Vec(car->orientation[1]);
  FxVector side = Vec(car->orientation[2]);
  // A small change of attitude is halved; one of 1/12 or more per step passes in full.
  if (Abs64(car->upVector[1]) > kSmoothLevel) {
    const FxVector d = Math_SubVectors(up, upPrev);
    int32_t f = Mul(Math_VectorLengthUnscaled(d), gain);
    if (f > kFxOne) f = kFxOne;
    // The weight is 0.5 + 0.5f, counted from the previous up axis: f = 0 keeps half the change, f
    // = 0.5 three quarters and f = 1 all of it.
    up = Math_UnitVectorUnscaled(Math_AddVectors(upPrev, Math_ScaleVector(d, Add(Mul(32768, f), 32768))));
  }
  // The side axis is smoothed only when the car lies well over to a side, above 0.2, without its
  // nose or tail pointing up or down by 0.1 or more.
  if (Abs64(car->upVector[2]) > 13107 && Abs64(car->upVector[0]) < 6553) {
    FxVector d = Math_SubVectors(side, sidePrev);
    d = Math_ProjectOntoPlane(d, up);
    int32_t f = Mul(Math_VectorLengthUnscaled(d), gain);
    if (f > kFxOne) f = kFxOne;
    // The same blend as for the up axis but counted back from the new side: the weight runs from
    // -0.5 to 0, so f = 0 goes back halfway.
    side = Math_UnitVectorUnscaled(Math_AddVectors(side, Math_ScaleVector(d, Sub(Add(Mul(32768, f), 32768), kFxOne))));
  }
  side = Math_UnitVectorUnscaled(Math_ProjectOntoPlane(side, up));
  const FxVector forward = Math_UnitVectorUnscaled(Math_CrossProduct(up, side));
  Put(car->orientation[0], forward);
  Put(car->orientation[1], up);
  Put(car->orientation[2], side);
  int32_t* m = Car_BodyMatrix(car);
  // Matrix rows are four integers apart and only three are copied, so the fourth of each row keeps
  // its value.
  for (int r = 0; r < 3; ++r) std::memcpy(&m[4 * r], car->orientation[r], sizeof car->orientation[r]);
  std::memcpy(&m[12], car->position, sizeof car->position);
}

// One flag per fade slot, set by the screen fades as they change.
uint8_t gaCarViewCovered[8] = {};

void Car_SetViewCovered(int slot, int covered) {
  if (slot >= 0 && slot < 8) gaCarViewCovered[slot] = covered ? 1 : 0;
}

int Car_IsViewCovered(int slot) { return slot >= 0 && slot < 8 ? gaCarViewCovered[slot] : 0; }

// Without an active recovery this only gathers time on the roof, or holds a covered car still.
// With one active it counts the set trigger's timer down and then requests the recovery.
void Phys_RolloverBeforeContact() {
  CarState* car = gpSimCar;
  const int32_t dt = gsSimConstants.stepDt;
  if (car->recoveryActive == 0) {
    if (!Car_IsViewCovered(car->slot)) {
      // A point flag of zero means contact; points 4 to 7 are the roof.
      const bool roof = car->pointFlags[4] == 0 || car->pointFlags[5] == 0 || car->pointFlags[6] == 0 ||
                        car->pointFlags[7] == 0;
      if (roof) {
        // Contact time adds up across separate touches, as nothing here clears it when the roof
        // lifts. The request comes on the first roof step after the total has reached 100.0.
        if (car->roofContactTime < kRoofTimeLimit) {
          car->roofContactTime = Add(car->roofContactTime, dt);
        } else {
          car->recoveryRequested = 1;
        }
      }
    } else {
      // Under a covering fade the car is held still.
      std::memcpy(car->orientation, car->orientationPrev, sizeof car->orientationPrev);
      std::memcpy(car->position, car->positionPrev, sizeof car->position);
    }
    return;
  }
  const int order[3] = {0, 1, 2};
  // Only the first set trigger, in the order roof, side, end, is served in a step, because the
  // loop breaks after it.
  for (int k : order) {
    if (!car->recoveryTriggers[k]) continue;
    const int32_t left = static_cast<int32_t>(car->recoveryCountdowns[k]) - (TickOf(dt) >> 16);
    // The difference is held at zero before the cast, since a negative value would wrap to a large
    // byte and the countdown would not end.
    car->recoveryCountdowns[k] = static_cast<uint8_t>(left > 0 ? left : 0);
    if (car->recoveryCountdowns[k] == 0) {
      std::memset(car->recoveryTriggers, 0, sizeof car->recoveryTriggers);
      std::memset(car->recoveryCountdowns, 0, sizeof car->recoveryCountdowns);
      car->recoveryRequested = 1;
      car->recoveryActive = 0;
    }
    break;
  }
}

// Decides when tumbling ends: the car must be almost level, the upright timer must have run out
// and a wheel must touch. A car that was upside down must also have nearly stopped turning about
// axes 0 and 2.
void Phys_RolloverAfterContact() {
  CarState* car = gpSimCar;
  if (car->upVector[1] < 0) {
    car->wasUpsideDown = 1;
    car->upsideDown = 1;
  }
  // From 1.0 the timer loses 0.12 x dt a step, so with dt at 0.5 it takes 17 steps to reach zero.
  int32_t r = Sub(car->uprightTimer, Mul(gsSimConstants.stepDt, kUprightFall));
  car->uprightTimer = r > 0 ? r : 0;
  if (car->upVector[1] < kUprightLevel || r > 0) return;
  const bool spinning = Abs64(car->angularVelocity[0]) > kUprightSpin || Abs64(car->angularVelocity[2]) > kUprightSpin;
  if (car->upsideDown && spinning) return;
  if (car->wheelsOnGround == 0) return;
  car->tumbling = car->wasUpsideDown = car->upsideDown = 0;
  car->uprightTimer = 0;
}

void Phys_PlaceDrawnBody() {
  CarState* car = gpSimCar;
  int32_t* m = Car_DrawMatrix(car);
  for (int r = 0; r < 3; ++r) std::memcpy(&m[r * 4], car->orientation[r], sizeof car->orientation[r]);
  std::memcpy(&m[12], car->position, sizeof car->position);
  // The plain pose has to be in the draw matrix first, because the tilt takes its forward
  // direction from row 0 of it.
  Phys_TiltDrawnBody();
}

void Phys_TiltDrawnBody() {
  CarState* car = gpSimCar;
  const int32_t lowest = GameInfo_IsBonusActive(6) ? kLowestWheelRaised : kLowestWheel;
  int32_t h[4];
  for (int i = 0; i < 4; ++i) {
    // Each corner height is the spring position plus a fixed part plus the sway, held at -0.1 or
    // above, or at -0.35 with the bonus active.
    h[i] = Add(Add(car->wheelSpringPos[i], car->suspParamF[i]), car->swayWheelOffset[i]);
    if (h[i] < lowest) h[i] = lowest;
  }
  const int32_t hf = static_cast<int32_t>((static_cast<int64_t>(h[0]) + h[1]) >> 1);
  const int32_t hr = static_cast<int32_t>((static_cast<int64_t>(h[2]) + h[3]) >> 1);
  const int32_t(*c)[3] = car->bodyCorners;
  // The cross products may point up or down depending on the order of the corners; flipping the
  // downward ones lets the two normals be added without cancelling.
  auto upward = [](FxVector v) { return Math_UnitVectorUnscaled(v.y < 0 ? Math_NegateVector(v) : v); };
  // Four heights seldom lie in one plane. This normal passes through corners 0 and 1 and the
  // middle of the other pair, the next one does the reverse, and their sum gives a plane between
  // the two.
  const FxVector na = upward(Math_CrossProduct(FxVector{Sub(c[1][0], c[0][0]), Sub(h[1], h[0]), Sub(c[1][2], c[0][2])},
                                               FxVector{Sub(c[2][0], c[0][0]), Sub(hr, h[0]), Neg(c[0][2])}));
  const FxVector nb = upward(Math_CrossProduct(FxVector{Sub(c[3][0], c[2][0]), Sub(h[3], h[2]), Sub(c[3][2], c[2][2])},
                                               FxVector{Sub(c[0][0], c[2][0]), Sub(hf, h[2]), Neg(c[2][2])}));
  const FxVector n = Math_UnitVectorUnscaled(Math_AddVectors(na, nb));
  FxVector nw;
  Math_RotateVector(&nw, &n, Frame(car));
  int32_t* m = Car_DrawMatrix(car);
  const FxVector forward = Math_UnitVectorUnscaled(Math_ProjectOntoPlane(Row(m, 0), nw));
  const FxVector side = Math_UnitVectorUnscaled(Math_CrossProduct(forward, nw));
  Put(&m[0], forward);
  Put(&m[4], nw);
  Put(&m[8], side);
  // The body is raised along its own up axis by the mean of the four heights: 0.1 at both front
  // corners and 0.3 at both rear ones lift it by 0.2.
  const int32_t lift = static_cast<int32_t>((static_cast<int64_t>(hf) + hr) >> 1);
  Put(&m[12], Math_AddVectors(Vec(car->position), Math_ScaleVector(Vec(car->orientation[1]), lift)));
}

void Phys_UpdateWheelAngles() {
  CarState* car = gpSimCar;
  const CarDamage* damage = Damage_GetCar(car->slot);
  for (int i = 0; i < 4; ++i) {
    const int32_t s = car->wheelSpeeds[i];
    int32_t turn;
    if (Abs64(s) <= kFxOne) {
      turn = static_cast<int32_t>(Fx_RoundToInt(Fx_SingleMul(static_cast<double>(s), gsSimConstants.wheelSpinScale)));
    } else {
      // Above a speed of 1.0 the wheel turns by a fixed 651 units a step, about 57 degrees,
      // however fast it spins.
      turn = s > 0 ? -kFastWheelTurn : kFastWheelTurn;
    }
    // The angle may wrap at 16 bits without a jump, since 65536 is a whole number of 4096-unit
    // turns.
    car->wheelAngles[i] = static_cast<uint16_t>(car->wheelAngles[i] + turn);
    const int32_t v = damage ? damage->value[i] : 0;
    if (v <= 0) {
      car->wheelWobble[i][0] = car->wheelWobble[i][1] = 0;
    } else {
      // A bent wheel's centre circles in the wheel's plane as it turns.
      const int32_t g = Mul(v, kWobblePerDamage);
      car->wheelWobble[i][0] = Mul(g, gaSineTable[car->wheelAngles[i] & 4095]);
      // An offset of 1024 is a quarter turn, so this is the negative cosine.
      // Car_UpdateGroundHeights subtracts it from the ground height under the wheel.
      car->wheelWobble[i][1] = Neg(Mul(gaSineTable[(car->wheelAngles[i] + 1024) & 4095], g));
    }
  }
}

