// Prints a stage route as the race reads it, the start grid, the start places and,
// for a scripted path, the car's progress step by step:
//   skarvold-route FILE.cat [--csp FILE.csp] [--cars N] [--laps N] [--arcade] [--path FILE]
// Lines: "points N", "closed 0|1", "timed_points N", "line[i] P" per timing line (P its
// route point), "grid[c] X 0 Z W" for N cars (W the heading in 4096ths of a turn); with
// --csp "start[0] X Z", "start[1] X Z" and "angles A0 A1 A2"; with --path (a text file of
// "x z" in units: line 1 where the car is created, line k+1 its position after step k),
// per step "step[s] INDEX PASSED LAP PROGRESS", "cross[s] LINE LINELAP" per timing line
// crossed, "finish[s]" when the car finishes, and "detail[s] CURSOR FRACTION BACK".
// Values are signed decimal integers, 16.16 except indices, counts, laps and angles.
// --arcade makes the car car 0 of a head-to-head challenge-game race; by default it is
// the only local racer on an ordinary stage. Exit code 1 when a file is unreadable or
// damaged (the reason names it), 2 for wrong arguments.
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "car/car_records.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "host/host.h"
#include "race/race.h"
#include "race/route.h"

namespace {

constexpr const char kUsage[] =
    "usage: skarvold-route FILE.cat [--csp FILE.csp] [--cars N] [--laps N] [--arcade] [--path FILE]\n";

int Usage(const char* why, FILE* out = stderr) {
  if (why) std::fprintf(stderr, "skarvold-route: %s\n", why);
  std::fputs(kUsage, out);
  return out == stdout ? 0 : 2;
}

bool ParseCount(const char* text, int low, int high, int* out) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || v < low || v > high) return false;
  *out = static_cast<int>(v);
  return true;
}

// A coordinate in units within +-32000.0, as 16.16.
bool ParseUnits(const std::string& text, int32_t* out) {
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || errno != 0 || !std::isfinite(v) || std::fabs(v) > 32000.0) return false;
  *out = static_cast<int32_t>(std::lround(v * 65536.0));
  return true;
}

// The path's positions; false with the reason when a line is not two coordinates.
bool ReadPath(const std::vector<uint8_t>& bytes, std::vector<FxVector>* out, std::string* why) {
  std::istringstream lines(std::string(bytes.begin(), bytes.end()));
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string x, z, extra;
    if (!(words >> x)) continue;  // blank lines are skipped
    FxVector p{0, 0, 0};
    if (!(words >> z) || (words >> extra) || !ParseUnits(x, &p.x) || !ParseUnits(z, &p.z)) {
      *why = "line " + std::to_string(number) + " is not \"x z\" in units";
      return false;
    }
    out->push_back(p);
  }
  if (out->empty()) {
    *why = "no position to create the car at";
    return false;
  }
  return true;
}

struct Crossing {
  int line, lineLap;
};
std::vector<Crossing> gaCrossings;
void NoteCrossing(int car, int line, int lineLap) {
  if (car == 0) gaCrossings.push_back(Crossing{line, lineLap});
}

// The session of the run: an ordinary rally stage, or an arcade challenge race.
void SetUpSession(bool arcade, int laps) {
  Session_Reset();
  GameInfo_SetNetworkGame(0);
  GameInfo_SetGameMode(arcade ? 6 : 0);
  Session_SetRally(0);
  Session_SetStage(0);
  Session_SetLocalRacerCount(1);
  Session_SetLapCount(laps);
  Session_UpdateModeFlags();
}

}  // namespace

