// The buffer of what the cars did: written in order, full without overwriting, and the
// sparks' mark on the car's damage record when no effects take them.
#include <gtest/gtest.h>

#include "car/car.h"
#include "car/car_events.h"
#include "car/car_records.h"
#include "car/imports.h"
#include "core/session.h"

namespace {

class CarEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CarEvents_Clear();
    ASSERT_TRUE(Car_AllocateAll(1));
    Damage_AllocateCars(1);
    car_ = Car_Get(0);
    car_->slot = 0;
    savedWord_ = gsSessionSettings.word0;
    savedImports_ = gsCarImports;
    gsCarImports = kCarImportsDefault;
  }
  void TearDown() override {
    gsSessionSettings.word0 = savedWord_;
    gsCarImports = savedImports_;
    Damage_AllocateCars(0);
    Car_ReleaseAll();
    CarEvents_Clear();
  }
  void Sparks() {
    const FxVector point{1, 2, 3};
    const FxVector axes[3] = {{kFxOne, 0, 0}, {0, kFxOne, 0}, {0, 0, kFxOne}};
    CarEvents_AddSparks(car_, 40000, &point, axes, 9 << 16, 26214);
  }
  CarState* car_ = nullptr;
  uint32_t savedWord_ = 0;
  CarImports savedImports_{};
};

TEST_F(CarEventsTest, EventsKeepTheirOrderAndAFullBufferDropsTheNewest) {
  for (int i = 0; i < kCarEventCapacity; ++i) {
    CarEvent* e = CarEvents_Add(i % 2 ? CarEventKind::kImpact : CarEventKind::kLanding, i % 8);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->sound, -1);
    EXPECT_EQ(e->effect, -1);
    e->strength = i;
  }
  EXPECT_EQ(CarEvents_Add(CarEventKind::kParticleKill, -1), nullptr);
  EXPECT_EQ(CarEvents_Add(CarEventKind::kDirtReset, -1), nullptr);
  ASSERT_EQ(CarEvents_Count(), kCarEventCapacity);
  EXPECT_EQ(CarEvents_Dropped(), 2);
  for (int i = 0; i < kCarEventCapacity; ++i) {
    SCOPED_TRACE(i);
    const CarEvent& e = CarEvents_Get()[i];
    EXPECT_EQ(e.kind, i % 2 ? CarEventKind::kImpact : CarEventKind::kLanding);
    EXPECT_EQ(e.slot, i % 8);
    EXPECT_EQ(e.strength, i);
  }
  CarEvents_Clear();
  EXPECT_EQ(CarEvents_Count(), 0);
  EXPECT_EQ(CarEvents_Dropped(), 0);
  ASSERT_NE(CarEvents_Add(CarEventKind::kRecoveryFade, 3), nullptr);
  EXPECT_EQ(CarEvents_Get()[0].kind, CarEventKind::kRecoveryFade);
}

// Without the effects each shower only adds 2 to the heat, which stops at 255; the
// ghost and arcade races leave it alone. Nothing goes to the buffer: the sparks are
// thrown at once through the imports.
TEST_F(CarEventsTest, SparksHeatTheCarThroughTheImports) {
  CarDamage* d = Damage_GetCar(0);
  ASSERT_NE(d, nullptr);
  const struct {
    const char* name;
    int ghost, arcade;
    uint8_t heatBefore, heatAfter;
    int sparked;
  } rows[] = {
      {"cold", 0, 0, 0, 2, 1},       {"near the top", 0, 0, 254, 255, 1}, {"at the top", 0, 0, 255, 255, 1},
      {"ghost", 1, 0, 10, 10, 0},    {"arcade", 0, 1, 10, 10, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CarEvents_Clear();
    car_->isGhost = row.ghost;
    gsSessionSettings.word0 = row.arcade ? savedWord_ | 1u << 26 : savedWord_ & ~(1u << 26);
    d->sparkHeat = row.heatBefore;
    d->sparkedThisStep = 0;
    Sparks();
    EXPECT_EQ(d->sparkHeat, row.heatAfter);
    EXPECT_EQ(d->sparkedThisStep, row.sparked);
    EXPECT_EQ(CarEvents_Count(), 0);
  }
}

}  // namespace
