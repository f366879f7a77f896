// The players' sixteen action values from the profiles' bindings: evaluation, hold
// latches, analogue modes, the feedback device, rumble and the keyboard readers.
#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "host/host.h"
#include "input/input_internal.h"

namespace {

// Action values run from 0 to 65536, where 65536 is full deflection or a held button.
constexpr int32_t kFull = 65536;

int32_t StickValue(SDL_Gamepad* pad, int axis) {
  static const int kPartner[4] = {1, 0, 3, 2};
  const double x = SDL_GetGamepadAxis(pad, static_cast<SDL_GamepadAxis>(axis)) / 32767.0;
  const double y = SDL_GetGamepadAxis(pad, static_cast<SDL_GamepadAxis>(kPartner[axis])) / 32767.0;
  const double m = std::max(std::fabs(x), std::fabs(y));
  if (m == 0) return 0;
  const double s = std::sqrt(x * x + y * y) * x / m;
  return static_cast<int32_t>(std::lround(s < -1 ? -32767 : s > 1 ? 32767 : s * 32767));
}

// The detail picks the travel that counts: 0 the negative half, 1 the positive half, 2 the whole
// range upwards, anything else the whole range downwards. Raw 0 gives 32768 under detail 2.
int64_t PadFraction(int64_t r, int detail) {
  switch (detail) {
    case 0:
      return r < 0 ? -r * 2 : 0;
    case 1:
      return r > 0 ? r * 65536 / 32767 : 0;
    case 2:
      return (r + 32768) * 65536 / 65535;
    default:
      return (32767 - r) * 65536 / 65535;
  }
}

// Uses the details of PadFraction, but the halves start at the rest position R. With R = 0 and v =
// -16384, detail 0 gives 32768. Where R lies at the end of a half, that half's divisor is zero,
// but no reading passes the comparison that guards it.
int64_t JoyFraction(const InputDevice* d, int axis, int detail) {
  const int rest = static_cast<size_t>(axis) < d->axisRest.size() ? d->axisRest[axis] : 1;
  const int64_t R = rest == 3 ? 32767 : rest == 2 ? -32768 : 0;
  const int64_t v = SDL_GetJoystickAxis(d->joystick, axis);
  switch (detail) {
    case 0:
      return R - v > 0 ? (R - v) * 65536 / (R + 32768) : 0;
    case 1:
      return v > R ? (v - R) * 65536 / (32767 - R) : 0;
    case 2:
      return (v + 32768) * 65536 / 65535;
    default:
      return (32767 - v) * 65536 / 65535;
  }
}

// Linear between deadzone and saturation, both in percent. With 20 and 100, c = 32768 becomes
// (32768 - 13107) * 65536 / 52429 = 24576. The division is reached only when dz < c < sat, so its
// divisor is positive even if the settings cross.
int32_t Shape(int64_t c, const ControlsProfile* p) {
  const int64_t dz = static_cast<int64_t>(p->deadzone) * 65536 / 100;
  const int64_t sat = static_cast<int64_t>(p->saturation) * 65536 / 100;
  if (c <= dz) return 0;
  if (c >= sat) return kFull;
  return static_cast<int32_t>((c - dz) * 65536 / (sat - dz));
}

// Key bindings are answered before the device check and so work with a null device. The other
// kinds read 0 if the device lacks the button, axis or hat they name.
int32_t EvaluateBinding(const InputDevice* d, const ControlsProfile* p, const InputBinding& b, const bool* keys,
                        int keyCount) {
  if (b.kind == kBindKey) return Input_KeyFree(keys, keyCount, b.index) ? kFull : 0;
  if (!d || d->kind != 2 || !d->joystick) return 0;
  SDL_Joystick* j = d->joystick;
  switch (b.kind) {
    case kBindPadButton:
      return d->gamepad && SDL_GetGamepadButton(d->gamepad, static_cast<SDL_GamepadButton>(b.index)) ? kFull : 0;
    case kBindPadAxis: {
      if (!d->gamepad || b.index < 0 || b.index >= SDL_GAMEPAD_AXIS_COUNT) return 0;
      const int32_t r = b.index < 4 ? StickValue(d->gamepad, b.index)
                                    : SDL_GetGamepadAxis(d->gamepad, static_cast<SDL_GamepadAxis>(b.index));
      return Shape(PadFraction(r, b.detail), p);
    }
    case kBindJoyButton:
      return b.index >= 0 && b.index < SDL_GetNumJoystickButtons(j) && SDL_GetJoystickButton(j, b.index) ? kFull : 0;
    case kBindJoyAxis:
      if (b.index < 0 || b.index >= SDL_GetNumJoystickAxes(j)) return 0;
      return Shape(JoyFraction(d, b.index, b.detail), p);
    case kBindHat:
      return b.index >= 0 && b.index < SDL_GetNumJoystickHats(j) && (SDL_GetJoystickHat(j, b.index) & b.detail) ? kFull
                                                                                                              : 0;
    default:
      return 0;
  }
}

bool HasAxisBinding(const ControlsProfile* p, int action) {
  return std::any_of(p->bindings[action].begin(), p->bindings[action].end(), InputBinding_IsAxis);
}

bool HasSteeringAxis(const ControlsProfile* p) {
  return p && (HasAxisBinding(p, kActionSteerLeft) || HasAxisBinding(p, kActionSteerRight));
}

// When just one kind of input is active, that kind wins and *set records the decision. When both
// or neither are active, an earlier decision stands; before the first one the mode follows whether
// an axis is bound. Analogue falls back to 0 once no axis is bound.
void DecideMode(uint8_t axisActive, uint8_t digitalActive, uint8_t axisBound, uint8_t* analog, uint8_t* set) {
  if (axisActive != digitalActive) {
    *analog = axisActive;
    *set = 1;
  } else if (!*set) {
    *analog = axisBound;
  } else if (!axisBound) {
    *analog = 0;
  }
}

bool HasFeedback(const InputDevice* d) { return d->haptic || d->hasRumble; }

}  // namespace

