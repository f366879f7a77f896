// What other subsystems may call of the effects and environment.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/fxmath.h"
#include "render/effects.h"

// ---- The race's effects frame ----
// Race start, after the cars and the scene exist, in a fixed order (the effect tables,
// the scene shading and the random tables draw from the game generator): projectiles,
// the cars' lights, the effect tables, the scene shading, the random tables, the
// particle types, then the fireworks of the championship's end.
void Fx_InitRace();
extern int32_t gbFireworksRun;  // the championship's end: fireworks and their flashes
// One step of the effects that run by steps, in the steps car 0 takes: projectiles, then
// fireworks and the burst flash.
void Fx_Tick();
// A view's effects after the scene: car shadows, body panels, rain or snow, the sun glow (not for
// two racers side by side) and the fireworks. The rectangle is unused.
struct ViewRect;
void Fx_DrawView(const int16_t* list, int count, const ViewRect* rect, int view);
// The race's step of its particles (the windows broken in the last step shatter first).
void Fx_StepEffects(SceneNode* camera);
// The frame's placement at the step fraction (16.16): particles, projectiles, fireworks.
void Fx_InterpolateRace(int32_t fraction);
// Each car shaded by its light in the view, before the view is drawn.
void Fx_ShadeViewCars(int view);
// What the effects make of the cars' events, in their order: the dirt reset, the
// particles' end, the projectiles fired and the sparks.
struct CarEvent;
void Fx_ReadCarEvents(const CarEvent* events, int count);
void Fx_ResetDirtRegions();
void Particle_KillAll();

// ---- Glowing projectiles (the handbrake's bonus option) ----
inline constexpr int kGlowProjectileCount = 100;
inline constexpr int kGlowProjectileCars = 8;
struct GlowProjectile {
  FxVector velocity;  // per step
  FxVector position;  // 0.5 above the ground under it
  FxVector groundNormal;
  int32_t intensity;
  FxVector previousPosition;
  FxVector previousGroundNormal;
  int32_t previousIntensity;
  int32_t groundHeight;  // the next ground query's fallback
  int32_t life;          // 16.16 steps
  int16_t groundTriangle;
  LightGlow* glow;  // null when the glow pool had none left
  int32_t active;
  uint8_t firingCar;
};
extern GlowProjectile gaGlowProjectiles[kGlowProjectileCount];
extern int32_t gaGlowProjectileCooldown[kGlowProjectileCars];  // 16.16 steps before the car fires again
// Bonus option 0 in the championship's end, a challenge or a super-special race.
int Fx_IsProjectileRace();
void Fx_SetGlowProjectileSprite(TextureSurface* sprite);  // the hazard-light sprite the glows show
// Every record free and without a glow: what an earlier race left never reaches this one.
void Fx_ClearGlowProjectiles();
void Fx_InitGlowProjectiles();  // the pool takes its glows (with the small pool only the first 4 get one)
void Fx_FireGlowProjectile(int slot);
void Fx_UpdateGlowProjectiles();
void Fx_PlaceGlowProjectiles(int32_t fraction);
// Every live projectile of another car inside the car's box pushes, twists and lifts the
// car, reports an impact of kind 2 and is spent.
struct CarState;
struct CarBoxExtent;
void Fx_HitCarsWithProjectiles(CarState* car, const CarBoxExtent* box);

