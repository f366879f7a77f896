// Contact points and ground contact: the eight points of the body box placed in the
// world, which of them touch, one ground normal for the whole car, the vertical
// corrections that keep the car out of the ground, and the wheels' suspension state.
// Everything is 16.16 with products shifted before they are summed and sums wrapping
// in 32 bits, so every build moves a car the same way.
#include <cstdlib>
#include <cstring>

#include "car/car_lists.h"
#include "car/car_stages.h"
#include "car/car_vectors.h"

using namespace carvec;

namespace {

// A point up to and including this far above its ground counts as touching. It is also the cap on
// the gap that WheelClearance reports.
constexpr int32_t kTouchBand = 6553;          // 0.1
constexpr int32_t kNearBand = 13107;          // 0.2
constexpr int32_t kSpringBand = 19660;        // 0.3
constexpr int32_t kWheelBand = 52428;         // 0.8
// Cosine of the tilt between body and ground. Below it UpdateLoadShift gives up, which also keeps
// its divisor large: 1 / 0.8 is at most 1.25.
constexpr int32_t kLoadShiftLeast = 52429;    // 0.8
constexpr int32_t kLowestSpring = -13107;     // -0.2
constexpr int32_t kUprightLeast = 45876;      // about 45.6 degrees
constexpr int32_t kParkedLevel = 64879;       // 0.99
// Speed stops easing the take-off threshold here. The threshold is (1 - speed / 2) * 0.1, so it
// falls from 0.1 at rest to about 0.033 at the cap and stays positive.
constexpr int32_t kTakeOffSpeedCap = 87818;   // 1.34
constexpr int32_t kTakeOffBase = 6553;        // 0.1
constexpr int32_t kSettleSentinel = 65536000;  // 1000.0

// Corner signs (x, y, z) of the eight points: wheels at the bottom, roof at the top.
constexpr int kSign[8][3] = {{1, -1, 1}, {1, -1, -1}, {-1, -1, 1}, {-1, -1, -1},
                             {1, 1, 1},  {1, 1, -1},  {-1, 1, 1},  {-1, 1, -1}};

// The frame matrix takes the orientation rows and the position.
void SetFrameFromOrientation(CarState* car) {
  // The rows start at elements 0, 4 and 8 and the position at 12, the layout
  // Phys_ComputeContactPoints and Phys_ComputePointVelocities index as m[c], m[4 + c] and m[8 +
  // c].
  int32_t* m = Car_BodyMatrix(car);
  for (int r = 0; r < 3; ++r) std::memcpy(&m[4 * r], car->orientation[r], sizeof car->orientation[r]);
  std::memcpy(&m[12], car->position, sizeof car->position);
}

// Position and points move together, so the points stay valid without being recomputed. The body
// matrix keeps its old position, which is why Phys_DrivingContact copies the position in again at
// its end.
void ShiftUp(CarState* car, int32_t shift) {
  if (shift == 0) return;
  car->position[1] = Add(car->position[1], shift);
  for (auto& p : car->contactPoints) p[1] = Add(p[1], shift);
}

// The settle rule over the chosen points: out by the deepest penetration, or (when
// `drop`) down by the smallest gap below 1000.0; `clear` raises the ground it settles on.
void Settle(CarState* car, bool touchingOnly, bool drop, int32_t clear = 0) {
  bool deep = false, near = false;
  int32_t deepest = 0, nearest = 0;
  for (int k = 0; k < 8; ++k) {
    // A flag of 0 means touching, so this skips the points that are off the ground. The flags must
    // be current for the choice to mean anything.
    if (touchingOnly && car->pointFlags[k] != 0) continue;
    // Positive is penetration, negative is a gap. The 64-bit difference cannot wrap for far-apart
    // heights.
    const int64_t d = static_cast<int64_t>(car->groundHeights[k]) + clear - car->contactPoints[k][1];
    if (d > 0) {
      if (!deep || d > deepest) deepest = static_cast<int32_t>(d);
      deep = true;
    } else if (d > -kSettleSentinel) {
      // Gaps are negative here, so the larger value is the smaller gap: of -3000 and -500 it keeps
      // -500, and the car drops 500 until its closest point meets the ground. A point lying
      // exactly on the ground gives 0 and holds the car where it is.
      if (!near || d > nearest) nearest = static_cast<int32_t>(d);
      near = true;
    }
  }
  // Penetration wins over any gap: one buried point lifts the whole car, even if other points then
  // hang in the air.
  if (deep) {
    ShiftUp(car, deepest);
  } else if (drop && near) {
    ShiftUp(car, nearest);
  }
}

// Smallest gap of the touching wheels above their ground, at most 0.1, negated.
int32_t WheelClearance(const CarState* car) {
  // Starting at the cap means that with no touching wheel the result is -0.1. Buried wheels count
  // as gap 0, so the result lies between -6553 and 0.
  int32_t smallest = kTouchBand;
  for (int j = 0; j < 4; ++j) {
    if (car->pointFlags[j] != 0) continue;
    int64_t gap = static_cast<int64_t>(car->contactPoints[j][1]) - car->groundHeights[j];
    if (gap < 0) gap = 0;
    if (j == 0 && gap > kTouchBand) gap = kTouchBand;
    if (gap < smallest) smallest = static_cast<int32_t>(gap);
  }
  return -smallest;
}

// Expresses the normal in body axes. Element 1 is the cosine of the car's tilt against the ground,
// 1.0 when it stands square on it. The orientation must be final for the step before this runs.
void UpdateUpVector(CarState* car, const FxVector& n) {
  car->upVector[0] = Math_DotProduct(Vec(car->orientation[0]), n);
  car->upVector[1] = Math_DotProduct(Vec(car->orientation[1]), n);
  car->upVector[2] = Math_DotProduct(Vec(car->orientation[2]), n);
}

// No motion into the ground: the velocity loses its part along the normal.
void RemoveMotionInto(CarState* car, const FxVector& n, int32_t vn) {
  // Needs a unit normal and a negative vn, which both callers check; a positive vn would take away
  // motion off the ground too. Velocity (3, -2, 0) on normal (0, 1, 0) has vn = -2 and becomes (3,
  // 0, 0).
  Put(car->velocity, Math_SubVectors(Vec(car->velocity), Math_ScaleVector(n, vn)));
}

// Leaves the orientation alone. Phys_DrivingContact reads the tumbling flag later in the same step
// to fetch ground heights for all eight points instead of four.
void StartTumbling(CarState* car) {
  car->tumbling = 1;
  car->wasUpsideDown = 1;
  car->uprightTimer = kFxOne;
}

// The up axis follows the ground normal: half-way on the first aligned step, then onto it.
void FollowGround(CarState* car, const FxVector& n) {
  const FxVector up = Vec(car->orientation[1]);
  FxVector newUp = n;
  if (car->upAligned == 0) {
    // Adds half the difference to the old up axis. The result is shorter than a unit vector, so it
    // is scaled by its reciprocal length: 2^32 / l is 1 / l in 16.16, and l = 65536 gives 65536.
    // The zero test guards that division.
    const FxVector half{Add(Sub(n.x, up.x) >> 1, up.x), Add(Sub(n.y, up.y) >> 1, up.y), Add(Sub(n.z, up.z) >> 1, up.z)};
    const auto l = static_cast<uint32_t>(Math_PlainVectorLength(&half));
    const auto r = l == 0 ? 0 : static_cast<int32_t>(static_cast<uint32_t>((uint64_t{1} << 32) / l));
    newUp = Math_ScaleVector(half, r);
  }
  // The old forward axis is flattened into the plane of the new up axis, so the heading survives,
  // and the side axis is then derived from those two. In this order the three rows stay
  // perpendicular.
  const FxVector f = Vec(car->orientation[0]);
  const FxVector forward = Math_UnitVectorUnscaled(Math_ProjectOntoPlane(f, newUp));
  const FxVector side = Math_UnitVectorUnscaled(Math_CrossProduct(forward, newUp));
  Put(car->orientation[0], forward);
  Put(car->orientation[1], newUp);
  Put(car->orientation[2], side);
}

// Gravity-free wheel springs: the heave of the wheel point along the body's up axis
// kicks the spring, which then settles by its stiffness and damping.
void StepWheelSprings(CarState* car) {
  const int32_t dt = gsSimConstants.stepDt;
  const FxVector u = Row(Car_BodyMatrix(car), 1);
  // The multiplier over 2^32 is about 0.61, so heave is 0.61 times rateFactor. It does not fit in
  // 32 signed bits, hence the 64-bit product.
  const auto heave = static_cast<int32_t>((static_cast<int64_t>(gsSimConstants.rateFactor) * 2619867136LL) >> 32);
  for (int i = 0; i < 4; ++i) {
    const FxVector prev2 = Vec(car->wheelPointsPrev2[i]);
    // A kick needs gentle ground, a wheel within 0.3 of its ground on either side, and a point
    // from two steps back. An all-zero older point counts as no history; without that test the
    // second difference would be a huge false jolt.
    if (car->onGentleGround && Abs64(Sub(car->groundHeights[i], car->contactPoints[i][1])) < kSpringBand &&
        !IsZero(prev2)) {
      const FxVector p = Vec(car->contactPoints[i]), prev = Vec(car->wheelPointsPrev[i]);
      // Second difference of the wheel point, p - 2 * prev + prev2. Steady motion gives zero
      // (heights 1, 2, 3 give 3 - 4 + 1 = 0), so only a change of speed reaches the spring.
      const FxVector second{Add(Sub(p.x, Add(prev.x, prev.x)), prev2.x), Add(Sub(p.y, Add(prev.y, prev.y)), prev2.y),
                            Add(Sub(p.z, Add(prev.z, prev.z)), prev2.z)};
      const int32_t k = Mul(Math_DotProduct(u, second), heave);
      // Only acceleration along the body's up axis kicks the spring; the opposite direction is
      // ignored.
      if (k > 0) car->wheelSpringSpeed[i] = Sub(car->wheelSpringSpeed[i], k);
    }
    // suspParamE acts on the speed and so damps, suspParamH acts on the position and so is the
    // stiffness. The speed is advanced before the position, which then uses the new speed; the
    // other order tends to feed energy into an oscillating spring.
    const int32_t force =
        Sub(Neg(Mul(car->suspParamE[i], car->wheelSpringSpeed[i])), Mul(car->suspParamH[i], car->wheelSpringPos[i]));
    car->wheelSpringSpeed[i] = Add(car->wheelSpringSpeed[i], Mul(force, dt));
    car->wheelSpringPos[i] = Add(car->wheelSpringPos[i], Mul(dt, car->wheelSpringSpeed[i]));
    // At the lower stop the inward speed is dropped as well, otherwise it would hold the spring
    // against the stop.
    if (car->wheelSpringPos[i] < kLowestSpring) {
      car->wheelSpringPos[i] = kLowestSpring;
      if (car->wheelSpringSpeed[i] < 0) car->wheelSpringSpeed[i] = 0;
    }
  }
}

void UpdateLoadShift(CarState* car) {
  const FxVector n = Vec(car->groundNormal);
  const int32_t u = Math_DotProduct(Vec(car->orientation[1]), n);
  if (u < kLoadShiftLeast) {
    std::memset(car->wheelLoadShift, 0, sizeof car->wheelLoadShift);
    std::memset(car->wheelGap, 0, sizeof car->wheelGap);
    return;
  }
  const auto q = static_cast<int32_t>(static_cast<uint32_t>((uint64_t{1} << 32) / static_cast<uint32_t>(u)));
  int32_t e[4];
  int64_t sum = 0;
  for (int i = 0; i < 4; ++i) {
    // The vertical height above ground times n.y is the distance square to the ground plane, and
    // dividing by the tilt cosine turns it into a distance along the body's up axis. The sign is
    // flipped, so a buried wheel is positive.
    e[i] = Mul(Neg(Mul(Sub(car->contactPoints[i][1], car->groundHeights[i]), n.y)), q);
    sum += e[i];
    // In a driving step clearanceOffset is still the one from the step before; in a tumbling step
    // it has just been set. With the ground at 0, the wheel at 0.3 and an offset of -0.1, d is
    // -0.2. Positive results become 0 and suspParamI is the lower limit.
    const int64_t d = static_cast<int64_t>(car->groundHeights[i]) - car->contactPoints[i][1] - car->clearanceOffset;
    car->wheelGap[i] = d >= 0 ? 0 : static_cast<int32_t>(d > car->suspParamI ? d : car->suspParamI);
  }
  const auto mean = static_cast<int32_t>(sum / 4);
  int64_t largest = 0;
  for (int i = 0; i < 4; ++i) {
    // Taking the mean away leaves only the differences between wheels, so a car that is evenly
    // high or low shifts no load.
    car->wheelLoadShift[i] = Mul(Sub(e[i], mean), car->suspScalars[2]);
    if (Abs64(car->wheelLoadShift[i]) > largest) largest = Abs64(car->wheelLoadShift[i]);
  }
  // Scales all four by the same factor so that the largest becomes about 1.0 and their ratios
  // stay. With a largest of 2.0, k is 32768 and shifts of 2.0 and -1.0 become 1.0 and -0.5.
  if (largest > kFxOne) {
    const auto k = static_cast<int32_t>((uint64_t{1} << 32) / static_cast<uint64_t>(largest));
    for (int32_t& s : car->wheelLoadShift) s = Mul(s, k);
  }
}

// A bump lifts a wheel's ground for one step; the next comes after a distance that
// depends on where the car is.
void UpdateBumps(CarState* car) {
  if (car->tumbling) {
    std::memset(car->wheelBump, 0, sizeof car->wheelBump);
    std::memset(car->wheelBumpTimer, 0, sizeof car->wheelBumpTimer);
    return;
  }
  const FxVector n = Vec(car->groundNormal);
  for (int i = 0; i < 4; ++i) {
    const int32_t height = car->pointSurface[i][7];
    // Surface entry 7 is the bump height. A surface without one, a wheel off the ground or ground
    // that is not gentle resets the wheel, so no old wait carries over.
    if (height <= 0 || car->pointFlags[i] == 1 || car->onGentleGround == 0) {
      car->wheelBump[i] = car->wheelBumpTimer[i] = 0;
      continue;
    }
    // Works as the distance covered in the step: below about 0.05 it counts as standing still, so
    // the wait does not run down, and it is capped at 1.0.
    int32_t f = Sub(car->speed, Math_DotProduct(Vec(car->pointVelocities[i]), n));
    if (f < 3276) f = 0;
    if (f > kFxOne) f = kFxOne;
    if (car->wheelBumpTimer[i] > 0) {
      car->wheelBumpTimer[i] = Sub(car->wheelBumpTimer[i], f);
      if (car->wheelBumpTimer[i] < 0) car->wheelBumpTimer[i] = 0;
      continue;
    }
    // The variation comes from the wheel's position instead of a random generator, so the same
    // drive gives the same bumps.
    const int64_t r = std::llabs(Abs64(car->contactPoints[i][0]) - Abs64(car->contactPoints[i][2]));
    if (car->wheelBump[i] == 0) {
      // r % 1025 times 64 runs from 0 to 65536, a fraction from 0 to 1.0, so the bump never
      // exceeds the surface's height.
      car->wheelBump[i] = Mul(Mul(f, static_cast<int32_t>((r % 1025) * 64)), height);
    } else {
      car->wheelBump[i] = 0;
      // The step after a bump clears it and starts the wait, between 0 and 50 times surface entry
      // 8. With r % 513 = 256 the fraction is 0.5 and the wait is 25 times that entry.
      car->wheelBumpTimer[i] = static_cast<int32_t>(((r % 513) * 128 * 50 * car->pointSurface[i][8]) >> 16);
    }
  }
}

}  // namespace

