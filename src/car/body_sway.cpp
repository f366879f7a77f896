// The ground under the contact points, with the wheels' surface bumps, and the body's
// sway on its suspension.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "car/car.h"
#include "car/car_lists.h"
#include "car/car_stages.h"
#include "car/ground.h"
#include "core/fxround.h"

namespace {

constexpr int kHazardClass = 15;
constexpr int16_t kRoughPatchClass = 47;
// Five units in fixed point: the distance by which roof points that were not looked up get their
// ground placed below that of their wheel.
constexpr int32_t kRoofBelowWheel = 5 << 16;
constexpr int32_t kSwayGain = 78643;   // 1.2
constexpr int32_t kSwayStep = 786;     // 0.012
constexpr int32_t kLeanLimit = 5898;   // 0.09
constexpr int32_t kLoadOffsetLimit = 16384;  // 0.25

inline int32_t Mul(int32_t a, int32_t b) { return Math_FxMul(a, b); }
inline int32_t Add(int32_t a, int32_t b) { return Math_FxAdd(a, b); }
inline int32_t Sub(int32_t a, int32_t b) { return Math_FxSub(a, b); }
inline int32_t Neg(int32_t a) { return Math_FxSub(0, a); }

FxVector Unit(int32_t x, int32_t y, int32_t z) {
  const FxVector v{x, y, z};
  FxVector out;
  Math_NormalizeVector(&out, &v);
  return out;
}

int32_t Clamp(int32_t v, int32_t limit) { return v > limit ? limit : (v < -limit ? -limit : v); }

// One tilt state: pushed by the input, pulled back by its spring, each move at most
// `limit` long in the horizontal.
void StepTilt(int32_t s[3], int32_t inX, int32_t inZ, int32_t k, int32_t limit, int32_t dt) {
  const FxVector sv{s[0], s[1], s[2]};
  FxVector spring{0, 0, 0};
  // A state at rest has no direction to normalize, so its spring stays zero.
  if (sv.x != 0 || sv.y != 0 || sv.z != 0) {
    FxVector unit;
    Math_NormalizeVector(&unit, &sv);
    // Unit vector times minus k times the length: the pull is proportional to the tilt and points
    // back to the centre.
    const int32_t pull = Neg(Mul(k, Math_VectorLength(&sv)));
    spring = FxVector{Mul(unit.x, pull), Mul(unit.y, pull), Mul(unit.z, pull)};
  }
  const int32_t gain = Mul(kSwayGain, dt);
  int32_t mx = Mul(gain, Add(inX, spring.x)), mz = Mul(gain, Add(inZ, spring.z));
  const FxVector move{mx, 0, mz};
  const int32_t length = Math_VectorLength(&move);
  // Both parts shrink by one factor, so the direction is kept. A move of (0.03, 0.04) has length
  // 0.05; a limit of 0.012 scales it by 0.24 to about (0.0072, 0.0096).
  if (length > limit) {
    const auto scale = static_cast<int32_t>((static_cast<int64_t>(limit) << 16) / length);
    mx = Mul(mx, scale);
    mz = Mul(mz, scale);
  }
  s[0] = Add(s[0], mx);
  // The vertical part gets no input and is not limited; it only follows its spring.
  s[1] = Add(s[1], Mul(gain, spring.y));
  s[2] = Add(s[2], mz);
}

// Rows 0 and 2 of the tilt orientation (row 1 is the leaning up axis); their y
// components are all the corner heights need.
void TiltRows(const int32_t s[3], FxVector rows[3]) {
  // Each slope is held to 0.09, about 5 degrees, before the up axis is normalized, so the body's
  // tilt stays small whatever the state has grown to.
  const FxVector u = Unit(Clamp(s[0], kLeanLimit), kFxOne, Clamp(s[2], kLeanLimit));
  // The x axis with its share along the up axis removed; row 2 is then row 0 cross the up axis,
  // which keeps all three at right angles.
  const FxVector r0 = Unit(Sub(kFxOne, Mul(u.x, u.x)), Neg(Mul(u.x, u.y)), Neg(Mul(u.x, u.z)));
  const FxVector r2 = Unit(Sub(Mul(r0.y, u.z), Mul(r0.z, u.y)), Sub(Mul(r0.z, u.x), Mul(r0.x, u.z)),
                           Sub(Mul(r0.x, u.y), Mul(r0.y, u.x)));
  rows[0] = r0;
  rows[1] = u;
  rows[2] = r2;
}

void CornerHeights(const CarState* car, const FxVector rows[3], const CarDamage* damage, int32_t out[4]) {
  const int32_t hx = car->halfExtents[0], hz = car->halfExtents[2];
  // Corners 0 and 1 lie at +x and 2 and 3 at -x, with z alternating in sign. The tilted height of
  // a corner is x times row 0's y plus z times row 2's y.
  const int32_t cx[4] = {hx, hx, Neg(hx), Neg(hx)}, cz[4] = {hz, Neg(hz), hz, Neg(hz)};
  for (int w = 0; w < 4; ++w) {
    out[w] = Add(Add(Mul(cx[w], rows[0].y), Mul(cz[w], rows[2].y)), damage ? damage->cornerHeight[w] : 0);
  }
}

}  // namespace

