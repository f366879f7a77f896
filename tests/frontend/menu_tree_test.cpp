// The front end's menu records: built in their fixed order, each with its title, parent,
// keys and links as the tree lays them out.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/gameinfo.h"
#include "frontend/frontend.h"
#include "input/input.h"
#include "ui/menu.h"

namespace {

// One item that leads to another menu: the text id it must carry and the name of the menu it must
// open. The test fills the same type from the live menu, so expected and built links are compared
// field by field.
struct Link {
  int text;
  const char* target;  // "back" for a back item
};

// What one menu must look like after the build. The number counts from 1 and must equal the row's
// place in the table plus one, so a menu added in the middle means renumbering the rows after it.
// An empty link list claims only that the menu has no back or submenu item; items of other kinds
// are not compared.
struct Row {
  int number;
  const char* name;
  int title;
  const char* parent;  // null: none
  bool vertical;
  std::vector<Link> links;
};

// Both ends are included: Range(208, 210, x) gives three links with the texts 208, 209 and 210,
// all leading to x. A first above last gives an empty list.
std::vector<Link> Range(int first, int last, const char* target) {
  std::vector<Link> links;
  for (int t = first; t <= last; ++t) links.push_back({t, target});
  return links;
}

// The tree in build order, after a first run (the language menu under the options).
const std::vector<Row>& Tree() {
  // Built on the first call and shared by reference afterwards. Position matters, since row i is
  // compared with the i-th name in the build order. Parents and targets are plain names, so a row
  // may refer to one further down, as row 1 does with row 66.
  static const std::vector<Row> rows = {
      {1, "MainMenu", 0, "QuitMenu", false,
       {{79, "ProfilesMenu"}, {80, "RallyModeMenu"}, {81, "ArcadeModeMenu"}, {82, "PlayerSetupMenu"},
        {83, "OptionsMenu"}, {84, "CreditsMenu"}, {86, "QuitMenu"}}},
      {2, "WaitingRoomMenu", 1, "MainMenu", false, {{27, "back"}}},
      {3, "LanguageMenu", 1, "OptionsMenu", false,
       {{6, "OptionsMenu"}, {7, "OptionsMenu"}, {8, "OptionsMenu"}, {9, "OptionsMenu"}, {10, "OptionsMenu"}}},
      {4, "ProfilesMenu", 11, "MainMenu", true, {{258, "ProfileLoadMenu"}}},
      {5, "SpareProfileMenu", 26, "ProfilesMenu", true, {}},
      {6, "ProfileMenu", 89, "ProfilesMenu", true,
       {{90, "ProfileInfoMenu"}, {130, "ProfileRecordsMenu"}, {132, "ProfileProgressMenu"}}},
      {7, "ProfileInfoMenu", 90, "ProfileMenu", true, {}},
      {8, "ProfileProgressMenu", 132, "ProfileMenu", true, {}},
      {9, "RallyModeMenu", 88, "MainMenu", true,
       {{12, "ChampionshipMenu"}, {13, "RallyDifficultyMenu"}, {15, "StageDifficultyMenu"},
        {16, "TimeTrialPlayersMenu"}, {17, "KnockoutPlayersMenu"}}},
      {10, "ChampionshipMenu", 218, "RallyModeMenu", true,
       {{149, "ChampionshipDifficultyMenu"}, {138, "LoadGameMenu"}}},
      {11, "LoadGameMenu", 218, "ChampionshipMenu", false, {}},
      {12, "StartRaceMenu", 0, nullptr, true, {}},
      {13, "ArcadeModeMenu", 88, "MainMenu", true,
       {{12, "ArcadeChampionshipDifficultyMenu"}, {226, "ArcadeRacePlayersMenu"}}},
      {14, "ArcadeChampionshipPlayersMenu", 28, "ArcadeChampionshipDifficultyMenu", false, {}},
      {15, "ArcadeRacePlayersMenu", 28, "ArcadeModeMenu", false, {}},
      {16, "ArcadeChampionshipDifficultyMenu", 29, "ArcadeModeMenu", true, Range(208, 210, "PlayerSetupMenu")},
      {17, "ArcadeRaceDifficultyMenu", 29, "ArcadeModeMenu", true, Range(208, 210, "ArcadeTrackMenu")},
      {18, "ArcadeChampionshipCarMenu", 51, nullptr, false, Range(152, 173, "ArcadeChampionshipTransmissionMenu")},
      {19, "ArcadeChampionshipTransmissionMenu", 151, "ArcadeChampionshipCarMenu", true, {}},
      {20, "ArcadeRaceCarMenu", 51, nullptr, false, Range(152, 173, "ArcadeRaceTransmissionMenu")},
      {21, "ArcadeRaceTransmissionMenu", 151, "ArcadeRaceCarMenu", true, {}},
      {22, "ArcadeTimeTrialCarMenu", 51, nullptr, false, Range(152, 173, "ArcadeTimeTrialTransmissionMenu")},
      {23, "ArcadeTimeTrialTransmissionMenu", 151, "ArcadeTimeTrialCarMenu", true, {}},
      {24, "ArcadeSeriesMenu", 38, "ArcadeChampionshipTransmissionMenu", true, {}},
      {25, "ArcadeTrackMenu", 37, "ArcadeRaceDifficultyMenu", false, {}},
      {26, "ArcadeTimeTrialTrackMenu", 37, "ArcadeTimeTrialTransmissionMenu", false, {}},
      {27, "NetConnectionMenu", 60, "PlayerSetupMenu", false, {}},
      {28, "NetSessionsMenu", 53, "NetConnectionMenu", true, {{27, "back"}}},
      {29, "NetHostMenu", 61, "NetSessionsMenu", true, {{452, "NetLeaderboardMenu"}, {27, "back"}}},
      {30, "NetLobbyMenu", 62, "NetSessionsMenu", true, {{27, "back"}}},
      {31, "NetResultsMenu", -1, nullptr, true, {{-1, "NetLobbyMenu"}}},
      {32, "NetMode8SetupMenu", 19, "NetHostMenu", true, {{27, "back"}}},
      {33, "NetMode9SetupMenu", 19, "NetHostMenu", true, {{27, "back"}}},
      {34, "NetMode10SetupMenu", 19, "NetHostMenu", true, {{27, "back"}}},
      {35, "NetMode11SetupMenu", 19, "NetHostMenu", true, {{27, "back"}}},
      {36, "NetMode12SetupMenu", 19, "NetHostMenu", true, {{27, "back"}}},
      {37, "NetMessageMenu", -1, "MainMenu", false, {{-1, "back"}}},
      {38, "NetPasswordMenu", 19, "NetSessionsMenu", true, {}},
      {39, "NetLeaderboardMenu", 19, "NetHostMenu", true, {{27, "back"}}},
      {40, "OptionsMenu", 19, "MainMenu", true,
       {{20, "GraphicsMenu"}, {21, "SoundMenu"}, {22, "RecordsMenu"}, {24, "InputDeviceMenu"}, {25, "LanguageMenu"},
        {328, "BonusOptionsMenu"}, {103, "back"}}},
      {41, "GraphicsMenu", 20, "OptionsMenu", true, {{142, "AdvancedGraphicsMenu"}, {103, "OptionsMenu"}}},
      {42, "AdvancedGraphicsMenu", 142, "GraphicsMenu", true,
       {{-1, "RenderQualityMenu"}, {-1, "RenderDeviceMenu"}, {-1, "DisplayModeMenu"}, {428, "TextureOptionsMenu"},
        {-1, "VideoOptionsMenu"}, {103, "back"}}},
      {43, "VideoOptionsMenu", -1, "AdvancedGraphicsMenu", true, {{103, "back"}}},
      {44, "InputDeviceMenu", 24, "OptionsMenu", true, {{101, "InputBindingsMenu"}, {103, "back"}}},
      {45, "InputBindingsMenu", 101, "InputDeviceMenu", true, {{103, "back"}}},
      {46, "RenderQualityMenu", 433, "AdvancedGraphicsMenu", true, {}},
      {47, "TextureOptionsMenu", 436, "AdvancedGraphicsMenu", true, {{103, "back"}}},
      {48, "RenderDeviceMenu", 20, "AdvancedGraphicsMenu", true, {}},
      {49, "DisplayModeMenu", 20, "AdvancedGraphicsMenu", false, {}},
      {50, "SoundMenu", 21, "OptionsMenu", true, {{103, "OptionsMenu"}}},
      {51, "RecordsMenu", 22, "OptionsMenu", true,
       {{354, "ChampionshipRecordsMenu"}, {355, "RallyRecordsMenu"}, {356, "StageRecordsMenu"},
        {357, "ArcadeRecordsMenu"}, {358, "RallyBestMenu"}}},
      {52, "ChampionshipRecordsMenu", 354, "RecordsMenu", false, {}},
      {53, "RallyRecordsMenu", 355, "RecordsMenu", false, {}},
      {54, "StageRecordsMenu", 356, "RecordsMenu", false, {}},
      {55, "ArcadeRecordsMenu", 357, "RecordsMenu", false, {}},
      {56, "RallyBestMenu", 358, "RecordsMenu", false, {}},
      {57, "ProfileRecordsMenu", 22, "ProfileMenu", true,
       {{354, "ProfileChampionshipRecordsMenu"}, {355, "ProfileRallyRecordsMenu"}, {356, "ProfileStageRecordsMenu"},
        {357, "ProfileArcadeRecordsMenu"}, {358, "ProfileRallyBestMenu"}}},
      {58, "ProfileChampionshipRecordsMenu", 354, "ProfileRecordsMenu", false, {}},
      {59, "ProfileRallyRecordsMenu", 355, "ProfileRecordsMenu", false, {}},
      {60, "ProfileStageRecordsMenu", 356, "ProfileRecordsMenu", false, {}},
      {61, "ProfileArcadeRecordsMenu", 357, "ProfileRecordsMenu", false, {}},
      {62, "ProfileRallyBestMenu", 358, "ProfileRecordsMenu", false, {}},
      {63, "ControllerSelectMenu", 24, "OptionsMenu", true,
       {{-1, "ControllerSetupMenu"}, {-1, "ControllerSetupMenu"}}},
      {64, "BonusOptionsMenu", 328, "OptionsMenu", true, {}},
      {65, "CreditsMenu", 52, "MainMenu", false, {}},
      {66, "QuitMenu", 3, "MainMenu", true, {{5, "ExitMenu"}, {4, "back"}}},
      {67, "ChampionshipPlayersMenu", 28, "ChampionshipDifficultyMenu", false, {}},
      {68, "RallyPlayersMenu", 28, "RallyDifficultyMenu", false, {}},
      {69, "StagePlayersMenu", 28, "StageDifficultyMenu", false, {}},
      {70, "TimeTrialPlayersMenu", 28, "RallyModeMenu", false, {}},
      {71, "KnockoutPlayersMenu", 64, "RallyModeMenu", false, {}},
      {72, "ChampionshipDifficultyMenu", 29, "ChampionshipMenu", true, Range(208, 210, "ChampionshipPlayersMenu")},
      {73, "RallyDifficultyMenu", 29, "RallyModeMenu", true, Range(208, 210, "RallyPlayersMenu")},
      {74, "StageDifficultyMenu", 29, "RallyModeMenu", true, Range(208, 210, "StagePlayersMenu")},
      {75, "ChampionshipTurnsMenu", 30, "ChampionshipPlayersMenu", true, Range(211, 212, "PlayerSetupMenu")},
      {76, "RallyTurnsMenu", 30, "RallyPlayersMenu", true, Range(211, 212, "PlayerSetupMenu")},
      {77, "StageTurnsMenu", 30, "StagePlayersMenu", true, Range(211, 212, "PlayerSetupMenu")},
      {78, "PlayerSetupMenu", 33, nullptr, true, {{258, "ProfileLoadMenu"}}},
      {79, "ProfileLoadMenu", 378, "PlayerSetupMenu", true, {{282, "back"}}},
      {80, "DriverCodeMenu", 34, nullptr, true, {}},
      {81, "DriverNameMenu", 140, "DriverCodeMenu", true, {}},
      {82, "ProfileDateMenu", 141, "DriverNameMenu", true, {}},
      {83, "CarSelectMenu", 51, nullptr, false, Range(152, 173, "TransmissionMenu")},
      {84, "TransmissionMenu", 151, "CarSelectMenu", true, {}},
      {85, "KnockoutCarMenu", 51, "PlayerSetupMenu", true, {}},
      {86, "RallySelectMenu", 36, nullptr, false, {}},
      {87, "StageSelectMenu", 37, "RallySelectMenu", false, {}},
      {88, "StageWeatherMenu", 341, "StageSelectMenu", true, {}},
      {89, "ArcadeRaceOptionsMenu", 423, "ArcadeTrackMenu", true, {}},
      {90, "ArcadeDuelOptionsMenu", 423, "ArcadeTrackMenu", true, {}},
      {91, "KnockoutLevelMenu", 65, "RallyModeMenu", true,
       {{66, "KnockoutSetupMenu"}, {208, "KnockoutSetupMenu"}, {209, "KnockoutSetupMenu"}, {210, "KnockoutSetupMenu"}}},
      {92, "KnockoutSetupMenu", 70, nullptr, true, {}},
      {93, "ExitMenu", -1, "MainMenu", false, {}},
  };
  return rows;
}

// The records of a numbered row: five for the rows that number a run of menus, the
// controller family counted as its select menu's one row.
std::vector<std::string> BuildOrderNames() {
  std::vector<std::string> names;
  for (int i = 0; i < FrontEnd_GetMenuCount(); ++i) {
    // Build rows count from 0 here, while the table's own numbers count from 1.
    const std::string name = FrontEnd_GetMenuName(FrontEnd_GetMenuByRow(i));
    // ControllerSelectMenu is not among the skipped names, so it stays and fills row 63. Leaving
    // these four in would make the list longer than the table and fail the size check before a
    // single row is compared.
    if (name == "ControllerBindingsMenu" || name == "BindingCaptureMenu" || name == "ControllerSetupMenu" ||
        name == "AxisCalibrationMenu")
      continue;
    names.push_back(name);
  }
  return names;
}

TEST(FrontEndMenuTree, EveryRowInBuildOrderWithItsParentAndLinks) {
  // The region has to be set before the build because it decides how many languages there are:
  // region 0 gives the language menu five items, which row 3 lists as texts 6 to 10.
  GameInfo_SetRegion(0);
  GameInfo_SetLanguage(0);
  // With 0 the language menu is not the first screen, which is why row 3 has OptionsMenu both as
  // its parent and as the target of its links.
  FrontEnd_BuildMenuTree(0);
  const std::vector<Row>& rows = Tree();
  // The fixed number guards the table itself: a row deleted together with its menu would still
  // leave the two lists equal in length.
  ASSERT_EQ(rows.size(), 93u);
  const std::vector<std::string> order = BuildOrderNames();
  // This check is fatal because the loop reads order with the table's index, and a shorter list
  // would be read past its end.
  ASSERT_EQ(order.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    // The same expectations run for each row, so the trace is what tells which menu a failure
    // belongs to.
    SCOPED_TRACE("row " + std::to_string(r.number) + " " + r.name);
    EXPECT_EQ(r.number, static_cast<int>(i) + 1);
    EXPECT_EQ(order[i], r.name) << "build order";
    const Menu* menu = FrontEnd_FindMenu(r.name);
    // Fatal as well, since the menu is dereferenced from here on.
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title, r.title);
    // The name of a missing parent is expected to be an empty string. EXPECT_STREQ treats null and
    // "" as different, so the table's null is turned into "" first.
    EXPECT_STREQ(FrontEnd_GetMenuName(menu->parent), r.parent ? r.parent : "");
    EXPECT_EQ(menu->vertical, r.vertical ? 1 : 0);
    EXPECT_NE(menu->inputFlags & kMenuInputWraps, 0) << "every menu wraps";
    // Each link in order among the menu's back and submenu items.
    std::vector<Link> links;
    // Items of other kinds are passed over but keep their place in the menu, so an item's index k
    // may be larger than the index of its link.
    for (int k = 0; k < menu->itemCount; ++k) {
      const MenuItem& item = menu->items[k];
      if (item.kind == kMenuItemBack) links.push_back({item.textId, "back"});
      if (item.kind == kMenuItemSubmenu) links.push_back({item.textId, FrontEnd_GetMenuName(item.submenu)});
    }
    // Equal lengths are needed before the loop below may index both lists with the same k.
    ASSERT_EQ(links.size(), r.links.size());
    for (size_t k = 0; k < links.size(); ++k) {
      EXPECT_EQ(links[k].text, r.links[k].text) << "link " << k;
      // The comparison is by text, not by pointer: one name comes from the table and the other
      // from the front end or the literal "back".
      EXPECT_STREQ(links[k].target, r.links[k].target) << "link " << k;
    }
  }
}

