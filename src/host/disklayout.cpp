#include "host/disklayout.h"

#include <SDL3/SDL.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "car/car_records.h"
#include "host/host.h"
#include "race/race_records.h"
#include "render/render.h"

namespace {

constexpr uint16_t Mem(size_t offset) { return static_cast<uint16_t>(offset); }

// A run of pointer slots: 4 bytes apart on disk, 8 in memory.
template <size_t N>
constexpr void PointerRun(std::array<DiskLayoutPointer, N>& out, size_t at, int count, uint16_t disk,
                          size_t memory) {
  for (int i = 0; i < count; ++i)
    out[at + i] = {static_cast<uint16_t>(disk + 4 * i), static_cast<uint16_t>(memory + 8 * i)};
}

template <size_t S, size_t P>
constexpr DiskLayout MakeLayout(uint16_t diskSize, size_t memorySize, const std::array<DiskLayoutSpan, S>& spans,
                                const std::array<DiskLayoutPointer, P>& pointers) {
  return {diskSize, Mem(memorySize), spans.data(), static_cast<int32_t>(S), pointers.data(),
          static_cast<int32_t>(P)};
}

// ---- SceneNode ----
constexpr std::array<DiskLayoutSpan, 2> kSceneNodeSpans{{
    {16, Mem(offsetof(SceneNode, position)), 352},
    {372, Mem(offsetof(SceneNode, dirty)), 24},
}};
constexpr std::array<DiskLayoutPointer, 5> kSceneNodePointers{{
    {0, Mem(offsetof(SceneNode, nextSibling))},
    {4, Mem(offsetof(SceneNode, firstChild))},
    {8, Mem(offsetof(SceneNode, parent))},
    {12, Mem(offsetof(SceneNode, payload))},
    {368, Mem(offsetof(SceneNode, cellNext))},
}};

// ---- Mesh ----
// The light levels and the 50 batch slots form one run of 51 pointers.
static_assert(offsetof(Mesh, batches) == offsetof(Mesh, lightLevels) + 8);
constexpr std::array<DiskLayoutSpan, 5> kMeshSpans{{
    {0, Mem(offsetof(Mesh, name)), 12},
    {16, Mem(offsetof(Mesh, vertexCount)), 16},
    {40, Mem(offsetof(Mesh, faceCount)), 12},
    {256, Mem(offsetof(Mesh, batchCount)), 12},
    {272, Mem(offsetof(Mesh, volumeCount)), 16},
}};
constexpr auto kMeshPointers = [] {
  std::array<DiskLayoutPointer, 3 + 51 + 1> p{};
  p[0] = {12, Mem(offsetof(Mesh, vertices))};
  p[1] = {32, Mem(offsetof(Mesh, faceRecords))};
  p[2] = {36, Mem(offsetof(Mesh, faces))};
  PointerRun(p, 3, 51, 52, offsetof(Mesh, lightLevels));
  p[54] = {268, Mem(offsetof(Mesh, volumes))};
  return p;
}();

// ---- StageObject ----
constexpr std::array<DiskLayoutSpan, 3> kStageObjectSpans{{
    {0, Mem(offsetof(StageObject, position)), 12},
    {16, Mem(offsetof(StageObject, flags)), 136},
    {156, Mem(offsetof(StageObject, reserved168)), 4},
}};
constexpr std::array<DiskLayoutPointer, 2> kStageObjectPointers{{
    {12, Mem(offsetof(StageObject, mesh))},
    {152, Mem(offsetof(StageObject, next))},
}};

// ---- StageCell ----
constexpr std::array<DiskLayoutSpan, 4> kStageCellSpans{{
    {0, Mem(offsetof(StageCell, centreX)), 16},
    {24, Mem(offsetof(StageCell, objectCount)), 4},
    {32, Mem(offsetof(StageCell, nodeCount)), 8},
    {44, Mem(offsetof(StageCell, corners)), 92},
}};
constexpr std::array<DiskLayoutPointer, 4> kStageCellPointers{{
    {16, Mem(offsetof(StageCell, mesh))},
    {20, Mem(offsetof(StageCell, objects))},
    {28, Mem(offsetof(StageCell, nodes))},
    {40, Mem(offsetof(StageCell, collisionNodes))},
}};

// ---- MeshVolume (the containers' material record) ----
constexpr std::array<DiskLayoutSpan, 1> kMaterialSpans{{{0, Mem(offsetof(MeshVolume, kind)), 88}}};
constexpr std::array<DiskLayoutPointer, 1> kMaterialPointers{{{88, Mem(offsetof(MeshVolume, next))}}};

// ---- CarState ----
static_assert(offsetof(CarState, drawMatrix) == offsetof(CarState, primaryNode) + 8 * (kCarModelNodes - 1));
constexpr std::array<DiskLayoutSpan, 2> kCarStateSpans{{
    {0, Mem(offsetof(CarState, frameMatrix)), 1820},
    {1880, Mem(offsetof(CarState, boundingRadius)), 1228},
}};
constexpr auto kCarStatePointers = [] {
  std::array<DiskLayoutPointer, kCarModelNodes> p{};
  PointerRun(p, 0, kCarModelNodes, 1820, offsetof(CarState, primaryNode));
  return p;
}();

// ---- CarDamage ----
constexpr std::array<DiskLayoutSpan, 1> kCarDamageSpans{{{180, Mem(offsetof(CarDamage, partCentre)), 1052}}};
constexpr auto kCarDamagePointers = [] {
  std::array<DiskLayoutPointer, 3 * kDamageParts> p{};
  PointerRun(p, 0, 3 * kDamageParts, 0, offsetof(CarDamage, partMesh));
  return p;
}();

// ---- ReplayFileHeader ----
constexpr std::array<DiskLayoutSpan, 3> kReplayHeaderSpans{{
    {0, Mem(offsetof(ReplayFileHeader, assistFlag)), 36},
    {68, Mem(offsetof(ReplayFileHeader, fromPose)), 192},
    {264, Mem(offsetof(ReplayFileHeader, playEntry)), 8},
}};
constexpr auto kReplayHeaderPointers = [] {
  std::array<DiskLayoutPointer, 9> p{};
  PointerRun(p, 0, 8, 36, offsetof(ReplayFileHeader, fullSnapshots));
  p[8] = {260, Mem(offsetof(ReplayFileHeader, frameCounts))};
  return p;
}();

}  // namespace

