/*
 * Keeps a multiplayer session alive over ENet, with one machine as host and the others connected
 * to it alone. A service thread, begun by Start, polls the socket and turns packets into changes
 * of the machines, players and description and into messages queued in inbound_, which the game
 * takes out. The host checks what members send, applies it and relays it; when the host is lost,
 * the lowest remaining id takes over and the others rejoin it. The game's calls and the service
 * thread share this state under mutex_, which internal methods expect to be held. Start comes
 * before Open.
 */
#include "net/session/net_session.h"

#include <enet/enet.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kInboundLimit = 16384;
// The queue also stops at this many bytes, so a flood of large messages the game does not
// read cannot take the machine's memory.
constexpr size_t kInboundByteLimit = 64u << 20;
constexpr uint32_t kPendingExpiryMs = 5000;
constexpr uint32_t kRefusalGraceMs = 4000;
constexpr uint32_t kBackoffFirstMs = 1000;
constexpr uint32_t kBackoffMaxMs = 30000;
constexpr size_t kBackoffEntries = 1024;
constexpr int kEventsPerTurn = 4096;
constexpr char kDiscoveryMagic[4] = {'Z', 'E', 'P', 'H'};
constexpr size_t kFoundLimit = 64;

// ENet's intercept callback gets no user pointer, so Service leaves the session here while it
// calls enet_host_service. As the variable is per thread, two sessions serviced by their own
// threads do not mix.
thread_local NetSession* tpServicing = nullptr;

// The id is stored in the pointer value itself, not behind it; 0 means the peer belongs to no
// machine.
uint8_t MachineOf(ENetPeer* peer) { return static_cast<uint8_t>(reinterpret_cast<uintptr_t>(peer->data)); }
void SetMachineOf(ENetPeer* peer, uint8_t id) { peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id)); }

// Compares across the 32-bit wrap: now = 5 and then = 0xFFFFFFFB differ by 10, so the time has
// passed. This holds for spans under 2^31 ms, about 24 days.
bool Later(uint32_t now, uint32_t then) { return static_cast<int32_t>(now - then) >= 0; }

}  // namespace

// Counts from the first call and starts at 1, because the timers use 0 for "not set". The count
// wraps after about 49 days, so times are compared by their difference, and the retry and
// migration deadlines are made odd with | 1u to keep them from being 0.
uint32_t Net_NowMs() {
  using Clock = std::chrono::steady_clock;
  static const Clock::time_point start = Clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  return static_cast<uint32_t>(ms) + 1;
}

NetSession::NetSession(const NetSettings& settings) : settings_(settings) {
  std::random_device device;
  uint64_t first = device(), second = device();
  random_.seed(first << 32 | second);
  ResetState();
}

// The threads are joined without the lock: the service thread takes mutex_ each turn, so waiting
// for it with the lock held would deadlock. The ENet host goes last, since that thread waits on
// its socket outside the lock.
NetSession::~NetSession() {
  Close();
  running_ = false;
  if (thread_.joinable()) thread_.join();
  if (resolver_.joinable()) resolver_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  if (host_) {
    enet_host_flush(host_);
    enet_host_destroy(host_);
    host_ = nullptr;
  }
}

void NetSession::Log(const char* format, ...) {
  if (!settings_.log) return;
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // Names and texts from other machines end up in these lines: nothing they hold may break
  // a line of the log or steer the terminal.
  for (char* c = line; *c; ++c)
    if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f) *c = '?';
  settings_.log("%s", line);
}

NetResult NetSession::Start() {
  static const bool enetReady = enet_initialize() == 0;
  if (!enetReady) return kNetErrUnavailable;
  std::lock_guard<std::mutex> lock(mutex_);
  if (host_) return kNetOk;
  ENetAddress address{};
  address.host = ENET_HOST_ANY;
  address.port = settings_.port;
  // Two channels: 0 carries reliable packets, 1 unreliable ones. The zeros leave the bandwidth
  // unlimited.
  host_ = enet_host_create(&address, kNetMaxMachines, 2, 0, 0);
  if (!host_) {
    // The wanted port may be taken; port 0 lets the system pick one, and the real number is read
    // back into boundPort_ below.
    address.port = 0;
    host_ = enet_host_create(&address, kNetMaxMachines, 2, 0, 0);
  }
  if (!host_) return kNetErrUnavailable;
  enet_socket_set_option(host_->socket, ENET_SOCKOPT_BROADCAST, 1);
  host_->intercept = &NetSession::InterceptDatagram;
  ENetAddress bound{};
  boundPort_ = enet_socket_get_address(host_->socket, &bound) == 0 ? bound.port : settings_.port;
  Log("net: UDP port %u", static_cast<unsigned>(boundPort_));
  // Set before the thread starts, or its loop could end at once.
  running_ = true;
  thread_ = std::thread(&NetSession::ServiceThreadMain, this);
  return kNetOk;
}

void NetSession::ServiceThreadMain() {
  while (running_) {
    enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
    // Waits up to 5 ms without the lock, which leaves the game's calls room to take mutex_. host_
    // can be read here because it is destroyed after this thread has been joined.
    enet_socket_wait(host_->socket, &condition, 5);
    std::lock_guard<std::mutex> lock(mutex_);
    uint32_t now = Net_NowMs();
    Service(now);
    StartResolverIfDue(now);
  }
}

// Sees each datagram before ENet does: 1 marks it as consumed, 0 passes it on. The length test
// also guarantees that data[5], the version byte HandleDiscovery reads first, exists.
int NetSession::InterceptDatagram(ENetHost* host, ENetEvent*) {
  NetSession* session = tpServicing;
  if (!session || host->receivedDataLength <= 5 || std::memcmp(host->receivedData, kDiscoveryMagic, 4) != 0) return 0;
  session->HandleDiscovery(host->receivedData, host->receivedDataLength, host->receivedAddress.host,
                           host->receivedAddress.port);
  return 1;
}