int32_t Math_PlainVectorLength(const FxVector* v) {
  // The unsigned sum wraps by definition when the squared length reaches 65536.0, so the result
  // holds only for vectors shorter than 256.0.
  const uint32_t s = static_cast<uint32_t>(Mul(v->x, v->x)) + static_cast<uint32_t>(Mul(v->y, v->y)) +
                     static_cast<uint32_t>(Mul(v->z, v->z));
  return static_cast<int32_t>(Math_TableSqrt(s));
}

void Phys_ComputeContactPoints() {
  CarState* car = gpSimCar;
  const int32_t* m = Car_BodyMatrix(car);
  const int32_t hx = car->halfExtents[0], hy = car->halfExtents[1], hz = car->halfExtents[2];
  for (int c = 0; c < 3; ++c) {
    // The half extents are turned by the body matrix, which includes the drawn lean, while the
    // centre comes from car->position. Each corner then adds or subtracts the same three products:
    // point 0 is the centre + a - b + d.
    const int32_t a = Mul(hx, m[c]), b = Mul(hy, m[4 + c]), d = Mul(hz, m[8 + c]);
    for (int k = 0; k < 8; ++k) {
      int32_t v = car->position[c];
      v = kSign[k][0] > 0 ? Add(v, a) : Sub(v, a);
      v = kSign[k][1] > 0 ? Add(v, b) : Sub(v, b);
      v = kSign[k][2] > 0 ? Add(v, d) : Sub(v, d);
      car->contactPoints[k][c] = v;
    }
  }
  // The roof points sit inward of the box's top corners.
  const FxVector f = Vec(car->orientation[0]), s = Vec(car->orientation[2]);
  const int32_t front = car->roofInsetFront, rear = car->roofInsetRear, side = car->roofInsetSide;
  const int32_t fv[3] = {f.x, f.y, f.z}, sv[3] = {s.x, s.y, s.z};
  for (int c = 0; c < 3; ++c) {
    const int32_t ff = Mul(fv[c], front), fr = Mul(fv[c], rear), ss = Mul(sv[c], side);
    // Points 4 and 5 move back by the front inset and 6 and 7 forward by the rear one, while the
    // side inset draws each pair together. These shifts follow the orientation rows, not the
    // matrix.
    car->contactPoints[4][c] = Sub(car->contactPoints[4][c], Add(ff, ss));
    car->contactPoints[5][c] = Add(Sub(car->contactPoints[5][c], ff), ss);
    car->contactPoints[6][c] = Sub(Add(car->contactPoints[6][c], fr), ss);
    car->contactPoints[7][c] = Add(car->contactPoints[7][c], Add(fr, ss));
  }
}

