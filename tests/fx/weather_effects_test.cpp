// What the effects make of the weather: the air flow, rain streaks and splashes, snow
// flakes, splashes on a car's body and the light level a stage gives a point.
#include "car/car.h"
#include "car/car_records.h"
#include "core/weather.h"
#include "fx/fx.h"
#include "host/util.h"
#include "render/queue_test_support.h"

namespace {

using queuetest::CommandCount;
using queuetest::DrawsSince;

// Each test starts from white textures, cleared view records and a fixed wind, so it sets just the
// fields it depends on. The weather state is global, so TearDown puts the saved stage weather back
// and empties the textures, views and sprite batch for the tests that follow.
class WeatherEffectsTest : public rendertest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Render_InitSpriteBatch();
    saved_ = gsStageWeather;
    gsWeatherTextures.rain = queuetest::MakeTexture("rain.tga", 0xFFFFFFFFu);
    gsWeatherTextures.groundSplash = queuetest::MakeTexture("splat.tga", 0xFFFFFFFFu);
    gsWeatherTextures.bodySplash = queuetest::MakeTexture("splat2.tga", 0xFFFFFFFFu);
    for (TextureSurface*& t : gsWeatherTextures.snow) t = queuetest::MakeTexture("snow.tga", 0xFFFFFFFFu);
    for (ViewWeather& w : gaViewWeather) w = ViewWeather{};
    // A horizontal unit vector, as 46333 / 65536 is about 0.707, with a strength of 0.5.
    gsStageWeather.windDirection = {46333, 0, -46333};
    gsStageWeather.windStrength = 32768;
  }
  void TearDown() override {
    gsStageWeather = saved_;
    gsWeatherTextures = WeatherTextures{};
    for (ViewWeather& w : gaViewWeather) w = ViewWeather{};
    Render_ClearSpriteBatch();
    DeviceTest::TearDown();
  }
  // A view of rain or snow with `amount` (16.16) of its 100 drops in use.
  static ViewWeather& View(int kind, int32_t amount, int32_t level) {
    gsStageWeather.viewCount = 1;
    ViewWeather& w = gaViewWeather[0];
    w.kind = kind;
    w.particleCount = 100;
    w.firstParticle = 0;
    w.particlesInUse = amount;
    w.exposure = level;
    // Rewrites all 100 drops, so landed, angle and sway go back to zero. A test must change single
    // drops after this call, not before it.
    for (int i = 0; i < 100; ++i) gaPrecipitation[i] = PrecipitationParticle{i * kFxOne, 0, 10 * kFxOne, 0, 0, 0, 0, 0, 0, 0};
    return w;
  }
  StageWeather saved_{};
};

