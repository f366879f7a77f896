// Back-end choice, the null back end and window sizing.
#include <SDL3/SDL.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>

#include "gfx/null/null_executor.h"
#include "gfx_test_support.h"
#include "host/clock.h"
#include "host/settings.h"
#include "host/startup.h"
#include "support/support.h"

namespace {

using gfxtest::GfxTest;

int gProbeCalls = 0;
bool ProbeYes() { return ++gProbeCalls, true; }
bool ProbeNo() { return ++gProbeCalls, false; }

TEST(GfxBackendChoice, FollowsTheEnvironmentThenTheSettings) {
  struct Case {
    const char* env;
    int32_t headless;
    const char* api;
    bool (*probe)();
    int expected;
    int probes;
  };
  const Case cases[] = {
      {"1", 0, "auto", ProbeYes, kGfxBackendNull, 0},
      {"", 0, "auto", ProbeYes, kGfxBackendNull, 0},
      {"yes", 0, "opengl", ProbeYes, kGfxBackendNull, 0},
      {nullptr, 1, "auto", ProbeYes, kGfxBackendNull, 0},
      {nullptr, -3, "auto", ProbeYes, kGfxBackendNull, 0},
      {"0", 0, "auto", ProbeYes, kGfxBackendSdlGpu, 1},
      {nullptr, 0, "auto", ProbeNo, kGfxBackendOpenGl, 1},
      {nullptr, 0, "OpenGL", ProbeYes, kGfxBackendOpenGl, 0},
      {"0", 0, "SDL_gpu", ProbeNo, kGfxBackendSdlGpu, 0},
      {nullptr, 0, "Vulkan", ProbeYes, kGfxBackendSdlGpu, 1},
      {nullptr, 0, "Vulkan", ProbeNo, kGfxBackendOpenGl, 1},
  };
  for (const Case& c : cases) {
    gProbeCalls = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Gfx_DecideBackend(c.env, c.headless, c.api, c.probe), c.expected) << (c.env ? c.env : "unset") << " "
                                                                               << c.api;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(gProbeCalls, c.probes) << c.api;
    if (c.expected == kGfxBackendOpenGl && c.probes == 1) {
      EXPECT_EQ(err, "gfx: no hardware Vulkan, Direct3D 12 or Metal device for SDL_GPU: OpenGL 3.3\n");
    }
  }
}

// A machine without a hardware device is probed once per user directory; a changed
// memory or a machine with a device is probed again.
TEST(GfxBackendChoice, NoHardwareAnswerIsRememberedInTheUserDirectory) {
  SKV_SKIP_ON_WINDOWS("the answer is remembered on Linux only");
  testsupport::TempDir dir;
  const std::string saved = Host_GetUserDir();
  Host_SetUserDir((testsupport::PathUtf8(dir.path()) + "/").c_str());
  const auto file = dir / "gpu-probe.txt";
  gProbeCalls = 0;
  EXPECT_FALSE(Gfx_ProbeGpuRemembered(ProbeNo));
  EXPECT_FALSE(Gfx_ProbeGpuRemembered(ProbeNo));
  EXPECT_FALSE(Gfx_ProbeGpuRemembered(ProbeYes));  // remembered: no probe at all
  EXPECT_EQ(gProbeCalls, 1);
  std::ostringstream text;
  text << std::ifstream(file).rdbuf();
  EXPECT_EQ(text.str().rfind("no hardware device for SDL_GPU\n", 0), 0u) << text.str();
  EXPECT_NE(text.str().find("/dev/dri"), std::string::npos) << text.str();

  std::ofstream(file, std::ios::app) << "another driver\n";  // the machine changed
  EXPECT_TRUE(Gfx_ProbeGpuRemembered(ProbeYes));
  EXPECT_FALSE(std::filesystem::exists(file)) << "a hardware answer is not kept";
  EXPECT_TRUE(Gfx_ProbeGpuRemembered(ProbeYes));
  EXPECT_EQ(gProbeCalls, 3);

  Host_SetUserDir("");
  EXPECT_FALSE(Gfx_ProbeGpuRemembered(ProbeNo));
  EXPECT_FALSE(Gfx_ProbeGpuRemembered(ProbeNo));
  EXPECT_EQ(gProbeCalls, 5) << "without a user directory nothing is remembered";
  Host_SetUserDir(saved.c_str());
}

