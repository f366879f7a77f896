// Car sounds shared by every voice: the reduced mix, the volume groups, the gain by
// distance, the Doppler shift and the pitch and volume curves; the world the module reads
// and the race's calls into it.
#include <cmath>
#include <cstdlib>

#include "audio/audio.h"
#include "car/car.h"
#include "car/car_events.h"
#include "car/car_records.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "core/weather.h"
#include "host/clock.h"
#include "host/log.h"
#include "input/input.h"
#include "race/car_sound_internal.h"
#include "race/race.h"
#include "render/render.h"
#include "ui/menu.h"

namespace {

// Works out how loud and at what pitch a car voice plays, and passes the race's steps and events
// on to the voice code. CarSound_ApplyVolumeSettings fills the reduced-mix flag and the group
// volumes that the voices multiply into their levels. The placement functions read positions and
// motion through the function table gsCarSoundWorld and return a 16.16 gain or a shifted
// frequency. The curves turn a rev or speed value into a pitch and a volume percentage, from
// tables built on first use. CarSound_RaceStep updates the heard cars, then the impacts, then the
// opponents.
uint8_t gbCarSoundReducedMix = 0;
int32_t gnEngineVolume = 0;
int32_t gnSurfaceVolume = 0;
int32_t gnImpactVolume = 0;

// ---- Curve tables ----
constexpr uint8_t kIdleVolume[21] = {83, 83, 83, 83, 83, 83, 83, 83, 83, 83, 83, 83, 83, 77, 72, 65, 59, 50, 41, 28, 0};

struct Run {
  uint8_t value, count;
};
// Whine volume in percent, packed as value and repeat count. The order of the runs is the order of
// rising speed, from 77 at standstill to 0 in the last four entries.
constexpr Run kWhineRuns[] = {{77, 1}, {76, 5}, {75, 4}, {74, 6}, {73, 4}, {72, 6}, {71, 3}, {70, 6}, {69, 4}, {68, 2},
                              {67, 8}, {66, 2}, {65, 4}, {64, 5}, {63, 4}, {62, 4}, {61, 2}, {60, 8}, {59, 2}, {58, 3},
                              {57, 4}, {56, 2}, {55, 4}, {54, 4}, {53, 2}, {52, 4}, {51, 4}, {50, 5}, {48, 4}, {47, 2},
                              {46, 4}, {45, 4}, {44, 2}, {43, 4}, {42, 4}, {41, 2}, {40, 3}, {38, 4}, {37, 2}, {36, 4},
                              {34, 4}, {33, 2}, {31, 4}, {30, 4}, {28, 1}, {26, 4}, {24, 4}, {22, 2}, {20, 4}, {17, 4},
                              {14, 2}, {10, 4}, {0, 4}};
constexpr int RunTotal() {
  int n = 0;
  for (const Run& r : kWhineRuns) n += r.count;
  return n;
}
// The fill loop in Tables() advances k without a bounds test, so this total is what keeps it
// inside whineVolume.
static_assert(RunTotal() == 194, "the whine curve has 193 steps");

// Each pitch and volume array has one entry more than its curve has steps, because a value at the
// top of the range reads index count itself.
struct CurveTables {
  uint16_t idlePitch[21], offPitch[127], onPitch[127], whinePitch[194];
  uint8_t offVolume[127], onVolume[127], whineVolume[194];
  SoundCurve curves[kCarSoundCurves];
};

// Writes n + 1 entries, so out must have room for index n. The pitch climbs k octaves over the
// curve: base 11025 with k = 2 starts at 11025 and ends at 44100.
void FillPitch(uint16_t* out, int n, double base, double k) {
  for (int i = 0; i <= n; ++i) out[i] = static_cast<uint16_t>(std::floor(base * std::exp2(k * i / n)));
}

// Built once, on the first call, and constant afterwards, so the table pointers stored in the
// curves stay valid.
const CurveTables& Tables() {
  static const CurveTables t = [] {
    CurveTables c{};
    FillPitch(c.idlePitch, 20, 22050.0, 0.25);
    FillPitch(c.offPitch, 126, 11025.0, 2.0);
    FillPitch(c.onPitch, 126, 11025.0, 2.0);
    FillPitch(c.whinePitch, 193, 11025.0, 2.0);
    // The off-throttle sound fades in over its first eight steps of 50 and is full at 2600, just
    // where the idle volume starts its fall to 0 at 3000. The two therefore overlap without a gap.
    constexpr uint8_t kOffStart[8] = {0, 28, 41, 50, 59, 65, 72, 77};
    for (int i = 0; i < 127; ++i) {
      c.offVolume[i] = i < 8 ? kOffStart[i] : 83;
      c.onVolume[i] = 100;
    }
    int k = 0;
    for (const Run& r : kWhineRuns)
      for (int j = 0; j < r.count; ++j) c.whineVolume[k++] = r.value;
    return c;
  }();
  return t;
}

// A count below one is taken as one, so slot 0 is treated as a local racer in any case.
int32_t LocalRacers() {
  const int n = Session_GetLocalRacerCount();
  return n < 1 ? 1 : n;
}

// ---- The world as the game has it ----
int DefaultCameraMode(int view) { return Cam_GetMode(view); }
FxVector DefaultListener(int view) {
  FxVector p{};
  Cam_GetListenerPosition(&p, view);
  return p;
}
FxVector DefaultCameraMotion(int view) {
  FxVector v{};
  Cam_GetViewMotion(&v, view);
  return v;
}
FxVector DefaultSoundingPoint(int car) {
  const FxMatrix* m = Cam_GetViewMatrix(car);
  return m ? Math_MatrixRow(*m, 3) : FxVector{};
}
// Returns 0 and leaves *out untouched for a bad index or a missing car, so a caller must test the
// result or start from a cleared record.
int DefaultReadCar(int c, CarSoundCar* out) {
  if (c < 0 || c >= Car_GetStateCount()) return 0;
  const CarState* car = Car_Get(c);
  if (!car) return 0;
  *out = CarSoundCar{};
  out->engineShare = Car_GetRevFraction(c);
  out->speed = car->speed;
  out->gear = car->gear;
  // The throttle byte stands for the drive level: its share of the full 63 is what counts.
  out->driveLevel = static_cast<int32_t>(car->throttle) << 16;
  // Same scale as driveLevel, so the ratio of the two is throttle / 63: a byte of 21 is a third,
  // 63 is full.
  out->maxDriveLevel = 63 << 16;
  out->throttle = car->throttle;
  out->brake = car->brake;
  out->handbrake = car->handbrake;
  out->turbo = car->hasTurbo;
  out->bonusLevel = GameInfo_IsBonusActive(5) ? 65536 : 0;
  for (int w = 0; w < 4; ++w) {
    out->wheelSpin[w] = car->wheelSpeeds[w];
    out->slipLong[w] = car->wheelSlipA[w];
    out->slipLat[w] = car->wheelSlipB[w];
    out->wheelSurface[w] = car->pointSurfaceIds[w];
    out->wheelContact[w] = car->wheelOnGround[w];
  }
  out->position = FxVector{car->position[0], car->position[1], car->position[2]};
  out->velocity = FxVector{car->velocity[0], car->velocity[1], car->velocity[2]};
  out->recordingDriven = car->recordingDriven;
  return 1;
}
int32_t DefaultRaceTime(int car) { return Race_GetPlayerTime(car); }
uint32_t DefaultGameClock() { return Host_GetGameClock(); }
// Hands out the address inside the car's state, so a write through it changes the car itself. The
// result can be null.
uint8_t* DefaultImpactLevel(int c) {
  if (c < 0 || c >= Car_GetStateCount()) return nullptr;
  CarState* car = Car_Get(c);
  return car ? &car->impactSoundLevel : nullptr;
}

// View 1 listens for both players while they watch a replay on one screen.
int ListeningView(int view) { return gsCarSoundWorld.splitScreenReplay() ? 1 : view; }

}  // namespace