// One turn, with mutex_ held. Network events come before the timers, so an answer that has already
// arrived is counted before its deadline is looked at. The flush at the end sends what the turn
// queued.
void NetSession::Service(uint32_t now) {
  if (!host_) return;
  tpServicing = this;
  ENetEvent event;
  for (int n = 0; n < kEventsPerTurn && enet_host_service(host_, &event, 0) > 0; ++n) {
    switch (event.type) {
      case ENET_EVENT_TYPE_RECEIVE:
        OnReceive(event.peer, event.packet->data, event.packet->dataLength, event.channelID);
        enet_packet_destroy(event.packet);
        break;
      case ENET_EVENT_TYPE_DISCONNECT:
        OnDisconnect(event.peer);
        break;
      case ENET_EVENT_TYPE_CONNECT:
        OnConnect(event.peer);
        break;
      default:
        break;
    }
  }
  tpServicing = nullptr;
  for (auto it = pending_.begin(); it != pending_.end();) {
    // Signed: a peer that connected during this turn is younger than the turn's `now`.
    if (static_cast<int32_t>(now - it->second.since) >= static_cast<int32_t>(kPendingExpiryMs)) {
      enet_peer_disconnect(it->first, 0);
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  if (state_ == kNetReconnecting && reconnectRetryAt_ != 0 && Later(now, reconnectRetryAt_)) {
    reconnectRetryAt_ = 0;
    if (!ConnectToHost()) {
      passedOver_ = true;
      MigrateHost();
    }
  }
  if (state_ == kNetHost && migrationDeadline_ != 0 && Later(now, migrationDeadline_)) {
    // The ids are gathered first because DropMachine erases from machines_, which would invalidate
    // the loop's iterator.
    std::vector<uint8_t> late;
    for (const auto& [id, m] : machines_)
      if (id != ownId_ && !m.back) late.push_back(id);
    for (uint8_t id : late) DropMachine(id, true);
    migrationDeadline_ = 0;
    if (!outbox_.empty()) {
      Log("net: %u guaranteed messages held for machines that did not come back were not sent",
          static_cast<unsigned>(outbox_.size()));
      outbox_.clear();
    }
  }
  RunDiscovery(now);
  enet_host_flush(host_);
}

// Goes back to having no session. inbound_ is left alone, so a message queued just before, such as
// the one SessionLost adds, still reaches the game; found_ stays too, and Open relies on that for
// its iterator.
void NetSession::ResetState() {
  state_ = kNetIdle;
  desc_ = SessionDesc{};
  name_.clear();
  password_.clear();
  std::memset(passwordCheck_, 0, sizeof passwordCheck_);
  ownId_ = hostId_ = 0;
  hostPeer_ = nullptr;
  // 0 means no outcome yet, 1 joined, and other values are the error Open returns.
  joinResult_ = 0;
  migrationDeadline_ = 0;
  reconnectSince_ = 0;
  reconnectAttemptAt_ = 0;
  reconnectAnswered_ = false;
  reconnectRetryAt_ = 0;
  passedOver_ = false;
  nextSerial_ = 1;
  std::memset(ownSecret_, 0, sizeof ownSecret_);
  machines_.clear();
  players_.clear();
  outbox_.clear();
  pending_.clear();
}

// enet_peer_disconnect queues the farewell and the flush sends it at once. Unread messages are
// discarded here, which ResetState alone does not do. A call with no session open succeeds and
// changes nothing.
NetResult NetSession::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ == kNetIdle || !host_) return kNetOk;
  if (state_ == kNetHost) {
    for (auto& [id, m] : machines_)
      if (m.peer) enet_peer_disconnect(m.peer, 0);
  } else if (hostPeer_) {
    enet_peer_disconnect(hostPeer_, 0);
  }
  enet_host_flush(host_);
  ResetState();
  inbound_.clear();
  inboundBytes_ = 0;
  return kNetOk;
}

// Hashes the 16-byte instance id followed by the password, so equal passwords give different
// digests in different sessions. desc_.instance must be set before this is called, and changing it
// later would make the stored digest useless.
void NetSession::PasswordCheck(std::string_view password, uint8_t out[32]) const {
  NetBytes bytes(desc_.instance, desc_.instance + 16);
  bytes.insert(bytes.end(), password.begin(), password.end());
  Net_Sha256(bytes.data(), bytes.size(), out);
}

// Compares with the digest of an empty password instead of looking at password_, because a member
// that became host holds the digest but got the password empty in its welcome.
bool NetSession::HasPassword() const {
  uint8_t none[32];
  PasswordCheck("", none);
  return std::memcmp(none, passwordCheck_, 32) != 0;
}

void NetSession::MakeSecret(uint8_t out[kNetSecretSize]) {
  for (size_t i = 0; i < kNetSecretSize; ++i) out[i] = static_cast<uint8_t>(random_());
}

// Starts hosting or joins a session found earlier; kNetOpenHost wins when both flags are set.
// Joining blocks: the service thread carries out the exchange and reports through joinResult_, and
// a refusal or timeout leaves the object idle again.
NetResult NetSession::Open(const SessionDesc* desc, uint32_t flags) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!host_) return kNetErrNotInitialised;
  if (state_ != kNetIdle) return kNetErrAlreadyOpen;
  if (!desc) return kNetErrInvalidArg;
  inbound_.clear();
  inboundBytes_ = 0;
  if (flags & kNetOpenHost) {
    ResetState();
    desc_ = *desc;
    desc_.size = 88;
    desc_.name = desc_.password = nullptr;
    // The new instance id must exist before PasswordCheck mixes it in.
    for (uint8_t& b : desc_.instance) b = static_cast<uint8_t>(random_());
    name_ = std::string(desc->name ? desc->name : "").substr(0, kNetMaxText);
    password_ = std::string(desc->password ? desc->password : "").substr(0, kNetMaxText);
    PasswordCheck(password_, passwordCheck_);
    ownId_ = hostId_ = 1;
    Machine self;
    self.id = 1;
    machines_[1] = self;
    state_ = kNetHost;
    Log("net: hosting \"%s\" (up to %u players)", name_.c_str(), desc_.maxPlayers);
    return kNetOk;
  }
  if (!(flags & kNetOpenJoin)) return kNetErrInvalidFlags;

  auto found = found_.find(Net_GuidKey(desc->instance));
  if (found == found_.end()) return kNetErrNoSession;
  ResetState();
  std::memcpy(joinInstance_, desc->instance, 16);
  joinPassword_ = std::string(desc->password ? desc->password : "").substr(0, kNetMaxText);
  ENetAddress address{};
  address.host = found->second.address;
  address.port = found->second.port;
  ENetPeer* peer = enet_host_connect(host_, &address, 2, 0);
  if (!peer) return kNetErrNoSession;
  enet_peer_timeout(peer, 32, settings_.peerTimeoutMs / 2, settings_.peerTimeoutMs);
  hostPeer_ = peer;
  state_ = kNetJoining;
  enet_host_flush(host_);
  // Releases mutex_ while waiting, as the service thread needs it to receive the welcome. The
  // predicate also covers wake-ups meant for FindAt, which shares joinSignal_.
  joinSignal_.wait_for(lock, std::chrono::milliseconds(settings_.joinTimeoutMs), [this] { return joinResult_ != 0; });
  if (joinResult_ == 1) return kNetOk;
  NetResult outcome = joinResult_ != 0 ? joinResult_ : kNetErrTimedOut;
  if (hostPeer_) enet_peer_disconnect(hostPeer_, 0);
  enet_host_flush(host_);
  ResetState();
  Log("net: join failed (%08x)", outcome);
  return outcome;
}

// Asks one address for its session and waits for the answer. The host name is resolved before the
// lock is taken, since a lookup may block for long.
NetResult NetSession::FindAt(const char* addressText, uint16_t port, uint32_t timeoutMs, SessionDesc* out) {
  if (!addressText || !out || port == 0) return kNetErrInvalidArg;
  ENetAddress address{};
  if (enet_address_set_host(&address, addressText) != 0) return kNetErrNoSession;
  address.port = port;
  std::unique_lock<std::mutex> lock(mutex_);
  if (!host_) return kNetErrNotInitialised;
  auto answered = [&]() -> const Found* {
    for (const auto& [key, f] : found_)
      if (f.address == address.host && f.port == port) return &f;
    return nullptr;
  };
  // Old answers from this address are forgotten, so the wait ends on a reply that comes in during
  // this call.
  for (auto it = found_.begin(); it != found_.end();)
    it = (it->second.address == address.host && it->second.port == port) ? found_.erase(it) : std::next(it);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // A query or its answer may be lost: ask again four times a second until the time is up.
  for (int round = 0; round < 1000 && std::chrono::steady_clock::now() < deadline; ++round) {
    // HandleDiscovery accepts both queryNonce_ and previousNonce_, so a reply that crosses with
    // the next query can still count.
    NextNonce();
    SendQuery(address.host, port, kNetGameApplication);
    auto next = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(250));
    if (joinSignal_.wait_until(lock, next, [&] { return answered() != nullptr; })) {
      *out = answered()->desc;
      return kNetOk;
    }
  }
  return kNetErrTimedOut;
}

