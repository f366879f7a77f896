// What other subsystems may call of the effects and environment.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/fxmath.h"
#include "render/effects.h"

// Race start: the particle tables and types, then the stage weather.
void Fx_InitRace();
// What the effects make of the cars' events, in their order: the dirt reset, the
// particles' end and the sparks.
struct CarEvent;
void Fx_ReadCarEvents(const CarEvent* events, int count);

// ---- Glowing markers (the handbrake's bonus option) ----
inline constexpr int kGlowMarkerCount = 8;
struct GlowMarker {
  LightGlow* glow;     // null when the glow pool had none left
  FxVector position;   // 0.5 above the ground it was dropped on
  int32_t life;        // steps left; 0 free
  int32_t age;         // order of the drop in the race: the oldest is reused when all shine
};
// Race start: every marker free, every car's cooldown over; with the option on, each
// marker takes its glow before the car and start lights take theirs.
void Fx_InitGlowMarkers();
// A marker on the ground under the car of the slot, unless it dropped one in the last
// 16 steps.
void Fx_DropGlowMarker(int slot);
void Fx_StepGlowMarkers();  // one simulation step: cooldowns and lives run down
const GlowMarker* Fx_GetGlowMarker(int index);  // null outside 0 to kGlowMarkerCount - 1
// One simulation step of the effects that live by steps: the particles, then the markers.
void Fx_StepEffects(SceneNode* camera);
void Fx_ResetDirtRegions();
void Particle_KillAll();

// ---- Light-glow pool ----
// The entries are the LightGlow records of render/effects.h (gpLightGlows, gnLightGlowCount).

// A corner of the beam quad the glow code fills; u and v are 16.16.
struct GlowCorner {
  int32_t position[3];
  uint32_t colour;
  int32_t u, v;
};

extern GlowCorner gaGlowBeamQuad[4];

// Replaces the pool with `count` (0-255) free entries, none handed out, presets the
// beam quad's texture corners and pushes Fx_FreeLightGlowPool; returns what
// Cleanup_Push returns. A count outside 0-255 is logged and gives an empty pool.
int Fx_InitLightGlowPool(int count);
int Fx_FreeLightGlowPool();  // cleanup callback; 1
int Fx_RaceLightGlowCount();  // the race scene's pool size: 4 with bonus option 0, else 160

void Game_SetStageFog(int32_t flag);
int32_t Game_GetStageFog();  // 1 when the stage's environment has fog

// ---- Particles ----
// The pool's records live with the renderer (render/effects.h); the effects run them.
extern ParticleType* gaParticleTypes;
extern int32_t gnParticleTypeCount;
extern int32_t gnParticleAllocated;  // slots allocated
// Zeroed tables; both counts 0 when an allocation fails. Pushes the shutdown.
void Particle_InitSystem(int32_t typeCount, int32_t particleCount);
void Particle_SetCount(int32_t count);  // at most the allocated size
int Particle_Shutdown();
extern int32_t gnParticleCursor;  // where the next free-slot search starts

// Type definition: Begin selects and resets a type; the setters act on it until End marks
// it defined. An index out of range selects nothing and the setters then do nothing.
void Particle_BeginType(int32_t index);
void Particle_CopyType(int32_t source);  // a defined source only
void Particle_SetTexture(TextureSurface* texture, int32_t left, int32_t top, int32_t right, int32_t bottom);
void Particle_SetAnimation(TextureSurface** frames, int32_t count, int32_t delay, int32_t duration, int loops,
                           int randomStart, int32_t left, int32_t top, int32_t right, int32_t bottom);
void Particle_SetMotion(int32_t lifetime, int32_t gravity, int32_t drag, int32_t bounce, int32_t friction,
                        int groundStop, int groundKill);
