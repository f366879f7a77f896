// controls.ini: the reader, the writer and the text form of one binding.
#include <SDL3/SDL.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>

#include "host/host.h"
#include "input/input_internal.h"

namespace {

// A deque, because push_back leaves references to existing elements valid: Controls_ParseText
// keeps a pointer to the current section while it appends others, and device records hold profile
// pointers across frames. Clearing it, as Controls_Load and Controls_Unload do, ends such
// pointers.
std::deque<ControlsProfile> gsControlsProfiles;
// Set at the start of Controls_Load, so that Controls_GetProfiles loads on first use and
// Controls_Save does nothing before then.
uint8_t gbControlsLoaded = 0;
uint8_t gbControlsFileRead = 0;
// Set when memory holds something the file does not. Controls_Save returns at once while it is
// clear, and clears it after a successful write.
uint8_t gbControlsChanged = 0;
// Lines of the file last read that were not taken as written (the program's own
// version would lose them), and the unknown keys already named.
int gnControlsFileProblems = 0;
// Holds keys in lower case and without their section, so a key repeated in several sections is
// logged once per load.
std::set<std::string> gsControlsUnknownKeys;

const char* const kHeader[] = {
    "# Skarvold controls",
    "#",
    "# Each action lists the inputs bound to it, separated by '|'. Keys use SDL's",
    "# names (Left, Space, Keypad 4, Return). Gamepads use SDL's layout: a, b, x, y,",
    "# back, start, leftshoulder, rightshoulder, leftstick, rightstick, dpup, dpdown,",
    "# dpleft, dpright, misc1, paddle1-4, touchpad, the stick halves leftx-, leftx+,",
    "# lefty-, lefty+, rightx-, ... and lefttrigger, righttrigger. Joysticks and",
    "# wheels use button<n>, hat<n>up/down/left/right, the axis halves axis<n>- and",
    "# axis<n>+, and for a pedal axis<n> (released at the axis minimum) or ~axis<n>",
    "# (released at its maximum). An axis half counts from where the axis rests: a",
    "# pedal or a clutch resting at one end gives nothing towards that end.",
    "# An action left empty is not bound.",
    "#",
    "# deadzone and saturation are percentages of an axis: the part left out around",
    "# its rest, and the part that gives the full value (2 and 95 for gamepads,",
    "# whose sticks often stop short of their end; 0 and 100 for wheels; 2 and",
    "# 100 for other joysticks). Settings left out follow these defaults.",
    "# player is 1 or 2 for a",
    "# device, or auto: the second controller connected that can steer plays as",
    "# player 2 when two players race (pedals and shifters stay player 1's).",
    "# enabled = no leaves a device out. steering_curve, 0 to 100, makes a steering axis",
    "# gentler around its centre for finer corrections, keeping full lock at its",
    "# end (0 follows the axis linearly, as the original). rumble is the strength",
    "# of a gamepad's vibration and force that of a wheel's force feedback, in",
    "# percent (100 is the original's, up to 200; 0 turns either off). A wheel's",
    "# degrees of rotation are set in its own driver, as for the original.",
    "#",
    "# [keyboard] is player 1's keys and [keyboard2] player 2's. [gamepad] applies",
    "# to every controller SDL knows the layout of, [joystick] gives the buttons",
    "# and hats of other joysticks and wheels, and a [device <GUID>] section",
    "# applies to one model of controller. A new device's section takes its axes",
    "# from where they rest: the first centred one steers, and the axes resting",
    "# at an end are its pedals (of three, the first is taken for the clutch).",
};
// Two neighbouring string literals with a forgotten comma between them would silently join into
// one line; the count catches that. Adding or removing a header line means changing the number
// here too.
static_assert(sizeof(kHeader) / sizeof(kHeader[0]) == 33);

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// A non-negative decimal number at *pos; numbers too long for the game are refused.
std::optional<int32_t> ReadNumber(const std::string& s, size_t* pos) {
  // Works on a copy of the position, so *pos stays where it was when the number is refused. Nine
  // digits are the limit: 999999999 fits in an int32_t, while a tenth digit could overflow it.
  size_t i = *pos;
  int32_t n = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    if (i - *pos >= 9) return std::nullopt;
    n = n * 10 + (s[i] - '0');
    ++i;
  }
  // No digit at all is a failure, so "button" without a number does not become button 0.
  if (i == *pos) return std::nullopt;
  *pos = i;
  return n;
}