void NetSession::SendQuery(uint32_t host, uint16_t port, const uint8_t application[16]) {
  NetBytes query(kDiscoveryMagic, kDiscoveryMagic + 4);
  Net_PutU8(query, 1);
  Net_PutU8(query, kNetProtocolVersion);
  Net_PutU32(query, queryNonce_);
  Net_PutGuid(query, application);
  ENetAddress to{};
  to.host = host;
  to.port = port;
  ENetBuffer buffer{};
  buffer.data = query.data();
  buffer.dataLength = query.size();
  enet_socket_send(host_->socket, &to, &buffer, 1);
}

// Type 1 is a query, answered while hosting the same application, with the asker's nonce sent
// back. Type 2 is an answer, kept in found_ when its nonce matches a recent query of ours; whoever
// waits on joinSignal_ is then woken.
void NetSession::HandleDiscovery(const uint8_t* data, size_t size, uint32_t address, uint16_t port) {
  if (data[5] != kNetProtocolVersion) return;
  NetReader r = NetReader_Make(data + 4, size - 4);
  uint8_t type = Net_GetU8(&r);
  Net_GetU8(&r);
  uint32_t nonce = Net_GetU32(&r);
  if (type == 1) {
    uint8_t application[16];
    Net_GetGuid(&r, application);
    if (!r.ok || state_ != kNetHost || std::memcmp(application, desc_.application, 16) != 0) return;
    if (!MayAnswer(address, Net_NowMs())) return;
    NetBytes reply(kDiscoveryMagic, kDiscoveryMagic + 4);
    Net_PutU8(reply, 2);
    Net_PutU8(reply, kNetProtocolVersion);
    Net_PutU32(reply, nonce);
    Net_PutSessionDesc(reply, desc_, static_cast<uint32_t>(players_.size()), name_, "");
    Net_PutU8(reply, HasPassword() ? 1 : 0);
    ENetAddress to{};
    to.host = address;
    to.port = port;
    ENetBuffer buffer{};
    buffer.data = reply.data();
    buffer.dataLength = reply.size();
    if (host_) enet_socket_send(host_->socket, &to, &buffer, 1);
  } else if (type == 2) {
    Found f;
    std::string password;
    if (!r.ok || nonce == 0 || (nonce != queryNonce_ && nonce != previousNonce_) ||
        !Net_ReadSessionDesc(&r, &f.desc, &f.name, &password))
      return;
    f.hasPassword = Net_GetU8(&r) != 0;
    if (!r.ok) return;
    std::string key = Net_GuidKey(f.desc.instance);
    if (!found_.count(key) && found_.size() >= kFoundLimit) return;
    f.address = address;
    f.port = port;
    f.lastSeen = Net_NowMs();
    found_[key] = std::move(f);
    joinSignal_.notify_all();
  }
}

// ---- connections ----

void NetSession::OnConnect(ENetPeer* peer) {
  enet_peer_timeout(peer, 32, settings_.peerTimeoutMs / 2, settings_.peerTimeoutMs);
  if (state_ == kNetJoining && peer == hostPeer_) {
    NetBytes p;
    Net_PutU8(p, kNetPacketJoin);
    Net_PutU8(p, kNetProtocolVersion);
    Net_PutGuid(p, joinInstance_);
    Net_PutString(p, joinPassword_);
    SendToPeer(peer, p, true);
  } else if (state_ == kNetReconnecting && peer == hostPeer_) {
    reconnectAnswered_ = true;
    NetBytes p;
    Net_PutU8(p, kNetPacketRejoin);
    Net_PutU8(p, kNetProtocolVersion);
    Net_PutGuid(p, desc_.instance);
    Net_PutU8(p, ownId_);
    // The secret from the last welcome proves to the new host that this is the machine it claims
    // to be; the host checks it against the verifier in its machine table.
    p.insert(p.end(), ownSecret_, ownSecret_ + kNetSecretSize);
    SendToPeer(peer, p, true);
  } else if (state_ == kNetHost) {
    // ENet reuses peer slots, so an id left by an earlier connection is cleared.
    SetMachineOf(peer, 0);
    pending_[peer] = Pending{Net_NowMs(), false};
  } else {
    enet_peer_disconnect(peer, 0);
  }
}

void NetSession::OnDisconnect(ENetPeer* peer) {
  pending_.erase(peer);
  if (state_ == kNetHost) {
    uint8_t id = MachineOf(peer);
    auto it = machines_.find(id);
    // The peer must match too: a late disconnect of an old connection must not drop a machine that
    // has since returned on a new one.
    if (id != 0 && it != machines_.end() && it->second.peer == peer) {
      Log("net: machine %u left", static_cast<unsigned>(id));
      DropMachine(id, true);
    }
  } else if (peer == hostPeer_) {
    hostPeer_ = nullptr;
    // The machine chosen as the new host answered but turned us away: it has not noticed
    // the old host's loss yet. It is alive, so try it again a little later rather than
    // passing over it.
    // ENet may report only the end of a connection turned away at once, never its start;
    // a machine that does not answer at all takes at least half the join timeout to time out.
    uint32_t now = Net_NowMs();
    bool turnedAway = reconnectAnswered_ || now - reconnectAttemptAt_ < settings_.joinTimeoutMs / 2;
    // It may notice the old host's loss up to half the peer timeout after this machine
    // did, and then waits the grace period for us: keep trying for as long as both last.
    uint32_t window = 2 * settings_.joinTimeoutMs + settings_.peerTimeoutMs / 2;
    // With joinTimeoutMs 4000 and peerTimeoutMs 10000, an end within 2000 ms counts as turned
    // away, and retries go on for 8000 + 5000 = 13000 ms after reconnectSince_.
    if (state_ == kNetReconnecting && turnedAway && now - reconnectSince_ < window) {
      reconnectAnswered_ = false;
      // Service retries after about 250 ms; | 1u keeps the time from being 0, which means no
      // retry.
      reconnectRetryAt_ = (now + 250) | 1u;
    } else if (state_ == kNetJoined || state_ == kNetReconnecting) {
      // Losing the machine picked as new host bars this one from making itself host; losing the
      // host while joined does not.
      passedOver_ = passedOver_ || state_ == kNetReconnecting;
      Log("net: lost the host");
      MigrateHost();
    } else if (state_ == kNetJoining) {
      joinResult_ = kNetErrNoSession;
      joinSignal_.notify_all();
    }
  }
  SetMachineOf(peer, 0);
}

