// Car render poses: the simulation captures a pose per car after every fixed step and
// each drawn frame blends the last two by the car's render fraction, builds the wheel
// matrices and writes the result into the car's model nodes.
#include <cstring>

#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/session.h"
#include "render/car_draw_internal.h"
#include "render/imports.h"
#include "render/scene_internal.h"

// Previous and current hold the poses of the last two fixed steps, and drawn holds their blend for
// the frame. Capturing shifts current into previous; interpolating reads both and writes drawn,
// the wheel matrices and the box corners. All are indexed by car number.
CarRenderPose gaCarPosePrevious[kCarPoseCars];
CarRenderPose gaCarPoseCurrent[kCarPoseCars];
CarRenderPose gaCarPoseDrawn[kCarPoseCars];
FxMatrix gaCarWheelMatrices[kCarPoseCars][4];
// One-shot requests, raised by car number but looked up through the car's slot field when the car
// is interpolated.
int32_t gaCarPoseSnap[kCarPoseCars];
FxVector gaCarBoxCorners[kCarPoseCars][8];

namespace {

constexpr int kClasses = 14;
constexpr int32_t kClassOffset[kClasses] = {-1310, 1310, -655, -2621, 0, 655, 0, 1310, 655, 655, 0, 0, 1310, 0};
// Added only when a car wears a model of another type than its class. Class 3 with model type 3
// gets -2621, but with model type 1 it gets -2621 - 2293 = -4914, about -0.075.
constexpr int32_t kTypeCorrection[kClasses] = {0,     -2293, -983, -1638, -3932, -2883,  -1638,
                                               -2621, -5505, -1769, -12910, -2293, -4718, -4718};
constexpr int32_t kDegree = 5760;  // 4096-per-turn steps to degrees 16.16
constexpr int32_t kHalfTurn = 180 * 65536;
// 28 of 4096 steps, about 2.5 degrees.
constexpr int kCamberSteps = 28;
constexpr int32_t kNarrow = 39321;  // 0.6
constexpr int32_t kBonusWheelScale = 2 * kFxOne + kFxOne / 2;

bool ValidCar(int car) { return car >= 0 && car < kCarPoseCars; }

// previous + (current - previous) x f with a 64-bit product.
int32_t Lerp(int32_t a, int32_t b, int32_t f) {
  // The difference is taken in 64 bits because two values of opposite sign can lie further apart
  // than 32 bits allow.
  const int64_t d = static_cast<int64_t>(b) - a;
  return static_cast<int32_t>(a + ((d * f) >> 16));
}

// Degrees 16.16 to 4096-per-turn steps, rounded to nearest.
uint16_t ToSteps(int32_t degrees) {
  const int64_t d = degrees;
  // Negative angles are rounded by magnitude, so both signs round alike, and the mask then wraps
  // them into one turn: -90 degrees gives -1024 steps, which becomes 3072.
  const int64_t steps = d >= 0 ? (d + kDegree / 2) / kDegree : -((-d + kDegree / 2) / kDegree);
  return static_cast<uint16_t>(steps & 4095);
}

// Whole angle steps: the nearest multiple of 5760.
int32_t RoundToStep(int32_t degrees) {
  // Unlike ToSteps this keeps the sign and does not wrap, so a tilt can be blended through zero.
  // An input of 10000 becomes 2 steps, or 11520.
  const int64_t d = degrees;
  const int64_t n = d >= 0 ? (d + kDegree / 2) / kDegree : -((-d + kDegree / 2) / kDegree);
  return static_cast<int32_t>(n * kDegree);
}

bool SpecialType(int type) { return type == 8 || type == 10 || type == 11 || type == 13; }

void CopyMatrix(int32_t dst[16], const FxMatrix& src) { std::memcpy(dst, src.m, sizeof src.m); }

void CapturePose(const RenderCar& r, CarRenderPose& pose) {
  const RenderCar* car = &r;
  FxMatrix frame, drawn;
  std::memcpy(frame.m, car->frameMatrix, sizeof frame.m);
  std::memcpy(drawn.m, car->drawnBodyMatrix, sizeof drawn.m);
  // The ride offset runs along the car's own up row, so it stays perpendicular to the body on
  // slopes. The same lift goes to both matrices, which keeps the two bodies together.
  FxVector lift = Math_ScaleVector(Math_MatrixRow(frame, 1),
                                   Render_CarRideOffset(car->carClass, r.modelType));
  // The extra lift follows the up row that the primary node holds at the time of capture, not the
  // one of the frame being captured.
  if (GameInfo_IsBonusActive(6) && car->primaryNode) {
    FxMatrix local;
    std::memcpy(local.m, car->primaryNode->localMatrix, sizeof local.m);
    lift = Math_AddVectors(lift, Math_ScaleVector(Math_MatrixRow(local, 1), car->bonusLift / 2));
  }
  pose.bodyMatrix = frame;
  pose.drawnBodyMatrix = drawn;
  Math_SetMatrixRow(&pose.bodyMatrix, 3, Math_AddVectors(Math_MatrixRow(frame, 3), lift));
  Math_SetMatrixRow(&pose.drawnBodyMatrix, 3, Math_AddVectors(Math_MatrixRow(drawn, 3), lift));
  pose.groundNormal = FxVector{car->groundNormal[0], car->groundNormal[1], car->groundNormal[2]};
  for (int k = 0; k < 4; ++k) pose.groundHeights[k] = car->groundHeights[k];
}

void CaptureWheels(const RenderCar& r, CarRenderPose& pose) {
  const RenderCar* car = &r;
  for (int k = 0; k < 4; ++k) {
    CarWheelPose& w = pose.wheels[k];
    w.position = FxVector{car->wheelMounts[k][0], car->wheelMounts[k][1], car->wheelMounts[k][2]};
    // A hidden car gets its bare mount positions, while tilt, steer and spin keep the values of
    // the last capture.
    if (car->flags & kRenderCarHidden) continue;
    const int32_t bend = car->wheelBend[k];
    const int32_t suspension = car->wheelSuspensionDamage[k];
    w.tilt = RoundToStep(static_cast<int32_t>(5 * static_cast<int64_t>(bend)));
    // Wheels 0 and 1 are the ones that steer.
    w.steer = k < 2 ? car->steerAngleDrawn * kDegree : 0;
    w.spin = (r.wheelSpin ? r.wheelSpin[k] : 0) * kDegree;
    int32_t give = Math_FxAdd(car->wheelGive[k], suspension);
    // The bump counts by what is left of 1.0: a give of 0.75 lets a quarter of it through. Without
    // the cap a larger sum would turn the bump's direction round.
    if (give > kFxOne) give = kFxOne;
    w.position.y = Math_FxAdd(Math_FxAdd(w.position.y, car->wheelGap[k]), Math_FxMul(kFxOne - give, car->wheelBump[k]));
    w.position.x = Math_FxAdd(w.position.x, car->wheelWobble[k][0]);
    w.position.y = Math_FxAdd(w.position.y, car->wheelWobble[k][1]);
  }
}

bool NarrowCondition(const RenderCar* car, int type) {
  return !GameInfo_IsBonusActive(6) && car->tyreChoice == 6 && !SpecialType(type);
}

void InterpolateCar(int c, const RenderCar& r) {
  const RenderCar* car = &r;
  const int slot = car->slot;
  // With previous made equal to current, the blend yields the current pose at any fraction, so a
  // car that was moved abruptly does not slide across the gap. The request is cleared here and
  // affects one interpolation.
  if (ValidCar(slot) && gaCarPoseSnap[slot]) {
    gaCarPosePrevious[c] = gaCarPoseCurrent[c];
    gaCarPoseSnap[slot] = 0;
  }
  const CarRenderPose& a = gaCarPosePrevious[c];
  const CarRenderPose& b = gaCarPoseCurrent[c];
  CarRenderPose& d = gaCarPoseDrawn[c];
  const int32_t f = car->renderFraction;
  Math_BlendMatrix(&d.drawnBodyMatrix, &a.drawnBodyMatrix, &b.drawnBodyMatrix, f, f, f, 1);
  if (car->secondaryNode) {
    CopyMatrix(car->secondaryNode->localMatrix, d.drawnBodyMatrix);
    Scene_MarkDirty(car->secondaryNode);
  }
  Math_BlendMatrix(&d.bodyMatrix, &a.bodyMatrix, &b.bodyMatrix, f, f, f, 1);
  if (car->primaryNode) {
    CopyMatrix(car->primaryNode->localMatrix, d.bodyMatrix);
    Scene_MarkDirty(car->primaryNode);
  }
  const int type = r.modelType;
  const char letter = r.detailLetter;
  for (int k = 0; k < 4; ++k) {
    const CarWheelPose& wa = a.wheels[k];
    const CarWheelPose& wb = b.wheels[k];
    CarWheelPose& w = d.wheels[k];
    w.position = FxVector{Lerp(wa.position.x, wb.position.x, f), Lerp(wa.position.y, wb.position.y, f),
                          Lerp(wa.position.z, wb.position.z, f)};
    w.tilt = Lerp(wa.tilt, wb.tilt, f);
    w.steer = Lerp(wa.steer, wb.steer, f);
    w.spin = Lerp(wa.spin, wb.spin, f);
    FxMatrix& m = gaCarWheelMatrices[c][k];
    Render_BuildWheelMatrix(&m, &w, k);
    if (GameInfo_IsBonusActive(6)) {
      // Only the three axis rows grow, by 2.5; the wheel's position in row 3 stays put.
      for (int r = 0; r < 3; ++r) Math_SetMatrixRow(&m, r, Math_ScaleVector(Math_MatrixRow(m, r), kBonusWheelScale));
    } else if (NarrowCondition(car, type) && letter != 'A') {
      // Changes the stored matrix itself, so the wheel node, the extra wheel and the later
      // per-view placement all get the narrowed wheel.
      Math_SetMatrixRow(&m, 2, Math_ScaleVector(Math_MatrixRow(m, 2), kNarrow));
    }
    if (SceneNode* node = car->wheelNodes[k]) {
      CopyMatrix(node->localMatrix, m);
      Scene_MarkDirty(node);
    }
    if (SceneNode* extra = car->extraModelWheels[k]) {
      CopyMatrix(extra->localMatrix, m);
      // With letter A the stored matrix and the wheel node keep full width, and only the extra
      // model's wheel is narrowed, through a copy.
      if (NarrowCondition(car, type) && letter == 'A') {
        FxMatrix narrowed = m;
        Math_SetMatrixRow(&narrowed, 2, Math_ScaleVector(Math_MatrixRow(m, 2), kNarrow));
        CopyMatrix(extra->localMatrix, narrowed);
      }
      Scene_MarkDirty(extra);
    }
  }
  FxVector n{Lerp(a.groundNormal.x, b.groundNormal.x, f), Lerp(a.groundNormal.y, b.groundNormal.y, f),
             Lerp(a.groundNormal.z, b.groundNormal.z, f)};
  // A blend of two unit vectors is shorter than 1.0 when they differ, so its length is restored.
  Math_NormalizeVector(&d.groundNormal, &n);
  for (int k = 0; k < 4; ++k) d.groundHeights[k] = Lerp(a.groundHeights[k], b.groundHeights[k], f);
  FxVector centre = Math_MatrixRow(d.bodyMatrix, 3);
  // The corners come from the blended body pose, before any shift toward a camera, and so hold for
  // every view.
  Render_BoxCorners(gaCarBoxCorners[c], &centre, &d.bodyMatrix, car->halfExtents);
}

const RenderCar* PoseCar(int c) { return ValidCar(c) ? Render_GetPresentCar(c) : nullptr; }

}  // namespace