const CarSoundWorld kCarSoundWorldDefault = {
    .cameraMode = DefaultCameraMode,
    .listener = DefaultListener,
    .cameraMotion = DefaultCameraMotion,
    .soundingPoint = DefaultSoundingPoint,
    .readCar = DefaultReadCar,
    .raceTime = DefaultRaceTime,
    .gameClock = DefaultGameClock,
    .weatherKind = Weather_GetKind,
    .weatherIntensity = Weather_GetIntensity,
    .exhaustFlame = Car_TriggerBackfire,
    .impactLevel = DefaultImpactLevel,
    .splitScreenReplay = Race_IsSplitScreenReplay,
};
// A changeable copy: replacing an entry redirects the sound code's view of the game while the
// default table stays intact. Entries are called without a null test, so each one that is used
// must be set.
CarSoundWorld gsCarSoundWorld = kCarSoundWorldDefault;

namespace {
int gnMenuCueBase = 0;  // the race loads its menu bank first after starting its sound system
}  // namespace

void CarSound_SetupRaceMenuCues() {
  // Dividing by 400 instead of 100 gives the quarter: a setting of 100 becomes 16384.
  Input_SetMenuSoundVolume(GameInfo_GetEffectsVolume() * 65536 / 400);
  const int b = gnMenuCueBase;
  Input_SetMenuSounds(b, b + 1, b + 2, b + 3, b + 4);
  Menu_EnableSounds(1);
}

