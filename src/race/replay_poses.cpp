// Pose recordings (kind 2): every third step the car's pose is packed into 16 bytes;
// playback moves the car between two such poses without simulating it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "car/car.h"
#include "car/car_records.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "race/race.h"
#include "race/replay_internal.h"
#include "race/route.h"
#include "render/render.h"

namespace {

// Packs car poses into frames and plays them back by blending. Replay_RecordPositions stores a
// frame whenever a buffer's phase is 0. For playback, Replay_StartPosePlayback must first decode
// the opening two frames into the buffer's from and to sides; Replay_PlayPositions then blends
// between them and brings in a new target after three steps. Replay_HideInvisibleCars acts on the
// visibility flag of the current target. Encoder and decoder share the stage's cell centres, so a
// frame only decodes properly with the same cells loaded.
constexpr int32_t kThird = 21845;     // 1/3 in 16.16
constexpr int32_t kSixth = 10922;     // 1/6 in 16.16
// Positions 0 to 31 cover -1 to just under +1 in 16.16: 31 * 4227 - 65536 = 65501. No position is
// exactly zero; a straight wheel is stored as 15 and comes back as -2131.
constexpr int32_t kSteerUnit = 4227;  // one of 32 steering positions
// One of eight impact levels in 16.16, so the highest, 7, decodes to 57344, or 0.875.
constexpr int32_t kImpactUnit = 8192;

// The last marker per car: playback writes it and the encoder reads it. Car indexes from
// kReplayPoolSize up have no entry and must be kept out.
int32_t gaCarMarker[kReplayPoolSize];

int32_t* BodyMatrix(CarState* car) { return car->bodyMatrix ? car->bodyMatrix : car->frameMatrix; }

bool HasStep(int car) { return car >= 0 && car < Car_GetStateCount() && Car_Get(car)->pendingSteps > 0; }

// Rounds an intermediate value to single precision. Leaving out one of these roundings can change
// the last digit of a result and so the stored or decoded value.
float Single(double v) { return static_cast<float>(v); }

// Degrees of an angle of 4096ths of a turn, as a float.
float StepsToDegrees(int steps) { return Single(static_cast<double>(steps) * 5760.0 / 65536.0); }

// Spreads 0 to `full` over 0 to 255, so `full` itself is 255 and not a wrapped 0. For example 90
// of 360 degrees is 63.75 and is stored as 64.
uint8_t DegreesToByte(float degrees, float full) {
  const float scaled = Single(static_cast<double>(degrees) / full * 255.0);
  return static_cast<uint8_t>(std::clamp(static_cast<int>(std::nearbyint(scaled)), 0, 255));
}

// Angle of (x, z) from +x towards +z in [0, 360], through the arc-tangent table.
float Azimuth(int32_t x, int32_t z) {
  // Taken first because the ratios below divide by the larger side, which would be zero for the
  // vector (0, 0); that case gives 360.
  if (x == 0) return z > 0 ? 90.0f : (z < 0 ? 270.0f : 360.0f);
  // Widened to 64 bits first, since the size of the lowest 32-bit value does not fit in 32 bits.
  const int64_t ax = std::llabs(static_cast<int64_t>(x)), az = std::llabs(static_cast<int64_t>(z));
  int steps;
  // The table is indexed by a ratio from 0 to 1, so it reaches only 45 degrees. Steeper directions
  // swap the sides and subtract from a quarter turn, 1024 steps: x = 1, z = 2 looks up ratio 0.5
  // at index 256 and yields about 63 degrees.
  if (az <= ax) {
    steps = gaArcTanTable[std::clamp(static_cast<int>(std::nearbyint(static_cast<double>(az) / static_cast<double>(ax) * 511.0)), 0, 511)];
  } else {
    steps = 1024 - gaArcTanTable[std::clamp(static_cast<int>(std::nearbyint(static_cast<double>(ax) / static_cast<double>(az) * 511.0)), 0, 511)];
  }
  const float a = StepsToDegrees(steps);
  if (x > 0 && z > 0) return a;
  if (x < 0 && z >= 0) return 180.0f - a;
  if (x < 0) return 180.0f + a;
  // Also takes x > 0 with z = 0, so a vector along +x gives 360 and not 0. It is stored as byte
  // 255, which Direction wraps back to step 0.
  return 360.0f - a;
}

// Angle from +y in [0, 180], through the arc-sine table.
float Polar(int32_t y) {
  const double ay = std::fabs(static_cast<double>(y) / 65536.0);
  // A component slightly longer than 1.0 through rounding uses the last table entry instead of
  // reading past it.
  const int index = ay > 1.0 ? 4095 : static_cast<int>(std::nearbyint(4095.0 * ay));
  const float a = StepsToDegrees(gaArcSinTable[index]);
  return y > 0 ? 90.0f - a : 90.0f + a;
}

// Fits a 16.16 distance of up to 128 units either way into 16 bits, in steps of about 0.004 units;
// anything further is clamped. A distance of 10 units is stored as 2560.
int16_t Offset(int32_t d) {
  const double q = static_cast<double>(d) / 65536.0 / 128.0;
  if (q >= 1.0) return 32765;
  if (q <= -1.0) return -32765;
  return static_cast<int16_t>(std::nearbyint(q * 32765.0));
}

// Undoes Offset: the factor is 1/32765, so 2560 comes back as about 10.001 units.
int32_t OffsetBack(int16_t stored) {
  float v = Single(static_cast<double>(stored) * static_cast<double>(3.0520372e-05f));
  v = Single(static_cast<double>(v) * 128.0);
  v = Single(static_cast<double>(v) * 65536.0);
  return static_cast<int32_t>(std::nearbyint(v));
}

// The inverse of StepsToDegrees: 90 degrees is 5898240 in 16.16, and divided by 5760 that makes
// 1024 steps.
int DegreesToSteps(float degrees) {
  const double fixed = std::nearbyint(static_cast<double>(Single(static_cast<double>(degrees) * 65536.0)));
  return static_cast<int>(std::nearbyint(static_cast<double>(Single(fixed * static_cast<double>(1.0f / 5760.0f)))));
}

// Turns the two angle bytes back into a unit vector; the factors are 360/255 and 180/255 degrees
// per byte step. The polar angle is measured from +y, so its cosine is the y component. The final
// normalisation removes the length error of the fixed-point products.
FxVector Direction(uint8_t azimuthByte, uint8_t polarByte) {
  const int a = DegreesToSteps(Single(azimuthByte * static_cast<double>(1.4117647f)));
  const int p = DegreesToSteps(Single(polarByte * static_cast<double>(0.7058824f)));
  const int32_t sinA = gaSineTable[a & 4095], cosA = gaSineTable[(a + 1024) & 4095];
  const int32_t sinP = gaSineTable[p & 4095], cosP = gaSineTable[(p + 1024) & 4095];
  const FxVector v{Math_FxMul(cosA, sinP), cosP, Math_FxMul(sinA, sinP)};
  FxVector out;
  Math_NormalizeVector(&out, &v);
  return out;
}

// Offsets are taken from the cell's centre because 16 bits reach only 128 units. An invalid or
// empty cell gives 0 both when encoding and when decoding, so the two still agree.
int32_t CellReference(int cell, bool z) {
  if (cell < 0 || cell >= kStageMaxCells || cell >= gnStageCellCount || !gaStageCells[cell]) return 0;
  return z ? gaStageCells[cell]->centreZ : gaStageCells[cell]->centreX;
}

bool NodeShown(const SceneNode* node) { return node && node->viewMask != 0; }

// One decoded frame. Steer, drive and impact are 16.16 values that can be blended; the other three
// are flags.
struct Side {
  FxMatrix pose;
  int32_t steer, drive, impact, visible, marker, reset;
};

Side DecodeSide(const uint8_t* frame) {
  Side s{};
  Replay_DecodePosition(frame, &s.pose, &s.steer, &s.drive, &s.impact, &s.visible, &s.marker, &s.reset);
  return s;
}

void SetFrom(ReplayFileHeader* b, const Side& s) {
  std::memcpy(b->fromPose, s.pose.m, sizeof b->fromPose);
  b->steerFrom = s.steer;
  b->driveFrom = s.drive;
  b->impactFrom = s.impact;
  b->resetFrom = s.reset;
}

// Unlike SetFrom this also takes the visible and marker flags, so they change at the start of an
// interval together with its target.
void SetTo(ReplayFileHeader* b, const Side& s) {
  std::memcpy(b->toPose, s.pose.m, sizeof b->toPose);
  b->steerTo = s.steer;
  b->driveTo = s.drive;
  b->impactTo = s.impact;
  b->resetTo = s.reset;
  b->visible = s.visible;
  b->marker = s.marker;
}

// Finds the constant velocity change that covers the gap in three steps. The change is added
// before each step, so the distance is 3v + (1 + 2 + 3)a, hence a = (d - 3v) / 6. From rest, a gap
// of 6 units gives almost 1, with velocities of about 1, 2 and 3.
void ComputeVelocityStep(ReplayFileHeader* b, const CarState* car) {
  for (int i = 0; i < 3; ++i) {
    const int64_t span = static_cast<int64_t>(b->toPose[12 + i]) - b->fromPose[12 + i] - 3 * static_cast<int64_t>(car->velocity[i]);
    b->velocityStep[i] = static_cast<int32_t>((span * kSixth) >> 16);
  }
}

int32_t Lerp(int32_t from, int32_t to, int32_t f) {
  // The difference is multiplied in 64 bits, as the 16.16 product would overflow 32.
  return static_cast<int32_t>(from + ((static_cast<int64_t>(to) - from) * f >> 16));
}

// The entry's frame `index`, or null past the frames it recorded.
const uint8_t* RecordedFrame(ReplayFileHeader* b, int index) {
  if (index < 0 || index >= Replay_GetFrameCount(b, b->playEntry)) return nullptr;
  return Replay_GetFrame(b, b->playEntry, index);
}

// Phase runs 0, 1, 2 and a frame is written only at 0, always into entry 0. Once the entry is
// full, the next phase 0 ends the recording and marks the entry as recorded.
void RecordPoseOf(ReplayFileHeader* b) {
  if (b->phase == 0) {
    const int count = Replay_GetFrameCount(b, 0);
    if (count < b->framesPerEntry) {
      Replay_EncodeCarPosition(b->car, Replay_GetFrame(b, 0, count));
      // Raised only after the frame has been written, so the count never includes an unfilled
      // frame.
      Replay_SetFrameCount(b, 0, count + 1);
    } else {
      b->recording = 0;
      b->entriesRecorded = 1;
      b->recordEntryStarted = 0;
      b->recordMarker = 0;
    }
  }
  b->phase = static_cast<uint8_t>(b->phase >= 2 ? 0 : b->phase + 1);
}

void PlayPoseOf(ReplayFileHeader* b) {
  CarState* car = Car_Get(b->car);
  // After phases 0, 1 and 2 the old target becomes the starting side and the next frame the
  // target; playFrame is the index of that target. When there is no further frame, playback stops
  // and the car is left as the previous step set it.
  if (b->phase >= 3) {
    std::memcpy(b->fromPose, b->toPose, sizeof b->fromPose);
    b->steerFrom = b->steerTo;
    b->driveFrom = b->driveTo;
    b->impactFrom = b->impactTo;
    b->resetFrom = b->resetTo;
    const uint8_t* next = RecordedFrame(b, b->playFrame + 1);
    if (!next) {
      Replay_StopPlayback(b);
      return;
    }
    ++b->playFrame;
    SetTo(b, DecodeSide(next));
    // Needs both new sides and the velocity the car has now, so it must follow the copy and SetTo.
    ComputeVelocityStep(b, car);
    b->phase = 0;
  }
  // Phases 0, 1 and 2 give 0, 21845 and 43690. If the target is marked as a reset, the car stays
  // on the old pose for the whole interval and then jumps, instead of sliding across the stage.
  const int32_t f = b->resetTo ? 0 : b->phase * kThird;
  FxMatrix from, to, blended;
  std::memcpy(from.m, b->fromPose, sizeof from.m);
  std::memcpy(to.m, b->toPose, sizeof to.m);
  Math_BlendMatrix(&blended, &from, &to, f, f, f, 1);
  std::memcpy(BodyMatrix(car), blended.m, sizeof blended.m);
  const int64_t steer = Lerp(b->steerFrom, b->steerTo, f);
  // The blended steer is a share of full lock, so it is scaled by this car's own steerLock.
  car->steerAngle = static_cast<int16_t>(std::nearbyint(static_cast<double>(steer) * car->steerLock / 65536.0));
  car->engineSpeed = 0;
  // Drive is recorded only as on or off, so torque is either zero or the car's enginePower, with
  // thirds in between when the flag changes.
  car->throttleTorque = Math_FxMul(Lerp(b->driveFrom, b->driveTo, f), car->enginePower);
  // The old velocity is saved before the step is added, so previousVelocity lags by one step.
  std::memcpy(car->previousVelocity, car->velocity, sizeof car->velocity);
  for (int i = 0; i < 3; ++i) car->velocity[i] = Math_FxAdd(car->velocity[i], b->velocityStep[i]);
  if (b->car < kReplayPoolSize) gaCarMarker[b->car] = b->marker;
  ++b->phase;
}

}  // namespace