// Tries the whole word as a button first, then as an axis with an optional sign. "leftx-" gives
// the axis leftx with detail 0, "leftx+" gives detail 1, and an axis without a sign, such as
// "lefttrigger", also gives 1. Expects lower-case text, as ParseInput supplies.
std::optional<InputBinding> ParseGamepadInput(const std::string& lower) {
  const SDL_GamepadButton button = SDL_GetGamepadButtonFromString(lower.c_str());
  if (button != SDL_GAMEPAD_BUTTON_INVALID) return InputBinding{kBindPadButton, button, 0};
  std::string axisName = lower;
  int32_t detail = 1;
  if (!axisName.empty() && (axisName.back() == '+' || axisName.back() == '-')) {
    detail = axisName.back() == '+' ? 1 : 0;
    axisName.pop_back();
  }
  // A lone "+" or "-" is empty once its sign is taken off.
  if (axisName.empty()) return std::nullopt;
  const SDL_GamepadAxis axis = SDL_GetGamepadAxisFromString(axisName.c_str());
  if (axis != SDL_GAMEPAD_AXIS_INVALID) return InputBinding{kBindPadAxis, axis, detail};
  return std::nullopt;
}

// Accepts the gamepad names as well, so a joystick or device section can mix both kinds. What
// remains must be button<n>, hat<n> with a direction, or an axis form. The details given to axes
// are 0 for the minus half, 1 for the plus half, 2 for a plain axis and 3 for "~axis";
// InputBinding_ToText relies on the same four.
std::optional<InputBinding> ParseJoystickInput(const std::string& lower) {
  if (auto pad = ParseGamepadInput(lower)) return pad;
  size_t pos = 0;
  if (StartsWith(lower, "button")) {
    pos = 6;
    const auto n = ReadNumber(lower, &pos);
    // The number must reach the end of the word: "button3" is button 3, while "button3x" is
    // refused.
    if (n && pos == lower.size()) return InputBinding{kBindJoyButton, *n, 0};
    return std::nullopt;
  }
  if (StartsWith(lower, "hat")) {
    pos = 3;
    const auto n = ReadNumber(lower, &pos);
    if (!n) return std::nullopt;
    while (pos < lower.size() && std::strchr(" \t", lower[pos])) ++pos;
    std::string word;
    while (pos < lower.size() && lower[pos] != ' ' && lower[pos] != '\t' && word.size() < 7) word += lower[pos++];
    const char* const names[] = {"up", "right", "down", "left"};
    // The direction is stored as one bit: up 1, right 2, down 4, left 8, the values of SDL's hat
    // masks. "hat2down" becomes index 2, detail 4.
    for (int i = 0; i < 4; ++i)
      if (word == names[i]) return InputBinding{kBindHat, *n, 1 << i};
    return std::nullopt;
  }
  const bool inverted = StartsWith(lower, "~");
  pos = inverted ? 1 : 0;
  if (lower.compare(pos, 4, "axis") != 0) return std::nullopt;
  pos += 4;
  const auto n = ReadNumber(lower, &pos);
  if (!n) return std::nullopt;
  const std::string rest = lower.substr(pos);
  if (rest.empty()) return InputBinding{kBindJoyAxis, *n, inverted ? 3 : 2};
  // "~" already says which end the pedal rests at, so "~axis2+" is refused; "~axis2" alone gives
  // detail 3.
  if (inverted) return std::nullopt;
  if (rest == "+") return InputBinding{kBindJoyAxis, *n, 1};
  if (rest == "-") return InputBinding{kBindJoyAxis, *n, 0};
  return std::nullopt;
}

// The section's name decides the vocabulary: key names for the two keyboards, gamepad names for
// [gamepad], and the joystick forms, which include the gamepad names, for the rest. Text that
// matches nothing gives nullopt, which ParseActionValue counts and logs.
std::optional<InputBinding> ParseInput(const std::string& profileName, const std::string& piece) {
  if (profileName == "keyboard" || profileName == "keyboard2") {
    const SDL_Scancode sc = SDL_GetScancodeFromName(piece.c_str());
    if (sc == SDL_SCANCODE_UNKNOWN) return std::nullopt;
    return InputBinding{kBindKey, sc, 0};
  }
  const std::string lower = Controls_ToLower(piece);
  if (profileName == "gamepad") return ParseGamepadInput(lower);
  return ParseJoystickInput(lower);
}

