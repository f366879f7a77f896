// Stand-in until the disk-record converter lands.
#include <cstdlib>

#include "host/util.h"

void* Util_Alloc(uint64_t size) { return std::calloc(1, static_cast<size_t>(size)); }
void* Util_Realloc(void* block, uint64_t size) {
  return block ? std::realloc(block, static_cast<size_t>(size)) : Util_Alloc(size);
}
void Util_Free(void* block) { std::free(block); }
