// Recording throughput: draw calls per second into the null back end, for the draw
// shapes a race frame is made of.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "gfx/gfx.h"

namespace {

void EnsureNullBackEnd() {
  static const bool ready = [] {
    setenv("SKARVOLD_HEADLESS", "1", 1);
    return Gfx_SetMode(1280, 720, false);
  }();
  if (!ready) std::abort();
}

constexpr int kDrawsPerFrame = 2000;

// Copied model triangles, a state change every `statesEvery` draws.
void BM_CopiedModelDraws(benchmark::State& state) {
  EnsureNullBackEnd();
  const int statesEvery = static_cast<int>(state.range(0));
  std::vector<GfxModelVertex> v(24, GfxModelVertex{});
  std::vector<uint16_t> idx(36);
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<uint16_t>(i % 24);
  for (auto _ : state) {
    for (int d = 0; d < kDrawsPerFrame; ++d) {
      if (d % statesEvery == 0) Gfx_SetAlphaRef(static_cast<uint32_t>(d & 0xFF));
      Gfx_DrawIndexedPrimitive(4, v.data(), 24, idx.data(), 36);
    }
    Gfx_Present(false);
  }
  state.SetItemsProcessed(state.iterations() * kDrawsPerFrame);
}
BENCHMARK(BM_CopiedModelDraws)->Arg(1)->Arg(16)->Arg(kDrawsPerFrame);

// Static geometry drawn in place from a vertex buffer.
void BM_InPlaceBufferDraws(benchmark::State& state) {
  EnsureNullBackEnd();
  GfxVertexBuffer* vb = Gfx_CreateVertexBuffer(4096);
  for (int i = 0; i < 4; ++i) Gfx_Present(false);  // past the copy window of a new buffer
  std::vector<uint16_t> idx(96);
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<uint16_t>(i % 64);
  for (auto _ : state) {
    for (int d = 0; d < kDrawsPerFrame; ++d) Gfx_DrawIndexedVertexBuffer(4, vb, (d * 64) % 4032, 64, idx.data(), 96);
    Gfx_Present(false);
  }
  state.SetItemsProcessed(state.iterations() * kDrawsPerFrame);
  Gfx_ReleaseVertexBuffer(vb);
}
BENCHMARK(BM_InPlaceBufferDraws);

// 2D sprites: screen-vertex fans of four vertices.
void BM_ScreenFans(benchmark::State& state) {
  EnsureNullBackEnd();
  std::vector<GfxScreenVertex> v(4, GfxScreenVertex{});
  for (auto _ : state) {
    for (int d = 0; d < kDrawsPerFrame; ++d) Gfx_DrawScreenPrimitive(6, v.data(), 4);
    Gfx_Present(false);
  }
  state.SetItemsProcessed(state.iterations() * kDrawsPerFrame);
}
BENCHMARK(BM_ScreenFans);

}  // namespace
