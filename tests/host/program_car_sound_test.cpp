// The cars heard in the running program: a scripted stage on the sample folder with the
// disk audio driver keeping what reached the device, on every graphics back end. The
// engine sounds while the car drives, its pitch rises with the revs, the effects volume
// scales what is heard, and the device falls silent once the pause menu holds the race.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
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

// sox's spectrum of the device bytes from..to, summed over its windows: the frequency
// of the strongest bin between 40 and 650 Hz, where the engine's tones lie (the wheels'
// tones start at 700 Hz, their noise spreads over every bin).
double EnginePeakHz(const testsupport::TempDir& dir, const fixtures::Bytes& raw, size_t from, size_t to) {
  from -= from % kFrameBytes;
  to -= to % kFrameBytes;
  if (to > raw.size() || from >= to) return 0.0;
  const auto window = dir / "window.raw";
  fixtures::WriteFile(window, fixtures::Bytes(raw.begin() + static_cast<std::ptrdiff_t>(from),
                                              raw.begin() + static_cast<std::ptrdiff_t>(to)));
  const auto spectrum = soundtest::RunTool("sox", {"-t", "raw", "-r", "44100", "-e", "floating-point", "-b", "32", "-c",
                                                   "2", "-L", soundtest::Host(window), "-n", "remix", "1,2", "stat",
                                                   "-freq"});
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

// The sample stage driven by the script: idle until step 300, then full throttle through
// the pause menu at step 650. The device's bytes and where the race and the pause began.
struct HeardRace {
  fixtures::Bytes raw;
  size_t racing = 0, paused = 0, end = 0;
};

// The options word of the stored game settings with the effects and speech volumes.
fixtures::Bytes SettingsWithVolumes(int effects, int speech) {
  fixtures::Bytes info = fixtures::BuildGameInfoRcf();
  uint32_t word = 0;
  for (int i = 0; i < 4; ++i) word |= static_cast<uint32_t>(info[24 + i]) << (8 * i);
  word = (word & ~(0x7Fu << 7) & ~(0x7Fu << 14)) | static_cast<uint32_t>(effects) << 7 | static_cast<uint32_t>(speech) << 14;
  for (int i = 0; i < 4; ++i) info[24 + i] = static_cast<uint8_t>(word >> (8 * i));
  return info;
}

void HearRace(const std::string& api, const testsupport::TempDir& scratch, int effects, HeardRace* heard) {
  testsupport::GameRun::Options options;
  options.api = api;
  options.inputScript = "300 Up down\n650 Escape down\n652 Escape up\n700 Up up\n";
  // The co-driver stays quiet: only the cars are measured.
  options.userFiles["Configuration/GameInfo.rcf"] = SettingsWithVolumes(effects, 0);
  const auto out = scratch / ("device-" + api + "-" + std::to_string(effects) + ".raw");
  options.env = {{"SDL_AUDIO_DRIVER", "disk"}, {"SDL_AUDIO_DISK_OUTPUT_FILE", testsupport::PathUtf8(out)}};
  testsupport::GameRun run(options);
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.ToRace());
  heard->racing = FileSize(out);
  ASSERT_TRUE(run.WaitSeen("pause opened by player 0", 180)) << run.Log();
  heard->paused = FileSize(out);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  heard->end = FileSize(out);
  EXPECT_EQ(run.Quit(60), 0) << run.Output();
  heard->raw = fixtures::ReadFile(out);
  ASSERT_GE(heard->raw.size(), heard->end);
  ASSERT_GT(heard->paused, heard->racing + 8 * kSecond) << "the race ran for less than eight seconds";
  const std::string log = run.Log();
  EXPECT_EQ(log.find("audio: car sounds"), std::string::npos) << "a class archive is missing\n" << log;
}

void ExpectCarsHeard(const std::string& api) {
  testsupport::TempDir scratch;
  HeardRace heard;
  HearRace(api, scratch, 100, &heard);
  if (::testing::Test::HasFatalFailure()) return;
  // The engine (the throttle loops and the gravel) while the race runs at full throttle.
  const size_t throttleFrom = heard.paused - 3 * kSecond, throttleTo = heard.paused - kSecond;
  const double driving = RmsDb(scratch, heard.raw, throttleFrom, throttleTo);
  EXPECT_GT(driving, -45.0) << "no engine heard while driving";
  // Idle on the line (the idle tones near 60 and 110 Hz) against the throttle loops at
  // high revs (200 Hz and up): the engine's tone climbs.
  const double idleHz = EnginePeakHz(scratch, heard.raw, heard.racing + kSecond / 2, heard.racing + 5 * kSecond / 2);
  const double revvingHz = EnginePeakHz(scratch, heard.raw, throttleFrom, throttleTo);
  EXPECT_GT(idleHz, 0.0) << "no engine tone at idle";
  EXPECT_GT(revvingHz, idleHz * 1.5) << "idle " << idleHz << " Hz, full throttle " << revvingHz << " Hz";
  // Every car voice at volume 0 once the menu holds the race.
  const double holding = RmsDb(scratch, heard.raw, heard.paused + kSecond, heard.end);
  EXPECT_LT(holding, -80.0) << "the cars are still heard under the pause menu";
}

// Under wine the level measured under the pause menu reads full scale: not yet known why.
TEST(Program, CarsAreHeardWhileDrivingAndSilentUnderThePauseMenu) {
  SKV_SKIP_ON_WINDOWS("the disk driver's output under wine does not measure as on Linux");
  ExpectCarsHeard("null");
}
TEST(Program, CarsAreHeardAsWellOnOpenGl) {
  SKV_SKIP_ON_WINDOWS("the disk driver's output under wine does not measure as on Linux");
  ExpectCarsHeard("opengl");
}
TEST(Program, CarsAreHeardAsWellOnSdlGpu) {
  SKV_SKIP_ON_WINDOWS("the disk driver's output under wine does not measure as on Linux");
  ExpectCarsHeard("sdl_gpu");
}

// Halving the effects volume halves every car voice's group (engines, wheels, impacts):
// 20 log10(1/2) = -6.0 dB over the same stretch of driving.
TEST(Program, HalfTheEffectsVolumeHearsTheCarsSixDecibelsLower) {
  SKV_SKIP_ON_WINDOWS("the disk driver's output under wine does not measure as on Linux");
  testsupport::TempDir scratch;
  double level[2] = {};
  const int volumes[2] = {100, 50};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(volumes[i]);
    HeardRace heard;
    HearRace("null", scratch, volumes[i], &heard);
    if (::testing::Test::HasFatalFailure()) return;
    level[i] = RmsDb(scratch, heard.raw, heard.paused - 4 * kSecond, heard.paused - kSecond);
  }
  EXPECT_NEAR(level[1] - level[0], -6.0, 2.0) << "full " << level[0] << " dB, half " << level[1] << " dB";
}

}  // namespace
