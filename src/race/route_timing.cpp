// Timing records along the route: each timed car's walk from route point to route
// point, the timing lines it crosses, its laps and its finish.
#include <algorithm>
#include <cstring>

#include "car/car.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "gfx/device/device.h"
#include "net/link/net_link.h"
#include "race/imports.h"
#include "race/race.h"
#include "race/race_internal.h"
#include "race/route.h"
#include "render/render.h"

namespace {

constexpr int kMaxLines = kRouteMaxTimingLines;  // the race clock's line table

// The one table behind the race clock. RaceClock_InitStage fills the stage values first, because
// RaceClock_InitCar reads closedRoute, lapMode and lapTarget to set each car's target. After that
// the per-step walk changes only the car records.
struct TimingState {
  int32_t routePointCount;
  int8_t finishIndex;
  uint8_t lapMode;
  uint8_t closedRoute;
  int16_t lapTarget;
  CarTiming cars[kRouteCars];
  int16_t savedPoint[kRouteCars];
  uint16_t savedProgress[kRouteCars];
  void (*observer)(int car, int line, int lineLap);
};

TimingState gsTiming = {0, -1, 0, 0, 0, {}, {}, {}, nullptr};

bool ValidCar(int car) { return car >= 0 && car < kRouteCars; }

// Reports the crossing from the record itself, so callers must have stored the new line and lap
// before calling. Without an observer only the trace line is written.
void Crossed(int car, const CarTiming& t) {
  RaceTrace_Line("car %d line %d lap %d step %u", car, t.line, t.lineLap, Race_GetTickCount());
  if (gsTiming.observer) gsTiming.observer(car, t.line, t.lineLap);
}

int NearestPoint(int car) {
  const RouteProgress* row = Stage_GetRouteProgress(car);
  return row && Race_GetRoutePointCount() > 0 ? row->pointIndex : 0;
}

}  // namespace

void RaceClock_InitStage() {
  RaceClock_BuildTimingLines();
  gsTiming.lapMode = 0;
  // Only the low byte of the session's lap count is used, so the target lies in 0 to 255 unless
  // race rule 2 replaces it below.
  gsTiming.lapTarget = static_cast<int16_t>(Session_GetLapCount() & 0xFF);
  if (Session_AreRaceRulesOn() && Session_GetRaceRule() == 2) {
    gsTiming.lapTarget = static_cast<int16_t>(Session_GetRule2Target() * 2);
  }
  const int mode = GameInfo_GetGameMode();
  if (mode == 7 || mode == 12) gsTiming.lapMode = 1;
  // Race_ApplyStartRoutePoints limits its loop by this count, so it has to be set before the start
  // points are applied.
  RaceClock_SetCarCount(Race_GetCarCount());
}

void RaceClock_InitCars(int useNearestPoint) {
  if (!Session_IsSuperSpecialRace()) {
    for (int car = 0; car < Race_GetCarCount() && car < kRouteCars; ++car) RaceClock_InitCar(car, useNearestPoint);
    return;
  }
  if (!GameInfo_IsNetworkGame()) {
    const int first = Race_GetLaneZeroCar() == 1 ? 1 : 0;
    RaceClock_InitCar(first, useNearestPoint);
    RaceClock_InitCar(1 - first, useNearestPoint);
    return;
  }
  const int n = GameInfo_GetGameMode() == 10 ? 1 : Roster_GetIdCount();
  for (int car = 0; car < n && car < kRouteCars; ++car) {
    // On the two-lane stage in a network game, a car without lane 0 or 1 keeps its old timing
    // record.
    const int lane = Race_GetCarLane(car);
    if (lane == 0 || lane == 1) RaceClock_InitCar(car, useNearestPoint);
  }
}