// Takes the strongest binding, not a sum. The flag pointers may be null; the flags are raised here
// but not cleared, so the caller must zero them first.
int32_t Input_EvaluateAction(const InputDevice* device, const ControlsProfile* profile, int action, uint8_t* axisActive,
                             uint8_t* digitalActive) {
  if (!profile || action < 0 || action >= kInputActionCount) return 0;
  int keyCount = 0;
  const bool* keys = Input_ReadKeyboard(&keyCount);
  int32_t best = 0;
  for (const InputBinding& b : profile->bindings[action]) {
    int32_t v = EvaluateBinding(device, profile, b, keys, keyCount);
    const bool axis = InputBinding_IsAxis(b);
    // The curve blends the value with its cube. With v = 32768, a curve of 100 gives 8192 and one
    // of 50 gives (50 * 32768 + 50 * 8192) / 100 = 20480; full deflection stays full.
    if (axis && action <= kActionSteerRight && profile->steeringCurve != 0) {
      const int64_t k = profile->steeringCurve;
      const int64_t c3 = (((static_cast<int64_t>(v) * v) >> 16) * v) / 65536;
      v = static_cast<int32_t>(((100 - k) * v + k * c3) / 100);
    }
    if (axis && v > 16384 && axisActive) *axisActive = 1;
    if (!axis && v != 0 && digitalActive) *digitalActive = 1;
    best = std::max(best, v);
  }
  return best;
}

void Input_EvaluateProfile(PlayerInputState* state, int player, InputDevice* device, ControlsProfile* profile,
                           ActionPollFlags* flags, int firstAction) {
  uint8_t* latch = device ? device->holdLatch[player] : profile->holdLatch[player];
  // On a player's first poll of an unprimed device, inputs already held are latched without
  // counting as fresh presses.
  const bool suppress = device && !device->primed[player];
  for (int a = firstAction; a < kInputActionCount; ++a) {
    uint8_t axisActive = 0, digitalActive = 0;
    const int32_t v = Input_EvaluateAction(device, profile, a, &axisActive, &digitalActive);
    state->values[a] = std::max(state->values[a], v);
    // Two thresholds keep a wavering input from pressing repeatedly: the latch is set above 16384,
    // released at 8191 or below, and keeps its state in between.
    if (v > 16384) {
      const bool fresh = !latch[a] && !suppress;
      latch[a] = 1;
      if (fresh) {
        if (device) {
          device->used = 1;
          state->lastDevice = device;
          if (a <= kActionSteerRight) state->steeringDevice = device;
        }
        if (!flags->firstFreshProfile) flags->firstFreshProfile = profile;
      }
    } else if (v <= 8191) {
      latch[a] = 0;
    }
    if (a <= kActionBrake) {
      // Steering and pedals form separate groups, so each gets its own analogue or digital mode.
      const int g = a < 2 ? 0 : 1;
      if (device && HasAxisBinding(profile, a)) flags->axisBound[g] = 1;
      flags->axisActive[g] |= axisActive;
      flags->digitalActive[g] |= digitalActive;
    }
  }
  if (device) device->primed[player] = 1;
}

