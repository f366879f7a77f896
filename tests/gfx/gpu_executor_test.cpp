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
  for (uint32_t key : {1705049u, 1705051u, 1705145u, 1707192u, 1731764u, 664664u, 683192u}) {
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
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "x11");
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

TEST_F(GpuBackendChild, SetUpMakesCommonPipelinesAndFollowsVsync) {
  // 16 state pipelines and 3 clear pipelines; a later mode set of the same size adds none.
  EXPECT_EQ(gpu_->pipelineCount(), 19u);
  for (uint32_t key : {1705049u, 1731768u, 683192u, 0x80000001u, 0x80000002u, 0x80000003u}) {
    EXPECT_TRUE(gpu_->HasPipeline(key)) << key;
  }
  ASSERT_TRUE(Gfx_SetMode(kWidth, kHeight, false));
  EXPECT_EQ(gpu_->pipelineCount(), 19u);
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

TEST_F(GpuBackendChild, ClearsScreenDrawsBlendingAndModelDraws) {
  Gfx_Clear(3, 0xFF0000FFu, 1.0f);  // folded into the pass
  Gfx_SetViewport({0, 0, kWidth / 2, kHeight, 0.0f, 1.0f});
  Gfx_Clear(1, 0xFFFF0000u, 1.0f);  // drawn, scissored to the left half
  Gfx_Clear(0, 0xFF00FF00u, 1.0f);  // no flags: nothing
  Gfx_SetViewport({0, 0, kWidth, kHeight, 0.0f, 1.0f});
  Gfx_SetAlphaArg1(0, 0);  // alpha from the vertex colour

  Quad(89.5f, 9.5f, 20, 20, 0xFF00FF00u);
  Gfx_SetAlphaBlendEnable(true);
  Gfx_SetSrcBlend(5);
  Gfx_SetDestBlend(6);
  Quad(119.5f, 9.5f, 20, 20, 0x80FF0000u);  // half red over the blue clear
  Gfx_SetAlphaBlendEnable(false);
  // Counter-clockwise on the screen: culled by mode 3, drawn with mode 2.
  const GfxScreenVertex ccw[3] = {{89.5f, 89.5f, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0},
                                  {89.5f, 109.5f, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0},
                                  {109.5f, 89.5f, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0}};
  Gfx_SetCullMode(3);
  Gfx_DrawScreenPrimitive(4, ccw, 3);
  GfxScreenVertex moved[3];
  for (int i = 0; i < 3; ++i) {
    moved[i] = ccw[i];
    moved[i].x += 30.0f;
    moved[i].diffuse = 0xFF00FFFFu;
  }
  Gfx_SetCullMode(2);
  Gfx_DrawScreenPrimitive(4, moved, 3);
  Gfx_SetCullMode(1);

  // A model draw: projection halves x and y; the top of clip space is the top of the image.
  GfxMatrix projection{};
  projection.m[0] = 0.5f;
  projection.m[5] = 0.5f;
  projection.m[10] = 1.0f;
  projection.m[15] = 1.0f;
  Gfx_SetTransform(3, projection);
  Gfx_SetLighting(false);
  Gfx_SetZEnable(true);
  Gfx_SetZWriteEnable(true);
  Gfx_SetZFunc(4);
  GfxModelVertex tri[3] = {};
  const float xy[3][2] = {{-1.0f, 1.6f}, {0.6f, 1.6f}, {-1.0f, 0.2f}};
  for (int i = 0; i < 3; ++i) {
    tri[i].x = xy[i][0];
    tri[i].y = xy[i][1];
    tri[i].z = 0.5f;
    tri[i].diffuse = 0xFF00FF00u;
  }
  Gfx_DrawPrimitive(4, tri, 3);
  // Farther, drawn after: fails "less or equal" against the depth just written.
  for (GfxModelVertex& v : tri) {
    v.z = 0.9f;
    v.diffuse = 0xFFFFFFFFu;
  }
  Gfx_DrawPrimitive(4, tri, 3);
  const std::vector<uint32_t> px = PresentAndRead();

  EXPECT_TRUE(Near(At(px, 70, 110), 0xFFFF0000u));
  EXPECT_TRUE(Near(At(px, 79, 60), 0xFFFF0000u));
  EXPECT_TRUE(Near(At(px, 80, 60), 0xFF0000FFu));
  EXPECT_TRUE(Near(At(px, 155, 115), 0xFF0000FFu));
  EXPECT_TRUE(Near(At(px, 99, 19), 0xFF00FF00u));
  EXPECT_TRUE(Near(At(px, 90, 10), 0xFF00FF00u));
  EXPECT_TRUE(Near(At(px, 89, 10), 0xFF0000FFu));  // one pixel outside
  EXPECT_TRUE(Near(At(px, 129, 19), 0xBF80007Fu, 3));
  EXPECT_TRUE(Near(At(px, 93, 93), 0xFF0000FFu));
  EXPECT_TRUE(Near(At(px, 123, 93), 0xFF00FFFFu));
  // Triangle: clip (-0.5..0.3, 0.8..0.1) -> columns 40..104, rows 12..54, over the red half.
  EXPECT_TRUE(Near(At(px, 50, 20), 0xFF00FF00u));
  EXPECT_TRUE(Near(At(px, 50, 60), 0xFFFF0000u));
}

TEST_F(GpuBackendChild, TexturesOfEveryFormatSampleWithAndWithoutBc) {
  Gfx_SetColorOp(0, 2);
  Gfx_SetAlphaOp(0, 2);
  Gfx_Clear(3, 0xFF000000u, 1.0f);

  std::vector<std::pair<GfxTexture*, std::vector<uint32_t>>> expected;
  std::vector<uint32_t> argb(16);
  for (uint32_t i = 0; i < 16; ++i) argb[i] = (i * 16u) << 24 | (i * 15u) << 16 | (255 - i * 15u) << 8 | (i * 7u);
  for (uint32_t format : {0u, 1u}) {
    GfxTexture* t = Gfx_CreateTexture(4, 4, format, 1, 0);
    GfxSurfaceDesc d;
    ASSERT_TRUE(Gfx_LockTexture(t, 0, 0, &d));
    std::memcpy(d.data, argb.data(), 64);
    Gfx_UnlockTexture(t);
    std::vector<uint32_t> e = argb;
    if (format == 0) {
      for (uint32_t& w : e) w |= 0xFF000000u;
    }
    expected.emplace_back(t, e);
  }
  uint8_t dxt5[16] = {0xFF, 0x00, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0xAA, 0xFF};
  const uint64_t alphaBits = 0x000ULL | (0x492ULL << 12) | (0xFFFULL << 24) | (0x249ULL << 36);
  for (int b = 0; b < 6; ++b) dxt5[2 + b] = static_cast<uint8_t>(alphaBits >> (8 * b));
  const uint8_t* dxt1 = dxt5 + 8;
  const uint8_t hadBc = gpu_->hasBc;
  for (int pass = 0; pass < 2; ++pass) {
    gpu_->hasBc = pass == 0 ? hadBc : 0;  // the second pair is decoded on upload
    for (uint32_t format : {2u, 3u}) {
      GfxTexture* t = Gfx_CreateTexture(4, 4, format, 1, 0);
      GfxSurfaceDesc d;
      ASSERT_TRUE(Gfx_LockTexture(t, 0, 0, &d));
      std::memcpy(d.data, format == 2 ? dxt1 : dxt5, format == 2 ? 8 : 16);
      Gfx_UnlockTexture(t);
      std::vector<uint32_t> e(16);
      Gfx_DecodeDxtBlock(format, format == 2 ? dxt1 : dxt5, e.data());
      expected.emplace_back(t, e);
      const auto* object = static_cast<const GpuTextureObject*>(gpu_->GetTexture(t));
      EXPECT_EQ(object->decompress, gpu_->hasBc ? 0 : 1);
    }
  }
  gpu_->hasBc = hadBc;
  GfxTexture* bump = Gfx_CreateTexture(4, 4, 4, 1, 0);
  {
    GfxSurfaceDesc d;
    ASSERT_TRUE(Gfx_LockTexture(bump, 0, 0, &d));
    std::vector<uint32_t> e(16);
    for (int i = 0; i < 16; ++i) {
      d.data[i * 3] = static_cast<uint8_t>(i * 16);
      d.data[i * 3 + 1] = static_cast<uint8_t>(255 - i);
      d.data[i * 3 + 2] = static_cast<uint8_t>(i * 5);
      e[i] = 0xFF000000u | static_cast<uint32_t>(i * 16) << 16 | static_cast<uint32_t>(255 - i) << 8 |
             static_cast<uint32_t>(i * 5);
    }
    Gfx_UnlockTexture(bump);
    expected.emplace_back(bump, e);
  }

  for (size_t n = 0; n < expected.size(); ++n) {
    Gfx_SetTexture(0, expected[n].first);
    Quad(9.5f + 8.0f * static_cast<float>(n), 9.5f, 4, 4, 0xFFFFFFFFu);
  }
  // A white quad with no texture, stage 0 selecting the texture: the white texture.
  Gfx_SetTexture(0, nullptr);
  Quad(9.5f, 29.5f, 4, 4, 0xFF000000u);
  const std::vector<uint32_t> px = PresentAndRead();
  for (size_t n = 0; n < expected.size(); ++n) {
    for (int i = 0; i < 16; ++i) {
      const int x = 10 + 8 * static_cast<int>(n) + i % 4, y = 10 + i / 4;
      EXPECT_TRUE(Near(At(px, x, y), expected[n].second[i], 3)) << "texture " << n << " texel " << i;
    }
  }
  EXPECT_TRUE(Near(At(px, 11, 31), 0xFFFFFFFFu));
}

TEST_F(GpuBackendChild, RenderTargetsCubeFacesAndDownload) {
  GfxTexture* target = Gfx_CreateTexture(8, 8, 1, 1, kGfxTexRenderTarget);
  GfxTexture* cube = Gfx_CreateTexture(8, 8, 1, 1, kGfxTexRenderTarget | kGfxTexCube);
  ASSERT_NE(target, nullptr);
  ASSERT_NE(cube, nullptr);
  // The back buffer first, then the targets: the targets are still drawn first.
  Gfx_Clear(3, 0xFF112233u, 1.0f);
  Gfx_SetRenderTarget(target);
  Gfx_Clear(3, 0xFF00FF00u, 1.0f);
  Gfx_SetViewport({0, 0, 4, 8, 0.0f, 1.0f});
  Gfx_Clear(1, 0xFFFF0000u, 1.0f);
  Gfx_SetRenderTarget(Gfx_GetTextureFace(cube, 3));
  Gfx_SetViewport({0, 0, 8, 8, 0.0f, 1.0f});
  Gfx_Clear(3, 0xFF0000FFu, 1.0f);
  Gfx_SetRenderTarget(nullptr);
  Gfx_SetViewport({0, 0, kWidth, kHeight, 0.0f, 1.0f});
  Gfx_SetColorOp(0, 2);
  Gfx_SetAlphaOp(0, 2);
  Gfx_SetTexture(0, target);
  Quad(19.5f, 19.5f, 8, 8, 0xFFFFFFFFu);
  const std::vector<uint32_t> px = PresentAndRead();
  EXPECT_TRUE(Near(At(px, 5, 5), 0xFF112233u));
  EXPECT_TRUE(Near(At(px, 21, 22), 0xFFFF0000u));
  EXPECT_TRUE(Near(At(px, 26, 22), 0xFF00FF00u));

  const auto* object = static_cast<const GpuTextureObject*>(cube->backendData);
  ASSERT_NE(object, nullptr);
  for (SDL_GPUTexture* face : object->faces) EXPECT_NE(face, nullptr);
  EXPECT_NE(object->depth, nullptr);

  // The pixels come back through a lock; the face reached the cube's layer.
  GfxSurfaceDesc d;
  ASSERT_TRUE(Gfx_LockTexture(target, 0, 0, &d));
  uint32_t texel[2];
  std::memcpy(&texel[0], d.data + (1 * 8 + 1) * 4, 4);
  std::memcpy(&texel[1], d.data + (6 * 8 + 6) * 4, 4);
  EXPECT_TRUE(Near(texel[0], 0xFFFF0000u));
  EXPECT_TRUE(Near(texel[1], 0xFF00FF00u));
  Gfx_UnlockTexture(target);
  ASSERT_TRUE(Gfx_LockTexture(cube, 3, 0, &d));
  std::memcpy(&texel[0], d.data + (4 * 8 + 4) * 4, 4);
  EXPECT_TRUE(Near(texel[0], 0xFF0000FFu));
  Gfx_UnlockTexture(cube);
}

TEST_F(GpuBackendChild, BatchBuffersGrowByDoublingAndEmptyFramesTouchNothing) {
  Gfx_Flush();
  EXPECT_EQ(gpu_->batchVertexCapacity(), 0u);
  EXPECT_EQ(gpu_->uploadCapacity(), 0u);
  GfxFrame frame;
  frame.vertexBytes.assign(1000, 0);
  gpu_->ExecuteFrame(frame, {}, gsGfxReadback, false, false, false);
  EXPECT_EQ(gpu_->batchVertexCapacity(), 1000u);
  EXPECT_EQ(gpu_->batchIndexCapacity(), 4u);
  frame.vertexBytes.assign(1500, 0);
  gpu_->ExecuteFrame(frame, {}, gsGfxReadback, false, false, false);
  EXPECT_EQ(gpu_->batchVertexCapacity(), 2000u);
  EXPECT_EQ(gpu_->uploadCapacity(), 2000u);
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
  EXPECT_NE(r.out.find("gfx: 320x240 shown in 320x240 pixels"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("gfx: pipeline:"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("gfx: shader:"), std::string::npos) << r.out;
}

// "auto" with only a software Vulkan device (lavapipe) present: OpenGL, said in the log.
TEST(GpuExecutorChild, AutoSkipsSoftwareVulkan) {
  if (!std::getenv("SKARVOLD_GPU_CHILD")) GTEST_SKIP() << "run by GpuExecutorProcess";
  SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "x11");
  ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
  const int hardware = GpuExec_VulkanHardwareDevices();
  const SDL_PropertiesID props = GpuExec_MakeDeviceProperties();
  const bool anyDevice = SDL_GPUSupportsProperties(props);
  SDL_DestroyProperties(props);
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
  if (r.out.find("[  SKIPPED ] 1 test") != std::string::npos) GTEST_SKIP() << "a hardware Vulkan device is present";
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
  EXPECT_NE(r.out.find("[  PASSED  ] 6 tests"), std::string::npos) << r.out;
}

}  // namespace
