// Engine and transmission sounds of the cars the players hear: the idle, off-throttle and
// on-throttle pairs, the whine, the backfires and chatter, the radio, and the two voices
// that follow the nearest opponents.
#include <cstdio>

#include "audio/audio.h"
#include "car/car.h"
#include "core/cleanup.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "host/archive.h"
#include "host/gamefile.h"
#include "host/install.h"
#include "host/log.h"
#include "host/util.h"
#include "net/link/net_link.h"
#include "race/car_sound_internal.h"
#include "race/race.h"

// Plays the engine voices of the cars the players hear and lends two more voices to the nearest
// opponents. Loading puts each car's samples in one fixed order, so a voice is found as
// firstSample plus an offset. In each step CarSound_UpdateEngine reads the car, sets the mix for
// the view, starts missing loops and lets CarSound_UpdateEngineVoices set pitch and volume. A
// level is a product of 16.16 factors: curve or throttle share, mix, engine group volume and
// distance gain. Handles, gears and timers live in gsCarSoundEngines between steps, and the mix
// there is shared, so it must be set before a car's voices are.
CarSoundEngines gsCarSoundEngines = [] {
  CarSoundEngines e{};
  for (EngineSoundState& s : e.car) {
    // 0 is a usable sample id, so -1 marks a set that is not loaded; CarSound_UpdateEngine and
    // CarSound_FollowOpponents return early on it.
    s.firstSample = -1;
    for (int32_t& v : s.voice) v = -1;
  }
  e.opponent[0] = e.opponent[1] = -1;
  return e;
}();

