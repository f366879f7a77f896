// The program's spine: start-up, the main loop with its pauses and fullscreen switch,
// one game frame per pass, and shutdown.
#include "host/main_loop.h"

#include <SDL3/SDL.h>
// Only for SDL_SetMainReady: the entry point itself lives in main.cpp.
#define SDL_MAIN_HANDLED
#define SDL_MAIN_NOIMPL
#include <SDL3/SDL_main.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "core/cleanup.h"
#include "core/debug_log.h"
#include "core/command_words.h"
#include "host/dialog_signals.h"
#include "host/host.h"
#include "host/imports.h"
#include "host/log.h"

int32_t gbQuitRequested = 0;
int32_t gbHostPaused = 0;
int32_t gnExitCode = 0;
int32_t gbFpsRestart = 1;

namespace {
constexpr const char* kWindowTitle = "Brackenfell 2";
int gbCursorShown = 1;
int gbWindowShownByLoop = 0;

void ApplyFullscreen(int flag) {
  gsHostImports.setFullscreen(flag != 0 ? 1 : 0);
  // CALL SITE: until the device layer has set a mode at boot there is no back end to
  // switch the window, so the loop switches it itself.
  if (!gsHostImports.hasDisplayMode()) {
    Host_SetWindowFullscreen(Host_GetWindow(), flag != 0);
  }
}

// CALL SITE: the back end shows the window when the device layer sets the mode, and its
// present waits for the display; until a mode is set the loop does both itself.
void ShowWindowWithoutDisplayMode() {
  if (gbWindowShownByLoop || gsHostImports.hasDisplayMode()) return;
  if (SDL_Window* w = Host_GetWindow()) {
    SDL_ShowWindow(w);
    gbWindowShownByLoop = 1;
  }
}
// SKARVOLD_MAX_FPS, a test aid: at most this many passes a second, so that several
// programs drawing through a software rasteriser can share a few cores.
double CappedPeriodMs() {
  static const double ms = [] {
    const char* value = SDL_getenv("SKARVOLD_MAX_FPS");
    const long fps = value ? std::strtol(value, nullptr, 10) : 0;
    return fps > 0 && fps <= 1000 ? 1000.0 / static_cast<double>(fps) : 0.0;
  }();
  return ms;
}

// SKARVOLD_FRAME_MS, a test aid: every pass moves the clocks the game reads on by exactly
// this many milliseconds (1 to 1000), whatever it took, and the loop waits for nothing:
// a scripted run times itself by its frames and goes as fast as they are drawn.
uint32_t FrameClockMs() {
  static const uint32_t ms = [] {
    const char* value = SDL_getenv("SKARVOLD_FRAME_MS");
    const long n = value ? std::strtol(value, nullptr, 10) : 0;
    return n > 0 && n <= 1000 ? static_cast<uint32_t>(n) : 0u;
  }();
  return ms;
}

// A present that waits for the display takes up the rest of the display's period. A
// pass much shorter than that did not wait (the null back end, no display, a driver
// that ignores vertical sync): the loop waits out the rest itself rather than spin.
void PaceFrame(double passStartMs) {
  if (!gsHostImports.hasDisplayMode()) {
    SDL_Delay(5);
    return;
  }
  const double period = gsHostImports.framePeriodMs();
  const double elapsed = Host_GetTicksPrecise() - passStartMs;
  if (!(elapsed >= 0.0)) return;
  double wait = period > 0.0 && elapsed < period * 0.75 ? period - elapsed : 0.0;
  wait = std::max(wait, CappedPeriodMs() - elapsed);
  if (wait >= 1.0) Host_Delay(static_cast<uint32_t>(wait));
}

void PauseSequence() {
  gsHostImports.setMouseCapture(0);
  gsHostImports.soundFocusChanged();
  gsHostImports.setMixerPaused(1);
  gbHostPaused = 1;
}

void ResumeSequence() {
  gsHostImports.setMouseCapture(1);
  gsHostImports.soundFocusChanged();
  gsHostImports.setMixerPaused(0);
  gsHostImports.resetMouseSlot();
  gbFpsRestart = 1;
  gbHostPaused = 0;
}

void UpdateCursor() {
  const int wanted = *gsHostImports.fullscreenFlag() == 0 ? 1 : 0;
  if (wanted != gbCursorShown) {
    Host_ShowCursor(wanted);
    gbCursorShown = wanted;
  }
}
}  // namespace

// The flag itself is the display record's; these stay for the host's older callers.
int Host_GetFullscreenFlag() { return *gsHostImports.fullscreenFlag(); }
void Host_SetFullscreenFlag(int flag) { *gsHostImports.fullscreenFlag() = flag; }

int Host_IsPaused() { return gbHostPaused; }
void Host_RequestFpsRestart() { gbFpsRestart = 1; }

