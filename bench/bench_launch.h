// What the start-up benchmarks share: the program started as a child with its output on
// a pipe, stopped, the median of the rounds, and a second start under xvfb-run when there
// is no display. Linux only.
#pragma once

#if defined(__linux__)
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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
  int status = -1;     // waitpid's, once it ended on its own; -1 while it ran until Stop
  int startError = 0;  // errno of a pipe or fork that failed
};

inline Launch Start(const std::filesystem::path& program, const std::vector<std::string>& args,
                    const std::vector<std::pair<std::string, std::string>>& env) {
  Launch l;
  int fds[2];
  if (pipe(fds) != 0) {
    l.startError = errno;
    return l;
  }
  l.start = Clock::now();
  l.pid = fork();
  if (l.pid < 0) {
    l.startError = errno;
    close(fds[0]);
    close(fds[1]);
    return l;
  }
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

// Ends the child; `status` keeps how it ended when it had ended on its own.
inline void Stop(Launch& l) {
  if (l.pid > 0) {
    if (waitpid(l.pid, &l.status, WNOHANG) != l.pid) {
      l.status = -1;
      kill(l.pid, SIGKILL);
      waitpid(l.pid, nullptr, 0);
    }
    l.pid = -1;
  }
  if (l.out >= 0) {
    // What it wrote before it went, for the report; whatever it left running may hold
    // the pipe open, so nothing waits for more.
    fcntl(l.out, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    ssize_t n;
    while ((n = read(l.out, buffer, sizeof buffer)) > 0) l.text.append(buffer, static_cast<size_t>(n));
    close(l.out);
    l.out = -1;
  }
}

// Why a child that was stopped gave no answer: how it ended and the end of its output.
inline std::string Describe(const Launch& l) {
  std::string why;
  if (l.startError != 0) {
    why = std::string("could not be started: ") + std::strerror(l.startError);
  } else if (l.status == -1) {
    why = "still running when stopped (time ran out)";
  } else if (WIFEXITED(l.status)) {
    why = "exited with " + std::to_string(WEXITSTATUS(l.status));
    if (WEXITSTATUS(l.status) == 127) why += " (could not be run)";
  } else if (WIFSIGNALED(l.status)) {
    why = "killed by signal " + std::to_string(WTERMSIG(l.status));
  }
  const size_t keep = 1500;
  const std::string tail = l.text.size() > keep ? "..." + l.text.substr(l.text.size() - keep) : l.text;
  return why + (tail.empty() ? "; no output" : "; output:\n" + tail);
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
