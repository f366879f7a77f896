// skarvold-rivals: the board of a stage start as it prints it, entered times, the same
// board after a restart, and its refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/fixtures.h"
#include "fixtures/rival_files.h"
#include "fixtures/route_files.h"
#include "support/support.h"

namespace {

using testsupport::BinPath;
using testsupport::RunProgram;

constexpr int32_t kSecond = 65536;

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

// The number after "key " in the output; -1 when absent.
long long Value(const std::string& text, const std::string& key) {
  const std::vector<std::string> lines = LinesStartingWith(text, key + " ");
  return lines.size() == 1 ? std::stoll(lines[0].substr(key.size() + 1)) : -1;
}

class RivalsTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // A 1000-point stage with lines at points 0, 500 and 999: two sections.
    std::vector<fixtures::CatPoint> points = fixtures::CatLine(1000, 0, 0, 2, 0);
    for (int l : {0, 500, 999}) points[static_cast<size_t>(l)].flags = fixtures::kCatTimingLine;
    cat_ = (dir_.path() / "stage.cat").string();
    fixtures::WriteFile(cat_, fixtures::BuildCat(points));
    // Driver d rated d + 1 (spread fixed), dry 2, wet 6; slot k 10 s a section slower
    // than slot k - 1; the lane references 60.5 s and 100 s.
    fixtures::RivalFile f;
    for (int d = 0; d < 16; ++d) f.drivers[d] = {static_cast<int8_t>(d), 1, 1, 2, 6};
    for (int s = 0; s < 2; ++s)
      for (int slot = 0; slot < 16; ++slot) f.dry[s][slot] = f.wet[s][slot] = (100 + 10 * slot) * kSecond;
    f.dry[9][0] = 60 * kSecond + kSecond / 2;
    table_ = (dir_.path() / "stage.tm1").string();
    fixtures::WriteFile(table_, fixtures::BuildRivalTable(f));
  }
  testsupport::RunResult Run(std::vector<std::string> extra) {
    std::vector<std::string> args = {table_, "--cat", cat_, "--difficulty", "1", "--weather", "0,5", "--seed", "7"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunProgram(BinPath("skarvold-rivals"), args);
  }
  testsupport::TempDir dir_;
  std::string cat_, table_;
};

TEST_F(RivalsTool, PrintsRatingsSectionsOrdersDriversAndReferences) {
  const testsupport::RunResult r = Run({});
  ASSERT_EQ(r.exitCode, 0) << r.out;
  // Rain sets in from point 200 to 960: 0.2 x 2 + 0.04 x 6 + 0.76 x (2 + 6) / 2 with
  // the products truncated gives 241172 on top of the base and the spread.
  for (int d = 0; d < 16; ++d) EXPECT_EQ(Value(r.out, "rating[" + std::to_string(d) + "]"), (d + 1) * 65536 + 241172) << d;
  EXPECT_EQ(LinesStartingWith(r.out, "section[").size(), 32u);
  // The best-rated computer driver (14) takes the fastest slot (0), and so on down.
  for (const char* split : {"order[1]", "order[2]"})
    EXPECT_EQ(LinesStartingWith(r.out, split).at(0), std::string(split) + " 14 13 12 11 10 9 8 7 6 5 4 3 2 1 0 15");
  EXPECT_EQ(LinesStartingWith(r.out, "order[0]").at(0), "order[0] 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15");
  EXPECT_TRUE(LinesStartingWith(r.out, "order[3]").empty());
  const std::vector<std::string> drivers = LinesStartingWith(r.out, "driver[");
  ASSERT_EQ(drivers.size(), 15u);
  for (int d = 0; d < 15; ++d) {
    const int slot = 14 - d;
    const double fixed = static_cast<double>(Value(r.out, "section[0][" + std::to_string(slot) + "]") +
                                             Value(r.out, "section[1][" + std::to_string(slot) + "]"));
    std::istringstream words(drivers[static_cast<size_t>(d)]);
    std::string key, name;
    long long hundredths = 0;
    words >> key >> name >> hundredths;
    EXPECT_EQ(key, "driver[" + std::to_string(d) + "]");
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(hundredths, std::llround(fixed * 100.0 / 65536.0)) << key;
    // Within 1 % of the table's two sections at the finish.
    EXPECT_NEAR(static_cast<double>(hundredths), 2.0 * (100 + 10 * slot) * 100, 2.0 * (100 + 10 * slot)) << key;
  }
  EXPECT_EQ(Value(r.out, "reference[0]"), 6050);
  EXPECT_EQ(Value(r.out, "reference[1]"), 10000);
}

