// The SDL_GPU back end on Vulkan (Mesa's lavapipe) under a private Xvfb: frames are
// recorded through the front end, executed, and read back through the front end's
// read-back, which is served one presented frame later.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "backend_test_support.h"
#include "gfx/gl/gl_executor.h"
#include "gfx/gpu/gpu_executor.h"
#include "host/host.h"
#include "support/support.h"

namespace {

using gfxtest::Near;

using testsupport::LogCapture;

// ---- Decisions without a device ----

TEST(GpuExecutorKeys, PipelineSamplerAndPresentModeChoices) {
  GfxStateBlock s{};
  s.alphaBlendEnable = 1;
  s.srcBlend = 5;
  s.destBlend = 6;
  s.zFunc = 4;
  s.cullMode = 3;
  EXPECT_EQ(GpuExec_PipelineKey(true, 4, s), 1707193u);
  EXPECT_EQ(GpuExec_PipelineKey(false, 4, s), 1707192u);
  s.zEnable = 1;
  s.zWriteEnable = 1;
  EXPECT_EQ(GpuExec_PipelineKey(false, 2, s), 1731764u);
  s.alphaBlendEnable = 0;  // the factors stay in the key
  EXPECT_EQ(GpuExec_PipelineKey(false, 4, s), 1731752u);
  s.zEnable = 0;  // depth writes only count with the test on
  EXPECT_EQ(GpuExec_PipelineKey(false, 4, s) & (3u << 13), 0u);
  // Unknown primitive types share the triangle-list pipeline rather than masking to points.
  for (uint32_t type : {0u, 6u, 9u, 12u}) EXPECT_EQ(GpuExec_PipelineKey(false, type, s), GpuExec_PipelineKey(false, 4, s));
  // Every field survives encoding and decoding.
  for (uint32_t key : {1705049u, 1705051u, 1705145u, 1707192u, 1731764u, 664664u, 683192u, 1731764u | 1u << 21,
                       1731764u | 1023u << 21}) {
    EXPECT_EQ(GpuExec_EncodePipelineKey(GpuExec_DecodePipelineKey(key)), key) << key;
  }
  const GpuPipelineKey decoded = GpuExec_DecodePipelineKey(1731764u);
  EXPECT_FALSE(decoded.screen);
  EXPECT_EQ(decoded.primitive, 2u);
  EXPECT_TRUE(decoded.blend && decoded.depthTest && decoded.depthWrite);
  EXPECT_EQ(decoded.srcBlend, 5u);
  EXPECT_EQ(decoded.destBlend, 6u);
  EXPECT_EQ(decoded.depthFunc, 4u);
  EXPECT_EQ(decoded.cullMode, 3u);
  EXPECT_EQ(decoded.fragmentProgram, 0u);
  EXPECT_EQ(GpuExec_DecodePipelineKey(1731764u | 5u << 21).fragmentProgram, 5u);
  EXPECT_EQ(GpuExec_DecodePipelineKey(1731764u | 1023u << 21).fragmentProgram, 1023u);
  s.srcBlend = 0xFFFFFFFFu;
  s.zFunc = 0xFFFFFFFFu;
  s.cullMode = 0xFFFFFFFFu;
  EXPECT_EQ(GpuExec_PipelineKey(true, 0xFFFFFFFFu, s) & 0x80000000u, 0u);  // clear keys stay apart

  // Address 1, filters 2 and 2, mip filter 3.
  EXPECT_EQ(GpuExec_SamplerKey({1, 2, 2, 3}, 4), 2u | 2u << 2 | 3u << 4 | 1u << 6 | 4u << 8);
  EXPECT_EQ(GpuExec_SamplerKey({1, 1, 1, 1}, 33), GpuExec_SamplerKey({1, 1, 1, 1}, 1));

  struct Case {
    bool vsync, immediate, mailbox;
    bool set;
    SDL_GPUPresentMode mode;
  };
  const Case cases[] = {
      {true, false, false, true, SDL_GPU_PRESENTMODE_VSYNC},
      {false, true, true, true, SDL_GPU_PRESENTMODE_IMMEDIATE},
      {false, false, true, true, SDL_GPU_PRESENTMODE_MAILBOX},
      {false, false, false, false, SDL_GPU_PRESENTMODE_MAILBOX},
  };
  for (const Case& c : cases) {
    SDL_GPUPresentMode mode = SDL_GPU_PRESENTMODE_VSYNC;
    EXPECT_EQ(GpuExec_ChoosePresentMode(c.vsync, c.immediate, c.mailbox, &mode), c.set);
    if (c.set) {
      EXPECT_EQ(mode, c.mode);
    }
  }
}

TEST(GpuExecutorSetUp, NoWindowRefusesTheMode) {
  if (Host_GetWindow()) GTEST_SKIP() << "a host window exists in this process";
  LogCapture log;
  GpuExecutor gpu;
  GfxExecutor* previous = Gfx_ReplaceExecutor(&gpu);
  EXPECT_FALSE(Gfx_SetMode(320, 240, false));
  Gfx_ReplaceExecutor(previous);
  EXPECT_EQ(gpu.device(), nullptr);
  EXPECT_NE(log.Text().find("gfx: no window\ngfx: could not set 320x240\n"), std::string::npos);
  // Nothing runs without a device.
  GfxFrame frame;
  GfxReadback readback;
  gpu.ExecuteFrame(frame, {}, readback, true, true, false);
  gpu.PollReadbacks(readback);
  EXPECT_EQ(readback.ready, 0);
}

// ---- Drawing on lavapipe ----

constexpr int kWidth = 160;
constexpr int kHeight = 120;

class GpuBackendChild : public ::testing::Test {
 protected:
  void SetUp() override {
    // Lavapipe compiles pipelines on its own threads and keeps some of that memory to the
    // end, out of reach of the leak check: these tests run in a child without it.
    if (!std::getenv("SKARVOLD_GPU_CHILD")) GTEST_SKIP() << "run by GpuExecutorProcess";
    testsupport::IgnoreSystemLeaks();
    ASSERT_TRUE(xvfb_.ok());
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, testsupport::kDisplayVideoDriver);
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    window_ = SDL_CreateWindow("gpu", kWidth, kHeight, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    gpu_ = new GpuExecutor(window_);
    previous_ = Gfx_ReplaceExecutor(gpu_);
    Gfx_SetLogicalSize(0, 0);
    ASSERT_TRUE(Gfx_SetMode(kWidth, kHeight, false));
    ASSERT_NE(gpu_->device(), nullptr);
    gsGfxReadback = GfxReadback{};
    Gfx_SetCullMode(1);
  }
  void TearDown() override {
    if (!std::getenv("SKARVOLD_GPU_CHILD")) return;
    if (gpu_) {
      while (!gaGfxTextures.empty()) Gfx_ReleaseTexture(gaGfxTextures.back());
      Gfx_EndFrame(false, false);
      Gfx_ReplaceExecutor(previous_);
      delete gpu_;
    }
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  // Presents what is recorded and reads the whole frame back through the front end.
  std::vector<uint32_t> PresentAndRead() {
    std::vector<uint32_t> pixels(kWidth * kHeight);
    EXPECT_FALSE(Gfx_ReadFramebuffer(0, 0, kWidth, kHeight, pixels.data()));
    Gfx_EndFrame(true, false);
    SDL_WaitForGPUIdle(gpu_->device());
    EXPECT_TRUE(Gfx_ReadFramebuffer(0, 0, kWidth, kHeight, pixels.data()));
    gsGfxReadback = GfxReadback{};
    return pixels;
  }

  static void Quad(float x, float y, float w, float h, uint32_t colour) {
    GfxScreenVertex v[4] = {};
    const float xs[4] = {x, x + w, x + w, x};
    const float ys[4] = {y, y, y + h, y + h};
    const float us[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    const float vs[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i) v[i] = {xs[i], ys[i], 0.5f, 1.0f, colour, 0, us[i], vs[i]};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    Gfx_DrawIndexedScreenPrimitive(4, v, 4, indices, 6);
  }

  testsupport::Xvfb xvfb_{640, 480};
  SDL_Window* window_ = nullptr;
  GpuExecutor* gpu_ = nullptr;
  GfxExecutor* previous_ = nullptr;
};

uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[static_cast<size_t>(y) * kWidth + x]; }

TEST_F(GpuBackendChild, CommonPipelinesComeOnePerPresentAndVsyncIsFollowed) {
  // The set-up makes the 3 clear pipelines only; a later mode set of the same size adds none.
  EXPECT_EQ(gpu_->pipelineCount(), 3u);
  for (uint32_t key : {0x80000001u, 0x80000002u, 0x80000003u}) EXPECT_TRUE(gpu_->HasPipeline(key)) << key;
  ASSERT_TRUE(Gfx_SetMode(kWidth, kHeight, false));
  EXPECT_EQ(gpu_->pipelineCount(), 3u);
  // Then each present of an empty frame makes one of the 16 common state pipelines, and
  // no more once all are made.
  Gfx_EndFrame(true, false);
  EXPECT_EQ(gpu_->pipelineCount(), 4u);
  for (int i = 0; i < 16; ++i) Gfx_EndFrame(true, false);
  EXPECT_EQ(gpu_->pipelineCount(), 19u);
  for (uint32_t key : {1705049u, 1731768u, 683192u}) EXPECT_TRUE(gpu_->HasPipeline(key)) << key;
  // Two samplers differing only in the bias are one.
  GfxSamplerDesc a{1, 2, 2, 1};
  EXPECT_NE(gpu_->GetSampler(a), nullptr);
  EXPECT_EQ(gpu_->GetSampler(a), gpu_->GetSampler(GfxSamplerDesc{1, 2, 2, 1}));
  const size_t samplers = gpu_->samplerCount();
  EXPECT_EQ(gpu_->vsyncSet(), 1);
  Gfx_EndFrame(false, false);
  EXPECT_EQ(gpu_->vsyncSet(), 0);
  Gfx_EndFrame(true, false);
  EXPECT_EQ(gpu_->vsyncSet(), 1);
  EXPECT_EQ(gpu_->samplerCount(), samplers);
}

// The pictures themselves: backend_scenarios_test.cpp, the same for every back end.

// After the first world draw, each draw's state picks a fragment program keyed to it,
// and its pipeline carries that program's id; the picture stays the same to the bit.
TEST_F(GpuBackendChild, KeyedProgramsFromTheFirstWorldDrawMatchTheGeneralProgram) {
  GfxTexture* t = Gfx_CreateFilledTexture(8, 8, kGfxFormatA8R8G8B8, 1, 0, gfxtest::FillGradient, nullptr);
  ASSERT_NE(t, nullptr);
  std::vector<uint32_t> pictures[2];
  const size_t before = gpu_->pipelineCount();
  for (int round = 0; round < 2; ++round) {
    Gfx_Clear(3, 0xFF203040u, 1.0f);
    if (round == 1) {  // a world triangle, out of the compared area
      GfxModelVertex v[3] = {};
      const float xs[3] = {0.9f, 1.0f, 1.0f}, ys[3] = {-1.0f, -1.0f, -0.9f};
      for (int i = 0; i < 3; ++i) {
        v[i].x = xs[i];
        v[i].y = ys[i];
        v[i].z = 0.5f;
        v[i].diffuse = 0xFFFFFFFFu;
      }
      Gfx_SetTexture(0, nullptr);
      Gfx_DrawPrimitive(4, v, 3);
    }
    gfxtest::SetBlendedTextureState(t);
    Quad(5.3f, 7.1f, 50.0f, 33.0f, 0xC080FF60u);
    pictures[round] = PresentAndRead();
  }
  // Keyed: the world triangle's program (1) and the quad's (2).
  size_t keyed[3] = {};
  for (uint32_t key = 0; key < 1u << kGpuFragmentProgramShift; ++key)
    for (uint32_t id = 0; id < 3; ++id)
      if (gpu_->HasPipeline(key | id << kGpuFragmentProgramShift)) ++keyed[id];
  EXPECT_GT(gpu_->pipelineCount(), before);
  EXPECT_EQ(keyed[1], 1u);
  EXPECT_EQ(keyed[2], 1u);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) ASSERT_EQ(At(pictures[0], x, y), At(pictures[1], x, y)) << x << "," << y;
  EXPECT_NE(At(pictures[1], 30, 20), At(pictures[0], 100, 100)) << "the quad was drawn";
}

TEST_F(GpuBackendChild, BatchBuffersGrowByDoublingAndEmptyFramesTouchNothing) {
  Gfx_Flush();
  EXPECT_EQ(gpu_->batchVertexCapacity(), 0u);
  EXPECT_EQ(gpu_->uploadCapacity(), 0u);
  GfxFrame frame;
  std::memset(frame.vertexBytes.Extend(1000), 0, 1000);
  gpu_->ExecuteFrame(frame, {}, gsGfxReadback, false, false, false);
  EXPECT_EQ(gpu_->batchVertexCapacity(), 1000u);
  EXPECT_EQ(gpu_->batchIndexCapacity(), 4u);
  frame.vertexBytes.clear();
  std::memset(frame.vertexBytes.Extend(1500), 0, 1500);
  gpu_->ExecuteFrame(frame, {}, gsGfxReadback, false, false, false);
  EXPECT_EQ(gpu_->batchVertexCapacity(), 2000u);
  EXPECT_EQ(gpu_->uploadCapacity(), 2000u);
  // Whole-frame reads (the frame hash) keep one transfer buffer.
  std::vector<uint32_t> px;
  ASSERT_TRUE(gpu_->ReadBackBuffer(&px));
  const SDL_GPUTransferBuffer* buffer = gpu_->wholeFrameBuffer();
  ASSERT_NE(buffer, nullptr);
  ASSERT_TRUE(gpu_->ReadBackBuffer(&px));
  EXPECT_EQ(gpu_->wholeFrameBuffer(), buffer);
}

TEST_F(GpuBackendChild, BadDrawsAreSkippedAndLogged) {
  LogCapture log;
  Gfx_Clear(3, 0xFF000000u, 1.0f);
  GfxScreenVertex v[3] = {{9.5f, 9.5f, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0},
                          {29.5f, 9.5f, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0},
                          {9.5f, 29.5f, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0}};
  const uint16_t indices[3] = {0, 1, 2};
  Gfx_DrawIndexedScreenPrimitive(4, v, 3, indices, 3);
  Gfx_DrawIndexedScreenPrimitive(4, v, 3, indices, 3);
  for (GfxScreenVertex& vertex : v) vertex.x += 40.0f;
  Gfx_DrawScreenPrimitive(4, v, 3);
  for (GfxScreenVertex& vertex : v) vertex.x += 40.0f;
  Gfx_DrawScreenPrimitive(4, v, 3);
  GfxFrame frame = gsGfxFrame;
  gsGfxFrame = GfxFrame{};
  ASSERT_EQ(frame.commands.size(), 5u);
  frame.indices[2] = 40000;             // draw 1: an index past the vertices
  frame.commands[2].indexCount = 4000;  // draw 2: more indices than recorded
  frame.commands[4].stateIndex = 999;   // draw 4: no snapshot
  gpu_->ExecuteFrame(frame, gaGfxTextures, gsGfxReadback, false, false, false);
  std::vector<uint32_t> px;
  ASSERT_TRUE(gpu_->ReadBackBuffer(&px));
  EXPECT_TRUE(Near(At(px, 12, 12), 0xFF000000u));
  EXPECT_TRUE(Near(At(px, 52, 12), 0xFFFFFFFFu));
  EXPECT_TRUE(Near(At(px, 92, 12), 0xFF000000u));
  EXPECT_NE(log.Text().find("gfx: draw 1 reads past its vertices or indices: skipped"), std::string::npos);
}

// ---- The whole path: settings choose SDL_GPU, the host window, Gfx_SetMode ----

TEST(GpuExecutorChild, SetModeThroughTheSettings) {
  if (!std::getenv("SKARVOLD_GPU_CHILD")) GTEST_SKIP() << "run by GpuExecutorProcess";
  gfxtest::SetModeThroughTheSettings<GpuExecutor>("sdl_gpu");
}

TEST(GpuExecutorProcess, SettingsChooseSdlGpuWithItsLogLines) {
  testsupport::IgnoreSystemLeaks();
  testsupport::Xvfb xvfb(640, 480);
  ASSERT_TRUE(xvfb.ok());
  const testsupport::RunResult r =
      gfxtest::RunBackendChild("GpuExecutorChild.SetModeThroughTheSettings", "SKARVOLD_GPU_CHILD", 120);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("gfx: SDL_GPU driver vulkan"), std::string::npos) << r.out;
  // A window is the game's 640 by 480, whatever the mode.
  EXPECT_NE(r.out.find("gfx: 320x240 shown in 640x480 pixels"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("gfx: pipeline:"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("gfx: shader:"), std::string::npos) << r.out;
}

// "auto" with only a software Vulkan device (lavapipe) present: OpenGL, said in the log.
TEST(GpuExecutorChild, AutoSkipsSoftwareVulkan) {
  if (!std::getenv("SKARVOLD_GPU_CHILD")) GTEST_SKIP() << "run by GpuExecutorProcess";
  SDL_SetHint(SDL_HINT_VIDEO_DRIVER, testsupport::kDisplayVideoDriver);
  ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
  const int hardware = GpuExec_VulkanHardwareDevices();
  const SDL_PropertiesID props = GpuExec_MakeDeviceProperties();
  const bool anyDevice = SDL_GPUSupportsProperties(props);
  SDL_DestroyProperties(props);
  if (hardware < 0) GTEST_SKIP() << "this build cannot ask Vulkan for its device types";
  if (hardware != 0) GTEST_SKIP() << "a hardware Vulkan device is present";
  ASSERT_TRUE(anyDevice) << "lavapipe is expected on the test machine";
  EXPECT_FALSE(GpuExec_IsSupported());
  gfxtest::SetModeThroughTheSettings<GlExecutor>("auto");
  EXPECT_EQ(Gfx_ChooseBackend(), kGfxBackendOpenGl);
  SDL_Quit();
}

TEST(GpuExecutorProcess, AutoChoosesOpenGlOverSoftwareVulkan) {
  testsupport::IgnoreSystemLeaks();
  testsupport::Xvfb xvfb(640, 480);
  ASSERT_TRUE(xvfb.ok());
  const testsupport::RunResult r =
      gfxtest::RunBackendChild("GpuExecutorChild.AutoSkipsSoftwareVulkan", "SKARVOLD_GPU_CHILD", 120);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  if (r.out.find("[  SKIPPED ] 1 test") != std::string::npos) {
    if (r.out.find("cannot ask Vulkan") != std::string::npos)
      GTEST_SKIP() << "this build cannot ask Vulkan for its device types";
    GTEST_SKIP() << "a hardware Vulkan device is present";
  }
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("gfx: no hardware Vulkan, Direct3D 12 or Metal device for SDL_GPU: OpenGL 3.3\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("gfx: OpenGL "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("gfx: SDL_GPU driver"), std::string::npos) << r.out;
}

TEST(GpuExecutorProcess, DrawingOnLavapipe) {
  const testsupport::RunResult r = gfxtest::RunBackendChild("GpuBackendChild.*", "SKARVOLD_GPU_CHILD", 300);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("[  PASSED  ] 4 tests"), std::string::npos) << r.out;
}

}  // namespace
