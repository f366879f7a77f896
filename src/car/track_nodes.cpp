// The stage's wall strips and zones: "<stage>fin.dat", an array of 48-byte little-endian
// records with no header, decoded into TrackNode records that the grid build files by
// cell. A file whose node type has no response row is refused whole: a wall with no
// bounce or friction of its own would collide with made-up values.
#include <cstdio>
#include <vector>

#include "car/car.h"
#include "core/cleanup.h"
#include "host/archive.h"
#include "host/log.h"
#include "render/render.h"

namespace {

std::vector<TrackNode> gvTrackNodes;

int32_t LoadI32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

FxVector LoadVector(const uint8_t* p) { return FxVector{LoadI32(p), LoadI32(p + 4), LoadI32(p + 8)}; }


}  // namespace

bool TrackNodes_Parse(const uint8_t* data, size_t size, TrackNodeShape* out, char* error, size_t errorSize) {
  *out = TrackNodeShape{};
  if (!data && size != 0) {
    if (error && errorSize) std::snprintf(error, errorSize, "no data");
    return false;
  }
  const size_t count = size / kTrackNodeRecordSize;
  if (count > static_cast<size_t>(kTrackNodeMaxCount)) {
    if (error && errorSize) std::snprintf(error, errorSize, "%zu records, more than a stage can hold", count);
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    const uint8_t type = data[i * kTrackNodeRecordSize + 44];
    if (type >= kTrackNodeTypeCount) {
      if (error && errorSize) {
        std::snprintf(error, errorSize, "record %zu has node type %u (0-25 known)", i, static_cast<unsigned>(type));
      }
      return false;
    }
  }
  out->count = static_cast<int32_t>(count);
  out->trailingBytes = static_cast<uint32_t>(size % kTrackNodeRecordSize);
  return true;
}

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
  gvTrackNodes.resize(static_cast<size_t>(shape.count));
  for (size_t i = 0; i < gvTrackNodes.size(); ++i) TrackNodes_Decode(data + i * kTrackNodeRecordSize, &gvTrackNodes[i]);
  gpTrackNodes = gvTrackNodes.empty() ? nullptr : gvTrackNodes.data();
  gnTrackNodeCount = shape.count;
  return 1;
}

int Stage_LoadTrackNodes(const Archive* archive, const char* fileBase) {
  char name[300];
  std::snprintf(name, sizeof name, "%sfin.dat", fileBase ? fileBase : "");
  uint32_t size = 0;
  const uint8_t* entry = fileBase && archive ? Archive_Find(archive, name, nullptr, &size, 0) : nullptr;
  const int loaded = Stage_SetTrackNodes(entry, size, name);
  Cleanup_Push(Stage_FreeTrackNodes);
  return loaded;
}

int Stage_FreeTrackNodes() {
  gpTrackNodes = nullptr;
  gnTrackNodeCount = 0;
  std::vector<TrackNode>().swap(gvTrackNodes);
  return 1;
}
