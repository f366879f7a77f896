// Camera slots, switching and blending, chase and mounted cameras on a scripted car.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "top/game.h"
#include "car/car.h"
#include "core/cleanup.h"
#include "core/fxmath.h"
#include "core/session.h"
#include "core/session.h"
#include "fixtures/fixtures.h"
#include "render/camera_internal.h"
#include "render/scene_internal.h"
#include "support/support.h"

namespace {

constexpr int32_t kOne = kFxOne;

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Math_BuildTables();
    depth_ = Cleanup_GetDepth();
    gsSimConstants.stepDt = kOne;
    Render_SetStepLength(kOne);
    Session_SetLocalRacerCount(1);
    Session_ResetTurnPlayer();
    PlayerSlot_ResetCamera(0);  // the built-in chase set-up
    Render_SetCars(2);
    for (int i = 0; i < 2; ++i) {
      RenderCar& car = gsRenderCars.cars[i];
      car.flags = kRenderCarPresent | kRenderCarMatrices;
      FxMatrix identity;
      Math_SetIdentity(&identity);
      SetMatrices(i, identity);
      car.cameraSurfaceRate = kOne;
    }
    Trackside_Load(nullptr, 0, nullptr);
    Cam_Init();
    // Mount kind 1 at (0, 0.5, 1.0), kind 2 at (0, 0.75, -2.0) in the camera's frame.
    std::memset(mounts_, 0, sizeof mounts_);
    PutMount(1, {0, kOne / 2, kOne});
    PutMount(2, {0, 3 * kOne / 4, -2 * kOne});
    gaMountOffsets[0] = mounts_;
  }
  void TearDown() override {
    Cleanup_Unwind(depth_);
    Render_SetCars(0);
    Scene_ResetGraph();
    Session_SetLocalRacerCount(0);
  }
  void PutMount(int kind, FxVector v) {
    const int32_t values[3] = {v.x, v.y, v.z};
    for (int k = 0; k < 3; ++k)
      for (int b = 0; b < 4; ++b)
        mounts_[kind * 12 + k * 4 + b] = static_cast<uint8_t>(static_cast<uint32_t>(values[k]) >> (8 * b));
  }
  // The car at (x, y, z) heading `yaw` steps from +x towards -z (a turn about y).
  void PlaceCar(int32_t x, int32_t y, int32_t z, int yaw) {
    FxMatrix m;
    Math_SetIdentity(&m);
    const int32_t c = gaSineTable[(yaw + 1024) & 4095], s = gaSineTable[yaw & 4095];
    Math_SetMatrixRow(&m, 0, FxVector{c, 0, -s});
    Math_SetMatrixRow(&m, 2, FxVector{s, 0, c});
    Math_SetMatrixRow(&m, 3, FxVector{x, y, z});
    SetMatrices(0, m);
  }
  static void SetMatrices(int car, const FxMatrix& m) {
    std::memcpy(gsRenderCars.cars[car].frameMatrix, m.m, sizeof m.m);
    std::memcpy(gsRenderCars.cars[car].drawnBodyMatrix, m.m, sizeof m.m);
  }
  static const CameraSlot& Current() { return gaCameraViews[0].current; }
  static FxVector Pos(const CameraSlot& s) { return Math_MatrixRow(s.matrix, 3); }

  uint8_t mounts_[60];
  int depth_ = 0;
};

// Renormalised unit rows carry a few units of error.
void ExpectVector(const FxVector& got, const FxVector& want, int32_t tolerance = 16) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

TEST_F(CameraTest, BlendFactorRunsFromOldToNew) {
  struct Row {
    int32_t counter, e;
  };
  // E = 1 - (1 - a)^2, a = (1 + cos(180 deg x counter / 12.5)) / 2
  const Row rows[] = {{kCamBlendTicks, 0}, {kCamBlendTicks / 2, 49152}, {0, kOne}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.counter);
    EXPECT_EQ(Cam_BlendFactor(r.counter), r.e);
  }
  int32_t last = -1;
  for (int32_t c = kCamBlendTicks; c > 0; c -= kOne) {
    const int32_t e = Cam_BlendFactor(c);
    EXPECT_GT(e, last);
    last = e;
  }
}

