// The window the OpenGL and SDL_GPU back ends draw into: finding it, showing it in a
// mode and noting the size it is shown at. Both take the same steps on it.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>

// The back end's own window when it was made with one, else the host's; null (and a log
// line) when there is none.
SDL_Window* GfxBackend_TakeWindow(SDL_Window* own);

// Resizable, in the window mode asked for, shown. The window is resizable
// before it is shown: switching that later on a hidden X11 window waits for the window
// manager.
void GfxBackend_ShowWindow(SDL_Window* window, bool fullscreen);

// Logs the pixel size the back buffer is shown at when it differs from *shownWidth x
// *shownHeight, and keeps it there.
void GfxBackend_NoteShownSize(int32_t windowWidth, int32_t windowHeight, int32_t backWidth, int32_t backHeight,
                              int32_t* shownWidth, int32_t* shownHeight);