// On a first run the language menu has no parent and leads to the main menu; otherwise
// it is a page of the options. The regions with one language never show it first and
// leave it as built.
TEST(FrontEndMenuTree, LanguageMenuOnAFirstRun) {
  // One build and what must come of it: the region and first-run flag that go in, the name of the
  // first menu shown, and the number of items in the language menu.
  struct Case {
    int region, showLanguage;
    const char* first;
    int languages;
  } cases[] = {{0, 1, "LanguageMenu", 5}, {1, 1, "LanguageMenu", 3}, {2, 1, "MainMenu", 3},
               {3, 1, "MainMenu", 3},     {0, 0, "MainMenu", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE("region " + std::to_string(c.region) + " show " + std::to_string(c.showLanguage));
    // The region must be in place before the tree is built. With the same first-run flag, region 0
    // builds five language items and region 1 only three.
    GameInfo_SetRegion(c.region);
    FrontEnd_BuildMenuTree(c.showLanguage);
    // The flag is passed again here and has to match the one the tree was built with, as the first
    // menu and the language menu's links depend on it together.
    EXPECT_STREQ(FrontEnd_GetMenuName(FrontEnd_GetFirstMenu(c.showLanguage)), c.first);
    const Menu* language = FrontEnd_GetLanguageMenu();
    // Fatal, because items[0] is read below.
    ASSERT_EQ(language->itemCount, c.languages);
    // Of the five cases only the last, region 0 without a first run, gives true. Regions 2 and 3
    // expect no parent and links to the main menu even though MainMenu is their first screen.
    const bool optionsPage = !c.showLanguage && c.region < 2;
    EXPECT_STREQ(FrontEnd_GetMenuName(language->parent), optionsPage ? "OptionsMenu" : "");
    EXPECT_STREQ(FrontEnd_GetMenuName(language->items[0].submenu), optionsPage ? "OptionsMenu" : "MainMenu");
  }
  // The region is global state that outlives this test, so it goes back to 0 for whatever runs
  // next in the same process.
  GameInfo_SetRegion(0);
}

// The controller family is never shown, but building it makes the controller
// configurations afresh: in the build itself, except on a first run in regions 0 and 1,
// where the language menu's confirm builds it.
TEST(FrontEndMenuTree, BuildingTheControllerFamilyRebuildsTheConfigurations) {
  // The flag rebuilt says whether the build alone must restore the record. Where it is false, the
  // record must stay scribbled until the language menu is left.
  const struct {
    int region, showLanguage;
    bool rebuilt;
  } cases[] = {{0, 0, true}, {0, 1, false}, {1, 1, false}, {2, 1, true}, {3, 0, true}};
  // The first record (752 bytes) as a rebuild makes it, and scribbled over before each build.
  auto* first = reinterpret_cast<uint8_t*>(Input_GetControllerConfigs());
  Input_RebuildControllerConfigs();
  // A copy is needed because first points at the live record, which the loop overwrites. The
  // comparison relies on a rebuild giving the same bytes in each region tried below.
  std::vector<uint8_t> fresh(first, first + 752);
  // Compares the live record with the copy at the moment of the call, so it can be asked both
  // before and after the confirm.
  auto rebuilt = [&] { return std::memcmp(first, fresh.data(), fresh.size()) == 0; };
  for (const auto& c : cases) {
    SCOPED_TRACE("region " + std::to_string(c.region) + " show " + std::to_string(c.showLanguage));
    GameInfo_SetRegion(c.region);
    // Without the fill, a record left over from the previous case would already equal the copy and
    // a build that did nothing would look like a rebuild.
    std::memset(first, 0xAB, fresh.size());
    FrontEnd_BuildMenuTree(c.showLanguage);
    // For region 0 on a first run this expects false: the 0xAB bytes are still there, which shows
    // that the build left the record alone.
    EXPECT_EQ(rebuilt(), c.rebuilt);
    if (!c.rebuilt) {
      Menu_CallLeave(FrontEnd_GetLanguageMenu());  // the first run's confirm
      // Leaving the menu is the only step between the two checks, so the change from scribbled to
      // fresh must come from it.
      EXPECT_TRUE(rebuilt());
    }
  }
  GameInfo_SetRegion(0);
}

}  // namespace
