// The renderer's share of a display-mode change and of the end of a frame, in the form
// they take before meshes, lights and texture binding exist.
#include "gfx/gfx.h"
#include "render/render.h"

namespace {
int32_t gnDefaultCullMode = 3;  // counter-clockwise faces culled
}  // namespace

int32_t Render_GetDefaultCullMode() { return gnDefaultCullMode; }
void Render_SetDefaultCullMode(int32_t mode) { gnDefaultCullMode = mode; }

// No mesh is placed in the pool yet, so rebuilding it is freeing and creating it.
void Model_RebuildVertexPool() {
  Device_FreeVertexBuffers();
  Device_CreateVertexPool();
}

// No light slot is occupied yet; the device still gets the neutral material back.
void Scene_RestoreLights() {
  GfxMaterial material{};
  material.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  material.ambient = {1.0f, 1.0f, 1.0f, 1.0f};
  Gfx_SetMaterial(material);
}

void Render_ResetFrameStats() {}

// No car poses are drawn yet: nothing to capture, reset or snap.
void Render_CaptureCarPoses(const int16_t*, int) {}
void Render_ResetCarPoses() {}
void Render_RequestPoseSnapRange(int, int) {}

// Without a stage grid every point lies in cell 0 with no neighbours.
uint16_t Grid_FindCellAndNeighbours(const FxVector*, int16_t neighbours[3]) {
  neighbours[0] = neighbours[1] = neighbours[2] = -1;
  return 0;
}

float Render_GetFps() { return 0.0f; }
const int32_t* Cam_GetCurrentMatrix(int) { return nullptr; }
