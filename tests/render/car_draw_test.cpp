// Car drawing: poses blended between the last two steps, wheel matrices, the cars
// placed per view, their ground shadows and the wheels' ground tracks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <span>
#include <vector>

#include "car/car.h"
#include "core/cleanup.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/session.h"
#include "fixtures/car_files.h"
#include "gfx/device/device.h"
#include "render/camera_internal.h"
#include "render/car_draw_internal.h"
#include "render/render.h"

namespace {

constexpr int32_t kOne = kFxOne;

class CarDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Math_BuildTables();
    GameInfo_Reset();
    depth_ = Cleanup_GetDepth();
    // What the car hands the renderer: two cars of the sample's model, both drawn.
    Render_SetCars(2);
    Render_SetActiveCars(kDrawn, 2);
    for (int c = 0; c < 2; ++c) {
      RenderCar& car = Car(c);
      car.flags = kRenderCarPresent | kRenderCarMatrices;
      car.modelType = 0;
      car.detailLetter = 'C';
      car.slot = static_cast<int8_t>(c);
      car.halfExtents[0] = 2 * kOne;
      car.halfExtents[1] = kOne / 2;
      car.halfExtents[2] = kOne;
      Math_SetIdentity(reinterpret_cast<FxMatrix*>(car.frameMatrix));
      Math_SetIdentity(reinterpret_cast<FxMatrix*>(car.drawnBodyMatrix));
      for (int k = 0; k < 8; ++k) car.contactPoints[k][1] = kOne;
      car.groundNormal[1] = kOne;
      car.terrainLight = kOne;
    }
    Render_ResetCarPoses();
  }
  void TearDown() override {
    Cleanup_Unwind(depth_);
    Render_SetActiveCars(nullptr, 0);
    Render_SetCars(0);
    Render_ResetEffectTriangleCounts();
    GameInfo_Reset();
    if (gpDisplaySettings) gpDisplaySettings->flags &= ~kDisplaySimpleShadows;
  }
  static RenderCar& Car(int c) { return gsRenderCars.cars[c]; }
  static void Step(int c, int32_t x) {
    RenderCar& car = Car(c);
    car.frameMatrix[12] = car.drawnBodyMatrix[12] = x;
    const int16_t list[1] = {static_cast<int16_t>(c)};
    Render_CaptureCarPoses(list, 1);
  }
  static constexpr int16_t kDrawn[2] = {0, 1};
  int depth_ = 0;
};

// ---- Poses ----

TEST_F(CarDrawTest, DrawnPoseBlendsByTheRenderFractionUnlessSnapped) {
  Step(0, 0);
  Step(0, 10 * kOne);
  // The class-0 ride offset lowers both poses by 0.02.
  const int32_t lift = -1310;
  struct Case {
    int32_t fraction;
    bool snap;
    int32_t x;
  } const cases[] = {{0, false, 0}, {kOne / 2, false, 5 * kOne}, {kOne, false, 10 * kOne}, {0, true, 10 * kOne}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fraction);
    Step(0, 0);
    Step(0, 10 * kOne);
    if (c.snap) Render_RequestPoseSnap(0);
    Car(0).renderFraction = c.fraction;
    Render_InterpolateCars();
    const CarRenderPose& d = gaCarPoseDrawn[0];
    EXPECT_EQ(d.bodyMatrix.m[12], c.x);
    EXPECT_EQ(d.bodyMatrix.m[13], lift);
    EXPECT_EQ(d.drawnBodyMatrix.m[12], c.x);
    EXPECT_EQ(gaCarPoseSnap[0], 0);
  }
}

TEST_F(CarDrawTest, RideOffsetFollowsClassAndModelType) {
  EXPECT_EQ(Render_CarRideOffset(3, 3), -2621);         // 0.04 lower
  EXPECT_EQ(Render_CarRideOffset(3, 1), -2621 - 2293);  // and 0.035 more for a type-1 model
  EXPECT_EQ(Render_CarRideOffset(1, 0), 1310);          // type 0 corrects nothing
}

