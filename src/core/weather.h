// Rally weather: each stage's kinds at start and end, the dominant kind, the air
// temperature and two flags for some late stages, rolled when a rally starts; and the
// time of day of every stage.
#pragma once

#include <cstdint>

#include "core/fxmath.h"
#include "core/session.h"

// Kinds 0-5 form one scale; 6-8 parallel 3-5 (snow rallies) and compare as 3-5.
inline constexpr int kWeatherKindCount = 9;
inline constexpr int kWeatherNight = 2;
inline constexpr int kWeatherRallyCount = 9;
inline constexpr int kWeatherTableSize = 30;  // three days of ten percentile entries
inline constexpr int kWeatherStageCount = 20;
inline constexpr int kWeatherTimedStages = 11;
inline constexpr int kWeatherSectionsPerDay = 8;
inline constexpr int kWeatherMenuMaxKinds = 8;

// One half-stage of a day's roll: its kind and the percentile that produced it.
struct WeatherSection {
  int32_t kind;
  int32_t percent;
};

int Weather_Collapse(int kind);  // 6-8 as 3-5; others unchanged

void Session_RollRallyWeather();
void Session_SetAllWeather(int kind);
void Session_ComputeTemperatures(int day);
// dayTable: the day's ten entries; sections: the day's eight rolled sections.
void Session_RollDominantKinds(int day, const uint8_t* dayTable, const WeatherSection* sections);
void Session_RollRallyWeatherRanges();
void Session_CollectWeatherKinds();
int Session_GetWeatherKindCount();
const uint8_t* Session_GetWeatherKindList();
const uint8_t* Session_GetRallyWeatherTable();  // the current rally's 30 entries
// Pair n: kinds at the start and end of stage n; a pair of 0 in challenge modes or
// outside 0-19.
int32_t* Session_GetStageWeather(int n);
// Element n (0-19) of the lower flags, upper flags, temperature bytes and dominant
// kinds; null outside 0-19.
uint32_t* Session_GetWeatherRangeLow(int n);
uint32_t* Session_GetWeatherRangeHigh(int n);
int8_t* Session_GetWeatherFlags(int n);
uint32_t* Session_GetWeatherKinds(int n);
// Hours x 100 of the current stage.
int Session_GetStageStartTime();
int Session_GetStageEndTime();
// The table hour x 100 (which: 0 start, 1 end); 0 for a rally or stage the table lacks.
int Session_GetStageTimeOfDay(int rally, int stage, int which);
// rnd(single(a * b)), low 32 bits.
int32_t Session_MultiplyRounded(float a, float b);

// ---- The stage's weather in a race ----
// One home for the weather as the race runs it: the race sets it up and steps it along
// the route, the car reads the road's wetness and the wind, the renderer and the
// effects the precipitation of each view.
// A value that changes along the route between two route points (values 16.16).
struct WeatherRamp {
  int32_t startPoint, endPoint;
  int32_t startValue, endValue;
  int32_t rate;  // per route point
};
// The stage's weather for the race: set at stage load, ramps and views at race start.
struct StageWeather {
  int32_t kind;  // 0 none, 1 rain, 2 snow
  int32_t startIntensity, endIntensity;
  int32_t startWetness, endWetness;
  int32_t changeStart, changeEnd;  // route points
  WeatherRamp intensity, wetness, sky;
  uint8_t viewCount;
  int32_t particleFactor;  // one particle's share of a view's count
  int32_t effectsRate;     // 1.0, 0.25 or 0 by the effects detail
  int32_t environmentReady;
  int32_t windStrength, windTarget, windChange, windHold;
  FxVector windDirection;
};
// One per view: the precipitation around its camera.
struct ViewWeather {
  int32_t kind;
  int32_t kindAtStart;
  FxVector centre, aheadPoint, apparentMotion, fallVelocity, across, displacement;
  int32_t inverseFall;
  int32_t intensity;
  int32_t particlesInUse, particlesWanted, particleChange;
  int32_t exposure;
  int32_t sunVisibility;
  int32_t routePoint, lastRoutePoint;
  int16_t particleCount;
  int16_t firstParticle;
  int16_t groundTriangle[25];
  int32_t groundHeight[25];
  int32_t groundAboveFloor[25];
  int32_t sheltered;
};
struct CarWeather {
  int32_t routePoint, lastRoutePoint;
  int32_t wetness;  // 16.16
};
struct SkyProgress {
  int32_t routePoint, lastRoutePoint;
  int32_t base, fraction, value;
  int32_t angle, previousValue, drawnValue, previousAngle, drawnAngle;
  int32_t refresh;
};
struct PrecipitationParticle {
  int32_t x, y, z;
  int32_t spin, sway, angle, drift;
  uint8_t shade, variant;
  int32_t landed;
};
inline constexpr int kPrecipitationParticles = 400;
extern StageWeather gsStageWeather;
extern ViewWeather gaViewWeather[8];
extern CarWeather gaCarWeather[8];
extern SkyProgress gaSkyProgress[8];
extern PrecipitationParticle gaPrecipitation[kPrecipitationParticles];

// Road wetness under the car of a slot, 16.16: 0 dry up to 1.0; 0 outside slots 0-7.
int32_t Weather_GetCarLevel(int slot);
// The view's precipitation: kind 0 none, 1 rain, 2 snow; intensity 16.16; 0 outside
// views 0-7. Setting the intensity also sets how many of the view's particles are
// wanted, by the effects rate.
int Weather_GetKind(int view);
int32_t Weather_GetIntensity(int view);
void Weather_SetIntensity(int32_t intensity, int view);

// The stage's temperature in degrees Celsius (the temperature byte of stage n); 0 outside
// 0-19.
int Session_GetStageTemperature(int n);
