// The in-race display's import table with its defaults.
#include "hud/imports.h"

namespace {
int NotRebuilt() { return 0; }
void Nothing() {}
}  // namespace

HudImports gsHudImports = {
    .raceRebuilt = NotRebuilt,
    .requestRaceRestart = Nothing,
    .clearRaceRebuilt = Nothing,
};
