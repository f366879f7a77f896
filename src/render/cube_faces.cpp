// The six faces of a car's environment cube, rendered from the car's position: the
// near cells' backdrop, ground, near objects and scene nodes, one render target each.
#include <cstring>

#include "core/fxround.h"

#include "render/reflect_internal.h"
#include "render/render.h"
#include "render/view_internal.h"

namespace {

// Draws the surroundings of a car into the six textures of its environment set.
// Render_DrawCubeMapFaces saves the view state and cuts the global visible cell list down to near
// cells, then has DrawFace render each direction from the car's position. DrawFace relies on that
// shortened list, both for its speed and because entries without a cell have been dropped from it.
// Afterwards the full list, the transforms and the render target must be put back, since the main
// view goes on using them.
constexpr int64_t kNearCellReach = 272 * 272;
constexpr int32_t kNearObject = 20 << 16;
constexpr int32_t kCubeScale = 2 << 16;
constexpr int32_t kBackdropFar = 120 << 16;
constexpr int32_t kSceneFar = 80 << 16;
constexpr int32_t kCubeNear = 6553;  // 0.1


const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void SetWorld(const float m[16]) {
  GfxMatrix g;
  std::memcpy(g.m, m, sizeof g.m);
  Gfx_SetTransform(1, g);
}

// Zero inside the range, otherwise the gap to the nearer end: 5 against 10 to 20 gives 5.
int32_t OutsideBy(int32_t value, int32_t low, int32_t high) {
  if (value < low) return low - value;
  if (value > high) return value - high;
  return 0;
}

// Measures from the point to the cell's bounding box in whole units, so a point inside the box is
// at distance 0. Gaps of 200 and 150 give 62500, under the limit of 73984, while a single gap of
// 300 gives 90000 and drops the cell. Squares are compared in 64 bits, which saves a root.
bool CellIsNear(const StageCell* cell, int32_t x, int32_t z) {
  int32_t lowX = cell->corners[0][0] >> 16, highX = lowX, lowZ = cell->corners[0][2] >> 16, highZ = lowZ;
  for (const auto& corner : cell->corners) {
    const int32_t cx = corner[0] >> 16, cz = corner[2] >> 16;
    lowX = cx < lowX ? cx : lowX;
    highX = cx > highX ? cx : highX;
    lowZ = cz < lowZ ? cz : lowZ;
    highZ = cz > highZ ? cz : highZ;
  }
  const int64_t dx = OutsideBy(x, lowX, highX), dz = OutsideBy(z, lowZ, highZ);
  return dx * dx + dz * dz <= kNearCellReach;
}

// Keeps the visible cells near the point in the list; the full list goes to `saved`.
int32_t KeepNearCells(const int32_t translation[3], uint16_t* saved) {
  // Reads from the saved copy while packing the live list, so order is kept and nothing is
  // overwritten unread. saved needs room for the whole list, and the returned full count is needed
  // to restore it.
  const int32_t count = gnVisibleCellCount;
  std::memcpy(saved, gaVisibleCells, sizeof(uint16_t) * static_cast<size_t>(count));
  const int32_t x = translation[0] >> 16, z = translation[2] >> 16;
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint16_t index = saved[i];
    const StageCell* cell = index < gnStageCellCount ? gaStageCells[index] : nullptr;
    if (cell && CellIsNear(cell, x, z)) gaVisibleCells[kept++] = index;
  }
  gnVisibleCellCount = kept;
  return count;
}

// The face's orientation: the car's rows turned so the face looks along its axis.
FxMatrix FaceMatrix(const FxMatrix& local, int face) {
  FxMatrix m = local;
  // Reads always come from the unturned matrix, so one row can be set before its old value is used
  // for another. Face 4 keeps the car's own rows, face 5 negates rows 0 and 2 to look backwards,
  // and the position row is the same for all six.
  auto row = [&local](int r, int sign, int k) { return sign * local.m[r * 4 + k]; };
  auto set = [&m](int r, int k, int32_t v) { m.m[r * 4 + k] = v; };
  for (int k = 0; k < 3; ++k) {
    switch (face) {
      case 0: set(0, k, row(2, -1, k)); set(2, k, row(0, 1, k)); break;
      case 1: set(0, k, row(2, 1, k)); set(2, k, row(0, -1, k)); break;
      case 2: set(1, k, row(2, -1, k)); set(2, k, row(1, 1, k)); break;
      case 3: set(1, k, row(2, 1, k)); set(2, k, row(1, -1, k)); break;
      case 5: set(0, k, row(0, -1, k)); set(2, k, row(2, -1, k)); break;
      default: break;
    }
  }
  return m;
}

int32_t HorizontalDistance(int32_t ax, int32_t az, int32_t bx, int32_t bz) {
  const int64_t dx = static_cast<int64_t>(ax) - bx, dz = static_cast<int64_t>(az) - bz;
  // Each square is shifted back to 16.16 before the sum: 3.0 and 4.0 give 9.0 and 16.0.
  const uint32_t sq = static_cast<uint32_t>((dx * dx >> 16) + (dz * dz >> 16));
  return sq == 0 ? 0 : static_cast<int32_t>(Math_TableSqrt(sq));
}

