// The race's force feedback: three endless effects per player (spring, damper, constant
// force) whose strengths follow the car's front wheels every step, plus jolts and
// impacts from collisions. Only changed strengths are sent to the device.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/cleanup.h"
#include "core/fxmath.h"
#include "host/util.h"
#include "input/input_internal.h"

namespace {

// Turns the state of a car's front wheels and its collisions into strengths for three device
// effects held in fixed slots: 0 spring, 1 damper, 2 constant force. Ffb_StartRace binds the
// players' devices and creates the effects, and Ffb_Activate must follow before Ffb_Step computes
// anything. A step derives new targets from the car and sends those that differ from the step
// before. Ffb_RecordImpact raises the jolt and impact levels, which later steps mix in and let
// fade.
constexpr int kEffectSlots = 10;
constexpr uint32_t kEndless = 0xFFFFFFFFu;
constexpr int32_t kOne = 65536;
// Hundredths of a degree. HapticEffect_Convert multiplies by the sine, so 9000 gives +1 and 27000
// gives -1.
constexpr int32_t kDirectionNegative = 9000, kDirectionPositive = 27000;

struct FfbPlayerState {
  int32_t sentSpring, sentDamper, sentForce;
  int32_t springTarget, damperTarget;
  int32_t forceTarget;
  // This and conditionScale are 16.16 and get multiplied by 4 in use, so 16384 leaves a strength
  // unchanged.
  int32_t forceScale;
  int32_t conditionScale;
  // Kept between steps because its sign decides the sign of the next value.
  int32_t noise;
  int32_t jolt;
  int32_t impact;
  // -1 when the player has no usable device, since 0 is a real index.
  int8_t device;
  int32_t joltLeft;
  int32_t active;
};

// Wanted parameters by device and slot. The setters edit fields here and send the whole record, so
// an entry must match the device's effect in the same slot.
FfbEffectParams gaFfbEffectParams[8][kEffectSlots];
FfbPlayerState gaFfbPlayers[2];

int32_t Clamp(int64_t v, int32_t lo, int32_t hi) { return static_cast<int32_t>(std::clamp<int64_t>(v, lo, hi)); }
// 16.16 product: 32768 times 32768 gives 16384. The result is cut to 32 bits, not clamped.
int32_t Mul(int64_t a, int64_t b) { return static_cast<int32_t>((a * b) >> 16); }

FfbDevice* InUse(int d) {
  FfbDevice* rec = Ffb_GetDevice(d);
  return rec && rec->inUse ? rec : nullptr;
}

HapticEffect* SlotEffect(int slot, int d) {
  FfbDevice* rec = InUse(d);
  return rec && slot >= 0 && slot < kEffectSlots ? rec->effects[slot] : nullptr;
}

int FreeSlot(FfbDevice* rec) {
  for (int s = 0; s < kEffectSlots; ++s)
    if (!rec->effects[s]) return s;
  return -1;
}

// Takes the lowest free slot. HapticEffect_New also returns an effect whose upload failed, so an
// unsupported effect still holds its slot and later slot numbers do not shift.
int Place(const FfbEffectParams& p, int d) {
  FfbDevice* rec = InUse(d);
  if (!rec) return -1;
  const int s = FreeSlot(rec);
  if (s < 0) return -1;
  HapticEffect* e = HapticEffect_New(rec->device, p);
  if (!e) return -1;
  rec->effects[s] = e;
  gaFfbEffectParams[d][s] = p;
  return s;
}

// Button n becomes n + 48 and HapticEffect_Convert subtracts 47, so button 0 reaches SDL as 1; 0
// is used there for no trigger.
int32_t Trigger(int trigger) { return trigger == -1 ? -1 : trigger + 48; }

int CreateCondition(int kind, uint32_t duration, int32_t coefficient, int32_t offset, int trigger, int d) {
  FfbEffectParams p{};
  // Kind codes of the game's effect table, in the port's numbering.
  p.type = kind == 11 ? 1 : kind == 12 ? 3 : kind == 13 ? 2 : kind == 14 ? 4 : 0;
  p.duration = duration;
  p.coefficient = coefficient;
  p.offset = offset;
  p.gain = 10000;
  p.saturation = 10000;
  p.triggerButton = Trigger(trigger);
  return Place(p, d);
}

int CreateConstantForce(uint32_t duration, int32_t direction, int32_t magnitude, int trigger, int d) {
  FfbEffectParams p{};
  p.duration = duration;
  p.gain = 10000;
  p.direction = direction;
  p.magnitude = magnitude;
  p.triggerButton = Trigger(trigger);
  return Place(p, d);
}

int Send(int slot, int d) {
  HapticEffect* e = SlotEffect(slot, d);
  if (!e) return -1;
  HapticEffect_Update(e, gaFfbEffectParams[d][slot]);
  return 0;
}

int SetGain(int slot, uint32_t gain, int d) {
  if (!SlotEffect(slot, d)) return -1;
  gaFfbEffectParams[d][slot].gain = gain;
  return Send(slot, d);
}

int SetForce(int slot, uint32_t gain, int32_t direction, int d) {
  if (!SlotEffect(slot, d)) return -1;
  gaFfbEffectParams[d][slot].gain = gain;
  gaFfbEffectParams[d][slot].direction = direction;
  return Send(slot, d);
}

int SetCoefficient(int slot, int32_t coefficient, int d) {
  if (!SlotEffect(slot, d)) return -1;
  FfbEffectParams& p = gaFfbEffectParams[d][slot];
  p.coefficient = coefficient;
  p.offset = 0;
  p.saturation = 10000;
  p.deadBand = 0;
  return Send(slot, d);
}

void StartEffect(int slot, int d) {
  HapticEffect* e = SlotEffect(slot, d);
  if (e && !HapticEffect_IsPlaying(e)) HapticEffect_Start(e);
}

// Needs a device without effects, so that the three land in slots 0, 1 and 2. Strengths drop to
// zero before the effects start, so the wheel does not pull at once. The constant force keeps full
// magnitude; its gain and direction carry the strength.
void SetUpEffects(int d) {
  CreateCondition(11, kEndless, 10000, 0, -1, d);
  SetCoefficient(0, 0, d);
  CreateCondition(13, kEndless, 0, 0, -1, d);
  SetCoefficient(1, 0, d);
  CreateConstantForce(kEndless, 0, 10000, -1, d);
  SetGain(2, 0, d);
  for (int s = 0; s < 3; ++s) StartEffect(s, d);
}

void ClearForces(FfbPlayerState& p) {
  p.sentSpring = p.sentDamper = p.sentForce = 0;
  p.springTarget = p.damperTarget = p.forceTarget = 0;
  p.jolt = p.impact = 0;
}

// Sends a zero only for targets that were not zero already. With the targets cleared, the next
// step sees any new strength as a change and sends it.
void ZeroForces(FfbPlayerState& p) {
  const int d = p.device;
  const int32_t spring = p.springTarget, damper = p.damperTarget, force = p.forceTarget;
  p.sentSpring = spring;
  p.sentDamper = damper;
  p.sentForce = force;
  p.springTarget = p.damperTarget = p.forceTarget = 0;
  if (damper != 0) SetCoefficient(1, 0, d);
  if (spring != 0) SetCoefficient(0, 0, d);
  if (force != 0) SetForce(2, 0, kDirectionPositive, d);
}

// Front-wheel grip: the surface's sliding grip scaled up and capped, plus rolling drag.
int32_t Grip(const FfbCarInputs& car, int k) {
  if (!car.wheelDown[k]) return 0;
  const int32_t product = Mul(car.slideGrip[k] + car.tyreOffset[k], car.slideGripFactor[k] + car.tyreSpare[k]);
  // The product is scaled by 1.43 and capped at 0.6: 0.5 (32768) becomes 46858, cut to 39321.
  const int32_t g = Clamp(Mul(product, 93716), 0, 39321) + car.rollingDrag[k];
  return std::min(g, kOne);
}

int32_t Bumps(const FfbCarInputs& car) { return car.bumpHeight[0] + car.bumpHeight[1]; }

void ComputeNoise(FfbPlayerState& p, const FfbCarInputs& car) {
  // The sign flips against the previous noise, so the wheel shakes around its centre instead of
  // drifting to one side.
  const float sign = p.noise > 0 ? -65536.0f : 65536.0f;
  const float raw = sign * static_cast<float>(Util_Random());
  p.noise = static_cast<int32_t>(std::lrint(raw * gnRandomUnit));
  // The amplitude grows with speed times bump height, plus the current impact, so a hit shakes the
  // wheel even on smooth ground.
  const int32_t a = std::min<int64_t>(Mul(std::min(car.speed, kOne), Bumps(car)) + int64_t{p.impact}, kOne);
  p.noise = Mul(p.noise, a);
}

void ComputeSteeringForce(FfbPlayerState& p, const FfbCarInputs& car, int32_t g0, int32_t g1) {
  const int32_t l0 = car.wheelDown[0] ? car.normalSide[0] : 0;
  const int32_t l1 = car.wheelDown[1] ? car.normalSide[1] : 0;
  const int32_t c = Clamp(int64_t{g1} - g0 - l0 - l1, -kOne, kOne);
  // Zero up to speed 0.5, then rising to 1 at speed 1. Noise and jolt are added after this factor,
  // so they are felt at low speed too.
  const int32_t speedFactor = Clamp(2 * int64_t{car.speed} - kOne, 0, kOne);
  int64_t t = Mul(Mul(c, speedFactor), 26214);
  t += p.noise;
  t += p.joltLeft ? p.jolt : -p.jolt;
  t = Clamp(t, -kOne, kOne);
  // With c at 65536, speed 0.75 and no noise or jolt, t is 13107; a scale of 16384 keeps it, and
  // the target becomes 1999 of 10000.
  t = Clamp((t * 4 * p.forceScale) >> 16, -kOne, kOne);
  p.forceTarget = Mul(t, 10000);
}

int32_t ToTarget(int32_t v, int32_t scale) {
  return Mul(Clamp((int64_t{v} * 4 * scale) >> 16, -kOne, kOne), 10000);
}

void ComputeConditions(FfbPlayerState& p, const FfbCarInputs& car, int32_t mean) {
  // Spring is 0.4 of the mean grip plus 0.1, so some centring remains without grip; the damper is
  // 0.3 of it.
  int32_t s = Mul(mean, 26214) + 6553;
  int32_t b = Mul(mean, 19660);
  if (car.wheelDown[0] && car.wheelDown[1]) {
    const int64_t lateral = std::llabs(int64_t{car.velocitySide});
    // Sideways sliding lightens the wheel: nothing is taken off up to 0.1, and the full 0.3 from
    // about 0.5. The damper may go below zero here, which HapticEffect_Convert turns into 0.
    const int32_t q = Mul(Clamp(((lateral - 6553) * 163840) >> 16, 0, kOne), 19660);
    s = std::max(s - q, 0);
    b -= q;
    if (car.speed <= 6553) {
      // At a standstill the spring fades out and the damper holds the wheel instead.
      const int32_t k = kOne - 10 * std::max(car.speed, 0);
      s = std::max(s - Mul(s, k), 0);
      b = std::min(b + k / 2, kOne);
    }
  }
  p.springTarget = ToTarget(s, p.conditionScale);
  p.damperTarget = ToTarget(b, p.conditionScale);
}

// Loses a tenth per step; a full 65536 has 6 left after ten steps and reaches 0 on the eleventh.
void Decay(int32_t& v) {
  if (v > 0) v = std::max(v - 6553, 0);
}

}  // namespace

