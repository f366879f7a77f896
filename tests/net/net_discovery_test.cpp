// Finding sessions: the query and reply datagrams, the nonces, the found table and its
// expiry, answering only what may be answered, the peer entries and the overlay tool.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <fstream>
#include <string>
#include <vector>

#include "net/session/net_peers.h"
#include "net_test_support.h"
#include "support/support.h"

namespace {

using nettest::WaitFor;
using nettest::WaitForPrefix;

constexpr uint8_t kOtherApplication[16] = {1, 2, 3};

struct Reply {
  uint32_t nonce = 0;
  uint8_t instance = 1;  // first byte of the instance identifier
  const uint8_t* application = kNetGameApplication;
  uint32_t maxPlayers = 8;
  uint32_t currentPlayers = 2;
  std::string name = "Forest";
  uint8_t hasPassword = 0;
  uint8_t version = 1;
};

// A reply datagram built from its layout, field by field.
NetBytes ReplyBytes(const Reply& r) {
  NetBytes b{'Z', 'E', 'P', 'H', 2, r.version};
  Net_PutU32(b, r.nonce);
  Net_PutU32(b, 0x2064);
  b.insert(b.end(), 16, 0);
  b[14] = r.instance;
  b.insert(b.end(), r.application, r.application + 16);
  Net_PutU32(b, r.maxPlayers);
  Net_PutU32(b, r.currentPlayers);
  b.insert(b.end(), 24, 0);
  Net_PutString(b, r.name);
  Net_PutString(b, "");
  b.push_back(r.hasPassword);
  return b;
}

std::vector<NetFoundView> Search(NetSession& s, uint32_t now, const uint8_t* application = kNetGameApplication) {
  std::vector<NetFoundView> out;
  s.InjectSearch(now, application, &out);
  return out;
}

TEST(NetDiscovery, RepliesToTheLastTwoQueriesAreTakenAndOlderOnesNot) {
  NetSession s(NetSettings{});
  uint32_t t = Net_NowMs();
  Search(s, t);
  uint32_t previous = 0;
  s.InjectDiscoveryTurn(t);
  uint32_t first = s.CurrentNonce(&previous);
  s.InjectDiscoveryTurn(t + 999);  // not yet a second: no new query
  EXPECT_EQ(s.CurrentNonce(&previous), first);
  Search(s, t + 1000);
  s.InjectDiscoveryTurn(t + 1000);
  Search(s, t + 2000);
  s.InjectDiscoveryTurn(t + 2000);
  uint32_t third = s.CurrentNonce(&previous);
  uint32_t second = previous;
  EXPECT_TRUE(first & second & third & 1u);  // odd, so never 0
  EXPECT_NE(third, second);
  // Another application in the middle of a search: a new query at the next turn.
  NetSession other(NetSettings{});
  Search(other, t);
  other.InjectDiscoveryTurn(t);
  uint32_t before = other.CurrentNonce(nullptr);
  Search(other, t + 100, kOtherApplication);
  other.InjectDiscoveryTurn(t + 100);
  EXPECT_NE(other.CurrentNonce(nullptr), before);

  struct Case {
    uint32_t nonce;
    uint8_t instance;
    bool taken;
  } cases[] = {{first, 1, false}, {second, 2, true}, {third, 3, true}, {0, 4, false}};
  for (const Case& c : cases) {
    Reply r;
    r.nonce = c.nonce;
    r.instance = c.instance;
    size_t before = s.FoundCount();
    NetBytes b = ReplyBytes(r);
    s.InjectDatagram(b.data(), b.size(), 0x0100007f, 28620);
    EXPECT_EQ(s.FoundCount(), before + (c.taken ? 1 : 0)) << int(c.instance);
  }
}

TEST(NetDiscovery, WhatASearchReportsAndWhatItDrops) {
  NetSession s(NetSettings{});
  uint32_t t = Net_NowMs();
  Search(s, t);
  s.InjectDiscoveryTurn(t);
  uint32_t nonce = s.CurrentNonce(nullptr);
  auto add = [&](Reply r) {
    r.nonce = nonce;
    NetBytes b = ReplyBytes(r);
    s.InjectDatagram(b.data(), b.size(), 0x0200000a, 28621);
  };
  Reply full;
  full.instance = 1, full.maxPlayers = 4, full.currentPlayers = 4;
  Reply open;
  open.instance = 2, open.maxPlayers = 0, open.currentPlayers = 40, open.hasPassword = 7;
  open.name = "Line\nbreak\x1b[2J";
  Reply other;
  other.instance = 3, other.application = kOtherApplication;
  for (const Reply& r : {full, open, other}) add(r);
  EXPECT_EQ(s.FoundCount(), 3u);

  std::vector<NetFoundView> found = Search(s, t + 10);
  ASSERT_EQ(found.size(), 1u);  // the full one and the other game's are kept but not reported
  EXPECT_EQ(found[0].desc.instance[0], 2);
  EXPECT_EQ(found[0].name, "Line?break?[2J");
  EXPECT_EQ(found[0].desc.flags, 0x2064u | 0x400u);
  EXPECT_TRUE(found[0].hasPassword);
  EXPECT_EQ(found[0].address, 0x0200000au);
  EXPECT_EQ(found[0].port, 28621);
  EXPECT_EQ(Search(s, t + 20, kOtherApplication).size(), 1u);

  // Hostile or broken replies change nothing.
  Reply good;
  good.nonce = nonce;
  good.instance = 9;
  NetBytes whole = ReplyBytes(good);
  Reply wrongVersion = good;
  wrongVersion.version = 2;
  NetBytes longName = ReplyBytes(good);
  longName[10 + 68] = 0x00, longName[10 + 69] = 0x01;  // name length 256
  struct Case {
    const char* name;
    NetBytes bytes;
  } cases[] = {
      {"no has-password byte", NetBytes(whole.begin(), whole.end() - 1)},
      {"cut in the name", NetBytes(whole.begin(), whole.begin() + 80)},
      {"six bytes", NetBytes(whole.begin(), whole.begin() + 6)},
      {"wrong version", ReplyBytes(wrongVersion)},
      {"name above 255", longName},
      {"type 3", [&] { NetBytes b = whole; b[4] = 3; return b; }()},
  };
  for (const Case& c : cases) {
    s.InjectDatagram(c.bytes.data(), c.bytes.size(), 0x0200000a, 28621);
    EXPECT_EQ(s.FoundCount(), 3u) << c.name;
  }

  // The table holds at most 64 sessions: more instances are not taken.
  for (int i = 0; i < 70; ++i) {
    Reply r;
    r.instance = static_cast<uint8_t>(100 + i);
    add(r);
  }
  EXPECT_EQ(s.FoundCount(), 64u);
}

TEST(NetDiscovery, FoundSessionsExpireFourSecondsAfterTheirLastReplyOnlyDuringASearch) {
  NetSession s(NetSettings{});
  uint32_t t = Net_NowMs();
  Search(s, t);
  s.InjectDiscoveryTurn(t);
  Reply r;
  r.nonce = s.CurrentNonce(nullptr);
  NetBytes b = ReplyBytes(r);
  s.InjectDatagram(b.data(), b.size(), 0x0100007f, 28620);
  uint32_t seen = Net_NowMs();
  ASSERT_EQ(s.FoundCount(), 1u);
  // No search at seen + 5000 (the last call was over 3 s before): the table stays.
  s.InjectDiscoveryTurn(seen + 5000);
  EXPECT_EQ(s.FoundCount(), 1u);
  // A new search still reports it; its next turn removes it.
  EXPECT_EQ(Search(s, seen + 5000).size(), 1u);
  s.InjectDiscoveryTurn(seen + 5000);
  EXPECT_EQ(s.FoundCount(), 0u);

  uint32_t before = Net_NowMs();
  Search(s, before - 5);
  s.InjectDatagram(b.data(), b.size(), 0x0100007f, 28620);  // the nonce is still the previous one
  seen = Net_NowMs();
  ASSERT_EQ(s.FoundCount(), 1u);
  // A service turn reads the clock before it handles the datagrams that arrived: the
  // reply is younger than that turn.
  s.InjectDiscoveryTurn(before - 5);
  EXPECT_EQ(s.FoundCount(), 1u);
  Search(s, before + 3990);
  s.InjectDiscoveryTurn(before + 3990);
  EXPECT_EQ(s.FoundCount(), 1u);
  s.InjectDiscoveryTurn(seen + 4000);
  EXPECT_EQ(s.FoundCount(), 0u);
}

// A UDP socket of the test that reads what the session sends it.
struct Listener {
  ENetSocket socket = ENET_SOCKET_NULL;
  uint16_t port = 0;
  Listener() {
    socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    ENetAddress a{};
    enet_address_set_host(&a, "127.0.0.1");
    enet_socket_bind(socket, &a);
    enet_socket_get_address(socket, &a);
    port = a.port;
  }
  ~Listener() { enet_socket_destroy(socket); }
  // Datagrams that arrive within `seconds`.
  std::vector<NetBytes> Read(double seconds) {
    std::vector<NetBytes> out;
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      enet_uint32 wait = ENET_SOCKET_WAIT_RECEIVE;
      if (enet_socket_wait(socket, &wait, 20) != 0 || !(wait & ENET_SOCKET_WAIT_RECEIVE)) continue;
      uint8_t data[2048];
      ENetBuffer buffer;  // the field order differs between systems
      buffer.data = data;
      buffer.dataLength = sizeof data;
      ENetAddress from{};
      int got = enet_socket_receive(socket, &from, &buffer, 1);
      if (got > 0) out.emplace_back(data, data + got);
    }
    return out;
  }
  void SendTo(uint16_t to, const NetBytes& bytes) {
    ENetAddress a{};
    enet_address_set_host(&a, "127.0.0.1");
    a.port = to;
    ENetBuffer buffer;
    buffer.data = const_cast<uint8_t*>(bytes.data());
    buffer.dataLength = bytes.size();
    enet_socket_send(socket, &a, &buffer, 1);
  }
};

