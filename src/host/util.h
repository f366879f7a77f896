// The game's allocator: zeroed blocks; freeing a loaded block also frees the
// records converted from it.
#pragma once

#include <cstddef>
#include <cstdint>

void* Util_Alloc(uint64_t size);
void* Util_Realloc(void* block, uint64_t size);
void Util_Free(void* block);
