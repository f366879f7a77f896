#include "host/disklayout.h"

#include <SDL3/SDL.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "host/host.h"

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
