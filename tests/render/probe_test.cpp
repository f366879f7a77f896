// The colour probe against frames read back one frame late, on the null back end and
// on real pixels, and the view-render rate against an injected clock.
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/clock.h"
#include "render_backend_support.h"
#include "render_test_support.h"

namespace {

// Checks how much of a screen rectangle has a given colour, and the frame rate counted from view
// renders. A probe is armed with a rectangle and colour, requested by a call with a null
// rectangle, and answered by such a call after the frame has ended, so results trail by one frame.
// Most cases run on the null back end, whose black frames make the percentages exact. The real
// back ends run in a child process that this environment variable marks; without it those tests
// skip themselves.
constexpr const char* kChildVariable = "SKARVOLD_PROBE_CHILD";
const uint8_t kBlack[3] = {0, 0, 0};

class ProbeTest : public rendertest::DeviceTest {
 protected:
  // The probe keeps its state between calls and outside the fixture, so it is reset on both sides
  // of a test. In TearDown that happens before the device goes, as the probe may still own a
  // surface.
  void SetUp() override {
    DeviceTest::SetUp();
    Render_ResetProbe();
  }
  void TearDown() override {
    Render_ResetProbe();
    DeviceTest::TearDown();
  }
  // Arms, measures (the request), presents, measures again (the answer).
  static int ProbeAfterOneFrame(const int16_t rect[4], const uint8_t colour[3], int tolerance) {
    // A non-null rectangle only arms the probe; the null calls reuse what was armed here.
    Render_ProbeColourCover(rect, colour, tolerance);
    Render_ProbeColourCover(nullptr);
    Gfx_EndFrame(false, false);
    return Render_ProbeColourCover(nullptr);
  }
};

// The null back end reads back opaque black.
TEST_F(ProbeTest, MeasuresTheVisibleShareOfTheWholeRectangle) {
  struct Case {
    const char* name;
    // x, y, width and height in pixels on a 640 x 480 screen. The part outside the screen still
    // counts in the total: from x = -10 with width 20, ten of twenty columns are visible, which
    // gives 50.
    int16_t rect[4];
    uint8_t colour[3];
    // Largest difference allowed in a channel, bound included. Black against 10 passes at 10 and
    // fails at 9, and one channel out of range is enough to reject a pixel.
    int tolerance;
    int expected;
  } const cases[] = {
      {"on screen", {100, 100, 20, 20}, {0, 0, 0}, 0, 100},
      {"half off the left", {-10, 100, 20, 20}, {0, 0, 0}, 0, 50},
      {"half off the bottom", {100, 470, 20, 20}, {0, 0, 0}, 0, 50},
      {"quarter in the corner", {630, 470, 20, 20}, {0, 0, 0}, 0, 25},
      {"tolerance bound included", {0, 0, 8, 8}, {10, 10, 10}, 10, 100},
      {"tolerance one short", {0, 0, 8, 8}, {10, 10, 10}, 9, 0},
      {"wrong channel only", {0, 0, 8, 8}, {0, 0, 1}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ProbeAfterOneFrame(c.rect, c.colour, c.tolerance), c.expected);
  }
}

TEST_F(ProbeTest, ResultLagsOneFrameAndStaysWithoutAReadBack) {
  const int16_t rect[4] = {100, 100, 20, 20};
  EXPECT_EQ(Render_ProbeColourCover(rect, kBlack, 0), 0);
  EXPECT_EQ(Render_ProbeColourCover(nullptr), 0) << "nothing read back yet";
  Gfx_EndFrame(false, false);
  EXPECT_EQ(Render_ProbeColourCover(nullptr), 100);
  EXPECT_EQ(Render_ProbeColourCover(rect, kBlack, 0), 100) << "arming returns the last result";

  // A rectangle of another size gets nothing until its own frame comes back.
  const int16_t half[4] = {-20, 100, 40, 40};
  // 20 of the 40 columns are on screen, so the answer will be 50, but only once a frame has ended
  // with this rectangle requested.
  Render_ProbeColourCover(half, kBlack, 0);
  EXPECT_EQ(Render_ProbeColourCover(nullptr), 100);
  Gfx_EndFrame(false, false);
  EXPECT_EQ(Render_ProbeColourCover(nullptr), 50);
}

TEST_F(ProbeTest, OffScreenEmptyAndOversizedRectangles) {
  const int16_t seen[4] = {0, 0, 10, 10};
  ASSERT_EQ(ProbeAfterOneFrame(seen, kBlack, 0), 100);
  // Column 640 is the first one off the screen. The preceding 100 matters: a rectangle with
  // nothing visible must give 0 and not keep the old result.
  const int16_t offRight[4] = {640, 0, 10, 10};
  EXPECT_EQ(ProbeAfterOneFrame(offRight, kBlack, 0), 0);
  const int16_t offLeft[4] = {-10, 0, 10, 10};
  EXPECT_EQ(ProbeAfterOneFrame(offLeft, kBlack, 0), 0);

  // Over 640 x 480 visible pixels on a larger screen the last result stays.
  ASSERT_EQ(ProbeAfterOneFrame(seen, kBlack, 0), 100);
  // The larger screen makes all 700 x 500 = 350000 pixels visible, above the limit of 307200. On
  // 640 x 480 the rectangle would be clipped to the limit and measured.
  gpDisplaySettings->width = 1024;
  gpDisplaySettings->height = 768;
  const int16_t huge[4] = {0, 0, 700, 500};
  EXPECT_EQ(ProbeAfterOneFrame(huge, kBlack, 0), 100);
  gpDisplaySettings->width = 640;
  gpDisplaySettings->height = 480;

  // A first rectangle without width makes no probe surface and measures nothing.
  Render_ResetProbe();
  const int16_t flat[4] = {0, 0, 0, 10};
  EXPECT_EQ(Render_ProbeColourCover(flat, kBlack, 0), 0);
  EXPECT_EQ(Render_ProbeColourCover(nullptr), 0);
}

TEST_F(ProbeTest, CleanupForgetsTheProbeSurface) {
  const int depth = Cleanup_GetDepth();
  const int16_t rect[4] = {0, 0, 16, 16};
  // Arming creates the surface and pushes one entry on the cleanup stack.
  Render_ProbeColourCover(rect, kBlack, 0);
  EXPECT_EQ(Cleanup_GetDepth(), depth + 1);
  Render_ProbeColourCover(rect, kBlack, 0);
  EXPECT_EQ(Cleanup_GetDepth(), depth + 1) << "the surface is made once";
  // Unwinding releases the surface, and the probe has to forget it too; otherwise the next arming
  // would reuse a released one and the depth would not rise.
  Cleanup_Unwind(depth);
  Render_ProbeColourCover(rect, kBlack, 0);
  EXPECT_EQ(Cleanup_GetDepth(), depth + 1) << "made again after the cleanup";
}

double gdClockMs = 0.0;
uint32_t ClockTicks() { return static_cast<uint32_t>(gdClockMs); }
double ClockPrecise() { return gdClockMs; }

TEST(FrameRate, CountsViewRendersFromThePreciseClock) {
  // Both clock functions read gdClockMs, so the test moves time by assigning to it. The source is
  // a local and must be unset before the test returns.
  const TimeSource source{ClockTicks, nullptr, 0, ClockPrecise};
  Host_SetTimeSource(&source);
  Render_ResetProbe();
  EXPECT_FLOAT_EQ(Render_GetFps(), 25.0f);
  gdClockMs = 5000.0;
  Render_CountFrame();
  EXPECT_FLOAT_EQ(Render_GetFps(), 25.0f) << "the first frame counts 40 ms";
  // The rate is 1000 divided by the milliseconds since the previous frame: 20 ms gives 50. A frame
  // with no time passed keeps the old rate. The 0.5 ms step gives 2000 and would be lost in whole
  // ticks. When the clock goes back to 5049 the rate holds, yet that time becomes the new base:
  // 5249 is 200 ms later and gives exactly 5.
  struct Step {
    double ms;
    float fps;
  } const steps[] = {{5020.0, 50.0f}, {5020.0, 50.0f}, {5050.0, static_cast<float>(1000.0 / 30.0)},
                     {5050.5, 2000.0f}, {5049.0, 2000.0f}, {5249.0, 5.0f}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.ms);
    gdClockMs = s.ms;
    Render_CountFrame();
    EXPECT_EQ(Render_GetFps(), s.fps);
  }
  Host_SetTimeSource(nullptr);
  Render_ResetProbe();
}

