// The display-mode and render-device pages over a device layer whose mode list the test
// sets: the mode window and its scroll bar, applying a mode (with the device falling back
// to another size), and the graphics options a device change resets.
#include <SDL3/SDL_scancode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/gameinfo.h"
#include "frontend/frontend.h"
#include "gfx/device/device.h"
#include "page_fixture.h"
#include "ui/ui.h"

namespace {

// Each test opens a page through the fixture, with a callback that sets the modes or options,
// presses keys, then checks the page shown and the stored settings. The mode list and device state
// are globals, so the fixture saves the device's imports and mode services and puts them back
// afterwards. Drawing is checked by recording the texts and rectangles of one frame while an
// observer is attached.
struct Drawn {
  std::vector<std::string> texts;
  std::vector<std::vector<int>> rects;  // x, y, width, height
};
Drawn gsDrawn;

class DisplayPages : public pagetest::PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    // Taken after the base set-up, so TearDown restores what that left in place.
    imports_ = Device_GetImports();
    services_ = Device_GetModeServices();
  }
  void TearDown() override {
    FrontEnd_SetDrawObserver(nullptr);
    Device_SetImports(imports_, services_);
    PageTest::TearDown();
  }
  // The device's list holds these sizes, the current one set.
  static void UseModes(const std::vector<std::pair<int, int>>& sizes, int current) {
    gsGfxModeList.count = static_cast<int32_t>(sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
      gsGfxModeList.sizes[i][0] = sizes[i].first;
      gsGfxModeList.sizes[i][1] = sizes[i].second;
    }
    // The current index must lie within the sizes; with no sizes the device keeps its mode.
    if (!sizes.empty()) Device_SetMode(sizes[static_cast<size_t>(current)].first, sizes[static_cast<size_t>(current)].second, 32);
  }
  // One frame of the page as queued.
  static Drawn Frame() {
    // The observer's callbacks are plain function pointers and cannot capture, so they write to
    // this global, emptied for each frame.
    gsDrawn = {};
    static const FrontEndDrawObserver observer = {
        [](int, const char* text, int, int, uint32_t, int) { gsDrawn.texts.emplace_back(text); },
        [](int x, int y, int w, int h, uint32_t, int) { gsDrawn.rects.push_back({x, y, w, h}); }};
    FrontEnd_SetDrawObserver(&observer);
    FrontEnd_Display();
    FrontEnd_SetDrawObserver(nullptr);
    return gsDrawn;
  }
  // All four numbers must match exactly; a rectangle one pixel off does not count.
  static bool HasRect(const Drawn& d, const std::vector<int>& r) {
    for (const auto& x : d.rects)
      if (x == r) return true;
    return false;
  }
  DeviceImports imports_{};
  DeviceModeServices services_{};
};

// Sizes(3) gives 640x480, 704x528 and 768x576, all different, so a label identifies one row.
std::vector<std::pair<int, int>> Sizes(int n) {
  std::vector<std::pair<int, int>> sizes;
  for (int i = 0; i < n; ++i) sizes.push_back({640 + 64 * i, 480 + 48 * i});
  return sizes;
}

TEST_F(DisplayPages, TheModeWindowAndItsScrollBar) {
  const struct {
    int modes, current;
    int rows;         // mode rows drawn
    int thumbHeight;  // 0: no thumb
  } cases[] = {{3, 2, 3, 200}, {10, 9, 10, 200}, {0, 0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.modes) + " modes");
    // A headless display: the one size it lists is too small to offer.
    Open("DisplayModeMenu", "", [&c] { UseModes(c.modes ? Sizes(c.modes) : std::vector<std::pair<int, int>>{{320, 240}}, c.current); });
    ASSERT_EQ(Device_GetModeCount(), c.modes);
    // Ten modes with the last one current still start at the top, since all ten rows fit.
    EXPECT_EQ(gnDisplayModeTop, 0);
    EXPECT_EQ(Index(0), c.current);
    int w = 640;
    UiScale_GetScreenSize(&w, nullptr);
    const Drawn d = Frame();
    EXPECT_TRUE(HasRect(d, {w / 2 + 80, 95, 20, 210})) << "the track";
    EXPECT_EQ(HasRect(d, {w / 2 + 85, 100, 10, c.thumbHeight}), c.thumbHeight > 0) << "the thumb";
    int rows = 0;
    // Rows are recognised by the "bit" in labels such as "768x576:32bit".
    for (const std::string& t : d.texts) rows += t.find("bit") != std::string::npos ? 1 : 0;
    EXPECT_EQ(rows, c.rows);
    if (c.modes > 0) {
      const auto [mw, mh] = Sizes(c.modes)[static_cast<size_t>(c.modes - 1)];
      const std::string last = std::to_string(mw) + "x" + std::to_string(mh) + ":32bit";
      EXPECT_NE(std::find(d.texts.begin(), d.texts.end(), last), d.texts.end()) << last;
    }
    // Confirming on an empty list changes nothing and stays.
    if (c.modes == 0) {
      Keys({SDL_SCANCODE_RETURN});
      EXPECT_EQ(Shown(), "DisplayModeMenu");
    }
    // Each case needs a fresh fixture. SetUp comes last because the framework runs TearDown once
    // more after the test body.
    TearDown();
    SetUp();
  }
}

