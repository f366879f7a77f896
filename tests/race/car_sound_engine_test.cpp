// The engine and transmission voices of a scripted car, step by step, against rows worked
// out from the engine's tables: the curves, the camera mixes, the throttle smoothing, the
// whine and its upshift envelope, and the idle detonation.
#include <cmath>
#include <map>
#include <ostream>

#include "car_sound_test_support.h"

namespace carsoundtest {
namespace {

constexpr int32_t kUnit = 65536;

// The product is taken in 64 bits because 1.0 times 1.0 is already 2^32. Each call drops the
// fraction, so the nesting order in a chain of M calls can change the last digit of a volume.
int32_t M(int32_t a, int32_t b) { return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 16); }
int32_t Pct(int p) { return p * 65536 / 100; }

// ---- The tables as written for the engine ----
struct CurveModel {
  // n is the number of steps between lo and hi, so a volume table needs n + 1 values: kIdle has 13
  // + 8 = 21 for n = 20.
  int n, lo, hi;
  double base, k;
  std::vector<int> volume;
  int Entry(int i) const { return static_cast<int>(std::floor(base * std::exp2(k * i / n))); }
  template <typename F>
  int Lookup(int x, F table) const {
    // i is the entry at or below x, s the width of a step. At x = hi the index is n and the
    // remainder 0, so the lookup returns before it could read entry n + 1.
    const int i = n * (x - lo) / (hi - lo), s = (hi - lo) / n;
    // kWhine packs 193 steps into 160 units, so s is 0 there; the bare entry is returned before
    // the next line could divide by it.
    if (s <= 0) return table(i);
    const int t = ((x - lo) % s) * 100 / s;
    if (t == 0) return table(i);
    // Each term is truncated by itself, which can lose one: the volume of kIdle at 2025 is 41 + 41
    // = 82, although both entries are 83.
    return table(i) * (100 - t) / 100 + t * table(i + 1) / 100;
  }
  int Pitch(int x) const {
    return Lookup(x, [&](int i) { return Entry(i); });
  }
  int Volume(int x) const {
    return Lookup(x, [&](int i) { return volume[i]; });
  }
};

std::vector<int> Repeat(std::vector<std::pair<int, int>> runs) {
  std::vector<int> out;
  for (auto [v, c] : runs) out.insert(out.end(), c, v);
  return out;
}

const CurveModel kIdle{20, 2000, 3000, 22050, 0.25, Repeat({{83, 13}, {77, 1}, {72, 1}, {65, 1}, {59, 1}, {50, 1}, {41, 1}, {28, 1}, {0, 1}})};
const CurveModel kOff{126, 2200, 8500, 11025, 2,
                      Repeat({{0, 1}, {28, 1}, {41, 1}, {50, 1}, {59, 1}, {65, 1}, {72, 1}, {77, 1}, {83, 119}})};
const CurveModel kOn{126, 2200, 8500, 11025, 2, Repeat({{100, 127}})};
const CurveModel kWhine{193, 0, 160, 11025, 2,
                        Repeat({{77, 1}, {76, 5}, {75, 4}, {74, 6}, {73, 4}, {72, 6}, {71, 3}, {70, 6}, {69, 4},
                                {68, 2}, {67, 8}, {66, 2}, {65, 4}, {64, 5}, {63, 4}, {62, 4}, {61, 2}, {60, 8},
                                {59, 2}, {58, 3}, {57, 4}, {56, 2}, {55, 4}, {54, 4}, {53, 2}, {52, 4}, {51, 4},
                                {50, 5}, {48, 4}, {47, 2}, {46, 4}, {45, 4}, {44, 2}, {43, 4}, {42, 4}, {41, 2},
                                {40, 3}, {38, 4}, {37, 2}, {36, 4}, {34, 4}, {33, 2}, {31, 4}, {30, 4}, {28, 1},
                                {26, 4}, {24, 4}, {22, 2}, {20, 4}, {17, 4}, {14, 2}, {10, 4}, {0, 4}})};
constexpr int kEnvelope[23] = {30, 20, 10, 20, 50, 90, 100, 50, 10, 30, 60, 30, 10, 40, 70, 20, 5, 20, 50, 30, 20, 10, 5};

struct Mix {
  int32_t ga, gb, gc, gd, ge, gf, gg;
};
Mix MixFor(int mode) {
  const bool inCar = mode == 1 || mode == 2 || mode == 3;
  return inCar ? Mix{52428, 26214, 49152, 24576, 65536, 39321, 65536}
               : Mix{26214, 52428, 24576, 49152, 39321, 65536, 131072};
}

// ---- The script ----
struct Step {
  int e;  // engine speed above idle
  int gear;
  bool throttle;
  int mph;
  int mode;
  bool recording;  // a recording drives the car: 10 units ahead of the camera, moving away
};

// Rounds up so that share * 6500 >> 16 gives e back. For 2000 it yields 20165, which returns 2000,
// while 20164 would return 1999. A negative e becomes -1, a share just below zero.
int32_t ShareFor(int e) {
  if (e < 0) return -1;
  return static_cast<int32_t>((static_cast<int64_t>(e) * 65536 + 6499) / 6500);
}
// Rounds up for the same reason: 978 stands for 1 mph, and 977 * 4395368 >> 32 would be 0.
int32_t SpeedFor(int mph) { return static_cast<int32_t>(((static_cast<int64_t>(mph) << 32) + 4395367) / 4395368); }

using Row = std::map<std::string, VoiceState>;

// Rows are compared as text, so a failure prints all voices of both sides and a voice found on one
// side only counts as a difference. The map sorts by name, so insertion order is irrelevant.
std::string Show(const Row& row) {
  std::string s;
  for (const auto& [name, v] : row)
    s += name + "(" + std::to_string(v.sample) + " " + std::to_string(v.hz) + " " + std::to_string(v.volume) + ") ";
  return s;
}

// The expected voices, step by step, from the tables above.
struct EngineModel {
  bool reduced = false;
  // The model carries these over from the step before, so Next has to run once per step in script
  // order. previousGear starts at -1, which makes even a first step in neutral count as an
  // upshift.
  int level = 0, whineLevel = 0, previousGear = -1;
  bool detonation = false;
  // Kept between steps because it is recomputed only below the detonation threshold; above it,
  // with the throttle still closed, the voice goes on at the last value.
  int32_t detonationVolume = 0;