NetBytes Query(const uint8_t* application) {
  NetBytes q{'Z', 'E', 'P', 'H', 1, 1};
  Net_PutU32(q, 0x11223345);
  q.insert(q.end(), application, application + 16);
  return q;
}

TEST(NetDiscovery, AHostAnswersItsOwnGameAtAMeasuredPace) {
  NetSession host(nettest::LocalSettings());
  ASSERT_EQ(host.Start(), kNetOk);
  SessionDesc desc{};
  desc.size = 88;
  std::memcpy(desc.application, kNetGameApplication, 16);
  desc.name = const_cast<char*>("Forest");
  desc.password = const_cast<char*>("gravel");
  ASSERT_EQ(host.Open(&desc, kNetOpenHost), kNetOk);
  Listener asker;
  uint16_t port = host.View().port;

  asker.SendTo(port, Query(kOtherApplication));
  NetBytes shortQuery = Query(kNetGameApplication);
  shortQuery.pop_back();
  asker.SendTo(port, shortQuery);
  EXPECT_TRUE(asker.Read(0.3).empty());

  // A burst of queries from one address gets one answer.
  for (int i = 0; i < 5; ++i) asker.SendTo(port, Query(kNetGameApplication));
  std::vector<NetBytes> answers = asker.Read(0.15);
  ASSERT_EQ(answers.size(), 1u);
  const NetBytes& a = answers[0];
  ASSERT_EQ(a.size(), 10u + 68 + 4 + 6 + 4 + 1);
  EXPECT_EQ(NetBytes(a.begin(), a.begin() + 10), (NetBytes{'Z', 'E', 'P', 'H', 2, 1, 0x45, 0x33, 0x22, 0x11}));
  EXPECT_EQ(a[10 + 68 + 4 + 6], 0u);  // the password is never sent: an empty text
  EXPECT_EQ(a.back(), 1u);            // but the asker learns that there is one
  // The next searcher's query a second later is answered again.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  asker.SendTo(port, Query(kNetGameApplication));
  EXPECT_EQ(asker.Read(0.3).size(), 1u);
}