TEST_F(CameraTest, ChaseCameraHangsBehindTheCar) {
  Cam_SetMode(0, 4, 0xffff, 0, 0);
  ASSERT_EQ(Cam_GetMode(0), 4);
  Cam_UpdateView(0);
  // Facing +x: right = (0, 0, -1), up = y, view along +x; 5.0 behind and 1.2 up.
  const FxMatrix& m = Current().matrix;
  ExpectVector(Math_MatrixRow(m, 0), {0, 0, -kOne}, 0);
  ExpectVector(Math_MatrixRow(m, 1), {0, kOne, 0}, 0);
  ExpectVector(Math_MatrixRow(m, 2), {kOne, 0, 0}, 0);
  ExpectVector(Pos(Current()), {-327680, 78643, 0}, 0);
  EXPECT_EQ(Current().nearPlane, kOne);
  EXPECT_EQ(Current().zoom, kCamZoom);
  EXPECT_EQ(Current().aimDistance, 327680);
  EXPECT_EQ(Current().lift, 0);
}

TEST_F(CameraTest, ChaseLagsTurnsAndSettlesBelowTheThreshold) {
  Cam_SetMode(0, 4, 0xffff, 0, 0);
  Cam_UpdateView(0);
  // A tiny turn (every entry within 0.02) leaves the axes alone.
  PlaceCar(0, 0, 0, 3);
  Cam_UpdateView(0);
  EXPECT_EQ(Math_MatrixRow(Current().matrix, 2).x, kOne);
  EXPECT_EQ(Math_MatrixRow(Current().matrix, 2).z, 0);
  // A quarter turn to face -z: the view follows by about 1/14 of the way per step (lag
  // 14.0), never overshooting.
  PlaceCar(0, 0, 0, 1024);
  Cam_UpdateView(0);
  const FxVector f1 = Math_MatrixRow(Current().matrix, 2);
  EXPECT_LT(f1.z, -kOne / 16);
  EXPECT_GT(f1.z, -kOne / 8);
  int32_t last = f1.z;
  for (int i = 0; i < 200; ++i) {
    Cam_UpdateView(0);
    const int32_t z = Math_MatrixRow(Current().matrix, 2).z;
    EXPECT_LE(z, last + 16);  // renormalising jitters the last bits
    last = z;
  }
  EXPECT_NEAR(last, -kOne, 1309);
}

TEST_F(CameraTest, MountedCamerasSitAtTheirMounts) {
  PlaceCar(10 * kOne, 0, 0, 0);
  Cam_SetMode(0, 1, 0xffff, 0, 0);
  Cam_UpdateView(0);
  // Kind 1 looks along the car: (0, 0.5, 1.0) in the camera frame is 1.0 ahead, 0.5 up.
  ExpectVector(Pos(Current()), {11 * kOne, kOne / 2, 0});
  ExpectVector(Math_MatrixRow(Current().matrix, 2), {kOne, 0, 0});
  EXPECT_EQ(Current().nearPlane, 6553);
  EXPECT_EQ(Current().aimDistance, kOne);
  // Kind 2 (mode 10) faces backwards: its z of -2.0 is 2.0 ahead of the car.
  Cam_SetMode(0, 10, 0xffff, 0, 0);
  Cam_UpdateView(0);
  ExpectVector(Math_MatrixRow(Current().matrix, 2), {-kOne, 0, 0});
  ExpectVector(Pos(Current()), {12 * kOne, 3 * kOne / 4, 0});
  // Mode 2 is kind 0 pitched down 10 degrees (114 steps).
  Cam_SetMode(0, 2, 0xffff, 0, 0);
  Cam_UpdateView(0);
  const FxVector f = Math_MatrixRow(Current().matrix, 2);
  EXPECT_NEAR(f.y, -gaSineTable[114], 16);
  EXPECT_NEAR(f.x, gaSineTable[1024 + 114], 16);
}

