// Meshes: the mesh table, draw batches, the pool of shared vertex buffers, recolouring,
// clones for scenery that can be knocked over, and the pool's release and rebuild.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/fxmath.h"
#include "gfx/device/device.h"
#include "gfx/frontend/gfx_api.h"
#include "host/host.h"
#include "render/render.h"

// A null entry is a free slot. The table does not own its meshes: some are allocated singly,
// others lie inside a container's block.
Mesh* gaMeshTable[kMeshTableSize];
int32_t gnMeshCount = 0;
// Holds the message of the last failed pool placement; each failure overwrites it.
char gaTextBuffer[512];

namespace {

// Remembers the table slot taken at creation, so release can check whether that slot still holds
// the clone.
struct MeshClone {
  Mesh* mesh;
  uint16_t tableSlot;
};
MeshClone gaMeshClones[kMeshTableSize];
int32_t gnMeshCloneCount = 0;

// Differs from -1, which faces use for an empty slot. The run tests still check for face 0, so the
// first run does not depend on this value.
constexpr int32_t kNoTexture = -99;

// Gives null for -1, the index of a mesh that has no place in the pool.
GfxVertexBuffer* PoolBuffer(int32_t index) {
  return index >= 0 && index < kDeviceVertexPoolSize ? gsDeviceResources.vertexPool[index] : nullptr;
}

// A mesh's pool range stays inside its buffer; anything else is not written.
bool RangeFits(const Mesh* mesh, const GfxVertexBuffer* buffer) {
  // Negative values are refused before the casts, which would turn them into huge numbers; the
  // 64-bit sum cannot wrap.
  return buffer && mesh->firstVertex >= 0 && mesh->vertexCount >= 0 &&
         static_cast<uint64_t>(mesh->firstVertex) + static_cast<uint64_t>(mesh->vertexCount) <= buffer->vertices.size();
}

// Does no range check: callers must have made sure that the vertices fit from first on. A failed
// lock leaves the buffer as it was.
void CopyIn(const Mesh* mesh, GfxVertexBuffer* buffer, int32_t first) {
  GfxModelVertex* out = Gfx_LockVertexBuffer(buffer);
  if (!out) return;
  // The raw copy needs both structs to have the same layout. This checks the size alone, so the
  // field order must be kept in step by hand.
  static_assert(sizeof(GfxModelVertex) == sizeof(MeshVertex));
  if (mesh->vertexCount > 0 && mesh->vertices)
    std::memcpy(out + first, mesh->vertices, static_cast<size_t>(mesh->vertexCount) * sizeof(MeshVertex));
  Gfx_UnlockVertexBuffer(buffer);
}

// Null means either nothing to copy or out of memory, so a caller that cares must look at the
// count as well. The copy is released with Util_Free.
template <class T>
T* CopyArray(const T* from, int32_t count) {
  if (!from || count <= 0) return nullptr;
  auto* to = static_cast<T*>(Util_Alloc(sizeof(T) * static_cast<uint64_t>(count)));
  if (to) std::memcpy(to, from, sizeof(T) * static_cast<size_t>(count));
  return to;
}

// Rounds to nearest instead of cutting off: 1.5 becomes 98304.
int32_t RoundFx(float value) { return static_cast<int32_t>(std::lrint(static_cast<double>(value) * 65536.0)); }

}  // namespace

int32_t Model_GetVertexCount(const Mesh* mesh) { return mesh ? mesh->vertexCount : 0; }

Mesh* Model_NewMesh() {
  // The slot at the count must be free, so a live entry is not overwritten even if the count is
  // wrong.
  if (gnMeshCount < 0 || gnMeshCount >= kMeshTableSize || gaMeshTable[gnMeshCount]) return nullptr;
  auto* mesh = static_cast<Mesh*>(Util_Alloc(sizeof(Mesh)));
  if (!mesh) return nullptr;
  // Zero is a valid pool index, so unplaced needs -1. The other fields, batch pointers included,
  // rely on Util_Alloc returning zeroed memory.
  mesh->vertexBuffer = -1;
  gaMeshTable[gnMeshCount++] = mesh;
  return mesh;
}

