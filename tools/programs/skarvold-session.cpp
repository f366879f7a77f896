// Runs the network session headless and prints one line per event:
//   skarvold-session host --port P [--password S] [--name N] [--max M] [--seconds T] [--send HZ] [--size B]
//   skarvold-session join ADDRESS:PORT [--password S] [--name N] [--seconds T] [--send HZ] [--size B]
//   skarvold-session find [--seconds T] [--port P] [--peers LIST] [--broadcast 0|1] [--idle S]
// Lines: "hosting PORT INSTANCE", "joined MACHINE", "refused 0xCODE", "machine-joined ID",
// "machine-left ID", "host-is ID", "message FROM SIZE" (the sending player's id). The
// session's own log lines go to standard error. It ends after T seconds or on SIGTERM
// (exit 0, closing the session), after a refused join (exit 1), or at once on a bad
// argument (exit 2 with the reason).
// --send makes its player send HZ guaranteed messages a second of B bytes to all players.
// find searches for T seconds (default 3; broadcasts to port P, default 28620, and asks
// the peers of LIST, "name[:port]" cut at spaces and commas) and prints
// "found NAME ADDRESS:PORT PLAYERS MAX PASSWORD(0|1)" when a session appears and
// "lost NAME ADDRESS:PORT" when it vanishes; then it keeps its socket S seconds more
// without searching (default 0).
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "net/session/net_peers.h"
#include "net/session/net_session.h"