// ---- Fireworks (the championship's end) ----
struct Firework {
  FxVector shellPosition;
  FxVector shellVelocity;
  FxVector trail[20];
  FxVector burst[18];  // offsets from the burst centre: 3 groups of 3 upper points and their mirrors
  FxVector previousShellPosition;
  FxVector renderShellPosition;
  FxVector previousTrail[20];
  FxVector renderTrail[20];
  FxVector previousBurst[18];
  FxVector renderBurst[18];
  FxVector burstVelocity[18];
  int32_t burstSpeed;
  int32_t shellTime;  // 16.16 steps to the burst
  int32_t burstTime;  // 16.16 steps to the burst's end
  int32_t shellGravity;
  int32_t burstGravity;
  int32_t halfTime;
  uint8_t shellColour[4];
  uint8_t trailColour[4];
  uint8_t colourA[2][4];
  uint8_t colourB[2][4];
  int8_t trailLength;  // at most 19; may go below 0 while the burst shrinks it
  int8_t trailIndex;
  uint8_t colourIndex;
  int32_t whistle;    // voice handle, -1 none
  int32_t state;      // 0 idle, 1 rising, 2 burst
  int32_t burstKind;  // 1 sparks, 2 smaller shells
  int32_t trailBright[20];
  int32_t sparkEnabled[72];
  int32_t sparkColour[72];
  int32_t pattern;
  int32_t doubleBurst;
  int32_t twinkle;
};
extern Firework* gpFireworks;
extern uint8_t gnFireworkCount;
extern FxVector gaFireworkLaunchSites[4];
extern const uint8_t gaFireworkColours[6][4];
extern const uint8_t gaFireworkFlashColours[6][4];
// Race start: the records (none for 0), the launch sites, the sounds of the fireworks
// archive and the release on the cleanup stack.
void Fx_InitFireworks(uint8_t count);
int Fx_FreeFireworks();  // cleanup callback; 1
void Fx_SetFireworkSoundBase(int sampleId);
int Fx_GetFireworkSoundBase();
void Fx_SetFireworkTexture(TextureSurface* texture);
void Fx_LaunchRandomFirework();  // once a frame in the championship end's replay
void Fx_LaunchFirework(const FxVector* position, const FxVector* velocity, int subShell);
void Fx_UpdateFireworks();
void Fx_InterpolateFireworks(int32_t fraction);
void Fx_DrawFireworks();
void Fx_GetBurstColour(const Firework* f, uint8_t out[4], const uint8_t colour1[4], const uint8_t colour2[4]);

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
int Fx_AllocLightGlows();     // the race scene's pool, Fx_RaceLightGlowCount entries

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
// Views (bit 1 << view) where the glow shows although its attach node is hidden there,
// because its owner is drawn by another model; a new glow has none.
void Fx_SetLightGlowStandInViews(LightGlow* glow, uint8_t views);
void Fx_MoveLightGlow(LightGlow* glow, const FxVector* position, const FxVector* direction);
void Fx_SetLightGlowBeam(LightGlow* glow, const FxVector* groundPoint, const FxVector* groundNormal,
                         int32_t reflectionAlpha);
// Every drawable glow of the pool into the view (bit 1 << view of the attach nodes' view
// masks): the sprite, dimmed by how much a directional light faces the camera, the wet
// reflection and the ground spot. The renderer calls it once per view.
void Fx_DrawLightGlows(SceneNode* camera, int view);
// The ground spot under a glow at its world position; full up to 0.4 above the ground,
// gone from 1.0.
void Fx_DrawLightGlowSpot(const LightGlow* glow, const FxVector* position, const FxVector* camera);
// The wet-road streak of the glow Fx_DrawLightGlows is drawing (its world position and
// grey); full up to 2.0 above the ground, gone from 2.5.
void Fx_DrawLightGlowReflection(const LightGlow* glow, const FxVector* camera);
// The car lamps' glows. A light point of section 0 of a car's information file (a count,
// then 40-byte records); kind 0-9 says which lamp lights it, sprite 0-4 its picture.
inline constexpr int kCarLampGlows = 20;
struct CarLampPoint {
  FxVector position, direction;  // in the car's frame
  int32_t halfSize, intensity;   // 16.16
  uint8_t kind, sprite;
  int8_t part;  // the damage part it is fixed to; -1 the body
};
// Up to `capacity` points of a checked section; how many were read.
int Fx_ReadCarLampPoints(const uint8_t* section, CarLampPoint* out, int capacity);
// Race start: a glow from the pool for every light point of the listed cars (not the
// ghost), each handed its outlets to the exhaust (kind 9). A point whose sprite the
// common archive lacks gets no glow.
void Fx_AddCarLightGlows(const int16_t* list, int count);
// One car's glows from its points (at `entry` of the active list) with the five sprites
// ("brkelite", "revlite", "hazdlite" twice, "headlite").
inline constexpr int kCarLampSprites = 5;
void Fx_AddCarLampGlows(int car, int entry, const CarLampPoint* points, int n,
                        TextureSurface* const sprites[kCarLampSprites]);
