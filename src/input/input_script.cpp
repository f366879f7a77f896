// Keys held and released at given race steps, read from a small text file named by
// SKARVOLD_INPUT_SCRIPT. The keys go through Input_HoldKey, so a scripted drive reads
// exactly as real presses would, and as the race polls its controls once per step, the
// same script drives the same way however fast frames come. Pad buttons go to one SDL
// virtual gamepad the script attaches, which the device layer finds like a real one.
// While the race stands paused each paused frame counts as a step: menus poll once a
// frame, so frames are what a menu walk is timed by.
#include <SDL3/SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gfx/frontend/gfx_api.h"
#include "host/gamefile.h"
#include "host/log.h"
#include "input/input.h"

namespace {

constexpr int16_t kDumpEvent = -1, kPadEvent = -2, kNextRaceEvent = -3;

struct ScriptEvent {
  uint32_t step;
  int16_t scancode;  // or kDumpEvent (a frame dump named `dump`), kPadEvent (`button`), kNextRaceEvent
  uint8_t down;
  int8_t button;  // SDL_GamepadButton
  char dump[24];
};

struct InputScript {
  ScriptEvent events[kInputScriptMaxEvents];
  int count;
  int next;
  uint32_t raceStep;     // the last step the race ran the script at
  uint32_t pausedSteps;  // paused frames so far: the script's clock runs on under a pause
  bool usesPad;
  bool dumpedThisStep;
};

InputScript gsInputScript{};
bool gbInputScriptChecked = false;

// The virtual gamepad: attached on the first need, gone with the script.
SDL_JoystickID gnScriptPadId = 0;
SDL_Joystick* gpScriptPad = nullptr;

constexpr char kPadPrefix[] = "pad:";
constexpr int kPadButtons = SDL_GAMEPAD_BUTTON_COUNT;

constexpr size_t kMaxScriptBytes = 1u << 20;
constexpr size_t kMaxToken = 64;

bool Fail(char* error, size_t errorSize, int line, const char* what) {
  if (error && errorSize) std::snprintf(error, errorSize, "line %d: %s", line, what);
  return false;
}

// Splits one line into at most four words; a fourth means too many.
int Words(const char* begin, const char* end, char words[4][kMaxToken], bool* tooLong) {
  int n = 0;
  const char* p = begin;
  while (p < end && n < 4) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
    if (p >= end || *p == '#') break;
    size_t len = 0;
    while (p < end && *p != ' ' && *p != '\t' && *p != '\r' && *p != '#') {
      if (len + 1 >= kMaxToken) *tooLong = true;
      else words[n][len++] = *p;
      ++p;
    }
    words[n][len] = '\0';
    ++n;
  }
  return n;
}