std::mutex gLogMutex;
std::vector<std::string> gaLogLines;
void KeepLog(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(gLogMutex);
  gaLogLines.push_back(line);
}

TEST(NetDiscovery, ASearchQueriesItsPeersOnceASecondAndNoMoreAfterwards) {
  Listener peer;
  NetSettings settings = nettest::LocalSettings();
  settings.broadcast = false;
  settings.log = &KeepLog;
  settings.peers = {"127.0.0.1:" + std::to_string(peer.port), ":5", "localhost:0", "bad\nname\x1b[2J:0"};
  NetSession s(settings);
  ASSERT_EQ(s.Start(), kNetOk);
  EXPECT_TRUE(peer.Read(0.5).empty());  // no search yet: nothing leaves the machine
  std::vector<NetFoundView> found;
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(s.EnumSessions(kNetGameApplication, &found), kNetOk);
  ASSERT_TRUE(WaitFor([&] { return !s.ResolvedPeers().empty(); }, 5));
  std::vector<NetBytes> queries = peer.Read(2.5);  // the search lasts 3 s from its one call
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_GE(queries.size(), 2u);
  ASSERT_LE(queries.size(), 4u);
  for (const NetBytes& q : queries) {
    ASSERT_EQ(q.size(), 26u);
    EXPECT_EQ(NetBytes(q.begin(), q.begin() + 6), (NetBytes{'Z', 'E', 'P', 'H', 1, 1}));
    EXPECT_EQ(NetBytes(q.begin() + 10, q.end()), NetBytes(kNetGameApplication, kNetGameApplication + 16));
  }
  EXPECT_LT(took, 4.0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_TRUE(peer.Read(1.5).empty());  // the search is over
  EXPECT_EQ(s.ResolvedPeers().size(), 1u);  // the nameless and the port-0 entries are left out
  std::lock_guard<std::mutex> lock(gLogMutex);
  std::vector<std::string> unresolved;
  for (const std::string& line : gaLogLines)
    if (line.rfind("net: cannot resolve ", 0) == 0) unresolved.push_back(line);
  // Whatever an entry holds, its log line stays one line with no control characters.
  EXPECT_EQ(unresolved, (std::vector<std::string>{"net: cannot resolve :5", "net: cannot resolve localhost:0",
                                                  "net: cannot resolve bad?name?[2J:0"}));
}

TEST(NetDiscovery, PeerEntriesAndTheirPorts) {
  struct Case {
    const char* entry;
    const char* name;
    uint16_t port;
  } cases[] = {
      {"stage.lan", "stage.lan", 28620},   {"stage.lan:29000", "stage.lan", 29000}, {"10.0.0.2:0", "10.0.0.2", 0},
      {":29000", "", 29000},               {"a:12x", "a", 12},                      {"a:", "a", 0},
      {"a:b:7", "a:b", 7},                 {"a:65537", "a", 1},
  };
  for (const Case& c : cases) {
    NetPeerEntry e = Net_ParsePeerEntry(c.entry, 28620);
    EXPECT_EQ(e.name, c.name) << c.entry;
    EXPECT_EQ(e.port, c.port) << c.entry;
  }
  EXPECT_EQ(Net_SplitPeers("name:port, name2"), (std::vector<std::string>{"name:port", "name2"}));
  EXPECT_EQ(Net_SplitPeers("a,,b\t\tc "), (std::vector<std::string>{"a", "b", "c"}));

  NetSettings settings = nettest::LocalSettings();
  settings.broadcast = false;
  settings.peers = Net_SplitPeers("localhost:29001, 127.0.0.1");
  settings.port = 0;
  NetSession s(settings);
  ASSERT_EQ(s.Start(), kNetOk);
  std::vector<NetFoundView> found;
  ASSERT_EQ(s.EnumSessions(nullptr, &found), kNetOk);
  ASSERT_TRUE(WaitFor([&] { return !s.ResolvedPeers().empty(); }, 5));
  // The entry without a port takes the configured one, which is 0 here: left out.
  std::vector<std::pair<uint32_t, uint16_t>> resolved = s.ResolvedPeers();
  ASSERT_EQ(resolved.size(), 1u);
  EXPECT_EQ(resolved[0], (std::pair<uint32_t, uint16_t>{0x0100007f, 29001}));
}

TEST(NetDiscovery, OverlayToolOutputAndTheToolItself) {
  const std::string output =
      "100.64.0.2 host user linux -\n"
      "100.64.0.3\tlaptop user windows active; direct\n"
      "100.64.0.4 phone user android offline\n"
      "# Health check:\n"
      "100.64.0.5x host\n"
      "100.64.0.256 host\n"
      "100.64.0 host\n"
      "-1.64.0.7 host\n"
      " 100.64.0.8 host\n"
      "100. 64.0.11 host\n"
      "100.64.0.9\n"
      "100.064.0.10 host";
  EXPECT_EQ(Net_ParseOverlayStatus(output), (std::vector<std::string>{"100.64.0.2", "100.64.0.3", "100.64.0.8", "100.64.0.11", "100.64.0.10"}));
  // A line longer than the 512-byte buffer is read in pieces; the piece after the cut is a line of its own.
  EXPECT_EQ(Net_ParseOverlayStatus(std::string(511, 'x') + "1.2.3.4 tail\n"), (std::vector<std::string>{"1.2.3.4"}));

#if defined(_WIN32)
  GTEST_SKIP() << "the fake tools are shell scripts";
#else
  testsupport::TempDir dir;
  auto script = [&](const std::string& name, const std::string& body) {
    std::string path = (dir / name).string();
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), 0755);
    return path;
  };
  std::string fake = script("fake", "[ \"$1\" = status ] || exit 3\nprintf '100.64.0.2 host user linux -\\noffline\\nbad line\\n'\necho noise >&2\n");
  std::string slow = script("slow", "echo 100.64.0.2 host\nexec sleep 30\n");
  EXPECT_EQ(Net_ListPeersFrom(fake), (std::vector<std::string>{"100.64.0.2"}));
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(Net_ListPeersFrom(slow).empty());
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 3.5);
  EXPECT_TRUE(Net_ListPeersFrom((dir / "absent").string()).empty());
  // No shell reads the name: a command line in it is only a file that is not there.
  EXPECT_TRUE(Net_ListPeersFrom("true; touch " + (dir / "ran").string()).empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "ran"));
