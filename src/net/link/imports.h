// What the network's lower layer asks of the layers above it: the message pump (which
// acts on the race and the stage menus) and the race clock's timing-line times.
#pragma once

#include <cstdint>

struct CarState;

struct NetLinkImports {
  void (*pumpMessages)() = [] {};
  int (*lineTime)(int car, int line) = [](int, int) { return 0; };
  int (*finishedMode)() = [] { return 0; };            // the local race has passed its finish
  uint32_t (*localFinishTime)() = []() -> uint32_t { return 0; };
  // Car-state sync: what the race knows of a car, and the send of a packed state.
  uint32_t (*stepCount)() = []() -> uint32_t { return 0; };  // the race's step count
  int (*routePoint)(int car) = [](int) { return 0; };
  int32_t (*segmentFraction)(const CarState* car) = [](const CarState*) { return 0; };  // 16.16
  int (*lap)(int car) = [](int) { return 0; };
  // On the two-lane loop: a standings row's lap and route point moved on half a lap when
  // its car started on the far lane (entry -2: this machine's car).
  void (*shiftHalfLap)(int entry, int32_t* lap, int32_t* routePoint) = [](int, int32_t*, int32_t*) {};
  void (*sendCarState)(const uint8_t state[30]) = [](const uint8_t*) {};  // unreliable, to all
};
extern NetLinkImports gsNetLinkImports;
extern const NetLinkImports kNetLinkImportsDefault;  // what the table holds until the top fills it
