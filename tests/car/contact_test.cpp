// Contact points, contact flags, settling and the whole step on a generated ground
// mesh: a car box dropped onto flat ground lands and then stays bit-exactly still.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "car/car.h"
#include "car/car_lists.h"
#include "car/car_records.h"
#include "car/car_stages.h"
#include "car/ground.h"
#include "core/fxmath.h"
#include "fixtures/car_run.h"
#include "fixtures/ground_files.h"

namespace {

constexpr int32_t U(double units) { return static_cast<int32_t>(units * 65536.0); }

// A level box 4.0 long, 1.0 high and 2.0 wide standing with its centre at (x, y, z).
void MakeBox(CarState* car, int32_t x, int32_t y, int32_t z) {
  car->bodyMatrix = car->frameMatrix;
  std::memset(car->orientation, 0, sizeof car->orientation);
  std::memset(car->frameMatrix, 0, sizeof car->frameMatrix);
  for (int k = 0; k < 3; ++k) car->orientation[k][k] = car->frameMatrix[5 * k] = kFxOne;
  car->frameMatrix[15] = kFxOne;
  car->position[0] = car->frameMatrix[12] = x;
  car->position[1] = car->frameMatrix[13] = y;
  car->position[2] = car->frameMatrix[14] = z;
  std::memcpy(car->orientationPrev, car->orientation, sizeof car->orientationPrev);
  car->halfExtents[0] = U(2);
  car->halfExtents[1] = U(0.5);
  car->halfExtents[2] = U(1);
  car->roofInsetFront = U(0.5);
  car->roofInsetRear = U(0.25);
  car->roofInsetSide = U(0.125);
  const int sign[8][3] = {{1, -1, 1}, {1, -1, -1}, {-1, -1, 1}, {-1, -1, -1},
                          {1, 1, 1},  {1, 1, -1},  {-1, 1, 1},  {-1, 1, -1}};
  for (int p = 0; p < 8; ++p) {
    for (int c = 0; c < 3; ++c) car->bodyCorners[p][c] = sign[p][c] * car->halfExtents[c];
  }
  car->mass = U(1200);
  car->inverseMass = 54;  // 1 / 1200
  car->inverseInertia[0] = 1;
  car->inverseInertia[1] = 2;
  car->inverseInertia[2] = 1;
  for (int w = 0; w < 4; ++w) {
    car->suspParamH[w] = U(0.5);
    car->suspParamE[w] = U(0.3);
    car->suspParamG[w] = U(0.75);
  }
  car->suspScalars[2] = U(0.5);
  car->suspParamI = -6553;
  car->groundNormal[1] = kFxOne;
  for (auto& t : car->pointGroundTriangle) t = -1;
}

class Contact : public ::testing::Test {
 protected:
  void SetUp() override {
    Math_BuildTables();
    car_ = std::make_unique<CarState>();
    gpSimCar = car_.get();
  }
  std::unique_ptr<CarState> car_;
};

TEST_F(Contact, PointsFlagsAndSettleOnLevelGround) {
  CarState* car = car_.get();
  MakeBox(car, U(10), U(0.5), U(-3));
  Phys_ComputeContactPoints();
  // Wheels at the bottom corners; roof points inset from the top corners.
  const int32_t expected[8][3] = {{U(12), 0, U(-2)},          {U(12), 0, U(-4)},          {U(8), 0, U(-2)},
                                  {U(8), 0, U(-4)},           {U(11.5), U(1), U(-2.125)}, {U(11.5), U(1), U(-3.875)},
                                  {U(8.25), U(1), U(-2.125)}, {U(8.25), U(1), U(-3.875)}};
  for (int p = 0; p < 8; ++p) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(car->contactPoints[p][c], expected[p][c]) << p << " " << c;
  }
  // All four wheels exactly on the ground, roofs 5.0 under theirs: touching 3, 2, 1, 0.
  for (int p = 0; p < 8; ++p) car->groundHeights[p] = p < 4 ? 0 : U(-5);
  Phys_UpdateContactFlags();
  EXPECT_EQ(car->touchCount, 4);
  EXPECT_EQ(car->noTouch, 0);
  EXPECT_EQ(std::vector<int>(car->touchList, car->touchList + 4), (std::vector<int>{3, 2, 1, 0}));
  Phys_SettleOnGround();
  EXPECT_EQ(car->position[1], U(0.5));

