// Knocked-over scenery: a thrown object flies, lands, topples and rests lying flat on
// the ground; a slow hit only topples it; with all 40 records in use the one farthest
// from the cars is given back and reused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "car/car.h"
#include "car/car_stages.h"
#include "car/collisions.h"
#include "core/session.h"
#include "fixtures/car_drive.h"
#include "fixtures/wall_stage.h"

namespace {

constexpr int32_t U(double units) { return static_cast<int32_t>(units * 65536.0); }

class DebrisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedRacers_ = Session_GetLocalRacerCount();
    Session_SetLocalRacerCount(1);
  }
  void TearDown() override { Session_SetLocalRacerCount(savedRacers_); }
  int savedRacers_ = 0;
};

TEST_F(DebrisTest, KnockedObjectsFlyToppleAndRestFlat) {
  const struct {
    const char* name;
    double speed;
    int firstState;
  } rows[] = {{"fast car", 1.2, 2}, {"slow car", 0.3, 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fixtures::DriveRun run(fixtures::DriveFlatGround(fixtures::kDriveTarmac));
    fixtures::WallStage stage({}, {fixtures::StageProp{5, 0, 0, 0.4, true}});
    CarState* car = run.car();
    car->velocity[0] = U(row.speed);
    car->velocity[2] = U(row.speed / 4);
    car->speed = U(row.speed);
    Debris_KnockObject(stage.entry(0), 0, 0);
    ASSERT_EQ(gnDebrisCount, 1);
    Debris& d = gaDebris[0];
    EXPECT_EQ(d.state, row.firstState);
    std::vector<int> states{d.state};
    int32_t highest = d.matrix.m[13];
    for (int s = 0; s < 400 && d.state != 0; ++s) {
      Phys_StepDebris();
      if (d.state != states.back()) states.push_back(d.state);
      if (d.matrix.m[13] > highest) highest = d.matrix.m[13];
    }
    // Each state once, in order: flying (when thrown), toppling, at rest.
    std::vector<int> expected = row.firstState == 2 ? std::vector<int>{2, 1, 0} : std::vector<int>{1, 0};
    EXPECT_EQ(states, expected);
    if (row.firstState == 2) {
      EXPECT_GT(highest, U(0.5));  // it rose before it fell
    }
    // Lying on its side: row 1 level with the ground, the lowest corner on it.
    EXPECT_LE(std::abs(d.matrix.m[5]), 32);  // the table's unit vectors: about 1/2000 at most
    const int32_t* m = d.matrix.m;
    const FxVector centre{m[12] + Math_FxMul(m[4], d.reference.y), m[13] + Math_FxMul(m[5], d.reference.y),
                          m[14] + Math_FxMul(m[6], d.reference.y)};
    EXPECT_NEAR(Debris_GroundCorrection(&d, &centre), 0, 64);
    const FxMatrix rest = d.matrix;
    Phys_StepDebris();
    EXPECT_EQ(std::memcmp(&rest, &d.matrix, sizeof rest), 0);
    EXPECT_EQ(std::memcmp(&d.matrixLastStep, &d.matrix, sizeof rest), 0);
  }
}

// 41 cones 10 to 50 units ahead of the only car: the 41st takes the record of the
// farthest of the first 40 (at 49), whose cone stands again.
TEST_F(DebrisTest, TheFortyFirstReusesTheFarthestRecord) {
  fixtures::DriveRun run(fixtures::DriveFlatGround(fixtures::kDriveTarmac));
  std::vector<fixtures::StageProp> cones;
  for (int i = 0; i < 41; ++i) cones.push_back(fixtures::StageProp{10.0 + i, 0, 3, 0.3, true});
  std::swap(cones[20], cones[39]);  // the farthest of the first 40 is not the last knocked
  fixtures::WallStage stage({}, cones);
  for (int i = 0; i < 40; ++i) Debris_KnockObject(stage.entry(static_cast<size_t>(i)), 0, 0);
  EXPECT_EQ(gnDebrisCount, 40);
  EXPECT_EQ(Stage_IsObjectStandingForCar(stage.entry(20), 0), 0);
  Debris_KnockObject(stage.entry(40), 0, 0);
  EXPECT_EQ(gnDebrisCount, 40);
  EXPECT_EQ(gaDebris[20].object, stage.entry(40));
  EXPECT_EQ(Stage_IsObjectStandingForCar(stage.entry(20), 0), 1);
  EXPECT_EQ(Stage_IsObjectStandingForCar(stage.entry(40), 0), 0);
  EXPECT_EQ(gaDebris[39].object, stage.entry(39));
}

}  // namespace