void Phys_ComputePointVelocities() {
  CarState* car = gpSimCar;
  const int32_t* m = Car_BodyMatrix(car);
  const int32_t hx = car->halfExtents[0], hy = car->halfExtents[1], hz = car->halfExtents[2];
  const FxVector w = Vec(car->angularVelocity);
  const int32_t hzwy = Mul(hz, w.y), hywz = Mul(hy, w.z), hxwz = Mul(hx, w.z);
  const int32_t hzwx = Mul(hz, w.x), hywx = Mul(hy, w.x), hxwy = Mul(hx, w.y);
  auto signed_ = [](int sign, int32_t v) { return sign > 0 ? v : Neg(v); };
  for (int k = 0; k < 4; ++k) {
    const int sx = kSign[k][0], sy = kSign[k][1], sz = kSign[k][2];
    // The three offsets are the cross product of spin and corner arm in body axes; the matrix rows
    // then turn them into world axes.
    const int32_t ox = Sub(signed_(sz, hzwy), signed_(sy, hywz));
    const int32_t oy = Sub(signed_(sx, hxwz), signed_(sz, hzwx));
    const int32_t oz = Sub(signed_(sy, hywx), signed_(sx, hxwy));
    for (int c = 0; c < 3; ++c) {
      const int32_t offset = Add(Add(Mul(ox, m[c]), Mul(oy, m[4 + c])), Mul(oz, m[8 + c]));
      car->pointVelocities[k][c] = Add(car->velocity[c], offset);
      // Points k and 7 - k are opposite corners in kSign, so their arms, and with them the spin
      // parts, are exact negatives. Reordering kSign would break this. The roof insets are left
      // out of the arm.
      car->pointVelocities[7 - k][c] = Sub(car->velocity[c], offset);
    }
  }
}

