// Car creation with a driver's set-up: class tables, set-up bytes, gearing and the body
// box, with values worked out by hand (16.16 products rounded down, divisions toward
// zero) from the class and gear tables.
#include <gtest/gtest.h>

#include <cstring>

#include "car/car.h"
#include "car/car_lists.h"
#include "car/car_stages.h"
#include "car/imports.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/session.h"

namespace {

class CarSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Math_BuildTables();
    saved_ = gsCarImports;
    bonus_ = gsGameInfo.bonusActive;
    gsGameInfo.bonusActive = 0;
    GameInfo_SetGameMode(0);
    Session_SetLocalRacerCount(1);
    ASSERT_TRUE(Car_AllocateAll(2));
    Car_InitLists(2);
  }
  void TearDown() override {
    Car_ReleaseAll();
    Car_InitLists(0);
    gsCarImports = saved_;
    gsGameInfo.bonusActive = bonus_;
    GameInfo_SetGhostEnabled(0);
    GameInfo_SetGameMode(0);
  }
  // Creates car `slot` of the class with player 0's set-up bytes.
  CarState* Create(int carClass, const uint8_t (&setup)[7], int slot = 0) {
    std::memcpy(Session_GetPlayerSetup(slot), setup, 7);
    const FxVector start{0, 0, 0};
    Car_Create(nullptr, nullptr, slot, carClass, nullptr, &start, 0);
    return Car_Get(slot);
  }
  CarImports saved_{};
  uint8_t bonus_ = 0;
};

constexpr uint8_t kMiddle[7] = {6, 2, 50, 50, 50, 50, 50};

TEST_F(CarSetupTest, ClassZeroWithTheMiddleSetup) {
  const CarState* car = Create(0, kMiddle);
  // k = 50 x 655 = 32750 for every byte of 50.
  EXPECT_EQ(car->tyreChoice, 6);
  // Gear set 2 over 1.14: 20840 x 65536 / 74711 = 18280, and so on.
  const int32_t gears[8] = {0, 18280, 24892, 31675, 37596, 43115, 48921, -18280};
  const int32_t inverse[8] = {0, 234954, 172544, 135594, 114240, 99616, 87793, -234954};
  for (int g = 0; g < 8; ++g) {
    SCOPED_TRACE(g);
    EXPECT_EQ(car->gearRatios[g], gears[g]);
    EXPECT_EQ(car->inverseGearRatios[g], inverse[g]);
  }
  // Suspension, D = 32750: 0.6 + 0.4D, 0.4 + 0.2D, 2^32 / (0.2 - 0.1D), 2^32 / (5.0 - 1.6667D).
  const int32_t scalars[4] = {52420, 32763, 436791, 15726};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(car->suspScalars[i], scalars[i]) << i;
  for (int w = 0; w < 4; ++w) {
    SCOPED_TRACE(w);
    EXPECT_EQ(car->suspParamH[w], 19660);
    EXPECT_EQ(car->suspParamE[w], 27846);  // 0.25 + 0.35D
    EXPECT_EQ(car->suspParamF[w], 3278);   // 0.1 x (1 - D)
    EXPECT_EQ(car->suspParamG[w], 49143);  // 0.5 + D/2
  }
  EXPECT_EQ(car->suspParamI, -6553);
  EXPECT_EQ(car->driveSplit, 32768);
  EXPECT_EQ(car->driveSplitBase, 32768);
  EXPECT_EQ(car->setupByte4Value, 32768);
  EXPECT_EQ(car->brakePower, 52406);  // 1.2k + 0.2
  const int32_t steering[3] = {4585, 13102, 65520};  // 0.05 + 0.04k, 0.1 + 0.2k, 0.6 + 0.8k
  for (int i = 0; i < 3; ++i) EXPECT_EQ(car->setupByte6Params[i], steering[i]) << i;
  // Class 0: mass 1000.0 + 120.0, engine 0.34 less 0.02, rev limit 9.543.
  EXPECT_EQ(car->mass, 73400320);
  EXPECT_EQ(car->inverseMass, 58);
  EXPECT_EQ(car->massEighth, 9175040);
  EXPECT_EQ(car->enginePower, 20972);
  EXPECT_EQ(car->enginePowerBase, 20972);
  EXPECT_EQ(car->maxEngineSpeed, 625410);
  EXPECT_EQ(car->inverseMaxEngineSpeed, 6867);
  EXPECT_EQ(car->hasTurbo, 1);
  EXPECT_EQ(car->hasDifferential, 1);
  EXPECT_EQ(car->steerLock, 682);
  EXPECT_EQ(car->handlingFlags, 3);
  EXPECT_EQ(car->steerRates[0], 4915);
  EXPECT_EQ(car->steerRates[1], 21845);
  // Body box: half of 272105, 93061, 115998; corner 0 is (+x, -y, +z), corner 7 (-x, +y, -z).
  EXPECT_EQ(car->halfExtents[0], 136052);
  EXPECT_EQ(car->halfExtents[1], 46530);
  EXPECT_EQ(car->halfExtents[2], 57999);
  const int32_t c0[3] = {136052, -46530, 57999}, c7[3] = {-136052, 46530, -57999};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(car->bodyCorners[0][k], c0[k]);
    EXPECT_EQ(car->bodyCorners[7][k], c7[k]);
  }
  // sqrt(136052^2 + 46530^2 + 57999^2) = 155045 in raw units; the table root is close.
  EXPECT_NEAR(car->boundingRadius, 155045, 160);
  EXPECT_EQ(car->gearboxMode, 1);  // a local racer without a profile: manual
  EXPECT_EQ(car->creationMark, 255);
  EXPECT_EQ(car->stepRate, 25.0f);
}

