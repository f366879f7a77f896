// Recording throughput: draw calls per second into the null back end, for the draw
// shapes a race frame is made of. Each case also times its peer, the least work the
// same draws could cost (appending their indices, copying their bytes: a floor, not a
// rival), in the same run; the counter "x_copy_floor" is the recording time over the
// floor's, each side's fastest frame counting, which keeps the load of a shared machine
// out of the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_timing.h"
#include "gfx/frontend/gfx_api.h"
#include "host/env.h"

namespace {

void EnsureNullBackEnd() {
  static const bool ready = [] {
    Host_SetEnv("SKARVOLD_HEADLESS", "1");
    return Gfx_SetMode(1280, 720, false);
  }();
  if (!ready) std::abort();
}

constexpr int kDrawsPerFrame = 2000;

// Runs one frame of the peer outside the benchmark's own time.
template <class Work>
void TimePeer(benchmark::State& state, Best* peer, Work&& work) {
  state.PauseTiming();
  peer->Time(work);
  state.ResumeTiming();
}

void ReportRatio(benchmark::State& state, const Best& recording, const Best& peer) {
  state.counters["x_copy_floor"] = peer.seconds > 0.0 ? recording.seconds / peer.seconds : 0.0;
  state.counters["rec_ns"] = recording.seconds * 1e9 / kDrawsPerFrame;
  state.counters["peer_ns"] = peer.seconds * 1e9 / kDrawsPerFrame;
  state.SetItemsProcessed(state.iterations() * kDrawsPerFrame);
}

// Copied model triangles, a state change every `statesEvery` draws. Peer: copying the
// vertex and index bytes into storage kept from frame to frame.
void BM_CopiedModelDraws(benchmark::State& state) {
  EnsureNullBackEnd();
  const int statesEvery = static_cast<int>(state.range(0));
  std::vector<GfxModelVertex> v(24, GfxModelVertex{});
  std::vector<uint16_t> idx(36);
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<uint16_t>(i % 24);
  const size_t vertexBytes = v.size() * sizeof(GfxModelVertex), indexBytes = idx.size() * sizeof(uint16_t);
  std::vector<uint8_t> copies(kDrawsPerFrame * (vertexBytes + indexBytes));
  Best recording, peer;
  for (auto _ : state) {
    recording.Time([&] {
      for (int d = 0; d < kDrawsPerFrame; ++d) {
        if (d % statesEvery == 0) Gfx_SetAlphaRef(static_cast<uint32_t>(d & 0xFF));
        Gfx_DrawIndexedPrimitive(4, v.data(), 24, idx.data(), 36);
      }
    });
    Gfx_Present(false);
    TimePeer(state, &peer, [&] {
      uint8_t* to = copies.data();
      for (int d = 0; d < kDrawsPerFrame; ++d) {
        std::memcpy(to, v.data(), vertexBytes);
        std::memcpy(to + vertexBytes, idx.data(), indexBytes);
        to += vertexBytes + indexBytes;
      }
      benchmark::DoNotOptimize(copies.data());
      benchmark::ClobberMemory();
    });
  }
  ReportRatio(state, recording, peer);
}
BENCHMARK(BM_CopiedModelDraws)->Arg(1)->Arg(16)->Arg(kDrawsPerFrame);

// Objects as the view renderer draws them: a world matrix, a cull mode, the lighting
// set-up (five setters) and a texture before each draw, so every draw takes a new
// snapshot. Peer: copying the draw's vertex and index bytes and its matrix.
void BM_ObjectDraws(benchmark::State& state) {
  EnsureNullBackEnd();
  std::vector<GfxModelVertex> v(24, GfxModelVertex{});
  std::vector<uint16_t> idx(36);
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<uint16_t>(i % 24);
  std::vector<GfxMatrix> worlds(kDrawsPerFrame, GfxMatrix{});
  for (int d = 0; d < kDrawsPerFrame; ++d) worlds[d].m[0] = worlds[d].m[5] = worlds[d].m[10] = worlds[d].m[15] = 1.0f;
  for (int d = 0; d < kDrawsPerFrame; ++d) worlds[d].m[12] = static_cast<float>(d);
  const size_t vertexBytes = v.size() * sizeof(GfxModelVertex), indexBytes = idx.size() * sizeof(uint16_t);
  const size_t drawBytes = vertexBytes + indexBytes + sizeof(GfxMatrix);
  std::vector<uint8_t> copies(kDrawsPerFrame * drawBytes);
  GfxTexture* textures[2] = {Gfx_CreateTexture(4, 4, kGfxFormatA8R8G8B8, 1, 0),
                             Gfx_CreateTexture(4, 4, kGfxFormatA8R8G8B8, 1, 0)};
  Best recording, peer;
  for (auto _ : state) {
    recording.Time([&] {
      for (int d = 0; d < kDrawsPerFrame; ++d) {
        const bool lit = (d & 1) != 0;
        Gfx_SetTransform(1, worlds[d]);
        Gfx_SetCullMode(lit ? 3 : 1);
        Gfx_SetLighting(true);
        Gfx_SetAmbient(lit ? 0xFF404040u : 0);
        Gfx_SetColorVertex(!lit);
        Gfx_SetDiffuseSource(lit ? 1 : 0);
        Gfx_EnableLight(0, lit);
        Gfx_SetTexture(0, textures[(d >> 2) & 1]);
        Gfx_DrawIndexedPrimitive(4, v.data(), 24, idx.data(), 36);
      }
    });
    Gfx_Present(false);
    TimePeer(state, &peer, [&] {
      uint8_t* to = copies.data();
      for (int d = 0; d < kDrawsPerFrame; ++d) {
        std::memcpy(to, &worlds[d], sizeof(GfxMatrix));
        std::memcpy(to + sizeof(GfxMatrix), v.data(), vertexBytes);
        std::memcpy(to + sizeof(GfxMatrix) + vertexBytes, idx.data(), indexBytes);
        to += drawBytes;
      }
      benchmark::DoNotOptimize(copies.data());
      benchmark::ClobberMemory();
    });
  }
  ReportRatio(state, recording, peer);
  for (GfxTexture* t : textures) Gfx_ReleaseTexture(t);
}
BENCHMARK(BM_ObjectDraws);

// Static geometry drawn in place from a vertex buffer. Peer: appending the indices.
void BM_InPlaceBufferDraws(benchmark::State& state) {
  EnsureNullBackEnd();
  GfxVertexBuffer* vb = Gfx_CreateVertexBuffer(4096);
  for (int i = 0; i < 4; ++i) Gfx_Present(false);  // past the copy window of a new buffer
  std::vector<uint16_t> idx(96);
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<uint16_t>(i % 64);
  std::vector<uint32_t> firsts(kDrawsPerFrame);
  for (int d = 0; d < kDrawsPerFrame; ++d) firsts[d] = static_cast<uint32_t>((d * 64) % 4032);
  std::vector<uint16_t> appended;
  Best recording, peer;
  for (auto _ : state) {
    recording.Time([&] {
      for (int d = 0; d < kDrawsPerFrame; ++d) Gfx_DrawIndexedVertexBuffer(4, vb, firsts[d], 64, idx.data(), 96);
    });
    Gfx_Present(false);
    TimePeer(state, &peer, [&] {
      appended.clear();
      for (int d = 0; d < kDrawsPerFrame; ++d) appended.insert(appended.end(), idx.begin(), idx.end());
      benchmark::DoNotOptimize(appended.data());
      benchmark::ClobberMemory();
    });
  }
  ReportRatio(state, recording, peer);
  Gfx_ReleaseVertexBuffer(vb);
}
BENCHMARK(BM_InPlaceBufferDraws);

// 2D sprites: screen-vertex fans of four vertices. Peer: copying the vertex bytes.
void BM_ScreenFans(benchmark::State& state) {
  EnsureNullBackEnd();
  std::vector<GfxScreenVertex> v(4, GfxScreenVertex{});
  const size_t bytes = v.size() * sizeof(GfxScreenVertex);
  std::vector<uint8_t> copies(kDrawsPerFrame * bytes);
  Best recording, peer;
  for (auto _ : state) {
    recording.Time([&] {
      for (int d = 0; d < kDrawsPerFrame; ++d) Gfx_DrawScreenPrimitive(6, v.data(), 4);
    });
    Gfx_Present(false);
    TimePeer(state, &peer, [&] {
      for (int d = 0; d < kDrawsPerFrame; ++d) std::memcpy(copies.data() + d * bytes, v.data(), bytes);
      benchmark::DoNotOptimize(copies.data());
      benchmark::ClobberMemory();
    });
  }
  ReportRatio(state, recording, peer);
}
BENCHMARK(BM_ScreenFans);

}  // namespace
