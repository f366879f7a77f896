// The views' camera slots: modes, the cut or blended switch, the per-view base with
// its pause sway, the ground-clearance lift and the drawn pose between two steps.
#include <cstring>

#include "core/cleanup.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "render/camera_internal.h"
#include "render/imports.h"

// Runs the cameras of the views, each with an active slot and a second one that takes the next
// mode. Cam_SetMode prepares the second slot and either swaps at once or starts a countdown during
// which both slots follow their cars. Cam_UpdateView must run once per step: it rebuilds the
// view's base, moves the slots, and leaves the old and new pose in previous and current.
// Cam_Interpolate then mixes those two for the drawn frame and writes the camera node. Mode 8
// marks a running blend, and a negative blendCounter means there is none.
CameraView gaCameraViews[kCamViews];

namespace {
// Twenty steps reach 65520, just short of 1.0, so the sway is fully in on the 21st.
constexpr int32_t kSwayStep = 3276;  // 0.05
// A full swing of 4096 takes about 60 updates.
constexpr int kSwayPhaseStep = 68;
constexpr int32_t kLiftClearance = kFxOne;
constexpr int32_t kLiftSink = 3276;  // 5 % per step

// The mask wraps the view number, so an odd number above 1 lands on the second view instead of
// outside the array.
CameraView& ViewOf(int view) { return gaCameraViews[view & 1]; }
CameraSlot& ActiveOf(CameraView& v) { return v.slots[v.activeSlot & 1]; }
CameraSlot& OtherOf(CameraView& v) { return v.slots[(v.activeSlot & 1) ^ 1]; }

const RenderCar* CarOf(int car) { return Render_GetPresentCar(car); }

// Degrees in 16.16 to 4096 steps per turn, rounded.
int DegreesToSteps(int32_t degrees) {
  // One step is 5760 units, as 360 * 65536 / 4096. Ninety degrees, 5898240, gives 1024. Negative
  // values are mirrored before rounding, so an angle and its opposite come out equal in size.
  const int64_t d = degrees;
  return static_cast<int>(d >= 0 ? (d + 2880) / 5760 : -((-d + 2880) / 5760));
}

int32_t Lerp(int32_t a, int32_t b, int32_t f) { return Math_FxAdd(a, Math_FxMul(Math_FxSub(b, a), f)); }

// Marks the node and its ancestors up to the root. Needed after writing a localMatrix directly.
void Touch(SceneNode* node) {
  for (SceneNode* n = node; n; n = n->parent) n->dirty = 1;
}
}  // namespace

// Rotates two rows within their common plane: at 1024, row a becomes minus b and row b becomes the
// old a. Both rows are read before either is written. The masks let negative angles through.
void Cam_TurnRows(FxMatrix* m, int a, int b, int angle) {
  const int32_t c = gaSineTable[(angle + 1024) & 4095], s = gaSineTable[angle & 4095];
  const FxVector ra = Math_MatrixRow(*m, a), rb = Math_MatrixRow(*m, b);
  Math_SetMatrixRow(m, a, Math_SubVectors(Math_ScaleVector(ra, c), Math_ScaleVector(rb, s)));
  Math_SetMatrixRow(m, b, Math_AddVectors(Math_ScaleVector(ra, s), Math_ScaleVector(rb, c)));
}

// Keeps the heading of row 2 and drops pitch and roll; the translation row stays. Row 2 must not
// be vertical, since its x and z then give no heading.
void Math_LevelMatrix(FxMatrix* m) {
  const FxVector f = Math_UnitVector(FxVector{m->m[8], 0, m->m[10]});
  Math_SetMatrixRow(m, 0, FxVector{f.z, 0, -f.x});
  Math_SetMatrixRow(m, 1, FxVector{0, kFxOne, 0});
  Math_SetMatrixRow(m, 2, FxVector{f.x, 0, f.z});
}

// ---- cars ----

int Cam_CarCount() { return gsRenderCars.count; }

namespace {
// A null source gives the identity, so a missing car or one without matrices ends up at the
// origin, unturned.
FxMatrix MatrixFrom(const int32_t* m) {
  FxMatrix out;
  if (m) {
    std::memcpy(out.m, m, sizeof out.m);
  } else {
    Math_SetIdentity(&out);
  }
  return out;
}
}  // namespace