// Rebuilds both players' values from zero on each poll, while latches, remembered devices and
// modes carry over. With one player, both keyboard profiles and each usable device feed player 0.
void Input_EvaluatePlayers() {
  ControlsProfile* fresh[2] = {};
  for (int p = 0; p < 2; ++p) {
    PlayerInputState& st = gsInputDevices.players[p];
    std::fill(std::begin(st.values), std::end(st.values), 0);
    ActionPollFlags flags;
    for (ControlsProfile& prof : Controls_GetProfiles()) {
      const bool feeds = (prof.name == "keyboard" && p == 0) ||
                         (prof.name == "keyboard2" && (p == 1 || gsInputDevices.playerCount == 1));
      if (feeds) Input_EvaluateProfile(&st, p, nullptr, &prof, &flags, 0);
    }
    for (InputDevice& d : gsInputDevices.devices) {
      if (d.kind != 2 || !d.instanceId || !d.profile) continue;
      if (InputDevice_GetPlayer(&d) != p && !(p == 0 && gsInputDevices.playerCount == 1)) continue;
      // A disabled profile still feeds the actions from kActionMenuLeft on while it is the
      // selected menu profile.
      if (d.profile->enabled)
        Input_EvaluateProfile(&st, p, &d, d.profile, &flags, 0);
      else if (d.profile == gsInputDevices.menuProfile)
        Input_EvaluateProfile(&st, p, &d, d.profile, &flags, kActionMenuLeft);
    }
    if (gsInputDevices.pauseFrames[p] > 0) {
      st.values[kActionPause] = kFull;
      --gsInputDevices.pauseFrames[p];
    }
    DecideMode(flags.axisActive[0], flags.digitalActive[0], flags.axisBound[0], &st.analogSteering,
               &st.steeringModeSet);
    DecideMode(flags.axisActive[1], flags.digitalActive[1], flags.axisBound[1], &st.analogPedals, &st.pedalModeSet);
    fresh[p] = flags.firstFreshProfile;
  }
  // Player 0's fresh profile takes precedence; without a fresh press the earlier name stays.
  if (ControlsProfile* f = fresh[0] ? fresh[0] : fresh[1]) gsInputDevices.lastUsedProfileName = f->name;
}

int32_t Input_GetActionValue(int player, int action) {
  if (gsInputDevices.suspended.load() || player < 0 || player > 1 || action < 0 || action >= kInputActionCount) return 0;
  return gsInputDevices.players[player].values[action];
}

int Input_IsSteeringAnalog(int player) {
  return player >= 0 && player <= 1 ? gsInputDevices.players[player].analogSteering : 0;
}
int Input_ArePedalsAnalog(int player) {
  return player >= 0 && player <= 1 ? gsInputDevices.players[player].analogPedals : 0;
}

int Input_HasAnalogSteeringDevice(int player) {
  if (player < 0 || player > 1) return 0;
  const InputDevice* d = gsInputDevices.players[player].steeringDevice;
  if (!InputDevice_Serves(d, player)) {
    d = nullptr;
    for (const InputDevice& r : gsInputDevices.devices)
      if (InputDevice_Serves(&r, player) && HasSteeringAxis(r.profile)) {
        d = &r;
        break;
      }
  }
  return d && d->gamepad && !d->isWheel ? 1 : 0;
}

InputDevice* Input_GetPlayerDevice(int player) {
  if (player < 0 || player > 1) return nullptr;
  PlayerInputState& st = gsInputDevices.players[player];
  if (InputDevice_Serves(st.steeringDevice, player)) return st.steeringDevice;
  if (InputDevice_Serves(st.lastDevice, player) && ControlsProfile_HasSteering(st.lastDevice->profile))
    return st.lastDevice;
  return nullptr;
}