// A camera-facing object at its place, scaled by its matrix diagonal.
void FacingWorld(const FxMatrix& heading, const StageObject* object, float out[16]) {
  Math_MatrixToFloat(out, &heading);
  for (int r = 0; r < 3; ++r) {
    // Steps of five walk the diagonal of the 4x4 placement: entries 0, 5 and 10. The rest of the
    // object's rotation is ignored, as the heading supplies it.
    const int32_t scale = object->placement[r * 5];
    if (scale == kFxOne) continue;
    const float s = Fx_FixedToFloat(scale);
    for (int k = 0; k < 3; ++k) out[r * 4 + k] = Fx_MulF(out[r * 4 + k], s);
  }
  for (int k = 0; k < 3; ++k) out[12 + k] = Fx_FixedToFloat(object->placement[12 + k]);
}

void DrawFace(const SceneNode* node, const FxMatrix& orientation, GfxTexture* target, int view) {
  FxMatrix inverse;
  Math_InvertMatrix(&inverse, &orientation);
  GfxMatrix viewMatrix;
  Math_MatrixToFloat(viewMatrix.m, &inverse);
  Gfx_SetTransform(2, viewMatrix);
  const FxMatrix heading = Render_HeadingFromForward(orientation.m[8], orientation.m[10]);
  Gfx_SetRenderTarget(target);
  Gfx_Clear(2, 0xFF000000u, 1.0f);
  Gfx_BeginScene();
  Device_SetProjection(kCubeScale, kCubeScale, kBackdropFar, kCubeNear);
  // The backdrop is drawn without depth test or write, so whatever follows covers it however near
  // or far it lies.
  Device_SetZEnable(0);
  Device_SetZWrite(0);
  for (int32_t i = 0; i < gnVisibleCellCount; ++i) {
    for (SceneNode* n = gaStageCells[gaVisibleCells[i]]->nodes; n; n = n->cellNext) {
      if (n->enabled == 0) Render_DrawNodeTree(n, 0);
    }
  }
  Device_SetZEnable(1);
  Device_SetZWrite(1);
  Device_SetProjection(0, 0, kSceneFar, 0);
  const int32_t x = node->localMatrix[12], z = node->localMatrix[14];
  for (int32_t i = 0; i < gnVisibleCellCount; ++i) {
    const StageCell* cell = gaStageCells[gaVisibleCells[i]];
    // Set again for every cell, because a camera-facing object in the previous cell may have left
    // its own world matrix behind.
    SetWorld(kIdentity);
    if (cell->mesh) Mesh_Draw(cell->mesh, 1, 0, 0);
    for (StageObject* object = cell->objects; object; object = object->next) {
      Mesh* mesh = object->mesh;
      if (!mesh) continue;
      if (mesh->flags & 0x2) {
        // Facing objects are measured from the car itself, whereas the other meshes below go by
        // their stored cameraDistance. Both use the same limit of 20 units.
        if (HorizontalDistance(x, z, object->placement[12], object->placement[14]) > kNearObject) continue;
        float world[16];
        FacingWorld(heading, object, world);
        SetWorld(world);
        Mesh_Draw(mesh, 1, 0, 0);
      } else if (mesh->cameraDistance < kNearObject) {
        SetWorld(kIdentity);
        Mesh_Draw(mesh, 1, 0, 0);
      }
    }
  }
  Render_CollectCellObjects();
  Render_DrawSortedObjects(view);
  Gfx_EndScene();
}

}  // namespace

int Render_DrawCubeMapFaces(SceneNode* node, int view) {
  if (!node || node->type != kSceneNodeMesh || !node->payload) return 1;
  const Mesh* mesh = static_cast<const Mesh*>(node->payload);
  // The set number is held in bits 15 to 17 of the mesh flags: 0x18000 gives 3.
  const uint32_t index = (mesh->flags >> 15) & 7;
  EnvironmentSet* set = gsDeviceResources.environmentSets[index];
  if (!set || !set->faces[0].texture) return 1;

  gsReflect.secondStage = 1;
  Render_SetTranslucent(0);
  const uint32_t size = static_cast<uint32_t>(gsReflect.environmentSize);
  Gfx_SetViewport({0, 0, size, size, 0.0f, 1.0f});
  GfxMatrix keptView, keptProjection;
  Gfx_GetTransform(2, &keptView);
  Gfx_GetTransform(3, &keptProjection);
  const int32_t keptFar = gnProjectionFarFx;

  // Static to keep a large array off the stack, so this function must not be entered again before
  // it has restored the list.
  static uint16_t saved[kStageMaxCells];
  const int32_t fullCount = KeepNearCells(&node->localMatrix[12], saved);
  FxMatrix local;
  std::memcpy(local.m, node->localMatrix, sizeof local.m);
  for (int face = 0; face < 6; ++face) DrawFace(node, FaceMatrix(local, face), set->faces[face].texture, view);

  std::memcpy(gaVisibleCells, saved, sizeof(uint16_t) * static_cast<size_t>(fullCount));
  gnVisibleCellCount = fullCount;
  // The far distance is put back through the device call first; the saved matrices follow, so they
  // have the last word on the view and projection transforms.
  Device_SetProjection(kCubeScale, kCubeScale, keptFar, kFxOne);
  Gfx_SetRenderTarget(nullptr);
  Gfx_SetTransform(2, keptView);
  Gfx_SetTransform(3, keptProjection);
  Render_SetTranslucent(1);
  return 1;
}