const DiskLayout gsSceneNodeDiskLayout = MakeLayout(396, sizeof(SceneNode), kSceneNodeSpans, kSceneNodePointers);
const DiskLayout gsMeshDiskLayout = MakeLayout(288, sizeof(Mesh), kMeshSpans, kMeshPointers);
const DiskLayout gsStageObjectDiskLayout =
    MakeLayout(160, sizeof(StageObject), kStageObjectSpans, kStageObjectPointers);
const DiskLayout gsStageCellDiskLayout = MakeLayout(136, sizeof(StageCell), kStageCellSpans, kStageCellPointers);
const DiskLayout gsMaterialDiskLayout = MakeLayout(92, sizeof(MeshVolume), kMaterialSpans, kMaterialPointers);
const DiskLayout gsCarStateDiskLayout = MakeLayout(3108, sizeof(CarState), kCarStateSpans, kCarStatePointers);
const DiskLayout gsCarDamageDiskLayout = MakeLayout(1232, sizeof(CarDamage), kCarDamageSpans, kCarDamagePointers);
const DiskLayout gsReplayHeaderDiskLayout =
    MakeLayout(kReplayFileHeaderSize, sizeof(ReplayFileHeader), kReplayHeaderSpans, kReplayHeaderPointers);

// ---- Conversion ----

