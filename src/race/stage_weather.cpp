// The stage's weather along its route: the kind and strength of precipitation per view,
// the road wetness under each car, the sky's progress from the start to the end
// conditions, gusts of wind, and the rain and snow particles around each view's camera.
#include <cmath>

#include "car/car.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "core/weather.h"
#include "host/util.h"
#include "race/imports.h"
#include "race/race.h"
#include "race/route.h"
#include "render/render.h"

namespace {
// Per weather code 0-8 (none, rain, snow at three strengths each); 9-11 are all zero.
constexpr int kKind[12] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 0, 0, 0};
constexpr int32_t kIntensity[12] = {0, 32768, 65536, 26214, 45875, 65536, 26214, 45875, 65536, 0, 0, 0};
constexpr int32_t kWetness[12] = {0, 0, 0, 45875, 55705, 65536, 45875, 55705, 65536, 0, 0, 0};
constexpr int32_t kEffectsRate[3] = {kFxOne, 16384, 0};
constexpr int32_t kDiagonal = 46333;  // 0.707

int Code(int32_t code) { return code >= 0 && code < 12 ? code : 0; }

struct StageCodes {
  int32_t kind, startIntensity, endIntensity, startWetness, endWetness, changeStart, changeEnd;
};

// Precipitation that begins or stops during the stage starts or ends at nothing.
StageCodes FromCodes(const int32_t* codes, int routePoints) {
  const int s = Code(codes[0]);
  const int e = Code(codes[1]);
  StageCodes c{kKind[s], kIntensity[s], kIntensity[e], kWetness[s], kWetness[e], 0, 0};
  if (kKind[s] == 0) {
    c.kind = kKind[e];
    if (kKind[e] != 0) c.startIntensity = 0;
  } else if (kKind[e] == 0) {
    c.endIntensity = 0;
  }
  if (c.startIntensity != c.endIntensity) {
    c.changeStart = routePoints / 5;
    c.changeEnd = routePoints - c.changeStart / 5;
  }
  return c;
}

int32_t RandomUnit() { return static_cast<int32_t>(std::lround(65536.0 * (Util_Random() / 32767.0))); }

int ViewCount() { return gsStageWeather.viewCount; }

int32_t FrameStep() { return gnFrameFactorInverse; }

// Lightning: a quiet spell, then a strike picks the spot of the flash, then a window in
// which heavy rain shows it on some frames. The shown index and the one before go to the
// sky each frame.
struct Lightning {
  int32_t strike, flicker;  // 16.16 steps
  int16_t chosen;           // the strike's cloud vertex, -1 none
};
Lightning gsLightning{0, 0, -1};

constexpr int32_t kFlashChance = 19659;     // 0.3
constexpr int32_t kHeavyIntensity = 52429;  // 0.8

void UpdateLightning() {
  Lightning& l = gsLightning;
  if (l.strike > 0) {
    l.strike -= FrameStep();
    if (l.strike < 0) {
      l.chosen = static_cast<int16_t>(gsRaceImports.lightningStrike());
      l.strike = 0;
    }
  } else {
    l.flicker -= FrameStep();
    if (l.flicker < 0) {
      l.strike = 375 * RandomUnit() + 125 * kFxOne;
      l.flicker = 20 * RandomUnit() + 20 * kFxOne;
      l.chosen = -1;
    }
  }
  // Only heavy rain in view 0 flashes, so only it draws the flash's chance.
  const ViewWeather& w = gaViewWeather[0];
  const bool heavyRain = gsStageWeather.viewCount > 0 && w.kind == 1 && w.intensity >= kHeavyIntensity;
  const bool flash = heavyRain && RandomUnit() <= kFlashChance;
  gsRaceImports.showLightning(flash ? l.chosen : static_cast<int16_t>(-1));
}

// The route point of the car a view follows; -1 when the car is not in the race.
int FollowedPoint(int view) {
  const int car = Cam_GetTargetCar(view);
  return car >= 0 && car < Car_GetStateCount() ? Stage_GetCarNearestRoutePoint(Car_Get(car)) : -1;
}

void UpdateViewIntensity(int view) {
  if (Stage_IsRouteLoop()) return;
  ViewWeather& w = gaViewWeather[view];
  const int p = FollowedPoint(view);
  if (p < 0) return;
  w.routePoint = p;
  if (p == w.lastRoutePoint) return;
  w.lastRoutePoint = p;
  Weather_SetIntensity(Weather_RampValue(&gsStageWeather.intensity, p), view);
}

