// Runs the scripted headless race for 10,000 steps and prints a hash of the car
// records: every build of the game must print the same.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "fixtures/car_run.h"

int main(int argc, char** argv) {
  if (argc > 1) {
    const bool help = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
    std::fputs("usage: skarvold-carhash\n  runs the scripted race and prints the hash of the car records and the "
               "steps run\n",
               help ? stdout : stderr);
    return help ? 0 : 2;
  }
  constexpr int kSteps = 10000;
  constexpr uint32_t kFrames[] = {40, 37, 43, 40, 120, 300, 16, 40, 41, 39};
  fixtures::CarRun run(4);
  int steps = 0;
  for (int frame = 0; steps < kSteps; ++frame) {
    if (frame % 97 == 50) run.Pause();
    if (frame % 131 == 70) run.Resync();
    run.Stir();
    // Near the end, frames of half a step land on exactly kSteps.
    const uint32_t ms = kSteps - steps < 5 ? 20 : kFrames[frame % (sizeof kFrames / sizeof kFrames[0])];
    steps += run.Frame(ms);
  }
  std::printf("%016" PRIx64 " %d\n", run.Hash(), steps);
  return 0;
}