FxMatrix Cam_CarPrimary(const RenderCar* car) {
  return MatrixFrom(car && (car->flags & kRenderCarMatrices) ? car->frameMatrix : nullptr);
}
FxMatrix Cam_CarSecondary(const RenderCar* car) {
  return MatrixFrom(car && (car->flags & kRenderCarMatrices) ? car->drawnBodyMatrix : nullptr);
}

bool Cam_IsSplitHorizontalRace() {
  return Session_IsSplitScreenRace() && GameInfo_GetSplitHorizontal() && !gsRenderImports.raceSplitScreenReplay();
}

namespace {
// Moves the base along its own up row, not the world's, by half the car's bonusLift, so a rolled
// car shifts sideways.
void RaiseByBonus(FxMatrix* m, const RenderCar* car) {
  if (!car || !GameInfo_IsBonusActive(6)) return;
  const FxVector up = Math_MatrixRow(*m, 1);
  const FxVector p = Math_AddVectors(Math_MatrixRow(*m, 3), Math_ScaleVector(up, car->bonusLift / 2));
  Math_SetMatrixRow(m, 3, p);
}
}  // namespace

// The body's pose with the bonus raise, as the mounted cameras need it. Cam_GetCarPosition uses
// the primary matrix without that raise.
void Cam_GetCarBase(FxMatrix* out, int car) {
  const RenderCar* c = CarOf(car);
  *out = Cam_CarSecondary(c);
  RaiseByBonus(out, c);
}

void Cam_GetCarPosition(FxVector* out, int car) {
  const FxMatrix m = Cam_CarPrimary(CarOf(car));
  *out = Math_MatrixRow(m, 3);
}

// ---- base matrix and sway ----

