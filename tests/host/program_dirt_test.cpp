// Mud on the car and a crash in the running race: Britain's second sample stage is all mud,
// and the seeded weather roll makes it wet, so the car's wheels throw mud at its body
// texture as it drives. Flat out past the first split it runs into the barrier at the bend
// (the windscreen only cracks), backs off and runs into it again, which breaks the
// windscreen. A frame just after the break, with the glass flying, and one a few steps
// later, the mud on the body, are compared with reviewed pictures on each drawing back end.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fixtures/fixtures.h"
#include "support/game_run.h"
#include "support/pictures.h"
#include "support/support.h"

namespace {

// Throttle from the green light into the barrier; reverse away from it, then throttle
// into it once more (the windscreen breaks a few steps before the crash frame).
constexpr const char* kScript =
    "125 Up down\n330 Up up\n331 Down down\n450 Down up\n451 Up down\n"
    "592 dump crash\n600 dump dirt\n";
constexpr unsigned kCrashDumpStep = 592;

void PutWord(fixtures::Bytes& info, size_t at, uint32_t word) {
  for (int i = 0; i < 4; ++i) info[at + i] = static_cast<uint8_t>(word >> (8 * i));
}

void RunDirt(const char* api) {
  SCOPED_TRACE(api);
  testsupport::GameRun::Options options;
  options.api = api;
  options.inputScript = kScript;
  options.namedDumps = true;
  options.env["SKARVOLD_SEED"] = "9000";
  fixtures::Bytes info = fixtures::BuildGameInfoRcf();
  PutWord(info, 20, 0x00042400u | 7u << 23 | 1u << 27);  // Britain, stage 1
  PutWord(info, 156, 0x00011854u);                       // the rallies opened
  // Low texture detail: the body texture is the size the mud regions are laid out in,
  // so the splats land all over it (high detail scales them four times out).
  const uint32_t detail = static_cast<uint32_t>(info[52] | info[53] << 8 | info[54] << 16) | uint32_t{info[55]} << 24;
  PutWord(info, 52, (detail & ~3u) | 1u);
  options.userFiles["Configuration/GameInfo.rcf"] = info;
  testsupport::GameRun run(testsupport::GameRun::OnTheFrameClock(options));
  ASSERT_TRUE(run.ToRace());
  const auto shot = run.dumps() / "dirt.bmp";
  ASSERT_TRUE(testsupport::WaitFor([&] { return std::filesystem::exists(shot); }, 150)) << run.Log();
  const std::string log = run.Log();
  EXPECT_EQ(run.Quit(60), 0) << run.Output();
  EXPECT_NE(log.find("UK02"), std::string::npos) << log;
  EXPECT_NE(log.find("race: weather: kind 1, "), std::string::npos) << "a wet stage: " << log;
  EXPECT_NE(log.find("race: dirt: the body took its first mud"), std::string::npos) << log;

  // The first run into the barrier only cracks the windscreen: one break in all, all of
  // its pieces thrown, before the crash frame.
  const std::string broke = "race: glass: car 0 window ";
  const size_t at = log.find(broke);
  ASSERT_NE(at, std::string::npos) << "no window broke\n" << log;
  EXPECT_EQ(log.find(broke, at + 1), std::string::npos) << "one window only\n" << log;
  int window = -1, pieces = -1;
  unsigned step = 0;
  ASSERT_EQ(std::sscanf(log.c_str() + at, "race: glass: car 0 window %d shattered into %d pieces at step %u", &window,
                        &pieces, &step),
            3)
      << log.substr(at, 80);
  EXPECT_EQ(window, 0) << "the windscreen";
  EXPECT_EQ(pieces, 70);
  EXPECT_GT(step, 451u) << "on the second run in";
  EXPECT_LT(step, kCrashDumpStep);

  const std::filesystem::path kept = std::filesystem::current_path() / "dirt-frames";
  std::filesystem::create_directories(kept);
  // The splats, the rain and the glass are placed by the seeded generator; the car's way
  // by the frame rate, so a little of each frame may differ.
  for (const char* name : {"crash", "dirt"}) {
    SCOPED_TRACE(name);
    const testsupport::Picture whole = testsupport::LoadBmp(run.dumps() / (std::string(name) + ".bmp"));
    ASSERT_FALSE(whole.pixels.empty());
    testsupport::SavePng(kept / (std::string(name) + "_" + api + ".png"), whole);
    const std::string golden = (std::string(name) == "dirt" ? "dirt_" : "dirt_crash_") + std::string(api);
    testsupport::ExpectLikeGolden(testsupport::Shrink(whole, 2), golden, 24, 0.15);
  }
}

TEST(Program, MudOnTheCarAndABrokenWindscreenOnAWetMuddyStageOnOpenGl) {
  SKV_SKIP_ON_WINDOWS("the wine session draws at its own screen size, not the test's");
  RunDirt("opengl");
}
TEST(Program, MudOnTheCarAndABrokenWindscreenOnAWetMuddyStageOnSdlGpu) {
  SKV_SKIP_ON_WINDOWS("the wine session draws at its own screen size, not the test's");
  RunDirt("sdl_gpu");
}

}  // namespace
