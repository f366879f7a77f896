// skarvold-route: the route, grid and start places it prints, a scripted car's steps on
// a rally stage and on an arcade circuit, and its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/fixtures.h"
#include "fixtures/route_files.h"
#include "support/support.h"

namespace {

using fixtures::CatPoint;
using testsupport::BinPath;
using testsupport::RunProgram;

// Converts to 16.16 fixed point, truncating toward zero: U(4) is 262144. The argument must stay
// within about 32768 either way, or the cast no longer fits 32 bits.
constexpr int32_t U(double units) { return static_cast<int32_t>(units * 65536.0); }

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Matches only at the start of a line, since rfind with position 0 looks nowhere else. Lines come
// back in output order without their newline, and an empty result means the tool printed none, so
// a comparison with an expected vector also fails on extra lines.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  }
  return out;
}

TEST(RouteTool, RallyStageRouteStartPlacesAndSteps) {
  testsupport::TempDir dir;
  std::vector<CatPoint> points = fixtures::CatLine(10, 0, 0, 10, 0);
  points[0].flags = points[5].flags = fixtures::kCatTimingLine;
  const std::string cat = (dir.path() / "line.cat").string();
  fixtures::WriteFile(cat, fixtures::BuildCat(points));
  // Every coordinate gets a different value, so a swap of places or axes would show in the start
  // lines. Only x and z are printed; the negative angle checks that the sign survives.
  fixtures::CspFile csp;
  csp.place[0][0] = U(1);
  csp.place[0][2] = U(2);
  csp.place[1][0] = U(3);
  csp.place[1][2] = U(4);
  csp.angles[1] = -1024;
  csp.angles[2] = 5;
  const std::string start = (dir.path() / "line.csp").string();
  fixtures::WriteFile(start, fixtures::BuildCsp(csp));
  const std::string path = (dir.path() / "line.path").string();
  // Fourteen positions make thirteen steps, because the first one only creates the car, at x = -2
  // before point 0. The blank line and the CRLF ending must not count as positions or stop the
  // reading.
  fixtures::WriteFile(path, fixtures::FromString("-2 0.5\n3 0.5\n12 0.5\n\n25 0.5\r\n33 0.5\n45 0.5\n52 0.5\n66 0.5\n"
                                                 "75 0.5\n88 0.5\n95 0.5\n99 0.5\n120 0.5\n80 0.5\n"));
  // The last number of a step line is passed * 65536 / 6, truncated: 1 passed gives 10922, 5 give
  // 54613, and from 6 on it stays at 65536. In a detail line the middle number is the segment
  // fraction; at x = 95 the car is 15 beyond point 8 on a 10-long segment, so it reads 98304,
  // above one whole.
  const testsupport::RunResult r = RunProgram(BinPath("skarvold-route"), {cat, "--csp", start, "--cars", "2", "--path", path});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  // Worked by hand: six counted points (the last line on point 5); the grid heading is
  // a half turn (point 5 lies ahead of point 0 along +x); one point per step, fractions
  // from the previous point; past the file's end passed = 6 + 1 and the cursor one on.
  EXPECT_EQ(r.out,
            "points 10\nclosed 0\ntimed_points 6\nline[0] 0\nline[1] 5\n"
            "grid[0] 655360 0 262144 2048\ngrid[1] 655360 0 -262144 2048\n"
            "start[0] 65536 131072\nstart[1] 196608 262144\nangles 0 -1024 5\n"
            "step[1] 1 1 0 10922\ndetail[1] 1 19660 0\n"
            "step[2] 2 2 0 21845\ndetail[2] 2 13107 0\n"
            "step[3] 3 3 0 32768\ndetail[3] 3 32768 0\n"
            "step[4] 4 4 0 43690\ndetail[4] 4 19660 0\n"
            "step[5] 5 5 0 54613\ndetail[5] 5 32768 0\n"
            "step[6] 6 6 0 65536\ncross[6] 1 0\nfinish[6]\ndetail[6] 6 13107 0\n"
            "step[7] 7 7 0 65536\ndetail[7] 7 39321 0\n"
            "step[8] 8 8 0 65536\ndetail[8] 8 32768 0\n"
            "step[9] 9 9 0 65536\ndetail[9] 9 52428 0\n"
            "step[10] 9 7 0 65536\ndetail[10] 10 98304 0\n"
            "step[11] 9 7 0 65536\ndetail[11] 10 124518 0\n"
            "step[12] 9 7 0 65536\ndetail[12] 10 262144 0\n"
            "step[13] 9 7 0 65536\ndetail[13] 9 0 0\n");
}