// Turns the sway offsets into a load for each wheel. It reads swayLoadOffset, so
// Car_UpdateBodySway fills that first, and calls this only with all four wheels on the ground.
void BodySway_SetWheelLoads() {
  CarState* car = gpSimCar;
  int64_t largest = 0;
  for (int32_t o : car->swayLoadOffset) largest = std::max<int64_t>(largest, std::llabs(static_cast<int64_t>(o)));
  if (largest > kLoadOffsetLimit) {
    // All four offsets shrink by the same factor, so the balance between the wheels is kept: with
    // a largest offset of 0.5 each one is halved.
    const auto scale = static_cast<int32_t>((int64_t{kLoadOffsetLimit} << 16) / largest);
    for (int32_t& o : car->swayLoadOffset) o = Mul(o, scale);
  }
  for (int w = 0; w < 4; ++w) {
    // Four times the offset plus the wheel's own shift. An offset at the limit of 0.25 thus moves
    // one massEighth, and a positive shift takes load off the wheel.
    const int32_t shift = Add(Add(Add(car->swayLoadOffset[w], car->swayLoadOffset[w]),
                                  Add(car->swayLoadOffset[w], car->swayLoadOffset[w])),
                              car->wheelLoadShift[w]);
    car->wheelLoad[w] = Sub(car->mass / 4, Mul(car->massEighth, shift));
  }
  const CarDamage* damage = Damage_GetCar(car->slot);
  if (damage && damage->detached[3]) {
    // Without that part the weight moves onto wheels 0 and 1 as the speed rises.
    const int32_t f = car->speed < (8 << 16) ? car->speed / 8 : kFxOne;
    for (int w = 0; w < 4; ++w) {
      const int32_t target = w < 2 ? car->mass / 2 : 0;
      car->wheelLoad[w] = Add(car->wheelLoad[w], Mul(Sub(target, car->wheelLoad[w]), f));
    }
  }
}