// Frame layout: height at 0, x and z offsets at 4 and 6, cell at 8, the angles of matrix rows 0
// and 2 at 10 to 13, flags at 14. Encoding is not a pure read: it clears the car's impact level
// and placed mark, so a second call in a row loses both.
void Replay_EncodePosition(int carIndex, uint8_t frame[16]) {
  if (!frame || carIndex < 0 || carIndex >= Car_GetStateCount()) return;
  CarState* car = Car_Get(carIndex);
  const int32_t* m = BodyMatrix(car);
  Replay_WriteI32(frame, m[13]);
  const int cell = car->cell;
  Replay_WriteI16(frame + 4, Offset(Math_FxSub(m[12], CellReference(cell, false))));
  Replay_WriteI16(frame + 6, Offset(Math_FxSub(m[14], CellReference(cell, true))));
  Replay_WriteI16(frame + 8, static_cast<int16_t>(car->cell));
  for (int r = 0; r < 2; ++r) {
    // Row 1 is not stored, as the decoder can rebuild it from the other two.
    const int32_t* row = m + 8 * r;  // rows 0 and 2
    frame[10 + 2 * r] = DegreesToByte(Azimuth(row[0], row[2]), 360.0f);
    frame[11 + 2 * r] = DegreesToByte(Polar(row[1]), 180.0f);
  }
  int steer = 0;
  // Avoids dividing by zero. The stored position 0 decodes to -1, but a car whose lock is 0 still
  // ends up with a steering angle of 0.
  if (car->steerLock != 0) {
    const double share = static_cast<double>(car->steerAngle) / car->steerLock;
    // Half lock to the positive side gives floor(1.5 * 15.5) = 23, which decodes to 31685, about
    // 0.48.
    steer = std::clamp(static_cast<int>(std::floor((share + 1.0) * 15.5)), 0, 31);
  }
  const int impact = car->impactSoundLevel & 7;
  // Cleared once stored, so the next frame reports only an impact that came after this one.
  car->impactSoundLevel = 0;
  const bool visible = NodeShown(car->primaryNode) || NodeShown(car->secondaryNode);
  const int marker = carIndex < kReplayPoolSize ? gaCarMarker[carIndex] & 1 : 0;
  const int recovery = car->placedMark & 1;
  car->placedMark = 0;
  // Bits 0 to 4 hold steer, 5 to 7 impact, 8 marker, 9 drive, 10 visible and 11 recovery.
  // Replay_DecodePosition relies on the same places.
  const auto flags = static_cast<uint16_t>(steer | impact << 5 | marker << 8 | (car->throttleTorque != 0) << 9 |
                                           visible << 10 | recovery << 11);
  Replay_WriteI16(frame + 14, static_cast<int16_t>(flags));
}