// The share of the lift that also raises the car's model is handed over between the
// mounted modes by the mode-change hooks.
TEST_F(CameraTest, CarLiftFollowsTheMountedHandOver) {
  struct Row {
    int from, to;
    int32_t carLift;
  };
  const Row rows[] = {{4, 2, kOne}, {4, 1, kOne}, {4, 10, kOne}, {1, 2, kOne}, {2, 10, kOne}, {10, 4, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.from) + " to " + std::to_string(r.to));
    Cam_SetMode(0, r.from, 0xffff, 0, 0);
    Cam_SetMode(0, r.to, 0xffff, 0, 0);
    Cam_UpdateView(0);
    EXPECT_EQ(Current().carLift, r.carLift);
  }
}

TEST_F(CameraTest, SwitchCutsOrBlendsAndIgnoresRequestsDuringABlend) {
  Cam_SetMode(0, 4, 0xffff, 0, 0);
  Cam_UpdateView(0);
  Cam_SetMode(0, 5, 0xffff, 0, 1);
  EXPECT_EQ(Cam_GetMode(0), 8);
  Cam_SetMode(0, 1, 0xffff, 0, 1);  // refused: a blend runs
  int blended = 0;
  while (Cam_GetMode(0) == 8 && blended < 50) {
    Cam_UpdateView(0);
    if (Current().mode == 8) ++blended;
  }
  EXPECT_EQ(blended, 12);
  EXPECT_EQ(Cam_GetMode(0), 5);
  EXPECT_EQ(Current().mode, 5);
  // Requests that only rebase: unavailable or out-of-range modes.
  for (int mode : {0, 3, 7, 8, 9, 11, -1}) {
    SCOPED_TRACE(mode);
    Cam_SetMode(0, mode, 0xffff, 0, 0);
    EXPECT_EQ(Cam_GetMode(0), 5);
  }
}

TEST_F(CameraTest, BlendArcsOnlyBetweenMountedAndChase) {
  struct Row {
    int from, to;
  };
  const Row rows[] = {{1, 4}, {2, 5}, {4, 1}, {4, 5}, {5, 4}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.from) + " to " + std::to_string(r.to));
    gaCameraViews[0].blendCounter = -kOne;
    Cam_SetMode(0, r.from, 0xffff, 0, 0);
    Cam_UpdateView(0);
    Cam_SetMode(0, r.to, 0xffff, 0, 1);
    for (int i = 0; i < 7; ++i) Cam_UpdateView(0);  // counter 6.5 at the 7th step
    CameraView& v = gaCameraViews[0];
    const CameraSlot& from = v.slots[v.activeSlot];
    const CameraSlot& to = v.slots[v.activeSlot ^ 1];
    const int32_t e = Cam_BlendFactor(v.blendCounter + kOne);
    const int32_t straight = from.matrix.m[13] + Math_FxMul(to.matrix.m[13] - from.matrix.m[13], e);
    const bool arcs = (r.from <= 2) != (r.to <= 2);
    // sin(E x 180 degrees), the angle rounded to 4096 steps per turn
    const int32_t rise = arcs ? gaSineTable[(static_cast<int64_t>(e) * 180 + 2880) / 5760] : 0;
    EXPECT_NEAR(Current().matrix.m[13], straight + rise, 2);
    if (arcs) {
      EXPECT_GT(rise, kOne / 2);
    }
    while (Cam_GetMode(0) == 8) Cam_UpdateView(0);
  }
}

