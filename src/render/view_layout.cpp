// The five view rectangles of one and two local players, and each view's projection
// from its camera, the field-of-view setting and the eased far distance.
#include <cstdint>

#include "core/gameinfo.h"
#include "core/session.h"
#include "gfx/device/device.h"
#include "host/clock.h"
#include "host/settings.h"
#include "render/camera_internal.h"
#include "render/imports.h"

namespace {
// Works out where each view sits on the screen and how its camera projects. Cam_SetupProjection
// has Cam_ComputeProjection combine field of view, zoom and display shape, then hands the result
// to the device. The field-of-view scale stays cached until Cam_ResetFovCache. Computing a
// projection also records the frame time and eased distance in the view, so a second call within
// one frame finds no time passed.
ViewRect gaViewLayout[5];
ViewRect gaViewRects[kCamViews];
int32_t gnFovScale = 0;

constexpr int32_t kXScaleFactor = 74711;   // 1.14
constexpr int32_t kYScaleFactor = 136314;  // 2.08
constexpr int32_t kChampionshipEndFar = 150 << 16;
constexpr uint32_t kEaseGapMs = 250;

// H / W x 16/9 in 16.16, each step rounded once to single.
int32_t AspectFactor(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return kFxOne;
  const float ratio = Fx_DivF(static_cast<float>(height), static_cast<float>(width));
  // A 16:9 display gives 1.0; 640 by 480 gives 0.75 x 16/9 = 1.333, or 87381 in 16.16.
  const float wide = Fx_SingleMul(ratio, 1.7777777777777777);
  return static_cast<int32_t>(Fx_RoundToInt(Fx_MulF(wide, 65536.0f)));
}
}  // namespace

void Cam_ResetFovCache() { gnFovScale = 0; }

int32_t Cam_GetFovScale() {
  if (gnFovScale != 0) return gnFovScale;
  int32_t fov = Config_GetInt("video.fov");
  if (fov < 30) fov = 30;
  if (fov > 150) fov = 150;
  // The clamp above keeps the divisor at 30 or more. A setting of 90 gives 125392, about 1.91 in
  // 16.16.
  const float scale = Fx_Single(11285260.0 / static_cast<double>(fov));
  gnFovScale = static_cast<int32_t>(Fx_RoundToInt(scale));
  return gnFovScale;
}

void Cam_LayoutViews() {
  const int32_t w = gsDisplaySettings.width, h = gsDisplaySettings.height;
  const auto rect = [](int32_t x, int32_t y, int32_t width, int32_t height) {
    return ViewRect{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(width),
                    static_cast<int16_t>(height)};
  };
  gaViewLayout[0] = rect(0, 0, w, h);
  gaViewLayout[1] = rect(0, 0, w, h / 2);
  gaViewLayout[2] = rect(0, h / 2, w, h / 2);
  gaViewLayout[3] = rect(0, 0, w / 2, h);
  gaViewLayout[4] = rect(w / 2, 0, w / 2, h);
  // View 0's rectangle follows the layout here; view 1's keeps what it had.
  gaViewRects[0] = gaViewLayout[0];
}

ViewRect* Cam_GetLayoutRect(int index) { return index >= 0 && index < 5 ? &gaViewLayout[index] : &gaViewLayout[0]; }
ViewRect* Cam_GetViewRect(int view) { return &gaViewRects[view == 1 ? 1 : 0]; }

ViewRect* Cam_GetPlayerRect(int player) {
  Cam_LayoutViews();
  if (player < 0 || player > 1 || Session_GetLocalRacerCount() == 1 || gsRenderImports.raceSplitScreenReplay()) {
    return &gaViewLayout[0];
  }
  // Stacked views are layouts 1 and 2, side-by-side ones 3 and 4.
  return &gaViewLayout[GameInfo_GetSplitHorizontal() ? player + 1 : player + 3];
}

void Cam_ResetProjectionEase(int view) { gaCameraViews[view & 1].easedFar = 0; }

void Cam_ComputeProjection(int view, int32_t* xOut, int32_t* yOut, int32_t* farOut) {
  CameraView& v = gaCameraViews[view & 1];
  const int32_t aspect = AspectFactor(gsDisplaySettings.width, gsDisplaySettings.height);
  const int32_t scaled = Math_FxMul(Cam_GetFovScale(), v.renderZoom);
  int32_t xScale = Math_FxMul(Math_FxMul(scaled, aspect), kXScaleFactor);
  int32_t yScale = Math_FxMul(scaled, kYScaleFactor);

  const uint32_t now = Host_GetFrameTime();
  const uint32_t d = now - v.lastFrameMs;
  v.lastFrameMs = now;
  int32_t far = v.drawDistance;
  // After a long gap, or with no eased distance yet, the far distance jumps to its goal. Otherwise
  // a 20 ms frame covers 20 / 520 of what is left: from 100 towards 152 it moves by 2.
  if (d <= kEaseGapMs && v.easedFar > 0) {
    // 64-bit: a 250 ms gap times a long distance overflows 32 bits.
    const int64_t step = static_cast<int64_t>(d) * (static_cast<int64_t>(v.drawDistance) - v.easedFar) / (d + 500);
    far = static_cast<int32_t>(v.easedFar + step);
  }
  // Stored before the championship minimum below, so that minimum does not enter the easing.
  v.easedFar = far;

  if (!gsRenderImports.raceSplitScreenReplay() && Session_IsSplitScreenRace()) {
    if (GameInfo_GetSplitHorizontal()) {
      yScale *= 2;
    } else {
      xScale *= 2;
    }
  }
  // A negative x scale mirrors the picture; the championship minimum is not applied then.
  if (GameInfo_IsBonusActive(2)) {
    xScale = -xScale;
  } else if (Session_IsChampionshipEnd() && far < kChampionshipEndFar) {
    far = kChampionshipEndFar;
  }
  *xOut = xScale;
  *yOut = yScale;
  *farOut = far;
}

void Cam_SetupProjection(int view) {
  int32_t x, y, far;
  Cam_ComputeProjection(view, &x, &y, &far);
  Device_SetProjection(x, y, far, gaCameraViews[view & 1].renderNear);
}
