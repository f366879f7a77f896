// The front end's pump over the loopback address with the game's own import table: this
// process joins a session another instance hosts, a third instance joins too; players
// created elsewhere reach the roster, the host's set-up is applied byte for byte, the
// third machine's set-up is not, and the host's start leaves for the race.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../net/net_test_support.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "core/weather.h"
#include "frontend/frontend.h"
#include "net/net.h"
#include "net/session/net_api.h"
#include "ui/ui.h"

namespace {

using nettest::WaitFor;

// Builds a player's 16-byte data block with the flags little-endian in bytes 4 to 7. Bytes 0 to 3
// stay zero because the id is not known until CreatePlayer hands it back. Flags 0x103, for
// example, give d[4] = 3 and d[5] = 1.
std::vector<uint8_t> Data(uint32_t flags) {
  std::vector<uint8_t> d(16, 0);
  for (int i = 0; i < 4; ++i) d[4 + i] = static_cast<uint8_t>(flags >> (8 * i));
  return d;
}

// Turns this machine's current settings into message bytes, so one vector comparison covers the
// game word, limits and weather together. The type is part of the bytes, so only captures made
// with the same type can be equal.
std::vector<uint8_t> Settings(uint8_t type) {
  NetSetupMessage m;
  NetSetup_Capture(&m, type);
  std::vector<uint8_t> b(kNetSetupMessageBytes);
  NetSetup_Write(m, b.data());
  return b;
}

class NetLobbyLoopbackTest : public ::testing::Test {
 protected:
  // Roster, player list, chat lines and navigator are process-wide and outlive a test, so each run
  // starts by emptying them.
  void SetUp() override {
    GameInfo_Reset();
    GameInfo_SetNetworkGame(1);
    Roster_Reset();
    NetGame_ClearPlayers(1);
    NetGame_ClearChatLines();
    gnNetLocalPlayerId = 0;
    Menu_ResetNavigator();
  }
  void TearDown() override {
    NetGame_CloseSession();
    NetGame_ReleaseInterface();
    Net_Shutdown();
    Roster_Reset();
    NetGame_ClearPlayers(1);
    gnNetLocalPlayerId = 0;
    // Fixed weather is global too; left on, it would carry over into the next test's weather roll.
    Session_SetFixedWeather(0, 0);
    Menu_ResetNavigator();
  }
};

TEST_F(NetLobbyLoopbackTest, JoinerTakesTheHostsSetupOnly) {
  // The host and the third machine are driven directly through their NetSession objects. Only
  // gpNetSession sits behind the NetGame and front end calls, so the globals checked below are the
  // joiner's.
  NetSession host(nettest::LocalSettings());
  ASSERT_EQ(host.Start(), kNetOk);
  char sessionName[] = "Lobby";
  SessionDesc hosted{};
  hosted.size = 88;
  std::memcpy(hosted.application, kNetGameApplication, 16);
  hosted.name = sessionName;
  ASSERT_EQ(host.Open(&hosted, kNetOpenHost), kNetOk);
  const uint16_t port = host.View().port;

  gpNetSession = new NetSession(nettest::LocalSettings());
  NetGame_Init();
  NetGame_CreateInterface();
  ASSERT_EQ(gpNetSession->Start(), kNetOk);
  SessionDesc found{};
  ASSERT_EQ(gpNetSession->FindAt("127.0.0.1", port, 5000, &found), kNetOk);
  ASSERT_EQ(NetGame_FindSessions(), 1);
  char noPassword[] = "";
  int wrongPassword = -1;
  ASSERT_EQ(NetGame_JoinSession(0, noPassword, &wrongPassword), 1);
  const std::vector<uint8_t> own = Data(1 | kPlayerDataValid);
  ASSERT_EQ(NetGame_CreateLocalPlayer("ZED", "ZED", own.data(), 16), 1);

  NetSession third(nettest::LocalSettings());
  ASSERT_EQ(nettest::JoinHere(third, port, ""), kNetOk);
  uint32_t bob = 0, cat = 0;
  // Bob is ready and Cat is not, and their car numbers differ, so the checks can tell that each
  // entry got its own player's data.
  const std::vector<uint8_t> bobData = Data(3 | kPlayerDataValid | kPlayerDataLobbyReady), catData = Data(4 | kPlayerDataValid);
  ASSERT_EQ(host.CreatePlayer(&bob, "BOB", "Bob", bobData.data(), 16), kNetOk);
  ASSERT_EQ(third.CreatePlayer(&cat, "CAT", "Cat", catData.data(), 16), kNetOk);
  // The players are created on other sessions and their messages arrive some time later, so the
  // pump is run repeatedly until both are in the roster.
  ASSERT_TRUE(WaitFor(
      [&] {
        FrontEnd_PumpNetMessages();
        return Roster_FindById(bob) >= 0 && Roster_FindById(cat) >= 0;
      },
      5));
  EXPECT_EQ(Roster_GetCarModel(Roster_FindById(bob)), 3);
  EXPECT_TRUE(Roster_IsLobbyReady(Roster_FindById(bob)));
  EXPECT_FALSE(Roster_IsLobbyReady(Roster_FindById(cat)));
  int slot = 0;
  // The player list is separate from the roster and is brought up to date by
  // NetGame_RefreshPlayers, so it needs a wait of its own.
  ASSERT_TRUE(WaitFor(
      [&] {
        NetGame_RefreshPlayers();
        return NetGame_FindPlayerSlot(cat, &slot) != 0;
      },
      5));

  // The host's set-up, rolled where the host is.
  GameInfo_SetGameMode(10);
  Session_SetRally(6);
  Session_SetStage(2);
  GameInfo_SetNetTimeLimit(25);
  Session_SetFixedWeather(1, 0);
  Session_RollRallyWeather();
  // Captured after the roll, so the bytes carry the rolled weather along with mode 10, rally 6,
  // stage 2 and the limit of 25.
  const std::vector<uint8_t> update = Settings(kNetSetupUpdate);
  // This machine had another game and weather in mind.
  GameInfo_SetGameMode(9);
  Session_SetRally(1);
  Session_SetFixedWeather(1, 5);
  Session_RollRallyWeather();
  // If both set-ups were equal, the wait below would succeed at once without any message having
  // been applied.
  ASSERT_NE(Settings(kNetSetupUpdate), update);

  // Bob was created on the host's session, which is what makes a message from his id count as the
  // host's. Cat belongs to the third session.
  ASSERT_EQ(host.Send(bob, 0, 1, update.data(), kNetSetupMessageBytes), kNetOk);
  ASSERT_TRUE(WaitFor(
      [&] {
        FrontEnd_PumpNetMessages();
        return Settings(kNetSetupUpdate) == update;
      },
      5));
  EXPECT_EQ(Session_GetRally(), 6);
  EXPECT_EQ(Session_GetStage(), 2);

  // The third machine's set-up and start are refused; its chat after them still arrives.
  std::vector<uint8_t> other = update;
  // Byte 0 is the message type and byte 4 the low byte of the game word, so the update becomes a
  // start and mode 10 becomes 12.
  other[0] = kNetSetupStart;
  other[4] = 12;
  ASSERT_EQ(third.Send(cat, 0, 1, other.data(), kNetSetupMessageBytes), kNetOk);
  // Byte 0 stays zero as the chat type and the text begins at byte 1; the six bytes copied are
  // five characters and the terminator.
  std::vector<uint8_t> chat(kNetChatMessageSize, 0);
  std::memcpy(chat.data() + 1, "mine?", 6);
  // The chat also marks a point in time: it follows the start from the same sender, so once it
  // shows, the checks that nothing changed are not made too early. This counts on one sender's
  // messages arriving in order.
  ASSERT_EQ(third.Send(cat, 0, 1, chat.data(), kNetChatMessageSize), kNetOk);
  ASSERT_TRUE(WaitFor(
      [] {
        FrontEnd_PumpNetMessages();
        return std::string(NetGame_GetChatLine(0)).find("mine?") != std::string::npos;
      },
      5));
  EXPECT_EQ(Settings(kNetSetupUpdate), update);
  EXPECT_EQ(Menu_GetPending(), nullptr);

  // The host's start.
  std::vector<uint8_t> start = update;
  start[0] = kNetSetupStart;
  ASSERT_EQ(host.Send(bob, 0, 1, start.data(), kNetSetupMessageBytes), kNetOk);
  ASSERT_TRUE(WaitFor(
      [] {
        FrontEnd_PumpNetMessages();
        return Menu_GetPending() != nullptr;
      },
      5));
  EXPECT_EQ(Menu_GetPending(), FrontEnd_GetStartRaceMenu());
  // The start differs from the update in byte 0 alone, so a capture made with the update type must
  // still match.
  EXPECT_EQ(Settings(kNetSetupUpdate), update);
}

}  // namespace
