// The car lamps' glows: read from the light points of the car's information file, one
// glow each from the race's pool, lit with their lamps and haloed on the ground below.
#include <gtest/gtest.h>

#include <vector>

#include "car/car.h"
#include "car/car_records.h"
#include "car/dentable_car.h"
#include "car/ground.h"
#include "core/fxmath.h"
#include "fixtures/damage_models.h"
#include "fx/fx.h"
#include "host/util.h"
#include "race/race.h"
#include "render/model_test_support.h"
#include "render/render.h"

namespace {

void Put32(std::vector<uint8_t>& out, int32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

// A light point record: position, direction, half size, intensity, kind, sprite, part.
void PutPoint(std::vector<uint8_t>& out, const CarLampPoint& p) {
  for (int32_t v : {p.position.x, p.position.y, p.position.z, p.direction.x, p.direction.y, p.direction.z,
                    p.halfSize, p.intensity})
    Put32(out, v);
  for (uint8_t b : {p.kind, p.sprite, static_cast<uint8_t>(p.part), uint8_t{0}, uint8_t{7}, uint8_t{0}, uint8_t{9},
                    uint8_t{0}})
    out.push_back(b);
}

class CarLampGlows : public ::testing::Test {
 protected:
  void SetUp() override {
    Math_BuildTables();
    ASSERT_TRUE(Car_AllocateAll(1));
    Damage_AllocateCars(1);
    car_ = Car_Get(0);
    car_->slot = 0;
    car_->secondaryNode = &body_;
    CarLights_Bind(0, 0);  // no night boost, whatever an earlier race left
    gnFrameFactorInverse = kFxOne;
    gpLightGlows = pool_;
    gnLightGlowCount = 160;
    Fx_ClearLightGlows();
    for (int s : {0, 1, 2, 4}) sprites_[s] = static_cast<TextureSurface*>(Util_Alloc(64));
    sprites_[3] = sprites_[2];  // both hazard lamps show the one picture
  }
  void TearDown() override {
    Fx_ForgetCarLightGlows();
    for (int n = 0; n < 2; ++n) Car_SetExhaustPoint(nullptr, n, 0);
    gpLightGlows = nullptr;
    gnLightGlowCount = 0;
    for (int s : {0, 1, 2, 4}) Util_Free(sprites_[s]);
    Damage_AllocateCars(0);
    Car_ReleaseAll();
    gnFrameFactorInverse = 65547;
  }
  // Both lamps of group 0's brake light and group 1's headlight at their full level.
  void Light(uint8_t group0, uint8_t group1) {
    CarLights_ResetLevels(0);
    CarLights_SetBit(0, 1, 0, group0);
    CarLights_SetBit(0, 0, 1, group1);
    for (int i = 0; i < 2; ++i) CarLights_StepLevels(0);
  }
  CarState* car_ = nullptr;
  SceneNode body_{};
  LightGlow pool_[160] = {};
  TextureSurface* sprites_[kCarLampSprites] = {};
};

// Brake light at the back left (sprite 0), headlight at the front right (sprite 4),
// an exhaust (kind 9, sprite 1) and a point whose sprite number is past the five.
const CarLampPoint kPoints[] = {
    {{-kFxOne, kFxOne / 2, -2 * kFxOne}, {0, 0, -kFxOne}, kFxOne / 4, kFxOne / 2, 0, 0, -1},
    {{kFxOne, kFxOne / 2, 2 * kFxOne}, {0, 0, kFxOne}, kFxOne / 2, kFxOne, 7, 4, -1},
    {{kFxOne / 4, kFxOne / 5, -2 * kFxOne}, {0, 0, -kFxOne}, kFxOne / 8, kFxOne, 9, 1, -1},
    {{0, kFxOne, 0}, {0, kFxOne, 0}, kFxOne, kFxOne, 6, 9, -1},
};

TEST_F(CarLampGlows, PointsAreReadFieldByFieldUpToTheRoomGiven) {
  std::vector<uint8_t> section;
  Put32(section, 4);
  for (const CarLampPoint& p : kPoints) PutPoint(section, p);
  CarLampPoint read[kCarLampGlows];
  ASSERT_EQ(Fx_ReadCarLampPoints(section.data(), read, kCarLampGlows), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read[i].position.z, kPoints[i].position.z);
    EXPECT_EQ(read[i].direction.z, kPoints[i].direction.z);
    EXPECT_EQ(read[i].halfSize, kPoints[i].halfSize);
    EXPECT_EQ(read[i].intensity, kPoints[i].intensity);
    EXPECT_EQ(read[i].kind, kPoints[i].kind);
    EXPECT_EQ(read[i].sprite, kPoints[i].sprite);
    EXPECT_EQ(read[i].part, -1);
  }
  EXPECT_EQ(Fx_ReadCarLampPoints(section.data(), read, 2), 2);
  EXPECT_EQ(Fx_ReadCarLampPoints(nullptr, read, 2), 0);
}

TEST_F(CarLampGlows, GlowsShowWhileTheirLampsAreLitAndHaloTheGroundBelow) {
  Fx_AddCarLampGlows(0, 0, kPoints, 4, sprites_);
  LightGlow* brake = Fx_GetCarLightGlow(0, 0);
  LightGlow* head = Fx_GetCarLightGlow(0, 1);
  LightGlow* exhaust = Fx_GetCarLightGlow(0, 2);
  ASSERT_NE(brake, nullptr);
  ASSERT_NE(head, nullptr);
  ASSERT_NE(exhaust, nullptr);
  EXPECT_EQ(Fx_GetCarLightGlow(0, 3), nullptr) << "no sprite, no glow";
  EXPECT_EQ(gnLightGlowsUsed, 3);
  EXPECT_EQ(brake->type, 2);
  EXPECT_EQ(brake->attach, &body_);
  EXPECT_EQ(brake->glowTexture, sprites_[0]);
  EXPECT_EQ(head->glowTexture, sprites_[4]);
  EXPECT_EQ(brake->halfWidth, kFxOne / 4);
  EXPECT_EQ(exhaust->spotBrightness, 255);
  EXPECT_EQ(brake->spotBrightness, 0);
  const auto* outlet = static_cast<const int32_t*>(Car_GetExhaustPoint(0, 0));
  ASSERT_NE(outlet, nullptr);
  EXPECT_EQ(outlet[2], -2 * kFxOne);

  // Ground under contact point 0; the brake lamp (x < 0, z < 0) takes wheel 3's class.
  car_->contactPoints[0][0] = 3 * kFxOne;
  car_->contactPoints[0][2] = 5 * kFxOne;
  car_->groundHeights[0] = kFxOne / 10;
  car_->groundNormal[1] = kFxOne;
  for (int w = 0; w < 4; ++w) car_->pointSurfaceIds[w] = static_cast<int16_t>(w);
  struct Case {
    const char* name;
    uint8_t group0, group1;
    int hidden;
    uint8_t brakeOn, headOn;
    int32_t brakeIntensity, headIntensity;  // the point's intensity x (level << 8); -1 not checked
  } const cases[] = {
      {"brake", 0x02, 0, 0, 1, 0, kFxOne / 2 * 255 * 256 / kFxOne, -1},
      {"headlights, two thirds without the night boost", 0, 0x01, 0, 0, 1, -1, 170 * 256},
      {"both, hidden from every view", 0x02, 0x01, 1, 0, 0, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    car_->hiddenFromAll = c.hidden;
    Light(c.group0, c.group1);
    const int16_t list[1] = {0};
    Fx_UpdateCarLightGlows(list, 1);
    EXPECT_EQ(brake->enabled, c.brakeOn);
    EXPECT_EQ(head->enabled, c.headOn);
    EXPECT_EQ(exhaust->enabled, 0) << "never lit";
    if (c.brakeIntensity >= 0) {
      EXPECT_EQ(brake->intensity, c.brakeIntensity);
    }
    if (c.headIntensity >= 0) {
      EXPECT_EQ(head->intensity, c.headIntensity);
    }
    EXPECT_EQ(brake->groundPoint.x, 3 * kFxOne);
    EXPECT_EQ(brake->groundPoint.y, kFxOne / 10);
    EXPECT_EQ(brake->groundPoint.z, 5 * kFxOne);
    EXPECT_EQ(brake->groundNormal.y, kFxOne);
    EXPECT_EQ(brake->reflectionAlpha, Surface_GetReflection(3, 0));
    EXPECT_EQ(head->reflectionAlpha, Surface_GetReflection(0, 0));
  }
}

// A view that draws the car near hides its body node and shows the near model instead:
// the body's lamps glow there all the same; views that draw no car body leave them hidden.
TEST_F(CarLampGlows, BodyLampsShowInTheViewsThatDrawTheCarNear) {
  Fx_AddCarLampGlows(0, 0, kPoints, 2, sprites_);
  LightGlow* brake = Fx_GetCarLightGlow(0, 0);
  ASSERT_NE(brake, nullptr);
  const struct {
    int view0, view1;  // render types: 1 far, 3 and 4 near, 6 and 8 from the car's own camera
    uint8_t views;
  } cases[] = {{3, 1, 1}, {1, 4, 2}, {3, 3, 3}, {1, 2, 0}, {8, 6, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.view0 << " and " << c.view1);
    Car_SetRenderType(0, c.view0, 0);
    Car_SetRenderType(0, c.view1, 1);
    const int16_t list[1] = {0};
    Fx_UpdateCarLightGlows(list, 1);
    EXPECT_EQ(brake->standInViews, c.views);
  }
  Car_ResetViewDetail();
}

// The small pool of the bonus option: the first four glows only; the rest carry none.
TEST_F(CarLampGlows, TheSmallPoolGivesTheFirstFourOnly) {
  gnLightGlowCount = 4;
  Fx_ClearLightGlows();
  std::vector<CarLampPoint> points(6, kPoints[0]);
  Fx_AddCarLampGlows(0, 0, points.data(), 6, sprites_);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(Fx_GetCarLightGlow(0, k) != nullptr, k < 4) << k;
  Light(0x02, 0);
  const int16_t list[1] = {0};
  Fx_UpdateCarLightGlows(list, 1);
  EXPECT_EQ(pool_[3].enabled, 1);
}

}  // namespace

namespace {

// ---- Lamps riding on a dented body ----

constexpr int32_t Fx(double v) { return static_cast<int32_t>(v * 65536.0); }

// A deformable body 4 long whose every vertex may move inward by up to 100 steps of
// 1/1024 per axis, a lamp just ahead of its nose and one just behind its tail.
class DentedLamps : public rendertest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    Math_BuildTables();
    root_ = Load(fixtures::DeformableCarModel(15, 300, 100), nullptr);
    car_ = cartest::PrepareDentableCar(root_);
    ASSERT_NE(car_, nullptr);
    car_->secondaryNode = root_;
    ASSERT_EQ(Damage_GetCar(0)->partCount, 15);
    CarLights_Bind(0, 0);
    gpLightGlows = pool_;
    gnLightGlowCount = 160;
    Fx_ClearLightGlows();
    sprite_ = static_cast<TextureSurface*>(Util_Alloc(64));
    for (TextureSurface*& s : sprites_) s = sprite_;
  }
  void TearDown() override {
    Fx_ForgetCarLightGlows();
    gpLightGlows = nullptr;
    gnLightGlowCount = 0;
    Util_Free(sprite_);
    Damage_FreeCars();
    Damage_AllocateCars(0);
    Car_ReleaseAll();
    ModelTest::TearDown();
  }
  void Impact(const FxVector& point, const FxVector& dir, int32_t speed) {
    car_->impactSpeed[0] = speed;
    car_->impactSpeed[1] = car_->impactSpeed[2] = 0;
    car_->impactPoint[0] = point.x;
    car_->impactPoint[1] = point.y;
    car_->impactPoint[2] = point.z;
    Damage_HandleImpact(car_, &point, &dir, 0, 0, 0);
  }
  SceneNode* root_ = nullptr;
  CarState* car_ = nullptr;
  LightGlow pool_[160] = {};
  TextureSurface* sprite_ = nullptr;
  TextureSurface* sprites_[kCarLampSprites] = {};
};

