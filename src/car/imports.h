// What the car simulation calls above itself: whether a fade covers a player's view and
// the race's car count. What the car did (sparks, impacts, glass, resets, recovery fades)
// it writes to car/car_events.h instead; the stage's start places, route and object
// tables are handed down to it. The game's top fills the table at start-up; the defaults
// are the race's least forms, so the car's tests run without the game.
#pragma once

struct CarImports {
  int (*fadeIsCovering)(int slot);  // 1 while a fade hides the slot's view
  int (*carCountWithGhost)();       // the race's cars with its ghost car
  void (*snapCameras)(int slot);    // a local racer's view follows its placed car
};

extern CarImports gsCarImports;
extern const CarImports kCarImportsDefault;  // what the table holds until the top fills it
