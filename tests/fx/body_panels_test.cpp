// Body panel lines: an attached panel bends in five segments from its base, a loose one
// is one line on the ground; both fade from 10 units off the camera and vanish past 50.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "car/car.h"
#include "car/car_records.h"
#include "car/damage_internal.h"
#include "core/cleanup.h"
#include "core/fxmath.h"
#include "fx/fx.h"
#include "render/render.h"

namespace {

void Put32(std::vector<uint8_t>& out, int32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

class BodyPanelLines : public ::testing::Test {
 protected:
  void SetUp() override {
    Math_BuildTables();
    depth_ = Cleanup_GetDepth();
    Render_InitLines3D();
    ASSERT_TRUE(Car_AllocateAll(1));
    Damage_AllocateCars(1);
    car_ = Car_Get(0);
    car_->slot = 0;
    std::memset(&node_, 0, sizeof node_);
    for (int k = 0; k < 4; ++k) node_.worldMatrix[5 * k] = kFxOne;
    node_.viewMask = 1;
    car_->primaryNode = &node_;
    car_->drawMatrix = node_.worldMatrix;
    // One panel at the origin standing up 1.0, in 200, 100, 50 with alpha 200.
    std::vector<uint8_t> section;
    for (int i = 0; i < 3; ++i) Put32(section, 0);  // the limit plane
    Put32(section, 1);
    for (int32_t v : {0, 0, 0, 0, kFxOne, 0, kFxOne}) Put32(section, v);
    for (uint8_t c : {200, 100, 50, 200}) section.push_back(c);
    ASSERT_TRUE(BodyPanel_LoadGeometry(0, section.data(), section.size()));
    EXPECT_FALSE(BodyPanel_LoadGeometry(0, section.data(), section.size() - 1)) << "a cut record";
    gpFxCar = car_;
    for (int32_t& s : gaFxShade) s = kFxOne;
  }
  void TearDown() override {
    Render_FlushLines3D();
    gpFxCar = nullptr;
    Damage_AllocateCars(0);
    Car_ReleaseAll();
    Cleanup_Unwind(depth_);
  }
  int depth_ = 0;
  CarState* car_ = nullptr;
  SceneNode node_;
};

TEST_F(BodyPanelLines, FadeWithDistanceAndShowLoosePanelsEverywhere) {
  struct Row {
    const char* name;
    int32_t cameraZ;
    int lost, visible;
    int lines, alpha;
  } rows[] = {
      // alpha 200 x (1 - (L - 10) x 1638 / 65536): 100 at 30 units.
      {"near: full", 5, 0, 1, 5, 200},
      {"30 units: half", 30, 0, 1, 5, 100},
      {"past 50: none", 60, 0, 1, 0, 0},
      {"attached, hidden car", 5, 0, 0, 0, 0},
      {"loose, hidden car", 5, 1, 0, 1, 200},
      {"loose past 50", 60, 1, 1, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    BodyPanel_SetLost(0, 0, r.lost);
    Render_FlushLines3D();
    const FxVector camera{0, 0, r.cameraZ * kFxOne};
    Fx_DrawBodyPanel(0, &camera, r.visible);
    ASSERT_EQ(Render_GetLine3DCount(), r.lines);
    if (r.lines == 0) continue;
    uint8_t colour[4];
    ASSERT_TRUE(Render_GetLine3D(0, nullptr, nullptr, colour));
    EXPECT_EQ(colour[0], 200);
    EXPECT_EQ(colour[1], 100);
    EXPECT_EQ(colour[2], 50);
    EXPECT_EQ(colour[3], r.alpha);
  }
}

TEST_F(BodyPanelLines, AnUprightPanelRisesItsLengthAndAFlatOneCollapses) {
  const FxVector camera{0, 0, 5 * kFxOne};
  // Fresh from loading the panel hangs straight up: five steps of 0.2 along the axis.
  Fx_DrawBodyPanel(0, &camera, 1);
  ASSERT_EQ(Render_GetLine3DCount(), 5);
  FxVector start{}, end{};
  ASSERT_TRUE(Render_GetLine3D(0, &start, nullptr, nullptr));
  ASSERT_TRUE(Render_GetLine3D(4, nullptr, &end, nullptr));
  EXPECT_EQ(start.y, 0);
  EXPECT_NEAR(end.y, kFxOne, 64);  // within 0.001: the table square root and the 0.19999 share
  EXPECT_EQ(end.x, 0);
  EXPECT_EQ(end.z, 0);
  // A drawn direction of zero leaves five lines of no length at the base.
  Render_FlushLines3D();
  BodyPanel_Get(0, 0)->drawnLean = FxVector{0, 0, 0};
  node_.worldMatrix[12] = 3 * kFxOne;
  Fx_DrawBodyPanel(0, &camera, 1);
  ASSERT_EQ(Render_GetLine3DCount(), 5);
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(Render_GetLine3D(i, &start, &end, nullptr));
    EXPECT_EQ(start.x, 3 * kFxOne) << i;
    EXPECT_EQ(end.x, 3 * kFxOne) << i;
    EXPECT_EQ(end.y, 0) << i;
  }
}

// The simulation's pose lies behind; the view draws the body nearer the camera at half
// the size. The line starts on the body as drawn and keeps its share of the body's size;
// with the drawn body hidden in the view, the car's main node places it.
TEST_F(BodyPanelLines, TheLineStandsOnTheBodyTheViewDraws) {
  int32_t simulation[16] = {};
  for (int k = 0; k < 4; ++k) simulation[5 * k] = kFxOne;
  car_->drawMatrix = simulation;
  node_.worldMatrix[12] = 3 * kFxOne;
  SceneNode drawn;
  std::memset(&drawn, 0, sizeof drawn);
  for (int k = 0; k < 3; ++k) drawn.worldMatrix[5 * k] = kFxOne / 2;
  drawn.worldMatrix[15] = kFxOne;
  drawn.worldMatrix[12] = 10 * kFxOne;
  car_->secondaryNode = &drawn;
  struct Row {
    const char* name;
    uint8_t drawnMask;
    int32_t x, top;
  } const rows[] = {{"drawn body", 1, 10 * kFxOne, kFxOne / 2}, {"drawn body hidden", 0, 3 * kFxOne, kFxOne}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    drawn.viewMask = r.drawnMask;
    Render_FlushLines3D();
    const FxVector camera{8 * kFxOne, 0, 5 * kFxOne};
    Fx_DrawBodyPanel(0, &camera, 1);
    ASSERT_EQ(Render_GetLine3DCount(), 5);
    FxVector start{}, end{};
    ASSERT_TRUE(Render_GetLine3D(0, &start, nullptr, nullptr));
    ASSERT_TRUE(Render_GetLine3D(4, nullptr, &end, nullptr));
    EXPECT_EQ(start.x, r.x);
    EXPECT_EQ(start.y, 0);
    EXPECT_EQ(end.x, r.x);
    EXPECT_NEAR(end.y, r.top, 64);
  }
  car_->secondaryNode = nullptr;
}

}  // namespace
