// TV cameras along the stage: the ".tsc" records, the nearest-camera cut, the aim that
// leads a sliding car, zoom with distance, the dolly line and the shake.
#include <cstring>

#include "host/host.h"
#include "render/camera_internal.h"
#include "render/imports.h"

// Decodes camera records from a byte image into one fixed table, then picks, aims and moves the
// camera that films a car. Cam_UpdateTrackside finds the record nearest the view's car and asks
// for mode 7 when that index changes. Trackside_Setup stores the index in the slot's entry of this
// array, so it has to run before the others. Trackside_Snap then sets aim and zoom without easing,
// Trackside_Update eases them on each call while tracking, and both finish in Trackside_Place,
// which writes the slot's matrix and zoom. Records whose roll marks them as special go to the
// mounted-camera functions instead.
TracksideSlotState gaTracksideSlots[kCamSlots];

namespace {
constexpr int32_t kTracksideMaxCameras = 1024;
TracksideCamera gaTracksideCameras[kTracksideMaxCameras];
int32_t gnTracksideCount = 0;

// Positions further out than this make the distance between two points pass 32767.0,
// past what a 16.16 length holds, which would cut to the wrong camera; such a record is
// skipped. Every other value is taken as stored: the arithmetic below wraps rather than
// overflows.
constexpr int32_t kMaxCoordinate = 9000 << 16;
constexpr int32_t kLeadMinSpeed = 654;  // 0.01

// Assembling the bytes by hand works at any alignment and host byte order. Each byte is widened to
// unsigned first, so shifting the top one by 24 cannot run into a sign bit.
int32_t Le32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
FxVector LeVector(const uint8_t* p) { return FxVector{Le32(p), Le32(p + 4), Le32(p + 8)}; }

bool Within(int32_t v, int32_t limit) { return v >= -limit && v <= limit; }
bool VectorWithin(const FxVector& v, int32_t limit) {
  return Within(v.x, limit) && Within(v.y, limit) && Within(v.z, limit);
}

// The field that makes the record unusable, or null.
const char* CheckRecord(const TracksideCamera& c) {
  // Only the two points that distances are measured from are bounded. At 9000.0 per axis, opposite
  // corners lie 18000 * 1.732 = about 31177 apart, still under 32767.
  if (!VectorWithin(c.position, kMaxCoordinate)) return "position";
  if (!VectorWithin(c.reference, kMaxCoordinate)) return "reference";
  return nullptr;
}

TracksideCamera Decode(const uint8_t* r) {
  TracksideCamera c{};
  // Going through 16 unsigned bits and then signed keeps negative rolls: bytes 0B FC give 0xFC0B,
  // which is -1013.
  c.roll = static_cast<int16_t>(static_cast<uint16_t>(r[2] | r[3] << 8));
  c.axisX = LeVector(r + 4);
  c.axisY = LeVector(r + 16);
  c.axisZ = LeVector(r + 28);
  c.position = LeVector(r + 40);
  c.reference = LeVector(r + 52);
  // This list fixes the order in the record, which does not pair related fields: zoomFar is read
  // at byte 68 but zoomNear at 84. The last one ends at byte 108. A new scalar needs the loop
  // count changed too.
  int32_t* scalars[] = {&c.range,        &c.zoomFar,     &c.leadFactor, &c.aimSpeedApproach,
                        &c.aimSpeedRecede, &c.zoomNear,  &c.shakeRange, &c.shakeAmount,
                        &c.dollySpeed,   &c.zoomSpeedApproach, &c.zoomSpeedRecede};
  for (int i = 0; i < 11; ++i) *scalars[i] = Le32(r + 64 + 4 * i);
  return c;
}

const RenderCar* CarOf(int car) { return Render_GetPresentCar(car); }
// The mask turns any slot index into 0 to 3, so the array needs at least four entries.
TracksideSlotState& StateOf(const CameraSlot* slot) { return gaTracksideSlots[slot->slotIndex & 3]; }
// Never null, because Trackside_GetRecord falls back to a neutral record; callers dereference it
// unchecked.
const TracksideCamera* RecordOf(const CameraSlot* slot) { return Trackside_GetRecord(StateOf(slot).trackIndex); }

// 16.16 quotient, clamped to the 32-bit range instead of wrapping. A zero divisor gives 0, so a
// record with range 0 ends up at its near zoom.
int32_t Div(int32_t a, int32_t b) {
  if (b == 0) return 0;
  const int64_t q = (static_cast<int64_t>(a) << 16) / b;
  return q > INT32_MAX ? INT32_MAX : q < INT32_MIN ? INT32_MIN : static_cast<int32_t>(q);
}

int32_t Distance(const FxVector& a, const FxVector& b) {
  const FxVector d = Math_SubVectors(a, b);
  return Math_VectorLength(&d);
}

int32_t CarSpeed(const CameraSlot* slot) {
  const RenderCar* car = CarOf(slot->targetCar);
  return car ? car->speed : 0;
}

// A car behind the camera also counts, however far away, as long as the record has a positive
// range.
bool InReach(const TracksideCamera& c, const FxVector& carPos) {
  const FxVector d = Math_SubVectors(carPos, c.position);
  return Math_VectorLength(&d) < c.range || (c.range > 0 && Math_DotProduct(c.axisZ, d) < 0);
}

// The lead is u - n scaled by speed: nothing while the car travels along row 0 of its matrix,
// growing as it slides. With u = (1, 0, 0) and n = (0.8, 0, 0.6) the offset is (0.2, 0, -0.6)
// times the lead.
FxVector LeadOffset(const CameraSlot* slot, const FxMatrix* base) {
  const TracksideCamera& c = *RecordOf(slot);
  const FxVector u = Math_MatrixRow(*base, 0);
  const int32_t speed = CarSpeed(slot);
  const int32_t lead = Math_FxMul(c.leadFactor, speed);
  const RenderCar* car = CarOf(slot->targetCar);
  if (car && speed > kLeadMinSpeed) {
    FxVector n = Math_UnitVector(FxVector{car->velocity[0], car->velocity[1], car->velocity[2]});
    // Flipping n to the side of u treats a car moving backwards like one moving forwards;
    // otherwise u - n would be nearly 2 long with no slide at all.
    if (Math_DotProduct(n, u) < 0) n = FxVector{-n.x, -n.y, -n.z};
    return Math_ScaleVector(Math_SubVectors(u, n), lead);
  }
  return Math_ScaleVector(u, lead);
}

void UpdateAim(const CameraSlot* slot, const FxMatrix* base) {
  TracksideSlotState& st = StateOf(slot);
  const TracksideCamera& c = *RecordOf(slot);
  // Keeps 0.9 of the old offset and takes 0.1 of the new one, so a sudden slide reaches the aim
  // over several calls.
  st.aimOffset = Math_AddVectors(Math_ScaleVector(st.aimOffset, 58982), Math_ScaleVector(LeadOffset(slot, base), 6553));
  st.aimPoint = Math_AddVectors(Math_MatrixRow(*base, 3), st.aimOffset);
  // The share of the range used up blends near zoom into far zoom: 25 out of 100 gives 0.75 near
  // plus 0.25 far. Beyond the range the share passes 1 and the target runs on past zoomFar.
  const int32_t o = Div(Distance(st.aimPoint, c.position), c.range);
  st.zoomTarget = Math_FxAdd(Math_FxMul(Math_FxSub(kFxOne, o), c.zoomNear), Math_FxMul(o, c.zoomFar));
}

// Moves at most one step towards the aim point. Once closer than a step it latches aimSettled, and
// from then on the aim is copied exactly with no lag.
void SmoothAim(TracksideSlotState& st, int32_t step) {
  if (!st.aimSettled) {
    const FxVector d = Math_SubVectors(st.aimPoint, st.smoothedAim);
    if (Math_VectorLength(&d) < step) {
      st.aimSettled = 1;
    } else {
      st.smoothedAim = Math_AddVectors(st.smoothedAim, Math_ScaleVector(Math_UnitVector(d), step));
    }
  }
  if (st.aimSettled) st.smoothedAim = st.aimPoint;
}

int32_t RandomHalf() { return static_cast<int32_t>(static_cast<int64_t>(Util_Random()) * kFxOne / 32767) - kFxOne / 2; }
}  // namespace

