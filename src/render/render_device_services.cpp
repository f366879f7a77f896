// The renderer's share of a display-mode change and of the end of a frame, and the mesh
// calls, in the form they take before model containers and texture binding exist.
#include <cstring>

#include "gfx/gfx.h"
#include "host/host.h"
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

void Render_ResetFrameStats() {}

// ---- Meshes ----
// Until the model containers land, a mesh made here is a plain zeroed block; meshes of
// container images are not freed one by one.

namespace {
constexpr int kMeshPoolSize = 1024;
Mesh* gaMeshPool[kMeshPoolSize];
}  // namespace

Mesh* Model_NewMesh() {
  for (Mesh*& slot : gaMeshPool) {
    if (slot) continue;
    slot = static_cast<Mesh*>(Util_Alloc(sizeof(Mesh)));
    if (slot) slot->vertexBuffer = -1;
    return slot;
  }
  return nullptr;
}

void Model_FreeMesh(Mesh* mesh) {
  if (!mesh) return;
  for (Mesh*& slot : gaMeshPool) {
    if (slot != mesh) continue;
    Util_Free(mesh);
    slot = nullptr;
    return;
  }
}

void Model_UploadVertices(Mesh* mesh) {
  if (!mesh || !mesh->vertices || mesh->vertexCount <= 0) return;
  const int32_t b = mesh->vertexBuffer;
  if (b < 0 || b >= kDeviceVertexPoolSize || mesh->firstVertex < 0) return;
  GfxVertexBuffer* buffer = gsDeviceResources.vertexPool[b];
  const uint64_t end = static_cast<uint64_t>(mesh->firstVertex) + static_cast<uint64_t>(mesh->vertexCount);
  if (!buffer || end > buffer->vertices.size()) return;
  GfxModelVertex* out = Gfx_LockVertexBuffer(buffer);
  if (!out) return;
  static_assert(sizeof(GfxModelVertex) == sizeof(MeshVertex));
  std::memcpy(out + mesh->firstVertex, mesh->vertices, static_cast<size_t>(mesh->vertexCount) * sizeof(MeshVertex));
  Gfx_UnlockVertexBuffer(buffer);
}

void Model_SetVertexColour(Mesh* mesh, uint32_t argb) {
  if (!mesh || !mesh->vertices) return;
  for (int32_t i = 0; i < mesh->vertexCount; ++i) mesh->vertices[i].diffuse = argb;
  Model_UploadVertices(mesh);
}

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
