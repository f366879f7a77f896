// The stage and arcade-track tables against the rows the game's stage screens show, the
// rallies and stages each game mode and progress opens, and the weather menu of each
// rally, with the choices' roads to the start.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/session.h"
#include "core/weather.h"
#include "frontend/frontend.h"
#include "ui/ui.h"

namespace {

// Length as printed and the surfaces as "kind:share" pairs.
std::string Length(const StageInfo* info) {
  // The whole kilometres and the tenths are separate integers, so a length of 4 and 9 prints as
  // "4.9" with no floating-point rounding to upset the string comparison.
  char text[16];
  std::snprintf(text, sizeof text, "%d.%d", info->lengthKm, info->lengthTenths);
  return text;
}
// Joins the first count entries in table order with single spaces, so the comparison is sensitive
// to order: "0:5 1:95" and "1:95 0:5" differ. A count of 0 gives an empty string.
std::string Surfaces(const StageSurface* surfaces, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i) text += ' ';
    text += std::to_string(surfaces[i].kind) + ':' + std::to_string(surfaces[i].share);
  }
  return text;
}

// Reads each row through the record, name and surface getters and compares printed strings. It
// also checks the layout of the surface array, whose used entries come first and whose shares add
// up to 100.
TEST(StageTables, EveryStageRow) {
  // Rally and stage count from 0, and the surfaces string must list the pairs in the order the
  // table holds them.
  struct Row {
    int rally, stage;
    const char *name, *length, *surfaces;
  } rows[] = {
      {0, 0, "Mikkeli", "5.0", "1:80 4:20"},
      {0, 1, "Kupio", "4.9", "1:70 4:30"},
      {0, 2, "Joensuu", "2.0", "1:75 4:25"},
      {0, 3, "Mikkeli", "5.0", "1:86 4:14"},
      {0, 4, "Kemijarvi", "5.0", "1:80 4:20"},
      {0, 5, "Rovaniemi", "5.0", "1:90 4:10"},
      {0, 6, "Kittila", "5.0", "1:90 4:10"},
      {0, 7, "Kemijarvi", "5.0", "1:80 4:20"},
      {0, 8, "Jamsa", "5.1", "1:40 4:60"},
      {0, 9, "Tampere", "1.9", "1:50 4:50"},
      {0, 10, "Nowhere", "2.1", "1:100"},
      {1, 0, "Kivotos", "5.3", "1:100"},
      {1, 1, "Kalabaka", "5.1", "1:100"},
      {1, 2, "Dodona", "5.1", "1:100"},
      {1, 3, "Kilkis", "5.0", "1:100"},
      {1, 4, "Smolikas", "5.0", "1:100"},
      {1, 5, "Grammos", "2.1", "1:100"},
      {1, 6, "Siatista", "4.8", "1:100"},
      {1, 7, "Kozani", "5.0", "1:100"},
      {1, 8, "Kilkis", "5.0", "1:100"},
      {1, 9, "Kozani", "5.0", "1:100"},
      {1, 10, "Veroia", "2.0", "1:100"},
      {2, 0, "Ballon", "5.0", "0:100"},
      {2, 1, "Authon", "4.8", "0:100"},
      {2, 2, "Livarot", "4.8", "0:100"},
      {2, 3, "Falaise", "5.0", "0:100"},
      {2, 4, "Falaise", "5.0", "0:100"},
      {2, 5, "Livarot", "4.9", "0:100"},
      {2, 6, "Dreux", "5.0", "0:100"},
      {2, 7, "Damville", "2.0", "0:100"},
      {2, 8, "Chauny", "2.2", "0:100"},
      {2, 9, "Laon", "4.7", "0:100"},
      {2, 10, "Nowhere", "2.6", "0:100"},
      {3, 0, "Mora", "4.9", "2:100"},
      {3, 1, "Hoting", "4.7", "2:80 3:20"},
      {3, 2, "Bispfors", "2.0", "2:100"},
      {3, 3, "Ange", "4.8", "2:100"},
      {3, 4, "Karlstad", "5.2", "2:100"},
      {3, 5, "Arvika", "4.9", "2:100"},
      {3, 6, "Falun", "4.3", "2:100"},
      {3, 7, "Mora", "4.9", "2:100"},
      {3, 8, "Tranas", "2.0", "2:100"},
      {3, 9, "Skara", "4.8", "2:100"},
      {3, 10, "Ljungby", "2.6", "2:100"},
      {4, 0, "Wongawol", "5.1", "1:100"},
      {4, 1, "Earaheady", "4.4", "1:100"},
      {4, 2, "Wiluna", "5.0", "1:100"},
      {4, 3, "Ellendale", "5.3", "0:5 1:95"},
      {4, 4, "Billiluna", "5.3", "1:70 0:30"},
      {4, 5, "Mornington", "2.1", "1:99 0:1"},
      {4, 6, "Ellendale", "5.3", "0:5 1:95"},
      {4, 7, "Billiluna", "5.3", "1:70 0:30"},
      {4, 8, "Warrie", "4.9", "1:100"},
      {4, 9, "Kooline", "2.1", "1:100"},
      {4, 10, "Nowhere", "2.3", "1:100"},
      {5, 0, "Lokichar", "4.3", "0:35 1:65"},
      {5, 1, "Kapuitr", "4.9", "1:100"},
      {5, 2, "Kalossia", "1.9", "1:90 0:10"},
      {5, 3, "Lokichar", "4.3", "0:35 1:65"},
      {5, 4, "Buna", "5.4", "1:90 0:10"},
      {5, 5, "Holta", "5.3", "4:40 1:30 0:30"},
      {5, 6, "Choba", "2.9", "1:100"},
      {5, 7, "Buna", "5.4", "1:90 0:10"},
      {5, 8, "Lodwar", "4.7", "4:60 1:40"},
      {5, 9, "Pelekech", "5.1", "4:80 1:20"},
      {5, 10, "Mirwani", "2.8", "1:100"},
      {6, 0, "Modena", "4.2", "0:100"},
      {6, 1, "Carpi", "4.8", "0:100"},
      {6, 2, "Vignola", "4.9", "0:100"},
      {6, 3, "Lodi", "4.9", "0:100"},
      {6, 4, "Castel", "4.6", "0:100"},
      {6, 5, "Voghera", "2.3", "0:100"},
      {6, 6, "Lodi", "5.0", "0:100"},
      {6, 7, "Valenza", "1.9", "0:100"},
      {6, 8, "Celano", "5.3", "0:100"},
      {6, 9, "Rieti", "4.9", "0:100"},
      {6, 10, "Nowhere", "1.7", "0:100"},
      {7, 0, "Richmond", "4.0", "0:20 4:80"},
      {7, 1, "Dalton", "2.8", "4:80 0:20"},
      {7, 2, "Melsonby", "4.9", "4:55 0:45"},
      {7, 3, "Richmond", "4.0", "0:20 4:80"},
      {7, 4, "Darton", "5.0", "1:100"},
      {7, 5, "Ripley", "4.6", "4:25 1:75"},
      {7, 6, "Darton", "5.0", "1:100"},
      {7, 7, "Ripley", "2.2", "4:50 1:50"},
      {7, 8, "Caersw", "5.1", "1:100"},
      {7, 9, "Penybont", "5.1", "1:100"},
      {7, 10, "Kington", "3.2", "4:100"},
  };
  // Eight rallies of eleven stages give 88 rows. The loop below takes its length from the array,
  // so without this check a row lost from the list would simply go untested.
  ASSERT_EQ(sizeof rows / sizeof rows[0], 88u);
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.rally) + "/" + std::to_string(r.stage));
    const StageInfo* info = StageInfo_Get(r.rally, r.stage);
    // This has to be a fatal check because the record is dereferenced below; a failure ends the
    // test, leaving the later rows unchecked.
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(StageInfo_GetName(r.rally, r.stage), r.name);
    EXPECT_EQ(Length(info), r.length);
    const StageSurface* surfaces = nullptr;
    const int count = StageInfo_GetSurfaces(&surfaces, r.rally, r.stage);
    // The getter must hand out the record's own array: the addresses are compared, so an equal
    // copy would fail.
    EXPECT_EQ(surfaces, info->surfaces);
    EXPECT_EQ(Surfaces(surfaces, count), r.surfaces);
    int total = 0;
    // Runs over all four entries and not just the used ones. For Mikkeli's "1:80 4:20" entries 0
    // and 1 add up to 100, and entries 2 and 3 must be zero in both fields, which the OR tests at
    // once. Kind 0 is also a real surface kind, so a zero kind alone does not mark an unused
    // entry.
    for (int i = 0; i < 4; ++i) {
      if (i < count) total += surfaces[i].share;
      else EXPECT_EQ(surfaces[i].kind | surfaces[i].share, 0) << "entry " << i << " past the count";
    }
    EXPECT_EQ(total, 100);
  }
}