namespace {
// Builds the base from the car numbered like the view, whatever car its slots target. SlotBase
// reads the result, so this must run before the slots are set up or updated.
void RebaseView(int view) {
  CameraView& v = ViewOf(view);
  const RenderCar* car = CarOf(view);
  v.base = Cam_CarPrimary(car);
  RaiseByBonus(&v.base, car);
  if (v.swayState == 0) return;
  const int32_t lag = Cam_GetChaseDistance(view);
  // The swing widens with the chase lag: 20 degrees at a lag of 8, and 53.75 at the default 14,
  // from 6 / 16 * 90 + 20.
  const int32_t amplitude = (20 << 16) + ((lag - (8 << 16)) / 16) * 90;
  const int angle = DegreesToSteps(Math_FxMul(amplitude, gaSineTable[v.swayPhase & 4095]));
  FxMatrix s = v.base;
  Math_LevelMatrix(&s);
  Cam_TurnRows(&s, 0, 2, angle);
  const FxMatrix secondary = Cam_CarSecondary(car);
  // Blends from the body's pose to the level, turned one by swayAmount.
  Math_BlendMatrix(&v.base, &secondary, &s, v.swayAmount, v.swayAmount, v.swayAmount, 0);
}

// Base handed to a slot's mode operations.
FxMatrix SlotBase(const CameraSlot& slot) {
  FxMatrix base;
  if (Cam_IsMountedMode(slot.mode)) {
    Cam_GetCarBase(&base, slot.targetCar);
  } else if (slot.targetCar < Session_GetLocalRacerCount() && slot.targetCar < kCamViews) {
    base = gaCameraViews[slot.targetCar].base;
  } else {
    base = Cam_CarPrimary(CarOf(slot.targetCar));
  }
  return base;
}

bool IsHeld(const CameraSlot& slot) {
  const RenderCar* car = CarOf(slot.targetCar);
  if (!car || !(car->flags & kRenderCarUpsideDown)) return false;
  // During the sway a local car does not count as held, since its base is being levelled and
  // turned for the sway.
  return slot.targetCar >= kCamViews || gaCameraViews[slot.targetCar].swayState == 0;
}
bool IsAtRest(const CameraSlot& slot) {
  const RenderCar* car = CarOf(slot.targetCar);
  return car && (car->flags & kRenderCarParked);
}

// Modes 4, 5 and 6 are chase kinds 0, 4 and 3, and modes 1, 2 and 10 are mount kinds 1, 0 and 2.
// Modes without a case leave the slot's pose unchanged.
void SetupSlot(CameraSlot* slot, int mode, int index) {
  const FxMatrix base = SlotBase(*slot);
  switch (mode) {
    case 1: Cam_AttachMounted(slot, &base, slot->targetCar, 1); break;
    case 2: Cam_AttachMounted(slot, &base, slot->targetCar, 0); break;
    case 10: Cam_AttachMounted(slot, &base, slot->targetCar, 2); break;
    case 3: InCar_Setup(slot->slotIndex, &base, ViewOf(slot->view).current.mode); break;
    case 4: Cam_SetupChase(slot, &base, 0); break;
    case 5: Cam_SetupChase(slot, &base, 4); break;
    case 6: Cam_SetupChase(slot, &base, 3); break;
    case 7: Trackside_Setup(slot, &base, index); break;
    default: break;
  }
}

void SnapSlot(CameraSlot* slot) {
  const FxMatrix base = SlotBase(*slot);
  switch (slot->mode) {
    case 1: case 2: case 10: Cam_SetupMounted(slot, &base); break;
    case 3: InCar_Snap(slot->slotIndex, &base); break;
    case 4: case 5: case 6: Cam_SnapChase(slot, &base); break;
    case 7: Trackside_Snap(slot, &base); break;
    default: break;
  }
}

void PlaceSlot(CameraSlot* slot, const FxMatrix* base) {
  switch (slot->mode) {
    case 1: case 2: case 10: Cam_PlaceMounted(slot, base); break;
    case 3: InCar_Place(slot->slotIndex, base); break;
    case 4: case 5: case 6: Cam_PlaceChase(slot, base); break;
    case 7: Trackside_Place(slot, base); break;
    default: break;
  }
}

// Keeps the camera at least 1.0 above the ground. It rises at once but sinks gradually, so a bump
// does not make the picture drop back suddenly.
void UpdateLift(CameraSlot* slot) {
  if ((slot->carLift == 0 && slot->aimDistance == 0) || Cam_IsFrozen()) {
    slot->lift = 0;
    return;
  }
  const RenderCar* car = CarOf(slot->targetCar);
  const FxVector p = Math_MatrixRow(slot->matrix, 3);
  FxVector normal{0, kFxOne, 0};
  int16_t triangle = -1, surface = 0, material = 0;
  const int32_t ground = gsRenderImports.cameraGroundSurface(&p, &normal, &triangle, &surface, &material,
                                                        car ? car->groundHeights[2] : p.y);
  int32_t need = Math_FxSub(Math_FxAdd(ground, kLiftClearance), p.y);
  if (need < 0) need = 0;
  if (slot->lift > need) {
    const int32_t keep = kFxOne - Math_FxMul(kLiftSink, gsRenderCars.stepDt);
    // With a step of 1.0 and nothing needed, a lift of 2.0 falls to about 1.9, then 1.8, and so
    // on.
    need = Math_FxAdd(need, Math_FxMul(slot->lift - need, keep));
  }
  slot->lift = need;
}

// Mounted and in-car cameras snap when the car is held or parked. Chase cameras are told only of
// the held state, which makes them level out.
void UpdateSlot(CameraSlot* slot) {
  const FxMatrix base = SlotBase(*slot);
  const bool held = IsHeld(*slot);
  switch (slot->mode) {
    case 1: case 2: case 10: Cam_FollowMounted(slot, &base, held || IsAtRest(*slot)); break;
    case 3: InCar_Update(slot->slotIndex, &base, held || IsAtRest(*slot)); break;
    case 4: case 5: case 6: Cam_FollowChase(slot, &base, held); break;
    case 7: Trackside_Update(slot, &base); break;
    default: break;
  }
  // Comes last because the ground is probed under the position just computed.
  UpdateLift(slot);
}

// Blend factor E of the remaining counter.
int32_t BlendFactor(int32_t counter) {
  const int64_t r = static_cast<int64_t>(counter) * 65536 / kCamBlendTicks;
  const int angle = DegreesToSteps(static_cast<int32_t>(r * 180));
  const int32_t a = (kFxOne + gaSineTable[(angle + 1024) & 4095]) / 2;
  const int32_t rest = kFxOne - a;
  return kFxOne - Math_FxMul(rest, rest);
}

// Mode 6 is in neither group, so blends to or from it follow no arc.
bool ArcBetween(int a, int b) {
  const auto near = [](int m) { return m == 1 || m == 2; };
  const auto far = [](int m) { return m == 4 || m == 5 || m == 10; };
  return (near(a) && far(b)) || (near(b) && far(a));
}

// Starts as a copy of the target slot, so mode, car and indices come from it and only the listed
// values are mixed. The result is built locally, which allows out to be one of the inputs.
void BlendSlots(CameraSlot* out, const CameraSlot& from, const CameraSlot& to, int32_t e, bool arc) {
  CameraSlot r = to;
  Math_BlendMatrix(&r.matrix, &from.matrix, &to.matrix, e, e, e, 1);
  r.carLift = Lerp(from.carLift, to.carLift, e);
  r.nearPlane = Lerp(from.nearPlane, to.nearPlane, e);
  r.zoom = Lerp(from.zoom, to.zoom, e);
  r.tiltGain = Lerp(from.tiltGain, to.tiltGain, e);
  r.aimDistance = Lerp(from.aimDistance, to.aimDistance, e);
  r.lift = Lerp(from.lift, to.lift, e);
  if (arc && ArcBetween(from.mode, to.mode)) {
    // Raises the path by a half sine of the factor: nothing at either end and 1.0 at a factor of
    // 0.5.
    r.matrix.m[13] = Math_FxAdd(r.matrix.m[13], gaSineTable[DegreesToSteps(Math_FxMul(e, 180 << 16)) & 4095]);
  }
  *out = r;
}
}  // namespace

