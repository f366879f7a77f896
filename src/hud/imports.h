// What the in-race display asks of the layers above it, filled by the top.
#pragma once

struct HudImports {
  // The race session's rebuild (top): whether the race was rebuilt for the next heat,
  // asking for a rebuild, and forgetting that it happened.
  int (*raceRebuilt)();
  void (*requestRaceRestart)();
  void (*clearRaceRebuilt)();
};

extern HudImports gsHudImports;
