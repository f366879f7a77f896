// Where each car starts: the stage's two start places and start angles, the grid
// behind the route's first point for races sharing a closed route, and the lanes of
// the two-lane stage.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "car/car.h"
#include "core/cleanup.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "host/archive.h"
#include "host/clock.h"
#include "host/log.h"
#include "host/util.h"
#include "net/link/net_link.h"
#include "race/imports.h"
#include "race/race.h"
#include "race/route.h"
#include "render/render.h"

namespace {

// Test aid: SKARVOLD_LANE=0 or 1 puts car 0 in that lane of a two-lane race instead of
// the drawn one (lane 0 starts at the stage's first start place). -1 when not asked.
int LaneAsked() {
  // Exactly one character is accepted, so "01" counts as not asked.
  const char* v = std::getenv("SKARVOLD_LANE");
  if (!v || (v[0] != '0' && v[0] != '1') || v[1] != '\0') return -1;
  return v[0] - '0';
}

// Start state of the race, beside the timing lines.
struct StartGrid {
  // Network races fill the lane per car; local two-car races use laneZeroCar instead. The kept
  // choice lets a later placing repeat the same lanes.
  int32_t lane[kRouteCars];
  int32_t laneZeroCar;
  int32_t keptLaneChoice;
  int32_t startRoutePosition[kRouteCars];
  FxVector startPlace[kRouteCars];  // y never set
  FxVector buffer;                  // the start-place query's answer; y stays 0
};

StartGrid gsStartGrid;
SceneNode* gpRaceLight = nullptr;
StartPositions gsStartPositions;
int gbStartPositionsSet = 0;

constexpr uint8_t kKnockoutSetups[5][7] = {
    {4, 2, 60, 50, 50, 50, 50}, {6, 2, 40, 70, 50, 50, 50}, {4, 2, 30, 50, 50, 50, 50},
    {2, 2, 50, 50, 50, 50, 50}, {4, 2, 50, 50, 50, 50, 50},
};

// Keeps the low 32 bits, so a result that is too large wraps around instead of being undefined.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

int32_t LoadI32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

bool ValidCar(int car) { return car >= 0 && car < kRouteCars; }

// The world's reach (9000.0, as far as the trackside cameras may stand): the car's
// corners placed around a start place stay inside 32 bits.
constexpr int32_t kWorldReach = 9000 << 16;

}  // namespace

// The data is six little-endian 32-bit coordinates, 24 bytes, followed by three 16-bit angles. The
// output is written only after everything has passed, so a failed parse leaves it untouched. Both
// the output and the error buffer may be null.
bool StartPositions_Parse(const uint8_t* data, size_t size, StartPositions* out, char* error, size_t errorSize) {
  if (!data || size < kStartPositionsSize) {
    if (error && errorSize) {
      std::snprintf(error, errorSize, "%zu bytes, shorter than the %zu of the start places and angles",
                    data ? size : 0, kStartPositionsSize);
    }
    return false;
  }
  StartPositions s{};
  for (int p = 0; p < 2; ++p) {
    for (int k = 0; k < 3; ++k) {
      s.place[p][k] = LoadI32(data + 12 * p + 4 * k);
      if (s.place[p][k] < -kWorldReach || s.place[p][k] > kWorldReach) {
        if (error && errorSize) {
          std::snprintf(error, errorSize, "start place %d: %c of %.2f lies outside the world", p, "xyz"[k],
                        s.place[p][k] / 65536.0);
        }
        return false;
      }
    }
  }
  // The two bytes are joined first and then narrowed to a signed value, so 0xFF 0xFF becomes -1.
  for (int k = 0; k < 3; ++k) s.angles[k] = static_cast<int16_t>(data[24 + 2 * k] | data[25 + 2 * k] << 8);
  if (out) *out = s;
  return true;
}

