// Results of the running race: finish times and the finishing order, the running order,
// the clock at every timing line, lap times and splits, who passed a line right behind
// whom, the two-player race rules, and the classification of cars left unfinished.
#include <cstdio>
#include <cstring>

#include "core/gameinfo.h"
#include "core/records.h"
#include "core/session.h"
#include "host/log.h"
#include "race/race.h"
#include "race/race_clock_internal.h"
#include "race/route.h"

namespace {

// Turns the timing of the cars into results held in gsRaceClock. Results_Tick first brings the
// running order up to date on shared routes, then takes each unfinished car through its line pass,
// its lap and its finish, and last through the lead rule. Line passes store the clocks from which
// laps and splits are worked out, and laps feed the records and the race rules.
// RaceClock_ClassifyUnfinished places the cars still out, going by the running order.
// Results_ResetAll has to come before a race, as the tables build on the zeros and -1 entries it
// leaves.
constexpr int32_t kTimeCap = 359999;
constexpr int32_t kRetirePenalty = 18000;  // three minutes

bool ValidCar(int c) { return c >= 0 && c < kClockCars; }
bool ValidLap(int lap) { return lap >= 0 && lap < kClockLaps; }
bool SharedRoute() { return Session_IsChallengeMode() || Session_IsSuperSpecialStage(); }
int32_t Clock() { return gsRaceClock.shownClock; }
int32_t Smaller(int32_t a, int32_t b) { return a < b ? a : b; }

// One log line per line crossed, lap and finish; extra (a line, lap or place) when not negative.
void LogCar(int car, const char* what, int32_t time, int extra) {
  char text[16];
  Race_FormatTime(time, text, sizeof text);
  if (extra >= 0) {
    Log_Print("race: car %d %s %d at %s", car, what, extra, text);
  } else {
    Log_Print("race: car %d %s at %s", car, what, text);
  }
}

// The line clock the records read; a row holds lines passed 0-8.
void SetLineClock(int car, int line, int32_t time) {
  if (line >= 0 && line < kClockLines) RaceClock_SetLineTime(car, line, time);
}

// Only the first count entries are looked at, because Results_ResetAll sets finishedCount back
// without clearing finishingOrder; what lies beyond is left from an earlier race.
bool InFinishingOrder(int car, int count) {
  for (int i = 0; i < count && i < kClockCars; ++i)
    if (gsRaceClock.finishingOrder[i] == car) return true;
  return false;
}

// The next finishing place goes to the car; the records count places from 1.
void AppendFinisher(int car) {
  // A car already in the order keeps its first place, so a second finish of the same car, by a
  // race rule and then by its own timing, changes nothing here.
  RaceClockState& c = gsRaceClock;
  if (c.finishedCount < 0 || c.finishedCount >= kClockCars || InFinishingOrder(car, c.finishedCount)) return;
  c.finishingOrder[c.finishedCount] = static_cast<int8_t>(car);
  c.finishingPlace[car] = c.finishedCount;
  RaceClock_SetFinishPlace(car, c.finishedCount + 1);
  ++c.finishedCount;
}

// The race time from the share of the distance covered (16.16); twice the clock
// without progress.
int32_t ExtrapolatedTime(int32_t share) {
  if (share <= 0) return 2 * Clock();
  // q is 1 / share in 16.16. A share of 49152 (0.75) gives 87381, about 1.333, so a clock of 6000
  // hundredths becomes about 8000.
  const auto q = static_cast<int32_t>((int64_t{1} << 32) / share);
  const int64_t scaled = (int64_t{Time_HundredthsToFixed(Clock())} * q) >> 16;
  return Time_FixedToHundredths(static_cast<int32_t>(scaled));
}

// Best progress over the distance (route points x 65536), 16.16; the progress reads signed.
int32_t ShareOf(int car, int64_t distance) {
  const CarTiming* t = RaceClock_GetTiming(car);
  if (!t || distance <= 0) return 0;
  // 150 points of a 200-point route give 150 x 65536 / 200 = 49152, or 0.75. A negative progress
  // gives a negative share, which ExtrapolatedTime answers with twice the clock.
  const int64_t best = static_cast<int16_t>(t->bestProgress);
  return static_cast<int32_t>((best << 32) / distance);
}

void RecordLinePass(int car) {
  RaceClockState& c = gsRaceClock;
  const CarTiming& t = *RaceClock_GetTiming(car);
  const int passed = t.linesPassed;
  const int32_t clock = Clock();
  RaceResult& r = c.results[car];
  if (!SharedRoute()) {
    if (car < Session_GetLocalRacerCount()) SetLineClock(car, passed, clock);
    LogCar(car, "line", clock, t.line);
    return;
  }
  const bool challenge = Session_IsChallengeMode() != 0;
  const bool twoLaneRace = Session_IsSuperSpecialRace() != 0;
  const int lap = t.lineLap;
  if (challenge) {
    if (ValidLap(lap) && passed >= 0 && passed < kLapLineSlots) c.lapLineClocks[car][lap][passed] = clock;
  } else if (passed >= 0 && passed < kClockLines) {
    r.lineClocks[passed] = clock;
  }
  if (car < Session_GetLocalRacerCount() || twoLaneRace) {
    r.recordFlag = 0;
    const int32_t lapStart = challenge && ValidLap(lap) ? c.lapLineClocks[car][lap][0] : 0;
    SetLineClock(car, passed, clock - lapStart);
  }
  const int entryLap = twoLaneRace ? 0 : lap;
  const int entryLine = twoLaneRace ? passed : t.line;
  if (ValidLap(entryLap) && entryLine >= 0 && entryLine < kClockLines) {
    // k cars are on the list for this line already, so k is also this car's place from 0. The
    // second car finds k = 1, reads entry 0 as the car before it, and is noted there as the car
    // behind.
    const int k = c.passageCount[entryLap][entryLine];
    if (k < kClockCars) {
      r.passagePlace = static_cast<int8_t>(k);
      ++c.passageCount[entryLap][entryLine];
      c.passageOrder[entryLap][entryLine][k] = static_cast<int8_t>(car);
      if (k > 0) {
        const int before = c.passageOrder[entryLap][entryLine][k - 1];
        if (ValidCar(before)) {
          c.results[before].carBehind = static_cast<int8_t>(car);
          c.results[before].passedBehind = 1;
        }
      }
      if (k == RaceClock_TimedCars() - 1) r.carBehind = -1;
    }
  }
  LogCar(car, "line", clock, t.line);
}

void ApplyRaceRules(int car) {
  RaceClockState& c = gsRaceClock;
  if (!Session_AreRaceRulesOn() || car < 0 || car > 1) return;
  if (Session_GetRaceRule() == 2) {
    // RecordLap gets here once per lap of the car, so lapsLed counts the laps it ended in the
    // lead. The winner is finished first and so takes the better place.
    if (c.results[car].runningPlace == 0) ++c.lapsLed[car];
    if (c.lapsLed[car] == Session_GetRule2Target()) {
      RaceClock_SetRaceDecided(1);
      RaceClock_FinishCar(car);
      RaceClock_FinishCar(1 - car);
    }
  } else if (Session_GetRaceRule() == 1) {
    // The leader's lap crossing starts the lead timer and the next one, by either car, stops it.
    // While it runs it measures the gap between the two.
    if (c.leadRunning) {
      c.leadRunning = 0;
    } else if (c.results[car].runningPlace == 0) {
      c.leadRunning = 1;
      c.leadRaw = 0;
      c.leadShown = 0;
      c.leaderCar = static_cast<int8_t>(car);
    }
  }
}

// A challenge lap goes into the records unless something made it easier (a bonus option,
// the duel catch-up), the clock ran out, or the demo drives.
bool LapCountsForRecords(int car) {
  if (car < 0 || car >= Session_GetLocalRacerCount() || car > 1) return false;
  if (GameInfo_GetActiveBonusMask() != 0 || GameInfo_GetDuelCatchUp() || gsRaceClock.expired) return false;
  const char* name = PlayerSlot_GetName(0);
  if (name && std::strncmp(name, "DEM", 3) == 0) return false;
  return Session_IsChallengeMode() != 0;
}

void RecordLapRecords(int car, int32_t lapTime) {
  RaceClockState& c = gsRaceClock;
  if (lapTime <= 0 || !LapCountsForRecords(car)) return;
  const int slot = car + Session_GetTurnPlayer();
  int splits[6];
  for (int i = 0; i < 6; ++i) splits[i] = Results_GetLastLapSplit(car, i);
  // The update calls take no lap time, so it has to be set first. personalBest and challengeRecord
  // collect over the run, while recordFlag tells of the latest lap alone.
  Records_SetCurrentLapTime(slot, lapTime);
  c.personalBest[car] |= static_cast<uint8_t>(Records_UpdatePersonalBest(slot) & 0xFF);
  const uint8_t record = static_cast<uint8_t>(Records_UpdateChallengeRecord(splits, slot) & 1);
  c.challengeRecord |= record;
  c.results[car].recordFlag = record;
  Records_UpdateSessionBest(slot);
}

void RecordLap(int car) {
  RaceClockState& c = gsRaceClock;
  const CarTiming& t = *RaceClock_GetTiming(car);
  if (!t.lineZeroCrossed) return;
  const int k = t.lineLap;
  const int32_t clock = Clock();
  RaceResult& r = c.results[car];
  if (!Session_IsSuperSpecialRace() && ValidLap(k)) {
    auto& laps = c.lapLineClocks[car];
    laps[k][0] = clock;
    if (Session_IsTimeTrial() || GameInfo_GetGameMode() == 12) {
      r.lapTimes[k] = Smaller(clock - r.lapStartClock, kTimeCap);
      r.lapSplits[0] = 0;
      for (int i = 1; i < kLapLineSlots; ++i) r.lapSplits[i] = Smaller(laps[k][i] - r.lapStartClock, kTimeCap);
    } else if (k >= 1) {
      // Here row k - 1 holds the lines of the lap just ended and row k begins with this crossing.
      // Crossings at 4000 and 9500 on laps 1 and 2 make lapTimes[2] 5500. The first crossing, k =
      // 0, has nothing to subtract from.
      r.lapTimes[k] = laps[k][0] - laps[k - 1][0];
      r.lapSplits[0] = 0;
      for (int i = 1; i < kLapLineSlots; ++i) r.lapSplits[i] = laps[k - 1][i] - laps[k - 1][0];
    }
    LogCar(car, "lap", r.lapTimes[k], k);
    RecordLapRecords(car, r.lapTimes[k]);
  }
  ApplyRaceRules(car);
  // Moved on last, since the time trial's lap time and splits above count from the old value.
  r.lapStartClock = clock;
}

void CheckLeadRule(int car) {
  const RaceClockState& c = gsRaceClock;
  // The leader itself is left out: the check waits for the other car's turn, after that car's own
  // update has had its chance to stop the timer.
  if (Session_GetRaceRule() != 1 || !c.leadRunning || car == c.leaderCar) return;
  // The target is multiplied by 100 to compare with leadShown, and must be passed: with a target
  // of 5, 500 is not enough and 501 is.
  if (c.leadShown <= Session_GetRule1Target() * 100) return;
  const int leader = c.leaderCar;
  if (leader < 0 || leader > 1) return;
  RaceClock_SetRaceDecided(1);
  RaceClock_FinishCar(leader);
  RaceClock_FinishCar(1 - leader);
}

// One pass: a car gains at most one place per tick and may lose several.
void UpdateRunningOrder(int n) {
  RaceClockState& c = gsRaceClock;
  // With progress 10, 20 and 30 in places 0, 1 and 2, the first swap moves the front car to place
  // 1 and the second to place 2, so it loses two places while the others gain one each. Equal
  // progress changes nothing. runningOrder and runningPlace are changed together and stay each
  // other's inverse.
  for (int i = 1; i < n; ++i) {
    const int a = c.runningOrder[i - 1], b = c.runningOrder[i];
    if (!ValidCar(a) || !ValidCar(b)) continue;
    if (RaceClock_GetTiming(b)->progress <= RaceClock_GetTiming(a)->progress) continue;
    ++c.results[a].runningPlace;
    --c.results[b].runningPlace;
    c.runningOrder[i - 1] = static_cast<int8_t>(b);
    c.runningOrder[i] = static_cast<int8_t>(a);
  }
}

}  // namespace

