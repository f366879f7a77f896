// The fixture stage seen from a camera above its south-west corner, drawn through the
// view passes on OpenGL (llvmpipe) and SDL_GPU (lavapipe) in a window on a private Xvfb:
// the sky keeps the clear colour, the ground fills the lower part with lit texels. The
// drivers keep memory the leak check cannot attribute, so the drawing runs in a child.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/fxmath.h"
#include "fixtures/fixtures.h"
#include "fixtures/model_containers.h"
#include "gfx/device/device_internal.h"
#include "gfx/gfx_internal.h"
#include "host/archive.h"
#include "host/host.h"
#include "host/settings.h"
#include "host/window.h"
#include "render/render.h"
#include "support/support.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr uint32_t kSky = 0xFF3060C0u;
constexpr const char* kChildVariable = "SKARVOLD_VIEW_DISPLAY_CHILD";

// Compares blue, green and red separately and ignores alpha. Each may differ from the clear colour
// by up to 2, so for blue (0xC0, 192) the values 190 to 194 pass and 195 fails.
bool IsSky(uint32_t p) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((kSky >> shift) & 0xFF)) > 2) return false;
  return true;
}

TEST(ViewDisplayChild, FixtureStage) {
  // The variable both enables the test and names the back end. Without it, an ordinary run of the
  // whole test binary skips here before touching SDL or a display.
  const char* api = std::getenv(kChildVariable);
  if (!api) GTEST_SKIP() << "run by ViewDisplay";
  Math_BuildTables();
  const std::string ini = std::string("[video]\ngraphics_api = ") + api + "\nfullscreen = 0\n";
  Config_ParseText(ini.c_str(), ini.size());
  // SDL picks its video driver during SDL_Init, so the hint has to be set first.
  SDL_SetHint(SDL_HINT_VIDEO_DRIVER, testsupport::kDisplayVideoDriver);
  ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
  ASSERT_EQ(Host_CreateWindow("skarvold", 0), 1);
  ASSERT_TRUE(Gfx_SetMode(kWidth, kHeight, false));
  ASSERT_STREQ(Gfx_GetBackendName(), std::strcmp(api, "OpenGL") == 0 ? "Skarvold OpenGL" : "Skarvold SDL_GPU");
  Device_ResetLayer();
  ASSERT_TRUE(Device_SetMode(kWidth, kHeight, 32));
  Device_ResetRenderState();

  SceneNode* root = Scene_CreateRoot();
  const fixtures::ContainerDesc desc = fixtures::StageContainer();
  // The texture archive and the model container come from the same description, so the textures
  // the model asks for are the ones packed here. The archive is given a pointer into this buffer,
  // which must therefore stay alive and unresized while it is used.
  fixtures::Bytes bfl = fixtures::BuildBfl(fixtures::ContainerTextureEntries(desc));
  Archive archive{bfl.data(), static_cast<int32_t>(bfl.size()), 1};
  const fixtures::Bytes bytes = fixtures::BuildContainer(desc);
  auto* image = static_cast<uint8_t*>(Util_Alloc(bytes.size() + 1));
  std::memcpy(image, bytes.data(), bytes.size());
  ASSERT_NE(Model_LoadContainer(image, static_cast<uint32_t>(bytes.size()), root, &archive), nullptr);
  ASSERT_EQ(Grid_Build(), 1);

  Scene_SetAmbient(96, 96, 96, 255, 0);
  const FxVector sun{0, 100 * kFxOne, 0};
  Scene_CreateLight(2, kFxOne, kFxOne, kFxOne, &sun, nullptr, nullptr);
  Scene_RestoreLights();
  // Above the stage's south-west, looking north-east and down.
  const FxVector at{-20 * kFxOne, 40 * kFxOne, -230 * kFxOne};
  const int16_t angles[3] = {200, 512, 0};
  SceneNode* camera = Scene_CreateCamera(&at, angles, nullptr, root);
  Device_SetProjection(0x25645, 0x4326E, 250 * kFxOne, kFxOne);
  Device_SetClearColour(0, (kSky >> 16) & 0xFF, (kSky >> 8) & 0xFF, kSky & 0xFF);

  std::vector<uint32_t> px(static_cast<size_t>(kWidth) * kHeight);
  bool read = false;
  // The readback may fail on a frame, so up to ten are drawn and the loop stops at the first
  // success. Each read comes after the view is drawn and before that frame is ended.
  for (int frame = 0; frame < 10 && !read; ++frame) {
    Device_ClearTarget();
    Device_ClearDepth();
    Scene_PrepareForDraw(root, camera, 0);
    const int16_t rect[4] = {0, 0, kWidth, kHeight};
    Render_DrawView(camera, rect, 0, 1);
    read = Gfx_ReadFramebuffer(0, 0, kWidth, kHeight, px.data());
    Gfx_EndFrame(false, false);
  }
  ASSERT_TRUE(read);
  EXPECT_GT(Game_GetScenePolygonCount(), 10);

  // Rows from the top: sky above the horizon, ground below it.
  int skyTop = 0, groundBottom = 0, black = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t p = px[static_cast<size_t>(y) * kWidth + x];
      // With 480 rows, the sky is judged in rows 0 to 59 and the ground in rows 360 to 479. The
      // rows between hold the horizon and count only towards black.
      if (y < kHeight / 8) skyTop += IsSky(p);
      if (y >= kHeight * 3 / 4) groundBottom += !IsSky(p);
      black += (p & 0xFFFFFF) == 0;
    }
  }
  // One eighth of the picture, 38400 pixels. At least nine tenths must match: more than 34560 sky
  // pixels at the top, and more than 69120 of the 76800 in the bottom quarter. Black must stay
  // under 15360, a twentieth of the whole.
  const int band = kWidth * kHeight / 8;
  EXPECT_GT(skyTop, band * 9 / 10);
  EXPECT_GT(groundBottom, 2 * band * 9 / 10);
  EXPECT_LT(black, kWidth * kHeight / 20);  // the ground is lit

  Gfx_Shutdown();
  Host_DestroyWindow();
  SDL_Quit();
}

TEST(ViewDisplay, FixtureStageOnOpenGlAndSdlGpu) {
  testsupport::IgnoreSystemLeaks();
  // Lives until the end of the test, so both child runs use the same display.
  testsupport::Xvfb xvfb(kWidth, kHeight);
  ASSERT_TRUE(xvfb.ok());
  const struct {
    const char* api;
    const char* logLine;
  } rows[] = {{"OpenGL", "llvmpipe"}, {"sdl_gpu", "gfx: SDL_GPU driver vulkan"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.api);
    const testsupport::RunResult r = testsupport::RunProgram(
        testsupport::BinPath("test_render"), {"--gtest_filter=ViewDisplayChild.FixtureStage"},
        {{kChildVariable, row.api}, {"SKARVOLD_HEADLESS", "0"}, {"ASAN_OPTIONS", "detect_leaks=0"}}, 180);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // A skipped test, or a filter matching nothing, also exits with 0. Only this summary line
    // shows that the child test really ran and passed.
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
    // Ties the run to the expected driver, so a pass on a different one is not accepted.
    EXPECT_NE(r.out.find(row.logLine), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("gfx: OpenGL error"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("gfx: pipeline:"), std::string::npos) << r.out;
  }
}

}  // namespace