TEST_F(CarSetupTest, DriveSplitByClassAndByte) {
  struct Row {
    int carClass;
    uint8_t byte3;
    int32_t split;
  } rows[] = {
      {3, 50, 32768},           // adjustable, centre
      {3, 60, 26214 + 60 * 131},  // 0.4 + 0.002 x byte
      {9, 50, 22938},           // centre less 0.15 = 0.35
      {9, 60, 24244},           // 0.4 + 0.12 - 0.15
      {8, 0, 65536},            // fixed: all to wheels 0 and 1
      {8, 90, 65536},
      {7, 50, 0},
      {10, 50, 6553},
      {13, 30, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "class " << r.carClass << " byte " << int(r.byte3));
    const uint8_t setup[7] = {0, 0, 50, r.byte3, 50, 50, 50};
    EXPECT_EQ(Create(r.carClass, setup)->driveSplit, r.split);
  }
}

TEST_F(CarSetupTest, GearSetsAndOutOfRangeBytes) {
  struct Row {
    uint8_t set;
    int32_t first, reverse;
  } rows[] = {
      {0, 17418, -17418},  // 19857 x 65536 / 74711
      {4, 19142, -19142},  // 21823 x 65536 / 74711
      {5, 21845, -21845},  // outside 0-4: the defaults stay, undivided
      {255, 21845, -21845},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(int(r.set));
    const uint8_t setup[7] = {0, r.set, 50, 50, 50, 50, 50};
    const CarState* car = Create(0, setup);
    EXPECT_EQ(car->gearRatios[1], r.first);
    EXPECT_EQ(car->gearRatios[7], r.reverse);
    EXPECT_EQ(car->gearRatios[0], 0);
  }
}

TEST_F(CarSetupTest, BonusOptionsChangeTheCar) {
  gsGameInfo.bonusActive = 1 << 7;
  const CarState* fast = Create(0, kMiddle);
  EXPECT_EQ(fast->maxEngineSpeed, 813025);  // 9.543 x 1.3
  EXPECT_EQ(fast->enginePower, 41944);      // (0.34 - 0.02) x 2

  gsGameInfo.bonusActive = 1 << 6;
  const CarState* lifted = Create(0, kMiddle);
  EXPECT_EQ(lifted->boxSize[1], 113996);  // 93061 x 1.225
  EXPECT_EQ(lifted->suspParamE[0], 7209);  // D forced to -0.4: 0.25 - 0.14
}

TEST_F(CarSetupTest, GhostWithoutPlayerIsClassZeroOnTheRallyDefault) {
  GameInfo_SetGameMode(3);
  Session_UpdateModeFlags();
  GameInfo_SetGhostEnabled(1);
  ASSERT_TRUE(Session_IsTimeTrial());
  gsCarImports.carCountWithGhost = [] { return 2; };
  const uint8_t mine[7] = {6, 4, 90, 90, 90, 90, 90};
  std::memcpy(Session_GetPlayerSetup(1), mine, 7);
  const FxVector start{0, 0, 0};
  Car_Create(nullptr, nullptr, 1, 5, nullptr, &start, 0);
  const CarState* ghost = Car_Get(1);
  EXPECT_EQ(ghost->carClass, 0);
  const uint8_t* rally = Session_GetRallyDefaultSetup();
  ASSERT_NE(rally, nullptr);
  EXPECT_EQ(ghost->tyreChoice, rally[0]);
  EXPECT_EQ(ghost->gearboxMode, 2);
  EXPECT_EQ(ghost->damageApplies, 0);
  EXPECT_EQ(ghost->mass, 73400320);
}

TEST_F(CarSetupTest, PlacedOnFlatGroundStandsOnItsContactPoint) {
  const CarState* car = Create(0, kMiddle);
  // Without a stage every point's ground is at the reference height 0: contact point 0
  // rests on it and the car stays level (the normal's table root is a few units short).
  EXPECT_EQ(car->contactPoints[0][1], 0);
  EXPECT_NEAR(car->position[1], 46530, 8);
  EXPECT_NEAR(car->orientation[1][1], 65536, 8);
  EXPECT_EQ(car->orientation[0][1], 0);
  EXPECT_EQ(car->wheelsOnGround, 4);
  EXPECT_EQ(car->netPlacedCount, 3);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(car->positionPrev2[k], car->position[k]);
}

}  // namespace