// A device's own name must not add lines (and so sections or bindings) to the file.
std::string OneLine(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return out;
}

// Picks out the settings that a format 1 file may hold at these exact values without their being
// taken as chosen. Controls_ParseText drops such a line before ApplySetting, so the explicit bit
// stays clear and the value keeps what the profile already had. The comparison is on text:
// "deadzone = 2" is dropped, "deadzone = 3" is applied.
bool SkippedInFormat1(const std::string& key, const std::string& value) {
  return (key == "deadzone" && value == "2") || (key == "saturation" && value == "100") ||
         (key == "rumble" && value == "100") || (key == "steering_curve" && value == "0");
}

// A whole number of the file within its range: one outside is clamped, one that is no
// number keeps `current`; either is logged once, naming the key, the value and what is used.
int32_t RangedSetting(const ControlsProfile* p, const std::string& key, const std::string& value, int32_t lo,
                      int32_t hi, int32_t current) {
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
  // otherwise condemn a good number.
  errno = 0;
  const long long n = std::strtoll(value.c_str(), &end, 10);
  if (value.empty() || end == value.c_str() || *end != '\0' || errno == ERANGE) {
    Log_Print("controls.ini: [%s] %s = %s is not a whole number from %d to %d; using %d", p->name.c_str(),
              key.c_str(), value.c_str(), lo, hi, current);
    ++gnControlsFileProblems;
    return current;
  }
  // Clamped while still a long long, so a large value cannot wrap when narrowed: a deadzone of
  // 5000000000 becomes 99.
  const int32_t used = n < lo ? lo : n > hi ? hi : static_cast<int32_t>(n);
  if (used != n) {
    Log_Print("controls.ini: [%s] %s = %s is outside %d to %d; using %d", p->name.c_str(), key.c_str(),
              value.c_str(), lo, hi, used);
    ++gnControlsFileProblems;
  }
  return used;
}

// Counts each unknown line, even when its key has been logged already, because the count tells
// Controls_Save that rewriting the file would lose something. A null section means the line stood
// before any section.
void NameUnknownKey(const char* section, const std::string& key) {
  ++gnControlsFileProblems;
  if (!gsControlsUnknownKeys.insert(key).second) return;
  if (section)
    Log_Print("controls.ini: [%s] unknown setting '%s'", section, key.c_str());
  else
    Log_Print("controls.ini: unknown setting '%s' outside any section", key.c_str());
}

// Handles the keys that are not action names. The five numeric settings also set their bit in
// explicitSettings, and Controls_FormatFile writes back just those whose bit is set. The bit is
// set even if the text was refused, in which case the value kept is the one written.
void ApplySetting(ControlsProfile* p, const std::string& key, const std::string& value) {
  if (key == "name") {
    p->deviceName = value;
  } else if (key == "deadzone") {
    p->deadzone = RangedSetting(p, key, value, 0, 99, p->deadzone);
    p->explicitSettings |= kExplicitDeadzone;
  } else if (key == "saturation") {
    p->saturation = RangedSetting(p, key, value, 1, 100, p->saturation);
    p->explicitSettings |= kExplicitSaturation;
  } else if (key == "steering_curve") {
    p->steeringCurve = RangedSetting(p, key, value, 0, 100, p->steeringCurve);
    p->explicitSettings |= kExplicitCurve;
  } else if (key == "rumble") {
    p->rumble = RangedSetting(p, key, value, 0, 100, p->rumble);
    p->explicitSettings |= kExplicitRumble;
  } else if (key == "force") {
    p->force = RangedSetting(p, key, value, 0, 200, p->force);
    p->explicitSettings |= kExplicitForce;
  } else if (key == "player") {
    const std::string v = Controls_ToLower(value);
    // Players are stored as 1 and 2, with 0 for auto, which InputDevice_GetPlayer resolves from
    // the connected devices. Other text, such as "3", also becomes 0 but is logged.
    p->player = v == "1" ? 1 : v == "2" ? 2 : 0;
    if (v != "1" && v != "2" && v != "auto" && v != "0") {
      Log_Print("controls.ini: [%s] player = %s is not 1, 2 or auto; using auto", p->name.c_str(), value.c_str());
      ++gnControlsFileProblems;
    }
  } else if (key == "enabled") {
    const std::string v = Controls_ToLower(value);
    // A device is left out by a clear no alone; a misspelt value keeps it enabled and is logged.
    const bool off = v == "no" || v == "false" || v == "0";
    p->enabled = off ? 0 : 1;
    if (!off && v != "yes" && v != "true" && v != "1") {
      Log_Print("controls.ini: [%s] enabled = %s is not yes or no; using yes", p->name.c_str(), value.c_str());
      ++gnControlsFileProblems;
    }
  } else if (key != "smooth_steering") {
    NameUnknownKey(p->name.c_str(), key);
  }
}

