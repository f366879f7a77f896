// The lobby on the sample folder, driven by keys: the chat line, the car, gearbox and
// ready choices as published, the host's start rule; the results table and the way back
// from a time-limited race.
#include <SDL3/SDL_scancode.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/leaderboard.h"
#include "core/session.h"
#include "core/weather.h"
#include "frontend/frontend.h"
#include "net/net.h"
#include "setup_fixture.h"

namespace {

using namespace setuptest;

constexpr uint32_t kLocalId = 0x30001, kAnnId = 0x40001;

// The import hooks are lambdas without captures, so what they record has to live at namespace
// scope. SetUp empties it for each test.
std::vector<std::vector<uint8_t>> gSent;
std::vector<std::string> gChat, gShown;
std::vector<uint32_t> gPublished;  // the flags word of each publication
// For gnJoinable, -1 means the hook was never called, which keeps that case apart from a call with
// 0 that closes the session.
int gnHost = 0, gnJoinable = -1, gnLeft = 0;

// Reads a little-endian word. The top byte is widened to unsigned before the shift, since a value
// of 0x80 or more would not fit a signed int once moved up 24 bits.
uint32_t At32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

class NetLobbyTest : public PlayerSetupTest {
 protected:
  void SetUp() override {
    PlayerSetupTest::SetUp();
    gSent.clear();
    gChat.clear();
    gShown.clear();
    gPublished.clear();
    gnHost = 0;
    gnJoinable = -1;
    gnLeft = 0;
  }
  // The lobby's own globals are put back first and the base fixture is taken down last, the
  // reverse of SetUp.
  void TearDown() override {
    gnNetLocalPlayerId = 0;
    gbNetLocalReady = 0;
    Roster_Reset();
    PlayerSetupTest::TearDown();
  }
  // Opens the lobby for mode 10 as host or joiner, with no other player in the roster. The hooks
  // are installed before Open, so whatever the screen sends or publishes while opening is already
  // recorded.
  void EnterLobby(int host) {
    EnterFrontEnd(10);
    GameInfo_SetNetworkGame(1);
    PlayerSlot_AssignProfile(0, -1);
    Profile_ResetForSlot(0);
    PlayerSlot_SetCar(0, 8);
    gnHost = host;
    gnNetLocalPlayerId = kLocalId;
    Roster_Reset();
    FrontEndImports& f = gsFrontEndImports;
    f.netIsHost = [] { return gnHost; };
    // The bytes are copied because the pointer is only good for the length of the call. Returning
    // 1 reports the send as done.
    f.netSend = [](uint32_t, int, const void* data, uint32_t size) {
      const auto* b = static_cast<const uint8_t*>(data);
      gSent.emplace_back(b, b + size);
      return 1;
    };
    f.netSendChatLine = [](const char* text) { gChat.emplace_back(text); };
    f.netAddChatLine = [](uint32_t, const char* text, int) { gShown.emplace_back(text); };
    // The published block has the id in bytes 0 to 3 and the flags in bytes 4 to 7; only the flags
    // are kept.
    f.netPublishPlayerData = [](const void* d) { gPublished.push_back(At32(static_cast<const uint8_t*>(d) + 4)); };
    f.netSetJoinable = [](int j) { gnJoinable = j; };
    f.netLeaveSession = [] { ++gnLeft; };
    Open("NetLobbyMenu");
  }
  // Queues the whole text first and then steps once per character. The cast keeps characters above
  // 127 from turning negative where char is signed.
  void Type(const char* text) {
    for (const char* c = text; *c; ++c) Input_PushChar(static_cast<unsigned char>(*c));
    for (const char* c = text; *c; ++c) Step();  // one character a step
  }
  // Stores a player's data as if it had come over the network: id in bytes 0 to 3, flags in bytes
  // 4 to 7, both little-endian. Id 0x40001 becomes 01 00 04 00. A second call with the same id
  // replaces that player's flags, which is how a test makes a player ready.
  static void Join(uint32_t id, uint32_t flags) {
    uint8_t d[16] = {};
    for (int i = 0; i < 4; ++i) d[i] = static_cast<uint8_t>(id >> (8 * i)), d[4 + i] = static_cast<uint8_t>(flags >> (8 * i));
    Roster_StorePlayerData(id, d, 16, 1);
  }
  MenuItem* Item(int16_t id) { return Menu_FindItem(Named("NetLobbyMenu"), id); }
};

TEST_F(NetLobbyTest, ChatLineTakesAllowedCharactersAndSendsOnReturn) {
  EnterLobby(0);
  ASSERT_TRUE(NetLobby_IsChatTyping());
  // The menu keys are the chat's: escape or return do not leave the lobby.
  Key(SDL_SCANCODE_ESCAPE);
  Key(SDL_SCANCODE_RETURN);
  Step();
  EXPECT_EQ(Shown(), "NetLobbyMenu");
  EXPECT_EQ(gnLeft, 0);
  // Drops any characters the two key presses left in the queue, so the text typed next is all the
  // chat line receives.
  Input_ClearCharQueue();
  Menu_SetCursor(Current(), 0);
  Step();
  Type("hi #there@");  // '#' and '@' are not chat characters
  EXPECT_STREQ(NetLobby_GetChatText(), "hi there");
  // Editing keys reach the chat line as character codes in the same queue as the text: 8 is
  // backspace, 13 return and 27 escape.
  Input_PushChar(8);
  Step();
  EXPECT_STREQ(NetLobby_GetChatText(), "hi ther");
  Input_PushChar(13);
  Step();
  ASSERT_EQ(gChat.size(), 1u);
  EXPECT_EQ(gChat[0], "hi ther");
  EXPECT_STREQ(NetLobby_GetChatText(), "");
  // Return on an empty line sends nothing.
  Input_PushChar(13);
  Step();
  EXPECT_EQ(gChat.size(), 1u);
  // Escape leaves the line and puts the cursor on the car.
  Input_PushChar(27);
  Step();
  EXPECT_FALSE(NetLobby_IsChatTyping());
  EXPECT_EQ(Current()->items[Current()->cursor].itemId, 1);
  // Back on the chat line the typed keys are the chat's again.
  Key(SDL_SCANCODE_UP);
  EXPECT_TRUE(NetLobby_IsChatTyping());
}

TEST_F(NetLobbyTest, ChatLineStopsAtThePanelsWidthAndRemoteLinesFollowTheSameRule) {
  EnterLobby(0);
  // 300 characters are more than the 256 bound checked below, so it must be the panel's width that
  // stops the line, not the end of the input.
  const std::string many(300, 'w');
  Type(many.c_str());
  const size_t typed = std::strlen(NetLobby_GetChatText());
  EXPECT_GT(typed, 0u);
  EXPECT_LT(typed, 256u);
  EXPECT_LT(Font_MeasureLine(1, NetLobby_GetChatText()), 330);

  // A remote line: disallowed characters dropped, the same length as a typed one at most.
  std::vector<uint8_t> m(kNetChatMessageSize, 0);
  // Five leading characters and 300 more make 305, of which the first 255 are copied in after the
  // type byte.
  const std::string remote = "ok\x01\x7f#" + many;
  std::memcpy(m.data() + 1, remote.data(), 255);
  // Returns the message's own type, here 0 for chat, so the line gets through without the roster's
  // checks on the sender.
  gsFrontEndImports.netDispatchMessage = [](uint32_t, const uint8_t* msg, uint32_t) { return static_cast<int>(msg[0]); };
  FrontEnd_HandleNetMessage(kAnnId, m.data(), static_cast<uint32_t>(m.size()));
  ASSERT_EQ(gShown.size(), 1u);
  EXPECT_EQ(gShown[0].substr(0, 3), "okw");
  // Only the letters o, k and w may be left, which shows that both control characters and the '#'
  // were dropped.
  EXPECT_EQ(gShown[0].find_first_not_of("okw"), std::string::npos);
  EXPECT_LT(Font_MeasureLine(1, gShown[0].c_str()), 330);
  // One more 'w' would reach 330, so the line was cut at the last character that fits and not
  // sooner.
  EXPECT_GE(Font_MeasureLine(1, (gShown[0] + "w").c_str()), 330);
}

TEST_F(NetLobbyTest, JoinerPublishesEachChangeOnce) {
  EnterLobby(0);
  Step();
  // Forgets whatever was published while opening, so the counts below are of changes alone.
  gPublished.clear();
  Item(3)->optionIndex = 0;  // ready
  Step();
  // Nothing changed since the last step, so this one must not publish again.
  Step();
  ASSERT_EQ(gPublished.size(), 1u);
  EXPECT_EQ(gPublished[0] & kPlayerDataLobbyReady, kPlayerDataLobbyReady);
  EXPECT_EQ(gbNetLocalReady, 1);
  Item(3)->optionIndex = 1;
  Step();
  ASSERT_EQ(gPublished.size(), 2u);
  EXPECT_EQ(gPublished[1] & kPlayerDataLobbyReady, 0u);
  // The gearbox goes into the profile and out with the data.
  const int gearbox = 1 - Item(2)->optionIndex;
  // The index is flipped from whatever the profile held, so the step is sure to see a change.
  // Index 1 sets the kPlayerDataAutomatic bit and 0 clears it.
  Item(2)->optionIndex = static_cast<uint8_t>(gearbox);
  Step();
  ASSERT_EQ(gPublished.size(), 3u);
  EXPECT_EQ(gPublished[2] & kPlayerDataAutomatic, gearbox ? kPlayerDataAutomatic : 0u);
  EXPECT_EQ(PlayerSlot_GetGearbox(0), gearbox);
  // A joiner's confirm on the ready item starts nothing.
  NetLobbyMenu_OnStart(Current(), Item(3));
  EXPECT_TRUE(gSent.empty());
  // Backing out leaves the session.
  Current()->leave(Current(), 1);
  EXPECT_EQ(gnLeft, 1);
}

TEST_F(NetLobbyTest, HostStartsOnceEveryOtherPlayerIsReady) {
  EnterLobby(1);
  Step();
  EXPECT_TRUE(Item(3)->flags & kMenuItemSelectable);  // alone: at once
  Join(kAnnId, 3 | kPlayerDataValid);
  Step();
  EXPECT_FALSE(Item(3)->flags & kMenuItemSelectable);
  // The handler is called directly, past the item's cleared flag, to show that it checks the other
  // players itself. Nothing may be sent, and gnJoinable keeps its -1.
  NetLobbyMenu_OnStart(Current(), Item(3));
  EXPECT_TRUE(gSent.empty());
  EXPECT_EQ(gnJoinable, -1);

  // The same id again, now with the ready bit, so the one player who held up the start no longer
  // does.
  Join(kAnnId, 3 | kPlayerDataValid | kPlayerDataLobbyReady);
  Step();
  EXPECT_TRUE(Item(3)->flags & kMenuItemSelectable);
  NetLobbyMenu_OnStart(Current(), Item(3));
  ASSERT_EQ(gSent.size(), 1u);
  EXPECT_EQ(gSent[0].size(), kNetSetupMessageBytes);
  EXPECT_EQ(gSent[0][0], kNetSetupStart);
  EXPECT_EQ(gSent[0][4], 10);
  // Starting also closes the session to new joiners.
  EXPECT_EQ(gnJoinable, 0);
  EXPECT_EQ(Menu_GetPending(), FrontEnd_GetStartRaceMenu());
  // The start carries the host's own settings.
  NetSetupMessage sent, own;
  ASSERT_EQ(NetSetup_Read(gSent[0].data(), kNetSetupMessageBytes, &sent), 1);
  // Captured with the start type because the type byte is compared too. The written bytes are
  // compared rather than the structs, whose padding could differ.
  NetSetup_Capture(&own, kNetSetupStart);
  uint8_t a[kNetSetupMessageBytes], b[kNetSetupMessageBytes];
  NetSetup_Write(sent, a);
  NetSetup_Write(own, b);
  EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
}

TEST_F(NetLobbyTest, ResultsComeFirstAfterATimedRaceAndListTiesAsBest) {
  EnterFrontEnd(10);
  GameInfo_SetNetworkGame(1);
  gnNetLocalPlayerId = kLocalId;
  Roster_Reset();
  Join(kAnnId, 3 | kPlayerDataValid);
  NetGame_AddPlayer("ANN", "ANN", kAnnId);
  Roster_ReceiveStageTime(kAnnId, 12345, 12345);
  // The local player gets the same time as Ann, so both lines of the list must count as best.
  Roster_UpdateLocalBest(12345);
  Roster_BuildLobbyList();
  ASSERT_EQ(Roster_GetLobbyCount(), 2);
  EXPECT_EQ(NetResults_IsBest(0), 1);
  EXPECT_EQ(NetResults_IsBest(1), 1);
  char text[32];
  // Times are in hundredths of a second: 12345 is 123.45 seconds, or 2 minutes and 3.45 seconds.
  // 599999 is 5999.99 seconds, the last value that fits two digits of minutes.
  NetResults_FormatTime(12345, text, sizeof text);
  EXPECT_STREQ(text, "02:03.45");
  NetResults_FormatTime(599999, text, sizeof text);
  EXPECT_STREQ(text, "99:59.99");

  // Both hooks are in place before the menus are built, so the first screen shown can depend on
  // them.
  gsFrontEndImports.networkResultsFirst = [] { return 1; };
  gsFrontEndImports.netIsHost = [] { return 1; };
  FrontEnd_BuildMenus(0, 0);
  Step();
  EXPECT_EQ(Shown(), "NetResultsMenu");
  // The lobby's parent follows the game mode, so backing out of it leads to mode 10's set-up
  // screen.
  EXPECT_EQ(Named("NetLobbyMenu")->parent, Named("NetMode10SetupMenu"));
  Key(SDL_SCANCODE_RETURN);
  Step();
  EXPECT_EQ(Shown(), "NetLobbyMenu");
  // The fixture's own TearDown resets the roster but not this list, so Ann is removed here.
  NetGame_ClearPlayers(1);
}

}  // namespace

