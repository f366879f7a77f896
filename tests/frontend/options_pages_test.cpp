// The options hub and its game-info pages driven by keys: a page's own done item stores
// what the player changed, the back button discards it, and the sound page is heard at
// once and undone by the back button.
#include <SDL3/SDL_scancode.h>
#include <gtest/gtest.h>

#include "core/gameinfo.h"
#include "frontend/frontend.h"
#include "page_fixture.h"

namespace {

class OptionsPages : public pagetest::PageTest {};

constexpr int kLeft = SDL_SCANCODE_LEFT, kRight = SDL_SCANCODE_RIGHT, kDown = SDL_SCANCODE_DOWN;
constexpr int kReturn = SDL_SCANCODE_RETURN, kEscape = SDL_SCANCODE_ESCAPE;

TEST_F(OptionsPages, GraphicsStoresOnDoneAndDiscardsOnBack) {
  for (const bool done : {true, false}) {
    SCOPED_TRACE(done ? "done" : "back");
    // The reset block: top and bottom halves, ghost on, miles per hour, the car's dashboard.
    Open("GraphicsMenu");
    EXPECT_EQ(Index(0), 1);
    EXPECT_EQ(Index(2), 0);
    EXPECT_EQ(Index(3), 1);
    EXPECT_EQ(Index(4), 0);
    // Side by side, ghost off, kilometres, digital dashboard.
    Keys({kLeft, kDown, kRight, kDown, kLeft, kDown, kRight});
    if (done) Keys({kDown, kDown, kReturn});  // past the advanced link to the done item
    else Keys({kEscape});
    Step();
    EXPECT_EQ(Shown(), "OptionsMenu");
    EXPECT_EQ(GameInfo_GetSplitHorizontal(), done ? 0 : 1);
    EXPECT_EQ(GameInfo_GetGhostEnabled(), done ? 0 : 1);
    EXPECT_EQ(GameInfo_GetImperialUnits(), done ? 0 : 1);
    EXPECT_EQ(GameInfo_GetDashboardStyle(), done ? 1 : 0);
    TearDown();
    SetUp();
  }
}

TEST_F(OptionsPages, GraphicsEditsSurviveAVisitToTheAdvancedPage) {
  Open("GraphicsMenu");
  Keys({kLeft, kDown, kDown, kDown, kDown, kReturn});
  Step();
  ASSERT_EQ(Shown(), "AdvancedGraphicsMenu");
  Keys({kEscape});
  Step();
  ASSERT_EQ(Shown(), "GraphicsMenu");
  EXPECT_EQ(Index(0), 0) << "the unsaved split-screen choice was reloaded";
}

TEST_F(OptionsPages, TextureDetailStoresOnDoneAndDiscardsOnBack) {
  for (const bool done : {true, false}) {
    SCOPED_TRACE(done ? "done" : "back");
    Open("TextureOptionsMenu", "", [] {
      GameInfo_SetEffectsDetail(0);
      GameInfo_SetLowDetail(0);
      GameInfo_SetTextureDetail(0);
    });
    Keys({kRight, kDown, kRight, kDown, kRight});  // reduced effects, low detail, low textures
    if (done) Keys({kDown, kReturn});
    else Keys({kEscape});
    Step();
    EXPECT_EQ(Shown(), "AdvancedGraphicsMenu");
    EXPECT_EQ(GameInfo_GetEffectsDetail(), done ? 1 : 0);
    EXPECT_EQ(GameInfo_GetLowDetail(), done ? 1 : 0);
    EXPECT_EQ(GameInfo_GetTextureDetail(), done ? 2 : 0);
    TearDown();
    SetUp();
  }
}

TEST_F(OptionsPages, BonusChoiceStoresOnConfirmAndIsRestoredOnBack) {
  for (const bool confirm : {true, false}) {
    SCOPED_TRACE(confirm ? "confirm" : "back");
    Open("BonusOptionsMenu", "", [] { GameInfo_SetBonusUnlocked(2, 1); });
    // Only the unlocked row can be chosen; the cursor passes the others.
    for (int i = 0; i < 8; ++i) EXPECT_EQ((page_->items[i].flags & kMenuItemSelectable) != 0, i == 2) << i;
    Keys({kDown});
    EXPECT_EQ(page_->cursor, 2);
    Keys({kRight});
    Keys({confirm ? kReturn : kEscape});
    Step();
    EXPECT_EQ(Shown(), "OptionsMenu");
    EXPECT_EQ(GameInfo_IsBonusChosen(2), confirm ? 1 : 0);
    TearDown();
    SetUp();
  }
}

TEST_F(OptionsPages, TheBonusLinkIsOfferedOnlyWithABonusOrCheat) {
  const struct {
    const char* name;
    int unlocked, cheat;  // -1 none
    bool offered;
  } cases[] = {{"nothing", -1, -1, false}, {"bonus 7", 7, -1, true}, {"cheat 11", -1, 11, true},
               {"cheat 3", -1, 3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Open("OptionsMenu", "", [&c] {
      if (c.unlocked >= 0) GameInfo_SetBonusUnlocked(c.unlocked, 1);
      if (c.cheat >= 0) GameInfo_ToggleCheat(c.cheat);
    });
    const MenuItem* bonus = Menu_FindItem(page_, 1000);
    ASSERT_NE(bonus, nullptr);
    EXPECT_EQ((bonus->flags & (kMenuItemSelectable | kMenuItemReachable)) != 0, c.offered);
    TearDown();
    SetUp();
  }
}

TEST_F(OptionsPages, SoundIsHeardAtOnceAndBackRestoresIt) {
  for (const bool done : {true, false}) {
    SCOPED_TRACE(done ? "done" : "back");
    Open("SoundMenu", "", [] {
      GameInfo_SetMusicVolume(100);
      GameInfo_SetEffectsVolume(100);
      GameInfo_SetSpeechVolume(100);
    });
    EXPECT_EQ(Index(0), 10);
    Keys({kLeft, kLeft, kDown, kLeft});
    EXPECT_EQ(GameInfo_GetMusicVolume(), 80) << "the slider acts before the page is left";
    EXPECT_EQ(GameInfo_GetEffectsVolume(), 90);
    if (done) Keys({kDown, kDown, kReturn});
    else Keys({kEscape});
    Step();
    EXPECT_EQ(Shown(), "OptionsMenu");
    EXPECT_EQ(GameInfo_GetMusicVolume(), done ? 80 : 100);
    EXPECT_EQ(GameInfo_GetEffectsVolume(), done ? 90 : 100);
    EXPECT_EQ(GameInfo_GetSpeechVolume(), 100);
    TearDown();
    SetUp();
  }
}

}  // namespace