void Race_ApplyStartRoutePoints() {
  // The start position carries the point in its high 16 bits, so 12.5 puts the car on point 12.
  for (int car = 0; car < RaceClock_GetCarCount() && car < Car_GetStateCount() && car < kRouteCars; ++car)
    Stage_SetCarRoutePoint(Car_Get(car), Race_GetStartRoutePosition(car) >> 16);
}

void RaceClock_BuildTimingLines() {
  // Emptied first, so that a stage without route points leaves no lines of the previous stage
  // behind.
  Stage_SetTimingLineCount(0);
  const int count = Race_GetRoutePointCount();
  gsTiming.routePointCount = count;
  if (count == 0) return;
  int lines = 0;
  for (int j = 0; j < count && lines < kMaxLines; ++j) {
    const uint8_t* p = Stage_GetRoutePoint(j);
    // Byte 24 of a stored point holds its flags. Line positions are 16.16 with a zero fraction,
    // which is what lets RaceClock_CheckLine compare them with p * 65536 for equality.
    if (p && (p[24] & kRouteFlagTimingLine)) Stage_SetTimingLinePosition(lines++, j * 65536);
  }
  const bool challenge = Session_IsChallengeMode() != 0;
  const bool twoLane = Session_IsSuperSpecialStage() != 0;
  gsTiming.closedRoute = challenge || twoLane;
  if (challenge) {
    lines = 4;
    const int64_t step = (static_cast<int64_t>(count) << 32) / (int64_t{lines} * 65536);
    for (int k = 0; k < lines; ++k) {
      // Evenly spaced lines replace the flagged ones, cut down to whole points since the walk only
      // meets whole points. With 90 points the step is 22.5 and the lines stand at 0, 22, 45 and
      // 67.
      Stage_SetTimingLinePosition(k, static_cast<int32_t>((int64_t{k} * 65536 * step) >> 16) & ~0xFFFF);
    }
  } else if (twoLane) {
    // Without two flagged points the missing line stands at the start.
    for (int k = lines; k < 2; ++k) Stage_SetTimingLinePosition(k, 0);
    lines = 2;
  }
  Stage_SetTimingLineCount(lines);
  // An open route finishes on its last line, so five lines give 4 and none gives -1. A closed
  // route finishes back on a line already in the table, and the index is then the line count
  // itself, one past the last entry.
  gsTiming.finishIndex = static_cast<int8_t>(challenge || twoLane ? lines : lines - 1);
}

int Stage_GetFinishLineIndex() { return gsTiming.finishIndex; }
int RaceClock_IsClosedRoute() { return gsTiming.closedRoute; }

// Wraps from 0 to the last point only on a closed route; on an open one point 0 is its own
// predecessor.
int RaceClock_PrevRoutePoint(int p) {
  if (p != 0) return p - 1;
  return gsTiming.closedRoute && Race_GetRoutePointCount() > 0 ? Race_GetRoutePointCount() - 1 : 0;
}

// On an open route the result can be the point count, one past the last counted point, so callers
// must check it before using it as an index.
int RaceClock_NextRoutePoint(int p) {
  return gsTiming.closedRoute && p + 1 == Race_GetRoutePointCount() ? 0 : p + 1;
}

