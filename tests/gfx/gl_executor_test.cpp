// The OpenGL 3.3 back end and the shader programs. Drawing runs on Mesa's llvmpipe under
// a private Xvfb; frames are recorded through the front end and the back buffer is read.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "backend_test_support.h"
#include "gfx/gfx_shaders.h"
#include "gfx/gl/gl_executor.h"
#include "host/host.h"
#include "support/support.h"

namespace {

using gfxtest::Near;

// ---- Shader programs ----

TEST(GfxShaderPrograms, SpirvValidatesWithEntryPointMain) {
  testsupport::TempDir dir;
  for (int i = 0; i < kGfxShaderCount; ++i) {
    const GfxSpirv spirv = GfxShader_Spirv(static_cast<GfxShader>(i));
    ASSERT_GT(spirv.size, 20u) << i;
    ASSERT_EQ(spirv.size % 4, 0u) << i;
    std::vector<uint32_t> words(spirv.size / 4);
    std::memcpy(words.data(), spirv.bytes, spirv.size);
    EXPECT_EQ(words[0], 0x07230203u) << i;
    EXPECT_EQ(words[1], 0x00010000u) << i;  // SPIR-V 1.0
    // OpEntryPoint (15): execution model, id, then the name.
    int entryPoints = 0;
    for (size_t at = 5; at < words.size();) {
      const uint32_t count = words[at] >> 16, opcode = words[at] & 0xFFFF;
      ASSERT_GT(count, 0u);
      if (opcode == 15) {
        ++entryPoints;
        EXPECT_STREQ(reinterpret_cast<const char*>(&words[at + 3]), "main") << i;
      }
      at += count;
    }
    EXPECT_EQ(entryPoints, 1) << i;

    const std::string path = (dir / ("shader" + std::to_string(i) + ".spv")).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(spirv.bytes),
                                                static_cast<std::streamsize>(spirv.size));
    const testsupport::RunResult r = testsupport::RunProgram("/usr/bin/spirv-val", {"--target-env", "vulkan1.0", path});
    EXPECT_EQ(r.exitCode, 0) << i << ": " << r.out;
  }
  for (GfxShader s : {GfxShader::kFixedFunctionVertex, GfxShader::kScreenVertex, GfxShader::kFragment}) {
    ASSERT_NE(GfxShader_Glsl(s), nullptr);
    EXPECT_EQ(std::string(GfxShader_Glsl(s)).rfind("#version 330 core\n", 0), 0u);
  }
  EXPECT_EQ(GfxShader_Glsl(GfxShader::kClearVertex), nullptr);
}

// ---- Set-up decisions without a driver ----

using testsupport::LogCapture;

void DummyFunction() {}

SDL_FunctionPointer LookupWithoutGetTexImage(const char* name) {
  return std::strcmp(name, "glGetTexImage") == 0 ? nullptr : reinterpret_cast<SDL_FunctionPointer>(&DummyFunction);
}

int gnLookups = 0;
SDL_FunctionPointer CountingLookup(const char*) {
  ++gnLookups;
  return nullptr;
}

TEST(GlExecutorSetUp, MissingFunctionsAndOldVersionsFail) {
  LogCapture log;
  GlFunctions gl;
  EXPECT_FALSE(GlExec_LoadFunctions(&gl, LookupWithoutGetTexImage));
  EXPECT_EQ(gl.glGetTexImage, nullptr);
  EXPECT_NE(gl.glGetString, nullptr);
  gnLookups = 0;
  EXPECT_FALSE(GlExec_LoadFunctions(&gl, CountingLookup));
  EXPECT_EQ(gnLookups, kGlFunctionCount);  // every lookup tried

  EXPECT_FALSE(GlExec_CheckVersion(3, 2, "Some GPU", "3.2 Core"));
  EXPECT_TRUE(GlExec_CheckVersion(4, 6, "Other GPU", "4.6 Core"));
  const std::string text = log.Text();
  EXPECT_NE(text.find("gfx: OpenGL has no glGetTexImage\n"), std::string::npos);
  EXPECT_EQ(text.find("gfx: OpenGL has no glGetString\n"), text.rfind("gfx: OpenGL has no glGetString\n"));
  EXPECT_NE(text.find("gfx: OpenGL 3.2, Some GPU (3.2 Core)\ngfx: OpenGL 3.3 is needed\n"), std::string::npos);
  EXPECT_NE(text.find("gfx: OpenGL 4.6, Other GPU (4.6 Core)\n"), std::string::npos);
  EXPECT_EQ(text.find("4.6 Core)\ngfx: OpenGL 3.3 is needed"), std::string::npos);
}

