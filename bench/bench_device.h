// A headless device for the benchmarks that upload textures or meshes.
#pragma once

#include <cstdlib>

#include "gfx/device/device.h"
#include "gfx/frontend/gfx_api.h"
#include "host/env.h"

inline void Bench_EnsureHeadlessDevice() {
  static const bool ready = [] {
    Host_SetEnv("SKARVOLD_HEADLESS", "1");
    return Gfx_SetMode(640, 480, false) && Device_SetMode(640, 480, 32) && Device_ResetRenderState();
  }();
  if (!ready) std::abort();
}