// Copies the mode and pose but leaves slotIndex, view and targetCar, so the destination keeps its
// identity.
void Cam_CopySlot(CameraSlot* dst, const CameraSlot* src) {
  dst->mode = src->mode;
  dst->matrix = src->matrix;
  dst->carLift = src->carLift;
  dst->nearPlane = src->nearPlane;
  dst->zoom = src->zoom;
  dst->tiltGain = src->tiltGain;
  dst->aimDistance = src->aimDistance;
  dst->lift = src->lift;
}

void Cam_BlendSlots(CameraSlot* out, const CameraSlot* from, const CameraSlot* to, int32_t factor) {
  BlendSlots(out, *from, *to, factor, true);
}

int32_t Cam_BlendFactor(int32_t counter) { return BlendFactor(counter); }

// ---- public operations ----

void Cam_RebaseView(int view) { RebaseView(view); }

void Cam_SnapSlot(CameraSlot* slot) { SnapSlot(slot); }

// Refused while a blend runs, as both slots are then in use, and for unavailable modes. The base
// is rebuilt even then.
void Cam_SetMode(int view, int mode, int index, int car, int blend) {
  CameraView& v = ViewOf(view);
  CameraSlot& active = ActiveOf(v);
  // A blend started this frame has not marked the current camera yet: its counter counts too.
  const bool blending = v.current.mode == 8 || v.blendCounter >= 0 || active.mode == 8;
  if (blending || mode > 10 || mode < 0 || !Cam_IsModeAvailable(view, mode)) {
    RebaseView(view);
    return;
  }
  RebaseView(view);
  // The in-car mode is entered and left by a cut, whatever the caller asks for.
  const bool cut = blend == 0 || mode == 3 || active.mode == 3;
  // 0xffff asks for the nearest trackside camera, measured from the car numbered like the view and
  // not from the car argument.
  if (mode == 7 && index == 0xffff) {
    FxVector p;
    Cam_GetCarPosition(&p, view);
    index = Trackside_FindNearest(&p);
  }
  CameraSlot& next = OtherOf(v);
  next.mode = mode;
  // Must precede the assignment below, since it passes the old target.
  if (next.targetCar != car) Render_NoteViewTarget(car, view, next.targetCar, 0);
  next.targetCar = static_cast<uint8_t>(car);
  // The hooks come before SetupSlot, which places a chase camera from the slot's axes without
  // filling them.
  Cam_BeginLeaveMode(&active, &next);
  Cam_BeginEnterMode(&next, &active);
  SetupSlot(&next, mode, index);
  next.lift = 0;
  if (cut) {
    Cam_FinishLeaveMode(&active);
    Cam_FinishEnterMode(&next, &active);
    // Only the slots swap here; current keeps the old pose until the next Cam_UpdateView.
    v.activeSlot ^= 1;
  } else {
    v.blendCounter = kCamBlendTicks;
  }
}

// Mode 0 stands for the present mode. During a blend that reads as 8, but Cam_SetMode refuses the
// change then anyway.
void Cam_Restart(int view, int mode, int car, int blend) {
  if (mode == 0) mode = Cam_GetMode(view);
  Cam_SetMode(view, mode, 0xffff, car, blend);
}