TEST_F(CarDrawTest, HiddenCarKeepsItsWheelAnglesAndMounts) {
  RenderCar& car = Car(0);
  for (int k = 0; k < 4; ++k) {
    car.wheelMounts[k][0] = (k + 1) * kOne;
    car.wheelGap[k] = kOne / 4;
  }
  car.steerAngleDrawn = 100;
  Step(0, 0);
  EXPECT_EQ(gaCarPoseCurrent[0].wheels[0].steer, 100 * 5760);
  EXPECT_EQ(gaCarPoseCurrent[0].wheels[0].position.y, kOne / 4);  // the gap; no bump
  car.flags |= kRenderCarHidden;
  car.steerAngleDrawn = 300;
  Step(0, 0);
  EXPECT_EQ(gaCarPoseCurrent[0].wheels[0].steer, 100 * 5760);
  EXPECT_EQ(gaCarPoseCurrent[0].wheels[2].position.x, 3 * kOne);
  EXPECT_EQ(gaCarPoseCurrent[0].wheels[2].position.y, 0);
}

// Wheel 1 with all angles 0 is wheel 0 turned half a turn about the up axis, the camber
// of 28 steps leaning the two sides opposite ways.
TEST_F(CarDrawTest, RightWheelsAreMirroredAndBothSidesGetCamber) {
  const CarWheelPose zero{};
  FxMatrix left, right;
  Render_BuildWheelMatrix(&left, &zero, 0);
  Render_BuildWheelMatrix(&right, &zero, 1);
  const int32_t s = gaSineTable[28], c = gaSineTable[28 + 1024];
  // Row 1 (0, 1, 0): y' = c, z' = +-s c.
  EXPECT_EQ(left.m[4], 0);
  EXPECT_EQ(left.m[5], c);
  EXPECT_EQ(left.m[6], Math_FxMul(-s, c));
  EXPECT_EQ(right.m[5], c);
  EXPECT_EQ(right.m[6], Math_FxMul(s, c));
  // The axle points outwards on each side: +z on the left, -z on the right.
  EXPECT_GT(left.m[10], kOne * 9 / 10);
  EXPECT_LT(right.m[10], -kOne * 9 / 10);
  EXPECT_EQ(left.m[9], right.m[9]);
  EXPECT_NEAR(right.m[0], -kOne, 32);
}

TEST_F(CarDrawTest, NarrowTyresScaleTheAxleRowExceptOnTheFinestModel) {
  RenderCar& car = Car(0);
  car.tyreChoice = 6;
  struct Case {
    char letter;
    uint8_t type;
    bool narrow;
  } const cases[] = {{'C', 0, true}, {'A', 0, false}, {'C', 8, false}, {'D', 13, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.letter);
    car.modelType = k.type;
    car.detailLetter = k.letter;
    Step(0, 0);
    Render_InterpolateCars();
    FxMatrix plain;
    Render_BuildWheelMatrix(&plain, &gaCarPoseDrawn[0].wheels[0], 0);
    const int32_t expected = k.narrow ? Math_FxMul(plain.m[10], 39321) : plain.m[10];
    EXPECT_EQ(gaCarWheelMatrices[0][0].m[10], expected);
  }
}

