// Chase cameras that hang behind the car and turn after it with a lag, and cameras
// fixed to the car at the mount points of its information file.
#include <cstring>

#include "core/fxmath.h"
#include "core/session.h"
#include "core/session.h"
#include "render/camera_internal.h"
#include "render/imports.h"

// Computes the pose of chase and car-mounted cameras and writes it into the slot that the view
// code passes in. A chase camera keeps its own up and forward axes per slot; following turns them
// towards the car by a share of the lag, and placing hangs the offset on them. A mounted camera
// takes the car's axes, eases one factor of the turn, and sits at an offset read from the car's
// data. Setup chooses the kind, follow runs per step, and snap drops the lag. The chase settings
// belong to the view and so are shared by its two slots.
ChaseSettings gaChaseSettings[kCamViews];
ChaseSlotState gaChaseSlots[kCamSlots];
// Borrowed pointers into the cars' data: rows of 12 bytes, each three 32-bit values for one mount
// kind. Null means the car has no offsets.
const uint8_t* gaMountOffsets[kRenderCars];
SceneNode* gaCockpitNodes[kRenderCars][2];

namespace {
constexpr int32_t kChaseDefaultLag = 14 << 16;
constexpr int32_t kChaseMatchLimit = 1309;  // 0.02
constexpr int32_t kMountFollow = 19660;     // 0.3
constexpr int kMountPitch = 114;            // 10 degrees
constexpr int32_t kMountNear = 6553;        // 0.1
// 1.2 up and 5.0 back. Negative z lies behind the car.
const FxVector kFixedChaseOffset{0, 78643, -327680};
// Kind 3 has no row of its own: a little higher and further back, as it looks down.
const FxVector kSteepChaseOffset{0, 3 << 16, -(6 << 16)};

ChaseSlotState& StateOf(const CameraSlot* slot) { return gaChaseSlots[slot->slotIndex & 3]; }

// f = 1.0 - 0.8 x (z - 5.0) / 5
int32_t OffsetFactor(int32_t z) { return kFxOne - Math_FxMul(52429, (z - (5 << 16)) / 5); }

// Derives the pitch and offset in use from the chosen ones. The further back the camera, the
// flatter its pitch and the closer its height to 2.0: the defaults give a pitch of 34 and a height
// of 1.62 at z -6.5. Needed after a change to pitch or offset, but not to the lag.
void Recompute(ChaseSettings& s) {
  const int32_t f = OffsetFactor(s.chaseOffset.z);
  s.chaseScaledPitch = static_cast<int16_t>(Math_FxMul(s.chasePitch, f));
  s.chaseDerivedOffset = FxVector{s.chaseOffset.x, (2 << 16) - Math_FxMul((2 << 16) - s.chaseOffset.y, f),
                                  -s.chaseOffset.z};
}

// The side row is computed from up and forward, so these two must be perpendicular unit vectors.
FxMatrix AxesMatrix(const ChaseSlotState& st) {
  FxMatrix m;
  Math_SetIdentity(&m);
  Math_SetMatrixRow(&m, 0, Math_CrossProduct(st.chaseUp, st.chaseForward));
  Math_SetMatrixRow(&m, 1, st.chaseUp);
  Math_SetMatrixRow(&m, 2, st.chaseForward);
  return m;
}

// Assembles the value byte by byte, so the data needs no alignment and the host's byte order does
// not matter.
int32_t ReadLe32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// The car-mounted orientation of a base, its translation kept.
FxMatrix MountedOrientation(const FxMatrix& b, int kind) {
  // A car's forward is row 0, a camera's is row 2, so the rows are exchanged. Kind 2 looks
  // backwards, and kind 0 is also tilted down by kMountPitch.
  FxMatrix m = b;
  const FxVector r0 = Math_MatrixRow(b, 0), r2 = Math_MatrixRow(b, 2);
  if (kind == 2) {
    Math_SetMatrixRow(&m, 0, r2);
    Math_SetMatrixRow(&m, 2, FxVector{-r0.x, -r0.y, -r0.z});
  } else {
    Math_SetMatrixRow(&m, 0, FxVector{-r2.x, -r2.y, -r2.z});
    Math_SetMatrixRow(&m, 2, r0);
  }
  if (kind == 0) Cam_TurnRows(&m, 1, 2, -kMountPitch);
  return m;
}
}  // namespace

