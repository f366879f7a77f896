// A full pool of 400 race particles (every race type in turn, sparks among them) moved,
// placed for the frame and drawn into one view each step, as a share of the 40 ms a step
// may take at 25 steps a second. Dead particles are emitted again so the pool stays full.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_device.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "fixtures/texture_files.h"
#include "fx/fx.h"
#include "host/util.h"
#include "render/render.h"

namespace {

constexpr int kPool = 400;

void SetUp() {
  static const bool ready = [] {
    Bench_EnsureHeadlessDevice();
    Math_BuildTables();
    Render_InitSpriteBatch();
    GameInfo_SetEffectsDetail(0);
    Particle_InitSystem(32, kPool);
    Particle_DefineTypes();
    // Every type that would have loaded a texture gets a small one of its own.
    static std::vector<std::vector<TextureSurface*>> frames(32);
    for (int i = 0; i < 32; ++i) {
      ParticleType& t = gaParticleTypes[i];
      if (!(t.flags & kParticleDefined) || i == 31) continue;
      const fixtures::Bytes tga = fixtures::BuildTga(8, 8, 32, std::vector<uint32_t>(64, 0x80FFFFFFu));
      const std::string name = "p" + std::to_string(i) + ".tga";
      TextureSurface* texture =
          Texture_LoadFromArchiveEntry(name.c_str(), tga.data(), static_cast<uint32_t>(tga.size()), 0);
      if (t.frames) {
        frames[i].assign(static_cast<size_t>(t.frameCount), texture);
        t.frames = frames[i].data();
      } else {
        t.texture = texture;
      }
    }
    return gnParticleCount == kPool;
  }();
  if (!ready) std::abort();
}

int gnNextType = 0;

void Refill() {
  for (int i = 0; i < kPool; ++i) {
    if (gaParticles[i].active) continue;
    int type = gnNextType++ % 32;
    if (type == 9 || type == 25 || type == 27) type = 26;  // chips need a car
    const FxVector at{(i % 20) * kFxOne, 2 * kFxOne, (10 + i / 20) * kFxOne}, v{6553, 9830, -3276};
    gnParticleCursor = i;
    Particle_Emit(type, &at, &v, 0, nullptr, nullptr, 40, nullptr, 1);
  }
}

void BM_FullPoolStep(benchmark::State& state) {
  SetUp();
  Util_SetRandomSeed(7);
  SceneNode camera{};
  for (int i = 0; i < 16; ++i) camera.worldMatrix[i] = i % 5 == 0 ? kFxOne : 0;
  Particle_KillAll();
  Refill();
  double ns = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    Particle_Update(&camera);
    Particle_Interpolate(32768);
    Particle_Draw(&camera, 0);
    Render_DrawSprites(&camera);
    Render_FlushEffectTriangles(kEffectQueueB);
    ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    state.PauseTiming();
    Refill();
    Gfx_EndFrame(false, false);
    state.ResumeTiming();
  }
  if (state.iterations() > 0) state.counters["share_of_40ms"] = ns / static_cast<double>(state.iterations()) / 40e6;
}
BENCHMARK(BM_FullPoolStep)->Unit(benchmark::kMicrosecond);

}  // namespace
