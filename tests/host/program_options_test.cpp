// The display and video settings as a player changes them from the menus: a new display
// mode resizes the window at once and the menus come back drawn as before (every texture
// and glyph reloaded at the new size); the video page's vertical sync is in force at the
// next frame and its keys reach the settings file; a second start opens at the chosen
// size with vertical sync still off. On each drawing back end under Xvfb.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/game_run.h"
#include "support/pictures.h"
#include "support/support.h"

namespace {

using testsupport::CountOf;
using testsupport::GameRun;
using testsupport::Picture;
using testsupport::WaitFor;

constexpr const char* kPressLine = "input: menu presses";

// One key, waited for until the menus have seen it: how many presses they saw (a press
// held over a slow frame may count twice).
int Key(GameRun& run, const char* key) {
  const size_t before = CountOf(run.Log(), kPressLine);
  run.Press(key, 150, 250);
  EXPECT_TRUE(WaitFor([&] { return CountOf(run.Log(), kPressLine) > before; }, 5)) << key << " was not seen";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return static_cast<int>(CountOf(run.Log(), kPressLine) - before);
}

// `n` steps of `forward` (negative: of `back`), as the menus saw them; a step seen twice
// is taken back.
void Steps(GameRun& run, const char* forward, const char* back, int n) {
  int done = 0;
  for (int tries = 0; done != n && tries < 12; ++tries) done += done < n ? Key(run, forward) : -Key(run, back);
  EXPECT_EQ(done, n) << forward << "/" << back;
}

// A key that opens another menu: the menu the log shows afterwards ("" when none came).
std::string KeyIntoMenu(GameRun& run, const char* key) {
  const size_t before = CountOf(run.Log(), "front end: menu ");
  Key(run, key);
  if (!WaitFor([&] { return CountOf(run.Log(), "front end: menu ") > before; }, 5)) return "";
  return testsupport::ShownMenu(run.Log());
}

// From the main menu to its options item: Return opens whichever item is highlighted,
// and the cursor is then moved round to the options (item 4 of 7).
bool OpenOptions(GameRun& run) {
  const std::vector<std::string> items = {"ProfilesMenu", "RallyModeMenu", "ArcadeModeMenu", "PlayerSetupMenu",
                                          "OptionsMenu",  "CreditsMenu",   "QuitMenu"};
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::string opened = KeyIntoMenu(run, "Return");
    if (opened == "OptionsMenu") return true;
    const auto at = std::find(items.begin(), items.end(), opened) - items.begin();
    if (at == static_cast<long>(items.size()) || KeyIntoMenu(run, "Escape") != "MainMenu") return false;
    Steps(run, "Right", "Left", static_cast<int>((4 - at + 7) % 7));
  }
  return false;
}

// The latest whole frame once the menu has settled, with the title bar's idle clock
// (x from 539 of 640, y above 50 of 480) blacked out.
Picture SettledFrame(GameRun& run) {
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  run.DropDumps();
  Picture shot;
  EXPECT_TRUE(WaitFor([&] { return run.Dumps().size() >= 2; }, 30)) << "no frames dumped";
  const std::vector<std::filesystem::path> dumps = run.Dumps();
  if (!dumps.empty()) shot = testsupport::LoadBmp(dumps.front());
  for (int y = 0; y < 50 * shot.height / 480; ++y)
    for (int x = 539 * shot.width / 640 - 2; x < shot.width; ++x) shot.pixels[static_cast<size_t>(y) * shot.width + x] = 0;
  return shot;
}

// Share of pixels that are not black: a frame whose textures were lost is nearly empty.
double LitShare(const Picture& p) {
  if (p.pixels.empty()) return 0.0;
  const auto lit = std::count_if(p.pixels.begin(), p.pixels.end(), [](uint32_t c) { return (c & 0xFFFFFF) != 0; });
  return static_cast<double>(lit) / static_cast<double>(p.pixels.size());
}

std::string IniValue(const std::string& ini, const std::string& name) {
  const std::string head = "\n" + name + " = ";
  const size_t at = ("\n" + ini).find(head);
  if (at == std::string::npos) return "";
  const size_t from = at + head.size() - 1;
  return ini.substr(from, ini.find_first_of("\r\n", from) - from);
}

