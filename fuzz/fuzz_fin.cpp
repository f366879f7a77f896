/*
 * Parses the input once into a shape alone and once through the stage loader, and requires the
 * same verdict from both. On success the shape's counts must follow from the input size, and the
 * kept nodes are compared with the raw records one by one.
 */
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "car/car.h"
#include "render/render.h"
// Any input is refused, or the loader keeps exactly the records of a known type, in
// order, each decoded from its own bytes.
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
  if (gnTrackNodeCount != shape.count - shape.unknownTypes) __builtin_trap();
  int32_t kept = 0;
  for (int32_t i = 0; i < shape.count; ++i) {
    const uint8_t* record = data + static_cast<size_t>(i) * kTrackNodeRecordSize;
    if (!TrackNodes_IsKnownType(record)) continue;
    // kept moves on only for known types: with known, unknown, known, the third record is compared
    // with node 1.
    const TrackNode& n = gpTrackNodes[kept++];
    if (n.type >= kTrackNodeTypeCount || n.next != nullptr) __builtin_trap();
    int32_t cell;
    std::memcpy(&cell, record + 40, sizeof cell);
    if (n.cell != cell) __builtin_trap();
  }
  if (kept != gnTrackNodeCount) __builtin_trap();
  Stage_FreeTrackNodes();
  return 0;
}