// Real pixels: a red square cleared into a black frame, probed in full and half off
// the left edge, one presented frame late.
class ProbeBackendChild : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!std::getenv(kChildVariable)) GTEST_SKIP() << "run by ProbeBackends";
    testsupport::IgnoreSystemLeaks();
  }
};

// The viewport confines the second clear to the square. x is converted to unsigned and so must not
// be negative; the square half off the edge is drawn as its visible part, 0 to 20.
void DrawSquare(int x, int width) {
  Gfx_SetViewport({0, 0, 320, 240, 0.0f, 1.0f});
  Gfx_Clear(3, 0xFF000000u, 1.0f);
  Gfx_SetViewport({static_cast<uint32_t>(x), 100, static_cast<uint32_t>(width), 40, 0.0f, 1.0f});
  Gfx_Clear(1, 0xFFE01010u, 1.0f);
}

TEST_P(ProbeBackendChild, RedSquare) {
  ASSERT_TRUE(rendertest::OpenBackend(GetParam()));
  Render_ResetProbe();
  const uint8_t red[3] = {0xE0, 0x10, 0x10};
  const int16_t full[4] = {100, 100, 40, 40};
  const int16_t half[4] = {-20, 100, 40, 40};
  int results[6] = {};
  // Frames 0 to 2 use the full square and 3 to 5 the half one. The answer is read before the frame
  // ends, so it describes an earlier frame, and the checks look at the last frame of each group.
  for (int frame = 0; frame < 6; ++frame) {
    const bool second = frame >= 3;
    DrawSquare(second ? 0 : 100, second ? 20 : 40);
    Render_ProbeColourCover(second ? half : full, red, 8);
    results[frame] = Render_ProbeColourCover(nullptr);
    Gfx_EndFrame(false, false);
    SDL_Delay(20);
  }
  // Frame 0 has nothing back; frame 3 asks for a new size and keeps the old result.
  EXPECT_EQ(results[0], 0);
  EXPECT_EQ(results[2], 100);
  EXPECT_EQ(results[3], 100);
  EXPECT_EQ(results[5], 50);
  // The probe lets go of its surface while the back end is still open.
  Render_ResetProbe();
  rendertest::CloseBackend();
}

INSTANTIATE_TEST_SUITE_P(Apis, ProbeBackendChild, ::testing::ValuesIn(rendertest::kBackendApis));

TEST(ProbeBackends, RedSquareOnOpenGlAndSdlGpu) {
  testsupport::IgnoreSystemLeaks();
  testsupport::Xvfb xvfb(1024, 768);
  ASSERT_TRUE(xvfb.ok());
  // The virtual display must already be up, since the child opens real windows on it.
  const testsupport::RunResult r = rendertest::RunRenderChild("Apis/ProbeBackendChild.*", kChildVariable, 300);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  // The exit code is not enough: a run in which both tests were skipped also exits with 0, but
  // does not report two passed.
  EXPECT_NE(r.out.find("[  PASSED  ] 2 tests"), std::string::npos) << r.out;
}

}  // namespace
