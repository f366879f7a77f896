#include <cstdlib>

#include <malloc.h>  // the block-size query

#include "host/disklayout.h"
#include "host/util.h"

size_t Util_GetBlockSize(const void* block) {
  if (!block) return 0;
#if defined(_WIN32)
  return _msize(const_cast<void*>(block));
#else
  return malloc_usable_size(const_cast<void*>(block));
#endif
}

void* Util_Alloc(uint64_t size) {
  if (size > SIZE_MAX) return nullptr;
  return std::calloc(1, static_cast<size_t>(size));
}

void* Util_Realloc(void* block, uint64_t size) {
  if (!block) return Util_Alloc(size);
  if (size > SIZE_MAX) return nullptr;
  const auto oldBlock = reinterpret_cast<uintptr_t>(block);
  const size_t oldSize = Util_GetBlockSize(block);
  if (size == 0) {
    // The C library may free the block here: nothing may stay registered inside it.
    DiskLayout_BlockMoved(oldBlock, oldSize, nullptr, 0);
    return std::realloc(block, 0);
  }
  void* moved = std::realloc(block, static_cast<size_t>(size));
  if (moved) DiskLayout_BlockMoved(oldBlock, oldSize, moved, static_cast<size_t>(size));
  return moved;
}

void Util_Free(void* block) {
  if (!block) return;
  DiskLayout_ReleaseBlocksIn(block);
  std::free(block);
}
