// What the race calls above itself. The game's top fills the table at start-up; the
// defaults do nothing, so the race's tests run without the game.
#pragma once

#include <cstdint>

struct CarEvent;
struct FxVector;
struct FxMatrix;
struct SceneNode;

struct RaceImports {
  void (*showLoadingBar)(int percent);  // draws and presents the loading screen at once
  int (*textureSizeFits)(int size);     // 1 when square textures of the size can be made
  int (*hasCompressedTextures)();       // 1 when the device takes compressed textures
  // The sky's palettes for the stage's start and end times from the 48 horizon entries
  // (null and 0 for an absent one); each out value a 78-byte palette or null.
  void (*selectHorizons)(int startTime, int endTime, const uint8_t* const* images, const uint32_t* sizes,
                         const uint8_t** start, const uint8_t** end);
  void (*settleHorizonWeather)();  // adjusts both palettes for the stage's weather
  // The HUD's split timing: reset for a stage (keep: the session's best stays), one
  // race step of a local player (frozen before the start); its textures, once the
  // stage's texture archive is open, and its sounds.
  void (*hudResetForStage)(int keep);
  void (*hudUpdatePlayer)(int player, int frozen);
  void (*hudLoadTextures)();
  void (*hudLoadSounds)();
  // Effects: one particle of a type, the race-start set-up, the particles' step and their
  // placement for the frame.
  void (*emitParticle)(int32_t type, const FxVector* position, const FxVector* velocity, int32_t groundHeight,
                       const FxMatrix* parent, const uint8_t* colour, uint8_t shade, void* user, uint8_t viewMask);
  void (*initRaceEffects)();
  void (*updateParticles)(SceneNode* camera);
  void (*interpolateParticles)(int32_t fraction);
  // What the cars did (car/car_events.h), in the order it happened, for the effects, the
  // sounds and the recoveries' fades: after every car step, before the next step's drivers.
  void (*carEvents)(const CarEvent* events, int count);
  // The way back from the results.
  void (*setReturnToMenus)(int value);
  // Screen fades (hud): one step of a car slot's fade, its drawn alpha for the frame, and
  // every fade stopped at a stage load.
  void (*fadeAdvance)(int slot, int respectHold);
  void (*fadeInterpolate)(int slot, int32_t fraction, int respectHold);
  void (*fadeResetAll)();
  // A fade of a car slot's view (kinds as the hud's: 2 in, 3 out then in), its callback
  // run when the view is covered (at once for a fade in); a busy slot keeps its fade.
  void (*fadeStart)(int slot, int32_t duration, void (*callback)(int slot), int kind, int drawList, int hold,
                    uint32_t colour);
  // The light glows every owner takes again at the start of a race.
  void (*clearLightGlows)();
  // The knockout bracket (hud): the current heat's racers and controllers, its result,
  // whether the tournament is over (then the front end is set).
  void (*knockoutSetUpHeat)();
  void (*knockoutRecordHeat)();
  int (*knockoutLeaveIfOver)();
  // The post-stage menus (hud): 1 while the menu over the after-run replay that lets
  // the camera key through is the current one.
  int (*stageMenuLetsCameraKey)();
  // The dashboard (hud): one step of a local player's gauges, whose car took this step,
  // and the drawn revs once per frame at the step fraction (16.16).
  void (*dashUpdate)(int player);
  void (*dashInterpolate)(int32_t fraction);
  // The weather (fx): the air flow of the views' precipitation and wind, which drifts
  // the clouds.
  void (*airFlow)(FxVector* out);
  // The sky (fx): its models once the trackside is loaded, its set-up from the stage's
  // two palettes after the stage's other files, and the views' environment blends and
  // cloud angles placed for the frame at the step fraction (16.16).
  void (*loadSkyModels)();
  void (*initSky)();
  void (*interpolateSky)(int32_t fraction);
  // The sky's spare buffer for the rival time table (fx); null, and then the rival
  // tables keep their own copy.
  const uint8_t* (*skyTimeTableBuffer)();
  // The network game (net): the local player's finish told to the other machines, as its
  // status and its stage time.
  void (*netSendFinish)(int32_t stageTime);
  // The start's: the status when the cars are placed and the ready message the countdown
  // sends once, which the other machines' countdowns wait for.
  void (*netSendStatus)(int status);
  void (*netSendReady)();
  // The last split and sector sent are forgotten at each start, so that a new run's
  // results read none of the last run's.
  void (*netResetSendState)();
  // At a network stage's end, once the stage's result tables are built: the host scores
  // the stage on the selected leaderboard and sends the table to the others.
  void (*netScoreStage)();
  // The skid marks (fx): set up at the race start, emptied at a finish and a restart,
  // and each car's rings moved on at the end of every frame.
  void (*skidInit)();
  void (*skidClearAll)();
  void (*skidAdvanceRings)(int car);
  // The stones and mud a car's wheels throw this frame (fx).
  void (*emitWheelGravel)(int car);
  // The splashes and the grass and leaves a car's wheels throw this frame (fx); the body
  // dirt: car 0's wheels thrown at its regions and the queue painted, once a frame.
  void (*emitWheelSpray)(int car);
  void (*emitWheelVegetation)(int car);
  void (*updateCarDirt)(int car);
  void (*paintDirt)();
  // Lightning (fx): a strike picks the cloud vertex the flashes show at (-1 none), and
  // each frame the sky is told the vertex flashing now (-1 none).
  int (*lightningStrike)();
  void (*showLightning)(int16_t index);
  // The effects' step (fx), in the steps car 0 takes.
  void (*tickEffects)();
  // One firework shell launched (fx), each frame of the championship end's replay.
  void (*launchFirework)();
  // The championship end's menu (hud), every frame once its replay has played.
  void (*startEndMenu)();
};

extern RaceImports gsRaceImports;
extern const RaceImports kRaceImportsDefault;  // what the table holds until the top fills it
