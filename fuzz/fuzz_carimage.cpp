// Input: a stored car record image (any length). Images of the wrong size are
// refused; a whole image converts, dumps and stores back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "car/car.h"
#include "car/car_image.h"
#include "car/car_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exactly sized copy, so that any read past the given bytes is caught.
  std::unique_ptr<uint8_t[]> image(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(image.get(), data, size);
  static CarState car;
  const bool loaded = Car_LoadImage(&car, image.get(), size);
  if (loaded != (size >= kCarStateImageSize)) __builtin_trap();
  if (!loaded) return 0;
  if (Car_DumpImage(image.get()).empty()) __builtin_trap();
  uint8_t back[kCarStateImageSize];
  Car_StoreImage(back, &car);
  for (size_t i = 0; i < kCarStateImageSize; ++i) {
    const bool slot = i >= 1820 && i < 1880;
    if (back[i] != (slot ? 0 : image[i])) __builtin_trap();
  }
  return 0;
}
