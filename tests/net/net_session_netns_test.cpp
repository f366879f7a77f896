// Host migration between three machines, each the session tool in a network namespace of
// its own on one bridge. The namespaces are named after this run and removed when the
// test ends, passed or failed; the tests skip where namespaces cannot be made.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "net_test_support.h"

namespace {

using nettest::HasLine;
using nettest::WaitFor;
using nettest::WaitForPrefix;

bool Run(const std::vector<std::string>& args) {
  testsupport::RunResult r = testsupport::RunProgram(args[0], {args.begin() + 1, args.end()}, {}, 20);
  if (r.exitCode != 0) ADD_FAILURE() << args[0] << " " << args[1] << ": " << r.out;
  return r.exitCode == 0;
}

// A bridge in a namespace of its own and three machine namespaces on it, 10.77.0.1-3.
class Lan {
 public:
  Lan() {
    RemoveLeftovers();
    auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    prefix_ = "skv-" + std::to_string(getpid()) + "-" + std::to_string(tick % 1000000);
    ok_ = Run({kIp, "netns", "add", Name(0)});
    if (!ok_) return;
    made_.push_back(Name(0));
    ok_ = Run({kIp, "-n", Name(0), "link", "add", "br0", "type", "bridge"}) &&
          Run({kIp, "-n", Name(0), "link", "set", "br0", "up"});
    for (int i = 1; i <= 3 && ok_; ++i) {
      std::string port = "p" + std::to_string(i);
      ok_ = Run({kIp, "netns", "add", Name(i)});
      if (!ok_) break;
      made_.push_back(Name(i));
      ok_ = Run({kIp, "-n", Name(0), "link", "add", port, "type", "veth", "peer", "name", "eth0", "netns", Name(i)}) &&
            Run({kIp, "-n", Name(0), "link", "set", port, "master", "br0"}) &&
            Run({kIp, "-n", Name(0), "link", "set", port, "up"}) &&
            Run({kIp, "-n", Name(i), "addr", "add", Address(i) + "/24", "dev", "eth0"}) &&
            Run({kIp, "-n", Name(i), "link", "set", "eth0", "up"}) &&
            Run({kIp, "-n", Name(i), "link", "set", "lo", "up"}) &&
            // As on a real network: the searches' broadcasts need a route to leave by.
            Run({kIp, "-n", Name(i), "route", "add", "default", "dev", "eth0"});
    }
  }
  ~Lan() {
    processes_.clear();  // killed before their namespaces go
    for (const std::string& name : made_) Run({kIp, "netns", "del", name});
  }
  bool ok() const { return ok_; }
  std::string Name(int i) const { return prefix_ + (i == 0 ? "-hub" : "-m" + std::to_string(i)); }
  static std::string Address(int i) { return "10.77.0." + std::to_string(i); }

  testsupport::Process& Start(int i, const std::vector<std::string>& toolArgs, const std::filesystem::path& out) {
    std::vector<std::string> args = {testsupport::BinPath("skarvold-session")};
    args.insert(args.end(), toolArgs.begin(), toolArgs.end());
    return Exec(i, args, out);
  }
  // Any program in machine i's namespace.
  testsupport::Process& Exec(int i, const std::vector<std::string>& command, const std::filesystem::path& out) {
    std::vector<std::string> args = {"netns", "exec", Name(i)};
    args.insert(args.end(), command.begin(), command.end());
    processes_.push_back(std::make_unique<testsupport::Process>(kIp, args, out, testsupport::Process::Options{}));
    return *processes_.back();
  }
  // Sends a signal to every process of machine i's namespace: only the tools this test started.
  bool Signal(int i, int signal) {
    return Run({"/bin/sh", "-c", std::string(kIp) + " netns pids " + Name(i) + " | xargs -r kill -" + std::to_string(signal)});
  }
  // Machine i drops everything it would send to machine j.
  bool Cut(int i, int j) {
    return Run({kIp, "netns", "exec", Name(i), kNft, "add", "table", "inet", "cut"}) &&
           Run({kIp, "netns", "exec", Name(i), kNft, "add", "chain", "inet", "cut", "out",
                "{ type filter hook output priority 0; }"}) &&
           Run({kIp, "netns", "exec", Name(i), kNft, "add", "rule", "inet", "cut", "out", "ip", "daddr", Address(j),
                "drop"});
  }

