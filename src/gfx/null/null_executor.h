// The null back end: draws nothing, serves read-backs with opaque black. Chosen headless
// and when no hardware back end starts.
#pragma once

#include <vector>

#include "gfx/backend/executor.h"

class NullExecutor : public GfxExecutor {
 public:
  bool SetMode(int width, int height, bool fullscreen) override;
  void SetFullscreen(bool fullscreen) override;
  void ExecuteFrame(const GfxFrame& frame, const std::vector<GfxTexture*>& textures, GfxReadback& readback,
                    bool present, bool vsync, bool stretch) override;
  void ReleaseTexture(GfxTexture* texture) override;
  void DownloadTexture(GfxTexture* texture) override;
};