void Fx_ForgetCarLightGlows();
// Each frame: a glow shows while its lamp is lit, as bright as the lamp's level, with
// its halo on the ground under the car as wet as the surface on its side.
void Fx_UpdateCarLightGlows(const int16_t* list, int count);
LightGlow* Fx_GetCarLightGlow(int car, int point);  // null when it has none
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
// One palette's fog for a weather kind (0-8): the stage's mist, else the kind's density
// at the draw distance, else none.
void Sky_SetPaletteFog(EnvironmentPalette* palette, int kind);
uint8_t Sky_BlendByte(uint8_t a, uint8_t b, int32_t fraction);  // b + fraction x (a - b), at most 255
const EnvironmentPalette* Sky_GetPalette(int end);  // null until built
void Sky_ResetPalettes();

// The horizon blend itself, for given looks: A blended toward B by lookBlend (16.16) at
// both files around the time, then by the minutes between them. kMissingImage sets
// *missing (when not null) to the first absent image's index.
enum class HorizonBuild { kBuilt, kLateTime, kBadMinutes, kMissingImage };
HorizonBuild Sky_BlendHorizons(int hhmm, int lookA, int lookB, int32_t lookBlend,
                               const uint8_t* const images[kHorizonImages], const uint32_t sizes[kHorizonImages],
                               EnvironmentPalette* out, int* missing);
// The two looks and their blend of a weather kind (0 to 8; others count as 0).
void Sky_GetWeatherLooks(int kind, int* lookA, int* lookB, int32_t* lookBlend);
// The archive name of image i ("0500.hor" .. "2400BLI.hor"); null outside 0 to 47.
const char* Sky_HorizonName(int image, char* out, size_t size);
// How much the sky layers show through fog from start to end (16.16) at the view
// distance of a draw-distance level: 255 clear, 0 fully fogged.
uint8_t Sky_FogByte(int32_t fogStart, int32_t fogEnd, int drawDistance);
// The start gantry's glows follow its lights (made at the first call after each set-up,
// with the race's glow pool when there is none yet). Each frame before the views.
void Fx_SyncStartLights();

// ---- Race particle types, sparks and their callbacks ----
// The race's effect textures (at the scene's set-up and each texture reload) and its
// particle types with the budget by effects detail: 400, 100 or none.
void Particle_LoadTextures();
// Drops the effect textures' pointers once the race that loaded them has let them go.
void Particle_ForgetTextures();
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

// ---- Sky, ground and clouds ----
// The stage's sky model (a dome whose first three children are the sun disc, the
// lightning part and the second disc), its backdrop ground and two cloud layers travel
// with each view's camera and are drawn by the renderer's backdrop pass; their colours
// come from the start and end environment sets blended along the stage.
struct SceneNode;
struct TextureSurface;
// Stage load, after the stage objects: "TEMP.SKY" and "TEMP.GRO" from the stage archive,
// the cloud set of the stage's weather from the tracks folder's "Clouds" archives. A
// missing model stays null and is skipped wherever it would be used.
void Sky_LoadModels();
int Sky_FreeCloudArchive();  // cleanup callback; 1
// The cloud archive's path without ".bfl" ("<tracks>\Clouds\Pc\Cloud_Med" ...).
void Sky_BuildCloudPath(char* out, size_t size);
int Sky_CloudLevel(int kind);  // 1 for weather kinds 0 and 1, 2 for the rest
// Hands the module its four roots (any may be null) in place of loading them.
void Sky_SetModels(SceneNode* sky, SceneNode* ground, SceneNode* cloud, SceneNode* topCloud);
void Sky_GetSkyModel(SceneNode** out);
void Sky_GetGroundModel(SceneNode** out);
void Sky_GetCloudModels(SceneNode** cloud, SceneNode** topCloud);
void Sky_PlaceForView(int view);                               // after Sky_DrawFrame, every frame
void Sky_RotateSkyAndClouds(int32_t skyAngle, int32_t cloudAngle);  // degrees, 16.16
void Sky_FaceSunParts(int view);
void Sky_SetLightColour(int32_t red, int32_t green, int32_t blue);  // 16.16 channels
void Sky_GetSunPosition(FxVector* out);
void Sky_GetHeightOffsets(int32_t* sky, int32_t* ground, int32_t* cloud);
void Sky_GetVerticalScale(int32_t* out);
void Sky_SetVerticalScale(int32_t value);
void Sky_GetPosition(FxVector* out);  // nothing without a sky model
void Sky_SetStageFog(int32_t flag);
// The ground under a point as the car's collision finds it, for the camera.
int32_t Sky_GetGroundSurface(const FxVector* position, FxVector* normal, int16_t* triangle, int16_t* surface,
                             int16_t* material, int32_t reference);
