// Players and messages as the game sees them: delivery to local and remote players, the
// receive buffer's layouts (checked against offsets worked out by hand), and the limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/session/net_api.h"
#include "net/session/net_messages.h"
#include "net_test_support.h"

namespace {

using nettest::WaitFor;

uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
const void* PointerAt(const std::vector<uint8_t>& b, size_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | b[at + i];
  return reinterpret_cast<const void*>(static_cast<uintptr_t>(v));
}
std::string TextAt(const std::vector<uint8_t>& b, size_t at) { return reinterpret_cast<const char*>(b.data() + at); }

void Put32(NetBytes& b, uint32_t v) { Net_PutU32(b, v); }

// Takes every queued message, returning (from, to, size) of each.
struct Got {
  uint32_t from, to, size;
};
std::vector<Got> Drain(NetSession& s) {
  std::vector<Got> out;
  std::vector<uint8_t> buffer(1 << 19);
  for (;;) {
    uint32_t from = 0, to = 0, size = static_cast<uint32_t>(buffer.size());
    if (s.Receive(&from, &to, buffer.data(), &size) != kNetOk) return out;
    out.push_back({from, to, size});
  }
}

NetResult HostHere(NetSession& host, uint16_t* port) {
  if (NetResult r = host.Start(); r != kNetOk) return r;
  SessionDesc desc{};
  desc.size = 88;
  std::memcpy(desc.application, kNetGameApplication, 16);
  desc.name = const_cast<char*>("Forest");
  NetResult r = host.Open(&desc, kNetOpenHost);
  *port = host.View().port;
  return r;
}

TEST(NetMessages, AMessageToAllGivesEachLocalPlayerACopyAndTheOtherMachineOne) {
  NetSession host(nettest::LocalSettings()), client(nettest::LocalSettings());
  uint16_t port = 0;
  ASSERT_EQ(HostHere(host, &port), kNetOk);
  uint32_t a = 0, b = 0, c = 0;
  ASSERT_EQ(host.CreatePlayer(&a, "a", "Anna", nullptr, 0), kNetOk);
  ASSERT_EQ(host.CreatePlayer(&b, "b", "Bert", nullptr, 0), kNetOk);
  EXPECT_EQ(a, 0x10001u);
  EXPECT_EQ(b, 0x10002u);
  ASSERT_EQ(nettest::JoinHere(client, port, ""), kNetOk);
  ASSERT_EQ(client.CreatePlayer(&c, "c", "Cleo", nullptr, 0), kNetOk);
  EXPECT_EQ(c, 0x20001u);
  ASSERT_TRUE(WaitFor([&] { return host.Players().size() == 3; }, 5));
  // The host hears of the remote player, addressed to its first player; the client made
  // its own player and hears nothing of it.
  std::vector<Got> created = Drain(host);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].from, 0u);
  EXPECT_EQ(created[0].to, a);
  EXPECT_TRUE(Drain(client).empty());

  ASSERT_EQ(host.Send(a, 0, 1, "hello", 5), kNetOk);
  std::vector<Got> local = Drain(host);
  ASSERT_EQ(local.size(), 1u);
  EXPECT_EQ(local[0].from, a);
  EXPECT_EQ(local[0].to, b);
  ASSERT_TRUE(WaitFor([&] { return client.QueuedCount() >= 1; }, 5));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a second copy would be here by now
  ASSERT_EQ(client.QueuedCount(), 1u);

  // Through the flat interface: one byte short keeps the message and says what it needs.
  gpNetSession = &client;
  char buffer[8] = {};
  uint32_t from = 0, to = 0, size = 4;
  EXPECT_EQ(Net_Receive(&from, &to, buffer, &size), 0x8877001eu);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(Net_Receive(&from, &to, nullptr, &size), 0x8877001eu);
  EXPECT_EQ(Net_Receive(&from, &to, buffer, &size), kNetOk);
  EXPECT_EQ(std::string(buffer, size), "hello");
  EXPECT_EQ(from, a);
  EXPECT_EQ(to, c);
  EXPECT_EQ(Net_Receive(&from, &to, buffer, &size), 0x887700beu);
  EXPECT_EQ(Net_Receive(&from, &to, buffer, nullptr), 0x80070057u);
  gpNetSession = nullptr;

  // The other way: the remote player's message reaches both host players, one copy each.
  ASSERT_EQ(client.Send(c, 0, 1, "hi", 2), kNetOk);
  ASSERT_TRUE(WaitFor([&] { return host.QueuedCount() >= 2; }, 5));
  std::vector<Got> two = Drain(host);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].to, a);
  EXPECT_EQ(two[1].to, b);
  EXPECT_TRUE(Drain(client).empty());
}

