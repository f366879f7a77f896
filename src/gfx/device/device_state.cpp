// Device layer: the set-up after each mode set, the render-state cache, the projection,
// the clears and the end of a game frame.
#include <SDL3/SDL.h>

#include "core/cleanup.h"
#include "core/fxmath.h"
#include "core/fxround.h"
#include "gfx/device/device_internal.h"
#include "host/clock.h"
#include "host/log.h"
#include "host/settings.h"
#include "host/window.h"

// Sits between the game and the Gfx_ front end and keeps copies of a few states, so that setting
// the same value again costs no call. The cached setters and the push and pop pair share
// gsDeviceStateCache, which has to match what the front end holds: a setter trusts it and sends
// nothing when the value is equal. Device_SetProjection merges its arguments into the last
// accepted projection. Device_EndFrame presents with the vsync choice that Device_GetFramePeriodMs
// also reads.
DeviceStateCache gsDeviceStateCache;
int32_t gnProjectionFarFx = 0x3E80000;  // 1000.0

namespace {

constexpr float kProjectionFactor = 0.5f;

struct Projection {
  float xScale, yScale, farPlane, nearPlane;
};
constexpr Projection kProjectionStart = {2.337f, 4.197f, 250.0f, 1.0f};
Projection gsProjection = kProjectionStart;

uint8_t gaClearColour[3];  // red, green, blue

// Whether presents wait for vsync, and the settings revision it was worked out at; the
// settings and the benchmark are asked again only when the store moved.
struct PresentMode {
  bool known;
  uint32_t revision;
  bool vsync;
  bool setting;  // video.vsync as last read; its changes are logged
};
// The setting starts as true, so a first read that finds vsync on logs nothing, while one that
// finds it off does.
PresentMode gsPresentMode = {false, 0, true, true};

bool PresentWithVsync() {
  const uint32_t revision = Config_GetRevision();
  if (!gsPresentMode.known || gsPresentMode.revision != revision) {
    // The benchmark word measures the game itself, never the display's refresh.
    const bool setting = Config_GetInt("video.vsync") != 0;
    if (setting != gsPresentMode.setting) Log_Print("gfx: vertical sync %s", setting ? "on" : "off");
    gsPresentMode.setting = setting;
    gsPresentMode.vsync = !gsDeviceImports.benchmarkRun() && setting;
    gsPresentMode.revision = revision;
    gsPresentMode.known = true;
  }
  return gsPresentMode.vsync;
}

int ReleaseVertexBuffersCleanup() {
  Device_FreeVertexBuffers();
  gsDeviceResources.renderRoot = nullptr;
  return 1;
}

void FillCapabilities() {
  DeviceCaps& c = gsDeviceCaps;
  for (int32_t& flag : c.capability) flag = 1;
  c.noDepthClear = 0;
  c.minTextureWidth = c.minTextureHeight = 1;
  c.maxTextureWidth = c.maxTextureHeight = 2048;
}

}  // namespace

int Device_ResetRenderState() {
  // The flag is cleared below, so a later mode set does not push the clean-ups again.
  if (gbDeviceFirstSetup) {
    Cleanup_Push(ReleaseVertexBuffersCleanup);
    Cleanup_Push(Device_FreeTextureRecords);
    Cleanup_Push(Device_ReleaseTextures);
  }
  FillCapabilities();
  Device_BuildTextureFormats();
  Device_SetDefaultRenderStates();
  Device_CreateVertexPool();
  gbDeviceFirstSetup = 0;
  return 1;
}

void Device_SetDefaultRenderStates() {
  Gfx_SetZFunc(4);
  // With the greater-or-equal test below, alpha 0 fails and 1 to 255 pass: fully transparent
  // pixels write neither colour nor depth.
  Gfx_SetAlphaRef(1);
  Gfx_SetAlphaTestEnable(true);
  Gfx_SetAlphaFunc(7);  // greater or equal
  Gfx_SetAlphaBlendEnable(true);
  Gfx_SetFogEnable(false);
  Gfx_SetSpecularEnable(false);
  Gfx_SetColorVertex(true);
  Gfx_SetDiffuseSource(0);
  Gfx_SetSpecularSource(0);
  Gfx_SetAmbientSource(0);
  Gfx_SetEmissiveSource(1);
  Device_SetZEnable(1);
  Device_SetZWrite(1);
  Device_SetCullMode(static_cast<uint32_t>(gsDeviceImports.defaultCullMode()));
  // Sent past the cache, so stage 0 is clamped even when the cache already holds 1 and
  // Device_SetTextureClamp below sends nothing.
  for (uint32_t stage = 0; stage < 2; ++stage) Gfx_SetAddressMode(stage, 3);  // clamp
  for (uint32_t stage = 0; stage < 2; ++stage) Gfx_SetMagFilter(stage, 2);    // linear
  Device_SetTextureClamp(1);
}

// ---- Cached states: the front end hears only of changes ----

void Device_SetZEnable(uint32_t value) {
  if (gsDeviceStateCache.zEnable == value) return;
  gsDeviceStateCache.zEnable = value;
  Gfx_SetZEnable(value != 0);
}

void Device_SetZWrite(uint32_t value) {
  if (gsDeviceStateCache.zWrite == value) return;
  gsDeviceStateCache.zWrite = value;
  Gfx_SetZWriteEnable(value != 0);
}

void Device_SetCullMode(uint32_t value) {
  if (gsDeviceStateCache.cullMode == value) return;
  gsDeviceStateCache.cullMode = value;
  Gfx_SetCullMode(value);
}

