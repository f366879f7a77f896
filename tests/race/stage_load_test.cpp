// The stage's paths by game, the stage loader's order and lookups on a generated
// archive, the surface list, and the race's texts, fonts and challenge record.
#include "race_test_support.h"

#include <algorithm>
#include <cstring>

#include "car/ground.h"
#include "core/gameinfo.h"
#include "core/records.h"
#include "fixtures/font_files.h"
#include "fixtures/ground_files.h"
#include "fixtures/model_containers.h"
#include "fixtures/shadow_files.h"
#include "gfx/device/device.h"
#include "race/route.h"
#include "ui/ui.h"

namespace {

using racetest::RaceTest;

struct PathCase {
  int gameMode, rally, stage, group, number, lowDetail;
  const char *base, *fileBase, *textures, *replay, *demo;
};

TEST_F(RaceTest, StagePathsByGame) {
  const PathCase cases[] = {
      {1, 0, 0, 0, 0, 0, ".\\Game\\Tracks\\FINLAND\\FIN01hi", ".\\Game\\Tracks\\FINLAND\\FIN01",
       ".\\Game\\Tracks\\FINLAND\\FINhit.bfl", ".\\replays\\FIN01H", ".\\Game\\DemoRuns\\FIN01"},
      {2, 7, 10, 0, 0, 1, ".\\Game\\Tracks\\UK\\UK11lo", ".\\Game\\Tracks\\UK\\UK11", ".\\Game\\Tracks\\UK\\UKlot.bfl",
       ".\\replays\\UK11L", ".\\Game\\DemoRuns\\UK11"},
      // Challenge 1 is Italy's; challenge 4 Australia's.
      {7, 3, 2, 0, 0, 0, ".\\Game\\Tracks\\chall\\cha01hi", ".\\Game\\Tracks\\chall\\ITA-ch",
       ".\\Game\\Tracks\\ITALY\\ITAhit.bfl", ".\\replays\\ITA-chH", ".\\Game\\DemoRuns\\ITA-ch"},
      {11, 0, 0, 1, 0, 0, ".\\Game\\Tracks\\chall\\cha04hi", ".\\Game\\Tracks\\chall\\AUS-ch",
       ".\\Game\\Tracks\\AUS\\AUShit.bfl", ".\\replays\\AUS-chH", ".\\Game\\DemoRuns\\AUS-ch"},
      // Challenge 8: the United Kingdom's, its stage files named "UKi".
      {5, 0, 0, 2, 1, 1, ".\\Game\\Tracks\\chall\\cha08lo", ".\\Game\\Tracks\\chall\\UKi-ch",
       ".\\Game\\Tracks\\UK\\UKlot.bfl", ".\\replays\\UK-chL", ".\\Game\\DemoRuns\\UK-ch"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.base);
    GameInfo_SetGameMode(c.gameMode);
    Session_SetRally(c.rally);
    Session_SetStage(c.stage);
    Session_SetChallengeGroup(c.group);
    Session_SetChallengeNumber(c.number);
    GameInfo_SetLowDetail(c.lowDetail);
    Stage_BuildPaths();
    EXPECT_STREQ(Stage_GetBasePath(), c.base);
    EXPECT_STREQ(Stage_GetFileBase(), c.fileBase);
    EXPECT_STREQ(Stage_GetTextureArchivePath(), c.textures);
    EXPECT_STREQ(Stage_GetReplayBase(), c.replay);
    EXPECT_STREQ(Stage_GetDemoBase(), c.demo);
  }
  GameInfo_SetLowDetail(0);
}

// Every entry of the stage's table, named as the game names it (file base "UKi-ch"),
// stored lower-cased as the game's archives store them; each holds the sample stage's
// entry of that name, the pace notes and the scene extras their own name.
std::vector<std::string> StageEntryNames() {
  std::vector<std::string> names;
  for (const char* weather : {"", "CLO", "STO", "BLI"})
    for (const char* time : {"0500", "0600", "0800", "1000", "1200", "1500", "1700", "1800", "1900", "2000", "2200",
                             "2400"})
      names.push_back(std::string(time) + weather + ".hor");
  for (const char* n : {"UKi-ch.bsp", "TEMP.C3D", "UKi-ch.hpc", "UKi-ch.srf", "UKi-chfin.dat", "TEMP.OBJ",
                        "TEMP.SHT", "UKi-ch.csp", "UKi-ch.cat", "UKi-ch.cod", "UKi-ch.tsc", "UKi-ch.tre",
                        "UKi-ch.xhi", "UKi-ch.tm0", "UKi-ch.tm1", "UKi-ch.tm2", "UKi-ch.ai0", "UKi-ch.ai1",
                        "UKi-ch.ai2"})
    names.push_back(n);
  return names;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

class StageLoad : public RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    const std::vector<fixtures::BflEntry> sample = fixtures::SampleStageArchiveEntries("UKi-ch");
    std::vector<fixtures::BflEntry> entries;
    for (const std::string& name : StageEntryNames()) entries.push_back({Lower(name), fixtures::FromString(name)});
    for (fixtures::BflEntry& e : entries) {
      const auto it = std::find_if(sample.begin(), sample.end(), [&](const auto& s) { return s.name == e.name; });
      if (it != sample.end() && e.name != "uki-ch.cod") e.data = it->data;
      if (e.name == "uki-ch.srf") e.data = {0, 1, 2};
    }
    // Other letter case on disk than the game asks for, with backslashes, in its own.
    fixtures::WriteFile(data() / "Game" / "Tracks" / "chall" / "Cha08HI.BFL", fixtures::BuildBfl(entries));
    WriteStageTextures("Game/Tracks/uk/ukHIT.bfl");
    GameInfo_SetGameMode(5);
    Session_SetChallengeGroup(2);
    Session_SetChallengeNumber(1);
  }
};

