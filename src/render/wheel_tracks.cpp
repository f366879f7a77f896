// Where each wheel of the first eight cars touches the ground, and a track point that
// follows it in horizontal steps of at least 0.1; a jump of more than 1.3 re-anchors the
// track at the next call instead of making one long step. Skid marks, dust and spray read it.
#include <cstring>

#include "render/imports.h"
#include "render/render.h"

WheelTrack gaWheelTracks[8][4];
int32_t gaWheelsOnGround[8];
FxVector gaWheelGroundPointsPrev[8][4];

namespace {
uint8_t gaWheelPointsKept[8];  // 1 once the car's wheels have a point of the frame before
constexpr uint32_t kJump = 85197;    // 1.3 rounded up
constexpr uint32_t kStep = 6554;     // 0.1 rounded up
constexpr int32_t kContactDrop = 22937;  // 0.35
constexpr int32_t kFullLight = 65280;

int64_t Square(int32_t v) { return (static_cast<int64_t>(v) * v) >> 16; }
}  // namespace

void Wheel_ClearTracks() {
  std::memset(gaWheelTracks, 0, sizeof gaWheelTracks);
  std::memset(gaWheelGroundPointsPrev, 0, sizeof gaWheelGroundPointsPrev);
  std::memset(gaWheelPointsKept, 0, sizeof gaWheelPointsKept);
  std::memset(gaWheelsOnGround, 0, sizeof gaWheelsOnGround);
  for (auto& car : gaWheelTracks)
    for (WheelTrack& e : car) e.restartTrack = 1;
}

void Wheel_UpdateTracks(int c) {
  if (c < 0 || c > 7) return;
  gaWheelsOnGround[c] = 0;
  const RenderCar* car = Render_GetPresentCar(c);
  if (!car) return;
  FxMatrix body;
  Math_SetIdentity(&body);
  if (car->flags & kRenderCarMatrices) std::memcpy(body.m, car->frameMatrix, sizeof body.m);
  for (int w = 0; w < 4; ++w) {
    WheelTrack& e = gaWheelTracks[c][w];
    if (e.restartTrack) {
      e.trackPoint = e.contactPoint;
      e.restartTrack = 0;
    } else {
      const int32_t dx = Math_FxSub(e.trackPoint.x, e.contactPoint.x);
      const int32_t dz = Math_FxSub(e.trackPoint.z, e.contactPoint.z);
      // The sum wraps to 32 bits as the table root takes it.
      const auto s = static_cast<uint32_t>(Square(dx) + Square(dz));
      if (s != 0) {
        const uint32_t d = Math_TableSqrt(s);
        if (d >= kJump) {
          e.trackPoint = e.contactPoint;
          e.trackStep = FxVector{0, 0, 0};
          e.restartTrack = 1;
        } else if (d >= kStep) {
          e.trackPoint = e.contactPoint;
          e.trackStep = FxVector{dx, 0, dz};
        }
      }
    }
    e.lastSurfaceId = car->pointSurfaceIds[w];
    if (car->wheelOnGround[w] == 1) {
      ++e.groundFrames;
      ++gaWheelsOnGround[c];
    } else {
      e.groundFrames = 0;
    }
    const FxVector mount{car->wheelMounts[w][0], Math_FxSub(car->wheelMounts[w][1], kContactDrop),
                         car->wheelMounts[w][2]};
    FxVector turned;
    Math_RotateVector(&turned, &mount, &body);
    e.contactPoint = FxVector{Math_FxAdd(turned.x, car->position[0]), Math_FxAdd(turned.y, car->position[1]),
                              Math_FxAdd(turned.z, car->position[2])};
    int32_t dark = kFullLight - car->terrainLight;
    if (car->terrainLight > kFullLight) dark = 0;
    if (car->terrainLight < 0 || dark > kFullLight) dark = kFullLight;
    e.groundDarkness = static_cast<uint8_t>(dark >> 8);
  }
}

void Shadow_TrackWheels(int c) {
  if (c < 0 || c > 7) return;
  for (int w = 0; w < 4; ++w) gaWheelGroundPointsPrev[c][w] = gaWheelTracks[c][w].contactPoint;
  Wheel_UpdateTracks(c);
  // A cleared track has no point of its own yet: its first frame counts as no movement.
  if (!gaWheelPointsKept[c]) {
    for (int w = 0; w < 4; ++w) gaWheelGroundPointsPrev[c][w] = gaWheelTracks[c][w].contactPoint;
    gaWheelPointsKept[c] = 1;
  }
}
