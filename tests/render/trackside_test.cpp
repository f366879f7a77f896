// TV cameras: the ".tsc" reader, the nearest-camera cut and the placement of a camera.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "car/car.h"
#include "core/cleanup.h"
#include "core/fxmath.h"
#include "core/session.h"
#include "core/session.h"
#include "fixtures/trackside_files.h"
#include "render/camera_internal.h"
#include "render/scene_internal.h"
#include "support/support.h"

namespace {

using fixtures::BuildTsc;
using fixtures::TscCamera;
using fixtures::TscCameraAt;
// Positions and factors are 16.16 fixed point: 10 << 16 stands for 10.0 and 0x4000 for 0.25.
constexpr int32_t kOne = kFxOne;

bool Load(const fixtures::Bytes& b, const char* name = "stage.tsc") { return Trackside_Load(b.data(), b.size(), name); }

TEST(TracksideFile, RefusesOnlyFilesWhoseCountRunsPastTheEnd) {
  struct Row {
    const char* what;
    fixtures::Bytes bytes;
    const char* log;
  };
  const std::vector<TscCamera> one = {TscCameraAt(0, 0)};
  fixtures::Bytes truncated = BuildTsc(one);
  truncated.pop_back();
  const Row rows[] = {
      {"too short", {1, 0}, "too short"},
      {"count above the records", fixtures::BuildTscCounted(one, 2), "count 2 runs past the end"},
      {"negative count", fixtures::BuildTscCounted({}, -3), "count -3 runs past the end"},
      {"truncated record", truncated, "count 1 runs past the end"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    testsupport::LogCapture log;
    // A good file is loaded before each bad one. The count of 0 afterwards then proves that a
    // refusal drops the earlier cameras, not merely that there were none.
    Load(BuildTsc(one));
    EXPECT_FALSE(Load(r.bytes, "Stages/bad.tsc"));
    EXPECT_EQ(Trackside_GetCount(), 0);  // the stage keeps no cameras
    EXPECT_NE(log.Text().find("cameras: Stages/bad.tsc: "), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find(r.log), std::string::npos) << log.Text();
  }
}

// Odd values are the stage's own business; only a record whose positions would wrap the
// differences is left out, and the rest of the file still loads.
TEST(TracksideFile, KeepsOddRecordsAndSkipsOnlyUnusableOnes) {
  Math_BuildTables();
  TscCamera noRange = TscCameraAt(0, 0);
  noRange.range = 0;
  TscCamera negativeRange = TscCameraAt(10 << 16, 0);
  negativeRange.range = -(5 << 16);
  TscCamera wideAxis = TscCameraAt(20 << 16, 0);
  wideAxis.axisZ[2] = 3 << 16;
  TscCamera wild = TscCameraAt(30 << 16, 0);
  wild.dollySpeed = 2 << 16;
  wild.zoomNear = -1;
  wild.zoomSpeedApproach = INT32_MIN;
  // A 16.16 number stays below 32768.0. Two cameras at 20000.0 and -20000.0 would lie 40000.0
  // apart, and their difference would wrap, so positions this far out are not usable.
  const TscCamera far = TscCameraAt(20000 << 16, 0);
  TscCamera farReference = TscCameraAt(40 << 16, 0);
  farReference.reference[2] = -(17000 << 16);
  fixtures::Bytes bytes = BuildTsc({noRange, far, negativeRange, farReference, wideAxis, wild});
  for (uint8_t b : {0xde, 0xad, 0xbe}) bytes.push_back(b);  // past the counted records: not read
  testsupport::LogCapture log;
  ASSERT_TRUE(Load(bytes, "Stages/odd.tsc"));
  // Kept cameras close up: file entries 0, 2, 4 and 5 become records 0 to 3. The log lines below
  // use the numbering of the file, so they speak of cameras 1 and 3.
  ASSERT_EQ(Trackside_GetCount(), 4);
  EXPECT_EQ(Trackside_GetRecord(0)->range, 0);
  EXPECT_EQ(Trackside_GetRecord(1)->range, -(5 << 16));
  EXPECT_EQ(Trackside_GetRecord(2)->axisZ.z, 3 << 16);
  EXPECT_EQ(Trackside_GetRecord(3)->dollySpeed, 2 << 16);
  EXPECT_NE(log.Text().find("cameras: Stages/odd.tsc: camera 1 skipped: position out of range"), std::string::npos)
      << log.Text();
  EXPECT_NE(log.Text().find("camera 3 skipped: reference out of range"), std::string::npos) << log.Text();

  // More than the stage can hold: the first ones are kept, not none.
  std::vector<TscCamera> many(1030, TscCameraAt(0, 0));
  many.back() = TscCameraAt(500 << 16, 0);
  ASSERT_TRUE(Load(BuildTsc(many), "Stages/many.tsc"));
  EXPECT_EQ(Trackside_GetCount(), 1024);
  EXPECT_NE(log.Text().find("cameras: Stages/many.tsc: 1030 cameras, the first 1024 are kept"), std::string::npos)
      << log.Text();
}

TEST(TracksideFile, ReadsEveryFieldAndFindsTheNearest) {
  Math_BuildTables();
  std::vector<TscCamera> cams = fixtures::SampleTscCameras();
  // The duplicate becomes camera 5. Rows nearest to this position expect 0, so of two equally near
  // cameras the lower index wins.
  cams.push_back(cams[0]);  // a tie with camera 0
  ASSERT_TRUE(Load(BuildTsc(cams)));
  ASSERT_EQ(Trackside_GetCount(), 6);
  const TracksideCamera* c = Trackside_GetRecord(1);
  EXPECT_EQ(c->position.x, 100 << 16);
  EXPECT_EQ(c->reference.x, 110 << 16);
  EXPECT_EQ(c->dollySpeed, 0x800);
  EXPECT_EQ(c->zoomSpeedRecede, 0x2000);
  EXPECT_EQ(Trackside_GetRecord(4)->roll, -1024);
  struct Row {
    int32_t x, z;
    int32_t want;
  };
  // At x = 95.0 the camera at 100.0 is the nearest, hence 1. The last row shows that 0 is also the
  // answer when no camera is near enough, so the result alone does not prove that one was found.
  const Row rows[] = {{0, 20 << 16, 0}, {1 << 16, 10 << 16, 0}, {95 << 16, 0, 1}, {199 << 16, 0, 2},
                      {399 << 16, 0, 4}, {20000 << 16, 0, 0}};  // nothing within 9999.0: 0
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.x >> 16) + "," + std::to_string(r.z >> 16));
    const FxVector p{r.x, 0, r.z};
    EXPECT_EQ(Trackside_FindNearest(&p), r.want);
  }
  // A file with no cameras returns false just as a damaged one does. Camera mode 7 is then not on
  // offer.
  EXPECT_FALSE(Load(BuildTsc({})));  // a valid empty file: no cameras
  EXPECT_EQ(Cam_IsModeAvailable(0, 7), 0);
  EXPECT_FALSE(Trackside_Load(nullptr, 0, nullptr));
}