void Particle_SetFade(uint8_t start, uint8_t end, uint8_t step, int killAtEnd);
void Particle_SetColour(uint8_t red, uint8_t green, uint8_t blue, int lit);
void Particle_SetSize(int32_t start, int32_t end, int32_t step);
void Particle_SetRandomSize(int32_t minimum, int32_t maximum);
void Particle_SetSpread(int32_t x, int32_t y, int32_t z, int directional);
void Particle_SetSpin(int16_t step);
void Particle_SetCallbacks(ParticleCallback draw, ParticleCallback update, ParticleCallback postUpdate,
                           ParticleEmitCallback emit);
void Particle_EndType();
void Particle_ClearTypes();
void Particle_Kill(Particle* particle);
// One particle of a defined type; a full pool reuses its oldest particle. The velocity
// gets the type's spread from three draws of the game generator (a fourth for a random
// size). Colour null: the type's.
void Particle_Emit(int32_t type, const FxVector* position, const FxVector* velocity, int32_t groundHeight,
                   const FxMatrix* parent, const uint8_t* colour, uint8_t shade, void* user, uint8_t viewMask);
// One simulation step of every live particle; the camera only reaches the callbacks.
void Particle_Update(SceneNode* camera);
void Particle_Interpolate(int32_t fraction);  // render positions and alpha for the frame

// ---- Light glows ----
// The records live with the renderer (render/effects.h); the effects hand them out.
extern int32_t gnLightGlowsUsed;  // handed out since the last clear
void Fx_ClearLightGlows();
// Null when the pool is full or every entry is taken.
LightGlow* Fx_AddLightGlow(int32_t type, const FxVector* position, const FxVector* direction, const void* unused,
                           int32_t halfWidth, int32_t halfHeight, TextureSurface* glowTexture,
                           TextureSurface* reflectionTexture, int32_t intensity, SceneNode* attach,
                           uint8_t spotBrightness, const void* unused2, int32_t spotSizeFactor);
// Setters ignore a null glow.
void Fx_SetLightGlowOn(LightGlow* glow, uint8_t on);
void Fx_SetLightGlowIntensity(LightGlow* glow, int32_t intensity);
void Fx_MoveLightGlow(LightGlow* glow, const FxVector* position, const FxVector* direction);
void Fx_SetLightGlowBeam(LightGlow* glow, const FxVector* groundPoint, const FxVector* groundNormal,
                         int32_t reflectionAlpha);
// Kilobytes of the vertex buffers the device layer holds, for the debug overlay.
int32_t Render_GetVertexBufferKBytes();

// ---- Environment palettes ----
// A horizon file: one 78-byte palette (heights, fog distances, colours; little-endian),
// read where it lies in the stage archive.
struct EnvironmentPalette {
  uint8_t bytes[78];
};
static_assert(sizeof(EnvironmentPalette) == 78);
inline constexpr int kHorizonImages = 48;  // 12 times of day in each of 4 weather looks
inline constexpr size_t kPaletteDeviceBytes = 72;  // six bytes the device takes the mean of

// x blended toward y by a (16.16).
EnvironmentPalette Sky_BlendPalettes(const EnvironmentPalette& x, const EnvironmentPalette& y, int32_t a);
// The start (end 0) or end palette for a time (hours x 100 + minutes) from the 48 images
// (an image shorter than a palette counts as absent); null when an image it needs is
// absent, the time is after 2400 or its minutes are 60 or more.
const EnvironmentPalette* Sky_BuildPalette(int hhmm, int end, const uint8_t* const images[kHorizonImages],
                                           const uint32_t sizes[kHorizonImages]);
void Sky_BuildStagePalettes(int startTime, int endTime, const uint8_t* const images[kHorizonImages],
                            const uint32_t sizes[kHorizonImages], const EnvironmentPalette** start,
                            const EnvironmentPalette** end);
// Cloud alpha and fog of both palettes for the stage's weather; nothing unless both exist.
void Sky_AdjustPalettes();
const EnvironmentPalette* Sky_GetPalette(int end);  // null until built
void Sky_ResetPalettes();
// The start gantry's glows follow its lights (made at the first call after each set-up,
// with the race's glow pool when there is none yet). Each frame before the views.
void Fx_SyncStartLights();

