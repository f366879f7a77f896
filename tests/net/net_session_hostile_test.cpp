// A peer written on plain ENet, not through the session, sends hand-built packets to a
// hosting session: what it may not send ends its membership and changes nothing else.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "net_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

class RawPeer {
 public:
  RawPeer() { host_ = enet_host_create(nullptr, 1, 2, 0, 0); }
  ~RawPeer() {
    if (peer_) enet_peer_reset(peer_);
    if (host_) enet_host_destroy(host_);
  }
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  bool Connect(uint16_t port) {
    ENetAddress a{};
    enet_address_set_host(&a, "127.0.0.1");
    a.port = port;
    peer_ = enet_host_connect(host_, &a, 2, 0);
    return peer_ && Pump(3, [&] { return connected_ || disconnected_; }) && !disconnected_;
  }
  void Send(const NetBytes& bytes, uint8_t channel = 0) {
    if (!peer_) return;
    enet_peer_send(peer_, channel,
                   enet_packet_create(bytes.data(), bytes.size(), channel == 0 ? ENET_PACKET_FLAG_RELIABLE : 0));
    enet_host_flush(host_);
  }
  // Services ENet until `done` or the time is up; its last answer.
  template <typename F>
  bool Pump(double seconds, F done) {
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && Clock::now() < end) {
      ENetEvent e;
      while (enet_host_service(host_, &e, 5) > 0) {
        if (e.type == ENET_EVENT_TYPE_CONNECT) connected_ = true;
        if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
          disconnected_ = true;
          disconnectedAt_ = Clock::now();
          peer_ = nullptr;
        }
        if (e.type == ENET_EVENT_TYPE_RECEIVE) {
          received_.emplace_back(e.packet->data, e.packet->data + e.packet->dataLength);
          enet_packet_destroy(e.packet);
        }
      }
    }
    return done();
  }
  // The first received packet of a type, or empty.
  NetBytes Received(uint8_t type) const {
    for (const NetBytes& p : received_)
      if (!p.empty() && p[0] == type) return p;
    return {};
  }
  bool disconnected() const { return disconnected_; }
  Clock::time_point disconnectedAt() const { return disconnectedAt_; }

 private:
  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
  bool connected_ = false;
  bool disconnected_ = false;
  Clock::time_point disconnectedAt_;
  std::vector<NetBytes> received_;
};

NetBytes JoinPacket(const uint8_t instance[16], const std::string& password) {
  NetBytes b;
  Net_PutU8(b, kNetPacketJoin);
  Net_PutU8(b, 1);
  Net_PutGuid(b, instance);
  Net_PutString(b, password);
  return b;
}

// The machine id a welcome gives its receiver (after the description block and the host's id).
uint8_t WelcomedAs(const NetBytes& welcome) {
  NetReader r = NetReader_Make(welcome.data() + 1, welcome.size() - 1);
  SessionDesc d{};
  std::string name, password;
  Net_ReadSessionDesc(&r, &d, &name, &password);
  Net_GetU8(&r);
  return Net_GetU8(&r);
}

struct HostedSession {
  NetSession host{nettest::LocalSettings()};
  uint16_t port = 0;
  uint8_t instance[16] = {};
  HostedSession(const char* password) {
    EXPECT_EQ(host.Start(), kNetOk);
    SessionDesc d{};
    d.size = 88;
    d.password = const_cast<char*>(password);
    std::memcpy(d.application, kNetGameApplication, 16);
    EXPECT_EQ(host.Open(&d, kNetOpenHost), kNetOk);
    NetSessionView v = host.View();
    port = v.port;
    std::memcpy(instance, v.instance, 16);
  }
};

uint32_t Code(const NetBytes& refusal) {
  NetReader r = NetReader_Make(refusal.data() + 1, refusal.size() - 1);
  return Net_GetU32(&r);
}

