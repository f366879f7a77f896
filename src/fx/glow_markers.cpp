// Glowing markers: with the bonus option that turns the handbrake into a marker button,
// a car drops a glow on the ground where it stands, at most one every 16 steps. A
// marker shines for 50 steps and fades out over its last 5.
#include "car/car.h"
#include "car/car_records.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "fx/fx.h"
#include "render/render.h"

namespace {

constexpr int kMarkerCars = 8;
constexpr int kCooldownSteps = 16;
constexpr int kLifeSteps = 50;
constexpr int kFadeSteps = 5;
constexpr int32_t kAboveGround = 32768;  // 0.5
constexpr int32_t kHalfSize = 13107;     // 0.2
constexpr uint8_t kSpotBrightness = 180;
constexpr int32_t kSpotSize = 2 << 16;

GlowMarker gaMarkers[kGlowMarkerCount];
int32_t gaCooldowns[kMarkerCars];
int32_t gnDrops = 0;

int32_t Intensity(int32_t life) { return life > kFadeSteps ? kFxOne : life * kFxOne / kFadeSteps; }

}  // namespace

void Fx_InitGlowMarkers() {
  gnDrops = 0;
  for (int32_t& c : gaCooldowns) c = 0;
  const bool on = GameInfo_IsBonusActive(0) != 0;
  // No sprite of its own yet: a marker shows as its ground spot.
  TextureSurface* sprite = nullptr;
  const FxVector zero{0, 0, 0};
  for (GlowMarker& m : gaMarkers) {
    m.life = m.age = 0;
    m.position = zero;
    // Outside the option the glows belong to the car and start lights.
    m.glow = on ? Fx_AddLightGlow(1, &zero, &zero, nullptr, kHalfSize, kHalfSize, sprite, sprite, kFxOne, nullptr,
                                  kSpotBrightness, nullptr, kSpotSize)
                : nullptr;
    Fx_SetLightGlowOn(m.glow, 0);
  }
}

void Fx_DropGlowMarker(int slot) {
  if (slot < 0 || slot >= kMarkerCars || slot >= Car_GetStateCount() || gaCooldowns[slot] > 0) return;
  GlowMarker* pick = &gaMarkers[0];
  for (GlowMarker& m : gaMarkers) {
    if (m.life == 0) {
      pick = &m;
      break;
    }
    if (m.age < pick->age) pick = &m;
  }
  const CarState* car = Car_Get(slot);
  // On the ground under the middle of the four wheels.
  int64_t x = 0, y = 0, z = 0;
  for (int w = 0; w < 4; ++w) {
    x += car->contactPoints[w][0];
    y += car->groundHeights[w];
    z += car->contactPoints[w][2];
  }
  const FxVector ground{static_cast<int32_t>(x / 4), static_cast<int32_t>(y / 4), static_cast<int32_t>(z / 4)};
  const FxVector at{ground.x, ground.y + kAboveGround, ground.z};
  const FxVector normal{car->groundNormal[0], car->groundNormal[1], car->groundNormal[2]};
  pick->life = kLifeSteps;
  pick->age = ++gnDrops;
  pick->position = at;
  Fx_MoveLightGlow(pick->glow, &at, nullptr);
  Fx_SetLightGlowBeam(pick->glow, &ground, &normal, 0);
  Fx_SetLightGlowIntensity(pick->glow, kFxOne);
  Fx_SetLightGlowOn(pick->glow, 1);
  gaCooldowns[slot] = kCooldownSteps;
}

void Fx_StepGlowMarkers() {
  for (int32_t& c : gaCooldowns)
    if (c > 0) --c;
  for (GlowMarker& m : gaMarkers) {
    if (m.life == 0) continue;
    --m.life;
    Fx_SetLightGlowIntensity(m.glow, Intensity(m.life));
    if (m.life == 0) Fx_SetLightGlowOn(m.glow, 0);
  }
}

const GlowMarker* Fx_GetGlowMarker(int index) {
  return index >= 0 && index < kGlowMarkerCount ? &gaMarkers[index] : nullptr;
}
