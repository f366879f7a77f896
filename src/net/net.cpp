// The game's view of the network session: markers for the interface and the lobby, the
// connection list, the sessions found, the game's copy of the description, the local
// player and the receive buffer. Every call is quiet without an interface.
#include "net/net.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cleanup.h"
#include "core/gameinfo.h"
#include "host/clock.h"
#include "net/session/net_api.h"

// Passes the game's requests to the Net_ calls and keeps the answers in fixed tables and one
// shared description. Enumerations come back through the callbacks here, which copy what they are
// given into rows read by index. Hosting and joining build gsNetSessionDesc afresh, while the
// later setters fetch it from the session, change one field and write it back. The interface
// marker must be set before sessions can be searched for, opened or written to. Closing a session
// leaves that marker set, and shutting down clears it.
NetConnection gaNetConnections[kNetConnections];
SessionDesc gsNetSessionDesc;
SessionDesc gaFoundSessions[kNetFoundSessions];

namespace {

uint32_t gbNetIsHost = 0;
uint32_t gbNetInSession = 0;
bool gbInterface = false;
bool gbLobby = false;
// Only its address is used, as a non-null answer; the value is never read.
const char kMarker = 0;  // what the interface marker points at
// The description holds pointers, not text, so the name and password need storage that outlives
// each call.
char gsNetSessionName[kNetDescTextBytes];
char gsNetSessionPassword[kNetDescTextBytes];
char gaFoundSessionNames[kNetFoundSessions][kNetFoundNameBytes];
uint8_t gnFoundCount = 0;
uint8_t gnConnectionCount = 0;
uint8_t gnChosenConnection = kNetConnections;
uint8_t* gpReceiveBuffer = nullptr;
// The capacity of gpReceiveBuffer, not the length of the last message.
uint32_t gnReceiveSize = 0;

void ClearDesc() {
  // This leaves both text pointers null, so they are aimed at the buffers again below. The text in
  // the buffers is not erased.
  gsNetSessionDesc = SessionDesc{};
  gsNetSessionDesc.size = 88;
  gsNetSessionDesc.name = gsNetSessionName;
  gsNetSessionDesc.password = gsNetSessionPassword;
}

void ClearFound() {
  // All rows are zeroed, not just the used ones, because several getters read past the found count
  // and must answer 0 there.
  std::memset(gaFoundSessions, 0, sizeof gaFoundSessions);
  std::memset(gaFoundSessionNames, 0, sizeof gaFoundSessionNames);
  gnFoundCount = 0;
}

void ClearConnections() {
  for (NetConnection& c : gaNetConnections) {
    std::free(c.data);
    // Each row owns its block. Resetting the row also nulls the pointer, so clearing twice frees
    // nothing twice.
    c = NetConnection{};
  }
  gnConnectionCount = 0;
  gnChosenConnection = kNetConnections;
}

bool ValidFound(int row) { return row >= 0 && row < gnFoundCount; }

// Null reads as empty text, and long text is cut to size - 1 characters with its terminator kept.
// The source must not overlap the target, which snprintf does not allow.
void Copy(char* to, size_t size, const char* text) { std::snprintf(to, size, "%s", text ? text : ""); }

// Keeps the index inside the four user words: 0, 1 and 2 stand for themselves, and any other
// number, negative ones included, means 3.
uint32_t UserIndex(int which) { return which >= 0 && which <= 2 ? static_cast<uint32_t>(which) : 3; }

}  // namespace

// ---- Start and end ----

void NetGame_Init() {
  // Only the markers are dropped here and nothing is closed, so an interface in use has to be
  // released before this runs.
  gbInterface = gbLobby = false;
  ClearDesc();
  gbNetIsHost = gbNetInSession = 0;
  ClearFound();
  NetGame_ClearPlayers(1);
  NetGame_FreeReceiveBuffer();
  ClearConnections();
  // Each call registers the shutdown once more, so this belongs once at start-up.
  Cleanup_Push(NetGame_Shutdown);
}

void NetGame_FreeReceiveBuffer() {
  std::free(gpReceiveBuffer);
  gpReceiveBuffer = nullptr;
  gnReceiveSize = 0;
}