void DiskLayout_ToMemory(void* memory, const void* disk, const DiskLayout* layout) {
  auto* mem = static_cast<uint8_t*>(memory);
  const auto* dsk = static_cast<const uint8_t*>(disk);
  std::memset(mem, 0, layout->memorySize);
  for (int32_t i = 0; i < layout->spanCount; ++i) {
    const DiskLayoutSpan& s = layout->spans[i];
    std::memcpy(mem + s.memoryOffset, dsk + s.diskOffset, s.length);
  }
  // Pointers stay null (already zeroed); the caller restores them from the slots.
}

void DiskLayout_ToDisk(void* disk, const void* memory, const DiskLayout* layout) {
  auto* dsk = static_cast<uint8_t*>(disk);
  const auto* mem = static_cast<const uint8_t*>(memory);
  std::memset(dsk, 0, layout->diskSize);
  for (int32_t i = 0; i < layout->spanCount; ++i) {
    const DiskLayoutSpan& s = layout->spans[i];
    std::memcpy(dsk + s.diskOffset, mem + s.memoryOffset, s.length);
  }
  // Pointer slots stay 0: the low half of an address would only leak it into files.
}

bool DiskLayout_ToMemoryChecked(void* memory, size_t memoryCapacity, const void* disk, size_t diskAvailable,
                                const DiskLayout* layout) {
  if (!memory || !disk || !layout) return SDL_SetError("disk: conversion without a record or layout");
  if (diskAvailable < layout->diskSize)
    return SDL_SetError("disk: record of %llu bytes is shorter than its %u-byte stored form",
                        static_cast<unsigned long long>(diskAvailable),
                        static_cast<unsigned>(layout->diskSize));
  if (memoryCapacity < layout->memorySize)
    return SDL_SetError("disk: memory record of %llu bytes is smaller than its %u-byte form",
                        static_cast<unsigned long long>(memoryCapacity),
                        static_cast<unsigned>(layout->memorySize));
  DiskLayout_ToMemory(memory, disk, layout);
  return true;
}

