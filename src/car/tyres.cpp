// Tyre forces and friction: the normal load and friction limits of every touching point,
// the wheels' spin under drive, brakes and the ground's pull, the tyre force from the
// difference between a wheel's spin and the ground passing under it, the body corners'
// friction off gentle ground, and the handling aids that keep a car pointing where it
// is steered.
#include <cstdlib>
#include <cstring>

#include "car/car.h"
#include "car/car_lists.h"
#include "car/car_stages.h"
#include "car/car_vectors.h"
#include "core/fxround.h"

using namespace carvec;

// Works out, for the car in gpSimCar, how hard each contact point can grip and which friction
// force it gets. Phys_ComputeFrictionLimits and Phys_UpdateWheelHeadings supply the limits and
// directions that Phys_ComputeTyreForces uses to spin the wheels and set their forces.
// Phys_ApplyPointFriction covers the touching points when the car is not on gentle ground, and
// Phys_AlignHeading turns the body toward the steering. Tyre forces are stored over the old ones
// while Phys_AlignHeading adds to them, so its side force lasts only if it runs later.
FxVector gsFrictionCarry = {0, 0, 0};
// Half a unit long: -32768 is -0.5. Loads taken from it are therefore half of the weight put in.
FxVector gsGravityDir = {0, -32768, 0};