int NetGame_Shutdown() {
  // The player goes first, because NetGame_DestroyLocalPlayer does nothing once the interface
  // marker is down.
  if (gbInterface && gbNetLocalPlayerCreated) NetGame_DestroyLocalPlayer();
  gbLobby = false;
  if (gbInterface) {
    Net_Close();
    gbInterface = false;
  }
  ClearConnections();
  NetGame_FreeReceiveBuffer();
  return 1;
}

int NetGame_CreateInterface() {
  // Only raises the marker that the other calls test; no Net_ call is made yet.
  gbInterface = true;
  return 1;
}
int NetGame_CreateLobby() {
  gbLobby = true;
  return 1;
}
void NetGame_ReleaseInterface() {
  if (!gbInterface) return;
  // This also ends a session still open on the interface. A second release returns above without
  // closing again.
  Net_Close();
  gbInterface = false;
}
void NetGame_ReleaseLobby() { gbLobby = false; }
const void* NetGame_GetInterface() { return gbInterface ? &kMarker : nullptr; }
int NetGame_IsSessionActive() { return gbNetInSession ? 1 : 0; }

// ---- Connections ----

int NetGame_EnumConnections() {
  // Emptied first, so that enumerating again does not list the same connections twice.
  ClearConnections();
  return Net_EnumConnections(NetGame_OnConnectionEnumerated, nullptr) == kNetOk ? 1 : 0;
}

int NetGame_OnConnectionEnumerated(uint32_t index, const char* name, void*) {
  // The first byte is the index plus one and the other fifteen are 0: connection 0 gets 1,
  // connection 1 gets 2.
  uint8_t identifier[16] = {static_cast<uint8_t>(index + 1)};
  NetGame_AddConnection(name, &index, sizeof index, identifier);
  return 1;
}

// Keeps its own copy of everything passed in, so the caller may hand over locals, as the
// enumeration does with its index. A connection beyond the tenth is dropped silently.
void NetGame_AddConnection(const char* name, const void* data, uint32_t size, const uint8_t identifier[16]) {
  if (gnConnectionCount >= kNetConnections) return;
  NetConnection& c = gaNetConnections[gnConnectionCount];
  // The block always holds at least the index word the session reads back.
  const uint32_t bytes = size < sizeof(uint32_t) ? sizeof(uint32_t) : size;
  // Zero-filled, so data shorter than a word still reads back as a defined value.
  c.data = static_cast<uint32_t*>(std::calloc(1, bytes));
  if (!c.data) return;
  if (data && size) std::memcpy(c.data, data, size);
  Copy(c.name, sizeof c.name, name);
  std::memcpy(c.identifier, identifier, 16);
  // Counted last, so a failed allocation leaves the list as it was.
  ++gnConnectionCount;
}

const char* NetGame_GetConnectionName(int index) {
  return index >= 0 && index < gnConnectionCount ? gaNetConnections[index].name : nullptr;
}
int NetGame_GetConnectionCount() { return gnConnectionCount; }

int NetGame_InitConnection(int index) {
  if (index < 0 || index >= gnConnectionCount) return 0;
  // The session layer gets the number it gave when enumerating, read from the block, not the row
  // in this list.
  if (Net_InitConnection(*gaNetConnections[index].data) != kNetOk) return 0;
  gnChosenConnection = static_cast<uint8_t>(index);
  return 1;
}

// ---- Finding sessions ----

namespace {
int Find(char* password, bool withPassword) {
  // Tested before anything is cleared, so a search during a session cannot wipe its description or
  // its host marker.
  if (gbNetInSession) return 0;
  gbNetIsHost = 0;
  ClearFound();
  ClearDesc();
  std::memcpy(gsNetSessionDesc.application, kNetGameApplication, 16);
  // Kept by pointer, not copied: the caller's text must live as long as the description points at
  // it.
  if (withPassword) gsNetSessionDesc.password = password;
  if (!gbInterface) return 0;
  switch (Net_EnumSessions(kNetGameApplication, 1000, NetGame_OnSessionFound, nullptr)) {
    case kNetOk:
      // This says only that the enumeration succeeded; nameless sessions are dropped, so
      // NetGame_GetFoundSessionCount tells how many can be shown.
      return 1;
    case kNetErrUnavailable:
      return -2;
    case kNetErrNotInitialised:
      return -1;
    default:
      return 0;
  }
}
}  // namespace

