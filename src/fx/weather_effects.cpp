// The race-start set-up of the effects, and what the effects make of the stage's
// weather: the air flow, rain streaks and splashes, snow flakes and rain on the bodies.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "car/car.h"
#include "car/car_records.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "core/weather.h"
#include "fx/fx.h"
#include "fx/fx_internal.h"
#include "host/install.h"
#include "host/util.h"
#include "race/race.h"
#include "render/render.h"

// Loads the weather textures, works out the stage's air flow and queues the rain, snow and
// splashes a view shows. Drawing enters at Weather_DrawPrecipitation, which hands a view's block
// of gaPrecipitation to the rain or the snow path; both read the particles without moving them.
// The rain path ends with splashes on the view's target car and leaves its splash alpha in
// gnSplashAlpha for them. Race_LoadWeatherTextures fills gsWeatherTextures, which the drawing
// reads, so it has to come first. Lengths, levels and shares are 16.16 fixed point, with 65536 as
// 1.0.
WeatherTextures gsWeatherTextures{};

namespace {

// The rain's splash alpha, shared by the ground and the body splashes.
uint8_t gnSplashAlpha = 170;

TextureSurface* LoadWeatherTexture(const char* name) {
  char path[300];
  // The name has to bring its own leading backslash, since nothing is put between it and the
  // directory. A joined path of 300 characters or more is cut short.
  std::snprintf(path, sizeof path, "%s%s", Config_GetTexturesDir(), name);
  return Texture_Load(Race_GetCommonArchive(), path, nullptr, nullptr, 0, 0x10);
}

constexpr int32_t kLowAirFlow = 19660;  // 0.3: the least intensity the air flow takes
constexpr uint32_t kStreakFlags = kEffectQueueB | kEffectNoCull | kEffectNoDepthWrite;

// The larger of i and 0.3: 10000 comes back as 19660, 30000 stays as it is.
int32_t RaiseLow(int32_t i) { return i < kLowAirFlow + 1 ? kLowAirFlow : i; }

float ToFloat(int32_t v) { return static_cast<float>(v) * (1.0f / 65536.0f); }

uint32_t Argb(uint8_t grey, uint8_t alpha) {
  return static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(grey) << 16 | static_cast<uint32_t>(grey) << 8 |
         grey;
}

void QueueSprite(const FxVector& at, int32_t halfWidth, int32_t halfHeight, const uint8_t colour[4],
                 TextureSurface* texture) {
  WorldSpriteDesc d{};
  d.centre[0] = at.x;
  d.centre[1] = at.y;
  d.centre[2] = at.z;
  Render_SetSpriteExtents(&d, halfHeight, halfWidth);
  for (int i = 0; i < 4; ++i) d.colour[i] = colour[i];
  Render_AddSprite(&d, texture);
}

// The drops and flakes a view draws: its block of the shared table, no further.
int DrawnCount(const ViewWeather& w) {
  // particlesInUse carries a fraction, so 12.75 in use draws 12. The count is then held to the
  // view's own block and to the end of the shared table: a block starting 10 short of the end
  // gives at most 10. These cuts keep firstParticle + i in range for DrawRain and DrawSnow.
  int n = w.particlesInUse >> 16;
  if (n > w.particleCount) n = w.particleCount;
  if (w.firstParticle < 0 || w.firstParticle >= kPrecipitationParticles) return 0;
  if (n > kPrecipitationParticles - w.firstParticle) n = kPrecipitationParticles - w.firstParticle;
  return n < 0 ? 0 : n;
}

// 0.0025 per view: one view gives 163, two give 327. DrawRain multiplies it by the drops in use,
// so with one view the rate reaches 1.0 at about 402 drops.
int32_t RainScale() { return static_cast<int32_t>(gsStageWeather.viewCount * 16384 / 100); }

void DrawRain(const ViewWeather& w, int cameraView, int count) {
  const int32_t level = w.exposure;
  // At an exposure of 1.0 the streak's head gets alpha 30 and a splash 170. The min comes before
  // the cast because an exposure of 9.0 makes 270, which would wrap round the byte to 14.
  const auto head = static_cast<uint8_t>(std::min<int64_t>((static_cast<int64_t>(level) * 30) >> 16, 255));
  const auto splash = static_cast<uint8_t>(std::min<int64_t>((static_cast<int64_t>(level) * 170) >> 16, 255));
  const FxVector fall = w.apparentMotion;
  FxVector forward{0, 0, 0};
  if (SceneNode* camera = Cam_GetViewCamera(cameraView)) {
    forward = {camera->localMatrix[8], camera->localMatrix[9], camera->localMatrix[10]};
  }
  // Square to both the view direction and the fall, so the streak's width is turned to the camera.
  const FxVector side = Math_UnitVector(Math_CrossProduct(forward, fall));
  int32_t m = static_cast<int32_t>((static_cast<int64_t>(RainScale()) * w.particlesInUse) >> 16);
  if (m > kFxOne) m = kFxOne;
  // Heavier rain has wider streaks: m of 0 gives 1.2 and m of 1.0 gives 2.0, which the next step
  // cuts to half widths of about 0.06 and 0.1.
  const int32_t wide = static_cast<int32_t>((static_cast<int64_t>(m) * 52429) >> 16) + 78643;
  const int32_t half = Math_FxMul(wide, 3276);
  const FxVector across = Math_ScaleVector(side, half);
  const float fx = ToFloat(fall.x), fy = ToFloat(fall.y), fz = ToFloat(fall.z);
  const float ax = ToFloat(across.x), ay = ToFloat(across.y), az = ToFloat(across.z);
  gnSplashAlpha = splash;
  const uint8_t splashColour[4] = {170, 170, 170, splash};
  for (int i = 0; i < count; ++i) {
    const PrecipitationParticle& p = gaPrecipitation[w.firstParticle + i];
    const float px = ToFloat(p.x), py = ToFloat(p.y), pz = ToFloat(p.z);
    GfxModelVertex v[3] = {};
    // The transparent tail lies two frames of movement behind the drop.
    v[0].x = px - 2 * fx, v[0].y = py - 2 * fy, v[0].z = pz - 2 * fz;
    v[1].x = px + ax, v[1].y = py + ay, v[1].z = pz + az;
    v[2].x = px - ax, v[2].y = py - ay, v[2].z = pz - az;
    v[0].diffuse = Argb(150, 0);
    v[1].diffuse = v[2].diffuse = Argb(150, head);
    for (GfxModelVertex& c : v) c.specular = 0xFF000000u;
    v[0].u0 = 0.5f, v[0].v0 = 0.0f;
    v[1].u0 = 0.875f, v[1].v0 = 0.99999f;
    v[2].u0 = 0.125f, v[2].v0 = 0.99999f;
    Render_QueueEffectTriangleVerts(v, gsWeatherTextures.rain, kStreakFlags);
    if (p.landed) {
      // A landed drop keeps a height in angle, where DrawSnow reads degrees. With inverseFall as
      // the reciprocal of displacement.y, the y worked out below comes back to that height, and x
      // and z move by the same share t, which keeps the splash on the line of the fall.
      const int32_t bottom = p.y - 12 * kFxOne;
      const int32_t t = Math_FxMul(w.inverseFall, p.angle - bottom);
      const FxVector at{p.x + Math_FxMul(w.displacement.x, t), bottom + Math_FxMul(w.displacement.y, t),
                        p.z + Math_FxMul(w.displacement.z, t)};
      QueueSprite(at, 4587, 2621, splashColour, gsWeatherTextures.groundSplash);
    }
  }
  // Body splashes land on fresh random points at each call, so they are left out while the pause
  // is open. The drops and ground splashes come from the table and are still drawn.
  if (!Session_IsPauseOpen()) {
    const int car = Cam_GetTargetCar(cameraView);
    if (car >= 0 && car < Car_GetStateCount()) Weather_DrawCarSplashes(m, Car_Get(car));
  }
}

void DrawSnow(const ViewWeather& w, int count) {
  uint8_t colour[4];
  Scene_ShadeColour(colour, 52428);
  colour[3] = 255;
  for (int i = 0; i < count; ++i) {
    const PrecipitationParticle& p = gaPrecipitation[w.firstParticle + i];
    // Degrees become steps of the sine table, 4096 to a turn: 90.0 gives 1024, where the flake
    // stands its full sway out along w.across. The mask below wraps angles past a whole turn.
    const auto a = static_cast<int32_t>(std::lrint(static_cast<double>(
        static_cast<float>(p.angle) * 4096.0f / 360.0f / 65536.0f)));
    const int32_t o = Math_FxMul(p.sway, gaSineTable[a & 4095]);
    const FxVector at{p.x + Math_FxMul(w.across.x, o), p.y + Math_FxMul(w.across.y, o),
                      p.z + Math_FxMul(w.across.z, o)};
    QueueSprite(at, 9830, 9830, colour, gsWeatherTextures.snow[p.variant % 3]);
  }
}

}  // namespace

