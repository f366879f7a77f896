// What the network's lower layer asks of the layers above it: the message pump (which
// acts on the race and the stage menus) and the race clock's timing-line times.
#pragma once

#include <cstdint>

struct NetLinkImports {
  void (*pumpMessages)() = [] {};
  int (*lineTime)(int car, int line) = [](int, int) { return 0; };
  int (*finishedMode)() = [] { return 0; };            // the local race has passed its finish
  uint32_t (*localFinishTime)() = []() -> uint32_t { return 0; };
};
extern NetLinkImports gsNetLinkImports;
extern const NetLinkImports kNetLinkImportsDefault;  // what the table holds until the top fills it
