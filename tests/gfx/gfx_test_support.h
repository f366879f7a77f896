// Shared by the graphics tests: a back end that keeps a copy of every hand-over.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "gfx/gfx_internal.h"
#include "gfx/null/null_executor.h"

namespace gfxtest {

struct Handover {
  GfxFrame frame;
  bool present;
};

class SpyExecutor : public NullExecutor {
 public:
  void ExecuteFrame(const GfxFrame& frame, const std::vector<GfxTexture*>& textures, GfxReadback& readback,
                    bool present, bool vsync, bool stretch) override {
    handovers.push_back({frame, present});
    NullExecutor::ExecuteFrame(frame, textures, readback, present, vsync, stretch);
  }
  void DownloadTexture(GfxTexture* texture) override { downloads.push_back(texture); }
  std::vector<Handover> handovers;
  std::vector<GfxTexture*> downloads;
};

// Every test starts on a fresh 640 x 480 mode of the null back end with the spy in
// front, an empty frame and an empty state stack.
class GfxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SKARVOLD_HEADLESS", "1", 1);
    ASSERT_TRUE(Gfx_SetMode(640, 480, false));
    previous_ = Gfx_ReplaceExecutor(&spy_);
    Gfx_EndFrame(false, false);
    gaGfxStateStack.clear();
    Gfx_SetLogicalSize(0, 0);
    ASSERT_TRUE(Gfx_SetMode(640, 480, false));
    gsGfxReadback = GfxReadback{};
    spy_.handovers.clear();
  }
  void TearDown() override {
    while (!gaGfxTextures.empty()) Gfx_ReleaseTexture(gaGfxTextures.back());
    Gfx_EndFrame(false, false);
    Gfx_ReplaceExecutor(previous_);
  }
  const GfxFrame& Frame() const { return gsGfxFrame; }
  SpyExecutor spy_;
  GfxExecutor* previous_ = nullptr;
};

inline GfxModelVertex ModelVertex(float x) {
  GfxModelVertex v{};
  v.x = x;
  v.diffuse = 0xFF102030u;
  return v;
}

inline GfxScreenVertex ScreenVertex(float x, float y) {
  GfxScreenVertex v{};
  v.x = x;
  v.y = y;
  v.rhw = 1.0f;
  v.diffuse = 0xFFFFFFFFu;
  return v;
}

}  // namespace gfxtest