TEST(NetMessages, LayoutsOfTheSessionsOwnMessages) {
  // Short name "ab" (a = 2), long name "xyz" (b = 3), 5 bytes of data: the names end at
  // offset 64 + 3 + 4 = 71 (player created), so the data starts at 72.
  NetQueuedMessage created;
  created.kind = 3;
  created.player = 0x30002;
  created.text1 = "ab";
  created.text2 = "xyz";
  created.data = {1, 2, 3, 4, 5};
  NetQueuedMessage destroyed = created;
  destroyed.kind = 5;
  NetQueuedMessage dataChanged = created;
  dataChanged.kind = 258;
  NetQueuedMessage emptyData = created;
  emptyData.kind = 258;
  emptyData.data.clear();
  NetQueuedMessage nameless = created;  // no names, no data: 68 + 0 + 0
  nameless.text1.clear();
  nameless.text2.clear();
  nameless.data.clear();
  NetQueuedMessage desc;
  desc.kind = 260;
  desc.text1 = "Stage";
  desc.text2 = "pw";
  desc.desc.flags = 0x2064;
  desc.desc.maxPlayers = 6;
  desc.desc.currentPlayers = 3;
  desc.desc.user[3] = 0x01020304;
  NetQueuedMessage lost, newHost, app;
  lost.kind = 49;
  newHost.kind = 257;
  app.data = {9, 8, 7};

  struct Case {
    const char* name;
    const NetQueuedMessage* m;
    uint32_t size;
    size_t dataPointerAt;  // 0: none to check
    size_t dataAt;         // where the pointer points, 0: null
  } cases[] = {
      {"created", &created, 77, 16, 72},
      {"created, nameless", &nameless, 68, 16, 0},
      {"destroyed", &destroyed, 93, 32, 88},
      {"data changed", &dataChanged, 37, 16, 32},
      {"data emptied", &emptyData, 32, 16, 0},
      {"description", &desc, 105, 0, 0},
      {"session lost", &lost, 4, 0, 0},
      {"new host", &newHost, 4, 0, 0},
      {"application", &app, 3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Net_MessageSize(*c.m), c.size);
    std::vector<uint8_t> b(c.size, 0xEE);
    Net_WriteMessage(*c.m, 7, b.data());
    if (c.m->kind == 0) {
      EXPECT_EQ(b, c.m->data);
      continue;
    }
    EXPECT_EQ(U32At(b, 0), c.m->kind);
    if (c.dataPointerAt) {
      EXPECT_EQ(PointerAt(b, c.dataPointerAt), c.dataAt ? b.data() + c.dataAt : nullptr);
      EXPECT_EQ(U32At(b, c.dataPointerAt + 8), c.m->data.size());
      if (c.dataAt) {
        EXPECT_EQ(std::vector<uint8_t>(b.begin() + c.dataAt, b.end()), c.m->data);
      }
    }
  }

  std::vector<uint8_t> b(77);
  Net_WriteMessage(created, 7, b.data());
  EXPECT_EQ(U32At(b, 4), 1u);
  EXPECT_EQ(U32At(b, 8), 0x30002u);
  EXPECT_EQ(U32At(b, 12), 7u);  // the player count when received
  EXPECT_EQ(U32At(b, 28), 0u);
  EXPECT_EQ(U32At(b, 32), 24u);
  EXPECT_EQ(U32At(b, 36), 0u);
  EXPECT_EQ(PointerAt(b, 40), b.data() + 64);
  EXPECT_EQ(PointerAt(b, 48), b.data() + 67);
  EXPECT_EQ(PointerAt(b, 56), nullptr);
  EXPECT_EQ(TextAt(b, 64), "ab");
  EXPECT_EQ(TextAt(b, 67), "xyz");

  b.assign(93, 0xEE);
  Net_WriteMessage(destroyed, 7, b.data());
  EXPECT_EQ(U32At(b, 8), 0x30002u);
  for (size_t i = 12; i < 32; ++i) EXPECT_EQ(b[i], 0) << i;
  EXPECT_EQ(U32At(b, 48), 24u);
  EXPECT_EQ(PointerAt(b, 56), b.data() + 80);
  EXPECT_EQ(PointerAt(b, 64), b.data() + 83);
  EXPECT_EQ(PointerAt(b, 72), nullptr);
  EXPECT_EQ(TextAt(b, 80), "ab");
  EXPECT_EQ(TextAt(b, 83), "xyz");
  EXPECT_EQ(b[87], 0);  // padding before the data

  // 98 + 5 + 2: the 88-byte description at 8, the name at 96, the password at 102.
  b.assign(105, 0xEE);
  Net_WriteMessage(desc, 7, b.data());
  EXPECT_EQ(U32At(b, 4), 0u);
  EXPECT_EQ(U32At(b, 8), 88u);
  EXPECT_EQ(U32At(b, 12), 0x2064u);
  EXPECT_EQ(U32At(b, 48), 6u);
  EXPECT_EQ(U32At(b, 52), 3u);
  EXPECT_EQ(PointerAt(b, 56), b.data() + 96);
  EXPECT_EQ(PointerAt(b, 64), b.data() + 102);
  EXPECT_EQ(U32At(b, 92), 0x01020304u);
  EXPECT_EQ(TextAt(b, 96), "Stage");
  EXPECT_EQ(TextAt(b, 102), "pw");
}

