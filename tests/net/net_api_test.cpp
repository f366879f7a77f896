// The flat interface: its results before the session object exists, the settings it
// reads, the connection list, the application identifier, enumeration callbacks and the
// session description.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/settings.h"
#include "net/session/net_api.h"
#include "net_test_support.h"

namespace {

using nettest::WaitFor;

// Checks the flat calls, which act on the session object behind gpNetSession and return fixed
// results while it is null. Net_InitConnection makes that object and Net_Shutdown drops it; the
// enumeration test points the global at a local session instead and clears it afterwards. The
// settings test goes through the configuration store and puts the defaults back. The description
// test leaves the global alone and drives a host and a client session through their own methods.
TEST(NetApi, EveryCallHasItsResultBeforeTheConnectionIsMade) {
  // The tests share this global, so one that left it set would change the results expected below.
  ASSERT_EQ(gpNetSession, nullptr);
  SessionDesc desc{};
  desc.size = 88;
  uint32_t id = 0, from = 0, to = 0, size = 16;
  char buffer[16];
  int connections = 0;
  auto count = [](uint32_t index, const char* name, void* context) {
    EXPECT_EQ(index, 0u);
    EXPECT_STREQ(name, "Internet / LAN (UDP)");
    ++*static_cast<int*>(context);
    return 1;
  };
  // The calls run while the array is being filled, in the order listed, so all results are in
  // before the first comparison. Net_Close succeeds with nothing to close, while the others that
  // need a session report an error.
  struct Case {
    const char* name;
    NetResult got, want;
  } cases[] = {
      {"Net_EnumConnections", Net_EnumConnections(count, &connections), 0},
      {"Net_InitConnection(1)", Net_InitConnection(1), 0x80070057},
      {"Net_EnumSessions", Net_EnumSessions(kNetGameApplication, 0, nullptr, nullptr), 0x8877015e},
      {"Net_Open", Net_Open(&desc, kNetOpenHost), 0x8877015e},
      {"Net_Close", Net_Close(), 0},
      {"Net_GetSessionDesc", Net_GetSessionDesc(&desc), 0x887700c8},
      {"Net_SetSessionDesc", Net_SetSessionDesc(&desc), 0x887700c8},
      {"Net_CreatePlayer", Net_CreatePlayer(&id, nullptr, nullptr, 0), 0x887700c8},
      {"Net_DestroyPlayer", Net_DestroyPlayer(0x10001), 0x88770096},
      {"Net_EnumPlayers", Net_EnumPlayers(nullptr, nullptr), 0x887700c8},
      {"Net_SetPlayerData", Net_SetPlayerData(0x10001, nullptr, 0), 0x887700c8},
      {"Net_Send", Net_Send(0x10001, 0, 0, nullptr, 0), 0x887700c8},
      {"Net_Receive", Net_Receive(&from, &to, buffer, &size), 0x887700be},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
  EXPECT_EQ(connections, 1);
  EXPECT_EQ(gpNetSession, nullptr);  // a wrong connection index makes no session object
}

TEST(NetApi, TheConnectionMakesOneSessionObjectForTheRun) {
  // Its search below stays on this machine: no broadcast, no peers, no overlay tool.
  Config_SetStoreValue("net.broadcast", "0");
  Config_SetStoreValue("net.peers", "");
  Config_SetStoreValue("net.tailscale", "off");
  ASSERT_EQ(Net_InitConnection(0), kNetOk);
  for (const char* key : {"net.broadcast", "net.tailscale"}) Config_SetStoreValue(key, Config_FindDefault(key)->value);
  NetSession* first = gpNetSession;
  ASSERT_NE(first, nullptr);
  // A second call succeeds too, but keeps the object the first one made.
  EXPECT_EQ(Net_InitConnection(0), kNetOk);
  EXPECT_EQ(gpNetSession, first);
  // Before the object existed this function returned 0x8877015e; now it succeeds even without an
  // application or a callback.
  EXPECT_EQ(Net_EnumSessions(nullptr, 0, nullptr, nullptr), kNetOk);
  EXPECT_EQ(Net_Close(), kNetOk);
  EXPECT_EQ(gpNetSession, first);  // closing keeps the object for the next session
  // Net_Close left the pointer set, so this call is what returns the global to null for the tests
  // that follow.
  Net_Shutdown();
  EXPECT_EQ(gpNetSession, nullptr);
}

TEST(NetApi, SettingsOfTheNetSection) {
  // A port counts only from 1 to 65535: "0", "65536" and "gravel" all give 28620. Peers are split
  // at commas and white space and empty pieces are dropped, so ",,a\tb ," gives a and b. Broadcast
  // is on for "7" as well as "1". The overlay is off for "0" and for "off" in either case, and on
  // for the other values here.
  struct Case {
    const char* port;
    const char* peers;
    const char* broadcast;
    const char* overlay;
    uint16_t wantPort;
    std::vector<std::string> wantPeers;
    bool wantBroadcast, wantOverlay;
  } cases[] = {
      {"28700", "host.lan:29000, 10.0.0.7", "1", "auto", 28700, {"host.lan:29000", "10.0.0.7"}, true, true},
      {"0", ",,a\tb ,", "0", "OFF", 28620, {"a", "b"}, false, false},
      {"65536", "", "7", "0", 28620, {}, true, false},
      {"gravel", "  ", "1", "off", 28620, {}, true, false},
      {"65535", "x", "1", "yes", 65535, {"x"}, true, true},
      {"1", "x", "1", "1", 1, {"x"}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.port) + " / " + c.overlay);
    Config_SetStoreValue("net.port", c.port);
    Config_SetStoreValue("net.peers", c.peers);
    Config_SetStoreValue("net.broadcast", c.broadcast);
    Config_SetStoreValue("net.tailscale", c.overlay);
    NetSettings s = Net_SettingsFromConfig();
    EXPECT_EQ(s.port, c.wantPort);
    EXPECT_EQ(s.peers, c.wantPeers);
    EXPECT_EQ(s.broadcast, c.wantBroadcast);
    // The overlay setting shows only as a peer list function being set or null.
    EXPECT_EQ(s.peerList != nullptr, c.wantOverlay);
    EXPECT_EQ(s.peerTimeoutMs, 10000u);
    EXPECT_EQ(s.joinTimeoutMs, 5000u);
  }
  for (const char* key : {"net.port", "net.peers", "net.broadcast", "net.tailscale"})
    Config_SetStoreValue(key, Config_FindDefault(key)->value);
}

TEST(NetApi, TheApplicationIdentifierIsTheGamesGuidInMemoryOrder) {
  // Python's uuid module lays the GUID out as it lies in memory (bytes_le).
  testsupport::RunResult r = testsupport::RunProgram(
      "/usr/bin/env", {"python3", "-c", "import uuid; print(uuid.UUID('{1BFF2D87-4CB7-11D2-B14C-0060084E01E0}').bytes_le.hex())"}, {},
      30);
  if (r.exitCode != 0) GTEST_SKIP() << "python3 is not available";
  // In memory order the first three fields have their low byte first, so 1BFF2D87 becomes
  // 872dff1b, and the last eight bytes stay as written. The 32 digits leave out the newline that
  // print adds.
  EXPECT_EQ(r.out.substr(0, 32), Net_GuidKey(kNetGameApplication));
}

TEST(NetApi, PlayerEnumerationLetsTheCallbackCallBackAndStops) {
  NetSession s(NetSettings{});
  // The role is injected and Start is not called, so players can be created without a connection.
  s.InjectHostRole(1, {1});
  uint32_t ids[3];
  NetPlayerName names[3] = {{24, 0, "a", "Anna"}, {24, 0, "b", "Bert"}, {24, 0, "c", "Cleo"}};
  gpNetSession = &s;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Net_CreatePlayer(&ids[i], &names[i], nullptr, 0), kNetOk);
  struct Seen {
    std::vector<std::string> longNames;
  } seen;
  auto callback = [](uint32_t id, const NetPlayerName* name, void* context) {
    auto* s = static_cast<Seen*>(context);
    EXPECT_EQ(name->size, 24u);
    s->longNames.push_back(name->longName);
    // The session's mutex is not held here.
    EXPECT_EQ(Net_SetPlayerData(id, "d", 1), kNetOk);
    // Returns 1 after Anna, when one name is stored, and 0 after Bert, when there are two. The 0
    // ends the enumeration before Cleo, and the call still returns kNetOk.
    return s->longNames.size() < 2 ? 1 : 0;
  };
  EXPECT_EQ(Net_EnumPlayers(callback, &seen), kNetOk);
  EXPECT_EQ(seen.longNames, (std::vector<std::string>{"Anna", "Bert"}));
  // The session is a local object, so the global must not outlive it.
  gpNetSession = nullptr;
}

