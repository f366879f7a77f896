// Replay buffers: their layout, the two pools that own them, the car slots, and the
// recording of a car's controls (kinds 0 and 1) or pose (kind 2) each fixed step.
#include <cstring>
#include <utility>

#include "car/car.h"
#include "car/car_records.h"
#include "core/cleanup.h"
#include "core/gameinfo.h"
#include "core/sequence.h"
#include "host/util.h"
#include "input/input.h"
#include "race/race.h"
#include "race/race_internal.h"
#include "race/replay_internal.h"
#include "race/route.h"

namespace {

// The two pool arrays own their buffers and release them; `slots` only refers to buffers by car
// and is cleared whenever the created ones are freed. A null cell is free, and a new buffer takes
// the lowest free one.
struct ReplayPools {
  ReplayFileHeader* created[kReplayPoolSize];
  ReplayFileHeader* loaded[kReplayPoolSize];
  int createdCount;
  int loadedCount;
  ReplayFileHeader* slots[kReplayPoolSize];
  bool cleanupPushed;
};
ReplayPools gsReplayPools{};

// Registers Replay_FreeAll when the first buffer is created or loaded. Replay_FreeAll clears the
// flag again, so buffers made after it get a new registration.
void PushCleanupOnce() {
  if (gsReplayPools.cleanupPushed) return;
  Cleanup_Push([] {
    Replay_FreeAll();
    return 1;
  });
  gsReplayPools.cleanupPushed = true;
}


// The race mode of the car's race-machine slot (slot 0's in a network game).
int CarRaceMode(int car, bool pending) {
  // Without a machine, or for a car beyond its slots, the mode counts as 0. The first mark of a
  // recording takes the pending state, later marks compare the current one.
  const SequenceMachine* m = Race_GetMachine();
  const int slot = GameInfo_IsNetworkGame() ? 0 : car;
  if (!m || slot < 0 || slot >= m->slotCount) return 0;
  return pending ? Seq_GetPendingState(m->slots[slot]) : Seq_GetState(m->slots[slot]);
}

// Null until SetRecordCursor has run, because Replay_LinkBody clears the cursors. Kinds 1 and 2
// share the start cursor.
uint8_t* RecordSnapshot(ReplayFileHeader* b) {
  return b->kind == 0 ? b->recordCursorFull : b->recordCursorStart;
}

void SetRecordCursor(ReplayFileHeader* b, int entry) {
  uint8_t* snapshot = Replay_GetSnapshot(b, entry);
  if (b->kind == 0) b->recordCursorFull = snapshot;
  else b->recordCursorStart = snapshot;
}

// A mark holds the frame index, the step within that frame and the race mode. The byte behind the
// last possible mark counts the marks in use; callers keep it up to date themselves.
void WriteMark(uint8_t* marks, int index, int frame, int tick, int mode) {
  uint8_t* mark = marks + kReplayMarkSize * static_cast<size_t>(index);
  Replay_WriteI16(mark, static_cast<int16_t>(frame));
  Replay_WriteI16(mark + 2, static_cast<int16_t>(tick));
  mark[4] = static_cast<uint8_t>(mode);
  mark[5] = 0;
}

// Appends a mark when the car's race mode changed since the last one (at most 10).
void NoteModeChange(ReplayFileHeader* b, int frameIndex) {
  uint8_t* snapshot = RecordSnapshot(b);
  if (!snapshot) return;
  uint8_t* marks = snapshot + Replay_MarksOffset(b->kind);
  uint8_t& used = marks[kReplayMaxMarks * kReplayMarkSize];
  const int mode = CarRaceMode(b->car, false);
  // A count of 0 means the entry has no first mark to compare with. Replay_StartRecording writes
  // one for entry 0 only.
  if (used == 0 || used > kReplayMaxMarks) return;
  if (marks[kReplayMarkSize * (used - 1u) + 4] == mode) return;
  if (used == kReplayMaxMarks) return;
  int frame = frameIndex;
  // The frame was sampled just before, so its run already includes this step. A mode change seen
  // when the run has reached 3 is stored as tick 2, counted from 0.
  int tick = Replay_UnpackControls(Replay_GetFrame(b, b->entriesRecorded, frame)).run - 1;
  if (tick < 0 && frame > 0) {
    frame -= 1;
    tick = Replay_UnpackControls(Replay_GetFrame(b, b->entriesRecorded, frame)).run;
  }
  WriteMark(marks, used, frame, tick < 0 ? 0 : tick, mode);
  ++used;
}

// Takes the car's present controls and sets the run from the value before sampling, so one call
// adds exactly one step. RecordControlsOf opens a new frame at 63, which keeps the 6 bits from
// wrapping to 0.
void SampleInto(uint8_t* frame, int car) {
  ReplayControls previous = Replay_UnpackControls(frame);
  Replay_SampleControls(frame, car);
  ReplayControls now = Replay_UnpackControls(frame);
  now.run = (previous.run + 1) & kReplayMaxRun;
  Replay_PackControls(now, frame);
}

// Both arguments are copies, so clearing their runs leaves the caller's values alone. The bytewise
// compare works because the struct is made of int32_t fields without padding.
bool SameControls(ReplayControls a, ReplayControls b) {
  a.run = b.run = 0;
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Ends a recording: the frame index of a kind-0/1 entry becomes its count.
void FinishRecording(ReplayFileHeader* b, bool countEntry) {
  // `countEntry` is false when RecordControlsOf has already counted the entry or has no entry
  // left.
  b->recording = 0;
  if (b->recordEntryStarted || b->kind == 2) {
    if (b->kind == 2) {
      b->entriesRecorded = 1;
    } else if (countEntry) {
      // While recording, the stored count is the index of the frame in use. With frame 4 in use it
      // becomes 5, and the entry itself is then counted.
      Replay_SetFrameCount(b, b->entriesRecorded, Replay_GetFrameCount(b, b->entriesRecorded) + 1);
      ++b->entriesRecorded;
    }
  }
  b->recordEntryStarted = 0;
  b->recordMarker = 0;
}

// One step of a control recording. Equal controls lengthen the run of the current frame and
// changed controls open the next one: 70 steps of the same controls give one frame with run 63 and
// one with run 7.
void RecordControlsOf(ReplayFileHeader* b) {
  const int entry = b->entriesRecorded;
  if (entry < 0 || entry >= b->entries) {
    FinishRecording(b, false);
    return;
  }
  // An entry after the first is opened here, in a step of its own that samples nothing. Its
  // snapshot is not filled; only the cursor moves to it.
  if (!b->recordEntryStarted) {
    Replay_SetFrameCount(b, entry, 0);
    Replay_GetFrame(b, entry, 0)[2] &= ~kReplayMaxRun;
    b->recordMarker = 1;
    SetRecordCursor(b, entry);
    b->recordEntryStarted = 1;
    return;
  }
  // The frame count serves as the index of the open frame until the entry is closed.
  int index = Replay_GetFrameCount(b, entry);
  uint8_t* frame = Replay_GetFrame(b, entry, index);
  const ReplayControls held = Replay_UnpackControls(frame);
  // A run of 0 marks a frame that was just opened. Its other bits may be left from earlier use, so
  // there is nothing to compare and it is sampled directly.
  if (held.run != 0) {
    // Sampling goes to a copy first, since the held frame must stay as it is when the controls
    // turn out to differ.
    uint8_t scratch[kReplayControlFrameSize];
    std::memcpy(scratch, frame, sizeof scratch);
    Replay_SampleControls(scratch, b->car);
    if (held.run == kReplayMaxRun || !SameControls(held, Replay_UnpackControls(scratch))) {
      ++index;
      // Replay_GetFrame would return null for this index. The full entry is closed with every
      // frame counted, and the recording ends if it was the last one; the step that found it full
      // is not stored.
      if (index >= b->framesPerEntry) {
        Replay_SetFrameCount(b, entry, b->framesPerEntry);
        b->recordEntryStarted = 0;
        ++b->entriesRecorded;
        if (b->entriesRecorded >= b->entries) FinishRecording(b, false);
        return;
      }
      Replay_SetFrameCount(b, entry, index);
      frame = Replay_GetFrame(b, entry, index);
      // Clears the low six bits, which hold the run, so SampleInto starts the new frame at 1.
      frame[2] &= ~kReplayMaxRun;
    }
  }
  SampleInto(frame, b->car);
  NoteModeChange(b, index);
}

}  // namespace

// The iteration table: created cells first, then loaded, each buffer once.
void Replay_ForEachBuffer(void (*visit)(ReplayFileHeader* buffer)) {
  // The car slots are not walked, since a pool buffer that is also set in a slot would then be
  // visited twice and record two steps in one.
  for (ReplayFileHeader* b : gsReplayPools.created)
    if (b) visit(b);
  for (ReplayFileHeader* b : gsReplayPools.loaded)
    if (b) visit(b);
}

// ---- Layout ----
size_t Replay_SnapshotSize(int kind) { return kind == 0 ? kReplayFullSnapshotSize : kReplayStartSnapshotSize; }
size_t Replay_FrameSize(int kind) { return kind == 2 ? kReplayPositionFrameSize : kReplayControlFrameSize; }
// Worked out in 64 bits because the largest allowed counts need about 17 GB for pose frames alone.
// For kind 1, 2 entries of 100 frames take 2 x (start snapshot + 2 + 400) bytes.
uint64_t Replay_BodySize(int kind, int entries, int framesPerEntry) {
  return static_cast<uint64_t>(entries) *
         (Replay_SnapshotSize(kind) + 2 + static_cast<uint64_t>(framesPerEntry) * Replay_FrameSize(kind));
}
size_t Replay_MarksOffset(int kind) { return kind == 0 ? kReplayFullMarksOffset : kReplayStartMarksOffset; }
size_t Replay_ProgressOffset(int kind) {
  return kind == 0 ? kReplayFullProgressOffset : kReplayStartProgressOffset;
}

// Needs kind, entries and framesPerEntry to be set. The body holds all snapshots, then all frames,
// then one 16-bit count per entry; with 2 entries of 3 control frames the counts start 24 bytes
// after the first frame. The pointers a kind does not use become null, and the cursors are cleared
// because they would refer to another block.
void Replay_LinkBody(ReplayFileHeader* b) {
  auto* body = reinterpret_cast<uint8_t*>(b + 1);
  const size_t snapshots = static_cast<size_t>(b->entries) * Replay_SnapshotSize(b->kind);
  uint8_t* frames = body + snapshots;
  const size_t frameBytes =
      static_cast<size_t>(b->entries) * static_cast<size_t>(b->framesPerEntry) * Replay_FrameSize(b->kind);
  b->fullSnapshots = b->kind == 0 ? body : nullptr;
  b->startSnapshots = b->kind == 0 ? nullptr : body;
  b->controlFrames = b->kind == 2 ? nullptr : frames;
  b->positionFrames = b->kind == 2 ? frames : nullptr;
  // Snapshots and frames are even-sized, so the counts are 2-aligned.
  b->frameCounts = reinterpret_cast<int16_t*>(frames + frameBytes);
  b->playCursorFull = b->recordCursorFull = b->playCursorStart = b->recordCursorStart = nullptr;
}

// Puts the value together from little-endian bytes, so any alignment will do. Each byte is widened
// to unsigned first, which keeps the shift by 24 out of the sign bit.
int32_t Replay_ReadI32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
int16_t Replay_ReadI16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }
void Replay_WriteI32(uint8_t* p, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}
void Replay_WriteI16(uint8_t* p, int16_t v) {
  const auto u = static_cast<uint16_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
}