void UpdateDayProgress(int view) {
  if (Stage_IsRouteLoop()) return;
  SkyProgress& s = gaSkyProgress[view];
  const WeatherRamp& ramp = gsStageWeather.sky;
  s.previousValue = s.value;
  const int car = Cam_GetTargetCar(view);
  if (car < 0 || car >= Car_GetStateCount()) return;
  const int p = Stage_GetCarNearestRoutePoint(Car_Get(car));
  s.routePoint = p;
  if (p != s.lastRoutePoint) {
    s.lastRoutePoint = p;
    s.base = Weather_RampValue(&ramp, p);
  }
  s.fraction = ramp.startPoint <= p && p < ramp.endPoint
                   ? Math_FxMul(ramp.rate, Stage_GetCarSegmentFraction(Car_Get(car)))
                   : 0;
  s.value = s.base + s.fraction;
}

// The clouds turn with the air flow, a quarter degree per step for each 1.0 of its
// strength: a full gust under heavy snow (2.0) turns them half a degree a step. The
// previous angle follows a wrap so that the drawn angle never sweeps back round.
void UpdateCloudDrift(SkyProgress& s, const FxVector& flow) {
  s.previousAngle = s.angle;
  const double length = std::sqrt(static_cast<double>(flow.x) * flow.x + static_cast<double>(flow.z) * flow.z);
  s.angle += Math_FxMul(static_cast<int32_t>(length) / 4, FrameStep());
  if (s.angle >= 360 * kFxOne) {
    s.angle -= 360 * kFxOne;
    s.previousAngle -= 360 * kFxOne;
  }
}

// Covered places where no rain or snow reaches the road.
bool IsSheltered(int point) {
  const int rally = Session_GetRally();
  const int stage = Session_GetStage();
  return (rally == 6 && stage == 0 && point >= 103 && point <= 108) ||
         (rally == 7 && stage == 2 && (point == 470 || point == 471));
}

void UpdateShelter(ViewWeather& w) {
  w.sheltered = IsSheltered(w.routePoint) ? 1 : 0;
  const int32_t change = Math_FxMul(13107, FrameStep());
  if (w.sheltered) {
    w.exposure = w.exposure - change < 0 ? 0 : w.exposure - change;
  } else {
    w.exposure = w.exposure + change > kFxOne ? kFxOne : w.exposure + change;
  }
}

void UpdateParticleCount(ViewWeather& w) {
  const int32_t change = Math_FxMul(w.particleChange, FrameStep());
  if (w.particlesInUse < w.particlesWanted) {
    w.particlesInUse = w.particlesInUse + change > w.particlesWanted ? w.particlesWanted : w.particlesInUse + change;
  } else if (w.particlesInUse > w.particlesWanted) {
    w.particlesInUse = w.particlesInUse - change < w.particlesWanted ? w.particlesWanted : w.particlesInUse - change;
  }
}

// The fall of the view's rain or snow: speed by how much is falling, blown by the wind.
void UpdateFall(ViewWeather& w) {
  int32_t m = Math_FxMul(gsStageWeather.particleFactor, w.particlesInUse);
  if (m > kFxOne) m = kFxOne;
  const int32_t wind = Math_FxMul(gsStageWeather.windStrength, m);
  w.fallVelocity.x = Math_FxMul(kDiagonal, wind);
  w.fallVelocity.z = -Math_FxMul(kDiagonal, wind);
  w.fallVelocity.y = w.kind == 1 ? -78643 - Math_FxMul(52429, m) : -6554 - Math_FxMul(13107, m);
  const int32_t step = FrameStep();
  w.displacement = {-Math_FxMul(w.fallVelocity.x, step), -Math_FxMul(w.fallVelocity.y, step),
                    -Math_FxMul(w.fallVelocity.z, step)};
  w.inverseFall = w.displacement.y ? static_cast<int32_t>((int64_t{1} << 32) / w.displacement.y) : 0;
}

}  // namespace

int32_t Weather_RampValue(const WeatherRamp* ramp, int point) {
  if (point <= ramp->startPoint) return ramp->startValue;
  if (point >= ramp->endPoint) return ramp->endValue;
  const int16_t along = static_cast<int16_t>(point - ramp->startPoint);
  return ramp->startValue + ramp->rate * along;
}