namespace {

// folder names both the archive and the directory inside the path; set replaces %s in the sample
// file names.
struct ClassNames {
  char folder[20];
  char set[20];
};
// Indexed by car class, like the two loop tables below, so the rows must stay aligned. The last
// two rows reuse the sounds of the first but have loop points of their own.
constexpr ClassNames kClassNames[14] = {
    {"FOCUS", "focus"}, {"LANCER", "lancer"}, {"COROLLA", "toy"},  {"SUBARU", "sub"},   {"206", "206"},
    {"SEAT", "seat"},   {"DELTA", "delta"},   {"COSWORTH", "cos"}, {"MINI", "mini"},    {"METRO", "met"},
    {"STRATOS", "stratos"}, {"205", "205"}, {"FOCUS", "focus"},   {"FOCUS", "focus"}};
// Loop start of the on-throttle samples, so that what lies before it is heard once and not in each
// round. F belongs to sample offset 5, R to offset 6.
constexpr int32_t kOnLoopF[14] = {12968, 17110, 0, 23048, 23048, 0, 0, 2176, 15090, 8640, 0, 9216, 5188, 3968};
constexpr int32_t kOnLoopR[14] = {18538, 20160, 63200, 29018, 29018, 22798, 22798,
                                  20774, 13158, 2882,  69430, 17288, 10250, 45434};
// Percentage points taken off the whine during the first 100 ticks after an upshift, which makes
// it waver.
constexpr int32_t kWhineEnvelope[23] = {30, 20, 10, 20, 50, 90, 100, 50, 10, 30, 60, 30,
                                        10, 40, 70, 20, 5,  20, 50, 30, 20, 10, 5};
constexpr int32_t kChatterMix = 45875;
constexpr int32_t kWhineMix = 45875;
constexpr int kCheatRadio = 19;
// The opponents are followed only within this distance (16.16) in arcade races.
constexpr int32_t kArcadeOpponentRange = 1111490560;

int32_t Engine() { return CarSound_GetEngineVolume(); }
int32_t Mul(int32_t a, int32_t b) { return CarSound_Mul(a, b); }
int32_t Percent(int32_t p) { return CarSound_Percent(p); }
const SoundCurve* Curve(int id) { return CarSound_GetCurve(id); }

bool Plays(int handle) { return handle != -1 && Sound_IsPlaying(handle); }

// Resetting the handle makes a second call harmless and lets StartLoop start the voice anew.
void Stop(int32_t* handle) {
  if (*handle != -1) Sound_Stop(*handle);
  *handle = -1;
}

// Starts the loop silent at a neutral 22050; the caller sets the real pitch and volume later. A
// voice that still plays is left alone, so this can run every step and also brings back a loop
// that has ended.
void StartLoop(EngineSoundState& s, EngineVoice voice, int offset, int loopStart) {
  if (Plays(s.voice[voice])) return;
  s.voice[voice] = Sound_Play(s.firstSample + offset, 0, 22050, loopStart, 1);
}

bool HeadToHead() {
  return Session_GetLocalRacerCount() == 1 && Session_IsSuperSpecialStage() && !GameInfo_IsNetworkGame() &&
         GameInfo_GetGameMode() != 3;
}

int EngineCarId(int c) {
  // In a head-to-head stage the second engine belongs to the rival in race slot 1, not to a second
  // local player.
  if (c == 1 && HeadToHead()) return Race_GetSlotCarId(1);
  return PlayerSlot_GetCar(Session_GetTurnPlayer() + c);
}

// An unknown class falls back to 0, which keeps the lookups in the 14-row tables within range.
int ClassOf(int carId) {
  const int k = Car_GetClass(carId);
  return k < 0 || k > 13 ? 0 : k;
}

// A recording drives the car: its pitch follows the camera's motion against it.
int Pitch(int car, const CarSoundCar& facts, int hz) {
  return facts.recordingDriven ? CarSound_DopplerFrequency(car, car, hz) : hz;
}

void StopBackfire(EngineSoundState& s) { Stop(&s.voice[kBackfire]); }

// Runs the one kBackfire voice, which is shared by random one-shot pops and the idle detonation
// loop. A timer alternates audible and muted phases, then a pop or overrun claims the voice; only
// without either, and off the throttle, can the idle loop play. It compares previousGear with the
// new gear, so it must run before the caller stores the new one.
void RunBackfireMachine(EngineSoundState& s, const EngineSoundInput& in, int c, int32_t gain, const CarSoundCar& facts) {
  const uint32_t now = gsCarSoundWorld.gameClock();
  const int32_t speed = in.clampedSpeed;
  // 1. The phase timer.
  if (now - s.phaseStart > s.phaseLength) {
    if (s.popping) {
      if (s.backfirePlaying) {
        StopBackfire(s);
        s.backfirePlaying = 0;
      }
      s.popping = 0;
    }
    if (s.muted) {
      s.muted = 0;
      s.phaseStart = now;
      s.phaseLength = static_cast<uint32_t>(5 + Util_Random() % 10);
    } else if (speed <= 3999) {
      s.muted = 1;
      s.phaseStart = now;
      s.phaseLength = speed <= 3000 ? 10u : static_cast<uint32_t>(10 - ((speed - 3000) >> 3) / 25);
    } else {
      s.phaseStart = now;
      s.phaseLength = static_cast<uint32_t>(5 + Util_Random() % 10);
    }
  }
  // 2. A pop on a turbo upshift, likelier in the low gears.
  bool pop = false;
  const int gear = in.gear;
  // previousGear is stored at the end of each update, so a shift passes this test in one step
  // only.
  if (facts.turbo && gear >= 2 && gear <= 6 && s.previousGear < gear) {
    const int r = Util_Random() % 100;
    // The chances are about 90, 75 and 50 percent for gears 2 to 4 and 10 percent for gear 6. Gear
    // 5 draws twice and fails only if both fail: 0.8 * 0.9 leaves about 28 percent.
    switch (gear) {
      case 2: pop = r >= 10; break;
      case 3: pop = r >= 25; break;
      case 4: pop = r >= 50; break;
      case 5: {
        const int second = Util_Random() % 100;
        pop = r >= 80 || second >= 90;
        break;
      }
      default: pop = r >= 90; break;
    }
  }
  // 3. The bonus forces it.
  if (GameInfo_IsBonusActive(5) && facts.bonusLevel > 0) pop = true;
  // 4. Overrun: lifting off a turbo engine at high revs.
  const int32_t high = gear == 0 ? 3000 : 5000;
  // The end threshold lies below the start threshold, so overrun does not flicker around one
  // value: in gear it starts above 5000 and ends below 3000 or as soon as the throttle flag is
  // set.
  const int32_t low = gear == 0 ? 2800 : 3000;
  if (s.overrun) {
    if (speed < low || in.throttleFlag != 0) s.overrun = 0;
  } else if (facts.turbo && in.throttleFlag == 0 && speed > high) {
    s.overrun = 1;
    s.phaseStart = now;
    s.phaseLength = static_cast<uint32_t>(10 + Util_Random() % 10);
    s.muted = 0;
  }
  const int32_t level = Mul(Mul(gsCarSoundEngines.mix.gg, Engine()), gain);
  if (s.overrun || pop) {
    // The idle loop would keep Plays() true and block the one-shot below, so it has to give up the
    // shared handle first.
    if (s.idleDetonation) {
      StopBackfire(s);
      s.idleDetonation = 0;
    }
    if (pop) {
      if (!Plays(s.voice[kBackfire]))
        s.voice[kBackfire] = Sound_Play(s.firstSample + 8 + Util_Random() % 4, 0, 22050, 0, 0);
      // The pop starts a fresh phase; when that runs out, the timer at the top stops the voice.
      // With 5 to 14 ticks the flame gets a length of 1 to 3.
      s.phaseStart = now;
      s.backfirePlaying = 1;
      s.popping = 1;
      s.phaseLength = static_cast<uint32_t>(5 + Util_Random() % 10);
      gsCarSoundWorld.exhaustFlame(c, static_cast<int>(s.phaseLength >> 2));
      Sound_SetVolume(s.voice[kBackfire], level);
    } else if (s.muted) {
      // A shot still sounding is only turned down, so it can return within the same overrun; a
      // finished one loses its handle.
      if (Plays(s.voice[kBackfire]))
        Sound_SetVolume(s.voice[kBackfire], 0);
      else
        s.voice[kBackfire] = -1;
    } else {
      if (!Plays(s.voice[kBackfire])) {
        s.voice[kBackfire] = Sound_Play(s.firstSample + 8 + Util_Random() % 4, 0, 22050, 0, 0);
        s.backfirePlaying = 1;
      }
      Sound_SetVolume(s.voice[kBackfire], level);
      // Phase lengths here are 5 to 19, so the product is smaller only on the very tick the phase
      // began. A flame then follows about three times in four.
      if (static_cast<uint64_t>(now - s.phaseStart) * 100 < s.phaseLength && Util_Random() % 100 <= 74)
        gsCarSoundWorld.exhaustFlame(c, 2 + Util_Random() % 2);
    }
    return;
  }
  if (in.throttleFlag != 0) {
    if (s.idleDetonation) {
      StopBackfire(s);
      s.idleDetonation = 0;
    }
    return;
  }
  // Off the throttle without overrun or a new pop, a one-shot still ringing is cut, which frees
  // the handle for the idle loop.
  if (s.backfirePlaying) {
    StopBackfire(s);
    s.backfirePlaying = 0;
  }
  if (speed < low) {
    if (!s.idleDetonation) {
      s.voice[kBackfire] = Sound_Play(s.firstSample + 12, 0, 22050, 0, 1);
      s.idleDetonation = 1;
    }
    // The level grows as revs drop. At 2000, k is 800 * 100 / 5600 = 14 and frac2 is 41943, about
    // 0.64; at 2800, k is 0 and the level is one half.
    const int32_t k = (2800 - speed) * 100 / 5600;
    const int32_t frac2 = (k * 65536 + 3276800) / 100;
    Sound_SetVolume(s.voice[kBackfire], Mul(Mul(Mul(frac2, gsCarSoundEngines.mix.gg), Engine()), gain));
  }
}

}  // namespace

