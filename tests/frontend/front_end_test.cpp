// The front end on the sample folder with the null back end and a clock the test moves:
// the root menus by keys, the attract demo, which archives each screen and device picks,
// the credits file, and what the drawing queues.
#include <SDL3/SDL_scancode.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../core/boot_fixture.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "fixtures/fixtures.h"
#include "fixtures/texture_files.h"
#include "frontend/frontend.h"
#include "frontend/imports.h"
#include "gfx/device/device.h"
#include "gfx/device/device_internal.h"
#include "host/archive.h"
#include "race/race.h"
#include "ui/ui.h"

namespace {

using boottest::BootTest;
using boottest::gnFakeMs;
namespace fs = std::filesystem;

std::string Shown() { return FrontEnd_GetMenuName(FrontEnd_GetCurrentMenu()); }

class FrontEndTest : public BootTest {
 protected:
  // Booted as far as the legal screens, then put in the front end as a return builds it.
  void EnterFrontEnd(int gameMode) {
    ASSERT_EQ(StepAt(100000), 1);
    GameInfo_SetGameMode(gameMode);
    FrontEnd_InitCarousels();
    FrontEnd_BuildMenus(0, 0);
    PutInState(6);
    ASSERT_EQ(StepAt(t_ += 100), 6);
  }
  int Press(int scancode) { return PressAt(scancode, t_ += 100); }
  int Step() { return StepAt(t_ += 100); }
  void TearDown() override {
    gbRacePlayable = 0;
    BootTest::TearDown();
  }
  uint32_t t_ = 200000;
};

TEST_F(FrontEndTest, QuitQuestionOpensOnNoAndReturnsToTheMainMenu) {
  EnterFrontEnd(2);
  EXPECT_EQ(Shown(), "MainMenu");
  struct KeyStep {
    int key;  // 0: a step without keys
    const char* shown;
  } steps[] = {
      {SDL_SCANCODE_ESCAPE, "MainMenu"}, {0, "QuitMenu"},  // back on the main menu asks
      {SDL_SCANCODE_RETURN, "QuitMenu"}, {0, "MainMenu"},  // "no"
      {SDL_SCANCODE_ESCAPE, "MainMenu"}, {0, "QuitMenu"},
      {SDL_SCANCODE_ESCAPE, "QuitMenu"}, {0, "MainMenu"},  // back on the question
  };
  for (const KeyStep& s : steps) {
    SCOPED_TRACE(s.shown);
    EXPECT_EQ(s.key ? Press(s.key) : Step(), 6);
    EXPECT_EQ(Shown(), s.shown);
    if (Shown() == "QuitMenu") {
      EXPECT_EQ(FrontEnd_GetCurrentMenu()->cursor, 1);
    }
  }
  EXPECT_EQ(gbQuitRequested, 0);
}

// 30.5 s without a held button on the main menu start the next demo race; a held button
// restarts the wait.
TEST_F(FrontEndTest, IdleOnTheMainMenuStartsTheNextDemo) {
  gbRacePlayable = 1;
  EnterFrontEnd(2);
  const uint32_t entered = t_;
  const int first = FrontEnd_GetAttractDemoIndex();
  Input_HoldKey(SDL_SCANCODE_UP, 1);
  EXPECT_EQ(StepAt(entered + 20000), 6);
  Input_HoldKey(SDL_SCANCODE_UP, 0);
  EXPECT_EQ(StepAt(entered + 30501), 6);
  EXPECT_EQ(StepAt(entered + 20000 + 30500), 6) << "not more than 30500 ms yet";
  EXPECT_EQ(StepAt(entered + 20000 + 30501), 6);
  EXPECT_EQ(Shown(), "MainMenu");
  EXPECT_EQ(GameInfo_IsAttractDemo(), 1);
  EXPECT_EQ(StepAt(entered + 20000 + 30502), 7);
  EXPECT_EQ(Shown(), "StartRaceMenu");
  EXPECT_EQ(FrontEnd_GetAttractDemoIndex(), (first + 1) % 4);

  // The four set-ups in turn, then the first again: (game mode, rally, stage).
  const int expected[4][3] = {{2, 5, 2}, {2, 3, 0}, {2, 2, 0}, {6, 5, 2}};
  auto check = [&](int d) {
    SCOPED_TRACE("set-up " + std::to_string(d));
    EXPECT_EQ(GameInfo_GetGameMode(), expected[d][0]);
    EXPECT_EQ(Session_GetRally(), expected[d][1]);
    EXPECT_EQ(Session_GetStage(), expected[d][2]);
    EXPECT_EQ(GameInfo_GetPlayerCount(), 1);
    EXPECT_EQ(Session_GetLapCount(), 1);
    EXPECT_STREQ(PlayerSlot_GetName(0), "DEM");
    EXPECT_EQ(PlayerSlot_GetCar(0), 0);
  };
  check(first);
  for (int k = 1; k <= 4; ++k) {
    FrontEnd_SetUpAttractDemo();
    check((first + k) % 4);
  }
  // The demo goes to the race machine and leaves the player's settings unsaved.
  EXPECT_EQ(StepAt(t_ = entered + 40000), 9);
  EXPECT_EQ(StepAt(t_ += 100), 0);
  EXPECT_EQ(gnTopLevelMode, 3);
}

// The main menu's leave step remembers how the profile screens were reached, and the
// network item picks a network mode unless one is already stored.
TEST_F(FrontEndTest, MainMenuItemsSetTheGameModeAndFlow) {
  struct Case {
    int modeBefore, rights;  // from the rally-modes item
    const char* next;
    int mode, flow;
  } cases[] = {
      {5, -1, "ProfilesMenu", 2, 1},
      {5, 1, "ArcadeModeMenu", 5, 0},
      {5, 2, "PlayerSetupMenu", 8, 0},
      {10, 2, "PlayerSetupMenu", 10, 0},
  };
  ASSERT_EQ(StepAt(100000), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next);
    GameInfo_SetGameMode(c.modeBefore);
    Session_SetRally(4);
    Session_SetStage(3);
    FrontEnd_SetFlowFlag(7);
    GameInfo_SetNetworkGame(0);
    FrontEnd_InitCarousels();
    FrontEnd_BuildMenus(0, 1);
    PutInState(6);
    ASSERT_EQ(Step(), 6);
    // A key counts again once a step has seen it let go.
    for (int i = 0; i < (c.rights < 0 ? 1 : c.rights); ++i) {
      Press(c.rights < 0 ? SDL_SCANCODE_LEFT : SDL_SCANCODE_RIGHT);
      Step();
    }
    Press(SDL_SCANCODE_RETURN);
    Step();
    EXPECT_EQ(Shown(), c.next);
    EXPECT_EQ(GameInfo_GetGameMode(), c.mode);
    EXPECT_EQ(FrontEnd_GetFlowFlag(), c.flow);
    if (c.modeBefore < 8 && c.mode == 8) {
      EXPECT_EQ(Session_GetRally(), 0);
      EXPECT_EQ(Session_GetStage(), 0);
      EXPECT_EQ(GameInfo_IsNetworkGame(), 1);
    }
  }
  GameInfo_SetNetworkGame(0);
}