TEST_F(CameraTest, CameraKeyCyclesTheAllowedModes) {
  Cam_SetMode(0, 4, 0xffff, 0, 0);
  const int expect[] = {5, 1, 2, 4, 5};  // 3 has no cockpit; 6-10 are not offered by the key
  for (int want : expect) {
    SCOPED_TRACE(want);
    EXPECT_EQ(Cam_NextMode(0), want);
    EXPECT_EQ(Cam_NextMode(0), 8 == Cam_GetMode(0) ? Cam_NextMode(0) : want);  // ignored while blending
    for (int i = 0; i < 13; ++i) Cam_UpdateView(0);
    EXPECT_EQ(Cam_GetMode(0), want);
  }
}

TEST_F(CameraTest, GroundLiftRisesAtOnceAndSinksBack) {
  Cam_SetMode(0, 4, 0xffff, 0, 0);
  gsRenderCars.cars[0].groundHeights[2] = kOne;  // the ground under the camera at 1.0
  Cam_UpdateView(0);
  // need = 1.0 + 1.0 - 1.2
  EXPECT_EQ(Current().lift, 2 * kOne - 78643);
  gsRenderCars.cars[0].groundHeights[2] = 0;
  Cam_UpdateView(0);
  EXPECT_EQ(Current().lift, Math_FxMul(2 * kOne - 78643, kOne - 3276));
  for (int i = 0; i < 40; ++i) Cam_UpdateView(0);
  EXPECT_GT(Current().lift, 0);
  EXPECT_LT(Current().lift, 2 * kOne - 78643);

  // Drawn: the camera rises by the lift and tilts down towards its aim point.
  Cam_Interpolate(0, kOne);
  const FxMatrix& d = gaCameraViews[0].drawn;
  EXPECT_EQ(d.m[13], Current().matrix.m[13] + Current().lift);
  EXPECT_LT(d.m[9], 0);
  EXPECT_EQ(gaCameraViews[0].cameraNode->localMatrix[13], d.m[13]);
}

TEST_F(CameraTest, PauseSwayRampsAndSwings) {
  Cam_SetMode(0, 4, 0xffff, 0, 0);
  Cam_SetSway(0, 1);
  int steps = 0;
  while (gaCameraViews[0].swayState != 2 && steps < 100) {
    Cam_UpdateView(0);
    ++steps;
  }
  EXPECT_EQ(steps, 21);  // 20 x 0.05 (3276) falls 16 short of 1.0
  // Swing to the phase of the full amplitude: 53.75 degrees = 612 steps.
  while (gaCameraViews[0].swayPhase < 1024 - 68) Cam_UpdateView(0);
  gaCameraViews[0].swayPhase = 1024 - 68;
  Cam_UpdateView(0);
  const FxMatrix* base = Cam_GetViewMatrix(0);
  EXPECT_NEAR(base->m[0], gaSineTable[1024 + 612], 300);
  EXPECT_NEAR(base->m[2], -gaSineTable[612], 300);
  Cam_SetSway(0, 0);
  steps = 0;
  while (gaCameraViews[0].swayState != 0 && steps < 100) {
    Cam_UpdateView(0);
    ++steps;
  }
  EXPECT_EQ(steps, 21);  // 20 x 0.05 (3276) falls 16 short of 1.0
}

TEST_F(CameraTest, InterpolationBlendsPreviousAndCurrentSteps) {
  Cam_SetMode(0, 1, 0xffff, 0, 0);
  Cam_UpdateView(0);
  PlaceCar(4 * kOne, 0, 0, 0);
  Cam_UpdateView(0);
  Cam_Interpolate(0, kOne / 4);
  EXPECT_NEAR(gaCameraViews[0].drawn.m[12], 2 * kOne, 16);  // 1.0 + (5.0 - 1.0) / 4
  EXPECT_EQ(gaCameraViews[0].renderNear, 6553);
  FxVector velocity;
  Cam_GetViewMotion(&velocity, 0);
  EXPECT_NEAR(velocity.x, 4 * kOne, 16);
  int16_t heading = 0;
  Cam_GetHeading(&heading, 0);
  EXPECT_EQ(heading, 1024);  // along +x
}