int main(int argc, char** argv) {
  Host_Utf8Arguments(&argc, &argv);
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    return Usage(nullptr, stdout);
  const char* catPath = nullptr;
  const char* cspPath = nullptr;
  const char* pathPath = nullptr;
  int cars = 1, laps = 1;
  bool arcade = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--csp" && hasValue) {
      cspPath = argv[++i];
    } else if (a == "--path" && hasValue) {
      pathPath = argv[++i];
    } else if (a == "--cars" && hasValue) {
      if (!ParseCount(argv[++i], 1, kRouteCars, &cars)) return Usage("--cars takes 1 to 8");
    } else if (a == "--laps" && hasValue) {
      if (!ParseCount(argv[++i], 0, 15, &laps)) return Usage("--laps takes 0 to 15");
    } else if (a == "--arcade") {
      arcade = true;
    } else if (a.rfind("--", 0) == 0 || catPath) {
      return Usage(("unexpected argument " + a).c_str());
    } else {
      catPath = argv[i];
    }
  }
  if (!catPath) return Usage(nullptr);

  std::vector<uint8_t> cat, csp, pathText;
  if (std::string why; !Host_ReadRegularFileBytes(catPath, &cat, &why)) {
    std::fprintf(stderr, "skarvold-route: cannot read %s: %s\n", catPath, why.c_str());
    return 1;
  }
  char reason[160];
  RouteShape shape{};
  if (!Route_Parse(cat.data(), cat.size(), &shape, reason, sizeof reason)) {
    std::fprintf(stderr, "skarvold-route: %s: %s\n", catPath, reason);
    return 1;
  }
  if (shape.trailingBytes != 0) {
    std::fprintf(stderr, "skarvold-route: %s: %u bytes after the last whole point (truncated?)\n", catPath,
                 shape.trailingBytes);
    return 1;
  }
  StartPositions start{};
  if (cspPath) {
    if (std::string why; !Host_ReadRegularFileBytes(cspPath, &csp, &why)) {
      std::fprintf(stderr, "skarvold-route: cannot read %s: %s\n", cspPath, why.c_str());
      return 1;
    }
    if (!StartPositions_Parse(csp.data(), csp.size(), &start, reason, sizeof reason)) {
      std::fprintf(stderr, "skarvold-route: %s: %s\n", cspPath, reason);
      return 1;
    }
  }
  std::vector<FxVector> path;
  if (pathPath) {
    std::string why;
    if (std::string why; !Host_ReadRegularFileBytes(pathPath, &pathText, &why)) {
      std::fprintf(stderr, "skarvold-route: cannot read %s: %s\n", pathPath, why.c_str());
      return 1;
    }
    if (!ReadPath(pathText, &path, &why)) {
      std::fprintf(stderr, "skarvold-route: %s: %s\n", pathPath, why.c_str());
      return 1;
    }
  }

  Math_BuildTables();
  SetUpSession(arcade, laps);
  Stage_SetRoute(cat.data(), cat.size(), catPath);
  RaceClock_InitStage();
  std::printf("points %d\nclosed %d\ntimed_points %d\n", shape.filePoints, Stage_IsRouteLoop(),
              Race_GetRoutePointCount());
  for (int i = 0; i < Stage_GetTimingLineCount(); ++i) {
    std::printf("line[%d] %" PRId32 "\n", i, Stage_GetTimingLinePosition(i) >> 16);
  }
  for (int c = 0; c < cars; ++c) {
    FxVector place;
    int heading = 0;
    Race_GetGridPlace(c, cars, &place, &heading);
    std::printf("grid[%d] %" PRId32 " 0 %" PRId32 " %d\n", c, place.x, place.z, heading);
  }
  if (cspPath) {
    for (int p = 0; p < 2; ++p) std::printf("start[%d] %" PRId32 " %" PRId32 "\n", p, start.place[p][0], start.place[p][2]);
    std::printf("angles %d %d %d\n", start.angles[0], start.angles[1], start.angles[2]);
  }
  if (path.empty()) return 0;

  // The race's set-up of car 0, then one route update and timing walk per step.
  static CarState car;
  car.slot = 0;
  Stage_ResetRouteProgress();
  if (Session_IsHeadToHead()) Race_PlaceGrid(0, cars);
  car.position[0] = path[0].x;
  car.position[2] = path[0].z;
  Stage_SnapCarToRoute(&car);
  if (Session_IsHeadToHead()) Stage_SetCarRoutePoint(&car, Race_GetStartRoutePosition(0) >> 16);
  RaceClock_InitCar(0, 1);
  RaceClock_SetLineObserver(NoteCrossing);
  const CarTiming* timing = RaceClock_GetTiming(0);
  const RouteProgress* row = Stage_GetRouteProgress(0);
  for (size_t s = 1; s < path.size(); ++s) {
    car.position[0] = path[s].x;
    car.position[2] = path[s].z;
    gaCrossings.clear();
    const bool wasFinished = timing->finished != 0;
    Stage_UpdateCarRouteProgress(&car);
    RaceClock_BeginCarTick(0);
    std::printf("step[%zu] %" PRId32 " %" PRId32 " %d %" PRId32 "\n", s, row->pointIndex, row->pointsPassed,
                timing->routeLap, Stage_GetCarRaceProgress(&car));
    for (const Crossing& c : gaCrossings) std::printf("cross[%zu] %d %d\n", s, c.line, c.lineLap);
    if (timing->finished && !wasFinished) std::printf("finish[%zu]\n", s);
    std::printf("detail[%zu] %d %" PRId32 " %" PRId32 "\n", s, row->pointCursor, row->segmentFraction,
                row->backDistance);
  }
  return 0;
}
