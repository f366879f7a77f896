// Fireworks of the championship's end: shells rise from four launch sites on a tilted
// path, leave a sparkling trail and burst, into up to 72 coloured sparks or into one to
// four smaller shells. Launches, whistles and bangs are heard; every burst flashes the
// scene's ambient light in the shell's colour.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "core/cleanup.h"
#include "core/fxmath.h"
#include "fx/fx.h"
#include "fx/fx_internal.h"
#include "host/install.h"
#include "host/util.h"
#include "race/race.h"

// Runs a table of shell records through three states: idle, rising and burst. Fx_LaunchFirework
// takes the first idle record and settles its colours, burst kind, lit sparks and times at once.
// Fx_UpdateFireworks first copies the positions to the previous ones, for drawing between steps,
// then moves each live record one step through Rise or Spread. Rise hands over to Burst when its
// time runs out, and Spread frees the record at the end. Fx_InitFireworks must come first, since
// it makes the table, the burst directions and the sounds.
Firework* gpFireworks = nullptr;
uint8_t gnFireworkCount = 0;
FxVector gaFireworkLaunchSites[4];
const uint8_t gaFireworkColours[6][4] = {{255, 74, 179, 255}, {48, 92, 255, 255},  {61, 255, 255, 255},
                                         {255, 196, 78, 255}, {255, 104, 35, 255}, {158, 255, 39, 255}};
const uint8_t gaFireworkFlashColours[6][4] = {{85, 25, 60, 255}, {16, 31, 85, 255}, {20, 85, 85, 255},
                                              {85, 65, 26, 255}, {85, 35, 12, 255}, {53, 85, 13, 255}};