// ---- file ----

bool Trackside_Parse(const uint8_t* image, size_t size, const char* name, TracksideCamera* out, int32_t capacity,
                     int32_t* count) {
  if (count) *count = 0;
  if (!name) name = "(trackside cameras)";
  if (!image || size < 4) {
    Log_Print("cameras: %s: too short for a camera count", name);
    return false;
  }
  // Bytes after the counted records are not read.
  const int32_t n = Le32(image);
  // The product is taken in 64 bits so a large count cannot wrap, and size - 4 cannot underflow
  // because shorter images have already returned.
  if (n < 0 || static_cast<uint64_t>(n) * kTracksideRecordSize > size - 4) {
    Log_Print("cameras: %s: count %d runs past the end of the file (%zu bytes)", name, n, size);
    return false;
  }
  // With a null out nothing is stored and capacity is not applied, so count receives the number of
  // usable records.
  int32_t kept = 0;
  for (int32_t i = 0; i < n; ++i) {
    const TracksideCamera c = Decode(image + 4 + static_cast<size_t>(i) * kTracksideRecordSize);
    // Later records move down over a skipped one, so table indices can differ from positions in
    // the image.
    if (const char* field = CheckRecord(c)) {
      Log_Print("cameras: %s: camera %d skipped: %s out of range", name, i, field);
      continue;
    }
    // Tested only when another usable record turns up, so exactly capacity records fit without a
    // message.
    if (out && kept == capacity) {
      Log_Print("cameras: %s: %d cameras, the first %d are kept", name, n, capacity);
      break;
    }
    if (out) out[kept] = c;
    ++kept;
  }
  if (count) *count = kept;
  return true;
}

