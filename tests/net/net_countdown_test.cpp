// The start countdown of a network race on the sample stage, with a second instance on
// this machine's loopback address: each machine tells the other once that its countdown
// runs, and a countdown starts again until every other player has said so.
#include <algorithm>
#include <cstring>

#include "net/net.h"
#include "net/session/net_api.h"
#include "net_test_support.h"
#include "race/race_internal.h"
#include "race/race_test_support.h"

namespace {

using nettest::WaitFor;

uint32_t Read32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// The lobby's part: the players created on the other machine join the roster.
void LobbyPump() {
  uint32_t from = 0, size = 0;
  const uint8_t* m = nullptr;
  while (NetGame_Receive(&from, &m, &size)) {
    if (from != 0 || size < 66 || Read32(m) != kNetSysPlayerCreated) continue;
    const char* shortName = reinterpret_cast<const char*>(m + 64);
    uint64_t data = 0;
    for (int i = 7; i >= 0; --i) data = data << 8 | m[16 + i];
    NetGame_AddPlayer(shortName, shortName, Read32(m + 8));
    Roster_StorePlayerData(Read32(m + 8), reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(data)),
                           Read32(m + 24), 1);
  }
}

// The game messages `session` received from `from` since the last call.
std::vector<std::vector<uint8_t>> Drain(NetSession& session, uint32_t from) {
  std::vector<std::vector<uint8_t>> got;
  uint8_t buffer[2048];
  uint32_t sender = 0, to = 0, size = sizeof buffer;
  while (session.Receive(&sender, &to, buffer, &size) == kNetOk) {
    if (sender == from) got.emplace_back(buffer, buffer + size);
    size = sizeof buffer;
  }
  return got;
}

class NetCountdown : public racetest::RaceTest {
 protected:
  void SetUp() override {
    RaceTest::SetUp();
    GameInfo_SetGameMode(9);
    GameInfo_SetNetworkGame(1);
    Session_SetStage(0);
    Roster_Reset();
    NetGame_ClearPlayers(1);
  }
  void TearDown() override {
    RaceTest::TearDown();
    NetGame_CloseSession();
    NetGame_ReleaseInterface();
    Net_Shutdown();
    Roster_Reset();
    NetGame_ClearPlayers(1);
    GameInfo_SetNetworkGame(0);
  }
  // This machine joins a session the other instance hosts, whose player Bob drives the
  // same car; the messages of the lobby are read.
  void JoinBob() {
    ASSERT_EQ(other.Start(), kNetOk);
    char sessionName[] = "Start";
    SessionDesc hosted{};
    hosted.size = 88;
    std::memcpy(hosted.application, kNetGameApplication, 16);
    hosted.name = sessionName;
    ASSERT_EQ(other.Open(&hosted, kNetOpenHost), kNetOk);
    gpNetSession = new NetSession(nettest::LocalSettings());
    NetGame_Init();
    NetGame_CreateInterface();
    ASSERT_EQ(gpNetSession->Start(), kNetOk);
    SessionDesc found{};
    ASSERT_EQ(gpNetSession->FindAt("127.0.0.1", other.View().port, 5000, &found), kNetOk);
    ASSERT_EQ(NetGame_FindSessions(), 1);
    char noPassword[] = "";
    int wrongPassword = -1;
    ASSERT_EQ(NetGame_JoinSession(0, noPassword, &wrongPassword), 1);
    const uint32_t car = static_cast<uint32_t>(PlayerSlot_GetCar(0));
    uint8_t data[16] = {};
    data[4] = static_cast<uint8_t>(car | kPlayerDataValid);
    ASSERT_EQ(NetGame_CreateLocalPlayer("ZED", "ZED", data, 16), 1);
    zed = NetGame_GetLocalPlayerId();
    ASSERT_EQ(other.CreatePlayer(&bob, "BOB", "Bob", data, 16), kNetOk);
    ASSERT_TRUE(WaitFor(
        [] {
          LobbyPump();
          return Roster_GetIdCount() == 2;
        },
        5));
    bobEntry = Roster_FindById(bob);
    ASSERT_GE(bobEntry, 0);
    Drain(other, zed);
  }
  // Frames (and real time, for the other instance's messages) until slot 0 leaves the
  // countdown; then it must stand in the race.
  void RunOutCountdown() {
    ASSERT_TRUE(WaitFor(
        [&] {
          Frame(40);
          return SlotMode(0) != 7;
        },
        20));
    EXPECT_EQ(SlotMode(0), 8);
    EXPECT_EQ(Race_GetTickCount(), 125u) << "a whole countdown from the last restart";
  }
  size_t ReadyMessagesSeen() {
    for (auto& m : Drain(other, zed)) got.push_back(std::move(m));
    return static_cast<size_t>(std::count(got.begin(), got.end(), std::vector<uint8_t>{kNetMsgReady}));
  }

