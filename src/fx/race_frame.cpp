// The race's effects frame: the one place the race reaches the effects through, at race
// start, once a simulation step and once a drawn view.
#include <cstdio>

#include "car/car.h"
#include "car/car_records.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "core/weather.h"
#include "fx/fx.h"
#include "host/archive.h"
#include "host/install.h"
#include "race/race.h"
#include "render/render.h"

int32_t gbFireworksRun = 0;

namespace {

// The car-light sprites the projectiles and fireworks show: from the common archive
// only, and none (nothing drawn) when it lacks them; they are no required game file.
TextureSurface* LoadLightSprite(const char* name) {
  char path[300];
  std::snprintf(path, sizeof path, "%s\\%s", Config_GetTexturesDir(), name);
  uint8_t found = 0;
  uint32_t size = 0;
  const uint8_t* entry = Archive_Find(Race_GetCommonArchive(), path, &found, &size, 0);
  return entry && found ? Texture_LoadFromArchiveEntry(path, entry, size, 0x10) : nullptr;
}

}  // namespace

void Fx_InitRace() {
  // Nothing here draws on the game generator.
  if (gnParticleAllocated == 0) Particle_InitSystem(32, 400);
  Particle_LoadTextures();
  Race_LoadWeatherTextures();
  // A ghost's queue is never drained: what it kept must not shatter in this race.
  Fx_ClearWindowBreaks();
  Particle_ClearPool();
  TextureSurface* hazard = LoadLightSprite("hazdlite.tga");
  Fx_SetGlowProjectileSprite(hazard);
  Fx_SetFireworkTexture(LoadLightSprite("revlite.tga"));
  // From here the order is fixed: the tables below draw on the generator in turn.
  gbFireworksRun = Session_IsChampionshipEnd();
  Fx_ClearGlowProjectiles();
  if (Fx_IsProjectileRace()) Fx_InitGlowProjectiles();
  const int16_t* list = Car_GetActiveList();
  for (int i = 0; i < Car_GetActiveCount(); ++i) {
    Car_SetExhaustPoint(nullptr, 0, i);
    Car_SetExhaustPoint(nullptr, 1, i);
    Car_SetExhaustLight(nullptr, 0, i);
    Car_SetExhaustLight(nullptr, 1, i);
    const int car = list[i];
    if (car < 0 || car >= Car_GetStateCount() || Car_Get(car)->isGhost) continue;
    CarLights_Setup(car, Race_GetSceneRoot());
  }
  Fx_AddCarLightGlows(list, Car_GetActiveCount());
  Fx_InitCarEffectTables();
  Weather_InitRace();
  Sky_ShadeRaceStart();
  Fx_SeedRandomTables();
  Particle_DefineTypes();
  if (gbFireworksRun) Fx_InitFireworks(20);
}

void Fx_StepEffects(SceneNode* camera) {
  // The windows the last step broke shatter before the pieces first move.
  for (int car = 0; car < Car_GetStateCount() && car < 8; ++car) Fx_BreakQueuedWindows(Car_Get(car));
  Particle_Update(camera);
}

void Fx_Tick() {
  if (Fx_IsProjectileRace()) Fx_UpdateGlowProjectiles();
  if (gbFireworksRun) {
    Fx_UpdateFireworks();
    Fx_UpdateBurstFlash();
  }
}

void Fx_InterpolateRace(int32_t fraction) {
  Particle_Interpolate(fraction);
  if (GameInfo_IsBonusActive(0)) Fx_PlaceGlowProjectiles(fraction);
  if (gbFireworksRun) Fx_InterpolateFireworks(fraction);
}

void Fx_DrawView(const int16_t* list, int count, const ViewRect*, int view) {
  Fx_UpdateCarLightGlows(list, count);  // the lamps' levels of this frame
  // A shared replay shows one picture in view 1: every car's shadow in the arcade and
  // head-to-head races, else only the followed car's.
  if (Race_IsSplitScreenReplay()) {
    const bool all = Session_IsSuperSpecialRace() || Session_IsArcadeRace();
    Shadow_DrawCars(list, count, 1, all ? -1 : Cam_GetTargetCar(1));
  } else {
    Shadow_DrawCars(list, count, view, -1);
  }
  Fx_DrawCarBodyPanels(list, count, view);
  const int kind = Weather_GetKind(view);
  if (kind == 1 || kind == 2) Weather_DrawPrecipitation(view, view);
  // Two racers side by side get no sun glow; a shared replay and turns do.
  if (Session_GetLocalRacerCount() == 1 || Race_IsSplitScreenReplay() || GameInfo_GetTakeTurns())
    Sky_DrawSunFlare(view);
  if (gbFireworksRun) Fx_DrawFireworks();
}
