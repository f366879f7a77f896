// Playing a recording back onto a car: control frames drive it through the normal
// simulation, so a replayed run follows the recorded one step for step. Also the
// ghost of the time trials, a buffer of the pools played onto the last car.
#include <cstring>

#include "car/car.h"
#include "car/car_records.h"
#include "core/gameinfo.h"
#include "core/sequence.h"
#include "core/session.h"
#include "input/input.h"
#include "race/ai.h"
#include "race/race.h"
#include "race/race_internal.h"
#include "race/replay_internal.h"
#include "race/route.h"
#include "render/render.h"

namespace {

// Drives cars from recordings and looks after the buffer used as the ghost. Replay_StartPlayback
// checks the request, restores the entry's snapshot and sets the play position;
// Replay_PlayControls then moves the buffers of kinds 0 and 1 on by one tick whenever their car
// has a step pending, until the last entry is used up. Kind 2 buffers start here too but are
// handed to Replay_StartPosePlayback. The ghost functions share gsGhost, which needs both
// Ghost_Load and Ghost_AttachCar before Ghost_StartPlayback can succeed. Replay_HandleViewerInput
// changes only cameras, not the playback.
struct GhostState {
  ReplayFileHeader* buffer;
  int car;
  int8_t owner;
  uint8_t pendingSwap;
  int32_t alphaCache;
};
GhostState gsGhost{nullptr, -1, -1, 255, -1};
constexpr uint8_t kGhostAlpha = 100;

// Kind 0 keeps its snapshot pointer in a different field from the other kinds, so reading the
// wrong one gives a stale or null pointer.
uint8_t* PlaySnapshot(ReplayFileHeader* b) { return b->kind == 0 ? b->playCursorFull : b->playCursorStart; }

// Reads 22 of the row's 24 bytes: five 32-bit values and a 16-bit cursor at offset 20. A car
// without route progress skips the copy but still gets the call at the end.
void RestoreRoute(const uint8_t* row, int car) {
  if (RouteProgress* progress = Stage_GetRouteProgress(car)) {
    progress->pointIndex = Replay_ReadI32(row);
    progress->startPointIndex = Replay_ReadI32(row + 4);
    progress->pointsPassed = Replay_ReadI32(row + 8);
    progress->backDistance = Replay_ReadI32(row + 12);
    progress->segmentFraction = Replay_ReadI32(row + 16);
    progress->pointCursor = Replay_ReadI16(row + 20);
  }
  Stage_ResetCarRouteProgress(car);
}

// A null snapshot or a kind 2 buffer leaves the car untouched.
void RestoreSnapshot(ReplayFileHeader* b, const uint8_t* snapshot, int car) {
  if (!snapshot) return;
  if (b->kind == 0) Replay_RestoreFullSnapshot(snapshot, car);
  else if (b->kind == 1) Replay_RestoreStartSnapshot(snapshot, car);
}

// The mode of the last mark not after (frame, tick); the first mark's when none is.
int RecordedMode(ReplayFileHeader* b, int frame, int tick) {
  const uint8_t* snapshot = PlaySnapshot(b);
  if (!snapshot) return b->recordedMode;
  const uint8_t* marks = snapshot + Replay_MarksOffset(b->kind);
  // The number of marks in use sits right after the table, at byte 10 * 6 = 60. The loop also
  // stops at ten, so a larger count cannot run past the table.
  const int used = marks[kReplayMaxMarks * kReplayMarkSize];
  int mode = marks[4];
  for (int m = 0; m < used && m < kReplayMaxMarks; ++m) {
    const uint8_t* mark = marks + kReplayMarkSize * static_cast<size_t>(m);
    const int markFrame = Replay_ReadI16(mark), markTick = Replay_ReadI16(mark + 2);
    // The search ends at the first later mark, so marks must be stored in time order. With marks
    // at (0, 0) and (12, 3), frame 12 tick 2 still takes the first mode and tick 3 takes the
    // second.
    if (markFrame > frame || (markFrame == frame && markTick > tick)) break;
    mode = mark[4];
  }
  return mode;
}

// Moves one buffer on by one step: open the entry, hold the car during the lead, or play one
// control tick. Replay_StartPlayback sets playEntryStarted itself, so the opening branch runs only
// for the entries that follow the first.
void PlayControlsOf(ReplayFileHeader* b) {
  const int entry = b->playEntry;
  if (!b->playEntryStarted) {
    b->playFrame = 0;
    b->tickInFrame = 0;
    b->playMarker = 1;
    b->playEntryStarted = 1;
    if (b->kind == 0) b->playCursorFull = Replay_GetSnapshot(b, entry);
    else b->playCursorStart = Replay_GetSnapshot(b, entry);
    // Opening an entry uses up the whole step; its first control frame is applied on the next one.
    return;
  }
  CarState* car = Car_Get(b->car);
  // A negative frame is the lead. With a lead of 3, playFrame goes -3, -2, -1: the first two steps
  // put the car back on its snapshot with still wheels, and the third restores it once more and
  // plays frame 0 at once.
  if (b->playFrame < 0) {
    RestoreSnapshot(b, Replay_GetSnapshot(b, entry), b->car);
    if (b->playFrame < -1) {
      std::memset(car->wheelSpeeds, 0, sizeof car->wheelSpeeds);
      ++b->playFrame;
      return;
    }
    b->playFrame = 0;
  }
  const int count = Replay_GetFrameCount(b, entry);
  // An entry without frames plays nothing and falls through to the end test below, where 0 >= 0
  // closes it.
  if (count != 0 && b->playFrame < b->framesPerEntry) {
    int counter = b->tickInFrame;
    if (Replay_PlayControlFrame(b, Replay_GetFrame(b, entry, b->playFrame), b->car, &counter)) ++b->playFrame;
    b->tickInFrame = static_cast<uint8_t>(counter);
    // Looked up after the frame and tick have moved on, so the mode belongs to the position
    // reached, not to the tick just played.
    b->recordedMode = static_cast<uint8_t>(RecordedMode(b, b->playFrame, b->tickInFrame));
  }
  if (b->playFrame >= count) {
    // Clearing this flag makes the next step open the following entry. After the last entry
    // playing is cleared as well, so that step never comes.
    b->playEntryStarted = 0;
    ++b->playEntry;
    if (b->playEntry >= b->entriesRecorded) {
      b->playing = 0;
      b->playMarker = 0;
    }
  }
}

// Car 0's replay starts the race over: the grid (same lanes), the computer cars of an
// arcade race and the clock's view of the start.
void RestartGrid() {
  Stage_ResetRouteProgress();
  Race_PlaceGrid(1, RaceClock_GetCarCount());
  if (Session_IsArcadeRace()) {
    // The computer cars follow the local racers in the car numbering, so the reset starts at index
    // `local`. With 4 active cars and 1 local racer it covers cars 1 to 3.
    const int local = Session_GetLocalRacerCount();
    const int others = Car_GetActiveCount() - local;
    if (others > 0) Race_ResetCars(local, others, 1);
    Ai_SeedStart(1, 0);
  }
  Race_ApplyStartRoutePoints();
  RaceClock_InitCars(0);
}

}  // namespace

