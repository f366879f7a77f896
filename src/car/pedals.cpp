// Pedals and steering: the control bytes become the engine's throttle torque, the
// brake and handbrake torques and the steering angle. Keys ramp in along a quarter sine
// and steer at a limited rate; analogue devices act directly.
#include <cstdlib>

#include "car/car.h"
#include "car/car_events.h"
#include "car/car_stages.h"
#include "car/imports.h"
#include "core/gameinfo.h"
#include "core/session.h"

int32_t gnSteerLock = 0;  // 16.16 degrees
int32_t gnSteerRate = 0;

namespace {

inline int32_t Mul(int32_t a, int32_t b) { return Math_FxMul(a, b); }

constexpr int32_t kDegreesPerStep = 5760;  // 16.16 degrees of one angle step (4096 per turn)

uint32_t gnRecordedRacingCars = 0;  // slots played back from a recording made while racing

// a / b rounded to the nearest integer, halves away from zero.
int32_t RoundDiv(int64_t a, int64_t b) {
  const int64_t q = (std::llabs(a) + b / 2) / b;
  return static_cast<int32_t>(a < 0 ? -q : q);
}

// A control byte as a fraction: 63 (65520) reads as the whole 1.0.
int32_t Fraction(int byte) {
  const int32_t f = byte * 1040;
  return f >= 63 * 1040 ? kFxOne : f;
}

// The sine of a ramp position 0..1.0 taken as 0..90 degrees.
int32_t RampSine(int32_t ramp) {
  const int32_t index = RoundDiv(int64_t{ramp} * 90, kDegreesPerStep);
  return gaSineTable[index & 4095];
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

void ApplySteerLock(CarState* car) {
  const int32_t full = car->steerLock * kDegreesPerStep;
  if ((car->handlingFlags & 1) == 0) {
    gnSteerLock = full;
    return;
  }
  const int32_t* m = Car_BodyMatrix(car);
  const int64_t along =
      int64_t{Mul(m[0], car->velocity[0])} + Mul(m[1], car->velocity[1]) + Mul(m[2], car->velocity[2]);
  int64_t v = (std::llabs(along) * car->steerRates[1]) >> 16;
  if (v > 45875) v = 45875;
  gnSteerLock = Mul(kFxOne - static_cast<int32_t>(v), full);
}

}  // namespace

void Throttle_Ramp() {
  CarState* car = gpSimCar;
  if (car->throttle != 0 || (car->brake != 0 && car->reverseSwap)) {
    car->throttleRamp += car->throttleRate;
    if (car->throttleRamp > kFxOne) {
      car->throttleRamp = kFxOne;
      car->throttleTorque = car->enginePower;
    } else {
      car->throttleTorque = Mul(RampSine(car->throttleRamp), car->enginePower);
    }
    return;
  }
  car->throttleRamp -= 2 * car->throttleRate;
  if (car->throttleRamp < 0) {
    car->throttleRamp = 0;
    car->throttleTorque = 0;
    return;
  }
  car->throttleTorque = Mul(RampSine(car->throttleRamp), car->enginePower);
  // The engine still pulls while the ramp falls: the step reads as throttle held.
  if (car->throttleTorque != 0 && !car->reverseSwap) car->throttle = 63;
}

void Brake_Ramp() {
  CarState* car = gpSimCar;
  if (car->brake != 0 && !car->reverseSwap) {
    car->brakeRamp += car->brakeRate;
    if (car->brakeRamp > kFxOne) {
      car->brakeRamp = kFxOne;
      car->brakeTorque = car->brakePower;
    } else {
      car->brakeTorque = Mul(RampSine(car->brakeRamp), car->brakePower);
    }
  } else {
    car->brakeRamp = 0;
    car->brakeTorque = 0;
  }
}

void Handbrake_Ramp() {
  CarState* car = gpSimCar;
  if (car->handbrake != 0) {
    car->handbrakeRamp += car->handbrakeRate;
    if (car->handbrakeRamp > kFxOne) {
      car->handbrakeRamp = kFxOne;
      car->handbrakeTorque = car->handbrakePower;
    } else {
      car->handbrakeTorque = Mul(RampSine(car->handbrakeRamp), car->handbrakePower);
    }
  } else {
    car->handbrakeRamp = 0;
    car->handbrakeTorque = 0;
  }
}

void Steer_Direct() {
  CarState* car = gpSimCar;
  ApplySteerLock(car);
  const int32_t difference = Fraction(car->steerRight) - Fraction(car->steerLeft);
  const int32_t target = RoundDiv(int64_t{difference} * gnSteerLock >> 16, kDegreesPerStep);
  if (car->steerMode == 2) {
    car->steerAngle = static_cast<int16_t>(target);
  } else {
    // The way from the target to the current angle, the short way round the circle.
    int32_t o = static_cast<int16_t>(car->steerAngle - target);
    if (o > 2048) o -= 4096;
    if (o < -2048) o += 4096;
    if (std::abs(o) < 32) {
      car->steerAngle = static_cast<int16_t>(target);
    } else {
      const int32_t current = car->steerAngle;
      const bool towardCentre = (current < 0 && target > current) || (current > 0 && target < current);
      const int32_t rate = towardCentre ? car->setupByte6Params[1] : car->setupByte6Params[0];
      car->steerAngle = static_cast<int16_t>(current - RoundDiv(int64_t{o} * rate, kFxOne));
    }
  }
  car->steerAngleTarget = car->steerAngle;
}

void Steer_ReadKeys() {
  CarState* car = gpSimCar;
  if (car->steerLeft) {
    car->steerInput = kFxOne;
  } else if (car->steerRight) {
    car->steerInput = -kFxOne;
  } else {
    car->steerInput = 0;
    gnSteerRate = 0;
    return;
  }
  int32_t rate = Mul(gsSimConstants.stepDt, car->steerRates[0]);
  if (car->handlingFlags & 2) {
    // Slower towards full lock, nothing at it.
    const int32_t t = std::abs(car->steerPosition) - kFxOne;
    rate = Mul(rate, Mul(t, t));
  }
  const int32_t r = Mul(std::abs(car->steerInput), rate);
  gnSteerRate = car->steerLeft && !car->steerRight ? r : -r;
}

void Steer_Ramped() {
  CarState* car = gpSimCar;
  ApplySteerLock(car);
  Steer_ReadKeys();
  const int32_t c = car->steerPosition;
  int32_t h = c > 0 ? -car->centreRate : c < 0 ? car->centreRate : 0;
  const int32_t s = (car->pointSurface[0][5] + car->pointSurface[1][5]) / 2;
  const int32_t gain = car->setupByte6Params[2];
  const int32_t f = Mul(Mul(gnSteerRate, kFxOne - s), gain);
  h = Mul(Mul(h, kFxOne - s), gain);
  // Key and centring pulls together; the centre stops the position rather than letting it cross.
  auto combined = [&] {
    const int32_t g = f + h;
    return std::abs(c) > std::abs(g) ? c + g : 0;
  };
  const bool left = car->steerLeft != 0, right = car->steerRight != 0;
  int32_t position;
  if (left && !right) position = h > 0 ? combined() : Clamp(c + f, 0, kFxOne);
  else if (left && right) position = h != 0 ? combined() : Clamp(c + f, -kFxOne, 0);
  else if (right) position = h >= 0 ? Clamp(c + f, -kFxOne, 0) : combined();
  else position = combined();
  car->steerPosition = position;

  const int32_t target = RoundDiv(-(int64_t{position} * gnSteerLock >> 16), kDegreesPerStep);
  car->steerAngleTarget = static_cast<int16_t>(target);
  const int32_t limit = (34 * s + (34 << 16)) >> 16;
  const int32_t d = static_cast<int16_t>(target - car->steerAngle);
  if (std::abs(d) < limit) car->steerAngle = static_cast<int16_t>(target);
  else car->steerAngle = static_cast<int16_t>(car->steerAngle + (d > 0 ? limit : -limit));
}

void Car_SetRecordedRacingCars(uint32_t slots) { gnRecordedRacingCars = slots; }

void Car_ApplyHandbrakeOptions() {
  CarState* car = gpSimCar;
  if (GameInfo_IsBonusActive(5)) {
    car->boostFade = 0;
    // A local racer's run played back boosts as it did when it was recorded.
    const bool replayedRun = car->slot >= 0 && car->slot < Session_GetLocalRacerCount() &&
                             ((gnRecordedRacingCars >> car->slot) & 1u) != 0;
    if (Session_GetRaceSlotState(car->slot) != 8 && !replayedRun) return;
    if (car->handbrake) {
      // The button boosts instead of braking, fading out between 2.75 and 3.0.
      const int32_t speed = car->speed;
      car->boostFade = speed <= 0x2c000 ? kFxOne : speed <= 0x30000 ? (12 << 16) - 4 * speed : 0;
      const int32_t* m = Car_BodyMatrix(car);
      for (int k = 0; k < 3; ++k) car->impactSpeed[k] += Mul(m[k], car->boostFade / 4);
    }
    car->handbrake = 0;
  } else if (GameInfo_IsBonusActive(0)) {
    // The button fires glowing projectiles in the runs that have them, and never brakes.
    const bool markerRun = Session_IsChampionshipEnd() || Session_IsChallengeMode() || Session_IsSuperSpecialRace();
    if (markerRun && car->gearsEnabled && car->handbrake) CarEvents_Add(CarEventKind::kFireProjectile, car->slot);
    car->handbrake = 0;
  }
}

void Car_ApplyControls(CarState* car) {
  gpSimCar = car;
  Car_ApplyHandbrakeOptions();
  if (car->throttleDirect) car->throttleTorque = car->throttle ? Mul(Fraction(car->throttle), car->enginePower) : 0;
  else Throttle_Ramp();

  const int gear = car->gear >= 0 && car->gear < 8 ? car->gear : 0;
  car->inReverse = car->inverseGearRatios[gear] < 0 ? 1 : 0;
  car->braking = (car->reverseSwap ? car->throttle != 0 : car->brake != 0) ? 1 : 0;
  Gearbox_ChangeGears(car);

  if (car->steerMode != 0) Steer_Direct();
  else Steer_Ramped();

  if (car->brakeDirect && car->brake != 0) {
    const int32_t f = Fraction(car->brake);
    if (car->reverseSwap) {
      // In automatic reverse the brake pedal drives.
      car->throttleTorque = Mul(f, car->enginePower);
      car->brakeTorque = 0;
    } else {
      const int32_t target = Mul(f, car->brakePower);
      const int32_t diff = target - car->brakeTorque;
      if (std::abs(diff) < Mul(car->brakePower, 3276)) car->brakeTorque = target;
      else car->brakeTorque += Mul(diff, 9175);
    }
  } else if (car->brakeDirect) {
    car->brakeTorque = 0;
  } else {
    Brake_Ramp();
    if (car->throttleDirect && car->reverseSwap) car->throttleTorque = Mul(Fraction(car->brake), car->enginePower);
  }
  Handbrake_Ramp();

  // The front wheels are drawn turned twice the steering angle, within the lock.
  const int32_t drawn = Clamp(car->steerAngle * 11520, -gnSteerLock, gnSteerLock);
  car->steerAngleDrawn = static_cast<int16_t>(RoundDiv(drawn, kDegreesPerStep));
}