int NetGame_FindSessions() { return Find(nullptr, false); }
int NetGame_FindSessionsWithPassword(char* password) { return Find(password, true); }

int NetGame_OnSessionFound(const SessionDesc* desc, void*) {
  NetGame_AddFoundSession(desc);
  return 1;
}

void NetGame_AddFoundSession(const SessionDesc* desc) {
  // A session without a name is skipped, and so is any beyond the twentieth.
  if (!desc || !desc->name || desc->name[0] == '\0' || gnFoundCount >= kNetFoundSessions) return;
  const int row = gnFoundCount++;
  gaFoundSessions[row] = *desc;
  Copy(gaFoundSessionNames[row], kNetFoundNameBytes, desc->name);
  // The copied structure still points at the sender's text, so the name is moved to this row's own
  // buffer and the password pointer is dropped.
  gaFoundSessions[row].name = gaFoundSessionNames[row];
  gaFoundSessions[row].password = nullptr;
}

int NetGame_GetFoundSessionCount() { return gnFoundCount; }
const char* NetGame_GetFoundSessionName(int row) { return ValidFound(row) ? gaFoundSessionNames[row] : nullptr; }
int NetGame_GetFoundSessionGuid(int row, uint8_t out[16]) {
  if (!ValidFound(row) || !out) return 0;
  std::memcpy(out, gaFoundSessions[row].instance, 16);
  return 1;
}
// The rows below read any of the 20 rows; outside them they answer 0.
uint32_t NetGame_GetFoundSessionMaxPlayers(int row) {
  return row >= 0 && row < kNetFoundSessions ? gaFoundSessions[row].maxPlayers : 0;
}
uint32_t NetGame_GetPlayerCount(int row) {
  // The game's copy as last read; this does not ask the session for a newer count.
  if (row < 0) return gsNetSessionDesc.currentPlayers;
  return row < kNetFoundSessions ? gaFoundSessions[row].currentPlayers : 0;
}
uint32_t NetGame_GetFoundSessionUser(int row, int which) {
  return row >= 0 && row < kNetFoundSessions ? gaFoundSessions[row].user[UserIndex(which)] : 0;
}
uint32_t NetGame_GetFoundSessionFlags(int row) {
  if (row < 0 || row >= kNetFoundSessions) return 0;
  const uint32_t flags = gaFoundSessions[row].flags;
  // Bits 18 and up move to bit 8 and up, and bit 0 tells of a password: bit 18 set on a session
  // with a password gives 0x101.
  return (flags >> 18) << 8 | ((flags & kNetFlagPassword) ? 1u : 0u);
}

// ---- Hosting and joining ----

int NetGame_HostSession(const char* name, const char* password, uint32_t user0, uint32_t user1, uint32_t user2,
                        uint32_t user3, uint32_t maxPlayers) {
  // Must come before the texts are copied: it aims the description at the buffers that the two
  // copies below fill.
  ClearDesc();
  // Includes 0x20, the bit NetGame_SetJoinable clears to let players in, so a new session starts
  // closed until that is called.
  gsNetSessionDesc.flags = 0x2064;
  std::memcpy(gsNetSessionDesc.application, kNetGameApplication, 16);
  gsNetSessionDesc.maxPlayers = maxPlayers;
  Copy(gsNetSessionName, sizeof gsNetSessionName, name);
  Copy(gsNetSessionPassword, sizeof gsNetSessionPassword, password);
  const uint32_t users[4] = {user0, user1, user2, user3};
  std::memcpy(gsNetSessionDesc.user, users, sizeof users);
  // On failure the host and session markers keep their old values, though the description is
  // already overwritten.
  if (!gbInterface || Net_Open(&gsNetSessionDesc, kNetOpenHost) != kNetOk) return 0;
  gbNetIsHost = 1;
  gbNetInSession = 1;
  return 1;
}