namespace {

constexpr int32_t kLoadBase = 1966080;        // 30.0
constexpr int32_t kCornerGain = 117964;       // 1.8
constexpr int32_t kHoldSpeed = 6553;          // 0.1
constexpr int32_t kPairTolerance = 6553;      // 0.1
constexpr int32_t kGroundSpinGain = 69907;    // 1.0667
constexpr int32_t kReactionGain = 61440;      // 0.9375
constexpr int32_t kPedalLimitSlip = 3276;     // 0.05
constexpr int32_t kPedalLimitDrag = 58982;    // 0.9
constexpr int32_t kPedalLimitBase = 1310;     // 0.02
constexpr int32_t kLaunchReaction = 6553;     // 0.1
constexpr int32_t kRearGripLoss = 19660;      // 0.3
constexpr int32_t kOtherDirection = 26214;    // 0.4
constexpr int32_t kTrailGain = 78643;         // 1.2
constexpr int32_t kTrailThrottle = 52429;     // 0.8
constexpr int32_t kTrailBase = 13107;         // 0.2
constexpr int32_t kSteerLeast = 655;          // 0.01
constexpr int32_t kSpinningBand = 6553;       // 0.1
// Compared with an arcsine in 4096ths of a turn: 1024 - 911 is 113, or 9.9 degrees.
constexpr int32_t kEdgeTurn = 911;            // about 10 degrees between normals
constexpr int32_t kEdgeDegrees = 655360;      // 10.0
constexpr int32_t kEdgeGain = 1310;
constexpr int32_t kTurnLimit = 786;
constexpr int32_t kCrestLeast = 65;

// The valid flags are false when a direction has no length along the ground, and such an axis must
// not be used for a force.
struct Axes {
  FxVector forward, side;
  bool forwardValid, sideValid;
};

FxVector Up(const CarState* car) { return Vec(car->orientation[1]); }

// A driveSplit of 1.0 drives only the front wheels, 0 only the rear, and anything between drives
// all four.
bool Undriven(const CarState* car, int i) {
  return car->gear == 0 || car->clutchOut || (i >= 2 && car->driveSplit == kFxOne) || (i < 2 && car->driveSplit == 0);
}

// A gear outside 0 to 7 reads entry 0, which keeps the index inside the table.
int32_t GearFactor(const CarState* car) {
  const int g = car->gear >= 0 && car->gear <= 7 ? car->gear : 0;
  return car->inverseGearRatios[g];
}

// Brakes and drag act against the spin.
void ApplyBrake(CarState* car, int i, const int32_t brake[4]) {
  // A wheel at exactly zero takes neither branch, so a brake can never set a resting wheel
  // turning.
  const int32_t d = brake[i];
  if (car->wheelSpeeds[i] > 0) {
    car->wheelDriveTorque[i] = Sub(car->wheelDriveTorque[i], d);
  } else if (car->wheelSpeeds[i] < 0) {
    car->wheelDriveTorque[i] = Add(car->wheelDriveTorque[i], d);
  }
}

// A braked wheel comes to rest rather than turning the other way.
void SpinWheel(CarState* car, int i, int32_t gain) {
  const int32_t old = car->wheelSpeeds[i];
  int32_t now = Add(old, Mul(car->wheelDriveTorque[i], gain));
  const bool undriven = Undriven(car, i);
  const int32_t g = GearFactor(car);
  // These three cases stop a wheel at zero instead of letting it cross. An undriven wheel at 500
  // that is due a change of -800 ends at 0, not -300.
  if ((undriven || g <= 0) && old < 0 && now > 0) now = 0;
  if (undriven && old > 0 && now < 0) now = 0;
  // A wheel driven by a forward gear is held at zero or above, even if it was already turning
  // backwards.
  if (!undriven && g > 0 && now < 0) now = 0;
  car->wheelSpeeds[i] = now;
}

// Treats wheels 0 and 1, then 2 and 3, as pairs. Speeds more than 0.1 apart are replaced by their
// mean: 65536 and 52428 both become 58982. Smaller differences stay.
void EqualisePairs(CarState* car) {
  for (int a = 0; a < 4; a += 2) {
    int32_t* s = &car->wheelSpeeds[a];
    const int64_t d = static_cast<int64_t>(s[0]) - s[1];
    if (std::llabs(d) > kPairTolerance) s[0] = s[1] = static_cast<int32_t>((static_cast<int64_t>(s[0]) + s[1]) >> 1);
  }
}

// setupByte4Value is the front share of the braking and the rear gets the rest. Without a damage
// record the brakes work in full and no wheel drags.
void BrakeTorques(const CarState* car, int32_t out[4]) {
  const CarDamage* damage = Damage_GetCar(car->slot);
  const int32_t b = car->setupByte4Value;
  int32_t front = 0, rear = 0;
  // In gear with both pedals up, a car slower than 0.1 gets a small holding brake of 0.1, split
  // front to rear; a faster one rolls freely.
  if (car->throttle == 0 && car->brake == 0 && car->gear != 0) {
    if (car->speed < kHoldSpeed) {
      front = Mul(b, kHoldSpeed);
      rear = Mul(Sub(kFxOne, b), kHoldSpeed);
    }
  } else {
    const int32_t ef = damage ? damage->brakeFactor[0] : kFxOne, er = damage ? damage->brakeFactor[1] : kFxOne;
    front = Mul(b, Mul(ef, car->brakeTorque));
    rear = Mul(Sub(kFxOne, b), Mul(er, car->brakeTorque));
  }
  // Added after the split, so the handbrake acts on the rear wheels alone and in either case
  // above.
  if (car->handbrake != 0) rear = Add(rear, car->handbrakeTorque);
  for (int i = 0; i < 4; ++i) out[i] = Add(i < 2 ? front : rear, damage ? damage->wheelDrag[i] : 0);
}

// Lays both directions flat on the ground plane. One that points straight along the normal leaves
// nothing, and its flag tells the caller so.
Axes GroundAxes(const FxVector& heading, const FxVector& side, const FxVector& n) {
  Axes a;
  a.forward = Math_UnitVectorUnscaled(Math_ProjectOntoPlane(heading, n));
  a.side = Math_UnitVectorUnscaled(Math_ProjectOntoPlane(side, n));
  a.forwardValid = !IsZero(a.forward);
  a.sideValid = !IsZero(a.side);
  return a;
}

// The angle (4096 per turn) of the pair (p, q) with q at least 0.4.
int32_t PairAngle(int32_t p, int32_t q) {
  if (p == 0) return 0;
  const int64_t ap = Abs64(p), aq = q;
  // Dividing the smaller by the larger keeps the ratio within 1.0, the range the table covers.
  const int64_t lo = ap < aq ? ap : aq, hi = ap < aq ? aq : ap;
  const int64_t r = hi == 0 ? 0 : (lo * 65536) / hi;
  // Two equal values give 65536, and 65536 >> 7 is 512, so the index is held at 511.
  const int32_t e = gaArcTanTable[(r >> 7) < 511 ? (r >> 7) : 511];
  // When p is the larger the ratio was turned over, so the angle is taken from a quarter turn,
  // 1024.
  return ap <= aq ? e : 1024 - e;
}

// The mask wraps any angle into one turn, negative ones too: -1 reads entry 4095.
int32_t Sine(int32_t a) { return gaSineTable[a & 4095]; }
int32_t Cosine(int32_t a) { return gaSineTable[(a + 1024) & 4095]; }

// The static and sliding limits of a tyre for the demand (a along, b across).
void TyreLimits(const CarState* car, int i, int32_t a, int32_t b, int32_t* grip, int32_t* slide) {
  // The factors from the surface class apply across the tyre. At the rear a factor of 1.5 drops to
  // about 1.2, so the back lets go sideways sooner.
  int32_t kS = car->pointSurface[i][1], kK = car->pointSurface[i][3];
  if (i >= 2) {
    kS = Sub(kS, kRearGripLoss);
    kK = Sub(kK, kRearGripLoss);
  }
  // With less than 0.4 along the tyre the demand counts as purely sideways, and with less than 0.4
  // across it as purely lengthwise.
  if (a < kOtherDirection) {
    *grip = Mul(kS, car->wheelGripLimit[i]);
    *slide = Mul(kK, car->wheelSlideLimit[i]);
  } else if (b < kOtherDirection) {
    *grip = car->wheelGripLimit[i];
    *slide = car->wheelSlideLimit[i];
  } else {
    // In between, the limit follows an ellipse: the plain limit when the demand is all lengthwise,
    // kS times that when it is all sideways.
    const int32_t al = PairAngle(Mul(kS, a), b);
    *grip = Mul(car->wheelGripLimit[i], Length2(Sine(al), Mul(kS, Cosine(al))));
    const int32_t be = PairAngle(Mul(kK, a), b);
    *slide = Mul(Length2(Sine(be), Mul(kK, Cosine(be))), car->wheelSlideLimit[i]);
  }
}

// No ground pulls on the wheels here, so only drive and brakes change their spin. The gain is ten
// step lengths, against about 1.07 of them on the ground.
void WheelsInTheAir(CarState* car, const int32_t brake[4]) {
  const int32_t gain = static_cast<int32_t>(static_cast<uint32_t>(gsSimConstants.stepDt) * 10u);
  for (int i = 3; i >= 0; --i) {
    ApplyBrake(car, i, brake);
    SpinWheel(car, i, gain);
  }
  EqualisePairs(car);
}

// Makes two passes. The first changes each wheel's spin; the second takes the tyre forces from the
// spin that results, reusing the ground speeds stored in along.
void WheelsOnTheGround(CarState* car, const int32_t brake[4]) {
  const FxVector n = Vec(car->groundNormal);
  const FxVector up = Up(car);
  const FxVector trail = Vec(car->trailHeading);
  const Axes front = GroundAxes(Vec(car->steerHeading), Vec(car->steerSide), n);
  const Axes rear = GroundAxes(trail, Math_CrossProduct(trail, up), n);
  Put(car->frontForward, front.forward);
  Put(car->frontSide, front.side);
  Put(car->rearForward, rear.forward);
  Put(car->rearSide, rear.side);
  const int32_t rate = gsSimConstants.rateFactor;
  const int32_t weight = Mul(car->wheelWeight, rate);
  const int32_t reaction = Mul(rate, kReactionGain);
  const int32_t spinGain = Mul(gsSimConstants.stepDt, kGroundSpinGain);
  const bool pedal = car->throttle != 0 || car->brake != 0;
  int32_t along[4] = {0, 0, 0, 0};
  for (int i = 3; i >= 0; --i) {
    const Axes& ax = i < 2 ? front : rear;
    const FxVector v = Vec(car->pointVelocities[i]);
    if (car->wheelOnGround[i]) {
      ApplyBrake(car, i, brake);
      if (ax.forwardValid) {
        const int32_t vf = Math_DotProduct(v, ax.forward);
        along[i] = vf;
        // Wheel speeds run at four per unit of ground speed, so a wheel that rolls without slip at
        // 1.0 has a speed of 4.0. The unsigned multiplication wraps on overflow instead of being
        // undefined.
        const int32_t four = static_cast<int32_t>(static_cast<uint32_t>(vf) * 4u);
        const int32_t s = Sub(four, car->wheelSpeeds[i]);
        const bool wheelspin = (vf > 0 && s < 0) || (vf < 0 && s > 0);
        const int32_t w = car->wheelSpeeds[i];
        // A wheel counts as spinning when it outruns the ground or turns against it by more than
        // 0.1. At a ground speed of 1.0, a wheel at 4.5 spins and one at 3.0 does not.
        car->wheelSpinning[i] = four <= 0 ? (w < four || w > kSpinningBand) : (w < -kSpinningBand || w > four);
        // Under the handbrake the ground still acts on a rear wheel that turns faster than the
        // road, which slows it.
        if (i < 2 || wheelspin || car->handbrake == 0) {
          int64_t q = 4 * static_cast<int64_t>(Mul(s, reaction));
          int32_t t;
          // With both pedals up, the ground's pull on the spin may reach a quarter of the sliding
          // limit.
          if (!pedal) {
            const int64_t lim = Abs64(car->wheelSlideLimit[i]);
            t = static_cast<int32_t>(Clamp(q, -lim, lim) / 4);
          } else {
            const int32_t vs = ax.sideValid ? Math_DotProduct(v, ax.side) : 0;
            int64_t m = Abs64(vs) + (Abs64(s) >> 2);
            if (m < 0) m = 0;
            // On a pedal the pull is capped by a fraction of the sliding limit that grows with
            // slip and drag. Sideways speed 1.0 with no other slip or drag gives 3276 + 1310 =
            // 4586, about 0.07.
            const int32_t k = Add(Add(Mul(static_cast<int32_t>(m > INT32_MAX ? INT32_MAX : m), kPedalLimitSlip),
                                      Mul(car->pointSurface[i][4], kPedalLimitDrag)),
                                  kPedalLimitBase);
            const int64_t lim = Abs64(Mul(k, car->wheelSlideLimit[i]));
            t = static_cast<int32_t>(Clamp(q, -lim, lim) / 8);
          }
          // While the launch timer runs the ground has a tenth of its pull, so the wheels can spin
          // up.
          if (car->launchTimer != 0) t = Mul(t, kLaunchReaction);
          car->wheelDriveTorque[i] = Add(car->wheelDriveTorque[i], t);
        } else {
          // A rear wheel under the handbrake only brakes: it locks.
          car->wheelDriveTorque[i] = 0;
          // Clearing the torque also removed the brake applied earlier, so it has to be applied
          // again.
          ApplyBrake(car, i, brake);
        }
      }
    }
    SpinWheel(car, i, spinGain);
  }
  // Must come before the second pass, which reads the slip from these speeds.
  EqualisePairs(car);
  for (int i = 3; i >= 0; --i) {
    if (!car->wheelOnGround[i]) continue;
    const Axes& ax = i < 2 ? front : rear;
    const FxVector v = Vec(car->pointVelocities[i]);
    int32_t fl = 0, fs = 0;
    if (ax.forwardValid) {
      // The slip is taken anew, because the first pass has changed the wheel's speed.
      const int32_t s = Sub(static_cast<int32_t>(static_cast<uint32_t>(along[i]) * 4u), car->wheelSpeeds[i]);
      car->wheelSlipA[i] = s;
      // The shift brings the slip back to ground speed units. A wheel slower than the ground has
      // positive slip and gets a backward force.
      fl = Neg(Mul(weight, s >> 2));
    }
    if (ax.sideValid) {
      const int32_t vs = Math_DotProduct(v, ax.side);
      car->wheelSlipB[i] = vs;
      fs = Neg(Mul(vs, weight));
    }
    const int32_t a = Abs(fl), b = Abs(fs);
    const int64_t larger = Abs64(fl) > Abs64(fs) ? Abs64(fl) : Abs64(fs);
    int32_t c = kFxOne;
    bool scaled = false;
    // Brings the larger part down to 1.0, so that the squares taken below stay small.
    if (larger > kFxOne) {
      c = static_cast<int32_t>(larger > INT32_MAX ? INT32_MAX : larger);
      const int32_t k = Reciprocal(c);
      fl = Mul(fl, k);
      fs = Mul(fs, k);
      scaled = true;
    }
    const FxVector d = Math_AddVectors(ax.forwardValid ? Math_ScaleVector(ax.forward, fl) : FxVector{0, 0, 0},
                                       ax.sideValid ? Math_ScaleVector(ax.side, fs) : FxVector{0, 0, 0});
    FxVector force = Math_UnitVectorUnscaled(d);
    const int32_t len = Math_VectorLengthUnscaled(d);
    // Below 1.0 the demand is the square of the length: 0.5 counts as 0.25. Above it, the scale c
    // is multiplied back in once, so a lengthwise force of 3.0 gives a demand of 3.0.
    int32_t demand = Mul(len, len);
    if (scaled) demand = Mul(demand, c);
    int32_t grip = 0, slide = 0;
    TyreLimits(car, i, a, b, &grip, &slide);
    // The force keeps its direction. Up to the grip limit its size is the demand; beyond that the
    // tyre lets go and only the sliding limit is left.
    force = Math_ScaleVector(force, demand <= grip ? demand : slide);
    // Rolling drag is added after the limit was applied, so it slows the car even when the tyre is
    // already sliding.
    const int32_t drag = car->pointSurface[i][4];
    if (drag != 0 && ax.forwardValid) {
      const int32_t r = Math_DotProduct(v, ax.forward);
      if (r != 0)
        force = Math_AddVectors(force, Math_ScaleVector(ax.forward, Neg(Mul(Mul(drag, car->wheelWeight), r / 4))));
    }
    Put(car->pointFrictionForces[i], force);
  }
}

}  // namespace

