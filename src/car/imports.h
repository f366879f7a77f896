// What the car simulation calls above itself: the stage's start places and route
// progress, sparks, dirt, weather and fades. The
// game's top fills the table at start-up; the defaults are the race's least forms
// (nothing recorded, every car at the origin), so the car's tests run without the game.
#pragma once

#include <cstdint>

struct CarState;
struct CollisionShape;
struct FxVector;
struct SceneNode;
struct StageObject;

struct CarImports {
  void (*stageStartPosition)(FxVector* out, int car);
  const int16_t* (*stageStartAngles)();        // three angles, 4096 per turn
  void (*resetCarRouteProgress)(int car);
  void (*resetPlayerStageValues)(int resetFlag, int damageMode, int localRacerCount);
  void (*emitSparks)(int32_t strength, const FxVector* point, CarState* car, const FxVector axes[3], int32_t amount,
                     int32_t kind);
  void (*resetDirtRegions)();
  void (*killParticles)();
  int32_t (*weatherCarLevel)(const CarState* car);
  // Fade of a player's view out and back in, calling midpoint when dark.
  void (*fadeOutIn)(int slot, void (*midpoint)(int slot), int drawList, int hold, uint32_t colour, int restart);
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

// What the damage model calls above itself: sounds, force feedback, glass and lamp
// looks, and the weather's wind. The defaults do nothing (no sound, no wind).
struct DamageImports {
  int32_t (*gameTime)();  // game clock, hundredths
  void (*collisionSound)(int slot, int32_t strength);
  void (*rollOrLandSound)(int slot, int32_t strength, int landing);
  void (*glassBreakSound)(int slot, int kind);
  void (*glassBreakEffect)(CarState* car, int effectId);
  void (*glassState)(int slot, int item, int state);  // 0 intact, 1 cracked, 2 broken
  void (*resetLamps)(int slot);
  void (*ffbRecordImpact)(CarState* car, const FxVector* velocity, int directional);
  // Weather of the views (at most 2): each one's precipitation intensity (16.16) and
  // kind (2 snow); returns the view count.
  int (*weatherViews)(int32_t intensity[2], int32_t kind[2]);
  void (*weatherWind)(int32_t* speed, FxVector* direction);  // 16.16 speed, unit direction
  SceneNode* (*raceSceneRoot)();                            // null outside a race
  void (*serviceGlassState)(int item, int state);           // the service area's car model
};

extern DamageImports gsDamageImports;
