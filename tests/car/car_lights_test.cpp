// Car lights: level ramps, which lamps a car's controls, damage and the dark switch on,
// and the lamp keys of a generated RGBA body texture rewritten only on a change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "car/car.h"
#include "gfx/device/device.h"
#include "render/render_test_support.h"

namespace {

// Texel alphas: the five lamp keys (head, brake, hazard, reverse, night) and a plain one.
constexpr uint8_t kKeys[] = {96, 191, 128, 64, 224, 50};

class CarLights : public rendertest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(Car_AllocateAll(1));
    Damage_AllocateCars(1);
    car_ = Car_Get(0);
    car_->slot = 0;
    gnFrameFactorInverse = 65536;
  }
  void TearDown() override {
    Device_ReleaseTextureBackups();
    Damage_AllocateCars(0);
    Car_ReleaseAll();
    gnFrameFactorInverse = 65547;
    DeviceTest::TearDown();
  }
  // A 3 x 2 RGBA texture in the slot holding each key once, over the colour c + i.
  static TextureSurface* KeyedTexture(int slot, uint32_t colour) {
    auto* t = static_cast<TextureSurface*>(Util_Alloc(sizeof(TextureSurface)));
    t->slotIndex = slot;
    gpDeviceResources->textureSlots[slot] = t;
    t->CreateDeviceTexture(3, 2, 0x01);
    GfxSurfaceDesc d{};
    if (!t->texture || !Gfx_LockTexture(t->texture, 0, 0, &d)) return nullptr;
    for (int i = 0; i < 6; ++i) {
      const uint32_t texel = (uint32_t{kKeys[i]} << 24) | (colour + static_cast<uint32_t>(i));
      std::memcpy(d.data + (i / 3) * d.pitch + (i % 3) * 4, &texel, 4);
    }
    Gfx_UnlockTexture(t->texture);
    return t;
  }
  // A model whose body node (id 14, below the root) is textured from the slot.
  struct Body {
    MeshFace face{};
    Mesh mesh{};
    SceneNode node{}, root{};
    SceneNode* Make(int slot) {
      for (int32_t& t : face.textureSlots) t = -1;
      face.textureSlots[0] = slot;
      mesh.faces = &face;
      mesh.faceCount = 1;
      mesh.parameter = 5;
      node.id = 14;
      node.type = kSceneNodeMesh;
      node.payload = &mesh;
      root.id = 1;
      root.type = kSceneNodeGroup;
      root.firstChild = &node;
      return &root;
    }
  };
  void BindBody(int nightBoost) {
    texture_ = KeyedTexture(7, 0x102030u);
    ASSERT_NE(texture_, nullptr);
    car_->secondaryNode = body_.Make(7);
    CarLights_Bind(0, nightBoost);
  }
  std::vector<uint8_t> Alphas() const {
    std::vector<uint8_t> out;
    for (uint32_t t : rendertest::Texels(texture_->texture)) out.push_back(static_cast<uint8_t>(t >> 24));
    return out;
  }
  void Frame() {
    const int16_t list[1] = {0};
    CarLights_UpdateAll(list, 1);
  }
  CarState* car_ = nullptr;
  TextureSurface* texture_ = nullptr;
  Body body_, extra_;
};

TEST_F(CarLights, LevelsRiseInTwoFramesAndFadeOverFour) {
  CarLights_Bind(0, 0);
  CarLights_SetBit(0, 1, 0, 0x02);
  std::vector<int> levels;
  for (int f = 0; f < 3; ++f) {
    CarLights_StepLevels(0);
    levels.push_back(CarLights_GetLevel(0, 0, 1));
  }
  CarLights_SetBit(0, 0, 0, 0x02);
  for (int f = 0; f < 4; ++f) {
    CarLights_StepLevels(0);
    levels.push_back(CarLights_GetLevel(0, 0, 1));
  }
  EXPECT_EQ(levels, (std::vector<int>{128, 255, 255, 175, 95, 15, 0}));
  EXPECT_EQ(CarLights_GetLevel(0, 1, 1), 0) << "group 1 was never asked";
}

TEST_F(CarLights, NightLightBoostsTheBrakeOrTheHeadlightIsDimmed) {
  for (int boost : {1, 0}) {
    SCOPED_TRACE(boost);
    CarLights_Bind(0, boost);
    CarLights_SetBit(0, 1, 1, 0x11);
    CarLights_StepLevels(0);
    CarLights_StepLevels(0);
    EXPECT_EQ(CarLights_GetLevel(0, 0, 1), boost ? 170 : 0);
    EXPECT_EQ(CarLights_GetLevel(0, 0, 0), boost ? 255 : 170);
  }
}