namespace {

constexpr int kRateHz = 22050;
constexpr int32_t kShellGravity = 2621;  // 0.04
constexpr int32_t kBurstGravity = 1572;  // 0.024
constexpr int32_t kSparkSpeed = 4587;    // 0.07
constexpr int kTrailSlots = 20;
constexpr int kLongestTrail = 19;
// A sound's id is gnSoundBase plus its place in this list, so the order matters: 0 and 1 are drawn
// for the whistle, 2 to 7 for the bang, and 10 is the launch.
constexpr const char* kSoundNames[11] = {
    "\\Fireworks\\Falling_1.wav",   "\\Fireworks\\Falling_2.wav",   "\\Fireworks\\Loud_Bang_1.wav",
    "\\Fireworks\\Loud_Bang_2.wav", "\\Fireworks\\Loud_Bang_3.wav", "\\Fireworks\\Bang_1.wav",
    "\\Fireworks\\Bang_2.wav",      "\\Fireworks\\Bang_3.wav",      "\\Fireworks\\Launch_1.wav",
    "\\Fireworks\\Launch_2.wav",    "\\Fireworks\\Launch_3.wav"};
enum { kWhistle = 0, kBang = 2, kLaunch = 10 };

// Unit directions with x, y and z all positive; mirroring them later fills the whole sphere.
FxVector gaBurstDirections[3][3];
int gnSoundBase = 0;
bool gbReleasePushed = false;

int32_t Mul(int32_t a, int32_t b) { return static_cast<int32_t>((int64_t{a} * b) >> 16); }
FxVector Scale(const FxVector& v, int32_t k) { return {Mul(v.x, k), Mul(v.y, k), Mul(v.z, k)}; }
int32_t Dot(const FxVector& a, const FxVector& b) { return Mul(a.x, b.x) + Mul(a.y, b.y) + Mul(a.z, b.z); }

// -R' or R' by a first draw, R' a second.
int32_t Signed() {
  const int32_t r = Fx_RandomUnit();
  const int32_t v = Fx_RandomUnit();
  return r > 32768 ? -v : v;
}

// Degrees (16.16) to the 4096 steps of a turn, through single precision.
int Steps(int32_t degrees) {
  // 4096 / (360 x 65536) is 1 / 5760: 90 degrees (5898240) come to 1024 steps.
  const float step = 1.0f / 5760.0f;
  return static_cast<int>(std::lround(static_cast<float>(degrees) * step));
}
int32_t Sin(int a) { return gaSineTable[a & 4095]; }
int32_t Cos(int a) { return gaSineTable[(a + 1024) & 4095]; }

void CopyColour(uint8_t out[4], const uint8_t in[4]) {
  std::memcpy(out, in, 3);
  out[3] = 255;
}

void Burst(Firework& f) {
  if (f.whistle != -1 && Sound_IsPlaying(f.whistle)) Sound_Stop(f.whistle);
  f.state = 2;
  Fx_RaiseBurstFlash(gaFireworkFlashColours[f.colourIndex % 6]);
  if (f.pattern) {
    // The shell stops here. With previous equal to current, the burst centre and the trail stand
    // still whatever fraction of the step is drawn.
    f.previousShellPosition = f.shellPosition;
    std::memcpy(f.previousTrail, f.trail, sizeof f.trail);
    for (int g = 0; g < 3; ++g)
      for (int j = 0; j < 3; ++j) {
        const int32_t speed = f.burstSpeed + ((Fx_RandomUnit() * 2621) >> 16);
        FxVector v = Scale(gaBurstDirections[g][j], speed);
        v = {v.x * 6, v.y * 6, v.z * 6};
        // Slots run in sixes, three upper points and then their mirrors below: group 1, point 2
        // fills 8 and 11. Drawing repeats each slot in four quadrants, so 18 slots make 72 sparks.
        const int up = 6 * g + j, down = up + 3;
        f.burstVelocity[up] = v;
        f.burstVelocity[down] = {v.x, -v.y, v.z};
        f.burst[up] = f.burst[down] = f.previousBurst[up] = f.previousBurst[down] = {0, 0, 0};
      }
    Sound_Play(gnSoundBase + kBang + Util_Random() % 6, kFxOne, kRateHz, 0, 0, 0);
  } else if (f.burstKind == 2) {
    // The smaller shells rise from this burst; records after this one start this step.
    const int shells = Util_Random() % 4 + 1;
    const FxVector from = f.shellPosition;
    for (int i = 0; i < shells; ++i) {
      FxVector v;
      v.x = Mul(Signed(), 58982);
      v.y = Mul(Signed(), 58982);
      v.z = Mul(Signed(), 58982);
      Fx_LaunchFirework(&from, &v, 1);
    }
  }
}

void Rise(Firework& f) {
  f.shellVelocity.y -= f.shellGravity;
  f.shellPosition = {f.shellPosition.x + f.shellVelocity.x, f.shellPosition.y + f.shellVelocity.y,
                     f.shellPosition.z + f.shellVelocity.z};
  const FxVector back{-f.shellVelocity.x, -f.shellVelocity.y, -f.shellVelocity.z};
  const FxVector n = Math_UnitVector(back);
  for (int i = 0; i < 4; ++i) {
    const int32_t t = Fx_RandomUnit();
    FxVector p = f.shellPosition;
    // Stepping back along the move by a random share spreads the four points over the gap from the
    // last position.
    p = {p.x - Mul(f.shellVelocity.x, t), p.y - Mul(f.shellVelocity.y, t), p.z - Mul(f.shellVelocity.z, t)};
    FxVector j;
    j.x = Mul(Signed(), 3276);
    j.y = Mul(Signed(), 3276);
    j.z = Mul(Signed(), 3276);
    // Taking away the part of the jitter that lies along the flight leaves only a sideways
    // scatter.
    const int32_t along = Dot(j, n);
    p = {p.x + j.x - Mul(n.x, along), p.y + j.y - Mul(n.y, along), p.z + j.z - Mul(n.z, along)};
    f.trail[f.trailIndex] = p;
    f.trailBright[f.trailIndex] = Fx_RandomUnit() > 32768 ? 1 : 0;
    f.trailIndex = static_cast<int8_t>((f.trailIndex + 1) % kTrailSlots);
  }
  // Grows 4, 8, 12, 16 and is then held at 19, though the ring has 20 slots.
  f.trailLength = static_cast<int8_t>(f.trailLength + 4 > kLongestTrail ? kLongestTrail : f.trailLength + 4);
  f.shellTime -= kFxOne;
  if (f.shellTime <= 0) Burst(f);
}

void Spread(Firework& f) {
  // From 19 the length falls to 15, 11, 7, 3 and -1, so the trail is used up in five steps, just
  // as long as a burst into smaller shells lasts.
  if (f.trailLength > 0) {
    f.trailLength = static_cast<int8_t>(f.trailLength - 4);
    f.trailIndex = static_cast<int8_t>((f.trailIndex + 4) % kTrailSlots);
  }
  for (int i = 0; i < 18; ++i) {
    f.burstVelocity[i].y -= f.burstGravity;
    f.burst[i] = {f.burst[i].x + f.burstVelocity[i].x, f.burst[i].y + f.burstVelocity[i].y,
                  f.burst[i].z + f.burstVelocity[i].z};
  }
  f.burstTime -= kFxOne;
  f.twinkle = 1 - f.twinkle;
  if (f.burstTime <= 0) f.state = 0;
}

void LoadSounds() {
  gnSoundBase = Sound_GetSampleCount();
  for (const char* name : kSoundNames) {
    char path[300];
    std::snprintf(path, sizeof path, "%s%s", Config_GetSoundsDir(), name);
    // A missing sound keeps its id so that the ones after it stay in place.
    if (!Sound_LoadSample(path, 0, Firework_GetArchive())) Sound_ReserveSample();
  }
}

}  // namespace