// Where the cursors stand after a build, by how the front end was entered.
TEST_F(FrontEndTest, CursorsFollowTheGameJustPlayed) {
  SKV_SKIP_ON_WINDOWS("under wine the program passes this test but does not end after it; not yet known why");
  struct Case {
    int mode, programStart;
    int main, rally, arcade;
  } cases[] = {
      {6, 1, 1, 2, 1}, {0, 0, 1, 0, 1}, {4, 0, 1, 4, 1}, {5, 0, 2, 2, 0}, {6, 0, 2, 2, 1}, {9, 0, 3, -1, -1},
  };
  ASSERT_EQ(StepAt(100000), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " start " + std::to_string(c.programStart));
    GameInfo_SetGameMode(c.mode);
    FrontEnd_GetRallyModeMenu()->cursor = -1;  // left alone when the mode says nothing
    FrontEnd_GetArcadeModeMenu()->cursor = -1;
    FrontEnd_BuildMenus(0, c.programStart);
    EXPECT_EQ(FrontEnd_GetMainMenu()->cursor, c.main);
    EXPECT_EQ(FrontEnd_GetMainHighlight()->current, c.main);
    if (c.rally >= 0) {
      EXPECT_EQ(FrontEnd_GetRallyModeMenu()->cursor, c.rally);
    }
    if (c.arcade >= 0) {
      EXPECT_EQ(FrontEnd_GetArcadeModeMenu()->cursor, c.arcade);
    }
  }
}

