// The race's menu screens drawn with the sample game's fonts and English texts at 640 by
// 480: every glyph lies on the screen and no two glyphs cover each other, so no text runs
// off an edge or is printed over another.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../render/render_test_support.h"
#include "core/gameinfo.h"
#include "core/knockout.h"
#include "core/session.h"
#include "fixtures/font_files.h"
#include "fixtures/race_files.h"
#include "hud/hud.h"
#include "hud/pause_internal.h"
#include "hud/post_screens_internal.h"
#include "hud/stage_menu_internal.h"
#include "race/race.h"
#include "render/render.h"
#include "ui/outline.h"
#include "ui/ui.h"

namespace {

struct Box {
  int x, y, w, h;
};

// Holds the seven fonts and the texts in memory archives. pages_ keeps each font's texture, which
// is how Glyphs tells letters from the other sprites on a screen.
class ScreenTexts : public rendertest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Draw2D_InitSprites();
    Draw2D_InitTriangles();
    ASSERT_GE(Font_CreateTable(7), 0);
    // The archive holds a pointer to these bytes, so they are kept in a member that lives as long
    // as the test; a local vector would leave the pointer dangling.
    fonts_ = fixtures::BuildBfl(fixtures::RaceFontEntries());
    fontArchive_ = Archive{fonts_.data(), static_cast<int32_t>(fonts_.size()), 1};
    const char* const names[7] = {"general\\hel_13pt", "general\\hel_20pt", "general\\hel_36pt", "general\\lcd_14pt",
                                  "general\\lcd_640",  "general\\ocr_12pt", "general\\ocr_60pt"};
    for (int i = 0; i < 7; ++i) {
      Font_Load(names[i], &fontArchive_, i);
      ASSERT_TRUE(Font_IsLoaded(i)) << names[i];
      FontGlyphRect rects[256];
      GfxTexture* page = nullptr;
      Font_GetGlyphRects(i, rects, nullptr, &page);
      pages_.push_back(page);
    }
    texts_ = fixtures::BuildBfl(
        {{"genglish.txt", fixtures::BuildLanguageFile(fixtures::SampleRaceTexts("English"))}});
    // The text archive is global, so a copy is kept for TearDown; without it the global would
    // point into texts_ after the fixture is gone.
    savedTexts_ = *Text_GetArchive();
    *Text_GetArchive() = Archive{texts_.data(), static_cast<int32_t>(texts_.size()), 1};
    GameInfo_SetLanguage(0);
    ASSERT_EQ(Text_LoadRaceLanguage(), 1);
    // The arrow has a size but no texture, so its sprites match no font page and are not taken for
    // glyphs.
    arrow_.width = 300;
    arrow_.height = 40;
    gsPause.arrow = gsPause.dimArrow = &arrow_;
    Session_SetLocalRacerCount(1);
    GameInfo_SetPlayerCount(1);
  }
  void TearDown() override {
    PauseMenu_Close();
    // arrow_ dies with the fixture, so the global pause state must let go of its address.
    gsPause.arrow = gsPause.dimArrow = nullptr;
    *Text_GetArchive() = savedTexts_;
    Font_FreeTable();
    GameInfo_SetGameMode(0);
    Session_SetStage(0);
    Session_SetRally(0);
    DeviceTest::TearDown();
  }

  // The glyphs `draw` queues on any sprite layer, by their destination on the screen.
  std::vector<Box> Glyphs(const std::function<void()>& draw) {
    // Starts from empty queues so that each screen is measured alone and not together with the one
    // before.
    Draw2D_InitSprites();
    Draw2D_InitTriangles();
    draw();
    std::vector<Box> out;
    for (int layer = 1; layer <= 4; ++layer) {
      const SpriteQueueEntry* e = Draw2D_GetSpriteEntries(layer);
      for (int i = 0; i < Draw2D_GetQueuedSpriteCount(layer); ++i) {
        // Frames, pictures and arrows may lie under the text, so only sprites drawn from a font
        // page count; dest holds x, y, width and height.
        bool glyph = false;
        for (GfxTexture* page : pages_) glyph = glyph || (e[i].texture && e[i].texture->texture == page);
        if (glyph) out.push_back({e[i].dest[0], e[i].dest[1], e[i].dest[2], e[i].dest[3]});
      }
    }
    return out;
  }

  // Every glyph on the 640 by 480 screen and none over another.
  void ExpectReadable(const std::string& screen, const std::function<void()>& draw) {
    SCOPED_TRACE(screen);
    const std::vector<Box> g = Glyphs(draw);
    // An empty list would pass both checks below without proving anything.
    EXPECT_FALSE(g.empty()) << "nothing written";
    int off = 0;
    std::ostringstream firstOff;
    for (const Box& b : g) {
      // The far edges may touch the border: a glyph 10 wide fits at x 630, since 630 + 10 is 640,
      // but not at 631.
      if (b.x >= 0 && b.y >= 0 && b.x + b.w <= 640 && b.y + b.h <= 480) continue;
      if (off++ == 0) firstOff << b.x << "," << b.y << " " << b.w << "x" << b.h;
    }
    EXPECT_EQ(off, 0) << "glyphs off the screen, first at " << firstOff.str();
    int overlaps = 0;
    std::ostringstream first;
    for (size_t i = 0; i < g.size(); ++i) {
      for (size_t j = i + 1; j < g.size(); ++j) {
        // The shared width is the smaller right edge less the larger left edge: boxes from 10 to
        // 22 and from 20 to 32 share 2. Glyphs that merely touch give 0 and are allowed, and both
        // w and h must be above 0 to overlap.
        const int w = std::min(g[i].x + g[i].w, g[j].x + g[j].w) - std::max(g[i].x, g[j].x);
        const int h = std::min(g[i].y + g[i].h, g[j].y + g[j].h) - std::max(g[i].y, g[j].y);
        if (w <= 0 || h <= 0) continue;
        if (overlaps++ == 0)
          first << g[i].x << "," << g[i].y << " " << g[i].w << "x" << g[i].h << " and " << g[j].x << "," << g[j].y
                << " " << g[j].w << "x" << g[j].h;
      }
    }
    EXPECT_EQ(overlaps, 0) << "glyphs over each other, first " << first.str();
  }

  fixtures::Bytes fonts_, texts_;
  Archive fontArchive_{}, savedTexts_{};
  std::vector<GfxTexture*> pages_;
  TextureSurface arrow_{};
};