// The counts are kept as little-endian bytes in memory too, which lets the body be copied to and
// from a file unchanged. A null buffer or an entry outside it reads as 0.
int Replay_GetFrameCount(const ReplayFileHeader* b, int entry) {
  if (!b || entry < 0 || entry >= b->entries) return 0;
  return Replay_ReadI16(reinterpret_cast<const uint8_t*>(b->frameCounts) + 2 * static_cast<size_t>(entry));
}
// An entry outside the buffer is ignored. The count is cut to 16 bits, which holds any value up to
// framesPerEntry.
void Replay_SetFrameCount(ReplayFileHeader* b, int entry, int count) {
  if (!b || entry < 0 || entry >= b->entries) return;
  Replay_WriteI16(reinterpret_cast<uint8_t*>(b->frameCounts) + 2 * static_cast<size_t>(entry),
                  static_cast<int16_t>(count));
}

uint8_t* Replay_GetSnapshot(ReplayFileHeader* b, int entry) {
  if (!b || entry < 0 || entry >= b->entries) return nullptr;
  uint8_t* first = b->kind == 0 ? b->fullSnapshots : b->startSnapshots;
  return first + static_cast<size_t>(entry) * Replay_SnapshotSize(b->kind);
}
// The frames of one entry lie together: with 100 frames per entry, frame 5 of entry 2 has index
// 205, 820 bytes in for control frames. An index equal to framesPerEntry already gives null, so
// test it before using the result.
uint8_t* Replay_GetFrame(ReplayFileHeader* b, int entry, int frame) {
  if (!b || entry < 0 || entry >= b->entries || frame < 0 || frame >= b->framesPerEntry) return nullptr;
  uint8_t* first = b->kind == 2 ? b->positionFrames : b->controlFrames;
  const size_t index = static_cast<size_t>(entry) * static_cast<size_t>(b->framesPerEntry) + static_cast<size_t>(frame);
  return first + index * Replay_FrameSize(b->kind);
}