void RaceClock_InitCar(int car, int useNearestPoint) {
  if (!ValidCar(car)) return;
  CarTiming& t = gsTiming.cars[car];
  t.progress = 0;
  t.bestProgress = 0;
  t.linesPassed = 0;
  t.moved = t.lineCrossed = t.routeLapDone = t.lineZeroCrossed = t.finished = 0;
  const int lineCount = Stage_GetTimingLineCount();
  if (!Session_IsChallengeMode() && !Session_IsSuperSpecialStage()) {
    t.routePoint = static_cast<int16_t>(NearestPoint(car));
    t.routeLap = t.lineLap = t.line = t.nextLap = 0;
    t.nextLine = 1;
    t.targetLap = 0;
    t.targetLine = static_cast<int16_t>(lineCount - 1);
    RaceClock_ApplyViewDistance(car, t.routePoint, 1);
    return;
  }
  t.lineLap = t.nextLap = 0;
  if (useNearestPoint) {
    // RaceClock_BeginCarTick walks to the point before the cursor, so the record also starts one
    // point behind; otherwise the first step would already count as movement.
    t.routePoint = static_cast<int16_t>(RaceClock_PrevRoutePoint(NearestPoint(car)));
  } else {
    t.routePoint = gsTiming.savedPoint[car];
    const RouteProgress* row = Stage_GetRouteProgress(car);
    const int next = RaceClock_NextRoutePoint(t.routePoint);
    if (row && Race_GetRoutePointCount() > 0 && next < Stage_GetRouteSearchLength()) {
      // Nearest point and cursor are put one past the saved point, so the next tick's target is
      // the saved point itself and the restored car does not walk. On a closed route of 100
      // points, saved point 99 gives 0.
      Stage_GetRouteProgress(car)->pointIndex = next;
      Stage_GetRouteProgress(car)->pointCursor = static_cast<int16_t>(next);
    }
    t.progress = static_cast<int16_t>(gsTiming.savedProgress[car]);
  }
  // Cars that start before point 0 cross it first; the far lane of the two-lane stage
  // starts after line 1 and finishes on it a lap later.
  bool farLane = false;
  int16_t targetLap = 1;
  if (Session_IsChallengeMode()) {
    targetLap = gsTiming.lapMode ? 1000 : gsTiming.lapTarget;
  } else if (gsTiming.lapMode) {
    targetLap = 1000;
  } else if (GameInfo_IsNetworkGame()) {
    farLane = !(Race_GetCarLane(0) == 0 || GameInfo_GetGameMode() == 10);
  } else {
    farLane = !(car == Race_GetLaneZeroCar() || GameInfo_GetGameMode() == 3);
  }
  if (farLane) {
    t.routeLap = 0;
    t.line = 1;
    t.nextLap = 1;
    t.nextLine = 0;
    t.targetLap = 1;
    t.targetLine = 1;
  } else {
    t.routeLap = -1;
    t.line = 0;
    t.nextLap = 0;
    t.nextLine = gsTiming.lapMode ? 0 : 1;
    t.targetLap = targetLap;
    t.targetLine = 0;
  }
  RaceClock_ApplyViewDistance(car, t.routePoint, 1);
}

// Lines count strictly in order: only the next expected line matches, and only while the walk's
// lap equals the lap it is expected in. Reversing over a line just passed therefore adds nothing,
// and a missed line holds up those after it.
void RaceClock_CheckLine(int car, int p) {
  CarTiming& t = gsTiming.cars[car];
  const int lineCount = Stage_GetTimingLineCount();
  if (t.routeLap != t.nextLap || t.nextLine < 0 || t.nextLine >= lineCount) return;
  if (Stage_GetTimingLinePosition(t.nextLine) != p * 65536) return;
  t.lineCrossed = 1;
  t.lineLap = t.nextLap;
  t.line = t.nextLine;
  if (t.line == 0) t.lineZeroCrossed = 1;
  if (++t.nextLine >= lineCount) {
    t.nextLine = 0;
    ++t.nextLap;
  }
  if (++t.linesPassed > lineCount) t.linesPassed = 1;
  Crossed(car, t);
}

// The lap-mode counterpart of RaceClock_CheckLine. It ignores laps when matching and leaves
// lineLap alone, so on a closed route the target lap of 1000 is not reached and the car keeps
// running.
void RaceClock_CheckLapLine(int car, int p) {
  CarTiming& t = gsTiming.cars[car];
  const int lineCount = Stage_GetTimingLineCount();
  if (t.routeLapDone) {
    // A lap is reported as complete only when the last line was the latest one passed; crossing
    // point 0 from the start or after turning back does not qualify.
    if (t.line == lineCount - 1) t.lineZeroCrossed = 1;
    t.line = 0;
    t.nextLine = 1;
    t.linesPassed = 0;
    t.lineCrossed = 1;
    Crossed(car, t);
    return;
  }
  if (t.nextLine < 0 || t.nextLine >= lineCount || Stage_GetTimingLinePosition(t.nextLine) != p * 65536) return;
  t.lineCrossed = 1;
  t.line = t.nextLine;
  if (++t.nextLine >= lineCount) t.nextLine = 0;
  if (++t.linesPassed >= lineCount) t.linesPassed = 0;
  Crossed(car, t);
}

