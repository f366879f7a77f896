// One frame of the race tick with eight cars and five due steps, as a share of the 40 ms
// one step may take at 25 steps a second: the car pipeline of every step, route progress
// and the timing walk, where car 0 has just jumped from the start of a 10,000-point route
// to its end (the walk then steps through every point between, the worst a frame meets).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench_ratio.h"
#include "car/car.h"
#include "core/gameinfo.h"
#include "fixtures/car_run.h"
#include "fixtures/route_files.h"
#include "race/race.h"
#include "race/route.h"

namespace {

constexpr int kCars = 8;
constexpr int kRoutePoints = 10000;
constexpr double kStepBudgetSeconds = 0.040;

// An open route along +x, 2.0 apart, a timing line every thousand points and at the end.
fixtures::Bytes LongRoute() {
  std::vector<fixtures::CatPoint> points = fixtures::CatLine(kRoutePoints, 0, 0, 2, 0);
  for (int i = 0; i < kRoutePoints; i += 1000) points[static_cast<size_t>(i)].flags = fixtures::kCatTimingLine;
  points.back().flags = fixtures::kCatTimingLine;
  return fixtures::BuildCat(points);
}

void BM_RaceTickRouteJump(benchmark::State& state) {
  GameInfo_SetGameMode(1);
  const fixtures::Bytes route = LongRoute();
  fixtures::CarRun run(kCars);
  Stage_SetRoute(route.data(), route.size(), "bench route");
  RaceClock_InitStage();
  int steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CarState* car = Car_Get(0);
    Stage_SetCarRoutePoint(car, 0);
    RaceClock_InitCar(0, 1);
    Stage_SetCarRoutePoint(car, kRoutePoints - 10);
    state.ResumeTiming();
    steps += run.Frame(200);
    benchmark::ClobberMemory();
  }
  state.counters["steps_per_frame"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
  Stage_SetRoute(nullptr, 0, nullptr);
}
BENCHMARK(BM_RaceTickRouteJump);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto tick = reporter.seconds.find("BM_RaceTickRouteJump");
  if (tick != reporter.seconds.end()) {
    std::printf("race tick, %d cars, 5 steps, a jump over a %d-point route: %.0f ns, %.2e of the 40 ms step\n",
                kCars, kRoutePoints, tick->second * 1e9, tick->second / kStepBudgetSeconds);
  }
  benchmark::Shutdown();
  return 0;
}