TEST(GlExecutorSetUp, SamplerParameters) {
  struct Case {
    GfxSamplerDesc desc;
    float maxAniso;
    int32_t aniso;
    GlSamplerParams expected;
  };
  const Case cases[] = {
      {{1, 1, 1, 1}, 0.0f, 1, {GL_NEAREST, GL_NEAREST, GL_REPEAT, 0.0f}},
      {{3, 2, 2, 1}, 0.0f, 1, {GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, 0.0f}},
      {{2, 2, 1, 3}, 8.0f, 16, {GL_LINEAR_MIPMAP_LINEAR, GL_NEAREST, GL_MIRRORED_REPEAT, 8.0f}},
      {{1, 1, 1, 2}, 8.0f, 4, {GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, GL_REPEAT, 4.0f}},
      {{1, 2, 2, 1}, 8.0f, 16, {GL_LINEAR, GL_LINEAR, GL_REPEAT, 0.0f}},  // no mipmaps: no anisotropy
      {{1, 1, 1, 3}, 0.0f, 16, {GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST, GL_REPEAT, 0.0f}},
  };
  for (const Case& c : cases) {
    const GlSamplerParams p = GlExec_SamplerParams(c.desc, c.maxAniso, c.aniso);
    EXPECT_EQ(p.minFilter, c.expected.minFilter) << c.desc.minFilter << c.desc.mipFilter;
    EXPECT_EQ(p.magFilter, c.expected.magFilter);
    EXPECT_EQ(p.wrap, c.expected.wrap);
    EXPECT_EQ(p.anisotropy, c.expected.anisotropy);
  }
}

TEST(GlExecutorSetUp, NoWindowRefusesTheMode) {
  if (Host_GetWindow()) GTEST_SKIP() << "a host window exists in this process";
  LogCapture log;
  GlExecutor gl;
  GfxExecutor* previous = Gfx_ReplaceExecutor(&gl);
  EXPECT_FALSE(Gfx_SetMode(320, 240, false));
  Gfx_ReplaceExecutor(previous);
  EXPECT_FALSE(gl.hasContext());
  EXPECT_NE(log.Text().find("gfx: no window\ngfx: could not set 320x240\n"), std::string::npos);
}

// ---- Drawing on llvmpipe ----

constexpr int kWidth = 160;
constexpr int kHeight = 120;

class GlBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::IgnoreSystemLeaks();
    ASSERT_TRUE(xvfb_.ok());
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "x11");
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    window_ = SDL_CreateWindow("gl", kWidth, kHeight, SDL_WINDOW_HIDDEN | GlExec_SetWindowAttributes());
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    gl_ = new GlExecutor(window_);
    previous_ = Gfx_ReplaceExecutor(gl_);
    Gfx_SetLogicalSize(0, 0);
    ASSERT_TRUE(Gfx_SetMode(kWidth, kHeight, false));
    gsGfxReadback = GfxReadback{};
    Gfx_SetCullMode(1);
  }
  void TearDown() override {
    if (gl_) {
      while (!gaGfxTextures.empty()) Gfx_ReleaseTexture(gaGfxTextures.back());
      Gfx_EndFrame(false, false);
      Gfx_ReplaceExecutor(previous_);
      delete gl_;
    }
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  // Runs what is recorded and reads the back buffer (rows from the top).
  std::vector<uint32_t> Flush() {
    Gfx_Flush();
    const GlFunctions& f = gl_->gl();
    f.glBindFramebuffer(GL_FRAMEBUFFER, gl_->backBufferFramebuffer());
    std::vector<uint32_t> pixels(kWidth * kHeight);
    f.glReadPixels(0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }

  static void Quad(float x, float y, float w, float h, uint32_t colour, float u1 = 1.0f, float v1 = 1.0f) {
    GfxScreenVertex v[4] = {};
    const float xs[4] = {x, x + w, x + w, x};
    const float ys[4] = {y, y, y + h, y + h};
    const float us[4] = {0.0f, u1, u1, 0.0f};
    const float vs[4] = {0.0f, 0.0f, v1, v1};
    for (int i = 0; i < 4; ++i) v[i] = {xs[i], ys[i], 0.5f, 1.0f, colour, 0, us[i], vs[i]};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    Gfx_DrawIndexedScreenPrimitive(4, v, 4, indices, 6);
  }

  testsupport::Xvfb xvfb_{640, 480};
  SDL_Window* window_ = nullptr;
  GlExecutor* gl_ = nullptr;
  GfxExecutor* previous_ = nullptr;
};

uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[static_cast<size_t>(y) * kWidth + x]; }

