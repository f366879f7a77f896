// An optional observer of the per-step pipeline: every stage reports its start and
// then the cars it runs over, in the order it takes them. Tests and diagnostics
// install a sink; without one a report costs a test of one pointer.
#pragma once

#include <cstdint>

inline constexpr int kCarTraceBegin = -1;
// car is kCarTraceBegin when the stage starts.
using CarTraceSink = void (*)(const char* stage, int car, void* user);

struct CarTrace {
  CarTraceSink sink;
  void* user;
};
extern CarTrace gsCarTrace;

void CarTrace_SetSink(CarTraceSink sink, void* user);

inline void CarTrace_Car(const char* stage, int car) {
  if (gsCarTrace.sink) gsCarTrace.sink(stage, car, gsCarTrace.user);
}
inline void CarTrace_Stage(const char* stage) { CarTrace_Car(stage, kCarTraceBegin); }
// A whole-list call, its cars in list order.
inline void CarTrace_List(const char* stage, const int16_t* list, int count) {
  if (!gsCarTrace.sink) return;
  gsCarTrace.sink(stage, kCarTraceBegin, gsCarTrace.user);
  for (int i = 0; i < count; ++i) gsCarTrace.sink(stage, list[i], gsCarTrace.user);
}
