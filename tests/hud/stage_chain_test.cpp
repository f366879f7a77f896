// The chain of screens after a stage for every game mode and the way the stage went,
// read along each screen's next up to the stage-end menu, with that menu's entries.
// The expected chains are written from the game's rules for each mode, not read back
// from the set-up.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/gameinfo.h"
#include "core/knockout.h"
#include "core/profile.h"
#include "core/progression.h"
#include "core/records.h"
#include "core/session.h"
#include "hud/hud.h"
#include "hud/imports.h"
#include "hud/stage_menu_internal.h"
#include "race/race.h"
#include "race/race_clock_internal.h"
#include "race/race_internal.h"

namespace {

// Arranges the global state of one finished stage, calls StageMenu_SetupPostStage and compares the
// linked screens, written out as one line of text, with an expected line. Arrange turns a Row into
// game, session, standings and record values; ChainText walks the resulting menus and uses NameOf
// to name them. The fixture supplies the network host answer, which is read from this variable.
// The later tests reuse Arrange to see which results reach the profile and record table and which
// screen comes first, while the turn-time sort is driven directly. As the state is shared, Arrange
// has to run before the set-up call.
int gnHost = 0;
// Reads gnHost when called, so Arrange can switch between host and client for each row although
// SetUp installs the function once per test.
int TestHost() { return gnHost; }

// Matches by address, so two menus with equal contents still get different names. A menu that
// isn't in the table, or a null pointer, gives "?", which makes the chain comparison fail with
// readable text.
std::string NameOf(const Menu* m) {
  const StageMenus& s = gsStageMenus;
  const struct {
    const Menu* menu;
    const char* name;
  } names[] = {
      {&s.caption, "Caption"},
      {&s.wait, "Wait"},
      {&s.results, "Results"},
      {&s.takeTurnsResults, "TakeTurnsResults"},
      {&s.record, "Record"},
      {&s.standings, "Standings"},
      {&s.networkResults, "NetworkStageResults"},
      {&s.networkLobby, "NetworkLobby"},
      {&s.rallyStandings, "RallyStandings"},
      {&s.networkOverall, "NetworkOverallResults"},
      {&s.rallyPoints, "RallyPoints"},
      {&s.rallySummary, "RallySummary"},
      {&s.networkRallyStandings, "NetworkRallyStandings"},
      {&s.championshipStandings, "ChampionshipStandings"},
      {&s.championshipResult, "ChampionshipResult"},
      {&s.championshipEnd, "ChampionshipEnd"},
      {&s.circuitResults, "CircuitResults"},
      {&s.networkCircuitResults, "NetworkCircuitResults"},
      {&s.circuitPoints, "CircuitPoints"},
      {&s.arcadeStandings, "ArcadeStandings"},
      {&s.arcadeFinal, "ArcadeFinal"},
      {&s.knockoutHeat, "KnockoutHeat"},
      {&s.awards, "Awards"},
      {&s.end, "End"},
      {&s.networkEnd, "NetworkEnd"},
      {&s.autoFinish, "AutoFinish"},
  };
  for (const auto& n : names)
    if (n.menu == m) return n.name;
  return "?";
}

// "Caption > Results > End[-1:31 1000:37 -1:45]": the screens from the first along
// their next, the last one with its entries as item id:text id.
std::string ChainText() {
  // Stays empty when the set-up chose no first screen.
  std::string out;
  const Menu* m = gsStageMenu.next;
  // The limit of 16 ends the walk if screens link back to an earlier one, giving a mismatch
  // instead of an endless loop. The longest expected chain has nine screens.
  for (int guard = 0; m && guard < 16; ++guard) {
    if (!out.empty()) out += " > ";
    out += NameOf(m);
    // The two stage-end menus are recognised by address because their entries can carry a submenu
    // too, such as a confirmation, and the walk must not run on into it. Other screens end the
    // chain by having no submenu on their first entry, as ChampionshipEnd does. The item count is
    // tested before items[0] is read, so an empty menu prints as "[]".
    const bool last = m == &gsStageMenus.end || m == &gsStageMenus.networkEnd || m->itemCount == 0 ||
                      !m->items[0].submenu;
    if (last) {
      out += "[";
      for (int i = 0; i < m->itemCount; ++i) {
        if (i) out += " ";
        out += std::to_string(m->items[i].itemId) + ":" + std::to_string(m->items[i].textId);
      }
      out += "]";
      break;
    }
    // A screen's next is the submenu of its first entry; submenus on later entries are not
    // followed.
    m = m->items[0].submenu;
  }
  return out;
}

// The defaults describe one offline player on the first stage, outside the first six, with no
// record and no award, so a row names just what differs. The rows use designated initialisers,
// which must follow the declaration order, so moving a field here stops rows from compiling.
struct Row {
  const char* name;
  int mode;
  int rally = 0, stage = 0;  // rally 0 at difficulty 0 ends with stage 3
  int players = 1, turns = 0, turn = 0;
  bool network = false, host = false, challenge = false;
  int group = 0, number = 0, rule = 0, rulesOn = 0;
  // Counted from zero: 5 is sixth place and still in the first six, 6 is seventh and outside.
  int timePlace = 9;  // the player's place in the rally's time order
  bool newRecord = false, award = false;
  uint32_t bracket = 0;
  const char* chain = "";
};

// Writes the row's defaults as well as its named values, because rows run one after another within
// a test and would otherwise inherit the previous row's settings. Auto-finish is switched off
// here, so a test that wants it must set it afterwards.
void Arrange(const Row& r) {
  GameInfo_SetGameMode(r.mode);
  GameInfo_SetDifficulty(0);
  GameInfo_SetNetworkGame(r.network);
  GameInfo_SetPlayerCount(r.players);
  GameInfo_SetTakeTurns(r.turns);
  GameInfo_SetAutoFinish(0);
  Session_SetLocalRacerCount(1);
  Session_ResetTurnPlayer();
  // The turn player is reached by stepping on from the reset: turn 2 takes two steps and makes the
  // third player current, the last when players is 3.
  for (int i = 0; i < r.turn; ++i) Session_AdvanceTurnPlayer(0);
  Session_SetRally(r.rally);
  Session_SetStage(r.stage);
  Session_SetChallengeGroup(r.group);
  Session_SetChallengeNumber(r.number);
  Session_SetRaceRule(r.rule);
  Session_SetRulesOn(r.rulesOn);
  // Changes bit 24 alone and keeps the other settings packed in the same word.
  gsSessionSettings.word0 = (gsSessionSettings.word0 & ~(1u << 24)) | (r.challenge ? 1u << 24 : 0u);
  gnHost = r.host;
  // Puts the 16 drivers in the last place first, so that the player's driver, 15, then stands
  // alone at the row's place. Its points place and time place are set to the same value.
  for (int d = 0; d < 16; ++d) Standings_SetDriverPlaces(d, 15, 15);
  Standings_SetDriverPlaces(15, r.timePlace, r.timePlace);
  Results_ClearAwards();
  // Must come after the clearing, which would otherwise wipe the flag.
  if (r.award) Results_GetPlayerAwards(0)->flags[0] = 0x80;
  Bracket_GetBracket()->control = r.bracket;
  // A finish time against a stored record that it beats, or one that stands.
  RecordTable* table = GameInfo_GetRecordTable();
  // Eleven stage slots per rally: rally 2, stage 3 is entry 25, and rally 7, stage 10 is entry 87,
  // the highest one written.
  const int e = r.rally * 11 + r.stage;
  if (e <= 87) {
    std::memcpy(table->stageBest[e].name, "abc", 4);
    // The stored time sits above the low seven bits of the word. The finish time below is 12345,
    // so it beats a stored 60000 and counts as a new record, but loses to a stored 100.
    table->stageBest[e].word = (r.newRecord ? 60000u : 100u) << 7;
  }
  PlayerSlot_AssignProfile(0, 0);  // the results are kept in player 1's profile
  Records_ResetStageStats();
  gsRaceClock.finishTime[0] = 12345;
}

class StageChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The whole import table is copied before the host function is replaced, so TearDown can put
    // back the original entry.
    saved_ = gsHudImports;
    gsHudImports.netIsHost = TestHost;
    Fade_ResetAll();
  }
  void TearDown() override {
    gsHudImports = saved_;
    // Arranges an offline single-player game in mode 0 from the defaults, so later tests don't
    // start in a network or take-turns game.
    Arrange(Row{"reset", 0});
    // The post-stage set-up switches menu input on, and Arrange doesn't touch it, so it is
    // switched off separately.
    GameInfo_SetMenuInputMode(0);
    gsRaceFlow.leaveRequest = gsRaceFlow.mainMenuRequest = gsRaceFlow.continueRequest = 0;
    Fade_ResetAll();
  }
  HudImports saved_{};
};

