// Runs the rival drivers' stage start of an ordinary rally stage and prints the board:
//   skarvold-rivals FILE.tmN --cat FILE.cat --difficulty D --weather S,E [--players H]
//                   [--seed S] [--enter DRIVER:SPLIT:HUNDREDTHS]... [--restart]
// The route's timing lines come from the ".cat"; S and E are the stage's weather codes
// (0-8) at its start and end; H human players (1-4); S seeds the game's random
// generator (else the frame time does). Each --enter enters a player's time at a split;
// --restart then begins the stage again with the kept seed, as a restarted stage does.
// Lines: "rating[d] R" per driver id, "section[s][slot] T" (varied section times),
// "order[s] D0 ... D15" (arrival order at split s, 0 to the finish), "driver[d] NAME
// HUNDREDTHS" per computer driver and "reference[L] HUNDREDTHS" for lanes 0 and 1.
// R and T are 16.16. Exit code 1 when a file is unreadable or damaged (the reason names
// it), 2 for wrong arguments.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/gameinfo.h"
#include "core/session.h"
#include "core/weather.h"
#include "host/host.h"
#include "race/race.h"
#include "race/route.h"

namespace {

constexpr const char kUsage[] =
    "usage: skarvold-rivals FILE.tmN --cat FILE.cat --difficulty D --weather S,E [--players H] [--seed S]\n"
    "                       [--enter DRIVER:SPLIT:HUNDREDTHS]... [--restart]\n";

int Usage(const char* why, FILE* out = stderr) {
  if (why) std::fprintf(stderr, "skarvold-rivals: %s\n", why);
  std::fputs(kUsage, out);
  return out == stdout ? 0 : 2;
}

bool ParseNumber(const char* text, long long low, long long high, long long* out, const char** end = nullptr) {
  errno = 0;
  char* stop = nullptr;
  const long long v = std::strtoll(text, &stop, 10);
  if (stop == text || errno != 0 || v < low || v > high) return false;
  if (end) {
    *end = stop;
  } else if (*stop != '\0') {
    return false;
  }
  *out = v;
  return true;
}

// "A<sep>B..." as numbers within their ranges, nothing left over.
bool ParseList(const char* text, char sep, std::vector<long long>* out,
               const std::vector<std::pair<long long, long long>>& ranges) {
  const char* at = text;
  for (size_t i = 0; i < ranges.size(); ++i) {
    long long v = 0;
    const char* end = nullptr;
    if (!ParseNumber(at, ranges[i].first, ranges[i].second, &v, &end)) return false;
    out->push_back(v);
    const bool last = i + 1 == ranges.size();
    if (last ? *end != '\0' : *end != sep) return false;
    at = end + 1;
  }
  return true;
}

struct Entry {
  int driver, split, hundredths;
};

}  // namespace

