// Scrapes, crashes, rolls, landings and breaking glass: one-shot samples through four
// shared slots, the oldest taken when all are busy, each following its camera.
#include <cstdio>

#include "audio/audio.h"
#include "host/install.h"
#include "host/util.h"
#include "race/car_sound_internal.h"
#include "race/race.h"

// Turns contacts into one-shot sounds. The play functions use a 16.16 strength, a kind or a random
// draw to pick a sample id inside one of three banks, then pass it to CarSound_PlayImpact, which
// claims a slot. CarSound_UpdateImpacts must keep running: it works out each playing slot's volume
// again and sets ended voices back to -1, the mark of a free slot. The banks must be loaded before
// the first play, since their first ids are -1 until then.
CarSoundImpacts gsCarSoundImpacts = {-1, -1, -1, {{-1, 0, 0, 0, 0}, {-1, 0, 0, 0, 0}, {-1, 0, 0, 0, 0}, {-1, 0, 0, 0, 0}}};

namespace {

constexpr int32_t kFullStrength = 65536;
constexpr int32_t kCollisionThreshold = 3277;  // 0.05

bool Plays(int handle) { return handle != -1 && Sound_IsPlaying(handle); }

int32_t Level(int car, int view, int32_t strength) {
  return CarSound_Mul(CarSound_Mul(CarSound_GetImpactVolume(), strength), CarSound_DistanceGain(car, view));
}

// Index of a 16.16 strength scaled by `scale`, from 0 up to `top`, whatever the strength.
int ScaledIndex(int32_t strength, int scale, int top) {
  // The product is taken in 64 bits so that it can't overflow. With scale 10 and top 9, a strength
  // of 32768 gives 5, while 65536 gives 10 and is held at 9.
  const int64_t n = (static_cast<int64_t>(strength) * scale) >> 16;
  return static_cast<int>(n < 0 ? 0 : n > top ? top : n);
}

void RaiseImpactLevel(int car, int32_t strength) {
  uint8_t* level = gsCarSoundWorld.impactLevel(car);
  if (!level) return;
  // The byte only rises here, to n + 1, so 1 to 8. A strength of 32768 gives n = 3: a level of 2
  // becomes 4, a level of 5 stays.
  const int n = ScaledIndex(strength, 7, 7);
  if (n >= *level) *level = static_cast<uint8_t>(n + 1);
}

// Only the first id is kept, so the order of the names is the order of the ids that the play
// functions index.
void LoadBank(int32_t* first, const char* const* names, int count) {
  *first = Sound_GetSampleCount();
  for (int i = 0; i < count; ++i) {
    char path[300];
    std::snprintf(path, sizeof path, "%s\\collision\\%s", Config_GetSoundsDir(), names[i]);
    CarSound_LoadBankSample(path, Race_GetCommonArchive());
  }
}

}  // namespace

void CarSound_LoadImpactBanks() {
  static const char* const kCollision[10] = {"SWIPE1.WAV",  "SWIPE2.WAV",  "SWIPE3.WAV",  "SWIPE4.WAV",
                                             "COLLIS1.WAV", "COLLIS2.WAV", "COLLIS3.WAV", "COLLIS4.WAV",
                                             "COLLIS5.WAV", "COLLIS6.WAV"};
  static const char* const kRoll[7] = {"ROLL1.WAV", "ROLL2.WAV", "ROLL3.WAV", "ROLL4.WAV",
                                       "LAND1.WAV", "LAND2.WAV", "LAND3.WAV"};
  static const char* const kGlass[4] = {"HLIGHT1.WAV", "HLIGHT2.WAV", "SCREEN1.WAV", "MIRROR.WAV"};
  CarSoundImpacts& s = gsCarSoundImpacts;
  LoadBank(&s.collisionFirst, kCollision, 10);
  LoadBank(&s.rollFirst, kRoll, 7);
  LoadBank(&s.glassFirst, kGlass, 4);
  for (ImpactSlot& slot : s.slot) slot.voice = -1;
}

void CarSound_PlayImpact(int car, int sampleId, int32_t strength, int view) {
  const uint32_t now = gsCarSoundWorld.gameClock();
  ImpactSlot* slot = nullptr;
  for (ImpactSlot& s : gsCarSoundImpacts.slot)
    if (s.voice == -1) {
      slot = &s;
      break;
    }
  if (!slot) {
    // All busy: the one playing longest gives way.
    uint32_t oldest = 0;
    for (ImpactSlot& s : gsCarSoundImpacts.slot) {
      // Unsigned subtraction keeps the age right when the clock wraps. The null test picks a slot
      // even if all four started in this same tick.
      const uint32_t age = now - s.startTime;
      if (!slot || age > oldest) slot = &s, oldest = age;
    }
  }
  // An ended voice holds its slot until the next update, so the handle may no longer be playing.
  if (Plays(slot->voice)) Sound_Stop(slot->voice);
  slot->voice = Sound_Play(sampleId, Level(car, view, strength), 44100, 0, 0);
  slot->view = view;
  slot->startTime = now;
  // The raw strength is kept, not the volume, so that each update can apply the current distance
  // gain.
  slot->strength = strength;
  slot->car = car;
}

void CarSound_PlayCollision(int car, int32_t strength, int view) {
  if (strength < kCollisionThreshold) return;
  // Strength picks the sample, not the volume: the four swipes cover strengths below 0.4, the
  // crashes the rest.
  CarSound_PlayImpact(car, gsCarSoundImpacts.collisionFirst + ScaledIndex(strength, 10, 9), kFullStrength, view);
  RaiseImpactLevel(car, strength);
}

void CarSound_PlayRollOrLand(int car, int32_t strength, int landing, int view) {
  const int r = Util_Random();
  // Here strength sets the volume and chance picks the sample: rolls sit at offsets 0-3, landings
  // at 4-6.
  CarSound_PlayImpact(car, gsCarSoundImpacts.rollFirst + (landing ? 4 + r % 3 : r % 4), strength, view);
  RaiseImpactLevel(car, strength);
}

void CarSound_PlayGlassBreak(int car, int kind, int view) {
  int index = 0;
  if (kind == 2)
    index = 2;
  else if (kind == 0)
    index = Util_Random() % 2;
  CarSound_PlayImpact(car, gsCarSoundImpacts.glassFirst + index, kFullStrength, view);
}

// Every slot is followed, so an impact of a car beyond the local racers fades with the
// camera and frees its slot once it has ended.
void CarSound_UpdateImpacts() {
  for (ImpactSlot& s : gsCarSoundImpacts.slot) {
    if (s.voice == -1) continue;
    if (Sound_IsPlaying(s.voice))
      Sound_SetVolume(s.voice, Level(s.car, s.view, s.strength));
    else
      s.voice = -1;
  }
}

void CarSound_StopImpacts() {
  for (ImpactSlot& s : gsCarSoundImpacts.slot) {
    if (s.voice == -1) continue;
    if (Sound_IsPlaying(s.voice)) Sound_Stop(s.voice);
    s.voice = -1;
  }
}