// Routes a packet by its sender. On the host a peer counts as a member when its id and its
// connection both match the table; a pending one may ask to join, and packets from others are
// dropped. A member listens to its host peer alone.
void NetSession::OnReceive(ENetPeer* peer, const uint8_t* data, size_t size, uint8_t channel) {
  if (size == 0) return;
  if (state_ == kNetHost) {
    uint8_t id = MachineOf(peer);
    auto it = machines_.find(id);
    if (id != 0 && it != machines_.end() && it->second.peer == peer)
      ValidateClientMessage(id, data, size, channel);
    else if (pending_.count(peer))
      HandleJoinRequest(peer, data, size);
  } else if (peer == hostPeer_) {
    HandleHostPacket(data, size);
  }
}

// ---- the host's side of joining ----

void NetSession::HandleJoinRequest(ENetPeer* peer, const uint8_t* data, size_t size) {
  auto pending = pending_.find(peer);
  if (pending == pending_.end() || pending->second.refused) return;
  NetReader r = NetReader_Make(data, size);
  uint8_t type = Net_GetU8(&r);
  uint8_t version = Net_GetU8(&r);
  uint8_t instance[16];
  Net_GetGuid(&r, instance);
  bool sameSession = std::memcmp(instance, desc_.instance, 16) == 0;
  uint32_t now = Net_NowMs();

  if (type == kNetPacketRejoin) {
    uint8_t id = Net_GetU8(&r);
    uint8_t secret[kNetSecretSize] = {};
    for (uint8_t& b : secret) b = Net_GetU8(&r);
    auto it = machines_.find(id);
    uint8_t digest[32];
    // The machine table carries the hash of each secret, not the secret, so a new host can verify
    // members that another machine admitted.
    Net_Sha256(secret, sizeof secret, digest);
    bool proven = it != machines_.end() &&
                  Net_SameSecret(std::string_view(reinterpret_cast<const char*>(digest), 32),
                                 std::string_view(reinterpret_cast<const char*>(it->second.verifier), 32));
    if (version != kNetProtocolVersion || !r.ok || !sameSession || !proven || it->second.back || id == ownId_) {
      RefusePeer(peer, kNetErrNotAllowed);
      return;
    }
    Machine& m = it->second;
    m.peer = peer;
    m.address = peer->address.host;
    m.port = peer->address.port;
    m.back = true;
    SetMachineOf(peer, id);
    pending_.erase(peer);
    // The secret just used is replaced: the old one no longer matches the verifier, and the
    // welcome delivers the new one.
    uint8_t fresh[kNetSecretSize];
    MakeSecret(fresh);
    Net_Sha256(fresh, sizeof fresh, m.verifier);
    // The welcome goes before the held messages, since the member ignores application messages
    // until the welcome has made it joined. Reliable packets share channel 0 and keep their order.
    SendToPeer(peer, BuildWelcome(id, fresh), true);
    Broadcast(BuildMachineTable(), true, id);
    Log("net: machine %u is back", static_cast<unsigned>(id));
    SendOutboxTo(id);
    bool allBack = true;
    for (const auto& [mid, entry] : machines_) allBack = allBack && entry.back;
    if (allBack) migrationDeadline_ = 0;
    Flush();
    return;
  }

  if (type == kNetPacketJoin) {
    std::string password = Net_GetString(&r, kNetMaxText);
    if (version != kNetProtocolVersion || !r.ok || !sameSession) {
      RefusePeer(peer, kNetErrNotAllowed);
      return;
    }
    // Wrong passwords from one address wait out a growing back-off; attempts inside it are
    // refused without being compared.
    uint32_t from = peer->address.host;
    auto backoff = passwordBackoff_.find(from);
    bool waiting = backoff != passwordBackoff_.end() && !Later(now, backoff->second.until);
    uint8_t given[32];
    PasswordCheck(password, given);
    auto check = [](const uint8_t* d) { return std::string_view(reinterpret_cast<const char*>(d), 32); };
    if (waiting || !Net_SameSecret(check(given), check(passwordCheck_))) {
      if (backoff == passwordBackoff_.end()) {
        if (passwordBackoff_.size() >= kBackoffEntries) {
          for (auto it = passwordBackoff_.begin(); it != passwordBackoff_.end();)
            it = Later(now, it->second.until) ? passwordBackoff_.erase(it) : std::next(it);
        }
        if (passwordBackoff_.size() >= kBackoffEntries) passwordBackoff_.erase(passwordBackoff_.begin());
        backoff = passwordBackoff_.emplace(from, Backoff{}).first;
      }
      // Attempts made during the wait are not counted and do not lengthen it.
      if (!waiting) {
        Backoff& b = backoff->second;
        // The waits run 1000, 2000, 4000, 8000 and 16000 ms, then 30000 from the sixth failure on.
        // Testing for 5 first also keeps the shift small.
        uint32_t wait = b.failures >= 5 ? kBackoffMaxMs : std::min(kBackoffMaxMs, kBackoffFirstMs << b.failures);
        ++b.failures;
        b.until = now + wait;
      }
      RefusePeer(peer, kNetErrWrongPassword);
      return;
    }
    passwordBackoff_.erase(from);
    // The next id above the highest; once 255 is taken, the lowest free one, so a long
    // session keeps admitting machines while it has room.
    unsigned next = machines_.empty() ? 1 : machines_.rbegin()->first + 1u;
    // The 8-bit ids have run out at the top: with 1, 2, 4 and 255 taken, the loop picks 3. Id 0
    // stays reserved for "no machine".
    if (next > 255) {
      next = 0;
      for (unsigned id = 1; id <= 255 && next == 0; ++id)
        if (!machines_.count(static_cast<uint8_t>(id))) next = id;
    }
    bool full = machines_.size() >= kNetMaxMachines || next == 0 ||
                (desc_.maxPlayers != 0 && players_.size() >= desc_.maxPlayers) || players_.size() >= kNetMaxPlayers;
    if (full) {
      RefusePeer(peer, kNetErrFull);
      return;
    }
    uint8_t id = static_cast<uint8_t>(next);
    Machine m;
    m.id = id;
    m.address = peer->address.host;
    m.port = peer->address.port;
    m.peer = peer;
    m.back = true;
    uint8_t secret[kNetSecretSize];
    MakeSecret(secret);
    Net_Sha256(secret, sizeof secret, m.verifier);
    machines_[id] = m;
    SetMachineOf(peer, id);
    pending_.erase(peer);
    SendToPeer(peer, BuildWelcome(id, secret), true);
    Broadcast(BuildMachineTable(), true, id);
    Log("net: machine %u joined", static_cast<unsigned>(id));
    Flush();
    return;
  }

  enet_peer_disconnect(peer, 0);
  pending_.erase(peer);
}

// Sends the reason but leaves the connection open, as an immediate disconnect could discard the
// queued refusal. Backdating works across the wrap as well: at time 100 the stored value wraps
// below zero, yet at 1100 the difference is 5000 and the peer expires.
void NetSession::RefusePeer(ENetPeer* peer, NetResult code) {
  NetBytes p;
  Net_PutU8(p, kNetPacketRefusal);
  Net_PutU32(p, code);
  SendToPeer(peer, p, true);
  Flush();
  // The pending-peer expiry disconnects it about a second later, after the refusal went out.
  pending_[peer] = Pending{Net_NowMs() - kRefusalGraceMs, true};
}