// Flags and noTouch are inverted: 1 means off the ground. Needs current contact points and ground
// heights.
void Phys_UpdateContactFlags() {
  CarState* car = gpSimCar;
  car->touchCount = 0;
  car->noTouch = 1;
  // Counting down puts roof points ahead of wheels in touchList. Entries from touchCount on are
  // left over from earlier steps.
  for (int k = 7; k >= 0; --k) {
    if (static_cast<int64_t>(car->contactPoints[k][1]) > static_cast<int64_t>(car->groundHeights[k]) + kTouchBand) {
      car->pointFlags[k] = 1;
    } else {
      car->pointFlags[k] = 0;
      car->noTouch = 0;
      car->touchList[car->touchCount] = static_cast<uint8_t>(k);
      car->touchCount = static_cast<int8_t>(car->touchCount + 1);
    }
  }
}

void Phys_ComputeGroundNormal() {
  CarState* car = gpSimCar;
  // The body axis nearest to vertical picks the four points whose ground is sampled: the wheels
  // when up is steepest, points 0, 1, 4, 5 when forward is, otherwise 0, 2, 4, 6. Ties go to up
  // first, then forward. Signs are ignored, so an upside-down car still uses its wheels.
  const int64_t fy = Abs64(car->orientation[0][1]), uy = Abs64(car->orientation[1][1]);
  const int64_t sy = Abs64(car->orientation[2][1]);
  int face[4] = {0, 1, 2, 3};
  if (!(uy >= fy && uy >= sy)) {
    if (fy >= uy && fy >= sy) {
      const int front[4] = {0, 1, 4, 5};
      std::memcpy(face, front, sizeof face);
    } else {
      const int side[4] = {0, 2, 4, 6};
      std::memcpy(face, side, sizeof face);
    }
  }
  FxVector g[4];
  for (int i = 0; i < 4; ++i) {
    g[i] = FxVector{car->contactPoints[face[i]][0], car->groundHeights[face[i]], car->contactPoints[face[i]][2]};
  }
  auto normalFrom = [](const FxVector& a, const FxVector& b, const FxVector& c) {
    const FxVector u = Math_SubVectors(b, a), v = Math_SubVectors(c, a);
    FxVector n = Math_CrossProduct(v, u);
    // The two triangles share the edge from g[1] to g[2] but wind opposite ways. On flat ground
    // under a square of side 2 their raw normals have y of 4 and -4, which would cancel in the sum
    // without this flip.
    if (n.y < 0) n = FxVector{Neg(n.x), Neg(n.y), Neg(n.z)};
    return Math_UnitVectorUnscaled(n);
  };
  const FxVector na = normalFrom(g[0], g[1], g[2]);
  const FxVector nb = normalFrom(g[3], g[1], g[2]);
  Put(car->groundNormal, Math_UnitVectorUnscaled(FxVector{Add(na.x, nb.x), Add(na.y, nb.y), Add(na.z, nb.z)}));
}