int main(int argc, char** argv) {
  Host_Utf8Arguments(&argc, &argv);
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    return Usage(nullptr, stdout);
  const char* tablePath = nullptr;
  const char* catPath = nullptr;
  long long difficulty = -1, players = 1, seed = 0;
  bool hasSeed = false, restart = false;
  std::vector<long long> weather;
  std::vector<Entry> entries;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--cat" && hasValue) {
      catPath = argv[++i];
    } else if (a == "--difficulty" && hasValue) {
      if (!ParseNumber(argv[++i], 0, 2, &difficulty)) return Usage("--difficulty takes 0 to 2");
    } else if (a == "--weather" && hasValue) {
      weather.clear();
      if (!ParseList(argv[++i], ',', &weather, {{0, 8}, {0, 8}})) return Usage("--weather takes S,E with codes 0 to 8");
    } else if (a == "--players" && hasValue) {
      if (!ParseNumber(argv[++i], 1, 4, &players)) return Usage("--players takes 1 to 4");
    } else if (a == "--seed" && hasValue) {
      // The generator's seed is 32 bits wide; a negative number stands for its two's complement.
      if (!ParseNumber(argv[++i], INT32_MIN, UINT32_MAX, &seed)) return Usage("--seed takes a 32-bit number");
      hasSeed = true;
    } else if (a == "--enter" && hasValue) {
      std::vector<long long> v;
      if (!ParseList(argv[++i], ':', &v, {{0, 15}, {0, 9}, {0, INT32_MAX}}))
        return Usage("--enter takes DRIVER:SPLIT:HUNDREDTHS (0-15, 0-9, hundredths 0 or more)");
      entries.push_back(Entry{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2])});
    } else if (a == "--restart") {
      restart = true;
    } else if (a.rfind("--", 0) == 0 || tablePath) {
      return Usage(("unexpected argument " + a).c_str());
    } else {
      tablePath = argv[i];
    }
  }
  if (!tablePath || !catPath || difficulty < 0 || weather.size() != 2) return Usage(nullptr);

  std::vector<uint8_t> table, cat;
  for (const auto& [path, bytes] : {std::pair{tablePath, &table}, std::pair{catPath, &cat}}) {
    if (std::string why; !Host_ReadRegularFileBytes(path, bytes, &why)) {
      std::fprintf(stderr, "skarvold-rivals: cannot read %s: %s\n", path, why.c_str());
      return 1;
    }
  }
  char reason[160];
  RouteShape shape{};
  if (!Route_Parse(cat.data(), cat.size(), &shape, reason, sizeof reason)) {
    std::fprintf(stderr, "skarvold-rivals: %s: %s\n", catPath, reason);
    return 1;
  }

  // A single stage of the first rally with the given players, difficulty and weather.
  Session_Reset();
  GameInfo_SetNetworkGame(0);
  GameInfo_SetGameMode(2);
  GameInfo_SetDifficulty(static_cast<int>(difficulty));
  GameInfo_SetPlayerCount(static_cast<int>(players));
  Session_SetRally(0);
  Session_SetStage(0);
  Session_SetLocalRacerCount(1);
  Session_UpdateModeFlags();
  int32_t* codes = Session_GetStageWeather(0);
  codes[0] = static_cast<int32_t>(weather[0]);
  codes[1] = static_cast<int32_t>(weather[1]);
  Stage_SetRoute(cat.data(), cat.size(), catPath);
  RaceClock_InitStage();

  const int finish = Stage_GetFinishLineIndex();
  RivalTable parsed{};
  if (!Rivals_ParseTable(table.data(), table.size(), finish, &parsed, reason, sizeof reason)) {
    std::fprintf(stderr, "skarvold-rivals: %s: %s\n", tablePath, reason);
    return 1;
  }
  Rivals_SetTable(table.data(), table.size(), tablePath);
  if (hasSeed) Rivals_SetSeed(static_cast<int32_t>(static_cast<uint32_t>(seed)));
  Rivals_BeginStage(hasSeed ? 0 : 1);
  for (const Entry& e : entries) Rivals_EnterTime(e.driver, RaceClock_CapTime(e.hundredths), e.split);
  if (restart) Rivals_BeginStage(0);

  for (int d = 0; d < 16; ++d) std::printf("rating[%d] %" PRId32 "\n", d, Rivals_GetRating(d));
  for (int s = 0; s < finish; ++s)
    for (int slot = 0; slot < 16; ++slot)
      std::printf("section[%d][%d] %" PRId32 "\n", s, slot, Rivals_GetSectionTime(s, slot));
  for (int s = 0; s <= finish; ++s) {
    std::printf("order[%d]", s);
    for (int k = 0; k < 16; ++k) std::printf(" %d", Rivals_GetArrivalEntry(k, s));
    std::printf("\n");
  }
  const int computers = 16 - static_cast<int>(players);
  for (int d = 0; d < computers; ++d)
    std::printf("driver[%d] %s %" PRId32 "\n", d, Results_GetDriverSurname(d), Rivals_GetDriverFinishTime(d));
  for (int lane = 0; lane < 2; ++lane)
    std::printf("reference[%d] %" PRId32 "\n", lane, Time_FixedToHundredths(parsed.reference[lane]));
  return 0;
}