TEST(NetApi, TheSessionDescriptionIsTheHostsToChange) {
  NetSession idle(NetSettings{});
  SessionDesc desc{};
  std::string name, password;
  EXPECT_EQ(idle.GetSessionDesc(&desc, &name, &password), kNetErrNoSession);
  // A session that is still joining has no description to give, just like an idle one.
  idle.InjectClientRole(kNetJoining, 0, 0, {});
  EXPECT_EQ(idle.GetSessionDesc(&desc, &name, &password), kNetErrNoSession);

  NetSession host(nettest::LocalSettings()), client(nettest::LocalSettings());
  ASSERT_EQ(host.Start(), kNetOk);
  SessionDesc open{};
  open.size = 88;
  std::memcpy(open.application, kNetGameApplication, 16);
  open.maxPlayers = 4;
  open.name = const_cast<char*>("Forest");
  ASSERT_EQ(host.Open(&open, kNetOpenHost), kNetOk);
  ASSERT_EQ(nettest::JoinHere(client, host.View().port, ""), kNetOk);
  uint32_t own = 0;
  // This player is the recipient of the message read below and the one player in the final count.
  ASSERT_EQ(client.CreatePlayer(&own, "c", "Cleo", nullptr, 0), kNetOk);

  SessionDesc change = open;
  change.name = const_cast<char*>("Desert");
  change.maxPlayers = 6;
  change.user[2] = 77;
  change.instance[0] ^= 0xff;  // not taken
  // The refusal must also leave the client's copy as it was, so the old name and limit are read
  // back next.
  EXPECT_EQ(client.SetSessionDesc(&change), kNetErrNotAllowed);
  ASSERT_EQ(client.GetSessionDesc(&desc, &name, &password), kNetOk);
  EXPECT_EQ(name, "Forest");
  EXPECT_EQ(desc.maxPlayers, 4u);

  ASSERT_EQ(host.SetSessionDesc(&change), kNetOk);
  // The change reaches the client as a queued message, so the test waits up to 5 s for it.
  ASSERT_TRUE(WaitFor([&] { return client.QueuedCount() >= 1; }, 5));
  std::vector<uint8_t> b(98 + 6);
  uint32_t from = 9, to = 0, size = static_cast<uint32_t>(b.size());
  ASSERT_EQ(client.Receive(&from, &to, b.data(), &size), kNetOk);
  // The name starts at byte 96: 96 + 7 for "Desert" with its null + 1 for the empty password =
  // 104, exactly the buffer's size.
  EXPECT_EQ(size, 104u);  // the name and an empty password
  // The message type is stored low byte first: 4 + 1 x 256 = 260.
  EXPECT_EQ(b[0] | b[1] << 8, 260);
  EXPECT_EQ(to, own);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data() + 96)), "Desert");
  ASSERT_EQ(client.GetSessionDesc(&desc, &name, &password), kNetOk);
  EXPECT_EQ(name, "Desert");
  EXPECT_EQ(desc.maxPlayers, 6u);
  EXPECT_EQ(desc.user[2], 77u);
  EXPECT_EQ(desc.currentPlayers, 1u);
  // The host changed the first instance byte in its request, yet the client still holds the
  // identifier the session was opened with.
  EXPECT_EQ(std::memcmp(desc.instance, host.View().instance, 16), 0);
  EXPECT_EQ(host.QueuedCount(), 1u);  // only the client's player; no description message
}

}  // namespace
