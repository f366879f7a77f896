// The device layer's display side: the mode list, mode setting on a real X screen,
// the display record against the game-info block, and the steps of a mode change.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/cleanup.h"
#include "core/gameinfo.h"
#include "fixtures/fixtures.h"
#include "gfx/device/device_internal.h"
#include "gfx_test_support.h"
#include "host/host.h"
#include "support/support.h"

namespace {

using Sizes = std::vector<std::pair<int32_t, int32_t>>;

// Copies only the first `count` entries of the global table, so a comparison checks length and
// order as well as the sizes, and leftovers beyond `count` do not matter.
Sizes ModeList() {
  Sizes out;
  for (int32_t i = 0; i < gsGfxModeList.count; ++i) out.emplace_back(gsGfxModeList.sizes[i][0], gsGfxModeList.sizes[i][1]);
  return out;
}

// The device layer, the configuration and the cleanup stack are global, so the fixture resets them
// on both sides of a test and a failed test cannot colour the next one.
class DeviceTest : public gfxtest::GfxTest {
 protected:
  void SetUp() override {
    GfxTest::SetUp();
    Config_Clear();
    Device_ResetLayer();
    // Taken after the resets, so that TearDown unwinds just the callbacks the test itself caused
    // to be pushed.
    depth_ = Cleanup_GetDepth();
  }
  void TearDown() override {
    // Unwinding comes first: the callbacks of a mode change empty the vertex pool and the texture
    // slots, and must run while the layer and the base fixture are still up.
    Cleanup_Unwind(depth_);
    Device_ResetLayer();
    Config_Clear();
    GfxTest::TearDown();
  }
  int depth_ = 0;
};

// The 16:9 heights get the desktop's own aspect. On 1280 x 1024, 540 * 1280 / 1024 = 675 becomes
// 674 and 900 gives 1125, so 1124, while 720 gives 900 exactly. The 4:3 sizes keep their widths,
// sizes larger than the desktop are left out, and a desktop below 640 x 480 is its own single
// mode.
TEST(DeviceModeList, SizesForEachDesktop) {
  const Sizes k1080 = {{640, 480}, {800, 600}, {960, 540}, {1024, 768}, {1280, 720}, {1600, 900}, {1920, 1080}};
  const struct {
    int32_t w, h;
    Sizes expected;
  } cases[] = {
      {1920, 1080, k1080},
      {1080, 1920, k1080},  // portrait counts as landscape
      {3840, 2160,
       {{640, 480}, {800, 600}, {960, 540}, {1024, 768}, {1280, 720}, {1600, 900}, {1920, 1080}, {2560, 1440},
        {3840, 2160}}},
      // 5:4: the widths of the 16:9 heights lose their lowest bit
      {1280, 1024, {{640, 480}, {674, 540}, {800, 600}, {900, 720}, {1024, 768}, {1124, 900}, {1280, 1024}}},
      {800, 600, {{640, 480}, {720, 540}, {800, 600}}},
      {600, 400, {{600, 400}}},
  };
  for (const auto& c : cases) {
    // Each build has to replace the previous list: 600 x 400 expects one entry right after a
    // desktop that gave three.
    Gfx_BuildModeListFor(c.w, c.h);
    EXPECT_EQ(ModeList(), c.expected) << c.w << "x" << c.h;
  }
}

// A private X screen of 1920 x 1080 as the desktop, the null back end behind the spy.
class DeviceOnXScreen : public DeviceTest {
 protected:
  // SDL picks its video driver during SDL_Init, so the server must be running and the hint set
  // before it. The device fixture follows, because the mode list under test depends on the desktop
  // SDL reports.
  void SetUp() override {
    testsupport::IgnoreSystemLeaks();
    ASSERT_TRUE(xvfb_.ok());
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, testsupport::kDisplayVideoDriver);
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    DeviceTest::SetUp();
  }
  void TearDown() override {
    // Reverse of SetUp: the device layer goes down while SDL video is still running.
    DeviceTest::TearDown();
    SDL_Quit();
  }
  // A member, so the server starts with the fixture object before SetUp and outlives TearDown;
  // SDL_Quit still finds its display.
  testsupport::Xvfb xvfb_{1920, 1080};
};