const uint8_t* Sky_GetTimeTableBuffer();  // always null: the rival tables use their own copy

// The environment meshes: colours are RGBA bytes; a vertex's colour word is
// A << 24 | R << 16 | G << 8 | B and its next word's top byte the fog factor (255 clear).
enum { kSkyMeshDome, kSkyMeshGround, kSkyMeshCloud, kSkyMeshTopCloud, kSkyMeshLightning, kSkyMeshSunDisc,
       kSkyMeshSecondDisc };
void Sky_InitMeshes();
int Sky_GetMeshVertexCount(int slot);
void Sky_SetHeightOffsets(int32_t sky, int32_t ground, int32_t cloud);
void Sky_ColourDome(const uint8_t horizon[4], const uint8_t zenith[4], const uint8_t sun[4], int32_t sunWeight);
void Sky_ColourClouds(const uint8_t cloud[4], const uint8_t spot[4]);
void Sky_ColourGround(const uint8_t ground[4], const uint8_t centre[4]);
void Sky_ColourSunDisc(const uint8_t colour[4]);
void Sky_ColourSecondDisc(const uint8_t colour[4]);
void Sky_ColourLightning(const uint8_t colour[4]);
void Sky_SetFog(const uint8_t colour[3], int32_t start, int32_t end);
void Sky_SetAmbient(const uint8_t colour[4]);  // sent only when red, green or blue changes
void Sky_UpdateSunDirection();
FxVector Sky_GetSunDirection();
int Sky_FindLightningSpot();  // a cloud vertex within 100.0 of the sun, or -1
void Sky_SwitchLightningTexture();
void Sky_UploadMeshes();

// Stage set-up from the two palettes (either null: the default sky at both ends), then
// per frame and view the blended environment, and the views' blends for the frame.
void Sky_InitStage(const EnvironmentPalette* start, const EnvironmentPalette* end);
void Sky_Recompute(int32_t blend, bool flash);
void Sky_DrawFrame(int view);
// The race start's light colour, ambient and sun direction from the start set.
void Sky_ShadeRaceStart();
void Sky_InterpolateViews(int32_t fraction);
void Sky_SetFlashIndex(int16_t index);  // the lightning vertex of this frame, -1 none
int32_t Sky_GetSunFactor();
void Sky_GetGlow(uint8_t colour[4], int32_t* width, int32_t* height);

// The burst flash: each step the ambient is base + flash x sqrt(level), the level falling
// by 0.5 a step.
void Fx_SetFlashBase(const uint8_t rgb[3]);
void Fx_RaiseBurstFlash(const uint8_t rgb[3]);
void Fx_UpdateBurstFlash();
int32_t Fx_GetBurstFlashLevel();

// The sun glow over a view: dimmed by the weather and eased out as scenery covers the
// sun, which the renderer's colour probe measures on the previous frame.
void Sky_SetSunGlowTexture(TextureSurface* texture);
void Sky_DrawSunFlare(int view);
int Sky_ProbeSunCover(const int16_t rect[4]);
void Sky_GetSunProbeColour(uint32_t* out);
// One step of the smoothed occlusion toward a probe's percentage; the glow's brightness
// (16.16) for an occlusion and sun factor.
int32_t Sky_StepSunOcclusion(int32_t occlusion, int percent, int32_t frameStep);
int32_t Sky_SunGlowBrightness(int32_t occlusion, int32_t sunFactor);

