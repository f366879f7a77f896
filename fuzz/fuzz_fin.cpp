#include <cstddef>
#include <cstdint>
#include <cstring>

#include "car/car.h"
#include "render/render.h"
// Any input is refused, or every record decodes to a node of a known type and the
// loader keeps exactly the records the check counted.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TrackNodeShape shape{};
  const bool ok = TrackNodes_Parse(data, size, &shape, nullptr, 0);
  if ((Stage_SetTrackNodes(data, size, "fuzz.fin") != 0) != ok) __builtin_trap();
  if (!ok) {
    if (gpTrackNodes || gnTrackNodeCount != 0) __builtin_trap();
    return 0;
  }
  if (static_cast<size_t>(shape.count) != size / kTrackNodeRecordSize) __builtin_trap();
  if (shape.trailingBytes != size % kTrackNodeRecordSize) __builtin_trap();
  if (gnTrackNodeCount != shape.count) __builtin_trap();
  for (int32_t i = 0; i < gnTrackNodeCount; ++i) {
    const TrackNode& n = gpTrackNodes[i];
    if (n.type >= kTrackNodeTypeCount || n.next != nullptr) __builtin_trap();
    int32_t cell;
    std::memcpy(&cell, data + static_cast<size_t>(i) * kTrackNodeRecordSize + 40, sizeof cell);
    if (n.cell != cell) __builtin_trap();
  }
  Stage_FreeTrackNodes();
  return 0;
}
