// One second of a 640 x 480 movie with 44100 Hz stereo sound, decoded and converted to
// B G R A, as a fraction of the second it plays for; the peer case copies the same
// pictures' bytes once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/bink.h"
#include "fixtures/bink_writer.h"

namespace {

constexpr uint32_t kFps = 25;

bool ReadMemory(void* handle, uint32_t offset, void* dst, uint32_t length) {
  const auto* file = static_cast<const std::vector<uint8_t>*>(handle);
  if (offset > file->size() || file->size() - offset < length) return false;
  std::memcpy(dst, file->data() + offset, length);
  return true;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_MovieSecondVsPlayTime(benchmark::State& state) {
  fixtures::BinkMovie m = fixtures::MakeBinkTestMovie(640, 480, kFps, false, 25);
  fixtures::AddBinkSoundtrack(m, 44100 | (1u << 28) | (1u << 29), 0, 7);
  std::vector<uint8_t> file = fixtures::WriteBinkMovie(m);
  std::vector<uint8_t> copy(size_t(640) * 480 * 4), source(copy.size(), 1);
  double best = 1e9, bestCopy = 1e9;
  size_t samples = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    BinkHolder holder;
    Bink_NewDecoder(holder);
    if (!Bink_Open(holder, BinkSource{&file, uint32_t(file.size()), ReadMemory}, 0)) std::abort();
    BinkFrameOutput out;
    samples = 0;
    for (uint32_t n = 0; n < kFps; ++n) {
      if (!Bink_DecodeFrame(holder, out)) std::abort();
      samples += out.samples.size();
    }
    benchmark::DoNotOptimize(out.pixels.data());
    const double mine = Seconds(start);
    const auto copyStart = std::chrono::steady_clock::now();
    for (uint32_t n = 0; n < kFps; ++n) {
      std::memcpy(copy.data(), source.data(), copy.size());
      benchmark::DoNotOptimize(copy.data());
      benchmark::ClobberMemory();
    }
    const double copied = Seconds(copyStart);
    state.SetIterationTime(mine);
    best = std::min(best, mine);
    bestCopy = std::min(bestCopy, copied);
  }
  if (samples < 2 * 44100u) state.SkipWithError("the soundtrack is shorter than a second");
  // Below 1: plays in real time with room to spare.
  state.counters["play_time_fraction"] = best;
  state.counters["ratio_to_memcpy_floor"] = best / std::max(bestCopy, 1e-9);
}
BENCHMARK(BM_MovieSecondVsPlayTime)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