void Ffb_StartRace(int racerCount, const int* controllers) {
  // Must come first: SetUpEffects counts on slots 0 to 2 being free.
  Ffb_DeleteAllEffects();
  for (FfbPlayerState& p : gaFfbPlayers) {
    p.device = -1;
    p.active = 0;
  }
  for (int i = 0; i < std::min(racerCount, 2); ++i) {
    if (!Input_GetRowHasForceFeedback(i)) continue;
    FfbPlayerState& p = gaFfbPlayers[i];
    Input_SetForceFeedbackDevice(Input_GetRowForceFeedbackOn(i), controllers ? controllers[i] : -1);
    p.forceScale = Input_GetRowForceScaleA(i);
    p.conditionScale = Input_GetRowForceScaleB(i);
    const int d = Input_GetRowDevice(i);
    p.device = static_cast<int8_t>(d >= 0 && d < 8 ? d : -1);
    if (p.device >= 0) {
      SetUpEffects(p.device);
      ClearForces(p);
      p.noise = 0;
    }
  }
  Ffb_Deactivate();
  Cleanup_Push(Ffb_Deactivate);
}

void Ffb_Activate() {
  for (FfbPlayerState& p : gaFfbPlayers) {
    if (p.active) continue;
    if (p.device >= 0) ClearForces(p);
    p.active = 1;
  }
}