  // 0.1 above still touches, one raw unit more does not.
  car->groundHeights[0] = -6553;
  car->groundHeights[1] = -6554;
  Phys_UpdateContactFlags();
  EXPECT_EQ(car->pointFlags[0], 0);
  EXPECT_EQ(car->pointFlags[1], 1);

  // Touching points 0.05 above and none below: lowered by 0.05.
  for (int p = 0; p < 4; ++p) car->groundHeights[p] = -3276;
  Phys_UpdateContactFlags();
  Phys_SettleOnGround();
  EXPECT_EQ(car->position[1], U(0.5) - 3276);
  EXPECT_EQ(car->contactPoints[5][1], U(1) - 3276);
  // One 0.02 below its ground and another 0.05 above: lifted by 0.02, not lowered.
  Phys_ComputeContactPoints();
  for (int p = 0; p < 4; ++p) car->groundHeights[p] = car->contactPoints[p][1] - 3276;
  car->groundHeights[2] = car->contactPoints[2][1] + 1310;
  Phys_UpdateContactFlags();
  Phys_SettleOnGround();
  EXPECT_EQ(car->position[1], U(0.5) - 3276 + 1310);
  // Lifting only: nothing below its ground, nothing moves.
  Phys_LiftOutOfGround();
  EXPECT_EQ(car->position[1], U(0.5) - 3276 + 1310);

  // Wheels within 0.8 of their ground count; the weight is shared among them.
  for (int p = 0; p < 4; ++p) car->groundHeights[p] = car->contactPoints[p][1];
  car->groundHeights[3] = car->contactPoints[3][1] - 52428;
  Phys_CountWheelsOnGround();
  EXPECT_EQ(car->wheelsOnGround, 3);
  EXPECT_EQ(car->wheelOnGround[3], 0);
  EXPECT_EQ(car->wheelWeight, U(400));
}

TEST_F(Contact, GroundNormalFromTheFourWheelGroundPoints) {
  CarState* car = car_.get();
  MakeBox(car, 0, U(0.5), 0);
  Phys_ComputeContactPoints();
  // Ground rising 1 in 4 along x under the wheels: normal (-1, 4, 0) / sqrt(17).
  for (int p = 0; p < 4; ++p) car->groundHeights[p] = car->contactPoints[p][0] / 4;
  Phys_ComputeGroundNormal();
  EXPECT_NEAR(car->groundNormal[0], -65536 / 4.1231056, 40);
  EXPECT_NEAR(car->groundNormal[1], 4 * 65536 / 4.1231056, 40);
  EXPECT_EQ(car->groundNormal[2], 0);
}

TEST_F(Contact, BodySwayStepsAreBoundedAndShareTheWeight) {
  CarState* car = car_.get();
  MakeBox(car, 0, U(0.5), 0);
  car->suspScalars[0] = U(0.2);
  car->suspScalars[1] = U(0.3);
  car->wheelsOnGround = 4;
  car->onGentleGround = 1;
  car->massEighth = car->mass / 8;
  // A hard stop, step after step: no move of tilt A longer than 0.012 (one raw unit of
  // rounding aside), and a resting car's tilts stay at rest.
  for (int i = 0; i < 40; ++i) {
    car->previousVelocity[0] = U(3);
    car->velocity[0] = 0;
    const int32_t x = car->swayA[0], z = car->swayA[2];
    Car_UpdateBodySway();
    const double moved = std::hypot(car->swayA[0] - x, car->swayA[2] - z);
    EXPECT_LE(moved, 787) << i;
  }
  EXPECT_GT(car->swayA[0], 0);
  // Braking leans the weight forward: the front wheels carry more.
  EXPECT_GT(car->wheelLoad[0], car->wheelLoad[2]);
  EXPECT_EQ(car->wheelLoad[0], car->wheelLoad[1]);

  auto still = std::make_unique<CarState>();
  *still = *car;
  gpSimCar = still.get();
  std::memset(still->swayA, 0, sizeof still->swayA);
  std::memset(still->swayB, 0, sizeof still->swayB);
  std::memcpy(still->previousVelocity, still->velocity, sizeof still->velocity);
  Car_UpdateBodySway();
  EXPECT_EQ(still->swayA[0], 0);
  EXPECT_EQ(still->swayB[2], 0);
  EXPECT_EQ(still->wheelLoad[0], still->mass / 4);

  // Three wheels down: every point carries the wheel weight.
  still->wheelsOnGround = 3;
  still->wheelWeight = U(400);
  Car_UpdateBodySway();
  for (int w = 0; w < 4; ++w) {
    EXPECT_EQ(still->wheelLoad[w], U(400));
    EXPECT_EQ(still->pointLoadUpper[w], U(400));
  }
  // Without hinged part 3, at speed 4.0 the front wheels are halfway to half the mass.
  still->wheelsOnGround = 4;
  still->speed = U(4);
  CarDamage* damage = Damage_GetCar(0);
  damage->detached[3] = 1;
  Car_UpdateBodySway();
  damage->detached[3] = 0;
  EXPECT_EQ(still->wheelLoad[0], U(450));
  EXPECT_EQ(still->wheelLoad[3], U(150));
}