int32_t CarSound_OnLoopPoint(int carClass, int rSample) {
  if (carClass < 0 || carClass > 13) return 0;
  return rSample ? kOnLoopR[carClass] : kOnLoopF[carClass];
}

// ---- Loading ----

void CarSound_LoadEngineSets() {
  CarSoundEngines& e = gsCarSoundEngines;
  // The rival of a head-to-head stage gets an engine set besides the local racers. The count is
  // then held between 1 and the size of the car array.
  e.carCount = Session_GetLocalRacerCount() + (HeadToHead() ? 1 : 0);
  if (e.carCount < 1) e.carCount = 1;
  if (e.carCount > kEngineCars) e.carCount = kEngineCars;
  const char* sounds = Config_GetSoundsDir();
  for (int c = 0; c < e.carCount; ++c) {
    EngineSoundState& s = e.car[c];
    const int k = ClassOf(EngineCarId(c));
    const ClassNames& n = kClassNames[k];
    s.carClass = k;
    // Must be taken before the first load, since the offsets of the whole set count from here.
    s.firstSample = Sound_GetSampleCount();
    char path[1024];
    std::snprintf(path, sizeof path, "%s\\car\\%s.bfl", sounds, n.folder);
    Archive archive{};
    // A class without its archive is heard as silence rather than ending the race.
    if (GameFile_Exists(path)) Archive_Load(&archive, path);
    else Log_Print("audio: car sounds \"%s\" are missing", path);
    // The order is fixed by the offsets used elsewhere: 0 and 1 idle, 2 and 3 off-throttle, 4
    // whine, 5 and 6 on-throttle, 7 chatter, 8 to 11 pops, 12 the idle detonation loop. Moving an
    // entry means changing each of those numbers.
    static const char* const kFiles[13] = {"fs-%s.wav", "rs-%s.wav", "fm-%s.wav", "rm-%s.wav", "whine.wav",
                                           "ft-%s.wav", "rt-%s.wav", "chatter.wav", "det1.wav",  "det2.wav",
                                           "det3.wav",  "det4.wav",  "detidle.wav"};
    for (const char* file : kFiles) {
      char name[64];
      // Names without %s ignore the extra argument, so one call serves both kinds.
      std::snprintf(name, sizeof name, file, n.set);
      std::snprintf(path, sizeof path, "%s\\car\\%s\\%s", sounds, n.folder, name);
      CarSound_LoadBankSample(path, &archive);
    }
    // These take offsets 13 and 14, directly behind the 13 files, so they must be loaded before
    // the next car's set begins.
    if (GameInfo_IsCheatOn(kCheatRadio)) {
      CarSound_LoadBankSample("radio_inside.wav", Race_GetCommonArchive());
      CarSound_LoadBankSample("radio_outside.wav", Race_GetCommonArchive());
    }
    Util_Free(archive.data);
  }
  CarSound_InitEngineState();
}