// Includes the verifiers along with the addresses, because whichever member becomes host next
// needs them to recognise the others. The first byte is the packet type; BuildWelcome skips it.
NetBytes NetSession::BuildMachineTable() {
  std::map<uint8_t, NetMachineEntry> table;
  for (const auto& [id, m] : machines_) {
    NetMachineEntry e;
    e.id = id;
    e.address = m.address;
    e.port = m.port;
    std::memcpy(e.verifier, m.verifier, 32);
    table[id] = e;
  }
  NetBytes p;
  Net_PutU8(p, kNetPacketMachineTable);
  Net_PutMachineTable(p, table);
  return p;
}

// ApplyWelcome reads the fields in this order, so the two must change together: description, host
// id, new id, machines, players, secret, password digest.
NetBytes NetSession::BuildWelcome(uint8_t machine, const uint8_t secret[kNetSecretSize]) {
  NetBytes p;
  Net_PutU8(p, kNetPacketWelcome);
  // A member has no use for the password: the welcome carries it empty.
  Net_PutSessionDesc(p, desc_, static_cast<uint32_t>(players_.size()), name_, "");
  Net_PutU8(p, hostId_);
  Net_PutU8(p, machine);
  NetBytes table = BuildMachineTable();
  p.insert(p.end(), table.begin() + 1, table.end());
  Net_PutU16(p, static_cast<uint16_t>(players_.size()));
  for (const auto& [id, player] : players_) Net_PutPlayer(p, player);
  p.insert(p.end(), secret, secret + kNetSecretSize);
  p.insert(p.end(), passwordCheck_, passwordCheck_ + 32);
  return p;
}

// Replaces the session state by the host's. All of it is parsed into locals first, so false leaves
// the session untouched. With `notify`, used after a rejoin, the game is told of other machines'
// players that vanished or appeared in the meantime.
bool NetSession::ApplyWelcome(NetReader* r, bool notify) {
  SessionDesc desc{};
  std::string name, password;
  Net_ReadSessionDesc(r, &desc, &name, &password);
  uint8_t hostId = Net_GetU8(r);
  uint8_t ownId = Net_GetU8(r);
  std::map<uint8_t, NetMachineEntry> table;
  if (!Net_ReadMachineTable(r, &table)) return false;
  uint16_t count = Net_GetU16(r);
  if (count > kNetMaxPlayers) return false;
  std::map<uint32_t, NetPlayer> players;
  for (uint16_t i = 0; i < count; ++i) {
    NetPlayer p;
    if (!Net_ReadPlayer(r, &p)) return false;
    players[p.id] = std::move(p);
  }
  uint8_t secret[kNetSecretSize];
  for (uint8_t& b : secret) b = Net_GetU8(r);
  uint8_t passwordCheck[32];
  for (uint8_t& b : passwordCheck) b = Net_GetU8(r);
  if (!r->ok || hostId == 0 || ownId == 0) return false;

  // Everything read: only now does the session change.
  ReplaceMachines(table);
  desc_ = desc;
  name_ = name;
  password_ = password;
  hostId_ = hostId;
  ownId_ = ownId;
  std::memcpy(ownSecret_, secret, sizeof secret);
  std::memcpy(passwordCheck_, passwordCheck, sizeof passwordCheck);
  if (notify) {
    // Collected before removal because RemovePlayer erases from the map being walked. Our own
    // players are spared, as the new host may not have heard of them.
    std::vector<uint32_t> gone;
    for (const auto& [id, p] : players_)
      if (!players.count(id) && p.machine != ownId_) gone.push_back(id);
    for (uint32_t id : gone) RemovePlayer(id, true);
    for (const auto& [id, p] : players)
      if (!players_.count(id)) AddPlayer(p, true);
  }
  for (const auto& [id, p] : players_)
    if (p.machine == ownId_) players[id] = p;
  players_ = std::move(players);
  return true;
}

// ---- packets from the host ----

void NetSession::ReplaceMachines(const std::map<uint8_t, NetMachineEntry>& table) {
  // On a member the table supplies addresses and verifiers but no connections; the one link it has
  // is hostPeer_.
  machines_.clear();
  for (const auto& [id, e] : table) {
    Machine m;
    m.id = id;
    m.address = e.address;
    m.port = e.port;
    std::memcpy(m.verifier, e.verifier, 32);
    machines_[id] = m;
  }
}

// Applies what the host says. Apart from welcome and refusal, packets count just in the joined
// state. The host has the last word except over this machine's own players, which it can neither
// remove nor alter with these packets.
void NetSession::HandleHostPacket(const uint8_t* data, size_t size) {
  NetReader r = NetReader_Make(data, size);
  uint8_t type = Net_GetU8(&r);
  bool joining = state_ == kNetJoining, reconnecting = state_ == kNetReconnecting, joined = state_ == kNetJoined;
  switch (type) {
    case kNetPacketWelcome:
      if (joining) {
        if (ApplyWelcome(&r, false)) {
          state_ = kNetJoined;
          joinResult_ = 1;
          Log("net: joined \"%s\" as machine %u", name_.c_str(), static_cast<unsigned>(ownId_));
        } else {
          joinResult_ = kNetErrFail;
        }
        joinSignal_.notify_all();
      } else if (reconnecting && ApplyWelcome(&r, true)) {
        state_ = kNetJoined;
        passedOver_ = false;
        for (const NetBytes& p : outbox_) SendToPeer(hostPeer_, p, true);
        outbox_.clear();
        Log("net: rejoined machine %u, the new host", static_cast<unsigned>(hostId_));
        Flush();
      }
      break;
    case kNetPacketRefusal: {
      uint32_t code = Net_GetU32(&r);
      if (joining) {
        // 0 and 1 have their own meaning in joinResult_, so a refusal with such a code, or an
        // unreadable one, becomes kNetErrFail.
        joinResult_ = r.ok && code >= 2 ? code : kNetErrFail;
        joinSignal_.notify_all();
      } else if (reconnecting) {
        if (hostPeer_) enet_peer_disconnect(hostPeer_, 0);
        // Cleared so that the disconnect event still to come does not match in OnDisconnect and
        // migrate a second time.
        hostPeer_ = nullptr;
        passedOver_ = true;
        MigrateHost();
      }
      break;
    }
    case kNetPacketMachineTable: {
      std::map<uint8_t, NetMachineEntry> table;
      if (!joined || !Net_ReadMachineTable(&r, &table)) break;
      ReplaceMachines(table);
      break;
    }
    case kNetPacketCreatePlayer: {
      NetPlayer p;
      if (joined && Net_ReadPlayer(&r, &p) && !players_.count(p.id) && players_.size() < kNetMaxPlayers)
        AddPlayer(p, true);
      break;
    }
    case kNetPacketDestroyPlayer: {
      uint32_t id = Net_GetU32(&r);
      auto it = players_.find(id);
      if (joined && r.ok && it != players_.end() && it->second.machine != ownId_) RemovePlayer(id, true);
      break;
    }
    case kNetPacketSetPlayerData: {
      uint32_t id = Net_GetU32(&r);
      NetBytes bytes = Net_GetBlock(&r);
      auto it = players_.find(id);
      if (joined && r.ok && it != players_.end() && it->second.machine != ownId_) {
        it->second.data = std::move(bytes);
        QueueSystemMessage(kNetSysPlayerData, &it->second);
      }
      break;
    }
    case kNetPacketDescUpdate: {
      SessionDesc desc{};
      std::string name, password;
      if (!joined || !Net_ReadSessionDesc(&r, &desc, &name, &password)) break;
      // The host sends the digest of a changed password after the block.
      uint8_t check[32];
      Net_GetGuid(&r, check);
      Net_GetGuid(&r, check + 16);
      // The instance id is kept whatever the packet holds, as the password digest and rejoin
      // requests depend on it.
      std::memcpy(desc.instance, desc_.instance, 16);
      desc_ = desc;
      name_ = name;
      password_ = password;
      if (r.ok) std::memcpy(passwordCheck_, check, 32);
      QueueSystemMessage(kNetSysDescChanged, nullptr);
      break;
    }
    case kNetPacketAppMessage: {
      uint8_t origin = Net_GetU8(&r);
      uint32_t from = Net_GetU32(&r);
      uint32_t to = Net_GetU32(&r);
      // The sender's id must name the machine it came from (a player may have left since it
      // sent). Id 0 is the system's: a message "from" it would reach the game as a system
      // message, pointers and all.
      bool sender = from != 0 && (from >> 16) == origin;
      // Our own messages are skipped because Send has already delivered them to local players. In
      // the sender test, 0x00030005 is a player of machine 3.
      if (joined && r.ok && sender && origin != ownId_ && r.left <= kNetMaxMessage)
        DeliverLocally(from, to, r.cursor, r.left);
      break;
    }
    default:
      break;
  }
}

