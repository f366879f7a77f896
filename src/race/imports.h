// What the race calls above itself. The game's top fills the table at start-up; the
// defaults do nothing, so the race's tests run without the game.
#pragma once

#include <cstdint>

struct FxVector;
struct FxMatrix;
struct SceneNode;

struct RaceImports {
  void (*invalidateRaceSetup)();  // leaving the race: the next one sets its session up anew
  void (*showLoadingBar)(int percent);  // draws and presents the loading screen at once
  int (*textureSizeFits)(int size);     // 1 when square textures of the size can be made
  int (*hasCompressedTextures)();       // 1 when the device takes compressed textures
  int (*turnPlayer)();                  // the player whose turn it is in take turns, else 0
  // The sky's palettes for the stage's start and end times from the 48 horizon entries
  // (null and 0 for an absent one); each out value a 78-byte palette or null.
  void (*selectHorizons)(int startTime, int endTime, const uint8_t* const* images, const uint32_t* sizes,
                         const uint8_t** start, const uint8_t** end);
  void (*settleHorizonWeather)();  // adjusts both palettes for the stage's weather
  // The cars of the race: the session's arrangement (2, 3 knockout heats, 4 take turns)
  // and the network roster's entries 0-6 (the other machines' players).
  int (*arrangement)();
  int (*rosterActive)(int entry);
  int (*rosterIdCount)();                     // players with an id in the network game
  int (*rosterCarModel)(int entry);           // the car id the entry drives
  void (*rosterSetCarIndex)(int entry, int car);
  void (*buildObjectTables)();  // the stage objects' collision tables, once the grid is built
  // The HUD's split timing: reset for a stage (keep: the session's best stays), one
  // race step of a local player (frozen before the start) and its sounds and textures,
  // once the stage's texture archive is open.
  void (*hudResetForStage)(int keep);
  void (*hudUpdatePlayer)(int player, int frozen);
  void (*hudLoadStageResources)();
  // Effects: the view's precipitation intensity (and particles wanted), one particle of a
  // type, the race-start set-up, the particles' step and their placement for the frame.
  void (*setWeatherIntensity)(int32_t intensity, int view);
  void (*emitParticle)(int32_t type, const FxVector* position, const FxVector* velocity, int32_t groundHeight,
                       const FxMatrix* parent, const uint8_t* colour, uint8_t shade, void* user, uint8_t viewMask);
  void (*initRaceEffects)();
  void (*updateParticles)(SceneNode* camera);
  void (*interpolateParticles)(int32_t fraction);
  // Take turns and the way back from the results.
  void (*resetTurnPlayer)();
  void (*advanceTurnPlayer)(int rebuild);
  void (*setReturnToMenus)(int value);
  // Screen fades (hud): one step of a car slot's fade, its drawn alpha for the frame, and
  // every fade stopped at a stage load.
  void (*fadeAdvance)(int slot, int respectHold);
  void (*fadeInterpolate)(int slot, int32_t fraction, int respectHold);
  void (*fadeResetAll)();
  // The knockout bracket (hud): the current heat's racers and controllers, its result,
  // whether the tournament is over (then the front end is set).
  void (*knockoutSetUpHeat)();
  void (*knockoutRecordHeat)();
  int (*knockoutLeaveIfOver)();
  // The network game's state record of a car placed at the start.
  void (*netCarResetState)(int car);
};

extern RaceImports gsRaceImports;
