// Hinged body parts and body panels on a deformable car: a bonnet kicked off its hinge
// and flying until it detaches, and panels in the air flow and on the ground.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "car/car.h"
#include "car/damage_internal.h"
#include "core/weather.h"
#include "fixtures/damage_models.h"
#include "render/model_test_support.h"

namespace {

constexpr int32_t U(double units) { return static_cast<int32_t>(std::lround(units * 65536.0)); }

class BodyPartsTest : public rendertest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    savedDt_ = gsSimConstants.stepDt;
    savedWeather_ = gsStageWeather;
    gsStageWeather = StageWeather{};  // no views, still air
    gsSimConstants.stepDt = 2621;  // 25 steps a second
    root_ = Load(fixtures::DeformableCarModel(15, 300, 100), nullptr);
    ASSERT_NE(root_, nullptr);
    ASSERT_TRUE(Car_AllocateAll(1));
    Damage_AllocateCars(1);
    Damage_SetEnabled(0, 1);
    car_ = Car_Get(0);
    car_->slot = 0;
    for (int k = 0; k < 3; ++k) car_->orientation[k][k] = car_->frameMatrix[5 * k] = kFxOne;
    car_->frameMatrix[15] = kFxOne;
    car_->damageApplies = 1;
    car_->primaryNode = root_;
    const int16_t list[1] = {0};
    Damage_PrepareCars(0, 0, list, 1);
    d_ = Damage_GetCar(0);
  }
  void TearDown() override {
    gsSimConstants.stepDt = savedDt_;
    gsStageWeather = savedWeather_;
    Damage_FreeCars();
    Damage_AllocateCars(0);
    Car_ReleaseAll();
    ModelTest::TearDown();
  }
  void Step() {
    const int16_t list[1] = {0};
    BodyPart_StepCars(Car_Get(0), list, 1);
  }
  SceneNode* root_ = nullptr;
  CarState* car_ = nullptr;
  CarDamage* d_ = nullptr;
  int32_t savedDt_ = 0;
  StageWeather savedWeather_{};
};

TEST_F(BodyPartsTest, BonnetThrownOffPast227ThenDetaches) {
  for (int start : {171, 172}) {
    SCOPED_TRACE(start);
    BodyPart* bonnet = BodyPart_Get(0, 1);
    *bonnet = BodyPart{};
    d_->detached[1] = 0;
    d_->value[20] = kFxOne;  // past 0.8: simulated, then swinging
    std::memset(car_->velocity, 0, sizeof car_->velocity);
    std::memset(car_->previousVelocity, 0, sizeof car_->previousVelocity);
    Step();
    ASSERT_NE(bonnet->node, nullptr);
    ASSERT_EQ(bonnet->node->id, 10);
    ASSERT_TRUE(bonnet->flags & 2) << "swinging";
    ASSERT_GT(bonnet->hinge.z, 0);
    // A jolt of 0.6 along the car turns it by the largest kick, 56 units.
    bonnet->angle = static_cast<int16_t>(start);
    car_->velocity[0] = U(0.6);
    Step();
    const bool thrown = start + 56 > 227;
    EXPECT_EQ(bonnet->angle, start + 56);
    EXPECT_EQ((bonnet->flags & 4) != 0, thrown);
    if (!thrown) continue;
    car_->previousVelocity[0] = car_->velocity[0];
    int steps = 0;
    while (!d_->detached[1] && steps < 2000) {
      Step();
      ++steps;
    }
    EXPECT_EQ(d_->detached[1], 1);
    EXPECT_EQ(bonnet->flags & 1, 0);
    EXPECT_GT(Math_VectorLength(&bonnet->offset), bonnet->radius);
    EXPECT_EQ(Damage_GetPartState(0, 1), 1);
  }
}

TEST_F(BodyPartsTest, PartsBecomeSimulatedAboveTheirThresholds) {
  const struct {
    int type, component;
    int32_t value;
    bool simulated;
  } cases[] = {{3, 18, 13107, false}, {3, 18, 13108, true}, {0, 22, 32768, false}, {0, 22, 32769, true},
               {2, 21, kFxOne, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type * 100000 + c.value);
    BodyPart_ResetPoses(car_);
    *BodyPart_Get(0, c.type) = BodyPart{};
    std::memset(d_->value, 0, sizeof d_->value);
    d_->value[c.component] = c.value;
    Step();
    EXPECT_EQ(BodyPart_Get(0, c.type)->node != nullptr, c.simulated);
  }
  // A detached type never comes back.
  BodyPart_ResetPoses(car_);
  *BodyPart_Get(0, 3) = BodyPart{};
  d_->detached[3] = 1;
  d_->value[18] = kFxOne;
  Step();
  EXPECT_EQ(BodyPart_Get(0, 3)->node, nullptr);
}