bool Trackside_Load(const uint8_t* image, size_t size, const char* name) {
  // Cleared first and set only after a successful parse, so a failed load leaves no cameras rather
  // than the old count over new data.
  gnTracksideCount = 0;
  if (!image) return false;
  int32_t n = 0;
  if (!Trackside_Parse(image, size, name, gaTracksideCameras, kTracksideMaxCameras, &n)) return false;
  gnTracksideCount = n;
  return n != 0;
}

int32_t Trackside_GetCount() { return gnTracksideCount; }

const TracksideCamera* Trackside_GetRecord(int32_t index) {
  static const TracksideCamera kNone{0, {}, {}, {0, 0, kFxOne}, {}, {}, kFxOne, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  return index >= 0 && index < gnTracksideCount ? &gaTracksideCameras[index] : &kNone;
}

int32_t Trackside_FindNearest(const FxVector* position) {
  // Distances go to each record's reference point, not to the camera itself. The strict comparison
  // keeps the earlier record on a tie, and index 0 is returned when the table is empty or nothing
  // is nearer than 9999.0.
  int32_t best = 9999 << 16, index = 0;
  for (int32_t i = 0; i < gnTracksideCount; ++i) {
    const int32_t d = Distance(gaTracksideCameras[i].reference, *position);
    if (d < best) {
      best = d;
      index = i;
    }
  }
  return index;
}

int Trackside_IsSpecial(int index) {
  if (index < 0 || index >= gnTracksideCount) return 0;
  // In these two narrow bands the roll is a marker, not an angle to apply. The sign picks the
  // kind, 1 or 2, which Trackside_Setup passes on when it attaches the mounted camera.
  const int roll = gaTracksideCameras[index].roll;
  if (roll >= 1013 && roll <= 1034) return 1;
  if (roll >= -1034 && roll <= -1013) return 2;
  return 0;
}

int32_t Trackside_GetSlotIndex(int slot) { return gaTracksideSlots[slot & 3].trackIndex; }

// ---- mode 7 ----

void Trackside_Place(CameraSlot* slot, const FxMatrix* base) {
  TracksideSlotState& st = StateOf(slot);
  if (Trackside_IsSpecial(st.trackIndex)) {
    Cam_PlaceMounted(slot, base);
    return;
  }
  const TracksideCamera& c = *RecordOf(slot);
  const FxVector carPos = Math_MatrixRow(*base, 3);
  FxVector p = c.position;
  // Adding the offset twice carries the camera through the reference point: progress 0.5 is at
  // that point and 1.0 is as far again beyond it.
  if (c.dollySpeed > 0) {
    const FxVector along = Math_ScaleVector(Math_SubVectors(c.reference, c.position), st.dollyProgress);
    p = Math_AddVectors(p, Math_AddVectors(along, along));
  }
  // Uses the distance stored by the previous Trackside_Place. The shake fades linearly to nothing
  // at shakeRange and grows with speed: at a quarter of the range it is 0.75 of shakeAmount times
  // half the speed.
  if (st.trackDistance < c.shakeRange) {
    const int32_t s = Div(st.trackDistance, c.shakeRange);
    const FxVector r{RandomHalf(), RandomHalf(), RandomHalf()};
    const FxVector dir = Math_UnitVector(r);
    const int32_t amount = Math_FxMul(Math_FxMul(c.shakeAmount, Math_FxSub(kFxOne, s)), CarSpeed(slot) / 2);
    p = Math_AddVectors(p, Math_ScaleVector(dir, amount));
  }
  // Trackside_Update compares the next distance with this one to tell an approaching car from a
  // receding one.
  st.trackDistance = Distance(p, carPos);
  FxMatrix m;
  Math_SetIdentity(&m);
  int32_t zoomValue;
  if (st.tracking) {
    // Row 0 is kept horizontal and row 1 is square to both others with its y never negative, so
    // the picture stays upright. Looking along (0, 0, 1) gives rows (1, 0, 0) and (0, 1, 0).
    const FxVector f = Math_UnitVector(Math_SubVectors(st.smoothedAim, p));
    Math_SetMatrixRow(&m, 0, Math_UnitVector(FxVector{f.z, 0, -f.x}));
    Math_SetMatrixRow(
        &m, 1,
        Math_UnitVector(FxVector{-Math_FxMul(f.x, f.y), Math_FxAdd(Math_FxMul(f.x, f.x), Math_FxMul(f.z, f.z)),
                                 -Math_FxMul(f.y, f.z)}));
    Math_SetMatrixRow(&m, 2, f);
    zoomValue = st.smoothedZoom;
  } else {
    Math_SetMatrixRow(&m, 0, c.axisX);
    Math_SetMatrixRow(&m, 1, c.axisY);
    Math_SetMatrixRow(&m, 2, c.axisZ);
    zoomValue = c.zoomNear;
  }
  // A zoom below 1.0 means the standard one. Otherwise it is scaled by 5/8, so 2.0 becomes 1.25.
  slot->zoom = zoomValue < kFxOne ? kCamZoom : static_cast<int32_t>(static_cast<int64_t>(zoomValue) * 5 / 8);
  if (c.roll != 0) Cam_TurnRows(&m, 0, 1, c.roll);
  Math_SetMatrixRow(&m, 3, p);
  slot->matrix = m;
  slot->carLift = 0;
  slot->nearPlane = Math_FxMul(Div(slot->zoom, kCamZoom), 32765);
  slot->tiltGain = 0;
  slot->aimDistance = kFxOne;
}

void Trackside_Snap(CameraSlot* slot, const FxMatrix* base) {
  TracksideSlotState& st = StateOf(slot);
  if (Trackside_IsSpecial(st.trackIndex)) {
    Cam_SetupMounted(slot, base);
    return;
  }
  const TracksideCamera& c = *RecordOf(slot);
  st.dollyProgress = 0;
  if (st.tracking) {
    // Starts from the full lead, so the blend in UpdateAim begins already settled instead of
    // creeping up from an old offset.
    st.aimOffset = LeadOffset(slot, base);
    UpdateAim(slot, base);
    if (st.aimRate > 0) st.dollyProgress = kFxOne;
    st.aimSettled = 1;
  } else {
    if (InReach(c, Math_MatrixRow(*base, 3))) {
      UpdateAim(slot, base);
    } else {
      // With the car out of reach, the aim rests straight ahead at the end of the range. When
      // tracking begins, the smoothed aim swings from there to the car.
      st.aimPoint = Math_AddVectors(c.position, Math_ScaleVector(c.axisZ, c.range));
      st.zoomTarget = c.zoomNear;
    }
    st.aimOffset = FxVector{0, 0, 0};
  }
  st.dollyRate = 0;
  st.smoothedAim = st.aimPoint;
  st.smoothedZoom = st.zoomTarget;
  Trackside_Place(slot, base);
}

void Trackside_Setup(CameraSlot* slot, const FxMatrix* base, int index) {
  TracksideSlotState& st = StateOf(slot);
  st.trackIndex = index;
  if (const int special = Trackside_IsSpecial(index)) {
    Cam_AttachMounted(slot, base, slot->targetCar, special);
    return;
  }
  st.aimRate = st.zoomRate = 0;
  // A car already in reach is followed at once with a locked aim; otherwise the stored axes are
  // shown until Trackside_Update sees it within range.
  st.tracking = st.aimSettled = InReach(*RecordOf(slot), Math_MatrixRow(*base, 3)) ? 1 : 0;
  Trackside_Snap(slot, base);
  st.dollyProgress = 0;
}

void Trackside_Update(CameraSlot* slot, const FxMatrix* base) {
  TracksideSlotState& st = StateOf(slot);
  if (Trackside_IsSpecial(st.trackIndex)) {
    const RenderCar* car = CarOf(slot->targetCar);
    Cam_FollowMounted(slot, base, car && (car->flags & (kRenderCarUpsideDown | kRenderCarParked)));
    return;
  }
  const TracksideCamera& c = *RecordOf(slot);
  const int32_t dist = Distance(c.position, Math_MatrixRow(*base, 3));
  if (st.tracking) {
    const bool recede = dist >= st.trackDistance;
    // Each rate keeps 0.8 of itself and takes 0.2 of the record's speed, so from rest a speed of
    // 1.0 gives 0.2, 0.36, 0.488. The dolly below eases more slowly, with 0.9 and 0.1.
    st.aimRate = Math_FxAdd(Math_FxMul(52428, st.aimRate),
                            Math_FxMul(13107, recede ? c.aimSpeedRecede : c.aimSpeedApproach));
    st.zoomRate = Math_FxAdd(Math_FxMul(52428, st.zoomRate),
                             Math_FxMul(13107, recede ? c.zoomSpeedRecede : c.zoomSpeedApproach));
    st.dollyRate = Math_FxAdd(Math_FxMul(58982, st.dollyRate), Math_FxMul(6553, c.dollySpeed));
    UpdateAim(slot, base);
    SmoothAim(st, st.aimRate);
    // The 64-bit gap cannot wrap. The zoom moves by at most zoomRate and lands exactly on the
    // target when it is nearer than that, so it never swings past.
    const int64_t gap = static_cast<int64_t>(st.zoomTarget) - st.smoothedZoom;
    if (gap > st.zoomRate) {
      st.smoothedZoom = Math_FxAdd(st.smoothedZoom, st.zoomRate);
    } else if (gap < -static_cast<int64_t>(st.zoomRate)) {
      st.smoothedZoom = Math_FxSub(st.smoothedZoom, st.zoomRate);
    } else {
      st.smoothedZoom = st.zoomTarget;
    }
    if (st.dollyRate > 0) {
      const int64_t progress = static_cast<int64_t>(st.dollyProgress) + st.dollyRate;
      st.dollyProgress = progress > kFxOne ? kFxOne : static_cast<int32_t>(progress);
    }
  } else if (dist < c.range) {
    st.tracking = 1;
  }
  Trackside_Place(slot, base);
}

// Special records borrow the mounted cameras' car-lift hand-over.
void Trackside_BeginLeave(CameraSlot* oldSlot, CameraSlot* newSlot) {
  if (Trackside_IsSpecial(StateOf(oldSlot).trackIndex)) Cam_MountedBeginLeave(oldSlot, newSlot);
}
void Trackside_FinishEnter(CameraSlot* newSlot) {
  if (Trackside_IsSpecial(StateOf(newSlot).trackIndex)) gaChaseSlots[newSlot->slotIndex & 3].carLiftFlag = kFxOne;
}
void Trackside_BeginEnter(CameraSlot* newSlot, CameraSlot* oldSlot) {
  if (!Trackside_IsSpecial(StateOf(oldSlot).trackIndex)) return;
  gaChaseSlots[oldSlot->slotIndex & 3].carLiftFlag = Cam_IsMountedMode(newSlot->mode) ? kFxOne : 0;
}

// ---- the race's view of them ----

void Cam_UpdateTrackside(int view) {
  const int car = Cam_GetTargetCar(view);
  FxVector p;
  Cam_GetCarPosition(&p, car);
  const int32_t nearest = Trackside_FindNearest(&p);
  const CameraView& v = gaCameraViews[view & 1];
  // Asking again for the camera already in use is avoided, so its easing is left to run on between
  // cuts.
  if (nearest != gaTracksideSlots[v.slots[v.activeSlot & 1].slotIndex & 3].trackIndex) {
    Cam_SetMode(view, 7, nearest, car, 0);
  }
}

int32_t Cam_GetTracksideIndex(int view) {
  const CameraView& v = gaCameraViews[view & 1];
  return gaTracksideSlots[v.slots[v.activeSlot & 1].slotIndex & 3].trackIndex;
}

int Cam_IsRearMountShot(int view) {
  const CameraView& v = gaCameraViews[view & 1];
  const CameraSlot& s = v.slots[v.activeSlot & 1];
  // The mode has to be tested as well, since the slot's trackIndex does not tell whether the slot
  // is showing a trackside camera now.
  return s.mode == 7 && Trackside_IsSpecial(gaTracksideSlots[s.slotIndex & 3].trackIndex) == 2;
}
