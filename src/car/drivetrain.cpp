// Engine and gearbox: the engine's torque through the engaged gear to the wheels, the
// wheels' spin back into engine speed, the rev limiter, and gear changes by hand or
// automatic. A change takes the gear to neutral for the damage record's delay and cuts
// the drive while it lasts.
#include <cstdlib>

#include "car/car.h"
#include "car/car_lists.h"
#include "car/car_stages.h"
#include "car/car_vectors.h"

using namespace carvec;

namespace {

// Gear 0 is neutral, 1 to 6 drive forward and 7 is reverse, so one step up from sixth would be
// reverse.
constexpr int kReverse = 7;
constexpr uint8_t kGearUp = 1;
constexpr uint8_t kGearDown = 255;
constexpr int32_t kOverRevLeast = 52429;      // 0.8
constexpr int32_t kOverRevDragGain = 20971;   // 0.32
constexpr int32_t kLimiterStep = 13107;       // 0.2
constexpr int32_t kLimiterBand = -655;        // -0.01
constexpr int32_t kShiftPoint = 64225;        // 0.98 of the limit
constexpr int32_t kNoGearYet = -655360000;    // -10000.0
constexpr int32_t kSkipDamage = 45875;        // 0.7
constexpr int32_t kSkipGain = 218431;         // 3.333
constexpr int32_t kSkipChance = 19660;        // 0.3
constexpr int32_t kSpinRefusesUpshift = 32768;
constexpr int32_t kReverseSpeed = 6552;       // forward speed at most 0.1
constexpr int32_t kReverseRevs = 6553;        // engine speed below 0.1
constexpr uint8_t kShiftHold = 10;

// A gear byte out of range (a damaged record) drives as neutral.
int GearIndex(int8_t g) { return g >= 0 && g <= kReverse ? g : 0; }

int32_t GearboxDamage(const CarState* car) {
  const CarDamage* d = Damage_GetCar(car->slot);
  return d ? d->value[14] : 0;
}

// A worn gearbox may skip a gear on the way up, at a chance that depends on where the
// car is.
bool SkipsAGear(const CarState* car) {
  const int32_t damage = GearboxDamage(car);
  if (damage <= kSkipDamage) return false;
  int32_t p = Mul(Sub(damage, kSkipDamage), kSkipGain);
  if (p > kFxOne) p = kFxOne;
  p = Mul(p, kSkipChance);
  // The position gives a roll from 0 to 65536 in steps of 64, so the same spot gives the same
  // answer. Damage of 0.85 makes p about 0.5 * 0.3 = 0.15; at 1.0 the chance tops out at 0.3.
  const int64_t r = ((Abs64(car->contactPoints[0][0]) + Abs64(car->contactPoints[0][2])) % 1025) << 6;
  return r < p;
}

// car->gear is left alone until Gearbox_ChangeGears next runs. A delay of 3 means three calls in
// neutral and the target engaged on the fourth; a delay of 0 engages it on the next call.
void StartChange(CarState* car, int target) {
  const CarDamage* d = Damage_GetCar(car->slot);
  car->gearTarget = static_cast<int8_t>(target);
  car->clutchOut = 1;
  car->shiftDelay = static_cast<int8_t>(d ? d->gearChangeDelay : 0);
}

// Slips build up at the surface's rate and fall at once.
int32_t Filtered(int32_t f, int32_t slip, int32_t rate) {
  // With f = 0.2 and a rate of 0.25, a slip of -0.6 gives 0.3, while one of 0.1 gives 0.1 at once.
  const int32_t x = Abs(slip);
  return x >= f ? Add(f, Mul(Sub(x, f), rate)) : x;
}

}  // namespace