void Fx_InitFireworks(uint8_t count) {
  // A restart sets up again without leaving the race: the earlier records go first.
  Util_Free(gpFireworks);
  gpFireworks = nullptr;
  gnFireworkCount = 0;
  if (count != 0) {
    gpFireworks = static_cast<Firework*>(Util_Alloc(uint64_t{count} * sizeof(Firework)));
    // When the allocation fails the count stays 0 and the loops over the records do nothing.
    if (gpFireworks) {
      std::memset(gpFireworks, 0, uint64_t{count} * sizeof(Firework));
      gnFireworkCount = count;
      for (int i = 0; i < count; ++i) gpFireworks[i].whistle = -1;
    }
    for (int g = 0; g < 3; ++g) {
      // Both angles take 15, 45 and 75 degrees; a is measured from straight up and e turns about
      // the vertical.
      const int e = Steps((15 + 30 * g) << 16);
      for (int j = 0; j < 3; ++j) {
        const int a = Steps((15 + 30 * j) << 16);
        gaBurstDirections[g][j] = {Mul(Sin(a), Sin(e)), Cos(a), Mul(Sin(a), Cos(e))};
      }
    }
  }
  for (int i = 0; i < 4; ++i) gaFireworkLaunchSites[i] = {1257 << 16, 2 << 16, (255 + 12 * i) << 16};
  // The flag holds until Fx_FreeFireworks clears it, so a repeated set-up neither loads the sounds
  // again nor pushes a second release.
  if (!gbReleasePushed) {
    LoadSounds();
    Cleanup_Push(Fx_FreeFireworks);
    gbReleasePushed = true;
  }
}

int Fx_FreeFireworks() {
  Util_Free(gpFireworks);
  gpFireworks = nullptr;
  gnFireworkCount = 0;
  gbReleasePushed = false;
  return 1;
}

void Fx_SetFireworkSoundBase(int sampleId) { gnSoundBase = sampleId; }
int Fx_GetFireworkSoundBase() { return gnSoundBase; }

void Fx_LaunchRandomFirework() {
  const int h = Steps(Fx_RandomUnit() * 360);
  const FxVector site = gaFireworkLaunchSites[Util_Random() % 4];
  const int32_t s = Fx_RandomUnit();
  // Four parts up against a horizontal share s: at s = 1.0 the path leans by about 14 degrees, at
  // 0 it goes straight up.
  const FxVector d = Math_UnitVector(FxVector{Mul(s, Sin(h)), 4 << 16, Mul(s, Cos(h))});
  const int32_t v = Fx_RandomUnit() + 98304;
  const FxVector velocity = Scale(d, v);
  Fx_LaunchFirework(&site, &velocity, 0);
}