void Weather_SetRamp(WeatherRamp* ramp, int32_t startPoint, int32_t endPoint, int32_t startValue, int32_t endValue) {
  ramp->startPoint = startPoint;
  ramp->endPoint = endPoint;
  ramp->startValue = startValue;
  ramp->endValue = endValue;
  ramp->rate = 0;
  if (endPoint > startPoint) {
    const int64_t span = static_cast<int64_t>(endPoint - startPoint) << 16;
    const int64_t inverse = (int64_t{1} << 32) / span;
    ramp->rate = static_cast<int32_t>((static_cast<int64_t>(endValue - startValue) * inverse) >> 16);
  }
}

void Weather_SetUpStage() {
  const StageCodes c = FromCodes(Session_GetStageWeather(Session_GetStage()), Race_GetRoutePointCount());
  StageWeather& s = gsStageWeather;
  s.kind = c.kind;
  s.startIntensity = c.startIntensity;
  s.endIntensity = c.endIntensity;
  s.startWetness = c.startWetness;
  s.endWetness = c.endWetness;
  s.changeStart = c.changeStart;
  s.changeEnd = c.changeEnd;
  // The road's wetness sets the tyres' grip: a scripted drive differs with it.
  RaceTrace_Line("weather: kind %d, wetness %d to %d between points %d and %d", s.kind, s.startWetness, s.endWetness,
                 s.changeStart, s.changeEnd);
}

void Weather_GetStageParams(int32_t* startWetness, int32_t* endWetness, int32_t* startPoint, int32_t* endPoint) {
  const StageCodes c = FromCodes(Session_GetStageWeather(Session_GetStage()), Race_GetRoutePointCount());
  if (startWetness) *startWetness = c.startWetness;
  if (endWetness) *endWetness = c.endWetness;
  if (startPoint) *startPoint = c.changeStart * 65536;
  if (endPoint) *endPoint = c.changeEnd * 65536;
}

void Weather_InitRace() {
  StageWeather& s = gsStageWeather;
  s.environmentReady = 1;
  const int detail = GameInfo_GetEffectsDetail();
  s.effectsRate = detail >= 0 && detail < 3 ? kEffectsRate[detail] : 0;
  Weather_SetUpRace();
  s.windDirection = {kDiagonal, 0, -kDiagonal};
  s.windStrength = s.windTarget = s.windChange = s.windHold = 0;
  gsLightning = {0, 0, -1};
  Weather_InitParticles();
}

void Weather_SetUpRace() {
  StageWeather& s = gsStageWeather;
  const int points = Race_GetRoutePointCount();
  const int32_t* codes = Session_GetStageWeather(Session_GetStage());
  const bool changes = Session_GetStageStartTime() != Session_GetStageEndTime() || codes[0] != codes[1];
  if (changes && !Stage_IsRouteLoop()) {
    Weather_SetRamp(&s.sky, 1, points - 1, 0, kFxOne);
  } else {
    Weather_SetRamp(&s.sky, 0, 0, 0, 0);
  }
  for (SkyProgress& p : gaSkyProgress) {
    p = SkyProgress{};
    p.base = p.value = p.previousValue = s.sky.startValue;
    p.refresh = 1;
  }
  Weather_SetRamp(&s.intensity, s.changeStart, s.changeEnd, s.startIntensity, s.endIntensity);
  const int views = Session_GetLocalRacerCount();
  s.viewCount = static_cast<uint8_t>(views < 0 ? 0 : (views > 8 ? 8 : views));
  for (int v = 0; v < s.viewCount; ++v) {
    ViewWeather& w = gaViewWeather[v];
    w.kind = w.kindAtStart = s.kind;
    w.routePoint = w.lastRoutePoint = 0;
    // The share is known before the intensity sets how many of it are wanted.
    w.particleCount = static_cast<int16_t>(kPrecipitationParticles / s.viewCount);
    Weather_SetIntensity(s.startIntensity, v);
  }
  Weather_SetUpCarLevels(s.startWetness, s.endWetness, s.changeStart, s.changeEnd);
}

void Weather_SetUpCarLevels(int32_t startWetness, int32_t endWetness, int32_t startPoint, int32_t endPoint) {
  Weather_SetRamp(&gsStageWeather.wetness, startPoint, endPoint, startWetness, endWetness);
  for (CarWeather& c : gaCarWeather) c = CarWeather{0, 0, startWetness};
}

void Weather_UpdateCarLevels() {
  if (Stage_IsRouteLoop()) return;
  const int16_t* active = Car_GetActiveList();
  for (int i = Car_GetActiveCount() - 1; i >= 0; --i) {
    const int car = active[i];
    if (car < 0 || car >= 8 || car >= Car_GetStateCount()) continue;
    CarWeather& c = gaCarWeather[car];
    c.routePoint = Stage_GetCarNearestRoutePoint(Car_Get(car));
    if (c.routePoint == c.lastRoutePoint) continue;
    c.lastRoutePoint = c.routePoint;
    c.wetness = Weather_RampValue(&gsStageWeather.wetness, c.routePoint);
  }
}