// Resets the playing state but keeps firstSample and carCount, so loaded sets remain usable.
// Handles are forgotten, not stopped: a voice still sounding must be stopped before this call, or
// nothing here can reach it.
void CarSound_InitEngineState() {
  Sound_SetMasterVolume(65536);
  CarSoundEngines& e = gsCarSoundEngines;
  for (int c = 0; c < kEngineCars; ++c) {
    EngineSoundState& s = e.car[c];
    s.whineLevel = s.throttleLevel = 0;
    s.popping = s.muted = s.idleDetonation = s.backfirePlaying = 0;
    // Below any real gear, so the first update counts as an upshift.
    s.previousGear = -1;
    s.envelopeStart = gsCarSoundWorld.raceTime(c);
    for (int32_t& v : s.voice) v = -1;
  }
  e.opponent[0] = e.opponent[1] = -1;
  // Registers the cleanup once however often the state is reset; CarSound_UnloadEngineSets clears
  // the flag so that the next load registers again.
  if (!e.cleanupPushed) {
    Cleanup_Push(CarSound_UnloadEngineSets);
    e.cleanupPushed = 1;
  }
}

int CarSound_UnloadEngineSets() {
  CarSoundEngines& e = gsCarSoundEngines;
  e.cleanupPushed = 0;
  // The sets lie one after another, so unloading from the first car's first sample covers those of
  // the other cars too.
  if (e.carCount > 0 && e.car[0].firstSample >= 0) Sound_UnloadSamplesFrom(e.car[0].firstSample);
  for (EngineSoundState& s : e.car) {
    s.firstSample = -1;
    for (int32_t& v : s.voice) v = -1;
  }
  e.opponent[0] = e.opponent[1] = -1;
  // With a count of 0, CarSound_RaceStep and CarSound_SilenceEngines find no car to work on.
  e.carCount = 0;
  return 1;
}

// ---- Per step ----

void CarSound_SetEngineMix(int view) {
  const int mode = gsCarSoundWorld.cameraMode(view);
  const bool inCar = mode == 1 || mode == 2 || mode == 3;
  EngineMix& m = gsCarSoundEngines.mix;
  // The values are positional, in the order ga to gi. From inside, the F voices are twice as loud
  // as the R voices for idle and off-throttle; from outside the two swap. gh and gi do the same
  // for the radio pair, with one of them at 0.
  if (inCar)
    m = EngineMix{52428, 26214, 49152, 24576, 65536, 39321, 65536, 131072, 0};
  else
    m = EngineMix{26214, 52428, 24576, 49152, 39321, 65536, 131072, 0, 131072};
}