// Wheels on gentle ground get limits from their own load and tyre; the other touching points share
// one load and gain grip with speed.
void Phys_ComputeFrictionLimits() {
  CarState* car = gpSimCar;
  const FxVector n = Vec(car->groundNormal);
  // With nothing touching the weight is zero, which also avoids a division by zero.
  car->pointWeight = car->touchCount > 0 ? car->mass / car->touchCount : 0;
  // On level ground this is half the sum: a point weight of 10.0 plus the base of 30.0 gives a
  // load of 20.0.
  const int32_t load = Neg(Mul(Math_DotProduct(gsGravityDir, n), Add(car->pointWeight, kLoadBase)));
  // Rises with speed and stops at 1.8, so a point's limit grows to at most 2.8 times its value at
  // rest.
  const int32_t s = Mul(car->speed, kCornerGain) < kCornerGain ? Mul(car->speed, kCornerGain) : kCornerGain;
  for (int k = 0; k < 8; ++k) {
    const int32_t g0 = car->pointSurface[k][0], g2 = car->pointSurface[k][2];
    if (car->pointFlags[k] == 0 || (k < 4 && car->wheelOnGround[k])) {
      // With exactly four points touching, the normal forces already stored are left alone.
      if (car->touchCount != 4)
        Put(car->pointNormalForces[k], Math_AddVectors(Vec(car->pointNormalForces[k]), Math_ScaleVector(n, load)));
      if (k < 4 && car->onGentleGround) {
        const int32_t offset = car->wheelSurface[k].tyreOffset;
        // Halving the normal's upward part matches the half-length gravity used for the shared
        // load.
        const int32_t lw = Mul(Add(car->wheelLoad[k], kLoadBase), car->pointNormals[k][1] >> 1);
        car->wheelSlideLimit[k] = Mul(Add(g2, offset), lw);
        car->wheelGripLimit[k] = Mul(Add(g0, offset), lw);
      } else {
        car->pointSlideLimit[k] = Mul(Mul(g2, load), Add(kFxOne, s));
        car->pointGripLimit[k] = Mul(Mul(g0, load), Add(kFxOne, s));
      }
    } else {
      // Cleared so that a point in the air keeps no limit from an earlier step.
      if (k < 4) car->wheelGripLimit[k] = car->wheelSlideLimit[k] = 0;
      car->pointGripLimit[k] = car->pointSlideLimit[k] = 0;
    }
  }
  // A car that touches nothing keeps its full gravity.
  if (car->touchCount <= 0) return;
  // The ground carries the normal part of gravity, and on a gentle slope most of the rest.
  const FxVector g = Vec(car->gravityForce);
  Put(car->gravityForce,
      Math_ScaleVector(Math_SubVectors(g, Math_ScaleVector(n, Math_DotProduct(g, n))), Sub(kFxOne, gnSlopeGrip)));
}

