// What each view shows of the cars: render types from the views' cameras, the view
// masks that follow from them, and the stems of the car's file names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "car/car.h"
#include "car/car_lists.h"
#include "car/car_records.h"
#include "core/cleanup.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "host/install.h"
#include "render/camera_internal.h"
#include "render/render.h"

namespace {

class CarModelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    depth_ = Cleanup_GetDepth();
    saved_[0] = gaCameraViews[0];
    saved_[1] = gaCameraViews[1];
    GameInfo_Reset();
    ASSERT_TRUE(Car_AllocateAll(2));
    Car_InitLists(2);
    Car_ResetViewDetail();
    for (int c = 0; c < 2; ++c) {
      CarState* car = Car_Get(c);
      for (int k = 0; k < 7; ++k) {
        Scene_InitNode(&nodes_[c][k]);
        nodes_[c][k].type = kSceneNodeMesh;
      }
      car->primaryNode = &nodes_[c][0];
      car->secondaryNode = &nodes_[c][1];
      for (int w = 0; w < 4; ++w) car->wheelNodes[w] = &nodes_[c][2 + w];
      // Node 6 of the body tree: the near body.
      nodes_[c][6].id = 6;
      Scene_AttachChild(&nodes_[c][6], &nodes_[c][1]);
    }
  }
  void TearDown() override {
    gaCameraViews[0] = saved_[0];
    gaCameraViews[1] = saved_[1];
    for (int c = 0; c < 2; ++c) *Car_Get(c) = CarState{};
    Cleanup_Unwind(depth_);
    Session_SetLocalRacerCount(0);
    GameInfo_Reset();
    Car_ResetViewDetail();
  }
  static void Follow(int view, int car, int mode) {
    CameraView& v = gaCameraViews[view];
    v.blendCounter = -1;
    v.slots[v.activeSlot & 1].targetCar = static_cast<uint8_t>(car);
    v.slots[v.activeSlot & 1].mode = mode;
  }
  // Bits of the views that draw the node.
  uint8_t Wheels(int c) const { return nodes_[c][2].viewMask; }
  uint8_t Body(int c) const { return nodes_[c][1].viewMask; }
  uint8_t NearBody(int c) const { return nodes_[c][6].viewMask; }

  SceneNode nodes_[2][7]{};
  CameraView saved_[2];
  int depth_ = 0;
};

// Split screen: view 0 follows car 0 through the camera mode, view 1 follows car 1 in
// a chase mode. Far detail throughout.
TEST_F(CarModelsTest, OwnCameraHidesItsCarInItsViewOnly) {
  Session_SetLocalRacerCount(2);
  GameInfo_SetGameMode(4);  // cars collide: every car is drawn in both views
  struct Case {
    int mode;
    int type;
    uint8_t wheels, body, shadow;  // car 0's view bits
  } const cases[] = {
      {3, 8, 0b10, 0b10, 0b10},  // in-car: body and wheels hidden, no shadow
      {1, 6, 0b10, 0b10, 0b10},  // mode-1 mount: nothing, no shadow
      {2, 5, 0b10, 0b10, 0b11},  // mode-2 mount: only its shadow
      {4, 1, 0b11, 0b11, 0b11},  // chase: the whole far car
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Follow(0, 0, c.mode);
    Follow(1, 1, 4);
    CarDetail_UpdateAll();
    EXPECT_EQ(Car_GetRenderType(0, 0), c.type);
    EXPECT_EQ(Car_GetRenderType(0, 1), 1);
    EXPECT_EQ(Wheels(0), c.wheels);
    EXPECT_EQ(Body(0), c.body);
    EXPECT_EQ(Car_GetShadowMask(0), c.shadow);
    EXPECT_EQ(nodes_[0][0].viewMask, 255);
  }
}