// ---- settings of the pause camera menu ----

void Cam_ResetChaseSettings(int view) {
  ChaseSettings& s = gaChaseSettings[view & 1];
  s.chasePitch = 45;
  s.chaseLag = kChaseDefaultLag;
  s.chaseOffset = FxVector{0, 98304, 425984};  // (0, 1.5, 6.5)
  Recompute(s);
}

int16_t Cam_GetChasePitch(int view) { return gaChaseSettings[view & 1].chasePitch; }
void Cam_SetChasePitch(int view, int16_t pitch) {
  ChaseSettings& s = gaChaseSettings[view & 1];
  s.chasePitch = pitch;
  Recompute(s);
}
int32_t Cam_GetChaseDistance(int view) { return gaChaseSettings[view & 1].chaseLag; }
void Cam_SetChaseDistance(int view, int32_t lag) { gaChaseSettings[view & 1].chaseLag = lag; }
void Cam_GetChaseOffset(FxVector* out, int view) { *out = gaChaseSettings[view & 1].chaseOffset; }
void Cam_SetChaseOffset(int view, const FxVector* offset) {
  ChaseSettings& s = gaChaseSettings[view & 1];
  s.chaseOffset = *offset;
  Recompute(s);
}

// ---- chase ----

void Cam_GetSlotChaseOffset(FxVector* out, const CameraSlot* slot) {
  const ChaseSlotState& st = StateOf(slot);
  FxVector p = st.chaseKind == 4 ? gaChaseSettings[slot->view & 1].chaseDerivedOffset
               : st.chaseKind == 3 ? kSteepChaseOffset
                                   : kFixedChaseOffset;
  // A horizontally split race lowers the camera by 0.2 and moves it 0.6 further back, so the fixed
  // offset becomes 1.0 up and 5.6 behind.
  if (Cam_IsSplitHorizontalRace()) {
    p.y -= 13107;
    p.z -= 39321;
  }
  *out = p;
}

// Takes only the translation from the base; the orientation comes from the slot's axes, which must
// be filled before the call.
void Cam_PlaceChase(CameraSlot* slot, const FxMatrix* base) {
  const ChaseSlotState& st = StateOf(slot);
  FxVector p;
  Cam_GetSlotChaseOffset(&p, slot);
  FxMatrix m = AxesMatrix(st);
  FxVector at;
  Math_RotateVector(&at, &p, &m);
  at = Math_AddVectors(at, Math_MatrixRow(*base, 3));
  // Comes after the offset has been rotated, so the pitch changes where the camera looks and not
  // where it hangs.
  if (st.chaseKind == 4) Cam_TurnRows(&m, 1, 2, -gaChaseSettings[slot->view & 1].chaseScaledPitch);
  Math_SetMatrixRow(&m, 3, at);
  m.m[15] = kFxOne;
  slot->matrix = m;
  slot->carLift = 0;
  slot->nearPlane = kFxOne;
  slot->zoom = kCamZoom;
  slot->tiltGain = kFxOne;
  // The distance to the car, which the drawing step uses to tilt a raised camera back towards it.
  slot->aimDistance = p.z < 0 ? -p.z : p.z;
}

// Loads the player's set-up into the view's settings for every kind, although only kind 4 reads
// them when placing and following. A car that is not a local player's uses player 0.
void Cam_SetupChase(CameraSlot* slot, const FxMatrix* base, int kind) {
  StateOf(slot).chaseKind = static_cast<uint8_t>(kind);
  const int player = slot->targetCar < Session_GetLocalRacerCount() ? Session_GetTurnPlayer() + slot->targetCar : 0;
  ChaseSettings& s = gaChaseSettings[slot->view & 1];
  FxVector offset = s.chaseOffset;
  int16_t pitch = s.chasePitch;
  int32_t lag = s.chaseLag;
  PlayerSlot_GetCameraSetup(&offset, &pitch, &lag, player);
  s.chaseOffset = offset;
  s.chasePitch = pitch;
  // A profile without a chase set-up keeps the default lag rather than dividing by 0.
  s.chaseLag = lag > 0 ? lag : kChaseDefaultLag;
  Recompute(s);
  Cam_PlaceChase(slot, base);
}