#endif
}

std::vector<std::string> SlowPeerList() {
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  return {"127.0.0.1:9"};
}

TEST(NetDiscovery, ASlowPeerListHoldsUpNeitherTheGameNorTheServiceTurns) {
  NetSettings settings = nettest::LocalSettings();
  settings.broadcast = false;
  settings.peerList = &SlowPeerList;
  NetSession s(settings);
  ASSERT_EQ(s.Start(), kNetOk);
  std::vector<NetFoundView> found;
  ASSERT_EQ(s.EnumSessions(kNetGameApplication, &found), kNetOk);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the list is being read now
  double slowest = 0;
  for (int i = 0; i < 20; ++i) {
    auto start = std::chrono::steady_clock::now();
    s.EnumSessions(kNetGameApplication, &found);
    s.View();
    slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_LT(slowest, 0.2);
  EXPECT_TRUE(s.ResolvedPeers().empty());
  EXPECT_TRUE(WaitFor([&] { return s.ResolvedPeers().size() == 1; }, 5));
}

TEST(NetSessionTool, FindPrintsTheSessionAndForgetsItAfterItStops) {
  SKV_SKIP_ON_WINDOWS("a console tool cannot be asked to end cleanly there, so the host outlives the search");
  testsupport::TempDir dir;
  uint16_t port = nettest::FreeUdpPort();
  std::string p = std::to_string(port);
  auto host = nettest::StartTool({"host", "--port", p, "--name", "Forest", "--max", "4", "--password", "gravel",
                                  "--seconds", "30"},
                                 dir / "host.txt");
  ASSERT_FALSE(WaitForPrefix(dir / "host.txt", "hosting ", 10).empty());
  auto finder = nettest::StartTool({"find", "--seconds", "12", "--broadcast", "0", "--port", std::to_string(port + 1),
                                    "--peers", "127.0.0.1:" + p},
                                   dir / "find.txt");
  ASSERT_FALSE(WaitForPrefix(dir / "find.txt", "net: UDP port", 15).empty());
  auto start = std::chrono::steady_clock::now();
  std::string line = WaitForPrefix(dir / "find.txt", "found ", 5);
  double foundAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(line, "found Forest 127.0.0.1:" + p + " 1 4 1");
  EXPECT_LT(foundAfter, 1.0);
  host->Quit(10);
  auto stopped = std::chrono::steady_clock::now();
  std::string lost = WaitForPrefix(dir / "find.txt", "lost ", 8);
  double lostAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
  EXPECT_EQ(lost, "lost Forest 127.0.0.1:" + p);
  EXPECT_GT(lostAfter, 2.8);  // its last reply came at most a second before it stopped
  EXPECT_LT(lostAfter, 5.5);
  EXPECT_EQ(finder->Wait(15), 0);
}

}  // namespace