TEST(RouteTool, AStageTimedPastTheTenthLineEndsAtIt) {
  testsupport::TempDir dir;
  // Fourteen flagged points, every fourth from point 0: the tenth is point 36.
  std::vector<CatPoint> points = fixtures::CatLine(60, 0, 0, 10, 0);
  // The last flag lands on point 52, so a count up to the last flagged point would give 53 instead
  // of the 37 expected here.
  for (int k = 0; k < 14; ++k) points[static_cast<size_t>(4 * k)].flags = fixtures::kCatTimingLine;
  const std::string cat = (dir.path() / "long.cat").string();
  fixtures::WriteFile(cat, fixtures::BuildCat(points));
  const testsupport::RunResult r = RunProgram(BinPath("skarvold-route"), {cat});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  std::string expected = "points 60\nclosed 0\ntimed_points 37\n";
  for (int k = 0; k < 10; ++k) expected += "line[" + std::to_string(k) + "] " + std::to_string(4 * k) + "\n";
  // Compares everything before the grid lines exactly, so an eleventh line entry would fail the
  // test as well.
  EXPECT_EQ(r.out.substr(0, r.out.find("grid[")), expected);
}

TEST(RouteTool, ArcadeCircuitCountsLinesAndLapsToTheFinish) {
  testsupport::TempDir dir;
  const std::string cat = (dir.path() / "circle.cat").string();
  fixtures::WriteFile(cat, fixtures::BuildCat(fixtures::CatCircle(120, 0, 0, 100)));
  // Created 1 degree before point 0, then step k 1.5 degrees past point k - 1.
  const double pi = std::acos(-1.0);
  // The stream's default six digits are precise enough: neighbouring points lie about 5.2 apart.
  std::ostringstream text;
  auto put = [&](double degrees) {
    text << 100 * std::cos(degrees * pi / 180) << ' ' << 100 * std::sin(degrees * pi / 180) << '\n';
  };
  put(-1);
  // A car advances at most one point per step, so each position passes just one more point. Step
  // 31 stands at 91.5 degrees, just past point 30 at 90; step 121 at 361.5 is past point 0 for the
  // second time, which completes the lap.
  for (int k = 1; k <= 121; ++k) put(3 * k - 1.5);
  const std::string path = (dir.path() / "circle.path").string();
  fixtures::WriteFile(path, fixtures::FromString(text.str()));
  const testsupport::RunResult r =
      RunProgram(BinPath("skarvold-route"), {cat, "--arcade", "--laps", "1", "--path", path});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(LinesStartingWith(r.out, "line["),
            (std::vector<std::string>{"line[0] 0", "line[1] 30", "line[2] 60", "line[3] 90"}));
  EXPECT_TRUE(Has(r.out, "points 120\nclosed 1\ntimed_points 120\n")) << r.out;
  // The car starts before point 0 in lap -1; line 0 counts as passed at the start.
  EXPECT_EQ(LinesStartingWith(r.out, "cross["),
            (std::vector<std::string>{"cross[31] 1 0", "cross[61] 2 0", "cross[91] 3 0", "cross[121] 0 1"}));
  EXPECT_EQ(LinesStartingWith(r.out, "finish["), std::vector<std::string>{"finish[121]"});
  // The closing bracket in the prefix keeps step[1] from also matching step[10] or step[119]. One
  // of 120 points gives 65536 / 120, truncated to 546.
  EXPECT_EQ(LinesStartingWith(r.out, "step[1] "), std::vector<std::string>{"step[1] 1 1 0 546"});
  EXPECT_EQ(LinesStartingWith(r.out, "step[119] "), std::vector<std::string>{"step[119] 119 119 0 64989"});
  // The share is already full here, with all 120 points passed and the index wrapped to 0, but the
  // lap count and the finish wait for the next step, when the car passes point 0 itself.
  EXPECT_EQ(LinesStartingWith(r.out, "step[120] "), std::vector<std::string>{"step[120] 0 120 0 65536"});
  EXPECT_EQ(LinesStartingWith(r.out, "step[121] "), std::vector<std::string>{"step[121] 1 121 1 65536"});
}

