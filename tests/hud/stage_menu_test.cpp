// The screens after a stage: which follow the caption in each kind of game, the stage-end
// entries they end in, where the stage's board opens and how times read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/gameinfo.h"
#include "core/session.h"
#include "hud/hud.h"
#include "hud/stage_menu_internal.h"
#include "race/race_internal.h"

namespace {

enum Screen { kCaption, kResults, kRecord, kStandings, kEnd, kOther };

Screen Which(const Menu* m) {
  const StageMenus& s = gsStageMenus;
  if (m == &s.caption) return kCaption;
  if (m == &s.results) return kResults;
  if (m == &s.record) return kRecord;
  if (m == &s.standings) return kStandings;
  if (m == &s.end) return kEnd;
  return kOther;
}

// From the first screen along each screen's next, up to the stage-end menu.
std::vector<Screen> Chain() {
  std::vector<Screen> out;
  const Menu* m = gsStageMenu.next;
  while (m && out.size() < 8) {
    out.push_back(Which(m));
    if (m == &gsStageMenus.end) break;
    m = m->itemCount > 0 ? m->items[0].submenu : nullptr;
  }
  return out;
}

std::vector<int> EndTexts() {
  std::vector<int> out;
  for (int i = 0; i < gsStageMenus.end.itemCount; ++i) out.push_back(gsStageMenus.end.items[i].textId);
  return out;
}

class StageMenuTest : public ::testing::Test {
 protected:
  void TearDown() override {
    GameInfo_SetGameMode(0);
    GameInfo_SetTakeTurns(0);
    GameInfo_SetPlayerCount(1);
    GameInfo_SetMenuInputMode(0);
    Session_SetStage(0);
  }
};

// A single player on an ordinary stage, without a new record (no finish time is kept).
TEST_F(StageMenuTest, ChainFollowsTheGameMode) {
  const struct {
    int mode, stage, players, turns;
    std::vector<Screen> chain;
    std::vector<int> endTexts;
  } cases[] = {
      // A single stage: the board, then leave, the main menu and continue.
      {2, 0, 1, 0, {kCaption, kResults, kStandings, kEnd}, {35, 139, 168}},
      // A time trial has no board.
      {3, 0, 1, 0, {kCaption, kResults, kEnd}, {35, 139, 168}},
      // A rally stage before the last: the rally's board, then the restart entry first.
      {0, 0, 1, 0, {kCaption, kResults, kStandings, kOther, kEnd}, {31, 37, 45}},
      // The first of two players taking turns: straight to the next player's entry.
      {2, 0, 2, 1, {kCaption, kResults, kEnd}, {33, 35, 45}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    GameInfo_SetGameMode(c.mode);
    Session_SetStage(c.stage);
    GameInfo_SetPlayerCount(c.players);
    GameInfo_SetTakeTurns(c.turns);
    StageMenu_SetupPostStage(0);
    EXPECT_EQ(Chain(), c.chain);
    EXPECT_EQ(EndTexts(), c.endTexts);
    EXPECT_EQ(gsStageMenu.current, nullptr) << "nothing shows before the first step";
    EXPECT_EQ(GameInfo_GetMenuInputMode(), 1);
  }
  GameInfo_SetGameMode(2);
  GameInfo_SetTakeTurns(0);
  GameInfo_SetPlayerCount(1);
  StageMenu_SetupPostStage(1);
  EXPECT_EQ(gsStageMenu.next, &gsStageMenus.wait) << "a new host starts from the wait screen";
  EXPECT_EQ(gsStageMenus.wait.items[0].submenu, &gsStageMenus.caption);
}

// Each stage-end entry fades the screens; only when they are covered does its action
// set what the results mode acts on. A rally stage's leave and continue ask first.
TEST_F(StageMenuTest, EachStageEndEntryActsOnceItsFadeCoversTheScreen) {
  const struct {
    const char* name;
    int mode;
    std::vector<int> cursors;  // chosen in turn: the stage-end menu's, then a confirmation's
    bool leave, mainMenu, carryOn, menuInput;
  } cases[] = {
      {"single stage, leave (runs it again)", 2, {0}, true, false, false, true},
      {"single stage, main menu", 2, {1}, true, true, false, true},
      {"single stage, continue", 2, {2}, false, false, true, true},
      {"rally stage, go on", 0, {0}, false, false, false, false},
      {"rally stage, leave after asking", 0, {1, 0}, true, false, false, true},
      {"rally stage, continue after asking", 0, {2, 0}, false, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gsRaceFlow.leaveRequest = gsRaceFlow.mainMenuRequest = gsRaceFlow.continueRequest = 0;
    Fade_ResetAll();
    GameInfo_SetGameMode(c.mode);
    StageMenu_SetupPostStage(0);
    Menu_ResetNavigator();
    Menu* menu = &gsStageMenus.end;
    for (size_t i = 0; i < c.cursors.size(); ++i) {
      Menu_SetInputs(menu, 1, 1, 1, 1);
      Menu_Navigate(menu, 0);
      if (i > 0) {
        EXPECT_EQ(menu->cursor, menu->itemCount - 1) << "the question opens on its back entry";
      }
      Menu_SetCursor(menu, c.cursors[i]);
      Menu* next = Menu_Navigate(menu, kMenuConfirm);
      if (i + 1 < c.cursors.size()) {
        ASSERT_NE(next, nullptr);
        ASSERT_NE(next, menu) << "the entry asks first";
        EXPECT_FALSE(Fade_IsActive(0));
        menu = next;
      }
    }
    EXPECT_EQ(gsStageMenu.ended, 1);
    ASSERT_TRUE(Fade_IsActive(0));
    EXPECT_EQ(gsRaceFlow.leaveRequest, 0) << "nothing happens before the screen is covered";
    EXPECT_EQ(gsRaceFlow.continueRequest, 0);
    for (int step = 0; step < 13; ++step) Fade_Advance(0, 0);
    EXPECT_EQ(gsRaceFlow.leaveRequest != 0, c.leave);
    EXPECT_EQ(gsRaceFlow.mainMenuRequest != 0, c.mainMenu);
    EXPECT_EQ(gsRaceFlow.continueRequest != 0, c.carryOn);
    EXPECT_EQ(GameInfo_GetMenuInputMode() != 0, c.menuInput) << "going on hands the buttons back to the race";
  }
  gsRaceFlow.leaveRequest = gsRaceFlow.mainMenuRequest = gsRaceFlow.continueRequest = 0;
  Fade_ResetAll();
}

// The board opens with the best-placed player on its last visible row, or at its top
// when that player is in the first six; it never starts past row 11 of 16.
TEST(StageMenu, BoardOpensAroundTheBestPlacedPlayer) {
  const struct {
    int best, current, expected;
  } cases[] = {{0, 0, 0}, {5, 3, 3}, {5, 12, 10}, {6, 0, 1}, {11, 0, 6}, {15, 0, 10}, {16, 0, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.best);
    EXPECT_EQ(StageMenu_ListPosition(c.best, c.current), c.expected);
  }
}

TEST(StageMenu, TimesReadAsMinutesSecondsAndHundredths) {
  const struct {
    int32_t t;
    const char* text;
  } cases[] = {{0, "00:00.00"}, {99, "00:00.99"}, {6001, "01:00.01"}, {359999, "59:59.99"}, {600000, "100:00.00"}};
  for (const auto& c : cases) {
    char text[16];
    StageMenu_FormatTime(c.t, text, sizeof text);
    EXPECT_STREQ(text, c.text);
  }
}

}  // namespace
