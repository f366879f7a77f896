// The two hardware paths the renderers stand on: an OpenGL 3.3 core context
// (llvmpipe) and an SDL_GPU device on Vulkan (lavapipe), each under a private Xvfb.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/support.h"

namespace {

// Each test gets a fresh fixture, so its own X server and its own SDL video start. googletest runs
// TearDown before it destroys the fixture's members, so SDL_Quit has closed SDL's display
// connection by the time xvfb_ goes away.
class SdlDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::IgnoreSystemLeaks();
    ASSERT_TRUE(xvfb_.ok()) << "Xvfb did not start";
    // SDL picks its video driver during SDL_Init, so the hint would have no effect if it were set
    // later.
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, testsupport::kDisplayVideoDriver);
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
  }
  void TearDown() override { SDL_Quit(); }
  testsupport::Xvfb xvfb_;
};

TEST_F(SdlDisplay, OpenGl33CoreContext) {
  // The attributes are read when the window and the context are created; set afterwards they would
  // not reach this context.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_Window* window = SDL_CreateWindow("gl", 640, 480, SDL_WINDOW_OPENGL);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  SDL_GLContext context = SDL_GL_CreateContext(window);
  ASSERT_NE(context, nullptr) << SDL_GetError();

  using GetIntegerv = void (*)(unsigned, int*);
  using GetString = const unsigned char* (*)(unsigned);
  // SDL_GL_CreateContext has made the context current, which the lookups and calls below depend
  // on.
  auto getIntegerv = reinterpret_cast<GetIntegerv>(SDL_GL_GetProcAddress("glGetIntegerv"));
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  ASSERT_NE(getIntegerv, nullptr);
  ASSERT_NE(getString, nullptr);
  int major = 0, minor = 0, mask = 0;
  getIntegerv(0x821B /* GL_MAJOR_VERSION */, &major);
  getIntegerv(0x821C /* GL_MINOR_VERSION */, &minor);
  getIntegerv(0x9126 /* GL_CONTEXT_PROFILE_MASK */, &mask);
  // A driver may hand out a newer compatible version: 3.3 gives 33 and 4.5 gives 45, and both
  // pass.
  EXPECT_GE(major * 10 + minor, 33);
  EXPECT_TRUE(mask & 1) << "not a core profile";
  const char* renderer = reinterpret_cast<const char*>(getString(0x1F01 /* GL_RENDERER */));
  ASSERT_NE(renderer, nullptr);
  EXPECT_NE(std::string(renderer).find("llvmpipe"), std::string::npos) << renderer;
  EXPECT_TRUE(SDL_GL_SwapWindow(window)) << SDL_GetError();

  SDL_GL_DestroyContext(context);
  SDL_DestroyWindow(window);
}

TEST_F(SdlDisplay, GpuDeviceOnVulkan) {
  SDL_GPUDevice* device = SDL_CreateGPUDevice(SDL_GPU_SHADERFORMAT_SPIRV, false, "vulkan");
  ASSERT_NE(device, nullptr) << SDL_GetError();
  EXPECT_STREQ(SDL_GetGPUDeviceDriver(device), "vulkan");
  SDL_Window* window = SDL_CreateWindow("gpu", 640, 480, 0);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  ASSERT_TRUE(SDL_ClaimWindowForGPUDevice(device, window)) << SDL_GetError();

  SDL_GPUCommandBuffer* cmd = SDL_AcquireGPUCommandBuffer(device);
  ASSERT_NE(cmd, nullptr) << SDL_GetError();
  SDL_GPUTexture* swapchain = nullptr;
  Uint32 w = 0, h = 0;
  ASSERT_TRUE(SDL_WaitAndAcquireGPUSwapchainTexture(cmd, window, &swapchain, &w, &h)) << SDL_GetError();
  // SDL can report success with a null texture, for example for a minimized window. The pass is
  // skipped then, but the command buffer still has to be submitted.
  if (swapchain) {
    SDL_GPUColorTargetInfo target{};
    target.texture = swapchain;
    target.clear_color = {0.2f, 0.4f, 0.6f, 1.0f};
    target.load_op = SDL_GPU_LOADOP_CLEAR;
    target.store_op = SDL_GPU_STOREOP_STORE;
    SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(cmd, &target, 1, nullptr);
    ASSERT_NE(pass, nullptr) << SDL_GetError();
    SDL_EndGPURenderPass(pass);
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
  }
  EXPECT_TRUE(SDL_SubmitGPUCommandBuffer(cmd)) << SDL_GetError();
  // The GPU must be done with the swapchain before the window is released; the device goes last
  // because the release needs it.
  SDL_WaitForGPUIdle(device);

  SDL_ReleaseWindowFromGPUDevice(device, window);
  SDL_DestroyWindow(window);
  SDL_DestroyGPUDevice(device);
}

}  // namespace
