// What the game's top would give the host for these tests: windows made with the flags
// the chosen back end asks for, and the display record's fullscreen flag.
#include "gfx/device/device.h"
#include "gfx/frontend/gfx_api.h"
#include "host/imports.h"

namespace {
const bool gbInstalled = [] {
  gsHostImports.windowFlags = Gfx_GetWindowFlags;
  gsHostImports.setFullscreen = [](int flag) { Gfx_SetFullscreen(flag != 0); };
  gsHostImports.hasDisplayMode = [] { return Device_HasDisplayMode() ? 1 : 0; };
  gsHostImports.fullscreenFlag = [] { return &gpDisplaySettings->fullscreen; };
  return true;
}();
}  // namespace
