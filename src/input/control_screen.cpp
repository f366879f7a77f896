// What the controls screens need of the input layer: the profile list they show, names
// of profiles and bindings, settings, the force test and capturing a new binding.
#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdlib>

#include "host/host.h"
#include "input/input_internal.h"

namespace {

constexpr uint64_t kCaptureTimeoutMs = 10000;

// The index that the screens pass in is a position in this list: the keyboards, the shared gamepad
// profile if an attached device uses it, then each attached device's own profile once. The list is
// rebuilt on each call, so an index can mean another profile after a device comes or goes.
std::vector<ControlsProfile*> MenuList() {
  Controls_GetProfiles();
  std::vector<ControlsProfile*> list;
  for (const char* n : {"keyboard", "keyboard2"})
    if (ControlsProfile* p = Controls_FindProfile(n)) list.push_back(p);
  ControlsProfile* pad = Controls_FindProfile("gamepad");
  for (const InputDevice& d : gsInputDevices.devices)
    if (pad && d.instanceId && d.profile == pad) {
      list.push_back(pad);
      break;
    }
  for (const InputDevice& d : gsInputDevices.devices)
    if (d.instanceId && d.profile && d.profile->name.rfind("device ", 0) == 0 &&
        std::find(list.begin(), list.end(), d.profile) == list.end())
      list.push_back(d.profile);
  return list;
}

ControlsProfile* MenuProfile(int index) {
  const auto list = MenuList();
  return index >= 0 && static_cast<size_t>(index) < list.size() ? list[index] : nullptr;
}

bool IsKeyboardProfile(const ControlsProfile* p) { return p->name == "keyboard" || p->name == "keyboard2"; }

std::vector<InputDevice*> DevicesOf(const ControlsProfile* p) {
  std::vector<InputDevice*> out;
  for (InputDevice& d : gsInputDevices.devices)
    if (d.instanceId && d.profile == p) out.push_back(&d);
  return out;
}

// The first attached gamepad decides for the whole screen. The result, 0 to 2, is a column in the
// button and trigger name tables.
int GamepadStyle() {
  for (const InputDevice& d : gsInputDevices.devices) {
    if (!d.instanceId || !d.gamepad) continue;
    switch (SDL_GetGamepadType(d.gamepad)) {
      case SDL_GAMEPAD_TYPE_PS3:
      case SDL_GAMEPAD_TYPE_PS4:
      case SDL_GAMEPAD_TYPE_PS5:
        return 1;
      case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_PRO:
      case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_LEFT:
      case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT:
      case SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_PAIR:
        return 2;
      default:
        return 0;
    }
  }
  return 0;
}

// Code points below 256 as that byte, every other one as "?".
std::string ToSingleBytes(const char* utf8) {
  std::string out;
  const char* p = utf8 ? utf8 : "";
  while (*p) {
    const Uint32 cp = SDL_StepUTF8(&p, nullptr);
    if (cp == 0) break;
    out += cp < 256 ? static_cast<char>(cp) : '?';
  }
  return out;
}

// The style indexes the trigger table unchecked, so it must be 0 to 2. Joystick buttons and axes
// are shown counting from one: axis 2 with detail 0 reads "Axis 3-", and a whole-range detail gets
// no sign.
std::string BindingText(const InputBinding& b, int style) {
  static const char* const kStick[4][2] = {
      {"LS Left", "LS Right"}, {"LS Up", "LS Down"}, {"RS Left", "RS Right"}, {"RS Up", "RS Down"}};
  static const char* const kTriggers[2][3] = {{"LT", "L2", "ZL"}, {"RT", "R2", "ZR"}};
  switch (b.kind) {
    case kBindKey:
      // Going through the key code names the key by the current keyboard layout, not by its
      // position.
      return ToSingleBytes(
          SDL_GetKeyName(SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(b.index), SDL_KMOD_NONE, false)));
    case kBindPadButton:
      return Controls_GetGamepadButtonName(b.index, style);
    case kBindPadAxis:
      if (b.index >= 0 && b.index < 4) return kStick[b.index][b.detail == 0 ? 0 : 1];
      return kTriggers[b.index == 4 ? 0 : 1][style];
    case kBindJoyButton:
      return "Button " + std::to_string(b.index + 1);
    case kBindJoyAxis:
      return "Axis " + std::to_string(b.index + 1) + (b.detail == 0 ? "-" : b.detail == 1 ? "+" : "");
    case kBindHat:
      return std::string("Hat ") + (b.detail == 1 ? "Up" : b.detail == 4 ? "Down" : b.detail == 8 ? "Left" : "Right");
    default:
      return "";
  }
}

