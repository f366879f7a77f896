// The collision pass of one step for 8 cars: all 28 pairs within a cell of each other,
// 60 wall strips and 24 trackside objects in that cell; against its peer, a plain loop
// over the same boxes, strips and props (plain_car_loop.h), restoring its cars each time
// as the pass does; against copying the eight car records once (a floor: the pass
// restores them every iteration, so it is part of the measure), and as a share of the
// 40 ms a step may take at 25 steps a second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "plain_car_loop.h"
#include "car/car.h"
#include "car/car_records.h"
#include "car/car_stages.h"
#include "car/collisions.h"
#include "fixtures/car_drive.h"
#include "fixtures/wall_stage.h"

namespace {

constexpr int kCars = 8;
constexpr double kStepBudgetSeconds = 0.040;

void BM_CollisionPass(benchmark::State& state) {
  Collide_ForceCarPairs(1);
  {
    fixtures::DriveRun run(fixtures::DriveFlatGround(fixtures::kDriveGravel), kCars);
    std::vector<fixtures::FinRecord> walls;
    for (int i = 0; i < 30; ++i) {
      walls.push_back(fixtures::FinStrip(-20 + 4 * i, 70, -16 + 4 * i, 70, 2));
      walls.push_back(fixtures::FinStrip(-16 + 4 * i, -10, -20 + 4 * i, -10, 17));
    }
    std::vector<fixtures::StageProp> props;
    for (int i = 0; i < 24; ++i) {
      props.push_back(fixtures::StageProp{-10.0 + 2.5 * i, 0, 8.0 * (i % 8) + 3, 0.5, i % 3 == 0, i % 2 == 0});
    }
    fixtures::WallStage stage(walls, props);
    // Two rows of four, close enough that neighbours overlap and every pair is tested.
    for (int i = 0; i < kCars; ++i) {
      CarState* car = run.car(i);
      const int32_t dx = (i % 4) * (3 << 16) - car->position[0], dz = (i / 4) * (2 << 16) - car->position[2];
      car->position[0] += dx;
      car->position[2] += dz;
      for (auto& p : car->contactPoints) {
        p[0] += dx;
        p[2] += dz;
      }
      car->velocity[0] = 40000;
      car->cell = 0;
      car->cellNeighbours[0] = car->cellNeighbours[1] = car->cellNeighbours[2] = -1;
    }
    std::vector<CarState> start(Car_Get(0), Car_Get(0) + kCars);
    const int16_t list[kCars] = {0, 1, 2, 3, 4, 5, 6, 7};
    for (auto _ : state) {
      std::memcpy(static_cast<void*>(Car_Get(0)), start.data(), sizeof(CarState) * kCars);
      Collide_StepCars(Car_Get(0), list, kCars);
      benchmark::ClobberMemory();
    }
  }
  Collide_ForceCarPairs(-1);
}
BENCHMARK(BM_CollisionPass);

// Peer: the plain loop on the same layout: two rows of four cars, the same strips and props.
void BM_PlainCollisionPass(benchmark::State& state) {
  std::vector<plainloop::Strip> walls;
  for (int i = 0; i < 30; ++i) {
    walls.push_back({-20.0f + 4 * i, 70, -16.0f + 4 * i, 70});
    walls.push_back({-16.0f + 4 * i, -10, -20.0f + 4 * i, -10});
  }
  std::vector<plainloop::Prop> props;
  for (int i = 0; i < 24; ++i) props.push_back({-10.0f + 2.5f * i, 8.0f * (i % 8) + 3, 0.5f});
  std::vector<plainloop::Car> start = plainloop::StartCars(kCars, 0, 0);
  for (int i = 0; i < kCars; ++i) {
    start[static_cast<size_t>(i)].position = {3.0f * (i % 4), 0.8f, 2.0f * (i / 4)};
    start[static_cast<size_t>(i)].velocity = {40000 / 65536.0f, 0, 0};
  }
  std::vector<plainloop::Car> cars;
  for (auto _ : state) {
    cars = start;
    benchmark::DoNotOptimize(plainloop::Collide(cars, walls, props));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainCollisionPass);

// Floor: the eight records copied once.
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
  const auto pass = reporter.seconds.find("BM_CollisionPass");
  const auto copy = reporter.seconds.find("BM_CopyCarRecords");
  const auto plain = reporter.seconds.find("BM_PlainCollisionPass");
  if (pass != reporter.seconds.end() && copy != reporter.seconds.end() && copy->second > 0 &&
      plain != reporter.seconds.end() && plain->second > 0) {
    std::printf("collision pass, 8 cars (28 pairs, walls and cell objects): %.0f ns, %.2e of the 40 ms step budget, "
                "%.1f x its peer (a plain float loop testing the same pairs, strips and props), %.1f x the floor "
                "(copying eight car records)\n",
                pass->second * 1e9, pass->second / kStepBudgetSeconds, pass->second / plain->second,
                pass->second / copy->second);
  }
  benchmark::Shutdown();
  return 0;
}