int32_t Render_CarRideOffset(int carClass, int modelType) {
  int32_t d = carClass >= 0 && carClass < kClasses ? kClassOffset[carClass] : 0;
  if (modelType != carClass && modelType >= 0 && modelType < kClasses) d += kTypeCorrection[modelType];
  return d;
}

void Render_BoxCorners(FxVector out[8], const FxVector* centre, const FxMatrix* m, const int32_t h[3]) {
  const FxVector x = Math_ScaleVector(Math_MatrixRow(*m, 0), h[0]), y = Math_ScaleVector(Math_MatrixRow(*m, 1), h[1]),
                 z = Math_ScaleVector(Math_MatrixRow(*m, 2), h[2]);
  for (int i = 0; i < 8; ++i) {
    // Bit 1 of the index flips x, bit 0 flips z, and the upper half has +y. Corner 5 is therefore
    // +x, +y, -z.
    const int sx = (i & 2) ? -1 : 1, sy = i < 4 ? -1 : 1, sz = (i & 1) ? -1 : 1;
    out[i] = FxVector{centre->x + sx * x.x + sy * y.x + sz * z.x, centre->y + sx * x.y + sy * y.y + sz * z.y,
                      centre->z + sx * x.z + sy * y.z + sz * z.z};
  }
}

// Wheels 1 and 3 reuse the shape of the other side, turned by half a turn. Tilt and spin change
// sign for them because the half turn reverses those axes.
void Render_BuildWheelMatrix(FxMatrix* out, const CarWheelPose* w, int k) {
  const bool mirrored = k == 1 || k == 3;
  const int32_t tilt = mirrored ? -w->tilt : w->tilt;
  // A steer of 10 degrees becomes 190 on a mirrored wheel; sums past a full turn are wrapped by
  // ToSteps.
  const int32_t steer = mirrored ? Math_FxAdd(w->steer, kHalfTurn) : w->steer;
  const int32_t spin = mirrored ? -w->spin : w->spin;
  FxMatrix3 o{{kFxOne, 0, 0, 0, kFxOne, 0, 0, 0, kFxOne}};
  Math_RotateAboutOwnAxes(&o, ToSteps(tilt), ToSteps(steer), ToSteps(spin));
  // The two sides lean opposite ways.
  const int32_t c = gaSineTable[(kCamberSteps + 1024) & 4095];
  const int32_t s = mirrored ? gaSineTable[kCamberSteps] : -gaSineTable[kCamberSteps];
  // Working on columns 1 and 2 applies the lean in the car's axes, after the wheel's own rotation,
  // so the lean does not go round with the spin.
  for (int r = 0; r < 3; ++r) {
    int32_t* row = &o.m[3 * r];
    const int32_t y = Math_FxMul(c, row[1]) - Math_FxMul(s, row[2]);
    const int32_t z = Math_FxMul(c, row[2]) + Math_FxMul(s, y);
    row[1] = y;
    row[2] = z;
  }
  Math_SetIdentity(out);
  // Copies three values a row, leaving the fourth column as the identity set it.
  for (int r = 0; r < 3; ++r) std::memcpy(&out->m[4 * r], &o.m[3 * r], 12);
  Math_SetMatrixRow(out, 3, w->position);
}