// ---- Control frames ----
void Replay_PackControls(const ReplayControls& c, uint8_t out[4]) {
  // Values are masked, not clamped: a throttle of 64 would be stored as 0.
  out[0] = static_cast<uint8_t>((c.analogueThrottle & 1) | (c.analogueBrake & 1) << 1 | (c.throttle & 63) << 2);
  // The gear request is stored plus one, so -1, 0 and +1 become 0, 1 and 2. A zeroed frame
  // therefore unpacks with a gear request of -1.
  out[1] = static_cast<uint8_t>(((c.gearRequest + 1) & 3) | (c.brake & 63) << 2);
  // The run fills the low six bits, so it can be cleared without touching the two flags above it.
  // Handbrake on with a run of 5 gives 128 + 5 = 133.
  out[2] = static_cast<uint8_t>((c.run & 63) | (c.extraFlag & 1) << 6 | (c.handbrake & 1) << 7);
  out[3] = static_cast<uint8_t>((c.steer & 63) | (c.steerLeft & 1) << 6 | (c.analogueSteer & 1) << 7);
}
ReplayControls Replay_UnpackControls(const uint8_t in[4]) {
  ReplayControls c{};
  c.analogueThrottle = in[0] & 1;
  c.analogueBrake = in[0] >> 1 & 1;
  c.throttle = in[0] >> 2;
  c.gearRequest = (in[1] & 3) - 1;
  c.brake = in[1] >> 2;
  c.run = in[2] & 63;
  c.extraFlag = in[2] >> 6 & 1;
  c.handbrake = in[2] >> 7;
  c.steer = in[3] & 63;
  c.steerLeft = in[3] >> 6 & 1;
  c.analogueSteer = in[3] >> 7;
  return c;
}

