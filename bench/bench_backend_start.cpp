// The program's start on SDL_GPU against the same program on OpenGL, in one run with the
// sides interleaved: the time to the first game-drawn frame as the program traces it
// ("boot: first game frame presented at N ms"), min and median of the rounds on each back
// end, and their ratio (goal: SDL_GPU at most 1.5 times OpenGL). Each round starts a
// user who has started before, as a player does every day. Runs under xvfb-run when there
// is no display; Linux only.
#include <cstdio>

#if defined(__linux__)
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_launch.h"
#include "fixtures/fixtures.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::Launch;
using bench::Median;
using bench::Stop;

constexpr int kRounds = 5;
constexpr const char* kTrace = "boot: first game frame presented at ";
const std::vector<std::pair<std::string, std::string>> kEnv = {
    {"SKARVOLD_TRACE_BOOT", "1"}, {"SDL_AUDIO_DRIVER", "dummy"}, {"ASAN_OPTIONS", "detect_leaks=0"}};

// The whole trace line once the child printed it; empty when it ended or the time ran
// out first.
std::string WaitForLine(Launch& l, const char* needle, double timeout) {
  for (;;) {
    const size_t at = l.text.find(needle);
    if (at != std::string::npos) {
      const size_t end = l.text.find('\n', at);
      if (end != std::string::npos) return l.text.substr(at, end - at);
    }
    if (std::chrono::duration<double>(Clock::now() - l.start).count() > timeout) return "";
    pollfd p{l.out, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(l.out, buffer, sizeof buffer);
    if (n <= 0) return "";
    l.text.append(buffer, static_cast<size_t>(n));
  }
}

struct Side {
  const char* api;
  fs::path user;
  std::vector<double> ms;
  std::vector<std::string> lines;
};

}  // namespace

int main(int argc, char** argv) {
  const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
  if (!bench::HaveDisplay(argc, argv, "backend start")) return 1;
  const fs::path dir = fs::temp_directory_path() / ("skarvold-bench-backend-" + std::to_string(getpid()));
  fixtures::WriteSampleGameDir(dir / "game");
  Side sides[2] = {{"opengl", dir / "opengl", {}, {}}, {"sdl_gpu", dir / "sdl_gpu", {}, {}}};
  for (Side& s : sides) {
    fs::create_directories(s.user);
    std::ofstream(s.user / "skarvold.ini") << "[video]\ngraphics_api = " << s.api << "\n";
  }
  bool failed = false;
  // Round 0 sets each user up (settings, probe, caches) and is not counted.
  for (int round = 0; round <= kRounds && !failed; ++round) {
    for (Side& s : sides) {
      Launch game = bench::Start(bin / "skarvold", {"--user-dir", s.user.string() + "/", "--data", (dir / "game").string()}, kEnv);
      const std::string line = WaitForLine(game, kTrace, 120);
      Stop(game);
      if (line.empty()) {
        std::printf("backend start: %s drew no game frame: %s\n", s.api, game.text.c_str());
        failed = true;
        break;
      }
      if (round == 0) continue;
      s.ms.push_back(std::atof(line.c_str() + std::string(kTrace).size()));
      s.lines.push_back(line);
    }
  }
  fs::remove_all(dir);
  if (failed) return 1;
  for (const Side& s : sides) {
    for (const std::string& line : s.lines) std::printf("%s: %s\n", s.api, line.c_str());
  }
  const double glMin = *std::min_element(sides[0].ms.begin(), sides[0].ms.end());
  const double gpuMin = *std::min_element(sides[1].ms.begin(), sides[1].ms.end());
  std::printf("first game frame: OpenGL %.0f / %.0f ms, SDL_GPU %.0f / %.0f ms (min / median of %d starts); "
              "ratio %.2f / %.2f (goal <= 1.5)\n",
              glMin, Median(sides[0].ms), gpuMin, Median(sides[1].ms), kRounds, gpuMin / glMin,
              Median(sides[1].ms) / Median(sides[0].ms));
  return 0;
}

#else

int main() {
  std::printf("backend start: this benchmark runs on Linux only\n");
  return 0;
}

#endif