// The wheel torques are set before Phys_ComputeTyreForces runs, and the slips are filtered after
// it. overRev and overRevDrag are those left by the last Engine_UpdateSpeed.
void Drive_ComputeWheelTorque() {
  CarState* car = gpSimCar;
  const int gear = GearIndex(car->gear);
  const CarDamage* damage = Damage_GetCar(car->slot);
  const int32_t drag = Mul(Mul(car->engineSpeed, car->engineSpeed), car->engineDrag);
  if (car->overRev) {
    car->driveTorque = gear == 0 ? 0 : Neg(car->overRevDrag);
  } else if (car->engineSpeed >= car->maxEngineSpeed) {
    car->driveTorque = 0;
  } else if (gear != 0 && car->clutchOut == 1) {
    // The step a change begins in, the freed engine gains speed.
    car->driveTorque = drag;
  } else {
    car->driveTorque = Sub(Mul(car->throttleTorque, damage ? damage->engineFactor : kFxOne), drag);
  }
  if (gear == 0 || car->clutchOut) {
    for (int32_t& t : car->wheelDriveTorque) t = 0;
  } else {
    const int32_t d = Mul(car->driveTorque, car->inverseGearRatios[gear]);
    // Both shares are per wheel: a torque of 400 with a split of 0.6 gives 120 to each front wheel
    // and 80 to each rear one.
    const int32_t front = Div(Mul(car->driveSplit, d), 2);
    const int32_t rear = Sub(Div(d, 2), front);
    car->wheelDriveTorque[0] = car->wheelDriveTorque[1] = front;
    car->wheelDriveTorque[2] = car->wheelDriveTorque[3] = rear;
  }
  Phys_ComputeTyreForces();
  for (int i = 0; i < 4; ++i) {
    // A change of surface or a wheel off the ground drops the filtered slips to 0, so the build-up
    // starts afresh.
    if (car->pointSurfaceIds[i] == car->wheelSurfaceIdsPrev[i] && car->wheelOnGround[i] && car->onGentleGround) {
      const int32_t rate = car->pointSurface[i][6];
      car->wheelSlipAFiltered[i] = Filtered(car->wheelSlipAFiltered[i], car->wheelSlipA[i], rate);
      car->wheelSlipBFiltered[i] = Filtered(car->wheelSlipBFiltered[i], car->wheelSlipB[i], rate);
    } else {
      car->wheelSlipAFiltered[i] = car->wheelSlipBFiltered[i] = 0;
    }
  }
}

// In gear the wheels alone set the engine's speed; in neutral or during a change driveTorque acts
// on the engine directly.
void Engine_UpdateSpeed() {
  CarState* car = gpSimCar;
  const int gear = GearIndex(car->gear);
  if (gear != 0 && !car->clutchOut) {
    const int32_t c = car->inverseGearRatios[gear];
    const int32_t front = Add(Mul(c, car->wheelSpeeds[0]), Mul(c, car->wheelSpeeds[1]));
    int32_t rear = Add(Mul(c, car->wheelSpeeds[2]), Mul(c, car->wheelSpeeds[3]));
    // Rear wheels locked by the handbrake do not pull the engine down.
    if (car->handbrake != 0 && car->driveSplit != 0) rear = front;
    const int32_t halfRear = Div(rear, 2);
    // Blends the axle averages by the drive split: front 1.0, rear 0.5 and split 0.6 give 0.5 +
    // 0.5 * 0.6 = 0.8.
    car->engineSpeed = Add(halfRear, Mul(Sub(Div(front, 2), halfRear), car->driveSplit));
  } else {
    car->engineSpeed = Add(car->engineSpeed, static_cast<int32_t>(static_cast<uint32_t>(car->driveTorque) * 10u));
  }
  if (car->engineSpeed < 0) {
    car->engineSpeed = 0;
    car->overRev = 0;
  } else if (car->engineSpeed > car->maxEngineSpeed) {
    const int64_t excess = static_cast<int64_t>(car->engineSpeed) - car->maxEngineSpeed;
    if (excess >= kOverRevLeast) {
      // The excess must be measured before the speed is cut to the maximum below. An excess of 1.3
      // gives a drag of 0.5 * 0.32 = 0.16; from about 1.8 the drag stays at 0.32.
      const int64_t over = excess - (kOverRevLeast - 1) < kFxOne ? excess - (kOverRevLeast - 1) : kFxOne;
      car->overRevDrag = Mul(static_cast<int32_t>(over), kOverRevDragGain);
      car->overRev = 1;
    } else {
      car->overRev = 0;
    }
    car->engineSpeed = car->maxEngineSpeed;
  } else {
    car->overRev = 0;
  }
}

// Held at the limit, the speed bounces: phase 0 sets it to the maximum, the next call cuts it to
// 0.4 below, and the one after tests against 0.2 below. Under the band the phase just counts down.
void Engine_LimitRevs() {
  CarState* car = gpSimCar;
  const int32_t floor = Sub(car->maxEngineSpeed, static_cast<int32_t>(car->limiterPhase) * kLimiterStep);
  if (static_cast<int64_t>(car->engineSpeed) - floor >= kLimiterBand) {
    car->engineSpeed = floor;
    car->limiterPhase = static_cast<uint8_t>(car->limiterPhase == 0 ? 2 : car->limiterPhase - 1);
    car->engineSpeedShown = floor;
  } else {
    if (car->limiterPhase > 0) --car->limiterPhase;
    car->engineSpeedShown = car->engineSpeed;
  }
}