int Ffb_Deactivate() {
  for (FfbPlayerState& p : gaFfbPlayers) {
    if (!p.active) continue;
    if (p.device >= 0) ZeroForces(p);
    p.active = 0;
  }
  return 1;
}

void Ffb_Mute() {
  for (FfbPlayerState& p : gaFfbPlayers)
    if (p.active && p.device >= 0) ZeroForces(p);
}

void Ffb_Step(int player, const FfbCarInputs* car) {
  if (player < 0 || player > 1 || !car) return;
  FfbPlayerState& p = gaFfbPlayers[player];
  if (!p.active) return;
  // The old targets are what the device last received, so they are saved before the new ones
  // overwrite them.
  p.sentSpring = p.springTarget;
  p.sentDamper = p.damperTarget;
  p.sentForce = p.forceTarget;
  const int32_t g0 = Grip(*car, 0), g1 = Grip(*car, 1);
  ComputeNoise(p, *car);
  ComputeSteeringForce(p, *car, g0, g1);
  ComputeConditions(p, *car, (g0 + g1) >> 1);
  // Fading comes after the forces are computed, so a new hit acts at full strength for one step.
  Decay(p.jolt);
  Decay(p.impact);
  const int d = p.device;
  // Targets are computed without a device too, so Ffb_GetTargets stays current; only the output is
  // skipped.
  if (d < 0) return;
  if (p.damperTarget != p.sentDamper) SetCoefficient(1, p.damperTarget, d);
  if (p.springTarget != p.sentSpring) SetCoefficient(0, p.springTarget, d);
  if (p.forceTarget != p.sentForce)
    SetForce(2, static_cast<uint32_t>(std::abs(p.forceTarget)),
             p.forceTarget < 0 ? kDirectionNegative : kDirectionPositive, d);
  Input_Rumble(player, p.impact, p.impact / 2 + Mul(Clamp(car->speed, 0, kOne), Bumps(*car)));
}