// Negative times print as zero, and minutes are not wrapped into hours. 6543 gives 1:05.43.
const char* Race_FormatTime(int32_t h, char* out, int size) {
  if (h < 0) h = 0;
  std::snprintf(out, static_cast<size_t>(size), "%d:%02d.%02d", h / 6000, h / 100 % 60, h % 100);
  return out;
}

void Results_Tick() {
  RaceClockState& c = gsRaceClock;
  const int n = RaceClock_TimedCars();
  if (SharedRoute()) {
    // Cleared for the whole field before the first car is updated, because a car's line pass sets
    // the flag on another car's entry.
    for (int i = 0; i < n; ++i) c.results[i].passedBehind = 0;
    UpdateRunningOrder(n);
  }
  for (int car = 0; car < n; ++car) {
    if (c.finished[car]) continue;
    Results_UpdateCar(car);
    if (Session_AreRaceRulesOn()) CheckLeadRule(car);
  }
}

void Results_UpdateCar(int car) {
  const CarTiming* t = RaceClock_GetTiming(car);
  if (!t || !t->moved) return;
  // The order matters. RecordLinePass clears recordFlag, which RecordLap may set again on the same
  // crossing, and the last lap must be counted before the car is finished.
  if (t->lineCrossed) RecordLinePass(car);
  if (t->routeLapDone) RecordLap(car);
  if (t->finished) RaceClock_FinishCar(car);
}

