// The program idling on a menu leaves the machine alone: without a present that waits
// for the display (Xvfb has none) the loop paces itself to the display's rate instead of
// drawing as fast as it can.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/game_run.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace {

#if !defined(_WIN32)
// The process's user and system time so far, in seconds; -1 when it cannot be read.
double CpuSeconds(std::uint32_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name may hold spaces: the fields are counted from its closing bracket.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string skip;
  for (int i = 3; i < 14; ++i) fields >> skip;
  long long user = 0, system = 0;
  if (!(fields >> user >> system)) return -1;
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}
#endif

TEST(Program, AnIdleMenuTakesLittleOfACore) {
#if defined(_WIN32)
  GTEST_SKIP() << "reads the process's times from /proc";
#else
  testsupport::GameRun::Options options;
  // No test cap on the frame rate: the loop's own pacing is what is measured. The demo
  // waits past the measurement.
  options.env["SKARVOLD_MAX_FPS"] = "0";
  options.env["SKARVOLD_DEMO_IDLE_MS"] = "600000";
  // The waving flag changes every frame, so the loop redraws every frame, which a
  // software rasteriser under the sanitizers pays for in full; held still, the frames
  // left are the loop's own pacing.
  options.env["SKARVOLD_STILL_DECORATIONS"] = "1";
  testsupport::GameRun run(options);
  ASSERT_TRUE(run.ok());
  ASSERT_TRUE(run.ToFrontEnd());
  ASSERT_TRUE(run.WaitSeen("front end: menu LanguageMenu", 30)) << run.Log();
  // The menu's first frames build its pictures and programs; then it only idles.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const double cpu0 = CpuSeconds(run.pid());
  const auto wall0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const double cpu1 = CpuSeconds(run.pid());
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  ASSERT_GE(cpu0, 0.0);
  ASSERT_GE(cpu1, cpu0);
  // A spinning loop takes a whole core or more; a paced one draws some sixty small
  // frames a second, which even a software rasteriser under the sanitizers does in a
  // fraction of that.
  EXPECT_LT((cpu1 - cpu0) / wall, 0.35) << "cpu " << cpu1 - cpu0 << " s in " << wall << " s";
  EXPECT_EQ(run.Quit(), 0);
#endif
}

}  // namespace
