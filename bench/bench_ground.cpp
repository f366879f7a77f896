// Ground queries on a stage-sized mesh (28,800 triangles over 240 x 240 units, cells
// subdivided to 4.0): a car's wheel point moving along a path with its cached triangle
// kept, the same points with no cache, and a peer in the same run that scans every
// triangle of the mesh for each point.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "car/ground.h"
#include "core/fxmath.h"
#include "fixtures/ground_files.h"

namespace {

constexpr int kQuads = 120;  // per side, 2.0 each
constexpr int kPoints = 4096;

int32_t U(double units) { return static_cast<int32_t>(units * 65536.0); }

struct Stage {
  fixtures::HpcMesh mesh;
  fixtures::Bytes image;
  std::vector<FxVector> path;
  Stage() {
    Math_BuildTables();
    mesh.originX = mesh.originZ = U(-8);
    mesh.width = mesh.depth = 1;
    auto height = [](double x, double z) { return 1.5 * std::sin(x * 0.07) + std::cos(z * 0.05); };
    for (int r = 0; r < kQuads; ++r) {
      for (int c = 0; c < kQuads; ++c) {
        const double x0 = 2.0 * c, z0 = 2.0 * r, x1 = x0 + 2, z1 = z0 + 2;
        const std::array<int32_t, 3> a{U(x0), U(height(x0, z0)), U(z0)}, b{U(x0), U(height(x0, z1)), U(z1)},
            d{U(x1), U(height(x1, z0)), U(z0)}, e{U(x1), U(height(x1, z1)), U(z1)};
        mesh.triangles.push_back({a, b, d, 17});
        mesh.triangles.push_back({d, b, e, 21});
      }
    }
    for (int r = 0; r < 64; ++r) {
      for (int c = 0; c < 64; ++c) mesh.deepen.push_back({U(-8 + 4 * c + 2), U(-8 + 4 * r + 2), 3});
    }
    image = fixtures::BuildHpc(mesh);
    // A winding path at about 0.25 per step (a car at 6.0 a second): most steps stay on
  // the same triangle.
    for (int i = 0; i < kPoints; ++i) {
      const double t = i * 0.0025;
      path.push_back(FxVector{U(120 + 100 * std::sin(t)), 0, U(120 + 100 * std::sin(1.7 * t))});
    }
  }
};

Stage& TheStage() {
  static Stage stage;
  Stage_SetGroundMesh(stage.image.data(), stage.image.size(), "bench.hpc");
  return stage;
}

void BM_GroundCached(benchmark::State& state) {
  Stage& s = TheStage();
  int16_t cache = -1;
  size_t i = 0;
  for (auto _ : state) {
    FxVector normal;
    int16_t material = 0;
    benchmark::DoNotOptimize(Collide_GetGroundHeight(&s.path[i], &normal, &cache, &material, 0));
    i = (i + 1) % s.path.size();
  }
}
BENCHMARK(BM_GroundCached);

void BM_GroundUncached(benchmark::State& state) {
  Stage& s = TheStage();
  size_t i = 0;
  for (auto _ : state) {
    FxVector normal;
    int16_t material = 0, cache = -1;
    benchmark::DoNotOptimize(Collide_GetGroundHeight(&s.path[i], &normal, &cache, &material, 0));
    i = (i + 1) % s.path.size();
  }
}
BENCHMARK(BM_GroundUncached);

// Peer: every triangle's corners tested, the nearest layer picked, its plane evaluated.
void BM_GroundLinearScan(benchmark::State& state) {
  Stage& s = TheStage();
  size_t i = 0;
  for (auto _ : state) {
    const FxVector& p = s.path[i];
    int best = -1;
    int64_t bestDistance = 0;
    for (size_t t = 0; t < s.mesh.triangles.size(); ++t) {
      const fixtures::HpcTriangle& tri = s.mesh.triangles[t];
      const int32_t c[9] = {tri.a[0], tri.a[1], tri.a[2], tri.b[0], tri.b[1], tri.b[2], tri.c[0], tri.c[1], tri.c[2]};
      if (!Collide_PointInGroundTriangle(&p, -1, c)) continue;
      const int64_t d = std::llabs((int64_t{c[1]} + c[4] + c[7]) / 3);
      if (best < 0 || d < bestDistance) {
        best = static_cast<int>(t);
        bestDistance = d;
      }
    }
    FxVector normal;
    int16_t material = 0;
    benchmark::DoNotOptimize(best >= 0 ? Collide_GetGroundPlane(&p, best, 0, &normal, &material) : 0);
    i = (i + 1) % s.path.size();
  }
}
BENCHMARK(BM_GroundLinearScan);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& t = reporter.seconds;
  if (t.count("BM_GroundCached") && t.count("BM_GroundUncached") && t.count("BM_GroundLinearScan")) {
    std::printf("ground query: cached %.0f ns, uncached %.0f ns, linear scan %.0f ns (%.0f x the uncached)\n",
                t.at("BM_GroundCached") * 1e9, t.at("BM_GroundUncached") * 1e9, t.at("BM_GroundLinearScan") * 1e9,
                t.at("BM_GroundLinearScan") / t.at("BM_GroundUncached"));
  }
  benchmark::Shutdown();
  return 0;
}