TEST(RouteTool, FourCarGridBehindPointZero) {
  testsupport::TempDir dir;
  const std::string cat = (dir.path() / "loop.cat").string();
  // The last point lies 10.0 from point 0, within the 50.0 that closes a route. The segment from
  // it to point 0 runs along +z, so the grid faces +z (1024, a quarter turn) and behind means
  // negative z: 20.0 back is -1310720.
  fixtures::WriteFile(cat, fixtures::BuildCat({CatPoint{0, 0, 0}, CatPoint{0, 0, U(40)}, CatPoint{U(30), 0, U(40)},
                                               CatPoint{U(30), 0, U(-10)},
                                               CatPoint{0, 0, U(-10), 0, fixtures::kCatTimingLine}}));
  const testsupport::RunResult r = RunProgram(BinPath("skarvold-route"), {cat, "--cars", "4", "--arcade"});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  // 20, 15, 10 and 5 behind point 0, alternately 4.0 to either side.
  EXPECT_EQ(LinesStartingWith(r.out, "grid["),
            (std::vector<std::string>{"grid[0] 262144 0 -1310720 1024", "grid[1] -262144 0 -983040 1024",
                                      "grid[2] 262144 0 -655360 1024", "grid[3] -262144 0 -327680 1024"}));
}

TEST(RouteTool, RefusesDamagedFilesAndWrongArguments) {
  testsupport::TempDir dir;
  const std::string tool = BinPath("skarvold-route");
  fixtures::Bytes bytes = fixtures::BuildCat(fixtures::CatLine(4, 0, 0, 10, 0));
  const std::string good = (dir.path() / "good.cat").string();
  fixtures::WriteFile(good, bytes);
  // Four points of 44 bytes less 3 leave three whole points and the 41 bytes that the message
  // reports.
  bytes.resize(bytes.size() - 3);
  const std::string cut = (dir.path() / "cut.cat").string();
  fixtures::WriteFile(cut, bytes);
  const std::string tiny = (dir.path() / "tiny.cat").string();
  fixtures::WriteFile(tiny, fixtures::Bytes(20, 0));
  const std::string shortCsp = (dir.path() / "short.csp").string();
  fixtures::WriteFile(shortCsp, fixtures::Bytes(29, 0));
  const std::string badPath = (dir.path() / "bad.path").string();
  fixtures::WriteFile(badPath, fixtures::FromString("1 2\n3 four\n"));
  const std::string emptyPath = (dir.path() / "empty.path").string();
  fixtures::WriteFile(emptyPath, fixtures::FromString("\n"));
  // This path is never written, so opening it must fail.
  const std::string none = (dir.path() / "none.cat").string();

  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  };
  // Exit code 1 stands for a file that cannot be read or used, 2 for a wrong command line.
  const Case cases[] = {
      {{cut}, 1, "cut.cat: 41 bytes after the last whole point"},
      {{tiny}, 1, "tiny.cat: 20 bytes hold no whole point"},
      {{good, "--csp", shortCsp}, 1, "short.csp: 29 bytes"},
      {{good, "--path", badPath}, 1, "bad.path: line 2"},
      {{good, "--path", emptyPath}, 1, "empty.path: no position"},
      {{none}, 1, "cannot read"},
      {{}, 2, "usage"},
      {{good, "--cars", "9"}, 2, "--cars"},
      {{good, "--laps", "x"}, 2, "--laps"},
      {{good, "--fast"}, 2, "--fast"},
      {{good, good}, 2, "unexpected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const testsupport::RunResult r = RunProgram(tool, c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
    EXPECT_TRUE(Has(r.out, c.message)) << r.out;
    // Even with a good route file, a bad start or path file must be refused before the first line
    // of the report is printed.
    EXPECT_FALSE(Has(r.out, "points ")) << r.out;
  }
}

}  // namespace
