// The voices under a car: the surface loop and its second layer, one skid voice per
// wheel, and the rain on the car. A change of surface crosses between the old and the new
// sets over half a second; the sets swap between their in-car and outside versions with
// the camera.
#include <cstdio>
#include <cstdlib>

#include "audio/audio.h"
#include "core/cleanup.h"
#include "host/install.h"
#include "host/util.h"
#include "race/car_sound_internal.h"
#include "race/race.h"

namespace {
// Keeps up to ten looping voices for each of eight cars and sets their volume and pitch from
// speed, wheel slip and weather. Slots 0-3 hold the skids, 4 and 6 the current loop and layer, 5
// and 7 the incoming ones, 8 and 9 the rain. CarSound_UpdateCar runs one step: it settles the
// view, chooses a surface, sets the levels, then swaps samples. New voices start silent, so the
// levels must follow the choice; the swaps come last because they copy the volume just set. The
// sets need their sample ids loaded beforehand.
constexpr SurfaceSoundSet Set(int inLoops, int outLoops, int inSkids, int outSkids, int soundsOf, int kind) {
  return SurfaceSoundSet{{static_cast<int8_t>(inLoops), static_cast<int8_t>(outLoops)},
                         {static_cast<int8_t>(inSkids), static_cast<int8_t>(outSkids)},
                         static_cast<int8_t>(soundsOf),
                         kind,
                         {-1, -1, -1, -1}};
}
}  // namespace

// Indexed by surface class. The fifth number names the set whose samples and kind a class borrows:
// class 9 plays set 6. Each set borrowed from names itself, which SetOf relies on, as it follows
// one step only. Kind 1 has a loop, kind 2 a loop and a layer, kinds 3 and 4 a loop and skid
// voices for the wheels. Kind 0 stands for no surface.
SurfaceSoundSet gaSurfaceSoundSets[kSurfaceSets] = {
    Set(1, 1, 0, 0, 0, 1),   Set(1, 1, 0, 0, 1, 1),   Set(3, 3, 0, 0, 2, 1),   Set(1, 1, 0, 0, 3, 1),
    Set(3, 1, 0, 0, 4, 1),   Set(0, 0, 0, 0, 4, 1),   Set(5, 3, 1, 1, 6, 2),   Set(0, 0, 0, 0, 1, 1),
    Set(0, 0, 0, 0, 1, 1),   Set(0, 0, 0, 0, 6, 1),   Set(0, 0, 0, 0, 6, 1),   Set(0, 0, 0, 0, 6, 1),
    Set(0, 0, 0, 0, 0, 1),   Set(3, 1, 1, 1, 13, 2),  Set(1, 1, 0, 0, 14, 1),  Set(0, 0, 0, 0, 14, 1),
    Set(0, 0, 0, 0, 25, 1),  Set(1, 1, 1, 1, 17, 2),  Set(1, 1, 1, 1, 18, 2),  Set(1, 1, 0, 0, 19, 1),
    Set(0, 0, 0, 0, 19, 1),  Set(0, 0, 0, 0, 19, 1),  Set(3, 1, 1, 1, 22, 2),  Set(0, 0, 0, 0, 17, 1),
    Set(1, 1, 4, 4, 24, 4),  Set(2, 2, 4, 4, 25, 3),  Set(0, 0, 0, 0, 0, 1),   Set(0, 0, 0, 0, 6, 1),
    Set(0, 0, 0, 0, 1, 1),   Set(1, 1, 4, 4, 29, 4),  Set(0, 0, 0, 0, 17, 1)};
int32_t gaRainSamples[2] = {-1, -1};
CarVoiceRecord gaCarVoiceRecords[kCarVoiceRecords];