void RaceClock_FinishCar(int car) {
  if (!ValidCar(car)) return;
  RaceClockState& c = gsRaceClock;
  c.finished[car] = 1;
  c.finishTime[car] = Clock();
  if (SharedRoute()) AppendFinisher(car);
  LogCar(car, SharedRoute() ? "finished in place" : "finished", c.finishTime[car],
         SharedRoute() ? c.finishingPlace[car] + 1 : -1);
}

// The finishing order takes the car as well, so that no stale entry stands in its place.
void RaceClock_RetireCar(int car) {
  if (!ValidCar(car)) return;
  RaceClockState& c = gsRaceClock;
  c.finished[car] = 1;
  SetLineClock(car, Stage_GetFinishLineIndex(), Clock());
  c.finishTime[car] = Clock() + kRetirePenalty;
  AppendFinisher(car);
}

void RaceClock_FinishByDistance() {
  RaceClockState& c = gsRaceClock;
  c.finished[0] = 1;
  int64_t distance = int64_t{Race_GetRoutePointCount()} * 65536;
  if (GameInfo_GetGameMode() == 11) distance *= Session_GetLapCount() & 0xFF;
  const int32_t share = ShareOf(0, distance);
  // Up to half the distance the time is twice the clock; above that the extrapolation takes over
  // and falls from there towards the clock itself at a full share.
  c.finishTime[0] = share >= 32769 ? ExtrapolatedTime(share) : 2 * Clock();
  AppendFinisher(0);
}

