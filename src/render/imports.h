// What the renderer calls above itself: the cars it follows, the race's views, the 2D
// queues and effects it flushes into each view, and a few answers of the front end. The game's top fills the table at start-up; the defaults answer
// "no car, no race, nothing to flush", so the renderer's tests run without the game.
#pragma once

#include <cstdint>

struct CarDamage;
struct CarState;
struct FxVector;
struct GfxTexture;
struct SceneNode;

struct RenderImports {
  CarState* (*getCar)(int car);                       // the car record; null when none
  int (*carStateCount)();                             // car records of this race
  int32_t (*simStepDt)();                             // 16.16 length of one simulation step
  const void* (*carInfoSection)(const CarState* car, int section);  // null when absent
  char (*carDetailLetter)(int modelSlot);             // 0 when the slot holds no model
  // Ground height under the position (the reference when none), normal, cached triangle,
  // surface class and material.
  int32_t (*groundSurface)(const FxVector* position, FxVector* normal, int16_t* triangle, int16_t* surface,
                           int16_t* material, int32_t reference);
  SceneNode* (*raceSceneRoot)();
  int (*raceSplitScreenReplay)();                     // two players watch a replay in one view
  void (*raceResetCarViewState)();
  void (*raceSetViewDrawDistance)(int view, int section, int direction);
  int (*textureWidthFits)(uint32_t width);            // the front end's display limits
  int (*textureHeightFits)(uint32_t height);
  void (*vectoriseIcon)(const char* name, GfxTexture* texture);  // outline icons, when enabled
  char* (*textToFontUpper)(char* text);               // the game fonts' upper case, in place
  void (*flushSprites)(int layer);                    // the 2D queues, drawn into the view
  void (*flushTriangles)(int list);
  void (*flushLines)(int layer);
  void (*drawLightGlows)(SceneNode* camera, int view);
  void (*drawParticles)(SceneNode* camera, int view);
  int32_t (*stageFog)();                              // 1 when the stage has fog
  // The cars drawn: the active list (count returned); model type of a slot, -1 for none.
  int (*activeCars)(const int16_t** list);
  int (*carModelType)(int slot);
  CarDamage* (*carDamage)(int slot);                 // null when none
  int (*wheelSpinAngle)(int slot, int wheel);         // 4096 per turn
  int (*carNarrowTyres)(const CarState* car, int force);
  // Ground height under the position (the reference when none), normal, cached triangle, material.
  int32_t (*groundHeight)(const FxVector* position, FxVector* normal, int16_t* triangle, int16_t* material,
                          int32_t reference);
  void (*setNearDetail)(int car, int far);
  uint8_t (*carShadowMask)(int car);                  // views that show the car's shadow
  // The in-car view's cockpit.
  int32_t (*revFraction)(int player);                 // rev counter 0..1.0 (16.16)
  const char* (*carFilePrefix)(int model);            // file name stem; null when unknown
};

extern RenderImports gsRenderImports;
