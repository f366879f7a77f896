// A new championship enters the service area before its first stage in the running
// program: the park fades in, the sample car stands in it for the player's turn, and
// the turn's stand-in finish leads on to the stage. The turn's frame is dumped and
// compared with its reviewed golden.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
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
  options.userFiles[kProfile] = ProfileBytes();
  testsupport::GameRun run(options);
  ASSERT_TRUE(run.ToFrontEnd());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(run.StartFromMenus());
  ASSERT_TRUE(run.WaitSeen("service: turn of player 0", 120)) << run.Log();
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
#endif
}

TEST(Program, TheServiceAreaStandsBeforeAChampionshipOnOpenGl) { RunService("opengl"); }
TEST(Program, TheServiceAreaStandsBeforeAChampionshipOnSdlGpu) { RunService("sdl_gpu"); }

}  // namespace