void Race_LoadWeatherTextures() {
  WeatherTextures& t = gsWeatherTextures;
  t.rain = LoadWeatherTexture("\\NEWIMAGE\\rain.tga");
  t.groundSplash = LoadWeatherTexture("\\NEWIMAGE\\splat.tga");
  t.bodySplash = LoadWeatherTexture("\\NEWIMAGE\\splat2.tga");
  for (int i = 0; i < 3; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "\\NEWIMAGE\\snow%d.tga", i + 1);
    t.snow[i] = LoadWeatherTexture(name);
  }
  TextureSurface* glow = LoadWeatherTexture("\\NEWIMAGE\\sunglow.tga");
  Texture_SetKind(glow, 1);  // additive: the glow brightens the sky and never darkens it
  Sky_SetSunGlowTexture(glow);
}

// The wind's direction scaled by its strength and the views' mean intensity. One snowing view is
// enough to double the flow for the whole stage, and with no views the intensity is the low 0.3.
void Weather_GetAirFlow(FxVector* out) {
  if (!out) return;
  const StageWeather& s = gsStageWeather;
  const int views = s.viewCount > 8 ? 8 : s.viewCount;
  int32_t i = kLowAirFlow;
  bool snow = false;
  if (views == 1) {
    i = RaiseLow(gaViewWeather[0].intensity);
    snow = gaViewWeather[0].kind == 2;
  } else if (views > 1) {
    int64_t sum = 0;
    for (int v = 0; v < views; ++v) {
      sum += gaViewWeather[v].intensity;
      snow = snow || gaViewWeather[v].kind == 2;
    }
    // The floor is put under the mean and not under each view: 0.0 and 0.8 give 0.4, not 0.55.
    i = RaiseLow(static_cast<int32_t>((sum << 16) / (static_cast<int64_t>(views) * 65536)));
  }
  const int64_t product = static_cast<int64_t>(i) * s.windStrength;
  // Shifting by 15 and clearing the lowest bit gives exactly twice the dry result, rounding
  // included: a product of 163840 gives 4 with snow and 2 without.
  const auto strength = static_cast<int32_t>(snow ? (product >> 15) & ~int64_t{1} : product >> 16);
  *out = Math_ScaleVector(s.windDirection, strength);
}