// ---- packets from members, on the host ----

void NetSession::ValidateClientMessage(uint8_t machine, const uint8_t* data, size_t size, uint8_t channel) {
  NetReader r = NetReader_Make(data, size);
  uint8_t type = Net_GetU8(&r);
  auto ownedBy = [&](uint32_t id) {
    auto it = players_.find(id);
    return it != players_.end() && it->second.machine == machine;
  };
  switch (type) {
    case kNetPacketCreatePlayer: {
      NetPlayer p;
      bool room = players_.size() < kNetMaxPlayers && (desc_.maxPlayers == 0 || players_.size() < desc_.maxPlayers);
      if (!Net_ReadPlayer(&r, &p) || p.machine != machine || players_.count(p.id) || !room) break;
      AddPlayer(p, true);
      Broadcast(NetBytes(data, data + size), true, machine);
      Flush();
      return;
    }
    case kNetPacketDestroyPlayer: {
      uint32_t id = Net_GetU32(&r);
      if (!r.ok || !ownedBy(id)) break;
      RemovePlayer(id, true);
      Broadcast(NetBytes(data, data + size), true, machine);
      Flush();
      return;
    }
    case kNetPacketSetPlayerData: {
      uint32_t id = Net_GetU32(&r);
      NetBytes bytes = Net_GetBlock(&r);
      if (!r.ok || !ownedBy(id)) break;
      NetPlayer& p = players_[id];
      p.data = std::move(bytes);
      QueueSystemMessage(kNetSysPlayerData, &p);
      Broadcast(NetBytes(data, data + size), true, machine);
      Flush();
      return;
    }
    case kNetPacketAppMessage: {
      uint8_t origin = Net_GetU8(&r);
      uint32_t from = Net_GetU32(&r);
      uint32_t to = Net_GetU32(&r);
      // Remote messages obey the same size limit as the game's own.
      if (!r.ok || origin != machine || !ownedBy(from) || (to != 0 && !players_.count(to)) || r.left > kNetMaxMessage)
        break;
      DeliverLocally(from, to, r.cursor, r.left);
      RelayAppMessage(machine, from, to, r.cursor, r.left, channel == 0);
      Flush();
      return;
    }
    default:
      break;
  }
  RefuseMachine(machine, type);
}

void NetSession::RefuseMachine(uint8_t machine, uint8_t type) {
  Log("net: machine %u sent an invalid message (%u); dropping it", static_cast<unsigned>(machine),
      static_cast<unsigned>(type));
  auto it = machines_.find(machine);
  if (it != machines_.end() && it->second.peer) {
    enet_peer_disconnect(it->second.peer, 0);
    // With the id cleared, packets still arriving from this peer and its disconnect event no
    // longer count as the machine's.
    SetMachineOf(it->second.peer, 0);
  }
  DropMachine(machine, true);
  Flush();
}

// Removes a machine and its players. `notify` decides whether the other machines are told; the
// local game hears of lost remote players either way. The table goes out last, when the machine is
// already gone from it.
void NetSession::DropMachine(uint8_t machine, bool notify) {
  std::vector<uint32_t> ids;
  for (const auto& [id, p] : players_)
    if (p.machine == machine) ids.push_back(id);
  for (uint32_t id : ids) {
    RemovePlayer(id, true);
    if (notify) {
      NetBytes p;
      Net_PutU8(p, kNetPacketDestroyPlayer);
      Net_PutU32(p, id);
      Broadcast(p, true, machine);
    }
  }
  machines_.erase(machine);
  if (notify) Broadcast(BuildMachineTable(), true, 0);
}

// ---- host migration ----

void NetSession::MigrateHost() {
  // A machine that had to pass over an unreachable lower id never makes itself host: the
  // machine it passed may be hosting already, and two hosts would split the session.
  bool skipped = false;
  // Take machines 1, 2 and 3 with host 1 lost: machine 2 finds itself lowest and becomes host,
  // machine 3 connects to 2. If 3 cannot even begin that connection, it drops 2 and is lowest
  // itself, but `skipped` stops it and the session is lost. Each round drops one machine, so the
  // loop ends.
  for (int round = 0; round < 256; ++round) {
    DropMachine(hostId_, false);
    if (machines_.empty() || !machines_.count(ownId_)) break;
    hostId_ = machines_.begin()->first;
    if (hostId_ == ownId_) {
      if (skipped || passedOver_) break;
      BecomeHost();
      return;
    }
    if (ConnectToHost()) {
      // Set here and not in ConnectToHost, so that repeated tries at one machine are measured
      // against a single window.
      reconnectSince_ = Net_NowMs();
      Log("net: reconnecting to machine %u, the new host", static_cast<unsigned>(hostId_));
      return;
    }
    skipped = true;
  }
  SessionLost();
}

// Begins the connection; how it went shows later in OnConnect or OnDisconnect. An address or port
// of 0 means the machine cannot be reached, and false tells the caller to pass over it.
bool NetSession::ConnectToHost() {
  const Machine& m = machines_[hostId_];
  if (m.address == 0 || m.port == 0 || !host_) return false;
  ENetAddress address{};
  address.host = m.address;
  address.port = m.port;
  ENetPeer* peer = enet_host_connect(host_, &address, 2, 0);
  if (!peer) return false;
  hostPeer_ = peer;
  reconnectAnswered_ = false;
  reconnectAttemptAt_ = Net_NowMs();
  enet_peer_timeout(peer, 32, settings_.joinTimeoutMs / 2, settings_.joinTimeoutMs);
  state_ = kNetReconnecting;
  Flush();
  return true;
}