// Derives two rev scales from one share: 32768 gives e = 3250, hence clampedSpeed 3250 and
// bandSpeed 5250. The backfires use the first, the curves the second. The throttle flag is all or
// nothing, 100 from 5 percent of the maximum: with a full level of 63, a throttle of 4 counts and
// 3 does not.
EngineSoundInput CarSound_EngineInput(const CarSoundCar& car) {
  EngineSoundInput in{};
  const int32_t e = static_cast<int32_t>((static_cast<int64_t>(car.engineShare) * 6500) >> 16);
  in.clampedSpeed = e < 2000 ? 2000 : e > 8500 ? 8500 : e;
  in.bandSpeed = e < 0 ? 2000 : (e < 6500 ? e : 6500) + 2000;
  // A speed of 65536 comes out as 108, and the result is held to 0 to 260. The product is formed
  // in 64 bits because it would overflow 32.
  const int64_t scaled = (static_cast<int64_t>(car.speed) * 4395368) & ~int64_t{0xFFFF};
  int64_t kmh = (scaled / 40697) >> 16;
  if (kmh < 0) kmh = 0;
  if (kmh > 260) kmh = 260;
  in.kmh = static_cast<int32_t>(kmh);
  in.gear = car.gear;
  // No division by a zero maximum: such a car has no throttle share.
  in.throttleFlag = car.maxDriveLevel != 0 &&
                            static_cast<int64_t>(car.driveLevel) * 100 * 65536 / car.maxDriveLevel >= 327680
                        ? 100
                        : 0;
  return in;
}

void CarSound_UpdateEngine(int c, int view) {
  CarSoundEngines& e = gsCarSoundEngines;
  // A car whose set is not loaded is skipped here, before its sample ids are used.
  if (c < 0 || c >= kEngineCars || e.car[c].firstSample < 0) return;
  CarSoundCar facts{};
  if (!gsCarSoundWorld.readCar(c, &facts)) return;
  EngineSoundState& s = e.car[c];
  // Has to come before the voice update, as the one mix is overwritten for each view.
  CarSound_SetEngineMix(view);
  StartLoop(s, kOffF, 2, 0);
  StartLoop(s, kOffR, 3, 0);
  if (!CarSound_IsReducedMix()) StartLoop(s, kWhine, 4, 0);
  if (GameInfo_IsCheatOn(kCheatRadio)) {
    // Starts at full volume, unlike the loops; the end of the voice update corrects it in the same
    // step.
    if (!Plays(s.voice[kRadioIn])) s.voice[kRadioIn] = Sound_Play(s.firstSample + 13, 65536, 11025, 0, 1);
    if (!Plays(s.voice[kRadioOut])) s.voice[kRadioOut] = Sound_Play(s.firstSample + 14, 65536, 11025, 0, 1);
  }
  const EngineSoundInput in = CarSound_EngineInput(facts);
  CarSound_UpdateEngineVoices(&in, c, view, facts);
}