// Walks all batch slots instead of trusting batchCount, which is still 0 when Model_BuildBatches
// fails early. Cleared pointers make a second call harmless.
void Model_FreeBatches(Mesh* mesh) {
  if (!mesh) return;
  for (MeshBatch*& batch : mesh->batches) {
    if (!batch) continue;
    Util_Free(batch->indices);
    Util_Free(batch);
    batch = nullptr;
  }
  mesh->batchCount = 0;
}

namespace {
// The builders take slots from the count up, so the count stays one past the highest
// live slot: meshes freed out of order leave holes below it, not live slots above it.
void ReleaseTableSlot(int32_t slot) {
  // With slots 0 to 4 live, freeing 3 leaves the count at 5; freeing 4 next drops it to 3.
  gaMeshTable[slot] = nullptr;
  while (gnMeshCount > 0 && !gaMeshTable[gnMeshCount - 1]) --gnMeshCount;
}
}  // namespace

// Releases the batches and the table slot, but not the mesh or its arrays, which stay with their
// owner. A mesh that is not in the table is left alone, batches included.
void Model_FreeMesh(Mesh* mesh) {
  if (!mesh) return;
  for (int32_t i = 0; i < kMeshTableSize; ++i) {
    if (gaMeshTable[i] != mesh) continue;
    gnMeshVolumeCount -= mesh->volumeCount;
    Model_FreeBatches(mesh);
    ReleaseTableSlot(i);
    return;
  }
}

// Turns each run of consecutive faces with the same first texture slot into one batch. Face order
// is kept, so slots 7, 7, 3, 7 make three batches, not two. Existing batches are kept; free them
// first to rebuild.
void Model_BuildBatches(Mesh* mesh) {
  if (!mesh || mesh->batchCount > 0) return;
  mesh->batchCount = 0;
  if (mesh->faceCount <= 0 || !mesh->faces) return;
  int32_t runs = 0, previous = kNoTexture;
  for (int32_t f = 0; f < mesh->faceCount; ++f) {
    if (f == 0 || mesh->faces[f].textureSlots[0] != previous) ++runs;
    previous = mesh->faces[f].textureSlots[0];
  }
  // Without batches the mesh draws nothing through the batch path, while drawing by faces still
  // works.
  if (runs > kMeshBatchSlots) {
    Log_Print("model: mesh %.12s has %d texture runs; at most %d can be drawn", mesh->name, runs, kMeshBatchSlots);
    return;
  }
  // One pass makes the batches and their index lists, a second fills the lists.
  int32_t b = -1;
  previous = kNoTexture;
  for (int32_t f = 0; f < mesh->faceCount; ++f) {
    const MeshFace& face = mesh->faces[f];
    if (f == 0 || face.textureSlots[0] != previous) {
      auto* batch = static_cast<MeshBatch*>(Util_Alloc(sizeof(MeshBatch)));
      if (!batch) {
        Model_FreeBatches(mesh);
        return;
      }
      // Stored before any later allocation can fail, so Model_FreeBatches finds it.
      mesh->batches[++b] = batch;
      batch->textureSlot = face.textureSlots[0];
      // Taken from the run's first face; a change in the second slot alone does not start a new
      // batch.
      batch->secondSlot = face.textureSlots[1];
    }
    previous = face.textureSlots[0];
    mesh->batches[b]->indexCount += 3;
  }
  mesh->batchCount = b + 1;
  for (int32_t i = 0; i < mesh->batchCount; ++i) {
    MeshBatch* batch = mesh->batches[i];
    batch->indices = static_cast<uint16_t*>(Util_Alloc(sizeof(uint16_t) * static_cast<uint64_t>(batch->indexCount)));
    if (!batch->indices) {
      Model_FreeBatches(mesh);
      return;
    }
    // The total has served its purpose as allocation size. From here the field is the write
    // position, and filling brings it back to the same total.
    batch->indexCount = 0;
  }
  b = -1;
  previous = kNoTexture;
  for (int32_t f = 0; f < mesh->faceCount; ++f) {
    const MeshFace& face = mesh->faces[f];
    // This test must match the one in the first pass, or indices would land in the wrong list and
    // run past its end.
    if (f == 0 || face.textureSlots[0] != previous) ++b;
    previous = face.textureSlots[0];
    MeshBatch* batch = mesh->batches[b];
    for (uint16_t v : face.vertexIndices) batch->indices[batch->indexCount++] = v;
  }
  for (int32_t i = 0; i < mesh->batchCount; ++i) {
    MeshBatch* batch = mesh->batches[i];
    int32_t lowest = 999, highest = -1;
    for (int32_t k = 0; k < batch->indexCount; ++k) {
      lowest = std::min<int32_t>(lowest, batch->indices[k]);
      highest = std::max<int32_t>(highest, batch->indices[k]);
    }
    if (lowest == 999) lowest = 0;  // every index at 999 or more: drawn from vertex 0
    // Both bounds stay in mesh numbering while the stored indices are shifted: 40, 45, 52 give
    // lowest 40, highest 52 and indices 0, 5, 12.
    batch->lowestVertex = lowest;
    batch->highestVertex = highest;
    for (int32_t k = 0; k < batch->indexCount; ++k)
      batch->indices[k] = static_cast<uint16_t>(batch->indices[k] - lowest);
  }
}

