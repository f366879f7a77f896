// The start gantry's lights as light glows: made once per gantry set-up, then each
// frame switched and dimmed by the lights' intensities.
#include "fx/fx.h"
#include "race/route.h"

namespace {

LightGlow* gaLightGlows[kStartLightMax]{};
LightGlow* gaPairGlows[kStartLightMax]{};
uint32_t gnMadeFor = 0;
const LightGlow* gpPoolMadeIn = nullptr;

void Show(LightGlow* glow, int32_t intensity) {
  Fx_SetLightGlowOn(glow, intensity > 0 ? 1 : 0);
  Fx_SetLightGlowIntensity(glow, intensity);
}

}  // namespace

void Fx_SyncStartLights() {
  const StartLightsState* s = StartLights_Get();
  if (!s->enabled) return;
  if (!gpLightGlows) Fx_AllocLightGlows();
  // A new gantry, a new pool or a cleared one: the glows are made again.
  if (gnMadeFor != s->generation || gpPoolMadeIn != gpLightGlows || gnLightGlowsUsed == 0) {
    for (int i = 0; i < kStartLightMax; ++i) {
      gaLightGlows[i] = gaPairGlows[i] = nullptr;
      if (i >= s->count) continue;
      TextureSurface* texture = s->textures[s->texture[i]];
      gaLightGlows[i] = Fx_AddLightGlow(2, &s->position[i], &s->facing, nullptr, s->halfSize[i], s->halfSize[i],
                                        texture, texture, 0, nullptr, 0, nullptr, 0);
      if (s->hasPair)
        gaPairGlows[i] = Fx_AddLightGlow(2, &s->pairPosition[i], &s->facing, nullptr, s->halfSize[i],
                                         s->halfSize[i], texture, texture, 0, nullptr, 0, nullptr, 0);
    }
    gnMadeFor = s->generation;
    gpPoolMadeIn = gpLightGlows;
  }
  for (int i = 0; i < s->count && i < kStartLightMax; ++i) {
    Show(gaLightGlows[i], s->intensity[i]);
    Show(gaPairGlows[i], s->intensity[i]);
  }
}