uint32_t DiskLayout_ReadSlot(const void* diskRecord, uint16_t diskOffset) {
  const auto* p = static_cast<const uint8_t*>(diskRecord) + diskOffset;
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void* DiskLayout_ResolveOffset(const void* record, uint32_t fieldDiskOffset, uint32_t storedValue,
                               void* targetArray, uint32_t targetCount, const DiskLayout* targetLayout) {
  if (storedValue == 0xffffffffu) return nullptr;
  if (targetArray && targetLayout && targetLayout->diskSize != 0 && storedValue % targetLayout->diskSize == 0) {
    const uint32_t index = storedValue / targetLayout->diskSize;
    if (index < targetCount)
      return static_cast<uint8_t*>(targetArray) + static_cast<size_t>(index) * targetLayout->memorySize;
  }
  DiskLayout_ReportBadOffset(record, fieldDiskOffset, storedValue);
  return nullptr;
}

void DiskLayout_ReportBadOffset(const void* record, uint32_t fieldDiskOffset, uint32_t storedValue) {
  Log_Print("disk: record %p field 0x%x holds offset 0x%x outside its array", record, fieldDiskOffset,
            storedValue);
}

// ---- Block registry ----

namespace {

struct DiskBlockPair {
  uintptr_t fileBlock;
  void* convertedBlock;
};

// Plain storage with no destructor of its own: Util_Free may still run while other
// statics are destroyed at exit.
struct DiskBlockRegistry {
  DiskBlockPair* pairs = nullptr;
  int count = 0;
  int capacity = 0;
};
DiskBlockRegistry gaDiskBlockRegistry;

struct RegistryRelease {
  ~RegistryRelease() {
    std::free(gaDiskBlockRegistry.pairs);
    gaDiskBlockRegistry = {};
  }
} gRegistryRelease;

void RemovePair(int i) {
  gaDiskBlockRegistry.pairs[i] = gaDiskBlockRegistry.pairs[gaDiskBlockRegistry.count - 1];
  --gaDiskBlockRegistry.count;
}

// Forgets every pair of the converted block and frees it once. Freeing goes through
// Util_Free so that blocks derived from a derived block go with it.
void ReleaseConverted(void* converted) {
  for (int i = 0; i < gaDiskBlockRegistry.count;) {
    if (gaDiskBlockRegistry.pairs[i].convertedBlock == converted)
      RemovePair(i);
    else
      ++i;
  }
  Util_Free(converted);
}

}  // namespace

void DiskLayout_RegisterBlock(const void* fileBlock, void* convertedBlock) {
  if (!convertedBlock) return;
  DiskBlockRegistry& r = gaDiskBlockRegistry;
  if (r.count == r.capacity) {
    const int grown = r.capacity ? r.capacity * 2 : 16;
    auto* pairs = static_cast<DiskBlockPair*>(std::realloc(r.pairs, sizeof(DiskBlockPair) * grown));
    if (!pairs) {
      Log_Print("disk: out of memory registering a converted block");
      return;
    }
    r.pairs = pairs;
    r.capacity = grown;
  }
  r.pairs[r.count++] = {reinterpret_cast<uintptr_t>(fileBlock), convertedBlock};
}

void DiskLayout_ReleaseBlocksIn(void* block) {
  if (!block || gaDiskBlockRegistry.count == 0) return;
  const auto begin = reinterpret_cast<uintptr_t>(block);
  const uintptr_t end = begin + Util_GetBlockSize(block);
  // A converted block freed on its own must not be freed again with its file block.
  for (int i = 0; i < gaDiskBlockRegistry.count;) {
    if (gaDiskBlockRegistry.pairs[i].convertedBlock == block)
      RemovePair(i);
    else
      ++i;
  }
  // Each release may change the registry (derived blocks of derived blocks), so the
  // walk starts again after every one.
  for (;;) {
    void* converted = nullptr;
    for (int i = 0; i < gaDiskBlockRegistry.count; ++i) {
      const DiskBlockPair& p = gaDiskBlockRegistry.pairs[i];
      if (p.fileBlock >= begin && p.fileBlock < end) {
        converted = p.convertedBlock;
        break;
      }
    }
    if (!converted) return;
    ReleaseConverted(converted);
  }
}

void DiskLayout_BlockMoved(uintptr_t oldBlock, size_t oldSize, void* newBlock, size_t newSize) {
  const uintptr_t oldEnd = oldBlock + oldSize;
  const auto newBase = reinterpret_cast<uintptr_t>(newBlock);
  for (int i = 0; i < gaDiskBlockRegistry.count;) {
    DiskBlockPair& p = gaDiskBlockRegistry.pairs[i];
    if (reinterpret_cast<uintptr_t>(p.convertedBlock) == oldBlock) {
      if (!newBlock) {
        RemovePair(i);
        continue;
      }
      p.convertedBlock = newBlock;
    }
    if (p.fileBlock >= oldBlock && p.fileBlock < oldEnd && p.fileBlock - oldBlock < newSize)
      p.fileBlock = newBase + (p.fileBlock - oldBlock);
    ++i;
  }
  // Addresses cut off by a shrink no longer lie in any block of ours.
  for (;;) {
    void* converted = nullptr;
    for (int i = 0; i < gaDiskBlockRegistry.count; ++i) {
      const DiskBlockPair& p = gaDiskBlockRegistry.pairs[i];
      if (p.fileBlock >= oldBlock && p.fileBlock < oldEnd && p.fileBlock - oldBlock >= newSize &&
          !(p.fileBlock >= newBase && p.fileBlock < newBase + newSize)) {
        converted = p.convertedBlock;
        break;
      }
    }
    if (!converted) return;
    ReleaseConverted(converted);
  }
}

int DiskLayout_GetRegisteredCount() { return gaDiskBlockRegistry.count; }
