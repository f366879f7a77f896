// skarvold-view on the three back ends: the sample stage drawn from the fixed poses and
// through every camera mode, the in-car view, its frames against reviewed goldens and against each
// other, and the draw order of a frame against a reviewed trace.
// What was compared goes to the build's golden-actual/ folder; scripts/update-goldens.sh
// copies it over the goldens (then look at the pictures before keeping them).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/fixtures.h"
#include "support/pictures.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;

const fs::path kGoldenDir = testsupport::SourceDir() / "tests" / "render" / "golden";
constexpr int kFixedPoses = 8;
constexpr int kGoldenScale = 4;  // goldens are kept at a quarter of the window's size


using testsupport::DifferingShare;
using testsupport::LoadBmp;
using testsupport::LoadPng;
using testsupport::Picture;
using testsupport::SavePng;
using testsupport::Shrink;

// The share of the picture the tool's clear colour does not show through.
double CoveredShare(const Picture& p) {
  if (p.pixels.empty()) return 0.0;
  size_t covered = 0;
  for (uint32_t c : p.pixels) covered += c != 0x6080B0u ? 1 : 0;
  return static_cast<double>(covered) / static_cast<double>(p.pixels.size());
}

// ---- Running the tool ----

struct ViewRun {
  testsupport::RunResult result;
  fs::path dir;
  std::string Hashes() const { return testsupport::ReadText(dir / "hash.txt"); }
  std::string Trace() const { return testsupport::ReadText(dir / "trace.txt"); }
  Picture Frame(int index) const {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.bmp", index);
    return LoadBmp(dir / "dump" / name);
  }
};

class ViewTool : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gameDir_ = new testsupport::TempDir();
    fixtures::WriteSampleGameDir(gameDir_->path() / "game");
  }
  static void TearDownTestSuite() {
    delete gameDir_;
    gameDir_ = nullptr;
  }
  // Runs the tool on its own output folder (`name` under the suite's folder).
  static ViewRun Run(const std::string& name, std::vector<std::string> args, bool hardware) {
    ViewRun run;
    run.dir = gameDir_->path() / name;
    fs::create_directories(run.dir / "dump");
    args.insert(args.begin(), {"--data", (gameDir_->path() / "game").string()});
    std::map<std::string, std::string> env = {{"SKARVOLD_FRAME_HASH", (run.dir / "hash.txt").string()},
                                              {"SKARVOLD_FRAME_DUMP", (run.dir / "dump").string()},
                                              {"SKARVOLD_GFX_TRACE", (run.dir / "trace.txt").string()}};
    // The drivers keep memory the leak check cannot attribute.
    if (hardware) env["ASAN_OPTIONS"] = "detect_leaks=0";
    run.result = testsupport::RunProgram(testsupport::BinPath("skarvold-view"), args, env, 300);
    return run;
  }
  static testsupport::TempDir* gameDir_;
};
testsupport::TempDir* ViewTool::gameDir_ = nullptr;