// The same comparison for the eight arcade tracks, which are found by a single index. Only the
// used surface entries are looked at here.
TEST(StageTables, EveryArcadeTrack) {
  struct Row {
    int track;
    const char *name, *length, *surfaces;
  } rows[] = {
      {0, "Berceto", "1.7", "0:100"},
      {1, "Lysvik", "2.3", "2:100"},
      {2, "Tomaros", "2.0", "1:100"},
      {3, "Cables", "2.3", "1:100"},
      {4, "Ivalo", "2.1", "1:100"},
      {5, "Zonza", "2.6", "0:100"},
      {6, "Lokichokio", "2.8", "1:100"},
      {7, "Redmire", "3.2", "4:60 0:40"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.track);
    const StageInfo* info = ArcadeTrackInfo_Get(r.track);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(ArcadeTrackInfo_GetName(r.track), r.name);
    EXPECT_EQ(Length(info), r.length);
    const StageSurface* surfaces = nullptr;
    const int count = ArcadeTrackInfo_GetSurfaces(&surfaces, r.track);
    EXPECT_EQ(Surfaces(surfaces, count), r.surfaces);
  }
}

// Indexes past the tables are refused, never read.
TEST(StageTables, IndexesOutsideAreRefused) {
  // Each index is tried just past its limits while the other is valid. The pair 0, 11 matters
  // most: in a flat table of eleven stages a rally it would land on row 11, the first stage of
  // rally 1, so the stage must be checked by itself and not only the combined index.
  const int stages[][2] = {{-1, 0}, {8, 0}, {0, -1}, {0, 11}, {7, 11}, {3, 200}, {-100, -100}};
  for (const auto& s : stages) {
    SCOPED_TRACE(std::to_string(s[0]) + "/" + std::to_string(s[1]));
    EXPECT_EQ(StageInfo_Get(s[0], s[1]), nullptr);
    EXPECT_EQ(StageInfo_GetName(s[0], s[1]), nullptr);
    // Starts from a real array so that the null seen afterwards can only have been written by the
    // refused call.
    const StageSurface* out = ArcadeTrackInfo_Get(0)->surfaces;
    EXPECT_EQ(StageInfo_GetSurfaces(&out, s[0], s[1]), 0);
    EXPECT_EQ(out, nullptr);
  }
  for (int track : {-1, 8, 1000}) {
    EXPECT_EQ(ArcadeTrackInfo_Get(track), nullptr);
    EXPECT_EQ(ArcadeTrackInfo_GetName(track), nullptr);
    // A refused track must also cope with a null out pointer and still return 0.
    EXPECT_EQ(ArcadeTrackInfo_GetSurfaces(nullptr, track), 0);
  }
}

