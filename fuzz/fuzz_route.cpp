#include <cstddef>
#include <cstdint>
#include <cstring>

#include "car/car_records.h"
#include "core/fxmath.h"
#include "core/gameinfo.h"
#include "core/session.h"
#include "race/race.h"
#include "race/route.h"
// Any input is refused, or a car driven over it keeps its progress row and its timing
// walk inside the route: the point indices within the file, the cursor at most one
// beyond it, the race share between 0 and 1.0, the timing lines on counted points.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  static CarState car;
  if (!ready) {
    Math_BuildTables();
    ready = true;
  }
  RouteShape shape{};
  const bool ok = Route_Parse(data, size, &shape, nullptr, 0);
  // An ordinary stage or an arcade challenge race, by the input's size.
  GameInfo_SetGameMode(size % 3 == 0 ? 6 : 0);
  Session_SetLocalRacerCount(1);
  Session_SetLapCount(size % 4);
  Session_UpdateModeFlags();
  if ((Stage_SetRoute(data, size, "fuzz.cat") != 0) != ok) __builtin_trap();
  if (!ok) return 0;
  if (shape.pointCount < 1 || shape.pointCount > shape.filePoints || shape.filePoints > kRouteMaxPoints) __builtin_trap();
  std::memset(&car, 0, sizeof car);
  car.slot = static_cast<int8_t>(size & 1);
  Stage_SnapCarToRoute(&car);
  RaceClock_InitStage();
  for (int i = 0; i < Stage_GetTimingLineCount(); ++i) {
    const int32_t at = Stage_GetTimingLinePosition(i);
    if (at < 0 || at >> 16 >= shape.pointCount || (at & 0xFFFF) != 0) __builtin_trap();
  }
  RaceClock_InitCar(car.slot, 1);
  // The car visits the route's own points, nudged, then jumps far away and back.
  uint32_t seed = size > 8 ? data[size / 2] | data[size / 3] << 8 : 7;
  for (int step = 0; step < 200; ++step) {
    seed = seed * 1664525u + 1013904223u;
    FxVector p;
    Race_GetRoutePoint(static_cast<int>(seed % static_cast<uint32_t>(shape.filePoints)), &p);
    car.position[0] = static_cast<int32_t>(static_cast<uint32_t>(p.x) + (seed >> 20) - 2048);
    car.position[2] = static_cast<int32_t>(static_cast<uint32_t>(p.z) + (seed >> 12 & 0xFFF) - 2048);
    if (step % 50 == 49) car.position[0] = static_cast<int32_t>(seed);
    Stage_UpdateCarRouteProgress(&car);
    RaceClock_BeginCarTick(car.slot);
    const CarTiming* timing = RaceClock_GetTiming(car.slot);
    if (timing->routePoint < 0 || timing->routePoint >= shape.filePoints) __builtin_trap();
    const RouteProgress* row = Stage_GetRouteProgress(car.slot);
    if (row->pointIndex < 0 || row->pointIndex >= shape.filePoints) __builtin_trap();
    if (row->pointCursor < 0 || row->pointCursor > shape.filePoints) __builtin_trap();
    const int32_t share = Stage_GetCarRaceProgress(&car);
    if (share < 0 || share > kFxOne) __builtin_trap();
    FxVector d;
    Stage_GetRouteDirection(&d, row->pointIndex);
    // Below 1/256 of a unit a 16.16 square loses its low bits: such short vectors come out
    // up to about 1.41 long.
    if (d.x < -0x20000 || d.x > 0x20000 || d.z < -0x20000 || d.z > 0x20000) __builtin_trap();
    if (step % 64 == 0) Stage_SetCarRoutePoint(&car, static_cast<int>(seed % 40000));
  }
  FxVector place;
  Race_GetGridPlace(static_cast<int>(seed % 8), 8, &place, nullptr);
  Stage_SetRoute(nullptr, 0, nullptr);
  return 0;
}