void CarSound_UpdateEngineVoices(const EngineSoundInput* in, int c, int view, const CarSoundCar& facts) {
  CarSoundEngines& e = gsCarSoundEngines;
  EngineSoundState& s = e.car[c];
  const EngineMix& m = e.mix;
  const int32_t gain = CarSound_DistanceGain(c, view);
  s.gear = in->gear;
  // Both marks stay set until the chatter has played, so it is heard only after the car has been
  // in gear 2 or higher and has revved past 5000.
  if (s.gear >= 2) s.beenInGear2 = 1;
  if (in->bandSpeed >= 5001) s.highRev = 1;

  // The idle pair fades out as the revs rise.
  const SoundCurve* idle = Curve(kCurveIdle);
  if (CarSound_CurveCovers(in->bandSpeed, idle)) {
    StartLoop(s, kIdleF, 0, 0);
    StartLoop(s, kIdleR, 1, 0);
    const int hz = CarSound_CurvePitch(in->bandSpeed, idle);
    const int32_t v = Percent(CarSound_CurveVolume(in->bandSpeed, idle));
    if (Plays(s.voice[kIdleF])) {
      Sound_SetFrequency(s.voice[kIdleF], hz);
      Sound_SetVolume(s.voice[kIdleF], Mul(Mul(Mul(v, m.ga), Engine()), gain));
    }
    if (Plays(s.voice[kIdleR])) {
      Sound_SetFrequency(s.voice[kIdleR], hz);
      Sound_SetVolume(s.voice[kIdleR], Mul(Mul(Mul(v, m.gb), Engine()), gain));
    }
  } else {
    for (EngineVoice k : {kIdleF, kIdleR})
      if (Plays(s.voice[k])) {
        Sound_SetFrequency(s.voice[k], 11025);
        Sound_SetVolume(s.voice[k], 0);
      }
    // The idle curve ends at 3000, so beyond it the voices are given up; StartLoop begins them
    // again when the revs fall back.
    Stop(&s.voice[kIdleF]);
    Stop(&s.voice[kIdleR]);
  }

  // The off-throttle pair, less of it the more throttle.
  const SoundCurve* off = Curve(kCurveOffThrottle);
  if (CarSound_CurveCovers(in->bandSpeed, off)) {
    const int hz = Pitch(c, facts, CarSound_CurvePitch(in->bandSpeed, off));
    const int32_t v = Percent(CarSound_CurveVolume(in->bandSpeed, off));
    const int32_t share =
        facts.maxDriveLevel != 0
            ? static_cast<int32_t>(static_cast<int64_t>(facts.driveLevel) * 65536 / facts.maxDriveLevel)
            : 0;
    // The unused part of the drive level: at a third of the throttle the off-throttle pair plays
    // at two thirds of its volume.
    const int32_t rest = 65536 - share;
    if (Plays(s.voice[kOffF])) {
      Sound_SetFrequency(s.voice[kOffF], hz);
      Sound_SetVolume(s.voice[kOffF], Mul(Mul(Mul(Mul(v, m.gc), Engine()), gain), rest));
    }
    if (Plays(s.voice[kOffR])) {
      Sound_SetFrequency(s.voice[kOffR], hz);
      Sound_SetVolume(s.voice[kOffR], Mul(Mul(Mul(Mul(v, m.gd), Engine()), gain), rest));
    }
  } else {
    // Below 2200 these loops are muted but kept, since CarSound_UpdateEngine would only start them
    // again in the next step.
    for (EngineVoice k : {kOffF, kOffR})
      if (Plays(s.voice[k])) {
        Sound_SetFrequency(s.voice[k], 11025);
        Sound_SetVolume(s.voice[k], 0);
      }
  }

  // Throttle smoothing: up 20 a step, down 10, snapping to the target when close.
  const int32_t target = in->throttleFlag;
  if (target - s.throttleLevel >= 21)
    s.throttleLevel += 20;
  else if (s.throttleLevel - target < 11)
    s.throttleLevel = target;
  else
    s.throttleLevel -= 10;
  if (s.throttleLevel < 0) s.throttleLevel = 0;

  if (!CarSound_IsReducedMix()) RunBackfireMachine(s, *in, c, gain, facts);

  const SoundCurve* on = Curve(kCurveOnThrottle);
  if (CarSound_CurveCovers(in->bandSpeed, on)) {
    if (s.throttleLevel > 0) {
      const int32_t p = CarSound_CurveVolume(in->bandSpeed, on) * s.throttleLevel / 100;
      // Throttle arms the chatter again, so it can play once each time the level has dropped back
      // to 0.
      s.chatterPlayed = 0;
      StartLoop(s, kOnF, 5, CarSound_OnLoopPoint(s.carClass, 0));
      StartLoop(s, kOnR, 6, CarSound_OnLoopPoint(s.carClass, 1));
      const int hz = Pitch(c, facts, CarSound_CurvePitch(in->bandSpeed, on));
      if (Plays(s.voice[kOnF])) {
        Sound_SetFrequency(s.voice[kOnF], hz);
        Sound_SetVolume(s.voice[kOnF], Mul(Mul(Mul(m.ge, Percent(p)), Engine()), gain));
      }
      if (Plays(s.voice[kOnR])) {
        Sound_SetFrequency(s.voice[kOnR], hz);
        Sound_SetVolume(s.voice[kOnR], Mul(Mul(Mul(m.gf, Percent(p)), Engine()), gain));
      }
    } else {
      Stop(&s.voice[kOnF]);
      Stop(&s.voice[kOnR]);
      if (s.beenInGear2 && s.highRev && !s.chatterPlayed) {
        // The handle is not kept: the sound plays out on its own and later steps do not adjust it.
        Sound_Play(s.firstSample + 7, Mul(Mul(kChatterMix, Engine()), gain), 22050, 0, 0);
        s.chatterPlayed = 1;
        s.beenInGear2 = s.highRev = 0;
      }
    }
  } else {
    Stop(&s.voice[kOnF]);
    Stop(&s.voice[kOnR]);
  }

  // The whine looks for an upshift in previousGear, so the new gear may be stored only after this
  // call.
  CarSound_UpdateWhine(c, in, view);
  s.previousGear = s.gear;
  if (GameInfo_IsCheatOn(kCheatRadio)) {
    if (Plays(s.voice[kRadioIn])) Sound_SetVolume(s.voice[kRadioIn], Mul(Mul(m.gh, Engine()), gain));
    if (Plays(s.voice[kRadioOut])) Sound_SetVolume(s.voice[kRadioOut], Mul(Mul(m.gi, Engine()), gain));
  }
}

