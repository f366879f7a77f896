// The glow sprite over the sun: sized and coloured by the environment, dimmed by cloudy
// weather and eased out while scenery covers the sun. Cover is measured by the
// renderer's colour probe on the previous frame, counting the pixels around the sun that
// still show the sun disc's colour.
#include "car/car.h"
#include "core/weather.h"
#include "fx/fx.h"
#include "fx/sky_internal.h"
#include "gfx/device/device.h"
#include "render/draw2d.h"
#include "render/render.h"

namespace {

// Draws the glow as a 2D sprite at the sun's projected screen position, and nothing until a
// texture has been set. For each view, Sky_DrawSunFlare probes the screen, moves the view's stored
// occlusion towards the result and turns it into a brightness that scales the glow colour. That
// occlusion carries over between frames in gaViewWeather.
TextureSurface* gpSunGlowTexture = nullptr;
constexpr int32_t kOne = 65536;

}  // namespace

void Sky_SetSunGlowTexture(TextureSurface* texture) { gpSunGlowTexture = texture; }

void Sky_GetSunProbeColour(uint32_t* out) {
  *out = 0;
  // The first corner of the first face stands for the whole disc; without a usable mesh the colour
  // is 0.
  const Mesh* disc = gsSkyMeshes.mesh[kSkySunDisc];
  if (!disc || !disc->faces || disc->faceCount <= 0) return;
  const uint8_t* c = disc->faces[0].cornerColours[0];
  *out = static_cast<uint32_t>(c[0]) | static_cast<uint32_t>(c[1]) << 8 | static_cast<uint32_t>(c[2]) << 16 |
         static_cast<uint32_t>(c[3]) << 24;
}

int Sky_ProbeSunCover(const int16_t rect[4]) {
  uint32_t word = 0;
  Sky_GetSunProbeColour(&word);
  const uint8_t colour[3] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                             static_cast<uint8_t>(word >> 16)};
  return Render_ProbeColourCover(rect, colour, 40);
}

// percent is the share still showing the sun. The occlusion moves by at most about 0.3 per full
// frame step and then lands exactly on the target: from 0 with the sun fully covered it goes
// 19660, 39320, 58980, 65500.
int32_t Sky_StepSunOcclusion(int32_t occlusion, int percent, int32_t frameStep) {
  const int covered = percent > 100 ? 0 : 100 - percent;
  const int32_t target = covered * 655;
  const int32_t step = static_cast<int32_t>((static_cast<int64_t>(frameStep) * 19660) >> 16);
  const int64_t gap = static_cast<int64_t>(target) - occlusion;
  if ((gap < 0 ? -gap : gap) > step) return gap > 0 ? occlusion + step : occlusion - step;
  return target;
}

// A sun factor of 1.0 does not dim, 0.5 or less dims fully. Tripling what is left keeps the glow
// at full strength until about two thirds is hidden, after which it falls to zero.
int32_t Sky_SunGlowBrightness(int32_t occlusion, int32_t sunFactor) {
  int32_t dimming = 2 * kOne - 2 * sunFactor;
  if (dimming < 0) dimming = 0;
  if (dimming > kOne) dimming = kOne;
  int64_t hidden = static_cast<int64_t>(dimming) + occlusion;
  if (hidden > kOne) hidden = kOne;
  const int64_t k = 3 * (kOne - hidden);
  return static_cast<int32_t>(k > kOne ? kOne : k);
}

void Sky_DrawSunFlare(int view) {
  if (!gpSunGlowTexture || view < 0 || view >= 8) return;
  SceneNode* camera = Cam_GetViewCamera(view);
  if (!camera) return;
  FxVector sun;
  Sky_GetSunPosition(&sun);
  // Stays at the origin when there is no sky model, as Sky_GetPosition then writes nothing.
  FxVector at{0, 0, 0};
  Sky_GetPosition(&at);
  sun = Math_AddVectors(sun, at);
  int32_t screen[2];
  Math_ProjectPoint(screen, &sun, camera);
  const int x = screen[0], y = screen[1];
  // A box of 16 by 16 pixels centred on the sun.
  const int16_t rect[4] = {static_cast<int16_t>(x - 8), static_cast<int16_t>(y - 8), 16, 16};
  ViewWeather& w = gaViewWeather[view];
  // Despite its name, sunVisibility holds the hidden share: 0 is a free sun.
  w.sunVisibility = Sky_StepSunOcclusion(w.sunVisibility, Sky_ProbeSunCover(rect), gnFrameFactorInverse);
  const int32_t k = Sky_SunGlowBrightness(w.sunVisibility, Sky_GetSunFactor());
  uint8_t glow[4];
  int32_t widthFactor = 0, heightFactor = 0;
  Sky_GetGlow(glow, &widthFactor, &heightFactor);
  uint8_t rgb[3];
  for (int c = 0; c < 3; ++c)
    rgb[c] = static_cast<uint8_t>(((static_cast<int64_t>(glow[c]) << 16) * k) >> 32);
  // Red is the top byte here, unlike in the probe colour. Alpha stays 255, so the glow fades by
  // darkening its colour.
  const uint32_t rgba = static_cast<uint32_t>(rgb[0]) << 24 | static_cast<uint32_t>(rgb[1]) << 16 |
                        static_cast<uint32_t>(rgb[2]) << 8 | 255u;
  const int64_t screenW = gpDisplaySettings ? gpDisplaySettings->width : 640;
  const int64_t screenH = gpDisplaySettings ? gpDisplaySettings->height : 480;
  // The factors are 16.16 shares of the screen: 16384 of a 640 wide screen is 160 pixels.
  const auto width = static_cast<int32_t>(((screenW << 16) * widthFactor) >> 32);
  const auto height = static_cast<int32_t>(((screenH << 16) * heightFactor) >> 32);
  const Draw2DRect source{0, 0, gpSunGlowTexture->width, gpSunGlowTexture->height};
  const Draw2DRect dest{x - width / 2, y - height / 2, width, height};
  Draw2D_QueueSprite(&source, &dest, gpSunGlowTexture, 2, 0, nullptr, nullptr, rgba, 8);
}
