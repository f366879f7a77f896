// What the race calls above itself. The game's top fills the table at start-up; the
// defaults do nothing, so the race's tests run without the game.
#pragma once

struct RaceImports {
  void (*invalidateRaceSetup)();  // leaving the race: the next one sets its session up anew
};

extern RaceImports gsRaceImports;
