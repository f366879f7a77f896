// The game's side of the session without a connection: the chat ring, the player slots,
// the found-session list and the quiet answers before an interface exists.
#include <string>

#include "netgame_fixture.h"

namespace {

using namespace netgame;

using NetGlueTest = NetGameTest;

TEST_F(NetGlueTest, TheChatRingKeepsTheFiveNewestLines) {
  // No player has the id 0x77. The index of the newest line stays at -1, which means the ring is
  // still empty.
  NetGame_AddChatLine(0x77, "from nobody", 0);
  EXPECT_EQ(gsNetChatLines.newestLine, -1) << "a line from an unknown sender is dropped";
  const char* senders[] = {"ANN", "BOB", "CAT", "ANN", "BOB", "CAT"};
  const uint32_t ids[] = {kAnn, kBob, kCat, kAnn, kBob, kCat};
  for (int i = 0; i < 6; ++i) NetGame_AddChatLine(ids[i], ("line " + std::to_string(i)).c_str(), 0);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(NetGame_GetChatLine(i), std::string(senders[5 - i]) + " > line " + std::to_string(5 - i)) << i;
  EXPECT_EQ(gsNetChatLines.newestLine, 0) << "the sixth line took the oldest row";

  // With the last argument 1 the line counts as this machine's own, so id 0 is accepted and the
  // name comes from player slot 0. The prefix "ZED > " takes 6 of the 255 characters and leaves
  // 249 for the text.
  NetGame_AddChatLine(0, std::string(400, 'w').c_str(), 1);
  EXPECT_EQ(std::string(NetGame_GetChatLine(0)), "ZED > " + std::string(249, 'w')) << "cut to 255 characters";
  EXPECT_EQ(NetGame_GetChatLine(5), nullptr);
  // Sent without a session, the line is still the player's own.
  EXPECT_EQ(NetGame_SendChatLine("hello"), 0);
  EXPECT_STREQ(NetGame_GetChatLine(0), "ZED > hello");
}

TEST_F(NetGlueTest, PlayerSlotsRefuseDuplicatesTheLocalIdAndAnEighthPlayer) {
  EXPECT_EQ(gnNetPlayerCount, 3);
  NetGame_AddPlayer("XXX", "X", kAnn);
  NetGame_AddPlayer("ME", "Me", kLocal);
  EXPECT_EQ(gnNetPlayerCount, 3);
  // Five more ids for four free slots: 0x50001 to 0x80001 bring the count from 3 to 7, and 0x90001
  // is refused.
  for (uint32_t id = 0x50001; id <= 0x90001; id += 0x10000) NetGame_AddPlayer("P", nullptr, id);
  EXPECT_EQ(gnNetPlayerCount, 7);
  int slot = -1;
  EXPECT_FALSE(NetGame_FindPlayerSlot(0x90001, &slot)) << "an eighth remote player";
  // A failed search also writes 0 to the slot, so the return value alone tells whether the player
  // was found.
  EXPECT_EQ(slot, 0);
  ASSERT_TRUE(NetGame_FindPlayerSlot(kBob, &slot));
  EXPECT_STREQ(NetGame_GetPlayerLongName(slot), "BOB");
  NetGame_RemovePlayer(kBob);
  EXPECT_EQ(gnNetPlayerCount, 6);
  EXPECT_EQ(NetGame_GetPlayerShortName(slot), nullptr);
  NetGame_RemovePlayer(kBob);
  EXPECT_EQ(gnNetPlayerCount, 6) << "an unknown id changes nothing";
  // Removing BOB made room, so the id refused above is now taken. Its short name is cut from 150
  // to 99 characters.
  NetGame_AddPlayer(std::string(150, 'n').c_str(), "long", 0x90001);
  ASSERT_TRUE(NetGame_FindPlayerSlot(0x90001, &slot));
  EXPECT_EQ(std::string(NetGame_GetPlayerShortName(slot)).size(), 99u);
}

TEST_F(NetGlueTest, TheFoundListSkipsNamelessSessionsAndHoldsTwenty) {
  NetGame_Init();
  char nameless[] = "";
  SessionDesc desc{};
  desc.size = 88;
  desc.name = nameless;
  NetGame_AddFoundSession(&desc);
  EXPECT_EQ(NetGame_GetFoundSessionCount(), 0);
  std::string name(300, 's');
  // The shift binds tighter than the |, so this is the password flag plus the number 5 placed from
  // bit 18 up. The list hands it back as 0x501, with the 5 from bit 8 up and the password in bit
  // 0.
  desc.flags = kNetFlagPassword | 5u << 18;
  desc.maxPlayers = 6;
  desc.user[3] = 44;
  for (int i = 0; i < 21; ++i) {
    desc.instance[0] = static_cast<uint8_t>(i);
    // The same buffer is rewritten for each session, so the list has to keep its own copy of the
    // name. Entry 19 still reads "T" although the buffer ends with "U", the 21st session, which
    // found no room.
    name[0] = static_cast<char>('A' + i);
    desc.name = name.data();
    NetGame_AddFoundSession(&desc);
  }
  ASSERT_EQ(NetGame_GetFoundSessionCount(), 20);
  EXPECT_EQ(std::string(NetGame_GetFoundSessionName(19)).substr(0, 1), "T");
  EXPECT_EQ(std::string(NetGame_GetFoundSessionName(19)).size(), 259u);
  EXPECT_EQ(NetGame_GetFoundSessionName(20), nullptr);
  uint8_t guid[16] = {};
  // Each session's instance began with its loop number, so byte 7 shows that entry 7 kept its own
  // id.
  EXPECT_TRUE(NetGame_GetFoundSessionGuid(7, guid));
  EXPECT_EQ(guid[0], 7);
  EXPECT_FALSE(NetGame_GetFoundSessionGuid(20, guid));
  EXPECT_EQ(NetGame_GetFoundSessionFlags(3), 0x501u);
  EXPECT_EQ(NetGame_GetFoundSessionMaxPlayers(3), 6u);
  EXPECT_EQ(NetGame_GetFoundSessionUser(3, 9), 44u) << "any user number above 2 reads value 3";
}

TEST_F(NetGlueTest, WithoutAnInterfaceEveryCallIsQuiet) {
  NetGame_Init();
  char text[] = "Gravel";
  // The calls run here, in the order of the rows, while the table is being filled. The loop below
  // only compares their results.
  struct Case {
    const char* name;
    int got;
  } cases[] = {
      {"find", NetGame_FindSessions()},
      {"host", NetGame_HostSession("Stage", "", 0, 0, 0, 0, 4)},
      {"join", NetGame_JoinSession(0, text, nullptr)},
      {"send", NetGame_Send(0, 1, text, 6)},
      {"create player", NetGame_CreateLocalPlayer("ZED", "ZED", nullptr, 0)},
      {"destroy player", NetGame_DestroyLocalPlayer()},
      {"player data", NetGame_SetLocalPlayerData(text, 6)},
      {"read description", NetGame_ReadSessionDesc()},
      {"max players", NetGame_SetMaxPlayers(5)},
      {"close", NetGame_CloseSession()},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, 0) << c.name;
  EXPECT_EQ(NetGame_GetInterface(), nullptr);
  EXPECT_FALSE(NetGame_IsSessionActive());
  EXPECT_FALSE(NetGame_IsHost());
  NetGame_SetSessionName(text);
  EXPECT_STREQ(NetGame_GetSessionName(), "Gravel") << "only the game's own copy changes";
  // The call returned 0 because there was no session to change, but the 5 was still stored in the
  // game's own description.
  EXPECT_EQ(gsNetSessionDesc.maxPlayers, 5u);
}

}  // namespace
