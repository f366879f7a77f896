// Projection through the graphics device's own projection matrix and screen size.
#include "core/fxmath.h"
#include "gfx/device/device.h"
#include "render/render.h"

namespace {
// Copied afresh on each call, so a changed device projection takes effect at the next projection.
FxMatrix DeviceProjection() {
  FxMatrix m;
  for (int i = 0; i < 16; ++i) m.m[i] = gsDeviceResources.projectionFx[i];
  return m;
}
}  // namespace

// The display settings must exist before this call; no camera matrix is applied here.
void Math_ProjectFloat(int32_t out[2], const FxVector* q) {
  const FxMatrix projection = DeviceProjection();
  Math_ProjectFloatTo(out, q, &projection, gpDisplaySettings->width, gpDisplaySettings->height);
}

// The camera must not be null: its world matrix is copied unconditionally and passed on as stored.
void Math_ProjectPoint(int32_t out[2], const FxVector* p, const SceneNode* camera) {
  FxMatrix world;
  for (int i = 0; i < 16; ++i) world.m[i] = camera->worldMatrix[i];
  const FxMatrix projection = DeviceProjection();
  Math_ProjectPointFrom(out, p, &world, &projection, gpDisplaySettings->width, gpDisplaySettings->height);
}