InputDevice* Input_FindFeedbackDevice(int player) {
  if (player < 0 || player > 1) return nullptr;
  // A known player device without feedback ends the search with null, so effects do not move to
  // some other device.
  if (InputDevice* d = Input_GetPlayerDevice(player)) return HasFeedback(d) ? d : nullptr;
  InputDevice* best = nullptr;
  int bestRank = 0;
  for (InputDevice& d : gsInputDevices.devices) {
    if (!InputDevice_Serves(&d, player) || !HasFeedback(&d)) continue;
    // Steering bindings outweigh the kind of feedback: a rumble pad that steers ranks 1 + 4 = 5
    // and beats a haptic wheel that does not, at 3. Ties go to the lower sequence.
    int rank = !d.haptic ? 1 : d.isWheel ? 3 : 2;
    if (ControlsProfile_HasSteering(d.profile)) rank += 4;
    if (rank > bestRank || (rank == bestRank && d.sequence < best->sequence)) {
      best = &d;
      bestRank = rank;
    }
  }
  return best;
}

InputDevice* Input_WatchRumbleDevice(int player) {
  if (player < 0 || player > 1) return nullptr;
  InputDevice* d = Input_FindFeedbackDevice(player);
  gsInputDevices.watchedFeedbackDevice[player] = d;
  gsInputDevices.watchFeedback[player] = 1;
  return d;
}

// 32768 stands for 100 percent: force 50 gives 16384, and anything above 200 is held at 65536.
int32_t Input_GetForceScale(int player) {
  const InputDevice* d = player >= 0 && player <= 1 ? Input_FindFeedbackDevice(player) : nullptr;
  if (!d || !d->profile) return 32768;
  if (d->profile->force > 200) return 65536;
  return 32768 * d->profile->force / 100;
}

void Input_Rumble(int player, int32_t low, int32_t high) {
  if (player < 0 || player > 1) return;
  const uint64_t now = Host_GetTicks();
  const InputDevice* target = Input_GetPlayerDevice(player);
  for (InputDevice& d : gsInputDevices.devices) {
    if (!InputDevice_Serves(&d, player) || !d.hasRumble || (target && &d != target)) continue;
    const int64_t r = d.profile->rumble;
    // The divisor is 65536 times 100 percent: low = 32768 at rumble 50 gives 16383.
    const uint16_t lo = static_cast<uint16_t>(std::clamp<int64_t>(low, 0, kFull) * 65535 * r / 6553600);
    const uint16_t hi = static_cast<uint16_t>(std::clamp<int64_t>(high, 0, kFull) * 65535 * r / 6553600);
    const bool changed = std::abs(lo - d.rumbleLow) > 1024 || std::abs(hi - d.rumbleHigh) > 1024 ||
                         ((lo == 0) != (d.rumbleLow == 0)) || ((hi == 0) != (d.rumbleHigh == 0));
    // Each command lasts 250 ms, so a steady rumble is sent again after 125 ms, before it runs
    // out. This needs the caller to keep calling.
    const bool refresh = (lo || hi) && now - d.rumbleTime >= 125;
    if (changed || refresh) {
      SDL_RumbleGamepad(d.gamepad, lo, hi, 250);
      d.rumbleLow = lo;
      d.rumbleHigh = hi;
      d.rumbleTime = now;
    }
  }
}

int Input_SetSuspended(int flag) { return gsInputDevices.suspended.exchange(flag != 0 ? 1 : 0); }
int Input_IsSuspended() { return gsInputDevices.suspended.load(); }

int Input_GetKeyboardState(uint8_t* out) {
  std::fill(out, out + 256, 0);
  if (gsInputDevices.suspended.load()) return 1;
  int count = 0;
  const bool* state = Input_ReadKeyboard(&count);
  if (!state) return 1;
  // Latches of released keys are dropped first, so the loop below sees the current state.
  for (int sc = 0; sc < std::min(count, 512); ++sc)
    if (gsInputDevices.keyLatch[sc] && !state[sc]) gsInputDevices.keyLatch[sc] = 0;
  for (int sc = 0; sc < count; ++sc) {
    if (!Input_KeyFree(state, count, sc)) continue;
    const int k = Key_FromScancode(sc);
    if (k != 0) out[k] = 128;
  }
  return 1;
}

int Input_IsKeyDown(int gameKey) {
  if (gsInputDevices.suspended.load()) return 0;
  const int sc = Key_ToScancode(gameKey);
  int count = 0;
  const bool* state = Input_ReadKeyboard(&count);
  // Reads the raw state without consulting the latches, unlike Input_GetKeyboardState.
  return sc != 0 && state && sc < count && state[sc] ? 1 : 0;
}

void Input_GetKeyRepeat(int32_t* delay, int32_t* interval) {
  if (delay) *delay = Config_GetInt("input.key_repeat_delay");
  if (interval) *interval = Config_GetInt("input.key_repeat_interval");
}