// Takes the first buffer with room and appends at its fill mark. Placing a mesh again takes a new
// range and does not give back the old one.
void Model_PlaceInVertexPool(Mesh* mesh) {
  if (!mesh) return;
  for (int32_t b = 0; b < kDeviceVertexPoolSize; ++b) {
    GfxVertexBuffer* buffer = PoolBuffer(b);
    int32_t& fill = gsDeviceResources.vertexPoolFill[b];
    // Reaching the limit exactly is refused: with the fill 10 below it, 9 vertices fit and 10 do
    // not.
    if (!buffer || mesh->vertexCount < 0 || static_cast<int64_t>(fill) + mesh->vertexCount >= kMeshPoolLimit) continue;
    CopyIn(mesh, buffer, fill);
    mesh->vertexBuffer = b;
    // The range is reserved even if the lock failed, so a later Model_UploadVertices can still
    // fill it.
    mesh->firstVertex = fill;
    fill += mesh->vertexCount;
    return;
  }
  // With -1 the draw finds no buffer and uploads are skipped, but the mesh itself stays usable.
  mesh->vertexBuffer = -1;
  std::snprintf(gaTextBuffer, sizeof gaTextBuffer,
                "Failed to add shape to vertex buffer\nTrack block with too many vertices will be "
                "transparent\nRequested Vertices : %d  Limit : %d",
                mesh->vertexCount, kMeshPoolLimit);
}

void Model_UploadVertices(Mesh* mesh) {
  if (!mesh || !mesh->vertices || mesh->vertexCount <= 0) return;
  GfxVertexBuffer* buffer = PoolBuffer(mesh->vertexBuffer);
  // Skips a mesh that is unplaced or whose range no longer fits its buffer.
  if (!RangeFits(mesh, buffer)) return;
  CopyIn(mesh, buffer, mesh->firstVertex);
}

// Rebuilds vertex colours from the face corners, then uploads. A vertex shared by several faces
// ends with the colour of the last one that names it.
void Model_UploadColours(Mesh* mesh) {
  if (!mesh) return;
  if (mesh->faces && mesh->vertices) {
    for (int32_t f = 0; f < mesh->faceCount; ++f) {
      const MeshFace& face = mesh->faces[f];
      for (int c = 0; c < 3; ++c) {
        const uint16_t v = face.vertexIndices[c];
        // A corner naming a vertex outside the mesh is ignored, not written.
        if (v >= mesh->vertexCount) continue;
        const uint8_t* rgba = face.cornerColours[c];
        mesh->vertices[v].diffuse = static_cast<uint32_t>(rgba[3]) << 24 | static_cast<uint32_t>(rgba[0]) << 16 |
                                    static_cast<uint32_t>(rgba[1]) << 8 | rgba[2];
      }
    }
  }
  Model_UploadVertices(mesh);
}

// Leaves corner alpha alone, so tint and fade can be set independently.
void Model_SetFaceColour(Mesh* mesh, uint8_t red, uint8_t green, uint8_t blue) {
  if (!mesh || !mesh->faces) return;
  for (int32_t f = 0; f < mesh->faceCount; ++f) {
    for (auto& corner : mesh->faces[f].cornerColours) {
      corner[0] = red;
      corner[1] = green;
      corner[2] = blue;
    }
  }
  Model_UploadColours(mesh);
}