void Device_SetTextureClamp(uint32_t clamp) {
  // Any nonzero argument becomes 1 before the compare, so 1 followed by 5 sends one call at most.
  // Stage 1 is not touched here.
  const uint32_t value = clamp != 0 ? 1 : 0;
  if (gsDeviceStateCache.clamp == value) return;
  gsDeviceStateCache.clamp = value;
  Gfx_SetAddressMode(0, value ? 3 : 1);
}

namespace {
DeviceStateCache gsPushedStateCache{};
}  // namespace

void Device_PushState() {
  Gfx_PushState();
  // One copy only, so a second push before the pop would overwrite it.
  gsPushedStateCache = gsDeviceStateCache;
}

void Device_PopState() {
  Gfx_PopState();
  // Without this, a state set to 0 between push and pop would still read 0 here, and the next
  // request for 0 would be dropped.
  gsDeviceStateCache = gsPushedStateCache;
}

// ---- Projection ----

void Device_SetProjection(int32_t xScale, int32_t yScale, int32_t farPlane, int32_t nearPlane) {
  // Works on a copy, so a refusal leaves everything as it was. A zero argument keeps the value in
  // force.
  Projection p = gsProjection;
  if (xScale != 0) p.xScale = Fx_FixedToFloat(xScale);
  if (yScale != 0) p.yScale = Fx_FixedToFloat(yScale);
  if (farPlane != 0) p.farPlane = Fx_FixedToFloat(farPlane);
  if (nearPlane != 0) p.nearPlane = Fx_FixedToFloat(nearPlane);
  const float depth = Fx_SubF(p.farPlane, p.nearPlane);
  if (depth == 0.0f) {
    // q and qn would be infinite: keep the projection in force.
    Log_Print("gfx: projection refused: far plane %d equals the near plane", farPlane != 0 ? farPlane : nearPlane);
    return;
  }
  gsProjection = p;

  // Maps the near plane to depth 0 and the far plane to 1. With near 1 and far 250, q is 250/249 =
  // 1.00402 and qn is -1.00402: z = 1 gives 0, z = 250 gives 250, which the divide by w (z itself,
  // through element 11) turns into 1.
  const float q = Fx_DivF(p.farPlane, depth);
  const float qn = Fx_DivF(Fx_MulF(-p.nearPlane, p.farPlane), depth);
  const float m00 = Fx_MulF(kProjectionFactor, p.xScale);
  const float m11 = Fx_MulF(kProjectionFactor, p.yScale);

  int32_t* fx = gsDeviceResources.projectionFx;
  for (int i = 0; i < 16; ++i) fx[i] = 0;
  fx[0] = Fx_FloatToFixed(m00);
  fx[5] = Fx_FloatToFixed(m11);
  fx[10] = Fx_FloatToFixed(q);
  fx[14] = Fx_FloatToFixed(qn);
  fx[11] = 0x10000;

  GfxMatrix m{};
  m.m[0] = m00;
  m.m[5] = m11;
  m.m[10] = q;
  m.m[11] = 1.0f;
  m.m[14] = qn;
  Gfx_SetTransform(3, m);

  if (farPlane != 0) gnProjectionFarFx = farPlane;
}

// ---- Clears ----

void Device_SetClearColour(int32_t, uint8_t red, uint8_t green, uint8_t blue) {
  gaClearColour[0] = red;
  gaClearColour[1] = green;
  gaClearColour[2] = blue;
}

void Device_ClearTarget() {
  // Red 0x12, green 0x34 and blue 0x56 give 0xFF123456.
  const uint32_t argb = 0xFF000000u | static_cast<uint32_t>(gaClearColour[0]) << 16 |
                        static_cast<uint32_t>(gaClearColour[1]) << 8 | gaClearColour[2];
  Gfx_Clear(1, argb, 1.0f);
}

int Device_ClearDepth() {
  // Clears to 1.0, the depth the projection gives the far plane. The result is 1 even when the
  // clear is skipped.
  if (!gsDeviceCaps.noDepthClear) Gfx_Clear(2, 0xFF000000u, 1.0f);
  return 1;
}

// ---- End of frame ----

void Device_EndFrame() {
  // Taken before the present, which may wait for vsync.
  Host_UpdateFrameTime();
  gsDeviceImports.resetRenderStats();
  Math_ResetFrameStats();
  Gfx_PresentUnlessUnchanged(PresentWithVsync());
}

double Device_GetFramePeriodMs() {
  if (!PresentWithVsync()) return 0.0;
  float rate = 0.0f;
  if (SDL_Window* window = Host_GetWindow()) {
    if (const SDL_DisplayMode* mode = SDL_GetCurrentDisplayMode(SDL_GetDisplayForWindow(window)))
      rate = mode->refresh_rate;
  }
  // No window, no mode or a rate outside 20 to 1000 counts as 60 Hz: 144 gives 6.94 ms, 0 gives
  // 16.67 ms.
  return 1000.0 / (rate >= 20.0f && rate <= 1000.0f ? static_cast<double>(rate) : 60.0);
}

// Needed when the benchmark word changes without the settings revision moving.
void DeviceState_ForgetPresentMode() { gsPresentMode.known = false; }

void DeviceState_Reset() {
  // Resets this layer's copies and sends nothing: the starting projection reaches the front end
  // only through the next accepted Device_SetProjection.
  gsDeviceStateCache = DeviceStateCache{};
  gsProjection = kProjectionStart;
  gnProjectionFarFx = 0x3E80000;
  gaClearColour[0] = gaClearColour[1] = gaClearColour[2] = 0;
  gsPresentMode.known = false;
}