// Choosing a language on a first run stores it, sets the units, and makes the language
// menu a page of the options from then on.
TEST_F(FrontEndTest, ChoosingALanguageOnTheFirstRun) {
  struct Case {
    int rights, language, imperial;
  } cases[] = {{0, 0, 1}, {1, 1, 0}, {4, 4, 0}};
  ASSERT_EQ(StepAt(100000), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE("language " + std::to_string(c.language));
    GameInfo_SetLanguage(0);
    GameInfo_SetImperialUnits(1 - c.imperial);
    FrontEnd_InitCarousels();
    FrontEnd_BuildMenus(1, 1);
    PutInState(6);
    ASSERT_EQ(Step(), 6);
    EXPECT_EQ(Shown(), "LanguageMenu");
    for (int i = 0; i < c.rights; ++i) {
      Press(SDL_SCANCODE_RIGHT);
      Step();
    }
    Press(SDL_SCANCODE_RETURN);
    Step();
    EXPECT_EQ(Shown(), "MainMenu");
    EXPECT_EQ(GameInfo_GetLanguage(), c.language);
    EXPECT_EQ(Text_GetLanguage(), c.language);
    EXPECT_EQ(GameInfo_GetImperialUnits(), c.imperial);
    const Menu* language = FrontEnd_GetLanguageMenu();
    EXPECT_STREQ(FrontEnd_GetMenuName(language->parent), "OptionsMenu");
    EXPECT_STREQ(FrontEnd_GetMenuName(language->items[0].submenu), "OptionsMenu");
    EXPECT_STREQ(FrontEnd_GetMenuName(FrontEnd_FindMenu("ControllerSelectMenu")->parent), "OptionsMenu")
        << "built when the language was chosen";
  }
  GameInfo_SetLanguage(0);
}

// The archives by the window width, the device's texture limits, its compressed formats
// and the region; the sample's archives each name their variant.
TEST_F(FrontEndTest, ArchivesFollowWidthDeviceAndRegion) {
  ASSERT_EQ(StepAt(100000), 1);
  // The Polish edition's archives, each naming its variant, and its text.
  for (const char* v : {"640P", "640PC", "1024P", "1024PC"}) {
    std::vector<fixtures::BflEntry> entries = {{"variant.txt", fixtures::FromString(v)}};
    for (int i = 1; i <= 4; ++i)
      entries.push_back({"copyright" + std::to_string(i) + ".tga", fixtures::BuildTga(4, 4, 24, std::vector<uint32_t>(16))});
    fixtures::WriteFile(data() / "countryspecific" / "Poland" / (std::string("FERes") + v + ".bfl"),
                        fixtures::BuildBfl(entries));
  }
  fs::copy_file(data() / "countryspecific" / "Europe" / "EnglishText.bfl",
                data() / "countryspecific" / "Poland" / "PolishText.bfl");
  GameFile_ClearDirectoryCache();

  const DeviceCaps caps = gsDeviceCaps;
  const DeviceTextureFormat* dxt = gsDeviceResources.formatDxt1;
  static const DeviceTextureFormat kDxt{};
  struct Case {
    int width, minTexture, maxTexture, compressed, region;
    const char* res;
    const char* local;
    int legal;
  } cases[] = {
      {800, 1, 2048, 0, 0, "640", "640E", 3},       {1023, 1, 2048, 0, 0, "640", "640E", 3},
      {1024, 1, 2048, 0, 0, "1024", "1024E", 4},    {1920, 1, 1024, 0, 0, "1024", "1024E", 4},
      {1920, 1, 512, 0, 0, "640", "640E", 3},       {1920, 2048, 4096, 0, 0, "640", "640E", 3},
      {1920, 1, 2048, 1, 0, "1024C", "1024EC", 4},  {800, 1, 2048, 1, 0, "640C", "640EC", 3},
      {800, 1, 2048, 0, 3, "640", "640P", 3},       {1280, 1, 4096, 1, 3, "1024C", "1024PC", 4},
  };
  auto variant = [](const Archive* a) {
    uint8_t found = 0;
    uint32_t size = 0;
    const uint8_t* bytes = Archive_Find(a, "variant.txt", &found, &size, 0);
    return found && bytes ? std::string(reinterpret_cast<const char*>(bytes), size) : std::string("none");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " wide, textures " + std::to_string(c.minTexture) + "-" +
                 std::to_string(c.maxTexture) + ", dxt " + std::to_string(c.compressed) + ", region " +
                 std::to_string(c.region));
    GameInfo_SetScreenWidth(c.width);
    gsDeviceCaps.minTextureWidth = gsDeviceCaps.minTextureHeight = c.minTexture;
    gsDeviceCaps.maxTextureWidth = gsDeviceCaps.maxTextureHeight = c.maxTexture;
    gsDeviceResources.formatDxt1 = c.compressed ? &kDxt : nullptr;
    GameInfo_SetRegion(c.region);
    ASSERT_TRUE(FrontEnd_LoadResources(0));
    EXPECT_EQ(variant(Archive_GetFrontEndRes()), c.res);
    EXPECT_EQ(variant(FrontEnd_GetLocalResArchive()), c.local);
    EXPECT_EQ(FrontEnd_GetLegalPageCount(), c.legal);
  }
  gsDeviceCaps = caps;
  gsDeviceResources.formatDxt1 = dxt;
  GameInfo_SetRegion(0);
}

