// What the car simulation calls above itself: the stage's start places and route
// progress, the covering fade, the stage's object tables. What the car did (sparks,
// impacts, glass, resets, recovery fades) it writes to car/car_events.h instead. The
// game's top fills the table at start-up; the defaults are the race's least forms
// (nothing recorded, every car at the origin), so the car's tests run without the game.
#pragma once

#include <cstdint>

struct CarState;
struct CollisionShape;
struct FxVector;
struct StageObject;

struct CarImports {
  void (*stageStartPosition)(FxVector* out, int car);
  const int16_t* (*stageStartAngles)();        // three angles, 4096 per turn
  void (*resetCarRouteProgress)(int car);
  void (*resetPlayerStageValues)(int resetFlag, int damageMode, int localRacerCount);
  int (*fadeIsCovering)(int slot);             // 1 while a fade hides the slot's view
  // Car creation's question of the race.
  int (*carCountWithGhost)();                  // the race's cars with its ghost car
  // The collisions' questions of the race: the stage's object tables (entries are the
  // tables' own records, passed back as they came) and whether cars collide.
  int (*carCollisionsOn)();                    // 1 when cars collide with each other in this game
  void* const* (*cellObjects)(int cell, int knockable, int* count);  // null with count 0: none
  StageObject* (*entryObject)(const void* entry);
  const CollisionShape* (*entryShape)(const void* entry);
  int (*objectStands)(const void* entry, int car);             // 1 while it stands for the car
  void (*setObjectStanding)(void* entry, int car, int on);
  void (*objectPosition)(FxVector* out, const void* entry);    // 1000.0 higher while lowered
  void (*standObjectForAll)(void* entry);                      // every car slot 0-7
  // The recovery's route queries (all answer 0 without a route).
  int (*routePointCount)();
  int (*routeIsLoop)();
  int (*carRoutePoint)(const CarState* car);  // the point the car has reached
  void (*routePoint)(int index, FxVector* out);
  int (*routePointFlags)(int index);
  void (*routeDirection)(FxVector* out, int index);  // horizontal unit vector
  void (*noteCarPlaced)(int car);
  void (*snapCameras)(int slot);  // a local racer's view follows its placed car
};

extern CarImports gsCarImports;
