// The tree's shadow on a passing car in pixels: the car-like quad at (68, 0, -70) seen from
// straight above on a white screen, drawn through OpenGL and SDL_GPU. The drivers keep
// memory the leak check cannot attribute, so the drawing runs in a child under a private
// Xvfb.
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/shadow_files.h"
#include "model_test_support.h"
#include "support/support.h"

namespace {

constexpr int32_t kOne = 65536;
constexpr const char* kChildVariable = "SKARVOLD_SHADOW_PIXELS_CHILD";
constexpr int kWidth = 640, kHeight = 480;  // the window's own size: read-backs are in its pixels

// Camera 10 units above (68, -70) looking down: screen x along +x, screen y along +z,
// depth 10 - y; an orthographic view 8 units wide.
void LookDownOnTheCar() {
  GfxMatrix view{};
  view.m[0] = 1.0f;
  view.m[9] = 1.0f;
  view.m[6] = -1.0f;
  view.m[12] = -68.0f;
  view.m[13] = 70.0f;
  view.m[14] = 10.0f;
  view.m[15] = 1.0f;
  Gfx_SetTransform(2, view);
  GfxMatrix projection{};
  projection.m[0] = 0.25f;
  projection.m[5] = 0.25f * kWidth / kHeight;
  projection.m[10] = 0.05f;
  projection.m[15] = 1.0f;
  Gfx_SetTransform(3, projection);
}

class ShadowPixelsChild : public rendertest::ModelTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    if (!std::getenv(kChildVariable)) GTEST_SKIP() << "run by ShadowPixels";
    const std::string ini = std::string("[video]\ngraphics_api = ") + GetParam() + "\n";
    Config_ParseText(ini.c_str(), ini.size());
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, testsupport::kDisplayVideoDriver);
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    ASSERT_EQ(Host_CreateWindow("skarvold", 0), 1);
    setenv("SKARVOLD_HEADLESS", "0", 1);
    Math_BuildTables();
    ASSERT_TRUE(Gfx_SetMode(kWidth, kHeight, false));
    Device_ResetLayer();
    depth_ = Cleanup_GetDepth();
    ASSERT_TRUE(Device_SetMode(kWidth, kHeight, 32));
    Device_ResetRenderState();
    ResetRenderer();
    started_ = true;
  }
  void TearDown() override {
    if (!started_) return;
    Shadow_ReleaseStage();
    ModelTest::TearDown();
    Device_ReleaseTextures();
    Gfx_Shutdown();
    Host_DestroyWindow();
    SDL_Quit();
  }
  bool started_ = false;
};