// The camera code works on global state, so each test starts with one local racer whose car has
// identity matrices, and takes all of it down again.
class TracksideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Math_BuildTables();
    // The depth of the cleanup stack is noted first, so that TearDown unwinds what was pushed
    // after this point and leaves older entries alone.
    depth_ = Cleanup_GetDepth();
    gsSimConstants.stepDt = kOne;
    Render_SetStepLength(kOne);
    Session_SetLocalRacerCount(1);
    Render_SetCars(1);
    gsRenderCars.cars[0].flags = kRenderCarPresent | kRenderCarMatrices;
    FxMatrix identity;
    Math_SetIdentity(&identity);
    // Both matrices need valid rotations from the start, because CarAt later changes nothing but
    // two translation elements.
    std::memcpy(Car().frameMatrix, identity.m, sizeof identity.m);
    std::memcpy(Car().drawnBodyMatrix, identity.m, sizeof identity.m);
    Cam_Init();
  }
  void TearDown() override {
    Cleanup_Unwind(depth_);
    Render_SetCars(0);
    Scene_ResetGraph();
    Session_SetLocalRacerCount(0);
    // Loading null data empties the camera list, so the next test does not inherit these cameras.
    Trackside_Load(nullptr, 0, nullptr);
  }
  static RenderCar& Car() { return gsRenderCars.cars[0]; }
  void CarAt(int32_t x, int32_t z) {
    // Elements 12 and 14 are the x and z of the translation. The frame and body matrices are moved
    // together so that the camera code finds the car in one place whichever it reads; the height
    // stays 0.
    Car().frameMatrix[12] = Car().drawnBodyMatrix[12] = x;
    Car().frameMatrix[14] = Car().drawnBodyMatrix[14] = z;
  }
  // The camera is chosen first and the view is placed afterwards, so a cut shows in the same step.
  void Step() {
    Cam_UpdateTrackside(0);
    Cam_UpdateView(0);
  }
  static const CameraSlot& Current() { return gaCameraViews[0].current; }
  // The tracking state is found through the active slot of the view. A cut may change that slot,
  // so the tests call this again for each check and do not hold on to the reference.
  static const TracksideSlotState& Slot() {
    const CameraView& v = gaCameraViews[0];
    return gaTracksideSlots[v.slots[v.activeSlot].slotIndex];
  }
  int depth_ = 0;
};

