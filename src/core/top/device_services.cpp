// The services a display-mode change calls, filled here because the game core owns the
// music and the renderer that the graphics device layer must not reach itself.
#include "audio/audio.h"
#include "core/top/device_services.h"
#include "render/render.h"

namespace {
void CloseMusicKeepingName(int keepName) { Sound_CloseMusic(keepName); }
}  // namespace

const DeviceModeServices kDeviceModeServicesDefault = {
    CloseMusicKeepingName, Device_ReleaseTextures, Device_FreeVertexBuffers, Device_SetMode,
    Device_ResetRenderState, Model_RebuildVertexPool, Scene_RestoreLights, Sound_ReopenMusic,
};
