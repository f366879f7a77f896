// The screens after a stage as they are drawn and stepped: the blank panel at each
// switch, the long lists' slide and opening position, the points tables' ties, the
// chat line's filter and bounds, and every screen's queued texts and rectangles at both
// screen sizes against the reviewed layout.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../render/render_test_support.h"
#include "../support/support.h"
#include "core/gameinfo.h"
#include "core/knockout.h"
#include "core/leaderboard.h"
#include "core/session.h"
#include "fixtures/font_files.h"
#include "fixtures/fixtures.h"
#include "fixtures/race_files.h"
#include "gfx/device/device.h"
#include "host/clock.h"
#include "hud/dashboard_internal.h"
#include "hud/hud.h"
#include "hud/imports.h"
#include "hud/pause_internal.h"
#include "hud/post_screens_internal.h"
#include "hud/stage_menu_internal.h"
#include "input/input.h"
#include "race/race.h"
#include "render/render.h"
#include "ui/ui.h"

namespace {

uint32_t gnClockMs = 0;
uint32_t Ticks() { return gnClockMs; }
const TimeSource kClock{Ticks, nullptr, 0, nullptr};

void Collect(void* context, const char* line) { static_cast<std::vector<std::string>*>(context)->push_back(line); }

class PostScreens : public rendertest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Draw2D_InitSprites();
    Draw2D_InitTriangles();
    ASSERT_GE(Font_CreateTable(7), 0);
    fonts_ = fixtures::BuildBfl(fixtures::RaceFontEntries());
    fontArchive_ = Archive{fonts_.data(), static_cast<int32_t>(fonts_.size()), 1};
    const char* const names[3] = {"general\\hel_13pt", "general\\hel_20pt", "general\\hel_36pt"};
    for (int i = 0; i < 3; ++i) {
      Font_Load(names[i], &fontArchive_, i);
      ASSERT_TRUE(Font_IsLoaded(i)) << names[i];
    }
    texts_ = fixtures::BuildBfl(
        {{"genglish.txt", fixtures::BuildLanguageFile(fixtures::SampleRaceTexts("English"))}});
    savedTexts_ = *Text_GetArchive();
    *Text_GetArchive() = Archive{texts_.data(), static_cast<int32_t>(texts_.size()), 1};
    GameInfo_SetLanguage(0);
    ASSERT_EQ(Text_LoadRaceLanguage(), 1);
    arrow_.width = 300;
    arrow_.height = 40;
    badge_.width = 64;
    badge_.height = 32;
    gsPause.arrow = gsPause.dimArrow = &arrow_;
    gsPause.crtna = &badge_;
    savedImports_ = gsHudImports;
    Session_SetLocalRacerCount(1);
    GameInfo_SetPlayerCount(1);
    GameInfo_SetNetworkGame(0);
    // Each case starts from fresh standings and no chat: the screens draw both.
    Standings_ResetDriverPoints();
    Standings_ResetDriverTimes();
    Standings_ResetPlayers();
    Standings_ResortDrivers();
    Post_SetRecorder(Collect, &lines_);
    gnClockMs = 1000;
    Host_SetTimeSource(&kClock);
    Host_UpdateFrameTime();
  }
  void TearDown() override {
    Screen(640, 480);
    Host_SetTimeSource(nullptr);
    Post_SetRecorder(nullptr, nullptr);
    gsHudImports = savedImports_;
    gsPause.arrow = gsPause.dimArrow = nullptr;
    gsPause.crtna = nullptr;
    gsChat = ChatState{};
    gsPostScroll.up = gsPostScroll.down = gsPostScroll.offset = gsPostScroll.rowGap = 0;
    *Text_GetArchive() = savedTexts_;
    Font_FreeTable();
    GameInfo_SetGameMode(0);
    GameInfo_SetNetworkGame(0);
    GameInfo_SetPlayerCount(1);
    Session_SetStage(0);
    Session_SetRally(0);
    DeviceTest::TearDown();
  }
  static void Screen(int width, int height) {
    gpDisplaySettings->width = width;
    gpDisplaySettings->height = height;
  }
  std::vector<std::string> Draw(Menu* menu) {
    lines_.clear();
    Menu_CallDisplay(menu);
    return lines_;
  }
  static void Frame() {
    gnClockMs += 17;
    Host_UpdateFrameTime();
  }

  fixtures::Bytes fonts_, texts_;
  Archive fontArchive_{}, savedTexts_{};
  TextureSurface arrow_{}, badge_{};
  HudImports savedImports_{};
  std::vector<std::string> lines_;
};

