// The per-frame light step for 8 cars with 512 x 512 RGBA body textures: with a lamp
// changing on every car each frame (every texture restored and rewritten) and with
// steady lamps (nothing rewritten), each against copying one texture's bytes in the
// same iterations ("x_texture_copy" is the ratio).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "bench_device.h"
#include "car/car.h"
#include "host/util.h"
#include "render/render.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCars = 8, kSide = 512;

struct LitCar {
  MeshFace face{};
  Mesh mesh{};
  SceneNode body{}, root{};
};

std::vector<LitCar>& SetUpCars() {
  static std::vector<LitCar> cars(kCars);
  static const bool ready = [] {
    Bench_EnsureHeadlessDevice();
    if (!Car_AllocateAll(kCars)) return false;
    Damage_AllocateCars(kCars);
    for (int c = 0; c < kCars; ++c) {
      auto* t = static_cast<TextureSurface*>(Util_Alloc(sizeof(TextureSurface)));
      t->slotIndex = 100 + c;
      gpDeviceResources->textureSlots[100 + c] = t;
      t->CreateDeviceTexture(kSide, kSide, 0x01);
      GfxSurfaceDesc d{};
      if (!t->texture || !Gfx_LockTexture(t->texture, 0, 0, &d)) return false;
      // Lamp keys scattered through otherwise opaque artwork.
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
          const uint8_t keys[] = {255, 255, 255, 96, 191, 128, 64, 224};
          const uint32_t texel = (uint32_t{keys[(x ^ y) & 7]} << 24) | static_cast<uint32_t>(x * 131 + y);
          std::memcpy(d.data + y * d.pitch + x * 4, &texel, 4);
        }
      Gfx_UnlockTexture(t->texture);
      LitCar& l = cars[c];
      for (int32_t& s : l.face.textureSlots) s = -1;
      l.face.textureSlots[0] = 100 + c;
      l.mesh.faces = &l.face;
      l.mesh.faceCount = 1;
      l.body.id = 14;
      l.body.type = kSceneNodeMesh;
      l.body.payload = &l.mesh;
      l.root.type = kSceneNodeGroup;
      l.root.firstChild = &l.body;
      Car_Get(c)->secondaryNode = &l.root;
      CarLights_Bind(c, 1);
    }
    return true;
  }();
  if (!ready) std::abort();
  return cars;
}

void Step(benchmark::State& state, bool changing) {
  SetUpCars();
  int16_t list[kCars];
  for (int c = 0; c < kCars; ++c) list[c] = static_cast<int16_t>(c);
  std::vector<uint8_t> from(kSide * kSide * 4, 7), to(from.size());
  double stepNs = 0, copyNs = 0;
  int frame = 0;
  for (auto _ : state) {
    // Brakes pumped every other frame keep the levels moving.
    for (int c = 0; c < kCars; ++c) Car_Get(c)->braking = changing ? (frame & 2) : 1;
    ++frame;
    const auto t0 = Clock::now();
    CarLights_UpdateAll(list, kCars);
    const auto t1 = Clock::now();
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    const auto t2 = Clock::now();
    stepNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    copyNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  state.counters["x_texture_copy"] = copyNs > 0 ? stepNs / copyNs : 0;
}

void BM_CarLightsChanging(benchmark::State& state) { Step(state, true); }
BENCHMARK(BM_CarLightsChanging);

void BM_CarLightsSteady(benchmark::State& state) { Step(state, false); }
BENCHMARK(BM_CarLightsSteady);

}  // namespace