TEST_F(CarDrawTest, WheelTexturesFollowThePlayersWheelLookAndHowFastEachWheelTurns) {
  // Car 0 belongs to a player whose wheels look 1, 2, 3 and 7; car 1 to no player.
  Profile_ResetAll();
  PlayerSlot_AssignProfile(0, 0);
  const int32_t looks[4] = {1, 2, 3, 7};
  for (int w = 0; w < 4; ++w) PlayerSlot_GetProfile(0)->stats.values[w] = looks[w];
  // Each wheel a mesh of two faces: the tread's group 1 and another group that keeps its
  // texture; car 0 also carries the extra model's wheels.
  MeshFace faces[2][2][4][2]{};
  Mesh meshes[2][2][4]{};
  SceneNode nodes[2][2][4]{};
  for (int c = 0; c < 2; ++c)
    for (int m = 0; m < 2; ++m)
      for (int w = 0; w < 4; ++w) {
        faces[c][m][w][0].group = 1;
        faces[c][m][w][1].group = 2;
        faces[c][m][w][1].stage0Variant = 99;
        meshes[c][m][w].faces = faces[c][m][w];
        meshes[c][m][w].faceCount = 2;
        nodes[c][m][w].type = kSceneNodeMesh;
        nodes[c][m][w].payload = &meshes[c][m][w];
        (m == 0 ? Car(c).wheelNodes : Car(c).extraModelWheels)[w] = c == 0 || m == 0 ? &nodes[c][m][w] : nullptr;
      }
  Car(0).wheelSpinFast = 0x5;  // wheels 0 and 2
  Car(1).wheelSpinFast = 0x1;
  Step(0, 0);
  Step(1, 0);
  Render_InterpolateCars();
  // Look 1: 3 slow, 4 fast; look 2: 5, 7; look 3: 8, 9; any other look: 0, 6.
  const int32_t expected[2][4] = {{4, 5, 9, 0}, {6, 0, 0, 0}};
  for (int c = 0; c < 2; ++c)
    for (int w = 0; w < 4; ++w) {
      SCOPED_TRACE(testing::Message() << "car " << c << ", wheel " << w);
      EXPECT_EQ(faces[c][0][w][0].stage0Variant, expected[c][w]);
      EXPECT_EQ(faces[c][0][w][1].stage0Variant, 99);
      if (c == 0) {
        EXPECT_EQ(faces[c][1][w][0].stage0Variant, expected[c][w]);
      }
    }
  for (int c = 0; c < 2; ++c)
    for (int w = 0; w < 4; ++w) Car(c).wheelNodes[w] = Car(c).extraModelWheels[w] = nullptr;
  Profile_ResetAll();
}

// ---- Per view ----