bool PanelOnly(const std::vector<std::string>& lines) {
  return lines.size() == 1 && lines[0].rfind("rect (0,0 ", 0) == 0 && lines[0].find("7280aebf list 2") != std::string::npos;
}

// Each switch to a screen other than the caption shows the empty panel for two frames;
// the caption, drawn without a panel, shows at once.
TEST_F(PostScreens, EverySwitchShowsTwoBlankPanelFramesBeforeTheScreen) {
  GameInfo_SetGameMode(2);
  StageMenu_SetupPostStage(0);
  StageMenus& m = gsStageMenus;
  for (Menu* next : {&m.caption, &m.results, &m.standings, &m.end}) {
    SCOPED_TRACE(next == &m.caption ? "caption" : "screen");
    gsStageMenu.next = next;
    StageMenu_Input();
    ASSERT_EQ(gsStageMenu.current, next);
    const int blank = next == &m.caption ? 0 : 2;
    for (int frame = 0; frame < 3; ++frame) {
      lines_.clear();
      StageMenu_Draw();
      EXPECT_EQ(PanelOnly(lines_), frame < blank) << "frame " << frame;
      if (frame >= blank) {
        EXPECT_GT(lines_.size(), 1u);
      }
    }
  }
}

// Down slides the list up by one row pitch over seven steps and moves its position once;
// the ends of the list, and left and right, move nothing.
TEST_F(PostScreens, TheLongListsSlideOneRowInSevenSteps) {
  GameInfo_SetGameMode(2);
  StageMenu_SetupPostStage(0);
  Menu* list = &gsStageMenus.standings;
  list->items[0].optionIndex = 3;
  Menu_ResetNavigator();
  Menu_SetInputs(list, 1, 1, 1, 1);
  Menu_Navigate(list, StageMenu_ScrollInput(list, 0));
  const int pitch = 480 * 52 / 480;
  Frame();
  Menu_Navigate(list, StageMenu_ScrollInput(list, kMenuDown));
  EXPECT_EQ(list->items[0].optionIndex, 4);
  EXPECT_EQ(gsPostScroll.down, 1);
  std::vector<int> offsets{gsPostScroll.offset};
  for (int step = 0; step < 20 && (gsPostScroll.down || gsPostScroll.up); ++step) {
    Frame();
    Menu_Navigate(list, StageMenu_ScrollInput(list, 0));
    offsets.push_back(gsPostScroll.offset);
  }
  // Seven steps from the press, the last a whole row up; then the slide is over and
  // the rows stand at their places again.
  ASSERT_EQ(offsets.size(), 8u);
  EXPECT_EQ(offsets[0], 0);
  for (size_t i = 1; i + 1 < offsets.size(); ++i) EXPECT_GT(offsets[i], offsets[i - 1]) << i;
  EXPECT_EQ(offsets[6], pitch);
  EXPECT_EQ(offsets.back(), 0);
  EXPECT_EQ(gsPostScroll.down, 0);
  EXPECT_EQ(list->items[0].optionIndex, 4);

  const struct {
    int position;
    uint32_t press;
    int after;
    bool slides;
  } edges[] = {
      {10, kMenuDown, 10, false}, {0, kMenuUp, 0, false}, {5, kMenuLeft, 5, false}, {5, kMenuRight, 5, false},
      {5, kMenuUp, 4, true},
  };
  for (const auto& e : edges) {
    SCOPED_TRACE(e.position);
    list->items[0].optionIndex = static_cast<uint8_t>(e.position);
    Frame();
    Menu_Navigate(list, StageMenu_ScrollInput(list, e.press));
    EXPECT_EQ(list->items[0].optionIndex, e.after);
    EXPECT_EQ(gsPostScroll.up || gsPostScroll.down, e.slides);
    for (int step = 0; step < 12; ++step) {
      Frame();
      StageMenu_ScrollInput(list, 0);
    }
  }
}

