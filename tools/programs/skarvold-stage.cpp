// Prints a stage file as the race reads it:
//   skarvold-stage fin FILE   the wall strips and zones of "<stage>fin.dat"
// Lines: "count N", then per record "segment[i] X0 Z0 X1 Z1 TYPE FLAGS" and
// "node[i] YA YB NX NY NZ CELL CODEA CODEB" (16.16 values as signed decimal integers,
// the cell as unsigned), as the race keeps them: a tail shorter than a record is ignored
// and a record of a type with no response row left out, each with a note on standard
// error. Exit code 1 when the file is unreadable or empty, 2 for wrong arguments.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "car/car.h"
#include "host/host.h"
#include "render/render.h"

namespace {

int Usage(const char* why) {
  if (why) std::fprintf(stderr, "skarvold-stage: %s\n", why);
  std::fputs("usage: skarvold-stage fin FILE\n", stderr);
  return 2;
}

int PrintFin(const char* path) {
  std::vector<uint8_t> bytes;
  if (std::string why; !Host_ReadRegularFileBytes(path, &bytes, &why)) {
    std::fprintf(stderr, "skarvold-stage: cannot read %s: %s\n", path, why.c_str());
    return 1;
  }
  if (bytes.empty()) {
    // The race takes an empty file as a stage without walls; asked about it, say so.
    std::fprintf(stderr, "skarvold-stage: %s is empty: it holds no wall records\n", path);
    return 1;
  }
  TrackNodeShape shape{};
  char reason[160];
  if (!TrackNodes_Parse(bytes.data(), bytes.size(), &shape, reason, sizeof reason)) {
    std::fprintf(stderr, "skarvold-stage: %s: %s\n", path, reason);
    return 1;
  }
  if (shape.trailingBytes != 0) {
    std::fprintf(stderr, "skarvold-stage: %s: %u bytes after the last whole record ignored\n", path,
                 shape.trailingBytes);
  }
  std::printf("count %d\n", shape.count - shape.unknownTypes);
  for (int32_t i = 0; i < shape.count; ++i) {
    const uint8_t* record = bytes.data() + static_cast<size_t>(i) * kTrackNodeRecordSize;
    if (!TrackNodes_IsKnownType(record)) {
      std::fprintf(stderr, "skarvold-stage: %s: record %d has node type %u (0-25 known): left out\n", path, i,
                   static_cast<unsigned>(record[44]));
      continue;
    }
    TrackNode n;
    TrackNodes_Decode(record, &n);
    std::printf("segment[%d] %" PRId32 " %" PRId32 " %" PRId32 " %" PRId32 " %u %u\n", i, n.endA.x, n.endA.z,
                n.endB.x, n.endB.z, n.type, n.flags);
    std::printf("node[%d] %" PRId32 " %" PRId32 " %" PRId32 " %" PRId32 " %" PRId32 " %" PRIu32 " %u %u\n", i,
                n.endA.y, n.endB.y, n.normal.x, n.normal.y, n.normal.z, static_cast<uint32_t>(n.cell), n.endCodeA,
                n.endCodeB);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Host_Utf8Arguments(&argc, &argv);
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs("usage: skarvold-stage fin FILE\n  prints the wall strips and zones of a stage's fin.dat\n", stdout);
    return 0;
  }
  if (argc != 3) return Usage(nullptr);
  if (std::strcmp(argv[1], "fin") != 0) return Usage("the only file kind is fin");
  return PrintFin(argv[2]);
}
