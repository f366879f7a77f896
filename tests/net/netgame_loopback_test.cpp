// Two game instances over the loopback address: this process's game side joins a session
// that another instance hosts, and the two exchange the chat, status, ready, split,
// sector and stage-time messages; the host's stage orders count only from its machine.
#include <algorithm>
#include <string>

#include "net/session/net_api.h"
#include "net_test_support.h"
#include "netgame_fixture.h"

namespace {

using namespace netgame;
using nettest::WaitFor;

// Little-endian, so bytes 01 02 00 00 give 0x0201, or 513. The top byte is cast before its shift
// because uint8_t promotes to int, where a value of 0x80 or more shifted by 24 would not fit.
uint32_t Read32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// What the lobby does with the players created on the other machines.
void LobbyPump() {
  uint32_t from = 0, size = 0;
  const uint8_t* m = nullptr;
  while (NetGame_Receive(&from, &m, &size)) {
    // Sender 0 marks the session's own messages. 66 bytes are the 64 before the names and at least
    // one terminator for each of the two. Anything else read here is dropped for good, so the
    // other instance sends its race messages only after this pump has done its work.
    if (from != 0 || size < 66 || Read32(m) != kNetSysPlayerCreated) continue;
    const char* shortName = reinterpret_cast<const char*>(m + 64);
    const char* longName = shortName + std::strlen(shortName) + 1;
    uint64_t data = 0;
    // The message holds an address within this process rather than the player data itself. Its
    // eight bytes are stored lowest first, so the loop starts at byte 23 and works down to byte
    // 16.
    for (int i = 7; i >= 0; --i) data = data << 8 | m[16 + i];
    NetGame_AddPlayer(shortName, longName, Read32(m + 8));
    Roster_StorePlayerData(Read32(m + 8), reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(data)),
                           Read32(m + 24), 1);
  }
}

// The other instance's messages as it sends them: the type, then the layout's fields.
std::vector<uint8_t> Timed(uint8_t type, size_t size, uint8_t number, uint32_t time, uint32_t second = 0) {
  std::vector<uint8_t> m = Message(type, size, {number});
  Put32(m, 4, time);
  if (size >= 12) Put32(m, 8, second);
  return m;
}

// Everything `session` received from `from` since the last call.
std::vector<std::vector<uint8_t>> Drain(NetSession& session, uint32_t from) {
  std::vector<std::vector<uint8_t>> got;
  uint8_t buffer[2048];
  uint32_t sender = 0, to = 0, size = sizeof buffer;
  while (session.Receive(&sender, &to, buffer, &size) == kNetOk) {
    if (sender == from) got.emplace_back(buffer, buffer + size);
    // Receive takes the buffer's room in size and leaves the message's length there, so it is set
    // again before the next call; otherwise a short message would leave too little room for a
    // longer one.
    size = sizeof buffer;
  }
  return got;
}

class NetLoopbackTest : public NetGameTest {
 protected:
  void SetUp() override {
    NetGameTest::SetUp();
    // The base fixture leaves players in the roster. They are cleared here with the local id, so
    // the entries and counts checked later come only from the players the real sessions create.
    Roster_Reset();
    NetGame_ClearPlayers(1);
    gnNetLocalPlayerId = 0;
    GameInfo_SetGameMode(9);
  }
  void TearDown() override {
    NetGame_CloseSession();
    NetGame_ReleaseInterface();
    Net_Shutdown();
    NetGameTest::TearDown();
  }
};

