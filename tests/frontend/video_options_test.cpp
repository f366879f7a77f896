// The video options page on the null back end with keys: what it reads from the settings
// file, which keys it writes back (read by Python's own ini reader), and its labels.
#include <SDL3/SDL_scancode.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <string>

#include "page_fixture.h"
#include "core/gameinfo.h"
#include "frontend/frontend.h"
#include "host/settings.h"
#include "ui/menu.h"
#include "ui/ui.h"

namespace {

TEST(VideoOptions, StoredPercentOpensAtTheNearestStep) {
  // Steps of 10 from 50 %, halves upward, clamped to 50-150 %.
  const struct {
    int percent, index;
  } cases[] = {{100, 5}, {104, 5}, {105, 6}, {0, 0}, {30, 0}, {50, 0}, {54, 0},
               {55, 1}, {150, 10}, {155, 10}, {400, 10}, {-20, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.percent);
    EXPECT_EQ(VideoOptions_PercentToIndex(c.percent), c.index);
  }
}

// The labels as the page writes them, compared with the same table in UTF-8 turned into
// the 8-bit code page by iconv.
TEST(VideoOptions, LabelsAreTheirCodePagesBytes) {
  const char* const utf8[5][5] = {
      {"Screen", "HUD Size", "Menu Size", "Vertical Sync", "Full Screen"},
      {"\u00c9cran", "Taille du HUD", "Taille des menus", "Synchro verticale", "Plein \u00e9cran"},
      {"Pantalla", "Tama\u00f1o del HUD", "Tama\u00f1o de los men\u00fas", "Sincronizaci\u00f3n vertical",
       "Pantalla completa"},
      {"Schermo", "Dimensione HUD", "Dimensione menu", "Sincronia verticale", "Schermo intero"},
      {"Bildschirm", "HUD-Gr\u00f6\u00dfe", "Men\u00fcgr\u00f6\u00dfe", "VSync", "Vollbild"},
  };
  testsupport::TempDir dir;
  const auto source = dir / "labels.txt";
  {
    std::ofstream out(source, std::ios::binary);
    for (const auto& row : utf8)
      for (const char* label : row) out << label << '\n';
  }
  const auto r = testsupport::RunProgram("/usr/bin/env", {"iconv", "-f", "UTF-8", "-t", "CP1252", testsupport::PathUtf8(source)});
  if (r.exitCode != 0) GTEST_SKIP() << "iconv is not available: " << r.out;
  std::string expected;
  for (int language = 0; language < 5; ++language)
    for (int label = 0; label < kVideoLabelCount; ++label) expected += std::string(gaVideoLabels[language][label]) + '\n';
  EXPECT_EQ(r.out, expected);
  // Polish: the game font's byte 0xB1 for the one accented letter.
  const char* const polish[5] = {"Ekran", "Rozmiar HUD", "Rozmiar menu", "Synchronizacja pionowa", "Pe\xB1ny ekran"};
  for (int label = 0; label < kVideoLabelCount; ++label) EXPECT_STREQ(gaVideoLabels[5][label], polish[label]);
}

class VideoOptionsPage : public pagetest::PageTest {
 protected:
  void Open(const std::string& video) {
    PageTest::Open("VideoOptionsMenu", "; kept as written\n[video]\n" + video + "[input]\nkey_repeat_delay = 700\n");
  }
  std::string File() { return testsupport::ReadText(user() / "skarvold.ini"); }
  // The [video] section as Python's configparser reads the file.
  std::map<std::string, std::string> VideoKeys() {
    // The host's Python (under wine, the Linux one, given the file's Linux path).
    const std::string python = testsupport::HostToolPath("python3");
    EXPECT_FALSE(python.empty()) << "python3 is not installed";
    const auto r = testsupport::RunHostTool(
        python,
        {"-c",
         "import configparser,sys\nc=configparser.ConfigParser()\nc.read(sys.argv[1])\n"
         "[print(k+'='+v) for k,v in c['video'].items()]",
         testsupport::HostPathOf(user() / "skarvold.ini")});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    std::map<std::string, std::string> keys;
    size_t at = 0;
    for (size_t end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = r.out.substr(at, end - at);
      const size_t eq = line.find('=');
      if (eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return keys;
  }
};

TEST_F(VideoOptionsPage, DoneWritesOnlyTheChangedKeys) {
  // A menu size of 0 (the unscaled layout) cannot be shown: it opens at 50 % and stays.
  Open("hud_scale = 104\nmenu_scale = 0\nvsync = 1\n");
  EXPECT_EQ(Index(0), 5);
  EXPECT_EQ(Index(1), 0);
  EXPECT_EQ(Index(2), 0);
  // HUD one step up, vertical sync off, then up (wrapping) onto the done item.
  Keys({SDL_SCANCODE_RIGHT, SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_RIGHT, SDL_SCANCODE_UP,
        SDL_SCANCODE_UP, SDL_SCANCODE_UP});
  ASSERT_EQ(CursorId(), 14);
  Keys({SDL_SCANCODE_RETURN});
  EXPECT_EQ(FrontEnd_GetCurrentMenu(), FrontEnd_GetAdvancedGraphicsMenu());
  const auto keys = VideoKeys();
  EXPECT_EQ(keys.at("hud_scale"), "110");
  EXPECT_EQ(keys.at("vsync"), "0");
  EXPECT_EQ(keys.at("menu_scale"), "0");
  EXPECT_EQ(keys.count("fullscreen"), 0u) << "full screen was not touched";
  EXPECT_EQ(Config_GetInt("video.hud_scale"), 110);
  EXPECT_NE(File().find("; kept as written"), std::string::npos);
  EXPECT_NE(File().find("key_repeat_delay = 700"), std::string::npos);
}

TEST_F(VideoOptionsPage, BackWritesNothing) {
  Open("hud_scale = 100\n");
  Keys({SDL_SCANCODE_RIGHT, SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_RIGHT});
  EXPECT_EQ(Index(0), 6);
  Keys({SDL_SCANCODE_ESCAPE});
  EXPECT_EQ(FrontEnd_GetCurrentMenu(), FrontEnd_GetAdvancedGraphicsMenu());
  EXPECT_EQ(File(), ini_);
}

TEST_F(VideoOptionsPage, MenuSizeStopsAtTheScreensLargestStep) {
  // A stored size above what this screen can show opens at its largest step, and is
  // written as that step only once the player changes it.
  Open("menu_scale = 150\n");
  const int steps = VideoOptions_MenuScaleSteps();
  ASSERT_GE(steps, 1) << "the test screen offers one menu size only";
  const MenuItem* size = Menu_FindItem(FrontEnd_GetVideoOptionsMenu(), 1);
  EXPECT_EQ(size->optionCount, steps + 1);
  EXPECT_EQ(size->optionIndex, steps);
  Keys({SDL_SCANCODE_DOWN, SDL_SCANCODE_RIGHT});  // already the last: no change
  EXPECT_EQ(Index(1), steps);
  Keys({SDL_SCANCODE_LEFT, SDL_SCANCODE_UP, SDL_SCANCODE_UP, SDL_SCANCODE_RETURN});
  EXPECT_EQ(VideoKeys().at("menu_scale"), std::to_string(50 + 10 * (steps - 1)));
}

}  // namespace
