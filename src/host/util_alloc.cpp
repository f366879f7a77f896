#include <cstdlib>

#include <malloc.h>  // the block-size query
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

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

namespace {

// Large blocks (whole archives, inflated stages) are filled right after they are made:
// asking for transparent huge pages turns most of their page faults into a few. The block
// stays the C library's, so its size query and realloc/free are unchanged.
constexpr uint64_t kHugePageBlock = uint64_t{4} << 20;

void AdviseHugePages(void* block, uint64_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<uintptr_t>(block) + size) & ~(page - 1);
  // Only advice: a kernel without huge pages leaves the block as it is.
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)block;
  (void)size;
#endif
}

}  // namespace

void* Util_Alloc(uint64_t size) {
  if (size > SIZE_MAX) return nullptr;
  void* block = std::calloc(1, static_cast<size_t>(size));
  if (block && size >= kHugePageBlock) AdviseHugePages(block, size);
  return block;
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