size_t CountLines(const std::string& text, const std::string& prefix) {
  size_t n = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

// The fixed poses on OpenGL and SDL_GPU: every frame hashed and dumped, each back end's
// frames near its reviewed goldens, and the two back ends near each other.
TEST_F(ViewTool, HardwareBackEndsDrawTheGoldenFrames) {
  testsupport::Xvfb xvfb(800, 600);
  ASSERT_TRUE(xvfb.ok());
  const ViewRun gl = Run("gl", {"--api", "opengl"}, true);
  const ViewRun gpu = Run("gpu", {"--api", "sdl_gpu"}, true);
  for (const ViewRun* run : {&gl, &gpu}) {
    ASSERT_EQ(run->result.exitCode, 0) << run->result.out;
    EXPECT_EQ(CountLines(run->Hashes(), ""), static_cast<size_t>(kFixedPoses)) << run->Hashes();
    EXPECT_EQ(CountLines(run->Trace(), "F "), static_cast<size_t>(kFixedPoses));
  }
  for (int f = 0; f < kFixedPoses; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    const Picture a = gl.Frame(f), b = gpu.Frame(f);
    ASSERT_EQ(a.width, 640);
    ASSERT_EQ(a.height, 480);
    EXPECT_GT(CoveredShare(a), 0.05) << "a frame of little more than the clear colour";
    EXPECT_LT(DifferingShare(a, b, 2), 0.001) << "OpenGL and SDL_GPU disagree";
    const fs::path golden = kGoldenDir / ("view_pose" + std::to_string(f) + ".png");
    const Picture small = Shrink(a, kGoldenScale);
    SavePng(testsupport::GoldenActualPath(golden), small);
    const Picture expected = LoadPng(golden);
    ASSERT_FALSE(expected.pixels.empty()) << "no golden " << golden << " (scripts/update-goldens.sh writes it)";
    EXPECT_LT(DifferingShare(small, expected, 2), 0.001) << "compare with " << golden;
    EXPECT_LT(DifferingShare(Shrink(b, kGoldenScale), expected, 2), 0.001) << "compare with " << golden;
  }
}

// Mean channel distance to the clear colour over rows [top, bottom) of the pixels that
// `ground` covers.
double DistanceToSky(const Picture& p, const Picture& ground, int top, int bottom) {
  double sum = 0.0;
  size_t n = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = 0; x < p.width; ++x) {
      if (ground.At(x, y) == 0x6080B0u) continue;
      for (int k = 0; k < 3; ++k)
        sum += std::abs(static_cast<int>((p.At(x, y) >> (8 * k)) & 0xFF) - static_cast<int>((0x6080B0u >> (8 * k)) & 0xFF));
      ++n;
    }
  }
  return n ? sum / static_cast<double>(n) : 0.0;
}

// The stage's linear fog in the sky's colour on the overview pose: both back ends agree
// with each other and the golden, and against the unfogged golden the far ground has
// faded further into the sky than the near ground.
TEST_F(ViewTool, FogFadesTheFarGroundIntoTheSky) {
  testsupport::Xvfb xvfb(800, 600);
  ASSERT_TRUE(xvfb.ok());
  const ViewRun gl = Run("fog-gl", {"--api", "opengl", "--frames", "1", "--fog"}, true);
  const ViewRun gpu = Run("fog-gpu", {"--api", "sdl_gpu", "--frames", "1", "--fog"}, true);
  ASSERT_EQ(gl.result.exitCode, 0) << gl.result.out;
  ASSERT_EQ(gpu.result.exitCode, 0) << gpu.result.out;
  const Picture a = gl.Frame(0), b = gpu.Frame(0);
  ASSERT_EQ(a.width, 640);
  EXPECT_LT(DifferingShare(a, b, 2), 0.001) << "OpenGL and SDL_GPU disagree";
  const fs::path golden = kGoldenDir / "view_fog.png";
  const Picture small = Shrink(a, kGoldenScale);
  SavePng(testsupport::GoldenActualPath(golden), small);
  const Picture expected = LoadPng(golden);
  ASSERT_FALSE(expected.pixels.empty()) << "no golden " << golden << " (scripts/update-goldens.sh writes it)";
  EXPECT_LT(DifferingShare(small, expected, 2), 0.001) << "compare with " << golden;
  EXPECT_LT(DifferingShare(Shrink(b, kGoldenScale), expected, 2), 0.001) << "compare with " << golden;

  const Picture clear = LoadPng(kGoldenDir / "view_pose0.png");
  ASSERT_EQ(clear.width, small.width);
  // The horizon of the overview lies near the middle: far rows just below it, near rows
  // at the bottom.
  const int h = small.height;
  const double far = DistanceToSky(small, clear, h / 2, h * 5 / 8) / DistanceToSky(clear, clear, h / 2, h * 5 / 8);
  const double near = DistanceToSky(small, clear, h * 7 / 8, h) / DistanceToSky(clear, clear, h * 7 / 8, h);
  EXPECT_LT(far, 0.6) << far;
  EXPECT_LT(far, near - 0.15) << far << " " << near;
}

