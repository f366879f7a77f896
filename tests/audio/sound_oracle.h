// Shared by the audio tests: the outside decoders (ffmpeg, sox) as oracles, raw PCM files,
// and the game's own readers applied to WAVE files held in memory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "audio/wav.h"
#include "fixtures/fixtures.h"
#include "support/support.h"

namespace soundtest {

// Runs ffmpeg or sox (file names through Host()); the test fails when the tool is
// missing (scripts/deps.sh installs both).
inline testsupport::RunResult RunTool(const std::string& name, const std::vector<std::string>& args) {
  const std::string path = testsupport::HostToolPath(name);
  if (path.empty()) {
    ADD_FAILURE() << name << " is not installed (scripts/deps.sh installs it)";
    return {};
  }
  auto r = testsupport::RunHostTool(path, args, 120);
  EXPECT_EQ(r.exitCode, 0) << name << " failed:\n" << r.out;
  return r;
}

// A file's name as the oracles take it.
inline std::string Host(const std::filesystem::path& path) { return testsupport::HostPathOf(path); }

inline std::vector<int16_t> ReadS16(const std::filesystem::path& path) {
  const fixtures::Bytes b = fixtures::ReadFile(path);
  std::vector<int16_t> out(b.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<int16_t>(b[2 * i] | (b[2 * i + 1] << 8));
  return out;
}

// A WAVE file in memory walked by the music reader: its format record and data bytes.
struct ParsedWav {
  bool ok = false;
  std::vector<uint8_t> format;
  fixtures::Bytes data;
};

inline ParsedWav ParseWav(const fixtures::Bytes& file) {
  ParsedWav out;
  MusicStream stream{};
  stream.input = WavInput{nullptr, file.data(), static_cast<uint32_t>(file.size()), 0};
  if (Sound_ReadWavHeader(&stream.input, &stream) != 0 || Sound_FindWavData(&stream.input, &stream) != 0) return out;
  out.data.resize(stream.dataSize);
  out.data.resize(WavInput_Read(&stream.input, out.data.data(), stream.dataSize));
  out.format = stream.format;
  out.ok = true;
  return out;
}

// Decodes the data as the music stream feeds the decoder: 16384 bytes at a time.
inline std::vector<int16_t> DecodeInPieces(const ParsedWav& wav) {
  std::vector<int16_t> out;
  std::vector<int16_t> piece(65536);
  for (size_t at = 0; at < wav.data.size(); at += 16384) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(16384, wav.data.size() - at));
    const uint32_t bytes = Mixer_DecodeMsAdpcm(wav.format.data(), static_cast<uint32_t>(wav.format.size()),
                                               wav.data.data() + at, n, piece.data(),
                                               static_cast<uint32_t>(piece.size() * 2));
    out.insert(out.end(), piece.begin(), piece.begin() + bytes / 2);
  }
  return out;
}

// Index of the first difference, or -1 when equal (a readable failure for long arrays).
inline long FirstDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<long>(i);
  }
  return a.size() == b.size() ? -1 : static_cast<long>(n);
}

}  // namespace soundtest
