// The network set-up message byte by byte, what a machine does with the host's set-up and
// with anyone else's, the session's system messages in the front end, and what the set-up
// screens offer for a given progress.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/gameinfo.h"
#include "core/profile.h"
#include "core/session.h"
#include "core/weather.h"
#include "frontend/frontend.h"
#include "frontend/imports.h"
#include "net/net.h"
#include "net/session/net_messages.h"
#include "ui/ui.h"

namespace {

constexpr uint32_t kHostId = 0x10001, kJoinerId = 0x20001, kLocalId = 0x30001;

std::vector<std::vector<uint8_t>> gSent;
int gnHost = 1;
int gnPublished = 0;
uint8_t gaPublished[16];
int gnSetIsHost = -1, gnJoinable = -1;

uint32_t At32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

class NetSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = gsFrontEndImports;
    gSent.clear();
    gnHost = 1;
    gnPublished = 0;
    gnSetIsHost = gnJoinable = -1;
    gsFrontEndImports.netIsHost = [] { return gnHost; };
    gsFrontEndImports.netSend = [](uint32_t, int, const void* data, uint32_t size) {
      const auto* b = static_cast<const uint8_t*>(data);
      gSent.emplace_back(b, b + size);
      return 1;
    };
    // The game's own check, with the host's machine holding kHostId alone.
    gsFrontEndImports.netDispatchMessage = [](uint32_t from, const uint8_t* m, uint32_t size) {
      return NetGame_DispatchRosterMessage(from, from == kHostId, m, size, 0);
    };
    gsFrontEndImports.netPublishPlayerData = [](const void* d) {
      ++gnPublished;
      std::memcpy(gaPublished, d, 16);
    };
    gsFrontEndImports.netSetIsHost = [](int h) { gnSetIsHost = h; };
    gsFrontEndImports.netSetJoinable = [](int j) { gnJoinable = j; };
    GameInfo_Reset();
    GameInfo_SetNetworkGame(1);
    Roster_Reset();
    gnNetLocalPlayerId = kLocalId;
    gbNetLocalReady = 0;
    Menu_ResetNavigator();
  }
  void TearDown() override {
    gsFrontEndImports = saved_;
    gnNetLocalPlayerId = 0;
    Roster_Reset();
    Session_SetFixedWeather(0, 0);
    Menu_ResetNavigator();
  }
  static void Receive(uint32_t from, const std::vector<uint8_t>& m) {
    FrontEnd_HandleNetMessage(from, m.data(), static_cast<uint32_t>(m.size()));
  }
  // The settings and conditions a race would start from, as a message's bytes after the type.
  static std::vector<uint8_t> State() {
    NetSetupMessage m;
    NetSetup_Capture(&m, kNetSetupUpdate);
    std::vector<uint8_t> b(kNetSetupMessageBytes);
    NetSetup_Write(m, b.data());
    b.push_back(static_cast<uint8_t>(Session_GetStage()));
    b.push_back(static_cast<uint8_t>(Session_GetRally()));
    return b;
  }
  FrontEndImports saved_{};
};

NetSetupMessage Sample() {
  NetSetupMessage m{};
  m.type = kNetSetupUpdate;
  m.gameWord = 10 | 5u << 8 | 7u << 12;  // mode 10, rally 5, stage 7
  for (int i = 0; i < 11; ++i) m.stageEnables[i] = static_cast<uint8_t>(i);
  m.timeLimit = 12;
  for (int i = 0; i < kNetSetupStages; ++i) {
    m.stageWeather[i][0] = i % 9;
    m.stageWeather[i][1] = (i + 1) % 9;
    m.weatherKinds[i] = static_cast<uint32_t>((i + 2) % 9);
    m.rangeLow[i] = 0x01020300u + static_cast<uint32_t>(i);
    m.rangeHigh[i] = 0xA0B0C000u + static_cast<uint32_t>(i);
    m.temperatures[i] = static_cast<int8_t>(i - 5);
  }
  m.fixedKind = 4;
  m.fixedFlag = 1;
  return m;
}