TEST_F(RivalsTool, EnteredTimesTakePlacesAndARestartBringsBackTheBoard) {
  const testsupport::RunResult plain = Run({});
  const testsupport::RunResult entered = Run({"--players", "2", "--enter", "15:1:1", "--enter", "14:2:99999"});
  ASSERT_EQ(entered.exitCode, 0) << entered.out;
  EXPECT_EQ(LinesStartingWith(entered.out, "order[1]").at(0), "order[1] 15 13 12 11 10 9 8 7 6 5 4 3 2 1 0 14");
  // A time slower than every table time takes the first free place; the free places
  // below it are filler.
  EXPECT_EQ(LinesStartingWith(entered.out, "order[2]").at(0), "order[2] 13 12 11 10 9 8 7 6 5 4 3 2 1 0 14 14");
  EXPECT_EQ(LinesStartingWith(entered.out, "driver[").size(), 14u);
  const testsupport::RunResult restarted = Run({"--enter", "15:1:1", "--restart"});
  ASSERT_EQ(restarted.exitCode, 0) << restarted.out;
  EXPECT_EQ(restarted.out, plain.out);
  const testsupport::RunResult other = RunProgram(
      BinPath("skarvold-rivals"), {table_, "--cat", cat_, "--difficulty", "1", "--weather", "0,5", "--seed", "8"});
  EXPECT_NE(other.out, plain.out) << "another seed varies the sections otherwise";
}

TEST_F(RivalsTool, SeedsTakeAll32BitsAndLateTimesStopAtTheClocksCap) {
  // 0xDEADBEEF read unsigned and as its two's complement is one seed.
  const testsupport::RunResult unsignedSeed = Run({"--seed", "3735928559"});
  const testsupport::RunResult signedSeed = Run({"--seed", "-559038737"});
  ASSERT_EQ(unsignedSeed.exitCode, 0) << unsignedSeed.out;
  EXPECT_EQ(unsignedSeed.out, signedSeed.out);
  EXPECT_EQ(Run({"--seed", "4294967296"}).exitCode, 2);
  // The clock shows at most 359999 hundredths: a later time is entered as that.
  const testsupport::RunResult capped = Run({"--players", "2", "--enter", "14:2:359999"});
  ASSERT_EQ(capped.exitCode, 0) << capped.out;
  for (const char* late : {"999999", "2147483647"}) {
    SCOPED_TRACE(late);
    const testsupport::RunResult r = Run({"--players", "2", "--enter", std::string("14:2:") + late});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, capped.out);
  }
  EXPECT_EQ(Run({"--enter", "15:2:-1"}).exitCode, 2);
}

TEST_F(RivalsTool, DamagedTablesAndRoutesWithoutSplitsAreRefused) {
  fixtures::Bytes bytes = fixtures::ReadFile(table_);
  bytes.resize(1000);
  const std::string shortTable = (dir_.path() / "short.tm0").string();
  fixtures::WriteFile(shortTable, bytes);
  const std::string flat = (dir_.path() / "flat.cat").string();
  fixtures::WriteFile(flat, fixtures::BuildCat(fixtures::CatLine(20, 0, 0, 2, 0)));
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* named;
  };
  const std::vector<Case> cases = {
      {{shortTable, "--cat", cat_, "--difficulty", "1", "--weather", "0,0"}, 1, "short.tm0"},
      {{table_, "--cat", flat, "--difficulty", "1", "--weather", "0,0"}, 1, "stage.tm1"},
      {{table_, "--cat", (dir_.path() / "missing.cat").string(), "--difficulty", "1", "--weather", "0,0"}, 1,
       "missing.cat"},
      {{table_, "--cat", cat_, "--difficulty", "3", "--weather", "0,0"}, 2, "--difficulty"},
      {{table_, "--cat", cat_, "--difficulty", "1", "--weather", "0,9"}, 2, "--weather"},
      {{table_, "--cat", cat_, "--difficulty", "1", "--weather", "0,0", "--enter", "15:10:5"}, 2, "--enter"},
      {{table_, "--cat", cat_, "--difficulty", "1"}, 2, "usage"},
  };
  for (const Case& c : cases) {
    const testsupport::RunResult r = RunProgram(BinPath("skarvold-rivals"), c.args);
    SCOPED_TRACE(c.named);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_NE(r.out.find(c.named), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("rating["), std::string::npos) << r.out;
  }
}

}  // namespace
