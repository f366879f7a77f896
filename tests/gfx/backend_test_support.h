// Shared by the hardware back-end tests: pixel comparison and the whole path from the
// settings through the host window to Gfx_SetMode, run in a child under a private Xvfb.
#pragma once

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gfx/gfx_internal.h"
#include "host/host.h"
#include "support/support.h"

namespace gfxtest {

// Every channel within `tolerance` (software rasterisers differ by a step or two).
inline ::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance = 2) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>((actual >> shift) & 0xFF), e = static_cast<int>((expected >> shift) & 0xFF);
    if (std::abs(a - e) > tolerance) {
      return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not near 0x" << expected;
    }
  }
  return ::testing::AssertionSuccess();
}

// Child side: `api` chosen in the settings, the host window, a mode set that makes an
// `Executor`, and a clear that reads back one presented frame later.
template <class Executor>
void SetModeThroughTheSettings(const char* api) {
  const std::string ini = std::string("[video]\ngraphics_api = ") + api + "\n";
  Config_ParseText(ini.c_str(), ini.size());
  SDL_SetHint(SDL_HINT_VIDEO_DRIVER, testsupport::kDisplayVideoDriver);
  ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
  ASSERT_EQ(Host_CreateWindow("skarvold", 0), 1);
  ASSERT_TRUE(Gfx_SetMode(320, 240, false));
  ASSERT_NE(dynamic_cast<Executor*>(Gfx_GetExecutor()), nullptr);
  uint32_t out[4] = {};
  bool read = false;
  for (int frame = 0; frame < 10 && !read; ++frame) {
    Gfx_Clear(3, 0xFF204060u, 1.0f);
    read = Gfx_ReadFramebuffer(300, 230, 2, 2, out);
    Gfx_EndFrame(false, false);
    SDL_Delay(5);
  }
  ASSERT_TRUE(read);
  for (uint32_t p : out) EXPECT_TRUE(Near(p, 0xFF204060u));
  Gfx_Shutdown();
  Host_DestroyWindow();
  SDL_Quit();
}

// Parent side: runs the child tests matching `filter` with `childVariable` set. The
// drivers keep memory the leak check cannot attribute, so the child runs without it.
inline testsupport::RunResult RunBackendChild(const char* filter, const char* childVariable, double seconds) {
  return testsupport::RunProgram(testsupport::BinPath("test_gfx"), {std::string("--gtest_filter=") + filter},
                                 {{childVariable, "1"}, {"SKARVOLD_HEADLESS", "0"}, {"ASAN_OPTIONS", "detect_leaks=0"}},
                                 seconds);
}

// A texture fill in which every texel differs, and the state of a blended draw that
// samples it linearly, times the diffuse colour: a single plain 2D stage.
inline void FillGradient(GfxTexture* t, const void*) {
  GfxSurfaceDesc d;
  ASSERT_TRUE(Gfx_LockTexture(t, 0, 0, &d));
  for (int32_t i = 0; i < d.width * d.height; ++i) {
    const uint8_t texel[4] = {static_cast<uint8_t>(37 * i), static_cast<uint8_t>(255 - 11 * i),
                              static_cast<uint8_t>(90 + 5 * i), static_cast<uint8_t>(128 + 7 * i)};
    std::memcpy(d.data + 4 * i, texel, 4);
  }
  Gfx_UnlockTexture(t);
}

inline void SetBlendedTextureState(GfxTexture* t) {
  Gfx_SetTexture(0, t);
  Gfx_SetMinFilter(0, 2);
  Gfx_SetMagFilter(0, 2);
  Gfx_SetColorOp(0, 4);
  Gfx_SetColorArg1(0, 2);
  Gfx_SetColorArg2(0, 0);
  Gfx_SetAlphaBlendEnable(true);
  Gfx_SetSrcBlend(5);
  Gfx_SetDestBlend(6);
}

}  // namespace gfxtest