void RaceClock_MoveCar(int car, int target) {
  if (!ValidCar(car)) return;
  CarTiming& t = gsTiming.cars[car];
  const int start = t.routePoint;
  const int d = target - start;
  if (d == 0) return;
  const bool closed = gsTiming.closedRoute != 0;
  int s;
  if (closed) {
    // Picks the direction on a loop from the index difference: 1 to 49 ahead or more than 50
    // behind means forward, the rest back. With 100 points, going from 98 to 2 gives -96 and walks
    // forward over 99, 0, 1 and 2, while 2 to 98 gives 96 and walks back.
    s = (d >= -50 && d <= 0) || d >= 50 ? -1 : 1;
  } else {
    s = d > 0 ? 1 : -1;
  }
  const int n = Race_GetRoutePointCount();
  int prev = start;
  // At most one full round is walked, so a target outside the counted points cannot loop
  // endlessly.
  for (int step = 0; step < n; ++step) {
    t.progress = static_cast<int16_t>(t.progress + s);
    if (t.progress > static_cast<int>(t.bestProgress)) t.bestProgress = static_cast<uint16_t>(t.progress);
    int next = prev + s;
    if (next < 0) next = n - 1;
    if (next >= n) next = 0;
    // The lap changes before the line check, because a line at point 0 belongs to the new lap and
    // RaceClock_CheckLine compares the two laps.
    if (closed) {
      if (next == 0 && start > 0 && prev == n - 1) {
        t.routeLap = static_cast<int16_t>(t.routeLap + 1 >= 1000 ? 0 : t.routeLap + 1);
        t.routeLapDone = 1;
      }
      if (next > start && prev == 0 && next == n - 1) {
        t.routeLap = static_cast<int16_t>(t.routeLap - 1 < -1 ? -1 : t.routeLap - 1);
        // Dropping the last line passed keeps a car that backs over the start and returns from
        // being credited with a full lap in RaceClock_CheckLapLine.
        if (gsTiming.lapMode) t.line = 0;
      }
    }
    if (gsTiming.lapMode) {
      RaceClock_CheckLapLine(car, next);
    } else {
      RaceClock_CheckLine(car, next);
    }
    // Tested at each point, as a later line in the same walk could overwrite the match. Under race
    // rule 1 reaching the target does not finish the car.
    if (t.lineLap == t.targetLap && t.line == t.targetLine) {
      t.finished = !(Session_AreRaceRulesOn() && Session_GetRaceRule() == 1);
    }
    RaceClock_ApplyViewDistance(car, next, s);
    if (next == target) break;
    prev = next;
  }
  t.routePoint = static_cast<int16_t>(target);
  t.moved = 1;
}

// Points carry the view distances a local racer's view takes on from there: going
// forward the point's own pair, going back the pair of the point behind it.
void RaceClock_ApplyViewDistance(int car, int p, int direction) {
  if (car < 0 || car >= Session_GetLocalRacerCount() || !gpDisplaySettings) return;
  const int count = Race_GetRoutePointCount();
  int index = p;
  if (direction < 0) index = p + 1 >= count ? count - 1 : p + 1;
  RoutePoint point{};
  if (!Stage_ReadRoutePoint(index, &point)) return;
  const int32_t* pair = direction >= 0 ? point.pairA : point.pairB;
  DisplaySettings& d = *gpDisplaySettings;
  // The limit is stored before the requested distance, since the second clamp uses it. A value of
  // zero or less leaves the current setting in place.
  if (pair[1] > 0) {
    d.maximumDrawDistance = pair[1];
    Cam_SetDrawDistance(car, std::min(View_GetScaledDrawDistance(), pair[1]));
  }
  if (pair[0] > 0) {
    d.requestedDrawDistance = pair[0];
    Cam_SetDrawDistance(car, std::min(View_GetScaledDrawDistance(), d.maximumDrawDistance));
  }
}