void Replay_SampleControls(uint8_t frame[4], int car) {
  // The car is not tested here, so the caller must pass a valid index.
  const CarState* s = Car_Get(car);
  const ControllerSlot* device = Input_GetSlot(Car_GetController(s->slot));
  const bool pad = device && device->type == 3;
  ReplayControls c = Replay_UnpackControls(frame);
  c.throttle = s->throttle;
  c.brake = s->brake;
  c.steerLeft = s->steerLeft != 0;
  // The car keeps an amount for each side, the frame one amount and a side bit. A left amount of
  // 20 becomes steer 20 with steerLeft 1; if both sides are set, left wins.
  c.steer = s->steerLeft != 0 ? s->steerLeft : s->steerRight;
  c.handbrake = s->handbrake != 0;
  c.extraFlag = s->reservedControls[0] != 0;
  c.gearRequest = static_cast<int8_t>(s->gearRequest);
  // The analogue bits need a device of type 3 as well as the car's own setting; with no device
  // they are 0.
  c.analogueSteer = s->steerMode != 0 && pad;
  c.analogueThrottle = pad && s->throttleDirect != 0;
  c.analogueBrake = pad && s->brakeDirect != 0;
  c.run = (c.run + 1) & kReplayMaxRun;
  Replay_PackControls(c, frame);
}