// ---- Reduced mix and volume groups ----

int CarSound_IsReducedMix() { return gbCarSoundReducedMix; }

void CarSound_ApplyVolumeSettings() {
  const int mode = GameInfo_GetGameMode();
  const bool knockoutOrArcade = mode == 4 || mode == 5 || mode == 6;
  const bool splitScreen = GameInfo_GetPlayerCount() == 2 && !GameInfo_GetTakeTurns();
  // A lone local racer on a super-special stage also gets the reduced mix, except in network games
  // and mode 3. HeadToHead() in the engine code makes the same test and must agree with it.
  const bool headToHead = Session_GetLocalRacerCount() == 1 && Session_IsSuperSpecialStage() &&
                          !GameInfo_IsNetworkGame() && mode != 3;
  gbCarSoundReducedMix = knockoutOrArcade || splitScreen || headToHead ? 1 : 0;
  const int32_t x = CarSound_Percent(GameInfo_GetEffectsVolume());
  // 21845 is a third and 43690 two thirds in 16.16, so impacts get twice the level of engines or
  // surfaces.
  CarSound_SetEngineVolume(static_cast<int32_t>((static_cast<int64_t>(x) * 21845) >> 16));
  CarSound_SetSurfaceVolume(static_cast<int32_t>((static_cast<int64_t>(x) * 21845) >> 16));
  CoDriver_SetSpeechVolume(CarSound_Percent(GameInfo_GetSpeechVolume()));
  CarSound_SetImpactVolume(static_cast<int32_t>((static_cast<int64_t>(x) * 43690) >> 16));
}

// The setters only store the value, without clamping it; voices already playing change when they
// are next updated.
void CarSound_SetEngineVolume(int32_t volume) { gnEngineVolume = volume; }
void CarSound_SetSurfaceVolume(int32_t volume) { gnSurfaceVolume = volume; }
void CarSound_SetImpactVolume(int32_t volume) { gnImpactVolume = volume; }
int32_t CarSound_GetEngineVolume() { return gnEngineVolume; }
int32_t CarSound_GetSurfaceVolume() { return gnSurfaceVolume; }
int32_t CarSound_GetImpactVolume() { return gnImpactVolume; }

// ---- Placement ----

int32_t CarSound_DistanceGain(int car, int view) {
  const FxVector source = gsCarSoundWorld.soundingPoint(car);
  const FxVector listener = gsCarSoundWorld.listener(ListeningView(view));
  const FxVector d = Math_SubVectors(source, listener);
  const int32_t length = Math_VectorLength(&d);
  if (length < 131072) return 65536;
  if (length > 6553600) return 0;
  // The fall spans 98 units, hence the divisor. At 51 units the length is 3342336, the quotient
  // 32768 and the gain 0.5; at exactly 100 units it reaches 0.
  return 65536 - static_cast<int32_t>(static_cast<uint32_t>(length - 131072) / 98u);
}

