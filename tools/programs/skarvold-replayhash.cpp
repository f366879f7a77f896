// Records a scripted run of the headless race through the replay recorder, plays the
// recorded file image back onto a restarted race, and prints a hash of the image and
// one of the car states of every played step: every build of the game must print the
// same, so a run recorded by one build replays the same way in every other.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "car/car.h"
#include "car/car_records.h"
#include "fixtures/car_run.h"
#include "host/util.h"
#include "race/race.h"
#include "race/replay.h"

namespace {

constexpr int kSteps = 400;

void Mix(uint64_t* h, const uint8_t* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) *h = (*h ^ bytes[i]) * 1099511628211ull;
}

// The car's stored image without the ghost flag, which only the replaying car carries.
uint64_t CarHash() {
  CarState copy = *Car_Get(0);
  copy.isGhost = 0;
  uint8_t image[kCarStateImageSize];
  Car_StoreImage(image, &copy);
  uint64_t h = 14695981039346656037ull;
  Mix(&h, image, sizeof image);
  return h;
}

bool Step(fixtures::CarRun& run, int throttle, int steer, int brake) {
  if (run.Count(40) != 1) return false;
  CarState* car = Car_Get(0);
  car->throttle = static_cast<uint8_t>(throttle);
  car->brake = static_cast<uint8_t>(brake);
  car->steerLeft = static_cast<uint8_t>(steer > 0 ? steer : 0);
  car->steerRight = static_cast<uint8_t>(steer < 0 ? -steer : 0);
  Race_StepCars();
  SimClock_ConsumeStep(Car_GetActiveList(), Car_GetActiveCount());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs("usage: skarvold-replayhash\n  records a scripted run, replays it and prints the hashes of both\n", stdout);
    return 0;
  }
  if (argc != 1) {
    std::fprintf(stderr, "skarvold-replayhash: unexpected argument %s\nusage: skarvold-replayhash\n", argv[1]);
    return 2;
  }
  std::vector<uint64_t> recorded;
  std::vector<uint8_t> image;
  {
    fixtures::CarRun run(1);
    Car_SetController(0, kCarNoController);
    ReplayFileHeader* buffer = Replay_Create(1, 7500, 0);
    if (!buffer || Replay_StartRecording(buffer, 0, 0) != 1) {
      std::fprintf(stderr, "skarvold-replayhash: the recorder refused the run\n");
      return 1;
    }
    for (int s = 0; s < kSteps; ++s) {
      const int steer = (s / 25) % 4 == 1 ? 45 : (s / 25) % 4 == 3 ? -30 : 0;
      if (!Step(run, s % 120 < 90 ? 63 : 0, steer, s % 120 >= 100 ? 50 : 0)) return 1;
      recorded.push_back(CarHash());
    }
    if (Replay_StopRecording(buffer) != 1 || Replay_ToImage(buffer, &image) != 1) return 1;
    Replay_FreeAll();
  }

  fixtures::CarRun restart(1);
  Car_SetController(0, kCarNoController);
  restart.Stir();  // elsewhere until the replay takes the car over
  // The file's bytes go into a pool buffer: the step plays the pools' buffers only.
  ReplayFileHeader* read = Replay_FromImage(image.data(), image.size());
  ReplayFileHeader* played = read ? Replay_Create(read->entries, read->framesPerEntry, read->kind) : nullptr;
  if (played) {
    std::memcpy(played + 1, read + 1, Replay_BodySize(read->kind, read->entries, read->framesPerEntry));
    played->assistFlag = read->assistFlag;
    played->entriesRecorded = read->entriesRecorded;
  }
  Util_Free(read);
  if (!played || Replay_StartPlayback(played, 0, 0, 0) != 1) {
    std::fprintf(stderr, "skarvold-replayhash: the recorded image does not play\n");
    return 1;
  }
  uint64_t states = 14695981039346656037ull;
  int same = 0;
  for (int s = 0; s < kSteps; ++s) {
    // The replay overrides whatever the step sets.
    if (!Step(restart, 10, -50, 0)) break;
    const uint64_t h = CarHash();
    if (h == recorded[static_cast<size_t>(s)]) ++same;
    Mix(&states, reinterpret_cast<const uint8_t*>(&h), sizeof h);
  }
  Replay_FreeAll();
  uint64_t file = 14695981039346656037ull;
  Mix(&file, image.data(), image.size());
  std::printf("replay %" PRIu64 " bytes %016" PRIx64 " steps %d same %d states %016" PRIx64 "\n",
              static_cast<uint64_t>(image.size()), file, kSteps,
              same, states);
  return same == kSteps ? 0 : 1;
}
