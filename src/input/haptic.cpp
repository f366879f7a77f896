// The game's force effects on a device's haptic: conversion to SDL's units, upload
// again after a reconnection, and a spring played through autocentre where needed.
#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>

#include "host/host.h"
#include "input/input_internal.h"

namespace {

// Carries force effects from the game's parameters to SDL, with all device calls going through a
// replaceable port. HapticEffect_New registers an effect with its device and uploads it; updates
// and starts are recorded in the effect before they go to the hardware. That record lets
// HapticEffect_Upload rebuild the effect and resume it once a haptic is open again. A spring on a
// device that has only autocentre takes a separate path, marked by emulatedAutocentre, and the
// other calls check that flag.
class SdlHapticPort final : public HapticPort {
 public:
  bool IsJoystickHaptic(SDL_Joystick* j) override { return SDL_IsJoystickHaptic(j); }
  SDL_Haptic* Open(SDL_Joystick* j) override { return SDL_OpenHapticFromJoystick(j); }
  void Close(SDL_Haptic* h) override { SDL_CloseHaptic(h); }
  uint32_t GetFeatures(SDL_Haptic* h) override { return SDL_GetHapticFeatures(h); }
  int CreateEffect(SDL_Haptic* h, const SDL_HapticEffect& e) override {
    SDL_HapticEffect copy = e;
    return SDL_CreateHapticEffect(h, &copy);
  }
  bool UpdateEffect(SDL_Haptic* h, int id, const SDL_HapticEffect& e) override {
    SDL_HapticEffect copy = e;
    return SDL_UpdateHapticEffect(h, id, &copy);
  }
  bool RunEffect(SDL_Haptic* h, int id, uint32_t n) override { return SDL_RunHapticEffect(h, id, n); }
  bool GetEffectStatus(SDL_Haptic* h, int id) override { return SDL_GetHapticEffectStatus(h, id); }
  void DestroyEffect(SDL_Haptic* h, int id) override { SDL_DestroyHapticEffect(h, id); }
  void StopEffects(SDL_Haptic* h) override { SDL_StopHapticEffects(h); }
  void SetAutocentre(SDL_Haptic* h, int s) override { SDL_SetHapticAutocenter(h, s); }
};

SdlHapticPort gsSdlHaptic;
// Never null, because Input_SetHapticPort puts the SDL port back when given null.
HapticPort* gpHapticPort = &gsSdlHaptic;

// Indexed by the parameters' type, so the order must match the type codes in HapticEffect_Convert.
const char* const kEffectNames[] = {"constant force", "spring", "damper", "inertia", "friction"};

// Maps 10000 to 65535. There is no lower bound, so the dead band is raised to at least 0 before it
// gets here.
uint16_t Scaled16(double v) { return static_cast<uint16_t>(std::min(v * 6.5535, 65535.0)); }

int16_t Signed16(double v) { return static_cast<int16_t>(std::clamp(v, -32767.0, 32767.0)); }

// Autocentre strength in percent: coefficient 5000 at gain 10000 gives 50. It stays 0 until the
// effect is started, so uploading alone does not centre the wheel.
int SpringAutocentre(const HapticEffect* e) {
  if (!e->started) return 0;
  const int64_t v = static_cast<int64_t>(std::max(e->params.coefficient, 0)) * e->params.gain / 1000000;
  return static_cast<int>(std::clamp<int64_t>(v, 0, 100));
}

// True only with an open haptic and a created SDL effect. The autocentre path leaves sdlEffect at
// the -1 set by HapticEffect_New, so SDL effect calls skip it.
bool Valid(const HapticEffect* e) { return e->sdlEffect >= 0 && e->device && e->device->haptic; }

}  // namespace

HapticPort* Input_GetHapticPort() { return gpHapticPort; }
void Input_SetHapticPort(HapticPort* port) { gpHapticPort = port ? port : &gsSdlHaptic; }

SDL_HapticEffect HapticEffect_Convert(const FfbEffectParams& p) {
  SDL_HapticEffect e;
  SDL_zero(e);
  SDL_HapticDirection dir;
  SDL_zero(dir);
  dir.type = SDL_HAPTIC_CARTESIAN;
  // The direction is fixed along the first axis; the sign of the level tells left from right.
  dir.dir[0] = 1;
  // Durations come in microseconds and SDL takes milliseconds: 2000000 becomes 2000. The all-ones
  // value means endless and must not be divided.
  const uint32_t length = p.duration == 0xFFFFFFFFu ? SDL_HAPTIC_INFINITY : p.duration / 1000;
  const uint16_t button = p.triggerButton != -1 ? static_cast<uint16_t>(p.triggerButton - 47) : 0;
  if (p.type == 0) {
    e.type = SDL_HAPTIC_CONSTANT;
    SDL_HapticConstant& c = e.constant;
    c.type = SDL_HAPTIC_CONSTANT;
    c.direction = dir;
    c.length = length;
    c.button = button;
    // Gain 2500, full magnitude and direction 9000 give 0.25, a level of 8192; direction 27000
    // gives -8192. Direction 0 gives no force at any gain.
    const double L = (p.gain / 10000.0) * (p.magnitude / 10000.0) * std::sin(p.direction * M_PI / 18000.0);
    c.level = static_cast<int16_t>(std::lround(L < -1 ? -32767 : L > 1 ? 32767 : L * 32767));
    c.attack_length = static_cast<uint16_t>(p.attackTime / 1000);
    c.attack_level = Scaled16(p.attackLevel);
    c.fade_length = static_cast<uint16_t>(p.fadeTime / 1000);
    c.fade_level = Scaled16(p.fadeLevel);
    return e;
  }
  const uint16_t type = p.type == 1   ? SDL_HAPTIC_SPRING
                        : p.type == 2 ? SDL_HAPTIC_DAMPER
                        : p.type == 3 ? SDL_HAPTIC_INERTIA
                                      : SDL_HAPTIC_FRICTION;
  e.type = type;
  SDL_HapticCondition& c = e.condition;
  c.type = type;
  c.direction = dir;
  c.length = length;
  c.button = button;
  // Both sides get the same values, so the effect acts evenly to either side of its centre.
  c.right_sat[0] = c.left_sat[0] = Scaled16(p.saturation);
  // Negative coefficients become 0; 10000 at full gain gives 32767.
  c.right_coeff[0] = c.left_coeff[0] = Signed16((p.gain / 10000.0) * std::max(p.coefficient, 0) * 3.2767);
  c.deadband[0] = Scaled16(std::max(p.deadBand, 0));
  c.center[0] = Signed16(p.offset * 3.2767);
  return e;
}