// ---- Window glass ----
// The glass pieces of a shattered window: thirty triangle shapes of three offsets, made
// at race start with the glass template's texture corners (nine draws each).
inline constexpr int kFxGlassShapes = 30;
void Fx_InitCarEffectTables();
const FxVector* Fx_GetGlassShape(int shape);  // three offsets; null outside 0-29
// A glass part of the car broke: its windows (a side part has two) wait in the car's
// queue of ten with the car's impact motion; a full queue drops the rest.
struct CarDamage;
void Fx_QueueWindowBreak(const CarDamage* damage, const CarState* car, int glass);
int Fx_GetQueuedWindowBreaks(int slot);
void Fx_ClearWindowBreaks();
// Once a step: every queued window of the car, the last queued first, shatters; the
// ghost's queue is left as it is.
void Fx_BreakQueuedWindows(CarState* car);
// Window 0-5 of the car's window table; four corners relative to the car, turned by its
// orientation, make a grid of 10 by 7 cells that throws one piece each.
void Fx_ShatterWindowByIndex(int window, const FxVector* impact, CarState* car);
void Fx_ShatterWindow(const FxVector corners[4], const FxVector* impact, int window, CarState* car);
// A piece's emission data: the car's light level and the colour (0 clear, 1 red).
struct GlassPieceUser {
  int32_t light;
  int16_t colour;
};
void Fx_InitGlassPiece(Particle* p, ParticleType* t, void* user);
void Fx_DrawGlassPiece(Particle* p, ParticleType* t, SceneNode* camera);
// ---- Body panel lines ----
// The shade of the car being drawn (16.16 per colour, up to 1.0) and the car itself, set
// by Fx_DrawCarBodyPanels for Fx_DrawBodyPanel.
extern int32_t gaFxShade[3];
extern CarState* gpFxCar;
// The panels of the listed cars as 3D lines in the view, last car and panel first: not
// the ghost, a car hidden from the view, nor the car a rear-mounted TV camera or camera
// mode 10 follows. Loose panels show even where the car's model does not.
void Fx_DrawCarBodyPanels(const int16_t* list, int count, int view);
void Fx_DrawBodyPanel(int panel, const FxVector* camera, int visible);

// ---- Skid marks ----
// Each wheel of cars 0-7 keeps a ring of marks: a band across its track, written at the
// ring's head in a frame the wheel slips (or ruts soft ground), joined into strips per view.
inline constexpr int kSkidRing = 200;
inline constexpr int kSkidClasses = 8;
inline constexpr int kSkidSurfaces = 31;
struct SkidMark {
  int32_t age;          // 0 when written; nothing raises it
  int32_t stamp;        // the laying pass that wrote it
  int32_t edge1[3], edge2[3];  // 16.16 world
  uint8_t colour[4];
  uint8_t alpha1, alpha2;
  uint8_t skidClass;    // low 4 bits
};
// Flags: bit 0 slip marks, bit 1 ruts, bits 2-3 the texture (0 skids_1, 1 skids_mark,
// 2 skids_blank); then red, green, blue and an unread byte.
struct SkidClass {
  int32_t flags;
  uint8_t colour[4];
};
extern SkidClass gaSkidClasses[kSkidClasses];
extern const uint8_t gaSurfaceSkidClass[kSkidSurfaces];  // surface class -> skid class
// Race start: empty rings, the three textures, the ring spacing of the game mode and the
// rally's gravel colour.
void Skid_Init();
// The ring spacing of the game mode and the rally's gravel colour (part of Skid_Init).
void Skid_SetRaceRules();
// Every ring empty and every wheel track restarting (race start, finish, restart).
void Skid_ClearAll();
// End of a frame: the head of each wheel that laid (or was laying) moves on.
void Skid_AdvanceRings(int car);
// The car whose index is the view's lays this frame's marks, at the wheel points of its
// last Car_UpdateWheelPoints.
void Skid_LayMarks(int view);
// The strips of every active car the view draws, as effect triangles.
void Skid_DrawView(int view);
void Skid_BuildTrails(int car);
int Skid_ClampByte(int32_t value);
// One entry of a ring (null outside it) and whether it holds a mark; the head's index.
const SkidMark* Skid_GetMark(int car, int wheel, int index, int* valid);
int Skid_GetHead(int car, int wheel);

// ---- Stones and mud from the wheels ----
inline constexpr int kGravelEffects = 13;
struct GravelEffect {
  uint8_t colour[3];
  uint8_t type;     // particle type: 29 stones (any weather), 30 mud
  uint8_t wetOnly;  // thrown only while the car is wet
  uint8_t dry, wet; // frames between throws, dry and fully wet
};
extern const GravelEffect gaGravelEffects[kGravelEffects];
// The throw's speeds (S, S/2, S/3) and 1 / reach, as the last Fx_SetGravelArc set them.
void Fx_GetGravelArc(int32_t out[4]);
// The gravel effect of a ground type in the session's rally, -1 for none; the last
// answer is kept for the same ground type until Fx_SetGravelArc.
int Fx_GetSurfaceEffect(int16_t ground);
// Once a frame per car 0-7: each wheel on a throwing ground counts down and, when its
// countdown runs out on a spinning, sliding wheel, throws one stone or clod off the car.
void Fx_EmitWheelGravel(int slot);