TEST_F(StageLoad, ChallengeEightLoadsEveryEntryByItsOwnNameInOrder) {
  GameInfo_SetDisplayFlag4(1);
  ASSERT_TRUE(RunUntilMode(5));
  GameInfo_SetDisplayFlag4(0);
  std::vector<std::string> expected;
  for (const std::string& name : StageEntryNames()) expected.push_back(Lower(name));
  EXPECT_EQ(Lines("find "), expected) << "every entry found, in the loader's order";
  EXPECT_EQ(Lines("open ").at(5), ".\\Game\\Tracks\\chall\\cha08hi.bfl");
  EXPECT_EQ(Lines("open ").at(6), ".\\Game\\Tracks\\UK\\UKhit.bfl");
  // The loader's steps between the loading bar's values.
  std::vector<std::string> order;
  for (const std::string& l : lines_)
    if (l.rfind("bar ", 0) == 0 || l.rfind("step ", 0) == 0) order.push_back(l.substr(0, l.find(' ', 5)));
  EXPECT_EQ(order, (std::vector<std::string>{"step environment", "bar 15", "step horizons", "step horizon",
                                             "step static", "step ground", "bar 25", "step surfaces", "bar 40", "step start",
                                             "step route", "step tv", "step grid", "step extras", "step race",
                                             "step rivals", "bar 60", "step sky", "bar 70", "step speech", "bar 85",
                                             "bar 100"}));
  EXPECT_NE(Ground_GetMesh(), nullptr);
  uint32_t size = 0;
  const uint8_t* notes = Stage_GetPaceNotes(&size);
  ASSERT_NE(notes, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(notes), size), "UKi-ch.cod");
}

TEST_F(StageLoad, WithoutTheShadowOptionTheTreEntryIsNotAsked) {
  GameInfo_SetDisplayFlag4(0);
  ASSERT_TRUE(RunUntilMode(5));
  const auto found = Lines("find ");
  EXPECT_EQ(std::count(found.begin(), found.end(), "uki-ch.tre"), 0);
  EXPECT_EQ(std::count(found.begin(), found.end(), "uki-ch.xhi"), 1);
}

