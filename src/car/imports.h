// What the car simulation calls above itself: recordings, network cars, sparks, dirt,
// weather, fades and the pause menu. The game's top fills the table at start-up; the
// defaults are the race's least forms (nothing recorded), so the car's tests run
// without the game.
#pragma once

#include <cstdint>

struct CarState;
struct FxVector;
struct SceneNode;
struct ReplayFileHeader;

struct CarImports {
  ReplayFileHeader* (*replaySlot)(int slot);   // recording slot 0-7; null when none
  int (*replayActive)(int slot);               // 1 when the slot's car is driven by it
  void (*replayRecordControls)();              // around the physics of one step
  void (*replayPlayControls)();
  void (*replayPlayPositions)();
  void (*replayRecordPositions)();
  int (*consumeClockResync)();                 // 1 once after demo playback started
  int (*raceSessionState)();                   // state of the race session's first slot
  int (*rosterActive)(int entry);              // network roster
  int (*rosterCarIndex)(int entry);
  void (*netPumpMessages)();
  void (*netUpdateRemoteCars)(CarState* cars, const int16_t* list, int count);
  void (*netSnapshotLocalCars)(CarState* cars, const int16_t* list, int count);
  void (*netSendCarStates)(CarState* cars, const int16_t* list, int count);
  void (*emitSparks)(int32_t strength, const FxVector* point, CarState* car, const FxVector axes[3], int32_t amount,
                     int32_t kind);
  void (*resetDirtRegions)();
  void (*killParticles)();
  int32_t (*weatherCarLevel)(const CarState* car);
  // Fade of a player's view out and back in, calling midpoint when dark.
  void (*fadeOutIn)(int slot, void (*midpoint)(int slot), int drawList, int hold, uint32_t colour, int restart);
  int (*fadeIsCovering)(int slot);             // 1 while a fade hides the slot's view
  int (*pauseMenuWasOpened)();
  void (*pauseMenuClearWasOpened)();
  // Car creation's questions of the race session.
  int (*carCountWithGhost)();                  // the race's cars with its ghost car
  int (*ghostPlayer)();                        // player whose run the ghost replays; -1 none
  int (*turnPlayer)();                         // first player of this turn (0 unless taking turns)
  int (*takeTurns)();                          // 1 when the players take turns at one car
  const uint8_t* (*stageDefaultSetup)();       // 7 bytes
  // The controls' questions of the race.
  int (*pauseMenuOpen)();
  void (*aiDriveCar)(int listPosition);        // the computer driver fills the car's controls
  int (*raceMode)(int slot);                   // race state of the player's machine slot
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
