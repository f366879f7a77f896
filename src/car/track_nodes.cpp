// The stage's wall strips and zones: "<stage>fin.dat", an array of 48-byte little-endian
// records with no header, decoded into TrackNode records that the grid build files by
// cell. A record whose node type has no response row is left out, with a log line: a
// wall with no bounce or friction of its own would collide with made-up values.
#include <cstdio>
#include <vector>

#include "car/car.h"
#include "core/cleanup.h"
#include "host/archive.h"
#include "host/log.h"
#include "render/render.h"

namespace {

// Holds the current stage's wall records and turns raw bytes into them. Stage_LoadTrackNodes looks
// the data up by name, and Stage_SetTrackNodes drops the old list, has the size checked and
// decodes each record of a known type. This vector owns the memory; gpTrackNodes and
// gnTrackNodeCount only describe it, so pointers into the list end with the next set or free.
std::vector<TrackNode> gvTrackNodes;

// Built byte by byte, so neither alignment nor the host's byte order matters. The unsigned casts
// keep the top byte's shift well defined.
int32_t LoadI32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

FxVector LoadVector(const uint8_t* p) { return FxVector{LoadI32(p), LoadI32(p + 4), LoadI32(p + 8)}; }


}  // namespace

// Only measures the data; nothing is decoded. Empty input passes with a count of zero, and 100
// bytes give two records and four trailing bytes.
bool TrackNodes_Parse(const uint8_t* data, size_t size, TrackNodeShape* out, char* error, size_t errorSize) {
  *out = TrackNodeShape{};
  if (!data && size != 0) {
    if (error && errorSize) std::snprintf(error, errorSize, "no data");
    return false;
  }
  const size_t count = size / kTrackNodeRecordSize;
  // Compared as size_t, before the count is narrowed to 32 bits.
  if (count > static_cast<size_t>(kTrackNodeMaxCount)) {
    if (error && errorSize) std::snprintf(error, errorSize, "%zu records, more than a stage can hold", count);
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    if (!TrackNodes_IsKnownType(data + i * kTrackNodeRecordSize)) ++out->unknownTypes;
  }
  out->count = static_cast<int32_t>(count);
  out->trailingBytes = static_cast<uint32_t>(size % kTrackNodeRecordSize);
  return true;
}

// Reads byte 44, so the caller must have a whole record.
bool TrackNodes_IsKnownType(const uint8_t* record) { return record[44] < kTrackNodeTypeCount; }

void TrackNodes_Decode(const uint8_t* record, TrackNode* out) {
  *out = TrackNode{};
  out->endA = LoadVector(record);
  out->endB = LoadVector(record + 12);
  out->normal = LoadVector(record + 24);
  out->reserved36 = LoadI32(record + 36);
  out->cell = LoadI32(record + 40);
  out->type = record[44];
  out->flags = record[45];
  out->endCodeA = record[46];
  out->endCodeB = record[47];
}

// The old walls go first, even if the new data is then refused. Returns 0 for null or refused
// data, and 1 otherwise, even when no record was kept.
int Stage_SetTrackNodes(const uint8_t* data, size_t size, const char* name) {
  Stage_FreeTrackNodes();
  if (!data) return 0;
  TrackNodeShape shape{};
  char reason[128];
  if (!TrackNodes_Parse(data, size, &shape, reason, sizeof reason)) {
    Log_Print("track nodes: %s: %s; the stage has no walls", name ? name : "?", reason);
    return 0;
  }
  if (shape.trailingBytes) {
    Log_Print("track nodes: %s: %u bytes after the last record ignored", name ? name : "?", shape.trailingBytes);
  }
  gvTrackNodes.reserve(static_cast<size_t>(shape.count - shape.unknownTypes));
  for (int32_t i = 0; i < shape.count; ++i) {
    const uint8_t* record = data + static_cast<size_t>(i) * kTrackNodeRecordSize;
    if (!TrackNodes_IsKnownType(record)) {
      Log_Print("track nodes: %s: record %d has node type %u (0-25 known); left out of the walls", name ? name : "?", i,
                static_cast<unsigned>(record[44]));
      continue;
    }
    TrackNodes_Decode(record, &gvTrackNodes.emplace_back());
  }
  // Taken after the last append, since a growing vector may move its storage.
  gpTrackNodes = gvTrackNodes.empty() ? nullptr : gvTrackNodes.data();
  gnTrackNodeCount = static_cast<int32_t>(gvTrackNodes.size());
  return 1;
}

int Stage_LoadTrackNodes(const Archive* archive, const char* fileBase) {
  char name[300];
  std::snprintf(name, sizeof name, "%sfin.dat", fileBase ? fileBase : "");
  uint32_t size = 0;
  const uint8_t* entry = fileBase && archive ? Archive_Find(archive, name, nullptr, &size, 0) : nullptr;
  const int loaded = Stage_SetTrackNodes(entry, size, name);
  // Registered even after a failed load; freeing an empty list does no harm.
  Cleanup_Push(Stage_FreeTrackNodes);
  return loaded;
}

int Stage_FreeTrackNodes() {
  gpTrackNodes = nullptr;
  gnTrackNodeCount = 0;
  // Swapping with an empty vector releases the memory, which clear() would keep.
  std::vector<TrackNode>().swap(gvTrackNodes);
  return 1;
}