void ModeAndVideoOptionsFromTheMenus(const std::string& api) {
  SKV_SKIP_ON_WINDOWS("the wine session's screen, 600 pixels high, holds no 960 by 720 window");
  // 1024 by 768 lists 640x480, 720x540, 800x600, 960x720 and 1024x768; the window
  // starts at the saved 800 by 600.
  GameRun::Options options;
  options.api = api;
  options.width = 1024;
  options.height = 768;
  options.windowWidth = 800;
  options.windowHeight = 600;
  options.dumpEvery = 5;
  options.env["SKARVOLD_STILL_DECORATIONS"] = "1";
  options.env["SKARVOLD_TRACE_INPUT"] = "1";
  std::vector<std::pair<std::string, std::vector<uint8_t>>> userFiles;
  {
    GameRun run(options);
    ASSERT_TRUE(run.ok());
    ASSERT_TRUE(run.ToFrontEnd());
    ASSERT_TRUE(run.WaitSeen("front end: menu MainMenu", 30)) << run.Log();
    // Keys in the menu's slide in are not read; a busy machine's first frames are slow.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ASSERT_TRUE(OpenOptions(run)) << run.Log();
    const Picture before = SettledFrame(run);
    ASSERT_EQ(before.width, 800);

    ASSERT_EQ(KeyIntoMenu(run, "Return"), "GraphicsMenu") << run.Log();
    Steps(run, "Down", "Up", 4);
    ASSERT_EQ(KeyIntoMenu(run, "Return"), "AdvancedGraphicsMenu") << run.Log();
    // Up round to the video page: HUD size one step up, vertical sync off, then done.
    Steps(run, "Down", "Up", -2);
    ASSERT_EQ(KeyIntoMenu(run, "Return"), "VideoOptionsMenu") << run.Log();
    Steps(run, "Right", "Left", 1);
    Steps(run, "Down", "Up", 2);
    Steps(run, "Right", "Left", 1);
    Steps(run, "Down", "Up", 2);
    ASSERT_FALSE(run.Seen("gfx: vertical sync off"));
    ASSERT_EQ(KeyIntoMenu(run, "Return"), "AdvancedGraphicsMenu") << run.Log();
    EXPECT_TRUE(run.WaitSeen("gfx: vertical sync off", 5)) << run.Log();
    const std::string ini = testsupport::ReadText(run.user() / "skarvold.ini");
    EXPECT_EQ(IniValue(ini, "hud_scale"), "110") << ini;
    EXPECT_EQ(IniValue(ini, "vsync"), "0") << ini;
    EXPECT_EQ(IniValue(ini, "menu_scale"), "") << "unchanged, so not written\n" << ini;

    // From the video row up to the display modes; the next mode down is 960 by 720.
    Steps(run, "Down", "Up", -4);
    ASSERT_EQ(KeyIntoMenu(run, "Return"), "DisplayModeMenu") << run.Log();
    Steps(run, "Down", "Up", 1);
    ASSERT_EQ(KeyIntoMenu(run, "Return"), "AdvancedGraphicsMenu") << run.Log();
    ASSERT_EQ(KeyIntoMenu(run, "Escape"), "GraphicsMenu") << run.Log();
    ASSERT_EQ(KeyIntoMenu(run, "Escape"), "OptionsMenu") << run.Log();
    const Picture after = SettledFrame(run);
    ASSERT_EQ(after.width, 960) << "the window did not take the new mode at once";
    ASSERT_EQ(after.height, 720);
    // The same page at a fifth and a sixth of its size: the same picture.
    const Picture a = testsupport::Shrink(before, 5), b = testsupport::Shrink(after, 6);
    EXPECT_GT(LitShare(b), 0.5 * LitShare(a));
    EXPECT_LT(testsupport::DifferingShare(a, b, 48), 0.05) << "the menus changed with the mode";
    EXPECT_EQ(run.Quit(), 0);
    for (const char* name : {"skarvold.ini", "Configuration/GameInfo.rcf"}) {
      const std::string text = testsupport::ReadText(run.user() / name);
      userFiles.emplace_back(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
  }

  // A second start with what the first left: the new size and vertical sync off.
  GameRun::Options again;
  again.api = api;
  again.width = 1024;
  again.height = 768;
  again.dumpEvery = 5;
  again.env["SKARVOLD_STILL_DECORATIONS"] = "1";
  for (const auto& [name, bytes] : userFiles) again.userFiles[name] = bytes;
  GameRun run(again);
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.ToFrontEnd());
  ASSERT_TRUE(run.WaitSeen("front end: menu MainMenu", 30)) << run.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // past the slide in
  EXPECT_TRUE(run.Seen("gfx: vertical sync off")) << run.Log();
  const Picture shot = SettledFrame(run);
  EXPECT_EQ(shot.width, 960);
  EXPECT_EQ(shot.height, 720);
  EXPECT_EQ(run.Quit(), 0);
  const std::string ini = testsupport::ReadText(run.user() / "skarvold.ini");
  EXPECT_EQ(IniValue(ini, "hud_scale"), "110") << ini;
}

TEST(Program, ModeAndVideoOptionsFromTheMenusOnOpenGl) { ModeAndVideoOptionsFromTheMenus("opengl"); }
TEST(Program, ModeAndVideoOptionsFromTheMenusOnSdlGpu) { ModeAndVideoOptionsFromTheMenus("sdl_gpu"); }

}  // namespace
