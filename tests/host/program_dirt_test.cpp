// Mud on the car in the running race: Britain's second sample stage is all mud, and the
// seeded weather roll makes it wet, so the car's wheels throw mud at its body texture as
// it drives. A frame well into the stage shows the car dirty; it is compared with a
// reviewed picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "fixtures/fixtures.h"
#include "support/game_run.h"
#include "support/pictures.h"
#include "support/support.h"

namespace {

// Throttle from the green light and the right-hander; the frame once the car has driven
// a while in the mud.
constexpr const char* kScript = "125 Up down\n320 Right down\n400 Right up\n600 dump dirt\n";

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
  testsupport::GameRun run(options);
  ASSERT_TRUE(run.ToRace());
  const auto shot = run.dumps() / "dirt.bmp";
  ASSERT_TRUE(testsupport::WaitFor([&] { return std::filesystem::exists(shot); }, 150)) << run.Log();
  const std::string log = run.Log();
  EXPECT_EQ(run.Quit(60), 0) << run.Output();
  EXPECT_NE(log.find("UK02"), std::string::npos) << log;
  EXPECT_NE(log.find("race: weather: kind 1, "), std::string::npos) << "a wet stage: " << log;
  EXPECT_NE(log.find("race: dirt: the body took its first mud"), std::string::npos) << log;
  const testsupport::Picture whole = testsupport::LoadBmp(shot);
  const std::filesystem::path kept = std::filesystem::current_path() / "dirt-frames";
  std::filesystem::create_directories(kept);
  testsupport::SavePng(kept / (std::string(api) + ".png"), whole);
  const testsupport::Picture frame = testsupport::Shrink(whole, 2);
  ASSERT_FALSE(frame.pixels.empty());
  const auto golden =
      testsupport::SourceDir() / "tests" / "host" / "golden" / ("dirt_" + std::string(api) + ".png");
  testsupport::SavePng(testsupport::GoldenActualPath(golden), frame);
  const testsupport::Picture expected = testsupport::LoadPng(golden);
  ASSERT_FALSE(expected.pixels.empty()) << "no golden " << golden << " (scripts/update-goldens.sh writes it)";
  // The splats and the rain are placed by the seeded generator; the car's way down the
  // road by the frame rate, so a little of the frame may differ.
  EXPECT_LT(testsupport::DifferingShare(frame, expected, 24), 0.15) << "compare with " << golden;
}

TEST(Program, MudOnTheCarOnAWetMuddyStageOnOpenGl) {
  SKV_SKIP_ON_WINDOWS("the wine session draws at its own screen size, not the test's");
  RunDirt("opengl");
}

}  // namespace
