// The race clock's record, shared by the clock step and the results that run inside it.
#pragma once

#include <cstdint>

inline constexpr int kClockCars = 8;
inline constexpr int kClockLaps = 12;   // laps the lap tables hold
inline constexpr int kClockLines = 9;   // line entries per lap (lines passed 0-8)
inline constexpr int kLapLineSlots = 5; // lap start and lines 1-4

struct RaceResult {
  int32_t lineClocks[kClockLines];
  int32_t lapSplits[kClockLines];
  int32_t lapTimes[kClockLaps];
  int32_t lapStartClock;
  int8_t carBehind;
  int8_t runningPlace;
  int8_t passagePlace;
  uint8_t passedBehind;
  uint8_t recordFlag;
};

struct RaceClockState {
  int32_t rawClock;
  int32_t shownClock;
  uint8_t expired;
  uint8_t uncapped;
  int32_t carCount;
  int32_t finishTime[kClockCars];
  uint8_t finished[kClockCars];
  RaceResult results[kClockCars];
  int8_t runningOrder[kClockCars];
  int8_t finishingOrder[kClockCars];
  int8_t finishingPlace[kClockCars];
  int8_t finishedCount;
  uint8_t personalBest[2];
  uint8_t challengeRecord;
  int32_t lapLineClocks[kClockCars][kClockLaps][kLapLineSlots];
  int8_t passageOrder[kClockLaps][kClockLines][kClockCars];
  uint8_t passageCount[kClockLaps][kClockLines];
  uint16_t leadRaw;
  int16_t leadShown;
  uint8_t lapsLed[2];
  uint8_t leadRunning;
  int8_t leaderCar;
};

extern RaceClockState gsRaceClock;

// The results part of a clock tick, after the clock step.
void Results_Tick();
// The timed cars: the clock's car count, kept within the tables.
int RaceClock_TimedCars();
