// Skid marks in the running race: flat out from the green light the wheels spin on the
// sample stage's gravel road and lay their first mark; a slow handbrake turn a few
// seconds on drags the wheels sideways, and the chase view then shows the dark trails
// curving away beside the car. The frame is compared with a reviewed picture on each
// drawing back end.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/game_run.h"
#include "support/pictures.h"
#include "support/support.h"

namespace {

// Flat out from the green light, braked to a stop and backed up a little, then away again
// and a handbrake turn to the left at low speed that keeps the car on the road.
constexpr const char* kScript =
    "125 Up down\n"
    "160 Up up\n161 Down down\n"
    "212 Down up\n213 Up down\n"
    "230 Space down\n231 Left down\n"
    "250 dump skid\n"
    "262 Space up\n262 Left up\n263 Up up\n";

void RunSkid(const char* api) {
  SCOPED_TRACE(api);
  testsupport::GameRun::Options options;
  options.api = api;
  options.inputScript = kScript;
  options.namedDumps = true;
  testsupport::GameRun run(testsupport::GameRun::OnTheFrameClock(options));
  ASSERT_TRUE(run.ToRace());
  const auto shot = run.dumps() / "skid.bmp";
  ASSERT_TRUE(testsupport::WaitFor([&] { return std::filesystem::exists(shot); }, 120)) << run.Log();
  const std::string log = run.Log();
  EXPECT_EQ(run.Quit(60), 0) << run.Output();

  // The gravel road (skid class 4) takes the first mark once the spinning wheels have
  // been down three steps, at the strength of their slip.
  const std::string first = "race: skid: car 0 wheel ";
  const size_t at = log.find(first);
  ASSERT_NE(at, std::string::npos) << "no mark laid\n" << log;
  int wheel = -1, skidClass = -1, alpha = -1;
  unsigned step = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + at, "race: skid: car 0 wheel %d laid its first mark at step %u, class %d alpha %d",
                        &wheel, &step, &skidClass, &alpha),
            4)
      << log.substr(at, 90);
  EXPECT_GE(wheel, 0);
  EXPECT_LE(wheel, 3);
  EXPECT_GE(step, 125u) << "laid once the car moves";
  EXPECT_LT(step, 160u) << "by the spinning wheels, before the brake";
  EXPECT_EQ(skidClass, 4);
  EXPECT_GT(alpha, 0);
  EXPECT_EQ(log.find(first, at + 1), std::string::npos) << "one line per race";

  const testsupport::Picture whole = testsupport::LoadBmp(shot);
  ASSERT_FALSE(whole.pixels.empty());
  const std::filesystem::path kept = std::filesystem::current_path() / "skid-frames";
  std::filesystem::create_directories(kept);
  testsupport::SavePng(kept / (std::string("skid_") + api + ".png"), whole);
  // The car's way follows the frame rate a little, so a little of the frame may differ.
  testsupport::ExpectLikeGolden(testsupport::Shrink(whole, 2), std::string("skid_") + api, 24, 0.15);
}

TEST(Program, AHandbrakeTurnLeavesSkidMarksOnTheGravelOnOpenGl) {
  SKV_SKIP_ON_WINDOWS("the wine session draws at its own screen size, not the test's");
  RunSkid("opengl");
}
TEST(Program, AHandbrakeTurnLeavesSkidMarksOnTheGravelOnSdlGpu) {
  SKV_SKIP_ON_WINDOWS("the wine session draws at its own screen size, not the test's");
  RunSkid("sdl_gpu");
}

}  // namespace
