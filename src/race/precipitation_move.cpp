// The rain drops and snow flakes of a view: they fall with the wind in world space and
// stay inside a box ahead of the camera, so a moving camera drives through them.
#include "car/car.h"
#include "car/ground.h"
#include "core/fxmath.h"
#include "core/weather.h"
#include "race/race.h"
#include "render/render.h"

namespace {

constexpr int32_t kHalfWidth = 12 * kFxOne, kHalfHeight = 6 * kFxOne;
constexpr int32_t kAhead = 14;

// Back into [centre - half, centre + half) by whole box sizes.
int32_t Wrap(int32_t value, int32_t centre, int32_t half, bool* wrappedUp = nullptr) {
  const int32_t size = 2 * half;
  int32_t rel = value - centre;
  if (rel < -half) {
    rel += size * ((-half - rel) / size + 1);
    if (wrappedUp) *wrappedUp = true;
  } else if (rel >= half) {
    rel -= size * ((rel - half) / size + 1);
  }
  return centre + rel;
}

}  // namespace

void Weather_MoveParticles(int view) {
  if (view < 0 || view >= 8) return;
  ViewWeather& w = gaViewWeather[view];
  const FxMatrix* m = Cam_GetViewMatrix(view);
  if (!m) return;
  const FxVector centre{m->m[12] + kAhead * m->m[8], m->m[13] + kAhead * m->m[9], m->m[14] + kAhead * m->m[10]};
  const FxVector fall = Math_NegateVector(w.displacement);
  // What a drop seems to do between two frames from the moving camera.
  w.apparentMotion = Math_SubVectors(fall, Math_SubVectors(centre, w.centre));
  w.centre = centre;
  w.across = Math_UnitVector(FxVector{m->m[0], 0, m->m[2]});
  const int32_t step = gnFrameFactorInverse;
  const int first = w.firstParticle;
  int count = w.particleCount;
  if (first < 0 || first >= kPrecipitationParticles) return;
  if (count > kPrecipitationParticles - first) count = kPrecipitationParticles - first;
  for (int i = 0; i < count; ++i) {
    PrecipitationParticle& p = gaPrecipitation[first + i];
    p.landed = 0;
    p.x = Wrap(p.x + fall.x, centre.x, kHalfWidth);
    p.z = Wrap(p.z + fall.z, centre.z, kHalfWidth);
    bool throughBottom = false;
    p.y = Wrap(p.y + fall.y, centre.y, kHalfHeight, &throughBottom);
    if (w.kind == 2) {
      // The flake's sway phase in degrees.
      p.angle += Math_FxMul(p.spin, step);
      if (p.angle >= 360 * kFxOne) p.angle -= 360 * kFxOne;
    } else if (throughBottom) {
      const FxVector at{p.x, p.y, p.z};
      int16_t triangle = -1, material = 0;
      FxVector normal{0, kFxOne, 0};
      p.angle = Collide_GetGroundHeight(&at, &normal, &triangle, &material, centre.y - kHalfHeight);
      p.landed = 1;
    }
  }
}
