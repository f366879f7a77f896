#include <cstddef>
#include <cstdint>

#include "fx/fx.h"
// Any input cut into the 48 horizon entries (78 bytes each, the last ones short or
// absent): both palettes build or stay null, and adjusting them never fails.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* images[kHorizonImages]{};
  uint32_t sizes[kHorizonImages]{};
  for (int i = 0; i < kHorizonImages; ++i) {
    const size_t at = static_cast<size_t>(i) * sizeof(EnvironmentPalette);
    if (at >= size) break;
    images[i] = data + at;
    const size_t left = size - at;
    sizes[i] = static_cast<uint32_t>(left < sizeof(EnvironmentPalette) ? left : sizeof(EnvironmentPalette));
  }
  // The times come from the input too, so that every pair of neighbours is reached.
  const int start = size > 0 ? data[0] * 10 : 500, end = size > 1 ? data[1] * 10 : 2400;
  const EnvironmentPalette *s = nullptr, *e = nullptr;
  Sky_BuildStagePalettes(start, end, images, sizes, &s, &e);
  Sky_AdjustPalettes();
  if (s != Sky_GetPalette(0) || e != Sky_GetPalette(1)) __builtin_trap();
  Sky_ResetPalettes();
  return 0;
}
