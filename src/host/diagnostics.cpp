/*
 * Measures where each frame's time goes and writes it as CSV when the program ends.
 * Host_StartProfile installs the timing observer in gpFrameObserver; its begin hooks store a start
 * time and its end hooks add the difference to the current frame's record. OnFrameBegin clears
 * that record and OnFrameEnd stores it, so ticks and presents count only between the two.
 * Host_FinishProfile removes the observer and writes the rows.
 */
#include "host/diagnostics.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/gamefile.h"

Diagnostics::Observer* gpFrameObserver = nullptr;

namespace {
Diagnostics::TimingObserver gsTimingObserver;
std::string gsProfilePath;
bool gbProfiling = false;
}  // namespace

namespace Diagnostics {

Observer::~Observer() = default;
void Observer::OnTickBegin(uint8_t) {}
void Observer::OnSimulationStep() {}
void Observer::OnTickEnd() {}
void Observer::OnFrameBegin() {}
void Observer::OnFrameEnd() {}
void Observer::OnPresentBegin() {}
void Observer::OnPresentEnd() {}

TimingObserver::TimingObserver(ClockNs clock) : clock_(clock) {}
TimingObserver::~TimingObserver() = default;

uint64_t TimingObserver::Now() const { return clock_ ? clock_() : SDL_GetTicksNS(); }

void TimingObserver::OnFrameBegin() {
  const uint64_t now = Now();
  frameStartNs_ = now;
  current_ = TimingRecord{};
  // A previous start of 0 means no frame has begun yet, so the first interval stays 0.
  if (previousFrameStartNs_ != 0) current_.interval_ns = now - previousFrameStartNs_;
  previousFrameStartNs_ = now;
}

void TimingObserver::OnFrameEnd() {
  current_.work_ns = Now() - frameStartNs_;
  // Past the cap the file covers the first frames only.
  if (records_.size() < kMaxRecords) records_.push_back(current_);
}

void TimingObserver::OnTickBegin(uint8_t) { tickStartNs_ = Now(); }

void TimingObserver::OnTickEnd() {
  // Adds up, as a frame may run several ticks: two of 2 ms and 3 ms give tick_ns 5000000 and
  // tick_count 2.
  current_.tick_ns += Now() - tickStartNs_;
  current_.tick_count += 1;
}

void TimingObserver::OnPresentBegin() { presentStartNs_ = Now(); }

void TimingObserver::OnPresentEnd() { current_.present_ns += Now() - presentStartNs_; }

bool TimingObserver::WriteCsv(const char* path) const {
  if (!path) return false;
  FILE* file = Host_OpenFileUtf8(path, "wb");
  if (!file) return false;
  std::fputs("frame,interval_ns,work_ns,tick_ns,present_ns,tick_count\n", file);
  for (size_t i = 0; i < records_.size(); ++i) {
    const TimingRecord& r = records_[i];
    std::fprintf(file, "%zu,%llu,%llu,%llu,%llu,%u\n", i, static_cast<unsigned long long>(r.interval_ns),
                 static_cast<unsigned long long>(r.work_ns), static_cast<unsigned long long>(r.tick_ns),
                 static_cast<unsigned long long>(r.present_ns), static_cast<unsigned>(r.tick_count));
  }
  // The error flag must be read before fclose ends the stream. The close is checked as well,
  // because it writes out what is still buffered and can fail there.
  const bool streamOk = std::ferror(file) == 0;
  const bool closeOk = std::fclose(file) == 0;
  return streamOk && closeOk;
}

}  // namespace Diagnostics

void Host_StartProfile() {
  // An observer already watching (this profile or another) keeps its place and path.
  if (gpFrameObserver) return;
  const char* path = std::getenv("SKARVOLD_PROFILE");
  if (!path || !*path) {
    gbProfiling = false;
    gsProfilePath.clear();
    return;
  }
  gsProfilePath = path;
  gbProfiling = true;
  gpFrameObserver = &gsTimingObserver;
  std::fprintf(stderr, "CPU profile enabled: %s (up to %zu frames)\n", gsProfilePath.c_str(),
               Diagnostics::TimingObserver::kMaxRecords);
}

void Host_FinishProfile() {
  // Tests the flag, not the pointer: an observer installed by someone else leaves gbProfiling
  // false and stays in place.
  if (!gbProfiling) return;
  gpFrameObserver = nullptr;
  const bool saved = gsTimingObserver.WriteCsv(gsProfilePath.c_str());
  std::fprintf(stderr, "CPU profile %s: %s\n", saved ? "saved" : "FAILED", gsProfilePath.c_str());
  gsProfilePath.clear();
  gbProfiling = false;
}
