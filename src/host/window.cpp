// Stand-in until the window lands.
#include "host/window.h"

#include <SDL3/SDL.h>

namespace {
SDL_Window* gpWindow = nullptr;
}

int Host_CreateWindow(const char* title, int fullscreen) {
  if (!gpWindow) gpWindow = SDL_CreateWindow(title, 640, 480, fullscreen ? SDL_WINDOW_FULLSCREEN : 0);
  return gpWindow ? 1 : 0;
}

void Host_DestroyWindow() {
  if (gpWindow) SDL_DestroyWindow(gpWindow);
  gpWindow = nullptr;
}

SDL_Window* Host_GetWindow() { return gpWindow; }
