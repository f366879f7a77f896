// Runs the scripted headless race for 10,000 steps, then scripted drives on generated
// ground, and prints a hash of the car records of each: every build of the game must
// print the same.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "fixtures/car_drive.h"
#include "fixtures/car_run.h"

namespace {

// Acceleration and a circle on gravel, braking to a stop and reverse on snow, and a
// car tipped off a steep patch: the images after every step go into one hash.
uint64_t DriveHash() {
  uint64_t h = 14695981039346656037ull;
  auto mix = [&h](uint64_t v) {
    for (int i = 0; i < 8; ++i) h = (h ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ull;
  };
  {
    fixtures::DriveRun run(fixtures::DriveFlatGround(fixtures::kDriveGravel), 2);
    for (int s = 0; s < 300; ++s) {
      fixtures::DriveControls c;
      c.throttle = 63;
      if (s >= 100) c.steerLeft = 63;
      run.Set(c, 0);
      c.steerLeft = 0;
      c.steerRight = s >= 150 ? 40 : 0;
      run.Set(c, 1);
      run.Step();
      mix(run.ImageHash());
    }
  }
  {
    fixtures::DriveRun run(fixtures::DriveFlatGround(fixtures::kDriveSnow));
    for (int s = 0; s < 250; ++s) {
      fixtures::DriveControls c;
      if (s < 60) c.throttle = 63;
      else if (s < 200) c.brake = 63;
      else c.handbrake = 1;
      run.Set(c);
      run.Step();
      mix(run.ImageHash());
    }
  }
  {
    fixtures::DriveRun run(fixtures::DriveRampGround(fixtures::kDriveGravel, 0, 10, 0.8), 1, 5);
    for (int s = 0; s < 200; ++s) {
      run.Step();
      mix(run.ImageHash());
    }
  }
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const bool help = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
    std::fputs("usage: skarvold-carhash\n  runs the scripted race and the scripted drives and prints the hash of "
               "the car records, the steps run and the hash of the drives\n",
               help ? stdout : stderr);
    return help ? 0 : 2;
  }
  constexpr int kSteps = 10000;
  constexpr uint32_t kFrames[] = {40, 37, 43, 40, 120, 300, 16, 40, 41, 39};
  uint64_t race = 0;
  int steps = 0;
  {
    fixtures::CarRun run(4);
    for (int frame = 0; steps < kSteps; ++frame) {
      if (frame % 97 == 50) run.Pause();
      if (frame % 131 == 70) run.Resync();
      run.Stir();
      // Near the end, frames of half a step land on exactly kSteps.
      const uint32_t ms = kSteps - steps < 5 ? 20 : kFrames[frame % (sizeof kFrames / sizeof kFrames[0])];
      steps += run.Frame(ms);
    }
    race = run.Hash();
  }
  std::printf("%016" PRIx64 " %d %016" PRIx64 "\n", race, steps, DriveHash());
  return 0;
}