// A null profile marks that no capture is running; the other fields stay until the next begin
// resets them.
void EndCapture() { gsInputDevices.capture.profile = nullptr; }

bool AnyKeyFree(const bool* keys, int n) {
  for (int sc = 1; sc < n; ++sc)
    if (Input_KeyFree(keys, n, sc)) return true;
  return false;
}

bool AnyGamepadHolds(SDL_GamepadButton button) {
  for (const InputDevice& d : gsInputDevices.devices)
    if (d.instanceId && d.gamepad && SDL_GetGamepadButton(d.gamepad, button)) return true;
  return false;
}

// Axis positions at the start of a capture. Later movement is measured against them, so a trigger
// or pedal resting at one end is not taken for input.
std::vector<int16_t> Baseline(const InputDevice* d, bool gamepadProfile) {
  std::vector<int16_t> out;
  if (gamepadProfile) {
    for (int a = 0; a < 6; ++a) out.push_back(SDL_GetGamepadAxis(d->gamepad, static_cast<SDL_GamepadAxis>(a)));
  } else {
    for (int a = 0; a < SDL_GetNumJoystickAxes(d->joystick); ++a) out.push_back(SDL_GetJoystickAxis(d->joystick, a));
  }
  return out;
}

// The erase test of an armed capture: 1 when Delete or Backspace cleared the action.
bool EraseTest(const bool* keys, int n) {
  BindingCapture& c = gsInputDevices.capture;
  if (!Input_KeyFree(keys, n, SDL_SCANCODE_DELETE) && !Input_KeyFree(keys, n, SDL_SCANCODE_BACKSPACE)) return false;
  if (!c.profile->bindings[c.action].empty()) c.profile->bindings[c.action].clear();
  Controls_UnprimeDevices(c.profile);
  Controls_MarkChanged();
  EndCapture();
  return true;
}

// EndCapture comes last because it clears the profile pointer that the two calls before it use.
// Controls_PollCapture passes the 1 on as its finished result.
int Store(const InputBinding& b) {
  BindingCapture& c = gsInputDevices.capture;
  Controls_StoreCapture(c.profile, c.action, b);
  Controls_UnprimeDevices(c.profile);
  EndCapture();
  return 1;
}

}  // namespace

// Paddle and numbered names are written to one static buffer, so such a result holds only until
// the next call that fills it. Face names go by position: button 0 is A, Cross or B depending on
// the style.
const char* Controls_GetGamepadButtonName(int button, int style) {
  static const char* const kFaces[11][3] = {
      {"A", "Cross", "B"},     {"B", "Circle", "A"},   {"X", "Square", "Y"}, {"Y", "Triangle", "X"},
      {"Back", "Share", "-"},  {"Guide", "PS", "Home"}, {"Start", "Options", "+"}, {"LS", "L3", "LS"},
      {"RS", "R3", "RS"},      {"LB", "L1", "L"},       {"RB", "R1", "R"},
  };
  static const char* const kDpad[4] = {"D-pad Up", "D-pad Down", "D-pad Left", "D-pad Right"};
  static const char* const kMisc[3] = {"Share", "Mic", "Capture"};
  static char text[32];
  style = style < 0 || style > 2 ? 0 : style;
  if (button >= 0 && button <= 10) return kFaces[button][style];
  if (button >= 11 && button <= 14) return kDpad[button - 11];
  if (button == 15) return kMisc[style];
  if (button >= 16 && button <= 19) {
    SDL_snprintf(text, sizeof text, "Paddle %d", button - 15);
    return text;
  }
  if (button == 20) return "Touchpad";
  SDL_snprintf(text, sizeof text, "Button %d", button);
  return text;
}

// After a change of bindings, an input still held down could look like a new press. Clearing
// primed makes the next Input_EvaluateProfile latch it without reporting it as fresh.
void Controls_UnprimeDevices(const ControlsProfile* profile) {
  for (InputDevice& d : gsInputDevices.devices)
    if (d.profile == profile) d.primed[0] = d.primed[1] = 0;
}

