// Controls profiles: the built-ins with their default bindings, the per-model profiles
// made from where a new device's axes rest, and the import of the old key numbers.
#include <SDL3/SDL.h>

#include <cstring>
#include <memory>

#include "host/host.h"
#include "input/input_internal.h"

namespace {

// Turns tables of binding texts and the resting positions of a device's axes into profiles in the
// shared list. A device is looked up by a name made from its GUID; a gamepad without such a
// profile shares the "gamepad" one, and another device gets a new profile, copied from "joystick"
// and then fitted to its axes. Resetting takes the same two roads: a built-in name goes back to
// its texts, another name back to the axes.
constexpr const char* kActionNames[kInputActionCount] = {
    "steer_left", "steer_right", "throttle",   "brake",     "handbrake",  "shift_up",
    "shift_down", "camera",      "look_back",  "pause",     "menu_left",  "menu_right",
    "menu_up",    "menu_down",   "menu_confirm", "menu_back",
};

struct BuiltIn {
  const char* name;
  // One text per action, in the order of kActionNames: the third text of "keyboard", "Up", is the
  // throttle.
  const char* texts[kInputActionCount];
};

// "keyboard" has to stay first, because the fallback profile is built from entry 0.
const BuiltIn kBuiltIns[] = {
    {"keyboard",
     {"Left", "Right", "Up", "Down", "Space", "]", "[", "C", "R", "Escape", "Left", "Right", "Up", "Down",
      "Return | Keypad Enter", "Escape"}},
    {"keyboard2",
     {"Keypad 4", "Keypad 6", "Keypad 8", "Keypad 2", "Keypad 3", "PageUp", "PageDown", "Keypad 9", "Keypad 7",
      "Escape", "Left", "Right", "Up", "Down", "Return | Keypad Enter", "Escape"}},
    {"gamepad",
     {"leftx-", "leftx+", "righttrigger", "lefttrigger", "a", "rightshoulder", "leftshoulder", "y", "b",
      "start | back", "dpleft | leftx-", "dpright | leftx+", "dpup | lefty-", "dpdown | lefty+", "a", "b"}},
    {"joystick",
     {"axis0-", "axis0+", "axis1-", "axis1+", "button0", "button1", "button2", "button3", "button4", "button5",
      "hat0left | axis0-", "hat0right | axis0+", "hat0up | axis1-", "hat0down | axis1+", "button0", "button1"}},
};

const BuiltIn* FindBuiltIn(const std::string& name) {
  for (const BuiltIn& b : kBuiltIns)
    if (name == b.name) return &b;
  return nullptr;
}

std::unique_ptr<ControlsProfile> gpFallbackProfile;

// Fills in the settings whose bit in explicitSettings is clear and leaves the others alone. A
// wheel with just the deadzone bit set keeps its deadzone and gets saturation 100, curve 0, rumble
// 100 and force 100.
void SetDeviceDefaults(ControlsProfile* p, bool wheel) {
  if (!(p->explicitSettings & kExplicitDeadzone)) p->deadzone = wheel ? 0 : 2;
  if (!(p->explicitSettings & kExplicitSaturation)) p->saturation = p->name == "gamepad" ? 95 : 100;
  if (!(p->explicitSettings & kExplicitCurve)) p->steeringCurve = 0;
  if (!(p->explicitSettings & kExplicitRumble)) p->rumble = 100;
  if (!(p->explicitSettings & kExplicitForce)) p->force = 100;
}

bool IsWheel(SDL_Joystick* joystick) { return joystick && SDL_GetJoystickType(joystick) == SDL_JOYSTICK_TYPE_WHEEL; }

std::string GuidText(SDL_Joystick* joystick) {
  // A GUID is written as 32 hex digits, plus the terminator.
  char text[33] = {};
  SDL_GUIDToString(SDL_GetJoystickGUID(joystick), text, sizeof text);
  return text;
}

void RemoveJoystickAxes(std::vector<InputBinding>* list) {
  std::erase_if(*list, [](const InputBinding& b) { return b.kind == kBindJoyAxis; });
}

}  // namespace

const char* InputAction_GetName(int action) {
  return action >= 0 && action < kInputActionCount ? kActionNames[action] : nullptr;
}

int InputAction_FromName(const char* name) {
  for (int a = 0; a < kInputActionCount; ++a)
    if (std::strcmp(name, kActionNames[a]) == 0) return a;
  return -1;
}