  // Namespaces of an earlier run of these tests whose process died before it could
  // remove them (a crash): named "skv-PID-…" after a process that no longer exists.
  static void RemoveLeftovers() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/run/netns", ec)) {
      std::string name = entry.path().filename().string();
      if (name.rfind("skv-", 0) != 0) continue;
      long pid = std::atol(name.c_str() + 4);
      if (pid > 0 && pid != getpid() && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        Run({kIp, "netns", "del", name});
    }
  }

  static constexpr const char* kIp = "/usr/sbin/ip";
  static constexpr const char* kNft = "/usr/sbin/nft";

 private:
  std::string prefix_;
  bool ok_ = false;
  std::vector<std::string> made_;
  std::vector<std::unique_ptr<testsupport::Process>> processes_;
};

bool CanMakeNamespaces() { return geteuid() == 0 && access(Lan::kIp, X_OK) == 0 && access(Lan::kNft, X_OK) == 0; }

// Host 1, machines 2 and 3 joined in order; each tool's output in dir/m<i>.txt.
bool ThreeMachines(Lan& lan, const testsupport::TempDir& dir) {
  lan.Start(1, {"host", "--port", "28620", "--seconds", "90"}, dir / "m1.txt");
  if (WaitForPrefix(dir / "m1.txt", "hosting 28620 ", 15).empty()) return false;
  for (int i = 2; i <= 3; ++i) {
    auto out = dir / ("m" + std::to_string(i) + ".txt");
    lan.Start(i, {"join", Lan::Address(1) + ":28620", "--seconds", "90"}, out);
    if (!WaitFor([&] { return HasLine(out, "joined " + std::to_string(i)); }, 15)) return false;
  }
  return WaitFor([&] { return HasLine(dir / "m1.txt", "machine-joined 3"); }, 5);
}

