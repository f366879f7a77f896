// The game messages on the receiving machine: what each type changes, the host's stage
// orders with their fades, and messages that are short, malformed or from the wrong
// sender, which change nothing.
#include <string>

#include "netgame_fixture.h"
#include "race/race_internal.h"

namespace {

using namespace netgame;

constexpr uint32_t kPale = 0x00ACB49C;

using NetPumpTest = NetGameTest;

// Everything a message may change, as bytes.
std::string Snapshot() {
  // Fields are compared as raw bytes or decimal text, so two snapshots are equal only when the
  // listed state is unchanged. State that is not added here can change without a test noticing, so
  // a message that touches something new needs a line for it.
  std::string s;
  auto add = [&s](const void* p, size_t n) { s.append(static_cast<const char*>(p), n); };
  add(gaRosterEntries, sizeof gaRosterEntries);
  add(&gsNetChatLines, sizeof gsNetChatLines);
  add(gaNetPlayerSlots, sizeof gaNetPlayerSlots);
  const int fade[] = {Fade_IsActive(0), static_cast<int>(Fade_GetColour(0)), GameInfo_GetMenuInputMode()};
  add(fade, sizeof fade);
  add(&gsRaceFlow, sizeof gsRaceFlow);
  // Only the presence of a pending table is recorded; replacing one table with another leaves the
  // snapshot equal.
  const bool pending = Leaderboard_GetPending() != nullptr;
  add(&pending, sizeof pending);
  for (int split = 1; split <= 8; ++split) s += std::to_string(Roster_GetBestSplitTime(split)) + ",";
  for (int line = 1; line <= 10; ++line) s += std::to_string(Roster_GetLeadingSplitTime(line)) + ",";
  s += Roster_GetLeaderName();
  return s;
}

void Advance(int steps) {
  for (int i = 0; i < steps; ++i) Fade_Advance(0, 0);
}

TEST_F(NetPumpTest, EachMessageReachesTheRosterAndTheChat) {
  std::vector<uint8_t> chat = Message(0, 257);
  std::memcpy(chat.data() + 1, "gravel ahead", 13);
  Dispatch(kBob, 0, chat);
  EXPECT_STREQ(NetGame_GetChatLine(0), "BOB > gravel ahead");

  Dispatch(kBob, 0, Message(6, 2, {0x13}));
  EXPECT_EQ(Roster_GetStatus(5), 3) << "the status keeps its low four bits";
  gaRosterEntries[5].flags |= kRosterHeld;
  Dispatch(kBob, 0, Message(7, 1));
  EXPECT_TRUE(Roster_IsReady(5));
  EXPECT_FALSE(gaRosterEntries[5].flags & kRosterHeld) << "ready lifts the hold on car states";

  // The split number is byte 1 and the time starts at byte 4. The 0xEE bytes between them are
  // filler that must not leak into either value.
  std::vector<uint8_t> split = Message(8, 8, {8, 0xEE, 0xEE});
  Put32(split, 4, 8123);
  Dispatch(kBob, 0, split);
  EXPECT_EQ(Roster_GetBestSplitTime(8), 8123u);
  std::vector<uint8_t> sector = Message(9, 8, {4});
  Put32(sector, 4, 4321);
  Dispatch(kBob, 0, sector);
  EXPECT_EQ(Roster_GetLeadingSplitTime(4), 4321u);
  std::vector<uint8_t> stage = Message(10, 12);
  Put32(stage, 4, 9000);
  Put32(stage, 8, 21000);
  Dispatch(kBob, 0, stage);
  EXPECT_TRUE(Roster_HasResult(5));
  EXPECT_EQ(gaRosterEntries[5].stageTime, 9000);
  EXPECT_EQ(gaRosterEntries[5].total, 21000);

  std::vector<uint8_t> car = Message(11, 32);
  car[2] = 5;  // sequence 5
  Dispatch(kBob, 0, car);
  EXPECT_FALSE(Roster_HasFreshCarState(5)) << "taken with car-state sync off";
  NetGame_SetCarSync(1);
  gaRosterEntries[5].flags &= ~kRosterHeld;
  // The same bytes are sent again, so the copy refused above must not have used up its sequence
  // number. Now the sync is on and the entry is not held.
  Dispatch(kBob, 0, car);
  EXPECT_TRUE(Roster_HasFreshCarState(5));
  EXPECT_EQ(Roster_GetCarState(5)[0], 5);

  LeaderboardTable table{};
  table.used[0] = 1;
  std::memcpy(table.entries[0].name, "BOB", 4);
  table.entries[0].points = 4;
  std::vector<uint8_t> board = Message(17, 264, {1});
  std::memcpy(board.data() + 4, &table, sizeof table);
  Dispatch(kAnn, 1, board);
  ASSERT_NE(Leaderboard_GetPending(), nullptr);
  EXPECT_EQ(Leaderboard_GetPending()->entries[0].points, 4);
  Dispatch(kAnn, 1, Message(17, 264, {0}));
  EXPECT_EQ(Leaderboard_GetPending(), nullptr) << "a message without a table clears the pending one";
}

TEST_F(NetPumpTest, TheHostsStageOrdersFadeSlotZeroAndActAtTheMidPoint) {
  // The row {14, 8, kPale, 1, 1, 1, 0, 0, 0} reads: in mode 8 an end stage fades to the pale
  // colour and requests both leaving and the main menu at once; the mid-point then asks only for
  // leaving, and menu input ends at 0.
  struct Case {
    uint8_t type;
    int gameMode;
    uint32_t colour;
    // The race's requests right after the message, then what the mid-point asks.
    uint8_t leaveNow, mainMenuNow;
    uint8_t leaveAfter, mainMenuAfter, continueAfter;
    int menuInputAfter;
  } cases[] = {
      {12, 9, kPale, 0, 0, 0, 0, 1, 1},  {16, 9, kPale, 0, 0, 0, 0, 1, 1}, {13, 9, kPale, 0, 0, 0, 0, 0, 0},
      // Closing the pause menu leaves the menu-input mode too.
      {14, 9, 0, 1, 0, 1, 0, 0, 0},      {14, 8, kPale, 1, 1, 1, 0, 0, 0}, {15, 9, kPale, 1, 1, 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " mode " + std::to_string(c.gameMode));
    GameInfo_SetGameMode(c.gameMode);
    Fade_ResetAll();
    gsRaceFlow.leaveRequest = gsRaceFlow.mainMenuRequest = gsRaceFlow.continueRequest = 0;
    GameInfo_SetMenuInputMode(1);
    Roster_ReceiveReady(kBob);

    // The same player sends the same order twice, and only the flag that it is on the host's
    // machine differs, so the first copy's refusal can have no other cause.
    const std::string before = Snapshot();
    Dispatch(kAnn, 0, Message(c.type, 1));
    EXPECT_EQ(Snapshot(), before) << "an order from a player off the host's machine";

    Dispatch(kAnn, 1, Message(c.type, 1));
    EXPECT_TRUE(Fade_IsActive(0));
    EXPECT_EQ(Fade_GetColour(0) & 0xFFFFFF, c.colour);
    EXPECT_FALSE(Fade_IsActive(1));
    EXPECT_EQ(gsRaceFlow.leaveRequest, c.leaveNow);
    EXPECT_EQ(gsRaceFlow.mainMenuRequest, c.mainMenuNow);
    EXPECT_EQ(Roster_IsReady(5), c.type == 14 ? 0 : 1) << "end stage clears the ready flags";

    // The immediate requests are wiped so that those found after 14 steps can come only from the
    // mid-point action.
    gsRaceFlow.leaveRequest = gsRaceFlow.mainMenuRequest = 0;
    Advance(14);
    EXPECT_EQ(gsRaceFlow.leaveRequest, c.leaveAfter);
    EXPECT_EQ(gsRaceFlow.mainMenuRequest, c.mainMenuAfter);
    EXPECT_EQ(gsRaceFlow.continueRequest, c.continueAfter);
    EXPECT_EQ(GameInfo_GetMenuInputMode(), c.menuInputAfter);
  }
}

TEST_F(NetPumpTest, ASecondEndStageRunsTheFirstMidPointAtOnce) {
  GameInfo_SetGameMode(9);
  Dispatch(kAnn, 1, Message(12, 1));
  // Three steps stop short of the mid-point, so the continue action is still pending. The request
  // is then cleared, so a 1 after the next message can come only from that action being run early.
  Advance(3);
  gsRaceFlow.continueRequest = 0;
  Dispatch(kAnn, 1, Message(14, 1));
  EXPECT_EQ(gsRaceFlow.continueRequest, 1) << "the continue fade's action ran before the new fade";
  EXPECT_EQ(Fade_GetColour(0) & 0xFFFFFF, 0u);
  // The menu is opened after the first end stage arrived, so the close seen below comes from that
  // order's pending action, which the second one triggers.
  PauseMenu_SetOpen(1);
  Dispatch(kAnn, 1, Message(14, 1));
  EXPECT_FALSE(PauseMenu_IsOpen()) << "the first end stage's action closed the pause menu";
  EXPECT_TRUE(Fade_IsActive(0));
}

TEST_F(NetPumpTest, ShortAndMalformedMessagesChangeNothing) {
  // With the sync off, car states are refused anyway; it is on so that a short one can fail only
  // by its length.
  NetGame_SetCarSync(1);
  // Every type, every length short of its layout, from a player of the host's machine.
  for (int type = 0; type < 256; ++type) {
    const uint32_t need = NetGame_MessageSize(static_cast<uint8_t>(type));
    const uint32_t longest = need ? need - 1 : 300;  // unused types at any length
    // Lengths rise by one up to 40, then by 37 (77, 114, 151), which keeps the run short for the
    // long layouts.
    for (uint32_t size = 0; size <= longest; size += size < 40 ? 1 : 37) {
      std::vector<uint8_t> m(size, 0x41);
      if (size) m[0] = static_cast<uint8_t>(type);
      const std::string before = Snapshot();
      // At size 0 this call passes a null pointer. For other sizes the vector is exactly as long
      // as the claimed size, so a memory checker can catch a read past the end.
      NetGame_DispatchMessage(kAnn, 1, size ? m.data() : nullptr, size);
      NetGame_DispatchMessage(kAnn, 1, m.data(), size);
      ASSERT_EQ(Snapshot(), before) << "type " << type << " size " << size;
    }
  }
  std::vector<uint8_t> unterminated(257, 'x');
  unterminated[0] = 0;
  std::vector<uint8_t> farSplit = Message(8, 8, {9});
  Put32(farSplit, 4, 10);
  std::vector<uint8_t> noSplit = Message(8, 8, {0});
  Put32(noSplit, 4, 10);
  std::vector<uint8_t> farLine = Message(9, 8, {11});
  Put32(farLine, 4, 10);
  // Each case is sent as if from the host's machine, so none is refused for that reason. In the
  // stage time the four values fill bytes 1 to 4, which makes the time 1.
  struct Case {
    const char* name;
    uint32_t from;
    std::vector<uint8_t> message;
  } cases[] = {
      {"chat not ended in its field", kAnn, unterminated},
      {"split 9", kAnn, farSplit},
      {"split 0", kAnn, noSplit},
      {"line 11", kAnn, farLine},
      {"status from an unknown player", 0x77, Message(6, 2, {2})},
      {"stage time from this machine's own id", kLocal, Message(10, 12, {0, 0, 0, 1})},
      {"chat from an unknown player", 0x77, Message(0, 257, {'h', 'i'})},
      {"set-up messages during a race", kAnn, Message(2, 452, {1, 2, 3})},
      {"a type the game never sends", kAnn, Message(4, 64)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = Snapshot();
    Dispatch(c.from, 1, c.message);
    EXPECT_EQ(Snapshot(), before);
  }
}

// The service area's pump takes the roster's messages as the race's does, but leaves
// sector times to the race. Car states count in both only while the car sync is on (the
// roster itself refuses them otherwise). Short messages and a leaderboard from a machine
// that does not host change nothing in either. Each row starts from the same roster.
TEST_F(NetPumpTest, TheServicePumpSharesTheRacesRosterCases) {
  std::vector<uint8_t> split = Message(8, 8, {3});
  Put32(split, 4, 3100);
  std::vector<uint8_t> sector = Message(9, 8, {3});
  Put32(sector, 4, 3200);
  std::vector<uint8_t> stage = Message(10, 12);
  Put32(stage, 4, 9000);
  Put32(stage, 8, 18000);
  std::vector<uint8_t> car = Message(11, 32);
  car[2] = 9;
  LeaderboardTable table{};
  table.used[0] = 1;
  std::memcpy(table.entries[0].name, "BOB", 4);
  std::vector<uint8_t> board = Message(17, 264, {1});
  std::memcpy(board.data() + 4, &table, sizeof table);
  // The short rows drop one byte, 11 of 12 for the stage time and 31 of 32 for the car state; the
  // latter has the sync on so that its length alone refuses it.
  struct Row {
    const char* name;
    int fromHost, sync;
    std::vector<uint8_t> message;
    bool race, service;  // whether each pump changes anything
  } rows[] = {
      {"status", 0, 0, Message(6, 2, {2}), true, true},
      {"ready", 0, 0, Message(7, 1), true, true},
      {"split", 0, 0, split, true, true},
      {"sector", 0, 0, sector, true, false},
      {"stage time", 0, 0, stage, true, true},
      {"car state with the sync on", 0, 1, car, true, true},
      {"car state with the sync off", 0, 0, car, false, false},
      {"leaderboard from the host", 1, 0, board, true, true},
      {"leaderboard from another machine", 0, 0, board, false, false},
      {"short stage time", 0, 0, std::vector<uint8_t>(stage.begin(), stage.end() - 1), false, false},
      {"short car state", 0, 1, std::vector<uint8_t>(car.begin(), car.end() - 1), false, false},
  };
  // Running the fixture's TearDown and SetUp by hand stays balanced: the first call closes the
  // framework's own SetUp, and its final TearDown closes the last one made here. The sync is set
  // before the snapshot, so setting it never counts as a change.
  auto fresh = [this](int sync) {
    TearDown();
    SetUp();
    NetGame_SetCarSync(sync);
    return Snapshot();
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string untouched = fresh(r.sync);
    Dispatch(kBob, r.fromHost, r.message);
    const std::string race = Snapshot();
    // The second reset gives the service pump the state the race pump started from; without it the
    // result would include the race pump's change.
    fresh(r.sync);
    Service_DispatchNetMessage(kBob, r.fromHost, r.message.data(), static_cast<uint32_t>(r.message.size()));
    const std::string service = Snapshot();
    EXPECT_EQ(race != untouched, r.race);
    EXPECT_EQ(service != untouched, r.service);
    if (r.race && r.service) {
      EXPECT_EQ(service, race) << "the same change";
    }
  }
}

TEST_F(NetPumpTest, ADestroyedPlayerLeavesTheRosterAndANewHostTakesTheHostsPart) {
  std::vector<uint8_t> destroyed(80, 0);
  Put32(destroyed, 0, 5);
  Put32(destroyed, 8, kBob);
  // The id occupies bytes 8 to 11, so 12 bytes are needed. The buffer holds all 80; only the
  // stated size keeps the player in the roster.
  NetGame_HandleSystemMessage(destroyed.data(), 11);  // too short for the player id
  EXPECT_TRUE(Roster_IsActive(5));
  NetGame_HandleSystemMessage(destroyed.data(), static_cast<uint32_t>(destroyed.size()));
  EXPECT_FALSE(Roster_IsActive(5));
  EXPECT_EQ(Roster_GetPlayerName(5), nullptr);
  Dispatch(kBob, 0, Message(7, 1));
  EXPECT_FALSE(Roster_IsReady(5));

  // The flag starts at 0 so that the message is what raises it. Type 257 does not fit in one byte,
  // unlike a game message's type, and its four bytes are the whole message here.
  NetGame_SetIsHost(0);
  std::vector<uint8_t> newHost(4, 0);
  Put32(newHost, 0, 257);
  NetGame_HandleSystemMessage(newHost.data(), 4);
  EXPECT_TRUE(NetGame_IsHost());
  NetGame_SetIsHost(0);
}

}  // namespace