TEST(NetSetupMessageTest, FieldsLieAtTheirOffsetsLittleEndian) {
  uint8_t b[kNetSetupMessageBytes];
  std::memset(b, 0xEE, sizeof b);
  NetSetup_Write(Sample(), b);
  EXPECT_EQ(b[0], 3);
  EXPECT_EQ(b[1] | b[2] | b[3] | b[19], 0);  // reserved
  // Game word 0x0000750A.
  EXPECT_EQ(b[4], 0x0A);
  EXPECT_EQ(b[5], 0x75);
  EXPECT_EQ(b[6] | b[7], 0);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(b[8 + i], i);
  EXPECT_EQ(At32(b + 20), 12u);
  // Stage 3's pair (3, 4) at 24 + 8 x 3; its kind at 184 + 12; its ranges at 264 + 12 and 344 + 12.
  EXPECT_EQ(At32(b + 48), 3u);
  EXPECT_EQ(At32(b + 52), 4u);
  EXPECT_EQ(At32(b + 196), 5u);
  EXPECT_EQ(b[276], 0x03);
  EXPECT_EQ(b[277], 0x03);
  EXPECT_EQ(b[278], 0x02);
  EXPECT_EQ(b[279], 0x01);
  EXPECT_EQ(At32(b + 356), 0xA0B0C003u);
  // Temperatures as signed bytes: stage 0 is -5.
  EXPECT_EQ(b[424], 0xFB);
  EXPECT_EQ(b[443], 14);
  EXPECT_EQ(At32(b + 444), 4u);
  EXPECT_EQ(At32(b + 448), 1u);

  NetSetupMessage back{};
  ASSERT_EQ(NetSetup_Read(b, sizeof b, &back), 1);
  uint8_t again[kNetSetupMessageBytes];
  NetSetup_Write(back, again);
  EXPECT_EQ(std::memcmp(b, again, sizeof b), 0);
}

TEST(NetSetupMessageTest, RefusesWhatNoGameCouldUse) {
  uint8_t good[kNetSetupMessageBytes];
  NetSetup_Write(Sample(), good);
  struct Case {
    const char* what;
    int offset;
    uint32_t value;  // a 32-bit field, or the byte at offset when `byte`
    bool byte;
  };
  const Case cases[] = {
      {"type 4", 0, 4, true},
      {"game mode 7", 4, 7 | 5u << 8 | 7u << 12, false},
      {"game mode 13", 4, 13, false},
      {"rally 8", 4, 10 | 8u << 8, false},
      {"stage 11", 4, 9 | 11u << 12, false},
      {"mode 8 rally 9", 4, 8 | 9u << 8, false},
      {"no laps", 4, 11, false},
      {"course position 8", 4, 12 | 2u << 16 | 2u << 18 | 1u << 20, false},
      {"challenge number 3", 4, 11 | 3u << 18 | 1u << 20, false},
      {"time limit 65", 20, 65, false},
      {"negative time limit", 20, 0xFFFFFFFFu, false},
      {"stage weather kind 9", 24, 9, false},
      {"dominant kind -1", 184 + 4 * 19, 0xFFFFFFFFu, false},
      {"fixed kind 9", 444, 9, false},
      {"fixed flag 2", 448, 2, false},
  };
  for (const Case& c : cases) {
    uint8_t b[kNetSetupMessageBytes];
    std::memcpy(b, good, sizeof b);
    if (c.byte) b[c.offset] = static_cast<uint8_t>(c.value);
    else
      for (int i = 0; i < 4; ++i) b[c.offset + i] = static_cast<uint8_t>(c.value >> (8 * i));
    NetSetupMessage out{};
    out.timeLimit = 77;
    EXPECT_EQ(NetSetup_Read(b, sizeof b, &out), 0) << c.what;
    EXPECT_EQ(out.timeLimit, 77) << c.what;  // untouched
  }
  NetSetupMessage out{};
  EXPECT_EQ(NetSetup_Read(good, kNetSetupMessageBytes - 1, &out), 0);
  EXPECT_EQ(NetSetup_Read(good, kNetSetupMessageBytes, &out), 1);
  // An arcade word: mode 11, group 2, number 1, three laps = 0x0036000B.
  GameInfo_SetGameMode(11);
  Session_SetChallengeGroup(2);
  Session_SetChallengeNumber(1);
  Session_SetLapCount(3);
  EXPECT_EQ(NetSetup_GameWord(), 0x0036000Bu);
}

