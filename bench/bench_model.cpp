// Building model containers: the fixture stage and a generated stage of realistic size
// (3000 nodes, 64 cells, 2000 objects, about 100k vertices), each against copying the
// image's bytes in the same iterations ("x_memcpy_floor" is the ratio).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fixtures/model_containers.h"
#include "bench_device.h"
#include "host/host.h"
#include "render/model_internal.h"
#include "render/render.h"
#include "render/scene_internal.h"

namespace {

using Clock = std::chrono::steady_clock;

// A strip of quads: `quads` x 2 faces over 2 x (quads + 1) vertices.
fixtures::ContainerMesh Strip(const std::string& name, int quads, float x, float z) {
  fixtures::ContainerMesh m;
  m.name = name;
  for (int i = 0; i <= quads; ++i) {
    for (int side = 0; side < 2; ++side) {
      fixtures::ContainerVertex v;
      v.x = x + static_cast<float>(i);
      v.z = z + static_cast<float>(side);
      m.vertices.push_back(v);
    }
  }
  for (int i = 0; i < quads; ++i) {
    fixtures::ContainerFace a, b;
    const auto k = static_cast<uint16_t>(2 * i);
    a.vertices = {k, static_cast<uint16_t>(k + 1), static_cast<uint16_t>(k + 2)};
    b.vertices = {static_cast<uint16_t>(k + 1), static_cast<uint16_t>(k + 3), static_cast<uint16_t>(k + 2)};
    a.texture = b.texture = -1;
    m.faces.push_back(a);
    m.faces.push_back(b);
  }
  return m;
}

std::string Name(char letter, int number) {
  char name[16];
  std::snprintf(name, sizeof name, "%c%d", letter, number);
  return name;
}

fixtures::ContainerDesc LargeStage() {
  constexpr int32_t kOne = 65536;
  fixtures::ContainerDesc d;
  d.kind = 2;
  for (int c = 0; c < 64; ++c) {
    const float cx = static_cast<float>(c % 8) * 64, cz = -static_cast<float>(c / 8) * 64;
    d.nodeMeshes.push_back(Strip(Name('G', c), 199, cx - 32, cz));  // 400 vertices
    d.cells.push_back({(c % 8) * 64 * kOne, -(c / 8) * 64 * kOne, c});
  }
  for (int o = 0; o < 2000; ++o) {
    d.objectMeshes.push_back(Strip(Name('O', o), 17, 0, 0));  // 36 vertices
    d.objects.push_back({{(o % 500) * kOne, 0, -(o / 4) * kOne}, o, -1});
  }
  fixtures::ContainerNode root;
  root.cell = -1;
  root.child = 1;
  d.nodes.push_back(root);
  for (int n = 1; n < 3000; ++n) {
    fixtures::ContainerNode node;
    node.parent = 0;
    node.next = n + 1 < 3000 ? n + 1 : -1;
    node.mesh = n <= 64 ? n - 1 : -1;
    node.type = n <= 64 ? 0 : 3;
    node.position = {(n % 500) * kOne, 0, -(n / 6) * kOne};
    d.nodes.push_back(node);
  }
  return d;
}

void Reset() {
  Model_ResetContainers();
  Grid_Clear();
  Model_FreeStageMeshes();
  for (MeshVolume*& v : gaMeshVolumes) v = nullptr;
  gnMeshVolumeCount = 0;
  Scene_ResetGraph();
}

void Build(benchmark::State& state, const fixtures::Bytes& bytes) {
  Bench_EnsureHeadlessDevice();
  auto* image = static_cast<uint8_t*>(Util_Alloc(bytes.size()));
  std::vector<uint8_t> copy(bytes.size());
  double buildNs = 0, copyNs = 0;
  for (auto _ : state) {
    std::memcpy(image, bytes.data(), bytes.size());  // a fresh image: building changes it
    const auto t0 = Clock::now();
    SceneNode* root = Model_LoadContainer(image, static_cast<uint32_t>(bytes.size()), nullptr, nullptr);
    const auto t1 = Clock::now();
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.data());
    const auto t2 = Clock::now();
    buildNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    copyNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    if (!root) state.SkipWithError("container refused");
    Reset();
    // Frees the converted block with the image; a new image for the next round.
    Util_Free(image);
    image = static_cast<uint8_t*>(Util_Alloc(bytes.size()));
  }
  Util_Free(image);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
  state.counters["x_memcpy_floor"] = copyNs > 0 ? buildNs / copyNs : 0;
}

void BM_BuildFixtureStage(benchmark::State& state) {
  fixtures::ContainerDesc d = fixtures::StageContainer();
  d.textures.clear();  // texture decoding has its own benchmark
  Build(state, fixtures::BuildContainer(d));
}
BENCHMARK(BM_BuildFixtureStage);

void BM_BuildLargeStage(benchmark::State& state) { Build(state, fixtures::BuildContainer(LargeStage())); }
BENCHMARK(BM_BuildLargeStage)->Unit(benchmark::kMillisecond);

}  // namespace
