// Body panels drawn as thin 3D lines in each view: an attached panel bends in five
// segments the way its step leaned it, a loose one is a straight line on the ground.
// Lines fade from 10 units off and are not drawn beyond 50.
#include <algorithm>
#include <cstdlib>

#include "car/car.h"
#include "car/car_records.h"
#include "core/fxmath.h"
#include "fx/fx.h"
#include "render/render.h"

int32_t gaFxShade[3] = {kFxOne, kFxOne, kFxOne};
CarState* gpFxCar = nullptr;

namespace {

constexpr int32_t kFadeStart = 10 * kFxOne;
constexpr int32_t kDrawnWithin = 50 * kFxOne;
constexpr int32_t kFadePerUnit = 1638;        // 0.025
constexpr int32_t kSegmentStep = 13107;       // 0.2 along the line per segment

FxVector Vec(const int32_t v[3]) { return {v[0], v[1], v[2]}; }
FxVector Add(const FxVector& a, const FxVector& b) {
  return {Math_FxAdd(a.x, b.x), Math_FxAdd(a.y, b.y), Math_FxAdd(a.z, b.z)};
}
FxVector Sub(const FxVector& a, const FxVector& b) {
  return {Math_FxSub(a.x, b.x), Math_FxSub(a.y, b.y), Math_FxSub(a.z, b.z)};
}
FxVector Scale(const FxVector& v, int32_t s) { return {Math_FxMul(v.x, s), Math_FxMul(v.y, s), Math_FxMul(v.z, s)}; }
FxVector Unit(const FxVector& v) {
  FxVector out;
  Math_NormalizeVector(&out, &v);
  return out;
}

// The alpha faded by the distance from the camera; false when the point is past 50.
bool Fade(const FxVector& point, const FxVector& camera, uint8_t* alpha) {
  const FxVector d = Sub(point, camera);
  if (std::abs(d.x) > kDrawnWithin || std::abs(d.y) > kDrawnWithin || std::abs(d.z) > kDrawnWithin) return false;
  const int64_t squared = int64_t{Math_FxMul(d.x, d.x)} + Math_FxMul(d.y, d.y) + Math_FxMul(d.z, d.z);
  if (squared == 0) return true;
  const int32_t length = Math_VectorLength(&d);
  if (length > kDrawnWithin) return false;
  if (length > kFadeStart) {
    const int32_t f = Math_FxSub(kFxOne, Math_FxMul(Math_FxSub(length, kFadeStart), kFadePerUnit));
    *alpha = static_cast<uint8_t>((int64_t{*alpha} * std::clamp(f, 0, kFxOne)) >> 16);
  }
  return true;
}

// Moved toward the camera by at most 1.0, so a line on the ground is not buried in it.
FxVector TowardCamera(const FxVector& p, const FxVector& camera) {
  FxVector d = Sub(camera, p);
  if (Math_VectorLength(&d) > kFxOne) d = Unit(d);
  return Add(p, d);
}

// The unit vector of v, or `fallback` when the axis has no part along `axis`.
FxVector BendAxis(int32_t along, const FxVector& v, const FxVector& fallback) { return along != 0 ? Unit(v) : fallback; }

// The body node in this frame's view: the drawn body when the view shows it, else the
// car's main node.
const SceneNode* DrawnBody(const CarState* car) {
  const SceneNode* drawn = car->secondaryNode;
  return drawn && drawn->viewMask != 0 ? drawn : car->primaryNode;
}

}  // namespace

