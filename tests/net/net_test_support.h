// Helpers of the session tests: free ports, the tool's output, joining from this process.
#pragma once

#include <enet/enet.h>

#include <chrono>
#include <cstdarg>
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

// A UDP socket bound on this machine (the loopback address, or every address), holding
// its port until it goes.
class HeldPort {
 public:
  explicit HeldPort(bool anyAddress = false) {
    enet_initialize();
    socket_ = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    ENetAddress a{};
    if (anyAddress)
      a.host = ENET_HOST_ANY;
    else
      enet_address_set_host(&a, "127.0.0.1");
    a.port = 0;
    if (socket_ != ENET_SOCKET_NULL && enet_socket_bind(socket_, &a) == 0 && enet_socket_get_address(socket_, &a) == 0)
      port_ = a.port;
  }
  ~HeldPort() { Release(); }
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;
  uint16_t port() const { return port_; }
  void Release() {
    if (socket_ != ENET_SOCKET_NULL) enet_socket_destroy(socket_);
    socket_ = ENET_SOCKET_NULL;
  }

 private:
  ENetSocket socket_ = ENET_SOCKET_NULL;
  uint16_t port_ = 0;
};

// A UDP port nothing on the loopback address holds right now.
inline uint16_t FreeUdpPort() { return HeldPort().port(); }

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

inline void LogToStderr(const char* format, ...) {
  va_list args;
  va_start(args, format);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  std::fprintf(stderr, "[%lld] ", static_cast<long long>(ms.count() % 1000000));
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
}

// A session of this process on a port the system picks; its log lines go to standard
// error, so that a failing test shows what the sessions did.
inline NetSettings LocalSettings() {
  NetSettings s;
  s.port = 0;
  s.log = &LogToStderr;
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