int Replay_IsActive(int slot) {
  const ReplayFileHeader* b = Replay_GetSlot(slot);
  return b && b->playing ? 1 : 0;
}

int Replay_IsRecording(int slot) {
  const ReplayFileHeader* b = Replay_GetSlot(slot);
  return b && b->recording ? 1 : 0;
}

// One frame stands for a run of equal ticks, counted in *counter. With a run of 3 the first two
// calls return 0 and the third clears the counter and returns 1, telling the caller to move to the
// next frame. A run of 0 or 1 lasts a single tick.
int Replay_PlayControlFrame(ReplayFileHeader* b, const uint8_t* frame, int car, int* counter) {
  if (!b || !frame || !counter) return 0;
  CarState* s = Car_Get(car);
  const ReplayControls c = Replay_UnpackControls(frame);
  // The recording holds one steering amount and a side. The other side is written as 0 so that no
  // value from an earlier tick remains.
  s->steerLeft = static_cast<uint8_t>(c.steerLeft ? c.steer : 0);
  s->steerRight = static_cast<uint8_t>(c.steerLeft ? 0 : c.steer);
  s->throttle = static_cast<uint8_t>(c.throttle);
  s->brake = static_cast<uint8_t>(c.brake);
  s->handbrake = c.handbrake;
  s->reservedControls[0] = c.extraFlag;
  s->gearRequest = static_cast<uint8_t>(c.gearRequest);
  s->throttleDirect = c.analogueThrottle;
  s->brakeDirect = c.analogueBrake;
  // Steering that was not analogue gives mode 0; analogue steering gives 1 or 2 depending on the
  // buffer's assistFlag.
  s->steerMode = c.analogueSteer ? (b->assistFlag ? 1 : 2) : 0;
  if (++*counter < c.run) return 0;
  *counter = 0;
  return 1;
}

