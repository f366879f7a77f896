// The sky's environment: the start and end sets blended into the dome, ground and cloud
// vertex colours and fog factors, the dome's skirt, the lightning flash, the burst flash
// of the ambient, the sun glow's easing and brightness, and the models' turning.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/gameinfo.h"
#include "core/session.h"
#include "core/weather.h"
#include "fixtures/sky_files.h"
#include "fx/fx.h"
#include "render/render.h"
#include "render/render_test_support.h"

namespace {

constexpr int32_t kOne = 65536;

struct Part {
  Mesh mesh{};
  SceneNode node{};
  std::vector<MeshVertex> vertices;

  void Make(const std::vector<std::array<float, 3>>& at) {
    vertices.assign(at.size(), MeshVertex{});
    for (size_t i = 0; i < at.size(); ++i)
      for (int k = 0; k < 3; ++k) vertices[i].position[k] = at[i][k];
    mesh.vertices = vertices.data();
    mesh.vertexCount = static_cast<int32_t>(vertices.size());
    mesh.vertexBuffer = -1;
    node.type = kSceneNodeMesh;
    node.payload = &mesh;
    node.enabled = 1;
    for (int k = 0; k < 4; ++k) node.localMatrix[5 * k] = kOne;
  }
  uint32_t Colour(int i) const { return vertices.at(static_cast<size_t>(i)).diffuse; }
  int Fog(int i) const { return static_cast<int>(vertices.at(static_cast<size_t>(i)).specular >> 24); }
  float Y(int i) const { return vertices.at(static_cast<size_t>(i)).position[1]; }
};

// One end of the stage's environment as its palette stores it.
struct PaletteDesc {
  uint8_t zenith[3], horizon[3], sun[3], sunWeight, ground[3], groundWeight, cloud[3], cloudAlpha, ambient[3];
  int32_t fogStart, fogEnd;
};

EnvironmentPalette MakePalette(const PaletteDesc& d) {
  EnvironmentPalette p{};
  auto put = [&p](size_t at, int32_t v) {
    for (int k = 0; k < 4; ++k) p.bytes[at + k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
  };
  put(16, 250 * kOne);
  put(20, d.fogStart);
  put(24, d.fogEnd);
  auto rgb = [&p](size_t at, const uint8_t c[3]) {
    for (int k = 0; k < 3; ++k) p.bytes[at + k] = c[k];
  };
  rgb(28, d.zenith);
  rgb(32, d.horizon);
  rgb(36, d.sun);
  p.bytes[39] = d.sunWeight;
  rgb(40, d.ground);
  p.bytes[43] = d.groundWeight;
  rgb(44, d.cloud);
  p.bytes[47] = d.cloudAlpha;
  rgb(48, d.ambient);
  for (size_t at : {52, 56, 60}) p.bytes[at] = p.bytes[at + 1] = p.bytes[at + 2] = 255;
  p.bytes[55] = 255;
  return p;
}

class SkyEnvironment : public rendertest::DeviceTest {
 protected:
  void SetUp() override {
    rendertest::DeviceTest::SetUp();
    GameInfo_SetGameMode(1);
    Session_SetStage(0);
    Session_GetStageWeather(0)[0] = Session_GetStageWeather(0)[1] = 0;
    GameInfo_SetDrawDistance(9);
    // Dome: vertex i at (i, i mod 11, 0) from height 0 to 10; vertex 104, the sun point,
    // at (0, 5, 50).
    std::vector<std::array<float, 3>> dome;
    for (int i = 0; i < 106; ++i) dome.push_back({static_cast<float>(i), static_cast<float>(i % 11), 0.0f});
    dome[104] = {0.0f, 5.0f, 50.0f};
    dome_.Make(dome);
    MakeGround(-100.0f, -100.0f);
    cloud_.Make({{1, 0, 0}, {2, 0, 0}, {0, 5, 40}});
    top_.Make({{1, 1, 1}, {2, 2, 2}});
    sunDisc_.Make({{0, 0, 0}, {1, 0, 0}});
    lightning_.Make({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    secondDisc_.Make({{0, 0, 0}});
    dome_.node.firstChild = &sunDisc_.node;
    sunDisc_.node.nextSibling = &lightning_.node;
    lightning_.node.nextSibling = &secondDisc_.node;
    Sky_SetModels(&dome_.node, &ground_.node, &cloud_.node, &top_.node);
  }
  void TearDown() override {
    Sky_SetModels(nullptr, nullptr, nullptr, nullptr);
    Sky_InitMeshes();
    rendertest::DeviceTest::TearDown();
  }
  // 60 ground vertices along x, the first half at `low`, the rest at `high`.
  void MakeGround(float low, float high) {
    std::vector<std::array<float, 3>> ground;
    for (int i = 0; i < 60; ++i) ground.push_back({static_cast<float>(i), i < 30 ? low : high, 0.0f});
    ground_.Make(ground);
  }
  void InitStage() {
    const EnvironmentPalette start = MakePalette({{200, 100, 0}, {100, 50, 0}, {250, 250, 250}, 255,
                                                  {100, 100, 100}, 255, {40, 60, 80}, 100, {200, 200, 200}, 0, 0});
    const EnvironmentPalette end = MakePalette({{100, 200, 50}, {0, 150, 50}, {250, 250, 250}, 0, {200, 0, 50},
                                                255, {140, 160, 180}, 200, {100, 100, 100}, 0, 1375 * kOne});
    Sky_InitStage(&start, &end);
  }

  Part dome_, ground_, cloud_, top_, sunDisc_, lightning_, secondDisc_;
};

TEST_F(SkyEnvironment, BlendsColourTheMeshesFromTheStartAndEndSets) {
  InitStage();
  EXPECT_EQ(Game_GetStageFog(), 1) << "the end palette has fog";
  // Worked from the rules with the two palettes above; the sun factor is 1.0 at both
  // ends (weather kind 0), so the ground is the blended ground colour and the ground's
  // centre moves toward the sun colour by the sun weight (1.0 at the start, 0 at the end).
  // Dome height fraction of height 5: 5 x (2^32 / 10.0 = 6553) = 32765, so the start's
  // red there is 100 + 32765 x 100 / 65536 = 149. Fog end 1375.0 x t at a view distance
  // of 550.0: none at the start (the fog ends at 0), 52 at half-way, 154 at the end.
  const struct {
    int32_t blend;
    uint32_t dome0, dome5, dome10, sunPoint, ground, centre, cloud;
    int fog;
    uint8_t ambient;
  } cases[] = {
      {0, 0xFF643200, 0xFF954A00, 0xFFC76300, 0xFFFAFAFA, 0xFF646464, 0xFFFAFAFA, 0x64283C50, 0, 199},
      {32768, 0xFF326419, 0xFF637C19, 0xFF959519, 0xFFAEBB89, 0xFF96324B, 0xFFC896A2, 0x965A6E82, 52, 149},
      {65536, 0xFF009632, 0xFF31AE32, 0xFF63C732, 0xFF31AE32, 0xFFC80032, 0xFFC80032, 0xC88CA0B4, 154, 99},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blend);
    Sky_Recompute(c.blend, false);
    EXPECT_EQ(dome_.Colour(0), c.dome0);
    EXPECT_EQ(dome_.Colour(5), c.dome5);
    EXPECT_EQ(dome_.Colour(10), c.dome10);
    EXPECT_EQ(dome_.Colour(104), c.sunPoint);
    EXPECT_EQ(ground_.Colour(0), c.ground);
    EXPECT_EQ(ground_.Colour(50), c.centre) << "ground vertex 50 is the centre";
    EXPECT_EQ(cloud_.Colour(0), c.cloud);
    EXPECT_EQ(top_.Colour(1), c.cloud);
    for (const Part* p : {&dome_, &cloud_, &ground_, &sunDisc_}) EXPECT_EQ(p->Fog(0), c.fog);
    EXPECT_EQ(lightning_.Colour(0) >> 24, 0u) << "no flash: the lightning part is clear";
    uint8_t ambient[4];
    Scene_GetAmbient(ambient);
    EXPECT_EQ(ambient[0], c.ambient) << "x 65535 / 65536 at full sun";
  }
}

TEST_F(SkyEnvironment, CloudyWeatherDimsTheAmbient) {
  // Kind 0 at the start, kind 2 at the end: the sun factor falls from 1.0 to 0.1 (6553),
  // so at the end the ambient is 200 x (52428 + floor(6553 x 13107 / 65536) = 53738) / 65536.
  Session_GetStageWeather(0)[1] = 2;
  InitStage();
  Sky_Recompute(65536, false);
  EXPECT_EQ(Sky_GetSunFactor(), 6553);
  uint8_t ambient[4];
  Scene_GetAmbient(ambient);
  EXPECT_EQ(ambient[0], 100 * 53738 / 65536);
}

TEST_F(SkyEnvironment, TheSkirtRisesToTheGroundLineButNotTheSunPoint) {
  // Ground from 0 to 8.0: its line is 6.0 above the lowest; sky offset 1.0 puts T at 5.0.
  MakeGround(0.0f, 8.0f);
  dome_.vertices[104].position[1] = 2.0f;
  dome_.vertices[105].position[0] = 0.0f;  // a second vertex on the sun point
  dome_.vertices[105].position[1] = 2.0f;
  dome_.vertices[105].position[2] = 50.0f;
  Sky_InitMeshes();
  Sky_SetHeightOffsets(1 * kOne, 0, 0);
  EXPECT_EQ(dome_.Y(3), 5.0f);
  EXPECT_EQ(dome_.Y(5), 5.0f) << "at the line: left alone";
  EXPECT_EQ(dome_.Y(7), 7.0f);
  EXPECT_EQ(dome_.Y(104), 2.0f);
  EXPECT_EQ(dome_.Y(105), 2.0f);
  // A lower line later leaves raised vertices where they are.
  Sky_SetHeightOffsets(4 * kOne, 0, 0);
  EXPECT_EQ(dome_.Y(3), 5.0f);
  // Both vertices on the sun point take the sun colour.
  const uint8_t h[4] = {10, 10, 10, 255}, z[4] = {20, 20, 20, 255}, s[4] = {250, 240, 230, 255};
  Sky_ColourDome(h, z, s, kOne);
  EXPECT_EQ(dome_.Colour(104), 0xFFFAF0E6u);
  EXPECT_EQ(dome_.Colour(105), 0xFFFAF0E6u);
}

TEST_F(SkyEnvironment, ALightningFlashWhitensTheSkyAndLightsTheSpot) {
  InitStage();
  // The sun point (0, 5, 50) lies 10.0 from cloud vertex 2 and over 50 from the others.
  EXPECT_EQ(Sky_FindLightningSpot(), 2);
  Sky_Recompute(0, true);
  EXPECT_EQ(ground_.Colour(0), 0xFF787878u) << "100 + 20 a channel";
  EXPECT_EQ(ground_.Colour(50), 0xFFFFFFFFu);
  EXPECT_EQ(cloud_.Colour(2), 0x96FFFFFFu) << "white at the cloud alpha + 50";
  EXPECT_EQ(cloud_.Colour(0), 0x64283C50u);
  EXPECT_EQ(lightning_.Colour(1), 0xFFFFFFFFu);
  EXPECT_EQ(lightning_.Fog(1), 255) << "the lightning is never fogged";
  uint8_t light[4];
  Scene_GetLightColour(light);
  EXPECT_EQ(light[0], 255);
  // The dome's sun point goes 0.3 (19660) of the way from its height colour to white:
  // 149 + 19660 x (255 - 149.99) >> 16 in 16.16 gives 181 red.
  EXPECT_EQ((dome_.Colour(104) >> 16) & 0xFF, 181u);
  // With nothing within 100.0 the spot stays where it was.
  for (auto& v : cloud_.vertices) v.position[1] = 300.0f;
  EXPECT_EQ(Sky_FindLightningSpot(), -1);
  cloud_.vertices[0].position[0] = 0.0f;
  cloud_.vertices[0].position[1] = 5.0f;
  cloud_.vertices[0].position[2] = 40.0f;
  Sky_Recompute(0, true);
  EXPECT_EQ(cloud_.Colour(0), 0x96FFFFFFu);
}

TEST_F(SkyEnvironment, TheRaceStartsInTheStartPalettesLightAndAmbient) {
  EnvironmentPalette start = MakePalette({{200, 100, 0}, {100, 50, 0}, {250, 250, 250}, 255, {100, 100, 100}, 255,
                                          {40, 60, 80}, 100, {120, 140, 160}, 0, 0});
  start.bytes[56] = 30, start.bytes[57] = 60, start.bytes[58] = 90;
  const EnvironmentPalette end = MakePalette({{100, 200, 50}, {0, 150, 50}, {250, 250, 250}, 0, {200, 0, 50}, 255,
                                              {140, 160, 180}, 200, {100, 100, 100}, 0, 0});
  Sky_InitStage(&start, &end);
  Scene_SetAmbient(1, 2, 3, 255, 1);
  Scene_SetLightColour(0, 0, 0, 1);
  Sky_ShadeRaceStart();
  uint8_t light[4], ambient[4];
  Scene_GetLightColour(light);
  Scene_GetAmbient(ambient);
  // As stored: no dimming by the weather at the start.
  EXPECT_EQ(std::vector<int>(light, light + 3), (std::vector<int>{30, 60, 90}));
  EXPECT_EQ(std::vector<int>(ambient, ambient + 3), (std::vector<int>{120, 140, 160}));
  const FxVector sun = Sky_GetSunDirection();
  EXPECT_NE(sun.x | sun.y | sun.z, 0) << "the shadows are told where the sun is";
}

TEST_F(SkyEnvironment, AmbientGoesOutOnlyWhenItsColourChanges) {
  const uint8_t first[4] = {10, 20, 30, 255}, alphaOnly[4] = {10, 20, 30, 7}, changed[4] = {11, 20, 30, 7};
  uint8_t now[4];
  Sky_SetAmbient(first);
  Sky_SetAmbient(alphaOnly);
  Scene_GetAmbient(now);
  EXPECT_EQ(now[3], 255);
  Sky_SetAmbient(changed);
  Scene_GetAmbient(now);
  EXPECT_EQ(now[0], 11);
  EXPECT_EQ(now[3], 7);
}

TEST_F(SkyEnvironment, ABurstFlashFadesOverTwoSteps) {
  const uint8_t base[3] = {100, 150, 200}, burst[3] = {255, 80, 0};
  Fx_SetFlashBase(base);
  Fx_RaiseBurstFlash(burst);
  // Level 1.0, then 0.5 (square root 0.707: 80 x 0.707 = 56), then 0 for good.
  const uint8_t expected[4][3] = {{255, 230, 200}, {255, 206, 200}, {100, 150, 200}, {100, 150, 200}};
  for (int step = 0; step < 4; ++step) {
    SCOPED_TRACE(step);
    Fx_UpdateBurstFlash();
    uint8_t a[4];
    Scene_GetAmbient(a);
    EXPECT_EQ(a[0], expected[step][0]);
    EXPECT_EQ(a[1], expected[step][1]);
    EXPECT_EQ(a[2], expected[step][2]);
  }
  EXPECT_EQ(Fx_GetBurstFlashLevel(), 0);
}

TEST_F(SkyEnvironment, TheCloudsTurnAndTheDomeStaysUpright) {
  Sky_RotateSkyAndClouds(0, 90 * kOne);
  EXPECT_EQ(cloud_.node.localMatrix[0], 0);
  EXPECT_EQ(cloud_.node.localMatrix[2], kOne);
  EXPECT_EQ(cloud_.node.localMatrix[8], -kOne);
  EXPECT_EQ(cloud_.node.localMatrix[10], 0);
  EXPECT_EQ(top_.node.localMatrix[8], -kOne);
  EXPECT_EQ(dome_.node.localMatrix[0], kOne);
  EXPECT_EQ(dome_.node.localMatrix[2], 0);
}

// The project's own sky models load as the sky expects them: a dome of at least 105
// vertices whose vertex 104 is the sun point, its three parts, a ground whose vertex 50
// is the centre, and the cloud layers.
TEST_F(SkyEnvironment, TheSampleModelsHaveWhatTheSkyNeeds) {
  fixtures::Bytes dome = fixtures::BuildContainer(fixtures::SkyDomeContainer());
  fixtures::Bytes ground = fixtures::BuildContainer(fixtures::SkyGroundContainer());
  fixtures::Bytes cloud = fixtures::BuildContainer(fixtures::CloudContainer(45.0f, 5));
  SceneNode* world = Scene_CreateRoot();
  auto load = [world](fixtures::Bytes& b) {
    return Model_LoadContainer(b.data(), static_cast<uint32_t>(b.size()), world, nullptr);
  };
  SceneNode* sky = load(dome);
  SceneNode* base = load(ground);
  SceneNode* clouds = load(cloud);
  ASSERT_TRUE(sky && base && clouds);
  Sky_SetModels(sky, base, clouds, nullptr);
  Sky_InitMeshes();
  EXPECT_EQ(Sky_GetMeshVertexCount(kSkyMeshDome), 129);
  EXPECT_EQ(Sky_GetMeshVertexCount(kSkyMeshGround), 51);
  EXPECT_EQ(Sky_GetMeshVertexCount(kSkyMeshCloud), 20);
  for (int part : {kSkyMeshSunDisc, kSkyMeshLightning, kSkyMeshSecondDisc})
    EXPECT_GT(Sky_GetMeshVertexCount(part), 0) << part;
  // Ring 6 (62 degrees) at segment 8 (half a turn) of a dome of radius 100.
  FxVector sun{};
  Sky_GetSunPosition(&sun);
  EXPECT_NEAR(sun.x / 65536.0, -100.0 * std::cos(62.0 * M_PI / 180.0), 0.01);
  EXPECT_NEAR(sun.y / 65536.0, 100.0 * std::sin(62.0 * M_PI / 180.0), 0.01);
  for (SceneNode* root : {sky, base, clouds}) Model_ForgetContainerOf(static_cast<Mesh*>(root->payload));
  Sky_SetModels(nullptr, nullptr, nullptr, nullptr);
}

TEST(SkyViews, InterpolateBetweenSteps) {
  SkyProgress& r = gaSkyProgress[1];
  r.previousValue = 0;
  r.value = kOne;
  r.previousAngle = 350 * kOne;
  r.angle = 354 * kOne;
  Sky_InterpolateViews(16384);
  EXPECT_EQ(r.drawnValue, 16384);
  EXPECT_EQ(r.drawnAngle, 351 * kOne);
  r = SkyProgress{};
}

TEST(SkyModels, TheWeatherPicksTheCloudSet) {
  GameInfo_SetGameMode(1);
  Session_SetStage(0);
  const struct {
    int start, end, lowDetail;
    const char* tail;
  } cases[] = {
      {0, 0, 0, "\\Clouds\\Pc\\Cloud_Med"},   {1, 0, 0, "\\Clouds\\Pc\\Cloud_Med"},
      {0, 2, 0, "\\Clouds\\Pc\\Cloud_Heavy"}, {8, 1, 0, "\\Clouds\\Pc\\Cloud_Heavy"},
      {0, 1, 1, "\\Clouds\\PcLow\\Cloud_Med"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    Session_GetStageWeather(0)[0] = c.start;
    Session_GetStageWeather(0)[1] = c.end;
    GameInfo_SetLowDetail(c.lowDetail);
    char path[512];
    Sky_BuildCloudPath(path, sizeof path);
    const std::string p = path, tail = c.tail;
    ASSERT_GE(p.size(), tail.size());
    EXPECT_EQ(p.substr(p.size() - tail.size()), tail);
  }
  GameInfo_SetLowDetail(0);
  Session_GetStageWeather(0)[0] = Session_GetStageWeather(0)[1] = 0;
}

TEST(SkySunGlow, EasesAndDims) {
  // Covered share 100 - c in steps of 655, approached by 0.3 (19660) a full step.
  const struct {
    int32_t from;
    int percent;
    int32_t to;
  } steps[] = {{0, 50, 19660}, {32000, 50, 32750}, {65500, 100, 45840}, {6000, 100, 0}, {0, 120, 0}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.percent);
    EXPECT_EQ(Sky_StepSunOcclusion(s.from, s.percent, kOne), s.to);
  }
  const struct {
    int32_t occlusion, sunFactor, brightness;
  } glows[] = {
      {0, kOne, kOne},         // open sky, clear weather
      {32750, kOne, kOne},     // half covered: 3 x 32786 is over 1.0
      {52400, kOne, 39408},    // 3 x 13136
      {0, 32768, 0},           // weather at 0.5 or less hides it
      {0, 6553, 0},
      {0, 49152, kOne},  // dimming 0.5: 3 x 0.5 caps at 1.0
  };
  for (const auto& g : glows) {
    SCOPED_TRACE(g.occlusion);
    EXPECT_EQ(Sky_SunGlowBrightness(g.occlusion, g.sunFactor), g.brightness);
  }
}

}  // namespace
