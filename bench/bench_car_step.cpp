// One fixed step of the car pipeline on a generated stage with ground, for 1, 2 and 8
// cars driving circles, against its peer, a plain loop stepping the same number of
// sprung boxes over the same ground triangles (plain_car_loop.h), and against copying
// eight records once (a floor: the least a step could cost, not a rival), and as a share
// of the 40 ms a step may take at 25 steps a second. Every step queries the ground for
// every contact point and runs the collisions.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "plain_car_loop.h"
#include "car/car.h"
#include "car/car_records.h"
#include "fixtures/car_drive.h"

namespace {

constexpr int kMostCars = 8;
constexpr double kStepBudgetSeconds = 0.040;

void BM_CarStep(benchmark::State& state) {
  const int cars = static_cast<int>(state.range(0));
  fixtures::DriveRun run(fixtures::DriveFlatGround(fixtures::kDriveGravel), cars);
  fixtures::DriveControls c;
  c.throttle = 30;
  c.steerLeft = 63;
  for (int i = 0; i < cars; ++i) run.Set(c, i);
  for (auto _ : state) {
    if (run.Frame(40) != 1) state.SkipWithError("a 40 ms frame ran other than one step");
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CarStep)->Arg(1)->Arg(2)->Arg(kMostCars);

// Peer: the plain loop over the same ground, the same cars driving circles.
void BM_PlainCarStep(benchmark::State& state) {
  const plainloop::Ground ground(fixtures::DriveFlatGround(fixtures::kDriveGravel));
  const std::vector<plainloop::Car> start = plainloop::StartCars(static_cast<int>(state.range(0)), 30.0f / 63, 0.3f);
  std::vector<plainloop::Car> cars = start;
  int steps = 0;
  for (auto _ : state) {
    // Back to the start every 100 steps, long before a car could leave the ground: a
    // car off it would ask nothing and cost nothing.
    if (++steps % 100 == 0) cars = start;
    plainloop::Step(cars, ground, 0.04f);
    benchmark::DoNotOptimize(cars.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainCarStep)->Arg(1)->Arg(2)->Arg(kMostCars);

// Floor: the eight records copied once.
void BM_CopyCarRecords(benchmark::State& state) {
  std::vector<CarState> from(kMostCars), to(kMostCars);
  std::memset(static_cast<void*>(from.data()), 1, sizeof(CarState) * kMostCars);
  for (auto _ : state) {
    std::memcpy(static_cast<void*>(to.data()), from.data(), sizeof(CarState) * kMostCars);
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
  const auto copy = reporter.seconds.find("BM_CopyCarRecords");
  for (int cars : {1, 2, kMostCars}) {
    const auto step = reporter.seconds.find("BM_CarStep/" + std::to_string(cars));
    const auto plain = reporter.seconds.find("BM_PlainCarStep/" + std::to_string(cars));
    if (step == reporter.seconds.end() || copy == reporter.seconds.end() || copy->second <= 0) continue;
    if (plain == reporter.seconds.end() || plain->second <= 0) continue;
    std::printf("car step on generated ground, %d car%s: %.0f ns, %.2e of the 40 ms step budget, %.1f x its peer "
                "(a plain float loop stepping as many sprung boxes over the same ground), %.1f x the floor "
                "(copying eight car records)\n",
                cars, cars == 1 ? "" : "s", step->second * 1e9, step->second / kStepBudgetSeconds,
                step->second / plain->second, step->second / copy->second);
  }
  benchmark::Shutdown();
  return 0;
}
