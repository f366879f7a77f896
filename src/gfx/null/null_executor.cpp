// The null back end: draws nothing, serves read-backs with opaque black.
#include "gfx/null/null_executor.h"

bool NullExecutor::SetMode(int, int, bool) { return true; }

void NullExecutor::SetFullscreen(bool) {}

void NullExecutor::ExecuteFrame(const GfxFrame&, const std::vector<GfxTexture*>& textures, GfxReadback& readback,
                                bool present, bool, bool) {
  // Nothing is uploaded here, yet the marks are cleared; a null entry would crash.
  for (GfxTexture* t : textures) t->dirty = 0;
  // A request on a frame that isn't presented stays pending for a later call.
  if (present && readback.requested) {
    // Widened before multiplying, so the product can't overflow int; 4 by 2 gives eight pixels.
    readback.pixels.assign(static_cast<size_t>(readback.width) * static_cast<size_t>(readback.height), 0xFF000000u);
    readback.resultWidth = readback.width;
    readback.resultHeight = readback.height;
    readback.ready = 1;
    readback.requested = 0;
  }
}

void NullExecutor::ReleaseTexture(GfxTexture*) {}

void NullExecutor::DownloadTexture(GfxTexture*) {}
