// The hooks of a camera switch and the cockpit-view flag they keep.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "car/car.h"
#include "top/game.h"
#include "core/cleanup.h"
#include "core/fxmath.h"
#include "core/session.h"
#include "core/session.h"
#include "render/camera_internal.h"
#include "render/scene_internal.h"

namespace {

class CameraHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Math_BuildTables();
    depth_ = Cleanup_GetDepth();
    gsSimConstants.stepDt = kFxOne;
    Render_SetStepLength(kFxOne);
    Session_SetLocalRacerCount(1);
    Session_ResetTurnPlayer();
    PlayerSlot_ResetCamera(0);
    ASSERT_TRUE(Car_AllocateAll(3));
    FxMatrix identity;
    Math_SetIdentity(&identity);
    for (int i = 0; i < 3; ++i) {
      RenderCar& car = gsRenderCars.cars[i];
      car.flags |= kRenderCarMatrices;
      std::memcpy(car.frameMatrix, identity.m, sizeof identity.m);
      std::memcpy(car.drawnBodyMatrix, identity.m, sizeof identity.m);
    }
    Trackside_Load(nullptr, 0, nullptr);
    Cam_Init();
    Game_SetCockpitView(0);
  }
  void TearDown() override {
    for (int i = 0; i < 3; ++i) gaInCarCockpitRoots[i] = nullptr;
    Game_SetCockpitView(0);
    Cleanup_Unwind(depth_);
    Scene_ResetGraph();
    Session_SetLocalRacerCount(0);
  }
  SceneNode cockpit_[2] = {};
  int depth_ = 0;
};

// Cars 0 and 1 have cockpit models, car 2 has none; the in-car mode always cuts.
TEST_F(CameraHooksTest, CockpitFlagFollowsCompletedInCarSwitches) {
  gaInCarCockpitRoots[0] = &cockpit_[0];
  gaInCarCockpitRoots[1] = &cockpit_[1];
  struct Step {
    int mode, car, flagBefore, flagAfter;
  } const steps[] = {
      {4, 0, 0, 0}, {3, 0, 0, 1},
      // Another car's in-car view: the old car clears the flag before the new one sets it.
      {3, 1, 1, 1},
      {3, 2, 1, 0},  // leaving car 1 clears; car 2 has no cockpit and sets nothing
      {3, 0, 0, 1},
      {4, 0, 1, 0},
      {3, 2, 1, 1},  // a car without a cockpit leaves the flag as it was
      {5, 2, 0, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE("mode " + std::to_string(s.mode) + " car " + std::to_string(s.car));
    Game_SetCockpitView(s.flagBefore);
    Cam_SetMode(0, s.mode, 0xffff, s.car, s.mode == 3);  // asked to blend, it still cuts
    ASSERT_EQ(Cam_GetMode(0), s.mode);
    EXPECT_EQ(Game_IsCockpitView(), s.flagAfter);
    Cam_UpdateView(0);
  }
}

TEST_F(CameraHooksTest, FinishHooksWaitForTheEndOfABlend) {
  Cam_SetMode(0, 4, 0xffff, 0, 0);
  Cam_UpdateView(0);
  Cam_SetMode(0, 1, 0xffff, 0, 1);
  CameraView& v = gaCameraViews[0];
  CameraSlot& entering = v.slots[v.activeSlot ^ 1];
  EXPECT_EQ(gaChaseSlots[entering.slotIndex].carLiftFlag, 0) << "set up from a chase camera";
  for (int step = 0; step < 12; ++step) Cam_UpdateView(0);
  EXPECT_EQ(gaChaseSlots[entering.slotIndex].carLiftFlag, 0) << "still blending";
  Cam_UpdateView(0);
  EXPECT_EQ(Cam_GetMode(0), 1);
  EXPECT_EQ(gaChaseSlots[entering.slotIndex].carLiftFlag, kFxOne) << "finished entering";
}

TEST_F(CameraHooksTest, ModesWithoutHooksChangeNothing) {
  gaInCarCockpitRoots[0] = &cockpit_[0];
  CameraSlot a{}, b{};
  a.slotIndex = 0;
  b.slotIndex = 1;
  for (int mode : {0, 6, 8, 9}) {
    for (int flag : {0, 1}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " flag " + std::to_string(flag));
      Game_SetCockpitView(flag);
      gaChaseSlots[0].carLiftFlag = gaChaseSlots[1].carLiftFlag = 12345;
      a.mode = b.mode = mode;
      const CameraSlot before = a;
      Cam_BeginLeaveMode(&a, &b);
      Cam_BeginEnterMode(&a, &b);
      Cam_FinishLeaveMode(&a);
      Cam_FinishEnterMode(&a, &b);
      EXPECT_EQ(Game_IsCockpitView(), flag);
      EXPECT_EQ(gaChaseSlots[0].carLiftFlag, 12345);
      EXPECT_EQ(gaChaseSlots[1].carLiftFlag, 12345);
      EXPECT_EQ(0, std::memcmp(&a, &before, sizeof a));
    }
  }
}

}  // namespace
