// The program's start against a bare SDL program that opens an OpenGL 3.3 window, clears
// it and presents once (bench_peer_window), in one run with the sides interleaved:
//  - time from fork + exec to the first presented frame (the program's start-up trace
//    line, the peer's own line), min and median of the rounds; the program's first
//    game-drawn frame is printed beside it, without a goal;
//  - peak resident memory (VmHWM) when the program reaches its title screen, against the
//    textured peer's after its present (bench_peer_window --textured --screen: the same
//    window, covering the screen as the game's does by default, that also compiles one
//    program of the game's kind, uploads one texture and draws one quad), and against
//    the bare peer's and the textured one in a 640 x 480 window (smaller buffers).
// The first round is a new user on the sample game folder (its time is printed alone);
// the others start that user again, as a player does every day. Runs under xvfb-run when
// there is no display; Linux only.
#include <cstdio>

#if defined(__linux__)
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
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
using bench::Start;
using bench::Stop;

constexpr int kRounds = 7;

// Seconds from the start to the first output holding `needle`; negative when the child
// ended or the time ran out first.
double WaitFor(Launch& l, const char* needle, double timeout) {
  while (l.text.find(needle) == std::string::npos) {
    const double elapsed = std::chrono::duration<double>(Clock::now() - l.start).count();
    if (elapsed > timeout) return -1;
    pollfd p{l.out, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(l.out, buffer, sizeof buffer);
    if (n <= 0) return -1;
    l.text.append(buffer, static_cast<size_t>(n));
  }
  return std::chrono::duration<double>(Clock::now() - l.start).count();
}

long PeakKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
  if (!bench::HaveDisplay(argc, argv, "startup")) return 1;
  const fs::path dir = fs::temp_directory_path() / ("skarvold-bench-start-" + std::to_string(getpid()));
  fixtures::WriteSampleGameDir(dir / "game");
  const std::vector<std::pair<std::string, std::string>> env = {
      {"SKARVOLD_TRACE_BOOT", "1"}, {"SDL_AUDIO_DRIVER", "dummy"}, {"ASAN_OPTIONS", "detect_leaks=0"}};

  std::vector<double> ours, peer, ourGame;
  double newUser = -1;
  long ourPeakKb = -1, peerPeakKb = -1, texturedPeakKb = -1, smallTexturedPeakKb = -1;
  bool failed = false;
  for (int round = 0; round < kRounds && !failed; ++round) {
    const fs::path user = dir / "user";
    fs::create_directories(user);
    Launch game = Start(bin / "skarvold", {"--user-dir", user.string(), "--data", (dir / "game").string()}, env);
    const double presented = WaitFor(game, "boot: first frame presented", 60);
    const double gameFrame = presented >= 0 ? WaitFor(game, "boot: first game frame presented", 60) : -1;
    // The first round goes on to the title screen for the memory figure.
    if (presented >= 0 && round == 0) {
      if (WaitFor(game, "boot: state 5 ", 120) < 0) failed = true;
      ourPeakKb = PeakKb(game.pid);
    }
    Stop(game);
    Launch bare = Start(bin / "bench_peer_window", {}, env);
    const double barePresented = WaitFor(bare, "peer: presented", 60);
    if (round == 0) peerPeakKb = PeakKb(bare.pid);
    Stop(bare);
    if (round == 0) {
      for (const bool screen : {true, false}) {
        std::vector<std::string> args = {"--textured"};
        if (screen) args.push_back("--screen");
        Launch textured = Start(bin / "bench_peer_window", args, env);
        if (WaitFor(textured, "peer: presented", 60) >= 0) {
          (screen ? texturedPeakKb : smallTexturedPeakKb) = PeakKb(textured.pid);
          Stop(textured);
        } else {
          Stop(textured);
          std::printf("startup: the textured peer%s gave no frame: %s\n", screen ? " (screen-sized)" : "",
                      bench::Describe(textured).c_str());
        }
      }
    }
    if (presented < 0 || barePresented < 0) {
      // Each side that gave no frame says why: how it ended and what it wrote.
      std::printf("startup: no first frame in round %d\n", round + 1);
      if (presented < 0) std::printf("program: %s\n", bench::Describe(game).c_str());
      if (barePresented < 0) std::printf("peer: %s\n", bench::Describe(bare).c_str());
      failed = true;
      break;
    }
    if (round == 0) {
      newUser = presented;
    } else {
      ours.push_back(presented);
      if (gameFrame >= 0) ourGame.push_back(gameFrame);
    }
    peer.push_back(barePresented);
  }
  fs::remove_all(dir);
  if (failed || ours.empty()) return 1;
  const double ourMin = *std::min_element(ours.begin(), ours.end());
  const double peerMin = *std::min_element(peer.begin(), peer.end());
  std::printf("first present: %.0f / %.0f ms (min / median of %zu starts); bare GL window: %.0f / %.0f ms; "
              "ratio %.2f / %.2f (goal <= 1.1); a new user's first start: %.0f ms\n",
              ourMin * 1e3, Median(ours) * 1e3, ours.size(), peerMin * 1e3, Median(peer) * 1e3, ourMin / peerMin,
              Median(ours) / Median(peer), newUser * 1e3);
  if (!ourGame.empty())
    std::printf("first game-drawn frame (no goal): %.0f / %.0f ms, %.2f / %.2f of the bare window\n",
                *std::min_element(ourGame.begin(), ourGame.end()) * 1e3, Median(ourGame) * 1e3,
                *std::min_element(ourGame.begin(), ourGame.end()) / peerMin, Median(ourGame) / Median(peer));
  std::printf("peak memory to the title: %.1f MB; peer (a screen-sized window as ours, one program, one texture, "
              "one quad): %.1f MB, ratio %.2f (goal <= 1.2); the same peer in a 640 x 480 window: %.1f MB, ratio %.2f; "
              "bare 640 x 480 GL window: %.1f MB, ratio %.2f\n",
              ourPeakKb / 1024.0, texturedPeakKb / 1024.0,
              static_cast<double>(ourPeakKb) / static_cast<double>(texturedPeakKb), smallTexturedPeakKb / 1024.0,
              static_cast<double>(ourPeakKb) / static_cast<double>(smallTexturedPeakKb), peerPeakKb / 1024.0,
              static_cast<double>(ourPeakKb) / static_cast<double>(peerPeakKb));
  return 0;
}

#else

int main() {
  std::printf("startup: this benchmark runs on Linux only\n");
  return 0;
}

#endif
