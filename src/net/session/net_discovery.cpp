// Finding sessions: the search timers, the found table, answering other machines'
// queries, and resolving the peer list off the service thread.
#include <enet/enet.h>

#include <cstring>
#include <system_error>

#include "net/session/net_peers.h"
#include "net/session/net_session.h"

namespace {

constexpr uint32_t kSearchWindowMs = 3000;
constexpr uint32_t kFoundExpiryMs = 4000;
constexpr uint32_t kQueryPeriodMs = 1000;
constexpr uint32_t kResolvePeriodMs = 30000;
// A query costs its sender 26 bytes and the answer is larger, so answers are rationed: one
// per address every 200 ms and 64 a second in all. A searcher asks once a second.
constexpr uint32_t kAnswerGapMs = 200;
constexpr uint32_t kAnswersPerSecond = 64;
constexpr size_t kAnsweredLimit = 1024;

}  // namespace

void NetSession::NextNonce() {
  previousNonce_ = queryNonce_;
  queryNonce_ = static_cast<uint32_t>(random_()) | 1u;
}

bool NetSession::MayAnswer(uint32_t address, uint32_t now) {
  if (answerWindow_ == 0 || now - answerWindow_ >= 1000) {
    answerWindow_ = now;
    answersInWindow_ = 0;
  }
  if (answersInWindow_ >= kAnswersPerSecond) return false;
  auto it = answered_.find(address);
  if (it != answered_.end() && now - it->second < kAnswerGapMs) return false;
  if (it == answered_.end() && answered_.size() >= kAnsweredLimit) {
    for (auto a = answered_.begin(); a != answered_.end();)
      a = now - a->second >= kAnswerGapMs ? answered_.erase(a) : std::next(a);
    if (answered_.size() >= kAnsweredLimit) return false;
  }
  answered_[address] = now;
  ++answersInWindow_;
  return true;
}

bool NetSession::SearchActive(uint32_t now) const { return searchTime_ != 0 && now - searchTime_ < kSearchWindowMs; }

void NetSession::RunDiscovery(uint32_t now) {
  if (!SearchActive(now)) return;
  // Signed: a reply handled during this turn is stamped after the turn's `now`.
  for (auto it = found_.begin(); it != found_.end();)
    it = static_cast<int32_t>(now - it->second.lastSeen) >= static_cast<int32_t>(kFoundExpiryMs) ? found_.erase(it)
                                                                                                   : std::next(it);
  if (lastQuery_ != 0 && now - lastQuery_ < kQueryPeriodMs) return;
  lastQuery_ = now;
  NextNonce();
  if (!host_) return;
  // Broadcasts go to the configured port even when this socket had to take another one.
  if (settings_.broadcast) SendQuery(ENET_HOST_BROADCAST, settings_.port, searchApplication_);
  for (const auto& [address, port] : resolved_) SendQuery(address, port, searchApplication_);
}

NetResult NetSession::EnumSessions(const uint8_t* application, std::vector<NetFoundView>* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!host_) return kNetErrNotInitialised;
  KeepSearch(Net_NowMs(), application, out);
  return kNetOk;
}

void NetSession::KeepSearch(uint32_t now, const uint8_t* application, std::vector<NetFoundView>* out) {
  uint8_t wanted[16] = {};
  if (application) std::memcpy(wanted, application, 16);
  // A new search, or another application: the next service turn queries at once.
  if (!SearchActive(now) || std::memcmp(wanted, searchApplication_, 16) != 0) lastQuery_ = 0;
  searchTime_ = now;
  std::memcpy(searchApplication_, wanted, 16);
  out->clear();
  for (const auto& [key, f] : found_) {
    if (std::memcmp(f.desc.application, wanted, 16) != 0) continue;
    // Unsigned: a maximum of 0 wraps round and never counts as full.
    if (f.desc.maxPlayers - 1u < f.desc.currentPlayers) continue;
    NetFoundView v{};
    v.desc = f.desc;
    v.desc.name = v.desc.password = nullptr;
    if (f.hasPassword) v.desc.flags |= kNetFlagPassword;
    v.name = f.name;
    v.hasPassword = f.hasPassword;
    v.address = f.address;
    v.port = f.port;
    out->push_back(std::move(v));
  }
}

void NetSession::StartResolverIfDue(uint32_t now) {
  if (!SearchActive(now) || resolving_) return;
  if (lastResolution_ != 0 && now - lastResolution_ < kResolvePeriodMs) return;
  if (settings_.peers.empty() && !settings_.peerList) {
    lastResolution_ = now;
    return;
  }
  resolving_ = true;
  // A finished worker cleared the flag as its last step under the mutex: joining it is quick.
  if (resolver_.joinable()) resolver_.join();
  try {
    resolver_ = std::thread(&NetSession::ResolvePeers, this);
  } catch (const std::system_error&) {
    resolving_ = false;
    lastResolution_ = now;
  }
}

// Runs on a worker of its own: name look-ups and the overlay tool may take seconds, and
// neither the mutex nor the service turns wait for them.
void NetSession::ResolvePeers() {
  std::vector<std::string> entries = settings_.peers;
  if (settings_.peerList) {
    std::vector<std::string> more = settings_.peerList();
    entries.insert(entries.end(), more.begin(), more.end());
  }
  std::vector<std::pair<uint32_t, uint16_t>> result;
  for (const std::string& entry : entries) {
    NetPeerEntry e = Net_ParsePeerEntry(entry, settings_.port);
    ENetAddress address{};
    if (e.name.empty() || e.port == 0 || enet_address_set_host(&address, e.name.c_str()) != 0) {
      Log("net: cannot resolve %s", entry.c_str());
      continue;
    }
    result.emplace_back(address.host, e.port);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  resolved_ = std::move(result);
  lastResolution_ = Net_NowMs();
  lastQuery_ = 0;
  resolving_ = false;
}

void NetSession::InjectDatagram(const uint8_t* data, size_t size, uint32_t address, uint16_t port) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (size > 5 && std::memcmp(data, "ZEPH", 4) == 0) HandleDiscovery(data, size, address, port);
}

void NetSession::InjectSearch(uint32_t now, const uint8_t* application, std::vector<NetFoundView>* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  KeepSearch(now, application, out);
}

void NetSession::InjectDiscoveryTurn(uint32_t now) {
  std::lock_guard<std::mutex> lock(mutex_);
  RunDiscovery(now);
}

uint32_t NetSession::CurrentNonce(uint32_t* previous) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (previous) *previous = previousNonce_;
  return queryNonce_;
}

size_t NetSession::FoundCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return found_.size();
}

std::vector<std::pair<uint32_t, uint16_t>> NetSession::ResolvedPeers() {
  std::lock_guard<std::mutex> lock(mutex_);
  return resolved_;
}