// The null back end draws nothing and dumps nothing, but records the same draws: its
// trace of the overview frame, callers aside, is the reviewed draw order.
TEST_F(ViewTool, NullBackEndRecordsTheGoldenDrawOrder) {
  const ViewRun run = Run("null", {"--api", "null", "--frames", "2"}, false);
  ASSERT_EQ(run.result.exitCode, 0) << run.result.out;
  EXPECT_EQ(run.Hashes(), "");
  std::string first;
  std::istringstream in(run.Trace());
  for (std::string line; std::getline(in, line) && line.rfind("F ", 0) != 0;) {
    // The caller's address changes from run to run.
    first += line.substr(0, line.rfind(' ')) + "\n";
  }
  ASSERT_FALSE(first.empty()) << run.Trace();
  // The golden's independent side: the scene's indexed triangle lists come first, and the
  // 2D layers after the scene; the tool queues one rectangle, its frame counter, which
  // is two unindexed screen triangles (6 vertices) and the frame's last draw.
  std::vector<std::string> draws;
  std::istringstream lines(first);
  for (std::string line; std::getline(lines, line);) draws.push_back(line);
  ASSERT_GE(draws.size(), 2u);
  EXPECT_EQ(draws.back().substr(0, 8), "4 1 6 0 ") << draws.back();
  for (size_t i = 0; i + 1 < draws.size(); ++i) {
    int type = -1, screen = -1, vertices = 0, indices = 0;
    ASSERT_EQ(std::sscanf(draws[i].c_str(), "%d %d %d %d", &type, &screen, &vertices, &indices), 4) << draws[i];
    EXPECT_EQ(type, 4) << draws[i];
    EXPECT_EQ(screen, 0) << "a scene draw after the 2D layers: " << draws[i];
    EXPECT_TRUE(indices > 0 && indices % 3 == 0) << draws[i];
  }
  const fs::path golden = kGoldenDir / "view_trace.txt";
  fixtures::WriteFile(testsupport::GoldenActualPath(golden).string(), fixtures::FromString(first));
  EXPECT_EQ(first, testsupport::ReadText(golden)) << "compare with " << golden;
}

// Every camera mode the stage allows, one per frame, on OpenGL: each frame a picture of
// its own.
TEST_F(ViewTool, DrawsThroughEachCameraMode) {
  testsupport::Xvfb xvfb(800, 600);
  ASSERT_TRUE(xvfb.ok());
  const ViewRun run = Run("modes", {"--api", "opengl", "--camera", "all"}, true);
  ASSERT_EQ(run.result.exitCode, 0) << run.result.out;
  const int modes[] = {1, 2, 4, 5, 6, 7, 10};
  std::map<std::string, int> hashes;
  std::istringstream in(run.Hashes());
  for (std::string line; std::getline(in, line);) hashes[line.substr(line.rfind(' ') + 1)] += 1;
  EXPECT_EQ(hashes.size(), std::size(modes)) << run.Hashes();
  for (size_t i = 0; i < std::size(modes); ++i) {
    SCOPED_TRACE(modes[i]);
    EXPECT_NE(run.result.out.find("frame " + std::to_string(i) + " mode " + std::to_string(modes[i]) + "\n"),
              std::string::npos)
        << run.result.out;
    EXPECT_GT(CoveredShare(run.Frame(static_cast<int>(i))), 0.05);
  }
}

// The game's car on the stage, read through the car loader at its finest detail, with
// its shadow: both back ends agree with each other and with the reviewed goldens; the
// null back end draws the same frames without pictures.
TEST_F(ViewTool, CarStandsOnTheStageWithItsShadow) {
  constexpr int kCarPoses = 4;
  testsupport::Xvfb xvfb(800, 600);
  ASSERT_TRUE(xvfb.ok());
  const ViewRun gl = Run("car-gl", {"--api", "opengl", "--car"}, true);
  const ViewRun gpu = Run("car-gpu", {"--api", "sdl_gpu", "--car"}, true);
  const ViewRun none = Run("car-null", {"--api", "null", "--car"}, false);
  for (const ViewRun* run : {&gl, &gpu, &none}) {
    ASSERT_EQ(run->result.exitCode, 0) << run->result.out;
    EXPECT_NE(run->result.out.find("frame " + std::to_string(kCarPoses - 1) + " car\n"), std::string::npos)
        << run->result.out;
  }
  EXPECT_EQ(CountLines(none.Trace(), "F "), static_cast<size_t>(kCarPoses));
  for (int f = 0; f < kCarPoses; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    const Picture a = gl.Frame(f), b = gpu.Frame(f);
    ASSERT_EQ(a.width, 640);
    EXPECT_LT(DifferingShare(a, b, 2), 0.001) << "OpenGL and SDL_GPU disagree";
    const fs::path golden = kGoldenDir / ("view_car" + std::to_string(f) + ".png");
    const Picture small = Shrink(a, kGoldenScale);
    SavePng(testsupport::GoldenActualPath(golden), small);
    const Picture expected = LoadPng(golden);
    // Every frame's picture is kept for the review, also when a golden is missing.
    if (expected.pixels.empty()) {
      ADD_FAILURE() << "no golden " << golden << " (scripts/update-goldens.sh writes it)";
      continue;
    }
    EXPECT_LT(DifferingShare(small, expected, 2), 0.001) << "compare with " << golden;
    EXPECT_LT(DifferingShare(Shrink(b, kGoldenScale), expected, 2), 0.001) << "compare with " << golden;
  }
}

