// The session tool and sessions of this process on the loopback address: hosting,
// joining, refusals with their codes, the taken port, and host migration.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "net_test_support.h"

namespace {

using nettest::HasLine;
using nettest::WaitForPrefix;
using testsupport::TempDir;
using nettest::WaitFor;

TEST(NetSessionTool, HostsAndAnswersJoinsWithTheirCodes) {
  TempDir dir;
  uint16_t port = nettest::FreeUdpPort();
  std::string p = std::to_string(port);
  auto host = nettest::StartTool({"host", "--port", p, "--password", "gravel", "--seconds", "20"}, dir / "host.txt");
  std::string hosting = WaitForPrefix(dir / "host.txt", "hosting ", 10);
  ASSERT_EQ(hosting.size(), std::string("hosting ").size() + p.size() + 1 + 32) << hosting;
  EXPECT_EQ(hosting.rfind("hosting " + p + " ", 0), 0u);

  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string line;
  } cases[] = {
      {"right password", {"join", "127.0.0.1:" + p, "--password", "gravel", "--seconds", "2", "--send", "10"}, 0,
       "joined 2"},
      {"wrong password", {"join", "127.0.0.1:" + p, "--password", "tarmac", "--seconds", "2"}, 1, "refused 0x88770168"},
      {"no password", {"join", "127.0.0.1:" + p, "--seconds", "2"}, 1, "refused 0x88770168"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = dir / (std::string(c.name) + ".txt");
    auto joiner = nettest::StartTool(c.args, out);
    EXPECT_EQ(joiner->Wait(20), c.exitCode);
    EXPECT_TRUE(HasLine(out, c.line)) << testsupport::ReadText(out);
  }
  EXPECT_TRUE(HasLine(dir / "host.txt", "machine-joined 2"));
  // Machine 2's first player is (2 << 16) | 1; its messages carry 16 bytes.
  EXPECT_TRUE(HasLine(dir / "host.txt", "message 131073 16"));
  EXPECT_TRUE(WaitFor([&] { return HasLine(dir / "host.txt", "machine-left 2"); }, 5));
  // The password never reaches a log.
  host->Quit(10);
  EXPECT_EQ(testsupport::ReadText(dir / "host.txt").find("tarmac"), std::string::npos);
  EXPECT_EQ(testsupport::ReadText(dir / "host.txt").find("gravel"), std::string::npos);
}

TEST(NetSessionTool, JoiningASilentPortTimesOut) {
  TempDir dir;
  nettest::HeldPort silent;  // nothing answers there
  ASSERT_NE(silent.port(), 0);
  auto start = std::chrono::steady_clock::now();
  auto joiner = nettest::StartTool({"join", "127.0.0.1:" + std::to_string(silent.port()), "--seconds", "30"},
                                   dir / "join.txt");
  EXPECT_EQ(joiner->Wait(20), 1);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(HasLine(dir / "join.txt", "refused 0x8877010e")) << testsupport::ReadText(dir / "join.txt");
  EXPECT_GE(seconds, 4.9);
  EXPECT_LT(seconds, 10.0);
}

TEST(NetSessionTool, TakenPortMovesToAnotherAndSaysSo) {
  TempDir dir;
  nettest::HeldPort held(true);
  ASSERT_NE(held.port(), 0);
  std::string taken = std::to_string(held.port());
  auto host = nettest::StartTool({"host", "--port", taken, "--seconds", "2"}, dir / "host.txt");
  EXPECT_EQ(host->Wait(20), 0);
  held.Release();
  std::string hosting = WaitForPrefix(dir / "host.txt", "hosting ", 1);
  std::string logged = WaitForPrefix(dir / "host.txt", "net: UDP port ", 1);
  ASSERT_FALSE(hosting.empty()) << testsupport::ReadText(dir / "host.txt");
  std::string used = hosting.substr(8, hosting.find(' ', 8) - 8);
  EXPECT_NE(used, taken);
  EXPECT_EQ(logged, "net: UDP port " + used);
}

TEST(NetSessionTool, BadArgumentsEndAtOnceWithTheReason) {
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  } cases[] = {
      {{}, "a command is needed"},
      {{"serve"}, "unknown command: serve"},
      {{"host"}, "host needs --port"},
      {{"host", "--port", "0"}, "--port wants 1-65535: 0"},
      {{"host", "--port", "65536"}, "--port wants 1-65535: 65536"},
      {{"host", "--port", "40000", "--max", "65"}, "--max wants 0-64: 65"},
      {{"host", "--port", "40000", "--seconds", "soon"}, "--seconds wants 1-86400: soon"},
      {{"host", "--port"}, "--port needs a value"},
      {{"join"}, "join needs ADDRESS:PORT"},
      {{"join", "localhost"}, "not ADDRESS:PORT: localhost"},
      {{"join", "localhost:0"}, "not ADDRESS:PORT: localhost:0"},
      {{"join", "127.0.0.1:40000", "--max", "2"}, "unknown option for join: --max"},
      {{"find", "--broadcast", "2"}, "--broadcast wants 0 or 1: 2"},
      {{"find", "--port", "0"}, "--port wants 1-65535: 0"},
      {{"find", "--idle", "-1"}, "--idle wants 0-86400: -1"},
      {{"find", "--password", "x"}, "unknown option for find: --password"},
      {{"host", "--port", "40000", "--peers", "a"}, "unknown option for host: --peers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    testsupport::RunResult r = testsupport::RunProgram(testsupport::BinPath("skarvold-session"), c.args, {}, 10);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.out.find(c.reason), std::string::npos) << r.out;
  }
  // Asked for, the usage is no mistake.
  testsupport::RunResult help = testsupport::RunProgram(testsupport::BinPath("skarvold-session"), {"--help"}, {}, 10);
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("usage: skarvold-session host --port P", 0), 0u) << help.out;
}

