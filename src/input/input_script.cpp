// Keys held and released at given race steps, read from a small text file named by
// SKARVOLD_INPUT_SCRIPT. The keys go through Input_HoldKey, so a scripted drive reads
// exactly as real presses would, and as the race polls its controls once per step, the
// same script drives the same way however fast frames come. Pad buttons go to one SDL
// virtual gamepad the script attaches, which the device layer finds like a real one.
// While the race stands paused each paused frame counts as a step: menus poll once a
// frame, so frames are what a menu walk is timed by.
#include <SDL3/SDL.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gfx/frontend/gfx_api.h"
#include "host/gamefile.h"
#include "host/log.h"
#include "input/input.h"
#include "input/input_internal.h"

namespace {

constexpr int16_t kDumpEvent = -1, kPadEvent = -2, kNextRaceEvent = -3, kWaitEvent = -4, kPilotEvent = -5;
constexpr size_t kMaxWaitText = 63;

struct ScriptEvent {
  uint32_t step;
  // or kDumpEvent (a frame dump named `text`), kPadEvent (`button`), kNextRaceEvent,
  // kWaitEvent (a log line holding `text`), kPilotEvent (`down`: on or off)
  int16_t scancode;
  uint8_t down;
  int8_t button;  // SDL_GamepadButton
  char text[kMaxWaitText + 1];
};

struct InputScript {
  ScriptEvent events[kInputScriptMaxEvents];
  int count;
  int next;
  uint32_t raceStep;     // the last step the race ran the script at
  uint32_t pausedSteps;  // paused frames so far: the script's clock runs on under a pause
  uint32_t polls;        // input polls since the last wait was met
  bool byPolls;          // the lines now due count polls (after a wait), not race steps
  bool usesPad;
  bool usesWait;
  bool padAsked;
  bool dumpedThisStep;
};

InputScript gsInputScript{};
bool gbInputScriptChecked = false;

// The pilot: on from a script's "pilot on" to its "pilot off"; the race fills each
// player's controls every step while it is on.
bool gbPilotOn = false;
struct PilotDevice {
  PilotControls controls;
  bool set;
};
PilotDevice gaPilotDevices[2]{};

// The wait now armed (an event index, or -1) and the last one a log line met. The log's
// watcher may run on any thread; the events it reads do not change while a script runs.
std::atomic<int> gnArmedWait{-1};
std::atomic<int> gnMetWait{-1};

void WatchLog(const char* line) {
  const int armed = gnArmedWait.load(std::memory_order_acquire);
  if (armed >= 0 && std::strstr(line, gsInputScript.events[armed].text)) gnMetWait.store(armed, std::memory_order_release);
}

// A wait watches the log from the moment the lines above it start their clock: a menu's
// line written between a key's press and its release still counts.
void ArmAhead() {
  const InputScript& s = gsInputScript;
  int armed = -1;
  for (int i = s.next; i < s.count && s.events[i].scancode != kNextRaceEvent; ++i) {
    if (s.events[i].scancode == kWaitEvent) {
      armed = i;
      break;
    }
  }
  gnArmedWait.store(armed, std::memory_order_release);
}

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
    const char* rest = text + pos;
    pos = end + 1;
    if (n == 0) continue;
    if (std::strcmp(words[0], "wait") == 0) {
      // "wait TEXT": the rest of the line, up to a comment, with its spaces trimmed.
      if (parsed.count >= kInputScriptMaxEvents) return Fail(error, errorSize, line, "more than 4096 events");
      while (*rest == ' ' || *rest == '\t' || *rest == '\r') ++rest;
      rest += 4;
      const char* stop = rest;
      while (stop < text + end && *stop != '#') ++stop;
      while (rest < stop && (*rest == ' ' || *rest == '\t')) ++rest;
      while (stop > rest && (stop[-1] == ' ' || stop[-1] == '\t' || stop[-1] == '\r')) --stop;
      const size_t len = static_cast<size_t>(stop - rest);
      if (len == 0) return Fail(error, errorSize, line, "a wait for no text");
      if (len > kMaxWaitText) return Fail(error, errorSize, line, "a wait text longer than 63 characters");
      ScriptEvent e{};
      e.scancode = kWaitEvent;
      std::memcpy(e.text, rest, len);
      parsed.events[parsed.count++] = e;
      parsed.usesWait = true;
      continue;
    }
    if (tooLong) return Fail(error, errorSize, line, "a word longer than 63 characters");
    if (parsed.count >= kInputScriptMaxEvents) return Fail(error, errorSize, line, "more than 4096 events");
    ScriptEvent e{};
    // The lines after "next race" count the steps of the next race from its own start.
    if (n == 2 && std::strcmp(words[0], "next") == 0 && std::strcmp(words[1], "race") == 0) {
      e.scancode = kNextRaceEvent;
      parsed.events[parsed.count++] = e;
      continue;
    }
    // "[STEP] pilot on|off": without a step, at the step of the line above.
    if ((n == 2 && std::strcmp(words[0], "pilot") == 0) || (n == 3 && std::strcmp(words[1], "pilot") == 0)) {
      const char* onOff = words[n - 1];
      if (n == 3 && !ParseStep(words[0], &e.step))
        return Fail(error, errorSize, line, "the step is not a number 0-2147483647");
      if (n == 2) {
        const ScriptEvent* above = parsed.count > 0 ? &parsed.events[parsed.count - 1] : nullptr;
        const bool clockRestarts = above && (above->scancode == kNextRaceEvent || above->scancode == kWaitEvent);
        e.step = above && !clockRestarts ? above->step : 0;
      }
      if (parsed.count > 0 && e.step < parsed.events[parsed.count - 1].step)
        return Fail(error, errorSize, line, "the step is before the line above");
      if (std::strcmp(onOff, "on") == 0) e.down = 1;
      else if (std::strcmp(onOff, "off") == 0) e.down = 0;
      else return Fail(error, errorSize, line, "a pilot neither on nor off");
      e.scancode = kPilotEvent;
      parsed.events[parsed.count++] = e;
      continue;
    }
    if (n != 3)
      return Fail(error, errorSize, line,
                  "not \"STEP KEY|pad:BUTTON down|up\", \"STEP dump NAME\", \"next race\" or \"wait TEXT\"");
    if (!ParseStep(words[0], &e.step)) return Fail(error, errorSize, line, "the step is not a number 0-2147483647");
    if (parsed.count > 0 && e.step < parsed.events[parsed.count - 1].step)
      return Fail(error, errorSize, line, "the step is before the line above");
    if (std::strcmp(words[1], "dump") == 0) {
      const size_t len = std::strlen(words[2]);
      for (size_t i = 0; i < len; ++i)
        if (!std::isalnum(static_cast<unsigned char>(words[2][i])) && words[2][i] != '-' && words[2][i] != '_')
          return Fail(error, errorSize, line, "a dump name of other than letters, digits, '-' and '_'");
      if (len > 23) return Fail(error, errorSize, line, "a dump name longer than 23 characters");
      e.scancode = kDumpEvent;
      std::memcpy(e.text, words[2], len + 1);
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
  Log_SetWatcher(nullptr);
  gnArmedWait.store(-1);
  gnMetWait.store(-1);
  gsInputScript = parsed;
  ArmAhead();
  if (parsed.usesWait) Log_SetWatcher(WatchLog);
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
  char why[128];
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
  Input_HoldControllerLibrary();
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
  if (path && *path) Input_LoadScript(path);
}

// The pad is there before its first press, so the press reads as one; it comes with the
// first race, as a player's pad plugged in for it would.
void AttachPadForRace() {
  InputScript& s = gsInputScript;
  if (s.padAsked || !s.usesPad) return;
  s.padAsked = true;
  AttachPad();
}

bool Holds(int16_t kind) {
  const InputScript& s = gsInputScript;
  return s.next < s.count && s.events[s.next].scancode == kind;
}

// Passes the wait that is next once its line has come: the lines after it then count
// input polls from this one.
bool PassWait() {
  InputScript& s = gsInputScript;
  if (!Holds(kWaitEvent) || gnMetWait.load(std::memory_order_acquire) != s.next) return false;
  if (TraceInput()) Log_Print("input: the script's wait for \"%s\" is over", s.events[s.next].text);
  ++s.next;
  s.byPolls = true;
  s.polls = 0;
  ArmAhead();
  return true;
}

void RunDue(uint32_t clock) {
  InputScript& s = gsInputScript;
  s.dumpedThisStep = false;
  while (s.next < s.count && s.events[s.next].scancode != kNextRaceEvent && s.events[s.next].scancode != kWaitEvent &&
         s.events[s.next].step <= clock) {
    const ScriptEvent& e = s.events[s.next++];
    if (e.scancode == kDumpEvent) {
      Gfx_RequestNamedDump(e.text);
      s.dumpedThisStep = true;
    } else if (e.scancode == kPadEvent) {
      if (AttachPad()) SDL_SetJoystickVirtualButton(gpScriptPad, e.button, e.down != 0);
    } else if (e.scancode == kPilotEvent) {
      if (gbPilotOn != (e.down != 0)) Log_Print("input: the pilot is %s", e.down ? "on" : "off");
      gbPilotOn = e.down != 0;
      if (!gbPilotOn)
        for (PilotDevice& d : gaPilotDevices) d = PilotDevice{};
    } else {
      Input_HoldKey(e.scancode, e.down);
    }
  }
}

// Passes every wait already met, running the lines each one makes due at once.
// Each pass takes one event, so the loop ends.
void PassWaits() {
  while (PassWait()) RunDue(0);
}

// One tick of the clock the lines after a wait count: an input poll outside the race,
// a race step in it (the race does not poll while it steps).
void Tick() {
  InputScript& s = gsInputScript;
  RunDue(++s.polls);
  PassWaits();
}

}  // namespace