// The trail heading follows the body's forward axis with a lag, and the front wheels point along
// it turned by the steering angle. The rear wheels use the trail heading itself.
void Phys_UpdateWheelHeadings() {
  CarState* car = gpSimCar;
  const int32_t dt = gsSimConstants.stepDt;
  int32_t a = 0;
  // Below a speed of 0.01 the angle stays zero, so neither the steering nor a bent one has an
  // effect.
  if (Abs64(car->speed) >= kSteerLeast) {
    a = car->steerAngle;
    const CarDamage* damage = Damage_GetCar(car->slot);
    if (damage && damage->steerPull > 0) {
      // A bent steering pulls one way or the other, depending on where the car is.
      const int64_t r = std::llabs(Abs64(car->position[0]) - Abs64(car->position[2]));
      // The weight runs from -65536 at remainder 0, through 0 at 512, to 65536 at 1024, then
      // starts over.
      int32_t w = static_cast<int32_t>(128 * (r % 1025) - 65536);
      // Below a speed of 1.0 the pull fades in proportion to the speed.
      if (car->speed < kFxOne) w = Mul(car->speed, w);
      a += static_cast<int32_t>(
          Fx_RoundToInt(Fx_SingleMul(static_cast<double>(Mul(w, damage->steerPull)), 1.0 / 5760.0)));
    }
  }
  const FxVector up = Up(car), forward = Vec(car->orientation[0]);
  const FxVector h = Math_UnitVectorUnscaled(Math_ProjectOntoPlane(Vec(car->trailHeading), up));
  const FxVector d = Math_SubVectors(forward, h);
  const int32_t rate = Mul(static_cast<int32_t>((static_cast<int64_t>(car->throttleTorque) * kTrailThrottle +
                                                 static_cast<int64_t>(kTrailBase) * 65536) >>
                                                16),
                           dt);
  // The further the body has turned from the trail, the faster the trail catches up, and throttle
  // torque speeds it up too. At 1.0 or more it takes the forward axis outright.
  const int32_t f = Mul(rate, Mul(Math_VectorLengthUnscaled(d), kTrailGain));
  Put(car->trailHeading, f < kFxOne ? Math_UnitVectorUnscaled(Math_AddVectors(h, Math_ScaleVector(d, f))) : forward);
  FxVector heading = Vec(car->trailHeading);
  // The angle is used as 16 bits, and at zero no rotation is needed.
  if (static_cast<int16_t>(a) != 0) {
    FxMatrix r;
    Math_AxisAngleMatrix(&r, &up, static_cast<int16_t>(a));
    FxVector turned;
    Math_RotateVector(&turned, &heading, &r);
    heading = Math_UnitVectorUnscaled(turned);
  }
  Put(car->steerHeading, heading);
  Put(car->steerSide, Math_CrossProduct(heading, up));
}

