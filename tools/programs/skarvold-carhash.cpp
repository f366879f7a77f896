// Runs the scripted headless race for 10,000 steps, then scripted drives on generated
// ground, and prints a hash of the car records of each: every build of the game must
// print the same.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "car/car_records.h"
#include "car/collisions.h"
#include "car/imports.h"
#include "fixtures/car_drive.h"
#include "fixtures/car_run.h"
#include "fixtures/wall_stage.h"

namespace {

// Two cars that touch each other on the way to a barrier, across a rough patch, a
// hazard zone, a hard post and a knockable cone, one of them scraping along a wall.
void CollisionDrive(const std::function<void(uint64_t)>& mix) {
  Collide_ForceCarPairs(1);
  {
    fixtures::DriveRun run(fixtures::DriveFlatGround(fixtures::kDriveGravel), 2);
    std::vector<fixtures::FinRecord> walls = {
        fixtures::FinStrip(20, -20, 20, 20, 23), fixtures::FinStrip(40, 20, 40, -3, 24),
        fixtures::FinStrip(60, 20, 60, -20, 2),  fixtures::FinStrip(90, -4, 0, -4, 17),
        fixtures::FinStrip(75, 20, 75, -20, 6),  fixtures::FinStrip(30, 12, 30, 16, 14)};
    walls[0].flags = walls[2].flags = walls[5].flags = 1;
    walls[2].codeA = 50;
    walls[5].codeB = 120;
    fixtures::WallStage stage(walls, {fixtures::StageProp{30, 0, 3, 0.5}, fixtures::StageProp{25, 0, -0.5, 0.4, true},
                                      fixtures::StageProp{50, 0, 1, 0.6, true, true}});
    for (int s = 0; s < 300; ++s) {
      fixtures::DriveControls c;
      c.throttle = 63;
      c.steerRight = s >= 50 && s < 60 ? 20 : 0;
      run.Set(c, 0);
      c.steerRight = s >= 10 && s < 45 ? 40 : 0;
      run.Set(c, 1);
      run.Step();
      mix(run.ImageHash());
      mix(static_cast<uint64_t>(gnDebrisCount) << 32 | static_cast<uint32_t>(gaDebris[0].matrix.m[13]));
    }
  }
  Collide_ForceCarPairs(-1);
}

// Acceleration and a circle on gravel, braking to a stop and reverse on snow, a car
// tipped off a steep patch and the collision drive: the images after every step go into
// one hash.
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
  CollisionDrive(mix);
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
