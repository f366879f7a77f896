// The stored form of the replay file header.
#include <array>
#include <cstddef>

#include "host/disklayout.h"
#include "race/race_records.h"

namespace {

// ---- ReplayFileHeader ----
constexpr std::array<DiskLayoutSpan, 3> kReplayHeaderSpans{{
    {0, DiskLayout_Offset(offsetof(ReplayFileHeader, assistFlag)), 36},
    {68, DiskLayout_Offset(offsetof(ReplayFileHeader, fromPose)), 192},
    {264, DiskLayout_Offset(offsetof(ReplayFileHeader, playEntry)), 8},
}};
// These pointers fill the gaps between the spans: eight of four bytes from stored offset 36 up to
// 68, and one at 260.
constexpr auto kReplayHeaderPointers = [] {
  std::array<DiskLayoutPointer, 9> p{};
  DiskLayout_PointerRun(p, 0, 8, 36, offsetof(ReplayFileHeader, fullSnapshots));
  p[8] = {260, DiskLayout_Offset(offsetof(ReplayFileHeader, frameCounts))};
  return p;
}();

}  // namespace

// Together the spans and pointers cover stored bytes 0 to 272 without overlap, so a field moved in
// one table needs the other adjusted.
const DiskLayout gsReplayHeaderDiskLayout =
    DiskLayout_Make(kReplayFileHeaderSize, sizeof(ReplayFileHeader), kReplayHeaderSpans, kReplayHeaderPointers);
