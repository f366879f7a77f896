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

// ---- Light-glow pool ----
// Entries are the glow code's LightGlow records; a zero first word (the type) is free.
struct LightGlow;
constexpr int kLightGlowSize = 112;

// A corner of the beam quad the glow code fills; u and v are 16.16.
struct GlowCorner {
  int32_t position[3];
  uint32_t colour;
  int32_t u, v;
};

extern LightGlow* gpLightGlows;  // zeroed entries; null without a pool
extern uint8_t gnLightGlowCount;
extern GlowCorner gaGlowBeamQuad[4];

// Replaces the pool with `count` (0-255) free entries, presets the beam quad's texture
// corners and pushes Fx_FreeLightGlowPool; returns what Cleanup_Push returns. A count
// outside 0-255 is logged and gives an empty pool.
int Fx_InitLightGlowPool(int count);
int Fx_FreeLightGlowPool();  // cleanup callback; 1
int Fx_RaceLightGlowCount();  // the race scene's pool size: 4 with bonus option 0, else 160

struct SceneNode;
// Inside a view: particles go to the world-sprite batch, glows to the effect queues.
void Particle_Draw(SceneNode* camera, int view);
void Fx_DrawLightGlows(SceneNode* camera, int view);
int Game_GetStageFog();  // 1 when the stage's fog is on