// Meant to run once per fixed step with each car listed once: a repeated car would shift twice and
// lose its older pose. The shift happens in the first loop, so the second must follow it to write
// the wheels into the new current pose.
void Render_CaptureCarPoses(const int16_t* list, int count) {
  for (int i = 0; list && i < count; ++i) {
    const int c = list[i];
    const RenderCar* car = PoseCar(c);
    if (!car) continue;
    gaCarPosePrevious[c] = gaCarPoseCurrent[c];
    CapturePose(*car, gaCarPoseCurrent[c]);
  }
  for (int i = 0; list && i < count; ++i) {
    const int c = list[i];
    if (const RenderCar* car = PoseCar(c)) CaptureWheels(*car, gaCarPoseCurrent[c]);
  }
}

// Can run any number of times between two captures, since it only reads the captured poses apart
// from serving snap requests.
void Render_InterpolateCars() {
  const int16_t* list = gsRenderCars.active;
  const int count = gsRenderCars.activeCount;
  for (int i = count - 1; list && i >= 0; --i) {
    const int c = list[i];
    if (const RenderCar* car = PoseCar(c)) InterpolateCar(c, *car);
  }
  Render_SetWheelSpinTextures();
}

void Render_SetWheelSpinTextures() {
  // Rows: the player's wheel look 1, 2, 3 and any other; columns: slow, fast.
  static constexpr int32_t kVariant[4][2] = {{3, 4}, {5, 7}, {8, 9}, {0, 6}};
  const int16_t* list = gsRenderCars.active;
  for (int i = 0; list && i < gsRenderCars.activeCount; ++i) {
    const int c = list[i];
    const RenderCar* car = Render_GetPresentCar(c);
    if (!car) continue;
    const ProfileStats* stats = PlayerSlot_GetStats(c + Session_GetTurnPlayer());
    for (int w = 0; w < 4; ++w) {
      const int32_t look = stats ? stats->values[w] : 0;
      // Look 2 with the wheel's fast bit set selects row 1, column 1, which is variant 7. Missing
      // stats or a look outside 1 to 3 use the last row, 0 or 6.
      const int row = look >= 1 && look <= 3 ? look - 1 : 3;
      const int32_t variant = kVariant[row][(car->wheelSpinFast >> w) & 1];
      for (SceneNode* node : {car->wheelNodes[w], car->extraModelWheels[w]}) {
        if (node && node->type == kSceneNodeMesh && node->payload)
          Model_SetFaceTexture(static_cast<Mesh*>(node->payload), 1, variant);
      }
    }
  }
}