TEST_F(NetLoopbackTest, TwoInstancesExchangeTheRaceMessages) {
  NetSession other(nettest::LocalSettings());
  ASSERT_EQ(other.Start(), kNetOk);
  char sessionName[] = "Loop";
  SessionDesc hosted{};
  hosted.size = 88;
  std::memcpy(hosted.application, kNetGameApplication, 16);
  hosted.name = sessionName;
  ASSERT_EQ(other.Open(&hosted, kNetOpenHost), kNetOk);
  const uint16_t port = other.View().port;

  gpNetSession = new NetSession(nettest::LocalSettings());
  NetGame_Init();
  NetGame_CreateInterface();
  ASSERT_EQ(gpNetSession->Start(), kNetOk);
  SessionDesc found{};
  ASSERT_EQ(gpNetSession->FindAt("127.0.0.1", port, 5000, &found), kNetOk);
  ASSERT_EQ(NetGame_FindSessions(), 1);
  ASSERT_EQ(NetGame_GetFoundSessionCount(), 1);
  EXPECT_STREQ(NetGame_GetFoundSessionName(0), "Loop");
  char noPassword[] = "";
  // Starting at -1 shows that the join itself writes the 0 checked below.
  int wrongPassword = -1;
  ASSERT_EQ(NetGame_JoinSession(0, noPassword, &wrongPassword), 1);
  EXPECT_EQ(wrongPassword, 0);
  EXPECT_STREQ(NetGame_GetSessionName(), "Loop");
  EXPECT_EQ(NetGame_FindSessions(), 0) << "no search inside a session";
  EXPECT_EQ(NetGame_GetFoundSessionCount(), 1);
  EXPECT_FALSE(NetGame_IsHost());

  // A third machine joins too: its player is not on the host's machine.
  NetSession third(nettest::LocalSettings());
  ASSERT_EQ(nettest::JoinHere(third, port, ""), kNetOk);
  const std::vector<uint8_t> ownData = PlayerData(0, 1 | kPlayerDataValid);
  ASSERT_EQ(NetGame_CreateLocalPlayer("ZED", "ZED", ownData.data(), 16), 1);
  const uint32_t zed = NetGame_GetLocalPlayerId();
  uint32_t bob = 0, cat = 0;
  const std::vector<uint8_t> bobData = PlayerData(0, 3 | kPlayerDataValid), catData = PlayerData(0, 4 | kPlayerDataValid);
  ASSERT_EQ(other.CreatePlayer(&bob, "BOB", "Bob", bobData.data(), 16), kNetOk);
  ASSERT_EQ(third.CreatePlayer(&cat, "CAT", "Cat", catData.data(), 16), kNetOk);

  // The receive buffer starts empty: the first message only makes it grow.
  ASSERT_TRUE(WaitFor([] { return gpNetSession->QueuedCount() > 0; }, 5));
  uint32_t from = 0, size = 0;
  const uint8_t* message = nullptr;
  // Zero here does not mean an empty queue: the message stays queued while the buffer grows, and a
  // later call delivers it. LobbyPump stops on that zero too, which is why it runs inside WaitFor.
  EXPECT_EQ(NetGame_Receive(&from, &message, &size), 0);
  EXPECT_GT(gpNetSession->QueuedCount(), 0u);
  ASSERT_TRUE(WaitFor(
      [] {
        LobbyPump();
        return Roster_GetIdCount() == 3;
      },
      5));
  // Entries fill in order of arrival, and BOB and CAT come from different sessions, so BOB's entry
  // is looked up and not assumed.
  const int bobEntry = Roster_FindById(bob);
  ASSERT_GE(bobEntry, 0);
  EXPECT_EQ(Roster_GetCarModel(bobEntry), 3);

  // The other instance's race, as the pump sees it.
  std::vector<uint8_t> chat = Message(0, 257);
  std::memcpy(chat.data() + 1, "see you at the finish", 22);
  const std::vector<std::pair<std::vector<uint8_t>, bool>> sent = {
      {chat, false},
      {Message(6, 2, {2}), true},
      {Message(7, 1), true},
      {Timed(8, 8, 8, 8000), false},
      {Timed(9, 8, 3, 3000), true},
      {Timed(10, 12, 0, 9000, 9000), true},
  };
  for (const auto& [m, guaranteed] : sent)
    ASSERT_EQ(other.Send(bob, 0, guaranteed ? 1 : 0, m.data(), static_cast<uint32_t>(m.size())), kNetOk);
  ASSERT_TRUE(WaitFor(
      [&] {
        NetGame_RunPump();
        // The wait covers the two messages sent without guarantee, chat and split, and the last
        // guaranteed one, the stage time. Status, ready and sector are not waited for: the checks
        // below rely on guaranteed messages arriving in the order sent.
        return Roster_HasResult(bobEntry) && Roster_GetBestSplitTime(8) != 0 && gsNetChatLines.newestLine >= 0;
      },
      5));
  EXPECT_STREQ(NetGame_GetChatLine(0), "BOB > see you at the finish");
  EXPECT_EQ(Roster_GetStatus(bobEntry), 2);
  EXPECT_TRUE(Roster_IsReady(bobEntry));
  EXPECT_EQ(Roster_GetBestSplitTime(8), 8000u);
  EXPECT_STREQ(Roster_GetLeaderName(), "BOB");
  EXPECT_EQ(Roster_GetLeadingSplitTime(3), 3000u);
  // The local time of 9000 equals the one BOB sent, so both take place 1. CAT has sent no time but
  // still has a row, which makes three.
  Roster_BuildStageResults(9000);
  EXPECT_EQ(Roster_GetResultCount(), 3);
  EXPECT_STREQ(Roster_GetResultName(0, 0), "BOB");
  EXPECT_STREQ(Roster_GetResultName(1, 0), "ZED");
  EXPECT_EQ(Roster_GetResultPlace(0, 0), 1);
  EXPECT_EQ(Roster_GetResultPlace(1, 0), 1) << "equal times share the place";

  // This instance's messages, byte by byte on the other side.
  Drain(other, zed);
  EXPECT_EQ(NetGame_SendChatLine("right behind you"), 1);
  EXPECT_EQ(Roster_SendStatus(3), 1);
  EXPECT_EQ(NetGame_SendReady(), 1);
  EXPECT_EQ(NetGame_SendSplitTime(2, 4000), 1);
  EXPECT_EQ(NetGame_SendSectorTime(5, 5000), 1);
  EXPECT_EQ(NetGame_SendStageTime(9100), 1);
  EXPECT_EQ(NetGame_GetLastSentSplit(), 2);
  EXPECT_EQ(NetGame_GetLastSentSector(), 5);
  std::vector<uint8_t> ownChat = Message(0, 257);
  std::memcpy(ownChat.data() + 1, "right behind you", 17);
  const std::vector<std::vector<uint8_t>> want = {
      ownChat,           Message(6, 2, {3}), Message(7, 1), Timed(8, 8, 2, 4000), Timed(9, 8, 5, 5000),
      Timed(10, 12, 0, 9100, 9100),
  };
  std::vector<std::vector<uint8_t>> got;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (auto& m : Drain(other, zed)) got.push_back(std::move(m));
        return got.size() >= want.size();
      },
      5));
  // The search ignores order, since guaranteed and other messages may overtake each other, but it
  // compares the full length and every byte, the chat's unused tail included.
  for (const auto& w : want)
    EXPECT_NE(std::find(got.begin(), got.end(), w), got.end()) << "type " << int(w[0]) << " arrived as sent";

  // Stage orders: the third machine's quit is ignored, the host's continue fades.
  const std::vector<uint8_t> quit = Message(15, 1), after = [] {
    std::vector<uint8_t> m = Message(0, 257);
    std::memcpy(m.data() + 1, "quit?", 6);
    return m;
  }();
  // The chat sent behind the quit is the marker: both are guaranteed, so once its line shows, the
  // quit has been through the pump and the missing fade means it was refused, not late.
  ASSERT_EQ(third.Send(cat, 0, 1, quit.data(), 1), kNetOk);
  ASSERT_EQ(third.Send(cat, 0, 1, after.data(), 257), kNetOk);
  ASSERT_TRUE(WaitFor(
      [] {
        NetGame_RunPump();
        return std::string(NetGame_GetChatLine(0)) == "CAT > quit?";
      },
      5));
  EXPECT_FALSE(Fade_IsActive(0)) << "a stage order from a machine that does not host";
  const std::vector<uint8_t> go = Message(12, 1);
  ASSERT_EQ(other.Send(bob, 0, 1, go.data(), 1), kNetOk);
  ASSERT_TRUE(WaitFor(
      [] {
        NetGame_RunPump();
        return Fade_IsActive(0) != 0;
      },
      5));
  EXPECT_EQ(Fade_GetColour(0) & 0xFFFFFF, 0x00ACB49Cu);
}

}  // namespace