bool InputBinding_IsAxis(const InputBinding& b) { return b.kind == kBindPadAxis || b.kind == kBindJoyAxis; }

bool ControlsProfile_HasSteering(const ControlsProfile* profile) {
  return profile && (!profile->bindings[kActionSteerLeft].empty() || !profile->bindings[kActionSteerRight].empty());
}

// The pointer leads into the shared deque, so it stays good when further profiles are appended at
// the end.
ControlsProfile* Controls_FindProfile(const char* name) {
  for (ControlsProfile& p : Controls_GetProfiles())
    if (p.name == name) return &p;
  return nullptr;
}

// The profile is wiped before the arguments are read, so name and texts must not point into it.
void ControlsProfile_InitFromStrings(ControlsProfile* profile, const char* name,
                                     const char* const texts[kInputActionCount]) {
  *profile = ControlsProfile{};
  profile->name = name;
  for (int a = 0; a < kInputActionCount; ++a) ControlsProfile_ParseAction(profile, a, texts[a]);
}

void ControlsProfile_Reset(ControlsProfile* profile, SDL_Joystick* joystick) {
  if (!profile) return;
  if (const BuiltIn* b = FindBuiltIn(profile->name)) {
    ControlsProfile fresh;
    ControlsProfile_InitFromStrings(&fresh, b->name, b->texts);
    // The same figures as in SetDeviceDefaults; change both together.
    fresh.saturation = fresh.name == "gamepad" ? 95 : 100;
    *profile = std::move(fresh);
    return;
  }
  // Without its joystick a device profile stays as it is, since its defaults come from the axes.
  if (joystick) ControlsProfile_FromAxes(profile, joystick);
}

// Returns 0 when the resting position is unknown, 1 for an axis resting near the centre, 2 for the
// low end and 3 for the high end. A rest of -24000 gives 2, -23999 gives 1.
// ControlsProfile_FromAxes uses the same limits and puts 2 or 3 into its pedal bindings.
int Controls_GetAxisRest(SDL_Joystick* joystick, int axis) {
  Sint16 state = 0;
  if (!joystick || !SDL_GetJoystickAxisInitialState(joystick, axis, &state)) return 0;
  if (state <= -24000) return 2;
  if (state >= 24000) return 3;
  return 1;
}

// An axis resting at an end counts as a pedal, one resting between as a stick or wheel. With axis
// 0 at rest 0 and axes 1 to 3 at 32767, axis 0 steers, axis 2 is the throttle and axis 3 the
// brake. Name, player and enabled are saved first because the copy overwrites the whole profile.
void ControlsProfile_FromAxes(ControlsProfile* profile, SDL_Joystick* joystick) {
  const std::string name = profile->name;
  const uint32_t player = profile->player;
  const uint8_t enabled = profile->enabled;
  // Taken from the list and not from kBuiltIns, so changes made to the "joystick" profile carry
  // over.
  if (const ControlsProfile* joy = Controls_FindProfile("joystick")) *profile = *joy;
  profile->name = name;
  profile->player = player;
  profile->enabled = enabled;
  const char* deviceName = SDL_GetJoystickName(joystick);
  profile->deviceName = deviceName ? deviceName : "";

  std::vector<InputBinding> pedals;
  std::vector<int> centred;
  const int axes = SDL_GetNumJoystickAxes(joystick);
  for (int a = 0; a < axes; ++a) {
    Sint16 rest = 0;
    if (!SDL_GetJoystickAxisInitialState(joystick, a, &rest)) continue;
    if (rest <= -24000)
      pedals.push_back({kBindJoyAxis, a, 2});
    else if (rest >= 24000)
      pedals.push_back({kBindJoyAxis, a, 3});
    else
      centred.push_back(a);
  }
  // Takes out the copied axes, whose numbers need not suit this device; buttons and hats stay.
  for (int a : {kActionSteerLeft, kActionSteerRight, kActionThrottle, kActionBrake, kActionMenuLeft,
                kActionMenuRight, kActionMenuUp, kActionMenuDown})
    RemoveJoystickAxes(&profile->bindings[a]);
  auto& b = profile->bindings;
  if (!centred.empty()) {
    const int c = centred[0];
    b[kActionSteerLeft] = {{kBindJoyAxis, c, 0}};
    b[kActionSteerRight] = {{kBindJoyAxis, c, 1}};
    // Appended, so that a hat bound to the menu keeps working beside the axis.
    b[kActionMenuLeft].push_back({kBindJoyAxis, c, 0});
    b[kActionMenuRight].push_back({kBindJoyAxis, c, 1});
  }
  if (pedals.size() == 2) {
    b[kActionThrottle] = {pedals[0]};
    b[kActionBrake] = {pedals[1]};
  } else if (pedals.size() >= 3) {
    // The first of three is the clutch.
    b[kActionThrottle] = {pedals[1]};
    b[kActionBrake] = {pedals[2]};
  } else if (pedals.size() == 1) {
    b[kActionThrottle] = {pedals[0]};
  } else if (centred.size() >= 2) {
    // With no pedals the second centred axis serves both, one direction each, and moves through
    // the menu as well.
    const int c2 = centred[1];
    b[kActionThrottle] = {{kBindJoyAxis, c2, 0}};
    b[kActionBrake] = {{kBindJoyAxis, c2, 1}};
    b[kActionMenuUp].push_back({kBindJoyAxis, c2, 0});
    b[kActionMenuDown].push_back({kBindJoyAxis, c2, 1});
  }
  // The flags came along with the copy; left set, they would keep the joystick profile's values
  // from being replaced by this device's defaults.
  profile->explicitSettings = 0;
  SetDeviceDefaults(profile, IsWheel(joystick));
}

