// The stage loader's rule for each entry of a stage archive it cannot use: the sample
// stage written with one entry removed, emptied or cut to half its size in turn; the log
// names the archive and the entry, and the stage either loads with the reader's fallback
// or is refused with the load-error box naming the entry.
#include "race_test_support.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <filesystem>
#include <string>
#include <vector>

#include "core/gameinfo.h"
#include "host/host.h"
#include "race/stage_entries.h"
#include "support/support.h"

namespace {

using racetest::RaceTest;

// What the loader makes of one changed entry.
enum class Outcome {
  kLoads,     // no line names it; the stage loads
  kWithout,   // "has no entry X; <what the stage goes without>"; the stage loads
  kPartly,    // "entry X <what is wrong>; <what is read of it>"; the stage loads
  kFallback,  // "entry X <what is wrong>; <the fallback>"; the stage loads
  kRefused,   // "entry X <what is wrong>; the stage is refused" and the box names it
};

struct EntryCase {
  const char* entry;  // as the loader asks for it
  Outcome removed, emptied, cut;
};

// The sample entries cut to half: a horizon is one 78-byte palette, the gantry 48 bytes,
// the start places 30 and a rival table 1424; the route holds 49 points of 44 bytes and
// the walls 53 records of 48 bytes (half of either ends in a cut one), the pace notes 4
// words (half is 2 whole words) and the surface list 2 bytes (any length is a list).
constexpr EntryCase kRallyCases[] = {
    {"0500.hor", Outcome::kLoads, Outcome::kRefused, Outcome::kRefused},
    {"FIN01.bsp", Outcome::kWithout, Outcome::kRefused, Outcome::kRefused},
    {"TEMP.C3D", Outcome::kWithout, Outcome::kRefused, Outcome::kRefused},
    {"FIN01.hpc", Outcome::kWithout, Outcome::kRefused, Outcome::kRefused},
    {"FIN01.srf", Outcome::kWithout, Outcome::kFallback, Outcome::kLoads},
    {"FIN01fin.dat", Outcome::kWithout, Outcome::kPartly, Outcome::kPartly},
    {"TEMP.OBJ", Outcome::kWithout, Outcome::kRefused, Outcome::kRefused},
    {"TEMP.SHT", Outcome::kWithout, Outcome::kRefused, Outcome::kRefused},
    {"FIN01.csp", Outcome::kWithout, Outcome::kRefused, Outcome::kRefused},
    {"FIN01.cat", Outcome::kWithout, Outcome::kFallback, Outcome::kPartly},
    {"FIN01.cod", Outcome::kWithout, Outcome::kFallback, Outcome::kLoads},
    {"FIN01.tsc", Outcome::kWithout, Outcome::kRefused, Outcome::kRefused},
    {"FIN01.tre", Outcome::kWithout, Outcome::kRefused, Outcome::kRefused},
    {"FIN01.tm0", Outcome::kWithout, Outcome::kRefused, Outcome::kRefused},
    {"FIN01.tm2", Outcome::kWithout, Outcome::kRefused, Outcome::kRefused},
};
// The computer drivers' files are read in the challenges only.
constexpr EntryCase kChallengeCases[] = {
    {"ITA-ch.ai0", Outcome::kWithout, Outcome::kRefused, Outcome::kRefused},
    {"ITA-ch.ai2", Outcome::kWithout, Outcome::kRefused, Outcome::kRefused},
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The load-error box: its text kept, the sound archive put back, then Retry.
struct Box {
  static inline int shown = 0;
  static inline std::string text;
  static inline std::filesystem::path archive;
  static inline fixtures::Bytes sound;
  static bool Show(const SDL_MessageBoxData* data, int* button) {
    ++shown;
    text = data->message ? data->message : "";
    fixtures::WriteFile(archive, sound);
    *button = kHostButtonRetry;
    return true;
  }
};
const HostDialogHook kRetryHook = {nullptr, Box::Show};

class StageEntries : public RaceTest {
 protected:
  void TearDown() override {
    Host_SetMessageBoxHook(nullptr);
    GameInfo_SetDisplayFlag4(0);
    RaceTest::TearDown();
  }

  // Loads the stage of the game mode with the case's entry changed by `change` and
  // checks the log, the box and that the stage loaded in the end.
  void Run(int gameMode, const std::string& path, const std::string& fileBase, const char* archiveName,
           const EntryCase& c, const char* how, Outcome expected) {
    SCOPED_TRACE(std::string(c.entry) + " " + how);
    std::vector<fixtures::BflEntry> entries = fixtures::SampleStageArchiveEntries(fileBase);
    const std::string stored = Lower(c.entry);
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == stored; });
    ASSERT_NE(it, entries.end()) << "the sample stage has the entry";
    if (std::string(how) == "removed") entries.erase(it);
    if (std::string(how) == "emptied") it->data.clear();
    if (std::string(how) == "cut") it->data.resize(it->data.size() / 2);
    Box::archive = data() / path;
    Box::sound = fixtures::BuildBfl(fixtures::SampleStageArchiveEntries(fileBase));
    Box::shown = 0;
    Box::text.clear();
    fixtures::WriteFile(Box::archive, fixtures::BuildBfl(entries));
    GameFile_ClearDirectoryCache();
    Host_SetMessageBoxHook(&kRetryHook);

    lines_.clear();
    GameInfo_SetGameMode(gameMode);
    GameInfo_SetDifficulty(2);
    GameInfo_SetDisplayFlag4(1);
    Session_UpdateModeFlags();
    Session_InvalidateRaceSetup();
    gnTopLevelMode = 3;
    testsupport::LogCapture log;
    ASSERT_TRUE(RunUntilMode(4)) << log.Text();
    const std::string text = log.Text();
    const std::string archive = std::string(archiveName) + " ";
    const std::string absent = "stage: " + std::string(archiveName) + " has no entry " + c.entry + "; ";
    const std::string named = "stage: " + archive + "entry " + c.entry + " ";
    const size_t at = text.find(named);
    const std::string line = at == std::string::npos ? "" : text.substr(at, text.find('\n', at) - at);
    switch (expected) {
      case Outcome::kLoads:
        EXPECT_EQ(text.find(absent), std::string::npos) << text;
        EXPECT_EQ(line, "") << text;
        break;
      case Outcome::kWithout:
        EXPECT_NE(text.find(absent), std::string::npos) << text;
        break;
      case Outcome::kPartly:
        EXPECT_NE(line, "") << text;
        EXPECT_EQ(line.find("; the stage is refused"), std::string::npos) << text;
        break;
      case Outcome::kFallback:
        EXPECT_NE(line.find("; the stage has no "), std::string::npos) << text;
        break;
      case Outcome::kRefused:
        EXPECT_NE(line.find("; the stage is refused"), std::string::npos) << text;
        break;
    }
    if (expected == Outcome::kRefused) {
      EXPECT_EQ(Box::shown, 1);
      EXPECT_NE(Box::text.find(std::string(archiveName).substr(2) + "\\" + c.entry), std::string::npos) << Box::text;
    } else {
      EXPECT_EQ(Box::shown, 0) << Box::text;
    }
    Race_UnloadResources();
  }

