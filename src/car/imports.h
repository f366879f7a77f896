// What the car simulation calls above itself: the race's car count and the sparks of an
// impact. What else the car did (impacts, glass, resets, recovery fades) it writes to
// car/car_events.h instead; the stage's start places, route and object
// tables are handed down to it. The game's top fills the table at start-up; the defaults
// are the race's least forms, so the car's tests run without the game.
#pragma once

#include <cstdint>

#include "core/fxmath.h"

struct CarState;

// A car's collision box as the car-pair pass built it this step: half lengths along the
// two horizontal axes, the top and bottom as world heights, and the car's position.
struct CarBoxExtent {
  int32_t halfLength, halfWidth;
  int32_t top, bottom;
  FxVector heading, side;
  FxVector centre;
};

struct CarImports {
  int (*carCountWithGhost)();  // the race's cars with its ghost car
  // The glowing projectiles that strike the car this step push it (the runs that have
  // them); called for every listed car once its box is built.
  void (*hitCarWithProjectiles)(CarState* car, const CarBoxExtent* box);
  // The body dirt (fx) when a car's files load: its counters and texture for the car
  // index and layout, then one region per rectangle {x, y, width, height}.
  void (*resetDirt)(const void* unused, int car, int layout);
  void (*addDirtRegion)(const int16_t* rect);
  // Sparks (and chips of the paint) thrown by an impact: strength, a point relative to the
  // car, the car, a frame of three axes, the amount and the paint chance (16.16). Called
  // at the impact, inside the step, so its draws on the generator fall where they belong.
  void (*emitSparks)(int32_t strength, const FxVector* point, CarState* car, const FxVector axes[3], int32_t amount,
                     int32_t paintChance);
};

extern CarImports gsCarImports;
extern const CarImports kCarImportsDefault;  // what the table holds until the top fills it
