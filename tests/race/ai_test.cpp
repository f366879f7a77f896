// The computer drivers: the driver file's checks, the networks' fixed-point arithmetic,
// the manoeuvre table, avoidance, the finished racer's autopilot and the start seeding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "car/car.h"
#include "car/car_records.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "fixtures/ai_files.h"
#include "fixtures/route_files.h"
#include "input/input.h"
#include "race/ai.h"
#include "race/ai_internal.h"
#include "race/route.h"

namespace {

using fixtures::AiFileSpec;
using fixtures::Bytes;

constexpr int32_t kOne = 65536;
int32_t U(double v) { return static_cast<int32_t>(std::lround(v * kOne)); }

// The generated driver over a straight route of 40 points 5.0 apart along +x.
std::vector<fixtures::CatPoint> Straight() { return fixtures::CatLine(40, 0, 0, 5, 0); }

class AiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Math_BuildTables();
    route_ = fixtures::BuildCat(Straight());
    ASSERT_EQ(Stage_SetRoute(route_.data(), route_.size(), "test.cat"), 1);
    spec_ = fixtures::GeneratedAiDriver(Straight(), 40.0);
    gnAiCarCount = 0;
  }
  void TearDown() override {
    Ai_SetFile(nullptr, 0, nullptr);
    Stage_SetRoute(nullptr, 0, nullptr);
    Car_ReleaseAll();
    gnAiCarCount = 0;
  }
  void Load() {
    file_ = fixtures::BuildAiFile(spec_);
    ASSERT_EQ(Ai_SetFile(file_.data(), file_.size(), "test.ai0"), 1);
  }
  // A car at (x, z) heading `degrees` from +x towards +z, moving at `speed` sensor units.
  static void Place(CarState* car, int slot, double x, double z, double degrees, double speed, int point) {
    std::memset(car, 0, sizeof *car);
    car->slot = static_cast<int8_t>(slot);
    car->position[0] = U(x);
    car->position[2] = U(z);
    const double r = degrees * 3.14159265358979 / 180.0;
    car->orientation[0][0] = U(std::cos(r));
    car->orientation[0][2] = U(std::sin(r));
    car->orientation[1][1] = kOne;
    // Half a sensor unit over, so that the truncated length reads `speed`.
    const double length = speed > 0 ? speed * 1024 + 512 : 0;
    car->velocity[0] = static_cast<int32_t>(std::lround(length * std::cos(r)));
    car->velocity[2] = static_cast<int32_t>(std::lround(length * std::sin(r)));
    Stage_SetCarRoutePoint(car, point);
  }

  Bytes route_, file_;
  AiFileSpec spec_;
};

// ---- The file ----

TEST_F(AiTest, TheFileDecodesFieldByFieldAndPlacesItsPathsOnTheRoute) {
  spec_.carRoutes[1] = 0;
  spec_.points[7].key = 0x01020304;
  spec_.points[7].positive[1] = -3;
  spec_.points[7].tag = 9;
  std::vector<fixtures::CatPoint> shifted = Straight();
  for (auto& p : shifted) p.x += U(100), p.z += U(-20);
  route_ = fixtures::BuildCat(shifted);
  ASSERT_EQ(Stage_SetRoute(route_.data(), route_.size(), "test.cat"), 1);
  Load();
  const AiFile* f = Ai_GetFile();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->carRoutes[0], 1);
  EXPECT_EQ(f->carRoutes[1], 0);
  EXPECT_EQ(f->routeCount, 1);
  EXPECT_EQ(f->routes[0].sensorMask, 2);
  EXPECT_EQ(f->routes[0].entryCount, 1);
  EXPECT_EQ(f->routes[0].entries[0].controlSet, 1);
  EXPECT_EQ(f->routes[0].entries[0].path, 1);
  EXPECT_EQ(f->sets[0].channels[2].neuron, 3);
  EXPECT_EQ(f->sets[0].channels[2].network, 1);
  EXPECT_EQ(f->sets[0].channels[4].network, 0);
  EXPECT_EQ(f->networks[0].layers, 2);
  EXPECT_EQ(f->networks[0].inputs[0], 1);
  EXPECT_EQ(f->networks[0].inputs[1], 12);
  EXPECT_EQ(f->networks[0].weights[0], -3 * kOne);
  EXPECT_EQ(f->networks[0].weights[11], kOne);
  EXPECT_EQ(f->activation[63], 63 * 1024);
  EXPECT_EQ(f->points[7].key, 0x01020304);
  EXPECT_EQ(f->points[7].positive[1], -3);
  EXPECT_EQ(f->points[7].tag, 9);
  // Point 3 lies 15.0 along +x from point 0, which the route moved to (100.0, -20.0).
  EXPECT_EQ(f->paths[0].x[3], U(115));
  EXPECT_EQ(f->paths[0].z[3], U(-20));
  EXPECT_EQ(f->paths[0].speed[3], U(40));
}

