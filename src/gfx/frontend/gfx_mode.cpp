// Back-end choice, mode and fullscreen entry points, window sizing.
#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/args.h"
#include "gfx/gfx_internal.h"
#include "gfx/null/null_executor.h"
#include "host/log.h"
#include "host/gamefile.h"
#include "host/settings.h"
#include "host/startup.h"
#include "host/window.h"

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

namespace {

// What could change the answer of the hardware probe on this machine: the Vulkan driver
// manifests, the display devices and the variables that pick drivers. Empty where the
// machine cannot be described this way (then the probe always runs).
std::string ProbeFingerprint() {
#if defined(__linux__)
  namespace fs = std::filesystem;
  std::vector<std::string> dirs = {"/etc/vulkan/icd.d", "/usr/share/vulkan/icd.d", "/usr/local/share/vulkan/icd.d",
                                   "/dev/dri"};
  const char* home = std::getenv("HOME");
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome && *dataHome) dirs.push_back(std::string(dataHome) + "/vulkan/icd.d");
  else if (home && *home) dirs.push_back(std::string(home) + "/.local/share/vulkan/icd.d");
  if (const char* dataDirs = std::getenv("XDG_DATA_DIRS")) {
    std::stringstream list(dataDirs);
    for (std::string d; std::getline(list, d, ':');)
      if (!d.empty()) dirs.push_back(d + "/vulkan/icd.d");
  }
  std::ostringstream out;
  for (const char* name : {"VK_ICD_FILENAMES", "VK_DRIVER_FILES", "VK_ADD_DRIVER_FILES", "SDL_GPU_DRIVER"}) {
    const char* v = std::getenv(name);
    out << name << '=' << (v ? v : "") << '\n';
  }
  for (const std::string& dir : dirs) {
    std::vector<std::string> entries;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code statError;
      const auto size = it->is_regular_file(statError) ? it->file_size(statError) : 0;
      const auto time = it->last_write_time(statError).time_since_epoch().count();
      entries.push_back(it->path().filename().string() + ' ' + std::to_string(size) + ' ' + std::to_string(time));
    }
    std::sort(entries.begin(), entries.end());
    out << dir << '\n';
    for (const std::string& e : entries) out << "  " << e << '\n';
  }
  return out.str();
#else
  return "";
#endif
}

bool RememberedGpuProbe() { return Gfx_ProbeGpuRemembered(GpuExec_IsSupported); }

}  // namespace

bool Gfx_ProbeGpuRemembered(bool (*probe)()) {
  const char* userDir = Host_GetUserDir();
  const std::string fingerprint = ProbeFingerprint();
  if (!userDir || !*userDir || fingerprint.empty()) return probe();
  const std::filesystem::path file = Host_PathFromUtf8(std::string(userDir) + "gpu-probe.txt");
  const std::string remembered = "no hardware device for SDL_GPU\n" + fingerprint;
  {
    std::string text;
    if (Host_ReadRegularFile((std::string(userDir) + "gpu-probe.txt").c_str(), &text, nullptr) && text == remembered)
      return false;
  }
  const bool supported = probe();
  std::error_code ec;
  if (supported) {
    std::filesystem::remove(file, ec);
  } else {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << remembered;
  }
  return supported;
}

int Gfx_ChooseBackend() {
  if (gnGfxBackendChoice == 0) {
    gnGfxBackendChoice = Gfx_DecideBackend(std::getenv("SKARVOLD_HEADLESS"), Config_GetInt("video.headless"),
                                           Config_GetString("video.graphics_api"), RememberedGpuProbe);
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

int Gfx_FitWindowScale(int wanted, int width, int height, uint32_t display) {
  const int allowed = wanted < 1 ? 1 : wanted > 8 ? 8 : wanted;
  int scale = allowed;
  SDL_Rect usable{};
  if (width <= 0 || height <= 0 || !display || !SDL_GetDisplayUsableBounds(display, &usable)) return scale;
  // A window larger than the screen cannot be seen whole (and a huge one ends the X
  // connection): the largest multiple that fits, never less than one.
  while (scale > 1 && (width * scale > usable.w || height * scale > usable.h)) --scale;
  if (scale != allowed) Log_Print("gfx: window_scale %d does not fit the %dx%d screen; using %d", wanted, usable.w, usable.h, scale);
  return scale;
}

void Gfx_ApplyWindowMode(SDL_Window* window, bool fullscreen) {
  if (!window) return;
  const bool wasFullscreen = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
  // Asking for the state the window is already in, or was asked into and has not yet
  // confirmed, still waits on X11 for the window manager's answer (about 100 ms without
  // one): the window made fullscreen at its creation would pay it at every start.
  const int asked = Host_GetFullscreenAsked();
  const bool pending = asked == (fullscreen ? 1 : 0);
  const SDL_DisplayID display = SDL_GetDisplayForWindow(window);
  if (fullscreen) {
    // Without a window manager nothing answers the fullscreen request: the window covers
    // the display itself, and the present letterboxes the picture in it. With one, the
    // size is only remembered for leaving fullscreen, which sets its own.
    SDL_Rect bounds{};
    if (display && SDL_GetDisplayBounds(display, &bounds) && bounds.w > 0 && bounds.h > 0) {
      SDL_SetWindowPosition(window, bounds.x, bounds.y);
      SDL_SetWindowSize(window, bounds.w, bounds.h);
    }
  }
  if (!pending && (wasFullscreen != fullscreen || asked >= 0)) Host_SetWindowFullscreen(window, fullscreen);
  if (fullscreen) return;
  if (wasFullscreen) SDL_SyncWindow(window);
  // Multiples of the game's own resolution: the mode is the desktop's by default, and
  // even twice that never fits the screen.
  const int scale = Gfx_FitWindowScale(Config_GetInt("video.window_scale"), kGfxGameWidth, kGfxGameHeight, display);
  SDL_SetWindowSize(window, kGfxGameWidth * scale, kGfxGameHeight * scale);
  SDL_SetWindowPosition(window, static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display)),
                        static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display)));
}