int Controls_CountMenuProfiles() { return static_cast<int>(MenuList().size()); }

int Controls_GetMenuProfileKind(int index) {
  const ControlsProfile* p = MenuProfile(index);
  if (!p || p->name == "keyboard") return 0;
  if (p->name == "keyboard2") return 1;
  if (p->name == "gamepad") return 2;
  return 3;
}

// The pointer refers to a static string that the next call overwrites. An attached device's name
// is preferred; without one, the name stored in the profile is used.
const char* Controls_GetMenuProfileName(int index) {
  static std::string text;
  text.clear();
  const ControlsProfile* p = MenuProfile(index);
  if (!p) return "";
  const std::vector<InputDevice*> devices = DevicesOf(p);
  text = ToSingleBytes(devices.empty() ? p->deviceName.c_str() : devices[0]->name.c_str());
  return text.c_str();
}

int Controls_FindActiveMenuProfile() {
  const auto list = MenuList();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i]->name == gsInputDevices.lastUsedProfileName) return static_cast<int>(i);
  return -1;
}

// A disabled profile selected here still feeds the menu actions in Input_EvaluatePlayers. A
// negative index clears the selection.
void Controls_SelectMenuProfile(int index) { gsInputDevices.menuProfile = index < 0 ? nullptr : MenuProfile(index); }

int Controls_GetProfileSetting(int index, int setting) {
  const ControlsProfile* p = MenuProfile(index);
  if (!p) return 0;
  switch (setting) {
    case 0: return p->deadzone;
    case 1: return p->steeringCurve;
    case 3: return static_cast<int>(p->player);
    case 4: return p->enabled;
    case 5: return p->force;
    // Numbers without a case of their own read the rumble strength, and the setter treats them
    // alike.
    default: return p->rumble;
  }
}

void Controls_SetProfileSetting(int index, int setting, int value) {
  ControlsProfile* p = MenuProfile(index);
  if (!p || Controls_GetProfileSetting(index, setting) == value) return;
  switch (setting) {
    case 0:
      p->deadzone = std::clamp(value, 0, 99);
      p->explicitSettings |= kExplicitDeadzone;
      break;
    case 1:
      p->steeringCurve = std::clamp(value, 0, 100);
      p->explicitSettings |= kExplicitCurve;
      break;
    case 5:
      p->force = std::clamp(value, 0, 200);
      p->explicitSettings |= kExplicitForce;
      Controls_PlayForceTest(index);
      break;
    case 3:
    case 4:
      // Player and enabled can be changed only on profiles of single devices; the others leave
      // here without marking a change.
      if (p->name.rfind("device ", 0) != 0) return;
      if (setting == 3)
        p->player = static_cast<uint32_t>(std::clamp(value, 0, 2));
      else
        p->enabled = value != 0;
      Controls_UnprimeDevices(p);
      break;
    default:
      p->rumble = std::clamp(value, 0, 100);
      p->explicitSettings |= kExplicitRumble;
      Controls_PlayForceTest(index);
      break;
  }
  Controls_MarkChanged();
}

int Controls_HasForceFeedback(int index) {
  const ControlsProfile* p = MenuProfile(index);
  if (!p) return 0;
  for (const InputDevice* d : DevicesOf(p))
    if (d->haptic) return 1;
  return 0;
}