// Pairs of quoted texts; quotes short of a whole pair are left over, and a missing
// file gives no entries.
TEST_F(FrontEndTest, CreditsArePairsOfQuotedTexts) {
  ASSERT_EQ(StepAt(100000), 1);
  const fs::path file = data() / "countryspecific" / "Europe" / "credits_english.txt";
  struct Case {
    const char* text;  // null: no file
    std::vector<std::pair<std::string, std::string>> entries;
  } cases[] = {
      {"\"a\" \"b\"\r\n\"cd\"\"e f\"\r\n\"g", {{"a", "b"}, {"cd", "e f"}}},  // nine quotes
      {"\"\" \"only right\"\n", {{"", "only right"}}},
      {"no quotes at all", {}},
      {"\"one\" \"two\" \"three\"", {{"one", "two"}}},
      {nullptr, {}},
  };
  GameInfo_SetLanguage(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "no file");
    if (c.text) fixtures::WriteFile(file, fixtures::FromString(c.text));
    else fs::remove(file);
    GameFile_ClearDirectoryCache();
    FrontEnd_FreeCredits();
    FrontEnd_LoadCredits(0);
    ASSERT_EQ(FrontEnd_GetCreditCount(), static_cast<int>(c.entries.size()));
    for (size_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(FrontEnd_GetCreditEntries()[i].left, c.entries[i].first);
      EXPECT_EQ(FrontEnd_GetCreditEntries()[i].right, c.entries[i].second);
    }
  }
  FrontEnd_FreeCredits();
}