TEST(NetSessionHostile, WrongPasswordIsRefusedOnceThenDroppedAndBackedOff) {
  HostedSession s("gravel");
  RawPeer raw;
  ASSERT_TRUE(raw.Connect(s.port));
  raw.Send(JoinPacket(s.instance, "tarmac"));
  ASSERT_TRUE(raw.Pump(3, [&] { return !raw.Received(kNetPacketRefusal).empty(); }));
  auto refusedAt = Clock::now();
  EXPECT_EQ(Code(raw.Received(kNetPacketRefusal)), kNetErrWrongPassword);
  // A second try on the same connection, even with the right password, gets no answer.
  raw.Send(JoinPacket(s.instance, "gravel"));
  // Within the back-off the right password from the same address is refused as well.
  RawPeer soon;
  ASSERT_TRUE(soon.Connect(s.port));
  soon.Send(JoinPacket(s.instance, "gravel"));
  ASSERT_TRUE(soon.Pump(3, [&] { return !soon.Received(kNetPacketRefusal).empty(); }));
  EXPECT_EQ(Code(soon.Received(kNetPacketRefusal)), kNetErrWrongPassword);
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - refusedAt).count(), 1.0);

  ASSERT_TRUE(raw.Pump(4, [&] { return raw.disconnected(); }));
  double after = std::chrono::duration<double>(raw.disconnectedAt() - refusedAt).count();
  EXPECT_GT(after, 0.5);
  EXPECT_LT(after, 2.5);
  EXPECT_TRUE(raw.Received(kNetPacketWelcome).empty());

  // Once the back-off has passed, the right password is let in.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  RawPeer later;
  ASSERT_TRUE(later.Connect(s.port));
  later.Send(JoinPacket(s.instance, "gravel"));
  ASSERT_TRUE(later.Pump(3, [&] { return !later.Received(kNetPacketWelcome).empty(); }));
  EXPECT_EQ(WelcomedAs(later.Received(kNetPacketWelcome)), 2);
}

