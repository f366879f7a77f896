// Host events: SDL events translated into the small record the main loop acts on,
// and typed text folded into the game's 8-bit character set (Windows-1252).
#pragma once

#include <cstddef>
#include <cstdint>

union SDL_Event;

enum HostEventType : int32_t {
  kHostEventQuit = 1,
  kHostEventFocusLost = 2,
  kHostEventFocusGained = 3,
  kHostEventMinimised = 4,
  kHostEventRestored = 5,
  kHostEventKey = 6,
  kHostEventChar = 7,
  kHostEventToggleFullscreen = 8,
};

struct HostEvent {
  int32_t type;
  int32_t gameKey;    // key events: the game's key number, never 0
  int32_t character;  // character events: a Windows-1252 code, 1 to 255
  int32_t repeat;     // key events: 1 for an auto-repeat
};
static_assert(sizeof(HostEvent) == 16);

int Host_PollEvent(HostEvent* event);  // never blocks; 1 when an event was produced
int Host_WaitEvent(HostEvent* event);  // blocks; 0 when SDL's wait fails
bool Host_TranslateEvent(const SDL_Event* sdlEvent, HostEvent* event);

// Text entry stays open 250 ms after the last request; callers ask every frame.
void Host_RequestTextEntry();
void Host_RequestHardwareTextEntry();  // the same without the on-screen keyboard
void Host_SyncTextInput();

// The Windows-1252 code of a Unicode code point, or 0 when the set cannot hold it.
int Host_FoldCodePoint(uint32_t codePoint);
size_t Host_GetTypedCharCount();  // characters waiting in the host's own queue
void Host_ClearTypedChars();