// An empty stage archive: every lookup misses and the stage still loads; the log (not
// only the opt-in trace) names each part the stage goes without and its archive.
TEST_F(StageLoad, AnEmptyArchiveLoadsAStageWithoutAnything) {
  fixtures::WriteFile(data() / "Game" / "Tracks" / "chall" / "Cha08HI.BFL", fixtures::BuildBfl({}));
  testsupport::LogCapture log;
  ASSERT_TRUE(RunUntilMode(7));
  for (const char* entry : {"UKi-ch.hpc; the cars find no ground", "UKi-chfin.dat; the stage has no walls",
                            "UKi-ch.cat; the stage has no route"})
    EXPECT_NE(log.Text().find(std::string("stage: .\\Game\\Tracks\\chall\\cha08hi.bfl has no entry ") + entry),
              std::string::npos)
        << log.Text();
  EXPECT_NE(log.Text().find("no start places"), std::string::npos) << log.Text();
  const auto found = Lines("find ");
  EXPECT_FALSE(found.empty());
  for (const std::string& f : found) EXPECT_NE(f.find("(absent)"), std::string::npos) << f;
  EXPECT_EQ(Stage_GetPaceNotes(nullptr), nullptr);
  EXPECT_EQ(Stage_GetSurfaceCount(), 0);
}

// A rally stage loads the rival table of the difficulty and starts the board; a restart
// with the kept seed gives the same finish times.
TEST_F(RaceTest, ARallyStageLoadsItsRivalTableAndStartsTheBoard) {
  struct Case {
    int gameMode, difficulty;
    const char* table;  // null: none loaded
  };
  const Case cases[] = {{1, 2, "fin01.tm2"}, {1, 0, "fin01.tm0"}, {7, 1, nullptr}};
  const int savedDifficulty = GameInfo_GetDifficulty();
  const uint32_t savedFlags = gsSessionSettings.word0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.gameMode) + "/" + std::to_string(c.difficulty));
    lines_.clear();
    GameInfo_SetGameMode(c.gameMode);
    GameInfo_SetDifficulty(c.difficulty);
    Session_UpdateModeFlags();
    Session_InvalidateRaceSetup();
    gnTopLevelMode = 3;
    ASSERT_TRUE(RunUntilMode(5));
    const std::vector<std::string> found = Lines("find ");
    for (const char* n : {"tm0", "tm1", "tm2"})
      EXPECT_EQ(std::count_if(found.begin(), found.end(), [n](const std::string& f) { return f.find(n) != std::string::npos; }), 1)
          << n;
    EXPECT_EQ(Results_HasStageTimeTable(), c.table ? 1 : 0);
    if (c.table) {
      std::vector<int> times;
      for (int k = 0; k < 15; ++k) times.push_back(Rivals_GetFinishTimeByPlace(k));
      // The sample's two sections: about 85 s for the fastest slot, 3 % slower per
      // difficulty step of the table.
      const double slower = 1.0 + 0.03 * (c.table[8] - '0');
      EXPECT_NEAR(times[0], 8500 * slower, 150);
      Rivals_BeginStage(0);
      for (int k = 0; k < 15; ++k) EXPECT_EQ(Rivals_GetFinishTimeByPlace(k), times[static_cast<size_t>(k)]);
    }
    Race_UnloadResources();
  }
  GameInfo_SetDifficulty(savedDifficulty);
  gsSessionSettings.word0 = savedFlags;
}

// The surface list sets the flag of each material's class; a stage without one clears them.
TEST_F(RaceTest, SurfaceListMarksTheClassesOfItsMaterials) {
  ASSERT_TRUE(RunUntilMode(4));
  Stage_LoadSurfaceList();
  const fixtures::Bytes list = fixtures::SampleStageSurfaces();
  EXPECT_EQ(Stage_GetSurfaceCount(), static_cast<int>(list.size()));
  int used = 0;
  for (int c = 0; c < 31; ++c) {
    bool expected = false;
    for (uint8_t m : list) expected = expected || Collide_GetSurfaceClass(m) == c;
    EXPECT_EQ(Stage_IsSurfaceClassUsed(c), expected ? 1 : 0) << "class " << c;
    used += expected;
  }
  EXPECT_GT(used, 0);
  EXPECT_EQ(Stage_IsSurfaceClassUsed(31), 0);
  EXPECT_EQ(Stage_IsSurfaceClassUsed(-1), 0);
}

struct LanguageCase {
  int region, language;
  const char* file;
};

