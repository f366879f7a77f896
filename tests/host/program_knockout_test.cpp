// A knockout of eight entrants in the running program: the front end's test aid draws
// one human against seven computer drivers, the bracket screen opens, Return moves it on
// heat by heat (the computers' heats decided on the spot), and the human's heat is raced
// on the super-special loop against a recorded computer run. The human waits on the line,
// the computer car catches it from behind, the computer entrant wins, the round ends
// without a human winner and the tournament goes back to the front end. The heat's
// screens over the replay, its times and the heat's outcome, are paged and dumped by the
// input script at fixed race steps and compared with their reviewed goldens.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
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

// The human waits on the line and is caught near step 195; the replay starts 100 steps
// later under the caption. Return pages on to the heat's times, then to its outcome, each
// dumped once its screen has settled, all before the replay reaches the catch, whose fade
// takes no presses.
constexpr int kCaughtStep = 195;
constexpr int kReplayStart = kCaughtStep + 100;
constexpr int kPagePress[] = {kReplayStart + 80, kReplayStart + 120};
struct HeatDump {
  const char* name;
  int step;
};
constexpr HeatDump kHeatDumps[] = {{"results", kPagePress[0] + 20}, {"heat", kPagePress[1] + 20}};

std::string HeatScript() {
  std::string script = "# race step, key, down or up; or race step, dump, name\n";
  for (int i = 0; i < 2; ++i) {
    script += std::to_string(kPagePress[i]) + " Return down\n" + std::to_string(kPagePress[i] + 2) + " Return up\n";
    script += std::to_string(kHeatDumps[i].step) + " dump " + kHeatDumps[i].name + "\n";
  }
  return script;
}

// The eight entrant boxes of the quarter-finals' bracket in the picture's pixels, first
// and last column and row: heats from (147, 142), the second of each pair 264 right, the
// second pair 130 down, side B 45 below side A, each 86 x 38 layout units.
struct BoxEdges {
  int left, top, right, bottom;
};
std::vector<BoxEdges> QuarterFinalBoxes(const testsupport::Picture& p) {
  std::vector<BoxEdges> boxes;
  for (int heat = 0; heat < 4; ++heat)
    for (int side = 0; side < 2; ++side) {
      const int x = 147 + 264 * (heat & 1), y = 142 + 130 * (heat >> 1) + 45 * side;
      boxes.push_back({x * p.width / 640, y * p.height / 480, (x + 86) * p.width / 640 - 1,
                       (y + 38) * p.height / 480 - 1});
    }
  return boxes;
}

bool Near(uint32_t px, uint32_t rgb) {
  for (int shift : {16, 8, 0})
    if (std::abs(static_cast<int>(px >> shift & 0xFF) - static_cast<int>(rgb >> shift & 0xFF)) > 6) return false;
  return true;
}