// Touching points may lie up to 0.1 above the ground, so this can lower the car as well as raise
// it; Phys_LiftOutOfGround only raises it. Both rely on flags from Phys_UpdateContactFlags.
void Phys_SettleOnGround() { Settle(gpSimCar, true, true); }
void Phys_LiftOutOfGround() { Settle(gpSimCar, true, false); }
// A car whose state comes from outside keeps the clearance it arrived with.
void Phys_SettleAllPoints(int32_t clear) { Settle(gpSimCar, false, true, clear); }

void Phys_CountWheelsOnGround() {
  CarState* car = gpSimCar;
  int n = 0;
  for (int i = 0; i < 4; ++i) {
    // This band reaches 0.8 above and below the ground and is separate from pointFlags, so a wheel
    // can count here without touching.
    const bool near = std::llabs(static_cast<int64_t>(car->groundHeights[i]) - car->contactPoints[i][1]) < kWheelBand;
    car->wheelOnGround[i] = near ? 1 : 0;
    n += near ? 1 : 0;
  }
  car->wheelsOnGround = static_cast<uint8_t>(n);
  // The wheels that count share the mass equally, and the zero case avoids a division by zero.
  car->wheelWeight = n == 0 ? 0 : car->mass / n;
}

void Phys_UpdateSuspension() {
  CarState* car = gpSimCar;
  UpdateLoadShift(car);
  UpdateBumps(car);
  StepWheelSprings(car);
}

