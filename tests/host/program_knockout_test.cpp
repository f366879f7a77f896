// A knockout of eight entrants in the running program: the front end's test aid draws
// one human against seven computer drivers, the bracket screen opens, Return moves it on
// heat by heat (the computers' heats decided on the spot), and the human's heat starts
// on the super-special course against a recorded computer run.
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

TEST(Program, AnEightEntrantKnockoutReachesTheHumansHeat) {
  testsupport::GameRun::Options options;
  options.env["SKARVOLD_KNOCKOUT"] = "8";
  // The human pulls away from the green light.
  options.inputScript = "125 Up down\n";
  options.dumpEvery = 10;
  testsupport::GameRun run(options);
  ASSERT_TRUE(run.ToFrontEnd());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  run.Press("Return");
  ASSERT_TRUE(run.WaitSeen("front end: knockout of 8 entrants", 30)) << run.Log();
  ASSERT_TRUE(WaitFor([&] { run.DropDumps(); return run.Seen("race: slot 0 mode 6"); }, 180)) << run.Log();

  // The bracket as it opens, once its reveal has run.
  std::this_thread::sleep_for(std::chrono::seconds(6));
  const std::filesystem::path bracketShot = NextDump(run);
  ASSERT_FALSE(bracketShot.empty()) << "no frame of the bracket screen";
  const testsupport::Picture bracket = testsupport::LoadBmp(bracketShot);
  run.DropDumps();

#ifndef _WIN32  // the wine session draws at its own screen size
  // The first round's bracket before its first heat: four heats in pairs, each with its
  // label and two grey boxes holding an entrant's name and a time of 00:00.00.
  const std::filesystem::path golden =
      std::filesystem::path(SKARVOLD_SOURCE_DIR) / "tests" / "host" / "golden" / "knockout_bracket.png";
  const testsupport::Picture small = testsupport::Shrink(bracket, 4);
  testsupport::SavePng(testsupport::GoldenActualPath(golden), small);
  const testsupport::Picture expected = testsupport::LoadPng(golden);
  if (expected.pixels.empty()) {
    ADD_FAILURE() << "no golden " << golden << " (scripts/update-goldens.sh writes it)";
  } else {
    EXPECT_LT(testsupport::DifferingShare(small, expected, 24), 0.03) << "compare with " << golden;
  }
#endif

  // Return goes on heat by heat until the human's heat is on the course, against the
  // recorded computer run.
  ASSERT_TRUE(WaitFor([&] {
    run.DropDumps();
    if (run.Seen("race: countdown go")) return true;
    run.Press("Return", 200, 1200);
    return false;
  }, 120)) << run.Log();
  ASSERT_TRUE(WaitFor([&] { run.DropDumps(); return run.Seen("race: slot 0 mode 8"); }, 60)) << run.Log();

  // The computer run drives the other car; the human's car pulls away along the course.
  ASSERT_TRUE(run.WaitSeen("race: player 0 note ", 120)) << run.Log();
  const std::string log = run.Log();
  run.DropDumps();
  EXPECT_EQ(run.Quit(60), 0) << run.Output();

  // The first round of eight entrants: the computers' heats before the human's were decided on
  // the spot from their table times, the faster one winning; the human's heat is raced.
  const std::vector<HeatLine> heats = Heats(log);
  // The test aid's draw is the same every run: the human is in the last of four heats.
  EXPECT_EQ(heats.size(), 3u) << log;
  for (const HeatLine& h : heats) {
    SCOPED_TRACE(h.heat);
    EXPECT_EQ(h.round, 2);  // the round code of the quarter-finals, where eight entrants begin
    EXPECT_NE(h.a, 0);
    EXPECT_NE(h.b, 0);
    EXPECT_GT(h.timeA, 0) << log;
    EXPECT_GT(h.timeB, 0) << log;
    EXPECT_EQ(h.winner, h.timeA < h.timeB ? 'A' : 'B');
  }
  EXPECT_NE(log.find("car 1 is "), std::string::npos) << "a second car for the computer run\n" << log;
}

}  // namespace