void Controls_PlayForceTest(int index) {
  const ControlsProfile* p = MenuProfile(index);
  if (!p) return;
  std::vector<InputDevice*> candidates;
  for (InputDevice* d : DevicesOf(p))
    if (d->haptic || d->hasRumble) candidates.push_back(d);
  if (candidates.empty()) return;
  InputDevice* last = gsInputDevices.players[0].lastDevice;
  // Player 0's last used device is preferred when it has this profile and some feedback. The
  // pointer is only compared with the current candidates, so an outdated one is not followed.
  InputDevice* d = std::find(candidates.begin(), candidates.end(), last) != candidates.end() ? last : candidates[0];
  if (d->haptic) {
    // Force 100 gives 16384. At 200 the product would be 32768, one more than int16_t holds, so
    // that case is set apart.
    const int16_t level = p->force >= 200 ? 32767 : static_cast<int16_t>(p->force * 16384 / 100);
    SDL_HapticEffect e;
    SDL_zero(e);
    SDL_HapticDirection dir;
    SDL_zero(dir);
    dir.type = SDL_HAPTIC_CARTESIAN;
    dir.dir[0] = 1;
    if (d->hapticFeatures & SDL_HAPTIC_SINE) {
      e.type = SDL_HAPTIC_SINE;
      e.periodic.type = SDL_HAPTIC_SINE;
      e.periodic.direction = dir;
      e.periodic.length = 900;
      e.periodic.period = 300;
      e.periodic.magnitude = level;
    } else if (d->hapticFeatures & SDL_HAPTIC_CONSTANT) {
      e.type = SDL_HAPTIC_CONSTANT;
      e.constant.type = SDL_HAPTIC_CONSTANT;
      e.constant.direction = dir;
      e.constant.length = 400;
      e.constant.level = level;
      e.constant.fade_length = 200;
    } else {
      return;
    }
    HapticPort* port = Input_GetHapticPort();
    // One test effect per device is kept and reused. If it cannot be updated, it is destroyed and
    // -1 leads to the creation below.
    if (d->testEffect >= 0 && !port->UpdateEffect(d->haptic, d->testEffect, e)) {
      port->DestroyEffect(d->haptic, d->testEffect);
      d->testEffect = -1;
    }
    if (d->testEffect < 0) d->testEffect = port->CreateEffect(d->haptic, e);
    if (d->testEffect < 0 || !port->RunEffect(d->haptic, d->testEffect, 1))
      Log_Print("force feedback: %s cannot play a test: %s", d->name.c_str(), SDL_GetError());
    if (d->testEffect < 0) d->testEffect = -1;
    return;
  }
  const Uint16 strength = static_cast<Uint16>(p->rumble * 49152 / 100);
  SDL_RumbleGamepad(d->gamepad, strength, strength, 300);
  // Input_Rumble compares against these levels; with zero recorded, its next nonzero request
  // counts as a change and is sent at once.
  d->rumbleLow = d->rumbleHigh = 0;
}

// Player and enabled are carried over the reset, so the device stays with its player. The first
// attached device's joystick, or null if there is none, is handed to the reset.
void Controls_ResetProfile(int index) {
  ControlsProfile* p = MenuProfile(index);
  if (!p) return;
  const uint32_t player = p->player;
  const uint8_t enabled = p->enabled;
  const std::vector<InputDevice*> devices = DevicesOf(p);
  ControlsProfile_Reset(p, devices.empty() ? nullptr : devices[0]->joystick);
  p->player = player;
  p->enabled = enabled;
  Controls_UnprimeDevices(p);
  Controls_MarkChanged();
}

// The capture and the menu selection hold profile pointers, so they are dropped before the load,
// and the devices fetch theirs again after it. Detached devices get none, and unpriming keeps held
// inputs from counting as fresh.
void Controls_Reload() {
  gsInputDevices.capture = BindingCapture{};
  gsInputDevices.menuProfile = nullptr;
  Controls_Load();
  for (InputDevice& d : gsInputDevices.devices) {
    if (d.kind != 2) continue;
    d.profile = d.instanceId ? Controls_GetDeviceProfile(d.joystick, d.gamepad != nullptr, nullptr) : nullptr;
    d.primed[0] = d.primed[1] = 0;
  }
}

// A bad index or action leaves an empty string, and a text longer than the buffer is cut to fit.
void Controls_GetBindingText(int index, int action, char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  buffer[0] = 0;
  const ControlsProfile* p = MenuProfile(index);
  if (!p || action < 0 || action >= kInputActionCount) return;
  const int style = GamepadStyle();
  std::string text;
  for (size_t i = 0; i < p->bindings[action].size(); ++i) {
    if (i) text += " / ";
    text += BindingText(p->bindings[action][i], style);
  }
  SDL_strlcpy(buffer, text.c_str(), size);
}

// Live level from 0 to 65536. It evaluates the bindings directly, so hold latches, player values
// and input modes stay untouched, and a disabled profile shows its level too. The strongest device
// sharing the profile wins.
int32_t Controls_GetActionLevel(int index, int action) {
  const ControlsProfile* p = MenuProfile(index);
  if (!p || action < 0 || action >= kInputActionCount) return 0;
  if (IsKeyboardProfile(p)) return Input_EvaluateAction(nullptr, p, action, nullptr, nullptr);
  int32_t best = 0;
  for (const InputDevice* d : DevicesOf(p)) best = std::max(best, Input_EvaluateAction(d, p, action, nullptr, nullptr));
  return best;
}