TEST_F(CarModelsTest, SplitScreenWithoutCollisionsHidesTheOtherCar) {
  Session_SetLocalRacerCount(2);
  GameInfo_SetGameMode(8);
  ASSERT_EQ(Car_AreCollisionsOn(), 0);
  Follow(0, 0, 4);
  Follow(1, 1, 4);
  CarDetail_UpdateAll();
  EXPECT_EQ(Car_GetRenderType(1, 0), 7);
  EXPECT_EQ(Car_GetRenderType(0, 1), 7);
  EXPECT_EQ(Wheels(1), 0b10);
  EXPECT_EQ(Wheels(0), 0b01);
  EXPECT_EQ(Car_GetShadowMask(1), 0b10);
}

// Near detail shows the near body (node 6) and not the rest of the body tree; a car
// without a wheel model of its own keeps its main wheels.
TEST_F(CarModelsTest, NearDetailShowsTheNearBodyAndKeepsTheWheels) {
  Session_SetLocalRacerCount(1);
  Follow(0, 0, 4);
  Follow(1, 0, 4);
  Car_SetNearDetail(0, 0);
  Car_SetNearDetail(1, 1);
  CarDetail_UpdateAll();
  EXPECT_EQ(Car_GetRenderType(0, 0), 3);
  EXPECT_EQ(Car_GetRenderType(1, 0), 1);
  EXPECT_EQ(Body(0) & 1, 0);
  EXPECT_EQ(NearBody(0) & 1, 1);
  EXPECT_EQ(Wheels(0) & 1, 1);
  EXPECT_EQ(Body(1) & 1, 1);
}

TEST_F(CarModelsTest, CollisionsFollowTheGameMode) {
  const struct {
    int mode;
    int on;
  } cases[] = {{8, 0}, {9, 0}, {10, 0}, {4, 1}, {7, 1}, {12, 1}, {0, 0}};
  for (const auto& c : cases) {
    GameInfo_SetGameMode(c.mode);
    EXPECT_EQ(Car_AreCollisionsOn(), c.on) << c.mode;
  }
}

TEST_F(CarModelsTest, FilePrefixJoinsTheCarsFolderAndTheShortCode) {
  const std::string prefix = Car_GetFilePrefix(0);
  const std::string code = Car_GetShortCode(0);
  ASSERT_FALSE(code.empty());
  EXPECT_EQ(prefix, std::string(Config_GetCarsDir()) + "\\" + code);
  EXPECT_EQ(std::string(Car_GetFilePrefix(99)), std::string(Config_GetCarsDir()) + "\\");
}

// What the renderer is handed of each car: a copy of its facts and its slot's drawing facts.
// Tyre choice 6 is narrow except on types 8, 10, 11 and 13; the finest model ('A') draws
// its wheels at full width but still casts narrow wheel shadows.
TEST_F(CarModelsTest, TheRendererIsHandedEachCarsDrawingFacts) {
  const struct {
    int type;
    char letter;
    uint8_t tyres;
    uint8_t narrow;
  } cases[] = {
      {0, 'C', 6, kRenderNarrowWheels | kRenderNarrowShadow},
      {0, 'A', 6, kRenderNarrowShadow},
      {8, 'C', 6, 0},
      {13, 'D', 6, 0},
      {0, 'C', 5, 0},
  };
  CarState* car = Car_Get(1);
  car->slot = 1;
  CarDamage* damage = Damage_GetCar(1);
  ASSERT_NE(damage, nullptr);
  damage->value[2] = 11;      // wheel 2 bent
  damage->value[6 + 3] = 22;  // wheel 3's suspension
  damage->detached[3] = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter) + " type " + std::to_string(c.type));
    Car_SetModelSlot(1, c.type, c.letter);
    car->tyreChoice = c.tyres;
    Car_HandToRenderer();
    const RenderCar& r = gsRenderCars.cars[1];
    EXPECT_EQ(r.flags & kRenderCarPresent, kRenderCarPresent);
    EXPECT_EQ(r.modelType, c.type);
    EXPECT_EQ(r.detailLetter, c.letter);
    EXPECT_EQ(r.narrowTyres, c.narrow);
    EXPECT_EQ(r.wheelBend[2], 11);
    EXPECT_EQ(r.wheelSuspensionDamage[3], 22);
    EXPECT_EQ(r.flags & kRenderCarPanelLost, kRenderCarPanelLost);
    EXPECT_EQ(r.wheelSpin, gaWheelSpinAngles[1]);
    EXPECT_EQ(r.secondaryNode, car->secondaryNode);
  }
  EXPECT_EQ(gsRenderCars.count, 2);
  EXPECT_EQ(gsRenderCars.activeCount, 2);
  EXPECT_EQ(Render_GetPresentCar(2), nullptr);
  damage->value[2] = damage->value[6 + 3] = damage->detached[3] = 0;
  Car_SetModelSlot(1, 0, 0);
}

