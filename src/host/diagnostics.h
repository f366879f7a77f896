// Timing observers: hooks around each game frame, fixed step and present, and the
// CPU profile written from them when SKARVOLD_PROFILE names a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Diagnostics {

// Every hook is empty here; callers test gpFrameObserver before calling one.
class Observer {
 public:
  virtual ~Observer();
  virtual void OnTickBegin(uint8_t raceMode);
  virtual void OnSimulationStep();
  virtual void OnTickEnd();
  virtual void OnFrameBegin();
  virtual void OnFrameEnd();
  virtual void OnPresentBegin();
  virtual void OnPresentEnd();
};

struct TimingRecord {
  uint64_t interval_ns;  // previous frame start to this frame start (0 for the first)
  uint64_t work_ns;      // frame start to frame end, ticks and presents included
  uint64_t tick_ns;      // sum of this frame's fixed steps
  uint64_t present_ns;   // sum of this frame's presents
  uint32_t tick_count;
};

// Nanosecond clock; SDL_GetTicksNS unless a test gives its own.
using ClockNs = uint64_t (*)();

class TimingObserver : public Observer {
 public:
  static constexpr size_t kMaxRecords = 1000000;

  explicit TimingObserver(ClockNs clock = nullptr);
  ~TimingObserver() override;
  void OnTickBegin(uint8_t raceMode) override;
  void OnTickEnd() override;
  void OnFrameBegin() override;
  void OnFrameEnd() override;
  void OnPresentBegin() override;
  void OnPresentEnd() override;

  // Header and one row per stored frame; false when the file could not be written.
  bool WriteCsv(const char* path) const;
  const std::vector<TimingRecord>& Records() const { return records_; }

 private:
  uint64_t Now() const;

  uint64_t frameStartNs_ = 0;
  uint64_t previousFrameStartNs_ = 0;
  uint64_t tickStartNs_ = 0;
  uint64_t presentStartNs_ = 0;
  TimingRecord current_{};
  std::vector<TimingRecord> records_;
  ClockNs clock_;
};

}  // namespace Diagnostics

// The installed observer, null unless profiling.
extern Diagnostics::Observer* gpFrameObserver;

// Called after a successful start-up, before the main loop: installs the timing
// observer when SKARVOLD_PROFILE names a file.
void Host_StartProfile();
// Called after the main loop: removes the observer and writes the profile, if any.
void Host_FinishProfile();
