// The cars prepared for one view: which of them get the near model, where their nodes
// stand for this camera, and the camera-dependent offset of parts 14 and 15.
#include <cmath>
#include <cstring>

#include "core/gameinfo.h"
#include "core/session.h"
#include "gfx/device/device.h"
#include "render/camera_internal.h"
#include "render/car_draw_internal.h"
#include "render/scene_internal.h"

namespace {

constexpr int32_t kNearBox = 150 * kFxOne;
constexpr int32_t kFar = 2143027200;  // 32700.0
// Compared with squared distances, so 3600.0 means 60.0 units from the camera.
constexpr int32_t kChooseLimit = 3600 * kFxOne;
constexpr int64_t kPullFrom = 2 * kFxOne;
constexpr int32_t kPull = kFxOne * 3 / 2;

FxVector Translation(const int32_t m[16]) { return FxVector{m[12], m[13], m[14]}; }

// Rounded to the nearest raw unit: the 2.0 limit is met exactly.
int64_t ExactLength(const FxVector& v) {
  const double x = v.x, y = v.y, z = v.z;
  return std::llround(std::sqrt(x * x + y * y + z * z));
}

SceneNode* ViewCamera(int view) { return view >= 0 && view < kCamViews ? gaCameraViews[view].cameraNode : nullptr; }

int ActiveCars(const int16_t** list) {
  *list = gsRenderCars.active;
  return gsRenderCars.activeCount;
}

const RenderCar* DrawnCar(int c) { return c < kCarPoseCars ? Render_GetPresentCar(c) : nullptr; }

// The choice goes back in the car's record, where the car's detail pass reads it.
void SetNearDetail(int c, int far) {
  // The argument is the inverse of the stored flag: far = 0 stores nearDetail = 1.
  if (c >= 0 && c < kRenderCars) gsRenderCars.cars[c].nearDetail = far ? 0 : 1;
}

// The squared distance when every coordinate difference is within 150.0, else far.
int32_t DistanceOf(const RenderCar* car, const FxVector& cam) {
  // Differences of 30.0, 40.0 and 0 give 900.0 + 1600.0 = 2500.0. The sum needs 64 bits: 150.0 on
  // two axes already makes 45000.0, more than a 16.16 value holds, so it is capped at kFar before
  // the cast.
  if (!car->primaryNode) return kFar;
  const FxVector p = Translation(car->primaryNode->localMatrix);
  const int64_t d[3] = {static_cast<int64_t>(p.x) - cam.x, static_cast<int64_t>(p.y) - cam.y,
                        static_cast<int64_t>(p.z) - cam.z};
  int64_t sum = 0;
  for (int64_t v : d) {
    if (v > kNearBox || v < -kNearBox) return kFar;
    sum += (v * v) >> 16;
  }
  return sum > kFar ? kFar : static_cast<int32_t>(sum);
}

// Estimates the car's size on screen by projecting its centre and a point one bounding radius
// above it along the camera's up axis. It uses the projection currently held in gsDeviceResources,
// so that has to be the one of the view being tested.
bool OnScreen(const RenderCar* car, const SceneNode* camera, const ViewRect* rect) {
  if (!car->primaryNode || !gpDisplaySettings || !rect) return false;
  const int32_t width = gpDisplaySettings->width, height = gpDisplaySettings->height;
  if (width <= 0 || height <= 0) return false;
  FxMatrix cam, projection;
  std::memcpy(cam.m, camera->localMatrix, sizeof cam.m);
  for (int i = 0; i < 16; ++i) projection.m[i] = gsDeviceResources.projectionFx[i];
  const FxVector p = Translation(car->primaryNode->localMatrix);
  FxVector up{cam.m[4], cam.m[5], cam.m[6]};
  Math_NormalizeVector(&up, &up);
  const FxVector top{p.x + Math_FxMul(up.x, car->boundingRadius), p.y + Math_FxMul(up.y, car->boundingRadius),
                     p.z + Math_FxMul(up.z, car->boundingRadius)};
  int32_t a[2], b[2];
  Math_ProjectPointFrom(a, &p, &cam, &projection, width, height);
  Math_ProjectPointFrom(b, &top, &cam, &projection, width, height);
  constexpr int32_t kBehind = static_cast<int32_t>(0xFF9C0000u);
  // Both coordinates at -100.0 mark a point without a usable projection, and either point in that
  // state rules the car out.
  if ((a[0] == kBehind && a[1] == kBehind) || (b[0] == kBehind && b[1] == kBehind)) return false;
  const double px = a[0] >> 16, py = a[1] >> 16;
  // The pixel distance is measured on a 640 x 480 scale so that one radius serves both axes. On a
  // 1280 x 960 display, 100 pixels of height become 50, r is 37.5, and the margin comes back as 75
  // pixels each way.
  const double dx = (px - (b[0] >> 16)) * 640.0 / width, dy = (py - (b[1] >> 16)) * 480.0 / height;
  double r = 0.0;
  {
    FxVector d{static_cast<int32_t>(dx * 65536), static_cast<int32_t>(dy * 65536), 0};
    r = 0.75 * Math_VectorLength(&d) / 65536.0;
  }
  const double qx = r * width / 640.0, qy = r * height / 480.0;
  return px >= rect->x - qx && px <= rect->x + rect->width + qx && py >= rect->y - qy &&
         py <= rect->y + rect->height + qy;
}

// Only the 3 x 3 part is scaled. The position is written as given and the fourth column of dst
// keeps its values.
void ScaleRows(int32_t dst[16], const FxMatrix& src, int32_t g, const FxVector& t) {
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) dst[4 * r + k] = Math_FxMul(src.m[4 * r + k], g);
  dst[12] = t.x;
  dst[13] = t.y;
  dst[14] = t.z;
}

