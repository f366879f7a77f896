// Texture decoding: a 256 x 256 TGA and a DXT1 DDS read into device textures, each
// against copying the file's bytes in the same iterations ("x_memcpy_floor" is the ratio).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_device.h"
#include "gfx/device/device.h"
#include "render/render.h"

namespace {

using Clock = std::chrono::steady_clock;

// Builds two image files in memory and times the texture loader on each against a plain memcpy of
// the same bytes. TgaFile and Dxt1File each write a header and a repeating byte pattern as pixels;
// Decode loads the result in every iteration and sums the two spans separately. The counter is
// therefore a ratio of totals, not a mean of ratios.
std::vector<uint8_t> TgaFile(int side) {
  std::vector<uint8_t> b(18, 0);
  b[2] = 2;
  b[12] = static_cast<uint8_t>(side);
  // Sizes are little-endian 16-bit: 256 gives a low byte of 0 and a high byte of 1.
  b[13] = static_cast<uint8_t>(side >> 8);
  b[14] = b[12];
  b[15] = b[13];
  b[16] = 32;
  b[17] = 8;
  for (int i = 0; i < side * side * 4; ++i) b.push_back(static_cast<uint8_t>(i * 7));
  return b;
}

std::vector<uint8_t> Dxt1File(int side) {
  std::vector<uint8_t> b(128, 0);
  const uint32_t words[] = {0x20534444u, 124, 0x81007u, static_cast<uint32_t>(side), static_cast<uint32_t>(side),
                            static_cast<uint32_t>(side * side / 2)};
  std::memcpy(b.data(), words, sizeof words);
  const uint32_t fourCC = 0x31545844u;
  std::memcpy(b.data() + 84, &fourCC, 4);
  // DXT1 packs a 4 x 4 block into 8 bytes, half a byte per pixel: 256 x 256 makes 32768 bytes.
  for (int i = 0; i < side * side / 2; ++i) b.push_back(static_cast<uint8_t>(i * 13));
  return b;
}

void Decode(benchmark::State& state, const std::vector<uint8_t>& file) {
  Bench_EnsureHeadlessDevice();
  std::vector<uint8_t> copy(file.size());
  double decodeNs = 0, copyNs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    TextureSurface* s = Texture_LoadFromArchiveEntry("\\bench\\tex.tga", file.data(),
                                                     static_cast<uint32_t>(file.size()), 0);
    const auto t1 = Clock::now();
    std::memcpy(copy.data(), file.data(), file.size());
    // Keeps the compiler from dropping the copy, whose result nothing reads.
    benchmark::DoNotOptimize(copy.data());
    const auto t2 = Clock::now();
    decodeNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    copyNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    // Checked after t2, so neither this nor the releases below count in either sum.
    if (!s) state.SkipWithError("texture refused");
    Device_ReleaseTextures();
    Device_FreeTextureRecords();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
  state.counters["x_memcpy_floor"] = copyNs > 0 ? decodeNs / copyNs : 0;
}

void BM_ReadTga256(benchmark::State& state) { Decode(state, TgaFile(256)); }
BENCHMARK(BM_ReadTga256);

void BM_ReadDxt1Dds256(benchmark::State& state) { Decode(state, Dxt1File(256)); }
BENCHMARK(BM_ReadDxt1Dds256);

}  // namespace