TEST_F(CameraTest, HeadingCountsFromPlusZTowardsPlusX) {
  struct Row {
    int32_t x, z;
    int16_t heading;
  };
  const Row rows[] = {{0, kOne, 0}, {kOne, 0, 1024}, {0, -kOne, 2048}, {-kOne, 0, 3072},
                      {46341, 46341, 512}, {-46341, -46341, 2560}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.z));
    gaCameraViews[0].current.matrix.m[8] = r.x;
    gaCameraViews[0].current.matrix.m[10] = r.z;
    int16_t heading = -1;
    Cam_GetHeading(&heading, 0);
    EXPECT_NEAR(heading, r.heading, 1);
  }
}

// A car driven along a path with turns, a bump and camera changes; every step and a
// mid-step frame are printed and compared with the reviewed golden.
TEST_F(CameraTest, ScriptedPathMatchesTheGolden) {
  std::string out;
  struct Pose {
    FxVector pos, view, drawn;
  } straight[5] = {};
  char line[256];
  Cam_SetMode(0, 4, 0xffff, 0, 0);
  int yaw = 0;
  int32_t x = 0, z = 0;
  for (int step = 0; step < 80; ++step) {
    if (step >= 10 && step < 26) yaw += 32;  // a left bend
    if (step >= 40 && step < 48) yaw -= 64;  // a sharp right
    x += Math_FxMul(gaSineTable[(yaw + 1024) & 4095], 2 * kOne);
    z -= Math_FxMul(gaSineTable[yaw & 4095], 2 * kOne);
    PlaceCar(x, 0, z, yaw);
    gsRenderCars.cars[0].groundHeights[2] = step >= 30 && step < 33 ? kOne : 0;
    if (step == 5 || step == 20 || step == 35) Cam_NextMode(0);
    if (step == 48) Cam_SetMode(0, 4, 0xffff, 0, 1);
    if (step == 52) Cam_SetSway(0, 1);
    Cam_UpdateView(0);
    Cam_Interpolate(0, kOne / 2);
    const FxMatrix& m = Current().matrix;
    const FxMatrix& d = gaCameraViews[0].drawn;
    std::snprintf(line, sizeof line, "%2d mode %d pos %d %d %d view %d %d %d lift %d | drawn %d %d %d\n", step,
                  Cam_GetMode(0), m.m[12], m.m[13], m.m[14], m.m[8], m.m[9], m.m[10], Current().lift, d.m[12], d.m[13],
                  d.m[14]);
    out += line;
    if (step < 5) straight[step] = {{m.m[12], m.m[13], m.m[14]}, {m.m[8], m.m[9], m.m[10]}, {d.m[12], d.m[13], d.m[14]}};
  }
  // The golden's independent side, worked by hand for the straight start: the car moves
  // 2.0 along +x a step, so the chase camera does too, at one height, on z = 0, looking
  // along +x; the drawn pose half a step back is the middle of two steps' poses.
  for (int step = 1; step < 5; ++step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(straight[step].pos.x - straight[step - 1].pos.x, 2 * kOne);
    EXPECT_EQ(straight[step].pos.y, straight[0].pos.y);
    EXPECT_EQ(straight[step].pos.z, 0);
    EXPECT_EQ(straight[step].view.x, kOne);
    EXPECT_EQ(straight[step].view.y, 0);
    EXPECT_EQ(straight[step].drawn.x, (straight[step - 1].pos.x + straight[step].pos.x) / 2);
  }
  const std::string golden = testsupport::SourceDir().string() + "/tests/render/golden/camera_path.txt";
  fixtures::WriteFile(testsupport::GoldenActualPath(golden).string(), fixtures::FromString(out));
  EXPECT_EQ(out, testsupport::ReadText(golden)) << "compare with " << golden << " (scripts/update-goldens.sh)";
}

}  // namespace
