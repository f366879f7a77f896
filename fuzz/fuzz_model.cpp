// Input: a model container image (any bytes). The builder must refuse or build it
// without reading outside it; a built stage then sets up its grid and answers cell,
// neighbour and visibility questions.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/fxmath.h"
#include "host/host.h"
#include "render/model_internal.h"
#include "render/render.h"
#include "render/scene_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    Math_BuildTables();
    return true;
  }();
  (void)ready;
  if (size > (1u << 24)) return 0;
  // An exactly sized copy in the game allocator, so that any read past it is caught and
  // freeing it frees the converted records.
  auto* image = static_cast<uint8_t*>(Util_Alloc(size ? size : 1));
  if (size) std::memcpy(image, data, size);
  // Texture names would be looked for on disk: leave the texture loader to its own target.
  if (size >= 38) image[36] = image[37] = 0;
  SceneNode* world = Scene_CreateRoot();
  SceneNode* root = Model_LoadContainer(image, static_cast<uint32_t>(size), size % 2 ? world : nullptr, nullptr);
  if (root && gnStageCellCount > 0) {
    Grid_Build();
    for (int i = 0; i < gnStageCellCount && i < 64; ++i) {
      const auto x = static_cast<uint32_t>(gaStageCells[i]->centreX) + 0x48000u * static_cast<uint32_t>(i % 3);
      const auto z = static_cast<uint32_t>(gaStageCells[i]->centreZ) - 0x30000u * static_cast<uint32_t>(i % 5);
      const FxVector p{static_cast<int32_t>(x), 0, static_cast<int32_t>(z)};
      int16_t around[3];
      const uint16_t c = Grid_FindCellAndNeighbours(&p, around);
      if (c >= gnStageCellCount && c != 0) __builtin_trap();
    }
    SceneNode* camera = root;
    camera->worldMatrix[8] = 0x10000;
    Grid_ComputeVisibleCells(camera);
    Scene_UpdateWorld(world);
  }
  Model_ResetContainers();
  Grid_Clear();
  Model_FreeStageMeshes();
  for (Mesh*& m : gaMeshTable) m = nullptr;
  gnMeshCount = 0;
  for (MeshVolume*& v : gaMeshVolumes) v = nullptr;
  gnMeshVolumeCount = 0;
  gnStageObjectCount = 0;
  Scene_ResetGraph();
  Util_Free(image);
  return 0;
}