void Input_NoteRaceStart() {
  LoadOnce();
  InputScript& s = gsInputScript;
  // Menu keys still due before the next race's line, with no wait between (the release
  // of the press that started this race, which no menu polled for), are run now: left
  // pending they would hold this race's own lines back until the race after it.
  int ahead = s.byPolls ? s.next : s.count;
  while (ahead < s.count && s.events[ahead].scancode != kNextRaceEvent && s.events[ahead].scancode != kWaitEvent)
    ++ahead;
  if (ahead > s.next && ahead < s.count && s.events[ahead].scancode == kNextRaceEvent) RunDue(UINT32_MAX);
  if (!Holds(kNextRaceEvent)) return;
  if (TraceInput()) Log_Print("input: the script's next race starts");
  ++s.next;
  s.byPolls = false;
  s.pausedSteps = 0;
  s.raceStep = 0;
  ArmAhead();
}

void Input_RunScript(uint32_t step) {
  LoadOnce();
  AttachPadForRace();
  InputScript& s = gsInputScript;
  s.raceStep = step;
  if (!s.byPolls) {
    RunDue(step + s.pausedSteps);
    PassWaits();
  } else {
    Tick();
  }
}

void Input_RunScriptPausedFrame() {
  LoadOnce();
  InputScript& s = gsInputScript;
  if (s.next >= s.count || s.byPolls) return;
  ++s.pausedSteps;
  RunDue(s.raceStep + s.pausedSteps);
}