// Where each list opens: the best-placed player on the last of the six rows, or the top
// when that player is in the first six; no championship points open the table at its end.
TEST_F(PostScreens, ListsOpenAroundTheBestPlacedPlayer) {
  GameInfo_SetGameMode(0);
  StageMenu_SetupPostStage(0);
  StageMenus& m = gsStageMenus;
  const int driver = Results_GetPlayerDriver(0);
  const int savedPoints = Standings_GetDriverPoints(driver);
  Standings_SetDriverPoints(driver, 0);
  m.championshipStandings.items[0].optionIndex = 0;
  StandingsListMenu_Enter(&m.championshipStandings, 0);
  EXPECT_EQ(m.championshipStandings.items[0].optionIndex, 10);
  Standings_SetDriverPoints(driver, savedPoints);
  // A player 12th on the rally's time (index 11) sees rows 7 to 12; one in the first six
  // leaves the list where it stands.
  const int pointsPlace = Standings_GetDriverPointsPlace(15), timePlace = Standings_GetDriverTimePlace(15);
  const struct {
    int place, from, expected;
  } rally[] = {{11, 0, 6}, {3, 2, 2}, {15, 0, 10}};
  for (const auto& r : rally) {
    Standings_SetDriverPlaces(15, pointsPlace, r.place);
    m.rallyStandings.items[0].optionIndex = static_cast<uint8_t>(r.from);
    StandingsListMenu_Enter(&m.rallyStandings, 0);
    EXPECT_EQ(m.rallyStandings.items[0].optionIndex, r.expected) << r.place;
  }
  Standings_SetDriverPlaces(15, pointsPlace, timePlace);
  const struct {
    int best, current, expected;
  } places[] = {{11, 0, 6}, {3, 2, 2}, {16, 0, 10}};
  for (const auto& p : places) EXPECT_EQ(StageMenu_ListPosition(p.best, p.current), p.expected) << p.best;

  // A network list has one position below seven rows, else one per row past five.
  const struct {
    int rows, count;
  } network[] = {{0, 1}, {6, 1}, {7, 2}, {8, 3}};
  for (const auto& n : network) {
    static int rows;
    rows = n.rows;
    gsHudImports.rosterResultCount = [] { return rows; };
    m.networkResults.items[0].optionIndex = 3;
    NetworkResultsListMenu_Enter(&m.networkResults, 0);
    EXPECT_EQ(m.networkResults.items[0].optionIndex, 0);
    EXPECT_EQ(m.networkResults.items[0].optionCount, n.count) << n.rows;
  }
}

// Places as the championship table shows them for points and wins per row (in order).
std::vector<std::string> Places(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.find(" 0x12 \"") != std::string::npos) out.push_back(l.substr(l.find('"') + 1, l.size() - l.find('"') - 2));
  return out;
}