namespace {

constexpr int kSpecialSurface = 25;
constexpr int32_t kSpecialIdleLoopStart = 13634;
uint8_t gaSurfaceInUse[kSurfaceSets];
int gnSurfaceMaterialCount = 0;
int gbSurfaceCleanupPushed = 0;

int32_t Mul(int32_t a, int32_t b) { return CarSound_Mul(a, b); }
int32_t Surface() { return CarSound_GetSurfaceVolume(); }
int32_t Min1(int32_t v) { return v > 65536 ? 65536 : v; }
bool Plays(int handle) { return handle != -1 && Sound_IsPlaying(handle); }
int32_t Now(int car) { return gsCarSoundWorld.raceTime(car); }

int32_t WholeMph(const CarSoundCar& facts) {
  // A speed of 65536, one unit per step, gives 67 mph. The shift rounds down, so slow reversing
  // reads as -1.
  return static_cast<int32_t>((static_cast<int64_t>(facts.speed) * 4395368) >> 32);
}

const SurfaceSoundSet& SetOf(int surface) {
  // A class outside the table, -1 included, falls back to set 0, so a caller that must stay silent
  // without a surface has to test for that itself.
  const int s = surface < 0 || surface >= kSurfaceSets ? 0 : surface;
  const int of = gaSurfaceSoundSets[s].soundsOf;
  return gaSurfaceSoundSets[of < 0 || of >= kSurfaceSets ? s : of];
}

// Stops no voice. It clears the flag so that the next load or reset pushes the cleanup entry
// again.
int CarSound_ClearSurfaceRegistration() {
  gbSurfaceCleanupPushed = 0;
  return 1;
}

void RegisterCleanup() {
  if (gbSurfaceCleanupPushed) return;
  Cleanup_Push(CarSound_ClearSurfaceRegistration);
  gbSurfaceCleanupPushed = 1;
}

void CarSound_StartVoice(int car, int sample, int slot, int loopStart = 0) {
  CarVoiceRecord& r = gaCarVoiceRecords[car];
  // A voice left in the slot would loop on with nobody holding it.
  if (r.voice[slot] != -1) Sound_Stop(r.voice[slot]);
  // Starts looping at volume 0; the caller or the next CarSound_UpdateSlip gives it its level.
  r.voice[slot] = Sound_Play(sample, 0, 22050, loopStart, 1);
  r.sample[slot] = sample;
  // A variant is held for 50 to 74 hundredths of a second. The random part keeps slots from
  // changing in step.
  r.nextVariantTime[slot] = Now(car) + 50 + Util_Random() % 25;
  r.voiceView[slot] = static_cast<uint8_t>(r.view);
}

void CarSound_StopVoice(int car, int slot, bool forget) {
  CarVoiceRecord& r = gaCarVoiceRecords[car];
  // Rotation passes false to keep the old id, which it needs to exclude that variant from the next
  // draw.
  if (forget) r.sample[slot] = -1;
  if (r.voice[slot] != -1) Sound_Stop(r.voice[slot]);
  r.voice[slot] = -1;
}

// The voice in the target slot is overwritten, not stopped, so the caller must have emptied that
// slot first, or its loop plays on with no handle left to stop it.
void CarSound_MoveVoice(int car, int to, int from) {
  CarVoiceRecord& r = gaCarVoiceRecords[car];
  r.voice[to] = r.voice[from];
  r.sample[to] = r.sample[from];
  r.voiceView[to] = r.voiceView[from];
  r.nextVariantTime[to] = r.nextVariantTime[from];
  r.voice[from] = r.sample[from] = -1;
}

// ---- The transition's voice actions ----
struct Actions {
  int car;
  const CarVoiceRecord& r;
  // Taken from r.surface when the struct is built, so the new surface must be stored in the record
  // before that.
  const SurfaceSoundSet& set;
  bool surface;  // a surface was chosen (not -1)
  bool reduced;
  // Draws a random loop variant. F instead puts the first loop straight into slot 4, which is how
  // kind 3 always begins, with no incoming voice to move later.
  void L(int slot) const {
    const int n = set.loops[r.view];
    if (surface && n > 0) CarSound_StartVoice(car, set.first[r.view] + CarSound_PickVariant(-1, n), slot);
  }
  void F() const {
    if (surface && set.loops[r.view] > 0) CarSound_StartVoice(car, set.first[r.view], 4);
  }
  // The same skid samples serve as wheel voices in slots 0-3 and as the second layer in slot 7.
  void K(int slot) const {
    const int n = set.skids[r.view];
    if (surface && n > 0) CarSound_StartVoice(car, set.first[2 + r.view] + CarSound_PickVariant(-1, n), slot);
  }
  void S(int slot) const { CarSound_StopVoice(car, slot, true); }
  // The skid voices of wheels 1-3, which the reduced mix leaves out.
  void KOthers() const {
    if (!reduced)
      for (int w = 1; w < 4; ++w) K(w);
  }
  void SOthers() const {
    if (!reduced)
      for (int w = 1; w < 4; ++w) S(w);
  }
};

void CarSound_UpdateSurfaceVoices(int car) {
  CarVoiceRecord& r = gaCarVoiceRecords[car];
  const Actions a{car, r, SetOf(r.surface), r.surface >= 0, CarSound_IsReducedMix() != 0};
  const bool R = a.reduced;
  // The code is the old kind times 5 plus the new one, so 7 is a change from kind 1 to kind 2.
  // Incoming loops go to slot 5 and layers to slot 7, since the old ones may still be sounding in
  // 4 and 6.
  switch (r.transition) {
    case 1: a.L(5); break;
    case 2: a.L(5), a.K(7); break;
    case 3: a.F(), a.K(0), a.KOthers(); break;
    case 4: a.L(5), a.K(0), a.KOthers(); break;
    case 5: a.S(4); break;
    case 6:
      // The reduced mix drops the old loop at once. In the full mix it stays in slot 4 until
      // CarSound_FinishSurfaceTransition stops it.
      if (a.surface && R) a.S(4);
      a.L(5);
      break;
    case 7:
      if (a.surface && R) a.S(4);
      a.L(5), a.K(7);
      break;
    case 8:
    case 9:
      a.S(4);
      a.KOthers();
      r.transition == 8 ? a.F() : a.L(5);
      a.K(0);
      break;
    case 10: a.S(4), a.S(6); break;
    case 11:
    case 12:
      if (a.surface && R) a.S(4), a.S(6);
      a.L(5);
      if (r.transition == 12) a.K(7);
      break;
    case 13: a.S(4), a.S(6), a.F(), a.K(0), a.KOthers(); break;
    case 14: a.S(4), a.S(6), a.L(5), a.K(0), a.KOthers(); break;
    case 15:
    case 20:
    case 16:
    case 17:
    case 22:
      // These leave kind 3 or 4, so the skids go as well as the loop: slot 0 in both mixes, slots
      // 1-3 in the full one.
      a.S(4), a.S(0), a.SOthers();
      if (r.transition == 16) a.L(5);
      if (r.transition == 17 || r.transition == 22) a.L(5), a.K(7);
      break;
    case 19:
    case 24: a.S(4), a.L(5); break;
    case 21:
      a.S(0);
      if (R)
        a.S(4);
      else
        a.S(1), a.S(2), a.S(3);
      a.L(5);
      break;
    case 23: a.S(4), a.F(); break;
    default: break;  // 0 and 18: nothing
  }
}

// Moves the incoming voices into the current slots, 5 to 4 and 7 to 6. Changes that filled slot 4
// directly, or only stopped voices, have nothing to move and reach the default.
void CarSound_FinishSurfaceTransition(int car) {
  CarVoiceRecord& r = gaCarVoiceRecords[car];
  const bool R = CarSound_IsReducedMix() != 0;
  switch (r.transition) {
    case 1: case 4: case 9: case 14: case 16: case 19: case 24: CarSound_MoveVoice(car, 4, 5); break;
    case 6:
    case 21:
      // In the full mix slot 4 still holds the old loop, which has to be stopped before the move
      // overwrites its handle.
      if (!R) CarSound_StopVoice(car, 4, true);
      CarSound_MoveVoice(car, 4, 5);
      break;
    case 2: case 17: case 22: CarSound_MoveVoice(car, 4, 5), CarSound_MoveVoice(car, 6, 7); break;
    case 7:
      if (!R) CarSound_StopVoice(car, 4, true);
      CarSound_MoveVoice(car, 4, 5), CarSound_MoveVoice(car, 6, 7);
      break;
    case 11:
    case 12:
      if (!R) CarSound_StopVoice(car, 4, true), CarSound_StopVoice(car, 6, true);
      CarSound_MoveVoice(car, 4, 5);
      if (r.transition == 12) CarSound_MoveVoice(car, 6, 7);
      break;
    default: break;
  }
  // The levels move along with the voices, so that the next step's limits count on from what the
  // promoted voice was playing.
  r.loop = r.incomingLoop;
  r.layer = r.incomingLayer;
  r.incomingLoop = r.incomingLayer = 0;
}

// A level moves from the last step's by at most `up` and `down` a step.
int32_t Limit(int32_t value, int32_t previous, int32_t up, int32_t down) {
  // The difference is taken in 64 bits so that it can't overflow. The second test is the same as d
  // < -down.
  const int64_t d = static_cast<int64_t>(value) - previous;
  if (d > up) return previous + up;
  if (d <= -(down + 1)) return previous - down;
  return value;
}

void CarSound_UpdateSpecialSurface(int car, const CarSoundCar& facts) {
  CarVoiceRecord& r = gaCarVoiceRecords[car];
  if (r.surface != kSpecialSurface) return;
  const SurfaceSoundSet& set = SetOf(kSpecialSurface);
  // The two loops of this surface are states, not variants: the first for drive on, the second for
  // drive off. throttleLoop remembers which was started, so the voice restarts on a change of
  // drive and not on every step.
  if (facts.driveLevel > 0 && !r.throttleLoop) {
    CarSound_StopVoice(car, 4, false);
    if (set.loops[r.view] > 0) CarSound_StartVoice(car, set.first[r.view], 4);
    r.throttleLoop = 1;
  } else if (facts.driveLevel <= 0 && r.throttleLoop) {
    CarSound_StopVoice(car, 4, false);
    if (set.loops[r.view] > 1) CarSound_StartVoice(car, set.first[r.view] + 1, 4, kSpecialIdleLoopStart);
    r.throttleLoop = 0;
  }
}

int RoleCount(const SurfaceSoundSet& set, int slot, int view) {
  // Slots 4 and 5 draw on the loops, 6 and 7 on the skids.
  return slot <= 5 ? set.loops[view] : set.skids[view];
}
int RoleFirst(const SurfaceSoundSet& set, int slot, int view) {
  return slot <= 5 ? set.first[view] : set.first[2 + view];
}

void CarSound_SwitchView(int car) {
  CarVoiceRecord& r = gaCarVoiceRecords[car];
  const bool transition = r.transition != kNoTransition;
  for (int slot = 4; slot <= 7; ++slot) {
    if (!Plays(r.voice[slot]) || r.voiceView[slot] == r.view) continue;
    // In a transition slots 4 and 6 can still belong to the old surface, while SetOf gives the new
    // one, so a swap would bring in the wrong samples. On the special surface slot 4 is left to
    // CarSound_UpdateSpecialSurface.
    if (slot == 4 && (transition || r.surface == kSpecialSurface)) continue;
    if (slot == 6 && transition) continue;
    const SurfaceSoundSet& set = SetOf(r.surface);
    const int n = RoleCount(set, slot, r.view);
    // With no sample for the new view, the voice of the old view plays on.
    if (n <= 0) continue;
    // The replacement starts at 0 and this step's levels are already set, so the old volume is
    // carried over to avoid a silent step.
    const int32_t volume = Sound_GetVolume(r.voice[slot]);
    CarSound_StopVoice(car, slot, true);
    CarSound_StartVoice(car, RoleFirst(set, slot, r.view) + Util_Random() % n, slot);
    Sound_SetVolume(r.voice[slot], volume);
  }
}

void CarSound_RotateVariants(int car) {
  CarVoiceRecord& r = gaCarVoiceRecords[car];
  const bool transition = r.transition != kNoTransition;
  const uint32_t now = static_cast<uint32_t>(Now(car));
  for (int slot = 4; slot <= 7; ++slot) {
    if (!Plays(r.voice[slot]) || now <= static_cast<uint32_t>(r.nextVariantTime[slot])) continue;
    if (slot == 4 && r.surface == kSpecialSurface) continue;
    if ((slot == 4 || slot == 6) && transition) continue;
    const SurfaceSoundSet& set = SetOf(r.surface);
    const int n = RoleCount(set, slot, r.view);
    // A single variant would only restart itself.
    if (n < 2) continue;
    const int first = RoleFirst(set, slot, r.view);
    const int32_t volume = Sound_GetVolume(r.voice[slot]);
    CarSound_StopVoice(car, slot, false);
    // The old id less the first id is the variant now playing, and excluding it makes sure the
    // sound changes; two variants simply alternate. CarSound_SwitchView must have run before this,
    // so that both ids belong to the same view.
    CarSound_StartVoice(car, first + CarSound_PickVariant(r.sample[slot] - first, n), slot);
    Sound_SetVolume(r.voice[slot], volume);
  }
}

// With stop false the handles are forgotten without a call to the audio side, which suits startup,
// when nothing has been played yet.
void ResetRecord(CarVoiceRecord& r, bool stop) {
  for (int32_t& v : r.voice) {
    if (stop && v != -1) Sound_Stop(v);
    v = -1;
  }
  const int view = r.view;
  // Zeroing isn't enough by itself: 0 is a real surface class and a transition code, and an empty
  // voice or sample is -1, so those fields are set again below. The view outlives the reset.
  r = CarVoiceRecord{};
  r.view = view;
  for (int16_t& s : r.wheelSurface) s = -1;
  r.surface = r.previousSurface = -1;
  for (int32_t& v : r.voice) v = -1;
  for (int32_t& s : r.sample) s = -1;
  r.transition = kNoTransition;
}

// Every record starts with no surface and no voice, as after a reset.
const bool gbRecordsReady = [] {
  for (CarVoiceRecord& r : gaCarVoiceRecords) ResetRecord(r, false);
  return true;
}();

}  // namespace