// Seeds all three poses from the matrices the nodes hold now, so the nodes must be positioned
// first. Interpolating before the next capture then leaves the bodies in place. Wheel poses start
// at zero, and a missing node leaves its matrix as identity.
void Render_ResetCarPoses() {
  const int16_t* list = gsRenderCars.active;
  const int count = gsRenderCars.activeCount;
  for (int i = 0; list && i < count; ++i) {
    const int c = list[i];
    const RenderCar* r = PoseCar(c);
    if (!r) continue;
    const RenderCar* car = r;
    CarRenderPose& p = gaCarPosePrevious[c];
    p = CarRenderPose{};
    Math_SetIdentity(&p.bodyMatrix);
    Math_SetIdentity(&p.drawnBodyMatrix);
    if (car->primaryNode) std::memcpy(p.bodyMatrix.m, car->primaryNode->localMatrix, sizeof p.bodyMatrix.m);
    if (car->secondaryNode) std::memcpy(p.drawnBodyMatrix.m, car->secondaryNode->localMatrix, sizeof p.bodyMatrix.m);
    // Straight up, because a zero normal would have no direction to normalize.
    p.groundNormal = FxVector{0, kFxOne, 0};
    gaCarPoseCurrent[c] = gaCarPoseDrawn[c] = p;
    FxVector centre = Math_MatrixRow(p.bodyMatrix, 3);
    Render_BoxCorners(gaCarBoxCorners[c], &centre, &p.bodyMatrix, car->halfExtents);
  }
}

void Render_RequestPoseSnapRange(int first, int count) {
  // Each index is checked on its own, so a range reaching past the pose arrays still marks its
  // valid part.
  for (int i = first; i < first + count; ++i) Render_RequestPoseSnap(i);
}

void Render_ClearWheelSpin(int first, int count) {
  if (first < 0 || count <= 0) return;
  gsRenderImports.clearWheelSpin(first, count);
}

void Render_RequestPoseSnap(int car) {
  if (ValidCar(car)) gaCarPoseSnap[car] = 1;
}

// These three return pointers into the live arrays, whose contents change with the next
// interpolation or reset. Null means an index out of range; whether the car is present is not
// checked.
const CarRenderPose* Render_GetDrawnPose(int car) { return ValidCar(car) ? &gaCarPoseDrawn[car] : nullptr; }
const FxMatrix* Render_GetWheelMatrices(int car) { return ValidCar(car) ? gaCarWheelMatrices[car] : nullptr; }
const FxVector* Render_GetCarBoxCorners(int car) { return ValidCar(car) ? gaCarBoxCorners[car] : nullptr; }