// Every entry loads the pictures the screens draw: cars without art of their own show
// another car's, and each stage of the eight rallies and the challenges has its map.
TEST_F(FrontEndTest, EntryLoadsThePicturesAndStageMaps) {
  ASSERT_EQ(StepAt(100000), 1);
  for (int slot = 0; slot < 18; ++slot) EXPECT_NE(FrontEnd_GetPicture(slot), nullptr) << "picture slot " << slot;
  for (int slot = 0; slot < 5; ++slot) EXPECT_NE(FrontEnd_GetMenuTexture(slot), nullptr) << "menu texture " << slot;
  for (int slot = 0; slot < 3; ++slot) EXPECT_NE(FrontEnd_GetLiveryTexture(slot), nullptr) << "livery " << slot;
  for (int slot = 0; slot < 4; ++slot) EXPECT_NE(FrontEnd_GetDotTexture(slot), nullptr) << "dot " << slot;
  // Which car's pictures each car id shows.
  const int owner[kFrontEndCarIds] = {0, 1, 1, 1, 4, 4, 4, 4, 8, 9, 10, 11, 12, 12, 12, 15, 16, 17, 18, 19, 20, 21};
  for (int id = 0; id < kFrontEndCarIds; ++id) {
    SCOPED_TRACE("car " + std::to_string(id));
    for (int back = 0; back < 2; ++back) {
      ASSERT_NE(FrontEnd_GetCarPicture(id, back), nullptr);
      EXPECT_EQ(FrontEnd_GetCarPicture(id, back), FrontEnd_GetCarPicture(owner[id], back));
      if (id > 0 && owner[id] == id) {
        EXPECT_NE(FrontEnd_GetCarPicture(id, back), FrontEnd_GetCarPicture(id - 1, back));
      }
    }
    EXPECT_NE(FrontEnd_GetCarPicture(id, 0), FrontEnd_GetCarPicture(id, 1));
  }
  const char* const codes[9] = {"fin", "gre", "fra", "swe", "aus", "ken", "ita", "uk", "cha"};
  const int stages[9] = {10, 11, 10, 11, 10, 11, 10, 11, 8};
  for (int row = 0; row < kStagePictureRows; ++row) {
    for (int i = 0; i < kStagePicturesPerRow; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "%s%.2d.dmd", codes[row], i + 1);
      SCOPED_TRACE(name);
      uint8_t found = 0;
      uint32_t size = 0;
      const uint8_t* entry = Archive_Find(FrontEnd_GetCommonArchive(), name, &found, &size, 0);
      EXPECT_EQ(FrontEnd_GetStagePicture(row, i), i < stages[row] ? entry : nullptr);
      if (i < stages[row]) {
        EXPECT_NE(entry, nullptr);
      }
    }
  }
}

// A picture missing from its archive or too damaged to read, and a stage map missing or
// shorter than its 324 bytes, stay null; the front end goes on without them.
TEST_F(FrontEndTest, MissingOrDamagedPicturesStayNull) {
  ASSERT_EQ(StepAt(100000), 1);
  const fixtures::Bytes arrow = fixtures::BuildTga(4, 4, 24, std::vector<uint32_t>(16, 0xFFFFFFFFu));
  const fixtures::Bytes cut(arrow.begin(), arrow.begin() + 10);
  for (const char* v : {"640", "640C", "1024", "1024C"})
    fixtures::WriteFile(data() / "FrontEnd" / (std::string("Res") + v + ".bfl"),
                        fixtures::BuildBfl({{"ar_640a.tga", arrow}, {"tgold.tga", cut}, {"livery2.tga", arrow}}));
  fixtures::WriteFile(data() / "FrontEnd" / "COMMON.BFL",
                      fixtures::BuildBfl({{"fin01.dmd", fixtures::Bytes(323, 0x55)},
                                          {"fin02.dmd", fixtures::Bytes(324, 0x55)},
                                          {"cha08.dmd", fixtures::Bytes(400, 0x55)}}));
  GameFile_ClearDirectoryCache();
  testsupport::LogCapture log;
  ASSERT_TRUE(FrontEnd_LoadResources(0));
  FrontEnd_LoadSharedTextures();
  FrontEnd_LoadDotTextures();
  FrontEnd_FindStagePictures();
  EXPECT_NE(FrontEnd_GetArrowTexture(0), nullptr);
  EXPECT_EQ(FrontEnd_GetArrowTexture(1), nullptr);
  EXPECT_EQ(FrontEnd_GetMenuTexture(3), nullptr) << "a cut picture";
  EXPECT_EQ(FrontEnd_GetLiveryTexture(0), nullptr);
  EXPECT_NE(FrontEnd_GetLiveryTexture(1), nullptr);
  for (int slot = 0; slot < 16; ++slot) EXPECT_EQ(FrontEnd_GetPicture(slot), nullptr) << "picture slot " << slot;
  for (int id = 0; id < kFrontEndCarIds; ++id) EXPECT_EQ(FrontEnd_GetCarPicture(id, 0), nullptr) << "car " << id;
  EXPECT_EQ(FrontEnd_GetDotTexture(0), nullptr);
  struct Case {
    int row, entry;
    bool kept;
  } maps[] = {{0, 0, false}, {0, 1, true}, {0, 2, false}, {8, 7, true}, {8, 8, false}, {-1, 0, false}, {0, 11, false}};
  for (const Case& c : maps) {
    EXPECT_EQ(FrontEnd_GetStagePicture(c.row, c.entry) != nullptr, c.kept) << "row " << c.row << " entry " << c.entry;
  }
  EXPECT_NE(log.Text().find("the stage map \"fin01.dmd\" holds 323 of its 324 bytes"), std::string::npos) << log.Text();
}

