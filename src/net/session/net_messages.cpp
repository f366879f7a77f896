/*
 * Turns queued session messages into the byte layouts the game reads and hands them over one at a
 * time. Net_MessageSize and Net_WriteMessage switch on the same message kind and must agree on the
 * offsets, because Receive checks the game's buffer against the first and then lets the second
 * write without further bounds. Receive and EnumPlayers hold mutex_ while they read state that the
 * session also changes. Pointer fields hold addresses inside the destination buffer, so a copy of
 * a written message still points back into the first buffer.
 */
#include "net/session/net_messages.h"

#include <cstring>

namespace {

// Stores the low byte first whatever the machine's own order: 88 becomes 58 00 00 00 in hex.
void Put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
// A pointer field is 8 bytes whatever the build: the address, or 0.
void PutPointer(uint8_t* at, const void* p) {
  uint64_t v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
  for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t NamesLength(const NetQueuedMessage& m) { return static_cast<uint32_t>(m.text1.size() + m.text2.size()); }
uint32_t DataSize(const NetQueuedMessage& m) { return static_cast<uint32_t>(m.data.size()); }

// The player messages: the fixed part, the two names from `names`, the data from the
// first multiple of 4 after the long name's NUL.
uint32_t PlayerDataOffset(const NetQueuedMessage& m, uint32_t names) { return names + 4 + ((NamesLength(m) + 1) & ~3u); }

void PutNames(const NetQueuedMessage& m, uint8_t* buffer, uint32_t nameRecord, uint32_t names, uint32_t dataField) {
  // Names of 2 and 5 characters take 9 bytes with their NULs; 4 + ((7 + 1) & ~3) gives 12, so with
  // names at 64 the data starts at 76.
  uint32_t dataAt = PlayerDataOffset(m, names);
  uint8_t* shortName = buffer + names;
  uint8_t* longName = shortName + m.text1.size() + 1;
  std::memcpy(shortName, m.text1.data(), m.text1.size());
  shortName[m.text1.size()] = 0;
  std::memcpy(longName, m.text2.data(), m.text2.size());
  longName[m.text2.size()] = 0;
  // Padding between the long name and the data.
  for (uint8_t* p = longName + m.text2.size() + 1; p < buffer + dataAt; ++p) *p = 0;
  PutPointer(buffer + dataField, m.data.empty() ? nullptr : buffer + dataAt);
  Put32(buffer + dataField + 8, DataSize(m));
  Put32(buffer + dataField + 12, 0);
  Put32(buffer + nameRecord, 24);
  Put32(buffer + nameRecord + 4, 0);
  PutPointer(buffer + nameRecord + 8, shortName);
  PutPointer(buffer + nameRecord + 16, longName);
  PutPointer(buffer + nameRecord + 24, nullptr);
  if (!m.data.empty()) std::memcpy(buffer + dataAt, m.data.data(), m.data.size());
}

// The block is 88 bytes long: the four user words end at 72 + 16. Placed at offset 8 it ends at
// 96, where Net_WriteMessage puts the name.
void PutDesc(uint8_t* at, const SessionDesc& d, const char* name, const char* password) {
  Put32(at, 88);
  Put32(at + 4, d.flags);
  std::memcpy(at + 8, d.instance, 16);
  std::memcpy(at + 24, d.application, 16);
  Put32(at + 40, d.maxPlayers);
  Put32(at + 44, d.currentPlayers);
  PutPointer(at + 48, name);
  PutPointer(at + 56, password);
  Put32(at + 64, d.reserved1);
  Put32(at + 68, d.reserved2);
  for (int i = 0; i < 4; ++i) Put32(at + 72 + 4 * i, d.user[i]);
}

}  // namespace

uint32_t Net_MessageSize(const NetQueuedMessage& m) {
  switch (m.kind) {
    case 0:
      return DataSize(m);
    case kNetSysPlayerCreated:
      return PlayerDataOffset(m, 64) + DataSize(m);
    case kNetSysPlayerDestroyed:
      return PlayerDataOffset(m, 80) + DataSize(m);
    case kNetSysPlayerData:
      return 32 + DataSize(m);
    case kNetSysDescChanged:
      // The two strings start at 96 and each needs a NUL: 96 + 2 = 98 before counting characters.
      return 98 + NamesLength(m);
    default:
      return 4;
  }
}

void Net_WriteMessage(const NetQueuedMessage& m, uint32_t playerCount, uint8_t* buffer) {
  switch (m.kind) {
    case 0:
      if (!m.data.empty()) std::memcpy(buffer, m.data.data(), m.data.size());
      return;
    case kNetSysPlayerCreated:
      Put32(buffer, m.kind);
      Put32(buffer + 4, 1);
      Put32(buffer + 8, m.player);
      Put32(buffer + 12, playerCount);
      PutNames(m, buffer, 32, 64, 16);
      return;
    case kNetSysPlayerDestroyed:
      Put32(buffer, m.kind);
      Put32(buffer + 4, 1);
      Put32(buffer + 8, m.player);
      std::memset(buffer + 12, 0, 20);
      PutNames(m, buffer, 48, 80, 32);
      return;
    case kNetSysPlayerData:
      Put32(buffer, m.kind);
      Put32(buffer + 4, 1);
      Put32(buffer + 8, m.player);
      Put32(buffer + 12, 0);
      PutPointer(buffer + 16, m.data.empty() ? nullptr : buffer + 32);
      Put32(buffer + 24, DataSize(m));
      Put32(buffer + 28, 0);
      if (!m.data.empty()) std::memcpy(buffer + 32, m.data.data(), m.data.size());
      return;
    case kNetSysDescChanged: {
      char* name = reinterpret_cast<char*>(buffer + 96);
      char* password = name + m.text1.size() + 1;
      Put32(buffer, m.kind);
      Put32(buffer + 4, 0);
      PutDesc(buffer + 8, m.desc, name, password);
      std::memcpy(name, m.text1.data(), m.text1.size());
      name[m.text1.size()] = 0;
      std::memcpy(password, m.text2.data(), m.text2.size());
      password[m.text2.size()] = 0;
      return;
    }
    default:
      Put32(buffer, m.kind);
      return;
  }
}

// A null or short buffer gets the needed size in *size and kNetErrBufferTooSmall, and the message
// stays at the head, so the game can ask again with more room. The player count written is the one
// at this call, not the one when the message was queued.
NetResult NetSession::Receive(uint32_t* from, uint32_t* to, void* buffer, uint32_t* size) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!size) return kNetErrInvalidArg;
  if (inbound_.empty()) return kNetErrNoMessage;
  const NetQueuedMessage& head = inbound_.front();
  uint32_t need = Net_MessageSize(head);
  if (!buffer || *size < need) {
    *size = need;
    return kNetErrBufferTooSmall;
  }
  Net_WriteMessage(head, static_cast<uint32_t>(players_.size()), static_cast<uint8_t*>(buffer));
  if (from) *from = head.from;
  if (to) *to = head.to;
  *size = need;
  // Takes back the sum QueueMessage added for this message. It must come before pop_front, since
  // head refers to the queue's own element.
  inboundBytes_ -= head.data.size() + head.text1.size() + head.text2.size() + sizeof head;
  inbound_.pop_front();
  return kNetOk;
}

NetResult NetSession::EnumPlayers(std::vector<NetPlayer>* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  // While reconnecting the list is still given. On error `out` keeps its old contents.
  if (state_ == kNetIdle || state_ == kNetJoining) return kNetErrNoSession;
  out->clear();
  for (const auto& [id, p] : players_) out->push_back(p);
  return kNetOk;
}