TEST_F(DeviceOnXScreen, ModeListAndModeSetting) {
  ASSERT_EQ(Gfx_GetModeListSize(), 7);
  EXPECT_EQ(ModeList(), (Sizes{{640, 480}, {800, 600}, {960, 540}, {1024, 768}, {1280, 720}, {1600, 900}, {1920, 1080}}));
  int32_t w = 0, h = 0;
  ASSERT_TRUE(Gfx_GetModeListEntry(6, &w, &h));
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(1920, 1080));

  // A listed mode is set as asked; any other becomes the desktop.
  const char* ini = "[video]\nfullscreen = 0\n";
  Config_ParseText(ini, std::strlen(ini));
  ASSERT_TRUE(Device_SetMode(1280, 720, 32));
  // Counted from 0 in the list above: 640 x 480, 800 x 600, 960 x 540, 1024 x 768, then 1280 x
  // 720.
  EXPECT_EQ(Device_GetModeIndex(), 4);
  EXPECT_EQ(gpDisplaySettings->width, 1280);
  EXPECT_EQ(gpDisplaySettings->fullscreen, 0);
  // Two ways of not being listed: a size that is not in the list, and a listed size at 16 bits.
  // Both end at 1920 x 1080 with 32 bits, index 6, and still count as success.
  for (const auto& [rw, rh, rb] : {std::tuple{1000, 700, 32}, std::tuple{1280, 720, 16}}) {
    ASSERT_TRUE(Device_SetMode(rw, rh, rb));
    const DisplaySettings& d = *gpDisplaySettings;
    EXPECT_EQ(d.width, 1920);
    EXPECT_EQ(d.height, 1080);
    EXPECT_EQ(d.bitsPerPixel, 32);
    EXPECT_EQ(d.desktopWidth, 1920);
    EXPECT_EQ(d.desktopHeight, 1080);
    // memcmp compares 8 bytes here, so the elements must have the 16-bit width of the record's
    // rectangles.
    const int16_t rect[4] = {0, 0, 1920, 1080};
    EXPECT_EQ(std::memcmp(d.viewRect, rect, sizeof rect), 0);
    EXPECT_EQ(std::memcmp(d.screenRect, rect, sizeof rect), 0);
    EXPECT_EQ(Device_GetModeIndex(), 6);
    // The front end's viewport follows the size that was really set, not the one asked for.
    EXPECT_EQ(gsGfxState.viewport.width, 1920u);
  }
  EXPECT_EQ(Device_GetModeCount(), 7);
  int32_t bits = 0;
  ASSERT_TRUE(Device_GetMode(1, &w, &h, &bits));
  EXPECT_EQ(std::tuple(w, h, bits), std::tuple(800, 600, 32));

  // Without the setting the mode is fullscreen.
  Config_Clear();
  // The windowed setting parsed earlier is gone and the very next mode set shows it, so the value
  // is looked up at each mode set and not remembered.
  ASSERT_TRUE(Device_SetMode(640, 480, 32));
  EXPECT_EQ(gpDisplaySettings->fullscreen, 1);

  char name[80], description[80];
  // The arrays start uninitialised, so the empty description also proves that a terminator was
  // written.
  ASSERT_TRUE(Device_GetDeviceName(0, name, description));
  EXPECT_STREQ(name, "Skarvold SDL_GPU");
  EXPECT_STREQ(description, "");
  EXPECT_EQ(Device_GetTransformKind(), 2);
  EXPECT_EQ(Device_GetDeviceCount(), 1);
  EXPECT_EQ(Device_IsDeviceUsable(0), 1);
}

