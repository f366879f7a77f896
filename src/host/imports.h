// What the host layer calls above itself: the game frame, sound, input and the display.
// The game's top fills the table at start-up; the defaults do nothing, so the host's own
// tests run without the game.
#pragma once

#include <cstdint>

struct HostImports {
  int (*runFrame)();                      // one game frame
  void (*onQuit)();                       // quit request: controls, then saves when allowed
  void (*saveGameInfoIfChanged)();        // focus lost: the game-info block, if changed
  void (*updateVoices)();                 // before each frame: live sound voices
  void (*soundFocusChanged)();            // focus lost or gained: the sound layer's hook
  void (*suspendMusic)();                 // focus lost: music stops where it is
  void (*resumeMusic)();                  // focus gained: music goes on
  void (*setMixerPaused)(int paused);     // the audio device pauses with the host
  void (*setFullscreen)(int flag);        // the back end switches the window
  int (*hasDisplayMode)();                // 1 once the device layer has set a mode
  int32_t* (*fullscreenFlag)();           // the display record's fullscreen flag
  uint32_t (*windowFlags)();              // the back end's SDL window flags
  void (*pushKey)(int32_t gameKey);       // a key press for the menus' queue
  void (*pushChar)(int32_t character);    // a typed character for the menus' queue
  void (*clearKeyQueue)();                // the loop starts with an empty queue
  void (*setMouseCapture)(int flag);      // relative mouse while the game has the focus
  void (*resetMouseSlot)();               // resume: no stale mouse motion
  int (*setInputSuspended)(int flag);     // a message box took the input; returns the old flag
  int (*scancodeToGameKey)(int scancode); // 0 for keys the game does not know
  void (*ignoreKeyUntilReleased)(int scancode);  // Alt+Enter's Enter is not a confirm
  void (*noteKeyPressed)(int scancode);   // a tap the next frame can see
  void (*clearKeyTaps)();                 // a new event pump starts clean
  // While presents should wait for the display (vertical sync), its refresh period in
  // milliseconds; 0 when frames may run as fast as they can (a benchmark, vsync = 0).
  double (*framePeriodMs)();
};

extern HostImports gsHostImports;
extern const HostImports kHostImportsDefault;  // what the table holds until the top fills it