// ---- Pools ----
ReplayFileHeader* Replay_Create(int entries, int framesPerEntry, int kind) {
  PushCleanupOnce();
  if (entries <= 0 || entries > INT16_MAX || framesPerEntry <= 0 || framesPerEntry > INT16_MAX || kind < 0 ||
      kind >= kReplayKindCount)
    return nullptr;
  int cell = 0;
  while (cell < kReplayPoolSize && gsReplayPools.created[cell]) ++cell;
  if (cell == kReplayPoolSize) return nullptr;
  // Header and body are one block, so freeing the header pointer releases everything.
  auto* b = static_cast<ReplayFileHeader*>(
      Util_Alloc(sizeof(ReplayFileHeader) + Replay_BodySize(kind, entries, framesPerEntry)));
  if (!b) return nullptr;
  b->kind = kind;
  b->entries = static_cast<int16_t>(entries);
  b->framesPerEntry = static_cast<int16_t>(framesPerEntry);
  // Must follow the three fields above, from which it works out every offset.
  Replay_LinkBody(b);
  gsReplayPools.created[cell] = b;
  ++gsReplayPools.createdCount;
  return b;
}

ReplayFileHeader* Replay_LoadFile(const char* gamePath) {
  PushCleanupOnce();
  // The free cell is looked for before the file is read, so a full pool leaves no buffer without
  // an owner.
  int cell = 0;
  while (cell < kReplayPoolSize && gsReplayPools.loaded[cell]) ++cell;
  if (cell == kReplayPoolSize) return nullptr;
  ReplayFileHeader* b = Replay_LoadFromGamePath(gamePath);
  if (!b) return nullptr;
  gsReplayPools.loaded[cell] = b;
  ++gsReplayPools.loadedCount;
  return b;
}

// A race prepared anew starts from empty pools; anything a left race still held is
// freed rather than lost.
void Replay_ResetPools() {
  for (ReplayFileHeader*& b : gsReplayPools.created) Util_Free(std::exchange(b, nullptr));
  Replay_FreeLoaded();
  Ghost_Reset();  // its buffer was one of them
  // The registered cleanup is still waiting, so its flag outlives the wipe; otherwise the next
  // buffer would register it a second time.
  const bool pushed = gsReplayPools.cleanupPushed;
  gsReplayPools = ReplayPools{};
  gsReplayPools.cleanupPushed = pushed;
}

// Every buffer is released here, loaded ones included: nothing keeps a loaded run
// alive past the race that loaded it.
void Replay_FreeAll() {
  for (ReplayFileHeader*& b : gsReplayPools.created) Util_Free(std::exchange(b, nullptr));
  Replay_FreeLoaded();
  gsReplayPools.createdCount = 0;
  // The slots own nothing, but they would be left pointing at freed buffers.
  for (ReplayFileHeader*& s : gsReplayPools.slots) s = nullptr;
  gsReplayPools.cleanupPushed = false;
  Ghost_Reset();
}
void Replay_FreeLoaded() {
  for (ReplayFileHeader*& b : gsReplayPools.loaded) Util_Free(std::exchange(b, nullptr));
  gsReplayPools.loadedCount = 0;
}

