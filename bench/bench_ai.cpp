// The computer drivers of a race of 7 cars for one step (the driver file routes car
// indices 0-5, so six of them drive and the seventh returns at once), as a share of the
// 40 ms a step may take, against the same run's physics step of the 7 cars (the peer).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench_ratio.h"
#include "car/car.h"
#include "car/car_records.h"
#include "fixtures/ai_files.h"
#include "fixtures/car_drive.h"
#include "fixtures/route_files.h"
#include "race/ai.h"
#include "race/ai_internal.h"
#include "race/route.h"

namespace {

constexpr int kCars = 7;
constexpr double kStepBudgetSeconds = 0.040;

// Seven cars side by side across a route along +x through their middle, with drivers.
struct AiRun {
  fixtures::DriveRun run{fixtures::DriveFlatGround(fixtures::kDriveGravel), kCars};
  fixtures::Bytes route = fixtures::BuildCat(fixtures::CatLine(60, -20, 24, 5, 0));
  fixtures::Bytes drivers;
  AiRun() {
    Stage_SetRoute(route.data(), route.size(), "bench.cat");
    drivers = fixtures::BuildAiFile(fixtures::GeneratedAiDriver(fixtures::CatLine(60, -20, 24, 5, 0), 40.0));
    Ai_SetFile(drivers.data(), drivers.size(), "bench.ai0");
    gnAiCarCount = kCars;
    for (int c = 0; c < kCars; ++c) Stage_SetCarRoutePoint(run.car(c), 5);
  }
  ~AiRun() {
    Ai_SetFile(nullptr, 0, nullptr);
    Stage_SetRoute(nullptr, 0, nullptr);
  }
};

void BM_AiDriveSevenCars(benchmark::State& state) {
  AiRun r;
  if (!Ai_GetFile()) state.SkipWithError("the drivers were refused");
  for (auto _ : state) {
    for (int c = 0; c < kCars; ++c) Ai_DriveCar(r.run.car(c), c);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_AiDriveSevenCars);

// Peer: the physics step of the same seven cars.
void BM_CarStepSevenCars(benchmark::State& state) {
  AiRun r;
  fixtures::DriveControls c;
  c.throttle = 30;
  for (int i = 0; i < kCars; ++i) r.run.Set(c, i);
  for (auto _ : state) {
    if (r.run.Frame(40) != 1) state.SkipWithError("a 40 ms frame ran other than one step");
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CarStepSevenCars);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto drive = reporter.seconds.find("BM_AiDriveSevenCars");
  const auto step = reporter.seconds.find("BM_CarStepSevenCars");
  if (drive != reporter.seconds.end() && step != reporter.seconds.end() && step->second > 0)
    std::printf("computer drivers, 7 cars: %.0f ns, %.2e of the 40 ms step budget, %.3f x the same cars' physics "
                "step\n",
                drive->second * 1e9, drive->second / kStepBudgetSeconds, drive->second / step->second);
  benchmark::Shutdown();
  return 0;
}