void RaceClock_ClassifyUnfinished() {
  RaceClockState& c = gsRaceClock;
  const int n = RaceClock_TimedCars();
  const int64_t total = int64_t{Session_GetLapCount() & 0xFF} * Race_GetRoutePointCount() * 65536;
  int k = c.finishedCount < 0 ? 0 : c.finishedCount;
  int32_t compareWith = 0;
  for (int place = 0; place < n && k < n; ++place) {
    const int car = c.runningOrder[place];
    if (!ValidCar(car) || InFinishingOrder(car, k)) continue;
    c.finishingOrder[k] = static_cast<int8_t>(car);
    c.finishingPlace[car] = static_cast<int8_t>(k);
    RaceClock_SetFinishPlace(car, k + 1);
    c.finished[car] = 1;
    const int32_t share = ShareOf(car, total);
    int32_t time = ExtrapolatedTime(share);
    if (Session_IsSuperSpecialRace()) RaceClock_SetLineTime(1, 2, time);
    // Two cars in a row with the same share would tie, so the second gets one hundredth more, 8001
    // after 8000.
    if (compareWith != 0 && compareWith == share) {
      ++time;
    } else {
      compareWith = share;
    }
    c.finishTime[car] = time;
    ++k;
  }
}

void Results_ResetAll() {
  RaceClockState& c = gsRaceClock;
  const int n = RaceClock_TimedCars();
  c.rawClock = 0;
  if (SharedRoute()) {
    c.finishedCount = 0;
    for (auto& lap : c.passageCount)
      for (uint8_t& count : lap) count = 0;
    for (int car = 0; car < 2; ++car)
      for (int line = 0; line < 10; ++line) RaceClock_SetLineTime(car, line, 0);
    c.challengeRecord = 0;
    c.personalBest[0] = c.personalBest[1] = 0;
    for (int car = 0; car < n; ++car) {
      for (auto& lap : c.passageOrder)
        for (auto& line : lap) line[car] = -1;
      RaceResult& r = c.results[car];
      // An arcade series starts each race in the order of the standings.
      int start = GameInfo_GetGameMode() == 5 && n >= 3 ? Standings_GetPlayerStartPlace(car) : car;
      if (start < 0 || start >= n) start = car;  // a place outside the race's cars
      // The higher the start number, the nearer the front: of four cars, start 0 gets place 3 and
      // start 3 gets place 0. Both tables are filled here because UpdateRunningOrder only swaps
      // entries.
      r.runningPlace = static_cast<int8_t>(n - 1 - start);
      c.runningOrder[r.runningPlace] = static_cast<int8_t>(car);
      r.passagePlace = -1;
      r.lapStartClock = 0;
      if (Session_IsChallengeMode())
        for (auto& lap : c.lapLineClocks[car])
          for (int32_t& v : lap) v = 0;
      for (int32_t& v : r.lineClocks) v = 0;
      r.carBehind = -1;
      r.passedBehind = 0;
    }
    if (Session_AreRaceRulesOn()) {
      c.lapsLed[0] = c.lapsLed[1] = 0;
      RaceClock_SetRaceDecided(0);
      c.leadRunning = 0;
    }
  }
  for (int car = 0; car < n; ++car) {
    c.finished[car] = 0;
    RaceClock_SetFinishPlace(car, 0);
  }
  c.uncapped = Session_IsChallengeMode() && Session_IsTimeTrial();
  c.expired = 0;
}