// Equal points show the wins; equal wins as well share the place; no points never tie.
TEST_F(PostScreens, PointsTiesShowWinsAndShareThePlaceOnlyWithEqualWins) {
  GameInfo_SetGameMode(0);
  StageMenu_SetupPostStage(0);
  Menu* table = &gsStageMenus.championshipStandings;
  table->items[0].optionIndex = 0;
  int saved[16][2];
  for (int d = 0; d < 16; ++d) saved[d][0] = Standings_GetDriverPoints(d), saved[d][1] = Standings_GetDriverWins(d);
  const struct {
    const char* name;
    int points[6], wins[6];
    std::vector<std::string> places;
    int winTexts;
  } cases[] = {
      {"all apart", {50, 40, 30, 20, 10, 5}, {3, 2, 1, 0, 0, 0}, {"1", "2", "3", "4", "5", "6"}, 0},
      {"equal points and wins", {50, 40, 40, 20, 10, 5}, {3, 1, 1, 0, 0, 0}, {"1", "2", "=", "4", "5", "6"}, 2},
      {"equal points, wins apart", {50, 40, 40, 20, 10, 5}, {3, 2, 1, 0, 0, 0}, {"1", "2", "3", "4", "5", "6"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int d = 0; d < 16; ++d) {
      Standings_SetDriverPoints(d, 0);
      Standings_SetDriverWins(d, 0);
    }
    // Rows follow the table's own order by points: give the first six drivers by points
    // the case's values, highest first.
    for (int k = 0; k < 6; ++k) {
      Standings_SetDriverPoints(k, c.points[k]);
      Standings_SetDriverWins(k, c.wins[k]);
    }
    Standings_ResortDrivers();
    std::vector<std::string> lines = Draw(table);
    std::vector<std::string> places = Places(lines);
    ASSERT_EQ(places.size(), 6u);
    EXPECT_EQ(places, c.places);
    int winTexts = 0;
    for (const std::string& l : lines) winTexts += l.find(" 0x4 \"") != std::string::npos ? 1 : 0;
    EXPECT_EQ(winTexts, c.winTexts);
  }
  for (int d = 0; d < 16; ++d) Standings_SetDriverPoints(d, saved[d][0]), Standings_SetDriverWins(d, saved[d][1]);
  Standings_ResortDrivers();
}

// The heat screen names the stored winner: a tie goes to B and a caught car loses,
// whatever the times say. The replay caption names the driver of the followed car: the
// human of a one-human heat drives car 0, whichever side of the heat it holds.
TEST_F(PostScreens, TheHeatScreensFollowTheStoredWinnerAndTheHumansCar) {
  const KnockoutEntrant saved[2] = {*FrontEnd_GetKnockoutEntrant(0), *FrontEnd_GetKnockoutEntrant(1)};
  const KnockoutBracket savedBracket = *Bracket_GetBracket();
  GameInfo_SetGameMode(0);
  StageMenu_SetupPostStage(0);
  GameInfo_SetGameMode(4);
  std::strcpy(FrontEnd_GetKnockoutEntrant(0)->name, "ada");
  std::strcpy(FrontEnd_GetKnockoutEntrant(1)->name, "bob");
  Bracket_GetBracket()->control = 0;
  StageMenus& m = gsStageMenus;
  Menu_SetCallbacks(&m.knockoutHeat, nullptr, nullptr, KnockoutHeatMenu_Display, nullptr);
  ASSERT_EQ(Cam_GetTargetCar(0), 0);
  const struct {
    const char* name;
    uint32_t word;
    int32_t timeA, timeB;
    const char* heading;
    const char* line;  // null: not checked
    const char* caption;
  } cases[] = {
      {"human A faster", 0u | 4u << 5 | 1u << 11, 9000, 9500, "Well done", "ADA GOES ON", "ada"},
      {"equal times: the tie is human B's", 4u | 1u << 5 | 2u << 11, 9000, 9000, "Well done", "BOB GOES ON", "bob"},
      {"human A faster but caught", 0u | 4u << 5 | 2u << 11, 9000, 9500, "Out of the top ada", nullptr, "ada"},
      {"two humans, B won", 0u | 1u << 5 | 2u << 11, 9600, 9500, "Well done", "BOB GOES ON", "ada"},
  };
  const auto text = [](const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& l : lines)
      if (l.rfind(prefix, 0) == 0) return l.substr(l.find('"') + 1, l.size() - l.find('"') - 2);
    return std::string("(none)");
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KnockoutHeat heat{c.word, c.timeA, c.timeB};
    gsStageMenu.knockoutHeat = &heat;
    const std::vector<std::string> lines = Draw(&m.knockoutHeat);
    EXPECT_EQ(text(lines, "text 2 (30,242)"), c.heading);
    if (c.line) {
      EXPECT_EQ(text(lines, "text 0 (30,"), c.line);
    }
    EXPECT_EQ(text(Draw(&m.caption), "text 2 (192,67)"), c.caption);
  }
  gsStageMenu.knockoutHeat = nullptr;
  *Bracket_GetBracket() = savedBracket;
  *FrontEnd_GetKnockoutEntrant(0) = saved[0];
  *FrontEnd_GetKnockoutEntrant(1) = saved[1];
}