void Replay_EncodeCarPosition(int car, uint8_t* frame) { Replay_EncodePosition(car, frame); }

// Rebuilds the matrix and flags from one frame. Every output pointer is written without a test, so
// all of them must be valid.
void Replay_DecodePosition(const uint8_t* frame, FxMatrix* pose, int32_t* steer, int32_t* drive, int32_t* impact,
                           int32_t* visible, int32_t* marker, int32_t* reset) {
  const int cell = Replay_ReadI16(frame + 8);
  const FxVector row0 = Direction(frame[10], frame[11]);
  const FxVector row2 = Direction(frame[12], frame[13]);
  // The order row 2 times row 0 matters: swapping them would turn row 1 upside down. The byte
  // angles leave the two rows not quite perpendicular, so the product is normalised.
  const FxVector cross = Math_CrossProduct(row2, row0);
  FxVector row1;
  Math_NormalizeVector(&row1, &cross);
  Math_SetIdentity(pose);
  Math_SetMatrixRow0(&row0, pose);
  Math_SetMatrixRow1(&row1, pose);
  Math_SetMatrixRow2(&row2, pose);
  const FxVector at{Math_FxAdd(CellReference(cell, false), OffsetBack(Replay_ReadI16(frame + 4))), Replay_ReadI32(frame),
                    Math_FxAdd(CellReference(cell, true), OffsetBack(Replay_ReadI16(frame + 6)))};
  Math_SetMatrixTranslation(&at, pose);
  const auto flags = static_cast<uint16_t>(Replay_ReadI16(frame + 14));
  *steer = (flags & 31) * kSteerUnit - kFxOne;
  *drive = flags >> 9 & 1 ? kFxOne : 0;
  *marker = flags >> 8 & 1;
  *impact = (flags >> 5 & 7) * kImpactUnit;
  *visible = flags >> 10 & 1;
  *reset = flags >> 11 & 1;
}

