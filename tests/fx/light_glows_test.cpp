// Light glows: the pool hands entries out until it is cleared, and each view draws a
// glow as a sprite drawn nearer at the same size, a ground spot and a reflection, with
// directional lights seen only from where they face.
#include <cmath>

#include "fx/fx.h"
#include "render/queue_test_support.h"

namespace {

using queuetest::Camera;
using queuetest::CommandCount;
using queuetest::DrawsSince;
using queuetest::MakeTexture;

constexpr int32_t F(double v) { return static_cast<int32_t>(v * 65536.0); }

class LightGlowTest : public rendertest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Render_InitSpriteBatch();
    gpLightGlows = pool_;
    gnLightGlowCount = 160;
    Fx_ClearLightGlows();
    glow_ = MakeTexture("glow.tga", 0xFFFFFFFFu);
    wet_ = MakeTexture("wet.tga", 0xFF8080FFu);
    for (uint32_t mask : {kEffectQueueA, kEffectQueueB}) Render_FlushEffectTriangles(mask);
  }
  void TearDown() override {
    gpLightGlows = nullptr;
    gnLightGlowCount = 0;
    Render_ClearSpriteBatch();
    DeviceTest::TearDown();
  }
  // A glow at (0, height, 10) over the ground plane y = 0, seen from the origin along +z.
  LightGlow* Add(int32_t type, FxVector direction, double height = 0.4, uint8_t spot = 0, int32_t reflection = 0) {
    const FxVector at{0, F(height), F(10)};
    LightGlow* g = Fx_AddLightGlow(type, &at, &direction, nullptr, kFxOne, kFxOne, glow_, wet_, kFxOne, nullptr,
                                   spot, nullptr, kFxOne);
    const FxVector ground{0, 0, 0}, up{0, kFxOne, 0};
    Fx_SetLightGlowBeam(g, &ground, &up, reflection);
    return g;
  }
  struct Seen {
    std::vector<queuetest::Draw> sprites;
    int spots, reflections;
  };
  Seen Draw(int view = 0, const int32_t* camera = nullptr) {
    SceneNode c = Camera(camera);
    Fx_DrawLightGlows(&c, view);
    Seen s{{}, Render_GetQueuedEffectTriangles(kEffectQueueA), Render_GetQueuedEffectTriangles(kEffectQueueB)};
    const size_t from = CommandCount();
    Render_DrawSprites(&c);
    s.sprites = DrawsSince(from);
    return s;
  }
  // The grey level of the triangles in a queue, flushed.
  static uint32_t QueueGrey(uint32_t mask) {
    const size_t from = CommandCount();
    Render_FlushEffectTriangles(mask);
    const auto draws = DrawsSince(from);
    return draws.empty() ? 0xFFFFFFFFu : draws[0].vertices[0].diffuse & 0xFF;
  }
  LightGlow pool_[160] = {};
  TextureSurface* glow_ = nullptr;
  TextureSurface* wet_ = nullptr;
};

TEST_F(LightGlowTest, ThePoolFillsUntilItIsClearedAndKeepsTheBeam) {
  const FxVector at{0, 0, 0};
  for (int i = 0; i < 160; ++i) ASSERT_NE(Fx_AddLightGlow(1, &at, nullptr, nullptr, 1, 1, glow_, wet_, kFxOne, nullptr, 0, nullptr, 0), nullptr);
  EXPECT_EQ(Fx_AddLightGlow(1, &at, nullptr, nullptr, 1, 1, glow_, wet_, kFxOne, nullptr, 0, nullptr, 0), nullptr);
  const FxVector point{1, 2, 3}, normal{0, kFxOne, 0};
  Fx_SetLightGlowBeam(&pool_[0], &point, &normal, 777);
  Fx_SetLightGlowBeam(nullptr, &point, &normal, 1);  // ignored
  Fx_ClearLightGlows();
  LightGlow* again = Fx_AddLightGlow(2, &at, nullptr, nullptr, 1, 1, glow_, wet_, kFxOne, nullptr, 0, nullptr, 0);
  ASSERT_EQ(again, &pool_[0]);
  EXPECT_EQ(again->reflectionAlpha, 777);
  EXPECT_EQ(again->groundPoint.z, 3);
}

// The debug overlay's figure: 100 pool buffers of 2000 vertices of 48 bytes, in kilobytes.
TEST_F(LightGlowTest, VertexBufferStatisticCountsThePoolInKilobytes) {
  EXPECT_EQ(Render_GetVertexBufferKBytes(), 100 * 2000 * 48 / 1024);
  Device_FreeVertexBuffers();
  EXPECT_EQ(Render_GetVertexBufferKBytes(), 0);
  Device_CreateVertexPool();
  EXPECT_EQ(Render_GetVertexBufferKBytes(), 9375);
}

