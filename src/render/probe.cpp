// The screen colour probe (how much of a rectangle still shows a colour, measured on
// the frame the device reads back one frame late) and the view-render rate counter.
#include <cstring>

#include "core/cleanup.h"
#include "gfx/device/device.h"
#include "gfx/frontend/gfx_api.h"
#include "host/clock.h"
#include "render/render.h"

namespace {

constexpr int32_t kProbeMaxPixels = 640 * 480;

struct ColourProbe {
  int16_t rect[4];  // x, y, width, height
  uint8_t colour[3];
  uint8_t tolerance;
  int32_t lastResult;
  TextureSurface surface;
  int32_t surfaceCreated;
};

struct FrameCounter {
  float rate;
  double previousMs;
  bool started;
};

ColourProbe gsProbe;
FrameCounter gsFrameCounter{25.0f, 0.0, false};
float gfFpsScale = 1.0f;
uint32_t gaProbePixels[kProbeMaxPixels];

// The visible span [start, start + length) of one axis on a screen of `limit` pixels.
bool ClipSpan(int32_t position, int32_t length, int32_t limit, int32_t* start, int32_t* visible) {
  int32_t s = position, n = length;
  if (s < 0) {
    n = length + s;
    s = 0;
  }
  if (n <= 0 || s >= limit) return false;
  if (s + n > limit) n = limit - s;
  *start = s;
  *visible = n;
  return n > 0;
}

int32_t Measure() {
  ColourProbe& p = gsProbe;
  const int32_t area = static_cast<int32_t>(p.rect[2]) * p.rect[3];
  if (area == 0) return 0;
  int32_t x0 = 0, y0 = 0, w = 0, h = 0;
  if (!ClipSpan(p.rect[0], p.rect[2], gpDisplaySettings->width, &x0, &w)) return 0;
  if (!ClipSpan(p.rect[1], p.rect[3], gpDisplaySettings->height, &y0, &h)) return 0;
  if (static_cast<int64_t>(w) * h > kProbeMaxPixels) return p.lastResult;
  // The read-back hands over the previous frame's rectangle and asks for this one.
  if (!Gfx_ReadFramebuffer(x0, y0, w, h, gaProbePixels)) return p.lastResult;
  const int lo[3] = {p.colour[0] - p.tolerance, p.colour[1] - p.tolerance, p.colour[2] - p.tolerance};
  const int hi[3] = {p.colour[0] + p.tolerance, p.colour[1] + p.tolerance, p.colour[2] + p.tolerance};
  int32_t count = 0;
  for (int32_t i = 0; i < w * h; ++i) {
    const uint32_t px = gaProbePixels[i];
    const int r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
    if (r >= lo[0] && r <= hi[0] && g >= lo[1] && g <= hi[1] && b >= lo[2] && b <= hi[2]) ++count;
  }
  // Divided by the whole rectangle: a partly off-screen sun never counts as fully seen.
  p.lastResult = static_cast<int32_t>(static_cast<int64_t>(count) * 100 / area);
  return p.lastResult;
}

}  // namespace

int Render_ProbeCleanup() {
  if (gsProbe.surfaceCreated && gsProbe.surface.texture) Gfx_ReleaseTexture(gsProbe.surface.texture);
  gsProbe.surface.texture = nullptr;
  gsProbe.surfaceCreated = 0;
  return 1;
}

void Render_CreateProbeSurface(const int16_t* rect) {
  if (gsProbe.surfaceCreated || !rect || rect[2] == 0 || rect[3] == 0) return;
  gsProbe.surface.CreateDeviceTexture(rect[2], rect[3], 8);
  gsProbe.surfaceCreated = 1;
}

int Render_ProbeColourCover(const int16_t* rect, const uint8_t* colour, int tolerance) {
  if (rect && !gsProbe.surfaceCreated) {
    Cleanup_Push(Render_ProbeCleanup);
    Render_CreateProbeSurface(rect);
    if (!gsProbe.surfaceCreated) return 0;
  }
  if (rect && colour) {
    std::memcpy(gsProbe.rect, rect, sizeof gsProbe.rect);
    std::memcpy(gsProbe.colour, colour, sizeof gsProbe.colour);
    gsProbe.tolerance = static_cast<uint8_t>(tolerance);
    return gsProbe.lastResult;
  }
  return Measure();
}

int Render_ProbeColourCover(const int16_t* rect) { return Render_ProbeColourCover(rect, nullptr, 0); }

void Render_CountFrame() {
  FrameCounter& c = gsFrameCounter;
  const double now = Host_GetTicksPrecise();
  if (!c.started) {
    c.previousMs = now - 40.0;
    c.started = true;
  }
  const double elapsed = now - c.previousMs;
  c.previousMs = now;
  if (elapsed > 0.0) c.rate = static_cast<float>(1000.0 / elapsed);
}

float Render_GetFps() { return gsFrameCounter.rate; }

void Render_SetFpsScale(float factor) { gfFpsScale = factor; }

void Render_ResetProbe() {
  Render_ProbeCleanup();
  std::memset(&gsProbe, 0, sizeof gsProbe);
  gsFrameCounter = FrameCounter{25.0f, 0.0, false};
  gfFpsScale = 1.0f;
}
