#include <cstddef>
#include <cstdint>

#include "car/car.h"
#include "car/ground.h"
#include "core/fxmath.h"
// Any input is refused, or every query on it stays inside its bytes and a found
// triangle is one of the mesh's.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    Math_BuildTables();
    ready = true;
  }
  GroundMeshView view;
  const bool ok = Ground_Parse(data, size, &view, nullptr, 0);
  if (Stage_SetGroundMesh(data, size, "fuzz.hpc") != ok) __builtin_trap();
  if (!ok) return 0;
  const int32_t n = Ground_GetTriangleCount();
  // Points across the grid, its edges and beyond, by the first bytes as a seed.
  uint32_t seed = size > 24 ? data[20] | data[21] << 8 | data[22] << 16 : 1;
  int16_t cache = -1;
  for (int i = 0; i < 64; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const uint32_t spanX = static_cast<uint32_t>(view.width) << 24, spanZ = static_cast<uint32_t>(view.depth) << 24;
    const FxVector p{static_cast<int32_t>(static_cast<uint32_t>(view.originX) + seed % (spanX | 1u) - i % 3), 0,
                     static_cast<int32_t>(static_cast<uint32_t>(view.originZ) + (seed >> 7) % (spanZ | 1u))};
    FxVector normal{0, 0, 0};
    int16_t material = -1, surface = -1;
    Collide_GetGroundSurface(&p, &normal, &cache, &surface, &material, static_cast<int32_t>(seed));
    if (cache < -1 || cache >= n) __builtin_trap();
    if (surface < 0 || surface >= kSurfaceClassCount) __builtin_trap();
    if (i % 8 == 0) cache = static_cast<int16_t>(seed);  // a stale or foreign cache
  }
  Stage_SetGroundMesh(nullptr, 0, nullptr);
  return 0;
}