TEST(RaceTexts, LanguageFileByRegionAndLanguage) {
  const LanguageCase cases[] = {
      {0, 0, "genglish"}, {0, 1, "gfrench"},  {0, 2, "gspanish"}, {0, 3, "gitalian"}, {0, 4, "ggerman"},
      {1, 0, "gengusa"},  {1, 1, "gfrench"},  {1, 2, "gspanish"}, {2, 0, "genglish"}, {3, 0, "gpolish"},
      // Languages the region does not list read its first file.
      {1, 3, "gengusa"},  {2, 1, "genglish"}, {3, 4, "gpolish"},  {0, 7, "genglish"}, {9, 0, "genglish"},
  };
  for (const LanguageCase& c : cases)
    EXPECT_STREQ(Text_GetRaceLanguageFile(c.region, c.language), c.file) << c.region << "/" << c.language;
}

// The race's 260 texts come from the language's file in the text archive; a missing
// file leaves the table as it was.
TEST_F(RaceTest, RaceTextsFromTheTextArchive) {
  ASSERT_TRUE(RunUntilMode(1));
  EXPECT_STREQ(Text_Get(0), "Finland");
  EXPECT_STREQ(Text_Get(259), "unused");
  EXPECT_STREQ(Text_Get(260), "INVALID TEXT STRING");
  EXPECT_STREQ(Text_Get(-1), "INVALID TEXT STRING");

  // The Italian text archive without its race file.
  fixtures::WriteFile(data() / "countryspecific" / "Europe" / "ItalianText.bfl",
                      fixtures::BuildBfl({{"fitalian.txt", fixtures::FromString("x\r\n")}}));
  GameInfo_SetLanguage(3);
  Archive italian{};
  ASSERT_TRUE(Archive_Load(&italian, ".\\CountrySpecific\\Europe\\italiantext.bfl"));
  Archive saved = *Text_GetArchive();
  *Text_GetArchive() = italian;
  EXPECT_EQ(Text_LoadRaceLanguage(), 0);
  EXPECT_STREQ(Text_Get(5), "Kenya") << "the table stays";
  *Text_GetArchive() = saved;
  Util_Free(italian.data);
  GameInfo_SetLanguage(0);
}

struct BestCase {
  int group, number;
  uint32_t word;
  uint16_t expected;
};

// Bits 7-22 of the noted challenge's entry.
TEST(RaceRecords, ChallengeBestTimeOfTheNotedChallenge) {
  const int savedMode = GameInfo_GetGameMode();
  RecordTable* table = GameInfo_GetRecordTable();
  const RecordTable saved = *table;
  const BestCase cases[] = {
      {0, 0, (1234u << 7) | 0x55u, 1234},
      {2, 2, (65535u << 7) | 0x7Fu, 65535},
      {1, 1, (1u << 23) | (300u << 7), 300},  // bits above 22 are not the time
  };
  GameInfo_SetGameMode(7);
  for (const BestCase& c : cases) {
    SCOPED_TRACE(c.group * 3 + c.number);
    *table = RecordTable{};
    table->challengeStageBest[c.group * 3 + c.number].word = c.word;
    Session_SetChallengeGroup(c.group);
    Session_SetChallengeNumber(c.number);
    Records_NoteStage();
    EXPECT_EQ(Records_GetChallengeBestTime(), c.expected);
  }
  *table = saved;
  Session_SetChallengeGroup(0);
  Session_SetChallengeNumber(0);
  GameInfo_SetGameMode(savedMode);
}

}  // namespace

namespace {

// With both horizons found, the mean of their six device bytes sets the texel lookups
// and the scene's light is made.
TEST_F(RaceTest, HorizonsSetTheDeviceAndLightTheScene) {
  gnDeviceBrightnessA = 55;
  gnDeviceTexelByteA = gnDeviceTexelByteB = 55;
  ASSERT_TRUE(RunUntilMode(4));
  EXPECT_EQ(Lines("step horizon light "), (std::vector<std::string>{"128 128 128 128 128 128"}));
  EXPECT_NE(Race_GetSceneLight(), nullptr);
  EXPECT_EQ(gnDeviceBrightnessA, 0);
  EXPECT_EQ(gnDeviceTexelByteA, 128);
  EXPECT_EQ(gnDeviceTexelByteB, 128);
  EXPECT_FLOAT_EQ(gfDeviceContrastB, 1.0f);
}

}  // namespace