void Gearbox_ShiftManual(CarState* car) {
  const int gear = car->gear;
  if (car->gearRequest == kGearDown) {
    if (gear >= 0 && gear <= 6) StartChange(car, gear == 0 ? kReverse : gear - 1);
  } else if (car->gearRequest == kGearUp) {
    if (gear >= 0 && gear <= 5) {
      // Fifth may not skip, as 5 + 2 is the reverse gear.
      StartChange(car, gear != 5 && SkipsAGear(car) ? gear + 2 : gear + 1);
    } else if (gear == kReverse) {
      StartChange(car, 0);
    }
  }
}

void Gearbox_ShiftAutomatic(CarState* car) {
  if (!car->gearsEnabled) return;
  if (car->shiftHold > 0) --car->shiftHold;
  const int gear = GearIndex(car->gear);
  const bool nearGround = !(car->pointFlags[0] && car->pointFlags[1] && car->pointFlags[2] && car->pointFlags[3]);
  if (!car->reverseSwap && nearGround) {
    // road times a gear's inverse ratio is the engine speed that gear would give, and the highest
    // one under the limit wins. With a limit of 7.84 and speeds of 9.0, 7.0 and 5.0 in the first
    // three gears, second is chosen.
    const int32_t road = Mul(car->gearRatios[gear], car->engineSpeed);
    const int32_t limit = Mul(car->maxEngineSpeed, kShiftPoint);
    int32_t best = kNoGearYet;
    int choice = 0;
    const int32_t first = Mul(road, car->inverseGearRatios[1]);
    if (first >= kNoGearYet && first < limit) {
      best = first;
      choice = 1;
    }
    for (int g = 2; g <= 5; ++g) {
      const int32_t e = Mul(road, car->inverseGearRatios[g]);
      if (e > best && e < limit) {
        best = e;
        choice = g;
      }
    }
    // Sixth is not held to the limit, so it is the fallback when the lower gears would all turn
    // too fast.
    if (Mul(road, car->inverseGearRatios[6]) > best) choice = 6;
    if (choice != gear) {
      const bool up = choice > gear;
      const bool spinning = up && car->throttle != 0 && Abs64(car->wheelSlipA[0]) >= kSpinRefusesUpshift;
      // During the hold a change may not reverse the last one: 1 marks a change down, 2 a change
      // up. The hold does not count down while a change is under way, as Gearbox_ChangeGears then
      // skips this function.
      const bool against =
          car->shiftHold != 0 && ((up && car->shiftDirection == 1) || (!up && car->shiftDirection == 2));
      if (!spinning && !against) {
        car->shiftHold = kShiftHold;
        car->shiftDirection = static_cast<uint8_t>(up ? 2 : 1);
        StartChange(car, up && choice < 6 && SkipsAGear(car) ? choice + 1 : choice);
      }
    }
  }
  const int32_t forward = Math_DotProduct(Vec(car->velocity), Vec(car->orientation[0]));
  // Comes after the choice above and can overrule it, since StartChange leaves car->gear
  // untouched. While reverseSwap is set, that choice is skipped.
  if (car->brake != 0 && car->gear == 1 && car->throttle == 0 && forward <= kReverseSpeed &&
      car->engineSpeed < kReverseRevs) {
    StartChange(car, kReverse);
    car->reverseSwap = 1;
  } else if (car->brake == 0 && car->throttle != 0 && car->gear == kReverse) {
    StartChange(car, 1);
    car->reverseSwap = 0;
  }
}

void Gearbox_ChangeGears(CarState* car) {
  if (car->launchTimer != 0) return;
  // A change under way is completed before a request is looked at, so requests made meanwhile
  // start nothing.
  if (car->clutchOut) {
    if (car->shiftDelay > 0) {
      --car->shiftDelay;
      car->gear = 0;
    } else {
      car->clutchOut = 0;
      car->gear = car->gearTarget;
    }
  } else if (car->gearboxMode == 2) {
    Gearbox_ShiftAutomatic(car);
  } else if (car->gearboxMode == 1 && car->gearRequest != 0) {
    Gearbox_ShiftManual(car);
  }
}

// Works from a quarter of the stored speed; units 0 and 1 scale it, and other units return it
// unscaled. A null car or a wheel outside 0 to 3 gives 0.
int32_t Car_GetWheelSpeed(const CarState* car, int wheel, int unit) {
  if (!car || wheel < 0 || wheel > 3) return 0;
  const int32_t s = car->wheelSpeeds[wheel] >> 2;
  if (unit == 0) return Mul(s, 4395368);
  if (unit == 1) return Mul(s, 7076511);
  return s;
}
