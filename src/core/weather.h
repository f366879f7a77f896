// Rally weather: each stage's kinds at start and end, the dominant kind, the air
// temperature and two flags for some late stages, rolled when a rally starts; and the
// time of day of every stage.
#pragma once

#include <cstdint>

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
