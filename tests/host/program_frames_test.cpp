// The race's frames on each back end, from the front end into a two-player stage with the
// frame statistics shown: the loading screen's bar filling under the stage's title card,
// then both views through the start countdown with the divider between them. Drawn back
// ends are compared with shrunk goldens, the null one by its draw trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/fixtures.h"
#include "support/game_run.h"
#include "support/pictures.h"
#include "support/support.h"

namespace {

using testsupport::Picture;
using testsupport::WaitFor;

constexpr int kWidth = 640, kHeight = 480;
constexpr uint32_t kLit = 0xFFFFFFu, kUnlit = 0xBDB6BDu, kLoadingBackdrop = 0x9CB4ACu;

// The frames taken at race steps: the countdown at 3, then just after the green light.
const char* const kNamed[] = {"countdown", "green"};
const char* const kScript = "65 dump countdown\n135 dump green\n";

fixtures::Bytes TwoPlayerGameInfo() {
  fixtures::Bytes info = fixtures::BuildGameInfoRcf();
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) info[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(20, 0x00044400u);  // two players, split top and bottom
  put32(36, kWidth);
  put32(40, kHeight);
  put32(44, 32);
  put32(48, 0x6A200001u);  // windowed, default details, bit 29: frame statistics shown
  const char renderer[] = "Skarvold SDL_GPU";  // the program's own: no reset to defaults
  std::copy(std::begin(renderer), std::end(renderer), info.begin() + 56);
  return info;
}

// The loading bar's segments at 640 by 480: 8 pixels square, 3 apart, the last ending
// at x 616, at y 434. -1 when a segment is neither lit nor unlit (not the loading screen).
int LitSegments(const Picture& p) {
  if (p.width != kWidth || p.height != kHeight) return -1;
  int lit = 0;
  for (int c = 0; c < 11; ++c) {
    const uint32_t px = p.At(498 + 11 * c + 4, 438);
    if (px != kLit && px != kUnlit) return -1;
    lit += px == kLit ? 1 : 0;
  }
  return lit;
}

// The frame rate's digits change from run to run: their corner is left out.
Picture Comparable(Picture p) {
  for (int y = 0; y < 16 && y < p.height; ++y)
    for (int x = 0; x < 128 && x < p.width; ++x) p.pixels[static_cast<size_t>(y) * p.width + x] = 0;
  return testsupport::Shrink(p, 4);
}

void ExpectGolden(const std::string& api, const std::string& name, const Picture& shot, double share) {
  SCOPED_TRACE(name);
  const auto golden =
      testsupport::SourceDir() / "tests" / "host" / "golden" / ("frames_" + api + "_" + name + ".png");
  const Picture small = Comparable(shot);
  testsupport::SavePng(testsupport::GoldenActualPath(golden), small);
  const Picture expected = testsupport::LoadPng(golden);
  ASSERT_FALSE(expected.pixels.empty()) << "no golden " << golden << " (scripts/update-goldens.sh writes it)";
  EXPECT_LT(testsupport::DifferingShare(small, expected, 8), share) << "compare with " << golden;
}

// Rows that are black from edge to edge.
std::vector<int> BlackRows(const Picture& p) {
  std::vector<int> rows;
  for (int y = 0; y < p.height; ++y) {
    bool black = true;
    for (int x = 0; x < p.width && black; ++x) black = p.At(x, y) == 0;
    if (black) rows.push_back(y);
  }
  return rows;
}

// The draws of each named frame in a draw trace: "type preTransformed vertices indices"
// (the hash and the caller's address left out).
std::map<std::string, std::vector<std::string>> NamedTraceFrames(const std::filesystem::path& trace) {
  std::map<std::string, std::vector<std::string>> frames;
  std::ifstream in(trace);
  std::vector<std::string> draws;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("F ", 0) == 0) {
      std::istringstream words(line.substr(2));
      std::string number, name;
      words >> number >> name;
      if (!name.empty()) frames[name] = draws;
      draws.clear();
    } else if (!line.empty() && line[0] != ' ') {
      std::istringstream words(line);
      std::string type, pre, count, indices;
      words >> type >> pre >> count >> indices;
      draws.push_back(type + " " + pre + " " + count + " " + indices);
    }
  }
  return frames;
}

