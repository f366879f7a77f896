// skarvold-ai: a generated driver file printed as the race decodes it, and its refusals.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fixtures/ai_files.h"
#include "fixtures/fixtures.h"
#include "fixtures/route_files.h"
#include "support/support.h"

namespace {

using testsupport::BinPath;
using testsupport::RunProgram;

// A closing newline adds no empty entry, while a blank line inside the text stays as an empty
// string and would fail a comparison.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

class AiTool : public ::testing::Test {
 protected:
  // The path is the same on each call, so a test has one driver file at a time and runs the tool
  // on it before writing the next.
  std::string Write(const fixtures::Bytes& bytes) {
    const std::string path = (dir_.path() / "stage.ai1").string();
    fixtures::WriteFile(path, bytes);
    return path;
  }
  testsupport::TempDir dir_;
};

TEST_F(AiTool, DumpsEveryTableOfAGeneratedFile) {
  // Three points 10.0 apart along +z from (5.0, 7.0): headings 90 degrees, then back.
  const std::vector<fixtures::CatPoint> route = fixtures::CatLine(3, 5, 7, 0, 10);
  // The speed 30.5 shows up as 30.5 * 65536 = 1998848 in each path row.
  fixtures::AiFileSpec spec = fixtures::GeneratedAiDriver(route, 30.5);
  spec.carRoutes[4] = 0;
  spec.points[1].tag = 3;
  spec.points[1].key = -2;
  const auto r = RunProgram(BinPath("skarvold-ai"), {"dump", Write(fixtures::BuildAiFile(spec))});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const std::vector<std::string> lines = Lines(r.out);
  std::string activation = "activation";
  for (int q = 0; q < 64; ++q) activation += " " + std::to_string(q * 1024);
  // Path positions count from the first route point, so (5.0, 7.0) prints as 0 0 and the last
  // point's z as 20.0 * 65536 = 1310720. Headings are degrees in the same scale: 90 * 65536 =
  // 5898240, negative on the last point, which looks back to the first. The 12 weights are (2
  // inputs + bias) * 4 outputs.
  const std::vector<std::string> expected = {
      "cars 1 1 1 1 0 1",
      "routes 1",
      "route[1] 2 1",
      "section[1][0] 0 1 1",
      "sets 1",
      "set[1] 1/1 2/1 3/1 4/1 0/0",
      "networks 1",
      "network[1] 2 2 4 0 0 inputs 1 12",
      "weights[1] -196608 -65536 0 -196608 65536 0 0 0 -65536 -327680 0 65536",
      activation,
      "point[0] 0 0 4 8 12 4 8 12",
      "point[1] 3 -2 4 8 12 4 8 12",
      "point[2] 0 0 4 8 12 4 8 12",
      "paths 1",
      "path[1][0] 5898240 1998848 0 0",
      "path[1][1] 5898240 1998848 0 655360",
      "path[1][2] -5898240 1998848 0 1310720",
  };
  // Comparing whole vectors also catches a missing, extra or reordered line.
  EXPECT_EQ(lines, expected);
}

TEST_F(AiTool, RefusesDamagedFilesAndWrongArguments) {
  const fixtures::Bytes whole = fixtures::BuildAiFile(fixtures::GeneratedAiDriver(fixtures::CatLine(3, 0, 0, 5, 0), 30));
  // The paths come last in the file, so losing 4 bytes must be reported there.
  auto r = RunProgram(BinPath("skarvold-ai"), {"dump", Write(fixtures::Bytes(whole.begin(), whole.end() - 4))});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("cut short in the paths"), std::string::npos) << r.out;
  fixtures::Bytes wrongRoute = whole;
  // Only the first byte changes, so the size still fits and the reference check alone can refuse
  // it.
  wrongRoute[0] = 5;  // car 0 takes route 5 of 1
  r = RunProgram(BinPath("skarvold-ai"), {"dump", Write(wrongRoute)});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("car 0 takes route 5 of 1"), std::string::npos) << r.out;
  r = RunProgram(BinPath("skarvold-ai"), {"dump", (dir_.path() / "missing.ai0").string()});
  EXPECT_EQ(r.exitCode, 1);
  // Wrong arguments exit with 2, apart from the 1 for a file that can't be used.
  EXPECT_EQ(RunProgram(BinPath("skarvold-ai"), {}).exitCode, 2);
  EXPECT_EQ(RunProgram(BinPath("skarvold-ai"), {"show", "x"}).exitCode, 2);
}

}  // namespace