TEST(NetSessionTool, TheSeventeenthMachineAndAFullPlayerTableAreRefused) {
  TempDir dir;
  uint16_t port = nettest::FreeUdpPort();
  auto host = nettest::StartTool({"host", "--port", std::to_string(port), "--seconds", "60"}, dir / "host.txt");
  ASSERT_FALSE(WaitForPrefix(dir / "host.txt", "hosting ", 10).empty());
  std::vector<std::unique_ptr<NetSession>> members;
  for (int i = 0; i < 15; ++i) {
    members.push_back(std::make_unique<NetSession>(nettest::LocalSettings()));
    ASSERT_EQ(nettest::JoinHere(*members.back(), port, ""), kNetOk) << i;
    EXPECT_EQ(members.back()->View().ownMachine, i + 2);
  }
  NetSession extra(nettest::LocalSettings());
  EXPECT_EQ(nettest::JoinHere(extra, port, ""), kNetErrFull);
  // A machine that leaves makes room again.
  members.back()->Close();
  EXPECT_TRUE(WaitFor([&] { return HasLine(dir / "host.txt", "machine-left 16"); }, 5));
  NetSession again(nettest::LocalSettings());
  EXPECT_EQ(nettest::JoinHere(again, port, ""), kNetOk);
  host->Quit(10);

  // A maximum of one player, filled by the host's own: the joiner is refused though it has none.
  TempDir small;
  uint16_t port2 = nettest::FreeUdpPort();
  auto one = nettest::StartTool({"host", "--port", std::to_string(port2), "--max", "1", "--seconds", "30"},
                                small / "host.txt");
  ASSERT_FALSE(WaitForPrefix(small / "host.txt", "hosting ", 10).empty());
  NetSession late(nettest::LocalSettings());
  EXPECT_EQ(nettest::JoinHere(late, port2, ""), kNetErrFull);
  one->Quit(10);
}

// Machines 2 and 3 of this process under a host tool: the host goes, by a clean close or
// by being killed, and 2 carries on as host with 3 back.
TEST(NetSessionTool, TheLowestMachineTakesOverWhenTheHostGoes) {
  SKV_SKIP_ON_WINDOWS("a console tool there has no window to close and no signal for a clean end");
  struct Case {
    const char* name;
    int signal;
    double within;  // seconds from the host's end until 3 is back
  } cases[] = {{"clean close", 15, 3}, {"killed", 9, 22}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    uint16_t port = nettest::FreeUdpPort();
    auto host = nettest::StartTool({"host", "--port", std::to_string(port), "--seconds", "60"}, dir / "host.txt");
    ASSERT_FALSE(WaitForPrefix(dir / "host.txt", "hosting ", 10).empty());
    NetSession two(nettest::LocalSettings()), three(nettest::LocalSettings());
    ASSERT_EQ(nettest::JoinHere(two, port, ""), kNetOk);
    ASSERT_EQ(nettest::JoinHere(three, port, ""), kNetOk);
    uint32_t p3 = 0;
    ASSERT_EQ(three.CreatePlayer(&p3, "c", "Three", nullptr, 0), kNetOk);
    ASSERT_TRUE(WaitFor([&] { return two.Players().size() == 2; }, 5));  // the host's and 3's

    auto start = std::chrono::steady_clock::now();
    if (c.signal == 9)
      host->Kill();
    else
      host->Quit(10, c.signal);
    bool migrated = WaitFor(
        [&] {
          NetSessionView a = two.View(), b = three.View();
          return a.state == kNetHost && b.state == kNetJoined && b.hostMachine == 2 &&
                 a.machines == std::vector<uint8_t>{2, 3};
        },
        c.within + 2);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(migrated) << "two " << two.View().state << " three " << three.View().state;
    EXPECT_LT(took, c.within);
    // The old host's player went with it; the new host has told the game it is the host now.
    EXPECT_EQ(two.Players().size(), 1u);
    bool told = false;
    NetQueuedMessage m;
    while (two.TakeMessage(&m)) told = told || m.kind == kNetSysNewHost;
    EXPECT_TRUE(told);
  }
}

// After a migration the new host, never told the password, still checks it; a machine
// left alone with the host carries on as a session of one with nobody to wait for.
TEST(NetSessionTool, TheNewHostKeepsThePasswordAndALoneMachineHostsItself) {
  SKV_SKIP_ON_WINDOWS("a console tool there has no window to close and no signal for a clean end");
  TempDir dir;
  uint16_t port = nettest::FreeUdpPort();
  auto host = nettest::StartTool({"host", "--port", std::to_string(port), "--password", "gravel", "--seconds", "60"},
                                 dir / "host.txt");
  ASSERT_FALSE(WaitForPrefix(dir / "host.txt", "hosting ", 10).empty());
  NetSession two(nettest::LocalSettings());
  ASSERT_EQ(nettest::JoinHere(two, port, "gravel"), kNetOk);
  host->Quit(10);
  ASSERT_TRUE(WaitFor([&] { return two.View().state == kNetHost; }, 5));
  EXPECT_EQ(two.View().machines, std::vector<uint8_t>{2});

  uint16_t newPort = two.View().port;
  NetSession wrong(nettest::LocalSettings()), right(nettest::LocalSettings());
  EXPECT_EQ(nettest::JoinHere(wrong, newPort, "tarmac"), kNetErrWrongPassword);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // the refused address's back-off
  EXPECT_EQ(nettest::JoinHere(right, newPort, "gravel"), kNetOk);
  EXPECT_EQ(right.View().ownMachine, 3);
}

}  // namespace
