// What the host does with a member's packets and what a client does with the host's,
// driven through the session's own handlers on a session that never opened a socket.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/session/net_session.h"

namespace {

// Builds raw packets byte by byte, injects them into a NetSession whose role was set by hand, and
// checks the machine table, player list and message queue that result. Packets start with a type
// byte; a player id travels low byte first and carries its machine in the upper 16 bits, so
// 0x00020001 is player 1 of machine 2. Each test injects a role before its first packet. Draining
// empties the queue, so a drain after the setup leaves only what the checked step adds.
NetBytes CreatePacket(uint32_t id, uint8_t machine, const std::string& name) {
  NetPlayer p;
  p.id = id;
  p.machine = machine;
  p.shortName = name;
  p.longName = name;
  NetBytes b{kNetPacketCreatePlayer};
  Net_PutPlayer(b, p);
  return b;
}

// The header is 10 bytes: type, origin, from and to. The origin byte and the machine half of the
// sender id are set separately, so a test can make them disagree: origin 2 with sender 0x00030001
// claims a player of machine 3.
NetBytes AppPacket(uint8_t origin, uint32_t from, uint32_t to, size_t payload) {
  NetBytes b{kNetPacketAppMessage};
  Net_PutU8(b, origin);
  Net_PutU32(b, from);
  Net_PutU32(b, to);
  b.insert(b.end(), payload, 0x11);
  return b;
}

std::vector<uint32_t> PlayerIds(NetSession& s) {
  std::vector<uint32_t> ids;
  for (const NetPlayer& p : s.Players()) ids.push_back(p.id);
  return ids;
}

// Takes messages until TakeMessage returns false, so the queue is empty afterwards and a second
// call returns only newer messages.
std::vector<NetQueuedMessage> Drain(NetSession& s) {
  std::vector<NetQueuedMessage> out;
  NetQueuedMessage m;
  while (s.TakeMessage(&m)) out.push_back(m);
  return out;
}

// A host (machine 1) with members 2 and 3, each holding one player.
void HostWithTwoMembers(NetSession& s) {
  // The role comes first: machines 2 and 3 must be in the table before packets arrive in their
  // names. The two creations below each queue a message, which callers drain.
  s.InjectHostRole(1, {1, 2, 3});
  NetBytes a = CreatePacket(0x00020001, 2, "two");
  NetBytes b = CreatePacket(0x00030001, 3, "three");
  s.InjectFromMachine(2, a.data(), a.size(), 0);
  s.InjectFromMachine(3, b.data(), b.size(), 0);
}

TEST(NetSessionPackets, HostDropsAMemberThatSendsWhatItMayNot) {
  NetBytes lyingText = CreatePacket(0x00020002, 2, "x");
  // Index 6 follows the type byte, four id bytes and the machine byte.
  lyingText[6] = 200;  // the short name's length now reaches past the end
  // The limit counts the payload without the 10 header bytes: kNetMaxMessage itself is accepted in
  // the next test, one byte more is not.
  NetBytes tooBig = AppPacket(2, 0x00020001, 0, kNetMaxMessage + 1);
  NetBytes destroyOther{kNetPacketDestroyPlayer, 0x01, 0x00, 0x03, 0x00};
  // After the type come the player id, 0x00030001, and a four-byte data length, here 0. Only the
  // ownership of the player is wrong.
  NetBytes dataOther{kNetPacketSetPlayerData, 0x01, 0x00, 0x03, 0x00, 0, 0, 0, 0};
  struct Case {
    const char* name;
    NetBytes packet;
  } cases[] = {
      {"join", {kNetPacketJoin, 1}},
      {"rejoin", {kNetPacketRejoin, 1}},
      {"welcome", {kNetPacketWelcome}},
      {"refusal", {kNetPacketRefusal, 0, 0, 0, 0}},
      {"machine table", {kNetPacketMachineTable, 0}},
      {"description update", {kNetPacketDescUpdate}},
      {"unknown type 11", {11}},
      {"unknown type 255", {255, 1, 2}},
      {"player of another machine", CreatePacket(0x00030002, 3, "fake")},
      {"player id of another machine under its own byte", CreatePacket(0x00030002, 2, "fake")},
      {"text longer than the bytes left", lyingText},
      {"destroys another machine's player", destroyOther},
      {"sets another machine's player data", dataOther},
      {"message claiming another origin", AppPacket(3, 0x00030001, 0, 4)},
      {"message from another machine's player", AppPacket(2, 0x00030001, 0, 4)},
      {"message to nobody", AppPacket(2, 0x00020001, 0x00050001, 4)},
      {"message above the size limit", tooBig},
      {"message header cut short", NetBytes{kNetPacketAppMessage, 2, 1, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh session for each case, because the expected outcome removes machine 2 and its
    // player.
    NetSession s(NetSettings{});
    HostWithTwoMembers(s);
    Drain(s);
    s.InjectFromMachine(2, c.packet.data(), c.packet.size(), 0);
    NetSessionView v = s.View();
    // Only the sender goes. Machine 3 and its player stay, and no player from a forged creation
    // appears in the list below.
    EXPECT_EQ(v.machines, (std::vector<uint8_t>{1, 3}));
    EXPECT_EQ(PlayerIds(s), (std::vector<uint32_t>{0x00030001}));
    std::vector<NetQueuedMessage> queued = Drain(s);
    // The single message comes from the removal of machine 2's player; the offending packet itself
    // must deliver nothing.
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].kind, kNetSysPlayerDestroyed);
    EXPECT_EQ(queued[0].player, 0x00020001u);
    EXPECT_EQ(queued[0].text1, "two");  // the departed player's names come with it
  }
}

TEST(NetSessionPackets, HostAcceptsWhatAMemberMaySendAndIgnoresAnEmptyPacket) {
  NetSession s(NetSettings{});
  HostWithTwoMembers(s);
  std::vector<NetQueuedMessage> created = Drain(s);
  ASSERT_EQ(created.size(), 2u);
  EXPECT_EQ(created[0].kind, kNetSysPlayerCreated);

  s.InjectFromMachine(2, nullptr, 0, 0);
  // Player 0x00020001, data length 2, then the two data bytes expected below.
  NetBytes data{kNetPacketSetPlayerData, 0x01, 0x00, 0x02, 0x00, 2, 0, 0, 0, 0xab, 0xcd};
  s.InjectFromMachine(2, data.data(), data.size(), 0);
  NetBytes atLimit = AppPacket(2, 0x00020001, 0, kNetMaxMessage);
  s.InjectFromMachine(2, atLimit.data(), atLimit.size(), 1);
  // Sent last, since the two packets before it name this same player.
  NetBytes destroy{kNetPacketDestroyPlayer, 0x01, 0x00, 0x02, 0x00};
  s.InjectFromMachine(2, destroy.data(), destroy.size(), 0);

  // Destroying its last player does not remove a member: machine 2 is still in the table.
  EXPECT_EQ(s.View().machines, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(PlayerIds(s), (std::vector<uint32_t>{0x00030001}));
  std::vector<NetQueuedMessage> queued = Drain(s);
  ASSERT_EQ(queued.size(), 2u);  // the host has no player of its own: the message is only relayed
  EXPECT_EQ(queued[0].kind, kNetSysPlayerData);
  EXPECT_EQ(queued[0].data, (NetBytes{0xab, 0xcd}));
  EXPECT_EQ(queued[1].kind, kNetSysPlayerDestroyed);
}

// A welcome for machine 2 from host 1: description, ids, table, players, the rejoin
// secret and the password check.
NetBytes Welcome(const std::vector<uint8_t>& machineIds, size_t players, bool withSecret = true) {
  SessionDesc d{};
  d.instance[0] = 0x42;
  NetBytes b{kNetPacketWelcome};
  Net_PutSessionDesc(b, d, static_cast<uint32_t>(players), "Stage", "");
  Net_PutU8(b, 1);
  Net_PutU8(b, 2);
  Net_PutU8(b, static_cast<uint8_t>(machineIds.size()));
  for (uint8_t id : machineIds) {
    Net_PutU8(b, id);
    // Each table entry is 39 bytes: the id and 38 more, left zero here.
    b.insert(b.end(), 6 + 32, 0);
  }
  Net_PutU16(b, static_cast<uint16_t>(players));
  for (size_t i = 0; i < players; ++i) {
    NetPlayer p;
    p.machine = 1;
    // Ids start at 1 in machine 1's half: 64 players run from 0x00010001 to 0x00010040.
    p.id = 0x00010000u | static_cast<uint32_t>(i + 1);
    Net_PutPlayer(b, p);
  }
  if (withSecret) {
    b.insert(b.end(), kNetSecretSize, 0x5c);  // this machine's rejoin secret
    b.insert(b.end(), 32, 0x77);              // the password check
  }
  return b;
}

TEST(NetSessionPackets, AWelcomeThatDoesNotReadLeavesTheMachineTable) {
  std::vector<uint8_t> seventeen;
  for (uint8_t i = 1; i <= 17; ++i) seventeen.push_back(i);
  struct Case {
    const char* name;
    NetBytes packet;
  } cases[] = {
      {"65 players", Welcome({1, 2}, 65)},
      {"17 machines", Welcome(seventeen, 1)},
      {"machine id 0", Welcome({0, 1, 2}, 1)},
      {"no secret nor password check", Welcome({1, 2, 4}, 1, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NetSession s(NetSettings{});
    // Machines 7 and 9 serve as a marker: a welcome applied even in part would replace them.
    s.InjectClientRole(kNetJoining, 0, 0, {7, 9});
    s.InjectFromHost(c.packet.data(), c.packet.size());
    NetSessionView v = s.View();
    EXPECT_EQ(v.state, static_cast<uint32_t>(kNetJoining));
    // The case without a secret fails only at the packet's end, after a readable table and player,
    // so nothing may be stored before the whole packet has been read.
    EXPECT_EQ(v.machines, (std::vector<uint8_t>{7, 9}));
    EXPECT_TRUE(s.Players().empty());
  }

  NetSession s(NetSettings{});
  s.InjectClientRole(kNetJoining, 0, 0, {});
  // 64 players is the largest count accepted here; the 65 above is refused.
  NetBytes good = Welcome({1, 2, 4}, 64);
  s.InjectFromHost(good.data(), good.size());
  NetSessionView v = s.View();
  EXPECT_EQ(v.state, static_cast<uint32_t>(kNetJoined));
  EXPECT_EQ(v.ownMachine, 2);
  EXPECT_EQ(v.hostMachine, 1);
  EXPECT_EQ(v.machines, (std::vector<uint8_t>{1, 2, 4}));
  EXPECT_EQ(s.Players().size(), 64u);
  EXPECT_EQ(s.QueuedCount(), 0u);  // a first welcome tells the game nothing by message
}

TEST(NetSessionPackets, ClientLeavesItsOwnPlayersToItself) {
  NetSession s(NetSettings{});
  s.InjectClientRole(kNetJoining, 0, 0, {});
  NetBytes w = Welcome({1, 2}, 1);
  s.InjectFromHost(w.data(), w.size());
  uint32_t mine = 0;
  ASSERT_EQ(s.CreatePlayer(&mine, "me", "Me", nullptr, 0), kNetOk);
  // The welcome made this machine 2, which gives the upper half; the lower half is the first
  // player number.
  EXPECT_EQ(mine, 0x00020001u);

  NetBytes destroyMine{kNetPacketDestroyPlayer, 0x01, 0x00, 0x02, 0x00};
  NetBytes destroyHosts{kNetPacketDestroyPlayer, 0x01, 0x00, 0x01, 0x00};
  NetBytes fromSelf = AppPacket(2, 0x00020001, 0, 3);
  NetBytes fromHost = AppPacket(1, 0x00010001, 0, 3);
  // The host's player is destroyed before its message arrives, yet the message is still expected:
  // its sender need not be in the player list.
  for (const NetBytes* p : {&destroyMine, &fromSelf, &destroyHosts, &fromHost}) s.InjectFromHost(p->data(), p->size());
  EXPECT_EQ(PlayerIds(s), (std::vector<uint32_t>{0x00020001}));
  std::vector<NetQueuedMessage> queued = Drain(s);
  // Nothing was drained earlier, so a count of 2 also shows that creating the local player queued
  // no message.
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[0].kind, kNetSysPlayerDestroyed);
  // The system message is addressed to the local player, while an ordinary message has kind 0.
  EXPECT_EQ(queued[0].to, 0x00020001u);
  EXPECT_EQ(queued[1].kind, 0u);
  EXPECT_EQ(queued[1].from, 0x00010001u);
  EXPECT_EQ(queued[1].data.size(), 3u);
}

// A message from id 0 would reach the game as a system message whose pointer fields are
// whatever the sender wrote; one whose sender id names another machine is forged.
TEST(NetSessionPackets, ClientDropsMessagesFromTheSystemIdOrAnotherMachinesPlayer) {
  NetSession s(NetSettings{});
  s.InjectClientRole(kNetJoining, 0, 0, {});
  NetBytes w = Welcome({1, 2}, 1);
  s.InjectFromHost(w.data(), w.size());
  uint32_t mine = 0;
  ASSERT_EQ(s.CreatePlayer(&mine, "me", "Me", nullptr, 0), kNetOk);
  Drain(s);
  NetBytes fromSystem = AppPacket(1, 0, 0, 40);
  // The origin byte says machine 1, but the sender id belongs to machine 3.
  NetBytes forged = AppPacket(1, 0x00030001, 0, 4);
  NetBytes fromHost = AppPacket(1, 0x00010001, 0, 4);
  for (const NetBytes* p : {&fromSystem, &forged, &fromHost}) s.InjectFromHost(p->data(), p->size());
  std::vector<NetQueuedMessage> queued = Drain(s);
  // The valid message goes last, so its arrival shows that the two dropped ones did not stop the
  // client from receiving.
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].from, 0x00010001u);
}

}  // namespace