TEST_F(CarLights, ControlsAndBrokenSidesChooseTheLamps) {
  const struct {
    const char* name;
    int braking, reverse, head, glass4, glass7;
    int brake0, brake1, reverse0, reverse1, head0, head1, night1;
  } rows[] = {
      {"brakes on an intact car", 1, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0, 0},
      {"reverse with side 0 smashed", 0, 1, 0, 1, 0, 0, 0, 0, 255, 0, 0, 0},
      {"both sides smashed", 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 255},
      {"headlights", 0, 0, 1, 0, 0, 0, 0, 0, 0, 170, 170, 255},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    CarLights_Bind(0, 0);
    car_->braking = r.braking;
    car_->inReverse = r.reverse;
    car_->lightsWord = r.head;
    CarDamage* d = Damage_GetCar(0);
    d->glassBroken[4] = r.glass4;
    d->glassBroken[7] = r.glass7;
    for (int f = 0; f < 3; ++f) Frame();
    EXPECT_EQ(CarLights_GetLevel(0, 0, 1), r.brake0);
    EXPECT_EQ(CarLights_GetLevel(0, 1, 1), r.brake1);
    EXPECT_EQ(CarLights_GetLevel(0, 0, 3), r.reverse0);
    EXPECT_EQ(CarLights_GetLevel(0, 1, 3), r.reverse1);
    EXPECT_EQ(CarLights_GetLevel(0, 0, 0), r.head0);
    EXPECT_EQ(CarLights_GetLevel(0, 1, 0), r.head1);
    EXPECT_EQ(CarLights_GetLevel(0, 1, 4), r.night1);
  }

  // A car hidden from every view drops its brake and reverse lamps.
  car_->braking = car_->inReverse = 1;
  car_->hiddenFromAll = 1;
  Damage_GetCar(0)->glassBroken[4] = Damage_GetCar(0)->glassBroken[7] = 0;
  for (int f = 0; f < 6; ++f) Frame();
  EXPECT_EQ(CarLights_GetLevel(0, 0, 1), 0);
  EXPECT_EQ(CarLights_GetLevel(0, 1, 3), 0);
}

TEST_F(CarLights, HazardLightsFlashOnABadlyDamagedCar) {
  CarLights_Bind(0, 0);
  std::vector<int> flashing, calm;
  Damage_GetCar(0)->value[23] = 19661;
  for (int f = 1; f <= 31; ++f) {
    Frame();
    flashing.push_back(CarLights_GetLevel(0, 0, 2));
  }
  // Switched on by the tenth frame's pass, off by the twentieth, on again by the thirtieth.
  const std::vector<int> expected = {0,   0,   0,   0,   0,   0,   0,  0, 0, 0, 128, 255, 255, 255, 255, 255,
                                     255, 255, 255, 255, 175, 95,  15, 0, 0, 0, 0,   0,   0,   0,   128};
  EXPECT_EQ(flashing, expected);
  EXPECT_EQ(CarLights_GetLevel(0, 1, 2), 128) << "both sides flash";

  CarLights_Bind(0, 0);
  Damage_GetCar(0)->value[23] = 19660;
  for (int f = 0; f < 30; ++f) {
    Frame();
    calm.push_back(CarLights_GetLevel(0, 0, 2));
  }
  EXPECT_EQ(calm, std::vector<int>(30, 0)) << "0.3 is not above the limit";
}

TEST_F(CarLights, BodyTextureKeysTakeTheLevelsOnlyWhenTheyChange) {
  BindBody(0);
  EXPECT_EQ(body_.mesh.parameter, 0);
  EXPECT_EQ(texture_->kind, 2);

  // Brake on one side, reverse on the other: each key takes the larger side's level once,
  // so the brake's 128 is not then taken for the hazard key.
  CarLights_SetBit(0, 1, 0, 0x02);
  CarLights_SetBit(0, 0, 1, 0x08);
  CarLights_StepLevels(0);
  EXPECT_EQ(Alphas(), (std::vector<uint8_t>{0, 128, 0, 128, 0, 50}));
  const std::vector<uint32_t> texels = rendertest::Texels(texture_->texture);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(texels[i] & 0xFFFFFFu, 0x102030u + static_cast<uint32_t>(i));

  CarLights_StepLevels(0);
  EXPECT_EQ(Alphas(), (std::vector<uint8_t>{0, 255, 0, 255, 0, 50}));

  // Steady levels leave the texture alone; a reset cache sends it again.
  texture_->texture->dirty = 0;
  CarLights_StepLevels(0);
  EXPECT_EQ(texture_->texture->dirty, 0);
  Car_ResetLightCache();
  CarLights_StepLevels(0);
  EXPECT_EQ(texture_->texture->dirty, 1);
  EXPECT_EQ(Alphas(), (std::vector<uint8_t>{0, 255, 0, 255, 0, 50}));

  // Everything off again: the keys read 0, not the first frame's levels.
  CarLights_SetBit(0, 0, 0, 0x0A);
  for (int f = 0; f < 4; ++f) CarLights_StepLevels(0);
  EXPECT_EQ(Alphas(), (std::vector<uint8_t>{0, 0, 0, 0, 0, 50}));
}