TEST_F(DentedLamps, AGlowMovesWithTheBodyPointNearestItsLamp) {
  const CarLampPoint points[] = {
      {{Fx(2.05), Fx(0.5), Fx(0.1)}, {kFxOne, 0, 0}, Fx(0.25), kFxOne, 6, 4, -1},
      {{Fx(-2.05), Fx(0.5), Fx(0.1)}, {-kFxOne, 0, 0}, Fx(0.25), kFxOne, 0, 0, -1},
  };
  Fx_AddCarLampGlows(0, 0, points, 2, sprites_);
  LightGlow* head = Fx_GetCarLightGlow(0, 0);
  LightGlow* brake = Fx_GetCarLightGlow(0, 1);
  ASSERT_NE(head, nullptr);
  ASSERT_NE(brake, nullptr);
  const int16_t list[1] = {0};
  Fx_UpdateCarLightGlows(list, 1);
  EXPECT_EQ(head->position.x, Fx(2.05)) << "an undented body leaves its lamps in place";

  // A full-speed blow on the nose pushes the nose's face in as far as its vertices may
  // go: 100 steps of 1/1024 along x, 6400 in 16.16. The tail lamp's point is untouched.
  Impact({Fx(2), 0, 0}, {kFxOne, 0, 0}, kFxOne);
  Fx_UpdateCarLightGlows(list, 1);
  EXPECT_EQ(head->position.x, Fx(2.05) - 6400);
  EXPECT_EQ(head->position.y, Fx(0.5));
  EXPECT_EQ(head->position.z, Fx(0.1));
  EXPECT_EQ(head->direction.x, kFxOne) << "the lamp keeps pointing ahead";
  EXPECT_EQ(brake->position.x, Fx(-2.05));
  EXPECT_EQ(brake->position.y, Fx(0.5));

  // Mended, the body is back at rest and so is the lamp.
  Damage_UndoDeformation(car_);
  Fx_UpdateCarLightGlows(list, 1);
  EXPECT_EQ(head->position.x, Fx(2.05));
}

}  // namespace
