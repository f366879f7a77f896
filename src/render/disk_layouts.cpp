// The stored forms of the model containers' records: 32-bit pointer slots and the
// offsets they shift.
#include <array>
#include <cstddef>

#include "host/disklayout.h"
#include "render/render.h"

namespace {

// ---- SceneNode ----
constexpr std::array<DiskLayoutSpan, 2> kSceneNodeSpans{{
    {16, DiskLayout_Offset(offsetof(SceneNode, position)), 352},
    {372, DiskLayout_Offset(offsetof(SceneNode, dirty)), 24},
}};
// Each pair is a stored offset and the offset of the same pointer in memory. The slots fill
// exactly the gaps the spans leave: 0 to 16 holds four 4-byte slots, the first span runs from 16
// to 368, the slot there ends at 372, and 24 more bytes reach 396.
constexpr std::array<DiskLayoutPointer, 5> kSceneNodePointers{{
    {0, DiskLayout_Offset(offsetof(SceneNode, nextSibling))},
    {4, DiskLayout_Offset(offsetof(SceneNode, firstChild))},
    {8, DiskLayout_Offset(offsetof(SceneNode, parent))},
    {12, DiskLayout_Offset(offsetof(SceneNode, payload))},
    {368, DiskLayout_Offset(offsetof(SceneNode, cellNext))},
}};

// ---- Mesh ----
// The light levels and the 50 batch slots form one run of 51 pointers.
static_assert(offsetof(Mesh, batches) == offsetof(Mesh, lightLevels) + 8);
// A span gives one memory offset for its whole run, so the fields inside it must keep their stored
// order and spacing in Mesh. A pointer added among them would need the span split around it.
constexpr std::array<DiskLayoutSpan, 5> kMeshSpans{{
    {0, DiskLayout_Offset(offsetof(Mesh, name)), 12},
    {16, DiskLayout_Offset(offsetof(Mesh, vertexCount)), 16},
    {40, DiskLayout_Offset(offsetof(Mesh, faceCount)), 12},
    {256, DiskLayout_Offset(offsetof(Mesh, batchCount)), 12},
    {272, DiskLayout_Offset(offsetof(Mesh, volumeCount)), 16},
}};
// Built by a lambda run at compile time because the 51-slot run is filled by a call instead of
// being listed.
constexpr auto kMeshPointers = [] {
  std::array<DiskLayoutPointer, 3 + 51 + 1> p{};
  p[0] = {12, DiskLayout_Offset(offsetof(Mesh, vertices))};
  p[1] = {32, DiskLayout_Offset(offsetof(Mesh, faceRecords))};
  p[2] = {36, DiskLayout_Offset(offsetof(Mesh, faces))};
  // Fills p[3] to p[53] from stored offset 52. At 4 bytes a slot the run ends at 52 + 51 x 4 =
  // 256, where the batchCount span starts.
  DiskLayout_PointerRun(p, 3, 51, 52, offsetof(Mesh, lightLevels));
  p[54] = {268, DiskLayout_Offset(offsetof(Mesh, volumes))};
  return p;
}();

// ---- StageObject ----
constexpr std::array<DiskLayoutSpan, 3> kStageObjectSpans{{
    {0, DiskLayout_Offset(offsetof(StageObject, position)), 12},
    {16, DiskLayout_Offset(offsetof(StageObject, flags)), 136},
    {156, DiskLayout_Offset(offsetof(StageObject, reserved168)), 4},
}};
constexpr std::array<DiskLayoutPointer, 2> kStageObjectPointers{{
    {12, DiskLayout_Offset(offsetof(StageObject, mesh))},
    {152, DiskLayout_Offset(offsetof(StageObject, next))},
}};

// ---- StageCell ----
constexpr std::array<DiskLayoutSpan, 4> kStageCellSpans{{
    {0, DiskLayout_Offset(offsetof(StageCell, centreX)), 16},
    {24, DiskLayout_Offset(offsetof(StageCell, objectCount)), 4},
    {32, DiskLayout_Offset(offsetof(StageCell, nodeCount)), 8},
    {44, DiskLayout_Offset(offsetof(StageCell, corners)), 92},
}};
// Slots 16 and 20 are adjacent, so no span lies between them; those at 28 and 40 each stand alone
// between two spans.
constexpr std::array<DiskLayoutPointer, 4> kStageCellPointers{{
    {16, DiskLayout_Offset(offsetof(StageCell, mesh))},
    {20, DiskLayout_Offset(offsetof(StageCell, objects))},
    {28, DiskLayout_Offset(offsetof(StageCell, nodes))},
    {40, DiskLayout_Offset(offsetof(StageCell, collisionNodes))},
}};

// ---- MeshVolume (the containers' material record) ----
constexpr std::array<DiskLayoutSpan, 1> kMaterialSpans{{{0, DiskLayout_Offset(offsetof(MeshVolume, kind)), 88}}};
constexpr std::array<DiskLayoutPointer, 1> kMaterialPointers{{{88, DiskLayout_Offset(offsetof(MeshVolume, next))}}};

}  // namespace

// The first argument is the stored record size and must equal the bytes of spans and slots
// together: 352 + 24 + 5 x 4 = 396.
const DiskLayout gsSceneNodeDiskLayout = DiskLayout_Make(396, sizeof(SceneNode), kSceneNodeSpans, kSceneNodePointers);
// 12 + 16 + 12 + 12 + 16 span bytes and 55 slots of 4 make 288.
const DiskLayout gsMeshDiskLayout = DiskLayout_Make(288, sizeof(Mesh), kMeshSpans, kMeshPointers);
const DiskLayout gsStageObjectDiskLayout =
    DiskLayout_Make(160, sizeof(StageObject), kStageObjectSpans, kStageObjectPointers);
const DiskLayout gsStageCellDiskLayout = DiskLayout_Make(136, sizeof(StageCell), kStageCellSpans, kStageCellPointers);
const DiskLayout gsMaterialDiskLayout = DiskLayout_Make(92, sizeof(MeshVolume), kMaterialSpans, kMaterialPointers);