TEST_F(DisplayPages, UpAndDownStopAtTheEnds) {
  Open("DisplayModeMenu", "", [] { UseModes(Sizes(3), 0); });
  Keys({SDL_SCANCODE_UP});
  EXPECT_EQ(Index(0), 0);
  // From row 0 the three presses give 1, 2 and 2; a list that wrapped would end on 0.
  Keys({SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN});
  EXPECT_EQ(Index(0), 2);
}

TEST_F(DisplayPages, AnAppliedModeStoresTheSizeTheDeviceFellBackTo) {
  for (const int modes : {3, 10}) {
    SCOPED_TRACE(std::to_string(modes) + " modes");
    Open("DisplayModeMenu", "", [modes] { UseModes(Sizes(modes), 0); });
    // The device refuses what is asked and sets its desktop size instead.
    DeviceModeServices fallback = services_;
    // Down selects 704x528, so the device is asked for that and sets 705x528. Calling
    // Device_SetMode directly keeps the replacement from calling itself.
    fallback.setMode = [](int32_t width, int32_t height, int32_t bits) { return Device_SetMode(width + 1, height, bits); };
    Device_SetImports(imports_, fallback);
    Keys({SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN});
    Step();
    EXPECT_EQ(Shown(), "AdvancedGraphicsMenu");
    int32_t desktopW = 0, desktopH = 0;
    Gfx_GetDesktopSize(&desktopW, &desktopH);
    // Compared with the device's own answer, not the chosen row, so storing the requested width
    // would show up.
    EXPECT_EQ(GameInfo_GetScreenWidth(), desktopW);
    EXPECT_EQ(GameInfo_GetScreenHeight(), desktopH);
    EXPECT_EQ(GameInfo_GetScreenDepth(), 32);
    // The real services must be back before SetUp saves them again, or the next round would keep
    // the fallback as its original.
    TearDown();
    SetUp();
  }
}

TEST_F(DisplayPages, ADeviceConfirmResetsTheGraphicsOptions) {
  Open("RenderDeviceMenu", "", [] {
    // Every value here differs from the one expected after the reset, so an option left untouched
    // fails its check.
    GameInfo_SetRenderQuality(2);
    GameInfo_SetDrawDistance(7);
    GameInfo_SetTextureFilter(2);
    GameInfo_SetEffectsDetail(0);
    GameInfo_SetLowDetail(0);
    GameInfo_SetTextureDetail(0);
    gpDisplaySettings->flags |= 0xFF & ~kDisplayShowFps;
  });
  Keys({SDL_SCANCODE_RETURN});
  Step();
  EXPECT_EQ(Shown(), "AdvancedGraphicsMenu");
  EXPECT_EQ(GameInfo_GetRenderQuality(), 0);
  EXPECT_EQ(GameInfo_GetDrawDistance(), 1);
  // The draw distance is held both in the game info and in the display settings, and both must
  // follow.
  EXPECT_EQ(gpDisplaySettings->drawDistanceLevel, 1);
  EXPECT_EQ(GameInfo_GetTextureFilter(), 0);
  EXPECT_EQ(GameInfo_GetEffectsDetail(), 1);
  EXPECT_EQ(GameInfo_GetLowDetail(), 1);
  EXPECT_EQ(GameInfo_GetTextureDetail(), 2);
  // The mask 0xFB leaves out bit 0x04, so that bit may have either value.
  EXPECT_EQ(gpDisplaySettings->flags & 0xFBu, 0u) << "quality, shadows, the device option and filtering cleared";
}

}  // namespace
