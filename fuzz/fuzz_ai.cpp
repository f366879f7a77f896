/*
 * Parses the input as an AI file and, when it is accepted, lets the AI drive 64 generated car
 * states over one built route, trapping on a control value out of range. The route, parse target
 * and car are static and built on the first run. The route is installed again on every run,
 * because an accepted input clears it at the end.
 */
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "car/car_records.h"
#include "core/fxmath.h"
#include "fixtures/route_files.h"
#include "race/ai.h"
#include "race/route.h"
// Any input is refused, or every car its header drives gets on/off controls wherever it
// stands on the route, and the autopilot and seeding stay inside the tables.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fixtures::Bytes route;
  static std::unique_ptr<AiFile> decoded;
  static CarState car;
  if (!decoded) {
    Math_BuildTables();
    route = fixtures::BuildCat(fixtures::CatLine(40, 0, 0, 5, 0));
    decoded = std::make_unique<AiFile>();
  }
  if (!Stage_SetRoute(route.data(), route.size(), "fuzz.cat")) __builtin_trap();
  const bool ok = AiFile_Parse(data, size, decoded.get(), nullptr, 0);
  if ((Ai_SetFile(data, size, "fuzz.ai0") != 0) != ok) __builtin_trap();
  if (!ok) return 0;
  // Two input bytes start the sequence, so the same input gives the same 64 cars.
  uint32_t seed = size > 8 ? data[size / 2] | data[size / 3] << 8 : 7;
  for (int step = 0; step < 64; ++step) {
    seed = seed * 1664525u + 1013904223u;
    std::memset(&car, 0, sizeof car);
    const int c = static_cast<int>(seed % kAiCars);
    car.slot = static_cast<int8_t>(c);
    // In 16.16 steps x runs from -10 to just under 210, and the next line puts z from -8 to just
    // under 8.
    car.position[0] = static_cast<int32_t>((seed >> 8) % (220u << 16)) - (10 << 16);
    car.position[2] = static_cast<int32_t>(seed >> 4 & 0xFFFFF) - 0x80000;
    car.orientation[0][0] = static_cast<int32_t>(seed >> 16) - 32768;
    car.orientation[0][2] = static_cast<int32_t>(seed & 0xFFFF) - 32768;
    car.velocity[0] = static_cast<int32_t>(seed >> 12 & 0x1FFFF);
    car.wheelSlipA[0] = static_cast<int32_t>(seed) >> 12;
    car.steerAngle = static_cast<int16_t>(seed >> 3);
    Stage_SetCarRoutePoint(&car, static_cast<int>(seed % 40));
    Ai_DriveCar(&car, c);
    for (uint8_t v : {car.steerLeft, car.steerRight, car.throttle, car.brake})
      if (v != 0 && v != 63) __builtin_trap();
    if (car.handbrake != 0 && car.handbrake != 1) __builtin_trap();
  }
  Ai_SetFile(nullptr, 0, nullptr);
  Stage_SetRoute(nullptr, 0, nullptr);
  return 0;
}
