// The race clock (hundredths, capped at 59:59.99 outside the endless timed laps), the
// two time conversions, and the stored values the records code reads: line clocks,
// places and the route's timing lines.
#include "core/records.h"
#include "core/session.h"
#include "host/util.h"
#include "race/race.h"
#include "race/race_clock_internal.h"

// Advances the race time by four hundredths per tick in gsRaceClock, then runs the results step on
// the new time. The rest is storage behind bounds-checked accessors: setters drop a bad index,
// getters answer it with a fixed default. These tables stand apart from gsRaceClock, so
// RaceClock_Reset leaves them as they were.
RaceClockState gsRaceClock{};

namespace {
constexpr int32_t kClockCapHundredths = 359999;
}

// Gives 16.16 seconds. Whole seconds and remainder are scaled apart so that the product stays
// within 32 bits: 150 gives 65536 + 32768 = 98304.
int32_t Time_HundredthsToFixed(int32_t h) { return (h / 100) * 65536 + ((h % 100) * 65536) / 100; }
int32_t Time_FixedToHundredths(int32_t x) {
  // Divides by about 655.36, the fixed-point size of one hundredth. Adding 327, nearly half of
  // that, rounds to the nearest, so 98304 comes back as 150; the product needs 64 bits.
  return static_cast<int32_t>(((int64_t{x} + 327) * 65536) / 42949672);
}

int32_t RaceClock_CapTime(int32_t hundredths) {
  return hundredths > kClockCapHundredths ? kClockCapHundredths : hundredths;
}

void RaceClock_Reset() { gsRaceClock.rawClock = gsRaceClock.shownClock = 0; }

// The shown clock jitters by -1 to +2 hundredths around the raw one, and so never goes back.
void RaceClock_Tick() {
  RaceClockState& c = gsRaceClock;
  // Counted from zero in fours, the last ordinary tick reaches 359996 and shows at most 359998.
  // The next one expires the clock.
  if (!c.uncapped && c.rawClock >= kClockCapHundredths - 3) {
    c.expired = 1;
    // One past the cap keeps later ticks in this branch, so the shown time holds still.
    c.rawClock = kClockCapHundredths + 1;
    c.shownClock = kClockCapHundredths;
  } else {
    c.rawClock += 4;
    // One draw serves both clocks, so the shown race and lead times differ by as much as the raw
    // ones.
    const int32_t jitter = Util_Random() % 4 - 1;
    c.shownClock = c.rawClock + jitter;
    if (Session_AreRaceRulesOn()) {
      c.leadRaw = static_cast<uint16_t>(c.leadRaw + 4);
      c.leadShown = static_cast<int16_t>(c.leadRaw + jitter);
    }
  }
  // Runs after expiry too, so results are still worked out once the clock stands.
  Results_Tick();
}

int32_t RaceClock_GetTime() { return gsRaceClock.shownClock; }
int RaceClock_IsExpired() { return gsRaceClock.expired; }
int RaceClock_GetCarCount() { return gsRaceClock.carCount; }
void RaceClock_SetCarCount(int count) { gsRaceClock.carCount = count & 0xFF; }
void RaceClock_SetUncapped(int uncapped) { gsRaceClock.uncapped = uncapped != 0; }
// The stored count can be as high as 255, but the clock's tables hold eight cars; 20 gives 8.
int RaceClock_TimedCars() {
  const int n = gsRaceClock.carCount;
  return n < 0 ? 0 : n > kClockCars ? kClockCars : n;
}

namespace {
constexpr int kCars = 16;
int ganLineTime[kCars][10];
int ganLapValue[kCars][6];
// An unset place reads 15, just as an out-of-range driver does.
int ganPointsPlace[kCars] = {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15};
int ganTimePlace[kCars] = {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15};
int gnTimingLineCount;
int32_t ganTimingLinePosition[10];
int gabChallengeRecordFlag[kCars];
int gbSharedChallengeRecordFlag;

bool ValidCar(int c) { return c >= 0 && c < kCars; }
}  // namespace

int Standings_GetDriverPointsPlace(int d) { return ValidCar(d) ? ganPointsPlace[d] : 15; }
int Standings_GetDriverTimePlace(int d) { return ValidCar(d) ? ganTimePlace[d] : 15; }
void Standings_SetDriverPlaces(int d, int pointsPlace, int timePlace) {
  if (!ValidCar(d)) return;
  ganPointsPlace[d] = pointsPlace;
  ganTimePlace[d] = timePlace;
}

int RaceClock_GetLineTime(int car, int line) {
  return ValidCar(car) && line >= 0 && line < 10 ? ganLineTime[car][line] : 0;
}
int RaceClock_GetLapValue(int car, int n) { return ValidCar(car) && n >= 0 && n < 6 ? ganLapValue[car][n] : 0; }
void RaceClock_SetLineTime(int car, int line, int time) {
  if (ValidCar(car) && line >= 0 && line < 10) ganLineTime[car][line] = time;
}
void RaceClock_SetLapValue(int car, int n, int value) {
  if (ValidCar(car) && n >= 0 && n < 6) ganLapValue[car][n] = value;
}

int Stage_GetTimingLineCount() { return gnTimingLineCount; }
// Kept to 0-10 so that a loop up to the count stays inside the position table.
void Stage_SetTimingLineCount(int count) { gnTimingLineCount = count < 0 ? 0 : count > 10 ? 10 : count; }
int32_t Stage_GetTimingLinePosition(int line) { return line >= 0 && line < 10 ? ganTimingLinePosition[line] : 0; }
void Stage_SetTimingLinePosition(int line, int32_t position) {
  if (line >= 0 && line < 10) ganTimingLinePosition[line] = position;
}

int Race_GetChallengeRecordFlag(int player) { return ValidCar(player) ? gabChallengeRecordFlag[player] : 0; }
int Race_GetSharedChallengeRecordFlag() { return gbSharedChallengeRecordFlag; }
void Race_MarkStageRecords() {
  int flags[kPlayerSlotCount];
  for (int p = 0; p < kPlayerSlotCount; ++p) flags[p] = Race_GetChallengeRecordFlag(p);
  Records_MarkStageRecords(flags, Race_GetSharedChallengeRecordFlag());
}
void Race_SetChallengeRecordFlags(int player, int flag, int sharedFlag) {
  if (ValidCar(player)) gabChallengeRecordFlag[player] = flag;
  // Stored even when the player index is out of range; the latest call wins.
  gbSharedChallengeRecordFlag = sharedFlag;
}

namespace {
int ganFinishPlace[16];
}

int RaceClock_GetFinishPlace(int car) { return car >= 0 && car < 16 ? ganFinishPlace[car] : 0; }
void RaceClock_SetFinishPlace(int car, int place) {
  if (car >= 0 && car < 16) ganFinishPlace[car] = place;
}

namespace {
int gbRaceDecided = 0;
}

int RaceClock_IsRaceDecided() { return gbRaceDecided; }
// Under race rules the race flow takes this as a finish for every local slot, so it must be 0
// again before the next run.
void RaceClock_SetRaceDecided(int decided) { gbRaceDecided = decided != 0; }
