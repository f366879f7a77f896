// Where the cars' ground shadows fall: away from the sun, longer the lower it stands.
#include "core/fxmath.h"
#include "render/render.h"

namespace {
FxVector gsCastDirection{0, 0, 0};
int32_t gnCastStretch = 0;
}  // namespace

void Shadow_SetSunDirection(const FxVector* sun) {
  if (!sun) return;
  const FxVector away{-sun->x, 0, -sun->z};
  Math_NormalizeVector(&gsCastDirection, &away);
  gnCastStretch = 2 * kFxOne - 2 * sun->y;
}

void Shadow_GetCastDirection(FxVector* horizontal, int32_t* stretch) {
  if (horizontal) *horizontal = gsCastDirection;
  if (stretch) *stretch = gnCastStretch;
}