TEST_P(ShadowPixelsChild, TheShadowDarkensTheCarOnly) {
  SceneNode* world = Scene_CreateRoot();
  ASSERT_NE(Load(fixtures::StageContainer(), world), nullptr);
  ASSERT_EQ(Grid_Build(), 1);
  const fixtures::Bytes tre = fixtures::BuildTre(fixtures::SampleTre());
  ASSERT_EQ(Shadow_InitStage(tre.data(), static_cast<uint32_t>(tre.size()), "stage01.tre", nullptr), 1);
  Scene_SetAmbient(40, 40, 40, 255, 0);
  Scene_SetLightColour(200 * kOne, 200 * kOne, 200 * kOne, 0);

  static MeshVertex vertices[4];
  static MeshFace faces[2];
  static Mesh quad;
  const float xs[4] = {-1, 1, 1, -1}, zs[4] = {-1, -1, 1, 1};
  for (int i = 0; i < 4; ++i) vertices[i] = {{xs[i], 0, zs[i]}, {0, 1, 0}, 0, 0, {0, 0}, {0, 0}};
  const uint16_t corners[2][3] = {{0, 1, 2}, {0, 2, 3}};
  for (int f = 0; f < 2; ++f)
    for (int k = 0; k < 3; ++k) faces[f].vertexIndices[k] = corners[f][k];
  quad = Mesh{};
  quad.vertices = vertices;
  quad.vertexCount = 4;
  quad.faces = faces;
  quad.faceCount = 2;
  SceneNode* car = Scene_NewNode(world);
  Scene_SetNodePayload(car, kSceneNodeMesh, &quad);
  car->viewMask = 1;
  for (int i = 0; i < 16; ++i) car->floatWorldMatrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
  car->floatWorldMatrix[12] = 68.0f;
  car->floatWorldMatrix[14] = -70.0f;
  car->worldMatrix[12] = 68 * kOne;
  car->worldMatrix[14] = -70 * kOne;
  ASSERT_EQ(Shadow_RegisterCarNode(car, 1), 1);

  // The car spans pixels 240-400 by 160-320; its shadow covers it whole.
  uint32_t row[kWidth] = {};
  bool read = false;
  // Read-backs are served a frame late: the last frames all draw the same picture.
  for (int frame = 0; frame < 4 || (frame < 10 && !read); ++frame) {
    Gfx_Clear(3, 0xFFFFFFFFu, 1.0f);
    LookDownOnTheCar();
    Gfx_SetLighting(false);
    Gfx_SetZEnable(false);
    Gfx_SetAlphaBlendEnable(true);
    Gfx_SetSrcBlend(5);
    Gfx_SetDestBlend(6);
    Shadow_BeginFrame();
    ASSERT_EQ(Shadow_GatherCasters(car, 2 * kOne, 5), 1);
    Shadow_ApplyToCarNode(car, kOne, 1);
    Shadow_EndFrame();
    Shadow_DrawList(0);
    read = Gfx_ReadFramebuffer(0, kHeight / 2, kWidth, 1, row);
    Gfx_EndFrame(false, false);
    SDL_Delay(5);
  }
  ASSERT_TRUE(read);
  // Black at the tree's texel alpha times the shadow alpha over white inside the car;
  // white beside it.
  for (int x : {10, 230, 410, 630}) EXPECT_EQ(row[x] & 0xFFFFFFu, 0xFFFFFFu) << x;
  std::printf("shadow pixel 0x%08x\n", row[320]);
  for (int x : {250, 320, 390}) {
    for (int shift = 0; shift < 24; shift += 8)
      EXPECT_LT((row[x] >> shift) & 0xFF, 0xE0u) << "x " << x << std::hex << " 0x" << row[x];
  }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, ShadowPixelsChild, ::testing::Values("opengl", "sdl_gpu"));

// One child per back end: the choice is made once per process.
TEST(ShadowPixels, OnOpenGlAndSdlGpu) {
  testsupport::Xvfb xvfb(640, 480);
  ASSERT_TRUE(xvfb.ok());
  const struct {
    const char* test;
    const char* backEnd;
  } children[] = {{"0", "gfx: OpenGL "}, {"1", "gfx: SDL_GPU driver vulkan"}};
  std::vector<uint32_t> shadow;
  for (const auto& c : children) {
    SCOPED_TRACE(c.backEnd);
    const testsupport::RunResult r = testsupport::RunProgram(
        testsupport::BinPath("test_render"), {std::string("--gtest_filter=BackEnds/ShadowPixelsChild.*/") + c.test},
        {{kChildVariable, "1"}, {"SKARVOLD_HEADLESS", "0"}, {"ASAN_OPTIONS", "detect_leaks=0"}}, 300);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.backEnd), std::string::npos) << r.out;
    const size_t at = r.out.find("shadow pixel 0x");
    if (at != std::string::npos) shadow.push_back(static_cast<uint32_t>(std::stoul(r.out.substr(at + 15, 8), nullptr, 16)));
  }
  // The two back ends agree within a rasteriser's step.
  ASSERT_EQ(shadow.size(), 2u);
  for (int shift = 0; shift < 24; shift += 8)
    EXPECT_LE(std::abs(static_cast<int>((shadow[0] >> shift) & 0xFF) - static_cast<int>((shadow[1] >> shift) & 0xFF)), 2)
        << std::hex << shadow[0] << " " << shadow[1];
}

}  // namespace
