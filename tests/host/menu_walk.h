// Shared by the whole-program runs that walk the menus with a stored driver: the profile
// they put in the user folder, and a cursor move counted from the menus' own input lines.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "core/profile.h"
#include "support/game_run.h"

namespace menuwalk {

// A stored profile named "ABC" with the default settings, and where it goes.
constexpr const char* kProfile = "pps/ABC010112600.pps";
inline std::vector<uint8_t> ProfileBytes() {
  PlayerProfile profile;
  Profile_SetDefaults(&profile);
  std::memcpy(profile.name, "ABC", 4);
  std::vector<uint8_t> bytes(kProfileFileSize, 0);
  Profile_Serialize(&profile, bytes.data());
  return bytes;
}

// Up (negative) or down until the menus have taken that many more of one than the other.
inline bool MoveCursor(testsupport::GameRun& run, int steps) {
  using testsupport::CountOf;
  const size_t ups = CountOf(run.Log(), "input: menu presses 0x4\n");
  const size_t downs = CountOf(run.Log(), "input: menu presses 0x8\n");
  auto moved = [&] {
    return static_cast<int>(CountOf(run.Log(), "input: menu presses 0x8\n") - downs) -
           static_cast<int>(CountOf(run.Log(), "input: menu presses 0x4\n") - ups);
  };
  for (int tries = 0; tries < 8 && moved() != steps; ++tries) {
    const int before = moved();
    run.Press(moved() > steps ? "Up" : "Down", 120, 0);
    testsupport::WaitFor([&] { return moved() != before; }, 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  return moved() == steps;
}

}  // namespace menuwalk
