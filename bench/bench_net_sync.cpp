// The network side of one car step with seven remote cars: each gets a fresh state, its
// proxy is corrected, dead-reckoned and read back (what NetSync_UpdateRemoteCars and the
// read-back add to a step, the car's own passes left out), reported as a share of the
// 40 ms a step may take at 25 steps a second; against its peer, a plain loop that
// decodes the same states into floats and extrapolates and blends seven poses.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench_ratio.h"
#include "car/car.h"
#include "core/cleanup.h"
#include "net/link/net_link.h"
#include "render/render.h"

namespace {

constexpr int kRemote = 7;
constexpr double kStepBudgetSeconds = 0.040;

// Seven cars circling at 30 units a second, packed as their machines would at `step`.
void States(int step, uint8_t out[kRemote][kNetCarStateSize]) {
  for (int c = 0; c < kRemote; ++c) {
    const double a = 0.03 * step + c;
    NetCarStateSource s{};
    s.sequence = static_cast<uint16_t>(step);
    s.moveX = static_cast<int32_t>(-1.2 * std::sin(a) * 65536);
    s.moveZ = static_cast<int32_t>(1.2 * std::cos(a) * 65536);
    s.dragP = s.dragQ = 45000;
    s.cellX = static_cast<int32_t>(40 * std::cos(a) * 65536);
    s.cellZ = static_cast<int32_t>(40 * std::sin(a) * 65536);
    s.height = s.heightBefore = 30000;
    s.row0 = {static_cast<int32_t>(std::cos(a) * 65536), 0, static_cast<int32_t>(std::sin(a) * 65536)};
    s.row2 = {static_cast<int32_t>(-std::sin(a) * 65536), 0, static_cast<int32_t>(std::cos(a) * 65536)};
    s.angular = {0, 1966, 0};
    s.steerAngle = 40;
    s.steerLock = 200;
    s.throttleOn = 1;
    NetSync_EncodeState(s, out[c]);
  }
}

void BM_ProxyStep(benchmark::State& state) {
  Math_BuildTables();
  const int depth = Cleanup_GetDepth();
  if (!Car_AllocateAll(kRemote + 1)) {
    state.SkipWithError("no car records");
    return;
  }
  static StageCell cell{};
  StageCell* const saved = gaStageCells[0];
  gaStageCells[0] = &cell;
  const int32_t savedCount = gnStageCellCount;
  gnStageCellCount = 1;
  Roster_Reset();
  for (int e = 0; e < kRemote; ++e) Roster_SetEntry(e, 1, e + 1);
  NetGame_ResetForStage();
  NetGame_SetCarSync(1);
  CarState* cars = Car_Get(0);
  int16_t list[kRemote];
  for (int c = 0; c < kRemote; ++c) {
    list[c] = static_cast<int16_t>(c + 1);
    cars[c + 1].networkDriven = 1;
    NetSync_ResetProxy(c + 1);
  }
  static uint8_t states[kRemote][kNetCarStateSize];
  int step = 1;
  for (auto _ : state) {
    state.PauseTiming();
    States(step, states);
    for (int e = 0; e < kRemote; ++e) Roster_StoreCarState(static_cast<uint32_t>(e + 1), states[e]);
    ++step;
    state.ResumeTiming();
    NetSync_ReadRemoteFrames(cars);
    for (int c = 0; c < kRemote; ++c) NetSync_StepProxy(&gaNetProxies[c + 1], gnNetworkFrame[c]);
    for (int c = 0; c < kRemote; ++c) NetSync_ApplyProxyToCar(&cars[c + 1], &gaNetProxies[c + 1]);
    NetSync_ReadBackRemoteCars(cars, list, kRemote);
    benchmark::ClobberMemory();
  }
  NetGame_SetCarSync(0);
  Roster_Reset();
  gaStageCells[0] = saved;
  gnStageCellCount = savedCount;
  Cleanup_Unwind(depth);
}
BENCHMARK(BM_ProxyStep);

// Peer: the same states decoded into floats, each pose moved by its velocity and blended
// half-way toward where the state puts it.
void BM_PlainProxyStep(benchmark::State& state) {
  struct Pose {
    float x, z, vx, vz, heading, turn;
  } poses[kRemote] = {};
  static uint8_t states[kRemote][kNetCarStateSize];
  int step = 1;
  for (auto _ : state) {
    state.PauseTiming();
    States(step++, states);
    state.ResumeTiming();
    for (int c = 0; c < kRemote; ++c) {
      const uint8_t* s = states[c];
      auto s16 = [s](int at) { return static_cast<float>(static_cast<int16_t>(s[at] | s[at + 1] << 8)); };
      const float x = s16(8) * 128.0f / 32765.0f, z = s16(10) * 128.0f / 32765.0f;
      Pose& p = poses[c];
      p.vx = s16(2) * 5.0f / 32765.0f;
      p.vz = s16(4) * 5.0f / 32765.0f;
      p.turn = static_cast<float>(static_cast<int8_t>(s[21])) * 0.2f / 127.0f;
      const float heading = s[16] * 6.2831853f / 255.0f;
      p.x = 0.5f * (p.x + p.vx + x);
      p.z = 0.5f * (p.z + p.vz + z);
      p.heading = 0.5f * (p.heading + p.turn + heading);
    }
    benchmark::DoNotOptimize(poses);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainProxyStep);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto proxy = reporter.seconds.find("BM_ProxyStep");
  const auto plain = reporter.seconds.find("BM_PlainProxyStep");
  if (proxy == reporter.seconds.end()) return 0;
  std::printf("proxy step of %d remote cars: %.5f of the 40 ms step\n", kRemote, proxy->second / kStepBudgetSeconds);
  if (plain != reporter.seconds.end() && plain->second > 0)
    std::printf("proxy step / plain float peer: %.1f\n", proxy->second / plain->second);
  return 0;
}