TEST_F(GlBackendTest, ClearsScreenDrawsBlendingAndAlphaTest) {
  Gfx_Clear(3, 0xFF0000FFu, 1.0f);
  GfxViewport left{0, 0, kWidth / 2, kHeight, 0.0f, 1.0f};
  Gfx_SetViewport(left);
  Gfx_Clear(1, 0xFFFF0000u, 1.0f);
  Gfx_Clear(0, 0xFF00FF00u, 1.0f);  // no flags: nothing
  Gfx_SetViewport({0, 0, kWidth, kHeight, 0.0f, 1.0f});
  // Alpha from the vertex colour: with no texture the texel is opaque white.
  Gfx_SetAlphaArg1(0, 0);

  // Screen draws are placed in pixels from the top-left, half a pixel in.
  Quad(89.5f, 9.5f, 20, 20, 0xFF00FF00u);
  // Half-transparent red over the blue clear.
  Gfx_SetAlphaBlendEnable(true);
  Gfx_SetSrcBlend(5);
  Gfx_SetDestBlend(6);
  Quad(119.5f, 9.5f, 20, 20, 0x80FF0000u);
  Gfx_SetAlphaBlendEnable(false);
  // Alpha 0x40 fails "greater than 0x80" and passes "greater than 0x20".
  Gfx_SetAlphaTestEnable(true);
  Gfx_SetAlphaFunc(5);
  Gfx_SetAlphaRef(0x80);
  Quad(89.5f, 49.5f, 20, 20, 0x40FFFF00u);
  Gfx_SetAlphaRef(0x20);
  Quad(119.5f, 49.5f, 20, 20, 0x40FFFF00u);
  Gfx_SetAlphaTestEnable(false);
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
  const std::vector<uint32_t> px = Flush();

  EXPECT_TRUE(Near(At(px, 20, 60), 0xFFFF0000u));
  EXPECT_TRUE(Near(At(px, 79, 60), 0xFFFF0000u));
  EXPECT_TRUE(Near(At(px, 80, 60), 0xFF0000FFu));
  EXPECT_TRUE(Near(At(px, 155, 115), 0xFF0000FFu));
  EXPECT_TRUE(Near(At(px, 99, 19), 0xFF00FF00u));
  EXPECT_TRUE(Near(At(px, 90, 10), 0xFF00FF00u));
  EXPECT_TRUE(Near(At(px, 89, 10), 0xFF0000FFu));  // one pixel outside
  EXPECT_TRUE(Near(At(px, 129, 19), 0xBF80007Fu, 3));
  EXPECT_TRUE(Near(At(px, 99, 59), 0xFF0000FFu));
  EXPECT_TRUE(Near(At(px, 129, 59), 0x40FFFF00u));
  EXPECT_TRUE(Near(At(px, 93, 93), 0xFF0000FFu));
  EXPECT_TRUE(Near(At(px, 123, 93), 0xFF00FFFFu));
}