// Without an open haptic it returns and leaves the parameters and the started flag alone, so a
// later call can still restore the effect.
void HapticEffect_Upload(HapticEffect* effect) {
  if (!effect || !effect->device || !effect->device->haptic) return;
  InputDevice* d = effect->device;
  HapticPort* port = Input_GetHapticPort();
  // Autocentre stands in only for a spring the device lacks; it is a device-wide setting, not an
  // SDL effect with an id.
  if (effect->params.type == 1 && !(d->hapticFeatures & SDL_HAPTIC_SPRING) &&
      (d->hapticFeatures & SDL_HAPTIC_AUTOCENTER)) {
    effect->emulatedAutocentre = 1;
    port->SetAutocentre(d->haptic, SpringAutocentre(effect));
    return;
  }
  effect->emulatedAutocentre = 0;
  effect->sdlEffect = port->CreateEffect(d->haptic, HapticEffect_Convert(effect->params));
  if (effect->sdlEffect < 0) {
    // Any failure is stored as -1, and the effect lives on without output.
    effect->sdlEffect = -1;
    Log_Print("force feedback: %s has no %s: %s", d->name.c_str(), kEffectNames[std::clamp(effect->params.type, 0, 4)],
              SDL_GetError());
    return;
  }
  // An effect that was started before this upload resumes here.
  if (effect->started) port->RunEffect(d->haptic, effect->sdlEffect, 1);
}

// The device's list keeps the pointer until HapticEffect_Delete removes and frees it. Null means a
// missing device or one whose kind is not 2, not a failed upload.
HapticEffect* HapticEffect_New(InputDevice* device, const FfbEffectParams& params) {
  if (!device || device->kind != 2) return nullptr;
  auto* e = new HapticEffect{device, -1, params, 0, 0};
  HapticEffect_Upload(e);
  device->effects.push_back(e);
  return e;
}

void HapticEffect_Update(HapticEffect* effect, const FfbEffectParams& params) {
  if (!effect) return;
  // Stored before the device is checked, so a change made while no haptic is open reaches it at
  // the next upload.
  effect->params = params;
  InputDevice* d = effect->device;
  if (effect->emulatedAutocentre && effect->started && d->haptic)
    Input_GetHapticPort()->SetAutocentre(d->haptic, SpringAutocentre(effect));
  if (Valid(effect)) Input_GetHapticPort()->UpdateEffect(d->haptic, effect->sdlEffect, HapticEffect_Convert(params));
}

void HapticEffect_Start(HapticEffect* effect) {
  if (!effect) return;
  // Must be set before the autocentre call, since SpringAutocentre returns 0 for an effect not
  // started.
  effect->started = 1;
  InputDevice* d = effect->device;
  if (effect->emulatedAutocentre && d->haptic) Input_GetHapticPort()->SetAutocentre(d->haptic, SpringAutocentre(effect));
  if (Valid(effect)) Input_GetHapticPort()->RunEffect(d->haptic, effect->sdlEffect, 1);
}

int HapticEffect_IsPlaying(const HapticEffect* effect) {
  if (!effect) return 0;
  if (Valid(effect)) return Input_GetHapticPort()->GetEffectStatus(effect->device->haptic, effect->sdlEffect) ? 1 : 0;
  // With no SDL effect to ask, the started flag answers, as for a spring played through
  // autocentre.
  return effect->started;
}

void HapticEffect_Delete(HapticEffect* effect) {
  if (!effect) return;
  InputDevice* d = effect->device;
  // Autocentre would outlast the effect, so it is switched off by hand.
  if (effect->emulatedAutocentre && d->haptic) Input_GetHapticPort()->SetAutocentre(d->haptic, 0);
  if (Valid(effect)) Input_GetHapticPort()->DestroyEffect(d->haptic, effect->sdlEffect);
  std::erase(d->effects, effect);
  delete effect;
}

void InputDevice_StopEffects(InputDevice* device) {
  if (!device) return;
  // Cleared even without an open haptic, so a later upload does not resume the effects.
  for (HapticEffect* e : device->effects) e->started = 0;
  if (!device->haptic) return;
  Input_GetHapticPort()->StopEffects(device->haptic);
  // Stopping SDL effects does not cover the autocentre setting, so an emulated spring needs its
  // own zero.
  for (HapticEffect* e : device->effects)
    if (e->emulatedAutocentre) Input_GetHapticPort()->SetAutocentre(device->haptic, 0);
}

void InputDevice_SetAutocentre(InputDevice* device, bool on) {
  if (device && device->haptic) Input_GetHapticPort()->SetAutocentre(device->haptic, on ? 100 : 0);
}
