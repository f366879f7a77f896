// The race-start set-up of the effects and the particle types of the wheels and exhausts.
#include <cstdio>

#include "car/car.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "fx/fx.h"
#include "host/install.h"
#include "race/race.h"
#include "render/render.h"

namespace {

constexpr int kDustFrames = 8;
TextureSurface* gaDustFrames[kDustFrames] = {};
TextureSurface* gpSnowCloud = nullptr;
TextureSurface* gpExhaustA = nullptr;
TextureSurface* gpExhaustB = nullptr;

TextureSurface* LoadTexture(const char* name) {
  char path[260];
  std::snprintf(path, sizeof path, "%s%s", Config_GetTexturesDir(), name);
  return Texture_Load(Race_GetCommonArchive(), path, nullptr, nullptr, 0, 0x10);
}

void LoadTextures() {
  gpExhaustA = LoadTexture("\\NEWIMAGE\\Exhaust\\exhst03.tga");
  gpExhaustB = LoadTexture("\\NEWIMAGE\\Exhaust\\exhst02.tga");
  gpSnowCloud = LoadTexture("\\NEWIMAGE\\SnowCld\\snow_004.tga");
  for (int i = 0; i < kDustFrames; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "\\NEWIMAGE\\DustCld\\23_5\\D_%03d.tga", i);
    gaDustFrames[i] = LoadTexture(name);
  }
}

// Simulated positions stay relative to the car; only what is shown follows it.
void FollowCar(Particle* p) {
  if (p->user < 0 || p->user > 7 || p->user >= Car_GetStateCount()) return;
  const CarState* car = Car_Get(p->user);
  p->tickEnd.x += car->position[0];
  p->tickEnd.y += car->position[1];
  p->tickEnd.z += car->position[2];
}

void LiftBySize(Particle* p, ParticleType*, SceneNode*) { p->tickEnd.y += p->size / 2; }

void LiftAndFollowCar(Particle* p, ParticleType*, SceneNode*) {
  p->tickEnd.y += p->size / 2;
  if (p->size > 98304) p->size = 98304;
  FollowCar(p);
}

void StoreUserWord(Particle* p, ParticleType*, void* user) {
  if (user) p->user = *static_cast<const int16_t*>(user);
}

int gnExhaustToggle = 0;

// The flame rides on the outlet, alternating between two outlets.
void FollowExhaust(Particle* p, ParticleType*, SceneNode*) {
  if (p->user < 0 || p->user > 7 || p->user >= Car_GetStateCount()) return;
  const CarState* car = Car_Get(p->user);
  gnExhaustToggle = Car_GetExhaustPoint(p->user, 1) ? gnExhaustToggle ^ 1 : 0;
  const auto* outlet = static_cast<const int32_t*>(Car_GetExhaustPoint(p->user, gnExhaustToggle));
  FxVector turned{0, 0, 0};
  if (outlet) {
    for (int i = 0; i < 3; ++i) {
      turned.x += Math_FxMul(outlet[i], car->orientation[i][0]);
      turned.y += Math_FxMul(outlet[i], car->orientation[i][1]);
      turned.z += Math_FxMul(outlet[i], car->orientation[i][2]);
    }
  }
  p->tickEnd.x += car->position[0] + turned.x;
  p->tickEnd.y += car->position[1] + turned.y;
  p->tickEnd.z += car->position[2] + turned.z;
}

void Rect(TextureSurface* texture, int32_t half) { Particle_SetTexture(texture, -half, half, half, -half); }

void DustFrames(int loops, int randomStart, int32_t half) {
  Particle_SetAnimation(gaDustFrames, kDustFrames, 0, 2 * kFxOne, loops, randomStart, -half, half, half, -half);
}

}  // namespace

void Fx_DefineWheelParticleTypes() {
  constexpr int32_t k15 = 98304;  // 1.5
  // Exhaust puffs and the backfire flame.
  Particle_BeginType(0);
  Rect(gpExhaustA, kFxOne);
  Particle_SetMotion(200 * kFxOne, 6, kFxOne, 0, 0, 0, 0);
  Particle_SetFade(30, 0, 3, 1);
  Particle_SetSize(655, kFxOne, 1441);
  Particle_SetSpread(655, 655, 655, 1);
  Particle_EndType();
  Particle_BeginType(1);
  Particle_CopyType(0);
  Rect(gpExhaustB, kFxOne);
  Particle_SetFade(80, 0, 3, 1);
  Particle_EndType();
  Particle_BeginType(2);
  Rect(gpExhaustB, kFxOne);
  Particle_SetMotion(300 * kFxOne, 6, kFxOne, 0, 0, 0, 0);
  Particle_SetFade(100, 0, 1, 1);
  Particle_SetSize(6553, kFxOne, 2883);
  Particle_SetSpread(655, 655, 655, 1);
  Particle_EndType();
  Particle_BeginType(3);
  Particle_CopyType(0);
  Particle_SetMotion(4 * kFxOne, 0, 0, 0, 0, 0, 0);
  Particle_SetFade(254, 254, 0, 0);
  Particle_SetRandomSize(6553, 13107);
  Particle_SetCallbacks(nullptr, nullptr, FollowExhaust, StoreUserWord);
  Particle_EndType();
  // Wheel plumes: 6 leading, 4 trailing, 7 recorded or finished cars; 8 and 11 their dust.
  Particle_BeginType(6);
  Rect(gpSnowCloud, 26214);
  Particle_SetMotion(33 * kFxOne, 32, 0, 0, 0, 0, 0);
  Particle_SetFade(210, 0, 6, 1);
  Particle_SetSize(19660, k15, 1966);
  Particle_SetSpread(1310, 655, 1310, 0);
  Particle_SetColour(255, 255, 255, 1);
  Particle_SetCallbacks(nullptr, nullptr, LiftAndFollowCar, StoreUserWord);
  Particle_EndType();
  Particle_BeginType(4);
  Particle_CopyType(6);
  Rect(gpSnowCloud, 45875);
  Particle_SetMotion(120 * kFxOne, 32, 0, 0, 0, 0, 0);
  Particle_SetFade(100, 0, 2, 1);
  Particle_EndType();
  Particle_BeginType(7);
  Particle_CopyType(6);
  Rect(gpSnowCloud, 45875);
  Particle_SetMotion(100 * kFxOne, 0, 10 * kFxOne, 0, 0, 0, 0);
  Particle_SetCallbacks(nullptr, nullptr, LiftBySize, nullptr);
  Particle_EndType();
  Particle_BeginType(8);
  Particle_CopyType(4);
  DustFrames(1, 1, 45875);
  Particle_SetColour(152, 126, 102, 1);
  Particle_EndType();
  Particle_BeginType(11);
  Particle_CopyType(7);
  DustFrames(1, 1, 45875);
  Particle_SetFade(100, 100, 0, 0);
  Particle_SetSize(19660, 78643, 5242);
  Particle_EndType();
}

void Fx_InitRace() {
  if (gnParticleAllocated == 0) Particle_InitSystem(32, 400);
  LoadTextures();
  Fx_DefineWheelParticleTypes();
  const int detail = GameInfo_GetEffectsDetail();
  Particle_SetCount(detail == 0 ? 400 : (detail == 1 ? 100 : 0));
  Particle_KillAll();
  Fx_InitGlowMarkers();
  for (int car = 0; car < Car_GetStateCount(); ++car) CarLights_Setup(car, Race_GetSceneRoot());
  Weather_InitRace();
}