// The host rolls once and sends; a receiver that starts from other settings and other
// weather ends with the host's, byte for byte.
TEST_F(NetSetupTest, ReceiverEndsWithTheHostsSettingsAndWeather) {
  struct Road {
    int mode, rally, stage, group, number, laps, limit;
  };
  const Road roads[] = {{9, 3, 2, 0, 0, 1, 0}, {10, 5, 10, 0, 0, 1, 15}, {11, 0, 0, 1, 2, 4, 0}, {12, 0, 0, 2, 1, 1, 30}};
  for (const Road& r : roads) {
    SCOPED_TRACE(r.mode);
    GameInfo_SetGameMode(r.mode);
    Session_SetRally(r.rally);
    Session_SetStage(r.stage);
    Session_SetChallengeGroup(r.group);
    Session_SetChallengeNumber(r.number);
    Session_SetLapCount(r.laps);
    GameInfo_SetNetTimeLimit(r.limit);
    Session_SetFixedWeather(r.mode == 9, 3);
    gSent.clear();
    FrontEnd_SendGameSetup();
    ASSERT_EQ(gSent.size(), 1u);
    ASSERT_EQ(gSent[0].size(), kNetSetupMessageBytes);
    EXPECT_EQ(gSent[0][0], kNetSetupUpdate);
    const std::vector<uint8_t> host = State();

    // Another machine: another game, another roll.
    GameInfo_SetGameMode(8);
    Session_SetRally(7);
    Session_SetStage(1);
    Session_SetFixedWeather(0, 0);
    GameInfo_SetNetTimeLimit(0);
    Session_RollRallyWeather();
    Receive(kHostId, gSent[0]);
    const std::vector<uint8_t> got = State();
    ASSERT_EQ(got.size(), host.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], host[i]) << "byte " << i;
    EXPECT_EQ(Menu_GetPending(), nullptr);  // an update leaves the screen as it is
  }
}

TEST_F(NetSetupTest, OnlyTheHostsSetupCountsAndOnlyTheStartLeaves) {
  GameInfo_SetGameMode(9);
  Session_SetRally(2);
  Session_SetStage(3);
  FrontEnd_SendGameSetup();
  ASSERT_EQ(gSent.size(), 1u);
  std::vector<uint8_t> start = gSent[0];
  start[0] = kNetSetupStart;

  GameInfo_SetGameMode(11);
  const std::vector<uint8_t> before = State();
  Receive(kJoinerId, start);  // not the host's machine
  EXPECT_EQ(State(), before);
  EXPECT_EQ(Menu_GetPending(), nullptr);

  // A joiner's own set-up is never sent: it would roll weather nobody else sees.
  gnHost = 0;
  gSent.clear();
  FrontEnd_SendGameSetup();
  EXPECT_TRUE(gSent.empty());

  Receive(kHostId, start);
  EXPECT_EQ(GameInfo_GetGameMode(), 9);
  EXPECT_EQ(Session_GetRally(), 2);
  EXPECT_EQ(Session_GetStage(), 3);
  EXPECT_EQ(Menu_GetPending(), FrontEnd_GetStartRaceMenu());
}

TEST_F(NetSetupTest, RallySetupPicksTheFirstIncludedStage) {
  GameInfo_SetGameMode(8);
  Session_SetRally(4);
  Session_SetStage(9);
  FrontEnd_SendGameSetup();
  std::vector<uint8_t> m = gSent[0];
  // Stage 0 excluded, 1 needs the cheat, 2 not included, 3 included.
  const uint8_t enables[11] = {1 | 4, 1 | 2, 0, 1, 1, 0, 0, 0, 0, 0, 0};
  std::memcpy(m.data() + 8, enables, 11);
  Session_SetStage(9);
  Receive(kHostId, m);
  EXPECT_EQ(Session_GetStage(), 3);
  EXPECT_EQ(std::memcmp(Session_GetStageEnables(), enables, 11), 0);
  // None included: the stage stays.
  std::memset(m.data() + 8, 0, 11);
  Session_SetStage(6);
  Receive(kHostId, m);
  EXPECT_EQ(Session_GetStage(), 6);
}

