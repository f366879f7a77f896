// Shared by the renderer tests: a device set up on the null back end, as after the
// game's first mode change, with the scene graph, lights and texture slots empty.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/cleanup.h"
#include "core/fxmath.h"
#include "gfx/device/device_internal.h"
#include "host/host.h"
#include "render/render.h"
#include "render/scene_internal.h"

namespace rendertest {

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SKARVOLD_HEADLESS", "1", 1);
    Math_BuildTables();
    Render_InstallDeviceServices();  // a mode change rebuilds the vertex pool and lights
    ASSERT_TRUE(Gfx_SetMode(640, 480, false));
    Device_ResetLayer();
    depth_ = Cleanup_GetDepth();
    ASSERT_TRUE(Device_SetMode(640, 480, 32));
    Device_ResetRenderState();
    ResetRenderer();
  }
  void TearDown() override {
    ResetRenderer();
    Cleanup_Unwind(depth_);
    Device_ResetLayer();
    Gfx_EndFrame(false, false);
  }
  static void ResetRenderer() {
    Scene_ResetGraph();
    Scene_ResetLightState();
    Texture_ResetState();
    Grid_ResetVisibleCells();
    gbStageAllCellsVisible = 0;
  }
  int depth_ = 0;
};

// Level 0 of a 32-bit texture as ARGB words, rows from the top.
inline std::vector<uint32_t> Texels(const GfxTexture* t) {
  std::vector<uint32_t> out(t->levels[0][0].size() / 4);
  std::memcpy(out.data(), t->levels[0][0].data(), out.size() * 4);
  return out;
}

}  // namespace rendertest
