// Helpers of the session tests: free ports, the tool's output, joining from this process.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/session/net_session.h"
#include <functional>
#include "support/support.h"

namespace nettest {

// Polls `done` every 20 ms for at most `seconds`; its last answer.
inline bool WaitFor(const std::function<bool()>& done, double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// A UDP port nothing on the loopback address holds right now.
inline uint16_t FreeUdpPort() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  close(fd);
  return ntohs(a.sin_port);
}

inline std::vector<std::string> Lines(const std::filesystem::path& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

inline bool HasLine(const std::filesystem::path& path, const std::string& line) {
  for (const std::string& l : Lines(path))
    if (l == line) return true;
  return false;
}

// The first line starting with `prefix`, waiting up to `seconds` for it; empty when none.
inline std::string WaitForPrefix(const std::filesystem::path& path, const std::string& prefix, double seconds) {
  std::string found;
  WaitFor(
      [&] {
        for (const std::string& l : Lines(path))
          if (l.rfind(prefix, 0) == 0) {
            found = l;
            return true;
          }
        return false;
      },
      seconds);
  return found;
}

inline NetSettings QuietSettings() {
  NetSettings s;
  s.port = 0;
  return s;
}

// Starts `session` and joins the session hosted at 127.0.0.1:port.
inline NetResult JoinHere(NetSession& session, uint16_t port, const char* password) {
  if (NetResult r = session.Start(); r != kNetOk) return r;
  SessionDesc found{};
  if (NetResult r = session.FindAt("127.0.0.1", port, 5000, &found); r != kNetOk) return r;
  SessionDesc desc{};
  desc.size = 88;
  std::memcpy(desc.instance, found.instance, 16);
  desc.password = const_cast<char*>(password);
  return session.Open(&desc, kNetOpenJoin);
}

inline std::unique_ptr<testsupport::Process> StartTool(const std::vector<std::string>& args,
                                                      const std::filesystem::path& out) {
  return std::make_unique<testsupport::Process>(testsupport::BinPath("skarvold-session"), args, out,
                                                testsupport::Process::Options{});
}

}  // namespace nettest