// The part is rebuilt from its base matrix on each call, so scales do not accumulate from frame to
// frame. u is in the parent's coordinates, and the base translation is replaced rather than added
// to.
void OffsetPart(SceneNode* part, const FxVector& u, int32_t along, int32_t scale) {
  for (int i = 0; i < 12; ++i) part->localMatrix[i] = Math_FxMul(part->baseMatrix[i], scale);
  part->localMatrix[12] = Math_FxMul(u.x, along);
  part->localMatrix[13] = Math_FxMul(u.y, along);
  part->localMatrix[14] = Math_FxMul(u.z, along);
  part->copyParentWorld = 0;
  Scene_MarkDirty(part);
}

}  // namespace

// Ranks the listed cars by distance to this view's camera and gives the near model to a few of
// them. High detail gives it to every listed car and an arcade split screen to cars 0 and 1, both
// without measuring anything. Outside arcade races and modes 8 to 12 the flags stay as they were.
void Render_SelectCarDetail(int view, const ViewRect* rect) {
  const int16_t* list = nullptr;
  const int count = ActiveCars(&list);
  if (!list) return;
  if (Car_UseHighDetail()) {
    for (int i = 0; i < count; ++i) SetNearDetail(list[i], 0);
    return;
  }
  if (Session_IsArcadeRace() && Session_IsSplitScreenRace()) {
    SetNearDetail(0, 0);
    SetNearDetail(1, 0);
    return;
  }
  const int mode = GameInfo_GetGameMode();
  if (!Session_IsArcadeRace() && (mode < 8 || mode > 12)) return;
  SceneNode* camera = ViewCamera(view);
  if (!camera) return;
  const FxVector cam = Translation(camera->localMatrix);
  int32_t distance[kCarPoseCars]{};
  bool chosen[kCarPoseCars]{};
  for (int i = 0; i < count && i < kCarPoseCars; ++i) {
    const RenderCar* car = DrawnCar(list[i]);
    distance[i] = car ? DistanceOf(car, cam) : kFar;
    // The first listed car skips the screen test and keeps its real distance.
    if (i > 0 && car && !OnScreen(car, camera, rect)) distance[i] = kFar;
  }
  for (int pass = 0; pass < 3; ++pass) {
    int best = -1;
    for (int i = 0; i < count && i < kCarPoseCars; ++i) {
      if (chosen[i]) continue;
      // Car 0 is taken whatever its distance, and it uses up a pass when it heads the list. With
      // cars 0, 3, 5, 2 and squared distances of 400.0, 5000.0 and 900.0 for the last three, the
      // passes choose 0, 3 and 2.
      if (list[i] == 0) {
        chosen[i] = true;
        break;
      }
      if (best < 0 || distance[i] < distance[best]) best = i;
    }
    if (best >= 0) {
      // The best remaining car is already too far, so further passes could find nothing closer.
      if (distance[best] > kChooseLimit) break;
      chosen[best] = true;
    }
  }
  for (int i = 0; i < count && i < kCarPoseCars; ++i) SetNearDetail(list[i], chosen[i] ? 0 : 1);
}

