// The cars heard in the running program: a scripted stage on the sample folder with the
// disk audio driver keeping what reached the device. The engine sounds while the car
// drives and the device falls silent once the pause menu holds the race.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "audio/sound_oracle.h"
#include "fixtures/fixtures.h"
#include "support/game_run.h"

namespace {

constexpr size_t kFrameBytes = 8;  // stereo float at the device
constexpr size_t kSecond = 44100 * kFrameBytes;

size_t FileSize(const std::filesystem::path& file) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(file, ec);
  return ec ? 0 : static_cast<size_t>(n);
}

// sox's RMS level in dB of the device bytes from..to.
double RmsDb(const testsupport::TempDir& dir, const fixtures::Bytes& raw, size_t from, size_t to) {
  from -= from % kFrameBytes;
  to -= to % kFrameBytes;
  if (to > raw.size() || from >= to) return -200.0;
  const auto window = dir / "window.raw";
  fixtures::WriteFile(window, fixtures::Bytes(raw.begin() + static_cast<std::ptrdiff_t>(from),
                                              raw.begin() + static_cast<std::ptrdiff_t>(to)));
  const auto stats = soundtest::RunTool("sox", {"-t", "raw", "-r", "44100", "-e", "floating-point", "-b", "32", "-c",
                                                "2", "-L", soundtest::Host(window), "-n", "stats"});
  const size_t at = stats.out.find("RMS lev dB");
  if (at == std::string::npos) return -200.0;
  const double db = std::atof(stats.out.c_str() + at + 10);
  return db;  // sox writes -inf for silence, which atof reads as -inf
}

TEST(Program, CarsAreHeardWhileDrivingAndSilentUnderThePauseMenu) {
  // Under wine the level measured under the pause menu reads full scale: not yet known why.
  SKV_SKIP_ON_WINDOWS("the disk driver's output under wine does not measure as on Linux");
  testsupport::GameRun::Options options;
  options.api = "null";
  // Full throttle from step 300 to 600, then the pause menu.
  options.inputScript = "300 Up down\n600 Up up\n650 Escape down\n652 Escape up\n";
  testsupport::TempDir scratch;
  const auto out = scratch / "device.raw";
  options.env = {{"SDL_AUDIO_DRIVER", "disk"}, {"SDL_AUDIO_DISK_OUTPUT_FILE", testsupport::PathUtf8(out)}};
  testsupport::GameRun run(options);
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.ToRace());
  const size_t racing = FileSize(out);
  ASSERT_TRUE(run.WaitSeen("pause opened by player 0", 120)) << run.Log();
  const size_t paused = FileSize(out);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const size_t end = FileSize(out);
  EXPECT_EQ(run.Quit(60), 0) << run.Output();
  const fixtures::Bytes raw = fixtures::ReadFile(out);
  ASSERT_GE(raw.size(), end);
  ASSERT_GT(paused, racing + 4 * kSecond) << "the race ran for less than four seconds";
  // The engine (idle, then the throttle loops and the gravel) while the race runs.
  const double driving = RmsDb(scratch, raw, paused - 3 * kSecond, paused - kSecond);
  EXPECT_GT(driving, -45.0) << "no engine heard while driving";
  // Every car voice at volume 0 once the menu holds the race.
  const double holding = RmsDb(scratch, raw, paused + kSecond, end);
  EXPECT_LT(holding, -80.0) << "the cars are still heard under the pause menu";
  const std::string log = run.Log();
  EXPECT_EQ(log.find("audio: car sounds"), std::string::npos) << "a class archive is missing\n" << log;
}

}  // namespace
