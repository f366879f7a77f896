// Host clocks: ticks, the wall clock, the per-frame timestamp, the game clock in
// hundredths and the fixed-step accumulator, all replaceable by one time source.
#pragma once

#include <cstdint>

// A replacement clock for tests; the program itself never installs one.
struct TimeSource {
  uint32_t (*ticks)();            // milliseconds
  void (*delay)(uint32_t ms);
  uint32_t wallClock;             // seconds since 1970, returned unchanged
  double (*precise)();            // milliseconds; null: the ticks function is used
};

// Owned by each user, zero-initialised; restarts by itself after a long pause.
struct StepAccumulator {
  uint32_t lastTick;   // milliseconds
  uint32_t remainder;  // thousandths of a step, below 1000 after a call
  uint32_t started;
};
static_assert(sizeof(StepAccumulator) == 12);

uint64_t Host_GetTicks();            // milliseconds since SDL started; users keep the low 32 bits
double Host_GetTicksPrecise();       // milliseconds with a fraction
int64_t Host_GetWallClock();         // seconds since 1970
void Host_Delay(uint32_t ms);
void Host_SetTimeSource(const TimeSource* source);  // null restores the real clocks
// A test aid's clock: from the real ticks now on, it moves only by Host_AdvanceFrameClock
// and by Host_Delay, so a run's timing follows its frames and nothing waits for real time.
void Host_StartFrameClock();
bool Host_IsFrameClockOn();
void Host_AdvanceFrameClock(uint32_t ms);

uint32_t Host_UpdateFrameTime();     // takes the frame timestamp; once per presented frame
uint32_t Host_GetFrameTime();        // the frame timestamp: one time for the whole frame
uint32_t Host_GetGameClock();        // hundredths; never returns less than before
int Host_ResetGameClock();           // cleanup callback: the next read starts again from 0

// Fixed steps due now at the given rate, at most maxSteps; a first call or a gap
// of more than 250 ms gives exactly one step.
int32_t Host_StepAccumulator(StepAccumulator* acc, uint32_t stepsPerSecond, int32_t maxSteps);