// Each record other modules reach is the one of its name; the carousels are records 4
// and 2.
TEST(MenuRecords, GettersReturnTheirNamedRecords) {
  // Pairs each getter with the name its record must carry, so two getters that were swapped, or
  // one that returns a neighbouring record, show up by name.
  const struct {
    Menu* (*get)();
    const char* name;
  } rows[] = {
      {FrontEnd_GetChampionshipPlayersMenu, "ChampionshipPlayersMenu"},
      {FrontEnd_GetRallyPlayersMenu, "RallyPlayersMenu"},
      {FrontEnd_GetStagePlayersMenu, "StagePlayersMenu"},
      {FrontEnd_GetTimeTrialPlayersMenu, "TimeTrialPlayersMenu"},
      {FrontEnd_GetKnockoutPlayersMenu, "KnockoutPlayersMenu"},
      {FrontEnd_GetChampionshipTurnsMenu, "ChampionshipTurnsMenu"},
      {FrontEnd_GetRallyTurnsMenu, "RallyTurnsMenu"},
      {FrontEnd_GetStageTurnsMenu, "StageTurnsMenu"},
      {FrontEnd_GetProfileLoadMenu, "ProfileLoadMenu"},
      {FrontEnd_GetDriverCodeMenu, "DriverCodeMenu"},
      {FrontEnd_GetDriverNameMenu, "DriverNameMenu"},
      {FrontEnd_GetCarSelectMenu, "CarSelectMenu"},
      {FrontEnd_GetTransmissionMenu, "TransmissionMenu"},
      {FrontEnd_GetRallySelectMenu, "RallySelectMenu"},
      {FrontEnd_GetStageSelectMenu, "StageSelectMenu"},
      {FrontEnd_GetKnockoutSetupMenu, "KnockoutSetupMenu"},
      {FrontEnd_GetKnockoutCarMenu, "KnockoutCarMenu"},
      {FrontEnd_GetNetConnectionMenu, "NetConnectionMenu"},
      {FrontEnd_GetArcadeChampionshipDifficultyMenu, "ArcadeChampionshipDifficultyMenu"},
      {FrontEnd_GetArcadeChampionshipCarMenu, "ArcadeChampionshipCarMenu"},
      {FrontEnd_GetArcadeSeriesMenu, "ArcadeSeriesMenu"},
      {FrontEnd_GetArcadeRaceDifficultyMenu, "ArcadeRaceDifficultyMenu"},
      {FrontEnd_GetArcadeRaceCarMenu, "ArcadeRaceCarMenu"},
      {FrontEnd_GetArcadeTrackMenu, "ArcadeTrackMenu"},
      {FrontEnd_GetArcadeRaceOptionsMenu, "ArcadeRaceOptionsMenu"},
      {FrontEnd_GetArcadeDuelOptionsMenu, "ArcadeDuelOptionsMenu"},
      {FrontEnd_GetArcadeTimeTrialCarMenu, "ArcadeTimeTrialCarMenu"},
      {FrontEnd_GetArcadeTimeTrialTrackMenu, "ArcadeTimeTrialTrackMenu"},
      {FrontEnd_GetControllerBindingsMenu, "ControllerBindingsMenu"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_NE(r.get(), nullptr);
    EXPECT_STREQ(FrontEnd_GetMenuName(r.get()), r.name);
  }
  // Compared by address within the carousel array, so reordering that array fails here even when
  // the carousels' contents are unchanged.
  EXPECT_EQ(FrontEnd_GetPlayersCarousel(), FrontEnd_GetCarousels() + 4);
  EXPECT_EQ(FrontEnd_GetCarCarousel(), FrontEnd_GetCarousels() + 2);
}

// The menus, game info, session and navigator are globals that the tests share. The fixture puts
// them in a known state before each test, and the helpers set the progress and play the part of
// the navigator.
class StageSelectTest : public ::testing::Test {
 protected:
  // The game info is copied before anything changes it, then the globals are reset and the three
  // menus built. Resetting the navigator matters to tests that expect no menu to be pending at
  // their start.
  void SetUp() override {
    savedInfo_ = gsGameInfo;
    GameInfo_Reset();
    gsSessionSettings = SessionSettings{};
    Session_SetFixedWeather(0, 0);
    RallySelectMenu_Build();
    StageSelectMenu_Build();
    StageWeatherMenu_Build();
    Menu_ResetNavigator();
  }
  // Only the game info gets its earlier contents back; the session settings, fixed weather and
  // navigator go to their defaults, and the sounds are switched on.
  void TearDown() override {
    gsGameInfo = savedInfo_;
    gsSessionSettings = SessionSettings{};
    Session_SetFixedWeather(0, 0);
    Menu_ResetNavigator();
    Menu_EnableSounds(1);
  }
  // The rallies-opened counters of the three difficulties, the championship flag and
  // the three challenge masks.
  static void Progress(int c0, int c1, int c2, bool champion = false, uint32_t masks = 0) {
    // Each counter has four bits, starting at bits 8, 12 and 16, with the champion flag in bit 0.
    // Counters 6, 3 and 1 give 0x13600, or 0x13601 for a champion. Nothing is masked, so a counter
    // above 15 would spill into the next one. The whole word is replaced, not merged.
    uint32_t* words = GameInfo_GetChampProgress();
    words[0] = static_cast<uint32_t>(c0) << 8 | static_cast<uint32_t>(c1) << 12 | static_cast<uint32_t>(c2) << 16 |
               (champion ? 1u : 0u);
    // The cases below place the three masks at bits 0, 5 and 10, one for each difficulty.
    words[1] = masks;
  }
  static void AllOpenCheat(bool on) {
    // The cheat can only be toggled, so its present state is compared first; asking for the state
    // it already has must not flip it.
    if (GameInfo_IsCheatOn(13) != (on ? 1 : 0)) GameInfo_ToggleCheat(13);
  }
  // Confirms the item under the menu's cursor as the navigator would.
  static void Confirm(Menu* menu) {
    // Calls the item's callback directly and does not look at the selectable flag, so a test can
    // confirm a closed item too. The fatal check returns from this helper only, not from the test
    // that called it.
    MenuItem& item = menu->items[menu->cursor];
    ASSERT_NE(item.callback, nullptr);
    item.callback(menu, &item);
  }
  GameInfo savedInfo_;
};

// Gives one character for each item, leftmost the first, so a whole menu's open and closed items
// compare as one string.
std::string Selectable(const Menu* menu) {
  std::string s;
  // The & binds tighter than the ?:, so the flag test is the condition and the chosen character is
  // what gets appended.
  for (int k = 0; k < menu->itemCount; ++k) s += menu->items[k].flags & kMenuItemSelectable ? '1' : '0';
  return s;
}

// A rally game opens as many rallies as the counter of the stored difficulty: counters 6, 3, 1 at
// difficulty 1 open three. The other modes take the largest counter but never fewer than four: 2,
// 6, 1 opens six, while 1, 1, 1 still opens four.
TEST_F(StageSelectTest, RalliesOpenByModeAndProgress) {
  struct Case {
    int mode, difficulty, c0, c1, c2;
    bool cheat;
    const char* open;
  } cases[] = {
      {1, 0, 1, 1, 1, false, "10000000"},  // a new profile's rally game
      {2, 0, 1, 1, 1, false, "11110000"},  // single stage and time trial: four always
      {3, 0, 1, 1, 1, false, "11110000"},
      {1, 1, 6, 3, 1, false, "11100000"},  // rally mode counts the stored difficulty only
      {1, 2, 6, 3, 8, false, "11111111"},
      {2, 1, 2, 6, 1, false, "11111100"},  // the others take the best of the three
      {3, 0, 1, 1, 5, false, "11111000"},
      {1, 0, 1, 1, 1, true, "11111111"},
      {2, 0, 1, 1, 1, true, "11111111"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("mode ") + std::to_string(c.mode) + ", difficulty " + std::to_string(c.difficulty));
    // Mode, difficulty, progress and cheat must all be set before the rallies are opened. Every
    // case sets the cheat on or off, so it cannot leak from the case before.
    GameInfo_SetGameMode(c.mode);
    GameInfo_SetDifficulty(c.difficulty);
    Progress(c.c0, c.c1, c.c2);
    AllOpenCheat(c.cheat);
    FrontEnd_OpenRallies();
    EXPECT_EQ(Selectable(FrontEnd_GetRallySelectMenu()), c.open);
  }
}

TEST_F(StageSelectTest, CursorsGoToTheRememberedRallyAndStage) {
  Progress(1, 1, 1);
  GameInfo_SetGameMode(2);
  // The remembered pair is rally 3, stage 7. It is not set again below, so the second opening
  // meets the same memory in a mode where only the first rally is open.
  GameInfo_SetLastSelection(3, 7);
  FrontEnd_OpenRallies();
  EXPECT_EQ(FrontEnd_GetRallySelectMenu()->cursor, 3);
  EXPECT_EQ(FrontEnd_GetStageSelectMenu()->cursor, 7);
  // Sweden is closed in a new profile's rally game: the first rally instead.
  GameInfo_SetGameMode(1);
  FrontEnd_OpenRallies();
  EXPECT_EQ(FrontEnd_GetRallySelectMenu()->cursor, 0);
}

// A rally's further stages need a counter above its index, so Greece, index 1, needs 2. In these
// cases they open in steps of four, eight and ten stages; a single stage game is held to the step
// of its difficulty, and the last step also needs the champion flag. The first stage is open
// throughout.
TEST_F(StageSelectTest, StagesOpenByProgressModeAndChallenges) {
  // '1' open, '0' closed, 'x' a stage the rally lacks.
  struct Case {
    // Rally and progress are independent inputs, and the masks are the raw second progress word.
    // The open string has eleven characters even for a rally with ten stages.
    int mode, difficulty, rally, c0, c1, c2;
    bool champion;
    uint32_t masks;
    bool cheat;
    const char* open;
  } cases[] = {
      {2, 0, 0, 1, 1, 1, false, 0, false, "1111000000x"},  // single stage narrows by difficulty
      {2, 1, 0, 1, 1, 1, false, 0, false, "1111111100x"},
      {3, 0, 0, 1, 1, 1, false, 0, false, "1111111100x"},  // time trial does not
      {2, 0, 1, 1, 1, 1, false, 0, false, "10000000000"},  // Greece: the counters are not above 1
      {3, 0, 1, 2, 0, 0, false, 0, false, "11110000000"},
      {3, 0, 1, 2, 2, 2, false, 0, false, "11111111000"},
      {3, 0, 1, 2, 2, 2, true, 0, false, "11111111110"},
      {2, 2, 1, 2, 2, 2, true, 0, false, "11111111110"},
      {2, 1, 1, 2, 2, 2, true, 0, false, "11111111000"},
      // The super-special stage of rally 2m + 1 opens with bit m of any difficulty's mask.
      {3, 0, 3, 1, 1, 1, false, 1u << (10 + 1), false, "10000000001"},
      {3, 0, 7, 1, 1, 1, false, 1u << 3, false, "10000000001"},
      {3, 0, 5, 1, 1, 1, false, 1u << 3 | 1u << 5, false, "10000000000"},
      {3, 0, 1, 1, 1, 1, false, 1u << 5, false, "10000000001"},
      {2, 0, 2, 1, 1, 1, false, 0, true, "1111111111x"},
      {2, 0, 7, 1, 1, 1, false, 0, true, "11111111111"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("mode ") + std::to_string(c.mode) + ", rally " + std::to_string(c.rally) + ", expected " +
                 c.open);
    GameInfo_SetGameMode(c.mode);
    GameInfo_SetDifficulty(c.difficulty);
    Progress(c.c0, c.c1, c.c2, c.champion, c.masks);
    AllOpenCheat(c.cheat);
    // Fills the shared table of open stages from the mode, difficulty, progress and cheat, so it
    // has to come after all of them.
    FrontEnd_ComputeStageOpen(c.rally);
    std::string open;
    for (int s = 0; s < 11; ++s) {
      // The table holds 1 for open and 255 for a stage the rally lacks; any other value is read as
      // closed. The cheat must leave 255 alone, as the case for rally 2 shows with its final x.
      const uint8_t v = FrontEnd_GetStageOpen()[s];
      open += v == 1 ? '1' : v == 255 ? 'x' : '0';
    }
    EXPECT_EQ(open, c.open);
  }
}

TEST_F(StageSelectTest, RallyConfirmLeadsToTheStagesOrTheStart) {
  // A counter of 8 opens all eight rallies even in a rally game, so progress plays no part in
  // where the confirm leads.
  Progress(8, 8, 8);
  Menu* rallies = FrontEnd_GetRallySelectMenu();
  Menu* stages = FrontEnd_GetStageSelectMenu();
  // A rally game starts the rally from its first stage.
  GameInfo_SetGameMode(1);
  // Starts from a stage other than 0, so that the 0 expected below proves the confirm wrote it.
  Session_SetStage(6);
  Menu_SetCursor(rallies, 2);
  Confirm(rallies);
  EXPECT_EQ(Menu_GetPending(), FrontEnd_GetStartRaceMenu());
  EXPECT_EQ(Session_GetRally(), 2);
  EXPECT_EQ(Session_GetStage(), 0);
  // Ten stages for an even rally, eleven for an odd one; the cursor stays on the menu.
  GameInfo_SetGameMode(3);
  // Index 10 exists only in an eleven-stage rally. Rally 5 is odd and keeps the cursor there;
  // rally 4 then cuts the menu to ten items, and the cursor must be pulled back to 9 or it would
  // point past the end.
  Menu_SetCursor(stages, 10);
  Menu_SetCursor(rallies, 5);
  Confirm(rallies);
  EXPECT_EQ(Menu_GetPending(), stages);
  EXPECT_EQ(stages->itemCount, 11);
  EXPECT_EQ(stages->cursor, 10);
  Menu_SetCursor(rallies, 4);
  Confirm(rallies);
  EXPECT_EQ(stages->itemCount, 10);
  EXPECT_EQ(stages->cursor, 9);
  EXPECT_EQ(Session_GetRally(), 4);
}

TEST_F(StageSelectTest, StageConfirmLeadsToTheWeatherOrTheStart) {
  Progress(1, 1, 1);
  Menu* stages = FrontEnd_GetStageSelectMenu();
  Session_SetRally(0);
  // A closed stage is stored but goes nowhere.
  GameInfo_SetGameMode(2);
  GameInfo_SetDifficulty(0);
  // At difficulty 0 a single stage game opens stages 0 to 3 of this rally, so stage 6 below is
  // closed and stage 1 is open.
  FrontEnd_ComputeStageOpen(0);
  Menu_SetCursor(stages, 6);
  Confirm(stages);
  EXPECT_EQ(Session_GetStage(), 6);
  // Nothing has been confirmed successfully since the fixture's reset, so a null here shows that
  // the closed stage queued no menu.
  EXPECT_EQ(Menu_GetPending(), nullptr);
  Menu_SetCursor(stages, 1);
  Confirm(stages);
  EXPECT_EQ(Menu_GetPending(), FrontEnd_GetStageWeatherMenu());
  // A time trial has no weather choice.
  Menu_ResetNavigator();
  GameInfo_SetGameMode(3);
  // The cursor is still on stage 1, and the table of open stages is the one computed for the
  // single stage game.
  Confirm(stages);
  EXPECT_EQ(Menu_GetPending(), FrontEnd_GetStartRaceMenu());
}

// The menu begins with an item of text 342 and id -1, followed by one item for each weather kind
// with text 343 plus the kind and the kind as its id. Rally 3 has kinds 0, 6 and 8, so its texts
// are 342, 343, 349, 351 and its ids -1, 0, 6, 8.
TEST_F(StageSelectTest, WeatherMenuOfEachRally) {
  struct Case {
    int rally;
    std::vector<int> kinds;
  } cases[] = {
      {0, {0, 2, 3}}, {1, {0, 1}}, {2, {0, 2, 4}}, {3, {0, 6, 8}},
      {4, {0, 2, 4}}, {5, {0, 2, 4}}, {6, {0, 3, 5}}, {7, {1, 3, 5}},
  };
  // One menu record is refilled for every rally, so its item count must follow the rally: four
  // items for rally 0, then three for rally 1.
  Menu* weather = FrontEnd_GetStageWeatherMenu();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rally);
    GameInfo_SetGameMode(2);
    Session_SetRally(c.rally);
    Session_SetStage(0);
    // Building the menu also makes it the pending one, so no separate confirm is needed.
    Session_BuildWeatherMenu(FrontEnd_GetStageSelectMenu(), nullptr, 1);
    EXPECT_EQ(Menu_GetPending(), weather);
    std::vector<int> texts, ids;
    for (int i = 0; i < weather->itemCount; ++i) {
      texts.push_back(weather->items[i].textId);
      ids.push_back(weather->items[i].itemId);
    }
    std::vector<int> expectedTexts{342}, expectedIds{-1};
    for (int k : c.kinds) {
      expectedTexts.push_back(343 + k);
      expectedIds.push_back(k);
    }
    EXPECT_EQ(texts, expectedTexts);
    EXPECT_EQ(ids, expectedIds);
  }
}