TEST_F(CarDrawTest, CarsFartherThanTwoAreDrawnNearerTheCameraAtTheSameSize) {
  SceneNode primary{}, secondary{}, camera{};
  Scene_InitNode(&primary);
  Scene_InitNode(&secondary);
  Scene_InitNode(&camera);
  RenderCar& car = Car(0);
  car.primaryNode = &primary;
  car.secondaryNode = &secondary;
  SceneNode* saved = gaCameraViews[0].cameraNode;
  gaCameraViews[0].cameraNode = &camera;
  struct Case {
    int32_t distance;
    int32_t x, scale;
  } const cases[] = {{2 * kOne, 0, kOne}, {2 * kOne + 1, kOne * 3 / 2, kOne / 4}, {10 * kOne, kOne * 3 / 2, kOne - kOne * 3 / 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    Step(0, 0);
    Render_RequestPoseSnap(0);
    Render_InterpolateCars();
    camera.localMatrix[12] = c.distance;
    camera.localMatrix[13] = gaCarPoseDrawn[0].bodyMatrix.m[13];
    Render_PlaceCarsForView(0);
    // The table-root normalising of the blended rows leaves them a few raw units short.
    EXPECT_NEAR(primary.localMatrix[12], c.x, 4);
    EXPECT_NEAR(primary.localMatrix[0], c.scale, 32);
    EXPECT_NEAR(secondary.localMatrix[5], c.scale, 32);
  }
  gaCameraViews[0].cameraNode = saved;
  car.primaryNode = car.secondaryNode = nullptr;
}

// ---- Shadows ----

class CarGroundShadowTest : public CarDrawTest {
 protected:
  void SetUp() override {
    CarDrawTest::SetUp();
    info_ = fixtures::BuildCarInfo(fixtures::SampleCarInfo(fixtures::SampleCars()[0]));
    Shadow_SetDefinition(0, CarInfo_GetSection(info_.data(), 1));
    Shadow_SetDefinition(1, nullptr);
    ASSERT_TRUE(Shadow_AllocCars(2));
    for (CarShadow& s : std::span(gpCarShadows, 2)) {
      s.wheelShadows = 1;
      s.strength = 39321;
    }
    const FxVector sun{0, kOne, 0};
    Shadow_SetLightDirection(&sun);
    Step(0, 0);
    Render_RequestPoseSnap(0);
    Render_InterpolateCars();
    Render_ResetEffectTriangleCounts();
  }
  void TearDown() override {
    Shadow_FreeCars();
    Shadow_SetDefinition(0, nullptr);
    CarDrawTest::TearDown();
  }
  static int DrawnTriangles(int car) {
    Render_ResetEffectTriangleCounts();
    Shadow_UpdateCar(&Car(car));
    Shadow_Draw(&Car(car), 0);
    return Render_GetQueuedEffectTriangles(0x08);
  }
  fixtures::Bytes info_;
};

// 16 for the wheels, 3 per edge of the cast ring (its 4 records, the closing point and
// three body corners: 8 edges) and 24 for the footprint.
TEST_F(CarGroundShadowTest, TriangleCountsFollowTheShadowForm) {
  EXPECT_EQ(DrawnTriangles(0), 16 + 3 * 8 + 24);
  // Box form: footprint and wheels only.
  gpCarShadows[0].boxShadow = 1;
  EXPECT_EQ(DrawnTriangles(0), 16 + 24);
  gpCarShadows[0].boxShadow = 0;
  // A wheel 0.25 above its ground casts nothing.
  Car(0).wheelMounts[2][1] = kOne * 65 / 100;  // 0.28 above the ground once dropped by 0.35
  Step(0, 0);
  Render_RequestPoseSnap(0);
  Render_InterpolateCars();
  EXPECT_EQ(DrawnTriangles(0), 12 + 3 * 8 + 24);
  // A car without an outline has no cast shadow.
  EXPECT_EQ(DrawnTriangles(1), 16 + 24);
}

TEST_F(CarGroundShadowTest, TornOffPartDropsItsRecordsFromTheRing) {
  std::vector<uint8_t> info = info_;
  const size_t at = fixtures::ReadCarInfoSections(info)->at(1);
  info[at + 1] = 1;  // record 1, one record
  info[at + 2] = 1;
  Shadow_SetDefinition(0, info.data() + at);
  Car(0).flags |= kRenderCarPanelLost;
  EXPECT_EQ(DrawnTriangles(0), 16 + 3 * 7 + 24);
  Car(0).flags &= ~kRenderCarPanelLost;
  EXPECT_EQ(DrawnTriangles(0), 16 + 3 * 8 + 24);
}

TEST_F(CarGroundShadowTest, SimpleShadowsSettleTheBodyRectangleWithoutCasting) {
  ASSERT_NE(gpDisplaySettings, nullptr);
  gpDisplaySettings->flags |= kDisplaySimpleShadows;
  // The pose puts the ground 2.0 up, the ground query finds it at 0 (no stage ground):
  // the rectangle moves at most 0.5 toward it.
  for (int k = 0; k < 4; ++k) Car(0).groundHeights[k] = 2 * kOne;
  Step(0, 0);
  Render_RequestPoseSnap(0);
  Render_InterpolateCars();
  EXPECT_EQ(DrawnTriangles(0), 16 + 24);
  const CarShadow& s = gpCarShadows[0];
  EXPECT_EQ(s.pointCount, 4);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(s.points[i].y, kOne * 3 / 2, 96) << i;  // the table-root normal is a little short
}

// With the sun overhead nothing is thrown sideways: the records lie on the line at D on
// the +axis2 side of the ground point, at their scaled places along the car, and the
// closing point at D on the other side. The body is the identity: axis1 +x, axis2 +z,
// E = 2.0 (the half length), D = 1.0, the first record at 2.0 along: scale 1.0.
TEST_F(CarGroundShadowTest, OverheadSunLaysTheOutlineAlongTheBodySides) {
  Shadow_UpdateCar(&Car(0));
  const CarShadow& s = gpCarShadows[0];
  const auto outline = fixtures::SampleCarInfo(fixtures::SampleCars()[0]).shadowOutline;
  ASSERT_EQ(s.pointCount, static_cast<int>(outline.size()) + 5);
  EXPECT_EQ(s.extraFirst, 1);
  EXPECT_EQ(s.recordsForward, 1);
  EXPECT_EQ(s.startCorner, 3);
  for (size_t i = 0; i < outline.size(); ++i) {
    SCOPED_TRACE(i);
    // The table-root unit axes are a little short of 1.0.
    EXPECT_NEAR(s.points[5 + i].x, outline[i][0], 64);
    EXPECT_NEAR(s.points[5 + i].z, kOne, 64);
  }
  EXPECT_NEAR(s.points[4].x, 2 * kOne, 64);
  EXPECT_NEAR(s.points[4].z, -kOne, 64);
}

// The sky hands its sun over every frame: shadows go away from it, longer the lower it
// stands (stretch 2.0 - 2y), straight down with it overhead.
TEST_F(CarGroundShadowTest, TheSkysSunThrowsTheOutlineAwayFromIt) {
  struct Case {
    const char* name;
    FxVector sun;
    int32_t dirX, dirZ, stretch;
  } const cases[] = {
      {"high toward +x", {39322, 52429, 0}, -kOne, 0, 26214},
      {"overhead", {0, kOne, 0}, 0, 0, 0},
      {"on the horizon toward -z", {0, 0, -kOne}, 0, kOne, 2 * kOne},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shadow_SetSunDirection(&c.sun);
    FxVector dir{};
    int32_t stretch = 0;
    Shadow_GetCastDirection(&dir, &stretch);
    EXPECT_NEAR(dir.x, c.dirX, 16);
    EXPECT_NEAR(dir.z, c.dirZ, 16);
    EXPECT_EQ(stretch, c.stretch);
  }
  Shadow_SetSunDirection(nullptr);  // kept
  int32_t stretch = 0;
  Shadow_GetCastDirection(nullptr, &stretch);
  EXPECT_EQ(stretch, 2 * kOne);

  // A sun at height 0.6 toward +z throws toward -z, stretch 0.8: lateral -0.8 across
  // the car (axis2 +z), so each record lies at -(0.8 height + 1.0 + 0.8 x 0.05) and the
  // records run backwards from entry 7.
  const FxVector towardZ{0, 39322, 52429};
  Shadow_SetSunDirection(&towardZ);
  Shadow_UpdateCar(&Car(0));
  const CarShadow& s = gpCarShadows[0];
  EXPECT_EQ(s.recordsForward, 0);
  EXPECT_EQ(s.extraFirst, 0);
  const auto outline = fixtures::SampleCarInfo(fixtures::SampleCars()[0]).shadowOutline;
  ASSERT_EQ(outline.size(), 4u);
  for (size_t i = 0; i < outline.size(); ++i) {
    SCOPED_TRACE(i);
    const double z = -(0.8 * outline[i][1] / 65536.0 + 1.0 + 0.8 * 0.05);
    EXPECT_NEAR(s.points[7 - i].z, z * 65536.0, 256);
    EXPECT_NEAR(s.points[7 - i].x, outline[i][0], 256);
  }
}

// Per view, the listed cars' shadows: never a ghost's, nor one hidden from the view or
// left out by its shadow mask; a shared replay asks for one car alone.
TEST_F(CarGroundShadowTest, TheViewDrawsTheShadowsOfTheListedCarsItShows) {
  constexpr int kWithOutline = 16 + 3 * 8 + 24, kPlain = 16 + 24;
  const int16_t both[2] = {0, 1};
  struct Case {
    const char* name;
    int count, view, onlyCar;
    uint8_t flags0, hidden1, mask0;
    int triangles;
  } const cases[] = {
      {"both", 2, 0, -1, 0, 0, 0xFF, kWithOutline + kPlain},
      {"the list's first only", 1, 0, -1, 0, 0, 0xFF, kWithOutline},
      {"one car asked for", 2, 1, 1, 0, 0, 0xFF, kPlain},
      {"a ghost", 2, 0, -1, kRenderCarGhost, 0, 0xFF, kPlain},
      {"hidden from view 1", 2, 1, -1, 0, 2, 0xFF, kWithOutline},
      {"not hidden from view 0", 2, 0, -1, 0, 2, 0xFF, kWithOutline + kPlain},
      {"masked out of view 0", 2, 0, -1, 0, 0, 0xFE, kPlain},
      {"a view past the masks", 2, 8, -1, 0, 0, 0xFF, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Car(0).flags = kRenderCarPresent | kRenderCarMatrices | c.flags0;
    Car(0).shadowMask = c.mask0;
    Car(1).hiddenFromView = c.hidden1;
    Car(1).shadowMask = 0xFF;
    for (int car = 0; car < 2; ++car) Shadow_UpdateCar(&Car(car));
    Render_ResetEffectTriangleCounts();
    Shadow_DrawCars(both, c.count, c.view, c.onlyCar);
    EXPECT_EQ(Render_GetQueuedEffectTriangles(0x08), c.triangles);
  }
}

// ---- Wheel tracks ----

TEST_F(CarDrawTest, WheelTracksStepReanchorAfterJumpsAndIgnoreCarsPastSeven) {
  RenderCar& car = Car(0);
  Math_SetIdentity(reinterpret_cast<FxMatrix*>(car.frameMatrix));
  Wheel_ClearTracks();
  auto moveTo = [&](int32_t x) {
    car.position[0] = x;
    Wheel_UpdateTracks(0);
  };
  moveTo(0);  // the first call only anchors
  moveTo(0);
  const WheelTrack& e = gaWheelTracks[0][0];
  EXPECT_EQ(e.restartTrack, 0);
  // Below 0.1 (its table root 5898) the anchor stays; from 0.1 on (0.11) it follows.
  struct Case {
    int32_t move;  // from the anchor
    bool anchored;
  } const cases[] = {{5898, false}, {7209, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.move);
    const FxVector anchor = e.trackPoint;
    const FxVector step = e.trackStep;
    moveTo(anchor.x + c.move);  // the contact point of this call is measured at the next
    moveTo(anchor.x + c.move);
    if (c.anchored) {
      EXPECT_EQ(e.trackPoint.x, anchor.x + c.move);
      EXPECT_EQ(e.trackStep.x, -c.move);
    } else {
      EXPECT_EQ(e.trackPoint.x, anchor.x);
      EXPECT_EQ(e.trackStep.x, step.x);
    }
  }
  // A jump of 1.5: step cleared and the flag set; then re-anchored without a step.
  const int32_t before = e.trackPoint.x;
  moveTo(before + kOne * 3 / 2);
  moveTo(before + kOne * 3 / 2);
  EXPECT_EQ(e.trackStep.x, 0);
  EXPECT_EQ(e.restartTrack, 1);
  moveTo(before + kOne * 3 / 2);
  EXPECT_EQ(e.restartTrack, 0);
  EXPECT_EQ(e.trackPoint.x, before + kOne * 3 / 2);
  EXPECT_EQ(e.trackStep.x, 0);

  const WheelTrack kept = gaWheelTracks[7][0];
  Wheel_UpdateTracks(8);
  EXPECT_EQ(std::memcmp(&kept, &gaWheelTracks[7][0], sizeof kept), 0);
}

// The frame's pass keeps each ground point of the frame before; after a clear the first
// frame has no point before it and counts as standing still.
TEST_F(CarDrawTest, TheWheelPassKeepsTheGroundPointOfTheFrameBefore) {
  RenderCar& car = Car(0);
  Math_SetIdentity(reinterpret_cast<FxMatrix*>(car.frameMatrix));
  Wheel_ClearTracks();
  const int32_t xs[3] = {5 * kOne, 5 * kOne + 3000, 5 * kOne + 9000};
  const int32_t moved[3] = {0, 3000, 6000};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    car.position[0] = xs[i];
    Shadow_TrackWheels(0);
    const FxVector& now = gaWheelTracks[0][1].contactPoint;
    EXPECT_EQ(now.x, xs[i] + car.wheelMounts[1][0]);
    EXPECT_EQ(now.x - gaWheelGroundPointsPrev[0][1].x, moved[i]);
  }
  const FxVector kept = gaWheelGroundPointsPrev[7][0];
  Shadow_TrackWheels(8);
  EXPECT_EQ(std::memcmp(&kept, &gaWheelGroundPointsPrev[7][0], sizeof kept), 0);
}

TEST_F(CarDrawTest, WheelTracksCountGroundFramesAndDarkness) {
  RenderCar& car = Car(0);
  Wheel_ClearTracks();
  struct Case {
    int32_t onGround;
    int32_t light;
    int32_t frames;
    uint8_t darkness;
  } const cases[] = {{1, 65281, 1, 0}, {1, -5, 2, 255}, {2, 0, 0, 255}, {1, 32768, 1, 127}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.light);
    car.wheelOnGround[0] = c.onGround;
    car.terrainLight = c.light;
    Wheel_UpdateTracks(0);
    EXPECT_EQ(gaWheelTracks[0][0].groundFrames, c.frames);
    EXPECT_EQ(gaWheelTracks[0][0].groundDarkness, c.darkness);
  }
}

}  // namespace