// ---- Loading ----

void CarSound_MarkSurfacesInUse(const int* classes, int count) {
  for (uint8_t& u : gaSurfaceInUse) u = 0;
  gnSurfaceMaterialCount = count;
  for (int i = 0; classes && i < count; ++i) {
    const int c = classes[i];
    if (c < 0 || c >= kSurfaceSets) continue;
    // The set a class borrows from is marked, not the class itself: class 9 marks set 6, so
    // classes that share a set load it once.
    gaSurfaceInUse[gaSurfaceSoundSets[c].soundsOf] = 1;
  }
}

int CarSound_IsSurfaceInUse(int surface) {
  return surface >= 0 && surface < kSurfaceSets ? gaSurfaceInUse[surface] : 0;
}

void CarSound_LoadSurfaceSets() {
  int used[kSurfaceSets];
  int n = 0;
  for (int c = 0; c < kSurfaceSets; ++c)
    if (Stage_IsSurfaceClassUsed(c)) used[n++] = c;
  CarSound_MarkSurfacesInUse(used, n);
  // The marks must be in place before this call, which loads only marked sets, and the archive can
  // be freed only once the last sample has been read.
  CarSound_LoadMarkedSurfaceSets(Surface_GetArchive());
  Surface_FreeArchive();
  for (CarVoiceRecord& r : gaCarVoiceRecords) ResetRecord(r, false);
  RegisterCleanup();
}