int Stage_SetStartPositions(const uint8_t* data, size_t size, const char* name) {
  // Clearing first means that a missing or rejected entry leaves zeros rather than the previous
  // stage's places.
  gsStartPositions = StartPositions{};
  gbStartPositionsSet = 0;
  char reason[160];
  if (!data) {
    Log_Print("grid: %s: no start places; the cars start at the origin", name ? name : "(start places)");
    return 0;
  }
  if (!StartPositions_Parse(data, size, &gsStartPositions, reason, sizeof reason)) {
    Log_Print("grid: %s: %s; the cars start at the origin", name ? name : "(start places)", reason);
    return 0;
  }
  gbStartPositionsSet = 1;
  return 1;
}

int Stage_LoadStartPositions(const Archive* archive, const char* fileBase) {
  char name[300];
  std::snprintf(name, sizeof name, "%s.csp", fileBase ? fileBase : "");
  uint32_t size = 0;
  // A null base name skips the search, and the null entry then makes the setter clear the old
  // places and report the reason.
  const uint8_t* entry = fileBase ? Archive_Find(archive, name, nullptr, &size, 0) : nullptr;
  const int set = Stage_SetStartPositions(entry, size, name);
  if (entry) Cleanup_Push(Stage_NoCleanup);
  return set;
}

int Stage_HasStartPositions() { return gbStartPositionsSet; }
const StartPositions* Stage_GetStartPositions() { return &gsStartPositions; }
const int16_t* Grid_GetStartAngles() { return gsStartPositions.angles; }

// All callers share one buffer, so the answer must be used or copied before the next call, even
// one for another car.
const FxVector* Race_GetCarStartPosition(int car) {
  Race_SelectStartPosition(car, &gsStartPositions, &gsStartGrid.buffer);
  return &gsStartGrid.buffer;
}

// Writes x and z only; y is left to the caller. Arcade and network challenge cars take the places
// stored by Race_PlaceGrid, which therefore has to run first. Other races use the stage's first
// place, apart from the two-lane ones.
void Race_SelectStartPosition(int car, const StartPositions* start, FxVector* out) {
  const int32_t* place = start->place[0];
  if (Session_IsArcadeRace() || Session_IsNetworkChallenge()) {
    if (ValidCar(car)) {
      out->x = gsStartGrid.startPlace[car].x;
      out->z = gsStartGrid.startPlace[car].z;
      return;
    }
  } else if (Session_IsSuperSpecialRace()) {
    if (GameInfo_IsNetworkGame()) {
      place = start->place[ValidCar(car) && gsStartGrid.lane[car] == 1 ? 1 : 0];
    } else {
      // The car in lane 0 starts from the first place and the other from the second, matching the
      // route positions set in Race_PlaceGrid.
      place = start->place[car == gsStartGrid.laneZeroCar ? 0 : 1];
    }
  }
  out->x = place[0];
  out->z = place[2];
}

void Race_PlaceCarAtStart(SceneNode* first, SceneNode* second, int car, int modelByte, const int16_t angles[3],
                          const FxVector* position, int flag) {
  // The index is checked before the scene nodes are touched, so a bad car number changes nothing.
  // Both nodes get the same pose that the car is then created with.
  if (car < 0 || car >= Car_GetStateCount()) return;
  for (SceneNode* node : {first, second}) {
    Scene_SetNodeAngles(node, angles);
    Scene_SetNodePosition(node, position);
  }
  Car_Create(first, second, car, modelByte, angles, position, flag);
  NetCar_ResetState(car);
}

// Returns degrees in 16.16, so a right angle comes out close to 5898240. The roundings to float
// are part of the result: doing it all in double could change the low bits.
int32_t Race_Atan2Degrees(int32_t y, int32_t x) {
  const float degrees = static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)) * 57.295827908797776);
  const float scaled = static_cast<float>(static_cast<double>(degrees) * 65536.0);
  return static_cast<int32_t>(std::nearbyint(scaled));
}

