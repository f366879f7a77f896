/*
 * Picks the SDL window a back end draws into, puts it on screen in the requested mode, and logs
 * changes in its pixel size.
 */
#include "gfx/backend/gfx_window.h"

#include "gfx/frontend/gfx_api.h"
#include "host/log.h"
#include "host/window.h"

SDL_Window* GfxBackend_TakeWindow(SDL_Window* own) {
  SDL_Window* window = own ? own : Host_GetWindow();
  if (!window) Log_Print("gfx: no window");
  return window;
}

void GfxBackend_ShowWindow(SDL_Window* window, bool fullscreen) {
  SDL_SetWindowResizable(window, true);
  Gfx_ApplyWindowMode(window, fullscreen);
  SDL_ShowWindow(window);
}

void GfxBackend_NoteShownSize(int32_t windowWidth, int32_t windowHeight, int32_t backWidth, int32_t backHeight,
                              int32_t* shownWidth, int32_t* shownHeight) {
  // The caller owns the remembered size, so repeated calls log once per change; a new back buffer
  // size alone logs nothing.
  if (windowWidth == *shownWidth && windowHeight == *shownHeight) return;
  Log_Print("gfx: %dx%d shown in %dx%d pixels", static_cast<int>(backWidth), static_cast<int>(backHeight),
            static_cast<int>(windowWidth), static_cast<int>(windowHeight));
  *shownWidth = windowWidth;
  *shownHeight = windowHeight;
}