void Host_SetPaused(int flag) {
  if (flag)
    PauseSequence();
  else
    ResumeSequence();
}

void Host_UnwindCleanup() { Cleanup_Unwind(0); }

int Host_NoOpCleanup() { return 1; }

int Host_DestroyWindowCleanup() {
  Host_DestroyWindow();
  return 1;
}

int Host_PushBaseCleanup() { return Cleanup_Push(Host_NoOpCleanup); }

int Host_OpenWindow(const char* title) {
  if (!Host_CreateWindow(title, *gsHostImports.fullscreenFlag())) return 0;
  Cleanup_Push(Host_DestroyWindowCleanup);
  return 1;
}

void Host_HandleEvent(const HostEvent& event) {
  switch (event.type) {
    case kHostEventQuit:
      gsHostImports.onQuit();
      gnExitCode = 0;
      gbQuitRequested = 1;
      break;
    case kHostEventFocusLost:
      gsHostImports.suspendMusic();
      PauseSequence();
      gsHostImports.saveGameInfoIfChanged();
      break;
    case kHostEventFocusGained:
      gsHostImports.resumeMusic();
      ResumeSequence();
      break;
    case kHostEventMinimised:
      PauseSequence();
      break;
    case kHostEventRestored:
      ResumeSequence();
      break;
    case kHostEventKey:
      gsHostImports.pushKey(event.gameKey);
      break;
    case kHostEventChar:
      gsHostImports.pushChar(event.character);
      break;
    case kHostEventToggleFullscreen: {
      int32_t& fullscreen = *gsHostImports.fullscreenFlag();
      fullscreen = fullscreen == 0 ? 1 : 0;
      ApplyFullscreen(fullscreen);
      Config_SetInt("video.fullscreen", fullscreen);  // logs its own failure
      // While paused the mouse stays free; the resume captures it again.
      if (!gbHostPaused) gsHostImports.setMouseCapture(1);
      break;
    }
    default:
      break;
  }
}

int Host_RunMainLoop(const char* commandLine) {
  FilePrint_Open("c:\\error.txt");
  FilePrint_Line("FILE_PRINT DEBUG INFORMATION");
  FilePrint_Line("****************************");
  FilePrint_Line("");
  Host_PushBaseCleanup();
  Game_MarkRunning();
  gsHostImports.clearKeyQueue();

  char words[1024];
  std::strncpy(words, commandLine ? commandLine : "", sizeof words - 1);
  words[sizeof words - 1] = '\0';
  Game_SplitCommandLine(words);

  gbWindowShownByLoop = 0;
  Host_OpenWindow(kWindowTitle);
  if (FrameClockMs() > 0) {
    Host_StartFrameClock();
    Log_Print("host: the clocks move on %u ms a frame", FrameClockMs());
  }

  while (!gbQuitRequested) {
    HostEvent event;
    if (gbHostPaused && Host_WaitEvent(&event)) Host_HandleEvent(event);
    while (!gbQuitRequested && Host_PollEvent(&event)) Host_HandleEvent(event);
    if (gbQuitRequested) break;
    if (!gbHostPaused) {
      const double passStart = Host_GetTicksPrecise();
      gsHostImports.updateVoices();
      if (gpFrameObserver) gpFrameObserver->OnFrameBegin();
      gsHostImports.runFrame();
      if (gpFrameObserver) gpFrameObserver->OnFrameEnd();
      ShowWindowWithoutDisplayMode();
      if (Host_IsFrameClockOn()) Host_AdvanceFrameClock(FrameClockMs());
      else if (!gbQuitRequested) PaceFrame(passStart);
    }
    UpdateCursor();
  }

  Cleanup_Unwind(0);
  FilePrint_Line("");
  FilePrint_Line("*****************************");
  FilePrint_Line("* Program finished normally *");
  FilePrint_Line("*****************************");
  FilePrint_Close();
  return gnExitCode;
}

int Host_Main(int argc, char** argv) {
#if defined(__GLIBC__)
  // A fixed threshold keeps large blocks (vertex pools, archives) in their own mappings:
  // calloc then needs no clearing, and a freed block goes back to the system instead of
  // raising the threshold and leaving the next one in the heap.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  // One heap for every thread: the threads that allocate much (font pages, the driver's
  // workers) do so while loading, and each heap of its own kept its freed memory.
  mallopt(M_ARENA_MAX, 1);
#endif
  SDL_SetMainReady();
  // A signal that ended a start-up dialog is a quit, as it is later in the loop.
  if (!Host_StartUp(argc, argv)) return (Host_WasSetupExited() || Host_WasDialogInterrupted()) ? 0 : 1;
  Host_StartProfile();
  const int code = Host_RunMainLoop(Host_GetGameCommandLine());
  Host_FinishProfile();
  Host_ShutDown();
  return code;
}