void RunRaceFrames(const std::string& api) {
  SCOPED_TRACE(api);
  const bool drawn = api != "null";
  testsupport::GameRun::Options options;
  options.api = api;
  options.inputScript = kScript;
  options.namedDumps = true;
  options.dumpEvery = drawn ? 1 : 0;
  options.userFiles["Configuration/GameInfo.rcf"] = TwoPlayerGameInfo();
  testsupport::TempDir scratch;
  if (!drawn) options.env["SKARVOLD_GFX_TRACE"] = testsupport::PathUtf8(scratch / "trace.txt");
  testsupport::GameRun run(options);
  ASSERT_TRUE(run.ToFrontEnd());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  run.DropDumps();
  ASSERT_TRUE(run.StartFromMenus());
  run.DropDumps();  // the two players' set-up screens: only the loading screen's are sifted

  // Every frame is dumped: keep those of the loading screen (with their lit segments),
  // drop the rest as they come. The newest may still be being written.
  std::vector<std::pair<std::filesystem::path, int>> loading;
  std::vector<std::filesystem::path> looked;
  auto sift = [&] {
    const auto shots = run.Dumps();
    for (size_t i = 0; i + 1 < shots.size(); ++i) {
      const auto& shot = shots[i];
      if (shot.filename().string().rfind("frame-", 0) != 0) continue;
      if (std::find(looked.begin(), looked.end(), shot) != looked.end()) continue;
      looked.push_back(shot);
      const int lit = LitSegments(testsupport::LoadBmp(shot));
      std::error_code ignored;
      if (lit >= 0 && run.Log().find("race: slot 0 mode 8") == std::string::npos) loading.emplace_back(shot, lit);
      else std::filesystem::remove(shot, ignored);
    }
  };
  const auto trace = scratch / "trace.txt";
  auto namedTaken = [&](const char* n) {
    if (drawn) return std::filesystem::exists(run.dumps() / (std::string(n) + ".bmp"));
    return testsupport::ReadText(trace).find(" " + std::string(n) + "\n") != std::string::npos;
  };
  const bool named = WaitFor(
      [&] {
        sift();
        return std::all_of(std::begin(kNamed), std::end(kNamed), namedTaken);
      },
      240);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(run.Quit(60), 0) << run.Output();
  ASSERT_TRUE(named) << run.Log();
  const std::string log = run.Log();
  EXPECT_NE(log.find("race: slot 1 mode 8"), std::string::npos) << "the second player's slot runs\n" << log;
  // The gantry counts down from 5 by the second, then shows green.
  size_t at = 0;
  for (const char* line : {"race: countdown 5", "race: countdown 4", "race: countdown 3", "race: countdown 2",
                           "race: countdown 1", "race: countdown go"}) {
    at = log.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << log;
  }

  // The loading screen fades out over the race on the clock: its first frame at or past
  // 125 hundredths covers the screen in the loading colour at alpha 255 - 255 (t - 25) / 200,
  // 128 at 125, or after 224 draws no more. A loaded machine's frames may step over the
  // whole fade, so t is taken as logged.
  const size_t fade = log.find("race: loading fade ");
  ASSERT_NE(fade, std::string::npos) << log;
  unsigned t = 0, colour = 0;
  int x = -1, y = -1, w = -1, h = -1;
  const int fields = std::sscanf(log.c_str() + fade, "race: loading fade %u rect %d %d %d %d colour %x", &t, &x, &y,
                                 &w, &h, &colour);
  ASSERT_GE(fields, 1) << log.substr(fade, 80);
  EXPECT_GE(t, 125u);
  if (t <= 224) {
    ASSERT_EQ(fields, 6) << log.substr(fade, 80);
    EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>({0, 0, kWidth, kHeight}));
    EXPECT_EQ(colour >> 8, kLoadingBackdrop);
    EXPECT_EQ(colour & 0xFFu, 255u - 255u * (t - 25u) / 200u) << "at " << t;
    if (t == 125) {
      EXPECT_EQ(colour & 0xFFu, 128u);
    }
  } else {
    const std::string over = "race: loading fade " + std::to_string(t) + " over";
    EXPECT_EQ(log.compare(fade, over.size(), over), 0) << log.substr(fade, 80);
  }

  if (!drawn) {
    // Nothing drawn, but each named frame's screen-space draws are in the trace: the
    // statistics, both views' HUDs and the divider, joined per texture run.
    const auto frames = NamedTraceFrames(trace);
    std::string actual;
    for (const char* n : kNamed) {
      ASSERT_TRUE(frames.count(n)) << "the trace names each dumped frame: " << n;
      actual += std::string(n) + "\n";
      for (const std::string& d : frames.at(n))
        if (d.rfind("4 1 ", 0) == 0 || d.rfind("5 1 ", 0) == 0) actual += d + "\n";
    }
    const auto golden = testsupport::SourceDir() / "tests" / "host" / "golden" / "frames_null_trace.txt";
    std::ofstream(testsupport::GoldenActualPath(golden), std::ios::binary) << actual;
    // Line by line; a run's vertex count may differ by the frame rate's digits (two glyphs).
    std::istringstream got(actual), want(testsupport::ReadText(golden));
    std::string a, b;
    int lines = 0;
    while (std::getline(want, b)) {
      ++lines;
      ASSERT_TRUE(std::getline(got, a)) << "compare with " << golden;
      std::istringstream wa(a), wb(b);
      std::string kindA, preA, kindB, preB;
      long countA = 0, countB = 0, indicesA = 0, indicesB = 0;
      wa >> kindA >> preA >> countA >> indicesA;
      wb >> kindB >> preB >> countB >> indicesB;
      EXPECT_EQ(kindA + " " + preA, kindB + " " + preB) << "line " << lines << " of " << golden;
      EXPECT_LE(std::abs(countA - countB), 8) << a << " against " << b;
      EXPECT_EQ(indicesA * countB, indicesB * countA) << a << " against " << b;
    }
    EXPECT_GT(lines, 0) << "no golden " << golden;
    EXPECT_FALSE(std::getline(got, a)) << "more draws than " << golden;
    return;
  }

  // The bar fills in the loading steps' order, lighting segments 0-3 at 40 %.
  std::vector<int> counts;
  for (const auto& [shot, lit] : loading) counts.push_back(lit);
  ASSERT_FALSE(counts.empty()) << "no dump of the loading screen";
  EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end())) << ::testing::PrintToString(counts);
  const auto forty = std::find_if(loading.begin(), loading.end(), [](const auto& l) { return l.second == 4; });
  ASSERT_NE(forty, loading.end()) << ::testing::PrintToString(counts);
  const Picture bar = testsupport::LoadBmp(forty->first);
  EXPECT_EQ(bar.At(20, 20), kLoadingBackdrop);
  ExpectGolden(api, "loading", bar, 0.01);

  for (const char* n : kNamed) {
    const Picture shot = testsupport::LoadBmp(run.dumps() / (std::string(n) + ".bmp"));
    ASSERT_EQ(shot.width, kWidth) << n;
    // Top and bottom views: one black row between them, at half the height.
    EXPECT_EQ(BlackRows(shot), std::vector<int>{kHeight / 2}) << n;
    ExpectGolden(api, n, shot, 0.02);
  }
}

TEST(Program, RaceFramesOnOpenGl) {
  SKV_SKIP_ON_WINDOWS("the wine session draws at its own screen size, not the test's");
  RunRaceFrames("opengl");
}
TEST(Program, RaceFramesOnSdlGpu) {
  SKV_SKIP_ON_WINDOWS("the wine session draws at its own screen size, not the test's");
  RunRaceFrames("sdl_gpu");
}
TEST(Program, RaceFramesOnTheNullBackEnd) {
  SKV_SKIP_ON_WINDOWS("the wine session draws at its own screen size, not the test's");
  RunRaceFrames("null");
}

}  // namespace