void Phys_DrivingContact() {
  CarState* car = gpSimCar;
  const int32_t dt = gsSimConstants.stepDt;
  // The old normals are saved before anything below can overwrite them.
  std::memcpy(car->groundNormalPrev, car->groundNormal, sizeof car->groundNormal);
  std::memcpy(car->pointNormalsPrev, car->pointNormals, sizeof car->pointNormals);
  std::memset(car->axisLocked, 0, sizeof car->axisLocked);
  Car_UpdateGroundHeights(4);
  // A car that touched at the last step is still taken as touching here, so a small gap does not
  // let go of it. The flags are refreshed after it has been turned and lifted.
  if (car->noTouch == 1) Phys_UpdateContactFlags();
  int aligned = 0;
  if (car->noTouch == 0) {
    const FxVector n0 = Vec(car->groundNormal);
    Phys_ComputeGroundNormal();
    const FxVector n = Vec(car->groundNormal);
    const int32_t vn = Math_DotProduct(Vec(car->velocity), n);
    const int32_t s = car->speed < kTakeOffSpeedCap ? car->speed : kTakeOffSpeedCap;
    // Motion away from the ground above this threshold is a take-off. A fast car leaves on a
    // smaller rise: 0.1 at rest, 0.05 at speed 1.0.
    if (vn > Mul(Sub(kFxOne, s >> 1), kTakeOffBase)) {
      // Leaving the ground: the car keeps the old normal and takes the crest's spin.
      const FxVector change = Math_SubVectors(n, n0);
      // The direction of the normal's change, turned into body axes, gives spin about axes 0 and
      // 2, weighted by about 1.3 and 0.9. An unchanged normal has no direction to normalise.
      if (!IsZero(change)) {
        const FxVector d = Math_UnitVectorUnscaled(change);
        FxVector t;
        Math_UnrotateVector(&t, &d, reinterpret_cast<const FxMatrix*>(Car_BodyMatrix(car)));
        car->spinImpulse[0] = Add(car->spinImpulse[0], Mul(Neg(t.z), 85196));
        car->spinImpulse[2] = Add(car->spinImpulse[2], Mul(t.x, 58982));
      }
      Put(car->groundNormal, n0);
    } else {
      // Tilt decides the case: below 0.7 the car starts to tumble, a parked car above 0.99 takes
      // back its previous orientation so that it does not creep, and otherwise it follows the
      // ground.
      const int32_t u = Math_DotProduct(Vec(car->orientation[1]), n);
      if (u < kUprightLeast) {
        StartTumbling(car);
      } else if (u > kParkedLevel && car->wheelsParked) {
        std::memcpy(car->orientation, car->orientationPrev, sizeof car->orientationPrev);
      } else {
        FollowGround(car, n);
        aligned = 1;
      }
      // Each step feeds the next: the orientation sets the frame, the frame places the points, and
      // the points decide where the ground is sampled.
      UpdateUpVector(car, n);
      SetFrameFromOrientation(car);
      Phys_ComputeContactPoints();
      Car_UpdateGroundHeights(car->tumbling ? 8 : 4);
    }
    Phys_LiftOutOfGround();
    Phys_UpdateContactFlags();
    if (car->noTouch == 0) {
      // A negative vn rules out the take-off branch, so groundNormal is still the normal vn was
      // measured against.
      if (vn < 0) RemoveMotionInto(car, Vec(car->groundNormal), vn);
      // Spin about axes 0 and 2 is cut to 0.12 times stepDt of its value, because the ground now
      // sets the tilt. Axis 1 keeps its spin so the car can still turn.
      const int32_t keep = Mul(dt, 7864);
      car->angularVelocity[0] = Mul(car->angularVelocity[0], keep);
      car->angularVelocity[2] = Mul(car->angularVelocity[2], keep);
    }
  }
  Phys_UpdateSuspension();
  // Set only when FollowGround ran in this step, so after a take-off, a parked step or a tumble
  // the next alignment starts half-way again.
  car->upAligned = static_cast<uint8_t>(aligned);
  // The drawn lean tilts the frame (and the next step's points), not the orientation.
  int32_t* m = Car_BodyMatrix(car);
  std::memcpy(&m[0], car->orientation[0], sizeof car->orientation[0]);
  if (car->leanAngle == 0) {
    std::memcpy(&m[4], car->orientation[1], sizeof car->orientation[1]);
    std::memcpy(&m[8], car->orientation[2], sizeof car->orientation[2]);
  } else {
    FxMatrix r;
    const FxVector forward = Vec(car->orientation[0]);
    Math_AxisAngleMatrix(&r, &forward, car->leanAngle);
    for (int row = 1; row <= 2; ++row) {
      const FxVector v = Vec(car->orientation[row]);
      FxVector turned;
      Math_RotateVector(&turned, &v, &r);
      const FxVector unit = Math_UnitVectorUnscaled(turned);
      std::memcpy(&m[4 * row], &unit, sizeof unit);
    }
  }
  // The lift above moved the car after the frame was last filled, so the position is copied again.
  std::memcpy(&m[12], car->position, sizeof car->position);
  car->clearanceOffset = WheelClearance(car);
}

