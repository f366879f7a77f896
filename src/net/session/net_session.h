// The network session: one ENet host (16 peers, 2 channels), a service thread that keeps
// it turning, the open session's machines and players, and the queue of messages waiting
// for the game. Every public call takes the session's mutex; the service thread holds it
// for each turn.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "net/session/net_wire.h"

struct _ENetHost;
struct _ENetPeer;
struct _ENetEvent;

using NetResult = uint32_t;
inline constexpr NetResult kNetOk = 0;
inline constexpr NetResult kNetErrFail = 0x80004005;
inline constexpr NetResult kNetErrInvalidArg = 0x80070057;
inline constexpr NetResult kNetErrAlreadyOpen = 0x88770005;
inline constexpr NetResult kNetErrNotAllowed = 0x8877000a;
inline constexpr NetResult kNetErrBufferTooSmall = 0x8877001e;
inline constexpr NetResult kNetErrInvalidFlags = 0x88770078;
inline constexpr NetResult kNetErrInvalidPlayer = 0x88770096;
inline constexpr NetResult kNetErrNoMessage = 0x887700be;
inline constexpr NetResult kNetErrNoSession = 0x887700c8;
inline constexpr NetResult kNetErrFull = 0x887700e6;
inline constexpr NetResult kNetErrTimedOut = 0x8877010e;
inline constexpr NetResult kNetErrUnavailable = 0x88770118;
inline constexpr NetResult kNetErrNotInitialised = 0x8877015e;
inline constexpr NetResult kNetErrWrongPassword = 0x88770168;

// The game's application identifier, as its GUID's bytes lie in memory.
inline constexpr uint8_t kNetGameApplication[16] = {0x87, 0x2D, 0xFF, 0x1B, 0xB7, 0x4C, 0xD2, 0x11,
                                                    0xB1, 0x4C, 0x00, 0x60, 0x08, 0x4E, 0x01, 0xE0};

inline constexpr uint32_t kNetOpenJoin = 1;
inline constexpr uint32_t kNetOpenHost = 2;

enum NetSessionState : uint32_t {
  kNetIdle = 0,
  kNetHost = 1,
  kNetJoining = 2,
  kNetJoined = 3,
  kNetReconnecting = 4,
};

enum NetSystemMessage : uint32_t {
  kNetSysPlayerCreated = 3,
  kNetSysPlayerDestroyed = 5,
  kNetSysSessionLost = 49,
  kNetSysNewHost = 257,
  kNetSysPlayerData = 258,
  kNetSysDescChanged = 260,
};

struct NetSettings {
  uint16_t port = 28620;
  std::vector<std::string> peers;  // "name" or "name:port": more places to search
  bool broadcast = true;           // search the local network as well
  // More peers found at run time (the overlay network's online machines); may block for a
  // while, so it runs on a worker of its own, never under the mutex.
  std::vector<std::string> (*peerList)() = nullptr;
  uint32_t peerTimeoutMs = 10000;
  uint32_t joinTimeoutMs = 5000;  // also the reconnect time-out and half the migration grace
  void (*log)(const char* format, ...) = nullptr;
};

struct NetQueuedMessage {
  uint32_t from = 0;
  uint32_t to = 0;
  uint32_t kind = 0;  // 0 application message, else a NetSystemMessage code
  uint32_t player = 0;
  std::string text1;
  std::string text2;
  NetBytes data;
  SessionDesc desc{};
};

// What the session looks like from outside, copied under the mutex.
struct NetSessionView {
  uint32_t state = kNetIdle;
  uint8_t ownMachine = 0;
  uint8_t hostMachine = 0;
  uint16_t port = 0;
  uint8_t instance[16] = {};
  std::vector<uint8_t> machines;  // ascending ids
};

// The name record of the player operations (24 bytes with 8-byte pointers).
struct NetPlayerName {
  uint32_t size;  // 24
  uint32_t flags;
  const char* shortName;
  const char* longName;
};

// A session found by a search, as the game sees it.
struct NetFoundView {
  SessionDesc desc;  // name pointer null; flag 0x400 when the host asks for a password
  std::string name;  // control characters already replaced
  bool hasPassword;
  uint32_t address;  // IPv4 as ENet holds it
  uint16_t port;
};

inline constexpr uint32_t kNetFlagPassword = 0x400;

// Milliseconds of the steady clock since the first call in the process, plus 1: never 0.
uint32_t Net_NowMs();

class NetSession {
 public:
  explicit NetSession(const NetSettings& settings);
  ~NetSession();
  NetSession(const NetSession&) = delete;
  NetSession& operator=(const NetSession&) = delete;

