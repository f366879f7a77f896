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
#include "support/game_run.h"
#include "support/pictures.h"

namespace {

constexpr const char* kProfile = "pps/ABC010112600.pps";
std::vector<uint8_t> ProfileBytes() {
  PlayerProfile profile;
  Profile_SetDefaults(&profile);
  std::memcpy(profile.name, "ABC", 4);
  std::vector<uint8_t> bytes(kProfileFileSize, 0);
  Profile_Serialize(&profile, bytes.data());
  return bytes;
}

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
