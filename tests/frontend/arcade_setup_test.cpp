// The arcade modes' set-up walked by keys on the sample folder with the null back end:
// each road to the start with the session it leaves, which tracks and series the progress
// opens, and the race and duel options with their remembered values.
#include <SDL3/SDL_scancode.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "setup_fixture.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "ui/ui.h"

namespace {

using namespace setuptest;

// Read as two-bit counts of open series, one per difficulty: bits 2-3 for difficulty 0, bits 4-5
// for 1 and bits 6-7 for 2. The low byte 0x54 holds 1 in each; adding 0x10 gives 0x64, which
// raises only difficulty 1 to two series.
constexpr uint32_t kResetProgress = 0x11154;  // every arcade-series field 1

// The roads are lambdas outside the class, so the fixture members they call through `t` have to be
// public here.
class ArcadeSetupTest : public PlayerSetupTest {
 public:
  // The roads below walk through these.
  using PlayerSetupTest::Key;
  using PlayerSetupTest::SetUpPlayer;
  using PlayerSetupTest::TypeCode;
  // The arcade mode menu's item `cursor`, confirmed.
  void ChooseMode(int cursor) {
    Open("ArcadeModeMenu");
    Menu_SetCursor(Current(), cursor);
    Key(SDL_SCANCODE_RETURN);
  }
  // A failed ASSERT returns from this helper only, not from the walk that called it; the walk goes
  // on pressing keys and the test's own check of the start menu catches the stray.
  void Choose(const char* menu, int cursor) {
    ASSERT_EQ(Shown(), menu);
    Menu_SetCursor(Current(), cursor);
    Key(SDL_SCANCODE_RETURN);
  }
  // Gives positions in the menu, not item ids. The flags are read as they stand, so the menu has
  // to be opened under the wanted progress first.
  std::vector<int> OpenItems(const char* menu) {
    std::vector<int> open;
    const Menu* m = Named(menu);
    for (int k = 0; k < m->itemCount; ++k)
      if (m->items[k].flags & kMenuItemSelectable) open.push_back(k);
    return open;
  }
};

// One path through the menus and the session it must leave. A -1 in opponents, laps or rule means
// that value is not checked; 0 is a real expectation, as with the duel's opponents.
struct Road {
  const char* name;
  std::function<void(ArcadeSetupTest&)> walk;
  int mode, players, opponents, group, number, laps, rulesOn, rule;
};

TEST_F(ArcadeSetupTest, EveryRoadReachesTheStartWithItsSession) {
  const Road roads[] = {
      {"championship, second series",
       [](ArcadeSetupTest& t) {
         // Has to come before the menus open and overrides the loop's reset: with one series open,
         // the step down below could not settle on the second, which is expected as group 1.
         GameInfo_GetChampProgress()[0] = 0x11164;  // two series open at difficulty 1
         t.ChooseMode(0);
         t.Choose("ArcadeChampionshipDifficultyMenu", 1);
         t.SetUpPlayer("ann", 1, 0, "ArcadeChampionshipCarMenu", "ArcadeChampionshipTransmissionMenu");
         ASSERT_EQ(Shown(), "ArcadeSeriesMenu");
         t.Key(SDL_SCANCODE_DOWN);
         t.Key(SDL_SCANCODE_RETURN);
       },
       5, 1, 5, 1, 0, 3, 0, 0},
      {"race for one, easiest, second track, remembered options",
       [](ArcadeSetupTest& t) {
         // No key touches the option rows on this road, so the 4 laps and 2 opponents expected at
         // the end can come only from these remembered values.
         GameInfo_SetLastLapCount(4);
         GameInfo_SetLastOpponentCount(2);
         t.ChooseMode(1);
         t.Choose("ArcadeRacePlayersMenu", 0);
         t.SetUpPlayer("ann", 0, 1, "ArcadeRaceCarMenu", "ArcadeRaceTransmissionMenu");
         t.Choose("ArcadeRaceDifficultyMenu", 0);
         ASSERT_EQ(Shown(), "ArcadeTrackMenu");
         EXPECT_EQ(Current()->itemCount, 3) << "the easiest difficulty races the first series only";
         t.Key(SDL_SCANCODE_RIGHT);
         t.Key(SDL_SCANCODE_RETURN);
         ASSERT_EQ(Shown(), "ArcadeRaceOptionsMenu");
         t.Key(SDL_SCANCODE_RETURN);  // the cursor opens on the start
       },
       6, 1, 2, 0, 1, 4, 0, 0},
      {"duel, rule 1, the second player on the second controller",
       [](ArcadeSetupTest& t) {
         GameInfo_SetLastRule1Count(6);
         // Starts from rule 0, so that the single step right further down lands on rule 1.
         Session_SetRaceRule(0);
         t.ChooseMode(1);
         t.Choose("ArcadeRacePlayersMenu", 1);
         t.SetUpPlayer("ann", 0, 0, "ArcadeRaceCarMenu", "ArcadeRaceTransmissionMenu");
         ASSERT_EQ(Shown(), "PlayerSetupMenu");
         Menu_SelectItemById(Current(), 2);
         t.Key(SDL_SCANCODE_RETURN);
         t.TypeCode("bob");
         ASSERT_EQ(Shown(), "ArcadeRaceCarMenu");
         EXPECT_EQ(Game_GetMenuPlayer(), 1) << "the second player's own controller";
         t.Key(SDL_SCANCODE_RETURN);
         ASSERT_EQ(Shown(), "ArcadeRaceTransmissionMenu");
         EXPECT_EQ(Game_GetMenuPlayer(), 1);
         t.Key(SDL_SCANCODE_RETURN);
         ASSERT_EQ(Shown(), "ArcadeTrackMenu") << "a duel skips the difficulty";
         // The menu player goes from 0 to 1 for the second player's pages and must be back at 0
         // for the shared track page.
         EXPECT_EQ(Game_GetMenuPlayer(), 0);
         // Closed tracks are counted too: progress is at its reset value here, yet all eight
         // entries are in the menu.
         EXPECT_EQ(Current()->itemCount, 8);
         t.Key(SDL_SCANCODE_RETURN);
         ASSERT_EQ(Shown(), "ArcadeDuelOptionsMenu");
         for (int i = 0; i < 3; ++i) t.Key(SDL_SCANCODE_UP);  // to the rule
         t.Key(SDL_SCANCODE_RIGHT);
         for (int i = 0; i < 3; ++i) t.Key(SDL_SCANCODE_DOWN);
         t.Key(SDL_SCANCODE_RETURN);
       },
       6, 2, 0, 0, 0, -1, 1, 1},
      {"time trial, first track",
       [](ArcadeSetupTest& t) {
         t.ChooseMode(2);
         t.SetUpPlayer("ann", 2, 0, "ArcadeTimeTrialCarMenu", "ArcadeTimeTrialTransmissionMenu");
         ASSERT_EQ(Shown(), "ArcadeTimeTrialTrackMenu");
         t.Key(SDL_SCANCODE_RETURN);
       },
       7, 1, -1, 0, 0, 3, 0, -1},
  };
  EnterFrontEnd(2);
  for (const Road& r : roads) {
    SCOPED_TRACE(r.name);
    // Each road starts from the same progress and one player, since the championship road widens
    // the progress and the duel leaves two players. A walk may override these before it opens its
    // first menu.
    GameInfo_GetChampProgress()[0] = kResetProgress;
    GameInfo_SetPlayerCount(1);
    gnStarts = 0;
    r.walk(*this);
    // Also stops the test when a walk broke off early, because an ASSERT inside the lambda leaves
    // only the lambda.
    ASSERT_EQ(Shown(), "StartRaceMenu");
    Step();
    EXPECT_EQ(gnStarts, 1);
    EXPECT_EQ(GameInfo_GetGameMode(), r.mode);
    EXPECT_EQ(GameInfo_GetPlayerCount(), r.players);
    EXPECT_EQ(GameInfo_GetTakeTurns(), 0);
    if (r.opponents >= 0) {
      EXPECT_EQ(Session_GetOpponentCount(), r.opponents);
    }
    EXPECT_EQ(Session_GetChallengeGroup(), r.group);
    EXPECT_EQ(Session_GetChallengeNumber(), r.number);
    if (r.laps >= 0) {
      EXPECT_EQ(Session_GetLapCount(), r.laps);
    }
    EXPECT_EQ(Session_AreRaceRulesOn(), r.rulesOn);
    if (r.rule >= 0) {
      EXPECT_EQ(Session_GetRaceRule(), r.rule);
    }
    EXPECT_EQ(Session_GetRally(), 0);
    EXPECT_EQ(Session_IsChallengeMode(), 1);
    EXPECT_STREQ(PlayerSlot_GetName(0), "ann");
    // The front end again, as after a race.
    FrontEnd_InitCarousels();
    FrontEnd_BuildMenus(0, 0);
    PutInState(6);
    Step();
  }
  // The duel's rule-1 target is the remembered one, stored into the session.
  EXPECT_EQ(Session_GetRule1Target(), 6);
  // The duel is not the last road: the time trial after it sets up only the first player and must
  // leave the second name alone.
  EXPECT_STREQ(PlayerSlot_GetName(1), "bob");
}

TEST_F(ArcadeSetupTest, ProgressOpensTracksSeriesAndTheThirdDifficulty) {
  EnterFrontEnd(6);
  // Lists hold menu positions. Example, "race for one, harder": 0x11154 + 0x10 makes difficulty
  // 1's count 2, so series 0 and 1 open with tracks 0 to 5; bit 20 adds track 6, and 0x2 opens the
  // third difficulty.
  struct Case {
    const char* name;
    uint32_t progress;
    bool cheat;
    int mode, players, difficulty;
    std::vector<int> tracks, series;
    std::vector<int> difficulties;
  } cases[] = {
      {"reset, race for one, easiest", kResetProgress, false, 6, 1, 0, {0, 1, 2}, {0}, {0, 1}},
      {"reset, race for one, harder: the bonus strip closed", kResetProgress, false, 6, 1, 1, {0, 1, 2}, {0}, {0, 1}},
      // Two series at difficulty 1, the arcade flag and the first bonus track.
      {"race for one, harder", 0x11154u + 0x10u + 0x2u + (1u << 20), false, 6, 1, 1, {0, 1, 2, 3, 4, 5, 6}, {0, 1},
       {0, 1, 2}},
      // The race for one reads its own difficulty's field.
      {"race for one, easiest, opened at harder", 0x11164u, false, 6, 1, 0, {0, 1, 2}, {0}, {0, 1}},
      // Time trial and duel take the best field of the three; both bonus tracks.
      {"time trial", 0x11164u + (3u << 20), false, 7, 1, 0, {0, 1, 2, 3, 4, 5, 6, 7}, {0}, {0, 1}},
      {"duel", 0x11164u, false, 6, 2, 0, {0, 1, 2, 3, 4, 5}, {0}, {0, 1}},
      {"nothing open", 0x11100u, false, 7, 1, 0, {}, {}, {0, 1}},
      {"all open by cheat", 0x11100u, true, 6, 1, 2, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameInfo_GetChampProgress()[0] = c.progress;
    // A toggle, not a setter, so it must be paired with the one at the end of the loop. The checks
    // between are all EXPECTs, which do not return, so the second toggle is reached even after a
    // failure.
    if (c.cheat) GameInfo_ToggleCheat(13);
    // Mode, players and difficulty have to be set before the menus open, because the same progress
    // opens different tracks under each: 0x11164 gives three to a race for one at difficulty 0 but
    // six to a duel.
    GameInfo_SetGameMode(c.mode);
    GameInfo_SetPlayerCount(c.players);
    GameInfo_SetDifficulty(c.difficulty);
    Open(c.mode == 7 ? "ArcadeTimeTrialTrackMenu" : "ArcadeTrackMenu");
    EXPECT_EQ(OpenItems(c.mode == 7 ? "ArcadeTimeTrialTrackMenu" : "ArcadeTrackMenu"), c.tracks);
    // With no track open there is no selectable item for the cursor to stand on.
    if (!c.tracks.empty()) {
      EXPECT_TRUE(Current()->items[Current()->cursor].flags & kMenuItemSelectable) << "the cursor on an open track";
    }
    Open("ArcadeSeriesMenu");
    EXPECT_EQ(OpenItems("ArcadeSeriesMenu"), c.series);
    Open("ArcadeRaceDifficultyMenu");
    EXPECT_EQ(OpenItems("ArcadeRaceDifficultyMenu"), c.difficulties);
    if (c.cheat) GameInfo_ToggleCheat(13);
  }
}

std::vector<std::string> gaTexts;
// Copies each text into a string, so the list stays valid after the frame is drawn.
void SeeText(int, const char* text, int, int, uint32_t, int) { gaTexts.emplace_back(text); }
void SeeRect(int, int, int, int, uint32_t, int) {}

// The texts the shown menu draws in one frame.
std::vector<std::string> DrawnTexts() {
  const FrontEndDrawObserver observer{SeeText, SeeRect};
  gaTexts.clear();
  FrontEnd_SetDrawObserver(&observer);
  FrontEnd_Display();
  // The observer is a local registered by address, so it has to be taken off before the function
  // returns.
  FrontEnd_SetDrawObserver(nullptr);
  return gaTexts;
}
// Compares whole texts, so a row ending in 1 is not mistaken for one ending in 10.
bool Has(const std::vector<std::string>& texts, const std::string& text) {
  for (const std::string& t : texts)
    if (t == text) return true;
  return false;
}
std::string RowText(int16_t text, int value) { return std::string(Text_Get(text)) + ": " + std::to_string(value); }

TEST_F(ArcadeSetupTest, DuelRuleSwapsTheTargetRowToItsRememberedTarget) {
  EnterFrontEnd(6);
  GameInfo_SetPlayerCount(2);
  GameInfo_SetLastLapCount(2);
  GameInfo_SetLastRule1Count(7);
  GameInfo_SetLastRule2Count(9);
  GameInfo_SetDuelCatchUp(1);
  Session_SetRaceRule(0);
  Open("ArcadeDuelOptionsMenu");
  Menu* m = Current();
  struct Row {
    int rule;
    int16_t targetId;
    int target;
  } rows[] = {{0, 4, 2}, {1, 6, 7}, {2, 5, 9}, {1, 6, 8}};
  // Id 3 is the rule row at position 0; left and right change the rule from here on.
  Menu_SelectItemById(m, 3);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.rule);
    // One key press moves the rule by one, so neighbouring rows may differ by at most 1, as 0, 1,
    // 2, 1 do.
    if (r.rule != m->items[0].optionIndex) Key(r.rule > m->items[0].optionIndex ? SDL_SCANCODE_RIGHT : SDL_SCANCODE_LEFT);
    // Told apart by address because rule 1 appears twice. The target goes from 7 to 8, and the
    // cursor returns to the rule row.
    if (&r == &rows[3]) {  // one step up on the target, stored at once
      Key(SDL_SCANCODE_DOWN);
      Key(SDL_SCANCODE_RIGHT);
      Key(SDL_SCANCODE_UP);
    }
    Step();
    EXPECT_EQ(m->items[0].optionIndex, r.rule);
    // The target row keeps its position while its item id changes with the rule.
    EXPECT_EQ(m->items[1].itemId, r.targetId);
    // Options count from 0 and values from 1, so a target of 7 is option 6.
    EXPECT_EQ(m->items[1].optionIndex + 1, r.target);
    // The row reads the rule's own word: laps, then the targets of rules 1 and 2.
    const int16_t word = r.rule == 0 ? 405 : r.rule == 1 ? 417 : 418;
    EXPECT_TRUE(Has(DrawnTexts(), RowText(word, r.target))) << RowText(word, r.target);
  }
  EXPECT_EQ(GameInfo_GetLastRule1Count(), 8) << "remembered as it changes";
  EXPECT_EQ(Session_GetRule1Target(), 8);
  EXPECT_EQ(m->items[2].optionIndex, 1) << "the remembered catch-up";
  // The race options of one player clear the catch-up and remember what they start with.
  GameInfo_SetPlayerCount(1);
  GameInfo_SetLastOpponentCount(0);  // a value the options cannot show: the first
  Open("ArcadeRaceOptionsMenu");
  EXPECT_EQ(Current()->items[0].optionIndex, 1);
  EXPECT_EQ(Current()->items[1].optionIndex, 0);
  // The cursor opens on the start, so one step up reaches the opponents row, where option 0 means
  // one opponent.
  Key(SDL_SCANCODE_UP);
  Key(SDL_SCANCODE_RIGHT);  // two opponents
  Key(SDL_SCANCODE_DOWN);
  Key(SDL_SCANCODE_RETURN);
  ASSERT_EQ(Shown(), "StartRaceMenu");
  EXPECT_EQ(GameInfo_GetLastOpponentCount(), 2);
  EXPECT_EQ(Session_GetOpponentCount(), 2);
  EXPECT_EQ(GameInfo_GetLastLapCount(), 2);
  // It was set to 1 at the top of the test, so 0 shows that the one-player options cleared it.
  EXPECT_EQ(GameInfo_GetDuelCatchUp(), 0);
}

}  // namespace