// Expects playing, car and playEntry to be set by Replay_StartPlayback. The damage, route, weather
// and object resets come before the frame check, so they happen even when the result is 0.
int Replay_StartPosePlayback(ReplayFileHeader* b) {
  CarState* car = Car_Get(b->car);
  Damage_RestoreCar(car);
  Stage_ResetCarRouteProgress(b->car);
  Weather_ResetViews();
  Stage_StandAllObjects();
  const uint8_t* first = RecordedFrame(b, 0);
  if (!first) {
    Replay_StopPlayback(b);
    return 0;
  }
  const Side from = DecodeSide(first);
  const uint8_t* second = RecordedFrame(b, 1);
  SetFrom(b, from);
  // With a single frame both sides are the same, so the car stands still for three steps until no
  // next frame is found and playback stops.
  SetTo(b, second ? DecodeSide(second) : from);
  b->playFrame = second ? 1 : 0;
  // In a network game only car 0 gets this mark here.
  if (!GameInfo_IsNetworkGame() || b->car == 0) car->recordingDriven = 1;
  // Cleared before ComputeVelocityStep, which reads the velocity, so the first interval is worked
  // out from rest.
  std::memset(car->velocity, 0, sizeof car->velocity);
  std::memset(car->previousVelocity, 0, sizeof car->previousVelocity);
  ComputeVelocityStep(b, car);
  return 1;
}