void NetSession::SessionLost() {
  Log("net: session lost");
  if (!outbox_.empty())
    Log("net: %u guaranteed messages were not sent: the session is lost", static_cast<unsigned>(outbox_.size()));
  // Queued before the reset, which clears the players that FirstLocalPlayer searches for the
  // receiver.
  QueueSystemMessage(kNetSysSessionLost, nullptr);
  ResetState();
}

// The other known machines stay in the table without a connection and with `back` false until they
// rejoin; their verifiers came with the table. Service drops those still missing at the deadline.
void NetSession::BecomeHost() {
  Log("net: this machine is the new host");
  state_ = kNetHost;
  hostId_ = ownId_;
  hostPeer_ = nullptr;
  // The guaranteed messages held for the lost host go to each machine as it comes back.
  for (auto& [id, m] : machines_) {
    m.peer = nullptr;
    m.back = id == ownId_;
  }
  machines_[ownId_].address = 0;
  machines_[ownId_].port = 0;
  migrationDeadline_ = machines_.size() >= 2 ? (Net_NowMs() + 2 * settings_.joinTimeoutMs) | 1u : 0;
  if (machines_.size() < 2 && !outbox_.empty()) {
    Log("net: %u guaranteed messages were not sent: no other machine is left", static_cast<unsigned>(outbox_.size()));
    outbox_.clear();
  }
  QueueSystemMessage(kNetSysNewHost, nullptr);
}

// Reads the receiver of each held packet to send this machine what is for everybody or for one of
// its players. outbox_ stays as it is, since other machines may still be due to return.
void NetSession::SendOutboxTo(uint8_t machine) {
  auto it = machines_.find(machine);
  if (it == machines_.end() || !it->second.peer) return;
  for (const NetBytes& p : outbox_) {
    NetReader r = NetReader_Make(p.data(), p.size());
    Net_GetU8(&r);
    Net_GetU8(&r);
    Net_GetU32(&r);
    uint32_t to = Net_GetU32(&r);
    auto target = players_.find(to);
    if (to == 0 || (target != players_.end() && target->second.machine == machine)) SendToPeer(it->second.peer, p, true);
  }
}

// ---- sending ----

void NetSession::Broadcast(const NetBytes& bytes, bool reliable, uint8_t excluded) {
  if (!host_) return;
  ENetPacket* packet = nullptr;
  for (auto& [id, m] : machines_) {
    // Machines without a connection are skipped. Excluding 0 excludes nobody, as no machine is
    // given that id.
    if (id == excluded || id == ownId_ || !m.peer) continue;
    if (!packet)
      packet = enet_packet_create(bytes.data(), bytes.size(),
                                  reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT);
    if (!packet) return;
    enet_peer_send(m.peer, reliable ? 0 : 1, packet);
  }
  // The receivers share one packet, which ENet counts references to and frees after the last send.
  // If no send accepted it, the count is still 0 and it is ours to destroy.
  if (packet && packet->referenceCount == 0) enet_packet_destroy(packet);
}

// ENet owns the packet once enet_peer_send succeeds; on failure it must be destroyed here.
void NetSession::SendToPeer(ENetPeer* peer, const NetBytes& bytes, bool reliable) {
  if (!peer) return;
  ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(),
                                          reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT);
  if (packet && enet_peer_send(peer, reliable ? 0 : 1, packet) != 0) enet_packet_destroy(packet);
}

void NetSession::Flush() {
  if (host_) enet_host_flush(host_);
}

// ---- players and messages ----

uint32_t NetSession::FirstLocalPlayer() const {
  // The map is ordered by id, so this is the lowest one; 0 when there is none.
  for (const auto& [id, p] : players_)
    if (p.machine == ownId_) return id;
  return 0;
}

// Refuses the message when either limit would be exceeded. The size formula must stay the same as
// in TakeMessage and Receive, or inboundBytes_ drifts and the queue closes too early or too late.
bool NetSession::QueueMessage(NetQueuedMessage&& message) {
  size_t bytes = message.data.size() + message.text1.size() + message.text2.size() + sizeof message;
  if (inbound_.size() >= kInboundLimit || inboundBytes_ + bytes > kInboundByteLimit) return false;
  inboundBytes_ += bytes;
  inbound_.push_back(std::move(message));
  return true;
}

// Copies the player's fields, so the caller may erase the player straight after. The message is
// addressed to the first local player, or to 0 when there is none.
void NetSession::QueueSystemMessage(uint32_t code, const NetPlayer* player) {
  NetQueuedMessage m;
  m.to = FirstLocalPlayer();
  m.kind = code;
  if (player) {
    m.player = player->id;
    m.text1 = player->shortName;
    m.text2 = player->longName;
    m.data = player->data;
  }
  if (code == kNetSysDescChanged) {
    m.text1 = name_;
    m.text2 = password_;
    m.desc = desc_;
    m.desc.currentPlayers = static_cast<uint32_t>(players_.size());
  }
  QueueMessage(std::move(m));
}

// Queues a separate copy for each local player addressed; 0 addresses all but the sender, and a
// message sent to oneself is not delivered.
void NetSession::DeliverLocally(uint32_t from, uint32_t to, const uint8_t* data, size_t size) {
  for (const auto& [id, p] : players_) {
    if (p.machine != ownId_ || id == from || (to != 0 && to != id)) continue;
    NetQueuedMessage m;
    m.from = from;
    m.to = id;
    m.data.assign(data, data + size);
    if (!QueueMessage(std::move(m))) {
      Log("net: the game is not reading its messages; dropping");
      return;
    }
  }
}

// Used on the host to pass a message on to members. The origin gets nothing back, and players on
// the host are left out because DeliverLocally has served them.
void NetSession::RelayAppMessage(uint8_t origin, uint32_t from, uint32_t to, const uint8_t* data, size_t size,
                                 bool reliable) {
  NetBytes p;
  Net_PutU8(p, kNetPacketAppMessage);
  Net_PutU8(p, origin);
  Net_PutU32(p, from);
  Net_PutU32(p, to);
  p.insert(p.end(), data, data + size);
  if (to == 0) {
    Broadcast(p, reliable, origin);
    return;
  }
  auto target = players_.find(to);
  if (target == players_.end() || target->second.machine == origin || target->second.machine == ownId_) return;
  auto m = machines_.find(target->second.machine);
  if (m != machines_.end() && m->second.peer) {
    ENetPacket* packet =
        enet_packet_create(p.data(), p.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT);
    if (packet && enet_peer_send(m->second.peer, reliable ? 0 : 1, packet) != 0) enet_packet_destroy(packet);
  }
}

void NetSession::AddPlayer(const NetPlayer& player, bool notify) {
  players_[player.id] = player;
  if (notify && player.machine != ownId_) QueueSystemMessage(kNetSysPlayerCreated, &player);
}

