// The model container builder: checks a "PP_F" image whole before touching it, then
// converts its records into one block, links them and registers them in the tables.
#include <algorithm>
#include <cstring>
#include <vector>

#include "host/disklayout.h"
#include "host/host.h"
#include "render/model_internal.h"
#include "render/render.h"
#include "render/stage_objects.h"

StageObject* gaStageObjects[kStageObjectTableSize];
int32_t gnStageObjectCount = 0;
MeshVolume* gaMeshVolumes[kMeshVolumeTableSize];
int32_t gnMeshVolumeCount = 0;

namespace {

constexpr uint32_t kHeaderSize = 48, kNodeSize = 396, kMeshSize = 288, kObjectSize = 160, kCellSize = 136,
                   kSkippedSize = 28, kFaceSize = 76, kVertexSize = 48, kLightSize = 4, kPerFaceSize = 20,
                   kVolumeSize = 92, kNameSize = 260;
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Written over header bytes the format leaves unused: the faces' texture slots were
// rebased in place, so a second build would rebase them again.
constexpr char kBuiltMark[4] = {'S', 'K', 'V', 'B'};

// The mesh runs of the containers built, so that a fresh start can free their batches.
struct BuiltMeshes {
  Mesh* first;
  uint32_t count;
};
constexpr int kBuiltRecords = 256;
BuiltMeshes gaBuiltMeshes[kBuiltRecords];
int32_t gnBuiltCount = 0;

uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

struct Layout {
  uint32_t kind, nameTable;
  uint32_t perFace, vertices, faces;
  uint32_t nodes, nodeMeshes, objects, cells, groups, volumes, skipped;
  uint64_t nodeAt, meshAt, objectAt, cellAt, faceAt, vertexAt, lightAt, perFaceAt, volumeAt, groupAt;
  uint32_t meshes() const { return nodeMeshes + objects; }
};

bool ReadLayout(const uint8_t* image, uint32_t size, Layout* l) {
  l->kind = U32(image + 4);
  l->nameTable = U32(image + 12);
  l->perFace = U32(image + 16);
  l->vertices = U32(image + 20);
  l->nodes = U16(image + 24);
  l->nodeMeshes = U16(image + 26);
  l->objects = U16(image + 28);
  l->cells = U16(image + 30);
  l->faces = U32(image + 32);
  l->groups = U16(image + 36);
  l->volumes = U16(image + 38);
  l->skipped = U16(image + 40);
  // 64-bit sums: counts near 2^32 cannot wrap past the end check.
  uint64_t at = kHeaderSize;
  auto region = [&at](uint64_t count, uint64_t each) {
    const uint64_t start = at;
    at += count * each;
    return start;
  };
  l->nodeAt = region(l->nodes, kNodeSize);
  l->meshAt = region(l->meshes(), kMeshSize);
  l->objectAt = region(l->objects, kObjectSize);
  l->cellAt = region(l->cells, kCellSize);
  region(l->skipped, kSkippedSize);
  l->faceAt = region(l->faces, kFaceSize);
  l->vertexAt = region(l->vertices, kVertexSize);
  l->lightAt = region(l->vertices, kLightSize);
  l->perFaceAt = region(l->perFace, kPerFaceSize);
  l->volumeAt = region(l->volumes, kVolumeSize);
  l->groupAt = at;
  if (at > size) {
    Log_Print("model: container of %u bytes needs %llu for its records", size, static_cast<unsigned long long>(at));
    return false;
  }
  if (l->nameTable > size) {
    Log_Print("model: texture name table at 0x%x lies outside the container", l->nameTable);
    return false;
  }
  return true;
}

// Index of a stored link, -1 for none or one that does not name a whole record.
int64_t LinkIndex(uint32_t stored, uint32_t recordSize, uint32_t count) {
  if (stored == kNone || stored % recordSize != 0 || stored / recordSize >= count) return -1;
  return stored / recordSize;
}

// A data range of `count` records of `each` bytes at a stored offset inside a region;
// -1 with no records is allowed and gives null.
bool DataRange(uint32_t stored, uint64_t count, uint32_t each, uint64_t regionRecords, bool* present) {
  *present = stored != kNone;
  if (!*present) return count == 0;
  if (stored % each != 0) return false;
  return stored / each + count <= regionRecords;
}

bool CheckMesh(const uint8_t* image, const Layout& l, uint32_t index) {
  const uint8_t* r = image + l.meshAt + static_cast<uint64_t>(index) * kMeshSize;
  if (r[275] == 0) return true;  // no detail level: no data is used
  const auto vertexCount = static_cast<int32_t>(U32(r + 16));
  const auto faceCount = static_cast<int32_t>(U32(r + 40));
  bool present = false, ok = vertexCount >= 0 && faceCount >= 0;
  ok = ok && DataRange(U32(r + 12), static_cast<uint64_t>(vertexCount), kVertexSize, l.vertices, &present);
  ok = ok && DataRange(U32(r + 36), static_cast<uint64_t>(faceCount), kFaceSize, l.faces, &present);
  bool lightsPresent = false, perFacePresent = false;
  // Light words and per-face records may be absent, but never partly outside.
  if (ok && U32(r + 52) != kNone)
    ok = DataRange(U32(r + 52), static_cast<uint64_t>(vertexCount), kLightSize, l.vertices, &lightsPresent);
  if (ok && U32(r + 32) != kNone)
    ok = DataRange(U32(r + 32), static_cast<uint64_t>(faceCount), kPerFaceSize, l.perFace, &perFacePresent);
  if (!ok) {
    Log_Print("model: mesh %u names data outside the container", index);
    return false;
  }
  if (faceCount > 0) {
    const uint8_t* face = image + l.faceAt + U32(r + 36);
    for (int32_t f = 0; f < faceCount; ++f, face += kFaceSize) {
      for (int k = 0; k < 3; ++k) {
        if (U16(face + 64 + 2 * k) >= vertexCount) {
          Log_Print("model: mesh %u face %d names vertex %u of %d", index, f, U16(face + 64 + 2 * k), vertexCount);
          return false;
        }
      }
    }
  }
  return true;
}

// Every record reached at most once and none on a cycle: each target has at most one
// incoming link, and walking from the records nobody links reaches all of them.
bool LinksFormTrees(const std::vector<std::vector<int64_t>>& out, uint32_t count) {
  std::vector<uint8_t> incoming(count, 0), seen(count, 0);
  for (const auto& links : out) {
    for (int64_t t : links) {
      if (t < 0) continue;
      if (incoming[t]++) return false;
    }
  }
  std::vector<uint32_t> stack;
  for (uint32_t i = 0; i < count; ++i)
    if (!incoming[i]) stack.push_back(i);
  uint32_t reached = 0;
  while (!stack.empty()) {
    const uint32_t i = stack.back();
    stack.pop_back();
    if (seen[i]++) return false;
    ++reached;
    for (int64_t t : out[i])
      if (t >= 0) stack.push_back(static_cast<uint32_t>(t));
  }
  return reached == count;
}

bool CheckNodes(const uint8_t* image, const Layout& l, bool withParent) {
  const uint32_t n = l.nodes;
  std::vector<std::vector<int64_t>> out(n);
  std::vector<int64_t> parent(n);
  std::vector<uint8_t> childOf(n, 0);
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* r = image + l.nodeAt + static_cast<uint64_t>(i) * kNodeSize;
    out[i] = {LinkIndex(U32(r), kNodeSize, n), LinkIndex(U32(r + 4), kNodeSize, n)};
    parent[i] = LinkIndex(U32(r + 8), kNodeSize, n);
  }
  if (!LinksFormTrees(out, n)) {
    Log_Print("model: node links do not form a tree");
    return false;
  }
  // Each sibling chain shares one parent: the node owning the chain, or the parent of
  // its first node for a chain nobody owns.
  for (uint32_t i = 0; i < n; ++i) {
    if (out[i][1] >= 0) childOf[out[i][1]] = 1;
  }
  for (uint32_t i = 0; i < n; ++i) {
    const int64_t child = out[i][1];
    for (int64_t c = child; c >= 0; c = out[c][0]) {
      if (parent[c] != static_cast<int64_t>(i)) {
        Log_Print("model: node %lld lies under node %u but names node %lld as its parent", static_cast<long long>(c), i,
                  static_cast<long long>(parent[c]));
        return false;
      }
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* r = image + l.nodeAt + static_cast<uint64_t>(i) * kNodeSize;
    const bool top = static_cast<int16_t>(U16(r + 36)) == -1;
    bool linked = childOf[i] != 0;
    for (uint32_t j = 0; j < n && !linked; ++j) linked = out[j][0] == static_cast<int64_t>(i);
    // Appended last to the given parent, a top node can neither be linked from another
    // node (two child lists) nor keep siblings of its own (they would be cut off).
    if (withParent && top && (linked || out[i][0] >= 0)) {
      Log_Print("model: top node %u is also linked from another node", i);
      return false;
    }
  }
  return true;
}

bool CheckChains(const uint8_t* image, uint64_t at, uint32_t count, uint32_t size, uint32_t field, const char* what) {
  std::vector<std::vector<int64_t>> out(count);
  for (uint32_t i = 0; i < count; ++i)
    out[i] = {LinkIndex(U32(image + at + static_cast<uint64_t>(i) * size + field), size, count)};
  if (LinksFormTrees(out, count)) return true;
  Log_Print("model: %s links form a loop or a shared tail", what);
  return false;
}

// The slots from `count` on are all free: a slot released out of order below the count
// must not let the builder overwrite a live entry above it.
template <class T, size_t N>
bool SlotsFree(T* const (&table)[N], int32_t count, uint32_t needed) {
  if (count < 0 || count + static_cast<int64_t>(needed) > static_cast<int64_t>(N)) return false;
  for (uint32_t i = 0; i < needed; ++i)
    if (table[count + static_cast<int32_t>(i)]) return false;
  return true;
}

bool FitsTables(const Layout& l) {
  int32_t freeNodes = 0;
  for (SceneNode* slot : gaSceneNodePool) freeNodes += slot ? 0 : 1;
  const bool meshes = l.cells > 0 || SlotsFree(gaMeshTable, gnMeshCount, l.nodeMeshes);
  if (static_cast<int64_t>(l.nodes) <= freeNodes && meshes &&
      SlotsFree(gaStageObjects, gnStageObjectCount, l.objects) && gnMeshVolumeCount >= 0 &&
      gnMeshVolumeCount + static_cast<int64_t>(l.volumes) <= kMeshVolumeTableSize && l.cells <= kStageMaxCells)
    return true;
  Log_Print("model: container of %u nodes, %u meshes, %u objects, %u volumes does not fit the tables", l.nodes,
            l.meshes(), l.objects, l.volumes);
  return false;
}

// The image's own consistency, apart from the room left in the scene's tables.
bool CheckShape(const uint8_t* image, uint32_t size, bool withParent, Layout* l) {
  if (!ReadLayout(image, size, l)) return false;
  for (uint32_t m = 0; m < l->meshes(); ++m)
    if (!CheckMesh(image, *l, m)) return false;
  return CheckNodes(image, *l, withParent) && CheckChains(image, l->objectAt, l->objects, kObjectSize, 152, "object") &&
         CheckChains(image, l->volumeAt, l->volumes, kVolumeSize, 88, "volume");
}

bool CheckImage(const uint8_t* image, uint32_t size, bool withParent, Layout* l) {
  if (std::memcmp(image + 44, kBuiltMark, 4) == 0) {
    Log_Print("model: container already built");
    return false;
  }
  return CheckShape(image, size, withParent, l) && FitsTables(*l);
}

template <class T>
T* Resolve(const void* record, uint32_t field, void* array, uint32_t count, const DiskLayout* layout) {
  return static_cast<T*>(DiskLayout_ResolveOffset(
      record, field, DiskLayout_ReadSlot(record, static_cast<uint16_t>(field)), array, count, layout));
}

uint8_t* DataAt(uint8_t* image, uint64_t regionAt, uint32_t stored) {
  return stored == kNone ? nullptr : image + regionAt + stored;
}

void RebaseTextures(uint8_t* image, const Layout& l) {
  uint8_t* face = image + l.faceAt;
  for (uint32_t f = 0; f < l.faces; ++f, face += kFaceSize) {
    for (int k = 0; k < 10; ++k) {
      uint8_t* p = face + 4 + 4 * k;
      const uint32_t slot = U32(p);
      if (slot == kNone) continue;
      const uint32_t v = slot + static_cast<uint32_t>(gnTextureCount);
      for (int b = 0; b < 4; ++b) p[b] = static_cast<uint8_t>(v >> (8 * b));
    }
  }
}

void BuildMesh(Mesh* mesh, const uint8_t* record, uint8_t* image, const Layout& l, uint32_t index,
               MeshVolume* volumes) {
  DiskLayout_ToMemory(mesh, record, &gsMeshDiskLayout);
  mesh->batchCount = 0;  // the file's batch links mean nothing here
  mesh->detailLevel = 0;
  mesh->vertexBuffer = -1;
  if (mesh->detailLevelCount >= 2)
    Log_Print("stage mesh %u has %u LODs; only the first is loaded", index, mesh->detailLevelCount);
  if (mesh->detailLevelCount != 0) {
    mesh->faces = reinterpret_cast<MeshFace*>(DataAt(image, l.faceAt, U32(record + 36)));
    mesh->vertices = reinterpret_cast<MeshVertex*>(DataAt(image, l.vertexAt, U32(record + 12)));
    mesh->lightLevels = reinterpret_cast<int32_t*>(DataAt(image, l.lightAt, U32(record + 52)));
    mesh->faceRecords = DataAt(image, l.perFaceAt, U32(record + 32));
    Model_PlaceInVertexPool(mesh);
    Model_BuildBatches(mesh);
    mesh->flags &= ~(1u << 18);
  } else {
    mesh->vertexCount = 0;
    mesh->faceCount = 0;
  }
  mesh->volumes = Resolve<MeshVolume>(record, 268, volumes, l.volumes, &gsMaterialDiskLayout);
}

}  // namespace

