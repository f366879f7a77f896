// The 16.16 kernels that run per node, car part and particle every frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/fxmath.h"
namespace {

// Times fixed-point matrix and vector kernels, plus the float matrix product, on inputs built
// before each timed loop. The static Tables object fills the math tables during static
// initialisation, so they are ready before main runs a benchmark. Results go through DoNotOptimize
// so the compiler can't drop the calls.
struct Tables {
  Tables() { Math_BuildTables(); }
};
const Tables kTables;

FxMatrix SampleMatrix(int angle) {
  FxMatrix m;
  Math_RotationZMatrix(&m, angle);
  Math_RotateMatrixX(&m, angle * 3);
  // In 16.16 an angle of 300 gives a translation of 18.75, -4.6875, 75.0.
  const FxVector t{angle << 12, -angle << 10, angle << 14};
  Math_SetMatrixTranslation(&t, &m);
  return m;
}

std::vector<FxVector> SampleVectors(size_t n) {
  std::vector<FxVector> v(n);
  // The fixed seed gives every benchmark the same vectors on every run.
  uint32_t seed = 12345;
  for (auto& e : v) {
    seed = seed * 214013u + 2531011u;
    // The signed shift by 9 leaves 23 bits, so components run from -64.0 to just under 64.0 in
    // 16.16.
    e.x = static_cast<int32_t>(seed) >> 9;
    seed = seed * 214013u + 2531011u;
    e.y = static_cast<int32_t>(seed) >> 9;
    seed = seed * 214013u + 2531011u;
    e.z = static_cast<int32_t>(seed) >> 9;
  }
  return v;
}

void BM_MulMatrix(benchmark::State& state) {
  const FxMatrix a = SampleMatrix(300), b = SampleMatrix(1234);
  FxMatrix out;
  for (auto _ : state) {
    Math_MulMatrix(&out, &a, &b);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_MulMatrix);

void BM_RotateVector(benchmark::State& state) {
  const FxMatrix m = SampleMatrix(777);
  const auto vectors = SampleVectors(1024);
  FxVector out;
  for (auto _ : state) {
    for (const auto& v : vectors) {
      Math_RotateVector(&out, &v, &m);
      benchmark::DoNotOptimize(out);
    }
  }
  // One iteration covers all 1024 vectors, so the item rate is per vector.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(vectors.size()));
}
BENCHMARK(BM_RotateVector);

void BM_TableSqrt(benchmark::State& state) {
  const auto vectors = SampleVectors(1024);
  for (auto _ : state) {
    // Negative x values wrap to 0xFFC00000 and above, so both small and very large roots are
    // taken; the set low bit keeps zero out.
    for (const auto& v : vectors) benchmark::DoNotOptimize(Math_TableSqrt(static_cast<uint32_t>(v.x) | 1u));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(vectors.size()));
}
BENCHMARK(BM_TableSqrt);

void BM_NormalizeVector(benchmark::State& state) {
  const auto vectors = SampleVectors(1024);
  FxVector out;
  for (auto _ : state) {
    for (const auto& v : vectors) {
      Math_NormalizeVector(&out, &v);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(vectors.size()));
}
BENCHMARK(BM_NormalizeVector);

void BM_MulFloatMatrix(benchmark::State& state) {
  float a[16], b[16], out[16];
  // Same angles as BM_MulMatrix, converted outside the loop, so the two products compare directly.
  const FxMatrix ma = SampleMatrix(300), mb = SampleMatrix(1234);
  Math_MatrixToFloat(a, &ma);
  Math_MatrixToFloat(b, &mb);
  for (auto _ : state) {
    Math_MulFloatMatrix(out, a, b);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_MulFloatMatrix);

}  // namespace