int32_t RaceClock_GetFinishTime(int car) { return ValidCar(car) ? gsRaceClock.finishTime[car] : -1; }
int RaceClock_GetCarAtFinishPlace(int place) {
  return static_cast<unsigned>(place) < kClockCars ? gsRaceClock.finishingOrder[place] : -1;
}
int RaceClock_GetFinishingPlace(int car) { return ValidCar(car) ? gsRaceClock.finishingPlace[car] : -1; }
int RaceClock_GetFinishedCount() { return gsRaceClock.finishedCount; }
int RaceClock_HasResult(int car) { return ValidCar(car) ? gsRaceClock.finished[car] : 0; }
int RaceClock_GetLapCount(int car) { return car == 0 || car == 1 ? gsRaceClock.lapsLed[car] : 0; }
int RaceClock_GetLeadTimer() { return gsRaceClock.leadShown; }
int RaceClock_GetLeaderCar() { return gsRaceClock.leaderCar; }
int RaceClock_IsLeadTimerRunning() { return gsRaceClock.leadRunning; }
int Results_GetRunningPlace(int car) { return ValidCar(car) ? gsRaceClock.results[car].runningPlace : 0; }
int Results_GetCarAtRunningPlace(int place) { return ValidCar(place) ? gsRaceClock.runningOrder[place] : -1; }
int Results_GetCheckpointPlace(int car) { return ValidCar(car) ? gsRaceClock.results[car].passagePlace : -1; }
int Results_GetCarBehind(int car) { return ValidCar(car) ? gsRaceClock.results[car].carBehind : -1; }
int Results_CarBehindCrossedNow(int car) { return ValidCar(car) ? gsRaceClock.results[car].passedBehind : 0; }
int32_t Results_GetLapTime(int car, int lap) {
  return ValidCar(car) && ValidLap(lap) ? gsRaceClock.results[car].lapTimes[lap] : 0;
}
int32_t Results_GetLastLapSplit(int car, int n) {
  return ValidCar(car) && n >= 0 && n < kClockLines ? gsRaceClock.results[car].lapSplits[n] : 0;
}
int32_t Results_GetCurrentLapTime(int car) {
  return ValidCar(car) ? Smaller(Clock() - gsRaceClock.results[car].lapStartClock, kTimeCap) : 0;
}
int Results_GetLapRecordFlag(int car) { return ValidCar(car) ? gsRaceClock.results[car].recordFlag : 0; }
int Results_IsNewPersonalBest(int localRacer) {
  return localRacer == 0 || localRacer == 1 ? gsRaceClock.personalBest[localRacer] : 0;
}
int Results_IsNewChallengeRecord() { return gsRaceClock.challengeRecord; }

// The clock of car b at the line where car a's timing stands now. It is 0 when b has not been
// there, as the rows start from zero.
int32_t RaceClock_GetLineTimeOfCar(int a, int b) {
  const CarTiming* t = RaceClock_GetTiming(a);
  if (!t || !ValidCar(b)) return 0;
  if (Session_IsChallengeMode()) {
    return ValidLap(t->lineLap) && t->line >= 0 && t->line < kLapLineSlots
               ? gsRaceClock.lapLineClocks[b][t->lineLap][t->line]
               : 0;
  }
  return t->linesPassed >= 0 && t->linesPassed < kClockLines ? gsRaceClock.results[b].lineClocks[t->linesPassed] : 0;
}

int32_t Results_GetLeaderLineTime(int car) {
  const CarTiming* t = RaceClock_GetTiming(car);
  if (!t) return 0;
  const bool challenge = Session_IsChallengeMode() != 0;
  const int lap = challenge ? t->lineLap : 0;
  const int line = challenge ? t->line : t->linesPassed;
  if (!ValidLap(lap) || line < 0 || line >= kClockLines) return 0;
  // The first entry of the passage list is the car that led at this line. Before anyone has passed
  // it is -1, which RaceClock_GetLineTimeOfCar refuses and answers with 0.
  return RaceClock_GetLineTimeOfCar(car, gsRaceClock.passageOrder[lap][line][0]);
}