// The action's binding list from the value; returns how many pieces were unknown.
int ParseActionValue(ControlsProfile* profile, int action, const char* value) {
  std::vector<InputBinding>& list = profile->bindings[action];
  // The line replaces the whole list, so built-in or inherited bindings do not mix with the
  // file's, and of two lines for one action the last wins. An empty value leaves the action
  // unbound.
  list.clear();
  const std::string text = value ? value : "";
  int unknown = 0;
  size_t start = 0;
  // The bound includes text.size() so that an empty value takes one harmless pass. For "Left |
  // Space", the bar at 5 gives "Left" and moves start to 6; the next search finds no bar, takes 12
  // as the end, gives "Space", and start becomes 13, which ends the loop.
  while (start <= text.size()) {
    size_t bar = text.find('|', start);
    if (bar == std::string::npos) bar = text.size();
    const std::string piece = Controls_Trim(text.substr(start, bar - start));
    start = bar + 1;
    if (piece.empty()) continue;
    if (auto b = ParseInput(profile->name, piece)) {
      list.push_back(*b);
    } else {
      ++unknown;
      Log_Print("controls.ini: [%s] %s: unknown input '%s'", profile->name.c_str(), InputAction_GetName(action),
                piece.c_str());
    }
  }
  return unknown;
}

}  // namespace

// Removes '\r' too, so a file with Windows line ends reads like any other. Text of nothing but
// blanks comes back empty.
std::string Controls_Trim(const std::string& text) {
  const char* ws = " \t\r";
  const size_t a = text.find_first_not_of(ws);
  if (a == std::string::npos) return "";
  const size_t b = text.find_last_not_of(ws);
  return text.substr(a, b - a + 1);
}

// Changes ASCII letters alone, whatever the locale, so the bytes of UTF-8 text pass through
// untouched.
std::string Controls_ToLower(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Loads on first use. The reference is to the live list: whoever edits a profile through it must
// call Controls_MarkChanged, or Controls_Save will skip the edit.
std::deque<ControlsProfile>& Controls_GetProfiles() {
  if (!gbControlsLoaded) Controls_Load();
  return gsControlsProfiles;
}

bool Controls_WasFileRead() { return gbControlsFileRead != 0; }
bool Controls_HaveChanged() { return gbControlsChanged != 0; }
void Controls_MarkChanged() { gbControlsChanged = 1; }

// Drops the profiles without saving, so a pending change must go through Controls_Save first. The
// next Controls_GetProfiles reads the file again.
void Controls_Unload() {
  gsControlsProfiles.clear();
  gbControlsLoaded = gbControlsFileRead = gbControlsChanged = 0;
  gnControlsFileProblems = 0;
  gsControlsUnknownKeys.clear();
}

std::string Controls_GetPath() {
  const char* dir = Host_GetUserDir();
  if (!dir || !*dir) return "";
  // No separator is added, so the directory has to end with one already. An empty path means there
  // is no place for the file, and both Controls_Load and Controls_Save take it so.
  return std::string(dir) + "controls.ini";
}

// Sets one action from text that is not the file's: unknown pieces are logged but left out of
// gnControlsFileProblems, and the caller has to mark the change.
void ControlsProfile_ParseAction(ControlsProfile* profile, int action, const char* value) {
  if (!profile || action < 0 || action >= kInputActionCount) return;
  ParseActionValue(profile, action, value);
}

// Applies the text on top of the profiles already in the list, so what it does not mention keeps
// its earlier value. Bad lines are logged and counted, and reading goes on. Order matters: the
// format line has to come before the sections, and [joystick] before the device sections that are
// to inherit from it.
void Controls_ParseText(const char* data, size_t length) {
  // strnlen stops at a zero byte or at the length, whichever is first, so data need not be
  // terminated.
  const std::string all(data, strnlen(data, length));
  if (all.size() < length) {
    Log_Print("controls.ini: a zero byte after %zu bytes ends the text", all.size());
    ++gnControlsFileProblems;
  }
  int format = 1;
  ControlsProfile* current = nullptr;
  bool inUnknownSection = false;
  size_t start = 0;
  int lineNumber = 0;
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    const std::string line = Controls_Trim(all.substr(start, end - start));
    start = end + 1;
    ++lineNumber;
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      const size_t close = line.find(']');
      // A header without "]" takes the rest of the line as its name. With one, text after it is
      // ignored: "[gamepad] x" names gamepad.
      const std::string name = Controls_Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      current = Controls_FindProfile(name.c_str());
      if (!current && StartsWith(name, "device ")) {
        // A model's section starts from the joystick section as read so far.
        ControlsProfile copy;
        if (const ControlsProfile* joy = Controls_FindProfile("joystick")) copy = *joy;
        copy.name = name;
        // Inherited values are in use but are not this section's own choice. With the bits clear,
        // a save does not write them into it.
        copy.explicitSettings = 0;
        gsControlsProfiles.push_back(std::move(copy));
        current = &gsControlsProfiles.back();
      } else if (!current) {
        Log_Print("controls.ini: unknown section [%s]", name.c_str());
        ++gnControlsFileProblems;
      }
      // Settings under an unknown header are then skipped quietly, since the header has been
      // logged and counted once for all of them.
      inUnknownSection = !current;
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      Log_Print("controls.ini: line %d is neither a section nor a setting (ignored)", lineNumber);
      ++gnControlsFileProblems;
      continue;
    }
    const std::string key = Controls_ToLower(Controls_Trim(line.substr(0, eq)));
    const std::string value = Controls_Trim(line.substr(eq + 1));
    if (!current) {
      // The lines of an unknown section went with its name.
      if (key == "format")
        format = SDL_atoi(value.c_str());
      else if (!inUnknownSection)
        NameUnknownKey(nullptr, key);
      continue;
    }
    if (format <= 1 && SkippedInFormat1(key, value)) continue;
    // Action names are looked up before settings, so ApplySetting sees just the keys that name no
    // action.
    const int action = InputAction_FromName(key.c_str());
    if (action >= 0)
      gnControlsFileProblems += ParseActionValue(current, action, value.c_str());
    else
      ApplySetting(current, key, value);
  }
}