void CarSound_UpdateWhine(int c, const EngineSoundInput* in, int view) {
  EngineSoundState& s = gsCarSoundEngines.car[c];
  CarSoundCar facts{};
  gsCarSoundWorld.readCar(c, &facts);
  const int32_t now = gsCarSoundWorld.raceTime(c);
  if (s.previousGear < in->gear) {
    // Stopping the on-throttle pair at an upshift makes the next step start both samples from
    // their beginning.
    Stop(&s.voice[kOnF]);
    Stop(&s.voice[kOnR]);
    // One time in four the wavering is put off by 100 ticks. Until then now - envelopeStart is
    // negative and becomes a huge unsigned number, which fails the test below.
    s.envelopeStart = (Util_Random() & 3) != 0 ? now : now + 100;
  }
  int32_t envelope = 0;
  const uint32_t since = static_cast<uint32_t>(now - s.envelopeStart);
  // Maps 0 to 99 ticks onto the 23 entries: 50 gives 46 >> 2 = 11, and 99 gives 91 >> 2 = 22, the
  // last index.
  if (in->gear >= 1 && in->gear <= 3 && since <= 99) envelope = kWhineEnvelope[(since * 23 / 25) >> 2];
  const int whine = s.voice[kWhine];
  if (in->kmh < 160 && in->gear != 0) {
    // With throttle the level climbs 10 a step to 100; without it, it drops to 0 at once. This
    // runs before the return below, so the level is kept up even when no whine plays.
    s.whineLevel = in->throttleFlag == 100 ? (s.whineLevel + 10 < 100 ? s.whineLevel + 10 : 100) : 0;
    const SoundCurve* curve = Curve(kCurveWhine);
    if (CarSound_IsReducedMix() || !CarSound_CurveCovers(in->kmh, curve) || !Plays(whine)) return;
    Sound_SetFrequency(whine, Pitch(c, facts, CarSound_CurvePitch(in->kmh, curve)));
    int32_t x = CarSound_CurveVolume(in->kmh, curve) - envelope;
    // A dip deeper than the volume leaves 10 percent instead of silence: 60 - 100 becomes 10.
    if (x < 0) x = 10;
    x *= s.whineLevel;
    const int32_t p = x / 100 < 100 ? x / 100 : 100;
    Sound_SetVolume(whine, Mul(Mul(Mul(kWhineMix, Percent(p)), Engine()), CarSound_DistanceGain(c, view)));
    return;
  }
  // In gear 0 or from 160 on the whine is muted but keeps its handle, ready for the next step that
  // needs it.
  if (Plays(whine)) {
    Sound_SetVolume(whine, 0);
    Sound_SetFrequency(whine, 11025);
  }
}

// ---- Silence ----