// Tries the following modes in a ring of 0 to 10. Eleven tries come back to the starting mode when
// no other is offered. The result is the mode asked for, even if Cam_SetMode refused it.
int Cam_NextMode(int view) {
  CameraView& v = ViewOf(view);
  const CameraSlot& active = ActiveOf(v);
  int mode = active.mode;
  for (int i = 0; i < 11; ++i) {
    mode = mode >= 10 ? 0 : mode + 1;
    if (Cam_IsModeOfferedInRace(view, mode)) break;
  }
  Cam_SetMode(view, mode, 0xffff, active.targetCar, 1);
  return mode;
}

void Cam_UpdateView(int view) {
  CameraView& v = ViewOf(view);
  // swayState is 0 for off, 1 for fading in, 2 for full and 3 for fading out.
  switch (v.swayState) {
    case 1:
      v.swayAmount += kSwayStep;
      if (v.swayAmount >= kFxOne) {
        v.swayAmount = kFxOne;
        v.swayState = 2;
      }
      break;
    case 3:
      v.swayAmount -= kSwayStep;
      if (v.swayAmount <= 0) {
        v.swayAmount = 0;
        v.swayState = 0;
      }
      break;
    default: break;
  }
  if (v.swayState != 0) v.swayPhase = static_cast<int16_t>((v.swayPhase + kSwayPhaseStep) & 4095);
  // Needs the new sway values, and must itself come before UpdateSlot, which reads the base.
  RebaseView(view);
  // Without a blend, previous comes from the active slot and not from current. After a cut it is
  // then already the new camera, and drawing does not glide across from the old one.
  v.previous = v.blendCounter >= 0 ? v.current : ActiveOf(v);
  UpdateSlot(&ActiveOf(v));
  if (v.blendCounter < 0) {
    v.current = ActiveOf(v);
    return;
  }
  CameraSlot& other = OtherOf(v);
  // The incoming slot follows its car too, otherwise the blend would aim at a stale pose.
  UpdateSlot(&other);
  const int32_t dt = gsRenderCars.stepDt;
  if (v.blendCounter - dt <= 0) {
    Cam_FinishLeaveMode(&ActiveOf(v));
    Cam_FinishEnterMode(&other, &ActiveOf(v));
    v.current = other;
    v.activeSlot ^= 1;
  } else {
    BlendSlots(&v.current, ActiveOf(v), other, BlendFactor(v.blendCounter), true);
    v.current.mode = 8;
  }
  v.blendCounter -= dt;
}

SceneNode* Cam_GetViewCamera(int view) {
  return view >= 0 && view < kCamViews ? gaCameraViews[view].cameraNode : nullptr;
}

// A factor of 0 draws the previous step and 1.0 the current one.
void Cam_Interpolate(int view, int32_t f) {
  CameraView& v = ViewOf(view);
  const CameraSlot& a = v.previous;
  const CameraSlot& b = v.current;
  FxMatrix m;
  Math_BlendMatrix(&m, &a.matrix, &b.matrix, f, f, f, 1);
  const int32_t carLift = Lerp(a.carLift, b.carLift, f);
  const int32_t tiltGain = Lerp(a.tiltGain, b.tiltGain, f);
  const int32_t aimDistance = Lerp(a.aimDistance, b.aimDistance, f);
  const int32_t lift = Lerp(a.lift, b.lift, f);
  v.renderNear = Lerp(a.nearPlane, b.nearPlane, f);
  v.renderZoom = Lerp(a.zoom, b.zoom, f);
  if (lift != 0) {
    if (const RenderCar* car = CarOf(view)) {
      // With carLift at 1.0, as for a settled mounted camera, the car rises as far as the camera,
      // which so keeps its place on the body. The rise is added to the node matrices as they
      // stand, so they must hold a fresh pose before each call.
      const int32_t rise = Math_FxMul(carLift, lift);
      for (SceneNode* node : {car->primaryNode, car->secondaryNode}) {
        if (!node || rise == 0) continue;
        node->localMatrix[13] = Math_FxAdd(node->localMatrix[13], rise);
        Touch(node);
      }
    }
    m.m[13] = Math_FxAdd(m.m[13], lift);
    const int32_t s = Math_FxMul(lift, tiltGain);
    // Tilts a raised camera down towards the point it looked at. With a lift of 1.0, full tiltGain
    // and an aimDistance of 5.0, a level view drops by about 11 degrees.
    if (aimDistance != 0 && s != 0) {
      const FxVector fwd = Math_MatrixRow(m, 2);
      const FxVector h{fwd.x, 0, fwd.z};
      const int32_t hl = Math_VectorLength(&h);
      const FxVector down{Math_FxMul(fwd.y, h.x), -hl, Math_FxMul(fwd.y, h.z)};
      const FxVector row2 =
          Math_UnitVector(Math_AddVectors(Math_ScaleVector(fwd, aimDistance), Math_ScaleVector(down, s)));
      const FxVector r0 = Math_MatrixRow(m, 0);
      // Takes the part along the new forward row out of the side row, then derives up from both,
      // so the axes stay perpendicular.
      const FxVector row0 = Math_UnitVector(Math_SubVectors(r0, Math_ScaleVector(row2, Math_DotProduct(r0, row2))));
      Math_SetMatrixRow(&m, 0, row0);
      Math_SetMatrixRow(&m, 1, Math_CrossProduct(row2, row0));
      Math_SetMatrixRow(&m, 2, row2);
    }
  }
  if (v.cameraNode) {
    std::memcpy(v.cameraNode->localMatrix, m.m, sizeof m.m);
    Touch(v.cameraNode);
  }
  v.drawn = m;
}