int NetGame_JoinSession(int row, char* password, int* wrongPassword) {
  // Set to 0 up front, so the caller can read it after any failure; it becomes 1 only when the
  // session refused the password.
  if (wrongPassword) *wrongPassword = 0;
  if (!ValidFound(row)) return 0;
  ClearDesc();
  // The instance alone picks the session to join. It is copied from the found row, so the list
  // must not have been refilled since the player chose.
  std::memcpy(gsNetSessionDesc.instance, gaFoundSessions[row].instance, 16);
  gsNetSessionDesc.password = password;
  if (!gbInterface) return 0;
  const NetResult r = Net_Open(&gsNetSessionDesc, kNetOpenJoin);
  if (r != kNetOk) {
    if (r == kNetErrWrongPassword && wrongPassword) *wrongPassword = 1;
    return 0;
  }
  gbNetInSession = 1;
  // Only the instance and password were filled in for joining; this fetches the rest, such as the
  // name and player counts.
  NetGame_ReadSessionDesc();
  return 1;
}

int NetGame_CloseSession() {
  const int closed = gbInterface && Net_Close() == kNetOk ? 1 : 0;
  // Cleared even when the close failed, so the game can search again.
  gbNetInSession = 0;
  return closed;
}

void NetGame_SetJoinable(int allow) {
  // The write below sends the whole description, so it is refreshed first; otherwise old values in
  // the other fields would go back to the session.
  NetGame_ReadSessionDesc();
  if (allow)
    gsNetSessionDesc.flags &= ~0x20u;
  else
    gsNetSessionDesc.flags |= 0x20u;
  if (gbInterface) NetGame_WriteSessionDesc();
}

int NetGame_IsHost() { return gbNetIsHost ? 1 : 0; }
void NetGame_SetIsHost(int host) { gbNetIsHost = host ? 1 : 0; }

// ---- The game's description ----

int NetGame_ReadSessionDesc() {
  if (!gbInterface) return 0;
  SessionDesc scratch{};
  scratch.size = 88;
  if (Net_GetSessionDesc(&scratch) != kNetOk) return 0;
  char* name = gsNetSessionDesc.name;
  char* password = gsNetSessionDesc.password;
  gsNetSessionDesc = scratch;
  gsNetSessionDesc.name = name;
  gsNetSessionDesc.password = password;
  // The name's text goes into the buffer, and shows through the description only while its pointer
  // still aims there. The password's text is not fetched.
  Copy(gsNetSessionName, sizeof gsNetSessionName, scratch.name);
  return 1;
}

int NetGame_WriteSessionDesc() { return gbInterface && Net_SetSessionDesc(&gsNetSessionDesc) == kNetOk ? 1 : 0; }

void NetGame_ApplySessionDesc(const SessionDesc* desc) {
  if (!desc) return;
  gsNetSessionDesc = *desc;
  // The incoming pointers are replaced at once, so the description never depends on the sender's
  // memory; the texts themselves are not taken over.
  gsNetSessionDesc.name = gsNetSessionName;
  gsNetSessionDesc.password = gsNetSessionPassword;
}

const char* NetGame_GetSessionName() { return gsNetSessionDesc.name; }
const char* NetGame_GetSessionPassword() { return gsNetSessionDesc.password; }

void NetGame_SetSessionName(char* text) {
  NetGame_ReadSessionDesc();
  // The description now points at the caller's text, which must stay alive until the pointer is
  // changed or the description cleared.
  gsNetSessionDesc.name = text;
  if (gbInterface) NetGame_WriteSessionDesc();
}

void NetGame_SetSessionPassword(char* text) {
  NetGame_ReadSessionDesc();
  gsNetSessionDesc.password = text;
  if (gbInterface) NetGame_WriteSessionDesc();
}

int NetGame_SetMaxPlayers(uint32_t count) {
  NetGame_ReadSessionDesc();
  // Set after the read, which would otherwise put the old count back. Without an interface the
  // copy still changes, but the answer is 0.
  gsNetSessionDesc.maxPlayers = count;
  return gbInterface ? NetGame_WriteSessionDesc() : 0;
}