TEST_F(LightGlowTest, TheSpriteIsDrawnNearerAtTheSameSize) {
  Add(1, {0, 0, 0}, 0.0);
  const auto far = Draw().sprites;
  ASSERT_EQ(far.size(), 1u);
  EXPECT_EQ(far[0].vertices[0].diffuse, 0xFFFEFEFEu);  // intensity 1.0 gives 254
  EXPECT_NEAR(far[0].vertices[0].z, 9.0f, 1e-3);
  EXPECT_NEAR(far[0].vertices[0].x, -0.9f, 1e-3);  // half size times 1 - 1/10
  EXPECT_NEAR(far[0].vertices[3].y, 0.9f, 1e-3);

  const FxVector close{0, 0, F(0.5)};
  Fx_MoveLightGlow(&pool_[0], &close, nullptr);
  const auto near = Draw().sprites;
  ASSERT_EQ(near.size(), 1u);
  EXPECT_NEAR(near[0].vertices[0].z, 0.5f, 1e-4);
  EXPECT_NEAR(near[0].vertices[0].x, -1.0f, 1e-4);

  Fx_SetLightGlowIntensity(&pool_[0], 0);  // not drawn at all, not even its spot
  pool_[0].spotBrightness = 255;
  const Seen off = Draw();
  EXPECT_TRUE(off.sprites.empty());
  EXPECT_EQ(off.spots, 0);
}

TEST_F(LightGlowTest, DirectionalLightsAreSeenFromWhereTheyFace) {
  const struct {
    const char* name;
    int32_t type;
    FxVector direction;
    bool seen;
  } cases[] = {
      {"plain", 1, {0, 0, kFxOne}, true},
      {"type 2 facing the camera", 2, {0, 0, -kFxOne}, true},
      {"type 2 facing away", 2, {0, 0, kFxOne}, false},
      {"type 3 facing away", 3, {0, 0, kFxOne}, true},
      {"type 2 side on", 2, {kFxOne, 0, 0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fx_ClearLightGlows();
    Add(c.type, c.direction, 0.4, 255, kFxOne);
    const Seen s = Draw();
    EXPECT_EQ(s.sprites.size(), c.seen ? 1u : 0u);
    EXPECT_EQ(s.reflections, c.seen ? 2 : 0);
    EXPECT_EQ(s.spots, 2);  // the spot shows either way
    QueueGrey(kEffectQueueA);
    QueueGrey(kEffectQueueB);
  }
  // Half-way round, the glow fades linearly towards its plane.
  Fx_ClearLightGlows();
  Add(2, {F(0.70710678), 0, F(-0.70710678)}, 0.0);  // 45 degrees off the line of sight
  const auto half = Draw().sprites;
  ASSERT_EQ(half.size(), 1u);
  const uint32_t grey = half[0].vertices[0].diffuse & 0xFF;
  EXPECT_GT(grey, 150u);
  EXPECT_LT(grey, 254u);
}

TEST_F(LightGlowTest, SpotAndReflectionFadeWithHeight) {
  const struct {
    double height;
    uint32_t spot, reflection;
  } cases[] = {{0.4, 255, 254}, {1.0, 0, 254}, {2.0, 0, 254}, {2.5, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    Fx_ClearLightGlows();
    Add(1, {0, 0, 0}, c.height, 255, kFxOne);
    Draw();
    EXPECT_EQ(QueueGrey(kEffectQueueA), c.spot);
    EXPECT_EQ(QueueGrey(kEffectQueueB), c.reflection);
  }
}

TEST_F(LightGlowTest, AttachedGlowsFollowTheirNodeAndItsParentsViews) {
  SceneNode parent{}, node{};
  node.parent = &parent;
  for (int i = 0; i < 16; ++i) node.worldMatrix[i] = i % 5 == 0 ? kFxOne : 0;
  node.worldMatrix[12] = F(3);
  const FxVector at{0, 0, F(10)};
  LightGlow* g =
      Fx_AddLightGlow(1, &at, nullptr, nullptr, kFxOne, kFxOne, glow_, wet_, kFxOne, &node, 255, nullptr, kFxOne);
  // A view where another model stands in for the hidden node shows the glow all the same.
  const struct {
    uint8_t nodeMask, parentMask, standIn;
    size_t sprites;
  } cases[] = {{1, 1, 0, 1}, {1, 2, 0, 0}, {2, 1, 0, 0}, {2, 1, 1, 1}, {0, 0, 1, 1}, {0, 0, 2, 0}, {2, 2, 2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.nodeMask} << " under " << int{c.parentMask} << " stand-in "
                                    << int{c.standIn});
    node.viewMask = c.nodeMask;
    parent.viewMask = c.parentMask;
    Fx_SetLightGlowStandInViews(g, c.standIn);
    const Seen s = Draw(0);
    ASSERT_EQ(s.sprites.size(), c.sprites);
    EXPECT_EQ(s.spots, c.sprites ? 2 : 0);
    // At (3, 0, 10), drawn 1.0 nearer: corner 0 at 2 x (1 - 1/D).
    if (c.sprites) {
      EXPECT_NEAR(s.sprites[0].vertices[0].x, 2.0 * (1.0 - 1.0 / std::sqrt(109.0)), 0.01);
    }
    QueueGrey(kEffectQueueA);
  }
  // The entry handed out again after a clear starts without stand-in views.
  Fx_ClearLightGlows();
  EXPECT_EQ(Fx_AddLightGlow(1, &at, nullptr, nullptr, kFxOne, kFxOne, glow_, wet_, kFxOne, &node, 0, nullptr, kFxOne),
            g);
  EXPECT_EQ(g->standInViews, 0);
}

}  // namespace