void Car_UpdateGroundHeights(int count) {
  CarState* car = gpSimCar;
  // The point arrays hold eight entries, wheels first and roof points from 4, so the count is held
  // to that range.
  if (count < 0) count = 0;
  if (count > 8) count = 8;
  const CarDamage* damage = Damage_GetCar(car->slot);
  int missing = 0;
  for (int i = 0; i < count; ++i) {
    const FxVector p{car->contactPoints[i][0], car->contactPoints[i][1], car->contactPoints[i][2]};
    FxVector normal{car->pointNormals[i][0], car->pointNormals[i][1], car->pointNormals[i][2]};
    int16_t surface = 0;
    int32_t height = Collide_GetGroundSurface(&p, &normal, &car->pointGroundTriangle[i], &surface,
                                              &car->pointMaterials[i], car->groundHeights[i]);
    if (i < 4) {
      // Suspension damage makes the wheel feel the bumps more.
      int32_t feel = Math_FxAdd(car->suspParamG[i], damage ? damage->value[6 + i] : 0);
      if (feel > kFxOne) feel = kFxOne;
      height = Math_FxAdd(height, Math_FxMul(car->wheelBump[i], feel));
    }
    if (car->wheelOnObject[i]) {
      // An object under the point replaces the ground's normal and surface class, so a hazard
      // below it does not start the timer.
      height = Math_FxAdd(height, car->objectBump[i]);
      normal = FxVector{car->objectNormal[i][0], car->objectNormal[i][1], car->objectNormal[i][2]};
      surface = kRoughPatchClass;
    } else if (surface == kHazardClass && car->surfaceHazardTimer == 0 && !car->recoveryRequested) {
      // Started only from zero, so staying on the hazard does not keep putting the timer back to
      // 25.0.
      car->surfaceHazardTimer = 25 << 16;
    }
    if (i < 4) height = Math_FxSub(height, car->wheelWobble[i][1]);
    // A negative triangle means that no ground was found under the point.
    if (car->pointGroundTriangle[i] < 0) ++missing;
    car->groundHeights[i] = height;
    car->pointNormals[i][0] = normal.x;
    car->pointNormals[i][1] = normal.y;
    car->pointNormals[i][2] = normal.z;
    car->pointSurfaceIds[i] = surface;
  }
  // Roof points left out of the lookup take their height from the wheel with the same index less
  // 4. That wheel's height has to be set by then, so this comes after the main loop.
  for (int i = count; i < 8; ++i) {
    if (i >= 4) car->groundHeights[i] = Math_FxSub(car->groundHeights[i - 4], kRoofBelowWheel);
  }
  // Grows by 1.0 a call only while every point looked up has lost the ground; a single hit sets it
  // back to zero.
  car->stuckTime = count > 0 && missing == count ? Math_FxAdd(car->stuckTime, kFxOne) : 0;
}

void Car_UpdateBodySway() {
  CarState* car = gpSimCar;
  const int32_t dt = gsSimConstants.stepDt;
  const int32_t rate = gsSimConstants.rateFactor;
  FxVector d{0, 0, 0};
  if (car->wheelsOnGround > 0 && car->onGentleGround) {
    // Previous minus current velocity, so the body is pushed the way its inertia carries it:
    // forwards under braking.
    const FxVector change{Sub(car->previousVelocity[0], car->velocity[0]),
                          Sub(car->previousVelocity[1], car->velocity[1]),
                          Sub(car->previousVelocity[2], car->velocity[2])};
    if ((change.x != 0 || change.y != 0 || change.z != 0) && !car->wheelsParked) {
      Math_UnrotateVector(&d, &change, reinterpret_cast<const FxMatrix*>(Car_BodyMatrix(car)));
    }
  }
  // Two tilts run side by side: swayA decides the wheel loads and swayB the drawn body. The second
  // takes its input scaled by the rate factor, with z doubled, and a step limit scaled by dt.
  StepTilt(car->swayA, d.x, d.z, car->suspScalars[0], kSwayStep, dt);
  const int32_t bz = Mul(d.z, rate);
  StepTilt(car->swayB, Mul(d.x, rate), Add(bz, bz), car->suspScalars[1], Mul(kSwayStep, dt), dt);
  const CarDamage* damage = Damage_GetCar(car->slot);
  FxVector rows[3];
  TiltRows(car->swayA, rows);
  CornerHeights(car, rows, damage, car->swayLoadOffset);
  TiltRows(car->swayB, rows);
  // The rev limiter rocks the drawn body about its side axis.
  const int gear = car->gear;
  if (car->limiterPhase != 0 && gear >= 0 && gear < 8 && car->inverseGearRatios[gear] != 0) {
    const auto angle = static_cast<int>(Fx_RoundToInt(static_cast<double>(car->limiterPhase) * 13107.0 / 5760.0));
    FxMatrix r;
    const FxVector axis{0, 0, kFxOne};
    Math_AxisAngleMatrix(&r, &axis, angle);
    // The rocking comes after the load offsets were taken from swayA, so it moves the drawn body
    // without shifting any weight.
    for (FxVector& row : rows) {
      FxVector turned;
      Math_RotateVector(&turned, &row, &r);
      row = Unit(turned.x, turned.y, turned.z);
    }
  }
  CornerHeights(car, rows, damage, car->swayWheelOffset);
  if (car->wheelsOnGround == 4) {
    BodySway_SetWheelLoads();
  } else {
    // With a wheel in the air the sway gives no usable split, so each wheel gets the same plain
    // weight.
    for (int w = 0; w < 4; ++w) car->wheelLoad[w] = car->pointLoadUpper[w] = car->wheelWeight;
  }
}
