// Inside the car sounds: the records, the curves and the world the module reads, for the
// module's own files and its tests.
#pragma once

#include <cstdint>

#include "core/fxmath.h"
#include "race/car_sound.h"

struct Archive;

// a·b of two 16.16 values, in 64 bits.
inline int32_t CarSound_Mul(int32_t a, int32_t b) {
  return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 16);
}
// A percentage as a 16.16 fraction, truncating.
inline int32_t CarSound_Percent(int32_t p) { return static_cast<int32_t>(static_cast<int64_t>(p) * 65536 / 100); }

// ---- Curves ----
struct SoundCurve {
  int32_t count;  // steps; the tables hold count + 1 entries
  int32_t lo, hi;
  const uint16_t* pitch;
  const uint8_t* volume;
};
enum CarSoundCurveId { kCurveIdle, kCurveOffThrottle, kCurveOnThrottle, kCurveWhine, kCarSoundCurves };
const SoundCurve* CarSound_GetCurve(int id);
int CarSound_CurveCovers(int32_t value, const SoundCurve* curve);
int CarSound_CurvePitch(int32_t value, const SoundCurve* curve);
int CarSound_CurveVolume(int32_t value, const SoundCurve* curve);

// ---- What the module reads of a car and the world ----
struct CarSoundCar {
  int32_t engineShare;  // engine speed share times the model's scale, 16.16
  int32_t speed;        // 16.16 per step; mph = speed x 4395368 >> 32
  int32_t gear;
  int32_t driveLevel, maxDriveLevel;  // 16.16; their ratio is the throttle share
  int32_t throttle, brake, handbrake;
  int32_t turbo;
  int32_t bonusLevel;  // the forced-backfire bonus, 0 when none
  int32_t wheelSpin[4], slipLong[4], slipLat[4];
  int32_t wheelSurface[4];  // surface class of the wheel's contact
  int32_t wheelContact[4];
  FxVector position, velocity;
  int32_t recordingDriven;
};

struct CarSoundWorld {
  int (*cameraMode)(int view);
  FxVector (*listener)(int view);      // the translation of the view's blended camera
  FxVector (*cameraMotion)(int view);  // per step
  FxVector (*soundingPoint)(int car);  // a local player's view base, else the car's own matrix
  int (*readCar)(int car, CarSoundCar* out);  // false: no such car
  int32_t (*raceTime)(int car);               // hundredths
  uint32_t (*gameClock)();                    // hundredths
  int (*weatherKind)(int view);
  int32_t (*weatherIntensity)(int view);
  void (*exhaustFlame)(int car, int count);
  uint8_t* (*impactLevel)(int car);  // the car's impact level byte; null: none
  int (*splitScreenReplay)();
};
extern CarSoundWorld gsCarSoundWorld;
extern const CarSoundWorld kCarSoundWorldDefault;

// ---- Engines ----
inline constexpr int kEngineCars = 2;
inline constexpr int kEngineSetSamples = 15;

struct EngineMix {
  int32_t ga, gb, gc, gd, ge, gf, gg, gh, gi;
};

enum EngineVoice { kIdleF, kIdleR, kOffF, kOffR, kWhine, kOnF, kOnR, kBackfire, kRadioIn, kRadioOut, kEngineVoices };

struct EngineSoundState {
  int32_t firstSample;  // -1 when the car has no set
  int32_t carClass;
  int32_t voice[kEngineVoices];
  int32_t gear, previousGear;
  int32_t beenInGear2, highRev, chatterPlayed;
  int32_t throttleLevel, whineLevel;
  int32_t envelopeStart;
  uint32_t phaseStart, phaseLength;
  int32_t popping, backfirePlaying, muted, overrun, idleDetonation;
};

struct EngineSoundInput {
  int32_t bandSpeed, clampedSpeed, kmh, gear, throttleFlag;
};

struct CarSoundEngines {
  EngineSoundState car[kEngineCars];
  int32_t carCount;
  int32_t opponent[2];
  EngineMix mix;
  int32_t cleanupPushed;
};
extern CarSoundEngines gsCarSoundEngines;

void CarSound_SetEngineMix(int view);
// The input of one step from the car's record (no division by a zero maximum drive).
EngineSoundInput CarSound_EngineInput(const CarSoundCar& car);
void CarSound_UpdateEngineVoices(const EngineSoundInput* input, int car, int view, const CarSoundCar& facts);
void CarSound_UpdateWhine(int car, const EngineSoundInput* input, int view);
// The loop points of the on-throttle samples by class (bytes), 0-13.
int32_t CarSound_OnLoopPoint(int carClass, int rSample);
// The two opponent voices follow the two nearest of these cars to view 0's camera; with
// bounded, only those within about 16960 units.
void CarSound_FollowOpponents(const int* cars, int count, int bounded);

// ---- Surfaces ----
inline constexpr int kCarVoiceRecords = 8;
inline constexpr int kCarVoiceSlots = 10;
inline constexpr int kSurfaceSets = 31;
inline constexpr int kNoTransition = 25;

struct SurfaceSoundSet {
  int8_t loops[2];  // in-car, outside
  int8_t skids[2];
  int8_t soundsOf;
  int32_t kind;
  int32_t first[4];  // in-car loops, outside loops, in-car skids, outside skids
};
extern SurfaceSoundSet gaSurfaceSoundSets[kSurfaceSets];
extern int32_t gaRainSamples[2];  // in-car, outside

struct CarVoiceRecord {
  int16_t wheelSurface[4];
  int32_t wheelChangeTime[4];
  int16_t surface, previousSurface;
  int32_t voice[kCarVoiceSlots];
  int32_t sample[kCarVoiceSlots];
  int32_t nextVariantTime[kCarVoiceSlots];
  uint8_t voiceView[kCarVoiceSlots];
  int32_t kind, previousKind, transition, transitionStart;
  uint8_t throttleLoop;
  int32_t view;  // 0 in-car, 1 outside, this step
  // The levels of the last step.
  int32_t loop, incomingLoop, layer, incomingLayer;
  int32_t skid[4], spin[4], largestSkid;
};
extern CarVoiceRecord gaCarVoiceRecords[kCarVoiceRecords];

int CarSound_PickVariant(int excluded, int count);
int32_t CarSound_SlipLevel(int car, int wheel, const CarSoundCar& facts);
int32_t CarSound_SpinLevel(int wheel, const CarSoundCar& facts);
int32_t CarSound_GetSpeedFraction(const CarSoundCar& facts);
void CarSound_ChooseSurface(int car, const CarSoundCar& facts);
void CarSound_UpdateSlip(int car, int view, const CarSoundCar& facts);
void CarSound_UpdateRain(int car, int view, const CarSoundCar& facts);
// The in-use flags of the 31 sets (the sounds-of entries of the stage's surface classes).
void CarSound_MarkSurfacesInUse(const int* classes, int count);
int CarSound_IsSurfaceInUse(int surface);
// The marked sets and the rain from the archive; the ids of a set come from its place
// among the files, so a file missing from one set moves no later set.
void CarSound_LoadMarkedSurfaceSets(const Archive* archive);

// ---- Impacts ----
struct ImpactSlot {
  int32_t voice;
  int32_t view;
  uint32_t startTime;
  int32_t strength;
  int32_t car;
};
inline constexpr int kImpactSlots = 4;
struct CarSoundImpacts {
  int32_t collisionFirst, rollFirst, glassFirst;
  ImpactSlot slot[kImpactSlots];
};
extern CarSoundImpacts gsCarSoundImpacts;

// Loads one sample for a bank; a file that fails still takes its id.
void CarSound_LoadBankSample(const char* path, const Archive* archive);