void Cam_Reset(int view) {
  CameraView& v = ViewOf(view);
  RebaseView(view);
  SnapSlot(&ActiveOf(v));
  ActiveOf(v).lift = 0;
  // In a blend the second slot is drawn as well and must jump along.
  if (v.blendCounter >= 0 || ActiveOf(v).mode == 8) SnapSlot(&OtherOf(v));
}

void Cam_SnapToCar(int view) {
  // Outside a race (no camera made for the view) there is nothing to place.
  if (view < 0 || view >= kCamViews || !gaCameraViews[view].cameraNode) return;
  CameraView& v = gaCameraViews[view];
  Cam_RebaseView(view);
  Cam_SnapSlot(&ActiveOf(v));
  if (v.current.mode == 8 || OtherOf(v).mode == 8) Cam_SnapSlot(&OtherOf(v));
}

int Cam_GetMode(int view) {
  CameraView& v = ViewOf(view);
  // blendCounter decides before the slot's mode does, so a blend reads as 8 from the moment
  // Cam_SetMode starts it.
  return v.blendCounter >= 0 ? 8 : ActiveOf(v).mode;
}

int Cam_GetTargetCar(int view) {
  CameraView& v = ViewOf(view);
  return ActiveOf(v).targetCar;
}

int Cam_IsTvCameraInRange(int view) {
  if (Cam_GetMode(view) != 7) return 0;
  return Trackside_IsSpecial(Trackside_GetSlotIndex(ActiveOf(ViewOf(view)).slotIndex)) == 2 ? 1 : 0;
}

const FxMatrix* Cam_GetViewMatrix(int view) {
  // Shared by all cars that are not local: the next such call overwrites what an earlier pointer
  // shows.
  static FxMatrix sCarMatrix;
  if (view >= 0 && view < kCamViews && view < Session_GetLocalRacerCount()) return &gaCameraViews[view].base;
  sCarMatrix = Cam_CarPrimary(CarOf(view));
  return &sCarMatrix;
}

void Cam_GetViewMotion(FxVector* out, int view) {
  const CameraView& v = ViewOf(view);
  *out = Math_SubVectors(Math_MatrixRow(v.current.matrix, 3), Math_MatrixRow(v.previous.matrix, 3));
}

void Cam_GetListenerPosition(FxVector* out, int view) {
  *out = Math_MatrixRow(ViewOf(view).current.matrix, 3);
}

// Heading of the forward row in 4096 steps, from +z towards +x. The ratio of the smaller to the
// larger side picks the table entry, and the signs then mirror it. For x and z equal and negative,
// 512 becomes 1536, then -1536, which wraps to 2560.
void Cam_GetHeading(int16_t* out, int view) {
  const CameraView& v = ViewOf(view);
  const int32_t x = v.current.matrix.m[8], z = v.current.matrix.m[10];
  // Widened before negation, since the lowest 32-bit value has no positive counterpart.
  const int64_t ax = x < 0 ? -static_cast<int64_t>(x) : x, az = z < 0 ? -static_cast<int64_t>(z) : z;
  int angle = 0;  // within the first octant pair, from +z towards +x
  if (ax != 0 || az != 0) {
    const bool steep = ax > az;
    const int64_t ratio = steep ? (az << 9) / ax : (ax << 9) / az;
    const int a = ratio >= 512 ? 512 : gaArcTanTable[ratio];
    angle = steep ? 1024 - a : a;
  }
  if (z < 0) angle = 2048 - angle;
  if (x < 0) angle = -angle;
  *out = static_cast<int16_t>(angle & 4095);
}

