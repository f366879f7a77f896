// One step of the body's motion: the step's forces and torques change the linear and
// angular velocity, the body moves and turns by the midpoint of the old and new
// velocities, and motions too small to matter are dropped so that a car at rest stays
// exactly at rest.
#include <cstdlib>
#include <cstring>

#include "car/car.h"
#include "car/car_lists.h"
#include "car/car_stages.h"
#include "core/fxround.h"
#include "core/gameinfo.h"

namespace {

inline int32_t Mul(int32_t a, int32_t b) { return Math_FxMul(a, b); }
inline int32_t Add(int32_t a, int32_t b) { return Math_FxAdd(a, b); }
inline int32_t Sub(int32_t a, int32_t b) { return Math_FxSub(a, b); }
inline int32_t Neg(int32_t a) { return Math_FxSub(0, a); }
// Widened first, so that even the lowest 32-bit value has a magnitude.
inline int64_t Abs64(int32_t a) { return std::llabs(static_cast<int64_t>(a)); }

// Turns 16.16 radians into steps of 1/4096 turn: 1.0 is 65536, which gives about 652 steps.
constexpr double kRadiansToTurnSteps = 0.009947183943243459;  // 1 / (32 pi)
constexpr int32_t kTumbleImpulse = 0xbb80000;                  // 3000.0
constexpr int32_t kParkedSpeed = 1310;                         // 0.02
constexpr int32_t kCreepSpeed = 3276;                          // 0.05

FxVector Vec(const int32_t v[3]) { return FxVector{v[0], v[1], v[2]}; }

// T += f (world) turned into car coordinates, crossed with the corner.
void AddTorque(FxVector* t, const FxVector& f, const int32_t corner[3], const FxMatrix* body) {
  // This is force cross corner, the reverse of the usual order, so the torque carries the opposite
  // sign until the angular velocity update negates it.
  FxVector c;
  Math_UnrotateVector(&c, &f, body);
  t->x = Add(t->x, Sub(Mul(c.y, corner[2]), Mul(c.z, corner[1])));
  t->y = Add(t->y, Sub(Mul(c.z, corner[0]), Mul(c.x, corner[2])));
  t->z = Add(t->z, Sub(Mul(c.x, corner[1]), Mul(c.y, corner[0])));
}

int16_t TurnSteps(int32_t v) {
  return static_cast<int16_t>(Fx_RoundToInt(static_cast<double>(v) * kRadiansToTurnSteps));
}

}  // namespace

