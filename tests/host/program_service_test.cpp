// A new championship enters the service area before its first stage in the running
// program: the park fades in, the sample car stands in it for the player's turn, and
// the turn's stand-in finish leads on to the stage. The turn's frame is dumped and
// compared with its reviewed golden; so is the rally map once Return on the stages item
// has zoomed it into the first stage, with the stage's own map, its forecast and the
// country inset.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/profile.h"
#include "fixtures/fixtures.h"
#include "menu_walk.h"
#include "support/game_run.h"
#include "support/pictures.h"

namespace {

using menuwalk::kProfile;
using menuwalk::ProfileBytes;

void RunService(const char* api) {
  SCOPED_TRACE(api);
  testsupport::GameRun::Options options;
  options.api = api;
  options.namedDumps = true;
  options.env["SKARVOLD_CHAMPIONSHIP"] = "1";
  options.env["SKARVOLD_SERVICE_DUMP"] = "1";
  // Time for the zoom and its fades before the turn's stand-in finish.
  options.env["SKARVOLD_SERVICE_AUTO_FINISH"] = "1500";
  options.env["SKARVOLD_TRACE_INPUT"] = "1";
  options.userFiles[kProfile] = ProfileBytes();
  testsupport::GameRun run(options);
  ASSERT_TRUE(run.ToFrontEnd());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(run.StartFromMenus());
  ASSERT_TRUE(run.WaitSeen("service: turn of player 0", 120)) << run.Log();
  // Return on the stages item, once the turn's panels stand; a press that lands while
  // they move is not taken.
  ASSERT_TRUE(testsupport::WaitFor([&] { return std::filesystem::exists(run.dumps() / "service_0.bmp"); }, 30));
  for (int tries = 0; tries < 3 && !run.Seen("service: the map shows stage"); ++tries) {
    run.Press("Return", 150, 0);
    run.WaitSeen("service: the map shows stage", 6);
  }
  EXPECT_TRUE(run.Seen("service: the map shows stage 0 zoomed in")) << run.Log();
  ASSERT_TRUE(run.WaitSeen("service: left for the next stage", 60)) << run.Log();
  ASSERT_TRUE(run.WaitSeen("race: countdown go", 180)) << run.Log();
  EXPECT_EQ(run.Quit(60), 0) << run.Output();
  const std::string log = run.Log();
  EXPECT_NE(log.find("service: entered with 1 players"), std::string::npos) << log;
  EXPECT_EQ(log.find("service: quit"), std::string::npos) << log;
#if !defined(_WIN32)  // the wine session draws at its own screen size
  const testsupport::Picture shot = testsupport::LoadBmp(run.dumps() / "service_0.bmp");
  ASSERT_FALSE(shot.pixels.empty()) << "no dump of the turn";
  testsupport::ExpectLikeGolden(testsupport::Shrink(shot, 4), "service_" + std::string(api) + "_turn", 24, 0.05);
  const testsupport::Picture zoomed = testsupport::LoadBmp(run.dumps() / "service_0_zoomed.bmp");
  ASSERT_FALSE(zoomed.pixels.empty()) << "no dump of the zoomed map";
  testsupport::ExpectLikeGolden(testsupport::Shrink(zoomed, 4), "service_" + std::string(api) + "_map_zoomed", 24,
                                0.05);
#endif
}

TEST(Program, TheServiceAreaStandsBeforeAChampionshipOnOpenGl) { RunService("opengl"); }
TEST(Program, TheServiceAreaStandsBeforeAChampionshipOnSdlGpu) { RunService("sdl_gpu"); }

}  // namespace
