// The sky behind the sample stage at two times of day, as the game sets them: Finland's
// first stage starts at six in the morning and ends at nine, and the sky follows the
// car along the route. A frame is dumped just after the start and another
// near the finish, on OpenGL and on SDL_GPU, and kept in the build's "sky-frames" folder
// for review.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <chrono>

#include "support/game_run.h"
#include "support/pictures.h"
#include "support/support.h"

namespace {

using testsupport::WaitFor;

// Mean red, green and blue of the rows [y0, y1) across the whole picture.
struct Band {
  double r = 0, g = 0, b = 0;
  double Light() const { return (r + g + b) / 3.0; }
};
Band MeanOf(const testsupport::Picture& p, int y0, int y1) {
  Band m;
  double n = 0;
  for (int y = y0; y < y1 && y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const uint32_t px = p.At(x, y);
      m.r += px >> 16 & 0xFF, m.g += px >> 8 & 0xFF, m.b += px & 0xFF;
      ++n;
    }
  if (n > 0) m.r /= n, m.g /= n, m.b /= n;
  return m;
}

// The throttle from the green light and the right-hander near the end: the sample car
// reaches the finish at about step 1058. The first dump waits until the race is seen
// running, as dumps before that are dropped.
constexpr const char* kScript =
    "125 Up down\n"
    "170 dump start\n"
    "320 Right down\n"
    "400 Right up\n"
    "1000 dump late\n";

void ExpectSkyAtTwoTimes(const std::string& api) {
  SCOPED_TRACE(api);
  testsupport::GameRun::Options options;
  options.api = api;
  options.namedDumps = true;
  options.inputScript = kScript;
  testsupport::GameRun run(testsupport::GameRun::OnTheFrameClock(options));
  ASSERT_TRUE(run.ToRace());
  const auto late = run.dumps() / "late.bmp";
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(late); }, 180)) << run.Log();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(run.Quit(60), 0) << run.Output();
  const testsupport::Picture six = testsupport::LoadBmp(run.dumps() / "start.bmp");
  const testsupport::Picture nine = testsupport::LoadBmp(late);
  // The screen's size: 800 by 600 here, wider in the wine session's.
  ASSERT_GT(six.width, 0);
  ASSERT_EQ(nine.width, six.width);
  const std::filesystem::path kept = std::filesystem::current_path() / "sky-frames";
  std::filesystem::create_directories(kept);
  testsupport::SavePng(kept / (api + "_start.png"), six);
  testsupport::SavePng(kept / (api + "_late.png"), nine);
  // The band under the HUD's top row lies above the horizon in the chase view.
  const Band dawn = MeanOf(six, 50, 100), morning = MeanOf(nine, 50, 100);
  std::printf("sky %s: six %.0f %.0f %.0f, late %.0f %.0f %.0f\n", api.c_str(), dawn.r, dawn.g, dawn.b, morning.r,
              morning.g, morning.b);
  EXPECT_GT(dawn.b, dawn.r + 20) << "a blue sky at six";
  EXPECT_GT(morning.b, morning.r + 20) << "a blue sky near nine";
  EXPECT_LT(dawn.Light() * 1.15, morning.Light()) << "six in the morning is darker than nearly nine";
}

TEST(Program, TheSkyAtTwoTimesOfDayOnOpenGl) { ExpectSkyAtTwoTimes("opengl"); }

TEST(Program, TheSkyAtTwoTimesOfDayOnSdlGpu) { ExpectSkyAtTwoTimes("sdl_gpu"); }

}  // namespace