// A body section: no limit plane, panel 0 facing along the car, panel 1 across it.
std::vector<uint8_t> BodySection() {
  std::vector<uint8_t> s(16 + 2 * 32, 0);
  auto put = [&](size_t at, int32_t v) { std::memcpy(s.data() + at, &v, 4); };
  put(12, 2);
  put(16 + 0, U(1));
  put(16 + 12, kFxOne);  // normal +x
  put(16 + 24, U(0.5));
  put(48 + 8, U(-1));
  put(48 + 20, kFxOne);  // normal +z
  put(48 + 24, U(0.5));
  return s;
}


TEST_F(BodyPartsTest, PanelsLeanInTheFlowAndSettleInStillAir) {
  const std::vector<uint8_t> section = BodySection();
  ASSERT_TRUE(BodyPanel_LoadGeometry(0, section.data(), section.size()));
  EXPECT_FALSE(BodyPanel_LoadGeometry(0, section.data(), section.size() - 1));
  // Driving at constant speed: the flow along panel 0's normal does not push it; panel 1
  // leans back.
  car_->velocity[0] = U(5);
  for (int i = 0; i < 5; ++i) Step();
  EXPECT_EQ(BodyPanel_Get(0, 0)->lean.x, 0);
  EXPECT_LT(BodyPanel_Get(0, 1)->lean.x, 0);
  EXPECT_EQ(BodyPanel_Get(0, 1)->lean.y, kFxOne);

  // Parked in a side wind: panel 0 leans downwind.
  car_->velocity[0] = 0;
  gsStageWeather.windStrength = U(2);
  gsStageWeather.windDirection = {0, 0, kFxOne};
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_GT(BodyPanel_Get(0, 0)->lean.z, 0);

  // Still air: both settle back to straight.
  gsStageWeather.windStrength = 0;
  for (int i = 0; i < 4000; ++i) Step();
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_LT(std::abs(BodyPanel_Get(0, k)->lean.x), U(0.01));
    EXPECT_LT(std::abs(BodyPanel_Get(0, k)->lean.z), U(0.01));
  }
}

TEST_F(BodyPartsTest, PanelsDropWhenTheCarLiesOnItsRoof) {
  const std::vector<uint8_t> section = BodySection();
  ASSERT_TRUE(BodyPanel_LoadGeometry(0, section.data(), section.size()));
  car_->position[0] = U(10);
  car_->tumbling = 1;
  car_->orientation[1][1] = -kFxOne;
  car_->groundNormal[1] = kFxOne;
  std::memset(car_->pointFlags, 1, sizeof car_->pointFlags);
  Step();
  EXPECT_EQ(BodyPanel_Get(0, 0)->lost, 0) << "no roof point on the ground";
  car_->pointFlags[6] = 0;
  Step();
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const BodyPanel* p = BodyPanel_Get(0, k);
    EXPECT_EQ(p->lost, 1);
    EXPECT_EQ(d_->panelLost[k], 1);
    EXPECT_EQ(Damage_GetPartState(0, 4 + k), 1);
    // The panel lies its length away from where it hangs, on the ground plane.
    const FxVector along{p->groundEnd.x - p->lean.x, p->groundEnd.y - p->lean.y, p->groundEnd.z - p->lean.z};
    EXPECT_NEAR(Math_VectorLength(&along), U(0.5), 8);
    EXPECT_EQ(p->groundEnd.y, p->lean.y);
  }
  EXPECT_EQ(BodyPanel_Get(0, 0)->lean.x, U(11));
  // A lost panel is never stepped again, and a restore keeps it lost.
  const BodyPanel before = *BodyPanel_Get(0, 0);
  car_->tumbling = 0;
  car_->velocity[2] = U(3);
  Step();
  EXPECT_EQ(std::memcmp(&before, BodyPanel_Get(0, 0), sizeof before), 0);
  Damage_SnapshotCar(0);
  uint8_t row[kCarDamageRowSize];
  Damage_StoreRow(0, row);
  ASSERT_TRUE(Damage_LoadRow(0, row, sizeof row, 1));
  Damage_RestoreCar(car_);
  EXPECT_EQ(BodyPanel_Get(0, 0)->lost, 1);
  EXPECT_EQ(d_->panelLost[1], 1);
}

}  // namespace