void Controls_ClearBinding(int index, int action) {
  ControlsProfile* p = MenuProfile(index);
  if (!p || action < 0 || action >= kInputActionCount || p->bindings[action].empty()) return;
  p->bindings[action].clear();
  Controls_UnprimeDevices(p);
  Controls_MarkChanged();
}

int Controls_IsClearPressed() { return gsInputDevices.erasePressed; }

const char* Controls_GetClearButtonName() {
  for (const InputDevice& d : gsInputDevices.devices)
    if (d.instanceId && d.gamepad) return Controls_GetGamepadButtonName(SDL_GAMEPAD_BUTTON_WEST, GamepadStyle());
  return nullptr;
}

// Makes the binding the only input of the action. Another action up to kActionPause that already
// has it gets the first old binding in exchange, or just loses it if there was none. If action 2
// has key A and action 3 has key B, giving B to action 2 leaves A on action 3.
void ControlsProfile_SetBinding(ControlsProfile* profile, int action, const InputBinding& binding) {
  const std::vector<InputBinding> old = profile->bindings[action];
  for (int a = 0; a <= kActionPause; ++a) {
    if (a == action) continue;
    auto& list = profile->bindings[a];
    auto it = std::find(list.begin(), list.end(), binding);
    if (it == list.end()) continue;
    if (old.empty())
      list.erase(it);
    else
      *it = old[0];  // the two actions swap that input
  }
  profile->bindings[action] = {binding};
  Controls_MarkChanged();
}

void Controls_StoreCapture(ControlsProfile* profile, int action, const InputBinding& binding) {
  ControlsProfile_SetBinding(profile, action, binding);
  // Half an axis bound to one steering direction gives the other direction the opposite half: axis
  // 0 with detail 1 on steer right puts axis 0 with detail 0 on steer left. Triggers and
  // whole-range axes have no opposite half and are left out.
  const bool halfAxis = (binding.kind == kBindJoyAxis || (binding.kind == kBindPadAxis && binding.index < 4)) &&
                        (binding.detail == 0 || binding.detail == 1);
  if (halfAxis && action <= kActionSteerRight) {
    InputBinding other = binding;
    other.detail = 1 - binding.detail;
    ControlsProfile_SetBinding(profile, action == kActionSteerLeft ? kActionSteerRight : kActionSteerLeft, other);
  }
}

// Reports the first input found, with buttons before hats and hats before axes. An axis must have
// moved at least 16384 from its baseline, which has to come from the same device and the same kind
// of profile.
bool Controls_DetectInput(const InputDevice* d, const std::vector<int16_t>& baseline, bool gamepadProfile,
                          InputBinding* out) {
  if (gamepadProfile) {
    if (!d->gamepad) return false;
    for (int b = 0; b <= 25; ++b)
      if (SDL_GetGamepadButton(d->gamepad, static_cast<SDL_GamepadButton>(b))) {
        *out = {kBindPadButton, b, 0};
        return true;
      }
    for (int a = 0; a < 6 && static_cast<size_t>(a) < baseline.size(); ++a) {
      const int v = SDL_GetGamepadAxis(d->gamepad, static_cast<SDL_GamepadAxis>(a));
      // Triggers get detail 1 whichever way they moved; for a stick, the sign of the current
      // position picks the half.
      if (std::abs(v - baseline[a]) >= 16384) {
        *out = {kBindPadAxis, a, (a >= 4 || v > 0) ? 1 : 0};
        return true;
      }
    }
    return false;
  }
  SDL_Joystick* j = d->joystick;
  for (int b = 0; b < SDL_GetNumJoystickButtons(j); ++b)
    if (SDL_GetJoystickButton(j, b)) {
      *out = {kBindJoyButton, b, 0};
      return true;
    }
  for (int h = 0; h < SDL_GetNumJoystickHats(j); ++h) {
    const Uint8 v = SDL_GetJoystickHat(j, h);
    // A diagonal sets two bits, and the first in this order wins: a hat value of 3 binds bit 1.
    for (int bit : {1, 2, 4, 8})
      if (v & bit) {
        *out = {kBindHat, h, bit};
        return true;
      }
  }
  const int axes = std::min<int>(SDL_GetNumJoystickAxes(j), static_cast<int>(baseline.size()));
  for (int a = 0; a < axes; ++a) {
    const int v = SDL_GetJoystickAxis(j, a);
    if (std::abs(v - baseline[a]) < 16384) continue;
    // A known rest position decides which range to bind. Otherwise the baseline is the hint: near
    // either end, the whole range from that end is used. An axis of unknown rest that starts at
    // -32768 and moves to 5000 gets detail 2, which JoyFraction then reads as 37768.
    const int rest = static_cast<size_t>(a) < d->axisRest.size() ? d->axisRest[a] : 0;
    int detail;
    if (rest == 3)
      detail = 3;
    else if (rest == 2)
      detail = 2;
    else if (rest == 1)
      detail = v > baseline[a] ? 1 : 0;
    else if (baseline[a] <= -24000)
      detail = 2;
    else if (baseline[a] >= 24000)
      detail = 3;
    else
      detail = v > baseline[a] ? 1 : 0;
    *out = {kBindJoyAxis, a, detail};
    return true;
  }
  return false;
}