void Replay_RestoreFullSnapshot(const uint8_t* snapshot, int car) {
  Replay_RestoreCarState(snapshot + kReplaySnapshotCarOffset, car);
  Damage_RestoreImage(Car_Get(car), snapshot + kReplaySnapshotDamageOffset, kCarDamageImageSize);
  RestoreRoute(snapshot + kReplayFullProgressOffset, car);
}

// The reset comes first because the recorded engine speed and route are written on top of the
// state it leaves.
void Replay_RestoreStartSnapshot(const uint8_t* snapshot, int car) {
  Race_ResetCars(car, 1, 1);
  Car_Get(car)->engineSpeed = Replay_ReadI32(snapshot + kReplayStartEngineOffset);
  RestoreRoute(snapshot + kReplayStartProgressOffset, car);
}

// A recorded computer run on the two-lane stage plays at its heat's pace, so that it
// finishes in its driver's table time.
void Replay_RestoreCarState(const uint8_t* image, int car) {
  CarState* state = Car_Get(car);
  // The car's present rate is read before the image is restored and handed over separately, so it
  // applies whenever neither case below replaces it.
  float rate = state->stepRate;
  if (Session_IsTimeTrial()) {
    rate = 25.0f;
  } else if (state->slot > 0 && Session_IsSuperSpecialRace() && !GameInfo_IsNetworkGame() &&
             Session_GetLocalRacerCount() == 1) {
    // A heat that was never paced keeps the car's own rate.
    const float pace = Rivals_GetOpponentPace();
    if (pace > 0.0f) rate = pace;
  }
  Car_RestoreImage(state, image, kCarStateImageSize, rate);
}

// Returns 0 and changes nothing if the buffer is busy or the entry or car is out of range. A lead
// of 0 starts on frame 0; a larger one holds the car on the snapshot first.
int Replay_StartPlayback(ReplayFileHeader* b, int entry, int lead, int car) {
  if (!b || b->recording || b->playing || entry < 0 || entry >= b->entriesRecorded || car < 0 ||
      car >= Car_GetStateCount())
    return 0;
  b->car = static_cast<uint8_t>(car);
  b->playing = 1;
  // Marks the entry as already opened; otherwise the first step would go through the opening
  // branch of PlayControlsOf and reset playFrame, losing the lead.
  b->playEntryStarted = 1;
  b->playEntry = static_cast<int16_t>(entry);
  b->playFrame = static_cast<int16_t>(-lead);
  b->tickInFrame = 0;
  uint8_t* snapshot = Replay_GetSnapshot(b, entry);
  if (b->kind == 0) b->playCursorFull = snapshot;
  else b->playCursorStart = snapshot;
  RestoreSnapshot(b, snapshot, car);
  b->playMarker = 0;
  b->recordedMode = snapshot[Replay_MarksOffset(b->kind) + 4];
  // Only car 0 restarts the field, so starting a ghost on another car leaves the race as it is. It
  // follows RestoreSnapshot, so the grid is set up on top of the restored state.
  if (car == 0 && (Session_IsArcadeRace() || (Session_IsSuperSpecialRace() && !GameInfo_IsNetworkGame())))
    RestartGrid();
  Race_HandOnCarEvents();
  b->phase = 0;
  RaceTrace_Line("replay car %d plays entry %d", car, entry);
  // This can still return 0: a pose entry without frames stops the playback again.
  if (b->kind == 2) return Replay_StartPosePlayback(b);
  return 1;
}