// The session's own messages as the session lays them out in the receive buffer.
std::vector<uint8_t> SystemMessage(uint32_t kind, uint32_t player, std::vector<uint8_t> data, uint32_t user0 = 0,
                                   uint32_t user2 = 0) {
  NetQueuedMessage q;
  q.kind = kind;
  q.player = player;
  q.text1 = "ANN";
  q.text2 = "ANN";
  q.data = data;
  q.desc.user[0] = user0;
  q.desc.user[2] = user2;
  std::vector<uint8_t> b(Net_MessageSize(q));
  Net_WriteMessage(q, 2, b.data());
  return b;
}

std::vector<uint8_t> Data(uint32_t id, uint32_t flags, size_t size = 16) {
  std::vector<uint8_t> d(size, 0);
  for (int i = 0; i < 4 && i < static_cast<int>(size); ++i) d[i] = static_cast<uint8_t>(id >> (8 * i));
  for (int i = 0; i < 4 && 4 + i < static_cast<int>(size); ++i) d[4 + i] = static_cast<uint8_t>(flags >> (8 * i));
  return d;
}

TEST_F(NetSetupTest, PlayerCreatedIsStoredAndLearnsTheSetup) {
  GameInfo_SetGameMode(10);
  PlayerSlot_AssignProfile(0, -1);
  Profile_ResetForSlot(0);
  PlayerSlot_SetCar(0, 4);
  PlayerSlot_SetGearbox(0, 1);
  for (int host : {1, 0}) {
    SCOPED_TRACE(host);
    gnHost = host;
    gSent.clear();
    gnPublished = 0;
    Roster_Reset();
    const std::vector<uint8_t> m = SystemMessage(3, kJoinerId, Data(kJoinerId, 6 | kPlayerDataLobbyReady | 0x80));
    FrontEnd_HandleNetSystemMessage(m.data(), static_cast<uint32_t>(m.size()));
    const int entry = Roster_FindById(kJoinerId);
    ASSERT_GE(entry, 0);
    EXPECT_EQ(Roster_GetCarModel(entry), 6);
    EXPECT_TRUE(Roster_IsLobbyReady(entry));
    EXPECT_EQ(gnPublished, 1);
    // The id, car 4, manual, not ready, the valid bit.
    EXPECT_EQ(At32(gaPublished), kLocalId);
    EXPECT_EQ(At32(gaPublished + 4), 4u | 0x20u | 0x80u);
    EXPECT_EQ(gSent.size(), host ? 1u : 0u);
  }
  Profile_ResetAll();
  // Data shorter than 16 bytes is not stored; changed data of a known player is.
  Roster_Reset();
  std::vector<uint8_t> shortData = SystemMessage(258, kJoinerId, Data(kJoinerId, 6 | 0x80, 12));
  FrontEnd_HandleNetSystemMessage(shortData.data(), static_cast<uint32_t>(shortData.size()));
  EXPECT_EQ(Roster_FindById(kJoinerId), -1);
  std::vector<uint8_t> changed = SystemMessage(258, kJoinerId, Data(kJoinerId, 9 | 0x20 | 0x80));
  FrontEnd_HandleNetSystemMessage(changed.data(), static_cast<uint32_t>(changed.size()));
  ASSERT_GE(Roster_FindById(kJoinerId), 0);
  EXPECT_TRUE(Roster_IsAutomatic(Roster_FindById(kJoinerId)));
  // A data pointer outside the message is not followed.
  changed[16] ^= 0x40;
  Roster_Reset();
  FrontEnd_HandleNetSystemMessage(changed.data(), static_cast<uint32_t>(changed.size()));
  EXPECT_EQ(Roster_FindById(kJoinerId), -1);
}

TEST_F(NetSetupTest, NewHostAndChangedDescription) {
  GameInfo_SetGameMode(12);
  gnHost = 0;
  const std::vector<uint8_t> host = SystemMessage(257, 0, {});
  FrontEnd_HandleNetSystemMessage(host.data(), static_cast<uint32_t>(host.size()));
  EXPECT_EQ(gnSetIsHost, 1);
  EXPECT_EQ(gbNetLocalReady, 1);
  EXPECT_EQ(gnPublished, 1);
  EXPECT_EQ(At32(gaPublished + 4) & kPlayerDataLobbyReady, kPlayerDataLobbyReady);
  EXPECT_EQ(FrontEnd_FindMenu("NetLobbyMenu")->parent, FrontEnd_FindMenu("NetMode12SetupMenu"));
  EXPECT_EQ(gnJoinable, 1);

  const std::vector<uint8_t> desc = SystemMessage(260, 0, {}, 11, 45);
  FrontEnd_HandleNetSystemMessage(desc.data(), static_cast<uint32_t>(desc.size()));
  EXPECT_EQ(GameInfo_GetGameMode(), 11);
  EXPECT_EQ(GameInfo_GetNetFinishWait(), 45);
  // A game mode outside the network's is refused.
  const std::vector<uint8_t> local = SystemMessage(260, 0, {}, 3, 45);
  FrontEnd_HandleNetSystemMessage(local.data(), static_cast<uint32_t>(local.size()));
  EXPECT_EQ(GameInfo_GetGameMode(), 11);
}

