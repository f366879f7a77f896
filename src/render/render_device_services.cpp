// The renderer's share of a display-mode change and of the end of a frame, in the form
// they take before texture binding exists.
#include <cstring>

#include "gfx/device/device.h"
#include "host/host.h"
#include "render/render.h"

void Render_ResetFrameStats() {}

void Render_InstallDeviceServices() {
  DeviceImports imports = Device_GetImports();
  imports.defaultCullMode = Render_GetDefaultCullMode;
  imports.resetRenderStats = Render_ResetFrameStats;
  DeviceModeServices mode = Device_GetModeServices();
  mode.rebuildVertexPool = Model_RebuildVertexPool;
  mode.restoreLights = Scene_RestoreLights;
  Device_SetImports(imports, mode);
}