// The flow is the wind direction scaled by the wind strength and by an intensity that is raised to
// at least 0.3, averaged over the views and doubled once a view has snow.
TEST_F(WeatherEffectsTest, AirFlowFollowsTheViewsIntensityAndSnow) {
  // Wind 0.5 along (0.707, 0, -0.707); strengths worked by hand: 0.3 x 0.5 = 9830,
  // doubled 19660; the mean 0.6 of 0.5 and 0.7 is 39321, doubled with the low bit clear.
  const struct {
    const char* name;
    int views;
    int32_t intensity[2];
    int kind[2];
    int32_t x;
  } cases[] = {
      {"one view, 0.1 raised to 0.3", 1, {6553, 0}, {1, 0}, 9830 * 46333 >> 16},
      {"the same in snow", 1, {6553, 0}, {2, 0}, 19660 * 46333 >> 16},
      {"no views", 0, {0, 0}, {0, 0}, 9830 * 46333 >> 16},
      {"rain and snow: the mean, doubled", 2, {32768, 45875}, {1, 2}, 39320 * 46333 >> 16},
      {"two views in rain", 2, {32768, 45875}, {1, 1}, 19660 * 46333 >> 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gsStageWeather.viewCount = static_cast<uint8_t>(c.views);
    // Both views are filled even when viewCount is 0 or 1, so no case inherits values from the one
    // before.
    for (int v = 0; v < 2; ++v) {
      gaViewWeather[v].intensity = c.intensity[v];
      gaViewWeather[v].kind = c.kind[v];
    }
    FxVector flow{};
    Weather_GetAirFlow(&flow);
    // In the first case 9830 x 46333 >> 16 is 6949, while the negated product shifts down to
    // -6950. The largest product in the table, 39320 x 46333, still fits in 32 bits.
    EXPECT_EQ(flow.x, c.x);
    EXPECT_EQ(flow.y, 0);
    EXPECT_EQ(flow.z, -c.x - 1);  // the negative product rounds down
  }
}

TEST_F(WeatherEffectsTest, RainQueuesOneStreakPerDropAndSplashesWhereDropsLanded) {
  const struct {
    int32_t level;
    // Expected alphas of the streak's head and of the splash. Both scale with the light level: 30
    // and 170 at 1.0, 15 and 85 at 0.5.
    uint32_t head, splash;
  } cases[] = {{kFxOne, 30, 170}, {0, 0, 0}, {32768, 15, 85}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    View(1, 12 * kFxOne + 45875, c.level);  // 12.7: twelve drawn
    // A landed drop gets a splash sprite and keeps its streak, so the counts below are 12
    // triangles and 1 sprite.
    gaPrecipitation[3].landed = 1;
    gaPrecipitation[3].angle = 4 * kFxOne;  // the ground under it
    const size_t before = CommandCount();
    Weather_DrawPrecipitation(0, 0);
    EXPECT_EQ(Render_GetQueuedEffectTriangles(kEffectQueueB), 12);
    EXPECT_EQ(Render_GetQueuedSpriteCount(), 1);
    Render_FlushEffectTriangles(kEffectQueueB);
    const auto draws = DrawsSince(before);
    ASSERT_EQ(draws.size(), 1u);
    // Twelve triangles of three corners each, joined into a single draw.
    EXPECT_EQ(draws[0].vertices.size(), 36u);
    EXPECT_EQ(draws[0].vertices[0].diffuse, 0x00969696u);  // the tail: clear
    EXPECT_EQ(draws[0].vertices[1].diffuse >> 24, c.head);
    SceneNode camera = queuetest::Camera();
    // A second mark, taken after the flush, keeps the streaks' draw out of the splash's list.
    const size_t sprites = CommandCount();
    Render_DrawSprites(&camera);
    const auto splash = DrawsSince(sprites);
    ASSERT_EQ(splash.size(), 1u);
    EXPECT_EQ(splash[0].vertices[0].diffuse, c.splash << 24 | 0xAAAAAAu);
  }
}

// A flake moves along the view's across vector by sway times the sine of its angle: 0.5 x sin 90 =
// 0.5 for flake 1, and nothing for the other two.
TEST_F(WeatherEffectsTest, SnowFlakesSwayAcrossByTheirPhase) {
  ViewWeather& w = View(2, 3 * kFxOne, kFxOne);
  w.across = {kFxOne, 0, 0};
  gaPrecipitation[1].sway = 32768;
  gaPrecipitation[1].angle = 90 * kFxOne;  // a quarter turn: the whole amplitude
  Weather_DrawPrecipitation(0, 0);
  EXPECT_EQ(Render_GetQueuedSpriteCount(), 3);
  SceneNode camera = queuetest::Camera();
  const size_t before = CommandCount();
  Render_DrawSprites(&camera);
  const auto draws = DrawsSince(before);
  ASSERT_EQ(draws.size(), 1u);  // one texture for all three
  ASSERT_EQ(draws[0].vertices.size(), 12u);
  // Flake 1 at x 1.0 swayed by 0.5, its quad 0.15 either side.
  EXPECT_NEAR(draws[0].vertices[4].x, 1.5f - 0.15f, 1e-3f);
  // Flakes take four vertices each in particle order, so flake 0 starts at vertex 0 and flake 1 at
  // vertex 4. Flake 0 has no sway and stays centred on x 0.
  EXPECT_NEAR(draws[0].vertices[0].x, -0.15f, 1e-3f);
}

TEST_F(WeatherEffectsTest, BodySplashesComeFromRandomEdgePointsAboveEachPart) {
  ASSERT_TRUE(Car_AllocateAll(1));
  CarState* car = Car_Get(0);
  car->slot = 0;
  // The damage record holds plain pointers to the mesh and node below, which are locals. They must
  // outlive the draw calls, and the car is released before they go out of scope.
  CarDamage& d = *Damage_GetCar(0);
  d = CarDamage{};
  MeshVertex vertices[3] = {};
  // One triangle, level at height 1, with its right angle at the origin and legs of 2 along x and
  // z.
  const float corners[3][3] = {{0, 1, 0}, {2, 1, 0}, {0, 1, 2}};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) vertices[i].position[k] = corners[i][k];
  MeshFace face{};
  face.vertexIndices[0] = 0, face.vertexIndices[1] = 1, face.vertexIndices[2] = 2;
  Mesh mesh{};
  mesh.vertices = vertices;
  mesh.vertexCount = 3;
  mesh.faces = &face;
  mesh.faceCount = 1;
  SceneNode node{};
  // Every fifth element of the 4 by 4 matrix is on the diagonal, which makes this the identity in
  // 16.16.
  for (int i = 0; i < 16; ++i) node.worldMatrix[i] = i % 5 == 0 ? kFxOne : 0;
  d.partMesh[0] = &mesh;
  d.partNode[0] = &node;
  d.partCount = 1;

  FxVector point;
  EXPECT_EQ(Weather_RandomPointOnMesh(&point, &d, 1), 0);  // no mesh
  EXPECT_EQ(point.x, 0);
  Util_SetRandomSeed(3);
  ASSERT_EQ(Weather_RandomPointOnMesh(&point, &d, 0), 1);
  EXPECT_EQ(point.y, kFxOne);  // every edge lies at height 1
  EXPECT_GE(point.x, 0);
  // The long edge runs along x + z = 2 and the two legs stay below that sum, so this bound holds
  // for a point on any of the three.
  EXPECT_LE(point.x + point.z, 2 * kFxOne);

  // 25 frames a second at rate 1.0: up to 29 a frame; 50 a second: up to 14.
  const struct {
    int32_t step;
    int count;
  } cases[] = {{kFxOne, 30}, {32768, 15}};
  // The frame factor is a global that the fixture does not restore, so the test does it itself.
  const int32_t savedStep = gnFrameFactorInverse;
  for (const auto& c : cases) {
    gnFrameFactorInverse = c.step;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
      Render_ClearSpriteBatch();
      Render_InitSpriteBatch();
      Util_SetRandomSeed(seed);
      // The splash count is the first random number modulo 30 x step. Drawing it here and then
      // seeding again gives the code under test the same number, so an extra draw ahead of the
      // count would break this test.
      const int expected = Util_Random() % c.count;
      Util_SetRandomSeed(seed);
      Weather_DrawCarSplashes(kFxOne, car);
      EXPECT_EQ(Render_GetQueuedSpriteCount(), expected) << seed;
    }
  }
  // A part whose mesh lies at or below its origin splashes nowhere.
  for (MeshVertex& v : vertices) v.position[1] = 0;
  gnFrameFactorInverse = kFxOne;
  Render_ClearSpriteBatch();
  Render_InitSpriteBatch();
  Weather_DrawCarSplashes(kFxOne, car);
  EXPECT_EQ(Render_GetQueuedSpriteCount(), 0);
  gnFrameFactorInverse = savedStep;
  Car_ReleaseAll();
}

