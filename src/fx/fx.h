// What other subsystems may call of the effects and environment.
#pragma once

#include <cstdint>

struct CarState;
struct FxVector;

// Precipitation level at the car, 16.16: 0 dry up to 1.0.
int32_t Weather_GetCarLevel(const CarState* car);
// Sparks at a point relative to the car along a frame of three axes. Nothing in arcade
// races or for the ghost; marks the car's damage record as sparked this step and
// raises its spark heat by 2 (at most 255).
void Fx_EmitSparks(int32_t strength, const FxVector* point, CarState* car, const FxVector axes[3], int32_t amount,
                   int32_t kind);
void Fx_ResetDirtRegions();
void Particle_KillAll();

struct SceneNode;
// Inside a view: particles go to the world-sprite batch, glows to the effect queues.
void Particle_Draw(SceneNode* camera, int view);
void Fx_DrawLightGlows(SceneNode* camera, int view);
int Game_GetStageFog();  // 1 when the stage's fog is on