void Cam_FollowChase(CameraSlot* slot, const FxMatrix* base, int level) {
  ChaseSlotState& st = StateOf(slot);
  const FxMatrix c = AxesMatrix(st);
  FxMatrix t = c;
  if (level) {
    // Levels the camera's own axes, so a held car does not turn the view over and the heading
    // stays.
    Math_LevelMatrix(&t);
  } else {
    const FxVector r2 = Math_MatrixRow(*base, 2);
    Math_SetMatrixRow(&t, 0, FxVector{-r2.x, -r2.y, -r2.z});
    Math_SetMatrixRow(&t, 1, Math_MatrixRow(*base, 1));
    Math_SetMatrixRow(&t, 2, Math_MatrixRow(*base, 0));
  }
  // The steep kind aims 512 steps, 45 degrees, below the car's forward.
  if (st.chaseKind == 3) Cam_TurnRows(&t, 1, 2, -512);
  bool same = true;
  for (int r = 0; r < 3 && same; ++r) {
    for (int k = 0; k < 3; ++k) {
      const int64_t d = static_cast<int64_t>(c.m[r * 4 + k]) - t.m[r * 4 + k];
      if (d > kChaseMatchLimit || d < -kChaseMatchLimit) same = false;
    }
  }
  // With all nine values within the limit the axes stay put, which stops endless tiny corrections.
  if (!same) {
    const int32_t lag = st.chaseKind == 4 ? gaChaseSettings[slot->view & 1].chaseLag : kChaseDefaultLag;
    const RenderCar* car = Render_GetPresentCar(slot->targetCar);
    // No surface has rated the car yet: turn at the plain lag.
    const int32_t rate = car && car->cameraSurfaceRate != 0 ? car->cameraSurfaceRate : kFxOne;
    // The share of the turn made in this step: a step of 1.0 with a lag of 14 gives 4681, about 7
    // percent, before the surface rate scales it. A lag of 0 or less turns all the way.
    const int32_t share = lag > 0 ? static_cast<int32_t>((static_cast<int64_t>(gsRenderCars.stepDt) << 16) / lag) : kFxOne;
    const int32_t m = Math_FxMul(share, rate);
    FxMatrix r;
    Math_BlendMatrix(&r, &c, &t, m, m, kFxOne, 0);
    st.chaseUp = Math_MatrixRow(r, 1);
    st.chaseForward = Math_MatrixRow(r, 2);
  }
  // Placed even when the axes did not change, because the car may have moved.
  Cam_PlaceChase(slot, base);
}

// Takes the car's axes whole, without lag.
void Cam_SnapChase(CameraSlot* slot, const FxMatrix* base) {
  ChaseSlotState& st = StateOf(slot);
  st.chaseUp = Math_MatrixRow(*base, 1);
  st.chaseForward = Math_MatrixRow(*base, 0);
  Cam_PlaceChase(slot, base);
}

void Cam_InheritChaseAxes(CameraSlot* newSlot, const CameraSlot* oldSlot, const FxMatrix* base) {
  ChaseSlotState& st = StateOf(newSlot);
  // Between chase modes on the same car the lagging axes carry over, so the view does not jump.
  // Otherwise they start from the car's own.
  if (oldSlot->targetCar == newSlot->targetCar && oldSlot->mode >= 4 && oldSlot->mode <= 6) {
    st.chaseUp = StateOf(oldSlot).chaseUp;
    st.chaseForward = StateOf(oldSlot).chaseForward;
  } else {
    st.chaseUp = Math_MatrixRow(*base, 1);
    st.chaseForward = Math_MatrixRow(*base, 0);
  }
}

// ---- car-mounted ----

void Cam_ResetMountState() {
  std::memset(gaMountOffsets, 0, sizeof gaMountOffsets);
  std::memset(gaCockpitNodes, 0, sizeof gaCockpitNodes);
}

void Cam_BindMountOffsets() {
  const int count = Cam_CarCount() < kRenderCars ? Cam_CarCount() : kRenderCars;
  for (int i = 0; i < count; ++i) {
    const RenderCar* car = Render_GetPresentCar(i);
    // A missing car gets null, which puts its camera at the base's origin.
    gaMountOffsets[i] = car ? car->mountOffsets : nullptr;
  }
}

