// Shared between the files of the device layer and its tests; not for other subsystems.
#pragma once

#include <cstdint>

#include "gfx/device/device.h"

// ---- Display ----

// The list of selectable sizes for a desktop of width by height (either order).
void Gfx_BuildModeListFor(int32_t desktopWidth, int32_t desktopHeight);

struct DeviceCaps {
  int32_t capability[7];  // 1-7 as the game asks them
  int32_t noDepthClear;
  int32_t minTextureWidth, minTextureHeight;
  int32_t maxTextureWidth, maxTextureHeight;
};
extern DeviceCaps gsDeviceCaps;

// 1 until the first successful Device_ResetRenderState: the first set-up skips the releases.
extern int32_t gbDeviceFirstSetup;

// ---- Resources ----

extern TextureSurface gaTextureBackups[kDeviceTextureBackups];
// The five formats filed by Device_ResetRenderState, in front-end order.
extern DeviceTextureFormat gaDeviceTextureFormats[5];
void Device_BuildTextureFormats();
int32_t Device_GetLockCount();
void DeviceResources_ResetState();  // lock table, backups, colour adjustment

// ---- Render states ----

struct DeviceStateCache {
  uint32_t zEnable, zWrite, cullMode, clamp;
};
extern DeviceStateCache gsDeviceStateCache;
void DeviceState_Reset();  // caches, projection and clear colour at their start values
// The next end of a frame asks the benchmark import and the vsync setting again.
void DeviceState_ForgetPresentMode();

// What Device_SetImports put in place; Device_ResetLayer gives it back to the mode change.
extern DeviceModeServices gsDeviceInstalledModeServices;
extern DeviceImports gsDeviceImports;

// Back to the state before the first mode set: no mode, no resources, caches, projection
// and clear colour at their start values, first set-up pending. For tests.
void Device_ResetLayer();
