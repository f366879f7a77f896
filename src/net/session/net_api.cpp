/*
 * Forwards flat calls to a single NetSession and, while there is none, answers each with a fixed
 * result code. Net_InitConnection has to come first, since it alone creates the object. The
 * enumerations fetch their results from the session into local vectors and run the callbacks over
 * those. The session's own description methods near the end work under its mutex, and a change
 * made by the host is broadcast to the members.
 */
#include "net/session/net_api.h"

#include <cstdlib>
#include <cstring>

#include "host/log.h"
#include "host/settings.h"
#include "net/session/net_peers.h"

NetSession* gpNetSession = nullptr;

namespace {

// What Net_GetSessionDesc's pointers point at.
std::string gsDescName;
std::string gsDescPassword;

// Setting bit 0x20 makes upper and lower case letters equal. The last comparison is true only if
// both words ended together, so "of" does not match "off".
bool SameWord(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if ((*a | 0x20) != (*b | 0x20)) return false;
  return *a == *b;
}

}  // namespace

NetSettings Net_SettingsFromConfig() {
  NetSettings s;
  int32_t port = Config_GetInt("net.port", 28620);
  // Checked before narrowing: 70000 would otherwise become port 4464.
  s.port = port >= 1 && port <= 65535 ? static_cast<uint16_t>(port) : 28620;
  s.peers = Net_SplitPeers(Config_GetString("net.peers", ""));
  s.broadcast = Config_GetInt("net.broadcast", 1) != 0;
  const char* overlay = Config_GetString("net.tailscale", "auto");
  // Any other value, "auto" included, installs the lister. It is only stored here; the resolver's
  // worker thread calls it later, and null makes it skip that step.
  s.peerList = SameWord(overlay, "0") || SameWord(overlay, "off") ? nullptr : &Net_ListTailscalePeers;
  s.peerTimeoutMs = 10000;
  s.joinTimeoutMs = 5000;
  s.log = &Log_Print;
  return s;
}

NetResult Net_EnumConnections(NetConnectionCallback callback, void* context) {
  if (callback) callback(0, kNetConnectionName, context);
  return kNetOk;
}

NetResult Net_InitConnection(uint32_t index) {
  if (index != 0) return kNetErrInvalidArg;
  if (!gpNetSession) {
    // Settings are read only when the object is made. If Start fails the object stays, so another
    // call tries Start again with the same settings and registers no second exit handler.
    gpNetSession = new NetSession(Net_SettingsFromConfig());
    std::atexit(&Net_Shutdown);
  }
  return gpNetSession->Start();
}

NetResult Net_EnumSessions(const uint8_t* application, uint32_t, NetSessionCallback callback, void* context) {
  if (!gpNetSession) return kNetErrNotInitialised;
  std::vector<NetFoundView> found;
  // Returns what the search has found up to now, so a first call may well yield nothing. Calls
  // must repeat within the three-second search window to keep queries going, and a null callback
  // still renews it.
  NetResult r = gpNetSession->EnumSessions(application, &found);
  if (r != kNetOk || !callback) return r;
  for (NetFoundView& f : found) {
    // The session leaves both pointers null; the name is attached here, once the vector no longer
    // changes, and is valid only during the callback. A password shows only as a flag.
    f.desc.name = f.name.data();
    f.desc.password = nullptr;
    if (!callback(&f.desc, context)) break;
  }
  return kNetOk;
}

NetResult Net_Open(const SessionDesc* desc, uint32_t flags) {
  return gpNetSession ? gpNetSession->Open(desc, flags) : kNetErrNotInitialised;
}

// With no session there is nothing to close, so this counts as success.
NetResult Net_Close() { return gpNetSession ? gpNetSession->Close() : kNetOk; }

NetResult Net_GetSessionDesc(SessionDesc* out) {
  if (!gpNetSession) return kNetErrNoSession;
  std::string name, password;
  NetResult r = gpNetSession->GetSessionDesc(out, &name, &password);
  if (r != kNetOk) return r;
  // Filled only after success, so a failed call leaves earlier pointers valid. The pointers are
  // taken after the move, since moving a short string can change where its text lives.
  gsDescName = std::move(name);
  gsDescPassword = std::move(password);
  out->name = gsDescName.data();
  out->password = gsDescPassword.data();
  return kNetOk;
}

NetResult Net_SetSessionDesc(const SessionDesc* desc) {
  return gpNetSession ? gpNetSession->SetSessionDesc(desc) : kNetErrNoSession;
}