TEST_F(GlBackendTest, ScaledLogicalScreenAndModelDraws) {
  // Logical 80 x 60 on the 160 x 120 back buffer: a clear of the left half of the
  // logical screen covers back-buffer columns 0..79.
  Gfx_SetLogicalSize(80, 60);
  Gfx_SetViewport({0, 0, 80, 60, 0.0f, 1.0f});
  Gfx_Clear(3, 0xFF000000u, 1.0f);
  Gfx_SetViewport({0, 0, 40, 60, 0.0f, 1.0f});
  Gfx_Clear(1, 0xFF404040u, 1.0f);
  Gfx_SetViewport({0, 0, 80, 60, 0.0f, 1.0f});
  Quad(59.5f, 4.5f, 10, 10, 0xFFFF00FFu);  // logical pixels: back buffer 120..139, 10..29

  // Model draws: projection halves x and y; the top of clip space is the top of the image.
  GfxMatrix projection{};
  projection.m[0] = 0.5f;
  projection.m[5] = 0.5f;
  projection.m[10] = 1.0f;
  projection.m[15] = 1.0f;
  Gfx_SetTransform(3, projection);
  Gfx_SetLighting(false);
  GfxModelVertex tri[3] = {};
  const float xy[3][2] = {{-1.0f, 1.6f}, {0.6f, 1.6f}, {-1.0f, 0.2f}};
  for (int i = 0; i < 3; ++i) {
    tri[i].x = xy[i][0];
    tri[i].y = xy[i][1];
    tri[i].z = 0.5f;
    tri[i].diffuse = 0xFF00FF00u;
  }
  Gfx_DrawPrimitive(4, tri, 3);
  // Lit: a directional light along +z onto normals facing the viewer, material green-blue.
  Gfx_SetLighting(true);
  Gfx_SetDiffuseSource(0);
  GfxMaterial material{};
  material.diffuse = {0.0f, 1.0f, 1.0f, 1.0f};
  Gfx_SetMaterial(material);
  GfxLight light{};
  light.type = 3;
  light.diffuse = {1.0f, 1.0f, 0.0f, 1.0f};
  light.direction = {0.0f, 0.0f, 1.0f};
  Gfx_SetLight(0, light);
  Gfx_EnableLight(0, true);
  for (int i = 0; i < 3; ++i) {
    tri[i].y -= 1.8f;
    tri[i].nz = -1.0f;
    tri[i].diffuse = 0xFFFF0000u;
  }
  Gfx_DrawPrimitive(4, tri, 3);
  // Depth: a farther triangle over the lit one fails "less or equal".
  for (int i = 0; i < 3; ++i) tri[i].z = 0.9f;
  Gfx_SetLighting(false);
  Gfx_DrawPrimitive(4, tri, 3);
  const std::vector<uint32_t> px = Flush();

  EXPECT_TRUE(Near(At(px, 10, 100), 0xFF404040u));
  EXPECT_TRUE(Near(At(px, 79, 100), 0xFF404040u));
  EXPECT_TRUE(Near(At(px, 80, 100), 0xFF000000u));
  EXPECT_TRUE(Near(At(px, 129, 19), 0xFFFF00FFu));
  EXPECT_TRUE(Near(At(px, 119, 19), 0xFF000000u));
  // Upper triangle: clip (-0.5..0.3, 0.8..0.1) -> columns 40..104, rows 12..54.
  EXPECT_TRUE(Near(At(px, 50, 20), 0xFF00FF00u));
  // Lower triangle, lit: yellow light on a cyan material gives green.
  EXPECT_TRUE(Near(At(px, 50, 74), 0xFF00FF00u));
  EXPECT_TRUE(Near(At(px, 100, 110), 0xFF000000u));
}