  // Binds the socket (the configured port, else one the system picks) and starts the
  // service thread; again after success it does nothing.
  NetResult Start();
  NetResult Close();
  // Hosts (kNetOpenHost) or joins a found session (kNetOpenJoin, the description naming
  // its instance). The description's name and password pointers may be null.
  NetResult Open(const SessionDesc* desc, uint32_t flags);
  // Asks the host at an address for its session, repeating the query until an answer or
  // `timeoutMs` passes (kNetErrTimedOut); on success the session is among the found ones
  // and `out` names it.
  NetResult FindAt(const char* address, uint16_t port, uint32_t timeoutMs, SessionDesc* out);

  // Keeps the search alive (3 s from the last call) and reports the sessions of the
  // application (16 zero bytes when none) found so far; never waits for the network.
  NetResult EnumSessions(const uint8_t* application, std::vector<NetFoundView>* out);
  // The description (pointers null) and its two texts; host or joined only.
  NetResult GetSessionDesc(SessionDesc* out, std::string* name, std::string* password);
  NetResult SetSessionDesc(const SessionDesc* desc);
  NetResult EnumPlayers(std::vector<NetPlayer>* out);
  // Writes the head message in the game's layout into `buffer`; a missing or short buffer
  // gets kNetErrBufferTooSmall and the size it needs, and the message stays queued.
  NetResult Receive(uint32_t* from, uint32_t* to, void* buffer, uint32_t* size);

  NetResult CreatePlayer(uint32_t* outId, const char* shortName, const char* longName, const void* data, uint32_t size);
  NetResult DestroyPlayer(uint32_t id);
  NetResult SetPlayerData(uint32_t id, const void* data, uint32_t size);
  NetResult Send(uint32_t from, uint32_t to, uint32_t flags, const void* data, uint32_t size);
  // The head of the inbound queue, taken out; false when it is empty.
  bool TakeMessage(NetQueuedMessage* out);
  NetSessionView View();
  std::vector<NetPlayer> Players();

  // Entry points for the fuzz targets and tests: the same handlers the service thread
  // runs, on a session that never started. They take the mutex themselves.
  void InjectHostRole(uint8_t ownId, const std::vector<uint8_t>& machines);
  void InjectClientRole(uint32_t state, uint8_t ownId, uint8_t hostId, const std::vector<uint8_t>& machines);
  void InjectFromMachine(uint8_t machine, const uint8_t* data, size_t size, uint8_t channel);
  void InjectFromHost(const uint8_t* data, size_t size);
  void InjectJoinRequest(_ENetPeer* peer, const uint8_t* data, size_t size);
  size_t QueuedCount();
  // A raw datagram as the intercept hands it over, and one discovery turn at `now`.
  void InjectDatagram(const uint8_t* data, size_t size, uint32_t address, uint16_t port);
  // EnumSessions at a given time, also on a session that never started.
  void InjectSearch(uint32_t now, const uint8_t* application, std::vector<NetFoundView>* out);
  void InjectDiscoveryTurn(uint32_t now);
  uint32_t CurrentNonce(uint32_t* previous);
  size_t FoundCount();
  // What the last peer resolution produced: (address, port) pairs.
  std::vector<std::pair<uint32_t, uint16_t>> ResolvedPeers();

 private:
  struct Machine {
    uint8_t id = 0;
    uint32_t address = 0;
    uint16_t port = 0;
    _ENetPeer* peer = nullptr;
    bool back = true;
    uint8_t verifier[32] = {};
  };
  struct Pending {
    uint32_t since = 0;
    bool refused = false;  // a refused peer gets no second answer on this connection
  };
  struct Backoff {
    uint32_t failures = 0;
    uint32_t until = 0;
  };
  struct Found {
    SessionDesc desc{};
    std::string name;
    bool hasPassword = false;
    uint32_t address = 0;
    uint16_t port = 0;
    uint32_t lastSeen = 0;
  };

  static int InterceptDatagram(_ENetHost* host, _ENetEvent* event);
  void ServiceThreadMain();
  void Service(uint32_t now);
  void ResetState();
  void Log(const char* format, ...);

  void OnConnect(_ENetPeer* peer);
  void OnDisconnect(_ENetPeer* peer);
  void OnReceive(_ENetPeer* peer, const uint8_t* data, size_t size, uint8_t channel);
  void HandleJoinRequest(_ENetPeer* peer, const uint8_t* data, size_t size);
  void RefusePeer(_ENetPeer* peer, NetResult code);
  NetBytes BuildWelcome(uint8_t machine, const uint8_t secret[kNetSecretSize]);
  bool ApplyWelcome(NetReader* r, bool notify);
  void HandleHostPacket(const uint8_t* data, size_t size);
  void ReplaceMachines(const std::map<uint8_t, NetMachineEntry>& table);  // a parsed table, whole
  void ValidateClientMessage(uint8_t machine, const uint8_t* data, size_t size, uint8_t channel);
  void RefuseMachine(uint8_t machine, uint8_t type);
  void DropMachine(uint8_t machine, bool notify);
  void MigrateHost();
  bool ConnectToHost();
  void BecomeHost();
  void SessionLost();
  void SendOutboxTo(uint8_t machine);