// The requested view distance scaled by the draw-distance setting: x 0.5 at level 0 up
// to x 5.0 at level 9, rounded; 0 when it does not fit.
int32_t View_GetScaledDrawDistance() {
  if (!gpDisplaySettings) return 0;
  int level = GameInfo_GetDrawDistance();
  if (level > 9) level = 9;
  if (level < 0) level = 0;
  // Widened to 64 bits because the factor reaches 10 before halving. A requested 300.0 at level 3
  // becomes 300.0 x 4 / 2 = 600.0.
  const int64_t scaled = int64_t{gpDisplaySettings->requestedDrawDistance} * (1 + level);
  const int64_t rounded = (scaled + 1) >> 1;
  return rounded > INT32_MAX || rounded < INT32_MIN ? 0 : static_cast<int32_t>(rounded);
}

void RaceClock_BeginCarTick(int car) {
  if (!ValidCar(car)) return;
  CarTiming& t = gsTiming.cars[car];
  // Cleared even for a finished car, so that its last crossing is not seen again in later steps.
  t.moved = t.lineCrossed = t.routeLapDone = t.lineZeroCrossed = 0;
  if (t.finished) return;
  const RouteProgress* row = Stage_GetRouteProgress(car);
  const int cursor = Race_GetRoutePointCount() > 0 ? row->pointCursor : 0;
  RaceClock_MoveCar(car, RaceClock_PrevRoutePoint(cursor));
}

void RaceClock_BeginTick() {
  const int count = Car_GetActiveCount();
  for (int car = 0; car < count && car < kRouteCars; ++car) RaceClock_BeginCarTick(car);
}

void RaceClock_SavePositions(int carCount) {
  for (int car = 0; car < carCount && car < kRouteCars; ++car) {
    gsTiming.savedPoint[car] = static_cast<int16_t>(RaceClock_PrevRoutePoint(NearestPoint(car)));
    // Progress can be negative after reversing; the unsigned store keeps the bits, and
    // RaceClock_InitCar casts them back, so -3 survives as 65533.
    gsTiming.savedProgress[car] = static_cast<uint16_t>(gsTiming.cars[car].progress);
  }
}

int RaceClock_GetLap(int car) { return ValidCar(car) ? gsTiming.cars[car].routeLap : 0; }
int RaceClock_GetRoutePoint(int car) { return ValidCar(car) ? gsTiming.cars[car].routePoint : 0; }
// This is the lap of the last line passed, which can lag behind the walk's own lap from
// RaceClock_GetLap and stays at 0 in lap mode.
int RaceClock_GetLapsDone(int car) { return ValidCar(car) ? gsTiming.cars[car].lineLap : 0; }
int RaceClock_StartLineCrossedNow(int car) { return ValidCar(car) ? gsTiming.cars[car].lineZeroCrossed : 0; }
int RaceClock_HasFinished(int car) { return ValidCar(car) ? gsTiming.cars[car].finished : 0; }

CarTiming* RaceClock_GetTiming(int car) { return ValidCar(car) ? &gsTiming.cars[car] : nullptr; }
int RaceClock_GetProgress(int car) { return ValidCar(car) ? gsTiming.cars[car].progress : 0; }
void RaceClock_SetLineObserver(void (*observer)(int car, int line, int lineLap)) { gsTiming.observer = observer; }
