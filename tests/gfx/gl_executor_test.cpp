// The OpenGL 3.3 back end and the shader programs. Drawing runs on Mesa's llvmpipe under
// a private Xvfb; frames are recorded through the front end and the back buffer is read.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "backend_test_support.h"
#include "gfx/backend/gfx_fragment_programs.h"
#include "gfx/backend/gfx_shaders.h"
#include "gfx/gl/gl_executor.h"
#include "host/host.h"
#include "support/support.h"

namespace {

using gfxtest::Near;

// ---- Shader programs ----

TEST(GfxShaderPrograms, SpirvValidatesWithEntryPointMain) {
  // The machine's own validator, under wine too (scripts/deps.sh installs it).
  const std::string spirvVal = testsupport::HostToolPath("spirv-val");
  ASSERT_FALSE(spirvVal.empty()) << "spirv-val is not installed";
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

    const std::filesystem::path path = dir / ("shader" + std::to_string(i) + ".spv");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(spirv.bytes),
                                                static_cast<std::streamsize>(spirv.size));
    const testsupport::RunResult r =
        testsupport::RunHostTool(spirvVal, {"--target-env", "vulkan1.0", testsupport::HostPathOf(path)});
    EXPECT_EQ(r.exitCode, 0) << i << ": " << r.out;
  }
  // The fragment program keyed to a state (a bump stage then a cube, alpha test, fog) stays valid.
  GfxFragmentKey key{};
  const uint8_t values[kGfxFragmentKeyCount] = {22, 0, 0, 0, 0, 0, 0, 0, 4, 2, 0, 2, 2, 0, 2, 0, 1, 5, 1, 3, 1, 1};
  std::memcpy(key.values, values, sizeof values);
  const GfxSpirv general = GfxShader_Spirv(GfxShader::kFragment);
  std::vector<uint32_t> keyed;
  ASSERT_TRUE(GfxBackend_KeyedSpirv(general.bytes, general.size, key, &keyed));
  const std::filesystem::path keyedPath = dir / "keyed.spv";
  std::ofstream(keyedPath, std::ios::binary).write(reinterpret_cast<const char*>(keyed.data()),
                                                   static_cast<std::streamsize>(keyed.size() * 4));
  const testsupport::RunResult r =
      testsupport::RunHostTool(spirvVal, {"--target-env", "vulkan1.0", testsupport::HostPathOf(keyedPath)});
  EXPECT_EQ(r.exitCode, 0) << r.out;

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
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, testsupport::kDisplayVideoDriver);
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

// The pictures themselves: backend_scenarios_test.cpp, the same for every back end.

// The first mode shows the window with a cleared picture before the shaders are built; a
// game frame still sets the swap interval the first time, and a later mode keeps the
// window as it was while the back buffer follows the size.
TEST_F(GlBackendTest, FirstModeShowsTheWindowAndLeavesTheSwapIntervalToTheFirstFrame) {
  const SDL_WindowFlags flags = SDL_GetWindowFlags(window_);
  EXPECT_EQ(flags & SDL_WINDOW_HIDDEN, 0u);
  EXPECT_NE(flags & SDL_WINDOW_RESIZABLE, 0u);
  EXPECT_EQ(gl_->swapInterval(), -2);
  EXPECT_NE(gl_->backBufferFramebuffer(), 0u);

  ASSERT_TRUE(Gfx_SetMode(kWidth * 2, kHeight * 2, false));
  EXPECT_EQ(SDL_GetWindowFlags(window_) & SDL_WINDOW_HIDDEN, 0u);
  Gfx_EndFrame(false, false);
  EXPECT_EQ(gl_->swapInterval(), 0);
  ASSERT_TRUE(Gfx_SetMode(kWidth, kHeight, false));
}