// Works on gpSimCar and expects the contact forces to be filled in already. Torques use the body
// matrix as it stands before the move; the new pose is written back at the end.
void Phys_IntegrateBody() {
  CarState* car = gpSimCar;
  const int32_t dt = gsSimConstants.stepDt;
  const auto* body = reinterpret_cast<const FxMatrix*>(Car_BodyMatrix(car));
  Phys_AlignHeading();
  Phys_CheckTipping();

  // The engine's reaction turns a car in the air.
  if (car->wheelsOnGround == 0 && car->onGentleGround) {
    // Only the change in engine speed counts, at a tenth: a rise of 10.0 takes 1.0 off the impulse
    // about axis 2.
    car->spinImpulse[2] = Sub(car->spinImpulse[2], Mul(Sub(car->engineSpeed, car->engineSpeedPrev), 6553));
  }
  // Low gravity halves the pull: 0.4 of the force in place of 0.8.
  FxVector force = Math_ScaleVector(Vec(car->gravityForce), GameInfo_IsBonusActive(1) ? 26214 : 52428);

  FxVector torque{0, 0, 0};
  if (car->touchCount > 0) {
    // Friction's share of the torque grows with speed, from 1.0 at rest to 2.2 at speed 1.0 and
    // above.
    int32_t s = Mul(car->speed, 78643);
    if (s > 78643) s = 78643;
    s = Add(s, kFxOne);
    for (int n = car->touchCount - 1; n >= 0; --n) {
      const int i = car->touchList[n];
      if (i >= 8) continue;
      const FxVector friction = Vec(car->pointFrictionForces[i]), normal = Vec(car->pointNormalForces[i]);
      FxVector f;
      if (i < 4) {
        // Points 0 to 3 are the wheels. Unless the car tumbles, their torque comes from the wheel
        // loop further down, so taking it here as well would count it twice.
        if (!car->tumbling) continue;
        f = car->onGentleGround ? Math_AddVectors(friction, normal)
                                : Math_AddVectors(Math_ScaleVector(friction, s), normal);
      } else {
        f = Math_AddVectors(Math_ScaleVector(friction, s), normal);
        // Friction of the body points joins the linear force here, unscaled; the wheels' friction
        // is added in their own loop. Normal forces enter the torque only.
        force = Math_AddVectors(force, friction);
      }
      AddTorque(&torque, f, car->bodyCorners[i], body);
    }
  }
  // While tumbling, torque against the spin fades as the spin grows.
  if (car->tumbling) {
    int32_t* t[3] = {&torque.x, &torque.y, &torque.z};
    for (int i = 0; i < 3; ++i) {
      const int32_t w = car->angularVelocity[i];
      // Since the torque is negated before it reaches the angular velocity, opposite signs here
      // mean a push that would add to the spin.
      if ((*t[i] < 0 && w > 0) || (*t[i] > 0 && w < 0)) {
        // The fade is complete at a spin of 0.2. At 0.1 half is left, then cut by a further 0.95,
        // or 0.8 about axis 1.
        int64_t spin = 5 * Abs64(w);
        if (spin > kFxOne) spin = kFxOne;
        *t[i] = Mul(*t[i], Mul(static_cast<int32_t>(kFxOne - spin), i == 1 ? 52428 : 62259));
      }
    }
  }
  for (int w = 3; w >= 0; --w) {
    if (!car->wheelOnGround[w]) continue;
    const FxVector friction = Vec(car->pointFrictionForces[w]);
    force = Math_AddVectors(force, friction);
    if (!car->tumbling) AddTorque(&torque, friction, car->bodyCorners[w], body);
  }
  if (!car->tumbling) {
    // The product of two 16.16 values needs 64 bits and is shifted back before the comparison.
    // Axis 1 is left out, so spinning flat does not start a tumble. With a mass of 1000.0,
    // impulses adding up to more than 3.0 do.
    const int64_t impulse = (Abs64(car->spinImpulse[0]) + Abs64(car->spinImpulse[2])) * car->mass;
    if ((impulse >> 16) > kTumbleImpulse) {
      // Set after the torque sums, so this step keeps its driving torques, while the turn below
      // already follows the tumbling rule.
      car->tumbling = 1;
      car->wasUpsideDown = 1;
      car->uprightTimer = kFxOne;
      const FxVector n = Vec(car->groundNormal);
      // Expresses the ground normal in the car's own axes, one dot product per orientation row.
      for (int r = 0; r < 3; ++r) car->upVector[r] = Math_DotProduct(Vec(car->orientation[r]), n);
    }
  }

  // Air drag grows with the square of the speed; body damage adds to it.
  const CarDamage* damage = Damage_GetCar(car->slot);
  // Taken before the speed is recomputed below, so drag and the later steering test both use the
  // speed at the start of the step.
  const int32_t speedAbs = car->speed < 0 ? Neg(car->speed) : car->speed;
  const int32_t k = Mul(Add(gsSimConstants.unitFactor, damage ? damage->dragAdd : 0), speedAbs);
  const FxVector drag = Math_ScaleVector(Vec(car->velocity), k);

  std::memcpy(car->previousVelocity, car->velocity, sizeof car->velocity);
  const int32_t f[3] = {Sub(force.x, drag.x), Sub(force.y, drag.y), Sub(force.z, drag.z)};
  const int32_t t[3] = {torque.x, torque.y, torque.z};
  int32_t dv[3], dw[3];
  for (int c = 0; c < 3; ++c) {
    // The force is divided by the mass but impactSpeed is added as it is; the sum is then scaled
    // by 0.2 and the time step.
    dv[c] = Mul(Mul(Add(Mul(f[c], car->inverseMass), car->impactSpeed[c]), 13107), dt);
    car->velocity[c] = Add(car->velocity[c], dv[c]);
  }
  const FxVector v = Vec(car->velocity);
  car->speed = Math_VectorLength(&v);
  for (int c = 0; c < 3; ++c) {
    // Impulses are multiplied by the mass as well as the inverse inertia, torques by the inverse
    // inertia alone.
    const int32_t spin =
        Add(Mul(Mul(car->inverseInertia[c], car->mass), car->spinImpulse[c]), Mul(t[c], car->inverseInertia[c]));
    dw[c] = Mul(Neg(spin), dt);
    car->angularVelocity[c] = Add(car->angularVelocity[c], dw[c]);
  }
  const int32_t h = dt / 2;
  int32_t move[3];
  // Taking half the change off the new velocity gives the midpoint: from 10 to 12 with a step of
  // 0.1, the move is 1.2 - 0.1 = 1.1.
  for (int c = 0; c < 3; ++c) move[c] = Sub(Mul(car->velocity[c], dt), Mul(dv[c], h));
  if (car->steepSlopeTime != 0) {
    // Holds each spin to 0.2 either way, before the turn is worked out from it.
    for (int32_t& w : car->angularVelocity) w = w > 13107 ? 13107 : (w < -13107 ? -13107 : w);
  }
  int16_t a[3];
  for (int c = 0; c < 3; ++c) {
    // A tumbling car turns by its full new spin, without the midpoint correction.
    const int32_t turn = car->tumbling ? Mul(car->angularVelocity[c], dt)
                                       : Sub(Mul(car->angularVelocity[c], dt), Mul(dw[c], h));
    a[c] = TurnSteps(turn);
  }

  // Small motions are dropped while the car touches the ground.
  if (car->touchCount > 0) {
    const int32_t level = Math_DotProduct(Vec(car->orientation[1]), Vec(car->groundNormal));
    // Ten steps are a little under one degree. A level of 0.8 means axis 1 lies within about 37
    // degrees of the ground normal, either way up; on a steeper tilt small turns are kept so the
    // car can go on tipping.
    if (std::abs(a[0]) < 10 && Abs64(level) > 52428) a[0] = 0;
    // Gentle steering makes turns this small too, so they survive once the speed reaches 0.01.
    const bool steering = (car->steerLeft || car->steerRight) && speedAbs >= 655 && car->onGentleGround;
    if (std::abs(a[1]) < 10 && !steering) a[1] = 0;
    if (std::abs(a[2]) < 10) a[2] = 0;
    // Only the move is dropped, not the velocity, so a steady push can still build up speed and
    // set the car going.
    if (car->speed < kCreepSpeed) std::memset(move, 0, sizeof move);
  }
  // During a recovery countdown the car may only turn about the axes that right it.
  if (car->recoveryActive) {
    if (car->recoveryTriggers[0]) {
      // The spin is cleared along with the turn, or it would carry over into the next step. The
      // first trigger leaves axis 1 free, the second axis 2, and the first wins if both are set.
      car->angularVelocity[2] = car->angularVelocity[0] = 0;
      a[2] = a[0] = 0;
    } else if (car->recoveryTriggers[1]) {
      car->angularVelocity[1] = car->angularVelocity[0] = 0;
      a[1] = a[0] = 0;
    }
  }
  for (int c = 0; c < 3; ++c) car->position[c] = Add(car->position[c], move[c]);
  car->wheelsParked = 0;
  if (a[0] == 0 && a[1] == 0 && a[2] == 0) {
    // Parked needs both no turn left after the filtering above and a speed under 0.02.
    if (car->speed < kParkedSpeed) car->wheelsParked = 1;
  } else {
    Math_RotateAboutOwnAxes(reinterpret_cast<FxMatrix3*>(car->orientation), static_cast<uint16_t>(a[0]),
                            static_cast<uint16_t>(a[1]), static_cast<uint16_t>(a[2]));
  }
  int32_t* m = Car_BodyMatrix(car);
  // Rows are four values apart in the matrix but three wide, so the fourth value of each is left
  // alone; the position goes in at index 12.
  for (int r = 0; r < 3; ++r) std::memcpy(&m[4 * r], car->orientation[r], sizeof car->orientation[r]);
  std::memcpy(&m[12], car->position, sizeof car->position);
  // Runs last, once orientation, position and matrix all agree on the new pose.
  Phys_ComputeContactPoints();
}