void Phys_ComputeTyreForces() {
  CarState* car = gpSimCar;
  int32_t brake[4];
  BrakeTorques(car, brake);
  // Wheels that touch ground which is not gentle are treated as if in the air.
  if (car->wheelsOnGround == 0 || car->onGentleGround == 0) {
    WheelsInTheAir(car, brake);
  } else {
    WheelsOnTheGround(car, brake);
  }
  // Runs after either branch, because it adds to the friction forces just stored.
  Phys_PushBackAtEdges(Mul(car->wheelWeight, gsSimConstants.rateFactor));
}

// First marks the points that run into a sharply rising face, then pushes them back. Two loops are
// needed because the total push is divided by the number of marked points.
void Phys_PushBackAtEdges(int32_t weight) {
  CarState* car = gpSimCar;
  const int count = car->tumbling ? 8 : 4;
  // A tumbling car that touches the ground uses an eighth of its mass instead of the weight passed
  // in.
  if (car->tumbling && car->touchCount > 0) weight = car->mass / 8;
  int32_t degrees[8] = {};
  bool flagged[8] = {};
  int flaggedCount = 0;
  for (int k = 0; k < count; ++k) {
    if (car->tumbling ? car->pointFlags[k] != 0 : !car->wheelOnGround[k]) continue;
    const FxVector old = Vec(car->pointNormalsPrev[k]), now = Vec(car->pointNormals[k]);
    const int32_t c = Math_DotProduct(old, now);
    // At 1.0 or more the normal has not turned, and the value would be at or beyond the end of the
    // arcsine's range.
    if (c >= kFxOne) continue;
    const int32_t alpha = Math_ArcSin(c);
    // 5760 is one 4096th of a turn in 16.16 degrees, so an alpha of 911 gives 650880, or 9.9
    // degrees.
    degrees[k] = static_cast<int32_t>(static_cast<uint32_t>(1024 - alpha) * 5760u);
    const FxVector v = Vec(car->pointVelocities[k]);
    // The normal must have turned by about 10 degrees, lean further from upright, and face against
    // the movement along the old ground.
    if (alpha < kEdgeTurn && now.y < old.y && Math_DotProduct(Math_ProjectOntoPlane(v, old), now) < 0) {
      flagged[k] = true;
      ++flaggedCount;
    }
  }
  if (flaggedCount == 0) return;
  // 20.0 divided among the marked points in 16.16: one point gets 1310720, four get 5.0 each.
  const int32_t share = static_cast<int32_t>((int64_t{20} << 32) / (static_cast<int64_t>(flaggedCount) * 65536));
  const int32_t q = Mul(share, weight);
  for (int k = 0; k < count; ++k) {
    if (!flagged[k]) continue;
    const FxVector old = Vec(car->pointNormalsPrev[k]), now = Vec(car->pointNormals[k]);
    const FxVector u = Math_UnitVectorUnscaled(Math_ProjectOntoPlane(now, old));
    const int32_t p = Math_DotProduct(Vec(car->pointVelocities[k]), u);
    // The push grows with speed only up to 1.0; beyond that only the direction counts.
    const FxVector dir = Abs64(p) <= kFxOne ? Math_ScaleVector(u, p) : (p < 0 ? Math_NegateVector(u) : u);
    // Each degree beyond 10 adds about 0.02, so 35 degrees gives about half strength, and the cap
    // holds it at 1.0. Marked points start at 656640, just above the 10 degrees, so f is not
    // negative.
    int32_t f = Mul(Sub(degrees[k], kEdgeDegrees), kEdgeGain);
    if (f > kFxOne) f = kFxOne;
    Put(car->pointFrictionForces[k],
        Math_AddVectors(Vec(car->pointFrictionForces[k]), Math_ScaleVector(dir, Neg(Mul(q, f)))));
  }
}