void NetGame_SetSessionUser(int which, uint32_t value) {
  NetGame_ReadSessionDesc();
  gsNetSessionDesc.user[UserIndex(which)] = value;
  NetGame_WriteSessionDesc();
}

uint32_t NetGame_GetSessionUser(int which) {
  // Asks the session first, so this is more than a plain read; if that fails, the last known value
  // is returned.
  NetGame_ReadSessionDesc();
  return gsNetSessionDesc.user[UserIndex(which)];
}

// ---- Players ----

int NetGame_CreateLocalPlayer(const char* shortName, const char* longName, const void* data, uint32_t size) {
  if (!gbInterface) return 0;
  NetPlayerName name{24, 0, shortName, longName};
  uint32_t id = 0;
  if (Net_CreatePlayer(&id, &name, data, size) != kNetOk) return 0;
  // Stored only on success, so a failed creation keeps the earlier id. Sending and player data
  // both use it to say who this machine is.
  gnNetLocalPlayerId = id;
  gbNetLocalPlayerCreated = 1;
  return 1;
}

int NetGame_DestroyLocalPlayer() {
  return gbNetLocalPlayerCreated && gbInterface && Net_DestroyPlayer(gnNetLocalPlayerId) == kNetOk ? 1 : 0;
}

int NetGame_SetLocalPlayerData(const void* data, uint32_t size) {
  return gbInterface && Net_SetPlayerData(gnNetLocalPlayerId, data, size) == kNetOk ? 1 : 0;
}

int NetGame_OnPlayerEnumerated(uint32_t id, const NetPlayerName* name, void*) {
  NetGame_AddPlayer(name ? name->shortName : nullptr, name ? name->longName : nullptr, id);
  return 1;
}

int NetGame_RefreshPlayers() {
  // Emptied before the interface is tested, so without one the list ends up empty. The callback
  // then adds the players back one by one.
  NetGame_ClearPlayers(0);
  if (!gbInterface) return 0;
  return Net_EnumPlayers(NetGame_OnPlayerEnumerated, nullptr) == kNetOk ? 1 : 0;
}

int NetGame_IsHostMachinePlayer(uint32_t id) { return gbInterface && Net_IsHostMachinePlayer(id) ? 1 : 0; }

// ---- Messages ----

int NetGame_Send(uint32_t to, int guaranteed, const void* data, uint32_t size) {
  if (!gbInterface) return 0;
  // Only exactly 1 asks for guaranteed delivery; any other value, even another non-zero one, sends
  // without it.
  return Net_Send(gnNetLocalPlayerId, to, guaranteed == 1 ? 1 : 0, data, size) == kNetOk ? 1 : 0;
}

int NetGame_Receive(uint32_t* from, const uint8_t** message, uint32_t* size) {
  // The size goes in as the buffer's capacity and comes back as the message's length, or as the
  // length needed when it does not fit.
  uint32_t sender = 0, to = 0, bytes = gnReceiveSize;
  const NetResult r = Net_Receive(&sender, &to, gpReceiveBuffer, &bytes);
  if (r == kNetOk) {
    if (from) *from = sender;
    if (message) *message = gpReceiveBuffer;
    if (size) *size = bytes;
    return 1;
  }
  if (r == kNetErrBufferTooSmall) {
    // The old contents are not needed, so the buffer is replaced, not resized; pointers handed out
    // earlier end here. With no buffer yet and a 452-byte message, the first call answers 0 and
    // makes room, and the next one delivers it.
    NetGame_FreeReceiveBuffer();
    gpReceiveBuffer = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
    // If the allocation failed the capacity stays 0, as the release above left it, so the next
    // call can try again.
    if (gpReceiveBuffer) gnReceiveSize = bytes;
  }
  return 0;
}

// Leaving the front end: only a network race measures its time limit from here.
void Roster_MarkStageStart() {
  // Outside a network game the earlier stamp stays as it is.
  if (GameInfo_IsNetworkGame()) Roster_MarkStageStart(Host_GetGameClock());
}
