#include <cstddef>
#include <cstdint>

#include "core/fxmath.h"
#include "render/render.h"

// Any input is refused or binds cameras whose every record the search, the file check
// and a second parse agree on.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    Math_BuildTables();
    ready = true;
  }
  int32_t count = -1;
  const bool ok = Trackside_Parse(data, size, "fuzz.tsc", nullptr, 0, &count);
  if (ok ? count < 0 || size < 4 + static_cast<size_t>(count) * kTracksideRecordSize : count != 0) __builtin_trap();
  const bool loaded = Trackside_Load(data, size, "fuzz.tsc");
  if (loaded && !(ok && count > 0)) __builtin_trap();
  if (!loaded && ok && count > 0) __builtin_trap();
  const int32_t n = Trackside_GetCount();
  if (n < 0 || (loaded && n != (count < 1024 ? count : 1024))) __builtin_trap();
  for (int32_t i = 0; i < n; ++i) {
    const TracksideCamera* c = Trackside_GetRecord(i);
    const int32_t found = Trackside_FindNearest(&c->reference);
    if (found < 0 || found > i) __builtin_trap();
  }
  Trackside_Load(nullptr, 0, nullptr);
  return 0;
}