TEST_F(GlBackendTest, TexturesOfEveryFormatSample) {
  // Each texture is 4 x 4, drawn at 1:1 with point filtering and selected as it is.
  Gfx_SetColorOp(0, 2);
  Gfx_SetAlphaOp(0, 2);
  Gfx_Clear(3, 0xFF000000u, 1.0f);

  std::vector<std::pair<GfxTexture*, std::vector<uint32_t>>> expected;
  auto words = [](GfxTexture* t, const std::vector<uint32_t>& argb, bool forceAlpha) {
    GfxSurfaceDesc d;
    EXPECT_TRUE(Gfx_LockTexture(t, 0, 0, &d));
    std::memcpy(d.data, argb.data(), 64);
    Gfx_UnlockTexture(t);
    std::vector<uint32_t> e = argb;
    if (forceAlpha) for (uint32_t& w : e) w |= 0xFF000000u;
    return e;
  };
  std::vector<uint32_t> argb(16);
  for (uint32_t i = 0; i < 16; ++i) argb[i] = (i * 16u) << 24 | (i * 15u) << 16 | (255 - i * 15u) << 8 | (i * 7u);
  GfxTexture* x8 = Gfx_CreateTexture(4, 4, 0, 1, 0);
  expected.emplace_back(x8, words(x8, argb, true));
  GfxTexture* a8 = Gfx_CreateTexture(4, 4, 1, 1, 0);
  expected.emplace_back(a8, words(a8, argb, false));

  // DXT blocks: red to blue by rows; DXT5 with alpha falling by rows.
  const uint8_t dxt1[8] = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0xAA, 0xFF};
  const uint8_t dxt5[16] = {0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0x00, 0xF8, 0x1F, 0x00, 0x00, 0x55, 0xAA, 0xFF};
  uint8_t dxt5Alpha[16];
  std::memcpy(dxt5Alpha, dxt5, 16);
  // Alpha indices by rows: 0 (255), 2 (6/7 of 255), 7 (0 is index 1), 1 (0).
  const uint64_t alphaBits = 0x000ULL | (0x492ULL << 12) | (0xFFFULL << 24) | (0x249ULL << 36);
  for (int b = 0; b < 6; ++b) dxt5Alpha[2 + b] = static_cast<uint8_t>(alphaBits >> (8 * b));
  for (int pass = 0; pass < 2; ++pass) {
    gl_->hasS3tc = pass == 0 ? gl_->hasS3tc : 0;  // the second pair decodes on the CPU
    for (uint32_t format : {2u, 3u}) {
      GfxTexture* t = Gfx_CreateTexture(4, 4, format, 1, 0);
      GfxSurfaceDesc d;
      ASSERT_TRUE(Gfx_LockTexture(t, 0, 0, &d));
      std::memcpy(d.data, format == 2 ? dxt1 : dxt5Alpha, format == 2 ? 8 : 16);
      Gfx_UnlockTexture(t);
      std::vector<uint32_t> e(16);
      Gfx_DecodeDxtBlock(format, format == 2 ? dxt1 : dxt5Alpha, e.data());
      expected.emplace_back(t, e);
    }
    Gfx_Flush();  // objects are made with the S3TC choice of their first use
  }
  GfxTexture* bump = Gfx_CreateTexture(4, 4, 4, 1, 0);
  {
    GfxSurfaceDesc d;
    ASSERT_TRUE(Gfx_LockTexture(bump, 0, 0, &d));
    std::vector<uint32_t> e(16);
    for (int i = 0; i < 16; ++i) {
      d.data[i * 3] = static_cast<uint8_t>(i * 16);       // du
      d.data[i * 3 + 1] = static_cast<uint8_t>(255 - i);  // dv
      d.data[i * 3 + 2] = static_cast<uint8_t>(i * 5);    // luminance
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
  const std::vector<uint32_t> px = Flush();
  for (size_t n = 0; n < expected.size(); ++n) {
    for (int i = 0; i < 16; ++i) {
      const int x = 10 + 8 * static_cast<int>(n) + i % 4, y = 10 + i / 4;
      EXPECT_TRUE(Near(At(px, x, y), expected[n].second[i], 3)) << "texture " << n << " texel " << i;
    }
  }
}

TEST_F(GlBackendTest, RenderTargetsDownloadAndReadBackOneFrameLater) {
  GfxTexture* target = Gfx_CreateTexture(8, 8, 1, 1, kGfxTexRenderTarget);
  ASSERT_NE(target, nullptr);
  Gfx_SetRenderTarget(target);
  Gfx_Clear(3, 0xFF00FF00u, 1.0f);
  Gfx_SetViewport({0, 0, 4, 8, 0.0f, 1.0f});
  Gfx_Clear(1, 0xFFFF0000u, 1.0f);
  Gfx_SetRenderTarget(nullptr);
  Gfx_SetViewport({0, 0, kWidth, kHeight, 0.0f, 1.0f});
  Gfx_Clear(3, 0xFF112233u, 1.0f);
  Gfx_SetViewport({10, 20, 1, 1, 0.0f, 1.0f});
  Gfx_Clear(1, 0xFFAABBCCu, 1.0f);
  uint32_t out[2] = {};
  EXPECT_FALSE(Gfx_ReadFramebuffer(10, 20, 2, 1, out));
  Gfx_EndFrame(true, false);
  EXPECT_EQ(gl_->swapInterval(), 1);

  // The target's pixels come back through a lock.
  GfxSurfaceDesc d;
  ASSERT_TRUE(Gfx_LockTexture(target, 0, 0, &d));
  uint32_t texel[2];
  std::memcpy(&texel[0], d.data + (1 * 8 + 1) * 4, 4);
  std::memcpy(&texel[1], d.data + (6 * 8 + 6) * 4, 4);
  EXPECT_TRUE(Near(texel[0], 0xFFFF0000u));
  EXPECT_TRUE(Near(texel[1], 0xFF00FF00u));

  gl_->gl().glFinish();
  ASSERT_TRUE(Gfx_ReadFramebuffer(10, 20, 2, 1, out));
  EXPECT_TRUE(Near(out[0], 0xFFAABBCCu));
  EXPECT_TRUE(Near(out[1], 0xFF112233u));
  Gfx_EndFrame(false, false);
  EXPECT_EQ(gl_->swapInterval(), 0);
}

TEST_F(GlBackendTest, DrawsReadingPastTheirVerticesAreSkipped) {
  // The front end drops such draws itself; the back end still refuses a frame that
  // names vertices or indices it does not hold.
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
  GfxFrame frame = gsGfxFrame;
  gsGfxFrame = GfxFrame{};
  ASSERT_EQ(frame.commands.size(), 4u);
  frame.indices[2] = 40000;              // draw 1: an index past the vertices
  frame.commands[2].indexCount = 4000;  // draw 2: more indices than recorded
  gl_->ExecuteFrame(frame, gaGfxTextures, gsGfxReadback, false, false, false);
  const std::vector<uint32_t> px = Flush();
  EXPECT_TRUE(Near(At(px, 12, 12), 0xFF000000u));
  EXPECT_TRUE(Near(At(px, 52, 12), 0xFFFFFFFFu));
  const std::string text = log.Text();
  EXPECT_NE(text.find("gfx: draw 1 reads past its vertices or indices: skipped"), std::string::npos) << text;
}

// ---- The whole path: settings choose OpenGL, the host window, Gfx_SetMode ----

TEST(GlExecutorChild, SetModeThroughTheSettings) {
  if (!std::getenv("SKARVOLD_GL_CHILD")) GTEST_SKIP() << "run by GlExecutorProcess";
  gfxtest::SetModeThroughTheSettings<GlExecutor>("OpenGL");
}

TEST(GlExecutorProcess, SettingsChooseOpenGlWithItsLogLines) {
  testsupport::IgnoreSystemLeaks();
  testsupport::Xvfb xvfb(640, 480);
  ASSERT_TRUE(xvfb.ok());
  const testsupport::RunResult r =
      gfxtest::RunBackendChild("GlExecutorChild.SetModeThroughTheSettings", "SKARVOLD_GL_CHILD", 120);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("gfx: OpenGL "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("llvmpipe"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("gfx: 320x240 shown in 320x240 pixels"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("gfx: OpenGL error"), std::string::npos) << r.out;
}

}  // namespace
