// The device layer's render states: the set-up after a mode set, the cache that sends
// only changes, the projection, the clears and the end of a frame with its vsync rule.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/cleanup.h"
#include "core/fxmath.h"
#include "gfx/device/device_internal.h"
#include "gfx_test_support.h"
#include "host/host.h"

namespace {

// Keeps the vsync flag of every presented batch.
class PresentSpy : public gfxtest::SpyExecutor {
 public:
  // Records the flag before passing the batch on, so the base class still sees each batch; batches
  // run without a present leave no entry, which lets a test read one entry as one finished frame.
  void ExecuteFrame(const GfxFrame& frame, const std::vector<GfxTexture*>& textures, GfxReadback& readback,
                    bool present, bool vsync, bool stretch) override {
    if (present) presentedVsync.push_back(vsync);
    SpyExecutor::ExecuteFrame(frame, textures, readback, present, vsync, stretch);
  }
  std::vector<bool> presentedVsync;
};

class DeviceStateTest : public gfxtest::GfxTest {
 protected:
  // The cleanup depth is read last, after the base set-up and the layer reset, so that TearDown
  // unwinds only what the test itself registered.
  void SetUp() override {
    GfxTest::SetUp();
    Config_Clear();
    Device_ResetLayer();
    depth_ = Cleanup_GetDepth();
  }
  // The default imports go back in first and the mode services in force are handed straight back,
  // so a test that changes those services has to restore them itself.
  void TearDown() override {
    Device_SetImports(kDeviceImportsDefault, Device_GetModeServices());
    Cleanup_Unwind(depth_);
    Device_ResetLayer();
    Config_Clear();
    GfxTest::TearDown();
  }
  // ASSERT_TRUE leaves only this helper when it fails: the render state is then not set up, and
  // the calling test carries on to its own checks.
  void SetUpDevice() {
    ASSERT_TRUE(Device_SetMode(640, 480, 32));
    Device_ResetRenderState();
  }
  // One draw, which records the state in force when it changed since the last draw.
  static void Draw() {
    const GfxScreenVertex v[3] = {gfxtest::ScreenVertex(0, 0), gfxtest::ScreenVertex(1, 0),
                                  gfxtest::ScreenVertex(0, 1)};
    Gfx_DrawScreenPrimitive(4, v, 3);
  }
  // Clearing first drops keys from an earlier text, so an empty string really means that no
  // setting is present.
  static void SetIni(const char* text) {
    Config_Clear();
    Config_ParseText(text, std::strlen(text));
  }
  int depth_ = 0;
};

// Lives at namespace scope because the import is a plain function pointer, so its lambda cannot
// capture. The value 2 differs from the default import's 3, which shows that the set-up asked the
// import.
int32_t gnImportedCull = 2;

TEST_F(DeviceStateTest, SetUpAfterAModeSet) {
  DeviceImports imports = kDeviceImportsDefault;
  imports.defaultCullMode = [] { return gnImportedCull; };
  // Has to come before SetUpDevice, since the cull mode is fetched from the import during the
  // set-up.
  Device_SetImports(imports, Device_GetModeServices());
  SetUpDevice();
  const GfxStateBlock& s = gsGfxState;
  const struct {
    const char* name;
    uint32_t got, expected;
  } cases[] = {
      {"z func", s.zFunc, 4},
      {"alpha ref", s.alphaRef, 1},
      {"alpha test", s.alphaTestEnable, 1},
      {"alpha func", s.alphaFunc, 7},
      {"blend", s.alphaBlendEnable, 1},
      {"fog", s.fogEnable, 0},
      {"specular", s.specularEnable, 0},
      {"colour vertex", s.colorVertex, 1},
      {"diffuse source", s.diffuseSource, 0},
      {"specular source", s.specularSource, 0},
      {"ambient source", s.ambientSource, 0},
      {"emissive source", s.emissiveSource, 1},
      {"z enable", s.zEnable, 1},
      {"z write", s.zWriteEnable, 1},
      {"cull", s.cullMode, 2},
      {"address 0", s.stages[0].addressMode, 3},
      {"address 1", s.stages[1].addressMode, 3},
      {"mag filter 0", s.stages[0].magFilter, 2},
      {"mag filter 1", s.stages[1].magFilter, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;

  for (int i = 1; i <= 7; ++i) {
    // The table starts at 0 while the functions count from 1, hence caps[i - 1]; the number
    // printed on a failure is the one in the function's name.
    int32_t (*const caps[])() = {Device_HasCapability1, Device_HasCapability2, Device_HasCapability3,
                                 Device_HasCapability4, Device_HasCapability5, Device_HasCapability6,
                                 Device_HasCapability7};
    EXPECT_EQ(caps[i - 1](), 1) << i;
  }
  EXPECT_EQ(Device_GetNoDepthClear(), 0);
  EXPECT_EQ(gsDeviceCaps.maxTextureWidth, 2048);
  const DeviceResources& r = *gpDeviceResources;
  const DeviceTextureFormat* formats[] = {r.formatOpaque, r.formatAlpha, r.formatDxt1, r.formatDxt5, r.formatBump};
  // The array is ordered by format number, so the index doubles as the expected value: opaque 0,
  // alpha 1, DXT1 2, DXT5 3, bump 4. The fatal null check guards the dereference after it.
  for (uint32_t f = 0; f < 5; ++f) {
    ASSERT_NE(formats[f], nullptr) << f;
    EXPECT_EQ(formats[f]->format, f);
  }
}

TEST_F(DeviceStateTest, CachedStatesReachTheFrontEndOnlyWhenTheyChange) {
  SetUpDevice();
  Draw();
  // The baseline for the counts below. The first draw has to record at least one state block, or
  // the later differences would mean nothing.
  const size_t first = Frame().states.size();
  ASSERT_GE(first, 1u);

  // Values the cache already holds record nothing.
  Device_SetZEnable(1);
  Device_SetZWrite(1);
  // 3 is what the default import answers for the cull mode, so after the set-up this is no change.
  Device_SetCullMode(3);
  Device_SetTextureClamp(1);
  Draw();
  EXPECT_EQ(Frame().states.size(), first);

  // Four calls and two draws, yet one new block: the first 0 differs from the cached 1, and the
  // repeats before and after the draw match the cache.
  Device_SetZEnable(0);
  Device_SetZEnable(0);
  Draw();
  Device_SetZEnable(0);
  Draw();
  EXPECT_EQ(Frame().states.size(), first + 1);
  EXPECT_EQ(Frame().states.back().zEnable, 0);

  // Three changes before a single draw share one block, so the count goes from first + 1 to first
  // + 2, not to first + 4.
  Device_SetTextureClamp(0);
  Device_SetCullMode(1);
  Device_SetZWrite(0);
  Draw();
  EXPECT_EQ(Frame().states.size(), first + 2);
  EXPECT_EQ(Frame().states.back().stages[0].addressMode, 1u);
  EXPECT_EQ(Frame().states.back().cullMode, 1u);
  EXPECT_EQ(Frame().states.back().zWriteEnable, 0);

  // A mode set resets the recorded state but not the cache: with 1 in the cache,
  // setting 1 records nothing.
  Device_SetZEnable(1);
  ASSERT_TRUE(Gfx_SetMode(640, 480, false));
  Draw();
  // Counted anew after the draw that follows the mode set, so that blocks recorded because of the
  // reset are not blamed on the repeated call below.
  const size_t afterModeSet = Frame().states.size();
  Device_SetZEnable(1);
  Draw();
  EXPECT_EQ(Frame().states.size(), afterModeSet);
}

TEST_F(DeviceStateTest, ProjectionFromFixedPointValues) {
  // Arguments are 16.16 fixed point: x scale 2.337, y scale 4.197, far plane 0xFA0000 = 250.0 and
  // near plane 0x10000 = 1.0.
  Device_SetProjection(153157, 275054, 0xFA0000, 0x10000);
  const float x = 153157.0f / 65536.0f, y = 275054.0f / 65536.0f;
  // With far 250 and near 1, q is far / (far - near) and qn is -near * far / (far - near). Both
  // scales are halved in the matrix.
  const float q = 250.0f / 249.0f, qn = -250.0f / 249.0f;
  const float expected[16] = {0.5f * x, 0, 0, 0, 0, 0.5f * y, 0, 0, 0, 0, q, 1, 0, 0, qn, 0};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(gsGfxState.projection.m[i], expected[i]) << i;
  // 76578.5 rounds to even; q is 65799.197 in 16.16.
  const int32_t fxExpected[16] = {76578, 0, 0, 0, 0, 137527, 0, 0, 0, 0, 65799, 0x10000, 0, 0, -65799, 0};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(gpDeviceResources->projectionFx[i], fxExpected[i]) << i;
  EXPECT_EQ(gnProjectionFarFx, 0xFA0000);

  // Zero keeps the scales and the near plane.
  Device_SetProjection(0, 0, 0x960000, 0);
  // 0x960000 is 150.0 and the near plane is still 1.0 from the first call, which gives 150 / 149.
  EXPECT_EQ(gsGfxState.projection.m[10], 150.0f / 149.0f);
  EXPECT_EQ(gsGfxState.projection.m[14], -150.0f / 149.0f);
  EXPECT_EQ(gsGfxState.projection.m[0], 0.5f * x);
  EXPECT_EQ(gnProjectionFarFx, 0x960000);

  // A far plane on the near plane would divide by zero: the projection stays.
  testing::internal::CaptureStderr();
  Device_SetProjection(0, 0, 0x10000, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "gfx: projection refused: far plane 65536 equals the near plane\n");
  // The refused call must leave both the matrix and the stored far plane at the values for 150, so
  // the check has to precede any write.
  EXPECT_EQ(gsGfxState.projection.m[10], 150.0f / 149.0f);
  EXPECT_EQ(gnProjectionFarFx, 0x960000);
}

TEST_F(DeviceStateTest, ClearsUseTheStoredColour) {
  SetUpDevice();
  Device_SetClearColour(0, 10, 20, 30);
  Device_ClearTarget();
  EXPECT_EQ(Device_ClearDepth(), 1);
  ASSERT_EQ(Frame().commands.size(), 2u);
  const GfxCommand& colour = Frame().commands[0];
  EXPECT_EQ(colour.kind, kGfxCmdClear);
  EXPECT_EQ(colour.clearFlags, 1u);
  // 10, 20, 30 become 0A, 14, 1E, and the top byte is FF although the first argument was 0.
  EXPECT_EQ(colour.clearColor, 0xFF0A141Eu);
  EXPECT_EQ(colour.clearZ, 1.0f);
  EXPECT_EQ(Frame().commands[1].clearFlags, 2u);
  // The depth clear carries opaque black, not the stored colour; its flag is 2 where the colour
  // clear has 1.
  EXPECT_EQ(Frame().commands[1].clearColor, 0xFF000000u);
}

// The time source and the imports are plain function pointers, so the values they read and count
// live at namespace scope.
uint32_t gnFakeTicks = 0;
uint32_t FakeTicks() { return gnFakeTicks; }
// Returns without moving the clock, so time advances only where the test adds ticks.
void FakeDelay(uint32_t) {}
bool gbBenchmark = false;
int gnBenchmarkAsked = 0;
int gnRenderStatsReset = 0;

TEST_F(DeviceStateTest, EndOfFrameAndItsVsyncRule) {
  SetUpDevice();
  PresentSpy spy;
  Gfx_ReplaceExecutor(&spy);
  const TimeSource fake{FakeTicks, FakeDelay, 0, nullptr};
  Host_SetTimeSource(&fake);
  DeviceImports imports = kDeviceImportsDefault;
  imports.benchmarkRun = [] {
    ++gnBenchmarkAsked;
    return gbBenchmark;
  };
  imports.resetRenderStats = [] { ++gnRenderStatsReset; };

  // Vsync is on when the key is missing or 1 and off when it is 0; a running benchmark turns it
  // off whatever the setting says.
  const struct {
    bool benchmark;
    const char* ini;
    bool vsync;
  } cases[] = {
      {false, "", true},
      {false, "[video]\nvsync = 1\n", true},
      {false, "[video]\nvsync = 0\n", false},
      {true, "[video]\nvsync = 1\n", false},
      {true, "", false},
  };
  for (const auto& c : cases) {
    gbBenchmark = c.benchmark;
    Device_SetImports(imports, Device_GetModeServices());
    // Changing the settings is what makes the layer ask the vsync rule again, so each row gets a
    // fresh answer; gbBenchmark has to be set by then.
    SetIni(c.ini);
    gnFakeTicks += 40;
    // Starts at a value other than 0, so the 0 expected below can only come from the end of the
    // frame.
    gnMathMulMatrixCount = 5;
    gnRenderStatsReset = 0;
    spy.presentedVsync.clear();
    Device_EndFrame();
    ASSERT_EQ(spy.presentedVsync.size(), 1u) << c.benchmark;
    EXPECT_EQ(spy.presentedVsync[0], c.vsync) << "benchmark " << c.benchmark << ", ini '" << c.ini << "'";
    // The loop holds a frame to the display's period exactly when presents wait for it
    // (no window here: 60 Hz).
    EXPECT_DOUBLE_EQ(Device_GetFramePeriodMs(), c.vsync ? 1000.0 / 60.0 : 0.0) << c.benchmark << " " << c.ini;
    EXPECT_EQ(Host_GetFrameTime(), gnFakeTicks);
    EXPECT_EQ(gnMathMulMatrixCount, 0u);
    EXPECT_EQ(gnRenderStatsReset, 1);
  }

  // The setting and the benchmark are asked once, and again only when the settings change.
  SetIni("[video]\nvsync = 1\n");
  gbBenchmark = false;
  gnBenchmarkAsked = 0;
  spy.presentedVsync.clear();
  for (int i = 0; i < 3; ++i) Device_EndFrame();
  EXPECT_EQ(gnBenchmarkAsked, 1);
  // Five frames but two questions: one serves the three frames before this change, the other the
  // two after it, hence three true entries and two false.
  Config_SetStoreValue("video.vsync", "0");
  Device_EndFrame();
  Device_EndFrame();
  EXPECT_EQ(gnBenchmarkAsked, 2);
  EXPECT_EQ(spy.presentedVsync, (std::vector<bool>{true, true, true, false, false}));

  Host_SetTimeSource(nullptr);
  // Puts the fixture's executor back before the local spy goes out of scope.
  Gfx_ReplaceExecutor(&spy_);
}

// Until the game's top fills the tables, the device layer runs on its own defaults.
TEST_F(DeviceStateTest, ImportDefaultsAndFilling) {
  const DeviceImports& d = kDeviceImportsDefault;
  EXPECT_EQ(d.defaultCullMode(), 3);
  EXPECT_FALSE(d.benchmarkRun());
  // Calling it shows that the default table holds a callable function here, so callers need no
  // null check.
  d.resetRenderStats();

  // Null entries take the defaults; the mode services survive a layer reset.
  DeviceImports partial{};
  partial.benchmarkRun = [] { return true; };
  DeviceModeServices mode{};
  mode.restoreLights = [] {};
  Device_SetImports(partial, mode);
  EXPECT_EQ(Device_GetImports().defaultCullMode, d.defaultCullMode);
  EXPECT_TRUE(Device_GetImports().benchmarkRun());
  Device_ResetLayer();
  // One entry was given and one left null: the first is kept through the reset, the second was
  // filled from the defaults.
  EXPECT_EQ(gsDeviceModeServices.restoreLights, mode.restoreLights);
  EXPECT_EQ(gsDeviceModeServices.setMode, kDeviceModeServicesDefault.setMode);
  // Needed because TearDown hands the current mode services back and a layer reset keeps them:
  // without this line the restoreLights lambda would stay in force for later tests.
  Device_SetImports(kDeviceImportsDefault, kDeviceModeServicesDefault);
}

}  // namespace