TEST_F(Contact, GroundHeightsAddTheScaledBumpAndRoofPointsSitBelow) {
  const fixtures::Bytes mesh = [] {
    fixtures::HpcMesh m;
    m.originX = m.originZ = U(-64);
    fixtures::AddFlatQuad(m, U(-50), U(-50), U(50), U(50), U(1), 59);  // class 15
    return fixtures::BuildHpc(m);
  }();
  ASSERT_TRUE(Stage_SetGroundMesh(mesh.data(), mesh.size(), "flat.hpc"));
  CarState* car = car_.get();
  MakeBox(car, 0, U(2), 0);
  Phys_ComputeContactPoints();
  car->wheelBump[0] = car->wheelBump[1] = 6553;
  car->suspParamG[0] = car->suspParamG[1] = U(0.75);
  CarDamage* damage = Damage_GetCar(0);
  damage->value[7] = U(0.5);  // wheel 1's suspension damage
  Car_UpdateGroundHeights(4);
  damage->value[7] = 0;
  EXPECT_EQ(car->groundHeights[0], U(1) + 4914);  // three quarters of the bump
  EXPECT_EQ(car->groundHeights[1], U(1) + 6553);  // 0.75 + 0.5 caps at the whole bump
  EXPECT_EQ(car->groundHeights[2], U(1));
  EXPECT_EQ(car->groundHeights[4], U(1) + 4914 - U(5));
  EXPECT_EQ(car->groundHeights[7], U(1) - U(5));
  EXPECT_EQ(car->pointSurfaceIds[3], 15);
  EXPECT_EQ(car->surfaceHazardTimer, U(25));  // the hazard class starts its timer
  EXPECT_EQ(car->stuckTime, 0);
  // Off the mesh: the last heights stay and the stuck time grows.
  MakeBox(car, U(500), U(2), 0);
  Phys_ComputeContactPoints();
  Car_UpdateGroundHeights(4);
  EXPECT_EQ(car->groundHeights[2], U(1));
  EXPECT_EQ(car->pointGroundTriangle[2], -1);
  EXPECT_EQ(car->stuckTime, kFxOne);
  Stage_SetGroundMesh(nullptr, 0, nullptr);
}

// The whole step on a generated mesh, through the race tick.
class CarBox : public ::testing::Test {
 protected:
  void Run(const fixtures::HpcMesh& mesh, double dropHeight) {
    run_.reset();
    Stage_SetGroundMesh(nullptr, 0, nullptr);  // the last run's mesh is about to go
    mesh_ = fixtures::BuildHpc(mesh);
    run_ = std::make_unique<fixtures::CarRun>(1);
    ASSERT_TRUE(Stage_SetGroundMesh(mesh_.data(), mesh_.size(), "box.hpc"));
    car_ = Car_Get(0);
    std::memset(car_->velocity, 0, sizeof car_->velocity);
    car_->speed = 0;
    std::memset(car_->wheelSpeeds, 0, sizeof car_->wheelSpeeds);
    car_->launchTimer = 0;
    car_->gearboxMode = 1;  // the manual stays in neutral: no holding brake
    MakeBox(car_, 0, U(0.5 + dropHeight), 0);
    gpSimCar = car_;
    Phys_ComputeContactPoints();
    for (int p = 0; p < 8; ++p) car_->groundHeights[p] = U(-100);
    car_->touchCount = 0;
    car_->noTouch = 1;
  }
  void TearDown() override {
    run_.reset();
    Stage_SetGroundMesh(nullptr, 0, nullptr);
  }
  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) ASSERT_EQ(run_->Frame(40), 1);
  }

  fixtures::Bytes mesh_;
  std::unique_ptr<fixtures::CarRun> run_;
  CarState* car_ = nullptr;
};