void Fx_LaunchFirework(const FxVector* position, const FxVector* velocity, int subShell) {
  Firework* f = nullptr;
  for (int i = 0; i < gnFireworkCount; ++i)
    if (gpFireworks[i].state == 0) {
      f = &gpFireworks[i];
      break;
    }
  // With no idle record the launch is dropped without a sound; a shell in flight is never cut
  // short for it.
  if (!f || !position || !velocity) return;
  f->state = 1;
  f->shellPosition = f->previousShellPosition = *position;
  f->shellVelocity = *velocity;
  f->trailLength = 0;
  f->trailIndex = 0;
  for (int i = 0; i < kTrailSlots; ++i) {
    // Every slot starts at the launch point because drawing also reaches slots that Rise has not
    // yet written.
    f->trail[i] = f->previousTrail[i] = *position;
    f->trailBright[i] = 0;
  }
  f->twinkle = 0;
  // A smaller shell lives 5 steps plus ten times the draw, so 10 steps for a draw of 0.5.
  f->shellTime = subShell ? Fx_RandomUnit() * 10 + 5 * kFxOne : 25 * kFxOne;
  f->shellGravity = kShellGravity;
  f->burstGravity = kBurstGravity;
  const int c = Util_Random() % 6;
  f->colourIndex = static_cast<uint8_t>(c);
  CopyColour(f->shellColour, gaFireworkColours[c]);
  CopyColour(f->trailColour, f->shellColour);
  CopyColour(f->colourA[0], f->shellColour);
  CopyColour(f->colourA[1], gaFireworkColours[Util_Random() % 6]);
  CopyColour(f->colourB[1], gaFireworkColours[Util_Random() % 6]);
  CopyColour(f->colourB[0], gaFireworkColours[Util_Random() % 6]);
  const int32_t z = Fx_RandomUnit();
  // A smaller shell gets sparks whatever the draw, which keeps shells from splitting without end.
  f->burstKind = !subShell && z >= 32768 ? 2 : 1;
  f->doubleBurst = 0;
  if (f->burstKind == 2) {
    std::memset(f->sparkEnabled, 0, sizeof f->sparkEnabled);
    f->burstTime = 5 * kFxOne;
    f->burstSpeed = kSparkSpeed;
    f->pattern = 0;
  } else {
    // The draw of 1 to 9 becomes a chance p of about that many tenths: 5 gives 32765, lighting
    // near half of the sparks. A double burst takes about twice that, so p passes 1.0 from a draw
    // of 6.
    const int64_t q = int64_t{Util_Random() % 9 + 1} << 16;
    int32_t p;
    if (Fx_RandomUnit() >= 64881) {
      f->doubleBurst = 1;
      p = static_cast<int32_t>((q * 0x19990000LL) >> 31);
    } else {
      p = static_cast<int32_t>((q * 6553) >> 16);
    }
    int enabled = 0;
    for (int k = 0; k < 72; ++k) {
      f->sparkEnabled[k] = p >= Fx_RandomUnit() ? 1 : 0;
      f->sparkColour[k] = Fx_RandomUnit() > 32768 ? 1 : 0;
      enabled += f->sparkEnabled[k];
    }
    // Fewer sparks fly faster and burn out sooner: 36 of 72 give a share of 0.5, 17.5 steps and a
    // base speed of 6225, against 25 steps and 4587 for all 72.
    const int32_t share = (enabled << 16) / 72;
    const int32_t length = share * 15 + 10 * kFxOne;
    f->burstSpeed = (((kFxOne - share) * 3276) >> 16) + kSparkSpeed;
    f->pattern = 1;
    f->halfTime = length;
    // A double burst lasts twice as long and changes its colours around halfTime.
    f->burstTime = f->doubleBurst ? 2 * length : length;
  }
  Sound_Play(gnSoundBase + kLaunch, 3276, kRateHz, 0, 0, 0);
  // A draw under about 0.1 leaves the shell without a whistle; otherwise the handle is kept so
  // that Burst can stop the sound.
  if (Fx_RandomUnit() < 6554) {
    f->whistle = -1;
  } else {
    const int32_t volume = (Fx_RandomUnit() >> 2) + 16384;
    f->whistle = Sound_Play(gnSoundBase + kWhistle + Util_Random() % 2, volume, kRateHz, 0, 0, 0);
  }
}

void Fx_UpdateFireworks() {
  for (int i = 0; i < gnFireworkCount; ++i) {
    Firework& f = gpFireworks[i];
    // These copies come before the step because Burst may overwrite them within it.
    f.previousShellPosition = f.shellPosition;
    std::memcpy(f.previousTrail, f.trail, sizeof f.trail);
    std::memcpy(f.previousBurst, f.burst, sizeof f.burst);
    if (f.state == 1) {
      Rise(f);
    } else if (f.state == 2) {
      Spread(f);
    }
  }
}
