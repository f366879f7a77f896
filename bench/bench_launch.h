// What the start-up benchmarks share: the program started as a child with its output on
// a pipe, stopped, the median of the rounds, and a second start under xvfb-run when there
// is no display. Linux only.
#pragma once

#if defined(__linux__)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

struct Launch {
  pid_t pid = -1;
  int out = -1;  // the child's stdout and stderr
  Clock::time_point start;
  std::string text;
};

inline Launch Start(const std::filesystem::path& program, const std::vector<std::string>& args,
                    const std::vector<std::pair<std::string, std::string>>& env) {
  Launch l;
  int fds[2];
  if (pipe(fds) != 0) return l;
  l.start = Clock::now();
  l.pid = fork();
  if (l.pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(fds[1]);
  l.out = fds[0];
  return l;
}

inline void Stop(Launch& l) {
  if (l.pid > 0) {
    kill(l.pid, SIGKILL);
    waitpid(l.pid, nullptr, 0);
  }
  if (l.out >= 0) close(l.out);
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Without a display the benchmark starts itself again under xvfb-run: returns only when
// it may go on here; `name` heads the line that says neither is there.
inline bool HaveDisplay(int argc, char** argv, const char* name) {
  const char* display = std::getenv("DISPLAY");
  if ((display && *display) || std::getenv("SKARVOLD_BENCH_XVFB")) return true;
  setenv("SKARVOLD_BENCH_XVFB", "1", 1);
  std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                          const_cast<char*>("-screen 0 1024x768x24 +extension GLX"), argv[0]};
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  execvp("xvfb-run", args.data());
  std::printf("%s: no display and no xvfb-run\n", name);
  return false;
}

}  // namespace bench

#endif