// A new car table hands its fresh records at once; the renderer's detail choice stays the
// car's.
TEST_F(CarModelsTest, ANewCarTableHandsItsFreshRecordsButKeepsTheDetailChoice) {
  Car_Get(0)->hiddenFromAll = 1;
  Car_HandToRenderer();
  Car_SetNearDetail(0, 0);
  ASSERT_NE(gsRenderCars.cars[0].flags & kRenderCarHidden, 0);
  ASSERT_TRUE(Car_AllocateAll(2));
  EXPECT_EQ(gsRenderCars.cars[0].flags & kRenderCarHidden, 0);
  EXPECT_EQ(gsRenderCars.cars[0].primaryNode, nullptr);
  EXPECT_EQ(Car_IsNearDetail(0), 1);
}

// The ride clearance lifts a captured car's own frames once per capture, and the renderer
// sees the lifted frames and the flags of the moment of the capture.
TEST_F(CarModelsTest, CapturedPosesCarryTheRideClearanceTheCarAppliedItself) {
  CarState* car = Car_Get(1);
  car->frameMatrix[13] = 3 * kFxOne;
  car->drawnBodyMatrix[13] = kFxOne;
  car->clearanceOffset = kFxOne / 4;
  car->hiddenFromView[1] = 1;
  car->wasUpsideDown = 1;
  const int16_t list[1] = {1};
  Car_CaptureRenderPoses(list, 1);
  EXPECT_EQ(car->frameMatrix[13], 3 * kFxOne + kFxOne / 4);
  EXPECT_EQ(car->drawnBodyMatrix[13], kFxOne + kFxOne / 4);
  const RenderCar& r = gsRenderCars.cars[1];
  EXPECT_EQ(r.frameMatrix[13], 3 * kFxOne + kFxOne / 4);
  EXPECT_EQ(r.drawnBodyMatrix[13], kFxOne + kFxOne / 4);
  EXPECT_EQ(r.hiddenFromView, 2);
  EXPECT_EQ(r.flags & (kRenderCarUpsideDown | kRenderCarHidden), kRenderCarUpsideDown);
  Car_CaptureRenderPoses(list, 1);  // a second capture lifts again, as each step does
  EXPECT_EQ(car->frameMatrix[13], 3 * kFxOne + kFxOne / 2);
  // Car 0 is not listed: its frame stays.
  Car_Get(0)->clearanceOffset = kFxOne;
  Car_CaptureRenderPoses(list, 1);
  EXPECT_EQ(Car_Get(0)->frameMatrix[13], 0);
}

// Shown engine speed over its limit, 16.16: a third is 65536 / 3 cut to 21845.
TEST_F(CarModelsTest, RevCounterIsTheShownEngineSpeedOverItsLimit) {
  const struct {
    int car;
    int32_t limit, shown, expected;
  } cases[] = {
      {0, 0, kFxOne, 0},          {0, 4 * kFxOne, 0, 0},           {0, 4 * kFxOne, kFxOne, kFxOne / 4},
      {1, 3 * kFxOne, kFxOne, 21845}, {1, 4 * kFxOne, 5 * kFxOne, kFxOne}, {2, 4 * kFxOne, kFxOne, 0},
      {-1, 4 * kFxOne, kFxOne, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.car);
    if (c.car >= 0 && c.car < 2) {
      Car_Get(c.car)->maxEngineSpeed = c.limit;
      Car_Get(c.car)->engineSpeedShown = c.shown;
    }
    EXPECT_EQ(Car_GetRevFraction(c.car), c.expected);
  }
}

}  // namespace
