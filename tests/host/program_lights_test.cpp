// The in-car camera and the car's lamps in the running race: the camera key walks the
// views to the in-car one, whose cockpit is drawn in front of the stage, and braking
// lights the brake lamps until they fade after the pedal is let go.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/game_run.h"
#include "support/pictures.h"
#include "support/support.h"

namespace {

// Throttle from the green light; the camera key four times, the blends between them
// done, from the chase view through the bonnet, roof and bumper views to the in-car
// one; then the brake held for a while.
constexpr const char* kScript =
    "125 Up down\n"
    "150 dump chase\n"
    "160 C down\n162 C up\n"
    "190 C down\n192 C up\n"
    "220 C down\n222 C up\n"
    "250 C down\n252 C up\n"
    "290 dump incar\n"
    "300 Up up\n300 Down down\n"
    "340 Down up\n";

bool Has(const std::string& log, const std::string& line) { return log.find("race: " + line + "\n") != std::string::npos; }

// One run per back end. The trace tells the camera, the in-car flag, how the car is
// drawn (8: from its own in-car camera, with its cockpit) and whether the cockpit's
// meshes are in the view; the drawn back ends' in-car frame must match the golden and
// differ from the chase view's.
void RunInCar(const char* api) {
  SCOPED_TRACE(api);
  testsupport::GameRun::Options options;
  options.api = api;
  options.inputScript = kScript;
  options.namedDumps = true;
  testsupport::GameRun run(testsupport::GameRun::OnTheFrameClock(options));
  ASSERT_TRUE(run.ToRace());
  ASSERT_TRUE(run.WaitSeen("race: lamps car 0 brake out", 120)) << run.Log();
  const std::string log = run.Log();
  EXPECT_TRUE(Has(log, "view 0 camera 4 in-car 0 car 0 drawn as 3 cockpit hidden")) << log;
  EXPECT_TRUE(Has(log, "view 0 camera 3 in-car 1 car 0 drawn as 8 cockpit shown")) << log;
  const size_t incar = log.find("camera 3 in-car 1");
  const size_t lit = log.find("race: lamps car 0 brake lit");
  EXPECT_LT(incar, lit) << "the brake is pressed after the switch";
  EXPECT_LT(lit, log.find("race: lamps car 0 brake out")) << log;
  EXPECT_EQ(run.Quit(60), 0) << run.Output();
  // The sample car's two brake lamps carry glows, lit with the pedal and out after it.
  const std::string whole = run.Log();
  const size_t glowing = whole.find("race: lamps car 0 glows lit 2\n");
  EXPECT_NE(glowing, std::string::npos) << whole;
  EXPECT_NE(whole.find("race: lamps car 0 glows lit 0\n", glowing), std::string::npos) << whole;
  if (std::string(api) == "null") {
    EXPECT_FALSE(std::filesystem::exists(run.dumps() / "incar.bmp")) << "nothing drawn, nothing dumped";
    return;
  }
  const testsupport::Picture chase = testsupport::Shrink(testsupport::LoadBmp(run.dumps() / "chase.bmp"), 4);
  const testsupport::Picture inCar = testsupport::Shrink(testsupport::LoadBmp(run.dumps() / "incar.bmp"), 4);
  ASSERT_FALSE(chase.pixels.empty());
  ASSERT_FALSE(inCar.pixels.empty());
  const auto golden = testsupport::SourceDir() / "tests" / "host" / "golden" / "race_incar.png";
  testsupport::SavePng(testsupport::GoldenActualPath(golden), inCar);
  const testsupport::Picture expected = testsupport::LoadPng(golden);
  ASSERT_FALSE(expected.pixels.empty()) << "no golden " << golden << " (scripts/update-goldens.sh writes it)";
  EXPECT_LT(testsupport::DifferingShare(inCar, expected, 24), 0.05) << "compare with " << golden;
  EXPECT_GT(testsupport::DifferingShare(chase, expected, 24), 0.3) << "the chase view looks like the cockpit";
}

TEST(Program, TheInCarCameraShowsTheCockpitAndBrakingLightsTheLampsOnOpenGl) {
  SKV_SKIP_ON_WINDOWS("the wine session draws at its own screen size, not the test's");
  RunInCar("opengl");
}
TEST(Program, TheInCarCameraShowsTheCockpitAndBrakingLightsTheLampsOnSdlGpu) {
  SKV_SKIP_ON_WINDOWS("the wine session draws at its own screen size, not the test's");
  RunInCar("sdl_gpu");
}

// The red of the lamps' glows below and around the followed car: pixels much redder than
// green in the middle of the lower half (the rev strip's red end lies further right).
int RedPixels(const testsupport::Picture& p) {
  int n = 0;
  for (int y = p.height / 2; y < p.height; ++y) {
    for (int x = p.width * 5 / 16; x < p.width * 11 / 16; ++x) {
      const uint32_t c = p.At(x, y);
      const int r = static_cast<int>(c >> 16 & 0xFF), g = static_cast<int>(c >> 8 & 0xFF);
      if (r - g > 80) ++n;
    }
  }
  return n;
}

// The chase view draws the followed car near: its body node is hidden there and the near
// model drawn instead, and the brake lamps riding on that body still glow when braking.
TEST(Program, TheFollowedCarsBrakeLampsGlowInTheChaseView) {
  SKV_SKIP_ON_WINDOWS("the wine session draws at its own screen size, not the test's");
  testsupport::GameRun::Options options;
  options.inputScript = "125 Up down\n150 dump rolling\n151 Up up\n151 Down down\n157 dump braking\n170 Down up\n";
  options.namedDumps = true;
  testsupport::GameRun run(testsupport::GameRun::OnTheFrameClock(options));
  ASSERT_TRUE(run.ToRace());
  ASSERT_TRUE(testsupport::WaitFor([&] { return std::filesystem::exists(run.dumps() / "braking.bmp"); }, 120))
      << run.Log();
  const std::string log = run.Log();
  EXPECT_EQ(run.Quit(60), 0) << run.Output();
  EXPECT_TRUE(Has(log, "view 0 camera 4 in-car 0 car 0 drawn as 3 cockpit hidden")) << log;
  EXPECT_NE(log.find("race: lamps car 0 glows lit 2\n"), std::string::npos) << log;
  const testsupport::Picture rolling = testsupport::LoadBmp(run.dumps() / "rolling.bmp");
  const testsupport::Picture braking = testsupport::LoadBmp(run.dumps() / "braking.bmp");
  ASSERT_FALSE(rolling.pixels.empty());
  ASSERT_FALSE(braking.pixels.empty());
  const int before = RedPixels(rolling), lit = RedPixels(braking);
  EXPECT_GT(lit, before + 100) << "rolling " << before << ", braking " << lit;
}

// Nothing drawn: the same run told by the race trace.
TEST(Program, TheInCarCameraAndTheLampsOnTheNullBackEnd) {
  SKV_SKIP_ON_WINDOWS("the wine session draws at its own screen size, not the test's");
  RunInCar("null");
}

}  // namespace