void Model_SetFaceAlpha(Mesh* mesh, uint8_t alpha) {
  if (!mesh || !mesh->faces) return;
  for (int32_t f = 0; f < mesh->faceCount; ++f)
    for (auto& corner : mesh->faces[f].cornerColours) corner[3] = alpha;
  Model_UploadColours(mesh);
}

// Changes the vertices but not the face corners, so a later Model_UploadColours, or a face colour
// or alpha change, replaces this colour.
void Model_SetVertexColour(Mesh* mesh, uint32_t argb) {
  if (!mesh || !mesh->vertices) return;
  for (int32_t i = 0; i < mesh->vertexCount; ++i) mesh->vertices[i].diffuse = argb;
  Model_UploadVertices(mesh);
}

// Copies a mesh with its own arrays and moves its vertices from world space into the object's
// local frame, so the copy can move with the object. Returns null when the source or object is
// null or a table is full.
Mesh* Model_CloneMeshToLocal(const Mesh* source, const StageObject* object) {
  if (!source || !object || gnMeshCloneCount >= kMeshTableSize) return nullptr;
  // Read before Model_NewMesh raises the count, so it is the slot the clone gets.
  const int32_t slot = gnMeshCount;
  Mesh* clone = Model_NewMesh();
  if (!clone) return nullptr;
  // Recorded at once, so Model_FreeMeshClones releases the clone even if a copy below fails.
  gaMeshClones[gnMeshCloneCount++] = {clone, static_cast<uint16_t>(slot)};
  std::memcpy(clone->name, source->name, sizeof clone->name);
  std::memcpy(clone->reserved12, source->reserved12, sizeof clone->reserved12);
  clone->reserved36 = source->reserved36;
  clone->reserved484 = source->reserved484;
  clone->reserved488 = source->reserved488;
  std::memcpy(clone->reserved490, source->reserved490, sizeof clone->reserved490);
  std::memcpy(clone->reserved492, source->reserved492, sizeof clone->reserved492);
  clone->reserved505 = source->reserved505;
  clone->detailLevel = source->detailLevel;
  clone->detailLevelCount = source->detailLevelCount;
  clone->flags = source->flags;
  clone->parameter = source->parameter;
  clone->vertexCount = source->vertexCount;
  clone->faceCount = source->faceCount;
  clone->vertices = CopyArray(source->vertices, source->vertexCount);
  clone->faces = CopyArray(source->faces, source->faceCount);
  // Counted in bytes, 20 per face: 12 faces need 240.
  clone->faceRecords = CopyArray(source->faceRecords, source->faceRecords ? source->faceCount * 20 : 0);
  clone->lightLevels = CopyArray(source->lightLevels, source->vertexCount);
  // CopyArray also gives null for empty arrays, so the source counts tell a failure apart. Missing
  // face records or light levels are tolerated.
  if ((source->vertices && source->vertexCount > 0 && !clone->vertices) ||
      (source->faces && source->faceCount > 0 && !clone->faces)) {
    // Out of memory: an empty clone is still released with the others.
    clone->vertexCount = clone->faceCount = 0;
  }

  // The object's frame: unit orientation rows and its translation.
  FxMatrix frame;
  std::memcpy(frame.m, object->placement, sizeof frame.m);
  for (int row = 0; row < 3; ++row) {
    const FxVector r{frame.m[row * 4], frame.m[row * 4 + 1], frame.m[row * 4 + 2]};
    FxVector unit;
    // Unit rows keep a scale in the placement out of the unrotation below.
    Math_NormalizeVector(&unit, &r);
    frame.m[row * 4] = unit.x;
    frame.m[row * 4 + 1] = unit.y;
    frame.m[row * 4 + 2] = unit.z;
  }
  for (int32_t i = 0; clone->vertices && i < clone->vertexCount; ++i) {
    MeshVertex& v = clone->vertices[i];
    // Translation comes off before the rotation is undone: 1.5 with a translation of 0.5 is 98304
    // - 32768 = 65536, or 1.0. The 64-bit subtraction avoids signed overflow.
    const FxVector p{static_cast<int32_t>(static_cast<int64_t>(RoundFx(v.position[0])) - frame.m[12]),
                     static_cast<int32_t>(static_cast<int64_t>(RoundFx(v.position[1])) - frame.m[13]),
                     static_cast<int32_t>(static_cast<int64_t>(RoundFx(v.position[2])) - frame.m[14])};
    // Normals are directions, so the translation is not subtracted.
    const FxVector n{RoundFx(v.normal[0]), RoundFx(v.normal[1]), RoundFx(v.normal[2])};
    FxVector lp, ln;
    Math_UnrotateVector(&lp, &p, &frame);
    Math_UnrotateVector(&ln, &n, &frame);
    v.position[0] = static_cast<float>(lp.x) / 65536.0f;
    v.position[1] = static_cast<float>(lp.y) / 65536.0f;
    v.position[2] = static_cast<float>(lp.z) / 65536.0f;
    v.normal[0] = static_cast<float>(ln.x) / 65536.0f;
    v.normal[1] = static_cast<float>(ln.y) / 65536.0f;
    v.normal[2] = static_cast<float>(ln.z) / 65536.0f;
  }
  Model_BuildBatches(clone);
  // Has to follow the move into local space, because placement copies the vertices into the
  // buffer.
  Model_PlaceInVertexPool(clone);
  return clone;
}

