// Disk-record converter: the game's files were written by a 32-bit program, so a
// stored record holds its pointers as 4-byte slots and every later field sits at a
// different offset than in memory. A DiskLayout describes both forms of one record
// kind; the converter moves the bytes and leaves pointers to the caller.
//
// Converted records usually live in a block derived from a loaded file block; the
// registry here ties the two together so that Util_Free of the file block frees the
// derived block too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// A run of bytes copied unchanged in either direction.
struct DiskLayoutSpan {
  uint16_t diskOffset;
  uint16_t memoryOffset;
  uint16_t length;
};
static_assert(sizeof(DiskLayoutSpan) == 6);

// A 4-byte stored slot and the 8-byte pointer it stands for.
struct DiskLayoutPointer {
  uint16_t diskOffset;
  uint16_t memoryOffset;
};
static_assert(sizeof(DiskLayoutPointer) == 4);

struct DiskLayout {
  uint16_t diskSize;
  uint16_t memorySize;
  const DiskLayoutSpan* spans;
  int32_t spanCount;
  const DiskLayoutPointer* pointers;
  int32_t pointerCount;
};

// Helpers for the layout tables that live beside their records.
constexpr uint16_t DiskLayout_Offset(size_t offset) { return static_cast<uint16_t>(offset); }
// A run of pointer slots: 4 bytes apart on disk, 8 in memory.
template <size_t N>
constexpr void DiskLayout_PointerRun(std::array<DiskLayoutPointer, N>& out, size_t at, int count, uint16_t disk,
                                     size_t memory) {
  for (int i = 0; i < count; ++i)
    out[at + i] = {static_cast<uint16_t>(disk + 4 * i), static_cast<uint16_t>(memory + 8 * i)};
}
template <size_t S, size_t P>
constexpr DiskLayout DiskLayout_Make(uint16_t diskSize, size_t memorySize, const std::array<DiskLayoutSpan, S>& spans,
                                     const std::array<DiskLayoutPointer, P>& pointers) {
  return {diskSize, DiskLayout_Offset(memorySize), spans.data(), static_cast<int32_t>(S), pointers.data(),
          static_cast<int32_t>(P)};
}

// Fills the memory record (memorySize bytes) from the disk record (diskSize bytes):
// uncovered bytes and every pointer become zero. The caller guarantees both sizes.
void DiskLayout_ToMemory(void* memory, const void* disk, const DiskLayout* layout);
// Fills the disk record from the memory record. Pointer slots are written as 0: a
// memory address means nothing in a file, and readers ignore the slots.
void DiskLayout_ToDisk(void* disk, const void* memory, const DiskLayout* layout);
// DiskLayout_ToMemory for bytes of unknown length: false (SDL error set, memory
// record untouched) when fewer than diskSize bytes are available or the memory
// record is smaller than memorySize.
bool DiskLayout_ToMemoryChecked(void* memory, size_t memoryCapacity, const void* disk,
                                size_t diskAvailable, const DiskLayout* layout);

// The stored 32-bit value of a pointer slot (little-endian).
uint32_t DiskLayout_ReadSlot(const void* diskRecord, uint16_t diskOffset);
// Turns a stored slot value into a pointer into the converted target array: -1 gives
// null; a whole record inside the array gives that record; anything else is reported
// with DiskLayout_ReportBadOffset (record, field offset, value) and gives null.
void* DiskLayout_ResolveOffset(const void* record, uint32_t fieldDiskOffset, uint32_t storedValue,
                               void* targetArray, uint32_t targetCount, const DiskLayout* targetLayout);
void DiskLayout_ReportBadOffset(const void* record, uint32_t fieldDiskOffset, uint32_t storedValue);

// Ties a converted block to an address inside a loaded file block.
void DiskLayout_RegisterBlock(const void* fileBlock, void* convertedBlock);
// Frees the converted blocks registered against addresses inside the block (called by
// Util_Free). A block that is itself registered as converted is forgotten, so it is
// never freed twice.
void DiskLayout_ReleaseBlocksIn(void* block);
// Util_Realloc moved or resized a block: registered addresses inside it follow the
// move, those past its new end are released, a converted block keeps its pair.
void DiskLayout_BlockMoved(uintptr_t oldBlock, size_t oldSize, void* newBlock, size_t newSize);
// Pairs currently registered.
int DiskLayout_GetRegisteredCount();