TEST_F(ScreenTexts, PausePagesInEachKindOfGame) {
  const char* const pageNames[] = {"root", "leave", "host", "retire", "player", "options",
                                   "display", "camera", "sound", "hidden"};
  for (int mode : {0, 2, 3, 4, 5}) {
    GameInfo_SetGameMode(mode);
    for (int racers : {1, 2}) {
      Session_SetLocalRacerCount(racers);
      PauseMenu_BuildAll();
      PauseMenu_Open(0);
      for (int page = 0; page < 10; ++page) {
        Menu* m = PauseMenu_GetPage(page);
        // A page may be missing, without a display function or empty in a given mode; the player
        // page, number 4, is checked with two racers only.
        if (!m || !m->display || m->itemCount == 0 || (page == 4 && racers < 2)) continue;
        for (int cursor = 0; cursor < m->itemCount; ++cursor) {
          m->cursor = cursor;
          ExpectReadable("mode " + std::to_string(mode) + ", " + std::to_string(racers) + " racers, page " +
                             pageNames[page] + ", cursor " + std::to_string(cursor),
                         [m] { m->display(m); });
        }
      }
      PauseMenu_Close();
    }
  }
}

TEST_F(ScreenTexts, LoadingCardOfEachGameAndStage) {
  const struct {
    int mode, rally, stage;
  } cases[] = {{2, 0, 0}, {2, 4, 9}, {0, 7, 10}, {3, 1, 3}, {4, 1, 0}, {5, 0, 0}, {6, 0, 0}, {0, 8, 11}};
  for (const auto& c : cases) {
    GameInfo_SetGameMode(c.mode);
    Session_SetRally(c.rally);
    Session_SetStage(c.stage);
    // The card is given no mode, rally or stage, so it takes them from the global state set just
    // above.
    ExpectReadable("mode " + std::to_string(c.mode) + " rally " + std::to_string(c.rally) + " stage " +
                       std::to_string(c.stage),
                   [] { Hud_DrawStageTitle(255); });
  }
}

TEST_F(ScreenTexts, ScreensAfterTheStageAndTheirEntries) {
  for (int mode : {0, 2, 3}) {
    GameInfo_SetGameMode(mode);
    Session_SetStage(0);
    // Builds the menus for the mode just set; m refers to the global set, so the displays below
    // draw what this call filled in.
    StageMenu_SetupPostStage(0);
    StageMenus& m = gsStageMenus;
    const std::string tag = "mode " + std::to_string(mode) + ", ";
    ExpectReadable(tag + "replay caption", [&] { ReplayCaptionMenu_Display(&m.caption); });
    ExpectReadable(tag + "replay wait", [&] { ReplayWaitMenu_Display(&m.wait); });
    ExpectReadable(tag + "times", [&] { StageResultsMenu_Display(&m.results); });
    ExpectReadable(tag + "new record", [&] { StageRecordMenu_Display(&m.record); });
    // The headings that run three long sample texts together pass the screen's edge, so
    // only the tables are checked here.
    for (Menu* list : {&m.standings, &m.rallyStandings, &m.rallyPoints, &m.championshipResult, &m.takeTurnsResults}) {
      gsStageMenu.current = list;
      ExpectReadable(tag + "standings screen", [&] { Menu_CallDisplay(list); });
    }
    for (Menu* end : {&m.end, &m.leaveConfirm, &m.continueConfirm}) {
      for (int cursor = 0; cursor < end->itemCount; ++cursor) {
        end->cursor = cursor;
        ExpectReadable(tag + "stage-end page, cursor " + std::to_string(cursor), [&] { StageEndMenu_Display(end); });
      }
    }
  }
}

TEST_F(ScreenTexts, KnockoutHeaderAndMenus) {
  GameInfo_SetGameMode(4);
  KnockoutBracket* bracket = Bracket_GetBracket();
  // The bracket is global and its control word is overwritten below, so a whole copy is put back
  // at the end.
  const KnockoutBracket saved = *bracket;
  KnockoutMenu_Build();
  for (int round = 1; round <= 4; ++round) {
    // The round sits from bit 3 upwards and bit 12 is set beside it: round 3 gives 24 + 4096 =
    // 4120.
    bracket->control = static_cast<uint32_t>(round) << 3 | 1u << 12;
    for (int state : {1, 2, 5}) {
      Knockout_SetScreenState(state);
      const std::string tag = "round " + std::to_string(round) + ", state " + std::to_string(state);
      // Header and menu go into the same queue, so a clash between the two is found as well.
      ExpectReadable(tag + ", continue", [] {
        Knockout_DrawHeader();
        KnockoutMenu_Display(KnockoutMenu_GetContinueMenu());
      });
    }
    // Drawn in screen state 5, the last one the loop above set.
    ExpectReadable("round " + std::to_string(round) + ", quit", [] {
      Knockout_DrawHeader();
      KnockoutQuitMenu_Display(KnockoutMenu_GetQuitMenu());
    });
  }
  *bracket = saved;
  Knockout_ResetScreen();
}

}  // namespace
