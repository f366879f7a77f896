// A championship saved after its first stage is loaded from the front end and goes on in
// the running program: the load leads to the service area, which shows the car with the
// damage the first stage left in the player's row (the repairs item open, a frame dumped
// and compared with its reviewed golden), and leaves for the second stage, whose start
// is reached. A driven stage before the service would not fit a test's time here: the
// saved row carries what a stage's end writes into it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/profile.h"
#include "core/savegame.h"
#include "core/session.h"
#include "fixtures/fixtures.h"
#include "menu_walk.h"
#include "support/game_run.h"
#include "support/pictures.h"

namespace {

using menuwalk::kProfile;
using menuwalk::ProfileBytes;
using menuwalk::MoveCursor;

using testsupport::WaitFor;

// One player's championship on the first rally after its first stage (the next is index
// 1), the rally prepared, the row carrying three dents, a dented gearbox, worn panels and
// a detached part, as the first stage's end writes them.
constexpr int kDents = 3;
std::vector<uint8_t> SaveBytes() {
  SavedSession s{};
  std::snprintf(s.name, sizeof s.name, "%s", "AFTER STAGE 1");
  s.gameWord = 0u | 1u << 7 | 1u << 10;
  std::memcpy(s.players[0].name, "ABC", 4);
  s.players[0].idWord = kProfileDefaultIdWord;
  std::memcpy(s.setups[0], Session_GetRallyDefaultSetup(), kPlayerSetupSize);
  uint8_t* row = s.rows[0];
  for (int d = 0; d < 20; ++d) row[d * 13 + 12] = 255;
  // depth, kind, radius, direction, second direction, point, next
  const uint8_t dents[kDents][13] = {{200, 0, 0, 127, 0, 0, 0, 127, 0, 40, 4, 10, 1},
                                     {160, 0, 0, 0, 0, 127, 127, 0, 0, 0, 4, 30, 2},
                                     {220, 0, 0, 0, 127, 0, 127, 0, 0, 10, 20, 0, 255}};
  for (int d = 0; d < kDents; ++d) std::memcpy(row + d * 13, dents[d], 13);
  row[260] = kDents;
  row[261] = 0;
  row[264 + 14] = 180;                                   // the gearbox
  for (int k = 26; k < 30; ++k) row[264 + k] = 200;      // the body panels' heavy wear
  const int32_t detached = 1;
  std::memcpy(row + 300, &detached, sizeof detached);    // the first detachable part
  s.preparedRally = 0;
  s.rallyStage = 0u | 1u << 5;
  std::vector<uint8_t> bytes(kSavedSessionSize);
  Save_Serialize(&s, bytes.data());
  return bytes;
}

using testsupport::CountOf;

// Return through the front end to a menu named in the log; false when it never shows.
bool ReturnUntil(testsupport::GameRun& run, const std::string& menu, int presses) {
  for (int i = 0; i < presses; ++i) {
    if (run.Seen("front end: menu " + menu)) return true;
    const size_t shown = CountOf(run.Log(), "front end: menu ");
    run.Press("Return", 200, 100);
    WaitFor([&] { return CountOf(run.Log(), "front end: menu ") > shown; }, 5);
  }
  return run.Seen("front end: menu " + menu);
}

void RunSavedChampionship(const char* api) {
  SCOPED_TRACE(api);
  testsupport::GameRun::Options options;
  options.api = api;
  options.namedDumps = true;
  options.env["SKARVOLD_SERVICE_DUMP"] = "1";
  options.env["SKARVOLD_SERVICE_ITEM"] = "2";
  options.env["SKARVOLD_TRACE_INPUT"] = "1";
  options.userFiles[kProfile] = ProfileBytes();
  options.userFiles["gamesave/game00000.rcs"] = SaveBytes();
  testsupport::GameRun run(options);
  ASSERT_TRUE(run.ToFrontEnd());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // The rally modes open on a single stage: up twice to the championship, then its
  // second item, the saved games, and the first saved game.
  // Each menu slides in before it takes presses; a key held past a slow frame repeats, so
  // the cursor is moved by the presses the menus report taking.
  ASSERT_TRUE(ReturnUntil(run, "RallyModeMenu", 4)) << run.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(MoveCursor(run, -2)) << run.Log();
  run.Press("Return", 200, 100);
  ASSERT_TRUE(run.WaitSeen("front end: menu ChampionshipMenu", 10)) << run.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(MoveCursor(run, 1)) << run.Log();
  run.Press("Return", 200, 100);
  ASSERT_TRUE(run.WaitSeen("front end: menu LoadGameMenu", 10)) << run.Log();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  run.Press("Return", 200, 100);
  ASSERT_TRUE(run.WaitSeen("front end: loaded saved game game00000.rcs", 10)) << run.Log();

  // The load leads to the service area, which leaves for the second stage.
  ASSERT_TRUE(run.WaitSeen("service: left for the next stage", 120)) << run.Log();
  ASSERT_TRUE(run.WaitSeen("race: countdown go", 180)) << run.Log();
  EXPECT_EQ(run.Quit(60), 0) << run.Output();

  const std::string log = run.Log();
  EXPECT_EQ(log.find("service: quit"), std::string::npos) << log;
  EXPECT_NE(log.find("service: player 1 carries 3 dents"), std::string::npos) << log;
  const size_t service = log.find("service: entered with 1 players");
  const size_t stage = log.find("race: open .\\Game\\Tracks\\FINLAND\\FIN02");
  ASSERT_NE(service, std::string::npos) << log;
  ASSERT_NE(stage, std::string::npos) << "the second stage is loaded\n" << log;
  EXPECT_LT(service, stage);
#if !defined(_WIN32)  // the wine session draws at its own screen size
  const testsupport::Picture shot = testsupport::LoadBmp(run.dumps() / "service_0.bmp");
  ASSERT_FALSE(shot.pixels.empty()) << "no dump of the turn";
  testsupport::ExpectLikeGolden(testsupport::Shrink(shot, 4), "service_" + std::string(api) + "_carried_damage", 24, 0.05);
#endif
}

TEST(Program, ASavedChampionshipShowsItsCarriedDamageInTheServiceAndGoesOnOnOpenGl) {
  RunSavedChampionship("opengl");
}
TEST(Program, ASavedChampionshipShowsItsCarriedDamageInTheServiceAndGoesOnOnSdlGpu) {
  RunSavedChampionship("sdl_gpu");
}

}  // namespace