void CarSound_LoadMarkedSurfaceSets(const Archive* archive) {
  const char* sounds = Config_GetSoundsDir();
  const int base = Sound_GetSampleCount();
  int tried = 0;
  static const char* const kRoles[4] = {"i", "o", "ski", "sko"};
  for (int s = 0; s < kSurfaceSets; ++s) {
    if (!gaSurfaceInUse[s]) continue;
    SurfaceSoundSet& set = gaSurfaceSoundSets[s];
    const int counts[4] = {set.loops[0], set.loops[1], set.skids[0], set.skids[1]};
    int offset = 0;
    for (int role = 0; role < 4; ++role) {
      // The ids are worked out before loading. With 100 samples present and set 6 marked first,
      // its groups of 5, 3, 1 and 1 start at 100, 105, 108 and 109, and the next set starts at
      // 110.
      set.first[role] = base + tried + offset;
      offset += counts[role];
    }
    for (int role = 0; role < 4; ++role) {
      for (int v = 0; v < counts[role]; ++v) {
        char path[300];
        std::snprintf(path, sizeof path, "%s\\SurfSnd\\%.2d_%s%.2d.wav", sounds, s, kRoles[role], v);
        CarSound_LoadBankSample(path, archive);
        // Counts files asked for, not files loaded, to stay in step with the ids.
        ++tried;
      }
    }
  }
  // The rain files carry the number 30, which no loaded set uses: class 30 borrows set 17 and so
  // is never marked itself.
  for (int k = 0; k < 2; ++k) {
    char path[300];
    std::snprintf(path, sizeof path, "%s\\SurfSnd\\30_%c00.wav", sounds, k == 0 ? 'i' : 'o');
    gaRainSamples[k] = Sound_GetSampleCount();
    CarSound_LoadBankSample(path, archive);
  }
}

