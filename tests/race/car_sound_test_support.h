// A world for the car sounds' tests: cars, cameras, clocks and weather set by the test,
// and small banks of generated samples in memory.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/sound.h"
#include "core/cleanup.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "fixtures/fixtures.h"
#include "fixtures/sound_files.h"
#include "host/archive.h"
#include "host/util.h"
#include "race/car_sound_internal.h"
#include "support/support.h"

namespace carsoundtest {

struct World {
  int mode[2] = {4, 4};  // chase cameras: outside
  FxVector listener[2]{};
  FxVector motion[2]{};
  CarSoundCar cars[8]{};
  int carCount = 1;
  int32_t raceTime = 0;
  uint32_t clock = 0;
  int weatherKind[2]{};
  int32_t intensity[2]{};
  uint8_t impactLevel[8]{};
  int flames = 0;
};
inline World gWorld;

inline const CarSoundWorld kTestWorld = {
    .cameraMode = [](int view) { return gWorld.mode[view & 1]; },
    .listener = [](int view) { return gWorld.listener[view & 1]; },
    .cameraMotion = [](int view) { return gWorld.motion[view & 1]; },
    .soundingPoint = [](int car) { return gWorld.cars[car & 7].position; },
    .readCar =
        [](int car, CarSoundCar* out) {
          if (car < 0 || car >= gWorld.carCount) return 0;
          *out = gWorld.cars[car];
          return 1;
        },
    .raceTime = [](int) { return gWorld.raceTime; },
    .gameClock = [] { return gWorld.clock; },
    .weatherKind = [](int view) { return gWorld.weatherKind[view & 1]; },
    .weatherIntensity = [](int view) { return gWorld.intensity[view & 1]; },
    .exhaustFlame = [](int, int) { ++gWorld.flames; },
    .impactLevel = [](int car) { return car >= 0 && car < 8 ? &gWorld.impactLevel[car] : nullptr; },
    .splitScreenReplay = [] { return 0; },
};

// A short silent 16-bit mono sample: enough to start, and never ends while the mixer is paused.
inline fixtures::Bytes Wav(size_t bytes = 4000) {
  return fixtures::BuildPcmWav(22050, 16, 1, fixtures::Bytes(bytes, 0));
}

// Holds an in-memory archive for the sound layer to read.
class MemoryArchive {
 public:
  explicit MemoryArchive(const std::vector<fixtures::BflEntry>& entries) {
    const fixtures::Bytes bytes = fixtures::BuildBfl(entries);
    auto* data = static_cast<uint8_t*>(Util_Alloc(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), data);
    archive_ = Archive{data, static_cast<int32_t>(bytes.size()), 1};
  }
  ~MemoryArchive() { Util_Free(archive_.data); }
  MemoryArchive(const MemoryArchive&) = delete;
  MemoryArchive& operator=(const MemoryArchive&) = delete;
  const Archive* get() const { return &archive_; }

 private:
  Archive archive_{};
};

// A voice's state: -1 values when the handle plays nothing.
struct VoiceState {
  int sample = -1, hz = -1;
  int32_t volume = -1;
  bool operator==(const VoiceState&) const = default;
};

// The mixer paused, the sound layer running, the module reading the test's world with
// every volume group at 1.0, nothing loaded, no mix reduction.
class CarSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Math_BuildTables();  // the square roots behind every distance
    Mixer_SetPaused(1);
    GameInfo_SetNetworkGame(0);
    GameInfo_SetGameMode(0);
    GameInfo_SetPlayerCount(1);
    Session_SetLocalRacerCount(1);
    Session_UpdateModeFlags();
    ASSERT_TRUE(Sound_Init(22050, 2, 16, 0));
    gWorld = World{};
    gsCarSoundWorld = kTestWorld;
    SetReduced(false);
    Util_SetRandomSeed(12345);
    for (CarVoiceRecord& r : gaCarVoiceRecords) {
      r = CarVoiceRecord{};
      for (int16_t& s : r.wheelSurface) s = -1;
      r.surface = r.previousSurface = -1;
      for (int32_t& v : r.voice) v = -1;
      for (int32_t& v : r.sample) v = -1;
      r.transition = kNoTransition;
    }
    gsCarSoundEngines = CarSoundEngines{};
    for (EngineSoundState& s : gsCarSoundEngines.car) s.firstSample = -1;
  }
  void TearDown() override {
    Sound_StopAll();
    Cleanup_Unwind(0);
    gsCarSoundWorld = kCarSoundWorldDefault;
    GameInfo_SetGameMode(0);
    Mixer_SetPaused(0);
  }
  static void SetReduced(bool on) {
    GameInfo_SetGameMode(on ? 4 : 0);
    CarSound_ApplyVolumeSettings();
    CarSound_SetEngineVolume(65536);
    CarSound_SetSurfaceVolume(65536);
    CarSound_SetImpactVolume(65536);
  }
  static VoiceState Voice(int handle, int firstSample = 0) {
    if (handle == -1 || !Sound_IsPlaying(handle)) return {};
    const SoundVoice* v = Sound_GetVoice(Sound_GetVoiceSlot(handle));
    if (!v) return {};
    return {v->sampleId - firstSample, v->frequency, v->volume};
  }
  testsupport::ScopedEnv driver_{"SDL_AUDIO_DRIVER", "dummy"};
};

}  // namespace carsoundtest