TEST(NetMessages, ARemoteMachinesPlayerComesAndGoesThroughTheQueue) {
  NetSession s(NetSettings{});
  s.InjectClientRole(kNetJoined, 2, 1, {1, 2});
  uint32_t own = 0;
  ASSERT_EQ(s.CreatePlayer(&own, "me", "Me", nullptr, 0), kNetOk);
  NetPlayer remote{0x10001, 1, "ab", "xyz", {1, 2, 3, 4, 5}};
  NetBytes create{kNetPacketCreatePlayer};
  Net_PutPlayer(create, remote);
  NetBytes setData{kNetPacketSetPlayerData};
  Put32(setData, remote.id);
  Net_PutBlock(setData, std::vector<uint8_t>{7, 7, 7}.data(), 3);
  NetBytes destroy{kNetPacketDestroyPlayer};
  Put32(destroy, remote.id);
  for (const NetBytes* p : {&create, &setData, &destroy}) s.InjectFromHost(p->data(), p->size());

  struct Step {
    uint32_t kind, size;
  } steps[] = {{3, 77}, {258, 35}, {5, 91}};  // the destroyed player carries its last data
  for (const Step& step : steps) {
    SCOPED_TRACE(step.kind);
    std::vector<uint8_t> b(step.size);
    uint32_t from = 99, to = 0, size = step.size - 1;
    ASSERT_EQ(s.Receive(&from, &to, b.data(), &size), kNetErrBufferTooSmall);
    ASSERT_EQ(size, step.size);
    ASSERT_EQ(s.Receive(&from, &to, b.data(), &size), kNetOk);
    EXPECT_EQ(U32At(b, 0), step.kind);
    EXPECT_EQ(U32At(b, 8), remote.id);
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, own);
    if (step.kind == 3) {
      EXPECT_EQ(U32At(b, 12), 1u);  // the count when received: the remote player has gone by then
    }
    if (step.kind == 5) {
      EXPECT_EQ(std::vector<uint8_t>(b.begin() + 88, b.end()), (std::vector<uint8_t>{7, 7, 7}));
    }
  }
  EXPECT_EQ(s.QueuedCount(), 0u);
}

TEST(NetMessages, SizeLimitsAndMissingArguments) {
  NetSession s(NetSettings{});
  s.InjectHostRole(1, {1});
  std::vector<uint8_t> big(262145, 1);
  uint32_t id = 0;
  struct Case {
    const char* name;
    NetResult got, want;
  } cases[] = {
      {"data of 65536", s.CreatePlayer(&id, "a", "a", big.data(), 65536), kNetOk},
      {"data of 65537", s.CreatePlayer(&id, "b", "b", big.data(), 65537), kNetErrInvalidArg},
      {"a size without data", s.CreatePlayer(&id, "b", "b", nullptr, 1), kNetErrInvalidArg},
      {"no out pointer", s.CreatePlayer(nullptr, "b", "b", nullptr, 0), kNetErrInvalidArg},
      {"set data of 65537", s.SetPlayerData(0x10001, big.data(), 65537), kNetErrInvalidArg},
      {"set data of another machine's player", s.SetPlayerData(0x20001, big.data(), 1), kNetErrInvalidPlayer},
      {"message of 262144", s.Send(0x10001, 0, 1, big.data(), 262144), kNetOk},
      {"message of 262145", s.Send(0x10001, 0, 1, big.data(), 262145), kNetErrInvalidArg},
      {"message to nobody", s.Send(0x10001, 0x10009, 1, "x", 1), kNetErrInvalidPlayer},
      {"message from nobody", s.Send(0x10009, 0, 1, "x", 1), kNetErrInvalidPlayer},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
  // The one local player sent to all: nobody here to receive it.
  EXPECT_EQ(s.QueuedCount(), 0u);
}

}  // namespace

namespace {

TEST(NetMessages, NamesFromOtherMachinesAreReadWithoutControlCharacters) {
  NetPlayer p{0x20001, 2, "a\nb", "\x1b[2Jc\x7f", {}};
  NetBytes b;
  Net_PutPlayer(b, p);
  NetReader r = NetReader_Make(b.data(), b.size());
  NetPlayer back;
  ASSERT_TRUE(Net_ReadPlayer(&r, &back));
  EXPECT_EQ(back.shortName, "a?b");
  EXPECT_EQ(back.longName, "?[2Jc?");

  SessionDesc desc{};
  NetBytes d;
  Net_PutSessionDesc(d, desc, 1, "Stage\r\n1", "pa\tss\n");
  r = NetReader_Make(d.data(), d.size());
  std::string name, password;
  ASSERT_TRUE(Net_ReadSessionDesc(&r, &desc, &name, &password));
  EXPECT_EQ(name, "Stage??1");
  EXPECT_EQ(password, "pa\tss\n");  // compared, never shown: kept as sent
}

}  // namespace