// An index without a profile leaves c.profile null, and the next poll then reports -1. Keyboard
// profiles need no baselines.
void Controls_BeginCapture(int index, int action) {
  BindingCapture& c = gsInputDevices.capture;
  c = BindingCapture{};
  c.profile = MenuProfile(index);
  c.action = action;
  c.startTime = Host_GetTicks();
  if (!c.profile || IsKeyboardProfile(c.profile)) return;
  const bool pad = c.profile->name == "gamepad";
  for (const InputDevice* d : DevicesOf(c.profile)) c.baselines.push_back(Baseline(d, pad));
}

// Meant to be polled while it returns 0: 1 means stored or erased, kCaptureCancelled means given
// up, and -1 means no valid capture was running. It first waits until nothing it watches is held,
// so the press that opened the capture is not bound, and accepts input from the poll after that.
int Controls_PollCapture() {
  BindingCapture& c = gsInputDevices.capture;
  if (!c.profile || c.action < 0 || c.action >= kInputActionCount) {
    EndCapture();
    return -1;
  }
  int n = 0;
  const bool* keys = Input_ReadKeyboard(&n);
  const std::vector<InputDevice*> devices = DevicesOf(c.profile);
  if (Host_GetTicks() - c.startTime > kCaptureTimeoutMs) {
    EndCapture();
    return kCaptureCancelled;
  }
  if (IsKeyboardProfile(c.profile)) {
    if (!c.armed) {
      c.armed = !(AnyKeyFree(keys, n) || AnyGamepadHolds(SDL_GAMEPAD_BUTTON_SOUTH));
      return 0;
    }
    if (EraseTest(keys, n)) return 1;
    for (int sc = 1; sc < n; ++sc)
      if (Input_KeyFree(keys, n, sc)) return Store({kBindKey, sc, 0});
    // Escape is an ordinary key to bind here, so cancelling is left to a gamepad's east button and
    // the timeout.
    if (AnyGamepadHolds(SDL_GAMEPAD_BUTTON_EAST)) {
      EndCapture();
      return kCaptureCancelled;
    }
    return 0;
  }
  // A changed number of devices means the baselines no longer pair up with them by position, and
  // the loops below could index past the end.
  if (Input_KeyFree(keys, n, SDL_SCANCODE_ESCAPE) || devices.size() != c.baselines.size()) {
    EndCapture();
    return kCaptureCancelled;
  }
  const bool pad = c.profile->name == "gamepad";
  InputBinding found{};
  if (!c.armed) {
    bool held = false;
    // The binding found here is discarded; it only shows that something is still held.
    for (size_t i = 0; i < devices.size() && !held; ++i) held = Controls_DetectInput(devices[i], c.baselines[i], pad, &found);
    c.armed = !held;
    return 0;
  }
  if (EraseTest(keys, n)) return 1;
  for (size_t i = 0; i < devices.size(); ++i)
    if (Controls_DetectInput(devices[i], c.baselines[i], pad, &found)) return Store(found);
  return 0;
}
