// What the car simulation calls above itself: the race's car count. What the car did (sparks, impacts, glass, resets, recovery fades)
// it writes to car/car_events.h instead; the stage's start places, route and object
// tables are handed down to it. The game's top fills the table at start-up; the defaults
// are the race's least forms, so the car's tests run without the game.
#pragma once

struct CarImports {
  int (*carCountWithGhost)();  // the race's cars with its ghost car
};

extern CarImports gsCarImports;
extern const CarImports kCarImportsDefault;  // what the table holds until the top fills it
