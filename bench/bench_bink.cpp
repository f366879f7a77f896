// Decoding the 640 x 480 test movie, against ffmpeg decoding the same file to nothing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "audio/bink.h"
#include "fixtures/bink_writer.h"

namespace {

constexpr uint32_t kFrames = 120;

bool ReadMemory(void* handle, uint32_t offset, void* dst, uint32_t length) {
  const auto* file = static_cast<const std::vector<uint8_t>*>(handle);
  if (offset > file->size() || file->size() - offset < length) return false;
  std::memcpy(dst, file->data() + offset, length);
  return true;
}

struct Movies {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("skarvold-bench-bink-" + std::to_string(::getpid()));
  std::vector<uint8_t> full;
  std::filesystem::path fullPath = dir / "full.bik", onePath = dir / "one.bik";
  Movies() {
    std::filesystem::create_directories(dir);
    full = fixtures::WriteBinkMovie(fixtures::MakeBinkTestMovie(640, 480, kFrames, false, 640));
    fixtures::WriteFile(fullPath, full);
    fixtures::WriteFile(onePath, fixtures::WriteBinkMovie(fixtures::MakeBinkTestMovie(640, 480, 1, false, 640)));
  }
  ~Movies() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double DecodeAll(std::vector<uint8_t>& file) {
  const auto start = std::chrono::steady_clock::now();
  BinkHolder holder;
  Bink_NewDecoder(holder);
  const BinkSource source{&file, uint32_t(file.size()), ReadMemory};
  if (!Bink_Open(holder, source, -1)) std::abort();
  BinkFrameOutput out;
  for (uint32_t n = 0; n < kFrames; ++n)
    if (!Bink_DecodeFrame(holder, out)) std::abort();
  benchmark::DoNotOptimize(out.pixels.data());
  return Seconds(start);
}

double Ffmpeg(const std::filesystem::path& path) {
  const std::string command = "ffmpeg -nostdin -v error -threads 1 -i '" + path.string() + "' -f null - 2>/dev/null";
  const auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return Seconds(start);
}

// Ours includes the conversion to B G R A pixels; ffmpeg's time is its run on the whole
// movie less its run on a one-frame movie (process start and probing). The fastest run of
// each side counts, which keeps the load of a shared machine out of the ratio.
void BM_BinkDecodeVsFfmpeg(benchmark::State& state) {
  Movies movies;
  double ours = 1e9, whole = 1e9, one = 1e9;
  for (auto _ : state) {
    const double mine = DecodeAll(movies.full);
    const double theirs = Ffmpeg(movies.fullPath), start = Ffmpeg(movies.onePath);
    if (theirs < 0 || start < 0) {
      state.SkipWithError("ffmpeg did not run");
      return;
    }
    state.SetIterationTime(mine);
    ours = std::min(ours, mine);
    whole = std::min(whole, theirs);
    one = std::min(one, start);
  }
  const double oursPerFrame = ours / kFrames, theirsPerFrame = std::max(whole - one, 1e-6) / (kFrames - 1);
  state.counters["ours_ms_per_frame"] = oursPerFrame * 1000;
  state.counters["ffmpeg_ms_per_frame"] = theirsPerFrame * 1000;
  // Above 1: faster than ffmpeg.
  state.counters["speed_ratio"] = theirsPerFrame / oursPerFrame;
  state.counters["speed_ratio_with_start"] = whole / ours;
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_BinkDecodeVsFfmpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
