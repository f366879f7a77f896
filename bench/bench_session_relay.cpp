// The host's relay under load: 8 machines, each in a network namespace of its own on one
// bridge, 7 of them sending 25 messages a second to all. Reported: the host's CPU per
// relayed message and the p50/p99 time from a send to its arrival on another machine,
// for the session host and for a plain ENet peer that echoes each packet to the others.
// Needs root (namespaces); elsewhere it reports nothing and says why.
#include <benchmark/benchmark.h>

#if defined(__linux__)
#include <enet/enet.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/session/net_session.h"

namespace {

using Clock = std::chrono::steady_clock;
// Machines are numbered from 1: machine 1 runs the relay and 2 to 8 send. Number 0 is the hub
// namespace, which holds just the bridge.
constexpr int kMachines = 8;
constexpr int kRate = 25;
constexpr int kSeconds = 6;
constexpr uint16_t kPort = 28620;

// Set by MakeLan before a namespace is named. It holds the process id, so two runs at once do not
// take each other's namespaces.
std::string gPrefix;

std::string Ns(int i) { return gPrefix + (i == 0 ? "-hub" : "-m" + std::to_string(i)); }
std::string Address(int i) { return "10.78.0." + std::to_string(i); }

// True only when the command exits with 0. Its output is dropped, so a failure shows in the result
// alone.
bool Sh(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Also clears up after a half-built network: deleting a name that does not exist just fails, and
// the result is ignored.
void RemoveLan() {
  for (int i = 0; i <= kMachines; ++i) Sh("ip netns del " + Ns(i));
}

bool MakeLan() {
  gPrefix = "skvb-" + std::to_string(getpid());
  bool ok = Sh("ip netns add " + Ns(0)) && Sh("ip -n " + Ns(0) + " link add br0 type bridge") &&
            Sh("ip -n " + Ns(0) + " link set br0 up");
  // Each machine gets a veth pair: the end p1, p2 and so on stays in the hub and joins the bridge,
  // the other becomes eth0 inside the machine. The first command that fails ends the chain and the
  // loop.
  for (int i = 1; i <= kMachines && ok; ++i) {
    std::string n = Ns(i), p = "p" + std::to_string(i);
    ok = Sh("ip netns add " + n) && Sh("ip -n " + Ns(0) + " link add " + p + " type veth peer name eth0 netns " + n) &&
         Sh("ip -n " + Ns(0) + " link set " + p + " master br0") && Sh("ip -n " + Ns(0) + " link set " + p + " up") &&
         Sh("ip -n " + n + " addr add " + Address(i) + "/24 dev eth0") && Sh("ip -n " + n + " link set eth0 up") &&
         Sh("ip -n " + n + " link set lo up");
  }
  if (!ok) RemoveLan();
  return ok;
}

// Moves the calling thread (and the threads it starts later) into machine i's namespace.
bool Enter(int i) {
  int fd = open(("/run/netns/" + Ns(i)).c_str(), O_RDONLY);
  if (fd < 0) return false;
  // setns moves the calling thread alone, so each member thread can sit in a different namespace
  // while the main thread stays where it was. The descriptor is not needed once the move is done.
  bool ok = setns(fd, CLONE_NEWNET) == 0;
  close(fd);
  return ok;
}

// Shared by all the member threads of one measurement: the mutex guards the list of times, and the
// send count is atomic.
struct Results {
  std::mutex mutex;
  std::vector<double> latencyMs;
  std::atomic<long> sent{0};
  void Add(const uint8_t* payload, size_t size) {
    if (size < 8) return;
    int64_t then = 0;
    std::memcpy(&then, payload, 8);
    // The stamp is a raw tick count of the steady clock, taken as nanoseconds: a difference of
    // 2,500,000 gives 2.5 ms. Sender and receiver are threads of one process, so both read the
    // same clock.
    double ms = (Clock::now().time_since_epoch().count() - then) / 1e6;
    std::lock_guard<std::mutex> lock(mutex);
    latencyMs.push_back(ms);
  }
};

void Stamp(uint8_t payload[32]) {
  int64_t now = Clock::now().time_since_epoch().count();
  std::memset(payload, 0, 32);
  std::memcpy(payload, &now, 8);
}

// One sending machine on the session: joins, then sends at the rate until the end.
void SessionMember(int i, Results* results, Clock::time_point start, Clock::time_point end) {
  if (!Enter(i)) return;
  NetSettings settings;
  settings.port = 0;
  NetSession s(settings);
  SessionDesc found{};
  if (s.Start() != kNetOk || s.FindAt(Address(1).c_str(), kPort, 5000, &found) != kNetOk) return;
  SessionDesc desc{};
  desc.size = 88;
  // The join needs the instance that FindAt reported, so the search has to succeed before Open.
  std::memcpy(desc.instance, found.instance, 16);
  uint32_t player = 0;
  if (s.Open(&desc, kNetOpenJoin) != kNetOk || s.CreatePlayer(&player, "b", "b", nullptr, 0) != kNetOk) return;
  std::this_thread::sleep_until(start);
  auto next = start;
  uint8_t payload[32];
  while (Clock::now() < end) {
    if (Clock::now() >= next) {
      Stamp(payload);
      s.Send(player, 0, 1, payload, sizeof payload);
      ++results->sent;
      // The next send is due 40 ms after the last due time, not after now, so a late pass is
      // caught up and the rate holds. Over 6 seconds that is up to 150 sends a machine, 1050 for
      // the seven.
      next += std::chrono::microseconds(1000000 / kRate);
    }
    NetQueuedMessage m;
    // Empties the queue on each pass, since a message left waiting would add to its measured time.
    // Messages of other kinds are taken off but not timed.
    while (s.TakeMessage(&m))
      if (m.kind == 0) results->Add(m.data.data(), m.data.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The same machine on plain ENet.
void EnetMember(int i, Results* results, Clock::time_point start, Clock::time_point end) {
  if (!Enter(i)) return;
  ENetHost* host = enet_host_create(nullptr, 1, 2, 0, 0);
  ENetAddress a{};
  enet_address_set_host(&a, Address(1).c_str());
  a.port = kPort;
  ENetPeer* peer = host ? enet_host_connect(host, &a, 2, 0) : nullptr;
  ENetEvent e;
  bool connected = false;
  // Up to 500 waits of 10 ms, so about 5 seconds to connect. A null host or peer skips the loop,
  // and the member then sends nothing.
  for (int n = 0; n < 500 && peer && !connected; ++n)
    if (enet_host_service(host, &e, 10) > 0 && e.type == ENET_EVENT_TYPE_CONNECT) connected = true;
  if (connected) {
    std::this_thread::sleep_until(start);
    auto next = start;
    uint8_t payload[32];
    while (Clock::now() < end) {
      if (Clock::now() >= next) {
        Stamp(payload);
        enet_peer_send(peer, 0, enet_packet_create(payload, sizeof payload, ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(host);
        ++results->sent;
        next += std::chrono::microseconds(1000000 / kRate);
      }
      // The 1 ms wait for an event is also this loop's pause, in place of the sleep in
      // SessionMember.
      while (enet_host_service(host, &e, 1) > 0)
        if (e.type == ENET_EVENT_TYPE_RECEIVE) {
          results->Add(e.packet->data, e.packet->dataLength);
          enet_packet_destroy(e.packet);
        }
    }
  }
  if (host) enet_host_destroy(host);
}

// The relay in a child process of its own, so that its CPU time is its alone.
pid_t StartRelay(bool session, int seconds) {
  // Measure calls this before it starts the member threads, because a forked child keeps only the
  // thread that called fork. The child leaves through _exit, so it never returns into the
  // benchmark or runs the parent's exit handlers.
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (!Enter(1)) _exit(1);
  auto end = Clock::now() + std::chrono::seconds(seconds);
  if (session) {
    NetSettings settings;
    settings.port = kPort;
    NetSession s(settings);
    SessionDesc desc{};
    desc.size = 88;
    std::memcpy(desc.application, kNetGameApplication, 16);
    if (s.Start() != kNetOk || s.Open(&desc, kNetOpenHost) != kNetOk) _exit(1);
    while (Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    _exit(0);
  }
  enet_initialize();
  ENetAddress a{};
  a.host = ENET_HOST_ANY;
  a.port = kPort;
  ENetHost* host = enet_host_create(&a, 16, 2, 0, 0);
  if (!host) _exit(1);
  ENetEvent e;
  while (Clock::now() < end) {
    if (enet_host_service(host, &e, 5) <= 0) continue;
    // Handles the waiting events in one batch, then flushes once. The continue inside jumps to the
    // loop's condition, so connects and disconnects are passed over and the next event is fetched.
    do {
      if (e.type != ENET_EVENT_TYPE_RECEIVE) continue;
      for (size_t p = 0; p < host->peerCount; ++p) {
        ENetPeer* other = &host->peers[p];
        // The sender is left out, and so are peer slots without a live connection. Each receiver
        // gets a packet of its own, as ENet takes over a packet that is queued.
        if (other != e.peer && other->state == ENET_PEER_STATE_CONNECTED)
          enet_peer_send(other, 0, enet_packet_create(e.packet->data, e.packet->dataLength, ENET_PACKET_FLAG_RELIABLE));
      }
      enet_packet_destroy(e.packet);
    } while (enet_host_service(host, &e, 0) > 0);
    enet_host_flush(host);
  }
  _exit(0);
}

struct Outcome {
  double cpuPerMessageUs = 0, p50 = 0, p99 = 0;
  bool ok = false;
};

Outcome Measure(bool session) {
  Outcome o;
  if (!MakeLan()) return o;
  enet_initialize();
  Results results;
  // The relay must outlive the members: they start about 3.5 seconds after the fork and stop at
  // 9.5, while the relay runs for 14.
  int relaySeconds = kSeconds + 8;
  pid_t relay = StartRelay(session, relaySeconds);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  auto start = Clock::now() + std::chrono::seconds(3);
  auto end = start + std::chrono::seconds(kSeconds);
  std::vector<std::thread> members;
  for (int i = 2; i <= kMachines; ++i)
    members.emplace_back(session ? SessionMember : EnetMember, i, &results, start, end);
  for (std::thread& t : members) t.join();
  int status = 0;
  rusage usage{};
  // Waits for the relay to end by itself and returns the CPU time of that child alone, its set-up
  // and idle time included. The exit status is not read: a relay that failed shows as an empty
  // list of times below.
  wait4(relay, &status, 0, &usage);
  RemoveLan();
  double cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::vector<double>& l = results.latencyMs;
  if (l.empty() || results.sent == 0) return o;
  std::sort(l.begin(), l.end());
  // Divided by sends, not arrivals: 0.21 s of CPU over 1050 sends is 200 us, though one send can
  // reach six machines.
  o.cpuPerMessageUs = cpu / static_cast<double>(results.sent) * 1e6;
  o.p50 = l[l.size() / 2];
  // With 6300 sorted times, p50 is the one at index 3150 and p99 the one at 6237.
  o.p99 = l[std::min(l.size() - 1, l.size() * 99 / 100)];
  o.ok = true;
  return o;
}

// Kept for BM_SessionRelay, which divides by it. The plain echo is registered first and so runs
// first; if it is filtered out, ok stays false and the ratios are left out.
Outcome gEnet;

void Report(benchmark::State& state, const Outcome& o) {
  state.counters["host_cpu_us_per_msg"] = o.cpuPerMessageUs;
  state.counters["p50_ms"] = o.p50;
  state.counters["p99_ms"] = o.p99;
}

void BM_PlainEnetEcho(benchmark::State& state) {
  if (geteuid() != 0) {
    state.SkipWithError("needs root for network namespaces");
    return;
  }
  for (auto _ : state) {
    gEnet = Measure(false);
    // The reported time is the fixed sending period, not the real duration with set-up and
    // waiting. The results are in the counters.
    state.SetIterationTime(kSeconds);
  }
  if (!gEnet.ok) state.SkipWithError("the namespaces or the relay did not come up");
  Report(state, gEnet);
}

void BM_SessionRelay(benchmark::State& state) {
  if (geteuid() != 0) {
    state.SkipWithError("needs root for network namespaces");
    return;
  }
  Outcome o;
  for (auto _ : state) {
    o = Measure(true);
    state.SetIterationTime(kSeconds);
  }
  if (!o.ok) {
    state.SkipWithError("the namespaces or the session did not come up");
    return;
  }
  Report(state, o);
  // Above 1, the session host costs more than the plain echo: 300 us against 200 us gives 1.5.
  if (gEnet.ok && gEnet.cpuPerMessageUs > 0) {
    state.counters["cpu_vs_enet"] = o.cpuPerMessageUs / gEnet.cpuPerMessageUs;
    state.counters["p99_vs_enet"] = gEnet.p99 > 0 ? o.p99 / gEnet.p99 : 0;
  }
}

BENCHMARK(BM_PlainEnetEcho)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_SessionRelay)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

#else

namespace {
// Has the same name as the Linux benchmark. The error set after the empty loop marks the run as
// skipped and gives the reason.
void BM_SessionRelay(benchmark::State& state) {
  for (auto _ : state) {
  }
  state.SkipWithError("network namespaces are a Linux feature");
}
BENCHMARK(BM_SessionRelay)->Iterations(1);
}  // namespace

#endif  // __linux__
