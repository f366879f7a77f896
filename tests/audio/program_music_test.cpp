// The program on the sample folder plays the front-end music once the title ends; the disk
// audio driver keeps what reached the device.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "fixtures/fixtures.h"
#include "sound_oracle.h"

namespace {

// Index of the first non-zero float of the raw device output and how many floats it holds.
std::pair<size_t, size_t> SoundExtent(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return {0, 0};
  const fixtures::Bytes raw = fixtures::ReadFile(file);
  const size_t n = raw.size() / 4;
  for (size_t i = 0; i < n; ++i) {
    float v;
    std::memcpy(&v, raw.data() + 4 * i, 4);
    if (v != 0.0f) return {i, n};
  }
  return {n, n};
}

TEST(ProgramMusic, FrontEndMusicReachesTheDevice) {
  testsupport::TempDir dir;
  fixtures::WriteSampleGameDir(dir / "game");
  const auto out = dir / "device.raw";
#if defined(_WIN32)
  // A window of its own: closing it is how the program is asked to quit there.
  const char* video = testsupport::kDisplayVideoDriver;
#else
  const char* video = "offscreen";
#endif
  testsupport::Process child(testsupport::BinPath("skarvold"), {"--user-dir", testsupport::PathUtf8(dir / "user")},
                             dir / "out.txt",
                             {{{"SDL_VIDEO_DRIVER", video},
                               {"SKARVOLD_HEADLESS", "1"},  // no GPU driver: only the sound matters here
                               {"SDL_AUDIO_DRIVER", "disk"},
                               {"SKARVOLD_TRACE_BOOT", "1"},
                               {"SDL_WINDOW_ACTIVATE_WHEN_SHOWN", "0"},  // leaves the focus to the tests that press keys
                               {"SDL_AUDIO_DISK_OUTPUT_FILE", testsupport::PathUtf8(out)},
                               {"SKARVOLD_DATA", testsupport::PathUtf8(dir / "game")}},
                              {},
                              {}});
  ASSERT_TRUE(child.started());
  // Two legal screens and the title take 15 s; the music starts as the title ends. Two
  // seconds of it (stereo, 44100 Hz at the device) are enough.
  const size_t wanted = 2 * 2 * 44100;
  std::pair<size_t, size_t> extent{0, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
#if defined(_WIN32)
  // There the driver keeps the file to itself until it closes: the boot trace tells when
  // the front end, and its music, began.
  while (std::chrono::steady_clock::now() < deadline &&
         testsupport::ReadText(dir / "user" / "skarvold.log").find("boot: state 6 ") == std::string::npos)
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  std::this_thread::sleep_for(std::chrono::seconds(8));
  EXPECT_EQ(child.Quit(60), 0) << "a normal quit with the music playing\n" << testsupport::ReadText(dir / "out.txt");
  extent = SoundExtent(out);
#else
  while (std::chrono::steady_clock::now() < deadline) {
    extent = SoundExtent(out);
    if (extent.first + wanted <= extent.second) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  EXPECT_EQ(child.Quit(60), 0) << "a normal quit with the music playing\n" << testsupport::ReadText(dir / "out.txt");
#endif
  ASSERT_LE(extent.first + wanted, extent.second) << "no two seconds of sound reached the device\n"
                                                  << testsupport::ReadText(dir / "out.txt");
  const std::string log = testsupport::ReadText(dir / "user" / "skarvold.log");
  EXPECT_EQ(log.find("audio: "), std::string::npos) << log;

  // The start of it, measured by sox: the sample music's tones at about -20 dBFS.
  const fixtures::Bytes raw = fixtures::ReadFile(out);
  const auto window = dir / "window.raw";
  fixtures::WriteFile(window, fixtures::Bytes(raw.begin() + static_cast<std::ptrdiff_t>(extent.first * 4),
                                              raw.begin() + static_cast<std::ptrdiff_t>((extent.first + wanted) * 4)));
  const auto stats = soundtest::RunTool("sox", {"-t", "raw", "-r", "44100", "-e", "floating-point", "-b", "32", "-c",
                                                "2", "-L", soundtest::Host(window), "-n", "stats"});
  const size_t at = stats.out.find("RMS lev dB");
  ASSERT_NE(at, std::string::npos) << stats.out;
  const double rms = std::atof(stats.out.c_str() + at + 10);
  EXPECT_GT(rms, -30.0) << stats.out;
  EXPECT_LT(rms, -10.0) << stats.out;
}

}  // namespace