// Typing into the chat line: the allowed characters, what is dropped and where the line
// stops; Return sends it and empties it.
TEST_F(PostScreens, TheChatLineTakesOnlyItsCharactersUpToItsBounds) {
  const std::string allowed =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.,  !\"%&*()-=_+`/?\\:;[]{}'~";
  int count = 0;
  for (int c = 0; c < 256; ++c) count += Chat_IsAllowed(c) ? 1 : 0;
  EXPECT_EQ(count, 88);
  const struct {
    int32_t c;
    bool taken;
  } cases[] = {{'a', true}, {'Z', true}, {'7', true}, {'~', true}, {' ', true}, {'\\', true},
               {'#', false}, {'$', false}, {'\t', false}, {'<', false}, {'>', false}, {0xE9, false}, {0, false}};
  for (const auto& c : cases) {
    char line[256] = "";
    int32_t length = 0;
    EXPECT_EQ(Chat_Append(line, &length, c.c), c.taken) << c.c;
    EXPECT_EQ(length, c.taken ? 1 : 0);
  }
  for (char c : allowed) EXPECT_TRUE(Chat_IsAllowed(static_cast<unsigned char>(c))) << c;

  // The 256th character is refused even on a narrow line (the unloaded font measures 0).
  Font_UnloadGlyphs(0);
  char line[256] = "";
  int32_t length = 0;
  for (int i = 0; i < 300; ++i) Chat_Append(line, &length, 'i');
  EXPECT_EQ(length, 255);
  EXPECT_EQ(std::strlen(line), 255u);
}

