// The stage's weather records as the race runs them, and the answers the car, the
// renderer and the effects read of them.
#include "core/weather.h"

StageWeather gsStageWeather{};
ViewWeather gaViewWeather[8]{};
CarWeather gaCarWeather[8]{};
SkyProgress gaSkyProgress[8]{};
PrecipitationParticle gaPrecipitation[kPrecipitationParticles]{};

namespace {
bool ValidIndex(int i) { return i >= 0 && i < 8; }
}  // namespace

int32_t Weather_GetCarLevel(int slot) { return ValidIndex(slot) ? gaCarWeather[slot].wetness : 0; }

int Weather_GetKind(int view) { return ValidIndex(view) ? gaViewWeather[view].kind & 0xFF : 0; }
int32_t Weather_GetIntensity(int view) { return ValidIndex(view) ? gaViewWeather[view].intensity : 0; }

void Weather_SetIntensity(int32_t intensity, int view) {
  if (!ValidIndex(view)) return;
  ViewWeather& w = gaViewWeather[view];
  w.intensity = intensity;
  w.particlesWanted = w.particleCount * Math_FxMul(intensity, gsStageWeather.effectsRate);
}