namespace {

TEST_F(NetLobbyTest, RallySetupTogglesStagesAndStartsOnlyWithOneIncluded) {
  EnterFrontEnd(8);
  GameInfo_SetNetworkGame(1);
  // This test does not go through EnterLobby, so it installs the two hooks it needs itself.
  gsFrontEndImports.netIsHost = [] { return 1; };
  gsFrontEndImports.netSend = [](uint32_t, int, const void* data, uint32_t size) {
    const auto* b = static_cast<const uint8_t*>(data);
    gSent.emplace_back(b, b + size);
    return 1;
  };
  GameInfo_SetLastSelection(0, 0);
  // Stages 0 to 3 are open and 4 to 10 are locked with the value 2, so the screen offers four.
  for (int s = 0; s < 11; ++s) GameInfo_SetStageUnlock(0, s, s < 4 ? 0 : 2);
  Open("NetMode8SetupMenu");
  MenuItem* stages = Menu_FindItem(Current(), 0);
  ASSERT_NE(stages, nullptr);
  EXPECT_EQ(stages->optionCount, 4);

  Menu_SelectItemById(Current(), 2);
  Key(SDL_SCANCODE_RETURN);
  EXPECT_EQ(Shown(), "NetMode8SetupMenu");  // nothing included: it stays
  // The confirm still sends the settings as an update even though the screen stays, so the lobby
  // confirm later brings the count to two.
  ASSERT_EQ(gSent.size(), 1u);
  EXPECT_EQ(gSent[0][0], kNetSetupUpdate);

  Menu_SelectItemById(Current(), 0);
  // Two steps to the right go from index 0 to index 2, the third stage.
  Key(SDL_SCANCODE_RIGHT);
  Key(SDL_SCANCODE_RIGHT);
  Key(SDL_SCANCODE_RETURN);  // includes the third stage
  // Bit 0 of a stage's unlock value marks it as included; the stages passed over on the way must
  // not gain it.
  EXPECT_EQ(GameInfo_GetStageUnlock(0, 2) & 1, 1);
  EXPECT_EQ(GameInfo_GetStageUnlock(0, 0) & 1, 0);
  Menu_SelectItemById(Current(), 2);
  Key(SDL_SCANCODE_RETURN);
  Step();
  EXPECT_EQ(Shown(), "NetLobbyMenu");
  EXPECT_EQ(Named("NetLobbyMenu")->parent, Named("NetMode8SetupMenu"));
  ASSERT_EQ(gSent.size(), 2u);
  // Receivers start at the first included stage.
  NetSetupMessage m;
  ASSERT_EQ(NetSetup_Read(gSent[1].data(), kNetSetupMessageBytes, &m), 1);
  // The low byte of the game word is the mode.
  EXPECT_EQ(m.gameWord & 0xFF, 8u);
}

TEST_F(NetLobbyTest, SingleStageSetupFixesTheChosenWeather) {
  EnterFrontEnd(9);
  GameInfo_SetNetworkGame(1);
  gsFrontEndImports.netIsHost = [] { return 1; };
  gsFrontEndImports.netSend = [](uint32_t, int, const void* data, uint32_t size) {
    const auto* b = static_cast<const uint8_t*>(data);
    gSent.emplace_back(b, b + size);
    return 1;
  };
  uint32_t* p = GameInfo_GetChampProgress();
  p[0] = 0x00154;  // rally 0 on the easy difficulty: four stages
  p[1] = 1;        // rally 1's super-special stage is open
  // The last selection is rally 1, stage 0, and the screen opens on it, hence index 1 below.
  GameInfo_SetLastSelection(1, 0);
  Open("NetMode9SetupMenu");
  EXPECT_EQ(Menu_FindItem(Current(), 0)->optionCount, 4);
  EXPECT_EQ(Menu_FindItem(Current(), 0)->optionIndex, 1);
  MenuItem* stage = Menu_FindItem(Current(), 1);
  MenuItem* weather = Menu_FindItem(Current(), 2);
  ASSERT_EQ(stage->optionCount, 2);  // its first stage and "SS"
  EXPECT_STREQ(NetSetup_GetStageLabel(1), "SS");
  EXPECT_TRUE(weather->flags & kMenuItemSelectable);
  ASSERT_GE(weather->optionCount, 2);
  weather->optionIndex = 1;
  Step();
  // Option 1 matches the first entry of the kind list, so option 0 is not itself an entry. The
  // kind is read before the start, to compare with what the session ends up fixing.
  const int chosen = Session_GetWeatherKindList()[0];
  Menu_SelectItemById(Current(), 3);
  Key(SDL_SCANCODE_RETURN);
  Step();
  EXPECT_EQ(Shown(), "NetLobbyMenu");
  EXPECT_EQ(Session_GetRally(), 1);
  EXPECT_EQ(Session_GetStage(), 0);
  EXPECT_TRUE(Session_IsWeatherFixed());
  EXPECT_EQ(Session_GetFixedWeatherKind(), chosen);

  // The super-special stage: no weather to choose, kind 0.
  Open("NetMode9SetupMenu");
  // Index 1 is a position in this rally's short list and not a stage number: "SS" becomes stage 10
  // in the session.
  Menu_FindItem(Current(), 1)->optionIndex = 1;
  Step();
  EXPECT_FALSE(Menu_FindItem(Current(), 2)->flags & kMenuItemSelectable);
  Menu_SelectItemById(Current(), 3);
  Key(SDL_SCANCODE_RETURN);
  EXPECT_EQ(Session_GetStage(), 10);
  EXPECT_EQ(Session_GetFixedWeatherKind(), 0);
  ASSERT_EQ(gSent.size(), 2u);
  // The stage takes bits 12 to 15 of the game word, the upper half of byte 5. Mode 9, rally 1 and
  // stage 10 make 0xA109, so byte 5 is 0xA1 and the shift gives 10.
  EXPECT_EQ((gSent[1][5] >> 4) & 15, 10);  // the word's stage
}

}  // namespace