bool ParseStep(const char* word, uint32_t* out) {
  if (!*word) return false;
  uint64_t v = 0;
  for (const char* c = word; *c; ++c) {
    if (*c < '0' || *c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(*c - '0');
    if (v > 0x7FFFFFFFu) return false;
  }
  *out = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

bool Input_ParseScript(const char* text, size_t size, char* error, size_t errorSize) {
  if (!text && size) return Fail(error, errorSize, 0, "no text");
  if (size > kMaxScriptBytes) return Fail(error, errorSize, 0, "longer than 1 MiB");
  InputScript parsed{};
  int line = 0;
  size_t pos = 0;
  while (pos < size) {
    ++line;
    size_t end = pos;
    while (end < size && text[end] != '\n') ++end;
    for (size_t i = pos; i < end; ++i)
      if (text[i] == '\0') return Fail(error, errorSize, line, "a zero byte");
    char words[4][kMaxToken] = {};
    bool tooLong = false;
    const int n = Words(text + pos, text + end, words, &tooLong);
    pos = end + 1;
    if (n == 0) continue;
    if (tooLong) return Fail(error, errorSize, line, "a word longer than 63 characters");
    if (parsed.count >= kInputScriptMaxEvents) return Fail(error, errorSize, line, "more than 4096 events");
    ScriptEvent e{};
    // The lines after "next race" count the steps of the next race from its own start.
    if (n == 2 && std::strcmp(words[0], "next") == 0 && std::strcmp(words[1], "race") == 0) {
      e.scancode = kNextRaceEvent;
      parsed.events[parsed.count++] = e;
      continue;
    }
    if (n != 3)
      return Fail(error, errorSize, line,
                  "not \"STEP KEY down|up\", \"STEP pad:BUTTON down|up\", \"STEP dump NAME\" or \"next race\"");
    if (!ParseStep(words[0], &e.step)) return Fail(error, errorSize, line, "the step is not a number 0-2147483647");
    if (parsed.count > 0 && e.step < parsed.events[parsed.count - 1].step)
      return Fail(error, errorSize, line, "the step is before the line above");
    if (std::strcmp(words[1], "dump") == 0) {
      const size_t len = std::strlen(words[2]);
      for (size_t i = 0; i < len; ++i)
        if (!std::isalnum(static_cast<unsigned char>(words[2][i])) && words[2][i] != '-' && words[2][i] != '_')
          return Fail(error, errorSize, line, "a dump name of other than letters, digits, '-' and '_'");
      if (len >= sizeof e.dump) return Fail(error, errorSize, line, "a dump name longer than 23 characters");
      e.scancode = kDumpEvent;
      std::memcpy(e.dump, words[2], len + 1);
      parsed.events[parsed.count++] = e;
      continue;
    }
    if (std::strncmp(words[1], kPadPrefix, sizeof kPadPrefix - 1) == 0) {
      const SDL_GamepadButton b = SDL_GetGamepadButtonFromString(words[1] + sizeof kPadPrefix - 1);
      if (b <= SDL_GAMEPAD_BUTTON_INVALID || b >= kPadButtons)
        return Fail(error, errorSize, line, "an unknown gamepad button name");
      e.scancode = kPadEvent;
      e.button = static_cast<int8_t>(b);
      parsed.usesPad = true;
    } else {
      const SDL_Scancode sc = SDL_GetScancodeFromName(words[1]);
      if (sc == SDL_SCANCODE_UNKNOWN) return Fail(error, errorSize, line, "an unknown key name");
      e.scancode = static_cast<int16_t>(sc);
    }
    if (std::strcmp(words[2], "down") == 0) e.down = 1;
    else if (std::strcmp(words[2], "up") == 0) e.down = 0;
    else return Fail(error, errorSize, line, "neither down nor up");
    parsed.events[parsed.count++] = e;
  }
  gsInputScript = parsed;
  return true;
}

bool Input_LoadScript(const char* path) {
  FILE* f = Host_OpenFileUtf8(path, "rb");
  if (!f) {
    Log_Print("input: the input script %s cannot be read", path);
    return false;
  }
  static char buffer[kMaxScriptBytes + 1];
  const size_t n = std::fread(buffer, 1, sizeof buffer, f);
  std::fclose(f);
  char why[96];
  if (!Input_ParseScript(buffer, n, why, sizeof why)) {
    Log_Print("input: the input script %s was refused: %s", path, why);
    return false;
  }
  Log_Print("input: the input script %s holds %d events", path, gsInputScript.count);
  return true;
}

namespace {

// A gamepad of every standard button; SDL maps a virtual gamepad's buttons in that order.
bool AttachPad() {
  if (gpScriptPad) return true;
  if (!SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMEPAD)) {
    Log_Print("input: the input script's gamepad cannot be made: %s", SDL_GetError());
    return false;
  }
  SDL_VirtualJoystickDesc d;
  SDL_INIT_INTERFACE(&d);
  d.type = SDL_JOYSTICK_TYPE_GAMEPAD;
  d.naxes = SDL_GAMEPAD_AXIS_COUNT;
  d.nbuttons = kPadButtons;
  d.name = "Scripted Pad";
  gnScriptPadId = SDL_AttachVirtualJoystick(&d);
  if (gnScriptPadId) gpScriptPad = SDL_OpenJoystick(gnScriptPadId);
  if (!gpScriptPad) {
    Log_Print("input: the input script's gamepad cannot be made: %s", SDL_GetError());
    if (gnScriptPadId) SDL_DetachVirtualJoystick(gnScriptPadId);
    gnScriptPadId = 0;
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMEPAD);
    return false;
  }
  // Triggers at rest: nothing pressed until the script says so.
  SDL_SetJoystickVirtualAxis(gpScriptPad, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, SDL_JOYSTICK_AXIS_MIN);
  SDL_SetJoystickVirtualAxis(gpScriptPad, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, SDL_JOYSTICK_AXIS_MIN);
  Log_Print("input: the input script attached a virtual gamepad");
  return true;
}

void DetachPad() {
  if (!gpScriptPad) return;
  SDL_CloseJoystick(gpScriptPad);
  SDL_DetachVirtualJoystick(gnScriptPadId);
  gpScriptPad = nullptr;
  gnScriptPadId = 0;
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMEPAD);
}

void LoadOnce() {
  if (gbInputScriptChecked) return;
  gbInputScriptChecked = true;
  const char* path = std::getenv("SKARVOLD_INPUT_SCRIPT");
  // The pad is there before its first press, so the press reads as one.
  if (path && *path && Input_LoadScript(path) && gsInputScript.usesPad) AttachPad();
}

void RunDue(uint32_t clock) {
  InputScript& s = gsInputScript;
  s.dumpedThisStep = false;
  while (s.next < s.count && s.events[s.next].scancode != kNextRaceEvent && s.events[s.next].step <= clock) {
    const ScriptEvent& e = s.events[s.next++];
    if (e.scancode == kDumpEvent) {
      Gfx_RequestNamedDump(e.dump);
      s.dumpedThisStep = true;
    } else if (e.scancode == kPadEvent) {
      if (AttachPad()) SDL_SetJoystickVirtualButton(gpScriptPad, e.button, e.down != 0);
    } else {
      Input_HoldKey(e.scancode, e.down);
    }
  }
}

}  // namespace

void Input_RunScript(uint32_t step) {
  LoadOnce();
  InputScript& s = gsInputScript;
  // A step count that went back is a new race: a waiting "next race" line starts its clock.
  if (step < s.raceStep && s.next < s.count && s.events[s.next].scancode == kNextRaceEvent) {
    ++s.next;
    s.pausedSteps = 0;
  }
  s.raceStep = step;
  RunDue(step + gsInputScript.pausedSteps);
}

void Input_RunScriptPausedFrame() {
  LoadOnce();
  InputScript& s = gsInputScript;
  if (s.next >= s.count) return;
  ++s.pausedSteps;
  RunDue(s.raceStep + s.pausedSteps);
}

bool Input_ScriptDumpedThisStep() { return gsInputScript.dumpedThisStep; }

int Input_GetScriptEventCount() { return gsInputScript.count; }

void Input_ClearScript() {
  DetachPad();
  gsInputScript = InputScript{};
  gbInputScriptChecked = true;  // a cleared script stays cleared
}