TEST_F(GfxTest, HeadlessRunsUseTheNullBackEndUnderTheGpuName) {
  EXPECT_EQ(Gfx_ChooseBackend(), kGfxBackendNull);
  EXPECT_STREQ(Gfx_GetBackendName(), "Skarvold SDL_GPU");
  EXPECT_EQ(Gfx_GetWindowFlags(), 0u);
  ASSERT_NE(dynamic_cast<NullExecutor*>(previous_), nullptr);

  // The null back end clears the dirty bytes of every listed texture at each batch.
  GfxTexture* t = Gfx_CreateTexture(4, 4, 1, 1, 0);
  EXPECT_EQ(t->dirty, 1);
  Gfx_Flush();
  EXPECT_EQ(t->dirty, 0);
}

// A back end whose device cannot be set up.
class FailingExecutor : public NullExecutor {
 public:
  bool SetMode(int, int, bool) override { return false; }
};

TEST_F(GfxTest, AFailedModeSetIsLoggedAndKeepsTheState) {
  FailingExecutor failing;
  Gfx_ReplaceExecutor(&failing);
  Gfx_SetAlphaRef(77);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Gfx_SetMode(1000, 700, true));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "gfx: could not set 1000x700\n");
  EXPECT_EQ(gsGfxState.alphaRef, 77u);
  Gfx_ReplaceExecutor(&spy_);
}

// A back end that draws (not the null one), counting the frames it was handed.
class CountingExecutor : public GfxExecutor {
 public:
  bool SetMode(int, int, bool) override { return true; }
  void SetFullscreen(bool) override {}
  void ExecuteFrame(const GfxFrame&, const std::vector<GfxTexture*>& textures, GfxReadback& readback, bool present,
                    bool, bool) override {
    for (GfxTexture* t : textures) t->dirty = 0;
    if (!present) return;
    ++presents;
    readback.requested = 0;  // taken up
  }
  void ReleaseTexture(GfxTexture*) override {}
  void DownloadTexture(GfxTexture*) override {}
  int presents = 0;
};

uint32_t gnFakeNow = 1000;
uint32_t FakeTicks() { return gnFakeNow; }
void FakeDelay(uint32_t ms) { gnFakeNow += ms; }

// A still menu is drawn once and then only twice a second; anything that changes the
// picture (a vertex, a texture's pixels, a read-back asked for) draws it at once.
TEST_F(GfxTest, UnchangedFramesAreNotDrawnAgain) {
  CountingExecutor counting;
  Gfx_ReplaceExecutor(&counting);
  const TimeSource fake{FakeTicks, FakeDelay, 0, nullptr};
  Host_SetTimeSource(&fake);
  GfxTexture* t = Gfx_CreateTexture(4, 4, 1, 1, 0);
  const auto frame = [&](float x) {
    GfxScreenVertex v[3] = {};
    for (int i = 0; i < 3; ++i) v[i] = {x + static_cast<float>(i), 10.0f, 0.5f, 1.0f, 0xFFFFFFFFu, 0, 0, 0};
    Gfx_SetTexture(0, t);
    Gfx_DrawScreenPrimitive(4, v, 3);
    const int before = counting.presents;
    Gfx_PresentUnlessUnchanged(false);
    return counting.presents - before;
  };
  EXPECT_EQ(frame(1), 1);  // the texture's first upload
  EXPECT_EQ(frame(1), 1);  // the first frame shown with the texture clean
  EXPECT_EQ(frame(1), 0);
  EXPECT_EQ(frame(1), 0);
  EXPECT_EQ(frame(2), 1) << "a vertex moved";
  EXPECT_EQ(frame(2), 0);
  t->dirty = 1;
  EXPECT_EQ(frame(2), 1) << "the texture's pixels changed";
  EXPECT_EQ(frame(2), 1) << "the frame before was not a clean one";
  gsGfxReadback.requested = 1;
  EXPECT_EQ(frame(2), 1) << "a read-back is asked for";
  EXPECT_EQ(frame(2), 1);
  gnFakeNow += 499;
  EXPECT_EQ(frame(2), 0);
  gnFakeNow += 1;
  EXPECT_EQ(frame(2), 1) << "half a second after it was last drawn";
  Host_SetTimeSource(nullptr);
  Gfx_ReleaseTexture(t);
  // The null back end draws every frame: headless runs trace each one.
  Gfx_ReplaceExecutor(&spy_);
  spy_.handovers.clear();
  Gfx_PresentUnlessUnchanged(false);
  Gfx_PresentUnlessUnchanged(false);
  EXPECT_EQ(spy_.handovers.size(), 2u);
}