// Every box carries the sample folder's box picture stretched over it: the picture's
// magenta band down its left edge and along its bottom and its yellow column down its
// right edge lie on the box's own edges (within the rounding of the menu scaling).
void ExpectBoxPictures(const testsupport::Picture& p) {
  for (const BoxEdges& box : QuarterFinalBoxes(p)) {
    SCOPED_TRACE(testing::Message() << "box at " << box.left << ", " << box.top);
    BoxEdges magenta{p.width, p.height, -1, -1}, yellow = magenta;
    for (int y = std::max(box.top - 8, 0); y <= std::min(box.bottom + 8, p.height - 1); ++y)
      for (int x = std::max(box.left - 8, 0); x <= std::min(box.right + 8, p.width - 1); ++x)
        for (auto [rgb, edges] : {std::pair{0xE020C0u, &magenta}, std::pair{0xF0D020u, &yellow}})
          if (Near(p.At(x, y), rgb))
            *edges = {std::min(edges->left, x), std::min(edges->top, y), std::max(edges->right, x),
                      std::max(edges->bottom, y)};
    ASSERT_GE(magenta.right, 0) << "no picture";
    ASSERT_GE(yellow.right, 0) << "no right edge";
    EXPECT_LE(std::abs(magenta.left - box.left), 2);
    EXPECT_LE(std::abs(magenta.top - box.top), 2);
    EXPECT_LE(std::abs(magenta.bottom - box.bottom), 2);
    EXPECT_LE(std::abs(yellow.right - box.right), 2);
    EXPECT_LE(std::abs(yellow.top - box.top), 2);
  }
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

TEST(Program, AnEightEntrantKnockoutRunsUntilTheHumanIsOut) {
  testsupport::GameRun::Options options;
  options.env["SKARVOLD_KNOCKOUT"] = "8";
  // The human starts in the near lane, in front of the computer car, and never moves off.
  options.env["SKARVOLD_LANE"] = "0";
  options.dumpEvery = 10;
  options.namedDumps = true;
  options.inputScript = HeatScript();
  testsupport::GameRun run(options);
  // Presses Return now and then until `done` holds.
  const auto returnUntil = [&](const std::function<bool()>& done, double seconds, int pauseMs = 1200) {
    return WaitFor([&] {
      run.DropDumps();
      if (done()) return true;
      run.Press("Return", 200, pauseMs);
      return false;
    }, seconds);
  };
  ASSERT_TRUE(run.ToFrontEnd());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(run.StartFromMenus());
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
  // label and two grey boxes holding an entrant's name and a time of 00:00.00 over the
  // box picture.
  testsupport::ExpectLikeGolden(testsupport::Shrink(bracket, 4), "knockout_bracket", 24, 0.03);
#endif
  ExpectBoxPictures(bracket);

  // Return goes on heat by heat until the human's heat is on the course.
  ASSERT_TRUE(returnUntil([&] { return run.Seen("race: countdown go"); }, 120)) << run.Log();
  EXPECT_TRUE(run.Seen("race: grid: car 0 in lane 0")) << run.Log();

  // The far lane's computer run drives into the waiting human, who is caught and out of
  // the heat.
  ASSERT_TRUE(WaitFor([&] { run.DropDumps(); return run.Seen("race: car 0 caught at step"); }, 120)) << run.Log();
  {
    const std::string now = run.Log();
    const std::string caught = "race: car 0 caught at step ";
    const int step = std::atoi(now.c_str() + now.find(caught) + caught.size());
    EXPECT_LE(std::abs(step - kCaughtStep), 2) << now;
  }

  // The script pages the heat's first two screens and dumps each; the frames are read
  // before anything clears the dumps.
  std::vector<testsupport::Picture> heatShots;
  for (const HeatDump& d : kHeatDumps) {
    const std::filesystem::path shot = run.dumps() / (std::string(d.name) + ".bmp");
    // A dump is written aside and renamed: once it exists it is whole.
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(shot); }, 60)) << "no dump at step " << d.step;
    heatShots.push_back(testsupport::LoadBmp(shot));
  }
  {
    const std::string now = run.Log();
    const size_t results = now.find("race: stage screen results"), heat = now.find("race: stage screen knockout heat");
    EXPECT_TRUE(results != std::string::npos && heat != std::string::npos && results < heat) << now;
  }

  // Return pages the heat's screens until the bracket is back with the round decided.
  const auto bracketBack = [&] {
    const std::string now = run.Log();
    const size_t heat = now.find("knockout: round 2 heat 3:");
    return heat != std::string::npos && now.find("race: slot 0 mode 6", heat) != std::string::npos;
  };
  ASSERT_TRUE(returnUntil(bracketBack, 240)) << run.Log();
  std::this_thread::sleep_for(std::chrono::seconds(6));
  const std::filesystem::path decidedShot = NextDump(run);
  ASSERT_FALSE(decidedShot.empty()) << "no frame of the decided round";
  const testsupport::Picture decided = testsupport::LoadBmp(decidedShot);
  run.DropDumps();
  // Every heat run: one box of each heat, the winner's, filled dark blue-grey under its
  // name, time and picture. The computers' times, and so which of them won, change from
  // run to run.
  ASSERT_GT(decided.width, 0);
  // Left beside the goldens' actual pictures, to look at when the check is off.
  testsupport::SavePng(testsupport::GoldenActualPath(testsupport::SourceDir() / "tests" / "host" /
                                                     "golden" / "knockout_round_decided.png"),
                       testsupport::Shrink(decided, 4));
  const std::vector<BoxEdges> boxes = QuarterFinalBoxes(decided);
  for (size_t heat = 0; heat < 4; ++heat) {
    int filledBoxes = 0;
    for (size_t side = 0; side < 2; ++side) {
      const BoxEdges& box = boxes[heat * 2 + side];
      size_t filled = 0;
      for (int y = box.top; y <= box.bottom; ++y)
        for (int x = box.left; x <= box.right; ++x) filled += Near(decided.At(x, y), 0x61617D) ? 1 : 0;
      const double share = static_cast<double>(filled) / ((box.right - box.left + 1) * (box.bottom - box.top + 1));
      EXPECT_TRUE(share > 0.4 || share < 0.02) << "heat " << heat + 1 << " side " << side << ": " << share;
      filledBoxes += share > 0.4 ? 1 : 0;
    }
    EXPECT_EQ(filledBoxes, 1) << "heat " << heat + 1;
  }
  ExpectBoxPictures(decided);

#ifndef _WIN32
  // Over the replay's fixed step: the heat's times, the human's caught run against the
  // winner's; then the heat's outcome, the human out of the tournament.
  for (size_t i = 0; i < heatShots.size(); ++i) {
    SCOPED_TRACE(kHeatDumps[i].name);
    ASSERT_FALSE(heatShots[i].pixels.empty());
    testsupport::ExpectLikeGolden(testsupport::Shrink(heatShots[i], 4), std::string("knockout_opengl_") + kHeatDumps[i].name,
                                  24, 0.05);
  }
