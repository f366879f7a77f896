#include "host/clock.h"

#include <SDL3/SDL.h>

#include <atomic>
#include <ctime>

#include "core/cleanup.h"
namespace {

const TimeSource* gpTimeOverride = nullptr;

struct HostClock {
  uint32_t frameTime;  // 0 until the first frame is presented
  uint32_t gameClockStarted;
  uint32_t gameClockPrevious;
  uint32_t gameClockAccumulated;
  uint32_t gameClockHighest;
};
HostClock gsHostClock{};

uint32_t Ticks32() {
  return gpTimeOverride ? gpTimeOverride->ticks() : static_cast<uint32_t>(SDL_GetTicks());
}

}  // namespace

namespace {

// The frame clock: milliseconds that move on only by whole passes of the main loop and by
// the waits the program asks for. Atomic: the audio thread may read the ticks too.
std::atomic<uint64_t> gnFrameClockMs{0};
uint32_t FrameClockTicks() { return static_cast<uint32_t>(gnFrameClockMs.load(std::memory_order_relaxed)); }
void FrameClockDelay(uint32_t ms) { gnFrameClockMs.fetch_add(ms, std::memory_order_relaxed); }
double FrameClockPrecise() { return static_cast<double>(gnFrameClockMs.load(std::memory_order_relaxed)); }
TimeSource gsFrameClock{FrameClockTicks, FrameClockDelay, 0, FrameClockPrecise};

}  // namespace

void Host_StartFrameClock() {
  gnFrameClockMs.store(SDL_GetTicks(), std::memory_order_relaxed);
  gsFrameClock.wallClock = static_cast<uint32_t>(std::time(nullptr));
  Host_SetTimeSource(&gsFrameClock);
}

bool Host_IsFrameClockOn() { return gpTimeOverride == &gsFrameClock; }

void Host_AdvanceFrameClock(uint32_t ms) {
  if (Host_IsFrameClockOn()) FrameClockDelay(ms);
}

uint64_t Host_GetTicks() { return gpTimeOverride ? gpTimeOverride->ticks() : SDL_GetTicks(); }

double Host_GetTicksPrecise() {
  if (!gpTimeOverride) return static_cast<double>(SDL_GetTicksNS()) / 1000000.0;
  if (gpTimeOverride->precise) return gpTimeOverride->precise();
  return static_cast<double>(gpTimeOverride->ticks());
}

int64_t Host_GetWallClock() {
  if (gpTimeOverride) return gpTimeOverride->wallClock;
  return static_cast<int64_t>(std::time(nullptr));
}

void Host_Delay(uint32_t ms) {
  if (gpTimeOverride) {
    if (gpTimeOverride->delay) gpTimeOverride->delay(ms);
    return;
  }
  SDL_Delay(ms);
}

void Host_SetTimeSource(const TimeSource* source) {
  // A table without a ticks function could not answer anything.
  gpTimeOverride = (source && source->ticks) ? source : nullptr;
}

uint32_t Host_UpdateFrameTime() {
  gsHostClock.frameTime = Ticks32();
  return gsHostClock.frameTime;
}

uint32_t Host_GetFrameTime() { return gsHostClock.frameTime; }

uint32_t Host_GetGameClock() {
  HostClock& c = gsHostClock;
  const uint32_t h = c.frameTime / 10;
  if (!c.gameClockStarted) {
    c.gameClockPrevious = h;
    c.gameClockAccumulated = 0;
    c.gameClockHighest = 0;
    c.gameClockStarted = 1;
    Cleanup_Push(Host_ResetGameClock);
  }
  if (h == c.gameClockPrevious) return c.gameClockAccumulated;
  // A timestamp that went back (another time source) adds nothing; added as an
  // unsigned difference it would leap the clock forward by days.
  if (h > c.gameClockPrevious) c.gameClockAccumulated += h - c.gameClockPrevious;
  if (c.gameClockAccumulated < c.gameClockHighest) {
    c.gameClockAccumulated = c.gameClockHighest;
  } else {
    c.gameClockHighest = c.gameClockAccumulated;
  }
  c.gameClockPrevious = h;
  return c.gameClockAccumulated;
}

int Host_ResetGameClock() {
  gsHostClock.gameClockStarted = 0;
  return 1;
}

int32_t Host_StepAccumulator(StepAccumulator* acc, uint32_t stepsPerSecond, int32_t maxSteps) {
  if (!acc) return 0;
  const uint32_t now = Ticks32();
  const uint32_t delta = now - acc->lastTick;
  acc->lastTick = now;
  if (!acc->started || delta >= 251) {
    acc->remainder = 0;
    acc->started = 1;
    return 1;
  }
  const uint32_t v = delta * stepsPerSecond + acc->remainder;
  const int32_t steps = static_cast<int32_t>(v / 1000);
  acc->remainder = v % 1000;
  return steps < maxSteps ? steps : maxSteps;
}
