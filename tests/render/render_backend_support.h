// Renderer tests that need real pixels: a child under a private Xvfb sets a display
// mode on OpenGL or SDL_GPU through the settings, as the game does.
#pragma once

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gfx/device/device_internal.h"
#include "gfx/device/device.h"
#include "gfx/frontend/gfx_api.h"
#include "host/host.h"
#include "host/settings.h"
#include "host/window.h"
#include "support/support.h"

namespace rendertest {

inline const char* const kBackendApis[] = {"OpenGL", "sdl_gpu"};

// Child side: the window and a 320 x 240 display mode on `api`.
inline bool OpenBackend(const char* api) {
  const std::string ini = std::string("[video]\ngraphics_api = ") + api + "\nfullscreen = 0\n";
  Config_ParseText(ini.c_str(), ini.size());
  SDL_SetHint(SDL_HINT_VIDEO_DRIVER, testsupport::kDisplayVideoDriver);
  if (!SDL_Init(SDL_INIT_VIDEO)) return false;
  if (Host_CreateWindow("skarvold", 0) != 1) return false;
  Device_ResetLayer();
  if (!Device_SetMode(320, 240, 32)) return false;
  Device_ResetRenderState();
  return true;
}

inline void CloseBackend() {
  Device_ResetLayer();
  Gfx_Shutdown();
  Host_DestroyWindow();
  SDL_Quit();
}

// Parent side: runs the matching child tests of test_render with `childVariable` set.
inline testsupport::RunResult RunRenderChild(const char* filter, const char* childVariable, double seconds) {
  return testsupport::RunProgram(testsupport::BinPath("test_render"), {std::string("--gtest_filter=") + filter},
                                 {{childVariable, "1"}, {"SKARVOLD_HEADLESS", "0"}, {"ASAN_OPTIONS", "detect_leaks=0"}},
                                 seconds);
}

inline bool Near(uint32_t actual, uint32_t expected, int tolerance = 2) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>((actual >> shift) & 0xFF), e = static_cast<int>((expected >> shift) & 0xFF);
    if (std::abs(a - e) > tolerance) return false;
  }
  return true;
}

}  // namespace rendertest
