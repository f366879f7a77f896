/*
 * Feeds a TimingObserver hand-set times frame by frame and compares its records and CSV with known
 * sums, then tests the process-wide profile. There SKARVOLD_PROFILE names the output,
 * Host_StartProfile puts an observer in gpFrameObserver, frames reach it through that pointer, and
 * Host_FinishProfile writes the CSV and clears the pointer. The variable and the pointer outlive a
 * single test, so the fixture resets both.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "host/host.h"
#include "support/support.h"

namespace {

using testsupport::ReadText;

// Shared with FakeClock, which takes no arguments: a test moves time by assigning here before it
// calls a hook.
uint64_t gNowNs = 0;
uint64_t FakeClock() { return gNowNs; }


// Drives one frame: ticks and presents are (begin, end) pairs of fake times.
void RunFrame(Diagnostics::Observer& o, uint64_t begin, uint64_t end,
              std::initializer_list<std::pair<uint64_t, uint64_t>> ticks,
              std::initializer_list<std::pair<uint64_t, uint64_t>> presents) {
  gNowNs = begin;
  o.OnFrameBegin();
  for (const auto& [b, e] : ticks) {
    gNowNs = b;
    o.OnTickBegin(3);
    o.OnSimulationStep();
    gNowNs = e;
    o.OnTickEnd();
  }
  for (const auto& [b, e] : presents) {
    gNowNs = b;
    o.OnPresentBegin();
    gNowNs = e;
    o.OnPresentEnd();
  }
  gNowNs = end;
  o.OnFrameEnd();
}

TEST(TimingObserverTest, RecordsOneRowPerFrameAndWritesTheCsv) {
  Diagnostics::TimingObserver observer(FakeClock);
  // The interval runs from begin to begin and work from begin to end. This frame gives work 1800 -
  // 1000 = 800, ticks 200 + 50 = 250 and present 200; the next one starts 2000 - 1000 = 1000
  // later.
  RunFrame(observer, 1000, 1800, {{1100, 1300}, {1400, 1450}}, {{1500, 1700}});
  RunFrame(observer, 2000, 2100, {}, {});
  RunFrame(observer, 2500, 3000, {{2600, 2610}}, {{2700, 2750}, {2800, 2900}});

  ASSERT_EQ(observer.Records().size(), 3u);
  testsupport::TempDir dir;
  const auto path = dir / "profile.csv";
  ASSERT_TRUE(observer.WriteCsv(path.string().c_str()));
  EXPECT_EQ(ReadText(path),
            "frame,interval_ns,work_ns,tick_ns,present_ns,tick_count\n"
            "0,0,800,250,200,2\n"     // the first frame has no interval
            "1,1000,100,0,0,0\n"      // a frame without race ticks
            "2,500,500,10,150,1\n");

  EXPECT_FALSE(observer.WriteCsv((dir / "missing" / "profile.csv").string().c_str()));
  EXPECT_FALSE(observer.WriteCsv(nullptr));
}

TEST(TimingObserverTest, KeepsTheFirstMillionFrames) {
  Diagnostics::TimingObserver observer(FakeClock);
  const size_t frames = Diagnostics::TimingObserver::kMaxRecords + 2;
  for (size_t i = 0; i < frames; ++i) {
    gNowNs = 1000 + i * 10;
    observer.OnFrameBegin();
    gNowNs += 3;
    observer.OnFrameEnd();
  }
  ASSERT_EQ(observer.Records().size(), 1000000u);

  testsupport::TempDir dir;
  const auto path = dir / "profile.csv";
  ASSERT_TRUE(observer.WriteCsv(path.string().c_str()));
  const std::string text = ReadText(path);
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 1000001u);
  // Frames start 10 apart and last 3, hence the interval and work columns. Numbering starts at 0,
  // so the last of the million rows is 999999.
  EXPECT_NE(text.rfind("\n999999,10,3,0,0,0\n"), std::string::npos);
}

// The process-wide profile started from the environment.
class ProfileTest : public ::testing::Test {
 protected:
  // Both settings are process-wide. The pointer may still hold the address of an observer local to
  // the finished test body, so it must not reach the next test.
  void TearDown() override {
    unsetenv("SKARVOLD_PROFILE");
    gpFrameObserver = nullptr;
  }

  // Start, a couple of frames through the installed hooks, finish: what was printed.
  static std::string StartRunFinish() {
    testing::internal::CaptureStderr();
    Host_StartProfile();
    for (int i = 0; i < 2 && gpFrameObserver; ++i) {
      gpFrameObserver->OnFrameBegin();
      gpFrameObserver->OnFrameEnd();
    }
    Host_FinishProfile();
    // Finishing must take the observer out even when the file could not be written. An ASSERT
    // would not compile here, as the function returns a value.
    EXPECT_EQ(gpFrameObserver, nullptr);
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(ProfileTest, NothingHappensWithoutAPath) {
  unsetenv("SKARVOLD_PROFILE");
  EXPECT_EQ(StartRunFinish(), "");
  setenv("SKARVOLD_PROFILE", "", 1);
  EXPECT_EQ(StartRunFinish(), "");
}

TEST_F(ProfileTest, WritesTheProfileNamedByTheEnvironment) {
  testsupport::TempDir dir;
  const std::string path = (dir / "cpu.csv").string();
  setenv("SKARVOLD_PROFILE", path.c_str(), 1);
  const std::string out = StartRunFinish();
  EXPECT_NE(out.find("CPU profile enabled: " + path + " (up to 1000000 frames)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("CPU profile saved: " + path + "\n"), std::string::npos) << out;
  const std::string csv = ReadText(path);
  // Searching backwards from position 0 tests the prefix only. The first row's frame number and
  // zero interval are fixed; the durations after them are left open.
  EXPECT_EQ(csv.rfind("frame,interval_ns,work_ns,tick_ns,present_ns,tick_count\n0,0,", 0), 0u) << csv;
  EXPECT_NE(csv.find("\n1,"), std::string::npos) << csv;

  // Finishing again, with the path forgotten, writes and prints nothing.
  testing::internal::CaptureStderr();
  Host_FinishProfile();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ProfileTest, UnwritablePathReportsFailure) {
  testsupport::TempDir dir;
  const std::string path = (dir / "no-such-folder" / "cpu.csv").string();
  setenv("SKARVOLD_PROFILE", path.c_str(), 1);
  EXPECT_NE(StartRunFinish().find("CPU profile FAILED: " + path + "\n"), std::string::npos);
}

TEST_F(ProfileTest, AnInstalledObserverIsLeftAlone) {
  Diagnostics::Observer other;
  gpFrameObserver = &other;
  testsupport::TempDir dir;
  setenv("SKARVOLD_PROFILE", (dir / "cpu.csv").string().c_str(), 1);
  testing::internal::CaptureStderr();
  Host_StartProfile();
  EXPECT_EQ(gpFrameObserver, &other);
  // Finishing must not remove an observer that the profile did not install, nor print or write
  // anything for it.
  Host_FinishProfile();
  EXPECT_EQ(gpFrameObserver, &other);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(std::filesystem::exists(dir / "cpu.csv"));
}

TEST_F(ProfileTest, StartingTwiceKeepsTheFirstPath) {
  testsupport::TempDir dir;
  setenv("SKARVOLD_PROFILE", (dir / "first.csv").string().c_str(), 1);
  testing::internal::CaptureStderr();
  Host_StartProfile();
  setenv("SKARVOLD_PROFILE", (dir / "second.csv").string().c_str(), 1);
  // The first observer is still installed, so the changed variable has no effect. The file goes to
  // the path taken at the first start, even though no frame ran.
  Host_StartProfile();
  Host_FinishProfile();
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(std::filesystem::exists(dir / "first.csv")) << out;
  EXPECT_FALSE(std::filesystem::exists(dir / "second.csv")) << out;
  EXPECT_EQ(gpFrameObserver, nullptr);
}

}  // namespace
