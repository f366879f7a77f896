#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/leaderboard.h"
// Any input is refused or becomes an image that stores back to a stable form, with a
// count the tables can hold and names ending inside their fields; the table operations
// then stay inside the image.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static LeaderboardFile parsed;
  if (!Leaderboard_Parse(data, size, &parsed)) return 0;
  if (parsed.count < 0 || parsed.count > kLeaderboardTableCount) __builtin_trap();
  if (parsed.selected < -1 || parsed.selected >= parsed.count) __builtin_trap();
  for (const LeaderboardTable& t : parsed.tables)
    for (const LeaderboardEntry& e : t.entries)
      if (e.name[3] != 0) __builtin_trap();
  static uint8_t back[kLeaderboardFileSize];
  Leaderboard_Serialize(&parsed, back);
  static LeaderboardFile again;
  if (!Leaderboard_Parse(back, sizeof back, &again) || std::memcmp(&again, &parsed, sizeof parsed) != 0)
    __builtin_trap();

  const int32_t count = parsed.count;
  const int n = size > 8 ? data[8] % 34 - 1 : 0;
  Leaderboard_Reset();
  for (int i = 0; i < count; ++i) Leaderboard_Create();
  Leaderboard_AddPoints(n, parsed.tables[0].entries[0].name, parsed.tables[0].entries[0].points);
  Leaderboard_Create();
  Leaderboard_Delete(n);
  if (Leaderboard_GetCount() < 0 || Leaderboard_GetCount() > kLeaderboardTableCount) __builtin_trap();
  return 0;
}
