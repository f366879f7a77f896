/*
 * Finds out where else a search may look: it parses configured peer entries and runs an overlay
 * network's command-line tool to read the addresses of its online machines. Net_ListPeersFrom
 * joins the steps: Net_RunTool collects the tool's output within a time limit, and
 * Net_ParseOverlayStatus cuts it into lines and lets TakeLine keep those that begin with an
 * address. Net_RunTool has one body for Windows and one for POSIX with the same result: true when
 * the tool closed its output and exited in time, whatever its exit code. A failure ends as an
 * empty list.
 */
#include "net/session/net_peers.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "host/log.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace {

constexpr uint32_t kToolTimeoutMs = 2000;
constexpr size_t kToolOutputLimit = 64 * 1024;
constexpr size_t kLineBuffer = 512;  // longer lines are read in pieces of 511 characters

// A decimal number of at most 9 digits at `text[*at]`, white space before it skipped as
// the C scanner's %u does; false when there is none.
bool Digits(std::string_view text, size_t* at, uint32_t* out) {
  while (*at < text.size() && (text[*at] == ' ' || (text[*at] >= '\t' && text[*at] <= '\r'))) ++*at;
  size_t start = *at;
  uint32_t v = 0;
  while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9' && *at - start < 9) v = v * 10 + (text[(*at)++] - '0');
  // A tenth digit fails the whole number, so v stays at most 999999999 and fits in 32 bits.
  if (*at == start || (*at < text.size() && text[*at] >= '0' && text[*at] <= '9')) return false;
  *out = v;
  return true;
}

void TakeLine(std::string_view line, std::vector<std::string>* out) {
  if ((!line.empty() && line[0] == '#') || line.find("offline") != std::string_view::npos) return;
  size_t at = 0;
  uint32_t parts[4];
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (at >= line.size() || line[at] != '.') return;
      ++at;
    }
    // Digits skips white space first, so an indented line is still accepted.
    if (!Digits(line, &at, &parts[i]) || parts[i] > 255) return;
  }
  if (at >= line.size() || (line[at] != ' ' && line[at] != '\t')) return;
  out->push_back(std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "." +
                 std::to_string(parts[3]));
}

}  // namespace

NetPeerEntry Net_ParsePeerEntry(std::string_view entry, uint16_t defaultPort) {
  NetPeerEntry e;
  size_t colon = entry.rfind(':');
  if (colon == std::string_view::npos) {
    e.name = std::string(entry);
    e.port = defaultPort;
    return e;
  }
  e.name = std::string(entry.substr(0, colon));
  uint32_t port = 0;
  // The mask keeps the low 16 bits exact however long the digits run: 70000 is stored as 70000 -
  // 65536 = 4464.
  for (size_t i = colon + 1; i < entry.size() && entry[i] >= '0' && entry[i] <= '9'; ++i)
    port = (port * 10 + static_cast<uint32_t>(entry[i] - '0')) & 0xffffffu;  // kept small; 16 bits are stored
  e.port = static_cast<uint16_t>(port);
  return e;
}

std::vector<std::string> Net_SplitPeers(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  // i runs one past the last character so that the end of the text closes the last piece: "a, b"
  // gives "a" at i = 1 and "b" at i = 4.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != ',') continue;
    if (i > start) out.emplace_back(text.substr(start, i - start));
    start = i + 1;
  }
  return out;
}

std::vector<std::string> Net_ParseOverlayStatus(std::string_view output) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    size_t stop = end == std::string_view::npos ? output.size() : end;
    if (stop - at > kLineBuffer - 1) stop = at + kLineBuffer - 1;
    TakeLine(output.substr(at, stop - at), &out);
    // The newline is stepped over when the piece ended at it; a line of 600 characters is read as
    // 511 and 89.
    at = (end != std::string_view::npos && stop == end) ? end + 1 : stop;
  }
  return out;
}

#if defined(_WIN32)

bool Net_RunTool(const std::string& program, const std::vector<std::string>& args, uint32_t timeoutMs,
                 std::string* output) {
  output->clear();
  std::string line = "\"" + program + "\"";
  for (const std::string& a : args) line += " \"" + a + "\"";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return false;
  // The tool inherits handles, but the read end is ours alone, so its inherit flag is taken off
  // again.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdOutput = writeEnd;
  start.hStdError = nullptr;
  start.hStdInput = nullptr;
  PROCESS_INFORMATION process{};
  std::vector<char> command(line.begin(), line.end());
  command.push_back('\0');
  BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                                &start, &process);
  // With our copy of the write end closed, PeekNamedPipe fails as soon as the tool's is gone;
  // otherwise the loop would wait out the time limit.
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    return false;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool done = false;
  for (;;) {
    DWORD ready = 0;
    if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &ready, nullptr)) {
      done = true;  // the tool closed its end
      break;
    }
    if (ready > 0) {
      char chunk[4096];
      DWORD got = 0;
      if (!ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) || got == 0) {
        done = true;
        break;
      }
      // Past the limit the output is still read and thrown away, so the tool does not block on a
      // full pipe.
      if (output->size() < kToolOutputLimit) output->append(chunk, std::min<size_t>(got, kToolOutputLimit - output->size()));
      continue;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    Sleep(10);
  }
  if (!done || WaitForSingleObject(process.hProcess, done ? 200 : 0) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, 1000);
    done = false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(readEnd);
  return done;
}

#else

bool Net_RunTool(const std::string& program, const std::vector<std::string>& args, uint32_t timeoutMs,
                 std::string* output) {
  output->clear();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 leaves the close-on-exec flag off the copy, so the tool keeps descriptor 1 while the
  // pipe's original descriptors close in it.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return false;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool ended = false;
  for (;;) {
    // The remaining time is worked out anew each turn, so an interrupted poll or output arriving
    // in small pieces cannot extend the total.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char chunk[4096];
    ssize_t got = read(fds[0], chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ended = true;  // the tool closed its output
      break;
    }
    if (output->size() < kToolOutputLimit)
      output->append(chunk, std::min<size_t>(static_cast<size_t>(got), kToolOutputLimit - output->size()));
  }
  close(fds[0]);
  int status = 0;
  // It closed its output; give it a moment to exit before it is stopped.
  for (int i = 0; ended && i < 100; ++i) {
    // 100 tries at 2 ms come to about the 200 ms the Windows body allows.
    pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) return true;
    if (w < 0) return false;
    usleep(2000);
  }
  // Killed and then reaped, so no zombie process is left.
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return false;
}

#endif

std::vector<std::string> Net_ListPeersFrom(const std::string& program) {
  std::string output;
  if (!Net_RunTool(program, {"status"}, kToolTimeoutMs, &output)) return {};
  std::vector<std::string> peers = Net_ParseOverlayStatus(output);
  if (!peers.empty()) Log_Print("net: %u Tailscale peers online", static_cast<unsigned>(peers.size()));
  return peers;
}

std::vector<std::string> Net_ListTailscalePeers() { return Net_ListPeersFrom("tailscale"); }
