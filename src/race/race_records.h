// Race records whose stored forms reach files: the replay header. A replay file is
// the 272-byte stored header (pointers as 4-byte slots, host/disklayout.h converts)
// followed by the buffer's body exactly as it lies in memory.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint16_t kReplayFileHeaderSize = 272;

// Full snapshot of a car (kind-0 buffers): the stored CarDamage, then the stored
// CarState, then the route progress row and the mode table.
constexpr size_t kReplayFullSnapshotSize = 4428;
constexpr size_t kReplaySnapshotDamageOffset = 0;
constexpr size_t kReplaySnapshotCarOffset = 1232;
constexpr size_t kReplayStartSnapshotSize = 92;

// The in-memory header of a replay buffer; the buffer's body follows it directly.
struct ReplayFileHeader {
  int32_t assistFlag;
  int32_t playing;
  int32_t playEntryStarted;
  int32_t recording;
  int32_t recordEntryStarted;
  int32_t playMarker;
  int32_t recordMarker;
  int32_t kind;  // 0, 1 or 2
  uint8_t car;
  uint8_t tickInFrame;
  uint8_t reserved34[2];
  uint8_t pointerAlignment[4];  // not stored
  uint8_t* fullSnapshots;       // kind 0
  uint8_t* playCursorFull;
  uint8_t* recordCursorFull;
  uint8_t* startSnapshots;  // kinds 1 and 2
  uint8_t* playCursorStart;
  uint8_t* recordCursorStart;
  uint8_t* controlFrames;   // kinds 0 and 1, 4 bytes each
  uint8_t* positionFrames;  // kind 2, 16 bytes each
  int32_t fromPose[16];     // FxMatrix
  int32_t toPose[16];       // FxMatrix
  int32_t velocityStep[3];
  int32_t steerFrom;
  int32_t steerTo;
  int32_t driveFrom;
  int32_t driveTo;
  int32_t impactFrom;
  int32_t impactTo;
  int32_t visible;
  int32_t marker;
  int32_t resetFrom;
  int32_t resetTo;
  uint8_t phase;
  uint8_t reserved249[3];
  int16_t entries;
  int16_t framesPerEntry;
  int16_t entriesRecorded;
  uint8_t reserved258[2];
  int16_t* frameCounts;  // one per entry
  int16_t playEntry;
  int16_t playFrame;
  uint8_t recordedMode;
  uint8_t reserved269[3];
};
static_assert(sizeof(ReplayFileHeader) == 312);
static_assert(offsetof(ReplayFileHeader, fullSnapshots) == 40);
static_assert(offsetof(ReplayFileHeader, positionFrames) == 96);
static_assert(offsetof(ReplayFileHeader, fromPose) == 104);
static_assert(offsetof(ReplayFileHeader, phase) == 284);
static_assert(offsetof(ReplayFileHeader, entries) == 288);
static_assert(offsetof(ReplayFileHeader, frameCounts) == 296);
static_assert(offsetof(ReplayFileHeader, playEntry) == 304);
static_assert(offsetof(ReplayFileHeader, recordedMode) == 308);

// Stored form of the replay file header (read and written).
struct DiskLayout;
extern const DiskLayout gsReplayHeaderDiskLayout;  // ReplayFileHeader, 272 / 312

// Progress along the stage route, one row per car index 0-7; stored whole in replay
// snapshots, so the layout is fixed. The car reads the rows for its recovery.
struct RouteProgress {
  int32_t pointIndex;       // the point the car heads for
  int32_t startPointIndex;  // where a reset returns it
  int32_t pointsPassed;     // forward minus backward steps; count + 1 past an open route's end
  int32_t backDistance;     // 16.16 stepped back since the last forward step
  int32_t segmentFraction;  // 16.16 from the previous point towards pointIndex, unclamped
  int16_t pointCursor;      // pointIndex after the update; one more beyond an open route's end
  int16_t reserved;
};
static_assert(sizeof(RouteProgress) == 24);