// Starts from the blended poses and not from the nodes, so a second view does not add its shift to
// the first one's. Render_InterpolateCars has to have filled gaCarPoseDrawn and the wheel matrices
// for this frame.
void Render_PlaceCarsForView(int view) {
  SceneNode* camera = ViewCamera(view);
  if (!camera) return;
  const FxVector cam = Translation(camera->localMatrix);
  const int16_t* list = nullptr;
  const int count = ActiveCars(&list);
  for (int i = count - 1; list && i >= 0; --i) {
    const int c = list[i];
    const RenderCar* car = DrawnCar(c);
    if (!car) continue;
    const CarRenderPose& pose = gaCarPoseDrawn[c];
    const FxVector p = Translation(pose.bodyMatrix.m);
    for (int k = 0; k < 4; ++k) {
      if (SceneNode* wheel = car->wheelNodes[k]) {
        std::memcpy(wheel->localMatrix, gaCarWheelMatrices[c][k].m, sizeof wheel->localMatrix);
        Scene_MarkDirty(wheel);
      }
    }
    const FxVector d{Math_FxSub(cam.x, p.x), Math_FxSub(cam.y, p.y), Math_FxSub(cam.z, p.z)};
    const int64_t l = ExactLength(d);
    SceneNode* nodes[2] = {car->primaryNode, car->secondaryNode};
    const FxMatrix* poses[2] = {&pose.bodyMatrix, &pose.drawnBodyMatrix};
    for (int n = 0; n < 2; ++n) {
      if (!nodes[n]) continue;
      // At 10.0 from the camera step is 0.15: the car moves 1.5 closer and shrinks to 0.85, which
      // matches the new distance of 8.5. Because l exceeds 2.0, step stays below 0.75 and the
      // scale cannot reach zero. Both nodes then share the body pose's position, while the other
      // branch keeps each pose's own.
      if (l > kPullFrom) {
        // Drawn 1.5 nearer the camera at the same apparent size.
        const auto step = static_cast<int32_t>((static_cast<int64_t>(kPull) << 16) / l);
        const FxVector moved{p.x + Math_FxMul(d.x, step), p.y + Math_FxMul(d.y, step), p.z + Math_FxMul(d.z, step)};
        ScaleRows(nodes[n]->localMatrix, *poses[n], kFxOne - step, moved);
      } else {
        std::memcpy(nodes[n]->localMatrix, poses[n]->m, sizeof poses[n]->m);
      }
      Scene_MarkDirty(nodes[n]);
    }
  }
}

// Reads the secondary node's matrix as it stands, so the cars must already be placed for the same
// view.
void Render_OffsetCarPartsForView(int view) {
  SceneNode* camera = ViewCamera(view);
  if (!camera) return;
  const FxVector cam = Translation(camera->localMatrix);
  const int16_t* list = nullptr;
  const int count = ActiveCars(&list);
  for (int i = count - 1; list && i >= 0; --i) {
    const RenderCar* car = DrawnCar(list[i]);
    if (!car || !car->secondaryNode || (!car->secondaryChild14 && !car->secondaryChild15)) continue;
    const FxVector t = Translation(car->secondaryNode->localMatrix);
    FxVector d{Math_FxSub(t.x, cam.x), Math_FxSub(t.y, cam.y), Math_FxSub(t.z, cam.z)};
    const int32_t big = 128 * kFxOne;
    int64_t l;
    // Long vectors are measured at 1/128 size to keep the squares in range, at the cost of some
    // precision.
    if (d.x > big || d.x < -big || d.y > big || d.y < -big || d.z > big || d.z < -big) {
      FxVector small{d.x / 128, d.y / 128, d.z / 128};
      l = 128 * static_cast<int64_t>(Math_VectorLength(&small));
    } else {
      l = Math_VectorLength(&d);
    }
    // Also keeps the divisions by l below from dividing by zero.
    if (l <= 0) continue;
    FxVector unit, u;
    Math_NormalizeVector(&unit, &d);
    FxMatrix frame;
    std::memcpy(frame.m, car->secondaryNode->localMatrix, sizeof frame.m);
    Math_UnrotateVector(&u, &unit, &frame);
    // u points away from the camera, so part 15 moves back by 0.1 and part 14 forward by 0.5, each
    // rescaled to look the same size. At 10.0 the scales are about 1.01 and 0.95.
    if (car->secondaryChild15)
      OffsetPart(car->secondaryChild15, u, 6553, kFxOne + static_cast<int32_t>((int64_t{6553} << 16) / l));
    if (car->secondaryChild14)
      OffsetPart(car->secondaryChild14, u, -kFxOne / 2, kFxOne - static_cast<int32_t>((int64_t{kFxOne / 2} << 16) / l));
  }
}
