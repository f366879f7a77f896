// What the disk audio driver kept of a race, measured with sox: levels over a stretch of
// the device's bytes, whole or through a band filter, and the engine's strongest tone.
// Shared by the whole-program tests that listen to the cars.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "audio/sound_oracle.h"
#include "fixtures/fixtures.h"
#include "support/support.h"

namespace heard {

constexpr size_t kFrameBytes = 8;  // stereo float at the device
constexpr size_t kSecond = 44100 * kFrameBytes;

inline size_t FileSize(const std::filesystem::path& file) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(file, ec);
  return ec ? 0 : static_cast<size_t>(n);
}

// Where the device's last stretch of silence before `end` begins (a whole frame's offset):
// the moment the cars fell quiet, read from the sound itself rather than from when the
// test saw the log line, which a loaded machine can see a second or more late.
inline size_t SilenceFrom(const fixtures::Bytes& raw, size_t end) {
  end = std::min(end, raw.size());
  end -= end % kFrameBytes;
  for (size_t at = end; at >= 4; at -= 4) {
    float v = 0.0f;
    std::memcpy(&v, raw.data() + at - 4, 4);
    if (std::fabs(v) > 1e-4f) return (at + kFrameBytes - 1) / kFrameBytes * kFrameBytes;
  }
  return 0;
}

// The device bytes from..to (whole frames) as a raw file sox reads; false when the
// stretch is not there.
inline bool WriteWindow(const std::filesystem::path& window, const fixtures::Bytes& raw, size_t from, size_t to) {
  from -= from % kFrameBytes;
  to -= to % kFrameBytes;
  if (to > raw.size() || from >= to) return false;
  fixtures::WriteFile(window, fixtures::Bytes(raw.begin() + static_cast<std::ptrdiff_t>(from),
                                              raw.begin() + static_cast<std::ptrdiff_t>(to)));
  return true;
}

inline std::vector<std::string> RawInput(const std::filesystem::path& window) {
  return {"-t", "raw", "-r", "44100", "-e", "floating-point", "-b", "32", "-c", "2", "-L", soundtest::Host(window)};
}

// sox's RMS level in dB of the device bytes from..to, after the given effects (none: the
// stereo stream as it is). -inf for digital silence, -200 when nothing was measured.
inline double RmsDb(const testsupport::TempDir& dir, const fixtures::Bytes& raw, size_t from, size_t to,
                    const std::vector<std::string>& effects = {}) {
  const auto window = dir / "window.raw";
  if (!WriteWindow(window, raw, from, to)) return -200.0;
  std::vector<std::string> args = RawInput(window);
  args.push_back("-n");
  args.insert(args.end(), effects.begin(), effects.end());
  args.push_back("stats");
  const auto stats = soundtest::RunTool("sox", args);
  const size_t at = stats.out.find("RMS lev dB");
  if (at == std::string::npos) return -200.0;
  return std::atof(stats.out.c_str() + at + 10);  // sox writes -inf for silence, which atof reads
}

// sox's spectrum of the device bytes from..to, summed over its windows: the frequency
// of the strongest bin between 40 and 650 Hz, where the engine's tones lie (the wheels'
// tones start at 700 Hz, their noise spreads over every bin).
inline double EnginePeakHz(const testsupport::TempDir& dir, const fixtures::Bytes& raw, size_t from, size_t to) {
  const auto window = dir / "window.raw";
  if (!WriteWindow(window, raw, from, to)) return 0.0;
  std::vector<std::string> args = RawInput(window);
  for (const char* a : {"-n", "remix", "1,2", "stat", "-freq"}) args.push_back(a);
  const auto spectrum = soundtest::RunTool("sox", args);
  std::map<double, double> power;
  std::istringstream lines(spectrum.out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    double hz = 0, p = 0;
    std::string rest;
    if (!(fields >> hz >> p) || (fields >> rest)) continue;
    if (hz >= 40.0 && hz <= 650.0) power[hz] += p;
  }
  double best = 0.0, bestPower = -1.0;
  for (const auto& [hz, p] : power)
    if (p > bestPower) best = hz, bestPower = p;
  return best;
}

// The stored game settings with the music, effects and speech volumes (0-100).
inline fixtures::Bytes SettingsWithVolumes(int music, int effects, int speech) {
  fixtures::Bytes info = fixtures::BuildGameInfoRcf();
  uint32_t word = 0;
  for (int i = 0; i < 4; ++i) word |= static_cast<uint32_t>(info[24 + i]) << (8 * i);
  word = (word & ~0x7Fu & ~(0x7Fu << 7) & ~(0x7Fu << 14)) | static_cast<uint32_t>(music) |
         static_cast<uint32_t>(effects) << 7 | static_cast<uint32_t>(speech) << 14;
  for (int i = 0; i < 4; ++i) info[24 + i] = static_cast<uint8_t>(word >> (8 * i));
  return info;
}

}  // namespace heard