void Race_GetGridPlace(int k, int n, FxVector* out, int* heading) {
  *out = FxVector{0, 0, 0};
  if (heading) *heading = 0;
  // Without a route the place stays at the origin and the heading at 0.
  const int last = Race_GetRoutePointCount() - 1;
  if (last < 0) return;
  FxVector first, end;
  Race_GetRoutePoint(0, &first);
  Race_GetRoutePoint(last, &end);
  // The grid faces along the step from the route's last point to its first, which on a closed
  // route is the direction of travel across the start.
  const int32_t dx = Wrap(static_cast<int64_t>(first.x) - end.x), dz = Wrap(static_cast<int64_t>(first.z) - end.z);
  // Dividing 16.16 degrees by 5760 gives 4096 units per full turn: 90 degrees is 5898240 / 5760 =
  // 1024, the same offset that turns the sine lookup into a cosine.
  const float turn = static_cast<float>(static_cast<double>(Race_Atan2Degrees(dz, dx)) * (1.0 / 5760.0));
  const int w = static_cast<int>(std::nearbyint(turn));
  const int64_t s = gaSineTable[w & 4095], c = gaSineTable[(w + 1024) & 4095];
  // Rows lie 5 units apart behind the first point, and the highest k is nearest to it: with n = 4,
  // k = 0 stands 20 back and k = 3 stands 5 back. One or two cars both stand 10 back, side by
  // side.
  const int64_t back = n < 3 ? -(10 << 16) : static_cast<int64_t>(5 << 16) * (k - n);
  const bool even = (k & 1) == 0;
  // Even and odd places go 4 units to opposite sides, at right angles to the heading; the second
  // term moves the car back along it.
  out->x = Wrap(first.x + (even ? 4 * s : -4 * s) + (c * back >> 16));
  out->z = Wrap(first.z + (even ? -4 * c : 4 * c) + (s * back >> 16));
  if (heading) *heading = w;
}

namespace {

// The car a player of the network game drives here: 0 for this machine's own, else its
// roster entry's; -1 for an id the roster does not hold.
int NetworkCarOf(uint32_t id) {
  if (id == NetGame_GetLocalPlayerId()) return 0;
  const int entry = Roster_FindById(id);
  return entry < 0 ? -1 : Roster_GetCarIndex(entry);
}

// Every machine orders the players by their ids, so each car takes the same place on all
// of them: a grid place on an arcade course, or the lanes of the two-lane loop in turn.
void PlaceNetworkGrid() {
  StartGrid& g = gsStartGrid;
  const int n = Roster_GetIdCount();
  const bool course = Session_IsNetworkChallenge() != 0;
  for (int i = 0; i < n; ++i) {
    const int car = NetworkCarOf(Roster_GetSortedId(i));
    // A player without a usable car is skipped but still uses up an index, so the others' places
    // do not depend on it.
    if (!ValidCar(car)) continue;
    if (course) {
      FxVector place;
      Race_GetGridPlace(i, n, &place, nullptr);
      g.startPlace[car].x = place.x;
      g.startPlace[car].z = place.z;
      g.startRoutePosition[car] = 0;
    } else {
      g.lane[car] = i & 1;
      // Lane 1 starts at the second timing line, so its route position begins there and not at 0.
      g.startRoutePosition[car] = (i & 1) ? Stage_GetTimingLinePosition(1) : 0;
    }
  }
}

}  // namespace

void Race_PlaceGrid(int keepLaneChoice, int carCount) {
  StartGrid& g = gsStartGrid;
  if (Session_IsNetworkChallenge() ||
      (GameInfo_IsNetworkGame() && Session_IsSuperSpecialStage() && GameInfo_GetGameMode() != 10)) {
    PlaceNetworkGrid();
    return;
  }
  // A single car, or mode 10, keeps whatever the grid already holds.
  if (carCount <= 1 || GameInfo_GetGameMode() == 10) return;
  if (carCount > kRouteCars) carCount = kRouteCars;
  if (Session_IsChallengeMode() || carCount != 2) {
    const bool twoLocal = Session_GetLocalRacerCount() == 2;
    for (int i = 0; i < carCount; ++i) {
      int k = i;
      // With more than two cars in mode 5 the order follows the standings; a place outside the
      // grid falls back to the car's own index below.
      if (GameInfo_GetGameMode() == 5 && carCount > 2) k = Standings_GetPlayerPlace(i);
      // Two local racers swap the first two places; the others keep their own.
      if (twoLocal && i < 2) k = 1 - i;
      if (k < 0 || k >= carCount) k = i;
      FxVector place;
      Race_GetGridPlace(k, carCount, &place, nullptr);
      g.startPlace[i].x = place.x;
      g.startPlace[i].z = place.z;
      g.startRoutePosition[k] = 0;
    }
    return;
  }
  if (!Session_IsSuperSpecialRace()) return;
  int b = g.keptLaneChoice;
  if (!keepLaneChoice) {
    Util_SetRandomSeed(Util_ClockSeed(Host_GetFrameTime()));
    // b is the car that gets lane 0. It equals car 0's lane as well, since b = 1 sends car 0 to
    // lane 1, and that is why the asked lane can be assigned to it directly.
    b = Util_Random() < 0x4000 ? 1 : 0;
    const int asked = LaneAsked();
    if (asked >= 0) b = asked;
  }
  g.keptLaneChoice = g.laneZeroCar = b;
  RaceTrace_Line("grid: car %d in lane 0", b);
  const int32_t line1 = Stage_GetTimingLinePosition(1);
  // The car outside lane 0 begins at the second timing line: with b = 1, car 0 gets line1 and car
  // 1 gets 0.
  g.startRoutePosition[0] = b == 1 ? line1 : 0;
  g.startRoutePosition[1] = b == 0 ? line1 : 0;
}