TEST(StageLightTest, TheLevelLiesOnThePlaneThroughTheCorners) {
  Math_BuildTables();
  // Levels 0.2, 0.6 and 0.4 at (0, 0), (1, 0), (0, 1): the plane 0.2 + 0.4x + 0.2z.
  const int32_t levels[4] = {13107, 39321, 26214, 65536};
  const FxVector corners[3] = {{0, 0, 0}, {kFxOne, 0, 0}, {0, 0, kFxOne}};
  const int v[3] = {0, 1, 2};
  const struct {
    const char* name;
    // Inside, at (0.25, 0.5), the plane gives 0.2 + 0.1 + 0.1 = 0.4. Beyond the triangle, at x 2,
    // it goes on to 0.2 + 0.8 = 1.0, so the level is extrapolated and not held to the corners'
    // range.
    FxVector point;
    double level;
  } cases[] = {{"a corner", {0, 0, 0}, 0.2}, {"inside", {16384, 0, 32768}, 0.4}, {"beyond", {2 * kFxOne, 0, 0}, 1.0}};
  Sky_UseLightTable(levels, 4);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(Stage_InterpolateLightLevel(v, corners, &c.point) / 65536.0, c.level, 0.002);
  }
  // This is -999.0 in 16.16, the answer when no level can be worked out: corners that span no
  // plane, an index past the table, or no table at all.
  constexpr int32_t kNone = -65470464;
  const FxVector q{0, 0, 0};
  const FxVector line[3] = {{0, 0, 0}, {kFxOne, 0, 0}, {2 * kFxOne, 0, 0}};
  const int lineLevels[3] = {0, 1, 3};  // 0.2, 0.6 and 1.0: collinear in (x, level, z)
  EXPECT_EQ(Stage_InterpolateLightLevel(lineLevels, line, &q), kNone);
  // Index 4 is one past the end of the four-entry table.
  const int outside[3] = {0, 1, 4};
  EXPECT_EQ(Stage_InterpolateLightLevel(outside, corners, &q), kNone);
  Sky_UseLightTable(nullptr, 0);
  EXPECT_EQ(Stage_InterpolateLightLevel(v, corners, &q), kNone);
}

}  // namespace
