#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/gameinfo.h"
#include "core/leaderboard.h"
#include "core/session.h"
#include "hud/hud.h"
#include "net/net.h"
// The race's and the service area's message dispatch on a small network game: each
// record (a sender byte, a 16-bit length, the message) goes in as the pump would hand it
// over, in a buffer of exactly its length. Sender byte: bits 0-1 system message, the
// host's player, another machine's player, an unknown id; bit 2 car-state sync; bits 3-5
// the game mode - 8; bit 6 the service area's dispatch in place of the race's.
namespace {

constexpr uint32_t kLocal = 0x10001, kHostPlayer = 0x20001, kOther = 0x30001;

void Join(uint32_t id, const char* name) {
  NetGame_AddPlayer(name, name, id);
  uint8_t data[16] = {};
  std::memcpy(data, &id, 4);
  data[4] = 3 | 0x80;
  Roster_StorePlayerData(id, data, 16, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GameInfo_SetNetworkGame(1);
  GameInfo_SetGameMode(8);
  NetGame_ClearPlayers(1);
  gnNetLocalPlayerId = kLocal;
  NetGame_ClearChatLines();
  Fade_ResetAll();
  Roster_Reset();
  Join(kHostPlayer, "HST");
  Join(kOther, "OTH");
  for (size_t at = 0; at + 3 <= size;) {
    const uint8_t sender = data[at];
    size_t length = data[at + 1] | data[at + 2] << 8;
    at += 3;
    if (length > size - at) length = size - at;
    std::vector<uint8_t> message(data + at, data + at + length);
    at += length;
    NetGame_SetCarSync(sender & 4);
    GameInfo_SetGameMode(8 + (sender >> 3 & 7) % 5);
    const uint8_t* m = message.empty() ? nullptr : message.data();
    const uint32_t n = static_cast<uint32_t>(message.size());
    if (sender & 64) {
      if (sender & 3) Service_DispatchNetMessage((sender & 3) == 2 ? kOther : kHostPlayer, (sender & 3) != 2, m, n);
      continue;
    }
    switch (sender & 3) {
      case 0:
        NetGame_HandleSystemMessage(m, n);
        break;
      case 1:
        NetGame_DispatchMessage(kHostPlayer, 1, m, n);
        break;
      case 2:
        NetGame_DispatchMessage(kOther, 0, m, n);
        break;
      default:
        NetGame_DispatchMessage(0x77, 1, m, n);
        break;
    }
    for (int i = 0; i < 20; ++i) Fade_Advance(0, 0);
  }
  // Whatever came in, the chat rows and the roster's names stay ended inside their fields.
  for (const char* row : gsNetChatLines.rows)
    if (!std::memchr(row, 0, kNetChatLineBytes)) __builtin_trap();
  if (!std::memchr(Roster_GetLeaderName(), 0, 4)) __builtin_trap();
  Roster_BuildStandings(0, 0, 0);
  Roster_BuildStageResults(100);
  Roster_BuildOverallResults(100);
  Roster_BuildLobbyList();
  if (Roster_GetLobbyCount() > 8 || Roster_GetResultCount() > 8) __builtin_trap();
  NetGame_SetIsHost(0);
  gnNetLocalPlayerId = 0;
  return 0;
}