TEST(NetSessionNamespaces, TheNextMachineHostsAndTheOtherComesBack) {
  if (!CanMakeNamespaces()) GTEST_SKIP() << "network namespaces need root, ip and nft";
  struct Case {
    const char* name;
    int signal;
    double within;  // seconds from the host's end until machine 3 is back
  } cases[] = {{"clean close", 15, 4}, {"kill -9", 9, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lan lan;
    ASSERT_TRUE(lan.ok());
    testsupport::TempDir dir;
    ASSERT_TRUE(ThreeMachines(lan, dir)) << testsupport::ReadText(dir / "m1.txt");
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(lan.Signal(1, c.signal));
    bool back = WaitFor([&] { return HasLine(dir / "m2.txt", "net: machine 3 is back"); }, c.within + 5);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(back) << testsupport::ReadText(dir / "m2.txt") << testsupport::ReadText(dir / "m3.txt");
    EXPECT_LT(took, c.within);
    EXPECT_TRUE(HasLine(dir / "m2.txt", "host-is 2"));
    EXPECT_TRUE(HasLine(dir / "m3.txt", "host-is 2"));
    EXPECT_TRUE(HasLine(dir / "m3.txt", "machine-left 1"));
    EXPECT_FALSE(HasLine(dir / "m3.txt", "machine-left 3"));
    EXPECT_TRUE(HasLine(dir / "m2.txt", "net: this machine is the new host"));
  }
}

// Machine 3 cannot reach 2. It passes over 2 but does not make itself host, since 2 may be
// hosting already: it reports the session lost, and 2, after its grace period, goes on
// without 3. One host remains.
TEST(NetSessionNamespaces, AMachineThatCannotReachTheNextHostLeavesRatherThanSplit) {
  if (!CanMakeNamespaces()) GTEST_SKIP() << "network namespaces need root, ip and nft";
  Lan lan;
  ASSERT_TRUE(lan.ok());
  testsupport::TempDir dir;
  ASSERT_TRUE(ThreeMachines(lan, dir)) << testsupport::ReadText(dir / "m1.txt");
  ASSERT_TRUE(lan.Cut(3, 2));
  ASSERT_TRUE(lan.Signal(1, 9));
  ASSERT_TRUE(WaitFor([&] { return HasLine(dir / "m3.txt", "net: session lost"); }, 25))
      << testsupport::ReadText(dir / "m3.txt");
  ASSERT_TRUE(WaitFor([&] { return HasLine(dir / "m2.txt", "machine-left 3"); }, 25))
      << testsupport::ReadText(dir / "m2.txt");
  EXPECT_TRUE(HasLine(dir / "m2.txt", "host-is 2"));
  EXPECT_FALSE(HasLine(dir / "m3.txt", "host-is 3"));
  EXPECT_FALSE(HasLine(dir / "m3.txt", "net: this machine is the new host"));
}

double EpochNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Machine 2 searches for 8 s and then keeps its socket 5 s more; machine 1 hosts until it
// is stopped. What machine 2's side of the bridge carries is captured and read back.
TEST(NetSessionNamespaces, ASearchFindsTheHostAndItsQueriesStopWithIt) {
  if (!CanMakeNamespaces()) GTEST_SKIP() << "network namespaces need root, ip and nft";
  bool capture = access("/usr/bin/dumpcap", X_OK) == 0 && access("/usr/bin/tshark", X_OK) == 0;
  Lan lan;
  ASSERT_TRUE(lan.ok());
  testsupport::TempDir dir;
  lan.Start(1, {"host", "--port", "28620", "--name", "Forest", "--max", "4", "--seconds", "60"}, dir / "m1.txt");
  ASSERT_FALSE(WaitForPrefix(dir / "m1.txt", "hosting 28620 ", 15).empty());
  testsupport::Process* dumpcap = nullptr;
  if (capture) {
    dumpcap = &lan.Exec(2, {"/usr/bin/dumpcap", "-i", "eth0", "-f", "udp port 28620", "-w", (dir / "m2.pcapng").string()},
                        dir / "dumpcap.txt");
    ASSERT_TRUE(WaitFor([&] { return testsupport::ReadText(dir / "dumpcap.txt").find("Capturing on") != std::string::npos; }, 20))
        << testsupport::ReadText(dir / "dumpcap.txt");
  }
  testsupport::Process& finder = lan.Start(2, {"find", "--seconds", "8", "--idle", "5"}, dir / "m2.txt");
  // From the moment its socket is up: the tool's own start varies with the machine's load.
  ASSERT_FALSE(WaitForPrefix(dir / "m2.txt", "net: UDP port", 15).empty());
  auto start = std::chrono::steady_clock::now();
  std::string found = WaitForPrefix(dir / "m2.txt", "found ", 5);
  double foundAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(found, "found Forest 10.77.0.1:28620 1 4 0") << testsupport::ReadText(dir / "m2.txt");
  EXPECT_LT(foundAfter, 1.0);

  ASSERT_TRUE(lan.Signal(1, 15));
  auto stopped = std::chrono::steady_clock::now();
  std::string lost = WaitForPrefix(dir / "m2.txt", "lost ", 8);
  double lostAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
  EXPECT_EQ(lost, "lost Forest 10.77.0.1:28620");
  EXPECT_GT(lostAfter, 2.8);  // 4 s after the last reply, which came within a second of the stop
  EXPECT_LT(lostAfter, 5.5);
  EXPECT_EQ(finder.Wait(20), 0);
  double ended = EpochNow();
  if (!capture) GTEST_SKIP() << "dumpcap and tshark are not installed: the datagrams were not captured";
  dumpcap->Quit(10);

  testsupport::RunResult r = testsupport::RunProgram(
      "/usr/bin/tshark", {"-r", (dir / "m2.pcapng").string(), "-n", "-T", "fields", "-e", "frame.time_epoch", "-e",
                          "ip.src", "-e", "udp.payload"},
      {}, 60);
  ASSERT_EQ(r.exitCode, 0) << r.out;
  std::vector<double> queries;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    double when = 0;
    std::string source, payload;
    if (!(fields >> when >> source >> payload)) continue;  // tshark's own notes
    if (source == "10.77.0.1") {
      EXPECT_EQ(payload.rfind("5a4550480201", 0), 0u) << "the host only answers: " << payload;
      continue;
    }
    EXPECT_EQ(payload.size(), 52u) << payload;  // 26 bytes
    EXPECT_EQ(payload.rfind("5a4550480101", 0), 0u) << payload;
    queries.push_back(when);
  }
  // 8 s of searching and the 3 s the search outlives its last call: about 11 queries.
  EXPECT_GE(queries.size(), 10u);
  EXPECT_LE(queries.size(), 12u);
  for (size_t i = 1; i < queries.size(); ++i) {
    EXPECT_GT(queries[i] - queries[i - 1], 0.8) << i;
    EXPECT_LT(queries[i] - queries[i - 1], 1.3) << i;
  }
  // The last 2 s of the tool's idle time carried none.
  ASSERT_FALSE(queries.empty());
  EXPECT_LT(queries.back(), ended - 1.5);
}

}  // namespace

#endif  // __linux__