void Phys_TumblingContact() {
  CarState* car = gpSimCar;
  const int32_t dt = gsSimConstants.stepDt;
  car->leanAngle = 0;
  car->leanAmount = 0;
  std::memcpy(car->groundNormalPrev, car->groundNormal, sizeof car->groundNormal);
  std::memcpy(car->pointNormalsPrev, car->pointNormals, sizeof car->pointNormals);
  Phys_RolloverBeforeContact();
  // Must be read before Phys_UpdateContactFlags overwrites the count; it tells a landing from a
  // contact that lasts.
  const int8_t touchedBefore = car->touchCount;
  Car_UpdateGroundHeights(8);
  Phys_UpdateContactFlags();
  bool contact = false;
  if (car->touchCount == 0) {
    for (int k = 0; k < 8; ++k) {
      // With nothing touching, one point within 0.2 of its ground is enough for rolling contact,
      // but the car is neither settled nor stopped along the normal.
      if (Abs64(Sub(car->contactPoints[k][1], car->groundHeights[k])) < kNearBand) {
        Phys_ComputeGroundNormal();
        Phys_RollContact();
        contact = true;
        break;
      }
    }
  } else {
    Phys_ComputeGroundNormal();
    Phys_SettleOnGround();
    Phys_UpdateContactFlags();
    contact = touchedBefore != 0;  // a landing step is no contact step
    if (contact) Phys_RollContact();
    const FxVector n = Vec(car->groundNormal);
    const int32_t vn = Math_DotProduct(Vec(car->velocity), n);
    if (vn < 0) RemoveMotionInto(car, n, vn);
  }
  UpdateUpVector(car, Vec(car->groundNormal));
  if (!contact) std::memset(car->axisLocked, 0, sizeof car->axisLocked);
  // The deepest wheel pair, measured at the wheels' lifted height.
  const int8_t oldDeepest = car->deepestWheel;
  car->clearanceOffset = 0;
  car->deepestWheel = -1;
  int64_t deepest = 0;
  for (int j = 0; j < 4; ++j) {
    const int32_t lift = j < 2 ? car->frontWheelLift : car->rearWheelLift;
    // Points j and j + 4 stand above each other on the body, and their ground heights are
    // averaged. The lift follows the up axis, so on an upside-down car (up.y = -1) a lift of 0.3
    // measures 0.3 below the wheel point.
    const int64_t ground = (static_cast<int64_t>(car->groundHeights[j]) + car->groundHeights[j + 4]) >> 1;
    const int64_t depth = ground - (static_cast<int64_t>(car->contactPoints[j][1]) + Mul(car->orientation[1][1], lift));
    if (depth > 0 && depth > deepest) {
      deepest = depth;
      car->deepestWheel = static_cast<int8_t>(j);
    }
  }
  if (car->deepestWheel >= 0) {
    // A buried wheel gives a positive offset; WheelClearance gives zero or a negative one.
    car->clearanceOffset = static_cast<int32_t>(deepest > INT32_MAX ? INT32_MAX : deepest);
  } else {
    car->clearanceOffset = WheelClearance(car);
  }
  // When another wheel becomes the deepest, the spin loses 0.05 times stepDt of its part across
  // the normal and keeps the part along it. With the normal on axis 1 and c = 0.05, spin (2, 3, 0)
  // becomes (1.9, 3, 0).
  if (car->deepestWheel != -1 && car->deepestWheel != oldDeepest) {
    FxVector t;
    const FxVector n = Vec(car->groundNormal);
    Math_UnrotateVector(&t, &n, reinterpret_cast<const FxMatrix*>(Car_BodyMatrix(car)));
    const int32_t p = Math_DotProduct(Vec(car->angularVelocity), t);
    const int32_t c = Mul(dt, 3276);
    const int32_t tv[3] = {t.x, t.y, t.z};
    for (int i = 0; i < 3; ++i) {
      car->angularVelocity[i] = Sub(car->angularVelocity[i], Mul(Sub(car->angularVelocity[i], Mul(tv[i], p)), c));
    }
  }
  Phys_SmoothOrientation();
  Phys_UpdateSuspension();
  Phys_RolloverAfterContact();
}