// Gives every touching point, wheels included, a friction force against its movement along the
// ground. On gentle ground it leaves the tyre forces untouched.
void Phys_ApplyPointFriction() {
  CarState* car = gpSimCar;
  if (car->onGentleGround) return;
  const FxVector n = Vec(car->groundNormal);
  for (int k = 7; k >= 0; --k) {
    if (car->pointFlags[k] != 0) continue;
    const FxVector vt = Math_ProjectOntoPlane(Vec(car->pointVelocities[k]), n);
    const int32_t len = Math_VectorLengthUnscaled(vt);
    // A point that does not move has no direction to oppose, and its length has no reciprocal.
    if (len == 0) continue;
    int32_t f = Neg(Mul(car->pointWeight, len));
    // Past the grip limit the force drops to the sliding limit and keeps its sign.
    if (Abs64(f) > car->pointGripLimit[k]) f = f < 0 ? Neg(car->pointSlideLimit[k]) : car->pointSlideLimit[k];
    Put(car->pointFrictionForces[k], Math_ScaleVector(Math_ScaleVector(vt, Reciprocal(len)), f));
  }
}

void Phys_AlignHeading() {
  CarState* car = gpSimCar;
  if (car->wheelsOnGround == 0 || !car->onGentleGround) return;
  const int32_t dt = gsSimConstants.stepDt;
  // Yaw damping.
  const auto spin = static_cast<int32_t>(static_cast<uint32_t>(car->angularVelocity[1]) * 1000u);
  // The part to take away, despite its name: for a step length of 1.0 it is 1572, about 0.024 of
  // the spin.
  const int32_t keep = Mul(static_cast<int32_t>((static_cast<int64_t>(dt) * 103022592) >> 32), spin);
  // Undoes the factor of 1000, but 65/65536 is slightly less than a thousandth, so a value of 1000
  // returns as 991 even without damping.
  car->angularVelocity[1] = static_cast<int32_t>((static_cast<int64_t>(Sub(spin, keep)) * 65) >> 16);
  // The forward axis turns toward the steered direction, by at most a limit per step.
  const auto* frame = reinterpret_cast<const FxMatrix*>(Car_BodyMatrix(car));
  // Stays zero at very low speed, which makes the wanted direction equal the current one, so the
  // body does not turn.
  FxVector steer{0, 0, 0};
  if (Abs64(car->speed) >= kSteerLeast) {
    const FxVector local{Cosine(car->steerAngle), 0, Neg(Sine(car->steerAngle))};
    Math_RotateVector(&steer, &local, frame);
  }
  FxVector forward = Vec(car->orientation[0]);
  // 637796352 is 9732 times 65536, so at a speed of 1.0 the steering direction weighs about 0.15.
  // It is negated when the car moves backwards.
  int32_t k = static_cast<int32_t>((static_cast<int64_t>(car->speed) * 637796352) >> 32);
  if (Math_DotProduct(Vec(car->velocity), forward) < 0) k = Neg(k);
  const FxVector wanted = Math_UnitVectorUnscaled(Math_AddVectors(forward, Math_ScaleVector(steer, k)));
  const FxVector change = Math_SubVectors(wanted, forward);
  const int32_t limit = Mul(dt, kTurnLimit);
  // A change smaller than the limit is taken whole; a larger one is cut to the limit in the same
  // direction.
  forward =
      Math_VectorLengthUnscaled(change) < limit
          ? wanted
          : Math_UnitVectorUnscaled(Math_AddVectors(forward, Math_ScaleVector(Math_UnitVectorUnscaled(change), limit)));
  // Side and up are rebuilt from the new forward axis in this order, so the three axes stay at
  // right angles.
  const FxVector side = Math_UnitVectorUnscaled(Math_ProjectOntoPlane(Vec(car->orientation[2]), forward));
  const FxVector up = Math_UnitVectorUnscaled(Math_CrossProduct(side, forward));
  Put(car->orientation[0], forward);
  Put(car->orientation[1], up);
  Put(car->orientation[2], side);
  // A side force at the front wheels follows the steering, three times as strong under
  // the handbrake.
  if (!IsZero(Math_ProjectOntoPlane(Vec(car->velocity), up))) {
    int32_t g = Mul(static_cast<int32_t>(static_cast<uint32_t>(car->speed) * 30u), car->steerPosition);
    if (car->handbrake != 0) g = static_cast<int32_t>(static_cast<uint32_t>(g) * 3u);
    for (int w = 0; w < 2; ++w) {
      Put(car->pointFrictionForces[w], Math_AddVectors(Vec(car->pointFrictionForces[w]), Math_ScaleVector(side, g)));
    }
  }
  // Over a crest the car slows as the ground falls away along its path.
  const FxVector flat = Math_UnitVectorUnscaled(FxVector{car->velocity[0], 0, car->velocity[2]});
  // A car with no horizontal movement has no path to compare the two ground normals along.
  if (!IsZero(flat)) {
    const int32_t* prev = car->groundNormalPrev;
    const int32_t* n = car->groundNormal;
    const int32_t c = Add(Sub(Mul(prev[0], flat.x), Add(Mul(n[2], flat.z), Mul(n[0], flat.x))), Mul(prev[2], flat.z));
    if (c > kCrestLeast) {
      int32_t k2 = Mul(c, car->suspScalars[3]);
      // Capped at 1.0, so the velocity can drop to zero but never reverse.
      if (k2 > kFxOne) k2 = kFxOne;
      Put(car->velocity, Math_ScaleVector(Vec(car->velocity), Sub(kFxOne, k2)));
    }
  }
}

// Sets the driven wheels to the speed that matches the engine in first gear; undriven wheels keep
// theirs.
void Car_EngageFirstGear(CarState* car) {
  car->gear = 1;
  const int32_t w = Mul(car->engineSpeed, car->inverseGearRatios[1]);
  for (int i = 0; i < 4; ++i) {
    const bool front = i < 2;
    if (car->driveSplit == kFxOne ? front : (car->driveSplit == 0 ? !front : true)) car->wheelSpeeds[i] = w;
  }
  // While this is not zero, WheelsOnTheGround cuts the ground's pull on the wheels to a tenth.
  car->launchTimer = 10;
  car->engineSpeedShown = car->engineSpeed;
}