TEST_F(DeviceOnXScreen, DefaultsGoIntoTheRecordAndTheGameInfoBlock) {
  GameInfo_Reset();
  // Starting from all ones shows the bits that get cleared as well as those that get set.
  gsGameInfo.displayWord = 0xFFFFFFFFu;
  gsGameInfo.detailWord = 0xFFFFFFFFu;
  gsDisplaySettings.flags = 0x1234u;
  Device_InitDisplaySettings();
  // The mask clears the bits the defaults own, then 21, 25 and 27 are set: 0xC013E001 | 0x0A200000
  // = 0xCA33E001. The draw distance level starts at bit 21, hence the level 1 below. Bits outside
  // the mask must survive.
  EXPECT_EQ(gsGameInfo.displayWord, (0xFFFFFFFFu & ~0x3FEC1FFEu) | 1u << 21 | 1u << 25 | 1u << 27);
  EXPECT_EQ(gsGameInfo.detailWord, 0xFFFFFFFCu);
  EXPECT_EQ(GameInfo_GetScreenWidth(), 1920);
  EXPECT_EQ(GameInfo_GetScreenHeight(), 1080);
  EXPECT_EQ(GameInfo_GetScreenDepth(), 32);
  EXPECT_EQ(GameInfo_GetWindowed(), 1);
  const DisplaySettings& d = *gpDisplaySettings;
  EXPECT_EQ(std::tuple(d.width, d.height, d.bitsPerPixel, d.fullscreen, d.drawDistanceLevel),
            std::tuple(1920, 1080, 32, 1, 1));
  // Only the low byte is reset: 0x1234 becomes 0x1200.
  EXPECT_EQ(d.flags, 0x1200u);
}

// A stored name that differs from the current renderer asks for a reset and is overwritten at
// once, so the second call finds a match and returns false.
TEST_F(DeviceTest, RendererNameDecidesWhetherTheConfigurationIsReset) {
  GameInfo_Reset();
  std::strcpy(gsGameInfo.rendererName, "Skarvold OpenGL");
  testing::internal::CaptureStderr();
  EXPECT_TRUE(Device_CheckRendererName());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Setting configuration to defaults\n");
  EXPECT_STREQ(gsGameInfo.rendererName, "Skarvold SDL_GPU");
  EXPECT_FALSE(Device_CheckRendererName());
}

// GameInfo.rcf in a user directory of its own.
class DeviceGameInfoFile : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Host_SetUserDir((dir_.path().string() + "/").c_str());
    GameFile_ClearDirectoryCache();
    Config_SetHdPath(".");
    GameInfo_Reset();
  }
  void TearDown() override {
    // The user directory must not keep naming the fixture's temporary directory, and the cache is
    // cleared after the switch so that no listing from there is reused.
    Host_SetUserDir(nullptr);
    GameFile_ClearDirectoryCache();
    DeviceTest::TearDown();
  }
  testsupport::TempDir dir_;
};

