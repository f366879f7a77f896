// Input: a stage shadow file (any bytes), read against the sample stage. The reader must
// refuse it or build ground meshes whose faces stay inside their vertices; relighting,
// the light-reach test and a car passing every caster must then stay inside the arrays.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/fxmath.h"
#include "fixtures/model_containers.h"
#include "gfx/device/device.h"
#include "gfx/frontend/gfx_api.h"
#include "host/host.h"
#include "render/render.h"

namespace {

MeshVertex gaCarVertices[4] = {
    {{-1, 0, -1}, {0, 1, 0}, 0, 0, {0, 0}, {0, 0}}, {{1, 0, -1}, {1, 0, 0}, 0, 0, {0, 0}, {0, 0}},
    {{1, 1, 1}, {0, 0, 1}, 0, 0, {0, 0}, {0, 0}},   {{-1, 1, 1}, {-1, 0, 0}, 0, 0, {0, 0}, {0, 0}}};
MeshFace gaCarFaces[2];
Mesh gsCarMesh;

SceneNode* SetUpStage() {
  setenv("SKARVOLD_HEADLESS", "1", 1);
  Math_BuildTables();
  if (!Gfx_SetMode(640, 480, false) || !Device_SetMode(640, 480, 32)) std::abort();
  const fixtures::Bytes bytes = fixtures::BuildContainer(fixtures::StageContainer());
  auto* image = static_cast<uint8_t*>(Util_Alloc(bytes.size()));
  std::memcpy(image, bytes.data(), bytes.size());
  image[36] = image[37] = 0;  // no textures: their loader has its own target
  SceneNode* root = Scene_CreateRoot();
  if (!Model_LoadContainer(image, static_cast<uint32_t>(bytes.size()), root, nullptr) || !Grid_Build()) std::abort();
  const FxVector at{0, 0, 0};
  Scene_CreateLight(0, 0xFF0000, 0xFF0000, 0xFF0000, &at, nullptr, nullptr);
  const FxVector near{66 << 16, 0, -70 << 16};
  Scene_CreateLight(0, 0xFF0000, 0xFF0000, 0xFF0000, &near, nullptr, nullptr);
  gaCarFaces[0].vertexIndices[0] = 0, gaCarFaces[0].vertexIndices[1] = 1, gaCarFaces[0].vertexIndices[2] = 2;
  gaCarFaces[1].vertexIndices[0] = 0, gaCarFaces[1].vertexIndices[1] = 2, gaCarFaces[1].vertexIndices[2] = 3;
  std::memcpy(gsCarMesh.name, "CAR", 4);
  gsCarMesh.vertices = gaCarVertices;
  gsCarMesh.vertexCount = 4;
  gsCarMesh.faces = gaCarFaces;
  gsCarMesh.faceCount = 2;
  SceneNode* car = Scene_NewNode(root);
  Scene_SetNodePayload(car, kSceneNodeMesh, &gsCarMesh);
  car->id = 1;
  car->viewMask = 1;
  return car;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SceneNode* car = SetUpStage();
  if (size > (1u << 22)) return 0;
  // An exactly sized copy, so that any read past the end is caught.
  auto* file = static_cast<uint8_t*>(Util_Alloc(size ? size : 1));
  if (size) std::memcpy(file, data, size);
  const int built = Shadow_InitStage(file, static_cast<uint32_t>(size), "fuzz.tre", nullptr);
  Util_Free(file);  // the reader keeps a copy of its own
  if (built != Shadow_IsStageLoaded()) __builtin_trap();
  for (int cell = 0; cell < gnStageCellCount; ++cell) {
    const Mesh* m = Shadow_GetCellGroundMesh(cell);
    for (int32_t f = 0; m && f < m->faceCount; ++f)
      for (uint16_t v : m->faces[f].vertexIndices)
        if (v >= m->vertexCount) __builtin_trap();
    Scene_RelightCell(cell);
    Light_UpdateCellReach(cell, 1);
  }
  Shadow_RegisterCarNode(car, 1);
  Shadow_RegisterCarNode(car, 0);  // a second registration of the node is refused
  for (int cell = 0; cell < gnStageCellCount; cell += 5) {
    car->worldMatrix[12] = gaStageCells[cell]->centreX;
    car->worldMatrix[14] = gaStageCells[cell]->centreZ;
    Shadow_BeginFrame();
    if (Shadow_GatherCasters(car, 8 << 16, cell) > 99) __builtin_trap();
    Shadow_ApplyToCarNode(car, 0x10000, 1);
    Shadow_EndFrame();
    Shadow_DrawList(0);
  }
  Gfx_EndFrame(false, false);
  Shadow_ReleaseStage();
  return 0;
}