// ---- Race particle types, sparks and their callbacks ----
// The race's effect textures (at the scene's set-up and each texture reload) and its
// particle types with the budget by effects detail: 400, 100 or none.
void Particle_LoadTextures();
void Particle_DefineTypes();
void Particle_ClearPool();  // as Particle_KillAll
// The view's particles as sprites, or through their type's draw callback.
void Particle_Draw(SceneNode* camera, int view);
// Gravity that lifts a stone thrown up at 4 x height / time to the height at half the time.
int32_t Fx_SetGravelArc(int32_t height, int32_t time);
// Race start: the spark colours, the ten paint-chip shapes (nine draws each) and every
// active car's paint colours and window corners from its information file.
void Fx_SeedRandomTables();
void Fx_InitTriangleUVs();
const FxVector* Fx_GetCarWindowCorners(int slot);  // null without an information file
const FxVector* Fx_GetChipShape(int shape);         // three offsets; null outside 0-9
// Sparks and paint chips off the car's body at a point relative to its body node, along
// three axes: 1 to amount + 1 of them, a chip by the paint chance while the car has
// chipped fewer than four times. None in arcade races or from the ghost.
struct CarState;
void Fx_EmitSparks(int32_t strength, const FxVector* position, CarState* car, const FxVector axes[3], int32_t amount,
                   int32_t paintChance);
void Fx_DrawSpark(Particle* p, ParticleType* t, SceneNode* camera);
void Fx_HoldSparkAlpha(Particle* p, ParticleType* t, SceneNode* camera);
void Fx_DrawPaintChip(Particle* p, ParticleType* t, SceneNode* camera);
void Fx_InitPaintChip(Particle* p, ParticleType* t, void* user);
// What is shown follows a car (the user word's slot) while the simulated position stays
// relative to it.
void Fx_LiftBySize(Particle* p, ParticleType* t, SceneNode* camera);
void Fx_FollowCar(Particle* p, ParticleType* t, SceneNode* camera);
void Fx_LiftAndFollowCar(Particle* p, ParticleType* t, SceneNode* camera);
void Fx_FollowExhaust(Particle* p, ParticleType* t, SceneNode* camera);
void Fx_SwirlAndFollowCar(Particle* p, ParticleType* t, SceneNode* camera);
void Fx_StoreUserWord(Particle* p, ParticleType* t, void* user);

// ---- Car shading from the stage's light levels ----
// Per car slot and wheel: the light ramp's red, green and blue at the wheel's level.
extern uint8_t gaWheelShadeColours[8][4][4];
// The level (16.16) at the point on the plane through the three corners and their
// levels; -999.0 without a light table or for a degenerate triangle.
int32_t Stage_InterpolateLightLevel(const int vertices[3], const FxVector corners[3], const FxVector* point);
// Levels in place of the stage's own table (null: the stage's again).
void Sky_UseLightTable(const int32_t* levels, uint32_t count);
void Sky_ShadeCar(int car, int view);
void Sky_SetSunDiffuse(const int32_t difference[3]);  // colour difference, 16.16 per channel

// ---- Weather and precipitation ----
struct WeatherTextures {
  TextureSurface* rain;          // streaks
  TextureSurface* groundSplash;  // where drops land
  TextureSurface* bodySplash;    // on the followed car
  TextureSurface* snow[3];       // flakes by their number
};
extern WeatherTextures gsWeatherTextures;  // null slots draw nothing
void Race_LoadWeatherTextures();
// The wind scaled by the views' mean intensity (at least 0.3), doubled in snow.
void Weather_GetAirFlow(FxVector* out);
void Weather_DrawPrecipitation(int weatherView, int cameraView);
void Weather_DrawCarSplashes(int32_t rate, const CarState* car);
struct CarDamage;
// A random point on an edge of the part's mesh (three draws); 0 for a part without one.
int Weather_RandomPointOnMesh(FxVector* out, const CarDamage* parts, int part);
// Per view before it is drawn: every car shaded by its light, then the rain or snow.
void Fx_DrawViewWeather(int view);