TEST_F(StageChainTest, EachGameModeWalksItsOwnChain) {
  // Several rows stand on either side of a limit. In the championship, timePlace 5 still leads to
  // ChampionshipStandings and 6 goes straight to End. In the arcade, challenge number 2 adds
  // ArcadeFinal and number 1 offers the next challenge instead. With turns on, TakeTurnsResults
  // appears for turn 2 of three players but not for turn 1 of four.
  const Row rows[] = {
      {.name = "single stage", .mode = 2, .chain = "Caption > Results > Standings > End[1000:35 1001:139 -1:168]"},
      {.name = "single stage, a new record", .mode = 2, .newRecord = true,
       .chain = "Caption > Results > Record > Standings > End[1000:35 1001:139 -1:168]"},
      {.name = "single stage, first of two taking turns", .mode = 2, .players = 2, .turns = 1,
       .chain = "Caption > Results > End[1002:33 1000:35 -1:45]"},
      {.name = "single stage, last of two taking turns", .mode = 2, .players = 2, .turns = 1, .turn = 1,
       .chain = "Caption > Results > Standings > End[1000:35 1001:139 -1:168]"},
      {.name = "time trial", .mode = 3, .chain = "Caption > Results > End[1000:35 1001:139 -1:168]"},
      {.name = "time trial, a new record", .mode = 3, .newRecord = true,
       .chain = "Caption > Results > Record > End[1000:35 1001:139 -1:168]"},
      {.name = "time trial, first of three taking turns", .mode = 3, .players = 3, .turns = 1,
       .chain = "Caption > Results > End[1002:33 1000:35 -1:45]"},
      {.name = "time trial, second of four taking turns", .mode = 3, .players = 4, .turns = 1, .turn = 1,
       .chain = "Caption > Results > End[1002:33 1000:35 -1:45]"},
      {.name = "time trial, last of three taking turns", .mode = 3, .players = 3, .turns = 1, .turn = 2,
       .chain = "Caption > Results > TakeTurnsResults > End[1000:35 1001:139 -1:168]"},
      {.name = "championship, mid-rally", .mode = 0,
       .chain = "Caption > Results > Standings > RallyStandings > End[-1:31 1000:37 -1:45]"},
      {.name = "championship, mid-rally, a new record", .mode = 0, .newRecord = true,
       .chain = "Caption > Results > Record > Standings > RallyStandings > End[-1:31 1000:37 -1:45]"},
      {.name = "championship, first of two taking turns", .mode = 0, .players = 2, .turns = 1,
       .chain = "Caption > Results > End[1002:33 1000:37 -1:45]"},
      {.name = "championship, last stage in the first six", .mode = 0, .rally = 2, .stage = 3, .timePlace = 2,
       .chain = "Caption > Results > Standings > RallyStandings > RallyPoints > RallySummary > ChampionshipStandings"
                " > End[-1:128 1000:37 -1:45]"},
      {.name = "championship, last stage in the first six with an award", .mode = 0, .rally = 2, .stage = 3,
       .timePlace = 5, .award = true,
       .chain = "Caption > Results > Standings > RallyStandings > RallyPoints > RallySummary > Awards"
                " > ChampionshipStandings > End[-1:128 1000:37 -1:45]"},
      {.name = "championship, last stage outside the first six", .mode = 0, .rally = 2, .stage = 3, .timePlace = 6,
       .chain = "Caption > Results > Standings > RallyStandings > RallyPoints > RallySummary > End[1000:37 -1:168]"},
      {.name = "championship, last stage of the last rally", .mode = 0, .rally = 7, .stage = 10, .timePlace = 0,
       .chain = "Caption > Results > Standings > RallyStandings > RallyPoints > RallySummary > ChampionshipStandings"
                " > ChampionshipResult > ChampionshipEnd[-1:-1]"},
      {.name = "rally, mid-rally", .mode = 1, .stage = 1,
       .chain = "Caption > Results > Standings > RallyStandings > End[-1:31 1000:37 -1:45]"},
      {.name = "rally, last stage in the first six", .mode = 1, .stage = 3, .timePlace = 1,
       .chain = "Caption > Results > Standings > RallyStandings > RallySummary > End[1000:37 -1:168]"},
      {.name = "rally, last stage outside the first six", .mode = 1, .stage = 3, .timePlace = 12,
       .chain = "Caption > Results > Standings > RallyStandings > End[1000:37 -1:168]"},
      {.name = "knockout final", .mode = 4, .bracket = 0x20u | 0x400000u,
       .chain = "Caption > Results > KnockoutHeat > End[1000:39 -1:168]"},
      {.name = "knockout, a new record is not kept", .mode = 4, .newRecord = true, .bracket = 0x20u | 0x400000u,
       .chain = "Caption > Results > KnockoutHeat > End[1000:39 -1:168]"},
      {.name = "arcade, last group", .mode = 5, .challenge = true, .group = 2,
       .chain = "Caption > Results > CircuitResults > End[1000:41 -1:168]"},
      {.name = "arcade, last challenge of a group", .mode = 5, .challenge = true, .number = 2,
       .chain = "Caption > Results > CircuitResults > CircuitPoints > ArcadeStandings > ArcadeFinal"
                " > End[1000:43 -1:168]"},
      {.name = "arcade, a challenge before the last", .mode = 5, .challenge = true, .number = 1,
       .chain = "Caption > Results > CircuitResults > CircuitPoints > ArcadeStandings > End[-1:149 1000:43 -1:45]"},
      {.name = "arcade, an award", .mode = 5, .challenge = true, .award = true,
       .chain = "Caption > Results > CircuitResults > CircuitPoints > ArcadeStandings > Awards"
                " > End[-1:149 1000:43 -1:45]"},
      {.name = "arcade, a race rule with the rules off", .mode = 5, .challenge = true, .group = 2, .rule = 1,
       .chain = "Caption > CircuitResults > End[1000:41 -1:168]"},
      {.name = "arcade race", .mode = 6, .challenge = true,
       .chain = "Caption > Results > CircuitResults > End[1000:41 -1:168]"},
      {.name = "arcade race, a race rule on", .mode = 7, .challenge = true, .rule = 2, .rulesOn = 1,
       .chain = "Caption > CircuitResults > End[1000:41 -1:168]"},
      {.name = "network rally, host, mid-rally", .mode = 8, .stage = 1, .network = true, .host = true,
       .chain = "Caption > Results > NetworkStageResults > NetworkOverallResults"
                " > NetworkEnd[1003:-1 -1:31 1000:37 -1:246 -1:45]"},
      {.name = "network rally, client, mid-rally", .mode = 8, .stage = 1, .network = true,
       .chain = "Caption > Results > NetworkStageResults > NetworkOverallResults > NetworkEnd[1003:-1 -1:45]"},
      {.name = "network rally, client, last stage", .mode = 8, .network = true,
       .chain = "Caption > Results > NetworkStageResults > NetworkOverallResults > NetworkRallyStandings"
                " > NetworkEnd[1003:-1 -1:168]"},
      {.name = "network single stage, host", .mode = 9, .network = true, .host = true,
       .chain = "Caption > Results > NetworkStageResults > NetworkEnd[1003:-1 1000:35 1001:139 -1:246 -1:168]"},
      {.name = "network single stage, a new record", .mode = 9, .network = true, .newRecord = true,
       .chain = "Caption > Results > Record > NetworkStageResults > NetworkEnd[1003:-1 -1:168]"},
      {.name = "network lobby game, client", .mode = 10, .network = true,
       .chain = "Caption > Results > NetworkLobby > NetworkEnd[1003:-1 1000:35 1001:139 -1:168]"},
      {.name = "network lobby game, host", .mode = 10, .network = true, .host = true,
       .chain = "Caption > Results > NetworkLobby > NetworkEnd[1003:-1 1000:35 1001:139 -1:246 -1:168]"},
      {.name = "network challenge, host", .mode = 12, .network = true, .host = true, .challenge = true,
       .chain = "Caption > Results > NetworkCircuitResults > NetworkEnd[1003:-1 -1:246 -1:168]"},
      {.name = "network challenge, client", .mode = 11, .network = true, .challenge = true,
       .chain = "Caption > Results > NetworkCircuitResults > NetworkEnd[1003:-1 -1:168]"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Arrange(r);
    StageMenu_SetupPostStage(0);
    EXPECT_EQ(ChainText(), r.chain);
    // The set-up fills in next and leaves current null, so no screen is showing yet.
    EXPECT_EQ(gsStageMenu.current, nullptr);
    // Whatever the chain, leaving asks first with the same leave text.
    const MenuItem* leave = Menu_FindItem(&gsStageMenus.leaveConfirm, kStageMenuLeaveItem);
    // An assertion that stops the test, since the next check dereferences the pointer.
    ASSERT_NE(leave, nullptr);
    // Read in order: the knockout gives 39, modes 2, 3 and 9 upwards give 35, modes 0, 1 and 8
    // give 37, and mode 5 gives 43 unless it is in group 2. What remains, mode 5 in group 2 and
    // modes 6 and 7, gives 41. The confirmation is checked even where the end menu has no leave
    // entry, as for a network rally client.
    EXPECT_EQ(leave->textId, r.mode == 4 ? 39 : r.mode == 2 || r.mode == 3 || r.mode >= 9 ? 35
                                          : r.mode == 0 || r.mode == 1 || r.mode == 8 ? 37
                                          : r.mode == 5 && r.group != 2 ? 43 : 41);
  }
}

// Take-turns times: the timed turns fastest first, the turns without a time (none, or
// 65535 and above) behind them in the order they stood; turns not yet run stay put.
TEST_F(StageChainTest, TurnTimesSortTheTimedTurnsFirst) {
  // In the first case turns 2 and 0 have times, so 2000 and 3000 lead and turns 1 and 3 follow,
  // giving the order 2, 0, 1, 3. The third case has two equal times of 700, which keep their
  // order. In the last case lastTurn is 1, so 0 and 100 swap while 50 and 40 stay behind them
  // although they are faster.
  const struct {
    int lastTurn;
    int32_t times[4];
    int32_t sorted[4];
    uint8_t order[4];
  } cases[] = {
      {3, {3000, 0, 2000, 65535}, {2000, 3000, 0, 65535}, {2, 0, 1, 3}},
      {3, {0, 5000, 70000, 4000}, {4000, 5000, 0, 70000}, {3, 1, 0, 2}},
      {3, {700, 700, 600, 0}, {600, 700, 700, 0}, {2, 0, 1, 3}},
      {1, {0, 100, 50, 40}, {100, 0, 50, 40}, {1, 0, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.times[0]);
    Session_ResetTurnPlayer();
    for (int i = 0; i < c.lastTurn; ++i) Session_AdvanceTurnPlayer(0);
    for (int i = 0; i < 4; ++i) {
      gsStageMenu.turnTimes[i] = c.times[i];
      // Starting from the identity order lets turnOrder show afterwards which turn each sorted
      // time came from.
      gsStageMenu.turnOrder[i] = static_cast<uint8_t>(i);
    }
    StageMenu_SortTurnTimes();
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(gsStageMenu.turnTimes[i], c.sorted[i]) << i;
      EXPECT_EQ(gsStageMenu.turnOrder[i], c.order[i]) << i;
    }
  }
  Session_ResetTurnPlayer();
}

// At a rally's end each player's rally result goes into the profile and the rally table,
// at the championship's last rally its result too, and at the last challenge of a group
// the challenge result; other stages and runs that keep no times store none of them.
TEST_F(StageChainTest, RallyChampionshipAndChallengeResultsAreKeptAtTheirEnd) {
  // The row's own name labels the trace, while the second name goes into the player's profile. The
  // demonstration case has the same stage and mode as the first case and differs in the profile
  // name "DEM", which is enough for nothing to be stored.
  const struct {
    Row row;
    const char* name;
    bool rally, championship, challenge;
    // A championship's first rally replaces the old total, giving 54321; a later rally adds to it,
    // giving 100 + 54321 = 54421; the last rally leaves it at 0. A single rally stores its result
    // but leaves the 100 alone.
    uint32_t championshipTotal;  // the profile's total, 100 before the stage
  } cases[] = {
      {{.name = "championship, first rally's last stage", .mode = 0, .rally = 0, .stage = 3}, "ABC", true, false,
       false, 54321},
      {{.name = "championship, a later rally's last stage", .mode = 0, .rally = 2, .stage = 3}, "ABC", true, false,
       false, 100 + 54321},
      {{.name = "championship, within a rally", .mode = 0, .rally = 2, .stage = 1}, "ABC", false, false, false, 100},
      {{.name = "championship's last rally", .mode = 0, .rally = 7, .stage = 10}, "ABC", true, true, false, 0},
      {{.name = "rally", .mode = 1, .rally = 0, .stage = 3}, "ABC", true, false, false, 100},
      {{.name = "taking turns, not the last", .mode = 0, .rally = 0, .stage = 3, .players = 2, .turns = 1}, "ABC",
       false, false, false, 100},
      {{.name = "a demonstration run", .mode = 0, .rally = 0, .stage = 3}, "DEM", false, false, false, 100},
      {{.name = "a group's last challenge", .mode = 5, .challenge = true, .group = 1, .number = 2}, "ABC", false,
       false, true, 100},
      {{.name = "a group's first challenge", .mode = 5, .challenge = true, .group = 1, .number = 0}, "ABC", false,
       false, false, 100},
  };
  RecordTable* table = GameInfo_GetRecordTable();
  // The cases overwrite the live record table, so a full copy is kept to put back at the end.
  const RecordTable savedTable = *table;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row.name);
    // Has to come before the profile is fetched, because it assigns the profile to the player's
    // slot.
    Arrange(c.row);
    PlayerProfile* profile = PlayerSlot_GetProfile(0);
    ASSERT_NE(profile, nullptr);
    std::memcpy(profile->name, c.name, 4);
    // Clearing the results and records first means a field that still reads 0 was not written by
    // the set-up, and a stored result has no earlier personal best to beat.
    profile->results = {};
    profile->results.champPoints = 100;
    profile->records = {};
    // Tables of standing entries that any finished result beats.
    for (auto& rally : table->rally)
      for (auto& e : rally[0]) e = {{'z', 'z', 'z', 0}, 15u << 7, 999999};
    for (auto& e : table->championship[0]) e = {{'z', 'z', 'z', 0}, 15u << 14, 0, 0, 0, 0};
    for (auto& group : table->challenge)
      for (auto& e : group[0]) e = {{'z', 'z', 'z', 0}, 7u << 7, 999999};
    // The player drives driver 15: third on rally time, second on points.
    Standings_SetDriverTime(15, 54321);
    Standings_SetDriverPoints(15, 40);
    // Replaces the places that Arrange gave. The second argument is the place on points and the
    // third the place on time, both from zero, and they are read back below as 1 in champWord and
    // 2 in rallyWord.
    Standings_SetDriverPlaces(15, 1, 2);
    // Second of the challenge standings: 4 points, 7000 hundredths.
    Standings_ResetPlayers();
    // Swapping the first two entries puts player 0 second. The times are indexed by player, so
    // player 0 has 7000 and the leader 6000.
    const int8_t order[8] = {1, 0, 2, 3, 4, 5, 6, 7};
    const int32_t times[8] = {7000, 6000, 8000, 9000, 9100, 9200, 9300, 9400};
    Standings_ScorePlayers(order, times);

    StageMenu_SetupPostStage(0);
    const ProfileGameResults& r = profile->results;
    if (c.rally) {
      EXPECT_EQ(r.rallyTime, 54321u);
      EXPECT_EQ(r.rallyWord & 15u, 2u) << "third on time";
      EXPECT_NE(profile->records.rally[c.row.rally][0].flags & 0x80u, 0u) << "a personal rally best";
      EXPECT_STREQ(table->rally[c.row.rally][0][0].name, "ABC");
      EXPECT_EQ(table->rally[c.row.rally][0][0].time, 54321u);
    } else {
      EXPECT_EQ(r.rallyTime, 0u);
      // Looks through the rallies' top entries, so a result stored under a wrong rally is noticed
      // too.
      for (auto& rally : table->rally) EXPECT_STREQ(rally[0][0].name, "zzz");
    }
    // Checked outside the branches because the total doesn't follow the rally flag: the plain
    // rally case stores a rally result without changing it.
    EXPECT_EQ(r.champPoints, c.championshipTotal);
    if (c.championship) {
      EXPECT_EQ(r.champWord & 15u, 1u) << "second on points";
      EXPECT_NE(profile->records.championship[0].flags & 0x80u, 0u);
      EXPECT_STREQ(table->championship[0][0].name, "ABC");
    } else {
      EXPECT_EQ(r.champWord, 0u);
      EXPECT_STREQ(table->championship[0][0].name, "zzz");
    }
    if (c.challenge) {
      EXPECT_EQ(r.challengeWord & 7u, 1u) << "second of the challenge standings";
      // The points take six bits from bit 5, above the place in the low three bits: second place
      // with 4 points makes 4 * 32 + 1 = 129 from these two fields.
      EXPECT_EQ(r.challengeWord >> 5 & 63u, 4u);
      EXPECT_EQ(r.challengeTime, 7000u);
      EXPECT_NE(profile->records.challenge[c.row.group][0].flags & 0x80u, 0u);
      EXPECT_STREQ(table->challenge[c.row.group][0][0].name, "ABC");
    } else {
      EXPECT_EQ(r.challengeWord, 0u);
      for (auto& group : table->challenge) EXPECT_STREQ(group[0][0].name, "zzz");
    }
  }
  *table = savedTable;
  // Arrange resets driver places but not the player standings or a driver's time and points, so
  // these are cleared here for later tests.
  Standings_ResetPlayers();
  Standings_SetDriverTime(15, 0);
  Standings_SetDriverPoints(15, 0);
}

// Auto-finish opens on the screen that ends the replay on entry; a new host starts from
// the wait screen, which leads to the caption.
TEST_F(StageChainTest, AutoFinishAndANewHostChooseTheFirstScreen) {
  Row single{.name = "single stage", .mode = 2};
  Arrange(single);
  // Set after Arrange, which would switch it off again.
  GameInfo_SetAutoFinish(1);
  StageMenu_SetupPostStage(0);
  EXPECT_EQ(NameOf(gsStageMenu.next), "AutoFinish");
  // Switched off so that the second half shows the effect of the new host alone: the usual
  // single-stage chain with Wait in front.
  GameInfo_SetAutoFinish(0);
  StageMenu_SetupPostStage(1);
  EXPECT_EQ(ChainText(), "Wait > Caption > Results > Standings > End[1000:35 1001:139 -1:168]");
}

}  // namespace
