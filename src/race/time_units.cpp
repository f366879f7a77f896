// The race's two time units (hundredths and 16.16 seconds) and the clock's reading.
#include "race/race.h"

int32_t Time_HundredthsToFixed(int32_t h) {
  return static_cast<int32_t>(int64_t{h / 100} * 65536 + (int64_t{h % 100} * 65536) / 100);
}

// Rounds to the nearest hundredth: 65536 gives 100 and 655 gives 1.
int32_t Time_FixedToHundredths(int32_t x) {
  return static_cast<int32_t>(((static_cast<int64_t>(x) + 327) * 65536) / 42949672);
}

// The race's steps counted in hundredths until the clock keeps its own time.
int32_t RaceClock_GetTime() { return static_cast<int32_t>(Race_GetTickTime()); }
