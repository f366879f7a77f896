// Shared between the race folder's files: the load trace and the session's flow flags.
#pragma once

#include <cstdint>

// Traces each local view's camera and drawing and its car's lamps when they change;
// the reset forgets what was seen (race start).
void RaceTrace_Views();
void RaceTrace_ResetViews();

// Hands what the cars did since the last hand-over (car/car_events.h) up to the effects,
// the sounds and the fades, then clears it: after every car step, and after the calls
// outside a step that reset, place or recover cars.
void Race_HandOnCarEvents();

// The loading bar at `percent`, traced and drawn through the race's imports.
void Race_ShowLoadingBar(int percent);

// Looks an entry of the stage archive up by the name formatted from `format` (the
// stage file base in %s); the lookup is traced. Null when absent.
uint8_t* Stage_FindEntry(const char* format, uint32_t* size);

// Race_RunTick that stops after the step at which `modeEnds` first answers true; the
// frame's remaining steps are owed to the next frame, which runs them in the next mode.
int Race_RunTickUntil(int mode, int viewerInput, bool (*modeEnds)());

// The flags and counters the race modes share.
struct RaceFlow {
  uint8_t leaveRequest, mainMenuRequest, continueRequest, countdownReset;
  int32_t countdownElapsed, countdownMark;
  uint32_t tickCount;
  int32_t finishedCount;
  int32_t finishedFlag[2];
  uint8_t netTimeUp, netReadySent, firstRemoteResult;
  int32_t demoStart, demoStarted, demoInputClear, endSoundsStopped, knockoutLeave;
  int32_t carsLoaded, initPass;
  uint8_t unloaded;
  uint8_t finishedTicks;
  uint8_t caughtCar;
  uint8_t caughtFlag[2];  // retired by the catch: their finish goes into the rival tables
};
extern RaceFlow gsRaceFlow;

// Adds a split's times to the rally standings: for each place k the driver at place k
// gets the time of the slot at place k (16.16).
void Standings_AddTimes(const int8_t arrivalOrder[16], const int8_t slotAtPlace[16], const int32_t splitTimes[16]);

// The rival tables' stage start, step by step in this order: f and e are the start and
// end wetness, p0 and p1 the route points where the weather change begins and ends.
void Rivals_ComputeRatings(int32_t f, int32_t e, int32_t p0, int32_t p1);
void Rivals_SpreadRatings();  // and the finish order by rating
void Rivals_BuildSplitTimes(int32_t f, int32_t e, int32_t p0, int32_t p1);
void Rivals_ComputeSectionWeather(int32_t p0, int32_t p1);
void Rivals_ComputeSectionTimes(int32_t f, int32_t e);
void Rivals_VarySectionTimes();
void Rivals_AccumulateSplits();
void Rivals_AssignDrivers();
void Rivals_SetUpHeats(int humans);  // the two-lane stage's heats
void Rivals_SetHeatPace(int heat, int driver);

// After a sorting of the rally standings: the places rebuilt, and equal times or points
// broken in favour of the human (points: more wins first).
void Standings_SortDriverTimeTies();
void Standings_SortDriverPointTies();