// A profile under the device's own name wins even for a gamepad. The result is null without a
// joystick, or when a gamepad finds no "gamepad" profile; created becomes 1 just for a profile
// made here.
ControlsProfile* Controls_GetDeviceProfile(SDL_Joystick* joystick, bool isGamepad, int* created) {
  std::deque<ControlsProfile>& list = Controls_GetProfiles();
  if (created) *created = 0;
  if (!joystick) return nullptr;
  const std::string name = "device " + GuidText(joystick);
  if (ControlsProfile* p = Controls_FindProfile(name.c_str())) {
    SetDeviceDefaults(p, IsWheel(joystick));
    return p;
  }
  if (isGamepad) return Controls_FindProfile("gamepad");
  ControlsProfile fresh;
  fresh.name = name;
  ControlsProfile_FromAxes(&fresh, joystick);
  list.push_back(std::move(fresh));
  Controls_MarkChanged();
  if (created) *created = 1;
  ControlsProfile_Log(&list.back(), "new profile");
  return &list.back();
}

// Built on the first call and kept apart from the list, so edits to the listed "keyboard" profile
// do not reach it.
const ControlsProfile* Controls_GetFallbackProfile() {
  if (!gpFallbackProfile) {
    gpFallbackProfile = std::make_unique<ControlsProfile>();
    ControlsProfile_InitFromStrings(gpFallbackProfile.get(), kBuiltIns[0].name, kBuiltIns[0].texts);
  }
  return gpFallbackProfile.get();
}

// Appends the four built-ins at their defaults (the reader starts from them).
void Controls_AppendBuiltIns(std::deque<ControlsProfile>* list) {
  for (const BuiltIn& b : kBuiltIns) {
    list->emplace_back();
    // The name must be set before the reset, which finds the texts by it.
    list->back().name = b.name;
    ControlsProfile_Reset(&list->back(), nullptr);
  }
}

// The nine keys line up with the first nine actions, steer_left to look_back: keys[0] = 203
// becomes scancode 80 and replaces the bindings of steer_left. A number not in the key table
// leaves its action as it was.
void Controls_ImportOldKeys(int keyboard, const uint8_t keys[9]) {
  Controls_GetProfiles();
  // Once a controls file has been read, its bindings stand and the old keys are ignored.
  if (keyboard < 0 || keyboard > 1 || Controls_WasFileRead()) return;
  ControlsProfile* p = Controls_FindProfile(keyboard == 0 ? "keyboard" : "keyboard2");
  if (!p) return;
  for (int n = 0; n < 9; ++n) {
    const int sc = Key_ToScancode(keys[n]);
    if (sc != 0) p->bindings[n] = {{kBindKey, sc, 0}};
  }
  Controls_MarkChanged();
}

void ControlsProfile_Log(const ControlsProfile* p, const char* message) {
  Log_Print("controls: %s for %s [%s]: steering %s / %s, throttle %s, brake %s", message, p->deviceName.c_str(),
            p->name.c_str(), ControlsProfile_FormatAction(p, kActionSteerLeft).c_str(),
            ControlsProfile_FormatAction(p, kActionSteerRight).c_str(),
            ControlsProfile_FormatAction(p, kActionThrottle).c_str(),
            ControlsProfile_FormatAction(p, kActionBrake).c_str());
}