TEST_F(TracksideTest, IdleCameraWaitsAlongItsAxisThenTracks) {
  TscCamera c = TscCameraAt(0, 0);
  c.zoomNear = 2 << 16;  // shown as 1.25
  ASSERT_TRUE(Load(BuildTsc({c})));
  CarAt(0, 60 << 16);  // in front, beyond the range of 40.0
  Cam_SetMode(0, 7, 0xffff, 0, 0);
  ASSERT_EQ(Cam_GetMode(0), 7);
  Cam_UpdateView(0);
  EXPECT_EQ(Slot().tracking, 0);
  // While it waits, the camera aims at the point 40.0 along its axis, as far as its range, not at
  // the car 60.0 away.
  EXPECT_EQ(Slot().aimPoint.z, 40 << 16);
  EXPECT_EQ(Math_MatrixRow(Current().matrix, 2).z, kOne);
  // 1.25 in 16.16 is 1.25 * 65536 = 81920.
  EXPECT_EQ(Current().zoom, 81920);
  EXPECT_EQ(Current().nearPlane, Math_FxMul(2 * kOne, 32765));
  // Within range: it starts tracking and turns towards the car.
  CarAt(10 << 16, 30 << 16);
  for (int i = 0; i < 40; ++i) Step();
  EXPECT_EQ(Slot().tracking, 1);
  EXPECT_EQ(Slot().aimSettled, 1);
  const FxVector f = Math_MatrixRow(Current().matrix, 2);
  EXPECT_GT(f.x, 0);
  // A direction along (10, 0, 30) has f.z * 10 equal to f.x * 30, which avoids normalising the
  // vector. The margin of 64 is about 0.001.
  EXPECT_NEAR(Math_FxMul(f.z, 10 << 16), Math_FxMul(f.x, 30 << 16), 64);  // along (10, 0, 30)
  // Zoom eases towards the distance's zoom: o = |(10, 0, 30)| / 40.
  EXPECT_NEAR(Slot().smoothedZoom, Slot().zoomTarget, 1);
  // The car is about 31.6 from the camera, so the fraction of the range is about 0.79, and the
  // target must lie above zoomNear.
  EXPECT_GT(Slot().zoomTarget, 2 << 16);
}

TEST_F(TracksideTest, CarBehindTheCameraTracksOnlyFromSetUp) {
  ASSERT_TRUE(Load(BuildTsc({TscCameraAt(0, 0)})));
  CarAt(0, -(60 << 16));  // behind the camera's plane, out of range
  Cam_SetMode(0, 7, 0xffff, 0, 0);
  // At 60.0 the car is beyond the range of 40.0, so being behind the plane at set-up is what
  // starts the tracking.
  EXPECT_EQ(Slot().tracking, 1);
  // Shown while the car is in front and far: passing behind later does not start it.
  CarAt(0, 60 << 16);
  // Going to another mode and back sets the camera up afresh with the car in its new place; asking
  // for mode 7 while already in it might not.
  Cam_SetMode(0, 4, 0xffff, 0, 0);
  Cam_SetMode(0, 7, 0xffff, 0, 0);
  EXPECT_EQ(Slot().tracking, 0);
  CarAt(0, -(60 << 16));
  Step();
  EXPECT_EQ(Slot().tracking, 0);
}

TEST_F(TracksideTest, CameraWithoutRangeNeverTracks) {
  for (int32_t range : {0, -(40 << 16)}) {
    SCOPED_TRACE(range);
    TscCamera c = TscCameraAt(0, 0);
    c.range = range;
    c.zoomSpeedApproach = c.zoomSpeedRecede = INT32_MAX;  // wild speeds must not overflow either
    c.dollySpeed = INT32_MAX;
    ASSERT_TRUE(Load(BuildTsc({c})));
    CarAt(0, -(5 << 16));  // close and behind the plane: either alone would start a ranged camera
    // Mode 4 comes first so that the second round also sets up its camera anew with the changed
    // range.
    Cam_SetMode(0, 4, 0xffff, 0, 0);
    Cam_SetMode(0, 7, 0xffff, 0, 0);
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_EQ(Slot().tracking, 0);
    EXPECT_EQ(Math_MatrixRow(Current().matrix, 2).z, kOne);  // still along its own axis
  }
}