// Null and idle buffers give 0, so Ghost_StopPlayback may be called with no ghost loaded.
int Replay_StopPlayback(ReplayFileHeader* b) {
  if (!b || !b->playing) return 0;
  b->playing = 0;
  b->playEntryStarted = 0;
  b->playMarker = 0;
  return 1;
}

int Replay_Stop(ReplayFileHeader* b) {
  // Both results are taken before they are combined; putting the calls straight into the || would
  // leave the recording running whenever a playback had been stopped.
  const int played = Replay_StopPlayback(b);
  const int recorded = Replay_StopRecording(b);
  return played || recorded ? 1 : 0;
}

void Replay_PlayControls() {
  if (GameInfo_GetGameMode() == 6 && GameInfo_IsAttractDemo()) return;
  Replay_ForEachBuffer([](ReplayFileHeader* b) {
    // Without the pendingSteps test, ticks would be used up on passes where the car does not move,
    // and the controls would run ahead of the car.
    if (b->playing && b->kind != 2 && b->car < Car_GetStateCount() && Car_Get(b->car)->pendingSteps)
      PlayControlsOf(b);
  });
}

// ---- Viewer input while a replay plays ----
namespace {
constexpr uint32_t kViewerCameraButton = 1u << 12;  // menu up: trackside or chase
constexpr uint32_t kViewerNextCarButton = 1u << 13;  // menu down: follow the next car
constexpr int kTracksideMode = 7;
constexpr int kChaseMode = 4;
uint32_t gaViewerHeld[2]{};

// Every mode other than trackside switches to trackside; from there it returns to chase, not to
// the mode used before.
void ToggleTrackside(int view) {
  const int mode = Cam_GetMode(view) == kTracksideMode ? kChaseMode : kTracksideMode;
  Cam_Restart(view, mode, Cam_GetTargetCar(view), 0);
}

void FollowNextCar(int view) {
  const int cars = RaceClock_GetCarCount();
  if (cars <= 0) return;
  // Wraps to car 0 after the last: with 4 cars, a view on car 3 goes to car 0.
  const int next = Cam_GetTargetCar(view) + 1;
  Cam_Restart(view, 0, next >= cars ? 0 : next, 0);
}
}  // namespace

void Replay_HandleViewerInput(int player) {
  if (player < 0 || player > 1) return;
  // Edges of the held buttons, step by step: the slot's own new presses may already have
  // been taken by the frame's poll when a step comes.
  const ControllerSlot* slot = Input_GetSlot(Car_GetController(player));
  const uint32_t held = slot ? slot->held : 0;
  const uint32_t pressed = held & ~gaViewerHeld[player];
  // Stored before the early returns, so a button already held when the replay begins does not
  // count as a press. If bit 12 was held and bits 12 and 13 are held now, only bit 13 is new.
  gaViewerHeld[player] = held;
  if (!Replay_IsActive(player)) return;
  if (!(pressed & (kViewerCameraButton | kViewerNextCarButton))) return;
  const SequenceMachine* m = Race_GetMachine();
  const bool splitReplay = Session_GetLocalRacerCount() >= 2 && m && m->slotCount > 0 && m->slots &&
                           Seq_GetState(m->slots[0]) == 10;
  if (splitReplay) {
    // One player steers the second view: player 1 only once player 0's run has ended.
    if (player == 1 && Replay_IsActive(0)) return;
    if (pressed & kViewerCameraButton) {
      // The camera button wins when both are pressed, and in modes 0, 1 and 2 it does nothing.
      const int mode = GameInfo_GetGameMode();
      if (mode != 0 && mode != 1 && mode != 2) ToggleTrackside(1);
    } else {
      FollowNextCar(1);
    }
    return;
  }
  if (pressed & kViewerCameraButton) {
    // Here each player changes their own view, while the branch below needs a single local racer
    // and so works on view 0.
    ToggleTrackside(player);
  } else if (RaceClock_GetCarCount() >= 2 && Session_GetLocalRacerCount() == 1) {
    FollowNextCar(0);
  }
}

