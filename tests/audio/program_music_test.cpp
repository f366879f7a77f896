// The program on the sample folder plays the front-end music once the title ends; the disk
// audio driver keeps what reached the device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "fixtures/fixtures.h"
#include "sound_oracle.h"

namespace {

TEST(ProgramMusic, FrontEndMusicReachesTheDevice) {
  testsupport::TempDir dir;
  fixtures::WriteSampleGameDir(dir / "game");
  const auto out = dir / "device.raw";
  // Two legal screens and the title take 15 s; the music starts as the title ends.
  const auto r = testsupport::RunProgram(testsupport::BinPath("skarvold"), {"--user-dir", (dir / "user").string()},
                                         {{"SDL_VIDEO_DRIVER", "offscreen"},
                                          {"SDL_AUDIO_DRIVER", "disk"},
                                          {"SDL_AUDIO_DISK_OUTPUT_FILE", out.string()},
                                          {"SKARVOLD_DATA", (dir / "game").string()}},
                                         21);
  const fixtures::Bytes raw = fixtures::ReadFile(out);
  std::vector<float> samples(raw.size() / 4);
  std::memcpy(samples.data(), raw.data(), samples.size() * 4);
  size_t first = 0;
  while (first < samples.size() && samples[first] == 0.0f) ++first;
  ASSERT_LT(first + 2 * 44100, samples.size()) << "no second of sound reached the device\n" << r.out;
  const std::string log = testsupport::ReadText(dir / "user" / "skarvold.log");
  EXPECT_EQ(log.find("audio: "), std::string::npos) << log;

  // A second of it, measured by sox: the sample music's tones at about -20 dBFS.
  const auto window = dir / "window.raw";
  fixtures::WriteFile(window, fixtures::Bytes(raw.begin() + static_cast<std::ptrdiff_t>(first * 4),
                                              raw.begin() + static_cast<std::ptrdiff_t>((first + 2 * 44100) * 4)));
  const auto stats = soundtest::RunTool("sox", {"-t", "raw", "-r", "44100", "-e", "floating-point", "-b", "32", "-c",
                                                "2", "-L", window.string(), "-n", "stats"});
  const size_t at = stats.out.find("RMS lev dB");
  ASSERT_NE(at, std::string::npos) << stats.out;
  const double rms = std::atof(stats.out.c_str() + at + 10);
  EXPECT_GT(rms, -30.0) << stats.out;
  EXPECT_LT(rms, -10.0) << stats.out;
}

}  // namespace