TEST_F(DeviceGameInfoFile, DisplayValuesTravelWithTheBlock) {
  // A stored block sets the record: sizes, fullscreen, option flags, draw distance.
  fixtures::Bytes file = fixtures::BuildGameInfoRcf();
  // Writes a value least significant byte first, so put(36, 1024) stores 00 04 00 00. It changes
  // `file` in place and has no effect once the file has been written out.
  auto put = [&file](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(36, 1024);
  put(40, 768);
  put(44, 32);
  // Together 0x00E4000D. The three bits from 21 up carry draw distance 7; the others lead to
  // fullscreen and the low option flags checked below.
  put(48, 1u | 2u << 1 | 1u << 3 | 1u << 18 | 7u << 21);
  fixtures::WriteFile(dir_ / "Configuration" / "GameInfo.rcf", file);
  GameFile_ClearDirectoryCache();
  // Bits the block does not carry: loading must merge into them, giving 0x339 and not 0x39.
  gsDisplaySettings.flags = 0x300u;
  ASSERT_EQ(GameInfo_Load(), 1);
  // A reference to the global record, so the checks after the second load see the new values
  // through it.
  const DisplaySettings& d = *gpDisplaySettings;
  EXPECT_EQ(std::tuple(d.width, d.height, d.bitsPerPixel, d.fullscreen, d.drawDistanceLevel),
            std::tuple(1024, 768, 32, 1, 7));
  EXPECT_EQ(d.flags, 0x300u | 0x18u | 0x20u | 0x01u);

  // The defaults written by the device layer come back from a saved block.
  Device_InitDisplaySettings();
  ASSERT_EQ(GameInfo_Save(), 1);
  // With the record and the block both wiped, the values checked below can only come from the
  // file.
  gsDisplaySettings = DisplaySettings{};
  GameInfo_Reset();
  ASSERT_EQ(GameInfo_Load(), 1);
  // The size is the 640 x 480 desktop of this fixture. The flags are 0 because 0x300 lived in the
  // wiped record and was not stored in the block.
  EXPECT_EQ(std::tuple(d.width, d.height, d.fullscreen, d.drawDistanceLevel, d.flags), std::tuple(640, 480, 1, 1, 0u));
}

// Each step of a mode change, recorded in front of the real one.
std::vector<std::string> gaSteps;

// Logs the step, then forwards to the default service. The field is a template argument because
// the lambdas below must be captureless to convert to function pointers. Forwarding goes through
// the default table: the live one holds these recorders and would call itself without end.
template <auto Field, typename... Args>
auto Record(const char* name, Args... args) {
  gaSteps.push_back(name);
  return (kDeviceModeServicesDefault.*Field)(args...);
}

void RecordModeChangeSteps() {
  gaSteps.clear();
  DeviceModeServices& s = gsDeviceModeServices;
  // The argument is folded into the recorded name, so the expected lists also check which way the
  // music was closed.
  s.closeMusic = [](int keep) { Record<&DeviceModeServices::closeMusic>(keep ? "close music keeping its name" : "close music", keep); };
  s.releaseTextures = [] { return Record<&DeviceModeServices::releaseTextures>("release textures"); };
  s.freeVertexBuffers = [] { Record<&DeviceModeServices::freeVertexBuffers>("free vertex buffers"); };
  s.setMode = [](int32_t w, int32_t h, int32_t b) { return Record<&DeviceModeServices::setMode>("set mode", w, h, b); };
  s.resetRenderState = [] { return Record<&DeviceModeServices::resetRenderState>("reset render states"); };
  s.rebuildVertexPool = [] { Record<&DeviceModeServices::rebuildVertexPool>("rebuild vertex pool"); };
  s.restoreLights = [] { Record<&DeviceModeServices::restoreLights>("restore lights"); };
  s.reopenMusic = [] { Record<&DeviceModeServices::reopenMusic>("reopen music"); };
}

TEST_F(DeviceTest, ModeChangeRunsItsStepsInOrder) {
  RecordModeChangeSteps();
  const int depth = Cleanup_GetDepth();
  Device_ChangeMode(640, 480, 32, 0, 0);
  const std::vector<std::string> rebuild = {"set mode", "reset render states", "rebuild vertex pool", "restore lights",
                                            "reopen music"};
  EXPECT_EQ(gaSteps, rebuild) << "the first set-up has nothing to release";
  EXPECT_EQ(gbDeviceFirstSetup, 0);
  EXPECT_EQ(Cleanup_GetDepth(), depth + 3);
  ASSERT_NE(gpDeviceResources->vertexPool[99], nullptr);
  ASSERT_NE(gpDeviceResources->formatOpaque, nullptr);

  // A texture of the old mode, a state the game had set.
  auto* surface = static_cast<TextureSurface*>(Util_Alloc(sizeof(TextureSurface)));
  gpDeviceResources->textureSlots[0] = surface;
  surface->CreateDeviceTexture(8, 8, 0);
  ASSERT_NE(surface->texture, nullptr);
  // Differs from the default, so the 4 checked after the change proves that the state reset
  // reached the front end.
  Gfx_SetZFunc(8);

  gaSteps.clear();
  Device_ChangeMode(800, 600, 32, 0, 1);
  std::vector<std::string> full = {"close music keeping its name", "release textures", "free vertex buffers"};
  full.insert(full.end(), rebuild.begin(), rebuild.end());
  EXPECT_EQ(gaSteps, full);
  EXPECT_EQ(Cleanup_GetDepth(), depth + 3) << "shutdown callbacks are pushed once";
  EXPECT_EQ(surface->texture, nullptr);
  EXPECT_TRUE(gaGfxTextures.empty());
  EXPECT_EQ(gpDisplaySettings->width, 640) << "800 x 600 is not a mode of a 640 x 480 desktop";
  EXPECT_EQ(Device_GetDriverIndex(), 1);
  EXPECT_EQ(gsGfxState.zFunc, 4u);
  ASSERT_NE(gpDeviceResources->vertexPool[0], nullptr);
  EXPECT_EQ(gpDeviceResources->vertexPool[0]->vertices.size(), 2000u);
  // 100 buffers of 2000 vertices at 48 bytes each. The total must not double, as the second change
  // freed the first pool before building another.
  EXPECT_EQ(gsDeviceCounters.vertexBytes, 100u * 96000u);
  Cleanup_Unwind(depth);
  EXPECT_EQ(gpDeviceResources->vertexPool[0], nullptr);
  EXPECT_EQ(gpDeviceResources->textureSlots[0], nullptr);
}

// The first change runs before the recorders go in; it only provides something to release.
TEST_F(DeviceTest, RefusedModeStopsTheChangeAndKeepsTheRecord) {
  Device_ChangeMode(640, 480, 32, 0, 0);
  RecordModeChangeSteps();
  gfxtest::SpyExecutor* spy = &spy_;
  // Overrides the mode set alone; everything else falls through to the null executor, so the
  // releases before it still work.
  class Refusing : public NullExecutor {
   public:
    bool SetMode(int, int, bool) override { return false; }
  } refusing;
  Gfx_ReplaceExecutor(&refusing);
  testing::internal::CaptureStderr();
  Device_ChangeMode(640, 480, 32, 0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "gfx: could not set 640x480\n");
  // `refusing` is a local, so the spy has to be back before the test body ends and TearDown uses
  // the executor again.
  Gfx_ReplaceExecutor(spy);
  // Nothing after the refused step runs: no rebuild, no lights, and the music stays closed. What
  // was released before it stays released.
  EXPECT_EQ(gaSteps, (std::vector<std::string>{"close music keeping its name", "release textures",
                                               "free vertex buffers", "set mode"}));
  EXPECT_EQ(gpDisplaySettings->width, 640);
  EXPECT_EQ(gpDeviceResources->vertexPool[0], nullptr);
}

TEST_F(DeviceTest, UnlistedDeviceIndexFallsBackToTheOnlyDevice) {
  testing::internal::CaptureStderr();
  Device_SelectDevice(7);
  EXPECT_TRUE(Device_SetMode(640, 480, 32));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "gfx: display device 7 is not listed: device 0\n");
  EXPECT_EQ(Device_GetDeviceIndex(), 0);

  char name[80] = "untouched";
  testing::internal::CaptureStderr();
  // An index out of range is refused before any output is written, which is why null outputs are
  // fine in these calls and `name` keeps its text.
  EXPECT_FALSE(Device_GetDeviceName(1, name, nullptr));
  EXPECT_FALSE(Device_GetMode(-1, nullptr, nullptr, nullptr));
  EXPECT_FALSE(Gfx_GetModeListEntry(10, nullptr, nullptr));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("gfx: display device 1 is not listed"), std::string::npos) << err;
  EXPECT_NE(err.find("gfx: display mode -1 outside"), std::string::npos) << err;
  EXPECT_NE(err.find("gfx: mode list entry 10 outside"), std::string::npos) << err;
  EXPECT_STREQ(name, "untouched");
}

}  // namespace
