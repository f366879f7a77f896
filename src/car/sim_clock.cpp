// The fixed-step clock: how many steps each car owes this frame and how far the
// frame lies past its nearest whole step. Counts are rounded positions on one grid
// that starts with the program's first count, so no fraction of a step is lost
// between frames; only steps beyond five in one frame are.
#include "car/car_lists.h"
#include "core/fxround.h"
#include "host/clock.h"
#include "render/render.h"

SimConstants gsSimConstants = {65536.0f, 65547, -0.009947183943243459, 65525, 65536, 0.001f};
int32_t gnFrameFactor = 65525;
int32_t gnFrameFactorInverse = 65547;

namespace {

constexpr int kMaxStepsPerFrame = 5;

uint32_t gnSimClockStart = 0;
uint32_t gnSimClockNow = 0;
uint32_t gnSimClockPrev = 0;
bool gbSimClockStarted = false;

// Steps a frame counted but did not run, by car: a mode that ends between two steps of a
// frame hands them to the next frame, so each step runs in the mode its moment belongs to.
constexpr int kOwedCars = 64;
uint8_t gaOwedSteps[kOwedCars] = {};

// Whole steps since the clock started at the car's rate, as a single, rounded once per product.
float StepPosition(uint32_t sinceStart, float rate) {
  const float seconds = Fx_SingleMul(static_cast<double>(sinceStart), gsSimConstants.msToSeconds);
  return Fx_MulF(seconds, rate);
}

bool ValidCar(int index) { return index >= 0 && index < gnCarStateCount; }

}  // namespace

int32_t SimClock_CountSteps(int32_t* fraction, int resync) {
  const uint32_t now = Host_GetFrameTime();
  if (!gbSimClockStarted) {
    gbSimClockStarted = true;
    gnSimClockStart = gnSimClockPrev = now;
  }
  gnSimClockNow = now;
  if (resync) gnSimClockPrev = gnSimClockNow;

  int32_t most = 0;
  const CarState* first = ValidCar(0) ? Car_Get(0) : nullptr;
  for (int i = 0; i < gnActiveCarCount; ++i) {
    const int index = gaActiveCars[i];
    if (!ValidCar(index)) continue;
    CarState* car = Car_Get(index);
    if (index != 0 && first && car->stepRate == first->stepRate) {
      car->renderFraction = first->renderFraction;
      car->pendingSteps = first->pendingSteps;
    } else {
      const float a = StepPosition(gnSimClockPrev - gnSimClockStart, car->stepRate);
      const float b = StepPosition(gnSimClockNow - gnSimClockStart, car->stepRate);
      const int64_t na = Fx_RoundToInt(a);
      const int64_t nb = Fx_RoundToInt(b);
      // b - nb is exact: both lie within half a step of each other.
      car->renderFraction = static_cast<int32_t>(Fx_RoundToInt((static_cast<double>(b) - static_cast<double>(nb)) * 65536.0));
      // A clock that went back owes nothing; a byte of -1 would read as 255 steps.
      const int64_t due = nb - na < 0 ? 0 : nb - na;
      car->pendingSteps = static_cast<uint8_t>(due < kMaxStepsPerFrame ? due : kMaxStepsPerFrame);
    }
  }
  // Owed steps only once every car has this frame's count: a car that copies car 0's
  // count would take car 0's owed steps on top of its own.
  for (int i = 0; i < gnActiveCarCount; ++i) {
    const int index = gaActiveCars[i];
    if (!ValidCar(index)) continue;
    CarState* car = Car_Get(index);
    if (index < kOwedCars) {
      car->pendingSteps = static_cast<uint8_t>(car->pendingSteps + gaOwedSteps[index]);
      gaOwedSteps[index] = 0;
    }
    if (car->pendingSteps > most) most = car->pendingSteps;
  }
  if (fraction) *fraction = first ? first->renderFraction : 0;
  gnSimClockPrev = gnSimClockNow;
  return most;
}

void SimClock_ConsumeStep(const int16_t* list, int count) {
  for (int i = 0; i < count; ++i) {
    if (!ValidCar(list[i])) continue;
    CarState* car = Car_Get(list[i]);
    if (car->pendingSteps > 0) --car->pendingSteps;
  }
}

void SimClock_OweRest(const int16_t* list, int count) {
  for (int i = 0; i < count; ++i) {
    if (!ValidCar(list[i]) || list[i] >= kOwedCars) continue;
    CarState* car = Car_Get(list[i]);
    const int owed = gaOwedSteps[list[i]] + car->pendingSteps;
    gaOwedSteps[list[i]] = static_cast<uint8_t>(owed < kMaxStepsPerFrame ? owed : kMaxStepsPerFrame);
    car->pendingSteps = 0;
  }
}

void SimClock_ForgetOwed() {
  for (uint8_t& owed : gaOwedSteps) owed = 0;
}

void SimClock_SetRate(int32_t rate) {
  int32_t factor = static_cast<int32_t>((static_cast<int64_t>(rate) * 2621) >> 16);
  if (factor < 39321) factor = 39321;
  gsSimConstants.rateFactor = factor;
  gsSimConstants.stepDt = static_cast<int32_t>((uint64_t{1} << 32) / static_cast<uint64_t>(factor));
  Render_SetStepLength(gsSimConstants.stepDt);
}

void SimClock_SetFrameFactor(int32_t fps) {
  const int32_t factor = fps > 983215 ? static_cast<int32_t>((static_cast<int64_t>(fps) * 2621) >> 16) : 39321;
  gnFrameFactor = factor;
  gnFrameFactorInverse = static_cast<int32_t>((int64_t{1} << 32) / factor);
}

void SimClock_TrackFrameRate() {
  SimClock_SetFrameFactor(static_cast<int32_t>(Fx_RoundToInt(Fx_MulF(Render_GetFps(), 65536.0f))));
}

bool SimClock_GetStartTime(uint32_t* start) {
  if (start) *start = gnSimClockStart;
  return gbSimClockStarted;
}
