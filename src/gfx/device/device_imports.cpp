// The device layer's import tables: defaults that let the graphics unit run alone, and
// the tables the game's top puts in place at start-up.
#include "gfx/device/device_internal.h"

namespace {

void NoMusic(int) {}
void Nothing() {}
int32_t CounterClockwise() { return 3; }
bool NoBenchmark() { return false; }

template <class Table, class Entry>
void Fill(Entry Table::*entry, const Table& from, const Table& fallback, Table* to) {
  to->*entry = from.*entry ? from.*entry : fallback.*entry;
}

}  // namespace

// constexpr: the copies below are then made before any code runs, never after the top
// installed its tables.
constexpr DeviceModeServices kDeviceModeServicesDefault = {
    NoMusic, Device_ReleaseTextures, Device_FreeVertexBuffers, Device_SetMode,
    Device_ResetRenderState, Nothing, Nothing, Nothing,
};

constexpr DeviceImports kDeviceImportsDefault = {CounterClockwise, Nothing, NoBenchmark};

DeviceModeServices gsDeviceModeServices = kDeviceModeServicesDefault;
DeviceModeServices gsDeviceInstalledModeServices = kDeviceModeServicesDefault;
DeviceImports gsDeviceImports = kDeviceImportsDefault;

void Device_SetImports(const DeviceImports& imports, const DeviceModeServices& modeServices) {
  const DeviceImports& di = kDeviceImportsDefault;
  Fill(&DeviceImports::defaultCullMode, imports, di, &gsDeviceImports);
  Fill(&DeviceImports::resetRenderStats, imports, di, &gsDeviceImports);
  Fill(&DeviceImports::benchmarkRun, imports, di, &gsDeviceImports);
  const DeviceModeServices& dm = kDeviceModeServicesDefault;
  DeviceModeServices& m = gsDeviceInstalledModeServices;
  Fill(&DeviceModeServices::closeMusic, modeServices, dm, &m);
  Fill(&DeviceModeServices::releaseTextures, modeServices, dm, &m);
  Fill(&DeviceModeServices::freeVertexBuffers, modeServices, dm, &m);
  Fill(&DeviceModeServices::setMode, modeServices, dm, &m);
  Fill(&DeviceModeServices::resetRenderState, modeServices, dm, &m);
  Fill(&DeviceModeServices::rebuildVertexPool, modeServices, dm, &m);
  Fill(&DeviceModeServices::restoreLights, modeServices, dm, &m);
  Fill(&DeviceModeServices::reopenMusic, modeServices, dm, &m);
  gsDeviceModeServices = m;
  DeviceState_ForgetPresentMode();
}

const DeviceImports& Device_GetImports() { return gsDeviceImports; }

const DeviceModeServices& Device_GetModeServices() { return gsDeviceInstalledModeServices; }
