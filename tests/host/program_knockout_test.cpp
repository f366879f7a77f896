// A knockout of eight entrants in the running program: the front end's test aid draws
// one human against seven computer drivers, the bracket screen opens, Return moves it on
// heat by heat (the computers' heats decided on the spot), the human's heat is raced on
// the super-special course against a recorded computer run, and after the first round
// the tournament goes on or ends back in the front end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/game_run.h"
#include "support/pictures.h"

namespace {

using testsupport::WaitFor;

struct HeatLine {
  int round, heat, a, b, timeA, timeB;
  char winner;
};

// "knockout: round R heat H: A against B, times TA and TB, W won" lines, in order.
std::vector<HeatLine> Heats(const std::string& log) {
  std::vector<HeatLine> out;
  const std::string key = "knockout: round ";
  for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
    HeatLine h{};
    if (std::sscanf(log.c_str() + at + key.size(), "%d heat %d: %d against %d, times %d and %d, %c won", &h.round,
                    &h.heat, &h.a, &h.b, &h.timeA, &h.timeB, &h.winner) == 7)
      out.push_back(h);
  }
  return out;
}

// The newest frame dump once one more has been written after the call.
std::filesystem::path NextDump(testsupport::GameRun& run) {
  run.DropDumps();
  std::filesystem::path shot;
  WaitFor([&] {
    const auto dumps = run.Dumps();
    if (dumps.size() >= 2) shot = dumps[dumps.size() - 2];  // the last may still be written
    return !shot.empty();
  }, 30);
  return shot;
}

TEST(Program, AnEightEntrantKnockoutRunsItsFirstRound) {
  testsupport::GameRun::Options options;
  options.env["SKARVOLD_KNOCKOUT"] = "8";
  // The human's heat: throttle from the green light, the right turn at the corner.
  options.inputScript = "125 Up down\n320 Right down\n400 Right up\n";
  options.dumpEvery = 10;
  testsupport::GameRun run(options);
  ASSERT_TRUE(run.ToFrontEnd());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  run.Press("Return");
  ASSERT_TRUE(run.WaitSeen("front end: knockout of 8 entrants", 30)) << run.Log();
  ASSERT_TRUE(WaitFor([&] { run.DropDumps(); return run.Seen("race: slot 0 mode 6"); }, 180)) << run.Log();

  // The bracket as it opens, once its reveal has run.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const std::filesystem::path bracketShot = NextDump(run);
  ASSERT_FALSE(bracketShot.empty()) << "no frame of the bracket screen";
  const testsupport::Picture bracket = testsupport::LoadBmp(bracketShot);
  run.DropDumps();

  // Return goes on heat by heat until the human's heat is on the course.
  ASSERT_TRUE(WaitFor([&] {
    run.DropDumps();
    if (run.Seen("race: countdown go")) return true;
    run.Press("Return", 200, 1200);
    return false;
  }, 120)) << run.Log();
  ASSERT_TRUE(WaitFor([&] { run.DropDumps(); return run.Seen("race: slot 0 finished at "); }, 240)) << run.Log();

  // Return pages the heat's screens and the bracket until the round is left and then
  // either the front end comes back or the next round's heat starts.
  const auto laterRace = [&] {
    const std::string log = run.Log();
    const size_t first = log.find("race: countdown go");
    return first != std::string::npos && log.find("race: countdown go", first + 1) != std::string::npos;
  };
  ASSERT_TRUE(WaitFor([&] {
    run.DropDumps();
    if (run.Seen("knockout: the tournament is over") || laterRace()) return true;
    run.Press("Return", 200, 1200);
    return false;
  }, 240)) << run.Log();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const std::string log = run.Log();
  run.DropDumps();
  EXPECT_EQ(run.Quit(60), 0) << run.Output();

  // Round 1 of eight entrants: four heats, each recorded once in order, the human
  // (entrant 0) in one of them; the computers' heats carry their table times.
  const std::vector<HeatLine> heats = Heats(log);
  ASSERT_GE(heats.size(), 4u) << log;
  int humanHeat = -1;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(heats[i].round, 1);
    EXPECT_EQ(heats[i].heat, i);
    const bool human = heats[i].a == 0 || heats[i].b == 0;
    if (human) humanHeat = i;
    EXPECT_GT(heats[i].timeA, 0) << log;
    EXPECT_GT(heats[i].timeB, 0) << log;
    const bool aFaster = heats[i].timeA < heats[i].timeB;
    if (!human) {
      EXPECT_EQ(heats[i].winner, aFaster ? 'A' : 'B');
    }
  }
  ASSERT_GE(humanHeat, 0) << log;
  const bool humanWon = (heats[humanHeat].winner == 'A') == (heats[humanHeat].a == 0);
  ASSERT_NE(log.find("knockout: round 1 left, a human won a heat: " + std::to_string(humanWon ? 1 : 0)),
            std::string::npos)
      << log;
  if (humanWon) {
    EXPECT_TRUE(laterRace()) << "the semi-final's heat follows\n" << log;
  } else {
    // Out in the first round: the tournament ends and the front end comes back.
    const size_t over = log.find("knockout: the tournament is over");
    ASSERT_NE(over, std::string::npos) << log;
    EXPECT_NE(log.find("boot: state 6", over), std::string::npos) << log;
  }

#ifndef _WIN32  // the wine session draws at its own screen size
  // The first round's bracket: four heats in two columns, the current one framed in
  // white with "vs.", the entrants' names and times in their boxes.
  const std::filesystem::path golden =
      std::filesystem::path(SKARVOLD_SOURCE_DIR) / "tests" / "host" / "golden" / "knockout_bracket.png";
  ASSERT_FALSE(bracket.pixels.empty());
  const testsupport::Picture small = testsupport::Shrink(bracket, 4);
  testsupport::SavePng(testsupport::GoldenActualPath(golden), small);
  const testsupport::Picture expected = testsupport::LoadPng(golden);
  ASSERT_FALSE(expected.pixels.empty()) << "no golden " << golden << " (scripts/update-goldens.sh writes it)";
  EXPECT_LT(testsupport::DifferingShare(small, expected, 24), 0.03) << "compare with " << golden;
#endif
}

}  // namespace
