// A car's light level from the stage's light table: the level under each wheel on the
// plane through its ground triangle's corners, the mean of the wheels that found one,
// and the shade colour of each such wheel.
#include <array>
#include <cstring>
#include <vector>

#include "car/car.h"
#include "car/car_records.h"
#include "car/ground.h"
#include "fixtures/ground_files.h"
#include "fx/fx.h"
#include "render/queue_test_support.h"

namespace {

constexpr int32_t kOne = 65536;
constexpr int32_t kUnset = 12345;  // a light level no case computes
constexpr uint8_t kUnsetShade = 7;

// One square 1.0 on a side: triangle 0 (0, 0), (0, 1), (1, 0); triangle 1 (1, 0), (0, 1),
// (1, 1). Levels by corner, as (x, z): 0.2 at (0, 0), 0.6 at (1, 0), 0.4 at (0, 1) and
// 1.0 at (1, 1), so the two triangles lie on different planes:
//   triangle 0: 0.2 + 0.4 x + 0.2 z;  triangle 1: 0.6 x + 0.4 z.
double CornerLevel(int32_t x, int32_t z) {
  if (x == 0) return z == 0 ? 0.2 : 0.4;
  return z == 0 ? 0.6 : 1.0;
}

class CarShadingTest : public rendertest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    fixtures::HpcMesh mesh;
    mesh.width = mesh.depth = 1;
    fixtures::AddFlatQuad(mesh, 0, 0, kOne, kOne, 0, 1);
    tables_ = fixtures::IndexHpc(mesh);
    image_ = fixtures::WriteHpc(tables_);
    ASSERT_TRUE(Stage_SetGroundMesh(image_.data(), image_.size(), "shading"));
    ASSERT_EQ(tables_.triangles.size(), 2u);
    ASSERT_EQ(tables_.vertices.size(), 4u);
    // A ramp from black to white, so that each wheel's level shows in its colour.
    Scene_SetLightColour(255 << 16, 255 << 16, 255 << 16, 0);
    Scene_SetAmbient(0, 0, 0, 255, 0);
    ASSERT_TRUE(Car_AllocateAll(1));
    car_ = Car_Get(0);
    car_->slot = 0;
    // Wheels at (0.25, 0.25) and (0.25, 0.5) over triangle 0, (0.75, 0.75) and
    // (0.5, 0.75) over triangle 1; the car's own position lies off the square.
    const int32_t at[4][2] = {{16384, 16384}, {16384, 32768}, {49152, 49152}, {32768, 49152}};
    for (int w = 0; w < 4; ++w) {
      car_->contactPoints[w][0] = at[w][0];
      car_->contactPoints[w][2] = at[w][1];
    }
    car_->position[0] = car_->position[2] = 10 * kOne;
  }
  void TearDown() override {
    Sky_UseLightTable(nullptr, 0);
    Car_ReleaseAll();
    Stage_SetGroundMesh(nullptr, 0, nullptr);
    DeviceTest::TearDown();
  }
  // The table by vertex, each corner's level times the scale plus the offset.
  std::vector<int32_t> Levels(double scale, double offset) const {
    std::vector<int32_t> out;
    for (const auto& v : tables_.vertices)
      out.push_back(static_cast<int32_t>((CornerLevel(v[0], v[2]) * scale + offset) * kOne));
    return out;
  }
  // The index of the vertex at corner (1, 1), which only triangle 1 uses.
  int FarCorner() const {
    for (size_t i = 0; i < tables_.vertices.size(); ++i)
      if (tables_.vertices[i][0] == kOne && tables_.vertices[i][2] == kOne) return static_cast<int>(i);
    return -1;
  }
  fixtures::HpcImage tables_;
  fixtures::Bytes image_;
  CarState* car_ = nullptr;
};

TEST_F(CarShadingTest, TheCarsLevelIsTheMeanOfItsWheelsOnTheTable) {
  constexpr double kNone = -1;  // the car's level stays as it was
  // Hand-worked on the planes above: the wheels lie at 0.35, 0.4, 0.75 and 0.6.
  struct Row {
    const char* name;
    std::array<int16_t, 4> triangles;
    double scale, offset;
    bool shortTable;  // the table ends before the far corner's level
    double level;
    std::array<double, 4> wheels;  // each wheel's level, kNone when it is not counted
  };
  const Row rows[] = {
      {"four wheels: (0.35 + 0.4 + 0.75 + 0.6) / 4", {0, 0, 1, 1}, 1, 0, false, 0.525, {0.35, 0.4, 0.75, 0.6}},
      {"wheel 2 in the air: three counted", {0, 0, -1, 1}, 1, 0, false, 0.45, {0.35, 0.4, kNone, 0.6}},
      {"triangle 1 has a corner past the table's end", {0, 0, 1, 1}, 1, 0, true, 0.375, {0.35, 0.4, kNone, kNone}},
      {"a bright table: a mean of 1.575 is 1.0", {0, 0, 1, 1}, 3, 0, false, 1.0, {1.05, 1.2, 2.25, 1.8}},
      {"a dark table: a mean of -0.475 is 0", {0, 0, 1, 1}, 1, -1, false, 0.0, {-0.65, -0.6, -0.25, -0.4}},
      {"every wheel in the air", {-1, -1, -1, -1}, 1, 0, false, kNone, {kNone, kNone, kNone, kNone}},
  };
  ASSERT_EQ(FarCorner(), 3) << "the short table relies on the far corner being last";
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::vector<int32_t> levels = Levels(r.scale, r.offset);
    Sky_UseLightTable(levels.data(), static_cast<uint32_t>(levels.size()) - (r.shortTable ? 1 : 0));
    std::memcpy(car_->pointGroundTriangle, r.triangles.data(), sizeof(int16_t) * 4);
    car_->terrainLight = kUnset;
    std::memset(gaWheelShadeColours, kUnsetShade, sizeof gaWheelShadeColours);
    Sky_ShadeCar(0, 0);
    if (r.level == kNone) {
      EXPECT_EQ(car_->terrainLight, kUnset);
    } else {
      EXPECT_NEAR(car_->terrainLight / 65536.0, r.level, 0.002);
    }
    for (int w = 0; w < 4; ++w) {
      SCOPED_TRACE(w);
      const uint8_t* shade = gaWheelShadeColours[0][w];
      if (r.wheels[w] == kNone) {
        EXPECT_EQ(shade[0], kUnsetShade) << "a wheel not counted keeps its shade";
        continue;
      }
      uint8_t expected[4];
      Scene_ShadeColour(expected, static_cast<int32_t>(r.wheels[w] * kOne));
      EXPECT_EQ(std::vector<uint8_t>(shade, shade + 3), std::vector<uint8_t>(expected, expected + 3));
    }
  }
}

TEST_F(CarShadingTest, WithoutALightTableNothingChanges) {
  std::memcpy(car_->pointGroundTriangle, std::array<int16_t, 4>{0, 0, 1, 1}.data(), sizeof(int16_t) * 4);
  Sky_UseLightTable(nullptr, 0);
  car_->terrainLight = kUnset;
  std::memset(gaWheelShadeColours, kUnsetShade, sizeof gaWheelShadeColours);
  Sky_ShadeCar(0, 0);
  EXPECT_EQ(car_->terrainLight, kUnset);
  EXPECT_EQ(gaWheelShadeColours[0][0][0], kUnsetShade);
}

}  // namespace