TEST_F(StageSelectTest, WeatherChoiceFixesTheKindOrLeavesTheRallysOwn) {
  Menu* weather = FrontEnd_GetStageWeatherMenu();
  GameInfo_SetGameMode(2);
  Session_SetRally(3);
  Session_SetStage(0);
  Session_BuildWeatherMenu(FrontEnd_GetStageSelectMenu(), nullptr, 0);
  // The enter callback is run by hand because no navigator shows the menu here; the items are
  // checked as selectable after it.
  weather->enter(weather, 0);
  EXPECT_EQ(Selectable(weather), "1111") << "every item can be chosen once shown";
  // Rally 3's items have ids -1, 0, 6 and 8, so the item at index 2 fixes kind 6.
  Menu_SetCursor(weather, 2);
  Confirm(weather);
  EXPECT_TRUE(Session_IsWeatherFixed());
  EXPECT_EQ(Session_GetFixedWeatherKind(), 6);
  EXPECT_EQ(Menu_GetPending(), FrontEnd_GetStartRaceMenu());
  // The first item has id -1, which is no weather kind: choosing it must release the kind fixed
  // just above.
  Menu_SetCursor(weather, 0);
  Confirm(weather);
  EXPECT_FALSE(Session_IsWeatherFixed());
}

// What the stage screen writes, in order (positions are checked by the program's pictures).
struct DrawnText {
  std::string text;
};
// The observer takes a plain function without a context argument, so the texts are gathered in a
// global. It keeps growing until cleared, which a test must do before each display.
std::vector<DrawnText> gaDrawn;
// Copies the characters, so an entry stays valid whatever the drawing code does with its buffer
// afterwards.
void SeeText(int, const char* text, int, int, uint32_t, int) { gaDrawn.push_back({text}); }

