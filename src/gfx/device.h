// Shared between the files of the device layer and its tests; not for other subsystems.
#pragma once

#include <cstdint>

#include "gfx/gfx.h"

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

// The steps of a display-mode change, in the order Device_ChangeMode runs them; tests
// put recorders in front of them.
struct DeviceModeServices {
  void (*closeMusic)(int keepName);
  int (*releaseTextures)();
  void (*freeVertexBuffers)();
  bool (*setMode)(int32_t width, int32_t height, int32_t bits);
  int (*resetRenderState)();
  void (*rebuildVertexPool)();
  void (*restoreLights)();
  void (*reopenMusic)();
};
extern DeviceModeServices gsDeviceModeServices;
// The device layer's own steps, with nothing for the music, the vertex pool and the lights:
// what a mode change does before the game's top installs its table.
extern const DeviceModeServices kDeviceModeServicesBase;
// The table Device_ResetLayer restores: the base one until the top installs the game's.
extern DeviceModeServices gsDeviceModeServicesInstalled;

// What the device layer asks of the renderer each frame. The game's top fills it at
// start-up; the defaults keep the device's tests free of the renderer.
struct DeviceImports {
  int32_t (*defaultCullMode)();  // the cull mode a render-state reset sets (3 at start)
  void (*resetFrameStats)();     // at the end of each frame: the renderer's counters
};
extern DeviceImports gsDeviceImports;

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

// Back to the state before the first mode set: no mode, no resources, caches, projection
// and clear colour at their start values, first set-up pending. For tests.
void Device_ResetLayer();
