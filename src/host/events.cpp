// SDL events into host events; typed text into a queue of single 8-bit characters
// that reaches the game one per main-loop pass; SDL text input on only when wanted.
#include "host/events.h"

#include <SDL3/SDL.h>

#include <cstdlib>
#include <deque>

#include "host/host.h"
#include "host/imports.h"
#include "host/window.h"

namespace {

std::deque<int32_t> gsTypedChars;
uint8_t gbCharDelivered = 0;
uint64_t gnTextEntryDeadline = 0;
uint8_t gbNoScreenKeyboard = 0;
uint8_t gbPumping = 0;  // inside one drain of the event queue

constexpr uint64_t kTextEntryHoldMs = 250;

// Unicode code points of Windows-1252 bytes 0x80-0x9F; 0 where the code page has none.
constexpr uint16_t kFoldTable[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// video.run_in_background: absent, or text that parses to 0, lets focus events through.
bool FocusEventsWanted() {
  const char* v = Config_GetString("video.run_in_background");
  if (!v) return true;
  return std::strtol(v, nullptr, 0) == 0;
}

bool TextEntryOpen() { return SDL_GetTicks() < gnTextEntryDeadline; }

void DeliverChar(HostEvent* event) {
  *event = HostEvent{};
  event->type = kHostEventChar;
  event->character = gsTypedChars.front();
  gsTypedChars.pop_front();
}

void AppendText(const char* text) {
  const char* p = text;
  for (;;) {
    const Uint32 cp = SDL_StepUTF8(&p, nullptr);
    if (cp == 0) break;
    const int c = Host_FoldCodePoint(cp);
    if (c != 0) gsTypedChars.push_back(c);
  }
}

void RequestTextEntry(uint8_t noScreenKeyboard) {
  if (!TextEntryOpen()) {
    gbNoScreenKeyboard = noScreenKeyboard;
    const bool osk = !SDL_HasKeyboard() || SDL_HasScreenKeyboardSupport();
    Log_Print("input: text entry%s", osk ? ", on-screen keyboard" : "");
  }
  gnTextEntryDeadline = SDL_GetTicks() + kTextEntryHoldMs;
  Host_SyncTextInput();
}

}  // namespace

int Host_FoldCodePoint(uint32_t cp) {
  if (cp == 0) return 0;
  if (cp < 128 || (cp >= 160 && cp <= 255)) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i)
    if (kFoldTable[i] != 0 && kFoldTable[i] == cp) return 0x80 + i;
  return 0;
}

size_t Host_GetTypedCharCount() { return gsTypedChars.size(); }
void Host_ClearTypedChars() {
  gsTypedChars.clear();
  gbCharDelivered = 0;
}

bool Host_TranslateEvent(const SDL_Event* e, HostEvent* out) {
  *out = HostEvent{};
  switch (e->type) {
    case SDL_EVENT_QUIT:
    case SDL_EVENT_WINDOW_CLOSE_REQUESTED:
      out->type = kHostEventQuit;
      return true;
    case SDL_EVENT_WINDOW_ENTER_FULLSCREEN:
    case SDL_EVENT_WINDOW_LEAVE_FULLSCREEN:
      Host_NoteFullscreenConfirmed();
      return false;
    case SDL_EVENT_WINDOW_MINIMIZED:
    case SDL_EVENT_WINDOW_RESTORED:
    case SDL_EVENT_WINDOW_FOCUS_GAINED:
    case SDL_EVENT_WINDOW_FOCUS_LOST:
      if (!FocusEventsWanted()) return false;
      out->type = e->type == SDL_EVENT_WINDOW_MINIMIZED    ? kHostEventMinimised
                  : e->type == SDL_EVENT_WINDOW_RESTORED   ? kHostEventRestored
                  : e->type == SDL_EVENT_WINDOW_FOCUS_GAINED ? kHostEventFocusGained
                                                             : kHostEventFocusLost;
      return true;
    case SDL_EVENT_KEY_DOWN: {
      const SDL_Scancode sc = e->key.scancode;
      const bool isEnter = sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER;
      if (isEnter && (e->key.mod & SDL_KMOD_ALT)) {
        if (e->key.repeat) return false;
        // The game must not also take the held Enter as a confirm.
        gsHostImports.ignoreKeyUntilReleased(sc);
        out->type = kHostEventToggleFullscreen;
        return true;
      }
      if (!e->key.repeat) gsHostImports.noteKeyPressed(sc);
      SDL_Window* window = Host_GetWindow();
      if (window && SDL_TextInputActive(window)) {
        // These keys send no text of their own, yet text fields need them.
        if (isEnter)
          gsTypedChars.push_back(13);
        else if (sc == SDL_SCANCODE_ESCAPE)
          gsTypedChars.push_back(27);
        else if (sc == SDL_SCANCODE_BACKSPACE)
          gsTypedChars.push_back(8);
      }
      const int key = gsHostImports.scancodeToGameKey(sc);
      if (key == 0) return false;
      out->type = kHostEventKey;
      out->gameKey = key;
      out->repeat = e->key.repeat ? 1 : 0;
      return true;
    }
    case SDL_EVENT_TEXT_INPUT:
      if (e->text.text) AppendText(e->text.text);
      return false;
    default:
      return false;
  }
}

int Host_PollEvent(HostEvent* event) {
  // Taps of the last pump have been read by the frame between: a new pump starts clean.
  if (!gbPumping) gsHostImports.clearKeyTaps();
  gbPumping = 1;
  Host_SyncTextInput();
  if (!gbCharDelivered && !gsTypedChars.empty()) {
    DeliverChar(event);
    gbCharDelivered = 1;
    return 1;
  }
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (Host_TranslateEvent(&e, event)) return 1;
    if (!gbCharDelivered && !gsTypedChars.empty()) {
      DeliverChar(event);
      gbCharDelivered = 1;
      return 1;
    }
  }
  // One character per drain: the next one waits for the next pass.
  gbCharDelivered = 0;
  gbPumping = 0;
  return 0;
}

int Host_WaitEvent(HostEvent* event) {
  while (gsTypedChars.empty()) {
    SDL_Event e;
    if (!SDL_WaitEvent(&e)) return 0;
    if (Host_TranslateEvent(&e, event)) return 1;
  }
  DeliverChar(event);
  return 1;
}

void Host_RequestTextEntry() { RequestTextEntry(0); }
void Host_RequestHardwareTextEntry() { RequestTextEntry(1); }

void Host_SyncTextInput() {
  SDL_Window* window = Host_GetWindow();
  if (!window) return;
  const bool keyboard = SDL_HasKeyboard();
  const bool osk = SDL_HasScreenKeyboardSupport();
  const bool open = TextEntryOpen();
  const bool active = SDL_TextInputActive(window);
  bool wanted;
  if (keyboard && !osk) {
    // A physical keyboard and no on-screen one: text input simply stays on.
    wanted = true;
    if (active) return;
  } else {
    wanted = open;
    if (wanted == active) return;
  }
  Log_Print("input: text input %s; keyboard %s, on-screen keyboard %s, text entry %s", wanted ? "on" : "off",
            keyboard ? "yes" : "no", osk ? "yes" : "no", open ? "open" : "closed");
  if (!wanted) {
    SDL_StopTextInput(window);
  } else if (!gbNoScreenKeyboard) {
    SDL_StartTextInput(window);
  } else {
    SDL_SetHint(SDL_HINT_ENABLE_SCREEN_KEYBOARD, "0");
    SDL_StartTextInput(window);
    SDL_ResetHint(SDL_HINT_ENABLE_SCREEN_KEYBOARD);
  }
}