void Input_RunScriptPoll() {
  LoadOnce();
  if (gsInputScript.byPolls) Tick();
  else PassWaits();
}

bool Input_ScriptDumpedThisStep() { return gsInputScript.dumpedThisStep; }

int Input_GetScriptEventCount() { return gsInputScript.count; }

int Input_IsPilotOn() { return gbPilotOn ? 1 : 0; }

void Input_SetPilotControls(int player, const PilotControls* controls) {
  if (player < 0 || player > 1) return;
  PilotDevice& d = gaPilotDevices[player];
  d.set = controls && gbPilotOn;
  d.controls = d.set ? *controls : PilotControls{};
}

int Input_ReadPilotControls(int player, PilotControls* out) {
  if (player < 0 || player > 1 || !gbPilotOn || !gaPilotDevices[player].set) return 0;
  if (out) *out = gaPilotDevices[player].controls;
  return 1;
}

void Input_ClearScript() {
  DetachPad();
  gbPilotOn = false;
  for (PilotDevice& d : gaPilotDevices) d = PilotDevice{};
  Log_SetWatcher(nullptr);
  gnArmedWait.store(-1);
  gnMetWait.store(-1);
  gsInputScript = InputScript{};
  gbInputScriptChecked = true;  // a cleared script stays cleared
}
