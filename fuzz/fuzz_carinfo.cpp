#include <cstddef>
#include <cstdint>

#include "car/car.h"
#include "render/car_draw_internal.h"
// Any input is refused, or every section it names starts inside its bytes and its shadow
// outline reads inside them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char error[96];
  if (!CarInfo_Check(data, size, error, sizeof error)) return 0;
  for (int s = -1; s < kCarInfoSections; ++s) {
    const uint8_t* p = CarInfo_GetSection(data, s);
    if (!p || p < data || p > data + size) __builtin_trap();
  }
  if (CarInfo_GetSection(data, kCarInfoSections) != nullptr) __builtin_trap();
  Shadow_SetDefinition(0, CarInfo_GetSection(data, 1));
  return 0;
}