// Back from a network race the records are not built again: the host's lobby leads back
// to its mode's set-up, a joiner's to the session list.
TEST_F(FrontEndTest, NetworkReturnSetsTheLobbysParent) {
  ASSERT_EQ(StepAt(100000), 1);
  const FrontEndImports saved = gsFrontEndImports;
  static int host = 0;
  gsFrontEndImports.netIsHost = [] { return host; };
  struct Case {
    int host, mode;
    const char* parent;
  } cases[] = {
      {0, 8, "NetSessionsMenu"},     {0, 12, "NetSessionsMenu"},    {1, 8, "NetMode8SetupMenu"},
      {1, 10, "NetMode10SetupMenu"}, {1, 12, "NetMode12SetupMenu"}, {1, 2, "MainMenu"},  // no set-up: left alone
  };
  Menu* lobby = FrontEnd_FindMenu("NetLobbyMenu");
  ASSERT_NE(lobby, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host ? "host" : "joiner") + ", mode " + std::to_string(c.mode));
    host = c.host;
    lobby->parent = FrontEnd_GetMainMenu();
    GameInfo_SetGameMode(c.mode);
    GameInfo_SetNetworkGame(1);
    FrontEnd_BuildMenus(0, 0);
    EXPECT_EQ(FrontEnd_GetMenuName(lobby->parent), std::string(c.parent));
  }
  GameInfo_SetNetworkGame(0);
  gsFrontEndImports = saved;
}

// Every way off the main menu starts the network road afresh; the menus follow the menu
// player's controller.
TEST_F(FrontEndTest, LeavingTheMainMenuAndTheMenuPlayer) {
  EnterFrontEnd(2);
  const FrontEndImports saved = gsFrontEndImports;
  static int player = 0, rosterResets = 0, chatClears = 0;
  rosterResets = chatClears = 0;
  gsFrontEndImports.menuPlayer = [] { return player; };
  gsFrontEndImports.rosterReset = [] { ++rosterResets; };
  gsFrontEndImports.clearChatLines = [] { ++chatClears; };
  struct KeyStep {
    int player, key;
    const char* shown;
    int leaves;  // times the main menu has been left so far
  } steps[] = {
      {0, SDL_SCANCODE_ESCAPE, "QuitMenu", 1},   {0, SDL_SCANCODE_ESCAPE, "MainMenu", 1},
      {0, SDL_SCANCODE_RIGHT, "MainMenu", 1},    {0, SDL_SCANCODE_RETURN, "ArcadeModeMenu", 2},
      // A menu player without a controller: the keyboard's confirm and back do nothing.
      {7, SDL_SCANCODE_RETURN, "ArcadeModeMenu", 2}, {7, SDL_SCANCODE_ESCAPE, "ArcadeModeMenu", 2},
      {1, SDL_SCANCODE_ESCAPE, "MainMenu", 2},        {1, SDL_SCANCODE_RETURN, "ArcadeModeMenu", 3},
  };
  for (const KeyStep& s : steps) {
    SCOPED_TRACE(std::to_string(s.player) + " " + s.shown);
    player = s.player;
    Press(s.key);
    Step();
    EXPECT_EQ(Shown(), s.shown);
    EXPECT_EQ(rosterResets, s.leaves);
    EXPECT_EQ(chatClears, s.leaves);
  }
  gsFrontEndImports = saved;
}

// ---- Drawing ----