void CarSound_ResetCarVoices() {
  // The voices are stopped here: a forgotten looping voice would play on unheld.
  for (CarVoiceRecord& r : gaCarVoiceRecords) ResetRecord(r, true);
  RegisterCleanup();
}

// ---- Levels ----

int CarSound_PickVariant(int excluded, int count) {
  // A lone variant is returned even if it is the excluded one, as the loop below would otherwise
  // never end. An excluded value of -1 rules nothing out.
  if (count <= 1) return 0;
  for (;;) {
    const int v = Util_Random() % count;
    if (v != excluded) return v;
  }
}

int32_t CarSound_SlipLevel(int car, int wheel, const CarSoundCar& facts) {
  if (car > 7) return 0;
  // Sideways slip counts from about 0.05, lengthwise slip from about 0.15, and the larger excess
  // wins. A slipLat of 16384 with no slipLong gives 13108. Widening before the absolute value
  // keeps the lowest int32_t from overflowing.
  const int64_t a = std::llabs(static_cast<int64_t>(facts.slipLat[wheel])) - 3276;
  const int64_t b = std::llabs(static_cast<int64_t>(facts.slipLong[wheel])) - 9830;
  const int64_t m = a > b ? a : b;
  return static_cast<int32_t>(m <= 0 ? 0 : m > 65536 ? 65536 : m);
}