TEST(NetSessionHostile, JoinRequestsThatDoNotReadAreRefused) {
  HostedSession s("");
  uint8_t other[16] = {1};
  NetBytes wrongVersion = JoinPacket(s.instance, "");
  wrongVersion[1] = 2;
  NetBytes cut = JoinPacket(s.instance, "");
  cut.resize(10);
  NetBytes rejoin;
  Net_PutU8(rejoin, kNetPacketRejoin);
  Net_PutU8(rejoin, 1);
  Net_PutGuid(rejoin, s.instance);
  Net_PutU8(rejoin, 1);  // the host's own id, and no secret
  struct Case {
    const char* name;
    NetBytes packet;
  } cases[] = {
      {"another session", JoinPacket(other, "")},
      {"wrong version", wrongVersion},
      {"cut short", cut},
      {"rejoin as the host without a secret", rejoin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawPeer raw;
    ASSERT_TRUE(raw.Connect(s.port));
    raw.Send(c.packet);
    ASSERT_TRUE(raw.Pump(3, [&] { return !raw.Received(kNetPacketRefusal).empty(); }));
    EXPECT_EQ(Code(raw.Received(kNetPacketRefusal)), kNetErrNotAllowed);
  }
  EXPECT_EQ(s.host.View().machines, std::vector<uint8_t>{1});
}

TEST(NetSessionHostile, AMemberSendingWhatItMayNotIsDisconnectedAndNothingElseChanges) {
  HostedSession s("");
  uint32_t hostPlayer = 0;
  ASSERT_EQ(s.host.CreatePlayer(&hostPlayer, "h", "Host", nullptr, 0), kNetOk);
  NetSession member(nettest::LocalSettings());
  ASSERT_EQ(nettest::JoinHere(member, s.port, ""), kNetOk);
  uint32_t memberPlayer = 0;
  ASSERT_EQ(member.CreatePlayer(&memberPlayer, "m", "Member", nullptr, 0), kNetOk);
  ASSERT_TRUE(nettest::WaitFor([&] { return s.host.Players().size() == 2; }, 3));

  auto create = [](uint32_t id, uint8_t machine, const std::string& name) {
    NetPlayer p;
    p.id = id;
    p.machine = machine;
    p.shortName = name;
    NetBytes b{kNetPacketCreatePlayer};
    Net_PutPlayer(b, p);
    return b;
  };
  auto app = [](uint8_t origin, uint32_t from, size_t payload) {
    NetBytes b{kNetPacketAppMessage};
    Net_PutU8(b, origin);
    Net_PutU32(b, from);
    Net_PutU32(b, 0);
    b.insert(b.end(), payload, 1);
    return b;
  };
  struct Case {
    const char* name;
    NetBytes (*make)(uint8_t self, uint32_t memberPlayer);
  } cases[] = {
      {"join again", [](uint8_t, uint32_t) { return NetBytes{kNetPacketJoin, 1}; }},
      {"welcome", [](uint8_t, uint32_t) { return NetBytes{kNetPacketWelcome, 0}; }},
      {"refusal", [](uint8_t, uint32_t) { return NetBytes{kNetPacketRefusal, 5, 0, 0, 0}; }},
      {"machine table", [](uint8_t, uint32_t) { return NetBytes{kNetPacketMachineTable, 0}; }},
      {"description update", [](uint8_t, uint32_t) { return NetBytes{kNetPacketDescUpdate, 0}; }},
      {"type 200", [](uint8_t, uint32_t) { return NetBytes{200}; }},
      {"another machine's player",
       [](uint8_t, uint32_t other) {
         NetPlayer p;
         p.id = other;
         p.machine = static_cast<uint8_t>(other >> 16);
         NetBytes b{kNetPacketCreatePlayer};
         Net_PutPlayer(b, p);
         return b;
       }},
      {"destroys another machine's player",
       [](uint8_t, uint32_t other) {
         NetBytes b{kNetPacketDestroyPlayer};
         Net_PutU32(b, other);
         return b;
       }},
      {"text longer than the bytes left",
       [](uint8_t self, uint32_t) {
         NetBytes b{kNetPacketCreatePlayer};
         Net_PutU32(b, uint32_t{self} << 16 | 9);
         Net_PutU8(b, self);
         Net_PutU32(b, 1000);  // short name length, with 3 bytes behind it
         b.insert(b.end(), {'a', 'b', 'c'});
         return b;
       }},
      {"message from another machine's player",
       [](uint8_t self, uint32_t other) {
         NetBytes b{kNetPacketAppMessage, self};
         Net_PutU32(b, other);
         Net_PutU32(b, 0);
         return b;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawPeer raw;
    ASSERT_TRUE(raw.Connect(s.port));
    raw.Send(JoinPacket(s.instance, ""));
    ASSERT_TRUE(raw.Pump(3, [&] { return !raw.Received(kNetPacketWelcome).empty(); }));
    uint8_t self = WelcomedAs(raw.Received(kNetPacketWelcome));
    ASSERT_EQ(self, 3);  // the id freed by the previous case is given again
    // Its own player and a message are fine.
    raw.Send(create(uint32_t{self} << 16 | 1, self, "raw"));
    raw.Send(app(self, uint32_t{self} << 16 | 1, 8));
    ASSERT_TRUE(nettest::WaitFor([&] { return s.host.Players().size() == 3; }, 3));
    raw.Pump(0.2, [] { return false; });
    EXPECT_FALSE(raw.disconnected());

    raw.Send(c.make(self, memberPlayer));
    ASSERT_TRUE(raw.Pump(3, [&] { return raw.disconnected(); }));
    ASSERT_TRUE(nettest::WaitFor([&] { return s.host.View().machines == std::vector<uint8_t>{1, 2}; }, 3));
    std::vector<NetPlayer> players = s.host.Players();
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players[0].id, hostPlayer);
    EXPECT_EQ(players[1].id, memberPlayer);
    // The member heard of the raw peer's player and of its going, and is still in.
    ASSERT_TRUE(nettest::WaitFor([&] { return member.Players().size() == 2; }, 3));
    EXPECT_EQ(member.View().state, static_cast<uint32_t>(kNetJoined));
  }
  // The member received the raw peer's accepted messages through the host, one per case.
  size_t messages = 0;
  NetQueuedMessage m;
  while (member.TakeMessage(&m)) messages += m.kind == 0 && m.data.size() == 8;
  EXPECT_EQ(messages, std::size(cases));
}

}  // namespace