void Fx_DrawBodyPanel(int panel, const FxVector* camera, int visible) {
  CarState* car = gpFxCar;
  BodyPanelLine line{};
  if (!car || !camera || !BodyPanel_GetLine(car->slot, panel, &line)) return;
  uint8_t colour[4];
  for (int c = 0; c < 3; ++c) colour[c] = static_cast<uint8_t>((int64_t{line.colour[c]} * gaFxShade[c]) >> 16);
  colour[3] = line.colour[3];
  if (line.lost) {
    const FxVector first = Vec(line.lean);
    if (!Fade(first, *camera, &colour[3])) return;
    const FxVector a = TowardCamera(first, *camera), b = TowardCamera(Vec(line.groundEnd), *camera);
    Render_QueueLine3D(&a, &b, colour, colour);
    return;
  }
  if (!visible) return;
  // The body as this view draws it (between the last two steps, and nearer the camera at
  // the same size), not the simulation's pose: the line must stay on the body it shows.
  const SceneNode* body = DrawnBody(car);
  if (!body) return;
  const auto* m = reinterpret_cast<const FxMatrix*>(body->worldMatrix);
  const FxVector local = Vec(line.base);
  FxVector base;
  Math_TransformPoint(&base, &local, m);
  if (!Fade(base, *camera, &colour[3])) return;
  const int32_t dt = gsSimConstants.stepDt;
  const FxVector lean{Math_FxMul(line.drawnLean[0], dt), line.drawnLean[1], Math_FxMul(line.drawnLean[2], dt)};
  const FxVector u = Unit(lean);
  const FxVector axis = Vec(line.axis);
  FxVector straight;
  Math_RotateVector(&straight, &axis, m);
  const auto share = static_cast<int32_t>((int64_t{line.length} * 858980352LL) >> 32);
  straight = Scale(straight, Math_FxMul(u.y, share));
  const FxVector e1 = BendAxis(axis.x, {Math_FxSub(kFxOne, Math_FxMul(axis.x, axis.x)), -Math_FxMul(axis.x, axis.y),
                                        -Math_FxMul(axis.x, axis.z)},
                               {kFxOne, 0, 0});
  const FxVector e2 = BendAxis(axis.z, {-Math_FxMul(axis.x, axis.z), -Math_FxMul(axis.y, axis.z),
                                        Math_FxSub(kFxOne, Math_FxMul(axis.z, axis.z))},
                               {0, 0, kFxOne});
  const FxVector bendModel = Scale(Add(Scale(e1, u.x), Scale(e2, u.z)), line.length);
  FxVector bend;
  Math_RotateVector(&bend, &bendModel, m);
  FxVector from = base;
  for (int k = 1; k <= 5; ++k) {
    const int32_t t = kSegmentStep * k;
    const FxVector to = Add(Add(base, Scale(bend, Math_FxMul(t, t))), Scale(straight, k * kFxOne));
    Render_QueueLine3D(&from, &to, colour, colour);
    from = to;
  }
}

void Fx_DrawCarBodyPanels(const int16_t* list, int count, int view) {
  SceneNode* cameraNode = Cam_GetViewCamera(view);
  if (!list || !cameraNode) return;
  const FxVector camera{cameraNode->worldMatrix[12], cameraNode->worldMatrix[13], cameraNode->worldMatrix[14]};
  const int leftOut = Cam_IsTvCameraInRange(view) || Cam_GetMode(view) == 10 ? Cam_GetTargetCar(view) : -1;
  const uint32_t bit = view >= 0 && view < 8 ? 1u << view : 0u;
  for (int i = count - 1; i >= 0; --i) {
    const int index = list[i];
    CarState* car = Car_Get(index);
    if (!car || index == leftOut || car->isGhost) continue;
    if (view >= 0 && view < 2 && car->hiddenFromView[view]) continue;
    uint8_t shade[4];
    Scene_ShadeColour(shade, car->terrainLight);
    for (int c = 0; c < 3; ++c) gaFxShade[c] = std::min(shade[c] * 262, kFxOne);
    gpFxCar = car;
    const SceneNode* body = DrawnBody(car);
    const uint8_t mask = body ? body->viewMask : 0;
    // Detail 7: the car's model is not drawn in this view.
    const int visible = (mask & bit) != 0 && Car_GetRenderType(index, view) != 7;
    for (int k = BodyPanel_GetCount(car->slot) - 1; k >= 0; --k) Fx_DrawBodyPanel(k, &camera, visible);
  }
  gpFxCar = nullptr;
}