void Controls_Load() {
  // Set before the work, because a call to Controls_GetProfiles while it is still clear would
  // start the load again.
  gbControlsLoaded = 1;
  gnControlsFileProblems = 0;
  gsControlsUnknownKeys.clear();
  gsControlsProfiles.clear();
  // The built-in profiles go in first, so they stand when the file is absent and fill in what it
  // leaves out.
  Controls_AppendBuiltIns(&gsControlsProfiles);
  const std::string path = Controls_GetPath();
  std::string text, why;
  if (path.empty() || !Host_ReadRegularFile(path.c_str(), &text, &why)) {
    // A file that is there but cannot be read is kept from the save that replaces it.
    if (!path.empty() && why != "does not exist") {
      Log_Print("controls.ini: cannot read: %s", why.c_str());
      ++gnControlsFileProblems;
    }
    gbControlsFileRead = 0;
    // Without a file read, the built-ins count as unsaved, and the next Controls_Save writes them
    // out.
    gbControlsChanged = 1;
    return;
  }
  gbControlsFileRead = 1;
  Controls_ParseText(text.data(), text.size());
  // Cleared after parsing, since memory now stands for what the file says.
  gbControlsChanged = 0;
}

// The inverse of ParseInput: what this writes has to read back as the same binding, so a new kind
// or detail needs both sides changed.
std::string InputBinding_ToText(const InputBinding& b) {
  // SDL's string functions may return null, and building a std::string from null is undefined.
  auto text = [](const char* s) { return std::string(s ? s : ""); };
  switch (b.kind) {
    case kBindKey:
      return text(SDL_GetScancodeName(static_cast<SDL_Scancode>(b.index)));
    case kBindPadButton:
      return text(SDL_GetGamepadStringForButton(static_cast<SDL_GamepadButton>(b.index)));
    case kBindPadAxis: {
      std::string s = text(SDL_GetGamepadStringForAxis(static_cast<SDL_GamepadAxis>(b.index)));
      // A trigger moves one way from its rest, so it is written without a sign; ParseGamepadInput
      // then gives detail 1.
      if (b.index != SDL_GAMEPAD_AXIS_LEFT_TRIGGER && b.index != SDL_GAMEPAD_AXIS_RIGHT_TRIGGER)
        s += b.detail ? "+" : "-";
      return s;
    }
    case kBindJoyButton:
      return "button" + std::to_string(b.index);
    case kBindJoyAxis: {
      const std::string s = "axis" + std::to_string(b.index);
      if (b.detail == 0) return s + "-";
      if (b.detail == 1) return s + "+";
      if (b.detail == 3) return "~" + s;
      return s;
    }
    case kBindHat: {
      const char* dir = b.detail == 1 ? "up" : b.detail == 2 ? "right" : b.detail == 4 ? "down" : "left";
      return "hat" + std::to_string(b.index) + dir;
    }
    default:
      return "";
  }
}