// A kind other than 1 goes the snow way, where a count of 0 queues nothing. weatherView picks the
// particles, cameraView the camera and the target car.
void Weather_DrawPrecipitation(int weatherView, int cameraView) {
  if (weatherView < 0 || weatherView >= 8) return;
  const ViewWeather& w = gaViewWeather[weatherView];
  const int count = DrawnCount(w);
  if (w.kind == 1) {
    DrawRain(w, cameraView, count);
  } else {
    DrawSnow(w, count);
  }
}

// Picks a point on a random edge of a random face, not inside the face, and returns 1. On a return
// of 0 the point is zero. A missing part or an empty mesh is turned away before any random draw; a
// face with a bad vertex has by then used three.
int Weather_RandomPointOnMesh(FxVector* out, const CarDamage* parts, int part) {
  *out = {0, 0, 0};
  if (!parts || part < 0 || part >= kDamageParts) return 0;
  const Mesh* mesh = parts->partMesh[part];
  if (!mesh || mesh->faceCount <= 0 || !mesh->faces || !mesh->vertices) return 0;
  const MeshFace& face = mesh->faces[Util_Random() % mesh->faceCount];
  const int edge = Util_Random() % 3;
  // A draw of 16384 gives 32769, about half way from a to b, and 32767 gives 65536, which lands on
  // b.
  const int32_t u = static_cast<int32_t>(std::lround(Util_Random() * (1.0 / 32767.0) * 65536.0));
  const int a = face.vertexIndices[edge], b = face.vertexIndices[(edge + 1) % 3];
  // A face naming a vertex the mesh lacks gives no point.
  if (a >= mesh->vertexCount || b >= mesh->vertexCount) return 0;
  int32_t pa[3], pb[3], q[3];
  for (int k = 0; k < 3; ++k) {
    pa[k] = static_cast<int32_t>(std::lround(mesh->vertices[a].position[k] * 65536.0));
    pb[k] = static_cast<int32_t>(std::lround(mesh->vertices[b].position[k] * 65536.0));
    q[k] = pa[k] + static_cast<int32_t>((static_cast<int64_t>(pb[k] - pa[k]) * u) >> 16);
  }
  *out = {q[0], q[1], q[2]};
  return 1;
}

void Weather_DrawCarSplashes(int32_t rate, const CarState* car) {
  if (!car) return;
  const CarDamage* d = Damage_GetCar(car->slot);
  if (!d) return;
  const int32_t v = Math_FxMul(gnFrameFactorInverse, rate);
  const auto count = static_cast<int32_t>((static_cast<int64_t>(v) * 30) >> 16);
  // With the rate and the inverse frame factor both 1.0 count is 30, so 0 to 29 tries are made. A
  // count of 0 has to leave here, before the modulo divides by it.
  if (count <= 0) return;
  const int k = Util_Random() % count;
  if (d->partCount <= 0) return;
  const int parts = d->partCount > kDamageParts ? kDamageParts : d->partCount;
  const uint8_t shown[4] = {170, 170, 170, gnSplashAlpha};
  for (int n = 0; n < k; ++n) {
    const int part = Util_Random() % parts;
    FxVector local;
    // A failed try is not repeated, so fewer than k splashes may show. local.y is in the part's
    // own space: points level with its origin or under it are skipped.
    if (!Weather_RandomPointOnMesh(&local, d, part) || local.y <= 0 || !d->partNode[part]) continue;
    const auto* world = reinterpret_cast<const FxMatrix*>(d->partNode[part]->worldMatrix);
    FxVector at;
    Math_RotateVector(&at, &local, world);
    at = {at.x + world->m[12], at.y + world->m[13], at.z + world->m[14]};
    QueueSprite(at, 3932, 3932, shown, gsWeatherTextures.bodySplash);
  }
}

void Fx_ShadeViewCars(int view) {
  for (int car = 0; car < Car_GetStateCount(); ++car) Sky_ShadeCar(car, view);
}