TEST_F(GlBackendTest, SwapIntervalFollowsVsync) {
  Gfx_EndFrame(true, false);
  EXPECT_EQ(gl_->swapInterval(), 1);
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

// Programs are compiled in a context of their own that then goes: ours is current again
// and draws with them, the screen program made at the mode and the world one on demand.
TEST_F(GlBackendTest, ProgramsBuiltAsideLeaveOurContextCurrent) {
  EXPECT_EQ(SDL_GL_GetCurrentContext(), gl_->context());
  ASSERT_NE(gl_->Program(false, 0), 0u);
  EXPECT_EQ(SDL_GL_GetCurrentContext(), gl_->context());
  // The world draw came: a keyed screen program is built beside the general one.
  Gfx_Clear(3, 0xFF000000u, 1.0f);
  Quad(1, 1, 2, 2, 0xFF102030u);
  Flush();
  const GLuint keyed = gl_->currentProgram();
  EXPECT_NE(keyed, 0u);
  EXPECT_NE(keyed, gl_->Program(true, 0));
  EXPECT_EQ(SDL_GL_GetCurrentContext(), gl_->context());
  Gfx_Clear(3, 0xFF000000u, 1.0f);
  Quad(10, 10, 20, 20, 0xFF3060A0u);
  const std::vector<uint32_t> px = Flush();
  EXPECT_TRUE(Near(At(px, 20, 20), 0xFF3060A0u)) << std::hex << At(px, 20, 20);
}

void FillGreen(GfxTexture* t, const void*) {
  for (int32_t level = 0; level < t->mipCount; ++level) {
    GfxSurfaceDesc d;
    ASSERT_TRUE(Gfx_LockTexture(t, 0, level, &d));
    for (int32_t i = 0; i < d.width * d.height; ++i) std::memcpy(d.data + 4 * i, "\x20\xC0\x10\xFF", 4);
    Gfx_UnlockTexture(t);
  }
}

// Up to the first world draw, screen draws keep to the screen program made at the mode;
// from then on each draw's state picks a program keyed to it, built once and kept, and
// the picture stays the same to the bit.
TEST_F(GlBackendTest, KeyedProgramsFromTheFirstWorldDrawMatchTheGeneralProgram) {
  GfxTexture* t = Gfx_CreateFilledTexture(8, 8, kGfxFormatA8R8G8B8, 1, 0, gfxtest::FillGradient, nullptr);
  ASSERT_NE(t, nullptr);
  std::vector<uint32_t> pictures[3];
  GLuint used[3] = {};
  for (int round = 0; round < 3; ++round) {
    if (round == 1) {
      ASSERT_NE(gl_->Program(false, 0), 0u);  // what a world draw does first
    }
    Gfx_Clear(3, 0xFF203040u, 1.0f);
    gfxtest::SetBlendedTextureState(t);
    Quad(5.3f, 7.1f, 50.0f, 33.0f, 0xC080FF60u, 0.9f, 1.3f);
    pictures[round] = Flush();
    used[round] = gl_->currentProgram();
  }
  EXPECT_EQ(used[0], gl_->Program(true, 0));
  EXPECT_NE(used[1], used[0]);
  EXPECT_EQ(used[2], used[1]) << "built once";
  EXPECT_TRUE(pictures[0] == pictures[1]);
  EXPECT_FALSE(Near(At(pictures[1], 30, 20), 0xFF203040u)) << "the quad was drawn";
}

// A texture made by its fill keeps no bytes once uploaded; uploaded again into a new
// texture object, it is made again and draws the same.
TEST_F(GlBackendTest, FilledTexturesUploadTheirFillAndKeepNoBytes) {
  GfxTexture* t = Gfx_CreateFilledTexture(4, 4, kGfxFormatA8R8G8B8, 3, 0, FillGreen, nullptr);
  ASSERT_NE(t, nullptr);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Gfx_Clear(3, 0xFF000000u, 1.0f);
    Gfx_SetTexture(0, t);
    Gfx_SetColorOp(0, 2);
    Gfx_SetColorArg1(0, 2);
    Quad(10, 10, 20, 20, 0xFFFFFFFFu);
    const std::vector<uint32_t> px = Flush();
    EXPECT_TRUE(Near(At(px, 20, 20), 0xFF10C020u)) << std::hex << At(px, 20, 20);
    EXPECT_TRUE(Near(At(px, 40, 20), 0xFF000000u));
    for (int level = 0; level < 3; ++level) EXPECT_TRUE(t->levels[0][level].empty()) << level;
    EXPECT_NE(t->fill, nullptr);
    gl_->ReleaseTexture(t);  // as a new context would: the next draw uploads it again
  }
}

// The back buffer's depth is made at the first depth-tested draw: the clears before it,
// in earlier frames or the same one, whole or only a viewport's part, still decide what
// passes. Quads lie at depth 0.5 and pass where the depth is at least that.
TEST_F(GlBackendTest, DepthClearsBeforeTheFirstDepthTestedDrawStillHold) {
  struct Case {
    const char* name;
    float wholeZ;          // the whole buffer's clear
    float leftZ;           // then the left half's, when not negative
    bool framesBetween;    // the clears and the draw in separate frames
    uint32_t left, right;  // expected colours at (20, 60) and (140, 60)
  };
  const Case cases[] = {
      {"whole clear far: drawn", 1.0f, -1.0f, false, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {"whole clear near: hidden", 0.25f, -1.0f, false, 0xFF000000u, 0xFF000000u},
      {"whole clear near, a frame earlier", 0.25f, -1.0f, true, 0xFF000000u, 0xFF000000u},
      {"left half cleared near", 1.0f, 0.25f, false, 0xFF000000u, 0xFFFFFFFFu},
      {"left half cleared far over near", 0.25f, 1.0f, true, 0xFFFFFFFFu, 0xFF000000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh executor each time: its back buffer has no depth yet.
    Gfx_EndFrame(false, false);
    GlExecutor* used = gl_;
    gl_ = new GlExecutor(window_);
    Gfx_ReplaceExecutor(gl_);
    delete used;
    ASSERT_TRUE(Gfx_SetMode(kWidth, kHeight, false));
    Gfx_SetZEnable(false);
    Gfx_SetViewport({0, 0, kWidth, kHeight, 0.0f, 1.0f});
    Gfx_Clear(3, 0xFF000000u, c.wholeZ);
    if (c.leftZ >= 0) {
      Gfx_SetViewport({0, 0, kWidth / 2, kHeight, 0.0f, 1.0f});
      Gfx_Clear(2, 0, c.leftZ);
      Gfx_SetViewport({0, 0, kWidth, kHeight, 0.0f, 1.0f});
    }
    if (c.framesBetween) Gfx_EndFrame(false, false);
    Gfx_SetZEnable(true);
    Gfx_SetZWriteEnable(true);
    Gfx_SetZFunc(4);  // less or equal
    Quad(0, 0, kWidth, kHeight, 0xFFFFFFFFu);
    const std::vector<uint32_t> px = Flush();
    EXPECT_TRUE(Near(At(px, 20, 60), c.left)) << std::hex << At(px, 20, 60);
    EXPECT_TRUE(Near(At(px, 140, 60), c.right)) << std::hex << At(px, 140, 60);
    Gfx_SetZEnable(false);
  }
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
  // A window is the game's 640 by 480, whatever the mode.
  EXPECT_NE(r.out.find("gfx: 320x240 shown in 640x480 pixels"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("gfx: OpenGL error"), std::string::npos) << r.out;
}

}  // namespace
