// Where the cars' ground shadows fall: the sky hands its sun here every frame, and the
// cast outlines are thrown away from it, longer the lower it stands.
#include "core/fxmath.h"
#include "render/car_draw_internal.h"
#include "render/render.h"

void Shadow_SetSunDirection(const FxVector* sun) {
  if (sun) Shadow_SetLightDirection(sun);
}

void Shadow_GetCastDirection(FxVector* horizontal, int32_t* stretch) {
  if (horizontal) *horizontal = FxVector{gsShadowLight.dirX, 0, gsShadowLight.dirZ};
  if (stretch) *stretch = gsShadowLight.stretch;
}