int32_t CarSound_SpinLevel(int wheel, const CarSoundCar& facts) {
  const int64_t b = std::llabs(static_cast<int64_t>(facts.slipLong[wheel])) - 9830;
  return static_cast<int32_t>(b <= 0 ? 0 : b > 65536 ? 65536 : b);
}

int32_t CarSound_GetSpeedFraction(const CarSoundCar& facts) {
  int64_t m = WholeMph(facts);
  if (m < 0) m = 0;
  if (m > 120) m = 120;
  // 60 mph gives 32768. Reversing counts as 0, and from 120 mph up the result stays at 65536.
  return static_cast<int32_t>(m * 65536 * 65536 / (120 * 65536));
}

void CarSound_ChooseSurface(int car, const CarSoundCar& facts) {
  CarVoiceRecord& r = gaCarVoiceRecords[car];
  const int32_t now = Now(car);
  for (int w = 0; w < 4; ++w) {
    int s = facts.wheelSurface[w];
    // A wheel off the ground, on class 16 or on a class outside the table counts as on no surface.
    if (s < 0 || s >= 31 || s == 16 || !facts.wheelContact[w]) s = -1;
    // The time is kept per wheel because the latest change decides when the vote below is split.
    if (s != r.wheelSurface[w]) r.wheelChangeTime[w] = now;
    r.wheelSurface[w] = static_cast<int16_t>(s);
  }
  int count[4];
  bool allAir = true;
  for (int w = 0; w < 4; ++w) allAir = allAir && r.wheelSurface[w] == -1;
  for (int w = 0; w < 4; ++w) {
    if (r.wheelSurface[w] == -1) {
      // A wheel without a surface counts 0, so the others outvote it. When all four have none,
      // each counts 4 and -1 wins outright.
      count[w] = allAir ? 4 : 0;
      continue;
    }
    count[w] = 0;
    for (int k = 0; k < 4; ++k) count[w] += r.wheelSurface[k] == r.wheelSurface[w] ? 1 : 0;
  }
  bool anyTwo = false, allTwo = true, atMostTwo = true;
  for (int c : count) {
    anyTwo = anyTwo || c == 2;
    allTwo = allTwo && c == 2;
    atMostTwo = atMostTwo && c <= 2;
  }
  int chosen = 0;
  // Wheels on 1, 1, 2, 2 each count 2 and have no winner. With 1, 1, 2, 3 there is one pair, so
  // the other branch picks 1.
  if (atMostTwo && (!anyTwo || allTwo)) {
    // No majority: the wheel that changed last decides.
    uint32_t best = 0xFFFFFFFFu;
    for (int w = 0; w < 4; ++w) {
      // Of wheels that changed at the same time, the lowest-numbered wins, because the test below
      // is strict.
      const uint32_t since = static_cast<uint32_t>(now - r.wheelChangeTime[w]);
      if (since < best) best = since, chosen = r.wheelSurface[w];
    }
  } else {
    int most = 0;
    for (int w = 0; w < 4; ++w)
      if (count[w] > count[most]) most = w;
    chosen = r.wheelSurface[most];
  }
  const int kind = chosen == -1 ? 0 : SetOf(chosen).kind;
  if (!(kind == r.previousKind && chosen == r.previousSurface)) {
    // A change during a transition completes the running one first, which empties slots 5 and 7
    // for the new voices. This must come before r.transition is overwritten, since the old code
    // picks what to move.
    if (r.transition != kNoTransition) CarSound_FinishSurfaceTransition(car);
    r.surface = static_cast<int16_t>(chosen);
    r.kind = kind;
    r.transitionStart = now;
    r.transition = r.previousKind * 5 + kind;
    CarSound_UpdateSurfaceVoices(car);
    r.previousKind = kind;
    r.previousSurface = static_cast<int16_t>(chosen);
  }
  if (r.transition != kNoTransition && static_cast<uint32_t>(now - r.transitionStart) >= 51) {
    CarSound_FinishSurfaceTransition(car);
    r.transition = kNoTransition;
  }
}

