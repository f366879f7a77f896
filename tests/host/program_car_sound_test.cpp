// The cars heard in the running program: a scripted stage on the sample folder with the
// disk audio driver keeping what reached the device, on every graphics back end. The
// engine sounds while the car drives, its pitch rises with the revs, the effects volume
// scales what is heard, and the device falls silent once the pause menu holds the race.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "heard_race.h"
#include "support/game_run.h"

namespace {

using heard::EnginePeakHz;
using heard::FileSize;
using heard::kSecond;
using heard::RmsDb;

// The sample stage driven by the script: idle until step 300, then full throttle through
// the pause menu at step 650. The device's bytes and where the race and the pause began.
struct HeardRace {
  fixtures::Bytes raw;
  size_t racing = 0, paused = 0, end = 0;
};

void HearRace(const std::string& api, const testsupport::TempDir& scratch, int effects, HeardRace* heard) {
  testsupport::GameRun::Options options;
  options.api = api;
  options.inputScript = "300 Up down\n650 Escape down\n652 Escape up\n700 Up up\n";
  // The co-driver stays quiet: only the cars are measured.
  options.userFiles["Configuration/GameInfo.rcf"] = heard::SettingsWithVolumes(100, effects, 0);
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
  // The log line can be seen late on a loaded machine: the cars fell quiet where the
  // device's sound ends, and the levels are measured back from there.
  heard->paused = std::min(heard->paused, heard::SilenceFrom(heard->raw, heard->end));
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
// 20 log10(1/2) = -6.0 dB for the same engine note.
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
    // The engine idling on the line: one steady tone whatever the machine's speed. At full
    // throttle the stretch a wall-clock window covers moves with the frame rate, and the
    // gear changes in it swing the level by several decibels from run to run.
    level[i] = RmsDb(scratch, heard.raw, heard.racing + kSecond / 2, heard.racing + 5 * kSecond / 2);
  }
  std::printf("engine at idle: full %.2f dB, half %.2f dB\n", level[0], level[1]);
  EXPECT_NEAR(level[1] - level[0], -6.0, 2.0) << "full " << level[0] << " dB, half " << level[1] << " dB";
}

}  // namespace
