// The cars' own sounds: engines and transmissions, the road surface, skids, rain,
// impacts and the opponents' engines. The race loads the banks with the stage and the
// cars, feeds the module after every step and silences it under its menus. Volumes are
// 16.16 (65536 = full); a handle is the sound layer's (-1 none).
#pragma once

#include <cstdint>

struct CarEvent;

// ---- Placement and volume groups ----
// Fewer voices when several cars share the sound budget (knockout and arcade races, two
// players on a split screen, the head-to-head super-special stage is the exception).
int CarSound_IsReducedMix();
// The reduced-mix flag and the three groups from the stored effects volume; the
// co-driver's speech volume at the same time.
void CarSound_ApplyVolumeSettings();
void CarSound_SetEngineVolume(int32_t volume);
void CarSound_SetSurfaceVolume(int32_t volume);
void CarSound_SetImpactVolume(int32_t volume);
int32_t CarSound_GetEngineVolume();
int32_t CarSound_GetSurfaceVolume();
int32_t CarSound_GetImpactVolume();
// 1.0 within 2.0 units of the view's camera, falling linearly to 0 at 100.0 units.
int32_t CarSound_DistanceGain(int car, int view);
// The frequency shifted by the camera's and the car's motion; unchanged (odd values
// too) for a car 100 units away or more or when nothing moves along the line between
// them, else even.
int CarSound_DopplerFrequency(int view, int car, int frequency);

// ---- Banks: stage and car loading ----
void CarSound_LoadSurfaceSets();  // the sets the stage's surfaces use, and the rain
void CarSound_LoadImpactBanks();
// The engine sets of the cars the players hear; unloaded with the race's cars.
void CarSound_LoadEngineSets();
void CarSound_InitEngineState();
int CarSound_UnloadEngineSets();  // cleanup callback
// Before a stage runs again: every car voice stops and every record starts afresh.
void CarSound_ResetCarVoices();

// ---- Per step ----
void CarSound_UpdateEngine(int car, int view);
void CarSound_UpdateCar(int car, int view);
void CarSound_UpdateImpacts();
void CarSound_UpdateArcadeOpponents();
void CarSound_UpdateNetworkOpponents();
// The race's step: every engine car heard, its surface and impacts, then the opponents.
// Only while racing (mode 7 and later) with no menu over the race.
void CarSound_RaceStep(int mode);
// Impacts, landings and breaking glass of the step's events.
void CarSound_TakeCarEvents(const CarEvent* events, int count);

// ---- Impacts ----
void CarSound_PlayImpact(int car, int sampleId, int32_t strength, int view);
void CarSound_PlayCollision(int car, int32_t strength, int view);
void CarSound_PlayRollOrLand(int car, int32_t strength, int landing, int view);
void CarSound_PlayGlassBreak(int car, int kind, int view);

// ---- Pause and race-side menus ----
// The race's menu cues: the ids from the cue base (0 once the race set-up cleared it),
// a quarter of the effects volume, and the cues switched on.
void CarSound_SetupRaceMenuCues();
void CarSound_SilenceEngines();
void CarSound_MuteCarVoices();
void CarSound_StopImpacts();
// A menu holds the race: every car voice silent, the impacts stopped (every frame).
void CarSound_HoldForMenu();
