// The one implementation unit of stb_truetype.
//
// Every rasterisation allocates and frees a few blocks (edges, active edges, points,
// scanlines), and loading a font rasterises glyphs thousands of times: freed blocks
// are kept by size class and handed out again rather than going back to the heap.
#include <cstddef>
#include <cstdlib>
#include <mutex>

namespace {

struct alignas(16) StbttBlock {
  StbttBlock* next;
  int sizeClass;  // blocks of 64 << sizeClass bytes; kStbttClasses for uncached ones
};
constexpr int kStbttClasses = 15;  // up to 1 MiB kept

StbttBlock* gapStbttFree[kStbttClasses] = {};
std::mutex gStbttFreeLock;

void* StbttAlloc(size_t size) {
  int sizeClass = 0;
  while (sizeClass < kStbttClasses && (size_t{64} << sizeClass) < size) ++sizeClass;
  if (sizeClass < kStbttClasses) {
    std::lock_guard<std::mutex> lock(gStbttFreeLock);
    if (StbttBlock* b = gapStbttFree[sizeClass]) {
      gapStbttFree[sizeClass] = b->next;
      return b + 1;
    }
    size = size_t{64} << sizeClass;
  }
  auto* b = static_cast<StbttBlock*>(std::malloc(sizeof(StbttBlock) + size));
  if (!b) return nullptr;
  b->next = nullptr;
  b->sizeClass = sizeClass;
  return b + 1;
}

void StbttFree(void* p) {
  if (!p) return;
  StbttBlock* b = static_cast<StbttBlock*>(p) - 1;
  if (b->sizeClass >= kStbttClasses) {
    std::free(b);
    return;
  }
  std::lock_guard<std::mutex> lock(gStbttFreeLock);
  b->next = gapStbttFree[b->sizeClass];
  gapStbttFree[b->sizeClass] = b;
}

}  // namespace

#define STBTT_malloc(x, u) ((void)(u), StbttAlloc(x))
#define STBTT_free(x, u) ((void)(u), StbttFree(x))
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