// Forgets the clones without freeing them; their memory must be released elsewhere or already be
// gone.
void Model_ResetMeshClones() { gnMeshCloneCount = 0; }

// Works from the newest clone back. The arrays are freed here because, unlike those of container
// meshes, each clone owns its own.
void Model_FreeMeshClones() {
  while (gnMeshCloneCount > 0) {
    MeshClone& c = gaMeshClones[--gnMeshCloneCount];
    Mesh* mesh = c.mesh;
    Util_Free(mesh->vertices);
    Util_Free(mesh->faces);
    Util_Free(mesh->faceRecords);
    Util_Free(mesh->lightLevels);
    // The slot may have been released and reused since, so it is cleared only if it still holds
    // this clone.
    if (c.tableSlot < kMeshTableSize && gaMeshTable[c.tableSlot] == mesh) {
      Model_FreeBatches(mesh);
      ReleaseTableSlot(c.tableSlot);
    } else {
      Model_FreeBatches(mesh);
    }
    Util_Free(mesh);
    c = {};
  }
}

// Empties the object table and frees the batches; the objects and meshes themselves are not freed.
void Model_FreeStageMeshes() {
  for (StageObject*& object : gaStageObjects) {
    if (!object) continue;
    if (object->mesh) {
      gnMeshVolumeCount -= object->mesh->volumeCount;
      Model_FreeBatches(object->mesh);
    }
    object = nullptr;
    --gnStageObjectCount;
  }
  // This opens all pool ranges for reuse, so a mesh that lives on must be placed again before
  // later placements overwrite its vertices.
  for (int32_t& fill : gsDeviceResources.vertexPoolFill) fill = 0;
}

namespace {

// A pool made since the last mode change with nothing placed in it yet: a mode change
// makes it just before asking for the rebuild, and building it twice costs the start.
bool VertexPoolIsFresh() {
  const DeviceResources& r = gsDeviceResources;
  if (!r.sceneBuffer || !r.largeBuffer || !r.tinyBuffer) return false;
  for (int32_t i = 0; i < kDeviceVertexPoolSize; ++i)
    if (!r.vertexPool[i] || r.vertexPoolFill[i] != 0) return false;
  return true;
}

}  // namespace

// Old ranges mean nothing in the new buffers, so the meshes of all three tables are placed again
// from their own vertex arrays. A mesh listed in two tables takes two ranges and uses the later
// one.
void Model_RebuildVertexPool() {
  if (!VertexPoolIsFresh()) {
    Device_FreeVertexBuffers();
    Device_CreateVertexPool();
  }
  // Holes left by meshes freed out of order are skipped.
  for (int32_t i = 0; i < gnMeshCount && i < kMeshTableSize; ++i)
    if (gaMeshTable[i]) Model_PlaceInVertexPool(gaMeshTable[i]);
  for (int32_t i = 0; i < gnStageCellCount && i < kStageMaxCells; ++i)
    if (gaStageCells[i] && gaStageCells[i]->mesh) Model_PlaceInVertexPool(gaStageCells[i]->mesh);
  for (StageObject* object : gaStageObjects)
    if (object && object->mesh) Model_PlaceInVertexPool(object->mesh);
}

StageObject* StageObject_GetNext(const StageObject* object) { return object ? object->next : nullptr; }