fixtures::HpcMesh Flat(uint16_t material) {
  fixtures::HpcMesh m;
  m.originX = m.originZ = U(-64);
  fixtures::AddFlatQuad(m, U(-50), U(-50), U(50), U(50), 0, material);
  return m;
}

// A plane through the origin rising `rise` per unit along x.
fixtures::HpcMesh Slope(double rise) {
  fixtures::HpcMesh m;
  m.originX = m.originZ = U(-64);
  const std::array<int32_t, 3> a{U(-50), U(-50 * rise), U(-50)}, b{U(-50), U(-50 * rise), U(50)},
      c{U(50), U(50 * rise), U(-50)}, d{U(50), U(50 * rise), U(50)};
  m.triangles.push_back({a, b, c, 17});
  m.triangles.push_back({c, b, d, 17});
  return m;
}

TEST_F(CarBox, DroppedOnFlatGroundFallsLandsAndStaysStill) {
  Run(Flat(17), 2.0);
  const int32_t start = car_->position[1];
  Step(3);
  EXPECT_LT(car_->position[1], start);  // falling
  int landed = -1;
  for (int i = 0; i < 60 && landed < 0; ++i) {
    Step();
    if (car_->touchCount == 4) landed = i;
  }
  ASSERT_GE(landed, 0) << "never landed";
  Step(50);
  // Resting with the wheels on the ground at 0: the centre half the height above it.
  EXPECT_NEAR(car_->position[1], U(0.5), 6553);
  EXPECT_EQ(car_->wheelsParked, 1);
  EXPECT_EQ(car_->tumbling, 0);
  EXPECT_EQ(std::vector<int>(car_->touchList, car_->touchList + 4), (std::vector<int>{3, 2, 1, 0}));
  // Dry ground of material 17 (class 1): the class's grip.
  EXPECT_EQ(car_->pointSurfaceIds[0], 1);
  EXPECT_EQ(car_->pointSurface[0][0], 14745);
  EXPECT_EQ(car_->pointSurface[2][2], 12124);

  int32_t position[3], orientation[9], velocity[3];
  std::memcpy(position, car_->position, sizeof position);
  std::memcpy(orientation, car_->orientation, sizeof orientation);
  std::memcpy(velocity, car_->velocity, sizeof velocity);
  for (int i = 0; i < 1000; ++i) {
    Step();
    ASSERT_EQ(std::memcmp(position, car_->position, sizeof position), 0) << "moved at step " << i;
    ASSERT_EQ(std::memcmp(orientation, car_->orientation, sizeof orientation), 0) << "turned at step " << i;
    ASSERT_EQ(car_->wheelsParked, 1) << i;
  }
  EXPECT_EQ(std::memcmp(velocity, car_->velocity, sizeof velocity), 0);

  // The same ground fully wet: the wet partner's grip (class 31).
  Surface_UpdateCarParams(car_, 65536);
  EXPECT_EQ(car_->pointSurface[0][0], 13434);
  EXPECT_EQ(car_->pointSurface[0][2], 10813);
}

// Without tyre grip the ground still holds back all but a share of the downhill pull
// that shrinks as the slope eases: a car slides far less on 1 in 10 than on 1 in 1.5.
// Past 45.6 degrees between the up axis and the ground the car tumbles on landing.
TEST_F(CarBox, SlopeGripSetsTheSlideAndACliffTipsTheCar) {
  auto slide = [this](double rise) {
    Run(Slope(rise), 0.2 + 2 * rise);
    Step(30);
    EXPECT_EQ(car_->touchCount, 4) << rise;
    EXPECT_EQ(car_->tumbling, 0) << rise;
    const int32_t x = car_->position[0];
    Step(50);
    const int32_t moved = x - car_->position[0];  // downhill is towards -x
    run_.reset();
    return moved;
  };
  const int32_t gentle = slide(0.1);
  const int32_t steep = slide(1 / 1.5);
  EXPECT_GE(gentle, 0);
  EXPECT_GT(steep, 4 * gentle);
  EXPECT_GT(steep, U(1));

  Run(Slope(1 / 0.8), 0.2 + 2 / 0.8);
  for (int i = 0; i < 60 && !car_->tumbling; ++i) Step();
  EXPECT_EQ(car_->tumbling, 1);
  EXPECT_EQ(car_->uprightTimer, kFxOne);
}

}  // namespace