void NetSession::RemovePlayer(uint32_t id, bool notify) {
  auto it = players_.find(id);
  if (it == players_.end()) return;
  // Queued while the entry still exists, since the message copies from it.
  if (notify && it->second.machine != ownId_) QueueSystemMessage(kNetSysPlayerDestroyed, &it->second);
  players_.erase(it);
}

NetResult NetSession::CreatePlayer(uint32_t* outId, const char* shortName, const char* longName, const void* data,
                                   uint32_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ != kNetHost && state_ != kNetJoined) return kNetErrNoSession;
  if (!outId || size > kNetMaxBlock || (size && !data)) return kNetErrInvalidArg;
  // nextSerial_ starts at 1; 0 means it has wrapped, and going on would repeat ids.
  if (players_.size() >= kNetMaxPlayers || (desc_.maxPlayers != 0 && players_.size() >= desc_.maxPlayers) ||
      nextSerial_ == 0)
    return kNetErrFull;
  NetPlayer p;
  // The machine id in the upper half keeps ids from different machines apart without asking the
  // host: machine 2's first player is 0x00020001.
  p.id = uint32_t{ownId_} << 16 | nextSerial_;
  ++nextSerial_;
  p.machine = ownId_;
  p.shortName = std::string(shortName ? shortName : "").substr(0, kNetMaxPlayerName);
  p.longName = std::string(longName ? longName : "").substr(0, kNetMaxPlayerName);
  if (size) p.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  players_[p.id] = p;
  NetBytes packet;
  Net_PutU8(packet, kNetPacketCreatePlayer);
  Net_PutPlayer(packet, p);
  if (state_ == kNetHost)
    Broadcast(packet, true, 0);
  else
    SendToPeer(hostPeer_, packet, true);
  Flush();
  *outId = p.id;
  return kNetOk;
}

NetResult NetSession::DestroyPlayer(uint32_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = players_.find(id);
  if (it == players_.end() || it->second.machine != ownId_) return kNetErrInvalidPlayer;
  players_.erase(it);
  NetBytes packet;
  Net_PutU8(packet, kNetPacketDestroyPlayer);
  Net_PutU32(packet, id);
  if (state_ == kNetHost)
    Broadcast(packet, true, 0);
  else if (state_ == kNetJoined)
    SendToPeer(hostPeer_, packet, true);
  Flush();
  return kNetOk;
}

NetResult NetSession::SetPlayerData(uint32_t id, const void* data, uint32_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = players_.find(id);
  if (it == players_.end() || it->second.machine != ownId_) return kNetErrInvalidPlayer;
  if (size > kNetMaxBlock || (size && !data)) return kNetErrInvalidArg;
  it->second.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  NetBytes packet;
  Net_PutU8(packet, kNetPacketSetPlayerData);
  Net_PutU32(packet, id);
  Net_PutBlock(packet, it->second.data.data(), it->second.data.size());
  if (state_ == kNetHost)
    Broadcast(packet, true, 0);
  else if (state_ == kNetJoined)
    SendToPeer(hostPeer_, packet, true);
  Flush();
  return kNetOk;
}

// Local receivers are served before anything goes to the network. A non-zero `flags` makes the
// message guaranteed. While reconnecting, guaranteed messages wait in outbox_ and others are
// dropped.
NetResult NetSession::Send(uint32_t from, uint32_t to, uint32_t flags, const void* data, uint32_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ != kNetHost && state_ != kNetJoined && state_ != kNetReconnecting) return kNetErrNoSession;
  auto sender = players_.find(from);
  if (sender == players_.end() || sender->second.machine != ownId_) return kNetErrInvalidPlayer;
  if (size > kNetMaxMessage || (size && !data)) return kNetErrInvalidArg;
  auto receiver = players_.find(to);
  if (to != 0 && receiver == players_.end()) return kNetErrInvalidPlayer;
  const auto* bytes = static_cast<const uint8_t*>(data);
  DeliverLocally(from, to, bytes, size);
  // receiver may be end() when `to` is 0, so `to` must be tested first.
  if (to != 0 && receiver->second.machine == ownId_) return kNetOk;
  bool guaranteed = flags != 0;
  if (state_ == kNetHost) {
    RelayAppMessage(ownId_, from, to, bytes, size, guaranteed);
  } else {
    NetBytes packet;
    Net_PutU8(packet, kNetPacketAppMessage);
    Net_PutU8(packet, ownId_);
    Net_PutU32(packet, from);
    Net_PutU32(packet, to);
    if (size) packet.insert(packet.end(), bytes, bytes + size);
    if (state_ == kNetJoined && hostPeer_)
      SendToPeer(hostPeer_, packet, guaranteed);
    else if (guaranteed)
      outbox_.push_back(std::move(packet));
  }
  Flush();
  return kNetOk;
}

bool NetSession::TakeMessage(NetQueuedMessage* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (inbound_.empty()) return false;
  NetQueuedMessage& head = inbound_.front();
  // Counted off before the move empties the strings and data.
  inboundBytes_ -= head.data.size() + head.text1.size() + head.text2.size() + sizeof head;
  *out = std::move(head);
  inbound_.pop_front();
  return true;
}

NetSessionView NetSession::View() {
  std::lock_guard<std::mutex> lock(mutex_);
  NetSessionView v;
  v.state = state_;
  v.ownMachine = ownId_;
  v.hostMachine = hostId_;
  v.port = boundPort_;
  std::memcpy(v.instance, desc_.instance, 16);
  for (const auto& [id, m] : machines_) v.machines.push_back(id);
  return v;
}

// Unlike EnumPlayers, gives an empty list instead of an error when there is no session.
std::vector<NetPlayer> NetSession::Players() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<NetPlayer> out;
  for (const auto& [id, p] : players_) out.push_back(p);
  return out;
}

size_t NetSession::QueuedCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return inbound_.size();
}

// ---- entry points for fuzzing and tests ----

void NetSession::InjectHostRole(uint8_t ownId, const std::vector<uint8_t>& machines) {
  InjectClientRole(kNetHost, ownId, ownId, machines);
}

void NetSession::InjectClientRole(uint32_t state, uint8_t ownId, uint8_t hostId, const std::vector<uint8_t>& machines) {
  std::lock_guard<std::mutex> lock(mutex_);
  ResetState();
  state_ = state;
  ownId_ = ownId;
  hostId_ = hostId;
  for (uint8_t id : machines) {
    Machine m;
    m.id = id;
    machines_[id] = m;
  }
}

void NetSession::InjectFromMachine(uint8_t machine, const uint8_t* data, size_t size, uint8_t channel) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (size && state_ == kNetHost && machines_.count(machine)) ValidateClientMessage(machine, data, size, channel);
}

void NetSession::InjectFromHost(const uint8_t* data, size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (size) HandleHostPacket(data, size);
}

void NetSession::InjectJoinRequest(ENetPeer* peer, const uint8_t* data, size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ != kNetHost || !size) return;
  // HandleJoinRequest ignores peers that are not in pending_, so this enters the peer as OnConnect
  // would have done.
  pending_[peer] = Pending{Net_NowMs(), false};
  HandleJoinRequest(peer, data, size);
}