// ---- Body dirt ----
// Mud thrown by the wheels of car 0 stamped into its body-dirt texture (the first device
// texture named "...BODF" and four more characters), in up to eleven regions of the
// texture whose rates and caps follow their areas.
inline constexpr int kDirtRegions = 11;
inline constexpr int kDirtQueue = 64;
struct DirtRegion {
  int16_t x, y, width, height;  // texels of the low-detail texture
  uint16_t rate;         // added to the accumulator at each splat tried
  uint16_t cap;          // splats the region takes
  uint16_t accumulator;  // a splat is let through when it reaches 256
  uint16_t splats;
  uint8_t full;
  uint8_t enabled;  // added with a non-empty rectangle
};
struct DirtSplat {
  int16_t region;
  int16_t x, y;  // within the region; x may lie past its width
  uint8_t rowsLeft;
};
// A car's files loaded (Car_SetupDirtRegions): counters and regions cleared, the texture
// of index 0 or 1 looked up again; layout 0 mirrors the front sprays.
void Fx_ResetDirt(const void* unused, int index, int layout);
void Fx_AddDirtRegion(const int16_t* rect);  // x, y, width, height; null or empty: disabled
void Fx_RecomputeDirtRates();
// Once a frame for car 0 of a one-racer race: each fast wheel on a muddy surface of a wet
// stage throws twice; then Fx_PaintDirt stamps the queue into the next quarter.
void Fx_UpdateCarDirt(const CarState* car);
void Fx_EmitWheelDirt(int wheel, int32_t level);  // level 16.16, from the wheel speed / 60
void Fx_SprayDirt(int region, int32_t x0, int32_t y0, int32_t reach, int32_t height, int32_t sx, int32_t sy,
                  int32_t spread);
void Fx_AddDirtSplat(int region, int32_t x, int32_t y);
void Fx_PaintDirt();
// The texture reloaded clean and every counter cleared, when anything was painted.
void Fx_CleanCarDirt();
void Fx_ClearDirt();                   // the counters only
int Fx_StepDirtRegion(int region);     // 1 when the accumulator wraps; 0 for a full region
void Fx_ForgetDirtTextures();          // everything back to the start (textures released)
int Fx_GetDirtRegionCount();
const DirtRegion* Fx_GetDirtRegion(int region);  // null outside the regions
int Fx_GetDirtQueue(const DirtSplat** out);      // the splats queued since the last paint
TextureSurface* Fx_GetDirtTexture(int index);
int Fx_IsDirtPainted();
// The player's dirt counters per wheel zone in the statistics block (i32 elements): the
// level each wheel is drawn with (0-3) first, then counter A, counter B and their maxima.
inline constexpr int kDirtStatLevel = 0;
inline constexpr int kDirtStatA = 20;
inline constexpr int kDirtStatB = 24;
inline constexpr int kDirtStatMaxA = 28;
inline constexpr int kDirtStatMaxB = 32;
// Counter A and B of the zone (0-3) of player slot turn player + player raised while at
// most 999; the levels follow (3 from A >= 51, else 1 or 2 by B from 51 and 301).
void Fx_AccumulateDirt(int player, int zone, int32_t a, int32_t b);

// ---- Splashes, grass and leaves from the wheels ----
// Once a frame per car 0-7, as the gravel: water splashes off wheels on water, grass and
// leaves off wheels on vegetation by the rally's colours.
void Fx_EmitWheelSpray(int slot);
void Fx_EmitWheelVegetation(int slot);
// One vegetation particle of the kind the flags pick: a leaf without `grass`, else the
// first grass kind, the second with `second`, the short grass with `third`.
void Fx_EmitWheelDebris(int slot, int wheel, const FxVector* position, const FxVector* velocity, int grass,
                        int second, int third, const uint8_t* colour);
