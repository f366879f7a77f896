/*
 * Runs the input as a rivals table through the parser and two stage starts. The input's last bytes
 * and its length also pick the game settings, the weather, the route and the seed, so one input
 * replays the same way. Rivals_SetTable must agree with Rivals_ParseTable before the first start
 * fills the board. That board is copied, disturbed through Rivals_EnterTime, and compared after
 * the second start.
 */
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/gameinfo.h"
#include "core/session.h"
#include "core/weather.h"
#include "fixtures/route_files.h"
#include "race/race.h"
#include "race/route.h"
// Any table is refused, or the stage start over it keeps every split's places in time
// order, its answers inside the board, and a restart gives the same board again.
namespace {

// A 200-point route with `lines` timing lines spread along it.
const std::vector<uint8_t>& Route(int lines) {
  static std::vector<uint8_t> routes[11];
  std::vector<uint8_t>& r = routes[lines];
  if (r.empty()) {
    std::vector<fixtures::CatPoint> points = fixtures::CatLine(200, 0, 0, 4, 0);
    // The lines run from the first point to the last: four lines fall on points 0, 66, 132 and
    // 199. A single line takes divisor 1, which avoids a division by zero, and lands on point 0.
    for (int i = 0; i < lines; ++i) points[static_cast<size_t>(i * 199 / (lines > 1 ? lines - 1 : 1))].flags = 1;
    r = fixtures::BuildCat(points);
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t pick = size > 0 ? data[size - 1] : 0;
  Session_Reset();
  GameInfo_SetGameMode(2);
  GameInfo_SetDifficulty(pick % 3);
  GameInfo_SetPlayerCount(1 + (pick >> 2) % 4);
  Session_SetRally((pick >> 4) % 4);
  Session_SetStage(0);
  Session_SetLocalRacerCount(1);
  Session_UpdateModeFlags();
  int32_t* codes = Session_GetStageWeather(0);
  codes[0] = size > 1 ? data[size - 2] % 9 : 0;
  codes[1] = size > 2 ? data[size - 3] % 9 : 0;
  const std::vector<uint8_t>& route = Route(1 + static_cast<int>(size % 10));
  Stage_SetRoute(route.data(), route.size(), "fuzz.cat");
  RaceClock_InitStage();
  const bool ok = Rivals_ParseTable(data, size, Stage_GetFinishLineIndex(), nullptr, nullptr, 0);
  if ((Rivals_SetTable(data, size, "fuzz.tm0") != 0) != ok) __builtin_trap();
  if (!ok) return 0;
  Rivals_SetSeed(static_cast<int32_t>(size * 2654435761u));
  Rivals_BeginStage(0);
  const int finish = Stage_GetFinishLineIndex();
  const int computers = 16 - GameInfo_GetPlayerCount();
  // The rows hold splits 0 to 9, so the finish index must not exceed 9.
  int32_t board[10][16];
  for (int s = 0; s <= finish; ++s) {
    for (int k = 0; k < 16; ++k) {
      board[s][k] = Results_GetSplitTimeByPlace(k, s);
      const int d = Rivals_GetArrivalEntry(k, s);
      if (d < 0 || d > 15) __builtin_trap();
      if (k < computers && s > 0 && Results_GetSplitArrival(k, s) != d) __builtin_trap();
      if (k > 0 && k < computers && board[s][k] < board[s][k - 1]) __builtin_trap();
    }
  }
  // At most eight triples are entered, with times from 0 to 254235.
  for (size_t i = 0; i + 2 < size && i < 24; i += 3)
    Rivals_EnterTime(data[i] % 17, data[i + 1] * 997, data[i + 2] % 11);
  Rivals_BeginStage(0);
  for (int s = 0; s <= finish; ++s)
    for (int k = 0; k < 16; ++k)
      if (Results_GetSplitTimeByPlace(k, s) != board[s][k]) __builtin_trap();
  Stage_SetRoute(nullptr, 0, nullptr);
  return 0;
}