void CarSound_UpdateSlip(int car, int view, const CarSoundCar& facts) {
  CarVoiceRecord& r = gaCarVoiceRecords[car];
  const int32_t gain = CarSound_DistanceGain(car, view);
  const int32_t sp = CarSound_GetSpeedFraction(facts);
  // A tenth of wheel 0's spin, capped at 65536: a spin of 5.0 gives 32768. It replaces the skid
  // levels when braking on the special surface.
  const int64_t spin0 = std::llabs(static_cast<int64_t>(facts.wheelSpin[0])) / 10;
  const int32_t w0 = static_cast<int32_t>(spin0 > 65536 ? 65536 : spin0);
  int32_t skid[4], spin[4], m = 0, q = 0;
  for (int w = 0; w < 4; ++w) {
    skid[w] = CarSound_SlipLevel(car, w, facts);
    spin[w] = CarSound_SpinLevel(w, facts);
    if (skid[w] > m) m = skid[w];
    if (spin[w] > q) q = spin[w];
  }
  int32_t t = 65536, u = 0;
  if (r.transition != kNoTransition) {
    t = (Now(car) - r.transitionStart) / 50;
    u = 65536 - t;
  }
  // Outside a transition the current loop answers to slip plus speed and the layer to slip alone,
  // so a car rolling without slip has a loop but a silent layer.
  int32_t loop = m + Mul(t, sp), incomingLoop = m + Mul(sp, u);
  int32_t layer = Mul(t, m), incomingLayer = Mul(u, m);
  // Layers can rise by 0.75 a step but fall by only about 0.05. Loops move about 0.05 either way,
  // so a loop going from 0 to 65536 takes 21 steps.
  layer = Limit(layer, r.layer, 49152, 3276);
  incomingLayer = Limit(incomingLayer, r.incomingLayer, 49152, 3276);
  loop = Limit(loop, r.loop, 3276, 3276);
  incomingLoop = Limit(incomingLoop, r.incomingLoop, 3276, 3276);
  const int32_t q2 = Min1(2 * q);
  if (r.surface == kSpecialSurface) {
    // Miles per hour in 16.16, so the test below means under 50 mph.
    const int32_t mph16 = static_cast<int32_t>(static_cast<uint32_t>((static_cast<int64_t>(facts.speed) * 4395368) >> 16));
    if (mph16 <= 3276799 && facts.throttle != 0) {
      loop = incomingLoop = layer = incomingLayer = q2;
      // Wheelspin trades skid for loop: a largest spin of 0.25 doubles to a loop level of 0.5 and
      // halves the skids.
      for (int32_t& s : skid) s = Mul(s, 65536 - q2);
      incomingLoop = Min1(incomingLoop);
    } else if (r.throttleLoop) {
      loop = incomingLoop = layer = incomingLayer = 0;
    } else {
      // The drive-off loop is heard only with the brake or handbrake on, above 5 whole mph, and
      // while no wheel's spin reaches 10.0. Reversing passes the speed test, since a negative
      // value read as unsigned is huge.
      bool quiet = (facts.handbrake == 0 && facts.brake == 0) ||
                   (static_cast<uint32_t>(mph16) & 0xFFFF0000u) <= 327680u;
      for (int w = 0; w < 4; ++w) quiet = quiet || facts.wheelSpin[w] > 655359;
      if (quiet) {
        loop = incomingLoop = layer = incomingLayer = 0;
      } else {
        loop = incomingLoop = layer = incomingLayer = 131072;
        for (int32_t& s : skid) s = w0;
      }
      const int32_t mph = WholeMph(facts);
      // Pitch climbs from 11025 Hz at rest, through 16538 at 25 mph, to 22050 from 50 mph up. A
      // negative mph is also above 49 as unsigned, so reversing plays at 22050.
      const int hz = static_cast<uint32_t>(mph) > 49u ? 22050 : 22050 - (551250 - 11025 * mph) / 50;
      if (r.voice[4] != -1) Sound_SetFrequency(r.voice[4], hz);
      loop = Min1(loop);
      incomingLoop = Min1(incomingLoop);
    }
  } else {
    loop = Min1(loop);
    incomingLoop = Min1(incomingLoop);
  }
  const int32_t levels[4] = {loop, incomingLoop, layer, incomingLayer};
  for (int k = 0; k < 4; ++k)
    if (Plays(r.voice[4 + k])) Sound_SetVolume(r.voice[4 + k], Mul(Mul(Surface(), levels[k]), gain));
  // The reduced mix has a single skid voice, in slot 0, so it carries the capped sum of all four
  // wheels.
  if (CarSound_IsReducedMix()) {
    if (Plays(r.voice[0]))
      Sound_SetVolume(r.voice[0], Mul(Mul(Surface(), Min1(skid[0] + skid[1] + skid[2] + skid[3])), gain));
  } else {
    for (int w = 0; w < 4; ++w)
      if (Plays(r.voice[w])) Sound_SetVolume(r.voice[w], Mul(Mul(Surface(), skid[w]), gain));
  }
  // Stored after the limits and caps, because the next step's limits start from these values.
  r.loop = loop, r.incomingLoop = incomingLoop, r.layer = layer, r.incomingLayer = incomingLayer;
  for (int w = 0; w < 4; ++w) r.skid[w] = skid[w], r.spin[w] = spin[w];
  r.largestSkid = m;
}