// Progress word 0x11154 is a fresh game-info block: every count 1, so rally 0 is open on
// the medium difficulty (8 stages) and the others offer their first stage.
TEST_F(NetSetupTest, OffersFollowTheProgress) {
  uint32_t* p = GameInfo_GetChampProgress();
  p[0] = 0x11154;
  p[1] = 0;
  EXPECT_EQ(NetSetup_RallyCount(), 4);
  EXPECT_EQ(NetSetup_RegularStageCount(0), 8);
  p[0] = 0x00154;  // only the easy count
  EXPECT_EQ(NetSetup_RegularStageCount(0), 4);
  p[0] = 0x11154;
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(NetSetup_RegularStageCount(r), 1) << r;
  EXPECT_EQ(NetSetup_HasSuperSpecial(1), 0);
  // Bit 1 of the second difficulty's mask opens rally 3's super-special stage.
  p[1] = 1u << (5 + 1);
  EXPECT_EQ(NetSetup_HasSuperSpecial(3), 1);
  EXPECT_EQ(NetSetup_HasSuperSpecial(1), 0);
  EXPECT_EQ(NetSetup_HasSuperSpecial(2), 0);
  // Medium count 6, hard count 9 without bit 0: six rallies, 8 stages below 6.
  p[0] = 0x96154;
  EXPECT_EQ(NetSetup_RallyCount(), 6);
  EXPECT_EQ(NetSetup_RegularStageCount(5), 8);
  p[0] |= 1;
  EXPECT_EQ(NetSetup_RallyCount(), 8);
  EXPECT_EQ(NetSetup_RegularStageCount(7), 10);

  struct Courses {
    uint32_t progress;
    std::vector<int32_t> offered;
  };
  const Courses table[] = {
      {0x100000, {5}},
      {0x000004, {6, 3, 1}},
      {0x200020, {6, 3, 1, 4, 0, 2, 7}},
      {0x3000C0, {6, 3, 1, 4, 0, 2, 5, 7}},
      {0, {}},
  };
  for (const Courses& c : table) {
    p[0] = c.progress;
    int32_t list[8];
    const int n = NetSetup_BuildCourseList(list);
    EXPECT_EQ(std::vector<int32_t>(list, list + n), c.offered) << std::hex << c.progress;
  }
  GameInfo_ToggleCheat(13);
  p[0] = 0;
  int32_t list[8];
  EXPECT_EQ(NetSetup_BuildCourseList(list), 8);
  EXPECT_EQ(NetSetup_RallyCount(), 8);
  EXPECT_EQ(NetSetup_RegularStageCount(3), 10);
  EXPECT_EQ(NetSetup_HasSuperSpecial(3), 1);
  GameInfo_ToggleCheat(13);
}

TEST_F(NetSetupTest, RallyModeStagesEndAtTheFirstLockedOne) {
  GameInfo_ResetStageUnlocks();
  for (int s = 0; s < 11; ++s) GameInfo_SetStageUnlock(3, s, s >= 4 && s < 10 ? 2 : 0);
  int regular = 0;
  // Four stages before stage 4's lock, and rally 3's super-special stage is open.
  EXPECT_EQ(NetSetup_Mode8StageCount(3, &regular), 5);
  EXPECT_EQ(regular, 4);
  GameInfo_SetStageUnlock(3, 10, 2);
  EXPECT_EQ(NetSetup_Mode8StageCount(3, &regular), 4);
  for (int s = 0; s < 11; ++s) GameInfo_SetStageUnlock(2, s, 0);
  EXPECT_EQ(NetSetup_Mode8StageCount(2, &regular), 11);
}

}  // namespace
