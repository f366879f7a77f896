// One frame of the race tick with eight cars and five due steps, as a share of the 40 ms
// one step may take at 25 steps a second: the car pipeline of every step, route progress
// and the timing walk, where car 0 has just jumped from the start of a 10,000-point route
// to its end (the walk then steps through every point between, the worst a frame meets).
// Its peer is a plain loop doing the like work: five steps of eight sprung boxes on the
// generated flat ground (plain_car_loop.h) and the same walk over the same route.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench_ratio.h"
#include "fixtures/car_drive.h"
#include "plain_car_loop.h"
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
// Points 1.5 apart: the whole route stays inside the world's 16384 units, which the
// stage loader checks (a longer one would be refused and leave the tick no route).
constexpr double kPointSpacing = 1.5;

// An open route along +x, kPointSpacing apart, a timing line every thousand points and at the end.
fixtures::Bytes LongRoute() {
  std::vector<fixtures::CatPoint> points = fixtures::CatLine(kRoutePoints, 0, 0, kPointSpacing, 0);
  for (int i = 0; i < kRoutePoints; i += 1000) points[static_cast<size_t>(i)].flags = fixtures::kCatTimingLine;
  points.back().flags = fixtures::kCatTimingLine;
  return fixtures::BuildCat(points);
}

void BM_RaceTickRouteJump(benchmark::State& state) {
  GameInfo_SetGameMode(1);
  const fixtures::Bytes route = LongRoute();
  fixtures::CarRun run(kCars);
  if (!Stage_SetRoute(route.data(), route.size(), "bench route")) {
    state.SkipWithError("the stage loader refused the route");
    return;
  }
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

// Peer: the plain loop: five steps of the cars on the same ground, every car's route
// index brought up to date, car 0 from the start to ten points short of the end.
void BM_PlainRaceTick(benchmark::State& state) {
  const plainloop::Ground ground(fixtures::DriveFlatGround(fixtures::kDriveGravel));
  std::vector<plainloop::Vec3> route;
  std::vector<uint8_t> timing;
  for (int i = 0; i < kRoutePoints; ++i) {
    route.push_back({static_cast<float>(kPointSpacing * i), 0, 0});
    timing.push_back(i % 1000 == 0 || i == kRoutePoints - 1 ? 1 : 0);
  }
  std::vector<plainloop::Car> cars = plainloop::StartCars(kCars, 0, 0);
  int lines = 0;
  for (auto _ : state) {
    for (int s = 0; s < 5; ++s) plainloop::Step(cars, ground, 0.04f);
    const plainloop::Vec3 end = route[static_cast<size_t>(kRoutePoints - 10)];
    benchmark::DoNotOptimize(plainloop::WalkRoute(route, timing, 0, end, &lines));
    for (int c = 1; c < kCars; ++c)
      benchmark::DoNotOptimize(plainloop::WalkRoute(route, timing, 0, cars[static_cast<size_t>(c)].position, &lines));
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(lines);
}
BENCHMARK(BM_PlainRaceTick);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto tick = reporter.seconds.find("BM_RaceTickRouteJump");
  const auto plain = reporter.seconds.find("BM_PlainRaceTick");
  if (tick != reporter.seconds.end() && plain != reporter.seconds.end() && plain->second > 0) {
    std::printf("race tick, %d cars, 5 steps, a jump over a %d-point route: %.0f ns, %.2e of the 40 ms step, "
                "%.1f x its peer (a plain float loop: five steps of as many sprung boxes and the same route walk)\n",
                kCars, kRoutePoints, tick->second * 1e9, tick->second / kStepBudgetSeconds,
                tick->second / plain->second);
  }
  benchmark::Shutdown();
  return 0;
}