NetResult Net_CreatePlayer(uint32_t* outId, const NetPlayerName* name, const void* data, uint32_t size) {
  if (!gpNetSession) return kNetErrNoSession;
  return gpNetSession->CreatePlayer(outId, name ? name->shortName : nullptr, name ? name->longName : nullptr, data,
                                    size);
}

NetResult Net_DestroyPlayer(uint32_t id) { return gpNetSession ? gpNetSession->DestroyPlayer(id) : kNetErrInvalidPlayer; }

NetResult Net_EnumPlayers(NetPlayerCallback callback, void* context) {
  if (!gpNetSession) return kNetErrNoSession;
  std::vector<NetPlayer> players;
  NetResult r = gpNetSession->EnumPlayers(&players);
  if (r != kNetOk || !callback) return r;
  // The mutex is no longer held: the callback may call back into the session.
  for (const NetPlayer& p : players) {
    // The names point into the local copy of the players, so a callback that wants to keep them
    // must copy the text.
    NetPlayerName name{24, 0, p.shortName.c_str(), p.longName.c_str()};
    if (!callback(p.id, &name, context)) break;
  }
  return kNetOk;
}

NetResult Net_SetPlayerData(uint32_t id, const void* data, uint32_t size) {
  return gpNetSession ? gpNetSession->SetPlayerData(id, data, size) : kNetErrNoSession;
}

NetResult Net_Send(uint32_t from, uint32_t to, uint32_t flags, const void* data, uint32_t size) {
  return gpNetSession ? gpNetSession->Send(from, to, flags, data, size) : kNetErrNoSession;
}

NetResult Net_Receive(uint32_t* from, uint32_t* to, void* buffer, uint32_t* size) {
  // Without a session this looks like an empty queue.
  return gpNetSession ? gpNetSession->Receive(from, to, buffer, size) : kNetErrNoMessage;
}

void Net_Shutdown() {
  delete gpNetSession;
  // Cleared so that the exit handler does nothing after an earlier explicit call, and later calls
  // see no session.
  gpNetSession = nullptr;
}

// ---- the session description ----

NetResult NetSession::GetSessionDesc(SessionDesc* out, std::string* name, std::string* password) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!out) return kNetErrInvalidArg;
  if (state_ == kNetIdle || state_ == kNetJoining) return kNetErrNoSession;
  *out = desc_;
  out->size = 88;
  // The count is taken from the player table at each call, not from the stored description.
  out->currentPlayers = static_cast<uint32_t>(players_.size());
  // The stored description's pointers are not handed out; the text leaves as string copies that
  // remain good after the lock is released.
  out->name = out->password = nullptr;
  *name = name_;
  *password = password_;
  return kNetOk;
}

NetResult NetSession::SetSessionDesc(const SessionDesc* desc) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!desc) return kNetErrInvalidArg;
  if (state_ != kNetHost) return kNetErrNotAllowed;
  // Only these fields, the name and the password can change; the rest of the stored description
  // stays. A null name or password keeps the current one, while an empty string replaces it.
  desc_.flags = desc->flags;
  desc_.maxPlayers = desc->maxPlayers;
  desc_.reserved1 = desc->reserved1;
  desc_.reserved2 = desc->reserved2;
  std::memcpy(desc_.user, desc->user, sizeof desc_.user);
  if (desc->name) name_ = std::string(desc->name).substr(0, kNetMaxText);
  if (desc->password) {
    password_ = std::string(desc->password).substr(0, kNetMaxText);
    // Recomputed with each new password, because the digest is what the packet below carries.
    PasswordCheck(password_, passwordCheck_);
  }
  // Members never learn the password itself, only its digest (as in the welcome).
  NetBytes packet;
  Net_PutU8(packet, kNetPacketDescUpdate);
  Net_PutSessionDesc(packet, desc_, static_cast<uint32_t>(players_.size()), name_, "");
  packet.insert(packet.end(), passwordCheck_, passwordCheck_ + 32);
  Broadcast(packet, true, 0);
  Flush();
  return kNetOk;
}

// Compares machines, not player ids, so every player on the host's machine qualifies. The message
// handlers use this kind of answer to accept or refuse a host's order.
bool Net_IsHostMachinePlayer(uint32_t id) {
  if (!gpNetSession) return false;
  const NetSessionView view = gpNetSession->View();
  if (view.state == kNetIdle) return false;
  for (const NetPlayer& p : gpNetSession->Players())
    if (p.id == id) return p.machine == view.hostMachine;
  return false;
}