TEST_F(TracksideTest, NearestCameraCutsAndSpecialRecordsMount) {
  ASSERT_TRUE(Load(BuildTsc(fixtures::SampleTscCameras())));
  CarAt(0, 0);
  Cam_SetMode(0, 7, 0xffff, 0, 0);
  EXPECT_EQ(Cam_GetTracksideIndex(0), 0);
  // The car is 10.0 from camera 1 and 90.0 from camera 0, so the next step must cut.
  CarAt(90 << 16, 0);
  Step();
  EXPECT_EQ(Cam_GetTracksideIndex(0), 1);
  EXPECT_EQ(Cam_GetMode(0), 7);  // the race's own switches always cut
  // Roll 1024: the front mounted view; roll -1024: the rear one.
  CarAt(300 << 16, 0);
  Step();
  EXPECT_EQ(Cam_GetTracksideIndex(0), 3);
  // The car's matrix is the identity, so the front mount looks along +x and the rear mount along
  // -x. The margin of 16 allows for fixed-point rounding, about 0.0002.
  EXPECT_NEAR(Math_MatrixRow(Current().matrix, 2).x, kOne, 16);
  // 0.1 * 65536 is 6553.6, cut to 6553: the mounted view has a near plane of 0.1.
  EXPECT_EQ(Current().nearPlane, 6553);
  EXPECT_FALSE(Cam_IsRearMountShot(0));
  CarAt(400 << 16, 0);
  Step();
  EXPECT_NEAR(Math_MatrixRow(Current().matrix, 2).x, -kOne, 16);
  EXPECT_TRUE(Cam_IsRearMountShot(0));
}

TEST_F(TracksideTest, DollyRunsAlongTheReferenceLine) {
  TscCamera c = TscCameraAt(0, 0);
  // The travel goes on past the reference to twice its distance: from 0 through 5.0 to 10.0.
  c.reference[0] = 5 << 16;  // the line ends at x = 10.0
  c.dollySpeed = 0x4000;
  ASSERT_TRUE(Load(BuildTsc({c})));
  CarAt(0, 20 << 16);
  Cam_SetMode(0, 7, 0xffff, 0, 0);
  const CameraView& v = gaCameraViews[0];
  EXPECT_EQ(v.slots[v.activeSlot].matrix.m[12], 0);  // set up idle at its position
  Cam_UpdateView(0);
  int32_t last = 0;
  // Only the view update runs here, which shows that it alone moves the dolly. The position may
  // rest but not go back.
  for (int i = 0; i < 200; ++i) {
    Cam_UpdateView(0);
    EXPECT_GE(Current().matrix.m[12], last);
    last = Current().matrix.m[12];
  }
  // The run has to stop at exactly 1.0, so the many further updates must not carry the camera past
  // the end of its line.
  EXPECT_EQ(Slot().dollyProgress, kOne);
  EXPECT_EQ(last, 10 << 16);
}

TEST(CamerasTool, ListsAndPicksTheNearest) {
  testsupport::TempDir dir;
  const auto file = dir / "stage.tsc";
  fixtures::WriteFile(file, BuildTsc(fixtures::SampleTscCameras()));
  const std::string tool = testsupport::BinPath("skarvold-cameras");
  // The position is given in whole units, not raw fixed point: 105 lies next to the camera at
  // 100.0, whereas a raw 105 would be almost at the origin, nearest to camera 0.
  testsupport::RunResult r = testsupport::RunProgram(tool, {file.string(), "105", "3"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("5 cameras\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  3  front mount"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("nearest 1\n"), std::string::npos) << r.out;

  // The header now claims 7 cameras where the file holds 5. The tool exits with 1 for a damaged or
  // missing file and with 2 for an argument that is not a number.
  fixtures::WriteFile(file, fixtures::BuildTscCounted(fixtures::SampleTscCameras(), 7));
  r = testsupport::RunProgram(tool, {file.string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("runs past the end"), std::string::npos) << r.out;
  EXPECT_EQ(testsupport::RunProgram(tool, {file.string(), "x", "1"}).exitCode, 2);
  EXPECT_EQ(testsupport::RunProgram(tool, {(dir / "missing.tsc").string()}).exitCode, 1);
}

}  // namespace