// Rotates the offset by the slot's matrix, so the orientation must be set before this call; the
// base supplies only the position.
void Cam_PlaceMounted(CameraSlot* slot, const FxMatrix* base) {
  const ChaseSlotState& st = StateOf(slot);
  int kind = st.mountKind;
  // Kinds 0 and 2 have rows of their own, 3 and 4, for a horizontally split race. Only the offset
  // changes, as the orientation keeps the original kind.
  if (Cam_IsSplitHorizontalRace()) {
    if (kind == 0) kind = 3;
    if (kind == 2) kind = 4;
  }
  FxVector offset{0, 0, 0};
  if (st.mountCar < kRenderCars && gaMountOffsets[st.mountCar]) {
    const uint8_t* p = gaMountOffsets[st.mountCar] + kind * 12;
    offset = FxVector{ReadLe32(p), ReadLe32(p + 4), ReadLe32(p + 8)};
  }
  FxVector at;
  Math_RotateVector(&at, &offset, &slot->matrix);
  Math_SetMatrixRow(&slot->matrix, 3, Math_AddVectors(at, Math_MatrixRow(*base, 3)));
  slot->matrix.m[15] = kFxOne;
  slot->carLift = st.carLiftFlag;
  slot->nearPlane = kMountNear;
  slot->zoom = kCamZoom;
  // A raised mounted camera is not tilted. The non-zero aimDistance below still matters:
  // UpdateLift drops the lift only when it and carLift are both 0.
  slot->tiltGain = 0;
  slot->aimDistance = kFxOne;
}

void Cam_SetupMounted(CameraSlot* slot, const FxMatrix* base) {
  slot->matrix = MountedOrientation(*base, StateOf(slot).mountKind);
  Cam_PlaceMounted(slot, base);
}

void Cam_AttachMounted(CameraSlot* slot, const FxMatrix* base, int car, int kind) {
  ChaseSlotState& st = StateOf(slot);
  st.mountKind = static_cast<uint8_t>(kind);
  st.mountCar = static_cast<uint8_t>(car);
  // Skipping the node lookup for an unknown car does not stop the camera from being set up.
  if (car >= 0 && car < Cam_CarCount() && car < kRenderCars) {
    const RenderCar* c = Render_GetPresentCar(car);
    if (c && c->secondaryNode) {
      const char letter = c->detailLetter;
      // For the letters C and A the first entry is node 9; for the others both entries are node 5.
      gaCockpitNodes[car][0] = Scene_FindNode(c->secondaryNode, letter == 'C' || letter == 'A' ? 9 : 5);
      gaCockpitNodes[car][1] = Scene_FindNode(c->secondaryNode, 5);
    }
  }
  Cam_SetupMounted(slot, base);
}

void Cam_FollowMounted(CameraSlot* slot, const FxMatrix* base, int snap) {
  const FxMatrix target = MountedOrientation(*base, StateOf(slot).mountKind);
  // One blend factor is eased, at 0.3 per step of 1.0, while the others follow at once. A snap
  // applies that one in full too.
  const int32_t up = snap ? kFxOne : Math_FxMul(gsRenderCars.stepDt, kMountFollow);
  Math_BlendMatrix(&slot->matrix, &slot->matrix, &target, kFxOne, up, kFxOne, 0);
  Cam_PlaceMounted(slot, base);
}

void Cam_MountedBeginEnter(CameraSlot* newSlot, const CameraSlot* oldSlot) {
  // The car is raised along with the camera only if the old mode was mounted as well. Coming from
  // elsewhere the flag stays 0 until the entry is finished.
  StateOf(newSlot).carLiftFlag = Cam_IsMountedMode(oldSlot->mode) ? kFxOne : 0;
}

void Cam_MountedBeginLeave(CameraSlot* oldSlot, CameraSlot* newSlot) {
  if (oldSlot->mode == 1 && newSlot->mode == 2) StateOf(newSlot).carLiftFlag = kFxOne;
  // The camera being left keeps raising the car when the next one is mounted too, so the body does
  // not drop during the blend.
  StateOf(oldSlot).carLiftFlag = Cam_IsMountedMode(newSlot->mode) ? kFxOne : 0;
}

// Takes effect the next time the slot is placed, since Cam_PlaceMounted copies the flag into
// carLift.
void Cam_MountedFinishEnter(CameraSlot* newSlot) { StateOf(newSlot).carLiftFlag = kFxOne; }