TEST_F(AiTest, EveryCutOfTheFileIsRefused) {
  const Bytes whole = fixtures::BuildAiFile(spec_);
  for (size_t n = 0; n < whole.size(); n += (n < 600 ? 1 : 97)) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Ai_SetFile(whole.data(), n, "cut"), 0);
    EXPECT_EQ(Ai_GetFile(), nullptr);
  }
  EXPECT_EQ(Ai_SetFile(whole.data(), whole.size() - 1, "cut"), 0);
  EXPECT_EQ(Ai_SetFile(whole.data(), whole.size(), "whole"), 1);
}

TEST_F(AiTest, ReferencesOutsideTheTablesAreRefused) {
  struct Case {
    const char* what;
    void (*spoil)(AiFileSpec&);
  };
  const Case cases[] = {
      {"car route beyond the routes", [](AiFileSpec& f) { f.carRoutes[2] = 2; }},
      {"negative car route", [](AiFileSpec& f) { f.carRoutes[0] = -1; }},
      {"seventeen sections", [](AiFileSpec& f) { f.routes[0].entries.resize(17); }},
      {"section naming a missing set", [](AiFileSpec& f) { f.routes[0].entries[0].controlSet = 2; }},
      {"section naming a missing path", [](AiFileSpec& f) { f.routes[0].entries[0].path = 2; }},
      {"channel naming a missing network", [](AiFileSpec& f) { f.sets[0][1].second = 2; }},
      {"channel reading past the work row", [](AiFileSpec& f) { f.sets[0][3].first = 12; }},
      {"channel reading the bias", [](AiFileSpec& f) { f.sets[0][0].first = 0; }},
      {"unknown sensor", [](AiFileSpec& f) { f.networks[0].inputs[1] = 2; }},
      {"five layers", [](AiFileSpec& f) { f.networks[0].sizes = {2, 4, 4, 4, 4}; }},
      {"eight inputs", [](AiFileSpec& f) {
         f.networks[0].sizes[0] = 8;
         f.networks[0].inputs.assign(8, 1);
       }},
      {"twelve neurons", [](AiFileSpec& f) { f.networks[0].sizes[1] = 12; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AiFileSpec spoilt = spec_;
    c.spoil(spoilt);
    // Weights follow the layer sizes so that only the reference is wrong.
    auto& n = spoilt.networks[0];
    size_t weights = 0;
    for (size_t e = 0; e + 1 < n.sizes.size(); ++e) weights += static_cast<size_t>((n.sizes[e] + 1) * n.sizes[e + 1]);
    n.weights.resize(weights);
    const Bytes image = fixtures::BuildAiFile(spoilt);
    char why[112] = {};
    EXPECT_FALSE(AiFile_Parse(image.data(), image.size(), &gsAiFile, why, sizeof why));
    EXPECT_NE(std::string(why), "");
  }
}

// What the networks' shared work array holds may be named: a channel reads the output
// layer's row of 12 entries, past the layer's own neurons too (what an earlier network
// left there), and a hidden layer may be empty. The car is on the line and slow, so
// the generated network alone asks for throttle only.
TEST_F(AiTest, ChannelsReadTheWholeOutputRowAndHiddenLayersMayBeEmpty) {
  struct Case {
    const char* what;
    void (*shape)(AiFileSpec&);
    uint8_t left, right, throttle, brake;
  };
  const Case cases[] = {
      {"the generated network", [](AiFileSpec&) {}, 0, 0, 63, 0},
      // Network 2 (2 outputs: off, on) runs after network 1 has filled row 1; its
      // channels 3 and 4 read network 1's throttle and brake, still in the row.
      {"past the outputs",
       [](AiFileSpec& f) {
         f.networks.push_back({{1, 12}, {2, 2}, {-kOne, 0, 0, kOne, 0, 0}});
         f.sets[0] = {{1, 1}, {2, 2}, {3, 2}, {4, 2}, {0, 0}};
       },
       0, 63, 63, 0},
      // No hidden neurons: each output is its bias alone (off, on, off, on).
      {"empty hidden layer",
       [](AiFileSpec& f) { f.networks[0] = {{1, 12}, {2, 0, 4}, {-kOne, kOne, -kOne, kOne}}; },
       0, 63, 0, 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    spec_ = fixtures::GeneratedAiDriver(Straight(), 40.0);
    c.shape(spec_);
    Load();
    CarState car;
    Place(&car, 2, 48, 0, 0, 20, 10);
    Ai_DriveCar(&car, 2);
    EXPECT_EQ(car.steerLeft, c.left);
    EXPECT_EQ(car.steerRight, c.right);
    EXPECT_EQ(car.throttle, c.throttle);
    EXPECT_EQ(car.brake, c.brake);
  }
}

TEST_F(AiTest, ARouteLongerThanThePointRecordsDrivesNoCar) {
  route_ = fixtures::BuildCat(fixtures::CatLine(371, 0, 0, 1, 0));
  ASSERT_EQ(Stage_SetRoute(route_.data(), route_.size(), "long.cat"), 1);
  file_ = fixtures::BuildAiFile(spec_);
  EXPECT_EQ(Ai_SetFile(file_.data(), file_.size(), "test.ai0"), 0);
  EXPECT_EQ(Ai_GetFile(), nullptr);
}

// ---- Networks ----

TEST_F(AiTest, ActivationReadsTheTableBySixteenthsAndSaturates) {
  int32_t t[64];
  for (int q = 0; q < 64; ++q) t[q] = 1000 + q;
  struct Case {
    int32_t sum, expected;
  };
  const Case cases[] = {
      {0, 1000},          {4095, 1000},      {-4095, 1000},       {4096, 1001},       {63 * 4096 + 4095, 1063},
      {64 * 4096, kOne},  {0x7FFFFFFF, kOne}, {-4096, -1001},      {-8191, -1001},     {-0x3FFFF, -1063},
      {-0x40000, -kOne},  {INT32_MIN + 1, -kOne},
  };
  for (const Case& c : cases) EXPECT_EQ(AiNet_Activate(c.sum, t), c.expected) << c.sum;
  // A table read from a file may hold the most negative value; its negation wraps.
  t[1] = INT32_MIN;
  EXPECT_EQ(AiNet_Activate(-4096, t), INT32_MIN);
}

TEST_F(AiTest, NetworksSumBiasAndWeightedNeuronsLayerByLayer) {
  int32_t t[64];
  for (int q = 0; q < 64; ++q) t[q] = q * 1024;  // f(s) = s / 4 below 4.0
  AiSensors s{};
  s.value[9] = kOne;
  s.value[8] = kOne / 4;
  AiNetwork two{};
  two.inputs[0] = 9;
  two.inputs[1] = 8;
  two.layers = 2;
  two.size[0] = 2;
  two.size[1] = 1;
  const int32_t w2[] = {kOne / 2, kOne, -2 * kOne};  // 0.5 + 1.0 - 0.5 = 1.0
  std::memcpy(two.weights, w2, sizeof w2);
  EXPECT_EQ(AiNet_Run(two, s, t)[1], kOne / 4);

  s.value[6] = 2 * kOne;
  AiNetwork three{};
  three.inputs[0] = 6;
  three.layers = 3;
  three.size[0] = 1;
  three.size[1] = 2;
  three.size[2] = 1;
  // Hidden: f(2.0) = 0.5 and f(-1.0) = -0.25; output f(0.5 - 0.25) = 0.0625.
  const int32_t w3[] = {0, kOne, -kOne, 0, 0, kOne, kOne};
  std::memcpy(three.weights, w3, sizeof w3);
  const int32_t* out = AiNet_Run(three, s, t);
  EXPECT_EQ(out[0], kOne) << "the bias neuron";
  EXPECT_EQ(out[1], 4096);
}

// ---- Manoeuvres ----

TEST_F(AiTest, ManoeuvreTableByHand) {
  struct Case {
    int8_t inner, outer, edge;  // of the side the car is on
    double a, h, v;
    int expected;
  };
  const Case cases[] = {
      // Past the outer limit on the positive side.
      {4, 3, 20, 3.5, 80, 0, 6},
      {4, 3, 20, 3.5, 20, 0, 2},
      {4, 3, 20, 3.5, 115, 0, 4},
      {4, 3, 20, 3.5, -120, 0, 3},
      {4, 3, 20, 3.5, -80, 0, 5},
      {4, 3, 20, 3.5, -10, 0, 1},
      {4, 3, 20, 3.5, 0, 0, 1},
      // Within 4.0 of the outer limit: D = 2.0 turns away beyond 90 degrees.
      {7, 8, 12, 6, -100, 0, 3},
      {7, 8, 12, 6, 95, 0, 4},
      {7, 8, 12, 6, 85, 0, 0},
      // Near a close edge (below 17): D = 3.0.
      {4, 12, 4, 1, -95, 0, 3},
      {4, 12, 4, 1, 106, 0, 4},
      {4, 12, 17, 1, -95, 0, 0},
      // Beyond the inner limit: back towards the line.
      {2, 8, 12, 3, 50, 0, 4},
      {2, 8, 12, 3, -70, 0, 3},
      {2, 8, 12, 3, -4, 0, 1},
      {2, 8, 12, 3, -6, 0, 0},
      {2, 8, 12, 3, 50, -20, 0},
      // The negative side mirrors it.
      {4, 3, 20, -3.5, -80, 0, 6},
      {4, 3, 20, -3.5, -20, 0, 4},
      {4, 3, 20, -3.5, 20, 0, 3},
      {4, 3, 20, -3.5, 80, 0, 5},
      {4, 3, 20, -3.5, 115, 0, 1},
      {4, 3, 20, -3.5, -115, 0, 2},
      {7, 8, 12, -6, 100, 0, 1},
      {7, 8, 12, -6, -95, 0, 2},
      {2, 8, 12, -3, 4, 0, 3},
      {2, 8, 12, -3, 70, 0, 1},
      {2, 8, 12, -3, -50, 0, 2},
      {2, 8, 12, -3, -50, 20, 0},
      // On the line: only a car facing backwards is turned.
      {4, 8, 12, 0, 130, 0, 4},
      {4, 8, 12, 0, -130, 0, 2},
      {4, 8, 12, 0, 119, 0, 0},
  };
  for (const Case& c : cases) {
    AiSensors s{};
    s.value[kAiSensorLateral] = U(c.a);
    s.value[kAiSensorHeadingError] = U(c.h);
    s.turnAhead = U(c.v);
    AiPointRecord limits{};
    int8_t* side = c.a >= 0 ? limits.positive : limits.negative;
    side[0] = c.inner;
    side[1] = c.outer;
    side[2] = c.edge;
    // The other side's limits must not matter.
    int8_t* other = c.a >= 0 ? limits.negative : limits.positive;
    other[0] = other[1] = other[2] = 1;
    EXPECT_EQ(Ai_ChooseManoeuvre(s, limits), c.expected) << "a " << c.a << " h " << c.h << " v " << c.v;
  }
}

// ---- Sensors and driving ----

TEST_F(AiTest, SensorsOfACarBesideTheRoute) {
  spec_.points.assign(40, fixtures::AiPointSpec{});
  Load();
  CarState car;
  // 5.0 to the +z side of point 10 (50.0, 0), 2.0 before it, heading 30 degrees.
  Place(&car, 0, 48, 5, 30, 20, 10);
  AiSensors s;
  Ai_ReadSensors(&car, -1, &s, 1);
  const double tol = 0.01 * kOne;
  EXPECT_EQ(s.point, 10);
  EXPECT_NEAR(s.heading, 30 * kOne, tol);
  EXPECT_NEAR(s.routeDirection, 0, tol);
  EXPECT_NEAR(s.distance, std::hypot(2.0, 5.0) * kOne, tol);
  EXPECT_NEAR(s.value[kAiSensorLateral], 5 * kOne, 0.05 * kOne);
  EXPECT_NEAR(s.value[kAiSensorHeadingError], 30 * kOne, tol);
  EXPECT_NEAR(s.value[1], (30 - std::atan2(-5.0, 12.0) * 180 / 3.14159265358979) * kOne, tol);
  EXPECT_NEAR(s.value[0], (30 - std::atan2(-5.0, 27.0) * 180 / 3.14159265358979) * kOne, tol);
  EXPECT_EQ(s.value[kAiSensorSpeed], 20 * kOne);
  EXPECT_EQ(s.value[12], -20 * kOne) << "20.0 against the path's 40.0";
  EXPECT_NEAR(s.value[18], 30 * kOne, tol);
  EXPECT_NEAR(s.value[10], 0, tol) << "moving the way it faces";
  // Without a mask bit a sensor stays 0; without a path the path's sensors do.
  Ai_ReadSensors(&car, 0, &s, 0);
  EXPECT_EQ(s.value[1], 0);
  EXPECT_EQ(s.value[12], 0);
}

TEST_F(AiTest, ACarWithoutARouteIsNeverTouched) {
  spec_.carRoutes[1] = 0;
  Load();
  CarState car;
  Place(&car, 1, 48, 0, 0, 0, 10);
  car.steerLeft = car.steerRight = car.throttle = car.brake = 7;
  car.handbrake = 5;
  Ai_DriveCar(&car, 1);
  EXPECT_EQ(car.steerLeft, 7);
  EXPECT_EQ(car.steerRight, 7);
  EXPECT_EQ(car.throttle, 7);
  EXPECT_EQ(car.brake, 7);
  EXPECT_EQ(car.handbrake, 5);
}

TEST_F(AiTest, NetworkControlSteersTowardsTheLineAndHoldsTheSpeed) {
  Load();
  CarState car;
  struct Case {
    double z, degrees, speed;
    uint8_t left, right, throttle, brake;
  };
  const Case cases[] = {
      {0, 0, 20, 0, 0, 63, 0},     // on the line, slow: throttle
      {0, 0, 50, 0, 0, 0, 63},     // 10.0 over the target: brake
      {0, 0, 42, 0, 0, 0, 0},      // a little over: coast
      {0, 20, 40, 0, 63, 0, 0},    // turned towards +z: back right
      {0, -20, 40, 63, 0, 0, 0},
      {1.5, 0, 30, 0, 63, 63, 0},  // beside the line towards +z: right
  };
  for (const Case& c : cases) {
    Place(&car, 2, 48, c.z, c.degrees, c.speed, 10);
    Ai_DriveCar(&car, 2);
    SCOPED_TRACE(testing::Message() << "z " << c.z << " heading " << c.degrees << " speed " << c.speed);
    EXPECT_EQ(car.steerLeft, c.left);
    EXPECT_EQ(car.steerRight, c.right);
    EXPECT_EQ(car.throttle, c.throttle);
    EXPECT_EQ(car.brake, c.brake);
    EXPECT_EQ(car.handbrake, 0);
  }
}

TEST_F(AiTest, AFixedManoeuvreAtSpeedWithAWideHeadingErrorOnlySteers) {
  spec_.points.assign(40, fixtures::AiPointSpec{});
  spec_.points[10].positive[1] = 3;
  spec_.points[10].positive[2] = 20;
  Load();
  CarState car;
  // 5.0 beyond an outer limit of 3.0, heading 50 degrees back: manoeuvre 1.
  Place(&car, 0, 48, 5, -50, 30, 10);
  Ai_DriveCar(&car, 0);
  EXPECT_EQ(car.steerRight, 63);
  EXPECT_EQ(car.steerLeft, 0);
  EXPECT_EQ(car.throttle, 0);
  EXPECT_EQ(car.brake, 0);
  // Slower than 25.0 the throttle stays.
  Place(&car, 0, 48, 5, -50, 20, 10);
  Ai_DriveCar(&car, 0);
  EXPECT_EQ(car.steerRight, 63);
  EXPECT_EQ(car.throttle, 63);
  // The edge margin: min(a + 12.0, 20.0 - a) with a = 5.0.
  EXPECT_NEAR(Ai_GetEdgeMargin(0), 15 * kOne, 0.05 * kOne);
}

TEST_F(AiTest, ASlowCarAheadWithinTheWindowIsAvoided) {
  Load();
  ASSERT_TRUE(Car_AllocateAll(2));
  gnAiCarCount = 2;
  CarState* me = Car_Get(0);
  CarState* other = Car_Get(1);
  struct Case {
    double x, z, otherHeading, otherSpeed, mySpeed;
    int otherPoint, expected, code;
  };
  const Case cases[] = {
      {20, 3, 0, 0, 0, 5, 1, 1},       // 20.22 away, window 3.89, 3.0 aside
      {20, -3, 0, 0, 0, 5, 1, 2},      // the other side
      {20, 3, 0, 0, 60, 5, 1, 3},      // braking at speed
      {20, -3, 0, 0, 60, 5, 1, 4},
      {1, 3, 0, 0, 0, 3, -1, 0},       // 71.6 degrees off the heading
      {20, 3, 0, 50, 0, 5, -1, 0},     // moving at 50.0
      {20, 3, 0, 0, 0, 10, -1, 0},     // 8 points ahead
      {20, 3, 180, 0, 0, 10, 1, 1},    // facing back: 10 points ahead count
      {20, 3, 0, 0, 0, 1, -1, 0},      // behind
      {10, 5, 0, 0, 0, 5, -1, 0},      // 11.18 away: window 2.6, 5.0 aside
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.z << " heading " << c.otherHeading);
    Place(me, 0, 0, 0, 0, c.mySpeed, 2);
    Place(other, 1, c.x, c.z, c.otherHeading, c.otherSpeed, c.otherPoint);
    AiSensors s;
    Ai_ReadSensors(me, -1, &s, 1);
    int code = -7;
    EXPECT_EQ(Ai_FindCarAhead(0, &code, 2, s), c.expected);
    EXPECT_EQ(code, c.code);
  }
}

TEST_F(AiTest, ThePlayerAheadAndAlongside) {
  spec_.points.assign(40, fixtures::AiPointSpec{});
  spec_.points[2].tag = 42;
  Load();
  ASSERT_TRUE(Car_AllocateAll(2));
  gnAiCarCount = 2;
  CarState* player = Car_Get(0);
  CarState* me = Car_Get(1);
  Place(me, 1, 0, 0, 0, 30, 2);
  Place(player, 0, 20, 1, 0, 30, 6);
  Ai_CheckPlayerAhead(1, 2);
  EXPECT_EQ(Ai_GetPlayerAheadFlag(1), 1) << "2.9 degrees off, 4 points ahead";
  Place(player, 0, 20, 5, 0, 30, 6);
  Ai_CheckPlayerAhead(1, 2);
  EXPECT_EQ(Ai_GetPlayerAheadFlag(1), 0) << "14 degrees off";
  Place(player, 0, 20, 1, 0, 30, 10);
  Ai_CheckPlayerAhead(1, 2);
  EXPECT_EQ(Ai_GetPlayerAheadFlag(1), 0) << "8 points ahead";

  uint8_t side = 7;
  Place(player, 0, 0.3, 2.5, 0, 30, 2);
  EXPECT_EQ(Ai_FindCarAlongside(1, &side), 42);
  EXPECT_EQ(side, 1) << "83 degrees towards +z";
  Place(player, 0, 0.3, -2.5, 0, 30, 2);
  Ai_FindCarAlongside(1, &side);
  EXPECT_EQ(side, 255);
  Place(player, 0, 0.3, 3.5, 0, 30, 2);
  Ai_FindCarAlongside(1, &side);
  EXPECT_EQ(side, 0) << "beyond 3.0";
  Place(player, 0, 0.3, 2.5, 30, 30, 2);
  Ai_FindCarAlongside(1, &side);
  EXPECT_EQ(side, 0) << "turned 30 degrees away";
}

TEST_F(AiTest, TheAutopilotStopsThreePointsBeforeTheEnd) {
  Load();
  ASSERT_TRUE(Car_AllocateAll(1));
  CarState* car = Car_Get(0);
  Place(car, 0, 180, 0, 0, 30, 37);
  car->steerLeft = car->throttle = 9;
  EXPECT_EQ(Ai_FollowRoute(0, 0), 0);
  EXPECT_EQ(car->steerLeft, 9);
  EXPECT_EQ(car->throttle, 9);
  Place(car, 0, 170, 2, 0, 30, 35);
  car->steerLeft = 9;
  EXPECT_EQ(Ai_FollowRoute(0, 1), 1) << "a probe";
  EXPECT_EQ(car->steerLeft, 9);
  struct Case {
    double z, degrees, speed;
    uint8_t left, right, throttle, brake;
  };
  const Case cases[] = {
      {0, 0, 30, 0, 0, 63, 0},     {0, 0, 60, 0, 0, 0, 0},      {0, 0, 75, 0, 0, 0, 63},
      {0, 20, 30, 0, 63, 63, 0},   {0, -20, 30, 63, 0, 63, 0},  {0, 170, 20, 63, 63, 63, 63},
      {0, -170, 30, 63, 63, 0, 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "heading " << c.degrees << " speed " << c.speed);
    Place(car, 0, 150, c.z, c.degrees, c.speed, 30);
    car->handbrake = 1;
    EXPECT_EQ(Ai_FollowRoute(0, 0), 1);
    EXPECT_EQ(car->steerLeft, c.left);
    EXPECT_EQ(car->steerRight, c.right);
    EXPECT_EQ(car->throttle, c.throttle);
    EXPECT_EQ(car->brake, c.brake);
    EXPECT_EQ(car->handbrake, 0);
  }
}

// ---- The scripted pilot ----

// An L of 40 points 5.0 apart: along +x to (95, 0), then from (100, 0) along +z; the
// corner is at point 20. The pilot aims two points ahead and allows 200 speed units less
// 2 a degree of a bend's turn (15 at the least), plus 8 for each point the bend still lies
// ahead; it brakes 5 over that.
TEST_F(AiTest, ThePilotSteersAtItsAimAndBrakesForTheBendAhead) {
  std::vector<fixtures::CatPoint> bend = fixtures::CatLine(20, 0, 0, 5, 0);
  const std::vector<fixtures::CatPoint> on = fixtures::CatLine(20, 100, 0, 0, 5);
  bend.insert(bend.end(), on.begin(), on.end());
  route_ = fixtures::BuildCat(bend);
  ASSERT_EQ(Stage_SetRoute(route_.data(), route_.size(), "bend.cat"), 1);
  ASSERT_TRUE(Car_AllocateAll(1));
  CarState* car = Car_Get(0);
  struct Case {
    const char* what;
    double x, z, degrees, speed;
    int point;
    uint8_t left, right, throttle, brake;
  };
  const Case cases[] = {
      {"a straight ahead: on", 10, 0, 0, 100, 2, 0, 0, 63, 0},
      // The 90-degree bend 4 points on allows 20 + 32.
      {"the bend ahead, too fast", 75, 0, 0, 60, 15, 0, 0, 0, 63},
      {"the bend ahead, slow", 75, 0, 0, 30, 15, 0, 0, 63, 0},
      {"the bend ahead, at its speed", 75, 0, 0, 55, 15, 0, 0, 0, 0},
      // The aim (20, 0) lies 16.7 degrees to the right of the car's heading.
      {"off the line towards +z", 10, 3, 0, 100, 2, 0, 63, 63, 0},
      {"off the line towards -z", 10, -3, 0, 100, 2, 63, 0, 63, 0},
      {"facing back, rolling", 10, 0, 180, 30, 2, 63, 0, 0, 63},
      {"facing back, at a crawl", 10, 0, 180, 10, 2, 63, 0, 63, 0},
      // Past the last points it drives on the way the route last went, nothing slowing it.
      {"past the end", 100, 90, 90, 100, 38, 0, 0, 63, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Place(car, 0, c.x, c.z, c.degrees, c.speed, c.point);
    PilotControls pilot{9, 9, 9, 9, 9};
    ASSERT_EQ(Ai_PilotControls(0, &pilot), 1);
    EXPECT_EQ(pilot.steerLeft, c.left);
    EXPECT_EQ(pilot.steerRight, c.right);
    EXPECT_EQ(pilot.throttle, c.throttle);
    EXPECT_EQ(pilot.brake, c.brake);
    EXPECT_EQ(pilot.handbrake, 0);
  }
  Stage_SetRoute(nullptr, 0, nullptr);
  PilotControls none{9, 9, 9, 9, 9};
  EXPECT_EQ(Ai_PilotControls(0, &none), 0) << "no route";
  EXPECT_EQ(none.throttle, 0);
  EXPECT_EQ(Ai_PilotControls(5, &none), 0) << "no car";
}

// ---- Start ----

// The game generator as its own description gives it.
struct Lcg {
  uint32_t seed;
  int32_t Next() {
    seed = seed * 214013u + 2531011u;
    return static_cast<int32_t>(seed >> 16 & 0x7FFF);
  }
};

TEST_F(AiTest, StartSeedingRepeatsWithTheKeptSeed) {
  ASSERT_TRUE(Car_AllocateAll(5));
  gnAiCarCount = 5;
  Session_SetLocalRacerCount(1);
  for (int difficulty : {0, 1, 2}) {
    SCOPED_TRACE(difficulty);
    GameInfo_SetDifficulty(difficulty);
    for (int i = 0; i < 5; ++i) {
      std::memset(Car_Get(i), 0, sizeof(CarState));
      Car_Get(i)->maxEngineSpeed = 7000 * kOne;
      Car_Get(i)->engineSpeed = 123;
    }
    Ai_SeedStart(0, 0);
    Lcg g{static_cast<uint32_t>(Ai_GetStartSeed())};
    g.Next();
    std::vector<int32_t> first;
    for (int i = 0; i < 5; ++i) {
      const int32_t r = g.Next();
      const int64_t e = difficulty == 2 ? (i < 3 ? 65536 : r + 32768) : difficulty == 1 ? r + 32768 : 2 * r;
      const int32_t expected =
          i == 0 ? 123 : r <= 19660 ? static_cast<int32_t>(7000LL * kOne * (65536 - e % 10) / 65536) : 0;
      EXPECT_EQ(Car_Get(i)->engineSpeed, expected) << i;
      first.push_back(Car_Get(i)->engineSpeed);
      EXPECT_EQ(Car_Get(i)->launchTimer, 0) << "no launch on the first seeding";
    }
    for (int i = 1; i < 5; ++i) Car_Get(i)->engineSpeed = 1;
    Ai_ReseedStart(0);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(Car_Get(i)->engineSpeed, first[static_cast<size_t>(i)]) << i;
      EXPECT_EQ(Car_Get(i)->launchTimer, i == 0 ? 0 : 10) << "the computer cars launch";
    }
  }
  GameInfo_SetDifficulty(0);
}

TEST_F(AiTest, DifficultyTwoRevsTheFirstThreeCarsBySixParts) {
  ASSERT_TRUE(Car_AllocateAll(3));
  gnAiCarCount = 3;
  Session_SetLocalRacerCount(0);
  GameInfo_SetDifficulty(2);
  GameInfo_SetAttractDemo(1);  // seed 0
  for (int i = 0; i < 3; ++i) Car_Get(i)->maxEngineSpeed = 65536 * 100;
  Ai_SeedStart(0, 0);
  EXPECT_EQ(Ai_GetStartSeed(), 0);
  // Seed 0: draws 38 (dropped), 7719, 21238, 2437.
  EXPECT_EQ(Car_Get(0)->engineSpeed, 100 * (65536 - 6));
  EXPECT_EQ(Car_Get(1)->engineSpeed, 0) << "21238 is above 19660";
  EXPECT_EQ(Car_Get(2)->engineSpeed, 100 * (65536 - 6));
  GameInfo_SetAttractDemo(0);
  GameInfo_SetDifficulty(0);
  Session_SetLocalRacerCount(1);
}

}  // namespace