// The sample car's cockpit through the in-car camera in the rain, on the three back
// ends: wipers, rev lights, gear digit and steering wheel move from frame to frame.
TEST_F(ViewTool, CockpitSeenThroughTheInCarCamera) {
  constexpr int kCockpitFrames = 4;
  testsupport::Xvfb xvfb(800, 600);
  ASSERT_TRUE(xvfb.ok());
  const ViewRun gl = Run("cockpit-gl", {"--api", "opengl", "--cockpit"}, true);
  const ViewRun gpu = Run("cockpit-gpu", {"--api", "sdl_gpu", "--cockpit"}, true);
  const ViewRun none = Run("cockpit-null", {"--api", "null", "--cockpit"}, false);
  for (const ViewRun* run : {&gl, &gpu, &none}) {
    ASSERT_EQ(run->result.exitCode, 0) << run->result.out;
    EXPECT_NE(run->result.out.find("frame " + std::to_string(kCockpitFrames - 1) + " cockpit mode 3\n"),
              std::string::npos)
        << run->result.out;
  }
  EXPECT_EQ(CountLines(none.Trace(), "F "), static_cast<size_t>(kCockpitFrames));
  for (int f = 0; f < kCockpitFrames; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    const Picture a = gl.Frame(f), b = gpu.Frame(f);
    ASSERT_EQ(a.width, 640);
    EXPECT_LT(DifferingShare(a, b, 2), 0.001) << "OpenGL and SDL_GPU disagree";
    if (f > 0) {
      EXPECT_GT(DifferingShare(a, gl.Frame(f - 1), 2), 0.005) << "the cockpit did not move";
    }
    const fs::path golden = kGoldenDir / ("view_cockpit" + std::to_string(f) + ".png");
    const Picture small = Shrink(a, kGoldenScale);
    SavePng(testsupport::GoldenActualPath(golden), small);
    const Picture expected = LoadPng(golden);
    if (expected.pixels.empty()) {
      ADD_FAILURE() << "no golden " << golden << " (scripts/update-goldens.sh writes it)";
      continue;
    }
    EXPECT_LT(DifferingShare(small, expected, 2), 0.001) << "compare with " << golden;
    EXPECT_LT(DifferingShare(Shrink(b, kGoldenScale), expected, 2), 0.001) << "compare with " << golden;
  }
}

TEST_F(ViewTool, RefusesBadArgumentsAndMissingStages) {
  testsupport::TempDir empty;
  fixtures::WriteFile(empty.path() / "Game" / "Tracks" / "Stage01.bfl", fixtures::FromString("not an archive"));
  const struct {
    std::vector<std::string> args;
    int code;
    const char* message;
  } cases[] = {
      {{}, 2, "usage:"},
      {{"--data"}, 2, "usage:"},
      {{"--data", empty.path().string(), "--api", "vulkan"}, 2, "usage:"},
      {{"--data", empty.path().string(), "--frames", "0"}, 2, "usage:"},
      {{"--data", empty.path().string(), "--camera", "3"}, 2, "usage:"},
      {{"--data", empty.path().string(), "--camera", "8"}, 2, "usage:"},
      {{"--data", empty.path().string(), "--api", "null"}, 1, "no readable stage archive"},
      {{"--data", (empty.path() / "none").string(), "--api", "null"}, 1, "no readable stage archive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const testsupport::RunResult r = testsupport::RunProgram(testsupport::BinPath("skarvold-view"), c.args, {}, 120);
    EXPECT_EQ(r.exitCode, c.code) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  }
}

}  // namespace