TEST_F(PostScreens, AWideLineStopsAtItsWidthAndReturnSendsIt) {
  GameInfo_SetGameMode(9);
  GameInfo_SetNetworkGame(1);
  StageMenu_BuildNetworkEndMenu(0, nullptr);
  Menu* menu = &gsStageMenus.networkEnd;
  static std::vector<std::string> sent;
  sent.clear();
  gsHudImports.netSendChatLine = [](const char* text) { sent.emplace_back(text); };
  NetworkStageEndMenu_Update(menu);
  ASSERT_EQ(gsChat.active, 1) << "entering the menu starts typing";
  for (int i = 0; i < 200; ++i) {
    Input_PushChar('W');
    NetworkStageEndMenu_Update(menu);
  }
  EXPECT_LT(gsChat.length, 200);
  EXPECT_GE(Font_MeasureLine(0, gsChat.line), 330);
  char shorter[256];
  std::snprintf(shorter, sizeof shorter, "%.*s", gsChat.length - 1, gsChat.line);
  EXPECT_LT(Font_MeasureLine(0, shorter), 330) << "the last W was taken while the line was narrower";
  Input_PushChar(8);
  NetworkStageEndMenu_Update(menu);
  const int32_t typed = gsChat.length;
  Input_PushChar(13);
  NetworkStageEndMenu_Update(menu);
  EXPECT_EQ(gsChat.length, 0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(static_cast<int32_t>(sent[0].size()), typed);
  Input_PushChar(13);
  NetworkStageEndMenu_Update(menu);
  EXPECT_EQ(sent.size(), 1u) << "an empty line sends nothing";

  // Down leaves the line for the first entry and gives the menu its inputs back.
  gsChat.active = 1;
  Menu_SetCursor(menu, 1);
  NetworkStageEndMenu_Update(menu);
  EXPECT_EQ(gsChat.active, 0);
}

// What other machines send is drawn through the same bounds and filter as typed text.
TEST_F(PostScreens, RemoteTextsAreBoundedAndFilteredBeforeTheyAreDrawn) {
  static std::string remote;
  remote = "BOB > hi#there$" + std::string(2000, 'i');
  gsHudImports.netGetChatLine = [](int newest) -> const char* { return newest == 0 ? remote.c_str() : nullptr; };
  gsHudImports.rosterResultCount = [] { return 1; };
  gsHudImports.rosterResultName = [](int, int) -> const char* { return remote.c_str(); };
  GameInfo_SetGameMode(9);
  GameInfo_SetNetworkGame(1);
  StageMenu_SetupPostStage(0);
  for (Menu* menu : {&gsStageMenus.networkEnd, &gsStageMenus.networkResults}) {
    const std::vector<std::string> lines = Draw(menu);
    bool seen = false;
    for (const std::string& l : lines) {
      const size_t open = l.find("\"BOB");
      if (open == std::string::npos) continue;
      seen = true;
      const std::string text = l.substr(open + 1, l.size() - open - 2);
      EXPECT_LE(text.size(), 255u);
      EXPECT_EQ(text.find_first_of("#$"), std::string::npos) << text;
      EXPECT_EQ(text.rfind("BOB", 0), 0u);
      EXPECT_LT(Font_MeasureLine(0, text.c_str()), 330 + Font_MeasureLine(0, "i") + 1);
    }
    EXPECT_TRUE(seen);
  }
}

// The record column reads the record's ten splits only, whatever the stage's line count.
TEST(PostScreensSectors, TheRecordColumnStaysWithinTheTenSplits) {
  const struct {
    int finishIndex, sectors;
  } cases[] = {{-1, 1}, {0, 1}, {2, 2}, {9, 9}, {10, 9}, {40, 9}};
  for (const auto& c : cases) EXPECT_EQ(Post_SectorCount(c.finishIndex), c.sectors) << c.finishIndex;
}

TEST(DashGearLetter, AnIndexOutsideTheGearsReadsAsNeutral) {
  const struct {
    int32_t index;
    char letter;
  } cases[] = {{0, 'R'}, {1, 'N'}, {2, '1'}, {7, '6'}, {8, 'N'}, {-1, 'N'}, {1000, 'N'}};
  for (const auto& c : cases) EXPECT_EQ(Dash_GearLetter(c.index), c.letter) << c.index;
}

// The championship's end run, once its replay has played: the end screen stands without
// its entry's restart, the caption reveals itself once over it (nothing at first, all of
// it in the end), and calling again each frame starts nothing anew.
TEST_F(PostScreens, TheChampionshipEndMenuStandsAndRevealsItsCaptionOnce) {
  GameInfo_SetGameMode(0);
  Session_SetRally(8);
  Session_SetStage(11);
  ASSERT_TRUE(Session_IsChampionshipEnd());
  StageMenus& m = gsStageMenus;
  gsStageMenu.next = gsStageMenu.current = nullptr;
  gsStageMenu.endMenuShown = 0;
  StageMenu_StartEndMenu();
  EXPECT_EQ(gsStageMenu.next, &m.championshipEnd);
  StageMenu_Input();
  EXPECT_EQ(gsStageMenu.current, &m.championshipEnd);
  EXPECT_FALSE(Fade_IsActive(0)) << "the end screen's entry would restart at once";
  lines_.clear();
  StageMenu_DrawChampionshipEnd();
  EXPECT_TRUE(lines_.empty()) << "nothing of the caption before the reveal moves on";
  int32_t last = gsStageMenu.championshipEndReveal;
  int frames = 0;
  for (; frames < 1000 && gsStageMenu.championshipEndReveal < 65536; ++frames) {
    Frame();
    StageMenu_StartEndMenu();
    EXPECT_GE(gsStageMenu.championshipEndReveal, last);
    last = gsStageMenu.championshipEndReveal;
  }
  EXPECT_EQ(gsStageMenu.championshipEndReveal, 65536);
  EXPECT_GT(frames, 10) << "the reveal takes its time";
  for (int i = 0; i < 5; ++i) {
    Frame();
    StageMenu_StartEndMenu();
  }
  EXPECT_EQ(gsStageMenu.championshipEndReveal, 65536) << "the reveal runs once";
  EXPECT_EQ(gsStageMenu.next, &m.championshipEnd);
  lines_.clear();
  StageMenu_DrawChampionshipEnd();
  EXPECT_GE(lines_.size(), 3u) << "the title, its second part and the player's line";
  gsStageMenu.championshipEndReveal = 0;
  GameInfo_SetMenuInputMode(0);
}

// Every screen's texts and rectangles at 640 by 480 and 1024 by 768.
TEST_F(PostScreens, EveryScreenMatchesItsReviewedLayout) {
  for (const auto& size : {std::pair{640, 480}, std::pair{1024, 768}}) {
    Screen(size.first, size.second);
    std::string out;
    const auto dump = [&](const char* name, Menu* menu) {
      out += std::string("== ") + name + "\n";
      gsStageMenu.current = menu;
      for (const std::string& l : Draw(menu)) out += l + "\n";
    };
    StageMenus& m = gsStageMenus;
    Session_SetRally(2);
    Session_SetStage(5);
    GameInfo_SetGameMode(0);
    StageMenu_SetupPostStage(0);
    std::memcpy(gsStageMenu.recordHolder, "ada", 4);
    std::memcpy(gsStageMenu.newRecordHolder, "ada", 4);
    for (int i = 0; i < 10; ++i) gsStageMenu.recordSplits[i] = 1500 * i;
    dump("caption", &m.caption);
    dump("wait", &m.wait);
    dump("stage results", &m.results);
    dump("stage record", &m.record);
    dump("stage standings", &m.standings);
    dump("rally standings", &m.rallyStandings);
    dump("rally points", &m.rallyPoints);
    dump("rally summary", &m.rallySummary);
    dump("championship standings", &m.championshipStandings);
    dump("championship result", &m.championshipResult);
    // The championship end's caption once its reveal has run out.
    out += "== championship end\n";
    gsStageMenu.championshipEndReveal = 65536;
    lines_.clear();
    StageMenu_DrawChampionshipEnd();
    for (const std::string& l : lines_) out += l + "\n";
    gsStageMenu.championshipEndReveal = 0;
    dump("awards, none", &m.awards);
    if (PlayerAwards* a = Results_GetPlayerAwards(0)) {
      a->flags[0] = 0x80;     // an unlocked car
      a->unlockedItem = 3;
      a->flags[1] = 0x04 | 0x08;  // 0x400 and 0x800
    }
    dump("awards", &m.awards);
    Results_ClearAwards();
    dump("stage end", &m.end);
    dump("leave confirm", &m.leaveConfirm);
    GameInfo_SetGameMode(3);
    GameInfo_SetPlayerCount(2);
    Session_ResetTurnPlayer();
    Session_AdvanceTurnPlayer(0);
    gsStageMenu.turnTimes[0] = 12345;
    gsStageMenu.turnTimes[1] = 13000;
    gsStageMenu.turnOrder[0] = 1;
    gsStageMenu.turnOrder[1] = 0;
    dump("take-turns results", &m.takeTurnsResults);
    Session_ResetTurnPlayer();
    GameInfo_SetPlayerCount(1);
    GameInfo_SetGameMode(5);
    StageMenu_SetupPostStage(0);
    dump("challenge results", &m.results);
    dump("circuit results", &m.circuitResults);
    dump("circuit points", &m.circuitPoints);
    dump("arcade standings", &m.arcadeStandings);
    dump("arcade final", &m.arcadeFinal);
    GameInfo_SetGameMode(4);
    // Entrant 0, a human, beat the computer's entrant 1.
    const KnockoutEntrant savedEntrant = *FrontEnd_GetKnockoutEntrant(0);
    std::strcpy(FrontEnd_GetKnockoutEntrant(0)->name, "ada");
    KnockoutHeat heat{0u | 1u << 5 | 1u << 11, 9000, 9500};
    gsStageMenu.knockoutHeat = &heat;
    dump("knockout results", &m.results);
    Menu_SetCallbacks(&m.knockoutHeat, nullptr, nullptr, KnockoutHeatMenu_Display, nullptr);
    dump("knockout heat", &m.knockoutHeat);
    gsStageMenu.knockoutHeat = nullptr;
    *FrontEnd_GetKnockoutEntrant(0) = savedEntrant;
    GameInfo_SetGameMode(9);
    GameInfo_SetNetworkGame(1);
    static const char* const kNames[3] = {"ada", "bob", "cy"};
    gsHudImports.rosterResultCount = [] { return 3; };
    gsHudImports.rosterResultName = [](int row, int) -> const char* { return kNames[row % 3]; };
    gsHudImports.rosterResultTime = [](int row, int) -> int32_t { return 10000 + 250 * (row / 2); };
    gsHudImports.rosterResultPlace = [](int row, int) { return row / 2 * 2 + 1; };
    gsHudImports.rosterResultSlot = [](int row, int) { return row == 1 ? -2 : row; };
    gsHudImports.rosterLobbyCount = [] { return 3; };
    gsHudImports.rosterLobbyName = [](int row) -> const char* { return kNames[row % 3]; };
    gsHudImports.rosterLobbyStatus = [](int row) { return row + 1; };
    gsHudImports.rosterLobbyTime = [](int row) -> int32_t { return row == 2 ? -1 : 9000 + row; };
    StageMenu_SetupPostStage(0);
    dump("network stage results", &m.networkResults);
    dump("network overall", &m.networkOverall);
    dump("network rally standings", &m.networkRallyStandings);
    dump("network circuit results", &m.networkCircuitResults);
    dump("network lobby", &m.networkLobby);
    gsChat = ChatState{};
    dump("network stage end", &m.networkEnd);
    // Typing, with lines in the ring and a leaderboard waiting to be sent.
    gsHudImports.netGetChatLine = [](int newest) -> const char* {
      static const char* const kLines[2] = {"bob > see you", "ada > good run"};
      return newest < 2 ? kLines[newest] : nullptr;
    };
    LeaderboardTable board{};
    board.used[0] = 1;
    std::memcpy(board.entries[0].name, "ADA", 4);
    board.entries[0].points = 12;
    std::memcpy(board.entries[1].name, "BOB", 4);
    board.entries[1].points = 7;
    Leaderboard_SetPending(&board);
    gsChat.active = 1;
    std::strcpy(gsChat.line, "hello");
    gsChat.length = 5;
    m.networkEnd.cursor = 0;
    gnClockMs = 1000;  // the cursor's first half: no underscore
    Host_UpdateFrameTime();
    dump("network stage end, typing", &m.networkEnd);
    Leaderboard_ClearPending();
    gsChat = ChatState{};
    GameInfo_SetNetworkGame(0);
    Session_SetRally(0);
    Session_SetStage(0);

    const std::string name = std::to_string(size.first) + "x" + std::to_string(size.second);
    const std::string golden =
        testsupport::SourceDir().string() + "/tests/hud/golden/post_screens_" + name + ".txt";
    fixtures::WriteFile(testsupport::GoldenActualPath(golden).string(), fixtures::FromString(out));
    EXPECT_EQ(out, testsupport::ReadText(golden)) << "compare with " << golden << " (scripts/update-goldens.sh)";
  }
  Screen(640, 480);
}

}  // namespace