namespace {

// SIGTERM and SIGINT end the run early but cleanly: the session closes, so the other
// machines learn of it at once instead of waiting for a time-out.
volatile std::sig_atomic_t gbStop = 0;
void OnStopSignal(int) { gbStop = 1; }

constexpr const char* kUsage =
    "usage: skarvold-session host --port P [--password S] [--name N] [--max M] [--seconds T] [--send HZ] [--size B]\n"
    "       skarvold-session join ADDRESS:PORT [--password S] [--name N] [--seconds T] [--send HZ] [--size B]\n"
    "       skarvold-session find [--seconds T] [--port P] [--peers LIST] [--broadcast 0|1] [--idle S]\n";

int Usage(const std::string& why) {
  std::fprintf(stderr, "skarvold-session: %s\n", why.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

void LogLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void Say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// A whole decimal number within [low, high], or false.
bool Number(const char* text, long low, long high, long* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno || *end || v < low || v > high) return false;
  *out = v;
  return true;
}

struct Options {
  bool host = false;
  bool find = false;
  std::string peers;
  long broadcast = 1;
  long idle = 0;
  std::string address;
  long port = 0;
  std::string password;
  std::string name = "skarvold";
  long max = 0;
  long seconds = 10;
  long sendHz = 0;
  long size = 16;
};

// Follows the session until the time is up, printing what changed.
int Run(NetSession& session, const Options& o, std::chrono::steady_clock::time_point end) {
  uint32_t player = 0;
  session.CreatePlayer(&player, o.name.c_str(), o.name.c_str(), nullptr, 0);
  NetSessionView last = session.View();
  std::vector<uint8_t> payload(static_cast<size_t>(o.size), 0x5a);
  auto nextSend = std::chrono::steady_clock::now();
  auto period = o.sendHz ? std::chrono::microseconds(1000000 / o.sendHz) : std::chrono::microseconds(0);
  while (std::chrono::steady_clock::now() < end && !gbStop) {
    NetSessionView now = session.View();
    for (uint8_t id : now.machines)
      if (std::find(last.machines.begin(), last.machines.end(), id) == last.machines.end())
        Say("machine-joined %u", static_cast<unsigned>(id));
    for (uint8_t id : last.machines)
      if (std::find(now.machines.begin(), now.machines.end(), id) == now.machines.end())
        Say("machine-left %u", static_cast<unsigned>(id));
    if (now.hostMachine != last.hostMachine && now.hostMachine != 0)
      Say("host-is %u", static_cast<unsigned>(now.hostMachine));
    last = now;
    NetQueuedMessage m;
    while (session.TakeMessage(&m))
      if (m.kind == 0) Say("message %u %zu", m.from, m.data.size());
    if (o.sendHz && std::chrono::steady_clock::now() >= nextSend) {
      session.Send(player, 0, 1, payload.data(), static_cast<uint32_t>(payload.size()));
      nextSend += period;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return 0;
}

std::string Address(uint32_t host, uint16_t port) {
  const auto* b = reinterpret_cast<const uint8_t*>(&host);  // network order in memory
  return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]) +
         ":" + std::to_string(port);
}

// Keeps a search going, printing the sessions as they come and go.
int Find(NetSession& session, const Options& o, std::chrono::steady_clock::time_point end) {
  std::map<std::string, std::string> shown;  // instance key -> "NAME ADDRESS:PORT"
  while (std::chrono::steady_clock::now() < end && !gbStop) {
    std::vector<NetFoundView> found;
    if (session.EnumSessions(kNetGameApplication, &found) != kNetOk) return 1;
    std::map<std::string, std::string> now;
    for (const NetFoundView& f : found) {
      std::string key = Net_GuidKey(f.desc.instance);
      now[key] = f.name + " " + Address(f.address, f.port);
      if (!shown.count(key))
        Say("found %s %s %u %u %d", f.name.c_str(), Address(f.address, f.port).c_str(), f.desc.currentPlayers,
            f.desc.maxPlayers, f.hasPassword ? 1 : 0);
    }
    for (const auto& [key, text] : shown)
      if (!now.count(key)) Say("lost %s", text.c_str());
    shown = std::move(now);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  auto idleEnd = std::chrono::steady_clock::now() + std::chrono::seconds(o.idle);
  while (std::chrono::steady_clock::now() < idleEnd && !gbStop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage("a command is needed: host or join");
  Options o;
  std::string command = argv[1];
  if (command == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  int at = 2;
  if (command == "host") {
    o.host = true;
  } else if (command == "find") {
    o.find = true;
    o.seconds = 3;
    o.port = 28620;
  } else if (command == "join") {
    if (argc < 3) return Usage("join needs ADDRESS:PORT");
    std::string target = argv[2];
    size_t colon = target.rfind(':');
    if (colon == std::string::npos || colon == 0 || !Number(target.c_str() + colon + 1, 1, 65535, &o.port))
      return Usage("not ADDRESS:PORT: " + target);
    o.address = target.substr(0, colon);
    at = 3;
  } else {
    return Usage("unknown command: " + command);
  }
  bool portGiven = false;
  for (; at < argc; ++at) {
    std::string flag = argv[at];
    const char* value = at + 1 < argc ? argv[at + 1] : nullptr;
    if (!value) return Usage(flag + " needs a value");
    ++at;
    if (!o.find && flag == "--password") {
      if (std::strlen(value) > kNetMaxText) return Usage("--password is longer than 255 characters");
      o.password = value;
    } else if (!o.find && flag == "--name") {
      if (std::strlen(value) > kNetMaxText) return Usage("--name is longer than 255 characters");
      o.name = value;
    } else if (flag == "--seconds") {
      if (!Number(value, 1, 86400, &o.seconds)) return Usage("--seconds wants 1-86400: " + std::string(value));
    } else if (!o.find && flag == "--send") {
      if (!Number(value, 0, 1000, &o.sendHz)) return Usage("--send wants 0-1000: " + std::string(value));
    } else if (!o.find && flag == "--size") {
      if (!Number(value, 0, static_cast<long>(kNetMaxMessage), &o.size))
        return Usage("--size wants 0-262144: " + std::string(value));
    } else if (o.find && flag == "--peers") {
      o.peers = value;
    } else if (o.find && flag == "--broadcast") {
      if (!Number(value, 0, 1, &o.broadcast)) return Usage("--broadcast wants 0 or 1: " + std::string(value));
    } else if (o.find && flag == "--idle") {
      if (!Number(value, 0, 86400, &o.idle)) return Usage("--idle wants 0-86400: " + std::string(value));
    } else if ((o.host || o.find) && flag == "--port") {
      if (!Number(value, 1, 65535, &o.port)) return Usage("--port wants 1-65535: " + std::string(value));
      portGiven = true;
    } else if (o.host && flag == "--max") {
      if (!Number(value, 0, 64, &o.max)) return Usage("--max wants 0-64: " + std::string(value));
    } else {
      return Usage("unknown option for " + command + ": " + flag);
    }
  }
  if (o.host && !portGiven) return Usage("host needs --port");

  std::signal(SIGTERM, OnStopSignal);
  std::signal(SIGINT, OnStopSignal);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(o.seconds);
  NetSettings settings;
  settings.port = o.host || o.find ? static_cast<uint16_t>(o.port) : 0;
  settings.log = &LogLine;
  if (o.find) {
    settings.peers = Net_SplitPeers(o.peers);
    settings.broadcast = o.broadcast != 0;
  }
  NetSession session(settings);
  if (NetResult r = session.Start(); r != kNetOk) {
    std::fprintf(stderr, "skarvold-session: the network is unavailable (%08x)\n", r);
    return 1;
  }
  if (o.find) {
    int rc = Find(session, o, end);
    session.Close();
    return rc;
  }
  SessionDesc desc{};
  desc.size = 88;
  std::memcpy(desc.application, kNetGameApplication, 16);
  desc.maxPlayers = static_cast<uint32_t>(o.max);
  desc.name = o.name.data();
  desc.password = o.password.data();
  if (o.host) {
    if (NetResult r = session.Open(&desc, kNetOpenHost); r != kNetOk) {
      std::fprintf(stderr, "skarvold-session: cannot host (%08x)\n", r);
      return 1;
    }
    NetSessionView v = session.View();
    Say("hosting %u %s", static_cast<unsigned>(v.port), Net_GuidKey(v.instance).c_str());
  } else {
    SessionDesc found{};
    NetResult r = session.FindAt(o.address.c_str(), static_cast<uint16_t>(o.port), settings.joinTimeoutMs, &found);
    if (r == kNetOk) {
      std::memcpy(desc.instance, found.instance, 16);
      r = session.Open(&desc, kNetOpenJoin);
    }
    if (r != kNetOk) {
      Say("refused 0x%08x", r);
      return 1;
    }
    Say("joined %u", static_cast<unsigned>(session.View().ownMachine));
  }
  int rc = Run(session, o, end);
  session.Close();
  return rc;
}
