// One fixed step of the car pipeline for a full field of eight cars, against copying
// their records once (a floor: the least a step could cost, not a rival), and as a share
// of the 40 ms a step may take at 25 steps a second. The fixture has no stage ground
// yet, so the ground and collision work of a real step is not in this figure.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "car/car.h"
#include "car/car_lists.h"
#include "car/car_records.h"
#include "fixtures/car_run.h"

namespace {

constexpr int kCars = 8;
constexpr double kStepBudgetSeconds = 0.040;

void BM_CarStep(benchmark::State& state) {
  fixtures::CarRun run(kCars);
  for (auto _ : state) {
    for (int i = 0; i < kCars; ++i) Car_Get(i)->pendingSteps = 1;
    Car_StepPhysics();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CarStep);

// Peer: the eight records copied once.
void BM_CopyCarRecords(benchmark::State& state) {
  std::vector<CarState> from(kCars), to(kCars);
  std::memset(static_cast<void*>(from.data()), 1, sizeof(CarState) * kCars);
  for (auto _ : state) {
    std::memcpy(static_cast<void*>(to.data()), from.data(), sizeof(CarState) * kCars);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyCarRecords);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto step = reporter.seconds.find("BM_CarStep");
  const auto copy = reporter.seconds.find("BM_CopyCarRecords");
  if (step != reporter.seconds.end() && copy != reporter.seconds.end() && copy->second > 0) {
    std::printf("car step, %d cars, no stage ground: %.0f ns, %.2e of the 40 ms step budget, %.1f x the floor "
                "(copying their records)\n",
                kCars, step->second * 1e9, step->second / kStepBudgetSeconds, step->second / copy->second);
  }
  benchmark::Shutdown();
  return 0;
}