void Cam_SetSway(int view, int on) {
  CameraView& v = ViewOf(view);
  if (on) {
    if (v.swayState == 0) {
      v.swayPhase = 0;
      v.swayAmount = 0;
      v.swayState = 1;
    } else if (v.swayState == 3) {
      // Switching on during the fade-out keeps phase and amount, so the sway turns round without a
      // jump. Switching off only starts the fade; Cam_UpdateView ends it.
      v.swayState = 1;
    }
  } else if (v.swayState != 0) {
    v.swayState = 3;
  }
}

void Cam_SetDrawDistance(int view, int32_t distance) { ViewOf(view).drawDistance = distance; }
int32_t Cam_GetDrawDistance(int view) { return ViewOf(view).drawDistance; }

// The first view decides for both, and mode 9 counts only once no blend is shown.
int Cam_IsFrozen() {
  CameraView& v = gaCameraViews[0];
  return v.current.mode != 8 && ActiveOf(v).mode == 9;
}

// Places the slots on the active target's body pose without any following lag, then runs a normal
// update. That update also advances a running sway or blend by one step.
void Cam_RefreshView(int view) {
  CameraView& v = ViewOf(view);
  RebaseView(view);
  FxMatrix base;
  Cam_GetCarBase(&base, ActiveOf(v).targetCar);
  PlaceSlot(&ActiveOf(v), &base);
  if (v.blendCounter < 0) {
    v.current = ActiveOf(v);
  } else {
    PlaceSlot(&OtherOf(v), &base);
    BlendSlots(&v.current, ActiveOf(v), OtherOf(v), BlendFactor(v.blendCounter), false);
    v.current.mode = 8;
  }
  Cam_UpdateView(view);
}

void Render_NoteViewTarget(int, int, int, int) {}

// Null until the view has had its first update after Cam_Init, which sets the mode to 0.
const int32_t* Cam_GetCurrentMatrix(int view) {
  const CameraView& v = ViewOf(view);
  return v.current.mode == 0 ? nullptr : v.current.matrix.m;
}

// ---- set-up and cleanup ----

int Cam_Shutdown() {
  for (int view = 0; view < kCamViews; ++view) {
    CameraView& v = gaCameraViews[view];
    if (v.cameraNode) Scene_DeleteNode(v.cameraNode);
    // Cleared so that a second shutdown does not delete the node again.
    v.cameraNode = nullptr;
    v.current.mode = 0;
    v.blendCounter = -kFxOne;
    v.activeSlot = 0;
    v.swayState = 0;
    Cam_ResetChaseSettings(view);
  }
  return 1;
}

void Cam_Init() {
  Cleanup_Push(Cam_Shutdown);
  gsRenderImports.raceResetCarViewState();
  // Clears the mount pointers, so it must precede the binding that fills them.
  Cam_ResetMountState();
  Cam_BindMountOffsets();
  for (int i = 0; i < kCamSlots; ++i) {
    CameraSlot* slot = Cam_Slot(i);
    slot->slotIndex = static_cast<uint8_t>(i);
    // Two slots per view: 0 and 1 belong to the first, 2 and 3 to the second. Each starts on the
    // car numbered like its view.
    slot->view = static_cast<uint8_t>(i >> 1);
    slot->targetCar = static_cast<uint8_t>(i >> 1);
    slot->lift = 0;
    InCar_LoadCockpit(i, i >> 1);
  }
  for (int view = 0; view < kCamViews; ++view) {
    CameraView& v = gaCameraViews[view];
    const FxVector zero{0, 0, 0};
    const int16_t angles[3] = {0, 0, 0};
    v.cameraNode = Scene_CreateCamera(&zero, angles, nullptr, gsRenderImports.raceSceneRoot());
    v.current.mode = 0;
    v.blendCounter = -kFxOne;
    v.activeSlot = 0;
    gsRenderImports.raceSetViewDrawDistance(view, 0, 1);
    Cam_ResetProjectionEase(view);
    v.swayState = 0;
    Cam_ResetChaseSettings(view);
  }
}