// ---- Ghost ----
ReplayFileHeader* Ghost_Load(const char* gamePath) {
  gsGhost.buffer = Replay_LoadFile(gamePath);
  if (!gsGhost.buffer) gsGhost.buffer = Replay_Create(1, 7500, 0);
  gsGhost.owner = -1;
  gsGhost.alphaCache = -1;
  return gsGhost.buffer;
}
// A car tree drawn see-through and grey: the root's own mesh, then everything under
// it (the root's siblings are other cars and stay as they are).
static void TintGhostTree(SceneNode* root) {
  if (!root) return;
  if (root->type == kSceneNodeMesh && root->payload) {
    Mesh* mesh = static_cast<Mesh*>(root->payload);
    mesh->flags |= (1u << 3) | (1u << 18);
    Model_SetFaceAlpha(mesh, kGhostAlpha);
    Model_SetFaceColour(mesh, 128, 128, 128);
  }
  Scene_SetTreeAlpha(root->firstChild, kGhostAlpha, 1);
}

// An index out of range is stored without touching a car; Ghost_StartPlayback then refuses to run.
void Ghost_AttachCar(int car) {
  if (car >= 0 && car < Car_GetStateCount()) {
    CarState* state = Car_Get(car);
    state->isGhost = 1;
    TintGhostTree(state->primaryNode);
    TintGhostTree(state->secondaryNode);
  }
  gsGhost.car = car;
  gsGhost.pendingSwap = 255;
  gsGhost.alphaCache = -1;
}
int Ghost_StartPlayback(int entry, int lead) {
  if (!gsGhost.buffer || gsGhost.car < 0 || gsGhost.car >= Car_GetStateCount()) return 0;
  CarState* car = Car_Get(gsGhost.car);
  // Restoring a snapshot can rewrite the car's state, so its slot is saved around the start and
  // the ghost mark set again, even when the start was refused.
  const int8_t slot = car->slot;
  const int started = Replay_StartPlayback(gsGhost.buffer, entry, lead, gsGhost.car);
  car->slot = slot;
  car->isGhost = 1;
  return started;
}
int Ghost_StopPlayback() { return Replay_StopPlayback(gsGhost.buffer); }
int Ghost_IsPlaying() { return gsGhost.buffer && gsGhost.buffer->playing ? 1 : 0; }
ReplayFileHeader* Ghost_GetBuffer() { return gsGhost.buffer; }
int Ghost_GetOwner() { return gsGhost.owner; }
void Ghost_SetPendingSwap(int slot) { gsGhost.pendingSwap = static_cast<uint8_t>(slot); }
// Trades the ghost buffer with a pool cell by exchanging pointers, copying no frames. `slot` only
// has to match the pending request, while `cell` names the place. The request is cleared
// afterwards, so one request allows one swap.
void Ghost_SwapWithSlot(int cell, int slot, int newOwner) {
  if (slot != gsGhost.pendingSwap || cell < 0 || cell >= kReplayPoolSize) return;
  ReplayFileHeader* held = Replay_GetSlot(cell);
  Replay_SetSlot(cell, gsGhost.buffer);
  gsGhost.buffer = held;
  gsGhost.pendingSwap = 255;
  gsGhost.owner = static_cast<int8_t>(newOwner);
}
// Drops the buffer pointer without freeing it, as the pool still holds the buffer.
void Ghost_Reset() { gsGhost = GhostState{nullptr, -1, -1, 255, -1}; }