#endif

  // Return ends the round; no human won a heat of it, so the tournament is over and the
  // front end comes back.
  ASSERT_TRUE(returnUntil([&] { return run.Seen("knockout: the tournament is over"); }, 120)) << run.Log();
  // The front end takes keys again: Return through the menus, which open on the
  // knockout's road, starts another knockout.
  const auto knockoutsStarted = [&] {
    const std::string now = run.Log();
    int n = 0;
    for (size_t at = now.find("front end: knockout of 8"); at != std::string::npos;
         at = now.find("front end: knockout of 8", at + 1))
      ++n;
    return n;
  };
  EXPECT_TRUE(returnUntil([&] { return knockoutsStarted() >= 2; }, 90, 2000)) << run.Log();
  const std::string log = run.Log();
  run.DropDumps();
  EXPECT_EQ(run.Quit(60), 0) << run.Output();

  // The quarter-finals of eight entrants: the computers' heats were decided on the spot
  // from their table times, the faster one winning; in the human's heat (entrant 0, the
  // last of four in the test aid's draw) the computer entrant won.
  const std::vector<HeatLine> heats = Heats(log);
  ASSERT_EQ(heats.size(), 4u) << log;
  for (const HeatLine& h : heats) {
    SCOPED_TRACE(h.heat);
    EXPECT_EQ(h.round, 2);  // the round code of the quarter-finals, where eight entrants begin
    if (h.a == 0 || h.b == 0) {
      EXPECT_EQ(h.heat, 3);
      EXPECT_EQ(h.winner, h.a == 0 ? 'B' : 'A') << log;
      // A caught car's time is the clock at the catch plus three minutes.
      EXPECT_GT(h.a == 0 ? h.timeA : h.timeB, 18000) << log;
    } else {
      EXPECT_GT(h.timeA, 0) << log;
      EXPECT_GT(h.timeB, 0) << log;
      EXPECT_EQ(h.winner, h.timeA < h.timeB ? 'A' : 'B');
    }
  }
  EXPECT_NE(log.find("knockout: round 2 left, a human won a heat: 0"), std::string::npos) << log;
  EXPECT_NE(log.find("car 1 is "), std::string::npos) << "a second car for the computer run\n" << log;
}

// The heat's two screens on SDL_GPU: the same draw and heat, the bracket (its boxes with
// their picture) paged with Return up to the human's heat, whose screens the same script
// pages and dumps.
TEST(Program, AKnockoutHeatShowsItsScreensOnSdlGpu) {
  testsupport::GameRun::Options options;
  options.api = "sdl_gpu";
  options.env["SKARVOLD_KNOCKOUT"] = "8";
  options.env["SKARVOLD_LANE"] = "0";
  options.dumpEvery = 10;
  options.namedDumps = true;
  options.inputScript = HeatScript();
  testsupport::GameRun run(options);
  ASSERT_TRUE(run.ToFrontEnd());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(run.StartFromMenus());
  ASSERT_TRUE(run.WaitSeen("front end: knockout of 8 entrants", 30)) << run.Log();
  ASSERT_TRUE(WaitFor([&] { run.DropDumps(); return run.Seen("race: slot 0 mode 6"); }, 180)) << run.Log();
  std::this_thread::sleep_for(std::chrono::seconds(6));  // the bracket's reveal
  // The bracket's boxes carry the box picture here too.
  const std::filesystem::path bracketShot = NextDump(run);
  ASSERT_FALSE(bracketShot.empty()) << "no frame of the bracket screen";
  ExpectBoxPictures(testsupport::LoadBmp(bracketShot));
  ASSERT_TRUE(WaitFor([&] {
    run.DropDumps();
    if (run.Seen("race: countdown go")) return true;
    run.Press("Return", 200, 1200);
    return false;
  }, 120)) << run.Log();
  // The frames up to the catch go; the script's named dumps come well after it.
  ASSERT_TRUE(WaitFor([&] { run.DropDumps(); return run.Seen("race: car 0 caught at step"); }, 120)) << run.Log();
  std::vector<testsupport::Picture> shots;
  for (const HeatDump& d : kHeatDumps) {
    const std::filesystem::path shot = run.dumps() / (std::string(d.name) + ".bmp");
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(shot); }, 120)) << "no dump at step " << d.step;
    shots.push_back(testsupport::LoadBmp(shot));
  }
  EXPECT_EQ(run.Quit(60), 0) << run.Output();
  const std::string log = run.Log();
  const size_t results = log.find("race: stage screen results"), heat = log.find("race: stage screen knockout heat");
  EXPECT_TRUE(results != std::string::npos && heat != std::string::npos && results < heat) << log;
#ifndef _WIN32  // the wine session draws at its own screen size
  for (size_t i = 0; i < shots.size(); ++i) {
    SCOPED_TRACE(kHeatDumps[i].name);
    ASSERT_FALSE(shots[i].pixels.empty());
    testsupport::ExpectLikeGolden(testsupport::Shrink(shots[i], 4), std::string("knockout_sdl_gpu_") + kHeatDumps[i].name,
                                  24, 0.05);
  }
#endif
}

}  // namespace