// Text for one action, with "none" for an empty list or an invalid argument. Controls_FormatFile
// does not use it, because the file leaves an unbound action blank.
std::string ControlsProfile_FormatAction(const ControlsProfile* profile, int action) {
  if (!profile || action < 0 || action >= kInputActionCount || profile->bindings[action].empty()) return "none";
  std::string out;
  for (const InputBinding& b : profile->bindings[action]) {
    if (!out.empty()) out += " | ";
    out += InputBinding_ToText(b);
  }
  return out;
}

std::string Controls_FormatFile() {
  std::string out;
  for (const char* line : kHeader) (out += line) += '\n';
  // Has to stand before the first section, where Controls_ParseText looks for it. Without it the
  // text would read as format 1, and an explicit "deadzone = 2" would be dropped.
  out += "\nformat = 2\n";
  for (const ControlsProfile& p : Controls_GetProfiles()) {
    out += "\n[" + p.name + "]\n";
    if (!p.deviceName.empty()) out += "name = " + OneLine(p.deviceName) + "\n";
    // Unbound actions are written too, with nothing after the "=". If they were omitted, the next
    // load would leave their built-in bindings in place.
    for (int a = 0; a < kInputActionCount; ++a) {
      out += InputAction_GetName(a);
      out += " = ";
      for (size_t i = 0; i < p.bindings[a].size(); ++i) {
        if (i) out += " | ";
        out += InputBinding_ToText(p.bindings[a][i]);
      }
      out += '\n';
    }
    if (p.name != "keyboard" && p.name != "keyboard2") {
      const std::pair<uint32_t, std::pair<const char*, int32_t>> settings[] = {
          {kExplicitDeadzone, {"deadzone", p.deadzone}},      {kExplicitSaturation, {"saturation", p.saturation}},
          {kExplicitCurve, {"steering_curve", p.steeringCurve}}, {kExplicitRumble, {"rumble", p.rumble}},
          {kExplicitForce, {"force", p.force}},
      };
      // A value without its bit is a default or inherited one. Leaving it out lets the next load
      // derive it afresh.
      for (const auto& [bit, kv] : settings)
        if (p.explicitSettings & bit) out += std::string(kv.first) + " = " + std::to_string(kv.second) + "\n";
    }
    if (StartsWith(p.name, "device ")) {
      out += "player = " + (p.player == 0 ? std::string("auto") : std::to_string(p.player)) + "\n";
      if (!p.enabled) out += "enabled = no\n";
    }
  }
  return out;
}

// Writes the whole file anew when there is a change. On failure the changed flag stays set, so a
// later call tries again.
void Controls_Save() {
  if (!gbControlsLoaded || !gbControlsChanged) return;
  const std::string path = Controls_GetPath();
  if (path.empty()) return;
  const std::string text = Controls_FormatFile();
  // Lines the program did not take as written would be lost in its own version: the
  // user's file is kept beside it, once.
  if (gnControlsFileProblems > 0) {
    SDL_PathInfo info;
    const bool present = SDL_GetPathInfo(path.c_str(), &info) && info.type == SDL_PATHTYPE_FILE;
    // A missing file has nothing to keep, so the check is on presence first. If the existing one
    // cannot be set aside, nothing is written and the problem count stays, so the next save makes
    // the same attempt.
    if (present && !Host_SetAsideFile(path.c_str(), "holds lines not taken as written")) {
      Log_Print("controls.ini: not written, so that the file is not lost");
      return;
    }
    gnControlsFileProblems = 0;
  }
  if (Host_SaveFileAtomic(path.c_str(), text.data(), text.size())) {
    gbControlsChanged = 0;
    gbControlsFileRead = 1;
  } else {
    Log_Print("controls.ini: cannot write: %s", SDL_GetError());
  }
}