TEST_F(CarLights, ExtraModelTextureKeepsItsOwnArtwork) {
  BindBody(0);
  TextureSurface* second = KeyedTexture(8, 0xA0B0C0u);
  ASSERT_NE(second, nullptr);
  car_->extraModelNode = extra_.Make(8);
  CarLights_Bind(0, 0);
  CarLights_SetBit(0, 1, 1, 0x02);
  for (int f = 0; f < 3; ++f) CarLights_StepLevels(0);
  const std::vector<uint32_t> first = rendertest::Texels(texture_->texture);
  const std::vector<uint32_t> other = rendertest::Texels(second->texture);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(first[i] & 0xFFFFFFu, 0x102030u + static_cast<uint32_t>(i));
    EXPECT_EQ(other[i] & 0xFFFFFFu, 0xA0B0C0u + static_cast<uint32_t>(i));
  }
  EXPECT_EQ(other[1] >> 24, 255u) << "the brake key of the extra model";
}

TEST_F(CarLights, HeadlightsComeOnBelowALightSumOf620) {
  const struct {
    int32_t r, g, b;
    int on;
  } rows[] = {{200, 200, 219, 1}, {200, 200, 220, 0}, {0, 0, 0, 1}, {255, 255, 255, 0}};
  for (const auto& r : rows) {
    Scene_SetLightColour(r.r << 16, r.g << 16, r.b << 16, 0);
    CarLights_UpdateAuto(0);
    EXPECT_EQ(car_->lightsWord, r.on) << r.r + r.g + r.b;
  }
}

// The road lights in the dark: the darkness d = (sum - 70) / 550 of the sun colour and the
// group-1 night-light level n give the reach d x 76 + (1 - n / 256) x 25 while the night
// light is lit at all, and 1000 + 25 otherwise; both lights sit 30 and 15 ahead of the car.
TEST_F(CarLights, RoadLightsFollowTheCarAndReachByTheDarkness) {
  SceneNode* root = Scene_CreateRoot();
  CarLights_Setup(0, root);
  SceneNode* lights[2] = {CarLights_GetRoadLight(0), CarLights_GetRoadLight(1)};
  ASSERT_NE(lights[0], nullptr);
  ASSERT_NE(lights[1], nullptr);
  CarLights_Setup(0, root);  // a restart keeps the pair
  EXPECT_EQ(CarLights_GetRoadLight(0), lights[0]);
  CarLights_Bind(0, 1);
  // The car heads +z from (100, 5, -40): forward (0, 0, 1), up (0, 1, 0), side (-1, 0, 0).
  SceneNode body{};
  const int32_t frame[16] = {0, 0, 65536, 0, 0, 65536, 0, 0, -65536, 0, 0, 0, 100 << 16, 5 << 16, -40 << 16, 65536};
  std::memcpy(body.localMatrix, frame, sizeof frame);
  car_->primaryNode = &body;
  const auto reach = [](double sum, int n) {
    const double d = std::min(std::max((sum - 70) / 550, 0.0), 1.0);
    return (n ? d * 76 : 1000.0) + (1.0 - n / 256.0) * 25;
  };
  const auto expectReach = [&](double expected, int headlightsOn, const char* when) {
    SCOPED_TRACE(when);
    // The darkness is kept in 16.16: up to 76 / 65536 off.
    EXPECT_NEAR(CarLights_GetRoadLightAttenuation() / 65536.0, expected, 0.002);
    for (SceneNode* l : lights)
      EXPECT_NEAR(static_cast<const LightRecord*>(l->payload)->light.attenuation0, expected, 0.002);
    EXPECT_EQ(Scene_AreHeadlightsOn(), headlightsOn);
  };
  Scene_SetLightColour(100 << 16, 100 << 16, 100 << 16, 0);  // sum 300: dusk
  CarLights_UpdateAuto(0);
  expectReach(reach(300, 0), 0, "dusk, night light still dark");
  EXPECT_EQ(lights[0]->localMatrix[12], 100 << 16);
  EXPECT_EQ(lights[0]->localMatrix[13], 5 << 16);
  EXPECT_EQ(lights[0]->localMatrix[14], -10 << 16);
  EXPECT_EQ(lights[1]->localMatrix[14], -25 << 16);
  Frame();  // the headlights' bits are set
  Frame();  // night light at 128
  CarLights_UpdateAuto(0);
  expectReach(reach(300, 128), 1, "night light rising");
  Frame();  // 255
  CarLights_UpdateAuto(0);
  expectReach(reach(300, 255), 1, "night light full");
  Scene_SetLightColour(255 << 16, 255 << 16, 255 << 16, 0);  // daylight: off, fading
  CarLights_UpdateAuto(0);
  expectReach(reach(765, 255), 1, "daylight, still fading");
  for (int f = 0; f < 5; ++f) Frame();  // one more with the bits, then 175, 95, 15, 0
  CarLights_UpdateAuto(0);
  expectReach(reach(765, 0), 0, "daylight, faded");
  car_->primaryNode = nullptr;
  CarLights_ForgetRoadLights();
  EXPECT_EQ(CarLights_GetRoadLight(0), nullptr);
}

}  // namespace
