// The sun glow against real pixels: a square in the sun disc's colour stands for the sun,
// clearing it stands for scenery in front of it. The glow follows what the colour probe
// reads back, one frame late, on OpenGL and SDL_GPU.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "fx/fx.h"
#include "fx/sky_internal.h"
#include "render/render.h"
#include "render/render_backend_support.h"

namespace {

constexpr const char* kChildVariable = "SKARVOLD_SUN_GLOW_CHILD";
constexpr int32_t kOne = 65536;

class SunGlowPixelsChild : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!std::getenv(kChildVariable)) GTEST_SKIP() << "run by SunGlowPixels";
    testsupport::IgnoreSystemLeaks();
  }
};

void DrawFrame(bool sunShows) {
  Gfx_SetViewport({0, 0, 320, 240, 0.0f, 1.0f});
  Gfx_Clear(3, 0xFF2040A0u, 1.0f);  // sky blue, far from the disc's colour
  if (!sunShows) return;
  Gfx_SetViewport({150, 110, 20, 20, 0.0f, 1.0f});
  Gfx_Clear(1, 0xFFFFF0C0u, 1.0f);
}

TEST_P(SunGlowPixelsChild, FollowsTheProbe) {
  ASSERT_TRUE(rendertest::OpenBackend(GetParam()));
  Render_ResetProbe();
  // The probe colour is the first face's first corner of the sun disc.
  Mesh disc{};
  MeshFace face{};
  face.cornerColours[0][0] = 0xFF, face.cornerColours[0][1] = 0xF0, face.cornerColours[0][2] = 0xC0;
  disc.faces = &face;
  disc.faceCount = 1;
  Mesh* const saved = gsSkyMeshes.mesh[kSkySunDisc];
  gsSkyMeshes.mesh[kSkySunDisc] = &disc;

  const int16_t box[4] = {152, 112, 16, 16};  // the 16 by 16 box round the sun's point
  int32_t occlusion = 0;
  std::vector<int> covers;
  std::vector<int32_t> brightness;
  for (int frame = 0; frame < 12; ++frame) {
    const bool sunShows = frame < 5;
    DrawFrame(sunShows);
    const int cover = Sky_ProbeSunCover(box);
    Render_ProbeColourCover(nullptr);
    Gfx_EndFrame(false, false);
    SDL_Delay(20);
    occlusion = Sky_StepSunOcclusion(occlusion, cover, kOne);
    covers.push_back(cover);
    brightness.push_back(Sky_SunGlowBrightness(occlusion, kOne));
  }
  gsSkyMeshes.mesh[kSkySunDisc] = saved;
  Render_ResetProbe();
  rendertest::CloseBackend();

  // The sun is seen once the read-back has caught up, and the glow is then full.
  EXPECT_EQ(covers[0], 0);
  EXPECT_EQ(covers[4], 100);
  EXPECT_EQ(brightness[4], kOne);
  // Covered from frame 5; the read-back reports it a frame or two late (the probe hands
  // over the frame before the one it asks for). From then on, 0.3 more cover per step:
  // full at 0.3 and 0.6, 3 x (1 - 0.9) at 0.9, nearly nothing at the 65500 ceiling.
  int seen = 5;
  while (seen < 8 && covers[seen] != 0) ++seen;
  ASSERT_LT(seen, 8) << "the cover never showed";
  for (int f = seen; f < 12; ++f) EXPECT_EQ(covers[f], 0) << f;
  const int32_t expected[4] = {kOne, kOne, 3 * (kOne - 3 * 19660), 3 * (kOne - 65500)};
  for (int i = 0; i < 4 && seen + i < 12; ++i) EXPECT_EQ(brightness[seen + i], expected[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Apis, SunGlowPixelsChild, ::testing::ValuesIn(rendertest::kBackendApis));

TEST(SunGlowPixels, OnOpenGlAndSdlGpu) {
  testsupport::IgnoreSystemLeaks();
  testsupport::Xvfb xvfb(1024, 768);
  ASSERT_TRUE(xvfb.ok());
  const testsupport::RunResult r = testsupport::RunProgram(
      testsupport::BinPath("test_fx"), {"--gtest_filter=Apis/SunGlowPixelsChild.*"},
      {{kChildVariable, "1"}, {"SKARVOLD_HEADLESS", "0"}, {"ASAN_OPTIONS", "detect_leaks=0"}}, 300);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("[  PASSED  ] 2 tests"), std::string::npos) << r.out;
}

}  // namespace