  NetSession other{nettest::LocalSettings()};
  uint32_t zed = 0, bob = 0;
  int bobEntry = -1;
  std::vector<std::vector<uint8_t>> got;  // what the other instance received from this one
};

TEST_F(NetCountdown, TheCountdownRunsOnlyOnceTheOtherMachineIsReady) {
  JoinBob();

  ASSERT_TRUE(RunUntilMode(7, 400));
  EXPECT_EQ(Roster_GetCarIndex(bobEntry), 1);
  EXPECT_TRUE(Roster_HasCarInRace(bobEntry));
  // Longer than a whole countdown: it keeps starting again while the other machine is silent.
  for (int i = 0; i < 150; ++i) Frame(40);
  EXPECT_EQ(SlotMode(0), 7);
  EXPECT_LE(gsRaceFlow.countdownElapsed, 4);
  EXPECT_EQ(NetGame_IsCarSync(), 0) << "no car states while a player is not ready";
  EXPECT_EQ(Roster_GetStageStartTime(), Host_GetGameClock()) << "the stage starts again with the countdown";
  ASSERT_TRUE(WaitFor([&] { return ReadyMessagesSeen() > 0; }, 5));
  EXPECT_EQ(ReadyMessagesSeen(), 1u) << "said once per load";
  EXPECT_NE(std::find(got.begin(), got.end(), std::vector<uint8_t>{kNetMsgStatus, 2}), got.end())
      << "the cars are placed";

  const uint8_t ready = kNetMsgReady;
  ASSERT_EQ(other.Send(bob, 0, 1, &ready, 1), kNetOk);
  RunOutCountdown();
  EXPECT_EQ(NetGame_IsCarSync(), 1);
}

// A restart of the stage puts the other player's car, its proxy and its stored state
// back at the start with sequence 0, so that the states of the new run count; the
// countdown says ready again and, the other player's ready being kept, runs at once.
TEST_F(NetCountdown, ARestartPlacesTheOtherCarAgainAndSaysReadyAgain) {
  JoinBob();
  ASSERT_TRUE(RunUntilMode(7, 400));
  const uint8_t ready = kNetMsgReady;
  ASSERT_EQ(other.Send(bob, 0, 1, &ready, 1), kNetOk);
  RunOutCountdown();
  for (int i = 0; i < 25; ++i) Frame(40);
  // As if Bob's states had come for a while and moved his car on.
  gaRosterEntries[bobEntry].state[1] = 0x12;
  gaNetProxies[1].lastSequence = 0x1200;
  gaNetProxies[1].position.x += 50 * 65536;

  Race_RestartStage(Machine(), 0, 1);
  const CarState* car = Car_Get(1);
  EXPECT_EQ(gaNetProxies[1].position.x, car->position[0]);
  EXPECT_EQ(gaNetProxies[1].position.z, car->position[2]);
  EXPECT_EQ(gaNetProxies[1].lastSequence, 0);
  EXPECT_EQ(gaRosterEntries[bobEntry].state[0] | gaRosterEntries[bobEntry].state[1], 0);
  EXPECT_TRUE(Roster_IsReady(bobEntry));
  ASSERT_TRUE(RunUntilMode(7, 50));
  RunOutCountdown();
  ASSERT_TRUE(WaitFor([&] { return ReadyMessagesSeen() > 1; }, 5));
  EXPECT_EQ(ReadyMessagesSeen(), 2u);
}

}  // namespace