namespace {
// Each product is brought back to 16.16 before the sum. Two parallel unit vectors give about
// 65536, opposed ones about -65536.
int32_t Dot16(const FxVector& a, const FxVector& b) {
  const int64_t x = (static_cast<int64_t>(a.x) * b.x) >> 16;
  const int64_t y = (static_cast<int64_t>(a.y) * b.y) >> 16;
  const int64_t z = (static_cast<int64_t>(a.z) * b.z) >> 16;
  return static_cast<int32_t>(x + y + z);
}
}  // namespace

int CarSound_DopplerFrequency(int view, int car, int frequency) {
  CarSoundCar facts{};
  if (!gsCarSoundWorld.readCar(car, &facts)) return frequency;
  const FxVector listener = gsCarSoundWorld.listener(ListeningView(view));
  // This vector points from the car to the listener and r below is its rate of change, so a
  // positive dot product means the gap is growing and the pitch must drop.
  FxVector d = Math_SubVectors(listener, facts.position);
  if (Math_VectorLength(&d) > 6553599) return frequency;
  FxVector r = Math_SubVectors(gsCarSoundWorld.cameraMotion(view), facts.velocity);
  // Relative motion is capped at 50 units by rescaling the unit vector, which keeps its direction.
  if (Math_VectorLength(&r) > 3276800) {
    const FxVector u = Math_UnitVector(r);
    r = FxVector{u.x * (3276800 >> 16), u.y * (3276800 >> 16), u.z * (3276800 >> 16)};
  }
  const FxVector du = Math_UnitVector(d), ru = Math_UnitVector(r);
  const int32_t f = Dot16(du, ru);
  if (f == 0) return frequency;
  // The frequency is halved here and the final shift by 15 instead of 16 doubles it again, which
  // is why a shifted result is even.
  const uint32_t half = (static_cast<uint32_t>(frequency) & 0xFFFFu) >> 1;
  int64_t shifted = static_cast<int64_t>(static_cast<float>(static_cast<double>(half) * 65536.0));
  const FxVector v = Math_ScaleVector(r, f);
  const int64_t y = Math_VectorLength(&v);
  // q is the speed along the line in 16.16, relative to 867696. A speed of 216924 gives q = 16384:
  // 22050 falls to 17640 when moving apart and rises to 29400 when closing.
  const int64_t q = y * 65536 / 867696;
  if (f > 0) {
    shifted = shifted * 65536 / (65536 + q);
  } else {
    const int64_t divisor = 65536 - q;
    // Only a divisor above one half is applied, so the factor stays below two and the division
    // never meets zero or a negative number.
    if (divisor > 32768) shifted = shifted * 65536 / divisor;
  }
  return static_cast<int>((static_cast<uint32_t>(shifted) >> 15) & 0xFFFEu);
}

// ---- Curves ----

const SoundCurve* CarSound_GetCurve(int id) {
  // Every call rewrites the whole array with the same values, so a pointer from an earlier call
  // still reads the same curve.
  static SoundCurve curves[kCarSoundCurves];
  if (id < 0 || id >= kCarSoundCurves) return nullptr;
  const CurveTables& t = Tables();
  curves[kCurveIdle] = {20, 2000, 3000, t.idlePitch, kIdleVolume};
  curves[kCurveOffThrottle] = {126, 2200, 8500, t.offPitch, t.offVolume};
  curves[kCurveOnThrottle] = {126, 2200, 8500, t.onPitch, t.onVolume};
  curves[kCurveWhine] = {193, 0, 160, t.whinePitch, t.whineVolume};
  return &curves[id];
}

int CarSound_CurveCovers(int32_t value, const SoundCurve* curve) {
  return curve && curve->lo <= value && value <= curve->hi;
}

