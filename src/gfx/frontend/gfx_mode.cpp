// Back-end choice, mode and fullscreen entry points, window sizing.
#include <SDL3/SDL.h>

#include <cstdlib>
#include <memory>

#include "gfx/frontend/gfx_internal.h"
#include "gfx/null/null_executor.h"
#include "host/log.h"
#include "host/settings.h"

int gnGfxModeWidth = 640;
int gnGfxModeHeight = 480;

GfxExecutor* gpGfxExecutor = nullptr;

namespace {

int gnGfxBackendChoice = 0;  // 0 until first asked

bool EqualsNoCase(const char* a, const char* b) { return SDL_strcasecmp(a, b) == 0; }

}  // namespace

GfxExecutor* Gfx_ReplaceExecutor(GfxExecutor* executor) {
  GfxExecutor* old = gpGfxExecutor;
  gpGfxExecutor = executor;
  return old;
}

int Gfx_DecideBackend(const char* headlessEnv, int32_t headlessSetting, const char* graphicsApi,
                      bool (*probeGpu)()) {
  if ((headlessEnv && headlessEnv[0] != '0') || headlessSetting != 0) return kGfxBackendNull;
  const char* api = graphicsApi ? graphicsApi : "auto";
  if (EqualsNoCase(api, "opengl")) return kGfxBackendOpenGl;
  if (EqualsNoCase(api, "sdl_gpu")) return kGfxBackendSdlGpu;
  if (probeGpu && probeGpu()) return kGfxBackendSdlGpu;
  Log_Print("gfx: no hardware Vulkan, Direct3D 12 or Metal device for SDL_GPU: OpenGL 3.3");
  return kGfxBackendOpenGl;
}

int Gfx_ChooseBackend() {
  if (gnGfxBackendChoice == 0) {
    gnGfxBackendChoice = Gfx_DecideBackend(std::getenv("SKARVOLD_HEADLESS"), Config_GetInt("video.headless", 0),
                                           Config_GetString("video.graphics_api", "auto"), GpuExec_IsSupported);
  }
  return gnGfxBackendChoice;
}

const char* Gfx_GetBackendName() {
  return Gfx_ChooseBackend() == kGfxBackendOpenGl ? "Skarvold OpenGL" : "Skarvold SDL_GPU";
}

uint32_t Gfx_GetWindowFlags() { return Gfx_ChooseBackend() == kGfxBackendOpenGl ? GlExec_SetWindowAttributes() : 0; }

bool Gfx_SetMode(int width, int height, bool fullscreen) {
  if (!gpGfxExecutor) {
    const int choice = Gfx_ChooseBackend();
    if (choice == kGfxBackendOpenGl) gpGfxExecutor = GlExec_Create();
    if (choice == kGfxBackendSdlGpu) gpGfxExecutor = GpuExec_Create();
    if (!gpGfxExecutor) {
      if (choice == kGfxBackendNull) {
        Log_Print("gfx: headless: null back end");
      } else {
        Log_Print("gfx: %s back end unavailable: null back end",
                  choice == kGfxBackendOpenGl ? "OpenGL 3.3" : "SDL_GPU");
      }
      gpGfxExecutor = new NullExecutor();
    }
  }
  gnGfxModeWidth = width;
  gnGfxModeHeight = height;
  if (!gpGfxExecutor->SetMode(width, height, fullscreen)) {
    Log_Print("gfx: could not set %dx%d", width, height);
    return false;
  }
  const int32_t logicalWidth = gsGfxState.logicalWidth;
  const int32_t logicalHeight = gsGfxState.logicalHeight;
  gsGfxState = Gfx_DefaultState(true, width, height);
  gsGfxState.logicalWidth = logicalWidth;
  gsGfxState.logicalHeight = logicalHeight;
  Gfx_StateChanged(kGfxAllParts);
  return true;
}

void Gfx_SetFullscreen(bool fullscreen) {
  if (gpGfxExecutor) gpGfxExecutor->SetFullscreen(fullscreen);
}

void Gfx_Shutdown() {
  while (!gaGfxTextures.empty()) {
    const size_t before = gaGfxTextures.size();
    Gfx_ReleaseTexture(gaGfxTextures.back());
    if (gaGfxTextures.size() == before) gaGfxTextures.pop_back();  // never loop on a stuck entry
  }
  delete gpGfxExecutor;
  gpGfxExecutor = nullptr;
}

void Gfx_ApplyWindowMode(SDL_Window* window, bool fullscreen, int width, int height) {
  if (!window) return;
  const bool wasFullscreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window, fullscreen);
  if (fullscreen) return;
  if (wasFullscreen) SDL_SyncWindow(window);
  int scale = Config_GetInt("video.window_scale", 1);
  if (scale < 2) scale = 1;
  SDL_SetWindowSize(window, width * scale, height * scale);
  const SDL_DisplayID display = SDL_GetDisplayForWindow(window);
  SDL_SetWindowPosition(window, static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display)),
                        static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display)));
}
