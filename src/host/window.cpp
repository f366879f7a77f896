/*
 * Holds the one game window and the last fullscreen state asked of it. Host_CreateWindow sets
 * both, Host_SetWindowFullscreen records each new request, Host_NoteFullscreenConfirmed drops the
 * record, and Host_DestroyWindow resets both so that a window can be created again.
 */
#include "host/window.h"

#include <SDL3/SDL.h>

#include <cmath>

#include "host/host.h"
#include "host/imports.h"

namespace {
SDL_Window* gpWindow = nullptr;
int gnFullscreenAsked = -1;
}  // namespace

int Host_CreateWindow(const char* title, int fullscreen) {
  if (gpWindow) return 1;
  SDL_WindowFlags flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_HIGH_PIXEL_DENSITY | gsHostImports.windowFlags();
  if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
  gpWindow = SDL_CreateWindow(title, 640, 480, flags);
  if (!gpWindow) {
    Log_Print("SDL_CreateWindow failed: %s", SDL_GetError());
    return 0;
  }
  gnFullscreenAsked = fullscreen ? 1 : 0;
  Host_SyncTextInput();
  return 1;
}

void Host_DestroyWindow() {
  if (gpWindow) SDL_DestroyWindow(gpWindow);
  gpWindow = nullptr;
  gnFullscreenAsked = -1;
}

void Host_SetWindowFullscreen(SDL_Window* window, bool on) {
  if (!window) return;
  SDL_SetWindowFullscreen(window, on);
  // Another window is switched too, but the record belongs to the game's window alone.
  if (window == gpWindow) gnFullscreenAsked = on ? 1 : 0;
}

int Host_GetFullscreenAsked() { return gnFullscreenAsked; }
void Host_NoteFullscreenConfirmed() { gnFullscreenAsked = -1; }

SDL_Window* Host_GetWindow() { return gpWindow; }

void Host_ShowCursor(int flag) {
  if (flag)
    SDL_ShowCursor();
  else
    SDL_HideCursor();
}

void Host_GetDesktopSize(int* width, int* height) {
  *width = 640;
  *height = 480;
  const SDL_DisplayID display = gpWindow ? SDL_GetDisplayForWindow(gpWindow) : SDL_GetPrimaryDisplay();
  if (display == 0) return;
  const SDL_DisplayMode* mode = SDL_GetDesktopDisplayMode(display);
  if (!mode) return;
  // The mode's size is in window units; the density turns it into pixels, so 1280 by 720 at 1.5
  // gives 1920 by 1080.
  const float density = mode->pixel_density > 0.0f ? mode->pixel_density : 1.0f;
  *width = static_cast<int>(std::lround(static_cast<double>(mode->w) * density));
  *height = static_cast<int>(std::lround(static_cast<double>(mode->h) * density));
}