  Row Next(const Step& st, int32_t envelopeStart, int32_t now, int (*shift)(int)) {
    Row row;
    const Mix mix = MixFor(st.mode);
    const int32_t engine = kUnit;
    // At 10 units this is 65536 - (655360 - 131072) / 98 = 60187, about 0.92.
    const int32_t gain = st.recording ? 65536 - (10 * kUnit - 131072) / 98 : kUnit;
    // band is on the scale of the curves, with 2000 added and a cap of 8500; clamped is e itself
    // held between 2000 and 8500. For e = 2600 they are 4600 and 2600, so their thresholds must
    // not be mixed.
    const int band = st.e < 0 ? 2000 : std::min(st.e, 6500) + 2000;
    const int clamped = std::clamp(st.e, 2000, 8500);
    const int flag = st.throttle ? 100 : 0;
    const int32_t share = st.throttle ? kUnit : 0;
    const auto hz = [&](int h) { return st.recording ? shift(h) : h; };
    // The idle and off-throttle ranges overlap from 2200 to 3000. Above 3000 the idle pair leaves
    // the row altogether instead of staying in it at volume 0.
    if (band <= 3000) {
      const int p = kIdle.Pitch(band);
      const int32_t v = Pct(kIdle.Volume(band));
      row["idle f"] = {0, p, M(M(M(v, mix.ga), engine), gain)};
      row["idle r"] = {1, p, M(M(M(v, mix.gb), engine), gain)};
    }
    if (band >= 2200) {
      const int p = hz(kOff.Pitch(band));
      const int32_t v = Pct(kOff.Volume(band));
      row["off f"] = {2, p, M(M(M(M(v, mix.gc), engine), gain), kUnit - share)};
      row["off r"] = {3, p, M(M(M(M(v, mix.gd), engine), gain), kUnit - share)};
    } else {
      row["off f"] = {2, 11025, 0};
      row["off r"] = {3, 11025, 0};
    }
    // The level rises by 20 and falls by 10, and snaps to the target once it is near: at 80 the
    // gap is 20, so the second branch sets 100, and on the way down 10 becomes 0.
    if (flag - level >= 21)
      level += 20;
    else if (level - flag < 11)
      level = flag;
    else
      level -= 10;
    if (!reduced) {
      const int low = st.gear == 0 ? 2800 : 3000;
      if (flag) {
        detonation = false;
      } else if (clamped < low) {
        detonation = true;
        // k moves the volume around 50 percent: clamped 2000 gives k = 14 and so 64 percent, 2800
        // gives 50. In gear the threshold is 3000, so k can turn negative, down to -3 at 2999.
        const int32_t k = (2800 - clamped) * 100 / 5600;
        detonationVolume = M(M(M((k * 65536 + 3276800) / 100, mix.gg), engine), gain);
      }
      if (detonation) row["backfire"] = {12, 22050, detonationVolume};
    }
    const bool upshift = previousGear < st.gear;
    if (band >= 2200 && level > 0 && !upshift) {
      const int p = hz(kOn.Pitch(band));
      row["on f"] = {5, p, M(M(M(mix.ge, Pct(level)), engine), gain)};
      row["on r"] = {6, p, M(M(M(mix.gf, Pct(level)), engine), gain)};
    }
    // Undoes SpeedFor: the product is mph shifted up by 32, and what remains after the next line
    // is mph * 65536 / 40697, so 40 mph gives 64 km/h.
    const int64_t scaled = (static_cast<int64_t>(SpeedFor(st.mph)) * 4395368) & ~int64_t{0xFFFF};
    const int kmh = static_cast<int>((scaled / 40697) >> 16);
    if (!reduced) {
      if (kmh < 160 && st.gear != 0) {
        whineLevel = flag == 100 ? std::min(whineLevel + 10, 100) : 0;
        // Being unsigned, a start later than now becomes a huge number and gives no envelope. The
        // largest accepted value, 99, gives 91 >> 2 = 22, the last of the 23 entries.
        const uint32_t since = static_cast<uint32_t>(now - envelopeStart);
        const int env = st.gear >= 1 && st.gear <= 3 && since <= 99 ? kEnvelope[(since * 23 / 25) >> 2] : 0;
        int x = kWhine.Volume(kmh) - env;
        // A negative result becomes 10, not 0: at 80 km/h the table holds 54, and an envelope
        // value of 100 makes that -46.
        if (x < 0) x = 10;
        x *= whineLevel;
        row["whine"] = {4, hz(kWhine.Pitch(kmh)), M(M(M(45875, Pct(std::min(x / 100, 100))), engine), gain)};
      } else {
        row["whine"] = {4, 11025, 0};
      }
    }
    // Set last, because the upshift test above needs the gear of the step before.
    previousGear = st.gear;
    return row;
  }
};

class CarSoundEngineTest : public CarSoundTest {
 protected:
  void SetUp() override {
    CarSoundTest::SetUp();
    std::vector<fixtures::BflEntry> entries;
    for (int i = 0; i < kEngineSetSamples; ++i) entries.push_back({"e" + std::to_string(100 + i) + ".wav", Wav()});
    bank_ = std::make_unique<MemoryArchive>(entries);
    first_ = Sound_GetSampleCount();
    for (int i = 0; i < kEngineSetSamples; ++i)
      ASSERT_TRUE(Sound_LoadSample(("e" + std::to_string(100 + i) + ".wav").c_str(), 0, bank_->get()));
    gsCarSoundEngines.carCount = 1;
    gsCarSoundEngines.car[0].firstSample = first_;
    gsCarSoundEngines.car[0].carClass = 0;
    CarSound_InitEngineState();
  }
  // Writes the car, updates the engine once and only then moves both clocks on by 4, so the update
  // runs at the time a caller reads before the call.
  void Drive(const Step& st) {
    CarSoundCar& car = gWorld.cars[0];
    car.engineShare = ShareFor(st.e);
    car.gear = st.gear;
    car.maxDriveLevel = 63 * kUnit;
    car.driveLevel = st.throttle ? 63 * kUnit : 0;
    car.throttle = st.throttle ? 63 : 0;
    car.speed = SpeedFor(st.mph);
    car.recordingDriven = st.recording;
    car.position = st.recording ? FxVector{10 * kUnit, 0, 0} : FxVector{};
    car.velocity = st.recording ? FxVector{7 * kUnit, 0, 0} : FxVector{};
    gWorld.mode[0] = st.mode;
    CarSound_UpdateEngine(0, 0);
    gWorld.raceTime += 4;
    gWorld.clock += 4;
  }
  Row Heard() const {
    static const char* const kNames[kEngineVoices] = {"idle f", "idle r", "off f", "off r", "whine",
                                                      "on f",   "on r",   "backfire", "radio in", "radio out"};
    Row row;
    for (int k = 0; k < kEngineVoices; ++k) {
      const VoiceState v = Voice(gsCarSoundEngines.car[0].voice[k], first_);
      if (v.sample != -1) row[kNames[k]] = v;
    }
    return row;
  }
  void RunScript(bool reduced);
  std::unique_ptr<MemoryArchive> bank_;
  int first_ = 0;
};

// Asks the engine's own Doppler function about the car as Drive left it. The script thus checks
// which voices are shifted, while the amount is checked by other tests.
int Shift(int hz) { return CarSound_DopplerFrequency(0, 0, hz); }

std::vector<Step> Script() {
  std::vector<Step> s;
  for (int i = 0; i < 3; ++i) s.push_back({0, 0, false, 0, 4, false});  // idling in neutral
  int mph = 2;
  // The speeds sit on the band edges: 200 is band 2200, where the off-throttle curve begins, 1000
  // is band 3000, the last with idle voices, and 1001 is just past it.
  for (int e : {200, 600, 1000, 1001, 1800, 2600, 3400}) s.push_back({e, 1, true, mph += 3, 4, false});
  s.push_back({2000, 2, true, mph += 2, 4, false});  // upshift
  for (int e : {2600, 3200, 3800}) s.push_back({e, 2, true, mph += 3, e == 2600 ? 4 : 3, false});  // in the car
  // Twelve steps are enough for the throttle level to fall from 100 to 0 and for e to pass below
  // 3000, where the detonation starts in gear.
  for (int e = 3600; e >= 1400; e -= 200) s.push_back({e, 2, false, mph -= 1, 4, false});  // lifting off
  for (int e : {3000, 3400, 3800, 4200}) s.push_back({e, 3, true, 40, 4, true});         // a recording drives
  return s;
}

void CarSoundEngineTest::RunScript(bool reduced) {
  EngineModel model;
  model.reduced = reduced;
  int index = 0;
  for (const Step& st : Script()) {
    SCOPED_TRACE(index++);
    // Read before Drive advances the clock. envelopeStart is read after Drive, so a start set
    // during this step already counts.
    const int32_t now = gWorld.raceTime;
    Drive(st);
    const Row expected = model.Next(st, gsCarSoundEngines.car[0].envelopeStart, now, Shift);
    EXPECT_EQ(Show(Heard()), Show(expected));
  }
}

TEST_F(CarSoundEngineTest, ScriptedDriveGivesTheWorkedVoiceLog) { RunScript(false); }

TEST_F(CarSoundEngineTest, ReducedMixHasNoWhineAndNoBackfire) {
  SetReduced(true);
  RunScript(true);
}

TEST_F(CarSoundEngineTest, RecordingDrivenPitchIsShiftedAwayFromTheCamera) {
  // Receding at 7 units a step from 10 units away: about f / 1.53, always even.
  Drive({3000, 3, true, 40, 4, true});
  const VoiceState off = Voice(gsCarSoundEngines.car[0].voice[kOffF], first_);
  // e = 3000 lies at 5000 on the curve: entry 56, or 20415, and divided by 1.5287 about 13354.
  const int unshifted = kOff.Pitch(5000);
  EXPECT_NEAR(off.hz, unshifted / 1.5287, 3);
  EXPECT_EQ(off.hz % 2, 0);
}

TEST_F(CarSoundEngineTest, EngineSpeedBandsAndThrottleShare) {
  struct Case {
    int e;
    int band, clamped;
  } const cases[] = {{1500, 3500, 2000}, {-1, 2000, 2000}, {7000, 8500, 7000}, {0, 2000, 2000}, {6500, 8500, 6500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.e);
    CarSoundCar car{};
    car.engineShare = ShareFor(c.e);
    const EngineSoundInput in = CarSound_EngineInput(car);
    EXPECT_EQ(in.bandSpeed, c.band);
    EXPECT_EQ(in.clampedSpeed, c.clamped);
  }
  struct Share {
    // A zero maximum gives flag 0 even with the drive level at 1.0.
    int32_t drive, max;
    int flag;
  } const shares[] = {{3277, kUnit, 100}, {3276, kUnit, 0}, {kUnit, 0, 0}, {0, 0, 0}};  // 5 percent is 3276.8
  for (const Share& s : shares) {
    SCOPED_TRACE(s.drive);
    CarSoundCar car{};
    car.driveLevel = s.drive;
    car.maxDriveLevel = s.max;
    EXPECT_EQ(CarSound_EngineInput(car).throttleFlag, s.flag);
  }
}

TEST_F(CarSoundEngineTest, ZeroMaximumDriveLevelLeavesTheOffThrottleVoicesFull) {
  Drive({3000, 2, false, 20, 4, false});
  gWorld.cars[0].maxDriveLevel = 0;
  gWorld.cars[0].driveLevel = kUnit;
  // The update is called directly because Drive would write both drive levels again.
  CarSound_UpdateEngine(0, 0);
  const int32_t v = Pct(kOff.Volume(5000));
  EXPECT_EQ(Voice(gsCarSoundEngines.car[0].voice[kOffF], first_).volume, M(M(M(v, 24576), kUnit), kUnit));
}

TEST_F(CarSoundEngineTest, ThrottleLevelRisesTwentyAndFallsTenAStep) {
  std::vector<int> levels;
  for (int i = 0; i < 6; ++i) {
    Drive({3000, 2, true, 30, 4, false});
    levels.push_back(gsCarSoundEngines.car[0].throttleLevel);
  }
  for (int i = 0; i < 11; ++i) {
    Drive({3000, 2, false, 30, 4, false});
    levels.push_back(gsCarSoundEngines.car[0].throttleLevel);
  }
  EXPECT_EQ(levels, (std::vector<int>{20, 40, 60, 80, 100, 100, 90, 80, 70, 60, 50, 40, 30, 20, 10, 0, 0}));
}

TEST_F(CarSoundEngineTest, TurboUpshiftsPopLessOftenInHigherGears) {
  gWorld.cars[0].turbo = 1;
  Util_SetRandomSeed(777);
  // Share of upshifts into each gear that start a backfire, over many shifts.
  const double expected[7] = {0, 0, 0.90, 0.75, 0.50, 1 - 0.8 * 0.9, 0.10};
  for (int gear = 2; gear <= 6; ++gear) {
    SCOPED_TRACE(gear);
    int pops = 0;
    constexpr int kShifts = 400;
    for (int i = 0; i < kShifts; ++i) {
      EngineSoundState& s = gsCarSoundEngines.car[0];
      // What an earlier pop left behind is cleared, so each pass is an upshift of its own. The
      // clock stands still in this loop, so the phase of 1000 set below does not run out.
      s.popping = s.backfirePlaying = s.overrun = s.muted = s.idleDetonation = 0;
      Sound_Stop(s.voice[kBackfire]);
      s.voice[kBackfire] = -1;
      s.phaseStart = gWorld.clock;
      s.phaseLength = 1000;
      s.previousGear = gear - 1;
      CarSoundCar& car = gWorld.cars[0];
      car.engineShare = ShareFor(2000);
      car.gear = gear;
      car.maxDriveLevel = car.driveLevel = kUnit;
      const EngineSoundInput in = CarSound_EngineInput(car);
      CarSound_UpdateEngineVoices(&in, 0, 0, car);
      pops += s.popping;
    }
    // Over 400 shifts a share of 0.5 has a standard deviation of 0.025, so 0.06 leaves room for
    // chance; the fixed seed makes the draw repeatable.
    EXPECT_NEAR(static_cast<double>(pops) / kShifts, expected[gear], 0.06);
  }
  gWorld.cars[0].turbo = 0;
  int pops = 0;
  for (int i = 0; i < 50; ++i) {
    EngineSoundState& s = gsCarSoundEngines.car[0];
    s.previousGear = 1;
    gWorld.cars[0].gear = 2;
    const EngineSoundInput in = CarSound_EngineInput(gWorld.cars[0]);
    CarSound_UpdateEngineVoices(&in, 0, 0, gWorld.cars[0]);
    pops += s.popping;
  }
  EXPECT_EQ(pops, 0) << "no turbo, no pops";
}

TEST_F(CarSoundEngineTest, TurboOverrunStartsAboveFiveThousandAndEndsBelowThree) {
  gWorld.cars[0].turbo = 1;
  Drive({5001, 3, false, 40, 4, false});
  EXPECT_EQ(gsCarSoundEngines.car[0].overrun, 1);
  Drive({3000, 3, false, 40, 4, false});
  EXPECT_EQ(gsCarSoundEngines.car[0].overrun, 1);
  Drive({2999, 3, false, 40, 4, false});
  EXPECT_EQ(gsCarSoundEngines.car[0].overrun, 0);
  gWorld.cars[0].turbo = 0;
  Drive({6000, 3, false, 40, 4, false});
  EXPECT_EQ(gsCarSoundEngines.car[0].overrun, 0) << "no turbo, no overrun";
}

TEST_F(CarSoundEngineTest, SilencedEnginesKeepTheirVoicesAtVolumeZero) {
  for (int i = 0; i < 3; ++i) Drive({3000, 2, true, 30, 4, false});
  CarSound_SilenceEngines();
  for (const auto& [name, v] : Heard()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(v.volume, 0);
  }
  // Without this check the loop above would also pass with no voices at all.
  EXPECT_FALSE(Heard().empty());
}

}  // namespace
}  // namespace carsoundtest
