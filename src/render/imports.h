// What the renderer calls above itself: the ground under a point, the race's views, and a
// few answers of the front end and the stage. The cars, the 2D queues
// and the effects' pools are handed down instead (render.h, draw2d.h, effects.h). The
// game's top fills the table at start-up; the defaults answer "no ground, no race", so
// the renderer's tests run without the game.
#pragma once

#include <cstdint>

struct FxVector;
struct GfxTexture;
struct SceneNode;

struct RenderImports {
  // Ground height under the position (the reference when none), normal, cached triangle,
  // surface class and material.
  int32_t (*groundSurface)(const FxVector* position, FxVector* normal, int16_t* triangle, int16_t* surface,
                           int16_t* material, int32_t reference);
  // The same, as the camera asks the sky (fx) for it.
  int32_t (*cameraGroundSurface)(const FxVector* position, FxVector* normal, int16_t* triangle, int16_t* surface,
                                 int16_t* material, int32_t reference);
  SceneNode* (*raceSceneRoot)();
  int (*raceSplitScreenReplay)();                     // two players watch a replay in one view
  void (*raceResetCarViewState)();
  void (*raceSetViewDrawDistance)(int view, int section, int direction);
  int (*textureWidthFits)(uint32_t width);            // the front end's display limits
  int (*textureHeightFits)(uint32_t height);
  void (*vectoriseIcon)(const char* name, GfxTexture* texture);  // outline icons, when enabled
  char* (*textToFontUpper)(char* text);               // the game fonts' upper case, in place
  int32_t (*stageFog)();                              // 1 when the stage has fog
  // Ground height under the position (the reference when none), normal, cached triangle, material.
  int32_t (*groundHeight)(const FxVector* position, FxVector* normal, int16_t* triangle, int16_t* material,
                          int32_t reference);
  // The live particles of the view queued as world sprites (or drawn by their types),
  // before the stage is drawn.
  void (*drawParticles)(SceneNode* camera, int view);
  // The effects' light glows of the pool (effects.h) queued into the view, after its
  // particles and before its effect triangles are flushed.
  void (*drawLightGlows)(SceneNode* camera, int view);
  // The wheels' spin angles of the cars first..first+count-1 back to 0 (the car keeps them).
  void (*clearWheelSpin)(int first, int count);
};

extern RenderImports gsRenderImports;
extern const RenderImports kRenderImportsDefault;  // what the table holds until the top fills it