bool Model_CheckContainer(const uint8_t* image, uint32_t size, bool withParent) {
  if (!image || size < kHeaderSize || std::memcmp(image, "PP_F", 4) != 0) {
    Log_Print("model: %u bytes without a container header", size);
    return false;
  }
  // An image an earlier load built was checked then; building changed it in place.
  if (std::memcmp(image + 44, kBuiltMark, 4) == 0) return true;
  Layout l{};
  return CheckShape(image, size, withParent, &l);
}

SceneNode* Model_LoadContainer(uint8_t* image, uint32_t size, SceneNode* parent, Archive* archive) {
  if (!image || size < kHeaderSize || std::memcmp(image, "PP_F", 4) != 0) return nullptr;
  Layout l{};
  if (!CheckImage(image, size, parent != nullptr, &l)) return nullptr;

  // 1. One block for every converted record, freed with the image.
  const uint64_t nodeBytes = uint64_t{l.nodes} * sizeof(SceneNode), meshBytes = uint64_t{l.meshes()} * sizeof(Mesh),
                 objectBytes = uint64_t{l.objects} * sizeof(StageObject),
                 cellBytes = uint64_t{l.cells} * sizeof(StageCell),
                 volumeBytes = uint64_t{l.volumes} * sizeof(MeshVolume);
  auto* block = static_cast<uint8_t*>(Util_Alloc(nodeBytes + meshBytes + objectBytes + cellBytes + volumeBytes + 1));
  if (!block) {
    Log_Print("model: out of memory for a container of %u bytes", size);
    return nullptr;
  }
  DiskLayout_RegisterBlock(image, block);
  auto* nodes = reinterpret_cast<SceneNode*>(block);
  auto* meshes = reinterpret_cast<Mesh*>(block + nodeBytes);
  auto* objects = reinterpret_cast<StageObject*>(block + nodeBytes + meshBytes);
  auto* cells = reinterpret_cast<StageCell*>(block + nodeBytes + meshBytes + objectBytes);
  auto* volumes = reinterpret_cast<MeshVolume*>(block + nodeBytes + meshBytes + objectBytes + cellBytes);
  std::memcpy(image + 44, kBuiltMark, 4);

  // 2-3. Face slots count from this container's first texture.
  RebaseTextures(image, l);
  const uint32_t names = (size - l.nameTable) / kNameSize;
  Model_LoadTextures(image + l.groupAt, static_cast<uint32_t>(size - l.groupAt),
                     reinterpret_cast<char*>(image + l.nameTable), names, static_cast<int32_t>(l.groups),
                     static_cast<int32_t>(l.kind), archive);

  // 4. Nodes, each in the next free pool slot.
  int32_t slot = 0;
  for (uint32_t i = 0; i < l.nodes; ++i) {
    const uint8_t* r = image + l.nodeAt + uint64_t{i} * kNodeSize;
    SceneNode* node = &nodes[i];
    DiskLayout_ToMemory(node, r, &gsSceneNodeDiskLayout);
    node->nextSibling = Resolve<SceneNode>(r, 0, nodes, l.nodes, &gsSceneNodeDiskLayout);
    node->firstChild = Resolve<SceneNode>(r, 4, nodes, l.nodes, &gsSceneNodeDiskLayout);
    if (parent && node->cell == -1) {
      Scene_AttachChild(node, parent);
    } else {
      node->parent = Resolve<SceneNode>(r, 8, nodes, l.nodes, &gsSceneNodeDiskLayout);
      node->cell = -1;
    }
    node->cellNext = Resolve<SceneNode>(r, 368, nodes, l.nodes, &gsSceneNodeDiskLayout);
    node->payload = Resolve<Mesh>(r, 12, meshes, l.meshes(), &gsMeshDiskLayout);
    // Light and camera nodes own a record of their own kind, never a container mesh.
    if (node->payload && (node->type == kSceneNodeLight || node->type == kSceneNodeCamera)) {
      Log_Print("model: node %u of type %u names a mesh; link cleared", i, node->type);
      node->payload = nullptr;
    }
    node->owned = 0;
    while (gaSceneNodePool[slot]) ++slot;
    gaSceneNodePool[slot] = node;
    node->poolIndex = static_cast<int16_t>(slot);
  }
  gnSceneNodeCount += static_cast<int32_t>(l.nodes);

  // 5. Volumes.
  for (uint32_t i = 0; i < l.volumes; ++i) {
    const uint8_t* r = image + l.volumeAt + uint64_t{i} * kVolumeSize;
    DiskLayout_ToMemory(&volumes[i], r, &gsMaterialDiskLayout);
    volumes[i].next = Resolve<MeshVolume>(r, 88, volumes, l.volumes, &gsMaterialDiskLayout);
    gaMeshVolumes[gnMeshVolumeCount + static_cast<int32_t>(i)] = &volumes[i];
  }
  gnMeshVolumeCount += static_cast<int32_t>(l.volumes);

  // 6. Meshes; a container without cells lists its node meshes in the mesh table.
  for (uint32_t i = 0; i < l.meshes(); ++i)
    BuildMesh(&meshes[i], image + l.meshAt + uint64_t{i} * kMeshSize, image, l, i, volumes);
  if (l.cells == 0) {
    for (uint32_t i = 0; i < l.nodeMeshes; ++i) gaMeshTable[gnMeshCount + static_cast<int32_t>(i)] = &meshes[i];
    gnMeshCount += static_cast<int32_t>(l.nodeMeshes);
  }

  if (gnBuiltCount < kBuiltRecords) gaBuiltMeshes[gnBuiltCount++] = {meshes, l.meshes()};

  // 7. Objects, their meshes among the object meshes.
  for (uint32_t i = 0; i < l.objects; ++i) {
    const uint8_t* r = image + l.objectAt + uint64_t{i} * kObjectSize;
    DiskLayout_ToMemory(&objects[i], r, &gsStageObjectDiskLayout);
    objects[i].mesh = Resolve<Mesh>(r, 12, meshes + l.nodeMeshes, l.objects, &gsMeshDiskLayout);
    objects[i].next = Resolve<StageObject>(r, 152, objects, l.objects, &gsStageObjectDiskLayout);
    gaStageObjects[gnStageObjectCount + static_cast<int32_t>(i)] = &objects[i];
  }
  gnStageObjectCount += static_cast<int32_t>(l.objects);

  // 8. Cells replace the grid's cell table.
  if (l.cells > 0) {
    for (uint32_t i = 0; i < l.cells; ++i) {
      const uint8_t* r = image + l.cellAt + uint64_t{i} * kCellSize;
      DiskLayout_ToMemory(&cells[i], r, &gsStageCellDiskLayout);
      cells[i].mesh = Resolve<Mesh>(r, 16, meshes, l.meshes(), &gsMeshDiskLayout);
    }
    for (int32_t i = 0; i < kStageMaxCells; ++i)
      gaStageCells[i] = i < static_cast<int32_t>(l.cells) ? &cells[i] : nullptr;
    gnStageCellCount = static_cast<int32_t>(l.cells);
  }
  return l.nodes ? &nodes[0] : nullptr;
}

void Model_ResetContainers() {
  for (int32_t i = 0; i < gnBuiltCount; ++i)
    for (uint32_t m = 0; m < gaBuiltMeshes[i].count; ++m) Model_FreeBatches(&gaBuiltMeshes[i].first[m]);
  gnBuiltCount = 0;
}

void Model_ForgetContainerOf(const Mesh* mesh) {
  for (int32_t i = 0; mesh && i < gnBuiltCount; ++i) {
    BuiltMeshes& b = gaBuiltMeshes[i];
    if (mesh < b.first || mesh >= b.first + b.count) continue;
    for (uint32_t m = 0; m < b.count; ++m) Model_FreeBatches(&b.first[m]);
    b = gaBuiltMeshes[--gnBuiltCount];
    return;
  }
}
