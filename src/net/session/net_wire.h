// The byte layouts the machines of a session speak: primitive encodings, the bounded
// reader every received packet goes through, the description block, player records and
// the machine table. Pure code over bytes: no sockets, no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The session description shared by the game and the session layer (88 bytes with
// 8-byte pointers). Inside the session the two pointers stay null; the texts are kept apart.
struct SessionDesc {
  uint32_t size;
  uint32_t flags;
  uint8_t instance[16];
  uint8_t application[16];
  uint32_t maxPlayers;  // 0: no limit below the 64-player cap
  uint32_t currentPlayers;
  char* name;
  char* password;
  uint32_t reserved1;
  uint32_t reserved2;
  uint32_t user[4];
};
static_assert(sizeof(void*) != 8 || sizeof(SessionDesc) == 88, "the record the game passes is 88 bytes");

enum NetPacketType : uint8_t {
  kNetPacketJoin = 1,
  kNetPacketRejoin = 2,
  kNetPacketWelcome = 3,
  kNetPacketRefusal = 4,
  kNetPacketMachineTable = 5,
  kNetPacketCreatePlayer = 6,
  kNetPacketDestroyPlayer = 7,
  kNetPacketSetPlayerData = 8,
  kNetPacketDescUpdate = 9,
  kNetPacketAppMessage = 10,
};

inline constexpr uint8_t kNetProtocolVersion = 1;
inline constexpr size_t kNetMaxText = 255;
inline constexpr size_t kNetMaxPlayerName = 63;
inline constexpr size_t kNetMaxBlock = 65536;
inline constexpr size_t kNetMaxMachines = 16;
inline constexpr size_t kNetMaxPlayers = 64;
inline constexpr size_t kNetMaxMessage = 262144;
inline constexpr size_t kNetAppHeader = 9;  // origin machine, from, to
inline constexpr size_t kNetSecretSize = 16;

using NetBytes = std::vector<uint8_t>;

void Net_PutU8(NetBytes& out, uint8_t v);
void Net_PutU16(NetBytes& out, uint16_t v);
void Net_PutU32(NetBytes& out, uint32_t v);
void Net_PutGuid(NetBytes& out, const uint8_t guid[16]);
void Net_PutString(NetBytes& out, std::string_view text);
void Net_PutBlock(NetBytes& out, const uint8_t* data, size_t size);

// Every read takes its bytes only while ok is set and enough are left; otherwise ok is
// cleared for good and the read yields zero or empty.
struct NetReader {
  const uint8_t* cursor;
  size_t left;
  bool ok;
};
NetReader NetReader_Make(const uint8_t* data, size_t size);
uint8_t Net_GetU8(NetReader* r);
uint16_t Net_GetU16(NetReader* r);
uint32_t Net_GetU32(NetReader* r);
void Net_GetGuid(NetReader* r, uint8_t out[16]);
// A length above `maxLength` or above the bytes left fails; a NUL ends the text early.
std::string Net_GetString(NetReader* r, size_t maxLength);
// A length above 65536 or above the bytes left fails.
NetBytes Net_GetBlock(NetReader* r);

// The description block: the fixed 68 bytes, then the name and the password.
void Net_PutSessionDesc(NetBytes& out, const SessionDesc& desc, uint32_t currentPlayers, std::string_view name,
                        std::string_view password);
// Fills `out` (size 88, pointers null) and the two texts; false when the block does not read.
bool Net_ReadSessionDesc(NetReader* r, SessionDesc* out, std::string* name, std::string* password);

struct NetPlayer {
  uint32_t id = 0;
  uint8_t machine = 0;
  std::string shortName;
  std::string longName;
  NetBytes data;
};
void Net_PutPlayer(NetBytes& out, const NetPlayer& player);
// True only for a record that reads whole and whose id belongs to its machine
// (id >> 16 == machine, both non-zero).
bool Net_ReadPlayer(NetReader* r, NetPlayer* out);

struct NetMachineEntry {
  uint8_t id = 0;
  uint32_t address = 0;  // IPv4 as ENet holds it (network order in memory)
  uint16_t port = 0;
  uint8_t verifier[32] = {};  // digest of the machine's rejoin secret (zero for the first host)
};
void Net_PutMachineTable(NetBytes& out, const std::map<uint8_t, NetMachineEntry>& table);
// Reads a whole table into `out` (replacing it); false, with `out` untouched, for more
// than 16 entries, an id of 0 or a short packet.
bool Net_ReadMachineTable(NetReader* r, std::map<uint8_t, NetMachineEntry>* out);

// The text with every control character (below 0x20, and 0x7f) replaced by '?'. Names
// from other machines are read through it, so none can break a log line or reach the
// screen as a control code.
std::string Net_PrintableText(std::string_view text);

// 32 lowercase hex digits, two per byte in memory order.
std::string Net_GuidKey(const uint8_t guid[16]);
// Equal length and bytes, in time that depends on the lengths only.
bool Net_SameSecret(std::string_view a, std::string_view b);

// SHA-256 of a byte string: a machine's rejoin secret is checked against this digest,
// which every member holds, while the secret itself only its machine does.
void Net_Sha256(const uint8_t* data, size_t size, uint8_t out[32]);