void CarSound_SilenceEngines() {
  CarSoundEngines& e = gsCarSoundEngines;
  for (int c = 0; c < e.carCount && c < kEngineCars; ++c) {
    for (EngineVoice k : {kOffF, kOffR, kIdleF, kIdleR, kWhine, kBackfire, kOnF, kOnR})
      if (Plays(e.car[c].voice[k])) Sound_SetVolume(e.car[c].voice[k], 0);
  }
  // The opponents' voices are stopped outright; CarSound_FollowOpponents starts new ones when it
  // next picks a car.
  for (int32_t& h : e.opponent) Stop(&h);
}

// ---- Opponents ----

namespace {
// chosen keeps the second pass from giving both voices to the same car.
struct Candidate {
  int car;
  int32_t distance;
  bool chosen;
};
}  // namespace

// Gives up to two voices to the nearest of at most seven cars, heard from view 0. The opponents
// have no sets of their own: they borrow the on-throttle R sample and loop point of car 0, so that
// set must be loaded.
void CarSound_FollowOpponents(const int* cars, int count, int bounded) {
  CarSoundEngines& e = gsCarSoundEngines;
  if (count <= 0 || e.car[0].firstSample < 0) return;
  Candidate list[7]{};
  if (count > 7) count = 7;
  CarSound_SetEngineMix(0);
  const FxVector camera = gsCarSoundWorld.listener(0);
  for (int i = 0; i < count; ++i) {
    const FxVector d = Math_SubVectors(gsCarSoundWorld.soundingPoint(cars[i]), camera);
    list[i] = Candidate{cars[i], Math_VectorLength(&d), false};
  }
  const SoundCurve* on = Curve(kCurveOnThrottle);
  const int voices = count < 2 ? 1 : 2;
  for (int v = 0; v < voices; ++v) {
    int best = -1;
    uint32_t bestDistance = bounded ? static_cast<uint32_t>(kArcadeOpponentRange) : 0xFFFFFFFFu;
    for (int i = 0; i < count; ++i) {
      // Strictly nearer wins, so at equal distances the car listed first is taken.
      if (list[i].chosen || static_cast<uint32_t>(list[i].distance) >= bestDistance) continue;
      best = i;
      bestDistance = static_cast<uint32_t>(list[i].distance);
    }
    if (best < 0) continue;
    list[best].chosen = true;
    const int car = list[best].car;
    CarSoundCar facts{};
    if (!gsCarSoundWorld.readCar(car, &facts)) continue;
    // Held to 2000 to 6500. The on-throttle curve begins at 2200, so an opponent with lower revs
    // keeps its voice but is silent.
    int32_t o = static_cast<int32_t>((static_cast<int64_t>(facts.engineShare) * 6500) >> 16);
    if (o >= 6500) o = 6500;
    if (o <= 2000) o = 2000;
    const int32_t gain = CarSound_DistanceGain(car, 0);
    // The gain enters twice, so opponents fade faster than the players' cars: at 51 units 0.5
    // becomes 0.25.
    const int32_t level = Mul(Mul(Mul(gain, e.mix.gf), Engine()), gain);
    int32_t& handle = e.opponent[v];
    // A voice goes on playing when its place passes to another car; only pitch and volume then
    // follow the new one.
    if (!Plays(handle))
      handle = Sound_Play(e.car[0].firstSample + 6, level, 22050, CarSound_OnLoopPoint(e.car[0].carClass, 1), 1);
    int32_t volume = 0;
    if (CarSound_CurveCovers(o, on)) {
      Sound_SetFrequency(handle, CarSound_DopplerFrequency(0, car, CarSound_CurvePitch(o, on)));
      volume = level;
    }
    Sound_SetVolume(handle, volume);
  }
}

void CarSound_UpdateArcadeOpponents() {
  const int local = Session_GetLocalRacerCount();
  const int active = Car_GetActiveCount();
  int cars[7];
  int n = 0;
  // The local racers come first in the car order, so the opponents start at index local. The limit
  // of 7 protects the array.
  for (int car = local; car < active && n < 7; ++car) cars[n++] = car;
  CarSound_FollowOpponents(cars, n, 1);
}

void CarSound_UpdateNetworkOpponents() {
  int cars[7];
  int n = 0;
  for (int entry = 0; entry < 7; ++entry)
    if (Roster_IsActive(entry)) cars[n++] = Roster_GetCarIndex(entry);
  // Passing 0 for bounded lifts the range limit, so the nearest cars are followed however far away
  // they are.
  CarSound_FollowOpponents(cars, n, 0);
}
