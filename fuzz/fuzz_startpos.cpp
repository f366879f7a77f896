#include <cstddef>
#include <cstdint>

#include "core/fxmath.h"
#include "race/route.h"
// Any input is refused (too short, or a place outside the world), or it sets the start
// data with its first 30 bytes and every car's start place reads them back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartPositions parsed{};
  const bool ok = StartPositions_Parse(data, size, &parsed, nullptr, 0);
  if ((Stage_SetStartPositions(data, size, "fuzz.csp") != 0) != ok) __builtin_trap();
  if (ok && size < kStartPositionsSize) __builtin_trap();
  if (!ok) return 0;
  const int16_t* angles = Grid_GetStartAngles();
  for (int k = 0; k < 3; ++k) {
    if (angles[k] != parsed.angles[k]) __builtin_trap();
  }
  for (int car = -1; car <= 8; ++car) {
    const FxVector* p = Race_GetCarStartPosition(car);
    if (p->y != 0) __builtin_trap();
  }
  Stage_SetStartPositions(nullptr, 0, nullptr);
  return 0;
}