void Replay_RecordPositions() {
  Replay_ForEachBuffer([](ReplayFileHeader* b) {
    // A car without a pending step is passed over and its phase stays put, so the three-step
    // spacing counts simulation steps and not calls.
    if (b->recording && b->kind == 2 && HasStep(b->car)) RecordPoseOf(b);
  });
}

void Replay_PlayPositions() {
  Replay_ForEachBuffer([](ReplayFileHeader* b) {
    if (b->playing && b->kind == 2 && HasStep(b->car)) PlayPoseOf(b);
  });
}

// Does not look at pending steps, so it also works on passes without one. It only clears view
// masks and never sets them, so a car is not shown again from here.
void Replay_HideInvisibleCars() {
  Replay_ForEachBuffer([](ReplayFileHeader* b) {
    if (!b->playing || b->kind != 2 || b->visible || b->car >= Car_GetStateCount()) return;
    CarState* car = Car_Get(b->car);
    SceneNode* const nodes[] = {car->primaryNode,         car->wheelNodes[0],          car->wheelNodes[1],
                                car->wheelNodes[2],       car->wheelNodes[3],          car->secondaryNode,
                                car->extraModelNode,      car->extraModelWheels[0],    car->extraModelWheels[1],
                                car->extraModelWheels[2], car->extraModelWheels[3]};
    for (SceneNode* node : nodes)
      if (node) Scene_SetViewMask(node, 0);
  });
}

// The full value is kept here, but the encoder stores only its lowest bit, so a marker of 2 is
// recorded as 0. Indexes out of range read as 0 and are ignored when setting.
int32_t Replay_GetCarMarker(int car) { return car >= 0 && car < kReplayPoolSize ? gaCarMarker[car] : 0; }
void Replay_SetCarMarker(int car, int32_t marker) {
  if (car >= 0 && car < kReplayPoolSize) gaCarMarker[car] = marker;
}