namespace {

TEST_F(NetLobbyTest, LeaderboardTablesAreCreatedUpToThirtyTwoAndDeleted) {
  EnterFrontEnd(8);
  // The tables are global, so they are cleared before the screen opens; with none there, only
  // creating is allowed.
  Leaderboard_Reset();
  PlayerSlot_AssignProfile(0, -1);
  Profile_ResetForSlot(0);
  PlayerSlot_SetName(0, "ZED");
  Open("NetLeaderboardMenu");
  Menu* board = Current();
  MenuItem* table = Menu_FindItem(board, 0);
  MenuItem* create = Menu_FindItem(board, 1);
  MenuItem* remove = Menu_FindItem(board, 2);
  EXPECT_FALSE(table->flags & kMenuItemSelectable);
  EXPECT_FALSE(remove->flags & kMenuItemSelectable);
  EXPECT_TRUE(create->flags & kMenuItemSelectable);
  Menu_SelectItemById(board, 1);
  Key(SDL_SCANCODE_RETURN);
  ASSERT_EQ(Leaderboard_GetCount(), 1);
  // Creating a table also selects it and enters the player's name in its first line.
  EXPECT_EQ(Leaderboard_GetSelected(), 0);
  EXPECT_STREQ(Leaderboard_GetTable(0)->entries[0].name, "ZED");
  Step();
  EXPECT_TRUE(table->flags & kMenuItemSelectable);
  EXPECT_TRUE(remove->flags & kMenuItemSelectable);
  while (Leaderboard_GetCount() < kLeaderboardTableCount) Leaderboard_Create();
  // The item flags follow the table count on a step, so one is needed before checking that a full
  // set blocks creating.
  Step();
  EXPECT_FALSE(create->flags & kMenuItemSelectable);
  Menu_SelectItemById(board, 0);
  // Left from the first option wraps round to the end, index 31 of 32 tables.
  Key(SDL_SCANCODE_LEFT);  // onto the last table
  EXPECT_EQ(table->optionIndex, kLeaderboardTableCount - 1);
  Menu_SelectItemById(board, 2);
  Key(SDL_SCANCODE_RETURN);
  EXPECT_EQ(Leaderboard_GetCount(), kLeaderboardTableCount - 1);
  Step();
  // With 31 tables left the highest index is 30, so the old index 31 has to be pulled back by the
  // step.
  EXPECT_EQ(table->optionIndex, kLeaderboardTableCount - 2);  // clamped to the last table
  EXPECT_TRUE(create->flags & kMenuItemSelectable);
  Menu_SelectItemById(board, 0);
  Key(SDL_SCANCODE_RETURN);  // this table is the session's; back to the parent
  EXPECT_EQ(Leaderboard_GetSelected(), kLeaderboardTableCount - 2);
  Step();
  EXPECT_EQ(Shown(), "NetHostMenu");
  Open("MainMenu");  // the host screen on show would keep a new host's session closed
  Leaderboard_Reset();
}

}  // namespace
