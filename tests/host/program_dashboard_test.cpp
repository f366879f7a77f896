// The dashboard in the running race, in both styles: the digital rev strip with its gear
// letter and speed, and the analogue dial with its needle, gear letters and unit badge.
// Each style is driven on the sample stage and dumped in the chase view and, four camera
// presses later, in the in-car view; the lower right corner of each frame, where the
// dashboard sits, is compared with a reviewed picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fixtures/fixtures.h"
#include "support/game_run.h"
#include "support/pictures.h"
#include "support/support.h"

namespace {

// Throttle from the green light, the chase view dumped under way; the camera key four
// times (chase, bonnet, roof, bumper, in-car), each blend done before the next; the
// in-car view dumped with the throttle still held.
constexpr const char* kScript =
    "125 Up down\n"
    "200 dump chase\n"
    "210 C down\n212 C up\n"
    "240 C down\n242 C up\n"
    "270 C down\n272 C up\n"
    "300 C down\n302 C up\n"
    "340 dump incar\n"
    "345 Up up\n";

void PutWord(fixtures::Bytes& info, size_t at, uint32_t word) {
  for (int i = 0; i < 4; ++i) info[at + i] = static_cast<uint8_t>(word >> (8 * i));
}

// style: the game-info's dashboard option, 1 digital, 2 analogue.
void RunDashboard(const char* api, int style, const char* name) {
  SCOPED_TRACE(std::string(api) + " " + name);
  testsupport::GameRun::Options options;
  options.api = api;
  options.inputScript = kScript;
  options.namedDumps = true;
  fixtures::Bytes info = fixtures::BuildGameInfoRcf();
  // The remembered race options: bits 1-2 hold the dashboard option.
  const uint32_t race = static_cast<uint32_t>(info[28] | info[29] << 8 | info[30] << 16) | uint32_t{info[31]} << 24;
  PutWord(info, 28, (race & ~6u) | static_cast<uint32_t>(style) << 1);
  options.userFiles["Configuration/GameInfo.rcf"] = info;
  testsupport::GameRun run(testsupport::GameRun::OnTheFrameClock(options));
  ASSERT_TRUE(run.ToRace());
  ASSERT_TRUE(testsupport::WaitFor([&] { return std::filesystem::exists(run.dumps() / "incar.bmp"); }, 120))
      << run.Log();
  const std::string log = run.Log();
  EXPECT_EQ(run.Quit(60), 0) << run.Output();
  EXPECT_NE(log.find("race: view 0 camera 3 in-car 1 car 0 drawn as 8"), std::string::npos) << log;
  for (const char* view : {"chase", "incar"}) {
    SCOPED_TRACE(view);
    const testsupport::Picture whole = testsupport::LoadBmp(run.dumps() / (std::string(view) + ".bmp"));
    ASSERT_EQ(whole.width, 800);
    ASSERT_EQ(whole.height, 600);
    // The dashboard's corner: the strip or the dial with the gear letters and speed beside it.
    const testsupport::Picture corner = testsupport::Crop(whole, 800 - 300, 600 - 320, 300, 320);
    // Loosely: the road behind the dashboard moves with the frame the dump catches.
    testsupport::ExpectLikeGolden(corner, std::string("dashboard_") + name + "_" + view + "_" + api, 24, 0.12);
  }
}

TEST(Program, TheDigitalDashboardInTheChaseAndInCarViewsOnOpenGl) {
  SKV_SKIP_ON_WINDOWS("the wine session draws at its own screen size, not the test's");
  RunDashboard("opengl", 1, "digital");
}
TEST(Program, TheAnalogueDashboardInTheChaseAndInCarViewsOnOpenGl) {
  SKV_SKIP_ON_WINDOWS("the wine session draws at its own screen size, not the test's");
  RunDashboard("opengl", 2, "analogue");
}
TEST(Program, TheAnalogueDashboardInTheChaseAndInCarViewsOnSdlGpu) {
  SKV_SKIP_ON_WINDOWS("the wine session draws at its own screen size, not the test's");
  RunDashboard("sdl_gpu", 2, "analogue");
}

}  // namespace