namespace {
// Picks the step that holds x, then blends its two ends by whole percent. For an idle volume at
// 2725, i is 14 and t is 50, so 72 and 65 give 36 + 32 = 68; each half is truncated on its own.
template <typename T>
int CurveLookup(int32_t x, const SoundCurve* c, const T* table) {
  if (!c || !table || c->count <= 0 || c->hi <= c->lo) return 0;
  // A value outside the curve reads its nearest end rather than past the table.
  if (x < c->lo) x = c->lo;
  if (x > c->hi) x = c->hi;
  const int64_t n = c->count, span = static_cast<int64_t>(c->hi) - c->lo, at = static_cast<int64_t>(x) - c->lo;
  int64_t i = n * at / span;
  if (i > n) i = n;
  const int64_t s = span / n;
  // The whine has 193 steps over a span of 160, so s is 0. Its entries are read directly, and this
  // return also avoids dividing by zero below.
  if (s <= 0) return table[i];
  const int64_t t = (at % s) * 100 / s;
  if (t == 0 || i >= n) return table[i];
  return static_cast<int>(table[i] * (100 - t) / 100 + t * table[i + 1] / 100);
}
}  // namespace

int CarSound_CurvePitch(int32_t value, const SoundCurve* curve) {
  return CurveLookup(value, curve, curve ? curve->pitch : static_cast<const uint16_t*>(nullptr));
}
int CarSound_CurveVolume(int32_t value, const SoundCurve* curve) {
  return CurveLookup(value, curve, curve ? curve->volume : static_cast<const uint8_t*>(nullptr));
}

// ---- Banks ----

void CarSound_LoadBankSample(const char* path, const Archive* archive) {
  // Samples are found by offset from the first one of their set. A load that adds nothing must
  // still use up an id, or each later offset would point to the wrong sample.
  const int before = Sound_GetSampleCount();
  Sound_LoadSample(path, 0, archive);
  if (Sound_GetSampleCount() == before) Sound_ReserveSample();
}

// ---- The race's calls ----

void CarSound_RaceStep(int mode) {
  if (mode < 7 || !Sound_IsInitialised()) return;
  const int engines = gsCarSoundEngines.carCount;
  // One engine more than local racers means the rival of a head-to-head stage is heard too; both
  // cars are then heard from view 0.
  const bool headToHead = engines > LocalRacers();
  for (int c = 0; c < engines; ++c) {
    const int view = headToHead ? 0 : c;
    CarSound_UpdateEngine(c, view);
    CarSound_UpdateCar(c, view);
  }
  CarSound_UpdateImpacts();
  const int game = GameInfo_GetGameMode();
  if (GameInfo_IsNetworkGame()) {
    if (game == 11 || game == 12) CarSound_UpdateNetworkOpponents();
  } else if ((game == 5 || game == 6) && Session_GetLocalRacerCount() == 1) {
    CarSound_UpdateArcadeOpponents();
  }
}

void CarSound_TakeCarEvents(const CarEvent* events, int count) {
  if (!events || !Sound_IsInitialised()) return;
  const int local = LocalRacers();
  for (int i = 0; i < count; ++i) {
    const CarEvent& e = events[i];
    // Negative slots are dropped before the slot is used as a car index.
    if (e.slot < 0) continue;
    // A local player hears the own car in the own view; every other car in view 0.
    const int view = e.slot < local ? e.slot : 0;
    switch (e.kind) {
      case CarEventKind::kImpact:
        if (e.value == 1)
          CarSound_PlayRollOrLand(e.slot, e.strength, 0, view);
        else
          CarSound_PlayCollision(e.slot, e.strength, view);
        break;
      case CarEventKind::kLanding: CarSound_PlayRollOrLand(e.slot, e.strength, 1, view); break;
      case CarEventKind::kGlass:
        if (e.sound >= 0) CarSound_PlayGlassBreak(e.slot, e.sound, view);
        break;
      default: break;
    }
  }
}

// Engine loops are muted rather than stopped, so the next race step only has to set their volumes
// again. Repeating the call every frame changes nothing more.
void CarSound_HoldForMenu() {
  CarSound_SilenceEngines();
  CarSound_MuteCarVoices();
  CarSound_StopImpacts();
}