void Ffb_RecordImpact(int slot, const int32_t impulse[3], int directional) {
  if (slot < 0 || slot > 1 || !impulse) return;
  FfbPlayerState& p = gaFfbPlayers[slot];
  const int32_t z = impulse[2];
  if (directional) {
    // Jolt is 2.5 times the part of the side impulse above 0.1: 0.3 gives about 0.5. A weaker hit
    // changes neither the strength nor the direction of a stronger one still fading.
    const int32_t j = Clamp(((std::llabs(int64_t{z}) - 6553) * 163840) >> 16, 0, kOne);
    if (j > p.jolt) {
      p.jolt = j;
      p.joltLeft = z < 0;
    }
  }
  const FxVector v{impulse[0], impulse[1], z};
  const int64_t length = Math_VectorLength(&v);
  // 2.5 L - 0.25: light touches give nothing.
  const int32_t k = Clamp((length * 163840 - 1073643520) >> 16, 0, kOne);
  if (k > p.impact) p.impact = k;
}

void Ffb_ResetPlayers() {
  for (FfbPlayerState& p : gaFfbPlayers) p = FfbPlayerState{};
  // A cleared state has device 0, a valid index, so -1 must be set afterwards.
  for (FfbPlayerState& p : gaFfbPlayers) p.device = -1;
}

// Any player number other than 1 reads player 0.
void Ffb_GetTargets(int player, int32_t out[3]) {
  const FfbPlayerState& p = gaFfbPlayers[player == 1 ? 1 : 0];
  out[0] = p.springTarget;
  out[1] = p.damperTarget;
  out[2] = p.forceTarget;
}

int Ffb_IsActive(int player) { return player == 0 || player == 1 ? gaFfbPlayers[player].active : 0; }
