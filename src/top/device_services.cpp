// The device layer's imports that the game's top owns: the music around a display-mode
// change and the benchmark word of the command line. The renderer adds its own.
#include "audio/audio.h"
#include "core/command_words.h"
#include "top/device_services.h"
#include "gfx/device/device.h"
#include "render/render.h"

namespace {
void CloseMusicKeepingName(int keepName) { Sound_CloseMusic(keepName); }
bool BenchmarkRun() { return Game_HasCommandWord("gamegauge") != 0; }
}  // namespace

void Game_InstallDeviceServices() {
  Render_InstallDeviceServices();
  DeviceImports imports = Device_GetImports();
  imports.benchmarkRun = BenchmarkRun;
  DeviceModeServices mode = Device_GetModeServices();
  mode.closeMusic = CloseMusicKeepingName;
  mode.reopenMusic = Sound_ReopenMusic;
  Device_SetImports(imports, mode);
}