int32_t Race_GetStartRoutePosition(int car) { return ValidCar(car) ? gsStartGrid.startRoutePosition[car] : 0; }
int Race_GetLaneZeroCar() { return gsStartGrid.laneZeroCar; }
// The kept choice is set too, so a following Race_PlaceGrid that keeps the lanes does not undo
// this.
void Race_SetLaneZeroCar(int car) { gsStartGrid.keptLaneChoice = gsStartGrid.laneZeroCar = car != 0 ? 1 : 0; }
int Race_GetCarLane(int car) { return ValidCar(car) ? gsStartGrid.lane[car] : 0; }
// Moves a lane 1 car's count by half a route so that it compares with lane 0. With 400 points,
// progress 100 becomes 300, while 250 becomes 450 and turns into one more lap and 50. Entry -2
// means car 0, and finished cars are left alone.
void Race_ShiftHalfLap(int entry, int32_t* lap, int32_t* progress) {
  if (!lap || !progress) return;
  const int car = entry == -2 ? 0 : Roster_GetCarIndex(entry);
  if (!ValidCar(car) || gsStartGrid.lane[car] != 1 || RaceClock_HasFinished(car)) return;
  const int length = Race_GetRoutePointCount();
  if (length <= 0) return;
  *progress += static_cast<int32_t>(std::lrintf(static_cast<float>(length) * 0.5f));
  if (*progress >= length) {
    ++*lap;
    *progress -= length;
  }
}

void Race_SetCarLane(int car, int lane) {
  if (ValidCar(car)) gsStartGrid.lane[car] = lane != 0 ? 1 : 0;
}

// Rallies 3, 5, 7 and 8 have rows of their own; the others share row 0. The pointer leads to seven
// constant bytes.
const uint8_t* Session_GetKnockoutCourseSetup() {
  switch (Session_GetRally()) {
    case 3: return kKnockoutSetups[1];
    case 5: return kKnockoutSetups[2];
    case 7: return kKnockoutSetups[3];
    case 8: return kKnockoutSetups[4];
    default: return kKnockoutSetups[0];
  }
}

SceneNode* Race_CreateSceneLight() {
  const FxVector at{50 << 16, 75 << 16, 75 << 16};
  const int16_t angles[3] = {0, 0, 0};
  gpRaceLight = Scene_CreateLight(1, kFxOne, kFxOne, kFxOne, &at, angles, Race_GetSceneRoot());
  // Rally 3 is the one rally that passes 0 here; the ambient and the light colour must receive the
  // same value.
  const int darker = Session_GetRally() != 3;
  Scene_SetAmbient(255, 255, 255, 255, darker);
  Scene_SetLightColour(255 << 16, 255 << 16, 255 << 16, darker);
  return gpRaceLight;
}

SceneNode* Race_GetSceneLight() { return gpRaceLight; }

// Drops the pointer only; the scene node itself is not deleted here.
void Race_ForgetSceneLight() { gpRaceLight = nullptr; }
