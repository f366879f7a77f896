#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/cleanup.h"
#include "core/fxmath.h"
#include "race/route.h"
#include "render/render.h"

// Wall segments come out whole records only, each field read as written, and the start
// gantry's placement from the same bytes is taken only when it holds all twelve values.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    Math_BuildTables();
    ready = true;
  }
  const int whole = static_cast<int>(size / 48);
  std::vector<TrackNode> nodes(static_cast<size_t>(whole) + 1);
  const int count = Stage_ParseFinSegments(data, size, nodes.data(), whole + 1);
  if (count != whole) __builtin_trap();
  for (int i = 0; i < count; ++i) {
    const uint8_t* r = data + static_cast<size_t>(i) * 48;
    if (nodes[i].type != r[44] || nodes[i].flags != r[45] || nodes[i].next) __builtin_trap();
  }
  const int depth = Cleanup_GetDepth();
  if (Stage_LoadFinSegments(data, size) != whole || gnTrackNodeCount != whole) __builtin_trap();
  Cleanup_Unwind(depth);
  if (gpTrackNodes || gnTrackNodeCount != 0) __builtin_trap();

  StartLights_SetPlacement(data, size);
  if (StartLights_Get()->hasPlacement != (size >= 48 ? 1 : 0)) __builtin_trap();
  StartLights_SetUp();
  for (int i = 0; i < 30; ++i) StartLights_Tick();
  for (int i = 0; i < StartLights_Get()->count && StartLights_Get()->enabled; ++i) {
    const int32_t v = StartLights_Get()->intensity[i];
    if (v < 0 || v > 0x10000) __builtin_trap();
  }
  StartLights_SetPlacement(nullptr, 0);
  return 0;
}