void Weather_InitParticles() {
  StageWeather& s = gsStageWeather;
  s.particleFactor = s.viewCount * 65536 / kPrecipitationParticles;
  if (s.viewCount == 0) return;
  const int perView = kPrecipitationParticles / s.viewCount;
  for (int v = 0; v < s.viewCount; ++v) {
    ViewWeather& w = gaViewWeather[v];
    for (int g = 0; g < 25; ++g) {
      w.groundTriangle[g] = -1;
      w.groundHeight[g] = w.groundAboveFloor[g] = 0;
    }
    w.sheltered = 0;
    w.particleCount = static_cast<int16_t>(perView);
    w.firstParticle = static_cast<int16_t>(perView * v);
    w.particlesInUse = w.particlesWanted = Math_FxMul(w.intensity, s.effectsRate) * perView;
    w.particleChange = kFxOne;
    w.exposure = w.sunVisibility = kFxOne;
    w.fallVelocity = {0, 0, 0};
    FxVector centre{0, 0, 0};
    if (const FxMatrix* m = Cam_GetViewMatrix(v)) {
      centre = {m->m[12] + 14 * m->m[8], m->m[13] + 14 * m->m[9], m->m[14] + 14 * m->m[10]};
    }
    w.centre = w.aheadPoint = centre;
    for (int i = 0; i < perView; ++i) {
      PrecipitationParticle& p = gaPrecipitation[w.firstParticle + i];
      p.x = centre.x - 12 * kFxOne + 24 * RandomUnit();
      p.y = centre.y - 6 * kFxOne + 12 * RandomUnit();
      p.z = centre.z - 12 * kFxOne + 24 * RandomUnit();
      p.spin = 4 * RandomUnit();
      p.sway = RandomUnit();
      p.angle = 360 * RandomUnit();
      p.drift = RandomUnit();
      p.shade = 75;
      p.variant = static_cast<uint8_t>(Util_Random() % 3);
      p.landed = 0;
    }
  }
}

void Weather_UpdateWind() {
  StageWeather& s = gsStageWeather;
  const int32_t step = FrameStep();
  if (s.windHold > 0) {
    s.windHold = s.windHold - step < 0 ? 0 : s.windHold - step;
    return;
  }
  if (s.windStrength != s.windTarget) {
    const int32_t change = Math_FxMul(s.windChange, step);
    if (s.windStrength < s.windTarget) {
      s.windStrength += change;
      if (s.windStrength < s.windTarget) return;
    } else {
      s.windStrength -= change;
      if (s.windStrength > s.windTarget) return;
    }
    s.windStrength = s.windTarget;
  }
  s.windHold = 75 * RandomUnit() + 25 * kFxOne;
  s.windTarget = RandomUnit();
  s.windChange = ((1639 * RandomUnit()) >> 16) + 327;
  for (int v = 0; v < s.viewCount; ++v) {
    if (gaViewWeather[v].kind == 2) {
      s.windTarget /= 2;
      s.windChange /= 2;
      break;
    }
  }
}

void Weather_UpdateFrame() {
  // Before the race's weather is set up its gusts would draw on the game generator.
  if (!gsStageWeather.environmentReady) return;
  Weather_UpdateWind();
  UpdateLightning();
  FxVector flow{0, 0, 0};
  gsRaceImports.airFlow(&flow);
  for (int v = 0; v < ViewCount(); ++v) {
    UpdateViewIntensity(v);
    UpdateDayProgress(v);
    UpdateCloudDrift(gaSkyProgress[v], flow);
    ViewWeather& w = gaViewWeather[v];
    if (w.kind == 1 || w.kind == 2) {
      UpdateFall(w);
      UpdateShelter(w);
      UpdateParticleCount(w);
      Weather_MoveParticles(v);
    }
  }
}

void Weather_ResetViews() {
  StageWeather& s = gsStageWeather;
  for (int j = 0; j < s.viewCount; ++j) {
    Weather_SetIntensity(s.startIntensity, j);
    ViewWeather& w = gaViewWeather[j];
    w.particlesInUse = w.particlesWanted;
    w.sheltered = 0;
    w.exposure = w.sunVisibility = kFxOne;
    gaCarWeather[j] = CarWeather{0, 0, s.startWetness};
  }
}