  void Broadcast(const NetBytes& packet, bool reliable, uint8_t excluded);
  void SendToPeer(_ENetPeer* peer, const NetBytes& packet, bool reliable);
  void Flush();
  NetBytes BuildMachineTable();
  void BroadcastMachineTable();

  void AddPlayer(const NetPlayer& player, bool notify);
  void RemovePlayer(uint32_t id, bool notify);
  void QueueSystemMessage(uint32_t code, const NetPlayer* player);
  bool QueueMessage(NetQueuedMessage&& message);
  void DeliverLocally(uint32_t from, uint32_t to, const uint8_t* data, size_t size);
  void RelayAppMessage(uint8_t origin, uint32_t from, uint32_t to, const uint8_t* data, size_t size, bool reliable);
  uint32_t FirstLocalPlayer() const;
  void MakeSecret(uint8_t out[kNetSecretSize]);
  void PasswordCheck(std::string_view password, uint8_t out[32]) const;
  bool HasPassword() const;
  void HandleDiscovery(const uint8_t* data, size_t size, uint32_t address, uint16_t port);
  bool MayAnswer(uint32_t address, uint32_t now);
  void NextNonce();
  void SendQuery(uint32_t address, uint16_t port, const uint8_t application[16]);
  bool SearchActive(uint32_t now) const;
  void KeepSearch(uint32_t now, const uint8_t* application, std::vector<NetFoundView>* out);
  void RunDiscovery(uint32_t now);
  void ResolvePeers();
  void StartResolverIfDue(uint32_t now);

  NetSettings settings_;
  std::mutex mutex_;
  std::condition_variable joinSignal_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  _ENetHost* host_ = nullptr;
  uint16_t boundPort_ = 0;
  uint32_t state_ = kNetIdle;
  SessionDesc desc_{};
  std::string name_;
  std::string password_;  // the clear text on the machine that opened the session only
  // Digest of the instance identifier and the password: what every member holds, so that
  // a machine that becomes host checks joins without ever having been told the password.
  uint8_t passwordCheck_[32] = {};
  uint8_t ownId_ = 0;
  uint8_t hostId_ = 0;
  _ENetPeer* hostPeer_ = nullptr;
  NetResult joinResult_ = 0;
  uint8_t joinInstance_[16] = {};
  std::string joinPassword_;
  uint8_t ownSecret_[kNetSecretSize] = {};  // handed out by the host; proves this machine on a rejoin
  uint32_t migrationDeadline_ = 0;
  // Reconnecting: when it began, whether the new host's machine answered the connection,
  // and when to try it again after it turned us away (0: no retry due).
  uint32_t reconnectSince_ = 0;
  uint32_t reconnectAttemptAt_ = 0;
  bool reconnectAnswered_ = false;
  uint32_t reconnectRetryAt_ = 0;
  // A machine chosen as new host was passed over since the last welcome: this machine may
  // no longer make itself host.
  bool passedOver_ = false;
  uint16_t nextSerial_ = 1;
  std::map<uint8_t, Machine> machines_;
  std::map<uint32_t, NetPlayer> players_;
  std::deque<NetQueuedMessage> inbound_;
  size_t inboundBytes_ = 0;
  std::vector<NetBytes> outbox_;
  std::map<_ENetPeer*, Pending> pending_;
  std::map<uint32_t, Backoff> passwordBackoff_;  // by IPv4 address
  std::mt19937_64 random_;
  // Discovery: the search (time of the last EnumSessions, 0 none), the query timer, the
  // nonces of the last two queries and what answered them.
  uint32_t searchTime_ = 0;
  uint32_t lastQuery_ = 0;
  uint32_t queryNonce_ = 0;
  uint32_t previousNonce_ = 0;
  uint8_t searchApplication_[16] = {};
  std::map<std::string, Found> found_;
  std::vector<std::pair<uint32_t, uint16_t>> resolved_;
  uint32_t lastResolution_ = 0;
  bool resolving_ = false;
  std::thread resolver_;
  // Answers sent lately, by address, so that a spoofed query stream cannot aim a flood.
  std::map<uint32_t, uint32_t> answered_;
  uint32_t answerWindow_ = 0;
  uint32_t answersInWindow_ = 0;
};
