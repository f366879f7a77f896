// A small network game for the game-side tests: this machine's player and three named
// remote players in roster entries 6, 5 and 4 (the free entries are taken from the top).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/gameinfo.h"
#include "core/leaderboard.h"
#include "core/session.h"
#include "hud/hud.h"
#include "net/net.h"

namespace netgame {

inline constexpr uint32_t kLocal = 0x10001, kAnn = 0x20001, kBob = 0x30001, kCat = 0x40001;

// The 16 bytes a machine publishes: id, flags (car, gearbox, lobby ready, valid).
inline std::vector<uint8_t> PlayerData(uint32_t id, uint32_t flags) {
  std::vector<uint8_t> d(16, 0);
  for (int i = 0; i < 4; ++i) {
    d[i] = static_cast<uint8_t>(id >> (8 * i));
    d[4 + i] = static_cast<uint8_t>(flags >> (8 * i));
  }
  return d;
}

inline void Put32(std::vector<uint8_t>& m, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) m[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A game message of `size` bytes: the type, then the given bytes from offset 1.
inline std::vector<uint8_t> Message(uint8_t type, size_t size, std::vector<uint8_t> after = {}) {
  std::vector<uint8_t> m(size, 0);
  if (size) m[0] = type;
  for (size_t i = 0; i < after.size() && i + 1 < size; ++i) m[i + 1] = after[i];
  return m;
}

class NetGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GameInfo_SetGameMode(8);
    GameInfo_SetNetworkGame(1);
    Session_SetStage(0);
    PlayerSlot_SetName(0, "ZED");
    NetGame_ClearPlayers(1);
    gnNetLocalPlayerId = kLocal;
    NetGame_ClearChatLines();
    NetGame_SetCarSync(0);
    Fade_ResetAll();
    Roster_Reset();
    Join(kAnn, "ANN", 3);
    Join(kBob, "BOB", 5);
    Join(kCat, "CAT", 7);
  }
  void TearDown() override { gnNetLocalPlayerId = 0; }

  static void Join(uint32_t id, const char* name, uint32_t car) {
    NetGame_AddPlayer(name, name, id);
    const std::vector<uint8_t> d = PlayerData(id, car | kPlayerDataValid);
    Roster_StorePlayerData(id, d.data(), 16, 1);
  }
  static void Dispatch(uint32_t from, int fromHost, const std::vector<uint8_t>& m) {
    NetGame_DispatchMessage(from, fromHost, m.data(), static_cast<uint32_t>(m.size()));
  }
};

}  // namespace netgame