// Stores the pointer without taking ownership; null empties the slot and an index outside 0-7 is
// ignored.
void Replay_SetSlot(int slot, ReplayFileHeader* buffer) {
  if (slot >= 0 && slot < kReplayPoolSize) gsReplayPools.slots[slot] = buffer;
}
ReplayFileHeader* Replay_GetSlot(int slot) {
  return slot >= 0 && slot < kReplayPoolSize ? gsReplayPools.slots[slot] : nullptr;
}

// ---- Recording ----
int Replay_StartRecording(ReplayFileHeader* b, int, int car) {
  // A buffer in use is refused, so a running recording cannot be restarted or a playing one
  // overwritten.
  if (!b || b->recording || b->playing || car < 0 || car >= Car_GetStateCount()) return 0;
  b->assistFlag = car < 2 ? Input_GetRowSteeringAssist(car) : 0;
  b->car = static_cast<uint8_t>(car);
  b->recording = 1;
  // Entry 0 counts as opened already, so the first recorded step is sampled at once.
  b->recordEntryStarted = 1;
  b->entriesRecorded = 0;
  Replay_SetFrameCount(b, 0, 0);
  SetRecordCursor(b, 0);
  uint8_t* snapshot = RecordSnapshot(b);
  // Only control frames keep a run in this byte; in a pose frame it belongs to the pose.
  if (b->kind != 2) Replay_GetFrame(b, 0, 0)[2] &= ~kReplayMaxRun;
  uint8_t* marks = snapshot + Replay_MarksOffset(b->kind);
  WriteMark(marks, 0, 0, 0, CarRaceMode(car, true));
  marks[kReplayMaxMarks * kReplayMarkSize] = 1;

  CarState* state = Car_Get(car);
  const RouteProgress* progress = Stage_GetRouteProgress(car);
  uint8_t* progressOut = snapshot + Replay_ProgressOffset(b->kind);
  if (b->kind == 0) {
    if (const CarDamage* damage = Damage_GetCar(state->slot))
      Damage_StoreImage(snapshot + kReplaySnapshotDamageOffset, damage);
    Car_StoreImage(snapshot + kReplaySnapshotCarOffset, state);
  } else if (b->kind == 1) {
    Replay_WriteI32(snapshot + kReplayStartEngineOffset, state->engineSpeed);
  } else if (!GameInfo_IsNetworkGame() || car == 0) {
    state->recordingDriven = 0;
  }
  if (b->kind != 2) {
    if (progress) {
      // Five 32-bit words and the 16-bit cursor at 20 make 22 bytes. They have to be saved before
      // Stage_ResetCarRouteProgress below changes the car's progress.
      const int32_t words[5] = {progress->pointIndex, progress->startPointIndex, progress->pointsPassed,
                                progress->backDistance, progress->segmentFraction};
      for (size_t i = 0; i < 5; ++i) Replay_WriteI32(progressOut + 4 * i, words[i]);
      Replay_WriteI16(progressOut + 20, progress->pointCursor);
    }
    Stage_ResetCarRouteProgress(car);
  }
  b->recordMarker = 0;
  b->phase = 0;
  RaceTrace_Line("replay car %d records", car);
  return 1;
}

int Replay_StopRecording(ReplayFileHeader* b) {
  if (!b || !b->recording) return 0;
  FinishRecording(b, true);
  RaceTrace_Line("replay car %d recorded %d entries, %d frames in the first", b->car, b->entriesRecorded,
                 Replay_GetFrameCount(b, 0));
  return 1;
}

void Replay_RecordControls() {
  Replay_ForEachBuffer([](ReplayFileHeader* b) {
    // Pose recordings are left out. A car without pending steps adds nothing, so the runs count
    // the steps a car really takes.
    if (b->recording && b->kind != 2 && b->car < Car_GetStateCount() && Car_Get(b->car)->pendingSteps)
      RecordControlsOf(b);
  });
}