// The format must hold exactly two %s, first for the game text of that id and then for the value.
// Passing an empty value gives just the label part, which the panel search below uses as a prefix.
std::string Texted(int id, const char* format, const char* value) {
  char line[160];
  std::snprintf(line, sizeof line, format, Text_Get(id), value);
  return line;
}

// Draws the real stage screen with an observer attached and compares the texts in drawing order,
// first for a stage with a record and a player's best, then for one where the player has none.
TEST_F(StageSelectTest, StagePanelShowsTheStageRecordAndStoredPlayersBests) {
  GameInfo_SetGameMode(2);
  GameInfo_SetPlayerCount(2);
  // Player 1 keeps a profile with a best on the stage; player 2's profile is not kept.
  Profile_ResetAll();
  // The loop index serves as player, profile and flag: player 0 gets profile 0 and keeps it,
  // player 1 gets profile 1 marked temporary. TMP must therefore not appear in the panel.
  for (int n = 0; n < 2; ++n) {
    PlayerSlot_AssignProfile(n, n);
    Profile_ResetForSlot(n);
    PlayerSlot_SetName(n, n ? "TMP" : "ANN");
    PlayerSlot_SetTemporary(n, n);
  }
  // Times are in hundredths of a second: 6543 is 65.43 seconds, shown as 01:05.43.
  PlayerSlot_GetProfile(0)->records.stage[5][5] = {0x80, 6543};  // 1:05.43
  // The record table is flat with eleven stages to a rally, so rally 5, stage 5 is entry 60.
  RecordStageEntry& record = GameInfo_GetRecordTable()->stageBest[5 * 11 + 5];
  // Four bytes take in the terminating zero after the three letters.
  std::memcpy(record.name, "ZEP", 4);
  // The time sits from bit 7 upwards: 12345 hundredths are 123.45 seconds, shown as 02:03.45. The
  // seven low bits are all set, so a reader that failed to shift them out would show a different
  // time.
  record.word = 12345u << 7 | 0x7Fu;  // 2:03.45 beside other bits
  Session_SetRally(5);
  Menu* stages = FrontEnd_GetStageSelectMenu();
  Menu_SetCursor(stages, 5);
  const FrontEndDrawObserver observer{SeeText, nullptr};
  gaDrawn.clear();
  // The observer is a local, so it is attached only around the display call and detached straight
  // after.
  FrontEnd_SetDrawObserver(&observer);
  stages->display(stages);
  FrontEnd_SetDrawObserver(nullptr);
  char surface[2][64];
  // Holta's surfaces are 4:40, 1:30 and 0:30. The text ids are 398 plus the kind, 402 for kind 4
  // and 399 for kind 1, and the third surface is left out.
  std::snprintf(surface[0], sizeof surface[0], "40%% %s", Text_Get(402));
  std::snprintf(surface[1], sizeof surface[1], "30%% %s", Text_Get(399));
  // Kenya's sixth stage, Holta: 5.3 km over three surfaces, of which two are listed; the
  // players' lines go upwards and their heading above them.
  const std::vector<std::string> expected{
      Texted(395, "%s: %s", "Holta"), Texted(396, "%s: %s", "5.3km"), Texted(397, "%s: %s", ""),
      surface[0], surface[1], Text_Get(403), "ZEP", "02:03.45", "ANN", "01:05.43", Text_Get(404),
  };
  // Skips what the screen draws before the panel: collecting begins at the first text that starts
  // with the stage label and stays on from there. It captures by reference, so the second call
  // reads the texts of the second display.
  auto panel = [&] {
    std::vector<std::string> texts;
    bool in = false;
    for (const DrawnText& d : gaDrawn) {
      in |= d.text.rfind(Texted(395, "%s: %s", ""), 0) == 0;
      if (in) texts.push_back(d.text);
    }
    // The guard is needed because pop_back on an empty vector is undefined, and the vector is
    // empty when the stage label was never drawn.
    if (!texts.empty()) texts.pop_back();  // the prompt closes the screen
    return texts;
  };
  EXPECT_EQ(panel(), expected);
  // A whole length prints its tenth; a player without a best gets dashes.
  Session_SetRally(0);
  Menu_SetCursor(stages, 0);
  gaDrawn.clear();
  FrontEnd_SetDrawObserver(&observer);
  stages->display(stages);
  FrontEnd_SetDrawObserver(nullptr);
  const std::vector<std::string> finland = panel();
  // Mikkeli also lists two surfaces, so the panel again has eleven texts and the positions match.
  // Index 9 is the time after the name ANN. The check is fatal because a shorter list would be
  // indexed past its end.
  ASSERT_EQ(finland.size(), expected.size());
  EXPECT_EQ(finland[1], Texted(396, "%s: %s", "5.0km"));
  EXPECT_EQ(finland[9], "--:--.--");
  // The fixture's TearDown does not reset the profiles, so the names and the best time are cleared
  // here.
  Profile_ResetAll();
}

}  // namespace