struct Drawn {
  bool isText;
  int font;
  std::string text;
  int x, y, w, h;
  uint32_t colour;
  int flags;
};
std::vector<Drawn> gDrawn;
const FrontEndDrawObserver kRecorder{
    [](int font, const char* text, int x, int y, uint32_t colour, int flags) {
      gDrawn.push_back({true, font, text, x, y, 0, 0, colour, flags});
    },
    [](int x, int y, int w, int h, uint32_t colour, int list) {
      gDrawn.push_back({false, list, "", x, y, w, h, colour, 0});
    }};

class Recording {
 public:
  Recording() {
    gDrawn.clear();
    FrontEnd_SetDrawObserver(&kRecorder);
  }
  ~Recording() { FrontEnd_SetDrawObserver(nullptr); }
};

constexpr uint32_t kWhite = 0xFFFFFFFFu, kNormal = 0xD7EBDAFFu;

// The title bar's idle clock, a breadcrumb three menus below the main menu and the main
// menu's strip while it slides, positions worked out from the 640 by 480 layout.
TEST_F(FrontEndTest, TitleBarBreadcrumbAndSlideInTheQueue) {
  EnterFrontEnd(2);
  int w = 0, h = 0;
  UiScale_GetScreenSize(&w, &h);
  ASSERT_GT(w, 0);
  GameInfo_MarkIdleTime();
  const uint32_t mark = t_;
  EXPECT_EQ(StepAt(t_ = mark + 12999), 6);
  {
    Recording r;
    FrontEnd_DrawTitleBar();
    ASSERT_EQ(gDrawn.size(), 2u);
    EXPECT_EQ(gDrawn[0].text, "00:00.12");
    EXPECT_EQ(gDrawn[0].font, 3);
    EXPECT_EQ(gDrawn[0].x, w * 539 / 640);
    EXPECT_EQ(gDrawn[0].y, h * 38 / 480);
    EXPECT_EQ(gDrawn[0].colour, kNormal);
    EXPECT_EQ(gDrawn[0].flags, 0x10);
    EXPECT_EQ(gDrawn[1].text, Text_Get(78));
    EXPECT_EQ(gDrawn[1].x, w * 535 / 640);
    EXPECT_EQ(gDrawn[1].flags, 0x14);
  }
  {
    // Main menu, options, graphics, advanced graphics: four titles, three dividers.
    Recording r;
    Menu_DrawBreadcrumb(FrontEnd_FindMenu("AdvancedGraphicsMenu"), w * 24 / 640, h * 38 / 480, 1, -1, nullptr, 0);
    const int titles[4] = {0, 19, 20, 142};
    int x = w * 24 / 640;
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      ASSERT_LT(at, gDrawn.size());
      const Drawn& text = gDrawn[at++];
      EXPECT_TRUE(text.isText);
      EXPECT_EQ(text.text, Text_Get(titles[i]));
      EXPECT_EQ(text.x, x);
      EXPECT_EQ(text.colour, i == 3 ? kWhite : kNormal);
      if (i == 3) break;
      const int divider = x + Font_MeasureLine(1, Text_Get(titles[i])) + w * 5 / 640;
      ASSERT_LT(at, gDrawn.size());
      const Drawn& rect = gDrawn[at++];
      EXPECT_FALSE(rect.isText);
      EXPECT_EQ(rect.x, divider);
      EXPECT_EQ(rect.y, h * 38 / 480 - h * 15 / 480);
      EXPECT_EQ(rect.w, 1);
      EXPECT_EQ(rect.h, h * 23 / 480);
      x = divider + w * 5 / 640;
    }
    EXPECT_EQ(at, gDrawn.size());
  }

  // One step right on the main menu: the strip keeps its place on the first frame, then
  // slides the 250 ms home.
  const MenuCarousel& record = FrontEnd_GetCarousels()[0];
  ASSERT_EQ(FrontEnd_GetMainMenu()->cursor, 1);
  const uint32_t moved = t_ + 100;
  EXPECT_EQ(PressAt(SDL_SCANCODE_RIGHT, moved), 6);
  const int32_t s = record.gap + record.widths[1];
  EXPECT_EQ(record.gap, w * 24 / 640);
  EXPECT_GT(record.widths[1], 0);
  EXPECT_EQ(record.offset, s);
  EXPECT_EQ(FrontEnd_GetMainHighlight()->current, 2);
  EXPECT_EQ(FrontEnd_GetMainHighlight()->previous, 1);
  for (uint32_t e : {100u, 125u, 250u, 251u, 400u}) {
    SCOPED_TRACE(e);
    EXPECT_EQ(StepAt(moved + e), 6);
    const int32_t expected = e >= 251 ? 0 : s - static_cast<int32_t>(e * static_cast<uint32_t>(s) / 250);
    EXPECT_EQ(record.offset, expected);
    Recording r;
    Menu_DrawCarousel(FrontEnd_GetMainMenu(), 1, nullptr);
    ASSERT_GE(gDrawn.size(), 2u);
    EXPECT_EQ(gDrawn[0].text, Text_Get(87)) << "the default prompt";
    EXPECT_EQ(gDrawn[0].colour, kNormal);
    EXPECT_EQ(gDrawn[0].x, w * 102 / 640);
    EXPECT_EQ(gDrawn[0].y, h * 64 / 480 + h * 384 / 480);
    EXPECT_EQ(gDrawn[1].text, Text_Get(FrontEnd_GetMainMenu()->items[2].textId));
    EXPECT_EQ(gDrawn[1].x, expected + w * 102 / 640);
    EXPECT_EQ(gDrawn[1].y, h * 32 / 480 + h * 384 / 480);
    EXPECT_EQ(gDrawn[1].colour, expected == 0 ? kWhite : kNormal) << "white once it has come to rest";
  }
}