  void RunAll(int gameMode, const std::string& path, const std::string& fileBase, const char* archiveName,
              const EntryCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      const EntryCase& c = cases[i];
      Run(gameMode, path, fileBase, archiveName, c, "removed", c.removed);
      Run(gameMode, path, fileBase, archiveName, c, "emptied", c.emptied);
      Run(gameMode, path, fileBase, archiveName, c, "cut", c.cut);
    }
  }
};

TEST_F(StageEntries, ARallyStageFallsBackOrIsRefusedEntryByEntry) {
  RunAll(1, "Game/Tracks/FINLAND/FIN01hi.bfl", "FIN01", ".\\Game\\Tracks\\FINLAND\\FIN01hi.bfl", kRallyCases,
         std::size(kRallyCases));
}

TEST_F(StageEntries, AChallengeRefusesADamagedDriverFile) {
  RunAll(7, "Game/Tracks/chall/cha01hi.bfl", "ITA-ch", ".\\Game\\Tracks\\chall\\cha01hi.bfl", kChallengeCases,
         std::size(kChallengeCases));
}

// The table has a row for each of the stage's 67 entries (48 horizons and 19 others),
// each named once.
TEST(StageEntryTable, EveryEntryOfTheStageHasOneRow) {
  std::vector<std::string> names;
  for (int i = 0; i < gnStageEntryCount; ++i) names.push_back(Lower(gaStageEntries[i].name));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  EXPECT_EQ(names.size(), 67u);
}

}  // namespace