// The test aid draws one frame in N of those that could go undrawn; a frame that must be
// drawn (a texture to upload, drawing into a texture) always is, a read-back waits for the
// next drawn frame, and with N at 1 every frame is drawn.
TEST_F(GfxTest, DrawEveryNthFrameSkipsOnlyFramesThatNeedNoDrawing) {
  CountingExecutor counting;
  Gfx_ReplaceExecutor(&counting);
  GfxTexture* t = Gfx_CreateTexture(4, 4, 1, 1, 0);
  GfxTexture* target = Gfx_CreateTexture(4, 4, 1, 1, 0);
  float x = 0.0f;
  // A frame unlike the one before; whether it was drawn.
  const auto frame = [&](const std::function<void()>& extra = {}) {
    GfxScreenVertex v[3] = {};
    x += 1.0f;
    for (int i = 0; i < 3; ++i) v[i] = {x + static_cast<float>(i), 10.0f, 0.5f, 1.0f, 0xFFFFFFFFu, 0, 0, 0};
    Gfx_SetTexture(0, t);
    Gfx_DrawScreenPrimitive(4, v, 3);
    if (extra) extra();
    const int before = counting.presents;
    Gfx_PresentUnlessUnchanged(false);
    return counting.presents - before;
  };
  frame();  // the textures' first upload
  Gfx_SetDrawEvery(4);
  while (gnGfxFrame % 4 != 1) frame();
  std::string drawn;
  for (int i = 0; i < 8; ++i) drawn += static_cast<char>('0' + frame());
  EXPECT_EQ(drawn, "00010001");

  // A read-back asked for waits for the next drawn frame.
  while (gnGfxFrame % 4 != 1) frame();
  gsGfxReadback.requested = 1;
  EXPECT_EQ(frame(), 0);
  EXPECT_EQ(gsGfxReadback.requested, 1u);
  EXPECT_EQ(frame() + frame() + frame(), 1);
  EXPECT_EQ(gsGfxReadback.requested, 0u) << "served";

  const std::pair<const char*, std::function<void()>> musts[] = {
      {"a texture's pixels changed", [&] { t->dirty = 1; }},
      {"the frame draws into a texture", [&] {
         Gfx_SetRenderTarget(target);
         Gfx_SetRenderTarget(nullptr);
       }}};
  for (const auto& [why, extra] : musts) {
    while (gnGfxFrame % 4 != 1) frame();
    EXPECT_EQ(frame(extra), 1) << why;
    EXPECT_EQ(frame(), 0) << why << ": the next one is skipped again";
  }

  Gfx_SetDrawEvery(1);
  drawn.clear();
  for (int i = 0; i < 5; ++i) drawn += static_cast<char>('0' + frame());
  EXPECT_EQ(drawn, "11111");
  Gfx_SetDrawEvery(0);  // out of range: every frame
  EXPECT_EQ(frame() + frame() + frame(), 3);
  Gfx_ReleaseTexture(target);
  Gfx_ReleaseTexture(t);
  Gfx_ReplaceExecutor(&spy_);
}

// Under an X server with no window manager, as a new user's plain X session has: nothing
// answers a fullscreen request, so the window must cover the screen itself; out of
// fullscreen it is the game's 640 by 480 times the scale, whatever the mode size.
TEST(GfxWindowMode, FullscreenCoversTheScreenAndWindowsScaleTheGameSize) {
  SKV_SKIP_ON_WINDOWS("the wine session's screen has its own size, not the test's");
  testsupport::IgnoreSystemLeaks();
  testsupport::Xvfb xvfb(1280, 1024);
  ASSERT_TRUE(xvfb.ok());
  SDL_SetHint(SDL_HINT_VIDEO_DRIVER, testsupport::kDisplayVideoDriver);
  ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("gfx", 640, 480, 0);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  SDL_ShowWindow(window);
  const auto sizeAfter = [&](bool fullscreen, const char* scale) {
    Config_SetStoreValue("video.window_scale", scale);
    Gfx_ApplyWindowMode(window, fullscreen);
    SDL_SyncWindow(window);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    return std::pair<int, int>{w, h};
  };
  const struct {
    bool fullscreen;
    const char* scale;
    std::pair<int, int> size;
  } steps[] = {
      {true, "1", {1280, 1024}},   // the start: fullscreen by default
      {false, "1", {640, 480}},    // Alt+Enter
      {true, "1", {1280, 1024}},   // and back
      {false, "2", {1280, 960}},   // twice the game's size fits the screen
      {false, "3", {1280, 960}},   // three times does not: the largest that fits
      {false, "0", {640, 480}},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(sizeAfter(step.fullscreen, step.scale), step.size)
        << "fullscreen " << step.fullscreen << ", scale " << step.scale;
  }
  int x = -1, y = -1;
  sizeAfter(true, "1");
  SDL_GetWindowPosition(window, &x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  Config_Clear();
  Gfx_ApplyWindowMode(nullptr, true);  // no window: nothing
  SDL_DestroyWindow(window);
  SDL_Quit();
}

}  // namespace