// Carousel arithmetic on a ring of four items 10, 20, 30 and 40 wide with a gap of 5:
// the short way round, half-way by the last move's direction, indices wrapping below 0.
TEST(FrontEndCarousel, OffsetsTakeTheShortWayRound) {
  struct Case {
    int from, to, lastBack;
    int32_t offset;
  } cases[] = {
      {0, 1, 0, 15},  {1, 0, 1, -15}, {0, 3, 1, -45}, {3, 0, 0, 45},  {0, 2, 1, -45},
      {0, 2, 0, 15},  {1, 3, 1, -15}, {1, 3, 0, 25},  {3, 1, 0, 45},  {2, 0, 0, 35},
  };
  static Menu menu;
  Menu_Init(&menu, nullptr, 0, 0, nullptr, nullptr, 1, 0, 0);
  for (int i = 0; i < 4; ++i) Menu_AddActionItem(&menu, "x", -1, nullptr, static_cast<int16_t>(i));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to) + (c.lastBack ? " back" : ""));
    MenuCarousel record{};
    menu.cursor = static_cast<int8_t>(c.from);
    MenuCarousel_Start(&record, &menu);
    const int32_t widths[4] = {10, 20, 30, 40};
    std::memcpy(record.widths, widths, sizeof widths);
    record.gap = 5;
    menu.cursor = static_cast<int8_t>(c.to);
    menu.lastAction = static_cast<uint8_t>(c.lastBack);
    MenuCarousel_Update(&record);
    EXPECT_EQ(record.offset, c.offset);
    EXPECT_EQ(record.startOffset, c.offset);
    EXPECT_EQ(record.cursor, c.to);
    EXPECT_EQ(record.previousCursor, c.from);
  }
}

// A carousel without items neither divides by its count nor draws.
TEST(FrontEndCarousel, NoItemsDrawNothing) {
  static Menu empty;
  Menu_Init(&empty, nullptr, 0, 0, nullptr, nullptr, 1, 0, 0);
  MenuCarousel record{};
  MenuCarousel_Start(&record, &empty);
  EXPECT_EQ(record.count, 0);
  empty.cursor = 3;
  MenuCarousel_Update(&record);
  EXPECT_EQ(record.offset, 0);
  Recording r;
  MenuCarousel_Draw(&record, 1);
  FrontEnd_InitCarousels();
  FrontEnd_GetCarousels()[0] = record;
  Menu_DrawCarousel(&empty, 1, "prompt");
  EXPECT_TRUE(gDrawn.empty());
  FrontEnd_InitCarousels();
}

}  // namespace
