// The car sounds of one race step for 8 cars: the two engines the players hear, the
// surface, skid and rain voices of all eight, the impact slots and the two opponent
// voices, against the 40 ms step ("step_fraction" is the share of it, to stay at 1 % or
// less). The cars sit on gravel with slipping wheels in the rain, the camera among them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "audio/audio.h"
#include "fixtures/car_sound_files.h"
#include "host/archive.h"
#include "host/env.h"
#include "host/util.h"
#include "race/car_sound_internal.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCars = 8;
CarSoundCar gaBenchCars[kCars];
int32_t gnBenchTime = 0;

const CarSoundWorld kBenchWorld = {
    .cameraMode = [](int) { return 4; },
    .listener = [](int) { return FxVector{}; },
    .cameraMotion = [](int) { return FxVector{0, 0, 65536}; },
    .soundingPoint = [](int car) { return gaBenchCars[car & 7].position; },
    .readCar =
        [](int car, CarSoundCar* out) {
          if (car < 0 || car >= kCars) return 0;
          *out = gaBenchCars[car];
          return 1;
        },
    .raceTime = [](int) { return gnBenchTime; },
    .gameClock = [] { return static_cast<uint32_t>(gnBenchTime); },
    .weatherKind = [](int) { return 1; },
    .weatherIntensity = [](int) { return 40000; },
    .exhaustFlame = [](int, int) {},
    .impactLevel = [](int) { return static_cast<uint8_t*>(nullptr); },
    .splitScreenReplay = [] { return 0; },
};

Archive Hold(const fixtures::Bytes& bytes) {
  auto* data = static_cast<uint8_t*>(Util_Alloc(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), data);
  return Archive{data, static_cast<int32_t>(bytes.size()), 1};
}

// Before main: SDL reads its own copy of the environment once started.
const bool gbDummyAudio = Host_SetEnv("SDL_AUDIO_DRIVER", "dummy");

bool SetUp() {
  (void)gbDummyAudio;
  static const bool ready = [] {
    Math_BuildTables();
    if (!Sound_Init(22050, 2, 16, 0)) return false;
    Mixer_SetPaused(1);
    gsCarSoundWorld = kBenchWorld;
    CarSound_SetEngineVolume(21845);
    CarSound_SetSurfaceVolume(21845);
    CarSound_SetImpactVolume(43690);
    static const Archive engine = Hold(fixtures::BuildSampleEngineArchive(0));
    static const Archive surface = Hold(fixtures::BuildSampleSurfaceArchive());
    gsCarSoundEngines.carCount = 2;
    for (int c = 0; c < 2; ++c) {
      gsCarSoundEngines.car[c].firstSample = Sound_GetSampleCount();
      for (const char* name : {"fs-focus.wav", "rs-focus.wav", "fm-focus.wav", "rm-focus.wav", "whine.wav",
                               "ft-focus.wav", "rt-focus.wav", "chatter.wav", "det1.wav", "det2.wav", "det3.wav",
                               "det4.wav", "detidle.wav"})
        CarSound_LoadBankSample(name, &engine);
    }
    CarSound_InitEngineState();
    const int classes[] = {6};
    CarSound_MarkSurfacesInUse(classes, 1);
    CarSound_LoadMarkedSurfaceSets(&surface);
    CarSound_ResetCarVoices();
    for (int c = 0; c < kCars; ++c) {
      CarSoundCar& car = gaBenchCars[c];
      car.position = FxVector{(c - 4) * 3 * 65536, 0, 20 * 65536};
      car.velocity = FxVector{0, 0, 30000};
      car.speed = 20000;
      car.gear = 3;
      car.maxDriveLevel = 65536;
      car.throttle = 63;
      for (int w = 0; w < 4; ++w) {
        car.wheelSurface[w] = 6;
        car.wheelContact[w] = 1;
        car.slipLat[w] = 30000;
        car.slipLong[w] = 20000;
      }
    }
    return true;
  }();
  return ready;
}

void BM_CarSoundStep(benchmark::State& state) {
  if (!SetUp()) {
    state.SkipWithError("no sound layer");
    return;
  }
  const int opponents[] = {2, 3, 4, 5, 6, 7};
  double ns = 0;
  int steps = 0;
  for (auto _ : state) {
    // Revs and throttle moving so the voices change every step.
    for (int c = 0; c < kCars; ++c) {
      gaBenchCars[c].engineShare = 10000 + (steps * 977 + c * 4001) % 50000;
      gaBenchCars[c].driveLevel = (steps / 10 + c) % 2 ? 65536 : 0;
    }
    const auto t0 = Clock::now();
    for (int c = 0; c < 2; ++c) CarSound_UpdateEngine(c, 0);
    for (int c = 0; c < kCars; ++c) CarSound_UpdateCar(c, 0);
    CarSound_UpdateImpacts();
    CarSound_FollowOpponents(opponents, 6, 1);
    ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    gnBenchTime += 4;
    ++steps;
  }
  state.counters["step_fraction"] = steps ? ns / steps / 40e6 : 0;
}
BENCHMARK(BM_CarSoundStep);

}  // namespace