void CarSound_UpdateRain(int car, int view, const CarSoundCar& facts) {
  if (CarSound_IsReducedMix()) return;
  CarVoiceRecord& r = gaCarVoiceRecords[car];
  const int32_t gain = CarSound_DistanceGain(car, view);
  // Stays 0 unless the weather kind is 1. The intensity is raised by a factor of 1.2 and capped,
  // so 0.5 gives 0.6.
  int32_t level = 0;
  // The weather is the listening view's, whichever car is heard in it.
  if (gsCarSoundWorld.weatherKind(view) == 1)
    level = Min1(static_cast<int32_t>((static_cast<int64_t>(gsCarSoundWorld.weatherIntensity(view)) * 78643) >> 16));
  const auto start = [&](int slot, int k, int32_t volume) {
    CarSound_StartVoice(car, gaRainSamples[k], slot);
    Sound_SetVolume(r.voice[slot], volume);
  };
  if (r.view == 1) {
    if (Plays(r.voice[8])) CarSound_StopVoice(car, 8, true);
    if (!Plays(r.voice[9])) start(9, 1, Mul(Mul(Surface(), level), gain));
    // Outside the car the rain grows with speed. At a standstill the voice loops on at volume 0,
    // ready to rise again.
    Sound_SetVolume(r.voice[9], Mul(Mul(Surface(), Mul(CarSound_GetSpeedFraction(facts), level)), gain));
    return;
  }
  if (Plays(r.voice[9])) CarSound_StopVoice(car, 9, true);
  const int32_t mph = WholeMph(facts);
  int hz;
  if (mph < 0) {
    hz = 22050, level = 0;
  } else if (mph <= 100) {
    // Inside the car the rain gets quieter and higher with speed: at 50 mph it has 0.75 of its
    // level at 27550 Hz, at 100 mph half at 33050 Hz. The branch above 100 mph holds those last
    // values, so nothing jumps there.
    level = Mul(level, 65536 - ((mph * 65536 / 100) >> 1));
    hz = 22050 + 110 * mph;
  } else {
    level >>= 1;
    hz = 33050;
  }
  if (!Plays(r.voice[8])) start(8, 0, Mul(Mul(Surface(), level), gain));
  Sound_SetVolume(r.voice[8], Mul(Mul(Surface(), level), gain));
  Sound_SetFrequency(r.voice[8], hz);
}

void CarSound_UpdateCar(int car, int view) {
  if (car < 0 || car >= kCarVoiceRecords) return;
  CarSoundCar facts{};
  if (!gsCarSoundWorld.readCar(car, &facts)) return;
  CarVoiceRecord& r = gaCarVoiceRecords[car];
  const int mode = gsCarSoundWorld.cameraMode(view);
  // r.view is 0 in the car and 1 outside and picks the sample version, while the view parameter is
  // the camera listened through. It is set before the calls below because they all depend on it.
  r.view = mode == 1 || mode == 2 || mode == 3 ? 0 : 1;
  CarSound_ChooseSurface(car, facts);
  CarSound_UpdateSpecialSurface(car, facts);
  CarSound_UpdateSlip(car, view, facts);
  CarSound_UpdateRain(car, view, facts);
  CarSound_SwitchView(car);
  CarSound_RotateVariants(car);
}

// The handles stay in their slots, so the voices run on silently and the levels set by later
// updates can bring them back without a restart.
void CarSound_MuteCarVoices() {
  for (CarVoiceRecord& r : gaCarVoiceRecords)
    for (int32_t v : r.voice)
      if (Plays(v)) Sound_SetVolume(v, 0);
}
